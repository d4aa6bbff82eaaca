"""Runs the Ansible module directly, as Ansible runs it on a host (a file of
arguments in, one JSON result out), for outcomes that need no SSH: what a
failed run reports, how file bytes that are not UTF-8 read in a diff, targets
the module refuses to read (a FIFO, a device, a link of another user), a
target swapped for a link after the run, changes refused before any run,
missing anchors, and where its temporary files live.

Usage: module_test.py PROGRAM SOURCE_DIR   (with an interpreter that has
Ansible's module utilities, /usr/bin/python3 on Debian)
"""

import datetime
import json
import os
import pwd
import re
import subprocess
import sys
import tempfile

program, source = sys.argv[1:3]
# The system's error texts in the program's reasons are the known English ones.
os.environ['LC_ALL'] = 'C'
module = os.path.join(source, 'ansible', 'plugins', 'modules', 'zeilomat.py')
failures = 0


def run_module(folder, args, check=False, diff=False, temp=None,
               wrapper=()):
    # Ansible's task folder is `folder`; the system's temporary folder, where
    # the module keeps its files, is `temp`. `wrapper` runs the module (as
    # another user, say).
    args = dict(args, _ansible_check_mode=check, _ansible_diff=diff,
                _ansible_remote_tmp=folder)
    args_file = os.path.join(folder, 'args.json')
    with open(args_file, 'w') as out:
        json.dump({'ANSIBLE_MODULE_ARGS': args}, out)
    env = dict(os.environ, TMPDIR=temp or os.path.join(folder, 'temp'))
    # A module that reads a FIFO or a device would hang here or fill the
    # memory; the timeout only keeps the test from hanging with it.
    try:
        done = subprocess.run([*wrapper, sys.executable, module, args_file],
                              env=env,
                              stdout=subprocess.PIPE, check=False, timeout=30)
    except subprocess.TimeoutExpired:
        return {'timed out': True}
    return json.loads(done.stdout)


def write(path, data):
    with open(path, 'wb') as out:
        out.write(data)
    return path


def script(path, text):
    write(path, text.encode())
    os.chmod(path, 0o755)
    return path


def expect(label, expected, actual):
    global failures
    if expected != actual:
        failures += 1
        print('FAIL: %s\n  expected %r\n  actual   %r' % (label, expected,
                                                          actual))


def open_message(path, reason):
    return 'Datei %s kann nicht ge\u00f6ffnet werden: %s' % (path, reason)


# The module's reasons for files it does not read.
NOT_REGULAR = 'not a regular file'
WALK_REFUSED = ('a link or folder of another user on the path leads to an '
                'entry not theirs, or the path holds more than 40 links or a '
                'part that is not a folder')


def project(result, expected):
    return {key: result.get(key) for key in expected}


