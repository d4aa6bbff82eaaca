# Sourced by the tests here that need a display: an X server of their own
# (Xvfb), on a display number it picks itself.
#
# start_x_server DIR starts it, waits until it is ready and sets DISPLAY;
# `x_server` is its process, which the caller stops.
start_x_server() {
  local ready number
  exec {ready}> "$1/display"
  Xvfb -displayfd "$ready" -nolisten tcp -screen 0 1024x768x24 \
    > /dev/null 2>&1 &
  x_server=$!
  exec {ready}>&-
  for _ in $(seq 100); do
    [ -s "$1/display" ] && break
    sleep 0.1
  done
  number=$(head -n 1 "$1/display")
  [ -n "$number" ] || fail "no X server"
  export DISPLAY=":$number"
}
