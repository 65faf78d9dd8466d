#!/usr/bin/env bash
# Fuzzes the BMP reader for the given number of seconds (default 600),
# starting from the test fixtures; findings land in build-asan/fuzz-findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
tools/deps.sh test
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DBF_SANITIZE=ON -DBF_FUZZ=ON >/dev/null
cmake --build build-asan --target fuzz_bmp make_seeds
cd build-asan
mkdir -p fuzz-corpus fuzz-findings
fuzz/make_seeds fuzz-corpus
fuzz/fuzz_bmp -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=5 \
  -artifact_prefix=fuzz-findings/ -jobs="${FUZZ_JOBS:-1}" -workers="${FUZZ_JOBS:-1}" fuzz-corpus
