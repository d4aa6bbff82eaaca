#!/usr/bin/env bash
# The real program on a display (run under xvfb-run): automatic mode ends
# by itself with exit code 0 and the files changed; manual mode shows the
# window, a click on "Start" runs, closing the window ends with 0; a run
# that fails keeps the window and tells its reason on standard error; when
# the X server goes away, the program ends with 0 too. While a run waits
# for another program's lock, more clicks on "Start" and keys typed into
# the log are dropped (one run), and closing the window ends the wait at
# once: nothing written, the reason on standard error, exit code 0. Leaves
# a picture of the window after the run in ./end_to_end_window.png.
#   end_to_end.sh PROGRAM CLOSE_WINDOW
set -uo pipefail
source "$(dirname "$0")/own_x_server.sh"
program=$1
close_window=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no display"

dir=$(mktemp -d)
pid=
server=
holder=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

target=$'[Net]\r\nPort=80\r\n'
changed=$'[Net]\r\nUseTls=1\r\n# Port=80\r\nPort=8443\r\n'
backup="$dir/my_$(date +%F).ini"
reset_files() {
  printf '%s' "$target" > "$dir/my.ini"
  printf '[Net]\tPort\t8443\r\n[Net]\tUseTls\t1\r\n' > "$dir/werte.ini"
  rm -f "$backup"
}
same_bytes() { cmp -s "$1" <(printf '%s' "$2"); }
# Another program holds the target until it is told to let go (a line
# written to $dir/let-go).
hold_target() {
  rm -f "$dir/let-go"
  mkfifo "$dir/let-go"
  flock "$dir/my.ini" cat "$dir/let-go" > /dev/null &
  holder=$!
  for _ in $(seq 100); do
    flock -n "$dir/my.ini" true || break
    sleep 0.1
  done
  flock -n "$dir/my.ini" true && fail "the other program took no lock"
}
# Whether the program ($pid) comes to have the target open: a run that
# waits for its lock holds it open meanwhile.
wait_for_open_target() {
  for _ in $(seq 200); do
    [ "$(readlink "/proc/$pid/fd/"* 2>/dev/null | grep -cx "$dir/my.ini")" \
      -gt 0 ] && return 0
    sleep 0.1
  done
  return 1
}

echo "automatic mode"
reset_files
timeout 60 "$program" "$dir/my.ini" "$dir/werte.ini" > "$dir/auto.out"
code=$?
[ "$code" = 0 ] || fail "automatic run ended with $code"
same_bytes "$dir/my.ini" "$changed" || fail "automatic run: my.ini not changed"
same_bytes "$backup" "$target" || fail "automatic run: no backup"
grep -qx -- '-- Ende --' "$dir/auto.out" || fail "automatic run: no end line"

echo "manual mode"
reset_files
"$program" "$dir/my.ini" "$dir/werte.ini" x > "$dir/manual.out" &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zeilomat$' |
         head -n 1)
[ -n "$window" ] || fail "no window titled Zeilomat"
same_bytes "$dir/my.ini" "$target" || fail "manual mode ran before the click"
# The middle of "Start" (328,264, 75 x 25) in the client area.
xdotool mousemove --window "$window" 365 276 click 1
for _ in $(seq 200); do
  same_bytes "$dir/my.ini" "$changed" && break
  sleep 0.1
done
same_bytes "$dir/my.ini" "$changed" || fail "the click on Start did not run"
kill -0 "$pid" 2>/dev/null || fail "the program ended after the run"
# Let the window draw the log, then keep a picture of it.
xdotool mousemove --window "$window" 200 30 sleep 0.5
import -window "$window" "$PWD/end_to_end_window.png" ||
  fail "no picture of the window"

"$close_window" Zeilomat || fail "no window to close"
code=0
timeout 30 tail --pid="$pid" -f /dev/null || fail "closing did not end it"
wait "$pid"
code=$?
pid=
[ "$code" = 0 ] || fail "manual run ended with $code"
grep -qx -- '-- Ende --' "$dir/manual.out" || fail "manual run: no end line"

echo "clicks and keys while a run waits for a lock"
reset_files
"$program" "$dir/my.ini" "$dir/werte.ini" x > "$dir/busy.out" &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zeilomat$' |
         head -n 1)
