#!/usr/bin/env bash
# Builds the Debian package as tools/package.sh does, into a folder of the
# build, for the package test.
#   package_build.sh BUILD_DIR
# Skips (status 77) where the packaging tools are missing.
set -euo pipefail
build=$1
for tool in dpkg-deb dpkg-shlibdeps dpkg-buildflags; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (Debian's dpkg-dev)"; exit 77; }
done
"$(dirname "$0")/../tools/package.sh" "$build"
