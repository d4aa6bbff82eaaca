#!/usr/bin/env bash
# Builds the Debian packages (zeilomat, zeilomat-window and the Ansible
# collection ansible-collection-zeilomat-zeilomat) as a distribution does, twice, from a tarball
# of the source (git archive of the working tree's tracked files: no .git,
# nothing untracked), unpacked in two folders of different names, with a
# different umask and time zone; and checks them: both builds give the same
# bytes; lintian finds no error and no warning on the source and the
# binaries, and nothing else that debian/lintian-notes does not list; the
# file lists with modes and owners, the control fields, the copyright file
# and the changelog; the program needs no FLTK or X library and zeilomat's
# Depends names none (zeilomat-window's does), both are hardened; Depends
# names the package of every library either needs; the icon's size; the
# manual page is the one in docs/ and renders without warnings; and the
# packaged program applies the packaged example without a window. The
# checked packages, the source package and its unpacked tree stay in
# BUILD_DIR/package for tests/packaging/install_test.sh.
#
# Needs the build dependencies (apt-get build-dep ./), lintian, git and
# groff-base.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$source/debian/tests/ansible_module.sh"

# A clone owned by another user than the one building is still ours.
git=(git -c safe.directory="$source" -C "$source")
if ! "${git[@]}" rev-parse --git-dir > /dev/null 2>&1; then
  echo "not a git checkout: the packages are built from a git archive of one"
  exit 77
fi
commit=$("${git[@]}" stash create)
"${git[@]}" archive --prefix="zeilomat-$version/" "${commit:-HEAD}" \
  > "$work/source.tar"

out=$build/package
rm -rf "$out"
second=$work/second-build-elsewhere
mkdir -p "$out" "$second"
for dir in "$out" "$second"; do
  tar -xf "$work/source.tar" -C "$dir"
  if [ "$dir" = "$out" ]; then mask=022 zone=UTC; else mask=002 zone=Pacific/Kiritimati; fi
  if ! (cd "$dir/zeilomat-$version" && umask "$mask" && TZ=$zone \
        DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc) \
        > "$dir/build.log" 2>&1; then
    cat "$dir/build.log"
    exit 1
  fi
done
arch=$(dpkg --print-architecture)
deb=$out/zeilomat_${version}_$arch.deb
window_deb=$out/zeilomat-window_${version}_$arch.deb
collection_deb=$out/ansible-collection-zeilomat-zeilomat_${version}_all.deb
for file in "$deb" "$window_deb" "$collection_deb" \
    "$out/zeilomat-dbgsym_${version}_$arch.deb" \
    "$out/zeilomat-window-dbgsym_${version}_$arch.deb" \
    "$out/zeilomat_$version.dsc" "$out/zeilomat_$version.tar.xz"; do
  [ -f "$file" ] || { ls -l "$out"; echo "FAIL: no $file"; exit 1; }
  cmp "$file" "$second/${file##*/}" ||
    fail "two builds of one source differ: ${file##*/}"
done

# lintian on the source and the binaries: no error, no warning; every other
# tag explained.
lintian -I -E --pedantic --tag-display-limit 0 \
  "$out/zeilomat_${version}_$arch.changes" > "$work/lintian" 2>&1 || true
echo "lintian:"
sed 's/^/  /' "$work/lintian"
! grep -E '^[EW]: ' "$work/lintian" || fail "lintian errors or warnings"
sed -nE 's/^[A-Z]: (zeilomat|ansible-collection-zeilomat)[^:]*: ([a-z0-9+.-]+).*/\2/p' "$work/lintian" |
  sort -u > "$work/tags.actual"
sed -nE 's/^([a-z0-9+.-]+):.*/\1/p' "$source/debian/lintian-notes" |
  sort -u > "$work/tags.expected"
diff -u "$work/tags.expected" "$work/tags.actual" ||
  fail "lintian's tags are not the ones debian/lintian-notes explains"