with tempfile.TemporaryDirectory() as folder:
    today = datetime.date.today().strftime('%Y-%m-%d')
    temp = os.path.join(folder, 'temp')
    os.mkdir(temp)
    target = write(os.path.join(folder, 'my.ini'),
                   b'[User]\r\nName=M\xfcller\r\n')
    missing = os.path.join(folder, 'missing.ini')
    change = [{'anchor': '[User]', 'key': 'Name', 'value': 'Ma\u00dfmann'}]
    # Programs that fail the way only a broken terminal or a wrong call
    # makes the real one fail.
    log_cut = script(os.path.join(folder, 'log_cut'),
                     '#!/bin/sh\necho "Zeilen in my.ini = 2"\nexit 3\n')
    usage = script(os.path.join(folder, 'usage'),
                   '#!/bin/sh\necho "Aufruf: zeilomat" >&2\nexit 2\n')
    # The program, noting the owner, mode and name of the folders of the
    # file and of the change list it gets.
    notes = os.path.join(folder, 'notes')
    noting = script(os.path.join(folder, 'noting'),
                    '#!/bin/sh\nstat -c "%%U %%a %%n" "$(dirname "$1")" '
                    '"$(dirname "$2")" >> %s\nexec %s "$@"\n'
                    % (notes, program))
    user = pwd.getpwuid(os.geteuid()).pw_name

    cases = [
        ('the target is missing: the program\'s open message, no run',
         dict(path=missing, changes=change, executable=program), False,
         dict(failed=True, rc=None, msg=open_message(missing, 'No such file or directory'))),
        ('a log cut short (exit code 3)',
         dict(path=target, changes=change, executable=log_cut), False,
         dict(failed=True, rc=3, log=['Zeilen in my.ini = 2'],
              msg='zeilomat could not write its whole log to standard '
                  'output (exit code 3); the run itself may have completed')),
        ('wrong syntax: its standard error',
         dict(path=target, changes=change, executable=usage), False,
         dict(failed=True, rc=2, msg='Aufruf: zeilomat')),
        ('Windows-1252 bytes read as in the log, in check mode',
         dict(path=target, changes=change, executable=noting), True,
         dict(changed=True, rc=0, backup_file=None, missing_anchors=[],
              log=['Test-Modus: es werden keine \u00c4nderungen '
                   'geschrieben !', '', 'Zeilen in my.ini = 2',
                   'Zeilen in werte.ini = 1', '', 'M: Name=Ma\u00dfmann',
                   '-- Ende --'],
              diff=dict(before='[User]\r\nName=M\u00fcller\r\n',
                        after='[User]\r\n# Name=M\u00fcller\r\n'
                              'Name=Ma\u00dfmann\r\n',
                        before_header=target, after_header=target))),
        ('a real run: the backup it made',
         dict(path=target, changes=change, executable=program), False,
         dict(changed=True, rc=0,
              backup_file=os.path.join(folder, 'my_%s.ini' % today))),
    ]
    for label, args, check, expected in cases:
        result = run_module(folder, args, check=check, diff=check)
        expect(label, expected, project(result, expected))
    expect('the written target', b'[User]\r\n# Name=M\xfcller\r\n'
           b'Name=Ma\xc3\x9fmann\r\n', open(target, 'rb').read())
    # The change list and the copy for the diff lived in a folder of the
    # module's own in the system's temporary folder, only its user's; the
    # task folder got nothing, and the module removed its folder.
    with open(notes) as stream:
        noted = re.sub(r'(/zeilomat-X)/[^/\n]+$', r'\1/COPY',
                       re.sub(r'/zeilomat-[^/\n]*', '/zeilomat-X',
                              stream.read()), flags=re.M).split('\n')
    private = '%s 700 %s/zeilomat-X' % (user, temp)
    expect('the folders of the file and the change list, in check mode and '
           'in the run on the copy',
           ['%s 700 %s' % (user, folder), private, private + '/COPY',
            private, ''], noted)
    expect('the system\'s temporary folder afterwards', [], os.listdir(temp))
    expect('the files left behind', sorted([
        'args.json', 'log_cut', 'usage', 'noting', 'notes', 'temp', 'my.ini',
        'my_%s.ini' % today]), sorted(os.listdir(folder)))


# Targets the module refuses to read, each with the program's open message
# and before any run: a FIFO (an open for reading would wait for a writer),
# a link to /dev/zero (a read would never end), and, as root, a link of
# another user to a file only root may read (the program refuses that step
# too).
with tempfile.TemporaryDirectory() as folder:
    calls = os.path.join(folder, 'calls')
    counting = script(os.path.join(folder, 'counting'),
                      '#!/bin/sh\necho "$@" >> %s\nexec %s "$@"\n'
                      % (calls, program))
    fifo = os.path.join(folder, 'fifo.ini')
    os.mkfifo(fifo)
    zero = os.path.join(folder, 'zero.ini')
    os.symlink('/dev/zero', zero)
    secret = write(os.path.join(folder, 'secret.ini'), b'[Key]\r\nPin=1\r\n')
    os.chmod(secret, 0o600)
    foreign = os.path.join(folder, 'foreign.ini')
    os.symlink(secret, foreign)
    nobody = pwd.getpwnam('nobody')
    os.lchown(foreign, nobody.pw_uid, nobody.pw_gid)
    refused = [('a FIFO', fifo, NOT_REGULAR),
               ('a link to /dev/zero', zero, NOT_REGULAR)]
    if os.geteuid() == 0:
        refused.append(('a link of another user to a file of root', foreign,
                        WALK_REFUSED))
    for label, path, reason in refused:
        for check in (False, True):
            result = run_module(folder, dict(
                path=path, executable=counting,
                changes=[{'anchor': '[Key]', 'key': 'Pin', 'value': '2'}]),
                check=check, diff=True)
            expect('%s (check mode %s)' % (label, check),
                   dict(failed=True, msg=open_message(path, reason), rc=None,
                        diff=None), project(result, ['failed', 'msg', 'rc',
                                                     'diff']))
    expect('runs of the program for refused targets', False,
           os.path.exists(calls))
    # A change list is read the same way.
    result = run_module(folder, dict(path=secret, change_list=fifo,
                                     executable=counting))
    expect('a FIFO as change list',
           dict(failed=True, msg=open_message(fifo, NOT_REGULAR)),
           project(result, ['failed', 'msg']))
    expect('the secret file', b'[Key]\r\nPin=1\r\n', open(secret, 'rb').read())

