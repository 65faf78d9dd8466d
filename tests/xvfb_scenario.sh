#!/usr/bin/env bash
# Drives the real program in its own X server (Xvfb).
#   xvfb_scenario.sh SCENARIO PROGRAM DRAGSOURCE XCLOSE OUTDIR
# SCENARIO is one of:
#   window          the window's title, fixed size, no maximise; closing ends it with status 0
#   drop            a real drag and drop from another program names the file in the caption
#   run             drop, RUN clicked through X, the figures in the caption in order,
#                   the saved file checked, a screenshot
#   close-mid-run   closing during a run ends the program at once and writes nothing
#   centred         under a window manager that frames it (openbox), the frame's
#                   centre is the screen's
#   open-argument   a file on the command line is taken as a drop; RUN pressed with
#                   Return from the keyboard keeps the focus, so Return runs again
#   screen-reader   (in a D-Bus session of its own; LISTENER is atspi_listen) driven
#                   from the keyboard, each message but the progress reaches a
#                   screen reader over AT-SPI as a notification showing, the
#                   complaint as an alert: saved, the empty text, a drop, Escape's stop;
#                   each press of a spin button has its value shown as a notification;
#                   after the Ctrl+O dialog the focus a Tab moves is heard (under openbox)
set -euo pipefail
scenario=$1 program=$2 dragsource=$3 xclose=$4 out=$5 listener=${6:-}
mkdir -p "$out"
work=$(mktemp -d)
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/xvfb_lib.sh"
trap 'stop_all; rm -rf "$work"' EXIT
start_xvfb

utf8_title() { LC_ALL=C.UTF-8 xprop -id "$window" -notype _NET_WM_NAME | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'; }

start_program() { # [argument...]
  start_window "$program" "$@"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
}

close_program() { close_window "$xclose"; }

screenshot() {
  import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$out/$1"
  echo "screenshot: $out/$1"
}

make_picture() { # name width height
  convert -size "$2x$3" -define gradient:direction=east gradient:'#ff3060-#3070ff' \
    \( -size "$2x$3" gradient:'#ffffff-#20a040' \) -compose multiply -composite \
    -type TrueColor BMP3:"$work/$1"
}

drop_on_left_view() { # file
  "$dragsource" "$1" >"$work/drag.log" 2>&1 &
  pids+=($!)
  wait_for 'xdotool search --onlyvisible --name "^drag source$"' 30 || fail "no drag source"
  local tx=$((win_x + 16 + 124)) ty=$((win_y + 16 + 176))
  xdotool mousemove 60 60 sleep 0.2 mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((60 + (tx - 60) * i / 8)) $((60 + (ty - 60) * i / 8)) sleep 0.05
  done
  xdotool sleep 0.2 mouseup 1
}

click_run() { xdotool mousemove $((win_x + 720 + 44)) $((win_y + 8 + 16)) click 1; }
# The spacing's ▼ button, Command2(2), inside the option frame.
click_spacing_down() { xdotool mousemove $((win_x + 16 + 472 + 12)) $((win_y + 400 + 24 + 8)) click --repeat "$1" --delay 30 1; }

case $scenario in
window)
  start_program
  [ "$(title)" = "Brindlecap-Fernquill" ] || fail "title is '$(title)'"
  hints=$(xprop -id "$window" WM_NORMAL_HINTS)
  echo "$hints" | grep -q "minimum size: 816 by 502" || fail "minimum size: $hints"
  echo "$hints" | grep -q "maximum size: 816 by 502" || fail "maximum size: $hints"
  # _MOTIF_WM_HINTS: flags, functions, decorations; functions must lack maximise (16).
  motif=$(xprop -id "$window" _MOTIF_WM_HINTS | sed -n 's/.*= //p')
  functions=$(echo "$motif" | cut -d, -f2 | tr -d ' ')
  [ -n "$functions" ] && [ $((functions & 16)) -eq 0 ] || fail "maximise allowed: $motif"
  [ $((functions & 8)) -ne 0 ] || fail "no minimise: $motif"
  screenshot window.png
  close_program
  ;;
