#!/usr/bin/env bash
# Builds the Debian source and binary packages from debian/ with
# dpkg-buildpackage, in a clean copy of the sources: dpkg-buildpackage writes
# its results beside the source folder, and the source package takes all
# that the folder holds.
#   tools/package.sh [--install] [OUT_DIR]
# Leaves the .deb (and its -dbgsym), .dsc, .tar.xz, .buildinfo and .changes
# in OUT_DIR (build-package unless given); --install also installs the .deb
# with apt-get (through sudo when not root). Prints the .deb's path.
set -euo pipefail
cd "$(dirname "$0")/.."
install=false
[ "${1:-}" = --install ] && { install=true; shift; }
out=$(realpath -m "${1:-build-package}")
tools/deps.sh package >&2

name=brindlecap-fernquill
version=$(dpkg-parsechangelog -S Version)
rm -rf "$out"
src=$out/src/$name-$version
mkdir -p "$src"
# The project's files as the repository has them (or, outside one, all but
# the build folders); nothing a build left behind.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard \
    | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done \
    | tar -c --null --no-recursion -T - | tar -x -C "$src"
else
  tar -c --exclude='./build*' --exclude='./out' --exclude='./obj-*' . | tar -x -C "$src"
fi
# Eight compilers at most unless told otherwise: others may build at the same time.
(cd "$src" && DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=8} dpkg-buildpackage -us -uc) >&2
mv "$out/src/${name}"_* "$out/src/${name}"-dbgsym_* "$out"/
rm -rf "$out/src"

deb=$out/${name}_${version}_$(dpkg --print-architecture).deb
if $install; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "$deb" >&2
fi
echo "$deb"
