# -*- coding: utf-8 -*-
# Copyright: Zeilomat maintainers
# MIT License (see LICENSE in the collection)

"""The module run as Ansible runs it on a host (a file of arguments in, one
JSON result out), against the real program: ZEILOMAT_PROGRAM names it, else
zeilomat on the PATH. Each result is held against the program's own account
of the same run, which a wrapper around the program keeps."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import pathlib

import pytest

MODULE = os.path.join(os.path.dirname(__file__), '..', '..', '..', '..',
                      'plugins', 'modules', 'zeilomat.py')
PROGRAM = os.environ.get('ZEILOMAT_PROGRAM') or shutil.which('zeilomat')

pytestmark = pytest.mark.skipif(PROGRAM is None, reason='no zeilomat program')

TODAY = datetime.date.today().strftime('%Y-%m-%d')
request_cleanup = []


@pytest.fixture(autouse=True)
def _cleanup():
    yield
    while request_cleanup:
        shutil.rmtree(str(request_cleanup.pop()), ignore_errors=True)


def write(path, data):
    with open(path, 'wb') as out:
        out.write(data)
    return str(path)


def read(path):
    with open(path, 'rb') as stream:
        return stream.read()


def keeping(folder, before=''):
    """A program that runs the real one and keeps each account it gives in
    FOLDER/accounts; BEFORE is a shell command run first."""
    script = folder / 'keeping'
    script.write_text('#!/bin/sh\n%s\n"%s" "$@" > "%s/out"\nstatus=$?\n'
                      'cat "%s/out" >> "%s/accounts"\ncat "%s/out"\n'
                      'exit $status\n' % (before, PROGRAM, folder, folder,
                                          folder, folder))
    script.chmod(0o755)
    return str(script)


def accounts(folder):
    """The run accounts the program gave, in order (not --match or
    --check)."""
    path = folder / 'accounts'
    if not path.exists():
        return []
    documents = [json.loads(line) for line in path.read_text().splitlines()]
    return [document for document in documents if 'records' in document]


def run_module(folder, args, check=False, diff=False, peaks=None):
    """The module's result; its peak memory in KiB goes to `peaks`."""
    args = dict(args, _ansible_check_mode=check, _ansible_diff=diff,
                _ansible_remote_tmp=str(folder))
    args_file = folder / 'args.json'
    args_file.write_text(json.dumps({'ANSIBLE_MODULE_ARGS': args}))
    temp = folder / 'temp'
    temp.mkdir(exist_ok=True)
    env = dict(os.environ, TMPDIR=str(temp), LC_ALL='C')
    child = subprocess.Popen([sys.executable, MODULE, str(args_file)],
                             env=env, stdout=subprocess.PIPE)
    out = child.stdout.read()
    child.stdout.close()
    usage = os.wait4(child.pid, 0)[2]
    child.returncode = 0
    assert os.listdir(temp) == [], 'the module left files behind'
    if peaks is not None:
        peaks.append(usage.ru_maxrss)
    return json.loads(out)


def shown_records(document):
    return [dict((name, record[name]) for name in
                 ('line', 'section', 'key', 'value', 'outcome', 'anchor_line',
                  'key_line')) for record in document['records']]


CHANGE = [{'anchor': '[Net]', 'key': 'Port', 'value': '81'}]


@pytest.mark.parametrize('label, target, changes, check, expected', [
    ('a key changed, the LF file keeps LF', b'[Net]\nPort=80\n', CHANGE,
     False, dict(changed=True, missing_anchors=[],
                 diff=dict(before='[Net]\nPort=80\n',
                           after='[Net]\n# Port=80\nPort=81\n'))),
    ('nothing to change', b'[Net]\nPort=81\n', CHANGE, False,
     dict(changed=False, backup_file=None, missing_anchors=[])),
    ('an anchor missing', b'[Web]\nPort=80\n', CHANGE, False,
     dict(changed=False, backup_file=None, missing_anchors=['[Net]'])),
    ('check mode', b'[Net]\r\nPort=80\r\n', CHANGE, True,
     dict(changed=True, backup_file=None,
          diff=dict(before='[Net]\r\nPort=80\r\n',
                    after='[Net]\r\n# Port=80\r\nPort=81\r\n'))),
])
def test_results_are_the_programs_account(tmp_path, label, target, changes,
                                          check, expected):
    path = write(tmp_path / 'my.ini', target)
    result = run_module(tmp_path, dict(path=path, changes=changes,
                                       executable=keeping(tmp_path)),
                        check=check, diff=True)
    [document] = accounts(tmp_path)
    assert result['log'] == document['log'], label
    assert result['records'] == shown_records(document), label
    assert result['backup_file'] == document['backup'], label
    assert result['rc'] == 0, label
    for name, value in expected.items():
        if name == 'diff':
            value = dict(value, before_header=path, after_header=path)
        assert result[name] == value, (label, name)
    assert (read(path) != target) == (expected['changed'] and not check)


