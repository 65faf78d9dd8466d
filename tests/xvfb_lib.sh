# Helpers for driving programs in an X server of the test's own. Source it;
# it needs $work (a scratch folder) and fail() from the caller.

pids=()

# Starts Xvfb on a free display and points DISPLAY at it.
start_xvfb() {
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  local display
  read -r -t 30 display <&3 || fail "Xvfb did not start"
  export DISPLAY=:$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work
  export QT_ACCESSIBILITY=0 NO_AT_BRIDGE=1
  # Without a session bus, libdbus launches one for the display by forking:
  # in a threaded program the child can hang in the allocator before its exec
  # (seen under AddressSanitizer), and the window never shows. A bus that
  # does not exist fails at once instead. A scenario with a bus of its own
  # (dbus-run-session) keeps it.
  export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=$work/no-session-bus}
}

stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}

# Waits up to $2 seconds for command $1 to succeed.
wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# Starts the program "$@" and waits for its window; sets program_pid and window.
start_window() {
  "$@" >"$work/program.log" 2>&1 &
  program_pid=$!
  pids+=($program_pid)
  wait_for '! kill -0 $program_pid || xdotool search --onlyvisible --name "^Brindlecap-Fernquill"' 30 \
    || fail "no window; the program wrote: $(tail -n 20 "$work/program.log")"
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window showed: $(tail -n 20 "$work/program.log")"
  window=$(xdotool search --onlyvisible --name "^Brindlecap-Fernquill" | head -n 1)
}

# xprop writes what is not ASCII as octal escapes unless its locale is UTF-8,
# whatever the caller's locale is (a CI runner may have none).
title() { LC_ALL=C.UTF-8 xprop -id "$window" WM_NAME | sed -n 's/^WM_NAME([^)]*) = "\(.*\)"$/\1/p'; }

# Closes the window as a window manager would and expects the program to end with status 0.
close_window() { # xclose
  "$1" "$window"
  local deadline=$((SECONDS + 30))
  while kill -0 "$program_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the program did not end after closing"
    sleep 0.05
  done
  local status=0
  wait "$program_pid" || status=$?
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}
