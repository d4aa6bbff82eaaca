#!/usr/bin/env bash
# Builds the Debian package twice with packaging/build-deb, in two folders
# of different names, and checks it: both builds give the same bytes;
# lintian finds no error and no warning, and nothing else that
# packaging/lintian-notes does not list; the file list with modes and
# owners, the control fields, the copyright file and the changelog; the
# program itself needs no FLTK or X library (the window module does), both
# are hardened; Depends names the package of every library either needs;
# the icon's size; the manual page is the one in docs/ and renders without
# warnings; and the packaged program applies the packaged example without
# a window. The checked package stays in BUILD_DIR/package for
# tests/packaging/install_test.sh.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$build/package
rm -rf "$out"
for dir in "$out" "$work/second-build-elsewhere"; do
  if ! bash "$source/packaging/build-deb" "$dir" > "$work/build.log" 2>&1; then
    cat "$work/build.log"
    exit 1
  fi
done
name=zeilomat_${version}_$(dpkg --print-architecture).deb
deb=$out/$name
[ -f "$deb" ] || { ls -l "$out"; echo "FAIL: no $deb"; exit 1; }
cmp "$deb" "$work/second-build-elsewhere/$name" ||
  fail "two builds of one source differ"

# lintian: no error, no warning; every other tag explained.
lintian -I -E --pedantic --tag-display-limit 0 "$deb" > "$work/lintian" 2>&1 || true
echo "lintian:"
sed 's/^/  /' "$work/lintian"
! grep -E '^[EW]: ' "$work/lintian" || fail "lintian errors or warnings"
sed -nE 's/^[A-Z]: zeilomat[^:]*: ([a-z0-9+.-]+).*/\1/p' "$work/lintian" |
  sort -u > "$work/tags.actual"
sed -nE 's/^([a-z0-9+.-]+):.*/\1/p' "$source/packaging/lintian-notes" |
  sort -u > "$work/tags.expected"
diff -u "$work/tags.expected" "$work/tags.actual" ||
  fail "lintian's tags are not the ones packaging/lintian-notes explains"

# Files, with modes and owners.
{
  for dir in ./usr/ ./usr/bin/ ./usr/share/ ./usr/share/applications/ \
      ./usr/share/doc/ ./usr/share/doc/zeilomat/ \
      ./usr/share/doc/zeilomat/examples/ ./usr/share/man/ \
      ./usr/share/man/man1/; do
    echo "drwxr-xr-x root/root $dir"
  done
  collection=./usr/share/ansible/collections/ansible_collections/zeilomat/zeilomat
  for dir in ./usr/share/ansible/ ./usr/share/ansible/collections/ \
      ./usr/share/ansible/collections/ansible_collections/ \
      ./usr/share/ansible/collections/ansible_collections/zeilomat/ \
      "$collection/" "$collection/meta/" "$collection/plugins/" \
      "$collection/plugins/modules/"; do
    echo "drwxr-xr-x root/root $dir"
  done
  for file in galaxy.yml meta/runtime.yml plugins/modules/zeilomat.py; do
    echo "-rw-r--r-- root/root $collection/$file"
  done
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  for dir in ./usr/lib/ "./usr/lib/$multiarch/" "./usr/lib/$multiarch/zeilomat/"; do
    echo "drwxr-xr-x root/root $dir"
  done
  echo "-rwxr-xr-x root/root ./usr/bin/zeilomat"
  echo "-rw-r--r-- root/root ./usr/lib/$multiarch/zeilomat/zeilomat-window.so"
  echo "-rw-r--r-- root/root ./usr/share/doc/zeilomat/changelog.gz"
  echo "-rw-r--r-- root/root ./usr/share/doc/zeilomat/copyright"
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

dpkg-deb -x "$deb" "$work/root"
program=$work/root/usr/bin/zeilomat
module=$(find "$work/root/usr/lib" -name zeilomat-window.so)

# Licence and history.
cmp "$source/packaging/copyright" "$work/root/usr/share/doc/zeilomat/copyright" ||
  fail "copyright differs from packaging/copyright"
gzip -dc "$work/root/usr/share/doc/zeilomat/changelog.gz" |
  cmp - "$source/packaging/changelog" || fail "changelog differs from packaging/changelog"
[ "$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Version)" = "$version" ] ||
  fail "the changelog's latest entry is not version $version"

# Without a display the program maps no FLTK or X library: it needs only
# the C and C++ run-time, found where the system keeps them.
needed=$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }' | sort | tr '\n' ' ')
[ "$needed" = "libc.so.6 libgcc_s.so.1 libm.so.6 libstdc++.so.6 " ] ||
  fail "the program needs $needed"
! objdump -p "$program" "$module" | grep -E 'RUNPATH|RPATH' ||
  fail "a run path in the program or the module"

# Hardened: position-independent, read-only relocations bound at start,
# stack protector and fortified functions.
for elf in "$program" "$module"; do
  label=${elf#"$work/root"}
  readelf -lW "$elf" | grep -q GNU_RELRO || fail "$label: no relro"
  readelf -dW "$elf" | grep -q 'FLAGS.*BIND_NOW' || fail "$label: no bind now"
  symbols=$(readelf -sW --dyn-syms "$elf")
  grep -q __stack_chk_fail <<< "$symbols" || fail "$label: no stack protector"
  grep -qE '__[a-z]+_chk@' <<< "$symbols" || fail "$label: no fortified functions"
done
readelf -hW "$program" | grep -q 'DYN (Position-Independent Executable' ||
  fail "the program is not position-independent"

# Every library the program or its module needs comes from a package that
# Depends names.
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
for elf in "$program" "$module"; do
  for soname in $(objdump -p "$elf" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(ldd "$elf" | awk -v s="$soname" '$1 == s { print $3 }')
    package=$(owner "$path")
    if [ -z "$package" ]; then
      fail "$soname ($path) belongs to no package"
    elif ! grep -qxF "$package" <<< "$depended"; then
      fail "$soname comes from $package, which Depends does not name"
    fi
  done
done
grep -qx libfltk1.3 <<< "$depended" || fail "Depends does not name libfltk1.3"

# The icon, where there is one, has the size its folder promises.
icon=$work/root/usr/share/icons/hicolor/32x32/apps/zeilomat.png
if [ -f "$icon" ]; then
  size=$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ')
  [ "$size" = " 0 0 0 32 0 0 0 32" ] || fail "icon is not 32 x 32 (PNG header:$size)"
fi

# The Ansible collection, where ansible-doc and playbooks find it.
for file in galaxy.yml meta/runtime.yml plugins/modules/zeilomat.py; do
  cmp "$source/ansible/$file" \
    "$work/root/usr/share/ansible/collections/ansible_collections/zeilomat/zeilomat/$file" \
    || fail "Ansible collection: $file differs from ansible/$file"
done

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
echo "package $deb checked"