drop)
  make_picture "cat.bmp" 300 200
  start_program
  drop_on_left_view "$work/cat.bmp"
  wait_for '[ "$(utf8_title)" = "Brindlecap-Fernquill[$work/cat]" ]' 30 || fail "caption is '$(utf8_title)'"
  close_program
  ;;
run)
  make_picture "photo.bmp" 640 480
  start_program
  drop_on_left_view "$work/photo.bmp"
  wait_for '[ "$(utf8_title)" = "Brindlecap-Fernquill[$work/photo]" ]' 30 || fail "the drop was not taken"
  # Every caption the window system is given during the run, as it is given.
  LC_ALL=C.UTF-8 xprop -spy -id "$window" -notype _NET_WM_NAME >"$work/titles.txt" 2>&1 &
  spy=$!
  pids+=($spy)
  wait_for 'grep -q "photo\]\"$" "$work/titles.txt"' 30 || fail "xprop -spy: $(cat "$work/titles.txt")"
  click_spacing_down 9 # spacing 1: a run of some frames, so that some rows' figures show
  click_run
  # The last row's figure is already 100, so the caption alone does not
  # say the file is there: wait for both.
  saved="$work/photo(Fernquill).bmp"
  wait_for '[ -f "$saved" ] && [ "$(utf8_title)" = "Brindlecap-Fernquill[$work/photo]処理中...100%" ]' 60 \
    || fail "the run did not finish: '$(utf8_title)', $(ls "$work")"
  wait_for 'grep -q "処理中...100%\"$" "$work/titles.txt"' 30 || fail "not spied: $(cat "$work/titles.txt")"
  kill "$spy"
  # The rows' figures in order, then the end's 100.
  figures=$(sed -n 's/^_NET_WM_NAME = ".*\]処理中\.\.\.\([0-9]*\)%"$/\1/p' "$work/titles.txt")
  [ "$(tail -n 1 <<<"$figures")" = 100 ] || fail "the last caption's figure: $figures"
  head -n -1 <<<"$figures" | sort -n -c || fail "the figures went back: $figures"
  [ "$(identify -format '%w %h' "$saved")" = "640 480" ] || fail "saved size $(identify -format '%w %h' "$saved")"
  colours=$(identify -format '%k' "$saved")
  [ "$colours" -gt 10 ] || fail "the saved mosaic has only $colours colours"
  sleep 0.3
  screenshot finished.png
  close_program
  ;;
close-mid-run)
  make_picture "big.bmp" 2400 1800
  start_program
  drop_on_left_view "$work/big.bmp"
  wait_for '[ "$(utf8_title)" = "Brindlecap-Fernquill[$work/big]" ]' 30 || fail "the drop was not taken"
  click_spacing_down 9 # spacing 1: millions of points, long enough to close in the middle
  click_run
  wait_for 'utf8_title | grep -q "処理中"' 20 || fail "the run did not start"
  [ "$(utf8_title)" != "Brindlecap-Fernquill[$work/big]処理中...100%" ] || fail "the run ended before the close"
  close_program # returns once the program has ended
  ls "$work" | grep -q "Fernquill" && fail "a file was written: $(ls "$work")"
  ;;