def test_a_failed_run_is_not_changed_and_says_why(tmp_path):
    path = write(tmp_path / 'my.ini', b'[Net]\nPort=80\n')
    os.mkfifo(str(tmp_path / 'fifo.ini'))
    result = run_module(tmp_path, dict(
        paths=[path, str(tmp_path / 'fifo.ini')], changes=CHANGE,
        executable=keeping(tmp_path)))
    documents = accounts(tmp_path)
    failure = documents[1]['failure']
    assert result['failed']
    assert result['changed']
    assert [item['changed'] for item in result['results']] == [True, False]
    assert result['results'][1]['msg'] == '%s: %s' % (failure['path'],
                                                      failure['reason'])
    assert result['msg'].startswith(result['results'][1]['msg'])


# The user makes today's backup name in a shared sticky folder just as
# root's run starts: the program keeps root's old bytes under the next
# numbered name and says so; the module reports that name, not the user's
# file.
@pytest.mark.skipif(os.geteuid() != 0, reason='needs root')
def test_the_backup_is_the_one_the_program_made(tmp_path):
    # A folder the user can reach.
    shared = pathlib.Path(tempfile.mkdtemp())
    shared.chmod(0o1777)
    request_cleanup.append(shared)
    path = write(shared / 'r.ini', b'[Net]\nPort=80\n')
    dated = shared / ('r_%s.ini' % TODAY)
    planting = ('case "$2" in --*) ;; *) setpriv --reuid=65534 '
                '--regid=65534 --clear-groups sh -c "set -C; '
                'printf user > %s";; esac' % dated)
    result = run_module(tmp_path, dict(path=path, changes=CHANGE,
                                       executable=keeping(tmp_path,
                                                          planting)))
    numbered = str(shared / ('r_%s_01.ini' % TODAY))
    assert read(dated) == b'user'
    assert result['backup_file'] == numbered
    assert read(numbered) == b'[Net]\nPort=80\n'


def test_patterns_never_match_the_programs_backups(tmp_path):
    folder = tmp_path / 'conf.d'
    folder.mkdir()
    original = b'[Net]\nPort=80\n'
    for name in ('a.ini', 'a_%s.ini' % TODAY, 'a_%s_01.ini' % TODAY,
                 'b.ini', 'b_%s.ini~' % TODAY, 'b_%s_02.ini~' % TODAY):
        write(folder / name, original)
    result = run_module(tmp_path, dict(paths=[str(folder / '*.ini')],
                                       changes=CHANGE, executable=PROGRAM))
    assert [item['path'] for item in result['results']] == [
        str(folder / 'a.ini'), str(folder / 'b.ini')]
    for name in ('a_%s.ini' % TODAY, 'a_%s_01.ini' % TODAY):
        assert read(folder / name) == original, name


def test_memory_does_not_grow_with_the_files(tmp_path):
    for number in range(30):
        with open(str(tmp_path / ('s%02d.ini' % number)), 'wb') as out:
            out.write(b'[Net]\nPort=80\n')
            out.truncate(64 * 1024 * 1024)
    peaks = []
    result = run_module(tmp_path, dict(
        paths=[str(tmp_path / '*.ini')], changes=CHANGE,
        executable=PROGRAM), peaks=peaks)
    peak = peaks[0]
    # The program refuses the first (its NUL bytes), and the module stops
    # there, having held no file.
    assert result['failed']
    assert result['results'][0]['msg'] == (
        '%s: ein NUL-Byte an Stelle 14 (ab 0 gez\u00e4hlt): keine Textdatei'
        % (tmp_path / 's00.ini'))
    assert len(result['results']) == 30
    assert peak < 100 * 1024, 'the module held %d KiB' % peak


