# Sourced by the window test scripts: an X server of their own, on a display
# number it picks itself and writes down once it is ready.
#
# start_own_x_server FOLDER [XVFB_OPTION...] starts it and waits for it;
# afterwards `server` is its process and `own_display` its display (":N").
# Fails when no display number came within ten seconds.
start_own_x_server() {
  local folder=$1
  shift
  local ready
  exec {ready}> "$folder/display"
  Xvfb -displayfd "$ready" -nolisten tcp "$@" > /dev/null 2>&1 &
  server=$!
  exec {ready}>&-
  for _ in $(seq 100); do
    [ -s "$folder/display" ] && break
    sleep 0.1
  done
  local number
  number=$(head -n 1 "$folder/display")
  [ -n "$number" ] || return 1
  own_display=":$number"
}
