#!/usr/bin/env bash
# Writes the picture gallery of the pyx command line into docs/gallery (or
# the folder given): the simulated scanner's test page, 320 pixels wide,
# through a dozen operations, each a small PNG. Expects a build
# (scripts/bootstrap.sh build default, which `make gallery` runs first).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/gallery}
bin=$root/build/default/tools/pyx

for tool in pyx pyx-testpage; do
    if [ ! -x "$bin/$tool" ]; then
        echo "gallery: $tool is not built; run: scripts/bootstrap.sh build default" >&2
        exit 1
    fi
done
pyx() { "$bin/pyx" "$@"; }

mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$out"

"$bin/pyx-testpage" --width 320 testpage.png
pyx gray testpage.png "$tmp/gray.png"

pyx mono --method diffusion --kernel floyd testpage.png mono-floyd.png
pyx mono --method ordered --matrix c8 testpage.png mono-clustered.png
pyx dither-rgb testpage.png dither-rgb.png
pyx palette --colors 8 testpage.png palette-8.png
pyx rotate --angle 150 --background navy testpage.png rotate-15.png
pyx convolve --kernel edge "$tmp/gray.png" convolve-edge.png
pyx hue-saturation --hue 120 --saturation 40 testpage.png hue-120.png
pyx brightness-contrast --brightness 10 --contrast 60 testpage.png contrast.png
pyx mosaic --block 8 testpage.png mosaic.png
pyx water-drop "$tmp/gray.png" "$tmp/ripples.png"
pyx displace --map "$tmp/ripples.png" --dx 15 --dy 15 testpage.png displace.png
pyx diffuse --range-x 3 --range-y 3 testpage.png diffuse.png
pyx flood --at 160,140 --tolerance 60 --color "#ffe080" testpage.png flood.png

# A mask drawn with the polygon fill, its outline found again as contours
# and drawn on the page, and the inverted page merged in through the mask.
pyx gray testpage.png "$tmp/blank.png"
pyx fill-rect --rect 320x237+0+0 --value 0 "$tmp/blank.png" "$tmp/blank.png"
pyx polygon --points "40,20 280,60 200,220 60,180" "$tmp/blank.png" "$tmp/mask.png"
pyx invert testpage.png "$tmp/negative.png"
pyx merge --image "$tmp/negative.png" --alpha "$tmp/mask.png" testpage.png merge.png
pyx contours --draw --on merge.png --color red "$tmp/mask.png" merge-contour.png
rm merge.png
pyx gradient --from 0,0 --to 319,236 --start orange --end navy testpage.png gradient.png
pyx line --from 10,226 --to 310,10 --width 9 --soft --color magenta gradient.png gradient-line.png
rm gradient.png

ls "$out"/*.png | sed "s|^$root/||"