def control_characters(value):
    """The control characters in the texts of `value`, a result or a part."""
    if isinstance(value, dict):
        return ''.join(control_characters(item) for item in value.values())
    if isinstance(value, list):
        return ''.join(control_characters(item) for item in value)
    if isinstance(value, str):
        return ''.join(char for char in value
                       if ord(char) < 0x20 or 0x7f <= ord(char) < 0xa0)
    return ''


# What the module shows for people (its message, warnings, log, diff
# headers) is the program's display text; the fields of the records and the
# missing anchors are the bytes of the change list, as data.
def test_nothing_shown_holds_a_control_character(tmp_path):
    path = write(tmp_path / 'my.ini', b'[Net]\nK\x1b[1m=1\n')
    result = run_module(tmp_path, dict(path=path, changes=[
        {'anchor': '[Net]', 'key': 'K\x1b[1m', 'value': 'v\x1b[2J'},
        {'anchor': '[N\x1b[31m]', 'key': 'k', 'value': '1'}],
        executable=PROGRAM), diff=True)
    shown = dict((name, result[name]) for name in
                 ('log', 'warnings', 'backup_file'))
    shown['headers'] = [result['diff']['before_header'],
                        result['diff']['after_header']]
    assert control_characters(shown) == ''
    failed = run_module(tmp_path, dict(path=path, changes=[
        {'anchor': '[Net]', 'key': 'K\x1b[1m#', 'value': '1'}],
        executable=PROGRAM))
    assert failed['failed']
    assert control_characters(failed['msg']) == ''
    assert '\\x1b[1m#' in failed['msg']
    assert 'M: K\\x1b[1m=v\\x1b[2J' in result['log']
    assert result['warnings'] == [
        'changes item 2: der Anker "[N\\x1b[31m]" steht in keiner Zeile; '
        'die Zeile \u00e4ndert nichts']
    assert result['missing_anchors'] == ['[N\x1b[31m]']


# A path is the bytes somebody chose: a name another user gave a file in a
# folder a pattern covers reaches the messages and warnings escaped too.
def test_a_path_with_control_characters_is_shown_escaped(tmp_path):
    folder = tmp_path / 'conf.d'
    folder.mkdir()
    write(folder / 'a\x1b]2;x\x07\x9b.ini', b'[Net]\nPort=80\n')
    result = run_module(tmp_path, dict(
        paths=[str(folder / '*.ini')], changes=CHANGE,
        executable=PROGRAM), diff=True)
    assert not result.get('failed'), result.get('msg')
    (item,) = result['results']
    shown = dict(warnings=result['warnings'],
                 headers=[item['diff']['before_header'],
                          item['diff']['after_header']])
    assert control_characters(shown) == ''
    assert result['warnings'] and all(
        warning.startswith(str(folder) + '/a\\x1b]2;x\\x07\\x9b.ini: ')
        for warning in result['warnings'])


def test_many_files_with_long_names(tmp_path):
    count = int(os.environ.get('ZEILOMAT_MANY_FILES', '2000'))
    stem = 'n' * 200
    for number in range(count):
        write(tmp_path / ('%s%05d.ini' % (stem, number)), b'[Net]\nPort=80\n')
    start = time.monotonic()
    result = run_module(tmp_path, dict(
        paths=[str(tmp_path / '*.ini')], changes=CHANGE,
        executable=PROGRAM))
    seconds = time.monotonic() - start
    assert not result.get('failed'), result.get('msg')
    assert len(result['results']) == count
    assert all(item['changed'] for item in result['results'])
    print('%d files in %.1f s' % (count, seconds))


def test_changes_the_program_cannot_apply_are_refused_before_any_run(
        tmp_path):
    target = b'[Net]\nUrl=1\n'
    path = write(tmp_path / 'my.ini', target)
    result = run_module(tmp_path, dict(path=path, changes=[
        {'anchor': '[Net]', 'key': 'Url', 'value': '2'},
        {'anchor': '[Net]', 'key': 'Url#1', 'value': 'x'},
        {'anchor': '[Net]', 'key': 'Url', 'value': 'a\tb'},
        {'anchor': '[Net]', 'key': 'Url', 'value': True}],
        executable=keeping(tmp_path)))
    assert result['failed']
    assert result['msg'].startswith(
        'changes that the program would skip or apply otherwise than '
        'written: changes item 2: der Schl\u00fcssel "Url#1" wird nie '
        'gefunden')
    assert '; changes item 3: the value holds a TAB' in result['msg']
    assert '; changes item 4: YAML made the value the boolean True' in \
        result['msg']
    assert accounts(tmp_path) == []
    assert read(path) == target


