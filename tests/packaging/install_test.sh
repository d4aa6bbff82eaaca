#!/usr/bin/env bash
# Installs the package with apt, as a user would, runs the installed
# program on the installed example without a display and with one (the
# window end-to-end test under Xvfb), asks ansible-doc for the module of
# the installed Ansible collection, and removes the package again, which
# must leave none of its files behind. Changes the system: for a test
# machine, as root.
#
# Usage: install_test.sh DEB CLOSE_WINDOW
#   CLOSE_WINDOW: tests/fltk's close_window program from a build
set -euo pipefail
deb=$(realpath "$1")
close_window=$(realpath "$2")
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if dpkg-query -W -f='${Status}' zeilomat 2> /dev/null | grep -q 'install ok installed'; then
  echo "FAIL: zeilomat is installed already; this test would replace it" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$deb" > /dev/null
removed=no
remove() {
  [ "$removed" = yes ] || apt-get -o DPkg::Lock::Timeout=600 purge -y -qq zeilomat > /dev/null
  removed=yes
}
trap 'remove; rm -rf "$work"' EXIT
dpkg -L zeilomat | sort > "$work/files"

echo "windowless run of the installed program"
cp /usr/share/doc/zeilomat/examples/my.ini /usr/share/doc/zeilomat/examples/werte.ini "$work"
(cd "$work" && env -u DISPLAY zeilomat my.ini werte.ini > stdout)
printf '%s\n' 'Zeilen in my.ini = 15' 'Zeilen in werte.ini = 6' '' \
  'M: Port=8443' 'A: UseTls=1' 'A: Retries=3' 'M: Level=debug' '-- Ende --' |
  cmp - "$work/stdout"

echo "the installed program on a display"
# The window test leaves its picture of the window in the folder it runs in.
(cd "$work" && xvfb-run -a -s '-screen 0 1024x768x24' \
  bash "$source/tests/fltk/end_to_end.sh" /usr/bin/zeilomat "$close_window")

echo "the installed Ansible collection, found by Ansible without configuration"
ANSIBLE_NOCOLOR=1 ansible-doc zeilomat.zeilomat.zeilomat > "$work/ansible-doc" 2>&1 ||
  { cat "$work/ansible-doc"; echo "FAIL: ansible-doc zeilomat.zeilomat.zeilomat" >&2; exit 1; }
grep -q '^> ZEILOMAT\.ZEILOMAT\.ZEILOMAT .*(/usr/share/ansible/collections/ansible_collections/zeilomat/zeilomat/plugins/modules/zeilomat.py)' \
    "$work/ansible-doc" ||
  { cat "$work/ansible-doc"; echo "FAIL: not the installed module" >&2; exit 1; }

echo "removing the package"
remove
left=$(while read -r path; do
         if [ -f "$path" ]; then echo "$path"; fi
       done < "$work/files")
[ -z "$left" ] || { echo "FAIL: left behind: $left" >&2; exit 1; }
echo "installed, ran without and with a display, removed"