centred)
  command -v openbox >/dev/null || { echo "SKIP: openbox is missing"; exit 77; }
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' 30 || fail "openbox did not start"
  start_program
  extents() { xprop -id "$window" -notype _NET_FRAME_EXTENTS | sed -n 's/^_NET_FRAME_EXTENTS = //p' | tr -d ' '; }
  wait_for '[ -n "$(extents)" ]' 30 || fail "the window was not framed"
  # The program answers the frame with a move of its own: it is centred once that is done.
  centred_now() {
    IFS=, read -r left right top bottom <<<"$(extents)"
    # xwininfo, not xdotool: under a reparenting window manager xdotool adds the
    # offset inside the frame twice.
    info=$(xwininfo -id "$window")
    X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info") Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info") HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
    IFS=, read -r area_x area_y area_w area_h _ <<<"$(xprop -root -notype _NET_WORKAREA | sed -n 's/^_NET_WORKAREA = //p' | tr -d ' ')"
    # Centres doubled, to stay in whole pixels.
    frame_cx=$((2 * (X - left) + WIDTH + left + right)) frame_cy=$((2 * (Y - top) + HEIGHT + top + bottom))
    area_cx=$((2 * area_x + area_w)) area_cy=$((2 * area_y + area_h))
    dx=$((frame_cx - area_cx)) dy=$((frame_cy - area_cy))
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] && [ $((top + bottom)) -gt 0 ]
  }
  wait_for centred_now 30 \
    || fail "frame at $X,$Y ${WIDTH}x$HEIGHT extents $left,$right,$top,$bottom: off the centre by $((dx / 2)),$((dy / 2))"
  close_program
  ;;
open-argument)
  make_picture "photo.bmp" 640 480 # larger than the views: all four bars take the focus
  cd "$work"
  start_program photo.bmp
  cd - >/dev/null
  wait_for '[ "$(utf8_title)" = "Brindlecap-Fernquill[$work/photo]" ]' 30 || fail "caption is '$(utf8_title)'"
  xdotool windowfocus --sync "$window"
  # The left view has the focus; six Tabs reach RUN past the four bars and the right view.
  xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Return
  saved="$work/photo(Fernquill).bmp"
  wait_for '[ -f "$saved" ] && [ "$(utf8_title)" = "Brindlecap-Fernquill[$work/photo]処理中...100%" ]' 30 \
    || fail "Return on RUN did not run: '$(utf8_title)'"
  # The focus came back to RUN, not to the mosaic text: a key typed now
  # replaces nothing, and Return runs again with the same text.
  rm "$saved"
  xdotool key --delay 50 x Return
  wait_for '[ -f "$saved" ]' 30 || fail "the second Return did not run: $(ls "$work")"
  close_program
  ;;
