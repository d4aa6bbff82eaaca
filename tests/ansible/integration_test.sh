#!/usr/bin/env bash
# Runs the collection's integration target (ansible/tests/integration) with
# Debian's ansible-test on this machine, offline: ansible-test needs the
# collection at .../ansible_collections/NAMESPACE/NAME, so it runs on a copy
# in a temporary folder, with a temporary home. The target runs PROGRAM,
# found first on the PATH, and changes MANY_FILES files in one task.
#
# Usage: integration_test.sh SOURCE_DIR PROGRAM [MANY_FILES]
set -euo pipefail
source=$1 program=$2 many=${3:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

collection=$work/ansible_collections/zeilomat/zeilomat
mkdir -p "$(dirname "$collection")"
cp -r "$source/ansible" "$collection"
python=/usr/bin/python3
version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
mkdir "$work/bin"
ln -s "$program" "$work/bin/zeilomat"
export HOME=$work/home ANSIBLE_NOCOLOR=1 PATH=$work/bin:$PATH
mkdir -p "$collection/tests/integration/targets/zeilomat/vars"
echo "many_files: $many" > "$collection/tests/integration/targets/zeilomat/vars/main.yml"
mkdir "$HOME"
cd "$collection"
status=0
"$python" /usr/bin/ansible-test integration --local --python "$version" \
  --python-interpreter "$python" --color no -v \
  zeilomat > "$work/integration.log" 2>&1 || status=$?
cat "$work/integration.log"
if [ "$status" != 0 ]; then
  echo "FAIL: ansible-test integration ended with $status"
  exit 1
fi
echo "ansible-test integration passed"
