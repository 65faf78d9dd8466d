#!/usr/bin/env bash
# Renders the program's artwork from its SVG sources into the PNGs that the
# window loads: the character and the pointer at 1, 2 and 3 times their size
# (the window picks the one for its screen's scale), the icon at every size a
# desktop asks for. The PNGs are kept in the repository, so only a change of
# artwork needs this.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh art
cd assets
for scale in 1 2 3; do
  suffix=$([ "$scale" = 1 ] && echo "" || echo "@${scale}x")
  rsvg-convert -w $((259 * scale)) -h $((347 * scale)) character.svg -o "character$suffix.png"
  rsvg-convert -w $((25 * scale)) -h $((17 * scale)) pointer.svg -o "pointer$suffix.png"
done
# The 16-pixel icon has a drawing of its own, on whole pixels: the large one
# shrunk to 16 pixels is a blur.
rsvg-convert -w 16 -h 16 icon-16.svg -o icon-16.png
for size in 24 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" icon.svg -o "icon-$size.png"
done
# The 32-pixel window icon is a 256-colour picture.
rsvg-convert -w 32 -h 32 icon.svg -o icon-full.png
convert icon-full.png -colors 256 PNG8:icon.png
rm icon-full.png