# Files, with modes and owners.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
directories() { for dir in "$@"; do echo "drwxr-xr-x root/root $dir"; done; }
files() { for file in "$@"; do echo "-rw-r--r-- root/root $file"; done; }
{
  directories ./ ./usr/ ./usr/bin/ ./usr/share/ ./usr/share/doc/ \
    ./usr/share/doc/zeilomat/ ./usr/share/doc/zeilomat/examples/ \
    ./usr/share/man/ ./usr/share/man/man1/
  echo "-rwxr-xr-x root/root ./usr/bin/zeilomat"
  files ./usr/share/doc/zeilomat/changelog.gz \
    ./usr/share/doc/zeilomat/copyright \
    ./usr/share/doc/zeilomat/examples/my.ini \
    ./usr/share/doc/zeilomat/examples/werte.ini \
    ./usr/share/man/man1/zeilomat.1.gz
} | sort > "$work/files.expected"
# The hosts' package: the program, its manual and examples, no Ansible.
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | sort > "$work/files.actual"
diff -u "$work/files.expected" "$work/files.actual" || fail "zeilomat's files"
# The controller's package: what lies under /usr/share/ansible is the
# Ansible part's own; it holds the module and nothing that is not the usual
# folder or file; besides, its copyright file, changelog and the
# collection's examples.
collection_doc=./usr/share/doc/ansible-collection-zeilomat-zeilomat
{
  directories ./ ./usr/ ./usr/share/ ./usr/share/doc/ \
    "$collection_doc/" "$collection_doc/examples/" ./usr/share/ansible/
  files "$collection_doc/changelog.gz" "$collection_doc/copyright" \
    "$collection_doc/examples/inventory.ini" \
    "$collection_doc/examples/playbook.yml"
} | sort > "$work/collection-files.expected"
dpkg-deb -c "$collection_deb" | awk '{ print $1, $2, $6 }' \
  > "$work/collection-files.listed"
grep -v ' \./usr/share/ansible/.' "$work/collection-files.listed" | sort |
  diff -u "$work/collection-files.expected" - ||
  fail "ansible-collection-zeilomat-zeilomat's files"
grep -qx -- "-rw-r--r-- root/root .$ansible_module" \
  "$work/collection-files.listed" ||
  fail "ansible-collection-zeilomat-zeilomat holds no $ansible_module"
! grep ' \./usr/share/ansible/.' "$work/collection-files.listed" |
  grep -vE '^(drwxr-xr-x|-rw-r--r--) root/root ' ||
  fail "modes or owners under /usr/share/ansible"
{
  directories ./ ./usr/ ./usr/lib/ "./usr/lib/$multiarch/" \
    "./usr/lib/$multiarch/zeilomat/" ./usr/share/ ./usr/share/applications/ \
    ./usr/share/doc/ ./usr/share/icons/ ./usr/share/icons/hicolor/ \
    ./usr/share/icons/hicolor/32x32/ ./usr/share/icons/hicolor/32x32/apps/ \
    ./usr/share/lintian/ ./usr/share/lintian/overrides/
  files "./usr/lib/$multiarch/zeilomat/zeilomat-window.so" \
    ./usr/share/applications/zeilomat.desktop \
    ./usr/share/icons/hicolor/32x32/apps/zeilomat.png \
    ./usr/share/lintian/overrides/zeilomat-window
  echo "lrwxrwxrwx root/root ./usr/share/doc/zeilomat-window -> zeilomat"
} | sort > "$work/window-files.expected"
dpkg-deb -c "$window_deb" | awk '{ print $1, $2, $6, $7, $8 }' |
  sed 's/ *$//' | sort > "$work/window-files.actual"
diff -u "$work/window-files.expected" "$work/window-files.actual" ||
  fail "zeilomat-window's files"

# Control fields.
field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$deb" Package)" = zeilomat ] || fail "Package: $(field "$deb" Package)"
[ "$(field "$window_deb" Package)" = zeilomat-window ] ||
  fail "Package: $(field "$window_deb" Package)"
for package in "$deb" "$window_deb"; do
  [ "$(field "$package" Version)" = "$version" ] ||
    fail "Version: $(field "$package" Version)"
  [ -n "$(field "$package" Maintainer)" ] || fail "no Maintainer"
  [ -n "$(field "$package" Description)" ] || fail "no Description"
done
[ "$(field "$deb" Section)" = utils ] || fail "Section: $(field "$deb" Section)"
[ "$(field "$deb" Suggests)" = zeilomat-window ] ||
  fail "Suggests: $(field "$deb" Suggests)"
[ -z "$(field "$deb" Recommends)" ] || fail "Recommends: $(field "$deb" Recommends)"
# The collection: one for every architecture, for the controller, which
# needs Ansible and not the program.
[ "$(field "$collection_deb" Package)" = ansible-collection-zeilomat-zeilomat ] ||
  fail "Package: $(field "$collection_deb" Package)"
[ "$(field "$collection_deb" Version)" = "$version" ] ||
  fail "Version: $(field "$collection_deb" Version)"
[ "$(field "$collection_deb" Architecture)" = all ] ||
  fail "Architecture: $(field "$collection_deb" Architecture)"
[ "$(field "$collection_deb" Depends)" = "ansible-core (>= 2.14)" ] ||
  fail "ansible-collection-zeilomat-zeilomat: Depends: $(field "$collection_deb" Depends)"
