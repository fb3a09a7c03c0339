#!/usr/bin/env bash
# Runs the demonstration: a real scan of the simulated scanner's built-in
# test page through zevhost and the scanner module, written with two
# screenshots (the scanner window during the scan, with its progress strip,
# and the settings dialog) into out/demo (or the folder given). Expects a
# build (scripts/bootstrap.sh build default, which `make demo` runs first).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/out/demo}

find_built() {
    local path=$root/build/default/$1
    if [ ! -x "$path" ]; then
        # Another build folder or generator may have put it elsewhere.
        path=$(find "$root/build" -type f -name "$(basename "$1")" -perm -u+x 2>/dev/null | head -n 1 || true)
    fi
    echo "$path"
}

bin=$(find_built host/zevhost)
if [ -z "$bin" ] || [ ! -x "$bin" ]; then
    echo "demo: zevhost is not built; run: scripts/bootstrap.sh build default" >&2
    exit 1
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/zevhost.profile"
echo "demo: scanning the built-in test page (105 x 100 mm, 16M colours, 3 s warm-up) ..."
(cd "$out" && "$bin" scan --mode color16m --width 105 --length 100 --warmup 3 --progress \
    --profile "$out/zevhost.profile" \
    --shot-settings "$out/settings-dialog.png" --shot-during "$out/scanning.png" \
    -o "$out/scan.png")
echo "demo: written to $out:"
echo "  scan.png             the scanned page"
echo "  scanning.png         the scanner window during the scan, with the progress strip"
echo "  settings-dialog.png  the settings dialog, as the scan set it up"
echo "  zevhost.profile      the settings the scanner window kept, mustek.dbg its driver log"