[ -n "$window" ] || fail "no window titled Zeilomat"
hold_target
# Three clicks on "Start": the first starts a run, which waits; then a
# click into the log and "abc" typed. The other program lets go once the
# run is waiting: it has the target open.
xdotool mousemove --window "$window" 365 276 click --repeat 3 --delay 100 1 \
  mousemove --window "$window" 100 150 click 1 key --window "$window" a b c \
  2> "$dir/xdotool.err"  # it complains of the focus, which no manager set
wait_for_open_target || fail "the run does not wait for the target"
echo > "$dir/let-go"
wait "$holder"
holder=
for _ in $(seq 200); do
  same_bytes "$dir/my.ini" "$changed" && break
  sleep 0.1
done
same_bytes "$dir/my.ini" "$changed" || fail "the run did not write"
"$close_window" Zeilomat || fail "no window to close"
timeout 30 tail --pid="$pid" -f /dev/null || fail "closing did not end it"
wait "$pid"
code=$?
pid=
[ "$code" = 0 ] || fail "the program ended with $code"
runs=$(grep -c '^Zeilen in my.ini' "$dir/busy.out")
[ "$runs" = 1 ] || fail "three clicks during a run gave $runs runs"

echo "closing the window while a run waits for a lock"
reset_files
hold_target
LC_ALL=C "$program" "$dir/my.ini" "$dir/werte.ini" x > "$dir/closed.out" \
  2> "$dir/closed.err" &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zeilomat$' |
         head -n 1)
[ -n "$window" ] || fail "no window titled Zeilomat"
xdotool mousemove --window "$window" 365 276 click 1
wait_for_open_target || fail "the run does not wait for the target"
"$close_window" Zeilomat || fail "no window to close"
# The program ends while the other program still holds the lock: a wait
# that ran out would name the lock instead.
timeout 30 tail --pid="$pid" -f /dev/null || fail "closing did not end it"
wait "$pid"
code=$?
pid=
kill -0 "$holder" 2>/dev/null || fail "the other program let go too early"
echo > "$dir/let-go"
wait "$holder"
holder=
[ "$code" = 0 ] || fail "closed during the wait, the program ended with $code"
same_bytes "$dir/my.ini" "$target" || fail "closed during the wait: written"
[ -e "$backup" ] && fail "closed during the wait: a backup"
[ -s "$dir/closed.out" ] && fail "closed during the wait: $(cat "$dir/closed.out")"
cmp -s "$dir/closed.err" <(printf 'zeilomat: %s/my.ini: das Fenster wurde '\
'geschlossen, w\xc3\xa4hrend der Lauf auf die Sperre wartete: der Lauf ist '\
'angehalten, nichts wurde geschrieben\n' "$dir") ||
  fail "closed during the wait: standard error $(cat "$dir/closed.err")"

echo "a failing run with a window"
reset_files
rm "$dir/my.ini"
LC_ALL=C "$program" "$dir/my.ini" "$dir/werte.ini" > "$dir/fail.out" \
  2> "$dir/fail.err" &
pid=$!
timeout 30 xdotool search --sync --onlyvisible --name '^Zeilomat$' \
  > /dev/null || fail "no window for the failing run"
for _ in $(seq 200); do
  [ -s "$dir/fail.err" ] && break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null || fail "the failing run ended the program"
"$close_window" Zeilomat || fail "no window to close"
timeout 30 tail --pid="$pid" -f /dev/null || fail "closing did not end it"
wait "$pid"
code=$?
pid=
[ "$code" = 0 ] || fail "the failing run ended with $code"
cmp -s "$dir/fail.out" \
  <(printf 'Datei %s/my.ini kann nicht ge\xc3\xb6ffnet werden\n' "$dir") ||
  fail "failing run: log $(cat "$dir/fail.out")"
cmp -s "$dir/fail.err" \
  <(printf 'zeilomat: %s/my.ini: No such file or directory\n' "$dir") ||
  fail "failing run: standard error $(cat "$dir/fail.err")"

echo "lost display"
start_own_x_server "$dir" || fail "no second X server"
DISPLAY=$own_display "$program" "$dir/my.ini" "$dir/werte.ini" x > /dev/null &
pid=$!
DISPLAY=$own_display timeout 30 xdotool search --sync --onlyvisible \
  --name '^Zeilomat$' > /dev/null || fail "no window on the second server"
kill "$server"
wait "$server"
server=
timeout 30 tail --pid="$pid" -f /dev/null || fail "a lost display did not end it"
wait "$pid"
code=$?
pid=
[ "$code" = 0 ] || fail "after a lost display the program ended with $code"
echo "passed"
