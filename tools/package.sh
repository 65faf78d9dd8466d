#!/usr/bin/env bash
# Builds the Debian package with the distribution's own compiler flags
# (dpkg-buildflags: stack protector, fortify, relro, bindnow), without the
# tests and the benchmark.
#   tools/package.sh [--install] [BUILD_DIR]
# --install also installs it with apt-get (through sudo when not root).
# Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
install=false
[ "${1:-}" = --install ] && { install=true; shift; }
build=${1:-build-package}
tools/deps.sh package >&2

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
cmake --build "$build" --target package >&2
deb=$(realpath "$build"/brindlecap-fernquill_*_"$(dpkg --print-architecture)".deb)
if $install; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "$deb" >&2
fi
echo "$deb"
