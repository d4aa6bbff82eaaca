#!/usr/bin/env bash
# One change list, 30 files on one host, through Ansible with a local
# connection: one task with the module's paths (a pattern) beside a loop
# over the same files with path, one task per file, and beside the floor, a
# playbook of one task that runs /bin/true. Prints the wall time and the
# processor time (user and system, of ansible-playbook and all it started)
# of each playbook run, the median of REPEAT runs, each on fresh copies,
# the ways alternating, and the load average before and after: on a busy
# machine the processor time says more than the wall time. Over SSH,
# with and without become, tests/ansible/ansible_test.sh prints the same
# comparison.
#
# Usage: bench/ansible_many_files.sh PROGRAM [REPEAT]   (from the source tree,
#   with Debian's ansible-core; PROGRAM: a built zeilomat)
set -euo pipefail
program=$(realpath "$1") repeat=${2:-5}
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=30

mkdir -p "$work/collections/ansible_collections/zeilomat"
cp -r "$source/ansible" "$work/collections/ansible_collections/zeilomat/zeilomat"
export ANSIBLE_COLLECTIONS_PATH=$work/collections ANSIBLE_NOCOLOR=1
export ANSIBLE_LOCALHOST_WARNING=false ANSIBLE_INVENTORY_UNPARSED_WARNING=false
export ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3 ANSIBLE_GATHERING=explicit
export ANSIBLE_LOCAL_TEMP=$work/local-tmp ANSIBLE_REMOTE_TMP=$work/remote-tmp
cat > "$work/paths.yml" <<PLAYBOOK
- hosts: localhost
  connection: local
  tasks:
    - zeilomat.zeilomat.zeilomat:
        paths: ["$work/files/*.ini"]
        changes: [{anchor: "[Net]", key: Port, value: "8443"}]
        executable: $program
PLAYBOOK
cat > "$work/loop.yml" <<PLAYBOOK
- hosts: localhost
  connection: local
  tasks:
    - zeilomat.zeilomat.zeilomat:
        path: "$work/files/{{ item }}"
        changes: [{anchor: "[Net]", key: Port, value: "8443"}]
        executable: $program
      loop: "{{ query('ansible.builtin.sequence', 'start=1 end=$files format=f%02d.ini') }}"
PLAYBOOK

cat > "$work/floor.yml" <<PLAYBOOK
- hosts: localhost
  connection: local
  tasks:
    - ansible.builtin.command: /bin/true
PLAYBOOK

fresh() {
  rm -rf "$work/files"
  mkdir "$work/files"
  for i in $(seq -f %02g "$files"); do
    printf '[General]\r\nName=f%s\r\n\r\n[Net]\r\nHost=h\r\nPort=80\r\n' "$i" \
      > "$work/files/f$i.ini"
  done
}
# Wall and processor seconds of one playbook run on fresh files, appended
# to WAY.wall and WAY.cpu; the files must all change (but for the floor).
timed() {
  fresh
  /usr/bin/time -f '%e %U %S' -o "$work/time" \
    ansible-playbook "$work/$1.yml" > "$work/$1.log" 2>&1 ||
    { cat "$work/$1.log"; exit 1; }
  [ "$1" = floor ] ||
    [ "$(grep -l '^Port=8443' "$work"/files/f*.ini | wc -l)" = "$files" ] ||
    { echo "$1: not every file changed"; exit 1; }
  awk '{ print $1 }' "$work/time" >> "$work/$1.wall"
  awk '{ print $2 + $3 }' "$work/time" >> "$work/$1.cpu"
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$repeat"); do
  for way in floor paths loop; do timed "$way"; done
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
for way in floor paths loop; do
  printf '%-6s median wall %.2f s, processor %.2f s (wall of each run: %s)\n' \
    "$way" "$(median < "$work/$way.wall")" "$(median < "$work/$way.cpu")" \
    "$(xargs printf '%.2f ' < "$work/$way.wall")"
done
echo "($files files, local connection; floor: one task running /bin/true)"
