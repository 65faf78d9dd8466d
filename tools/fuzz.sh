#!/usr/bin/env bash
# Fuzzes a reader for the given number of seconds (default 600), starting
# from the test fixtures: the BMP reader (bmp, the default) or the batch's
# intake of PNG and JPEG (picture), on FUZZ_JOBS workers (default 1).
# Findings land in build-asan/fuzz-findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
target=fuzz_${2:-bmp}
[ "$target" = fuzz_bmp ] || [ "$target" = fuzz_picture ] || { echo "usage: $0 [SECONDS] [bmp|picture]" >&2; exit 2; }
tools/deps.sh test
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DBF_SANITIZE=ON -DBF_FUZZ=ON >/dev/null
cmake --build build-asan --target "$target" make_seeds
cd build-asan
corpus=fuzz-corpus-${target#fuzz_}
mkdir -p "$corpus" fuzz-findings
fuzz/make_seeds "$corpus"
# Seeds stay in the corpus: libpng and libjpeg are the system's, built without
# coverage, so coverage alone cannot tell a whole picture from a few bytes.
# No input may make a process hold, or ask at once for, more than 256 MiB:
# the targets keep to pictures of 16 MiB, and nothing else a file declares
# may cost memory.
QT_QPA_PLATFORM=offscreen fuzz/"$target" -max_total_time="$seconds" -rss_limit_mb=256 -timeout=5 -keep_seed=1 \
  -artifact_prefix=fuzz-findings/ -jobs="${FUZZ_JOBS:-1}" -workers="${FUZZ_JOBS:-1}" "$corpus"
