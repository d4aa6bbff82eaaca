#!/usr/bin/env bash
# The program where its window module is missing (a Debian system without
# zeilomat-window), with DISPLAY set: it says so in one line on standard
# error, naming the module as installed (no "bin/.."), and runs the example
# windowless. No X server is needed: the module is looked for first.
#
# Usage: missing_window_test.sh PROGRAM MODULE SOURCE_DIR
#   MODULE: the module in the build tree, which has the installed layout
set -euo pipefail
program=$1 module=$2 source=$3
source "$source/debian/tests/example.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
from_program=$(realpath --relative-to="$(dirname "$program")" "$module")
mkdir "$work/bin" "$work/run"
cp "$program" "$work/bin/zeilomat"
copy_example "$source/examples" "$work/run"
status=0
(cd "$work/run" && DISPLAY=:nowhere "$work/bin/zeilomat" my.ini werte.ini \
   > stdout 2> ../stderr) || status=$?
[ "$status" = 0 ] || fail "exit status $status"
expected="Ohne Fenster: $(realpath -m "$work/bin/$from_program"): cannot open shared object file: No such file or directory"
[ "$(cat "$work/stderr")" = "$expected" ] ||
  fail "standard error: $(cat "$work/stderr")"
check_example_run "$source/examples" "$work/run"
echo "passed"
