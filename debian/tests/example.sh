# Sourced by the tests here: the bundled example (my.ini and werte.ini) and
# what one run of the program makes of it.

fail() { echo "FAIL: $*"; exit 1; }

# copy_example EXAMPLES DIR: the two example files from EXAMPLES into DIR.
copy_example() {
  cp "$1/my.ini" "$1/werte.ini" "$2"
}

# check_example_run EXAMPLES DIR: after one run in DIR, its log (DIR/stdout)
# is the example's, my.ini holds the changes (written with LF, as the
# example's lines end) and the old file is kept under its dated name.
check_example_run() {
  printf '%s\n' 'Zeilen in my.ini = 15' 'Zeilen in werte.ini = 6' '' \
    'M: Port=8443' 'A: UseTls=1' 'A: Retries=3' 'M: Level=debug' \
    '-- Ende --' | cmp -s - "$2/stdout" || fail "log: $(cat "$2/stdout")"
  printf '%s\n' \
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
    'File=/var/log/inventory/client.log' | cmp -s - "$2/my.ini" ||
    fail "my.ini afterwards: $(cat -A "$2/my.ini")"
  cmp -s "$1/my.ini" "$2/my_$(date +%F).ini" ||
    fail "no dated backup of the old file: $(ls "$2")"
}
