#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# once in a normal build (warnings as errors), once under AddressSanitizer and
# UndefinedBehaviorSanitizer (built with clang, which also builds the BMP
# reader's fuzz target and replays its corpus).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBF_WERROR=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DBF_WERROR=ON -DBF_SANITIZE=ON -DBF_FUZZ=ON >/dev/null
cmake --build build-asan -j "$jobs"
# The package is built and tested from the normal build only.
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -E package
