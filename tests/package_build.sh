#!/usr/bin/env bash
# Builds the Debian packages twice, for the package test, which checks one
# build and compares the two:
#   BUILD_DIR/first   as tools/package.sh builds them, from a clean copy of the sources;
#   BUILD_DIR/second  with dpkg-buildpackage run in place, in a copy that also
#                     holds what building in a working tree leaves behind (the
#                     tools' build folders, debhelper's, a fuzzer's log), as a
#                     packager's tree does after tools/start.sh or tools/test.sh.
#   package_build.sh BUILD_DIR
# Skips (status 77) where the packaging tools are missing.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in dpkg-buildpackage dh dpkg-shlibdeps dpkg-parsechangelog; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (Debian's dpkg-dev and debhelper)"; exit 77; }
done
"$root/tools/package.sh" "$build/first"

name=brindlecap-fernquill
version=$(cd "$root" && dpkg-parsechangelog -S Version)
second=$build/second
rm -rf "$second"
src=$second/src/$name-$version
mkdir -p "$src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard \
    | while IFS= read -r -d '' f; do [ -e "$root/$f" ] && printf '%s\0' "$f"; done \
    | tar -c -C "$root" --null --no-recursion -T - | tar -x -C "$src"
else
  tar -c -C "$root" --exclude='./build*' --exclude='./out' --exclude='./obj-*' . | tar -x -C "$src"
fi
# What the tools leave behind in a working tree.
for folder in build/tests build-asan/fuzz build-package/src/$name-$version obj-x86_64-linux-gnu out; do
  mkdir -p "$src/$folder"
  echo "CMAKE_HOME_DIRECTORY:INTERNAL=$src" >"$src/$folder/CMakeCache.txt"
  cp "$src/main.cpp" "$src/$folder/main.cpp.o"
done
echo "a fuzzer's log" >"$src/fuzz-1.log"
(cd "$src" && DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=8} dpkg-buildpackage -us -uc) >"$second/build.log" 2>&1 \
  || { tail -n 40 "$second/build.log"; exit 1; }
mv "$second/src/${name}"_* "$second/src/${name}"-dbgsym_* "$second"/
rm -rf "$second/src"
