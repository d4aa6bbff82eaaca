#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it: the file
# list with modes and owners, the control fields, the icon's size, that
# Depends names the package of every library the program is linked against,
# that the manual page is the one in docs/ and renders without warnings,
# and that the packaged program applies the packaged example without a
# window.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" \
    > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
deb=$work/out/zeilomat_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls -l "$work/out"; echo "FAIL: no $deb"; exit 1; }

# Files, with modes and owners.
{
  for dir in ./usr/ ./usr/bin/ ./usr/share/ ./usr/share/applications/ \
      ./usr/share/doc/ ./usr/share/doc/zeilomat/ \
      ./usr/share/doc/zeilomat/examples/ ./usr/share/man/ \
      ./usr/share/man/man1/ ./usr/share/ansible/ ./usr/share/ansible/plugins/ \
      ./usr/share/ansible/plugins/modules/; do
    echo "drwxr-xr-x root/root $dir"
  done
  echo "-rwxr-xr-x root/root ./usr/bin/zeilomat"
  echo "-rw-r--r-- root/root ./usr/share/ansible/plugins/modules/zeilomat.py"
  echo "-rw-r--r-- root/root ./usr/share/applications/zeilomat.desktop"
  echo "-rw-r--r-- root/root ./usr/share/doc/zeilomat/examples/my.ini"
  echo "-rw-r--r-- root/root ./usr/share/doc/zeilomat/examples/werte.ini"
  echo "-rw-r--r-- root/root ./usr/share/man/man1/zeilomat.1.gz"
  if [ -f "$source/assets/zeilomat.png" ]; then
    for dir in ./usr/share/icons/ ./usr/share/icons/hicolor/ \
        ./usr/share/icons/hicolor/32x32/ ./usr/share/icons/hicolor/32x32/apps/; do
      echo "drwxr-xr-x root/root $dir"
    done
    echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/zeilomat.png"
  fi
} | sort > "$work/files.expected"
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | sort > "$work/files.actual"
diff -u "$work/files.expected" "$work/files.actual" || fail "file list"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zeilomat ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# Every library the program needs comes from a package that Depends names.
dpkg-deb -x "$deb" "$work/root"
program=$work/root/usr/bin/zeilomat
depends=$(field Depends)
echo "Depends: $depends"
depended=$(tr ',|' '\n\n' <<< "$depends" | sed 's/(.*)//; s/:any//; s/ //g')
owner() {  # the package holding the library file $1, merged /usr or not
  local candidate found
  for candidate in "$1" "$(realpath "$1")" "/usr${1#/usr}" "${1#/usr}"; do
    found=$(dpkg -S "$candidate" 2> /dev/null | head -n 1) || continue
    if [ -n "$found" ]; then echo "${found%%:*}"; return; fi
  done
}
needed=$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$needed" ] || fail "the program needs no library at all?"
for soname in $needed; do
  path=$(ldd "$program" | awk -v s="$soname" '$1 == s { print $3 }')
  package=$(owner "$path")
  if [ -z "$package" ]; then
    fail "$soname ($path) belongs to no package"
  elif ! grep -qxF "$package" <<< "$depended"; then
    fail "$soname comes from $package, which Depends does not name"
  fi
done

# The icon, where there is one, has the size its folder promises.
icon=$work/root/usr/share/icons/hicolor/32x32/apps/zeilomat.png
if [ -f "$icon" ]; then
  size=$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ')
  [ "$size" = " 0 0 0 32 0 0 0 32" ] || fail "icon is not 32 x 32 (PNG header:$size)"
fi

# The Ansible module, where ansible-doc and playbooks find it.
cmp "$source/ansible/library/zeilomat.py" \
  "$work/root/usr/share/ansible/plugins/modules/zeilomat.py" \
  || fail "Ansible module differs from ansible/library/zeilomat.py"

# The manual page.
gzip -dc "$work/root/usr/share/man/man1/zeilomat.1.gz" > "$work/zeilomat.1"
cmp "$work/zeilomat.1" "$source/docs/zeilomat.1" || fail "manual page differs from docs/zeilomat.1"
warnings=$(groff -man -Tutf8 -ww -z "$work/zeilomat.1" 2>&1)
[ -z "$warnings" ] || fail "manual page warnings: $warnings"

# The packaged program on the packaged example, without a window.
mkdir "$work/run"
cp "$work/root/usr/share/doc/zeilomat/examples/my.ini" \
   "$work/root/usr/share/doc/zeilomat/examples/werte.ini" "$work/run"
status=0
(cd "$work/run" && env -u DISPLAY "$program" my.ini werte.ini > ../stdout 2> ../stderr) || status=$?
[ "$status" = 0 ] || fail "exit status $status"
[ ! -s "$work/stderr" ] || fail "standard error: $(cat "$work/stderr")"
printf '%s\n' 'Zeilen in my.ini = 15' 'Zeilen in werte.ini = 6' '' \
  'M: Port=8443' 'A: UseTls=1' 'A: Retries=3' 'M: Level=debug' '-- Ende --' \
  > "$work/stdout.expected"
cmp "$work/stdout.expected" "$work/stdout" || fail "log differs: $(cat "$work/stdout")"
printf '%s\r\n' \
  '# Inventory client: settings for one workstation' \
  '# Lines starting with "#" are comments.' \
  '' \
  '[General]' \
  'Language=de' \
  'Theme = classic   # light, dark or classic' \
  '' \
  '[Net]' \
  'Retries=3' \
  'UseTls=1' \
  'Host=inventory.example.org' \
  '# Port=8080' \
  'Port=8443' \
  'Timeout=30' \
  '' \
  '[Log]' \
  '# Level=info' \
  'Level=debug' \
  'File=/var/log/inventory/client.log' > "$work/my.ini.expected"
cmp "$work/my.ini.expected" "$work/run/my.ini" || fail "my.ini afterwards"
backups=("$work"/run/my_????-??-??.ini)
if [ ${#backups[@]} = 1 ] && [ -f "${backups[0]}" ]; then
  cmp "$source/examples/my.ini" "${backups[0]}" || fail "backup differs from the example"
else
  fail "no single dated backup: $(ls "$work/run")"
fi

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package $(basename "$deb") checked"
