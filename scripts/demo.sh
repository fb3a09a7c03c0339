#!/usr/bin/env bash
# Runs the demonstration: test images of every kind, flipped, written as PNG
# into out/demo (or the folder given). Expects a build (scripts/bootstrap.sh
# build default, which `make demo` runs first).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/out/demo}

bin=$root/build/default/imageio/flipdemo
if [ ! -x "$bin" ]; then
    # Another build folder or generator may have put it elsewhere.
    bin=$(find "$root/build" -type f -name flipdemo -perm -u+x 2>/dev/null | head -n 1 || true)
fi
if [ -z "$bin" ] || [ ! -x "$bin" ]; then
    echo "demo: flipdemo is not built; run: scripts/bootstrap.sh build default" >&2
    exit 1
fi

echo "demo: test images of every kind, flipped both ways, written as PNG:"
"$bin" "$out"
