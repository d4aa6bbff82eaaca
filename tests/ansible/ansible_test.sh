#!/usr/bin/env bash
# Rolls changes out with ansible-playbook to two hosts, 127.0.0.2 and
# 127.0.0.3, both this machine, reached over SSH through an sshd that the
# test starts on a free port with throw-away keys: 127.0.0.2 as root with
# pipelining, 127.0.0.3 as a throw-away user without root's rights who
# becomes root through sudo, without pipelining (the module's temporary
# files must then not go to that user's task folder). Each host has its own
# target folder. The collection is built and installed with ansible-galaxy
# first, with its example playbook and inventory, and ansible-doc must read
# the module's documentation from it. One playbook run per scenario, both
# hosts at once:
#   1. the installed example playbook's dry run (--check --diff) shows what
#      would change and writes nothing;
#   2. the example playbook changes both hosts and makes backups;
#   3. the same again changes nothing;
#   4. --check --diff with a new change shows the diff and writes nothing;
#   5. a target that cannot be written (chattr +i) fails its host alone;
#   6. a change the program cannot apply fails before anything runs;
#   7. one task changes 30 files of each host through a pattern in paths,
#      as a loop over path does; the seconds each way takes on each host
#      are printed beside those of a playbook whose one task does nothing
#      (not checked: the machine may be busy).
#
# Usage: ansible_test.sh PROGRAM SOURCE_DIR BUILD_DIR
set -euo pipefail
program=$1 source=$2 build=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The immutable attribute needs a file system that supports it (tmpfs before
# Linux 6.0 does not); the build folder is the fallback.
work=$(mktemp -d)
# The login without root's rights, made for this test and removed after it.
login=zeilomat-test-$$
if ! { touch "$work/probe" && chattr +i "$work/probe"; } 2> /dev/null; then
  rm -rf "$work"
  work=$(mktemp -d -p "$build")
  touch "$work/probe"
  chattr +i "$work/probe" || { echo "FAIL: no folder supports chattr +i"; exit 1; }
fi
chattr -i "$work/probe"
rm "$work/probe"
cleanup() {
  if [ -n "${ssh_options+set}" ]; then
    ssh "${ssh_options[@]}" -p "$port" -O exit root@127.0.0.2 2> /dev/null || true
    ssh "${ssh_options[@]}" -p "$port" -O exit "$login@127.0.0.3" 2> /dev/null || true
  fi
  if [ -f "$work/sshd.pid" ]; then kill "$(cat "$work/sshd.pid")" || true; fi
  chattr -i "$work/hosts/127.0.0.3/my.ini" 2> /dev/null || true
  rm -f "/etc/sudoers.d/$login"
  if id "$login" > /dev/null 2>&1; then userdel "$login"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The login: no password to log in with (sshd takes the key), root through
# sudo without one. Its home lies in the work folder, which it may enter
# (and read the public client key from, as sshd does on its behalf).
chmod 755 "$work"
useradd --no-create-home --home-dir "$work/home" --shell /bin/sh \
  --password '*' --no-user-group --gid nogroup "$login"
mkdir "$work/home"
chown "$login:nogroup" "$work/home"
echo "$login ALL=(root) NOPASSWD: ALL" > "$work/sudoers"
visudo -cq -f "$work/sudoers" || { echo "FAIL: sudoers rule"; exit 1; }
install -m 0440 "$work/sudoers" "/etc/sudoers.d/$login"

# sshd, listening on the two loopback addresses only, letting in root and
# the login with the throw-away client key and nothing else.
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
mkdir -p /run/sshd
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.2", 0)); print(s.getsockname()[1])')
cat > "$work/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.2
ListenAddress 127.0.0.3
HostKey $work/host_key
PidFile $work/sshd.pid
PermitRootLogin prohibit-password
AuthorizedKeysFile $work/client_key.pub
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
Subsystem sftp internal-sftp
EOF
/usr/sbin/sshd -f "$work/sshd_config" -E "$work/sshd.log" \
  || { cat "$work/sshd.log"; echo "FAIL: sshd did not start"; exit 1; }
for address in 127.0.0.2 127.0.0.3; do
  echo "[$address]:$port $(cut -d' ' -f1,2 "$work/host_key.pub")"
done > "$work/known_hosts"
for _ in $(seq 50); do
  if (exec 3<> "/dev/tcp/127.0.0.3/$port") 2> /dev/null; then break; fi
  sleep 0.1
done

today=$(date +%F)
mkdir -p "$work/hosts/127.0.0.2" "$work/hosts/127.0.0.3"
for host in 127.0.0.2 127.0.0.3; do
  cp "$source/examples/my.ini" "$work/hosts/$host/my.ini"
done
cat > "$work/inventory.ini" <<EOF
[inventory_clients]
127.0.0.2 folder=$work/hosts/127.0.0.2 ansible_user=root ansible_pipelining=true ansible_remote_tmp=$work/remote-tmp
127.0.0.3 folder=$work/hosts/127.0.0.3 ansible_user=$login ansible_become=true ansible_pipelining=false

[inventory_clients:vars]
ansible_port=$port
ansible_ssh_private_key_file=$work/client_key
ansible_python_interpreter=/usr/bin/python3
settings_file={{ folder }}/my.ini
zeilomat_executable=$program
EOF
touch "$work/ansible.cfg"
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_LOCAL_TEMP=$work/local-tmp
export ANSIBLE_CALLBACK_PLUGINS=$source/tests/ansible/callback_plugins
export ANSIBLE_CALLBACKS_ENABLED=record ANSIBLE_NOCOLOR=1
export ANSIBLE_RETRY_FILES_ENABLED=false ANSIBLE_GATHERING=explicit
# Each host's SSH connection serves the following tasks and playbooks too;
# cleanup ends it.
ssh_options=(-F /dev/null -o BatchMode=yes -o IdentitiesOnly=yes
  -o StrictHostKeyChecking=yes -o "UserKnownHostsFile=$work/known_hosts"
  -o ControlMaster=auto -o ControlPersist=60 -o "ControlPath=$work/%C")
export ANSIBLE_SSH_ARGS="${ssh_options[*]}"
# Runs one playbook, shows its output, records its results in
# $work/$1.json and its exit code in $status.
playbook() {
  local name=$1; shift
  status=0
  RECORD_FILE=$work/$name.json \
    ansible-playbook -i "$work/inventory.ini" "$@" || status=$?
  echo "($name: ${SECONDS}s since the start)"
}
# The lines on standard input once for each host, after its name.
each_host() {
  local lines
  lines=$(cat)
  for host in 127.0.0.2 127.0.0.3; do
    printf '%s\n' "$lines" | sed "s/^/$host /"
  done
}
# Compares the report of one task with the expected lines on standard input.
expect_results() {
  local name=$1 task=$2
  python3 "$source/tests/ansible/results.py" "$work/$name.json" "$task" \
    "$work" > "$work/$name.results"
  diff -u - "$work/$name.results" || fail "$name: results of '$task'"
}
# Every file and folder of the hosts with its mode, size and change time.
snapshot() { find "$work/hosts" -printf '%p %M %s %T@ %C@\n' | sort; }
crlf() { printf '%s\r\n' "$@"; }
lf() { printf '%s\n' "$@"; }
expect_file() {  # FILE DESCRIPTION, expected bytes on standard input
  cmp - "$1" || fail "$2"
}

h2=$work/hosts/127.0.0.2 h3=$work/hosts/127.0.0.3
# The example's lines end in LF, and so do the lines written.
lf '# Inventory client: settings for one workstation' \
     '# Lines starting with "#" are comments.' '' '[General]' 'Language=de' \
     'Theme = classic   # light, dark or classic' '' '[Net]' 'Retries=3' \
     'UseTls=1' 'Host=inventory.example.org' '# Port=8080' 'Port=8443' \
     'Timeout=30' '' '[Log]' '# Level=info' 'Level=debug' \
     'File=/var/log/inventory/client.log' > "$work/rolled_out.ini"
sed 's/^Level=debug$/# Level=debug\nLevel=warn/' \
  "$work/rolled_out.ini" > "$work/new_level.ini"

echo "== 0. the collection builds, installs, and ansible-doc reads the module"
ansible-galaxy collection build --output-path "$work/built" "$source/ansible" \
  > "$work/galaxy.log" 2>&1 || { cat "$work/galaxy.log"; fail "collection build"; }
ansible-galaxy collection install -p "$work/collections" \
  "$work/built/zeilomat-zeilomat-1.1.0.tar.gz" \
  > "$work/galaxy.log" 2>&1 || { cat "$work/galaxy.log"; fail "collection install"; }
export ANSIBLE_COLLECTIONS_PATH=$work/collections
installed=$work/collections/ansible_collections/zeilomat/zeilomat
cmp "$source/ansible/plugins/modules/zeilomat.py" \
  "$installed/plugins/modules/zeilomat.py" || fail "installed module differs"
example=$installed/examples
for file in inventory.ini playbook.yml; do
  cmp "$source/ansible/examples/$file" "$example/$file" ||
    fail "installed example $file differs"
done
# The example inventory names the hosts the example playbook changes, and
# where their settings live.
ansible-inventory -i "$example/inventory.ini" --list > "$work/inventory.json" \
  2> "$work/inventory.stderr" || fail "ansible-inventory: $(cat "$work/inventory.stderr")"
python3 - "$work/inventory.json" > "$work/inventory.summary" <<'EOF'
import json, sys
inventory = json.load(open(sys.argv[1]))
for host in inventory['inventory_clients']['hosts']:
    hostvars = inventory['_meta']['hostvars'][host]
    print(host, hostvars['settings_file'], hostvars['ansible_user'],
          hostvars['ansible_become'])
EOF
diff -u - "$work/inventory.summary" <<EOF || fail "example inventory"
ws01.example.org /etc/inventory/client.ini deploy true
ws02.example.org /etc/inventory/client.ini deploy true
EOF
ansible-doc --json zeilomat.zeilomat.zeilomat > "$work/doc.json" \
  2> "$work/doc.stderr" || fail "ansible-doc: $(cat "$work/doc.stderr")"
[ ! -s "$work/doc.stderr" ] || fail "ansible-doc warns: $(cat "$work/doc.stderr")"
python3 - "$work/doc.json" > "$work/doc.summary" <<'EOF'
import json, sys
doc = json.load(open(sys.argv[1]))['zeilomat.zeilomat.zeilomat']
print('file:', doc['doc']['filename'])
print('options:', ' '.join(sorted(doc['doc']['options'])))
print('changes:', ' '.join(sorted(doc['doc']['options']['changes']['suboptions'])))
print('returns:', ' '.join(sorted(doc['return'])))
print('examples:', doc['examples'].count('zeilomat.zeilomat.zeilomat:'))
EOF
diff -u - "$work/doc.summary" <<EOF || fail "ansible-doc summary"
file: $installed/plugins/modules/zeilomat.py
options: change_list changes executable path paths rollout state
changes: anchor key value
returns: backup_file blocks day_backup_file log missing_anchors outcome rc records results reverted_to
examples: 7
EOF

# Runs PLAYBOOK with --check --diff: task TASK must report on each host the
# lines on standard input, its diff must go from file BEFORE (the target's
# content) to file AFTER, and no file of any host may change.
check_diff_run() {
  local name=$1 book=$2 task=$3 before=$4 after=$5
  snapshot > "$work/files.before"
  playbook "$name" "$book" --check --diff
  [ "$status" = 0 ] || fail "$name run: exit code $status"
  each_host | expect_results "$name" "$task"
  for host in 127.0.0.2 127.0.0.3; do
    expect_file "$work/$host.before" "$name run: $host diff before" < "$before"
    expect_file "$work/$host.after" "$name run: $host diff after" < "$after"
    expect_file "$work/hosts/$host/my.ini" "$name run: $host target" < "$before"
  done
  snapshot | diff -u "$work/files.before" - || fail "$name run changed files"
}

echo "== 1. the example playbook's dry run shows what would change, writes nothing"
check_diff_run dry "$example/playbook.yml" \
  'Apply the changes to the settings' "$source/examples/my.ini" \
  "$work/rolled_out.ini" <<EOF
changed=True failed=False rc=0 backup=None
log: Test-Modus: es werden keine Änderungen geschrieben ! |  | Zeilen in my.ini = 15 | Zeilen in werte.ini = 6 |  | M: Port=8443 | A: UseTls=1 | A: Retries=3 | M: Level=debug | -- Ende --
EOF

echo "== 2. the example playbook rolls the changes out"
playbook first "$example/playbook.yml"
[ "$status" = 0 ] || fail "first run: exit code $status"
expect_results first 'Apply the changes to the settings' <<EOF
127.0.0.2 changed=True failed=False rc=0 backup=$h2/my_$today.ini
127.0.0.2 log: Zeilen in my.ini = 15 | Zeilen in werte.ini = 6 |  | M: Port=8443 | A: UseTls=1 | A: Retries=3 | M: Level=debug | -- Ende --
127.0.0.3 changed=True failed=False rc=0 backup=$h3/my_$today.ini
127.0.0.3 log: Zeilen in my.ini = 15 | Zeilen in werte.ini = 6 |  | M: Port=8443 | A: UseTls=1 | A: Retries=3 | M: Level=debug | -- Ende --
EOF
for host in 127.0.0.2 127.0.0.3; do
  expect_file "$work/hosts/$host/my.ini" "first run: $host target" \
    < "$work/rolled_out.ini"
  expect_file "$work/hosts/$host/my_$today.ini" "first run: $host backup" \
    < "$source/examples/my.ini"
done

echo "== 3. the same again changes nothing"
playbook second "$example/playbook.yml"
[ "$status" = 0 ] || fail "second run: exit code $status"
each_host <<EOF | expect_results second 'Apply the changes to the settings'
changed=False failed=False rc=0 backup=None
log: Zeilen in my.ini = 19 | Zeilen in werte.ini = 6 |  | -- Ende --
EOF
grep -q '"changed": true' "$work/second.json" && fail "second run changed a task"

echo "== 4. --check --diff shows a new change and writes nothing"
check_diff_run check "$source/tests/ansible/new_change.yml" \
  'Apply the new change' "$work/rolled_out.ini" "$work/new_level.ini" <<EOF
changed=True failed=False rc=0 backup=None
log: Test-Modus: es werden keine Änderungen geschrieben ! |  | Zeilen in my.ini = 19 | Zeilen in werte.ini = 1 |  | M: Level=warn | -- Ende --
EOF

echo "== 5. a target that cannot be written fails its host alone"
chattr +i "$h3/my.ini"
playbook locked "$source/tests/ansible/new_change.yml"
[ "$status" = 2 ] || fail "locked run: exit code $status, not 2 (a host failed)"
# The task's message is the program's own failure, whatever its words.
printf '[Log]\tLevel\twarn\n' > "$work/new_level.txt"
message=$("$program" --json "$h3/my.ini" "$work/new_level.txt" 2> /dev/null |
  python3 -c 'import json, sys; f = json.load(sys.stdin)["failure"]; print(f["path"] + ": " + f["reason"])' ||
  true)
expect_results locked 'Apply the new change' <<EOF
127.0.0.2 changed=True failed=False rc=0 backup=None
127.0.0.2 log: Zeilen in my.ini = 19 | Zeilen in werte.ini = 1 |  | M: Level=warn | -- Ende --
127.0.0.3 changed=False failed=True rc=1 backup=None
127.0.0.3 log: Zeilen in my.ini = 19 | Zeilen in werte.ini = 1 |  | M: Level=warn
127.0.0.3 msg: $message
EOF
chattr -i "$h3/my.ini"
expect_file "$h2/my.ini" "locked run: 127.0.0.2 target" < "$work/new_level.ini"
expect_file "$h3/my.ini" "locked run: 127.0.0.3 target" < "$work/rolled_out.ini"

echo "== 6. a change the program cannot apply fails before anything runs"
snapshot > "$work/files.before"
playbook bad "$source/tests/ansible/bad_changes.yml"
[ "$status" = 2 ] || fail "bad run: exit code $status, not 2"
for host in 127.0.0.2 127.0.0.3; do
  cat <<EOF
$host changed=False failed=True rc=None backup=None
$host msg: changes that the program would skip or apply otherwise than written: changes item 2: ein TAB am Anfang der Zeile wird abgeschnitten: die Felder rücken um eins nach links
$host msg: changes item 3: der Schlüssel ist leer: die Zeile wird übersprungen
$host msg: changes item 4: the value holds a TAB, CR, LF or NUL, which a change list line cannot hold
$host msg: changes item 5: the key holds a TAB, CR, LF or NUL, which a change list line cannot hold
$host msg: changes item 6: the anchor holds a TAB, CR, LF or NUL, which a change list line cannot hold
$host msg: changes item 7: Leer- oder Steuerzeichen vor dem Anker werden abgeschnitten: sie gehören nicht zum Anker
$host msg: changes item 8: der Wert endet mit einem Leer- oder Steuerzeichen, das beim Lesen der Zeile abgeschnitten wird
$host msg: changes item 9: der Schlüssel endet mit einem Leer- oder Steuerzeichen, das beim Lesen der Zeile abgeschnitten wird
$host msg: changes item 10: the value holds a TAB, CR, LF or NUL, which a change list line cannot hold
$host msg: changes item 11: der Schlüssel "Url#1" wird nie gefunden ("#" oder "=" darin oder ein Leer- oder Steuerzeichen am Rand): jeder Lauf fügt ihn neu ein
$host msg: changes item 12: der Anker "[Net] " wird nie gefunden ("#" oder "=" darin oder ein Leer- oder Steuerzeichen am Rand)
EOF
done | expect_results bad 'Apply bad changes'
expect_file "$h2/my.ini" "bad run: 127.0.0.2 target" < "$work/new_level.ini"
expect_file "$h3/my.ini" "bad run: 127.0.0.3 target" < "$work/rolled_out.ini"
snapshot | diff -u "$work/files.before" - || fail "bad run made files"

echo "== 7. one task for 30 files of each host, beside a loop"
cat > "$work/many_paths.yml" <<'EOF'
- hosts: inventory_clients
  gather_facts: false
  tasks:
    - name: Apply to many files
      zeilomat.zeilomat.zeilomat:
        paths: ["{{ folder }}/conf.d/*.ini"]
        changes: [{anchor: "[Net]", key: Port, value: "8443"}]
        executable: "{{ zeilomat_executable }}"
EOF
cat > "$work/many_loop.yml" <<'EOF'
- hosts: inventory_clients
  gather_facts: false
  tasks:
    - name: Apply to many files
      zeilomat.zeilomat.zeilomat:
        path: "{{ folder }}/conf.d/{{ item }}"
        changes: [{anchor: "[Net]", key: Port, value: "8443"}]
        executable: "{{ zeilomat_executable }}"
      loop: "{{ query('ansible.builtin.sequence', 'start=1 end=30 format=f%02d.ini') }}"
EOF
# The floor: a playbook of one task that does nothing.
cat > "$work/many_floor.yml" <<'EOF'
- hosts: inventory_clients
  gather_facts: false
  tasks:
    - name: Do nothing
      ansible.builtin.command: /bin/true
EOF
# 30 files in each host's conf.d, fresh.
many_files() {
  local host i
  for host in 127.0.0.2 127.0.0.3; do
    rm -rf "$work/hosts/$host/conf.d"
    mkdir "$work/hosts/$host/conf.d"
    for i in $(seq -f %02g 30); do
      crlf '[General]' "Name=f$i" '[Net]' 'Port=80' \
        > "$work/hosts/$host/conf.d/f$i.ini"
    done
  done
}
# The lines results.py prints for the 30 changed files of each host.
many_results() {
  local host i
  for host in 127.0.0.2 127.0.0.3; do
    for i in $(seq -f %02g 30); do
      echo "$host changed=True failed=False rc=0 backup=$work/hosts/$host/conf.d/f${i}_$today.ini~"
      echo "$host log: Zeilen in my.ini = 4 | Zeilen in werte.ini = 1 |  | M: Port=8443 | -- Ende --"
    done
  done
}
many_written() {  # LABEL: every file of both hosts holds the change
  local host i
  for host in 127.0.0.2 127.0.0.3; do
    for i in $(seq -f %02g 30); do
      crlf '[General]' "Name=f$i" '[Net]' '# Port=80' 'Port=8443' |
        expect_file "$work/hosts/$host/conf.d/f$i.ini" "$1: $host f$i.ini"
    done
  done
}
for way in paths loop; do
  many_files
  playbook "many_$way" "$work/many_$way.yml"
  [ "$status" = 0 ] || fail "many files ($way): exit code $status"
  many_results | expect_results "many_$way" 'Apply to many files'
  many_written "many files ($way)"
done
# The time each way takes on one host: as root with pipelining, and with
# become through sudo without pipelining.
seconds() {  # WAY HOST: prints the seconds of one run on fresh files
  local start end
  many_files
  start=$(date +%s.%N)
  playbook "time_$1" "$work/many_$1.yml" --limit "$2" > "$work/time.log" 2>&1
  end=$(date +%s.%N)
  [ "$status" = 0 ] || { cat "$work/time.log" >&2; fail "timing $1 on $2" >&2; }
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for host in 127.0.0.2 127.0.0.3; do
  floor_time=$(seconds floor "$host")
  paths_time=$(seconds paths "$host")
  loop_time=$(seconds loop "$host")
  case $host in
    127.0.0.2) how="root, pipelining" ;;
    *) how="become through sudo, no pipelining" ;;
  esac
  printf '30 files over SSH on %s (%s): paths %.2f s, loop %.2f s;' \
    "$host" "$how" "$paths_time" "$loop_time"
  printf ' one task that does nothing %.2f s\n' "$floor_time"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all scenarios passed"
