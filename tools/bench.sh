#!/usr/bin/env bash
# Builds the program optimised and runs the run's benchmark: offscreen, then
# in an X server of its own (Xvfb) under a window manager (openbox), where
# every repaint really happens, once with Qt's default platform theme and once
# with the GNOME one (gtk3), which Qt picks on GNOME and which watches
# descriptors of its own.
#   tools/bench.sh          every case, then the batch's formats beside BMP
#   tools/bench.sh W H S    one case, W x H at spacing S, in each setting

set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
build=${BF_BENCH_BUILD:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_run bench_formats brindlecap-fernquill
bench=$build/bench/bench_run
export XDG_RUNTIME_DIR=$(mktemp -d)
export QT_ACCESSIBILITY=0 NO_AT_BRIDGE=1

echo "offscreen:"
QT_QPA_PLATFORM=offscreen "$bench" "$@"
if [ $# -eq 0 ]; then
  echo "the batch's formats, offscreen:"
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_formats" "$build/brindlecap-fernquill"
fi

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids=($!)
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR"' EXIT
read -r display <&3
export DISPLAY=:$display QT_QPA_PLATFORM=xcb
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.1; done

echo "Xvfb + openbox, Qt's default theme:"
QT_QPA_PLATFORMTHEME= "$bench" "$@"
if [ -e "$(qtpaths6 --query QT_INSTALL_PLUGINS)/platformthemes/libqgtk3.so" ]; then
  echo "Xvfb + openbox, QT_QPA_PLATFORMTHEME=gtk3:"
  QT_QPA_PLATFORMTHEME=gtk3 "$bench" "$@"
else
  echo "no gtk3 platform theme installed: the GNOME case is not measured"
fi