[ "$(field "$collection_deb" Suggests)" = zeilomat ] ||
  fail "ansible-collection-zeilomat-zeilomat: Suggests: $(field "$collection_deb" Suggests)"

dpkg-deb -x "$deb" "$work/root"
dpkg-deb -x "$window_deb" "$work/root"
dpkg-deb -x "$collection_deb" "$work/root"
program=$work/root/usr/bin/zeilomat
module=$work/root/usr/lib/$multiarch/zeilomat/zeilomat-window.so

# Licence and history.
for package in zeilomat ansible-collection-zeilomat-zeilomat; do
  cmp "$source/debian/copyright" "$work/root/usr/share/doc/$package/copyright" ||
    fail "$package: copyright differs from debian/copyright"
  gzip -dc "$work/root/usr/share/doc/$package/changelog.gz" |
    cmp - "$source/debian/changelog" ||
    fail "$package: changelog differs from debian/changelog"
done
[ "$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)" = "$version" ] ||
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

# Each package's Depends names the package of every library its file
# needs; zeilomat's names the C and C++ run-time only, zeilomat-window's
# this very zeilomat, FLTK and X.
depended() {
  field "$1" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/ //g' | sort
}
owner() {  # the package holding the library file $1, merged /usr or not
  local candidate found
  for candidate in "$1" "$(realpath "$1")" "/usr${1#/usr}" "${1#/usr}"; do
    found=$(dpkg -S "$candidate" 2> /dev/null | head -n 1) || continue
    if [ -n "$found" ]; then echo "${found%%:*}"; return; fi
  done
}
for pair in "$deb $program" "$window_deb $module"; do
  read -r package elf <<< "$pair"
  echo "$(field "$package" Package): Depends: $(field "$package" Depends)"
  for soname in $(objdump -p "$elf" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(ldd "$elf" | awk -v s="$soname" '$1 == s { print $3 }')
    library_package=$(owner "$path")
    if [ -z "$library_package" ]; then
      fail "$soname ($path) belongs to no package"
    elif ! depended "$package" | grep -qxF "$library_package"; then
      fail "$soname comes from $library_package, which Depends does not name"
    fi
  done
done
[ "$(depended "$deb" | tr '\n' ' ')" = "libc6 libgcc-s1 libstdc++6 " ] ||
  fail "zeilomat depends on $(depended "$deb" | tr '\n' ' ')"
for package in zeilomat libfltk1.3 libx11-6; do
  depended "$window_deb" | grep -qxF "$package" ||
    fail "zeilomat-window's Depends does not name $package"
done
field "$window_deb" Depends | grep -qF "zeilomat (= $version)" ||
  fail "zeilomat-window does not depend on zeilomat (= $version)"

# The icon has the size its folder promises.
size=$(od -An -tu1 -j16 -N8 "$work/root/usr/share/icons/hicolor/32x32/apps/zeilomat.png" |
       tr -s ' ')
[ "$size" = " 0 0 0 32 0 0 0 32" ] || fail "icon is not 32 x 32 (PNG header:$size)"

# The Ansible part is the source's: every file under /usr/share/ansible
# lies in the collection (or the module folder) and is the one at the same
# place under ansible/.
ansible_root=${ansible_module%/plugins/*}
while read -r file; do
  case $file in
    "$ansible_root"/*)
      cmp -s "$source/ansible/${file#"$ansible_root"/}" "$work/root$file" ||
        fail "$file is not ansible/${file#"$ansible_root"/}" ;;
    *) fail "$file lies outside $ansible_root" ;;
  esac
done < <(cd "$work/root" && find usr/share/ansible -type f | sed 's|^|/|')

# The collection's examples are the source's.
for file in inventory.ini playbook.yml; do
  cmp -s "$source/ansible/examples/$file" \
    "$work/root/$collection_doc/examples/$file" ||
    fail "$collection_doc/examples/$file is not ansible/examples/$file"
done

# The manual page.
gzip -dc "$work/root/usr/share/man/man1/zeilomat.1.gz" > "$work/zeilomat.1"
cmp "$work/zeilomat.1" "$source/docs/zeilomat.1" || fail "manual page differs from docs/zeilomat.1"
warnings=$(groff -man -Tutf8 -ww -z "$work/zeilomat.1" 2>&1)
[ -z "$warnings" ] || fail "manual page warnings: $warnings"

# The packaged program on the packaged example, without a window.
bash "$source/debian/tests/windowless" "$program" \
  "$work/root/usr/share/doc/zeilomat/examples" ||
  fail "the packaged program on the packaged example"

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "packages $deb, $window_deb and $collection_deb checked"