def test_a_change_list_is_checked_by_the_program(tmp_path):
    path = write(tmp_path / 'my.ini', b'[Net]\nUrl=1\n')
    werte = write(tmp_path / 'werte.ini', b'[Net]\tUrl\t2\n[Net] Url 3\n')
    result = run_module(tmp_path, dict(path=path, change_list=werte,
                                       executable=PROGRAM))
    assert result['failed']
    assert result['msg'] == (
        'change list lines that the program would skip or apply otherwise '
        'than written: %s:2: kein TAB zwischen Anker, Schl\u00fcssel und '
        'Wert (Leerzeichen statt TAB?): die Zeile wird \u00fcbersprungen'
        % werte)


# Targets the program refuses to read, with its message, before anything is
# written: a FIFO (an open for reading would wait for a writer) and a link
# to /dev/zero (a read would never end).
@pytest.mark.parametrize('label, make', [
    ('a FIFO', os.mkfifo),
    ('a link to /dev/zero', lambda path: os.symlink('/dev/zero', path)),
])
def test_targets_that_are_no_regular_files_are_refused(tmp_path, label,
                                                       make):
    path = str(tmp_path / 'target.ini')
    make(path)
    for check in (False, True):
        result = run_module(tmp_path, dict(path=path, changes=CHANGE,
                                           executable=PROGRAM),
                            check=check, diff=True)
        assert result['failed'], label
        assert result['msg'] == '%s: keine gew\u00f6hnliche Datei' % path, label
        assert result['rc'] == 1, label
        assert 'diff' not in result, label


def revert_accounts(folder):
    """The revert accounts the program gave, in order."""
    path = folder / 'accounts'
    if not path.exists():
        return []
    documents = [json.loads(line) for line in path.read_text().splitlines()]
    return [document for document in documents if document.get('revert')]


def run_fleet(folder, args, **options):
    """The module's result, with this build's program unless ARGS name
    another."""
    return run_module(folder, dict(dict(executable=PROGRAM), **args),
                      **options)


FLEET_CHANGES = [{'anchor': '[Net]', 'key': 'Port', 'value': '81'},
                 {'anchor': '[Db]', 'key': 'Timeout', 'value': '5'}]
FLEET_BEFORE = b'[Net]\nPort=80\nHost=a\n[Db]\nUser=x\nPass=y\n'


def test_a_fleet_is_reverted_in_one_task_from_the_rollouts_result(tmp_path):
    """A rollout on three files, then a hand edit elsewhere on one and on a
    line the rollout wrote on another: the revert puts back the first two
    and refuses the third, writing nothing to it; a second revert of the
    first two changes nothing."""
    folder = tmp_path / 'conf.d'
    folder.mkdir()
    paths = [write(folder / name, FLEET_BEFORE)
             for name in ('a.ini', 'b.ini', 'c.ini')]
    rollout = run_fleet(tmp_path, dict(paths=[str(folder / '*.ini')],
                                       changes=FLEET_CHANGES))
    assert [item['changed'] for item in rollout['results']] == [True] * 3
    written = read(paths[0])
    write(paths[1], written.replace(b'Pass=y', b'Pass=z'))
    write(paths[2], written.replace(b'Port=81', b'Port=82'))
    edited = read(paths[2])

    result = run_fleet(tmp_path, dict(
        paths=[str(folder / '*.ini')], changes=FLEET_CHANGES,
        state='reverted', rollout=rollout, executable=keeping(tmp_path)))
    documents = revert_accounts(tmp_path)
    assert result['failed']
    assert result['changed']
    assert [item['outcome'] for item in result['results']] == [
        'reverted', 'reverted', 'refused']
    assert read(paths[0]) == FLEET_BEFORE
    assert read(paths[1]) == FLEET_BEFORE.replace(b'Pass=y', b'Pass=z')
    assert read(paths[2]) == edited
    for item, document in zip(result['results'], documents):
        assert item['reverted_to'] == document['reverted_to']
        assert item['backup_file'] == document['backup']
        assert item['log'] == document['log']
        assert [block['outcome'] for block in item['blocks']] == [
            block['outcome'] for block in document['blocks']]
    for item, rolled in zip(result['results'], rollout['results']):
        assert item['reverted_to'] == rolled['backup_file']
    assert [block['outcome'] for block in result['results'][2]['blocks']] \
        == ['changed_since', 'reverted']
    assert result['results'][2]['blocks'][1] == dict(
        first_line=6, last_line=6, outcome='reverted',
        removed=['Timeout=5'], restored=[])
    assert result['msg'].startswith('not reverted: %s: ' % paths[2])
    assert 'changed since: lines 2-3' in result['msg']

    # Idempotent: the same task on the files put back changes nothing.
    again = run_fleet(tmp_path, dict(
        paths=paths[:2], changes=FLEET_CHANGES, state='reverted',
        rollout=rollout))
    assert not again.get('failed'), again
    assert not again['changed']
    assert [item['outcome'] for item in again['results']] == [
        'already_as_before'] * 2
    assert read(paths[0]) == FLEET_BEFORE


