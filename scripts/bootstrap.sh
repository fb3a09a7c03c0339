#!/usr/bin/env bash
# The one place that prepares a machine: installs the missing Debian packages
# listed in scripts/apt-packages.txt (apt-get, and only when something is
# missing), then configures and builds the tree.
#
#   scripts/bootstrap.sh deps            install what is missing, nothing else
#   scripts/bootstrap.sh bench-deps      install the benchmarks' peers (OpenCV, libvips, ...)
#   scripts/bootstrap.sh build [PRESET]  deps, configure and build (default preset: default)
#   scripts/bootstrap.sh test [PRESET]   build, then run the suite through ctest
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

missing_packages() {
    local pkg
    grep -vE '^\s*(#|$)' "${1:-scripts/apt-packages.txt}" | while read -r pkg; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
    done
}

deps() {
    local missing
    missing=$(missing_packages "${1:-scripts/apt-packages.txt}" | tr '\n' ' ')
    if [ -n "${missing// /}" ]; then
        echo "bootstrap: installing $missing"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo=sudo
        # Another apt-get may hold the lock for a while; wait for it.
        $sudo apt-get update -qq -o DPkg::Lock::Timeout=600
        # shellcheck disable=SC2086
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 $missing
    fi
}

build() {
    local preset=${1:-default}
    deps
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
}

case "${1:-build}" in
deps) deps ;;
bench-deps) deps scripts/bench-packages.txt ;;
build) build "${2:-default}" ;;
test)
    build "${2:-default}"
    ctest --preset "${2:-default}"
    ;;
*)
    echo "usage: $0 deps|build|test [preset]" >&2
    exit 2
    ;;
esac
