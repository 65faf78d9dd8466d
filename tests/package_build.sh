#!/usr/bin/env bash
# Builds the Debian packages twice as tools/package.sh does, into two
# folders of the build (BUILD_DIR/first, then BUILD_DIR/second), for the
# package test: one build is checked, and the two are compared.
#   package_build.sh BUILD_DIR
# Skips (status 77) where the packaging tools are missing.
set -euo pipefail
build=$1
for tool in dpkg-buildpackage dh dpkg-shlibdeps dpkg-parsechangelog; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (Debian's dpkg-dev and debhelper)"; exit 77; }
done
for copy in first second; do
  "$(dirname "$0")/../tools/package.sh" "$build/$copy"
done