def test_a_revert_in_check_mode_shows_its_diff_and_writes_nothing(tmp_path):
    path = write(tmp_path / 'my.ini', FLEET_BEFORE)
    rollout = run_fleet(tmp_path, dict(path=path, changes=FLEET_CHANGES))
    written = read(path)
    result = run_fleet(tmp_path, dict(path=path, changes=FLEET_CHANGES,
                                      state='reverted', rollout=rollout),
                       check=True, diff=True)
    assert result['changed']
    assert result['outcome'] == 'reverted'
    assert result['backup_file'] is None
    assert result['reverted_to'] == rollout['backup_file']
    assert result['diff'] == dict(before=written.decode(),
                                  after=FLEET_BEFORE.decode(),
                                  before_header=path, after_header=path)
    assert read(path) == written


def test_without_a_rollout_the_program_finds_the_backup(tmp_path):
    """The program's newest backup of the file; a second revert has nothing
    to undo, since the newest is then the revert's own."""
    path = write(tmp_path / 'my.ini', FLEET_BEFORE)
    run_fleet(tmp_path, dict(path=path, changes=FLEET_CHANGES))
    day = str(tmp_path / ('my_%s.ini' % TODAY))
    result = run_fleet(tmp_path, dict(path=path, changes=FLEET_CHANGES,
                                      state='reverted'))
    assert result['changed']
    assert result['outcome'] == 'reverted'
    assert result['reverted_to'] == day
    assert result['backup_file'] == str(tmp_path / ('my_%s_01.ini' % TODAY))
    assert read(path) == FLEET_BEFORE
    again = run_fleet(tmp_path, dict(path=path, changes=FLEET_CHANGES,
                                     state='reverted'))
    assert not again['changed']
    assert again['outcome'] == 'nothing_to_undo'
    assert read(path) == FLEET_BEFORE


def test_a_revert_is_refused_where_nothing_tells_the_backup(tmp_path):
    path = write(tmp_path / 'my.ini', FLEET_BEFORE)
    found = run_fleet(tmp_path, dict(path=path, changes=FLEET_CHANGES,
                                     state='reverted'))
    assert found['failed']
    assert found['outcome'] == 'refused'
    assert found['msg'] == ('%s: keine Sicherung der Datei in ihrem Ordner '
                            'gefunden' % path)
    other = write(tmp_path / 'other.ini', FLEET_BEFORE)
    rollout = run_fleet(tmp_path, dict(paths=[other],
                                       changes=FLEET_CHANGES))
    named = run_fleet(tmp_path, dict(paths=[path], changes=FLEET_CHANGES,
                                     state='reverted', rollout=rollout))
    assert named['failed']
    assert named['results'][0]['outcome'] == 'refused'
    assert 'names no run on this file' in named['msg']
    assert read(path) == FLEET_BEFORE
    wrong = run_fleet(tmp_path, dict(path=path, changes=FLEET_CHANGES,
                                     rollout=rollout))
    assert wrong['failed']
    assert wrong['msg'] == 'rollout is for state=reverted only'
