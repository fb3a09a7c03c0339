#!/usr/bin/env bash
# Runs every benchmark program of the release build. Peers are installed by
# `scripts/bootstrap.sh bench-deps` (called from `make bench`).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build/release/bench"
for prog in "$dir"/*; do
    [ -x "$prog" ] && [ -f "$prog" ] || continue
    echo "== $(basename "$prog")"
    "$prog" --benchmark_counters_tabular=true "$@"
done