# A service account with a capability that passes over permissions walks as
# root does: another user's link to a file of root is refused before any
# run, even where the file itself is readable to all.
if os.geteuid() == 0 and os.access('/usr/bin/setpriv', os.X_OK):
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o755)
        temp = os.path.join(folder, 'temp')
        os.mkdir(temp)
        os.chown(temp, 4242, 4242)
        calls = os.path.join(temp, 'calls')
        counting = script(os.path.join(folder, 'counting'),
                          '#!/bin/sh\necho "$@" >> %s\nexec %s "$@"\n'
                          % (calls, program))
        readable = write(os.path.join(folder, 'readable.ini'),
                         b'[Key]\r\nPin=1\r\n')
        os.chmod(readable, 0o644)
        foreign = os.path.join(folder, 'foreign.ini')
        os.symlink(readable, foreign)
        os.lchown(foreign, nobody.pw_uid, nobody.pw_gid)
        for capability in ('+dac_override', '+dac_read_search', '+fowner',
                           '+chown'):
            result = run_module(folder, dict(
                path=foreign, executable=counting,
                changes=[{'anchor': '[Key]', 'key': 'Pin', 'value': '2'}]),
                diff=True, temp=temp, wrapper=(
                    '/usr/bin/setpriv', '--reuid=4242', '--regid=4242',
                    '--clear-groups', '--inh-caps=' + capability,
                    '--ambient-caps=' + capability))
            expect('another user\'s link to a file of root, with %s'
                   % capability, dict(failed=True,
                                      msg=open_message(foreign, WALK_REFUSED),
                                      rc=None, diff=None),
                   project(result, ['failed', 'msg', 'rc', 'diff']))
        expect('runs of the program with a capability', False,
               os.path.exists(calls))
        expect('the file of root', b'[Key]\r\nPin=1\r\n',
               open(readable, 'rb').read())

# A target swapped for a link to a file only root may read just after the
# run: the diff still shows the text the run wrote, from the module's copy.
with tempfile.TemporaryDirectory() as folder:
    secret = write(os.path.join(folder, 'secret'), b'root only\r\n')
    os.chmod(secret, 0o600)
    target = write(os.path.join(folder, 'my.ini'), b'[Net]\r\nPort=1\r\n')
    # The program, then the swap, on the real target only (not on the
    # module's copy).
    swapping = script(os.path.join(folder, 'swapping'), (
        '#!/bin/sh\n%s "$@"\nstatus=$?\n'
        'if [ "$1" = %s ]; then ln -sfn %s %s; fi\nexit $status\n')
        % (program, target, secret, target))
    result = run_module(folder, dict(
        path=target, executable=swapping,
        changes=[{'anchor': '[Net]', 'key': 'Port', 'value': '2'}]),
        diff=True)
    expect('a target swapped for a link after the run', dict(
        changed=True, rc=0, diff=dict(
            before='[Net]\r\nPort=1\r\n',
            after='[Net]\r\n# Port=1\r\nPort=2\r\n',
            before_header=target, after_header=target)),
        project(result, ['changed', 'rc', 'diff']))
    expect('the secret in the result', False,
           'root only' in json.dumps(result))
    expect('the target is the link now', secret, os.readlink(target))

