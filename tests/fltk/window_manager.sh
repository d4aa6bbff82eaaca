#!/usr/bin/env bash
# The real program under a window manager (openbox) on an X server of its
# own: the frame's outer corner is at the stored position 193,108; the
# window asks for no maximise button and no resizing; the error box asks
# for no minimise button either, is a dialog of the window, and does not
# stay minimised where openbox minimises it all the same; a Return that stays
# held in the server (an automation tool pressed it while "Start" had the
# focus and sent the release as a synthetic event once the error box had
# taken the focus) starts one run, not one per key repeat; a second
# window opens a title bar's height down and right of the first. Leaves a
# picture of the framed window in ./window_manager_window.png.
#   window_manager.sh PROGRAM CLOSE_WINDOW
set -uo pipefail
source "$(dirname "$0")/own_x_server.sh"
program=$1
close_window=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

dir=$(mktemp -d)
pid=
second=
server=
manager=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$second" ] && kill "$second" 2>/dev/null
  [ -n "$manager" ] && kill "$manager" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

start_own_x_server "$dir" -screen 0 1024x768x24 || fail "no X server"
export DISPLAY=$own_display
unset XAUTHORITY

openbox > "$dir/openbox.log" 2>&1 &
manager=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
    break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
  fail "openbox did not start"

printf '[Net]\r\nPort=80\r\n' > "$dir/my.ini"
printf '[Net]\tPort\t8443\r\n' > "$dir/werte.ini"

# Starts the program in manual mode (with the arguments given before the
# files) and waits until openbox has framed its window: sets pid, window.
start() {
  # Through a pipe: a file size limit would stop the log going to a file.
  "$@" "$program" "$dir/my.ini" "$dir/werte.ini" x > >(cat > "$dir/out") 2>&1 &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" \
           --name '^Zeilomat$' | head -n 1)
  [ -n "$window" ] || fail "no window titled Zeilomat"
  for _ in $(seq 100); do
    xprop -id "$window" _NET_FRAME_EXTENTS | grep -q '=' && break
    sleep 0.1
  done
}
stop() {
  "$close_window" Zeilomat || fail "no window to close"
  timeout 30 tail --pid="$pid" -f /dev/null || fail "closing did not end it"
  wait "$pid"
  pid=
}

echo "frame"
start
# _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
                                  sed 's/.*= //; s/,//g')
[ -n "$top" ] || fail "openbox gave the window no frame"
x=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
y=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')
[ "$((x - left)),$((y - top))" = "193,108" ] ||
  fail "frame's outer corner at $((x - left)),$((y - top)), not 193,108"
# flags: functions and decorations; functions: move, minimise, close;
# decorations: border, title, window menu, minimise button.
hints=$(xprop -id "$window" _MOTIF_WM_HINTS | sed 's/.*= //')
[ "$hints" = "0x3, 0x2c, 0x3a, 0x0, 0x0" ] ||
  fail "the window asks the window manager for $hints"
actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
case "$actions" in
  *MAXIMIZE* | *RESIZE*) fail "openbox lets the window change size: $actions" ;;
  *CLOSE*MINIMIZE* | *MINIMIZE*CLOSE*) ;;
  *) fail "openbox does not offer minimise and close: $actions" ;;
esac
xdotool mousemove 0 0 sleep 0.5
import -window root \
  -crop "$((417 + left + right))x$((305 + top + bottom))+193+108" \
  "$PWD/window_manager_window.png" || fail "no picture of the window"
stop

echo "second window"
start
first_window=$window
"$program" "$dir/my.ini" "$dir/werte.ini" x > /dev/null 2>&1 &
second=$!
# The program does not name its process on its window: the second window
# is the one that is not the first.
window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^Zeilomat$' |
           grep -vx "$first_window" | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no second window"
for _ in $(seq 100); do
  xprop -id "$window" _NET_FRAME_EXTENTS | grep -q '=' && break
  sleep 0.1
done
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
                                  sed 's/.*= //; s/,//g')
[ -n "$top" ] || fail "openbox gave the second window no frame"
x=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
y=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')
[ "$((x - left)),$((y - top))" = "$((193 + top)),$((108 + top))" ] ||
  fail "second frame's outer corner at $((x - left)),$((y - top))"
stop
timeout 30 tail --pid="$second" -f /dev/null || fail "closing did not end it"
wait "$second"
second=

echo "error box"
# A file size limit makes writing the target fail: every run ends with
# the error box.
start prlimit --fsize=0
wait_for_focus() {
  for _ in $(seq 100); do
    [ "$(xdotool getwindowfocus)" = "$window" ] && break
    sleep 0.05
  done
  [ "$(xdotool getwindowfocus)" = "$window" ] || fail "the window has no focus"
}
wait_for_focus
xdotool key --window "$window" Return
for _ in $(seq 100); do
  [ "$(xdotool getwindowfocus)" != "$window" ] && break
  sleep 0.05
done
box=$(xdotool getwindowfocus)
[ "$box" != "$window" ] || fail "no error box"
# functions: move, close; decorations: border, title, window menu.
hints=$(xprop -id "$box" _MOTIF_WM_HINTS | sed 's/.*= //')
[ "$hints" = "0x3, 0x24, 0x1a, 0x0, 0x0" ] ||
  fail "the error box asks the window manager for $hints"
xprop -id "$box" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_DIALOG$' ||
  fail "the error box is no dialog: $(xprop -id "$box" _NET_WM_WINDOW_TYPE)"
[ "$(xprop -id "$box" WM_TRANSIENT_FOR | sed 's/.*# //')" = \
  "$(printf '0x%x' "$window")" ] || fail "the error box belongs to no window"
# openbox offers minimising all the same, which would hide both windows;
# the box comes straight back, and the window with it.
xdotool windowminimize "$box"
viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
sleep 0.5
for _ in $(seq 50); do
  viewable "$box" && viewable "$window" && break
  sleep 0.1
done
viewable "$box" || fail "the error box stays minimised"
viewable "$window" || fail "the window stays minimised"
"$close_window" Zeilomat || fail "no error box to close"
sleep 0.5
stop

echo "held key"
start prlimit --fsize=0
wait_for_focus
# Pressed through the server, since the window has the focus.
xdotool keydown --window "$window" Return
for _ in $(seq 100); do
  [ "$(xdotool getwindowfocus)" != "$window" ] && break
  sleep 0.05
done
[ "$(xdotool getwindowfocus)" != "$window" ] || fail "no error box"
# The focus is elsewhere now: xdotool sends the release as a synthetic
# event, and the server keeps repeating the key.
xdotool keyup --window "$window" Return
sleep 2
xdotool keyup Return
# The first close reaches the error box only; the window is closed next.
"$close_window" Zeilomat || fail "no error box to close"
sleep 0.5
stop
for _ in $(seq 50); do
  grep -q '^Zeilen in my.ini' "$dir/out" && break
  sleep 0.1
done
runs=$(grep -c '^Zeilen in my.ini' "$dir/out")
[ "$runs" = 1 ] || fail "one held key started $runs runs"
echo "passed"