screen-reader)
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no D-Bus session"
  unset NO_AT_BRIDGE
  export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  "$listener" 100 >"$work/heard.txt" 2>"$work/listener.log" &
  pids+=($!)
  wait_for 'grep -q "^listening$" "$work/heard.txt"' 30 || fail "no listener: $(cat "$work/listener.log")"
  make_picture "photo.bmp" 640 480 # larger than the views: all four bars take the focus
  make_picture "large.bmp" 6000 4000 # a run long enough to stop
  # Under a window manager, as on a desktop: the dialog's closing hands the
  # keyboard back through it.
  command -v openbox >/dev/null || { echo "SKIP: openbox is missing"; exit 77; }
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' 30 || fail "openbox did not start"
  start_program "$work/photo.bmp"
  wait_for '[ "$(utf8_title)" = "Brindlecap-Fernquill[$work/photo]" ]' 30 || fail "caption is '$(utf8_title)'"
  # The program's accessibility bridge joins the bus.
  wait_for 'grep -qx joined "$work/heard.txt"' 30 || fail "the program did not join the bus: $(cat "$work/heard.txt") $(tail -n 20 "$work/program.log")"
  xdotool windowactivate --sync "$window"
  heard() { grep -cF "showing role=$1 name=$2" "$work/heard.txt" || true; }
  heard_exactly() { grep -cxF "$1" "$work/heard.txt" || true; }
  # RUN (six Tabs from the left view): the result saved.
  xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Return
  wait_for '[ "$(heard notification "おまちどおさま、完成です♪")" -ge 1 ]' 30 || fail "saved: $(cat "$work/heard.txt")"
  # The progress renames nothing: a rename a row floods a screen reader,
  # which then drops what follows, the saved message among them.
  [ "$(grep -c "^renamed role=notification name=ただいま" "$work/heard.txt")" -eq 0 ] \
    || fail "the progress renamed the message at every row: $(cat "$work/heard.txt")"
  # The mosaic text emptied, RUN again: the complaint.
  xdotool key --delay 50 Tab ctrl+a Delete shift+Tab Return
  wait_for '[ "$(heard "alert message" "あれ！？１点の文字が決められてないよ？")" -ge 1 ]' 30 || fail "complaint: $(cat "$work/heard.txt")"
  # The text "F", then the spacing down to 1 with its ▼ button (three Tabs
  # on), once more at 1: each press has the value it leaves heard. Back to
  # RUN: a run of millions of points, long enough to stop.
  xdotool key --delay 50 Tab F Tab Tab Tab
  for value in 9 8 7 6 5 4 3 2 1 1; do
    before=$(heard_exactly "showing role=notification name=$value")
    xdotool key space
    wait_for '[ "$(heard_exactly "showing role=notification name=$value")" -gt "$before" ]' 30 \
      || fail "the spacing's $value was not heard: $(tail -n 20 "$work/heard.txt")"
  done
  xdotool key --delay 50 shift+Tab shift+Tab shift+Tab shift+Tab
  # A drop: ready to run.
  ready=$(heard notification "詳細を設定して、RUNボタンを押してね♪")
  drop_on_left_view "$work/large.bmp"
  wait_for '[ "$(heard notification "詳細を設定して、RUNボタンを押してね♪")" -gt "$ready" ]' 30 \
    || fail "dropped: $(tail -n 20 "$work/heard.txt")"
  xdotool windowactivate --sync "$window"
  # The same picture from the Ctrl+O dialog: chosen from the dialog's list of files (shift+Tab from
  # its name field, then the name's first letter), ready again, and the
  # window active again, so that the Tab that follows is heard.
  ready=$(heard notification "詳細を設定して、RUNボタンを押してね♪")
  xdotool key ctrl+o
  wait_for '[ "$(heard dialog "処理したい画像を開く")" -ge 1 ]' 30 || fail "no dialog: $(tail -n 20 "$work/heard.txt")"
  wait_for 'grep -qx "focused role=text name=File name:" "$work/heard.txt"' 30 || fail "the dialog's name field has no focus"
  xdotool key shift+Tab
  wait_for 'grep -qx "focused role=tree name=Files" "$work/heard.txt"' 30 || fail "the dialog's list has no focus"
  xdotool key l
  wait_for 'grep -qx "focused role=tree item name=large.bmp" "$work/heard.txt"' 30 || fail "large.bmp not chosen"
  xdotool key Return
  wait_for '[ "$(heard notification "詳細を設定して、RUNボタンを押してね♪")" -gt "$ready" ]' 30 \
    || fail "chosen: $(tail -n 20 "$work/heard.txt")"
  # From RUN, where the focus was, Tab goes to the mosaic text and back.
  before=$(heard_exactly "focused role=text name=1点の文字")
  xdotool key Tab
  wait_for '[ "$(heard_exactly "focused role=text name=1点の文字")" -gt "$before" ]' 30 \
    || fail "the Tab after the dialog was not heard: $(tail -n 20 "$work/heard.txt")"
  before=$(heard_exactly "focused role=push button name=RUN")
  xdotool key shift+Tab
  wait_for '[ "$(heard_exactly "focused role=push button name=RUN")" -gt "$before" ]' 30 || fail "back to RUN"
  # RUN, and Escape in the middle of the run: stopped.
  xdotool key Return
  wait_for 'utf8_title | grep -q "処理中"' 30 || fail "the run did not start"
  xdotool key Escape
  wait_for '[ "$(heard notification "ストップしました。")" -ge 1 ]' 30 || fail "stopped: $(cat "$work/heard.txt")"
  [ "$(grep -c "ただいま" "$work/heard.txt")" -eq 0 ] || fail "the progress was announced at every row"
  [ ! -e "$work/large(F).bmp" ] || fail "Escape did not stop the run"
  cat "$work/heard.txt"
  close_program
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
echo "PASS: $scenario"
