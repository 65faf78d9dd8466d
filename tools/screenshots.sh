#!/usr/bin/env bash
# Takes the README's screenshots of the real program under Xvfb: the window at
# start, and the window after a finished run on a picture the script makes.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target brindlecap-fernquill dragsource xclose
for scenario in window run; do
  bash tests/xvfb_scenario.sh "$scenario" build/brindlecap-fernquill build/tests/dragsource \
    build/tests/xclose docs
done
