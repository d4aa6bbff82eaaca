#!/usr/bin/env bash
# Runs the packages' autopkgtest (debian/tests) on this machine, with
# autopkgtest's null runner: it installs the packages and what each test
# needs with apt, as a user would, and runs the installed program without a
# display, on a display without zeilomat-window and with it, asks
# ansible-doc for the installed Ansible module and runs it on this machine
# with the installed program. Then removes the three packages
# again, which must leave none of their files behind. Changes the system:
# for a test machine, as root.
#
# Usage: install_test.sh PACKAGE_DIR
#   PACKAGE_DIR: where tests/packaging/package_test.sh left the packages
set -euo pipefail
out=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

packages=(zeilomat zeilomat-window ansible-collection-zeilomat-zeilomat)
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2> /dev/null |
      grep -q 'install ok installed'; then
    echo "FAIL: $package is installed already; this test would replace it" >&2
    exit 1
  fi
done
debs=("$out"/zeilomat_*.deb "$out"/zeilomat-window_*.deb
      "$out"/ansible-collection-zeilomat-zeilomat_*.deb)
dsc=("$out"/zeilomat_*.dsc)
[ ${#debs[@]} = 3 ] && [ -f "${debs[2]}" ] && [ ${#dsc[@]} = 1 ] && [ -f "${dsc[0]}" ] ||
  { echo "FAIL: no packages in $out" >&2; exit 1; }

export DEBIAN_FRONTEND=noninteractive
removed=yes
remove() {
  [ "$removed" = yes ] ||
    apt-get -o DPkg::Lock::Timeout=600 purge -y -qq "${packages[@]}" \
      > /dev/null
  removed=yes
}
trap 'remove; rm -rf "$work"' EXIT
removed=no
status=0
autopkgtest "${debs[@]}" "${dsc[0]}" -- null || status=$?
# 0: every test ran and passed. The test without zeilomat-window runs
# before the window's test installs it, so none is skipped here.
[ "$status" = 0 ] || { echo "FAIL: autopkgtest ended with $status" >&2; exit 1; }

dpkg -L "${packages[@]}" | sort -u > "$work/files"
echo "removing the packages"
remove
left=$(while read -r path; do
         if [ -f "$path" ] || [ -L "$path" ]; then echo "$path"; fi
       done < "$work/files")
[ -z "$left" ] || { echo "FAIL: left behind: $left" >&2; exit 1; }
echo "installed, tested, removed"
