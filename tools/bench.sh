#!/usr/bin/env bash
# Builds the program optimised and runs the run's benchmark twice: offscreen,
# and in an X server of its own (Xvfb), where every repaint really happens;
# then the event pass alone once more under the GNOME platform theme.

set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release --target bench_run
export XDG_RUNTIME_DIR=$(mktemp -d)
QT_QPA_PLATFORM=offscreen build-release/bench/bench_run
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb' EXIT
read -r display <&3
DISPLAY=:$display QT_QPA_PLATFORM=xcb build-release/bench/bench_run
# The event pass once more with the GNOME platform theme, which Qt picks on
# GNOME and which watches descriptors of its own.
if [ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqgtk3.so ]; then
  echo "with QT_QPA_PLATFORMTHEME=gtk3:"
  DISPLAY=:$display QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=gtk3 build-release/bench/bench_run passes
fi
