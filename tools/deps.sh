#!/usr/bin/env bash
# Installs the Debian packages for a purpose, when any is missing:
#   tools/deps.sh build   what building and running the program need
#   tools/deps.sh package that, and what building its Debian package needs
#   tools/deps.sh test    that, and what the tests, the benchmark and the
#                         fuzzer need
#   tools/deps.sh art     what drawing the artwork from its SVG sources needs
# Uses sudo unless run as root. Packages come with their recommends, whatever
# the machine's apt is set to (the Qt platform theme the benchmark measures
# is one).
set -euo pipefail

build=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libglib2.0-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
  qt6-translations-l10n
  fonts-ipafont-gothic
)
package=(
  "${build[@]}"
  dpkg-dev debhelper
)
test=(
  "${package[@]}"
  libx11-dev xvfb xauth xdotool x11-utils imagemagick openbox dbus-daemon at-spi2-core
  clang libclang-rt-dev valgrind
  desktop-file-utils appstream lintian man-db
  librsvg2-bin
  parallel rsync
  locales libc-l10n
)
art=(librsvg2-bin imagemagick fonts-ipafont-gothic)

case "${1:-}" in
  build) packages=("${build[@]}") ;;
  package) packages=("${package[@]}") ;;
  test) packages=("${test[@]}") ;;
  art) packages=("${art[@]}") ;;
  *) echo "usage: $0 build|package|test|art" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --install-recommends "${missing[@]}"
