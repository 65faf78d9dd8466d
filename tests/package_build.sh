#!/usr/bin/env bash
# Builds the Debian package of the build folder, for the package test.
#   package_build.sh CMAKE BUILD_DIR
# Skips (status 77) where the packaging tools are missing.
set -euo pipefail
cmake=$1 build=$2
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (Debian's dpkg-dev)"; exit 77; }
done
"$cmake" --build "$build" --target package