# Changes that the program cannot apply, or whose key or anchor it could
# never find, fail before anything runs and say why.
with tempfile.TemporaryDirectory() as folder:
    calls = os.path.join(folder, 'calls')
    counting = script(os.path.join(folder, 'counting'),
                      '#!/bin/sh\necho "$@" >> %s\nexec %s "$@"\n'
                      % (calls, program))
    target = write(os.path.join(folder, 'my.ini'), b'[Net]\r\nUrl=1\r\n')
    never_found = 'which the key part of a line never does'
    ends_before = 'before which the key part of a line ends'
    bad = [
        (('[Net]', 'Url#1', 'x'), "the key holds '#', " + ends_before),
        (('[Net]', 'a=b', 'x'), "the key holds '=', " + ends_before),
        (('[Net]', ' Url', 'x'), "the key starts with ' ', " + never_found),
        (('[Net]', 'Url\x01', 'x'),
         "the key ends with '\\x01', " + never_found),
        (('[Net]', 'Url\x1f', ''),
         "the key ends with '\\x1f', " + never_found),
        (('[Net] ', 'Url', 'x'),
         "the anchor ends with ' ', " + never_found),
        (('\x0b[Net]', 'Url', 'x'),
         "the anchor starts with '\\x0b', " + never_found),
        (('[Net]#', 'Url', 'x'), "the anchor holds '#', " + ends_before),
        (('Url=1', 'Port', 'x'), "the anchor holds '=', " + ends_before),
        (('[Net]', 'Url', 'x\x7f '),
         "the value ends with ' ', which the program trims from the end of "
         "a change list line"),
    ]
    changes = [{'anchor': '[Net]', 'key': 'Url', 'value': '2'}] + [
        dict(anchor=anchor, key=key, value=value)
        for (anchor, key, value), _ in bad]
    for check in (False, True):
        result = run_module(folder, dict(path=target, changes=changes,
                                         executable=counting),
                            check=check, diff=True)
        expect('bad changes (check mode %s)' % check, dict(
            failed=True, rc=None, msg='changes that the program cannot '
            'apply: ' + '; '.join(
                'item %d (anchor %r, key %r, value %r): %s'
                % (number, anchor, key, value, why) for number,
                ((anchor, key, value), why) in enumerate(bad, 2))),
            project(result, ['failed', 'rc', 'msg']))
    expect('runs of the program for bad changes', False,
           os.path.exists(calls))
    expect('the target after bad changes', b'[Net]\r\nUrl=1\r\n',
           open(target, 'rb').read())
    # A value may start with a blank and hold "#" and "=": it is compared
    # byte for byte.
    result = run_module(folder, dict(path=target, executable=program,
                                     changes=[{'anchor': '[Net]',
                                               'key': 'Url',
                                               'value': ' a=b#c'}]))
    expect('a value with a blank, "=" and "#"', dict(
        changed=True, log=['Zeilen in my.ini = 2', 'Zeilen in werte.ini = 1',
                           '', 'M: Url= a=b#c', '-- Ende --']),
        project(result, ['changed', 'log']))

# Anchors the file does not hold: listed and warned about, the task still
# succeeds. An anchor that an earlier change of the same run adds is found.
with tempfile.TemporaryDirectory() as folder:
    target = write(os.path.join(folder, 'my.ini'),
                   b'[Net]\r\nPort=1 # web\r\n# [Proxy]\r\n')
    change_list = write(os.path.join(folder, 'werte.ini'),
                        b'[Proxy]\tHost\tp\n[Net]\tProxy\ton\n'
                        b'Proxy\tHost\tq\n[Log]\tLevel\tdebug\n'
                        b'[Proxy]\tPort\t3\n')
    warning = ('%s holds no line with the key part %r: the changes below it '
               'did nothing')
    for check in (True, False):
        result = run_module(folder, dict(path=target, change_list=change_list,
                                         executable=program), check=check)
        expect('missing anchors (check mode %s)' % check, dict(
            changed=True, failed=None,
            missing_anchors=['[Proxy]', '[Log]'],
            warnings=[warning % (target, '[Proxy]'),
                      warning % (target, '[Log]')]),
            project(result, ['changed', 'failed', 'missing_anchors',
                             'warnings']))
    expect('the target with missing anchors',
           b'[Net]\r\nProxy=on\r\nHost=q\r\nPort=1 # web\r\n# [Proxy]\r\n',
           open(target, 'rb').read())

if failures:
    sys.exit('%d failure(s)' % failures)
print('all cases passed')
