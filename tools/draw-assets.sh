#!/usr/bin/env bash
# Renders the program's artwork from its SVG sources into the PNGs that the
# window loads. Needs rsvg-convert (librsvg2-bin) and ImageMagick; the PNGs
# are kept in the repository, so only a change of artwork needs this.
set -euo pipefail
cd "$(dirname "$0")/../assets"
rsvg-convert -w 259 -h 347 character.svg -o character.png
rsvg-convert -w 25 -h 17 pointer.svg -o pointer.png
rsvg-convert -w 256 -h 256 icon.svg -o icon-256.png
rsvg-convert -w 32 -h 32 icon.svg -o icon-full.png
# The window icon is a 256-colour picture.
convert icon-full.png -colors 256 PNG8:icon.png
rm icon-full.png
