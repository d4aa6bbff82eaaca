#!/usr/bin/env bash
# Runs ansible-test sanity on the collection in ansible/, as its maintainers
# would before a release, with Debian's ansible-test and the tools Debian
# packages instead of PyPI (see sanity_venvs.py). ansible-test needs the
# collection at .../ansible_collections/NAMESPACE/NAME, so it runs on a copy
# in a temporary folder, with a temporary home for its environments.
#
# Every sanity test of ansible-core 2.14 runs, except those that find
# nothing of theirs in this collection and say "No tests applicable":
# changelog (no changelogs/ folder), empty-init (no __init__.py), pslint (no
# PowerShell) and shellcheck (no shell scripts).
#
# Usage: sanity_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

collection=$work/ansible_collections/zeilomat/zeilomat
mkdir -p "$(dirname "$collection")"
cp -r "$source/ansible" "$collection"
# Debian's ansible lives in the system Python, whatever python3 comes first
# on the PATH.
python=/usr/bin/python3
version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
export HOME=$work/home ANSIBLE_NOCOLOR=1
mkdir "$HOME"
"$python" "$source/tests/ansible/sanity_venvs.py"
cd "$collection"
status=0
"$python" /usr/bin/ansible-test sanity --local --python "$version" \
  --python-interpreter "$python" --color no -v > "$work/sanity.log" 2>&1 ||
  status=$?
cat "$work/sanity.log"
if [ "$status" != 0 ]; then
  echo "FAIL: ansible-test sanity ended with $status"
  exit 1
fi
# Nothing skipped: a test without its tools would say so here.
if grep -i 'skipping' "$work/sanity.log"; then
  echo "FAIL: ansible-test skipped a sanity test"
  exit 1
fi
echo "ansible-test sanity passed"
