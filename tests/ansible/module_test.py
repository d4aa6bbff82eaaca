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
SHARED_REFUSED = ('a link, or a file with further names, in a folder that '
                  'another user may write')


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
    # task folder got nothing, and the module removed its folder. The run
    # on the copy, for the diff, comes first.
    with open(notes) as stream:
        noted = re.sub(r'(/zeilomat-X)/[^/\n]+$', r'\1/COPY',
                       re.sub(r'/zeilomat-[^/\n]*', '/zeilomat-X',
                              stream.read()), flags=re.M).split('\n')
    private = '%s 700 %s/zeilomat-X' % (user, temp)
    expect('the folders of the file and the change list, in the run on the '
           'copy and in check mode',
           [private + '/COPY', private, '%s 700 %s' % (user, folder),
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

# A shared sticky folder of root's (as /tmp): root once made a link in a
# user's folder to a file only root may read, which is refused there, and
# the user moved it into the shared folder; or a file of root has a second
# name there. Who owns a name in such a folder does not tell who put it
# there: refused before any run, in check mode with a diff too, as root and
# with each capability.
def as_user(uid, act):
    child = os.fork()
    if child == 0:
        try:
            os.setgid(uid)
            os.setuid(uid)
            act()
            os._exit(0)
        except BaseException:
            os._exit(1)
    return os.waitpid(child, 0)[1] == 0


if os.geteuid() == 0 and os.access('/usr/bin/setpriv', os.X_OK):
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o755)
        temp = os.path.join(folder, 'temp')
        os.mkdir(temp, 0o1777)
        os.chmod(temp, 0o1777)
        calls = os.path.join(folder, 'calls')
        counting = script(os.path.join(folder, 'counting'),
                          '#!/bin/sh\necho "$@" >> %s\nexec %s "$@"\n'
                          % (calls, program))
        shared, vault, home = (os.path.join(folder, name)
                               for name in ('shared', 'vault', 'home'))
        for made, mode in ((shared, 0o1777), (vault, 0o700), (home, 0o755)):
            os.mkdir(made)
            os.chmod(made, mode)
        os.chown(home, nobody.pw_uid, nobody.pw_gid)
        secret = write(os.path.join(vault, 'secret.ini'),
                       b'[Key]\r\nPin=1\r\n# root only\r\n')
        os.chmod(secret, 0o600)
        moved = os.path.join(shared, 'moved.ini')
        os.symlink(secret, os.path.join(home, 'root.ini'))
        expect('the user moves root\'s link into the shared folder', True,
               as_user(nobody.pw_uid, lambda: os.rename(
                   os.path.join(home, 'root.ini'), moved)))
        second = os.path.join(shared, 'second.ini')
        os.link(secret, second)
        runners = [('root', ())] + [
            (capability, ('/usr/bin/setpriv', '--reuid=4242', '--regid=4242',
                          '--clear-groups', '--inh-caps=' + capability,
                          '--ambient-caps=' + capability))
            for capability in ('+dac_override', '+dac_read_search',
                               '+fowner', '+chown')]
        for runner, wrapper in runners:
            for label, path in (('root\'s link moved in by the user', moved),
                                ('a second name of a file of root', second)):
                for check in (False, True):
                    result = run_module(folder, dict(
                        path=path, executable=counting,
                        changes=[{'anchor': '[Key]', 'key': 'Pin',
                                  'value': '2'}]),
                        check=check, diff=True, temp=temp, wrapper=wrapper)
                    expect('shared folder, %s, %s (check mode %s)'
                           % (runner, label, check),
                           dict(failed=True,
                                msg=open_message(path, SHARED_REFUSED),
                                rc=None,
                                diff=None),
                           project(result, ['failed', 'msg', 'rc', 'diff']))
                    expect('the secret in the result', False,
                           'root only' in json.dumps(result))
        expect('runs of the program in the shared folder', False,
               os.path.exists(calls))
        expect('the file of root', b'[Key]\r\nPin=1\r\n# root only\r\n',
               open(secret, 'rb').read())
        expect('the shared folder', ['moved.ini', 'second.ini'],
               sorted(os.listdir(shared)))
        expect('the link is root\'s link as before', secret,
               os.readlink(moved))

# Today's backup name in a shared sticky folder, for root: root's own file
# moved in under it is not taken for an earlier backup, so the backup the
# run makes is the first numbered name; then a second run on the same day
# finds the backup it marked and writes without one.
if os.geteuid() == 0:
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o1777)
        today = datetime.date.today().strftime('%Y-%m-%d')
        target = write(os.path.join(folder, 'my.ini'), b'[Net]\r\nPort=1\r\n')
        planted = write(os.path.join(folder, 'my_%s.ini' % today),
                        b'root only\r\n')
        os.chmod(planted, 0o600)
        numbered = os.path.join(folder, 'my_%s_01.ini' % today)
        expected_backups = [numbered, None]
        for value, backup in zip(('2', '3'), expected_backups):
            result = run_module(folder, dict(
                path=target, executable=program,
                changes=[{'anchor': '[Net]', 'key': 'Port', 'value': value}]))
            expect('shared folder, a root file under the backup name, run '
                   'to %s' % value, dict(changed=True, rc=0,
                                         backup_file=backup),
                   project(result, ['changed', 'rc', 'backup_file']))
        expect('the target after two runs',
               b'[Net]\r\n# Port=1\r\n# Port=2\r\nPort=3\r\n',
               open(target, 'rb').read())
        expect('root\'s file under the backup name', b'root only\r\n',
               open(planted, 'rb').read())
        expect('the numbered backup', b'[Net]\r\nPort=1\r\n',
               open(numbered, 'rb').read())
        expect('the shared folder after two runs', sorted([
            'args.json', 'my.ini', 'my_%s.ini' % today,
            'my_%s_01.ini' % today]), sorted(os.listdir(folder)))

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

# Anchors the file does not hold: listed, and warned about by the program,
# the task still succeeds. An anchor that an earlier change of the same run
# adds is found.
with tempfile.TemporaryDirectory() as folder:
    target = write(os.path.join(folder, 'my.ini'),
                   b'[Net]\r\nPort=1 # web\r\n# [Proxy]\r\n')
    change_list = write(os.path.join(folder, 'werte.ini'),
                        b'[Proxy]\tHost\tp\n[Net]\tProxy\ton\n'
                        b'Proxy\tHost\tq\n[Log]\tLevel\tdebug\n'
                        b'[Proxy]\tPort\t3\n')
    # The program's own warnings, one for each line of a missing anchor,
    # at the line of the change list file.
    warning = ('%s:%d: der Anker "%s" steht in keiner Zeile; die Zeile '
               '\u00e4ndert nichts')
    for check in (True, False):
        result = run_module(folder, dict(path=target, change_list=change_list,
                                         executable=program), check=check)
        expect('missing anchors (check mode %s)' % check, dict(
            changed=True, failed=None,
            missing_anchors=['[Proxy]', '[Log]'],
            warnings=[warning % (change_list, 1, '[Proxy]'),
                      warning % (change_list, 4, '[Log]'),
                      warning % (change_list, 5, '[Proxy]')]),
            project(result, ['changed', 'failed', 'missing_anchors',
                             'warnings']))
    expect('the target with missing anchors',
           b'[Net]\r\nProxy=on\r\nHost=q\r\nPort=1 # web\r\n# [Proxy]\r\n',
           open(target, 'rb').read())

# A change list file is checked as changes are, before any run: a line the
# program would skip (no TAB, blanks instead), a key without value that
# would blank a set value, fields it could never find or holds more TABs
# than three fields. Empty lines, a line starting with "#" and a line
# ending in a TAB after the key (an empty value meant) pass.
with tempfile.TemporaryDirectory() as folder:
    calls = os.path.join(folder, 'calls')
    counting = script(os.path.join(folder, 'counting'),
                      '#!/bin/sh\necho "$@" >> %s\nexec %s "$@"\n'
                      % (calls, program))
    target = write(os.path.join(folder, 'my.ini'),
                   b'[Net]\r\nPort=8443\r\nUrl=1\r\n')
    lists = [
        ('lines the program would skip or misread',
         b'\xef\xbb\xbf[Net]\tUrl\t2\n\n# rolled out by hand\n'
         b'[Net]\tPort\n[Net] Timeout 30\r\n[Net]\tUrl#1\tx\r'
         b'[Net]\tRetries\t3\t4\n  \t\n[Net]\tUrl\t\n',
         ["4: holds an anchor and a key but no TAB and value after the key: "
          "the program would set 'Port' to nothing, blanking any value it "
          "has (end the line with a TAB to mean that)",
          '5: holds no TAB between anchor, key and value (blanks instead?): '
          'the program would skip it',
          "6: the key holds '#', before which the key part of a line ends",
          "7: the value holds '\\t'"]),
        ('a NUL byte', b'[Net]\tUrl\t2\n[Net]\tPort\t1\x00\n',
         ['2: holds a NUL byte (at offset 24), which no text holds']),
    ]
    for label, data, problems in lists:
        change_list = write(os.path.join(folder, 'werte.ini'), data)
        for check in (False, True):
            result = run_module(folder, dict(
                path=target, change_list=change_list, executable=counting),
                check=check, diff=True)
            expect('change list: %s (check mode %s)' % (label, check), dict(
                failed=True, rc=None, msg='change list lines that the '
                'program would skip or apply otherwise than written: '
                + '; '.join('%s:%s' % (change_list, problem)
                            for problem in problems)),
                project(result, ['failed', 'rc', 'msg']))
    expect('runs of the program for bad change lists', False,
           os.path.exists(calls))
    expect('the target after bad change lists',
           b'[Net]\r\nPort=8443\r\nUrl=1\r\n', open(target, 'rb').read())

# Values that YAML read as something other than text fail before any run
# and say to quote them: "yes" became True, 030 became 24, an empty value
# null, [Net] a list.
with tempfile.TemporaryDirectory() as folder:
    calls = os.path.join(folder, 'calls')
    counting = script(os.path.join(folder, 'counting'),
                      '#!/bin/sh\necho "$@" >> %s\nexec %s "$@"\n'
                      % (calls, program))
    target = write(os.path.join(folder, 'my.ini'), b'[Net]\r\nUseTls=0\r\n')
    quote = ": put it in quotes, as in %s: '...'"
    typed = [
        (('[Net]', 'UseTls', True), 'YAML made the value the boolean True '
         '(YAML reads unquoted yes, no, true, false, on and off so), not the '
         'text written' + quote % 'value'),
        (('[Net]', 'Timeout', 24), 'YAML made the value the number 24 (YAML '
         'reads unquoted numbers so, 030 as the octal 24, 1.10 as 1.1), not '
         'the text written' + quote % 'value'),
        (('[Net]', 'Version', 1.1), 'YAML made the value the number 1.1 '
         '(YAML reads unquoted numbers so, 030 as the octal 24, 1.10 as '
         '1.1), not the text written' + quote % 'value'),
        (('[Net]', 'Proxy', None), 'YAML made the value null (YAML reads an '
         'empty field or ~ so), not the text written' + quote % 'value'),
        ((['Net'], 'Port', '1'), 'YAML made the anchor a list (YAML reads '
         '[Net] without quotes as a list), not the text written'
         + quote % 'anchor'),
        (('[Net]', False, '1'), 'YAML made the key the boolean False (YAML '
         'reads unquoted yes, no, true, false, on and off so), not the text '
         'written' + quote % 'key'),
    ]
    result = run_module(folder, dict(path=target, executable=counting,
                                     changes=[dict(anchor=a, key=k, value=v)
                                              for (a, k, v), _ in typed]))
    expect('values YAML did not read as text', dict(
        failed=True, rc=None, msg='changes that the program cannot apply: '
        + '; '.join('item %d (anchor %r, key %r, value %r): %s'
                    % (number, a, k, v, why)
                    for number, ((a, k, v), why) in enumerate(typed, 1))),
        project(result, ['failed', 'rc', 'msg']))
    expect('runs of the program for values not text', False,
           os.path.exists(calls))
    # A value left out is the empty text, as documented.
    result = run_module(folder, dict(path=target, executable=program,
                                     changes=[dict(anchor='[Net]',
                                                   key='Bare')]))
    expect('a value left out', dict(changed=True, failed=None, log=[
        'Zeilen in my.ini = 2', 'Zeilen in werte.ini = 1', '', 'A: Bare',
        '-- Ende --']), project(result, ['changed', 'failed', 'log']))


# A program that prints the warnings given here after its log (and none of
# its own, as a program that warns about nothing), as
# "zeilomat: <change list>:<line>: <text>" and "zeilomat: <target>: <text>"
# (Windows-1252 bytes), and, when its target's name holds "fail", fails
# with its reason line on standard error, followed by the message of the
# error display, as the program does when a file cannot be written.
def warning_program(folder):
    return script(os.path.join(folder, 'warning'), (
        '#!/bin/sh\n'
        'case "$1" in *fail*) echo "Datei $1 kann nicht geschrieben werden"\n'
        '  printf "zeilomat: %%s:1: vorher \\374ber\\n" "$2" >&2\n'
        '  printf "zeilomat: %%s: Permission denied\\n" "$1" >&2\n'
        '  echo "Datei $1 kann nicht erstellt werden." >&2; exit 1;; '
        'esac\n'
        '%s "$@" 2> /dev/null || exit\n'
        'printf "zeilomat: %%s:2: Anker [Proxy] fehlt \\344\\n" "$2" >&2\n'
        'printf "zeilomat: %%s: im Ordner conf.d\\n" "$1" >&2\n'
        'printf "etwas anderes\\n" >&2\n') % program)


# The program's warnings become the task's, at the places the user knows:
# a line of the change list file, an item of changes, the target. The
# module's own word on a missing anchor gives way where the program named
# that anchor's line. A failed run's message is the program's reason line
# with the error display's message after it; lines before are warnings.
with tempfile.TemporaryDirectory() as folder:
    warning = warning_program(folder)
    target = write(os.path.join(folder, 'my.ini'),
                   b'[Net]\r\nPort=1\r\n[Log]\r\n')
    change_list = write(os.path.join(folder, 'werte.ini'),
                        b'[Net]\tPort\t2\n[Proxy]\tHost\tp\n[Mail]\tTo\tx\n')
    missing_word = ('%s holds no line with the key part %%r: the changes '
                    'below it did nothing' % target)
    result = run_module(folder, dict(path=target, change_list=change_list,
                                     executable=warning))
    expect('warnings of a change list file', dict(
        changed=True, rc=0, missing_anchors=['[Proxy]', '[Mail]'],
        warnings=['%s:2: Anker [Proxy] fehlt \u00e4' % change_list,
                  '%s: im Ordner conf.d' % target, 'etwas anderes',
                  missing_word % '[Mail]']),
        project(result, ['changed', 'rc', 'missing_anchors', 'warnings']))
    result = run_module(folder, dict(
        path=target, executable=warning, changes=[
            dict(anchor='[Net]', key='Port', value='3'),
            dict(anchor='[Proxy]', key='Host', value='p')]), check=True)
    expect('warnings of changes', dict(
        changed=True, rc=0, missing_anchors=['[Proxy]'],
        warnings=["changes item 2 (anchor '[Proxy]', key 'Host'): Anker "
                  "[Proxy] fehlt \u00e4", '%s: im Ordner conf.d' % target,
                  'etwas anderes']),
        project(result, ['changed', 'rc', 'missing_anchors', 'warnings']))
    failing = write(os.path.join(folder, 'fail.ini'), b'[Net]\r\nPort=1\r\n')
    result = run_module(folder, dict(path=failing, change_list=change_list,
                                     executable=warning))
    expect('a failed run: its reason line, the warnings before it', dict(
        failed=True, rc=1, changed=False, backup_file=None,
        msg='zeilomat: %s: Permission denied\nDatei %s kann nicht erstellt '
            'werden.' % (failing, failing),
        log=['Datei %s kann nicht geschrieben werden' % failing],
        warnings=['%s:1: vorher \u00fcber' % change_list]),
        project(result, ['failed', 'rc', 'changed', 'backup_file', 'msg',
                         'log', 'warnings']))

# A target whose line ends the program changes gets a warning that explains
# the diff; one that keeps its ends, or that nothing changes, none. The
# program keeps the line end most lines have, so an LF file's diff shows
# only the lines that changed.
with tempfile.TemporaryDirectory() as folder:
    ends_word = ('%s: the program writes %s after every line, the line end '
                 'most of this file\'s lines have, and this file had lines '
                 'ending otherwise (or a last line without a break): those '
                 'lines changed too, which is why the diff shows them')
    targets = [
        ('LF', b'[Net]\nPort=1\nHost=h\n', None,
         b'[Net]\n# Port=1\nPort=2\nHost=h\n'),
        ('LF, one CR LF line', b'[Net]\nPort=1\r\nHost=h\n', 'LF',
         b'[Net]\n# Port=1\nPort=2\nHost=h\n'),
        ('LF, no break at the end', b'[Net]\nPort=1\nHost=h', 'LF',
         b'[Net]\n# Port=1\nPort=2\nHost=h\n'),
        ('no break at the end', b'[Net]\r\nPort=1', 'CR LF',
         b'[Net]\r\n# Port=1\r\nPort=2\r\n'),
        ('CR alone', b'[Net]\rPort=1\r', 'CR LF',
         b'[Net]\r\n# Port=1\r\nPort=2\r\n'),
        ('CR LF', b'[Net]\r\nPort=1\r\n', None,
         b'[Net]\r\n# Port=1\r\nPort=2\r\n'),
        ('a tie', b'[Net]\nPort=1\r\n', 'CR LF',
         b'[Net]\r\n# Port=1\r\nPort=2\r\n'),
    ]
    for label, data, written_with, after in targets:
        target = write(os.path.join(folder, 'my.ini'), data)
        for value, changed in (('2', True), ('1', False)):
            result = run_module(folder, dict(
                path=target, executable=program,
                changes=[dict(anchor='[Net]', key='Port', value=value)]),
                check=True, diff=True)
            expect('line ends: %s, changed %s' % (label, changed), dict(
                changed=changed, warnings=[ends_word % (target, written_with)]
                if written_with and changed else None,
                diff=dict(before=data.decode(),
                          after=(after if changed else data).decode(),
                          before_header=target, after_header=target)),
                project(result, ['changed', 'warnings', 'diff']))


# Many files in one call --------------------------------------------------

def snapshot(folder):
    """Every entry under `folder` with its bytes, for comparison, but the
    module's arguments."""
    found = {}
    for root, folders, names in os.walk(folder):
        for name in folders + names:
            if name == 'args.json' and root == folder:
                continue
            path = os.path.join(root, name)
            if os.path.islink(path):
                found[path] = 'link ' + os.readlink(path)
            elif os.path.isfile(path):
                found[path] = open(path, 'rb').read()
            else:
                found[path] = 'folder'
    return found


NEW_PORT = [dict(anchor='[Net]', key='Port', value='2')]
OLD = b'[Net]\r\nPort=1\r\n'
NEW = b'[Net]\r\n# Port=1\r\nPort=2\r\n'
DONE = b'[Net]\r\nPort=2\r\n'


def file_log(lines, log_tail):
    return ['Zeilen in my.ini = %d' % lines, 'Zeilen in werte.ini = 1', '',
            *log_tail, '-- Ende --']


def file_result(path, **fields):
    return dict(dict(path=path, tried=True, rc=0, missing_anchors=[],
                     warnings=[]), **fields)


with tempfile.TemporaryDirectory() as folder:
    today = datetime.date.today().strftime('%Y-%m-%d')
    conf = os.path.join(folder, 'conf.d')
    os.mkdir(conf)
    # The program's warning for a file it changes in such a folder: the
    # backup's name, with "~".
    def read_whole(path):
        return ('%s: der Ordner endet auf ".d": die Sicherung hei\u00dft '
                '%s_%s.ini~, mit "~" am Ende, das Programme \u00fcberspringen, '
                'die den Ordner ganz lesen' % (path, path[:-4], today))
    a = write(os.path.join(conf, 'a.ini'), OLD)
    b = write(os.path.join(conf, 'b.ini'), DONE)
    c = write(os.path.join(conf, 'c.ini'), OLD)
    # Left out by the pattern: the backups of a.ini beside it in each form,
    # a hidden file, a folder whose name matches.
    old_backup = write(os.path.join(conf, 'a_2020-01-01.ini'), OLD)
    for form in ('a_2020-01-01_01.ini', 'a_2020-01-01.ini~',
                 'a_2020-01-01_02.ini~'):
        write(os.path.join(conf, form), OLD)
    write(os.path.join(conf, '.hidden.ini'), OLD)
    os.mkdir(os.path.join(conf, 'sub.ini'))
    other = write(os.path.join(folder, 'other.ini'), OLD)

    # Check mode with diff: what each file would get, nothing written.
    before = snapshot(folder)
    result = run_module(folder, dict(paths=[os.path.join(conf, '*.ini'),
                                            other, a],
                                     changes=NEW_PORT, executable=program),
                        check=True, diff=True)
    dry = ['Test-Modus: es werden keine \u00c4nderungen geschrieben !', '']
    diffs = [dict(before=OLD.decode(), after=NEW.decode(), before_header=a,
                  after_header=a),
             dict(before=DONE.decode(), after=DONE.decode(), before_header=b,
                  after_header=b),
             dict(before=OLD.decode(), after=NEW.decode(), before_header=c,
                  after_header=c),
             dict(before=OLD.decode(), after=NEW.decode(),
                  before_header=other, after_header=other)]
    expect('a pattern and a list in check mode with diff', dict(
        changed=True, failed=None, diff=diffs, results=[
            file_result(a, changed=True, backup_file=None, diff=diffs[0],
                        log=dry + file_log(2, ['M: Port=2']),
                        warnings=[read_whole(a)]),
            file_result(b, changed=False, backup_file=None, diff=diffs[1],
                        log=dry + file_log(2, [])),
            file_result(c, changed=True, backup_file=None, diff=diffs[2],
                        log=dry + file_log(2, ['M: Port=2']),
                        warnings=[read_whole(c)]),
            file_result(other, changed=True, backup_file=None,
                        diff=diffs[3], log=dry + file_log(2, ['M: Port=2'])),
        ]), project(result, ['changed', 'failed', 'diff', 'results']))
    expect('check mode wrote nothing', before, snapshot(folder))

    # A real run on a list: one file changed, one unchanged.
    result = run_module(folder, dict(paths=[a, b], changes=NEW_PORT,
                                     executable=program))
    expect('a list: one file changed, one unchanged', dict(
        changed=True, failed=None, results=[
            file_result(a, changed=True, log=file_log(2, ['M: Port=2']),
                        backup_file=os.path.join(conf, 'a_%s.ini~' % today),
                        warnings=[read_whole(a)]),
            file_result(b, changed=False, log=file_log(2, []),
                        backup_file=None)]),
        project(result, ['changed', 'failed', 'results']))
    expect('a list: the files', [NEW, DONE, OLD, OLD, OLD],
           [open(path, 'rb').read() for path in (a, b, c, other,
                                                  old_backup)])
    result = run_module(folder, dict(paths=[a, b], changes=NEW_PORT,
                                     executable=program))
    expect('a list again: nothing changed', dict(changed=False, failed=None),
           project(result, ['changed', 'failed']))

    # A pattern that names nothing fails before anything runs.
    result = run_module(folder, dict(paths=[a, os.path.join(conf, '*.cfg')],
                                     changes=NEW_PORT, executable=program))
    expect('a pattern that names nothing', dict(
        failed=True, changed=None,
        msg="paths: '%s' names no file" % os.path.join(conf, '*.cfg')),
        project(result, ['failed', 'changed', 'msg']))
    result = run_module(folder, dict(paths=['conf.d/a.ini'],
                                     changes=NEW_PORT, executable=program))
    expect('a relative path', dict(
        failed=True, msg="paths: 'conf.d/a.ini' is not an absolute path"),
        project(result, ['failed', 'msg']))

# A missing file, and (as root) another user's link, among the paths: the
# call fails before any run, and the results say which files and why.
with tempfile.TemporaryDirectory() as folder:
    calls = os.path.join(folder, 'calls')
    counting = script(os.path.join(folder, 'counting'),
                      '#!/bin/sh\necho "$@" >> %s\nexec %s "$@"\n'
                      % (calls, program))
    a = write(os.path.join(folder, 'a.ini'), OLD)
    missing = os.path.join(folder, 'missing.ini')
    c = write(os.path.join(folder, 'c.ini'), OLD)
    paths = [a, missing, c]
    reasons = {missing: open_message(missing, 'No such file or directory')}
    if os.geteuid() == 0:
        secret = write(os.path.join(folder, 'secret.ini'), OLD)
        os.chmod(secret, 0o600)
        foreign = os.path.join(folder, 'foreign.ini')
        os.symlink(secret, foreign)
        nobody = pwd.getpwnam('nobody')
        os.lchown(foreign, nobody.pw_uid, nobody.pw_gid)
        paths.append(foreign)
        reasons[foreign] = open_message(foreign, WALK_REFUSED)
    before = snapshot(folder)
    for check in (False, True):
        result = run_module(folder, dict(paths=paths, changes=NEW_PORT,
                                         executable=counting),
                            check=check, diff=True)
        expect('files that cannot be read among the paths (check mode %s)'
               % check, dict(
                   failed=True, changed=False, diff=None,
                   msg='files that the program cannot change (nothing ran): '
                   + '; '.join(reasons[path] for path in paths
                               if path in reasons),
                   results=[dict(path=path, tried=False, changed=False,
                                 failed=True, msg=reasons[path])
                            if path in reasons else
                            dict(path=path, tried=False, changed=False)
                            for path in paths]),
               project(result, ['failed', 'changed', 'diff', 'msg',
                                'results']))
    expect('runs of the program with unreadable paths', False,
           os.path.exists(calls))
    expect('the files with unreadable paths', before, snapshot(folder))
    # A pattern is expanded through the same walk: another user's link to a
    # folder of root is not listed.
    if os.geteuid() == 0:
        os.mkdir(os.path.join(folder, 'real'))
        write(os.path.join(folder, 'real', 'e.ini'), OLD)
        linked = os.path.join(folder, 'linked')
        os.symlink(os.path.join(folder, 'real'), linked)
        os.lchown(linked, nobody.pw_uid, nobody.pw_gid)
        linked_before = snapshot(folder)
        pattern = os.path.join(linked, '*.ini')
        result = run_module(folder, dict(paths=[a, pattern],
                                         changes=NEW_PORT,
                                         executable=counting))
        expect('a pattern through another user\'s link', dict(
            failed=True, msg="paths: '%s': the folder %s cannot be listed: "
            '%s' % (pattern, linked, WALK_REFUSED)),
            project(result, ['failed', 'msg']))
        expect('the files with a pattern through another user\'s link',
               linked_before, snapshot(folder))
        expect('runs of the program with a pattern through another user\'s '
               'link', False, os.path.exists(calls))

# A run that fails in the middle stops the call: the files before it keep
# their changes, the rest are not tried, and the results and the message
# say so.
with tempfile.TemporaryDirectory() as folder:
    today = datetime.date.today().strftime('%Y-%m-%d')
    warning = warning_program(folder)
    plain = script(os.path.join(folder, 'plain'), (
        '#!/bin/sh\n'
        'case "$1" in *fail*) echo "Datei $1 kann nicht geschrieben werden"\n'
        '  echo "zeilomat: $1: Permission denied" >&2; exit 1;; esac\n'
        'exec %s "$@"\n') % program)
    a = write(os.path.join(folder, 'a.ini'), OLD)
    b = write(os.path.join(folder, 'b.ini'), DONE)
    failing = write(os.path.join(folder, 'fail.ini'), OLD)
    d = write(os.path.join(folder, 'd.ini'), OLD)
    result = run_module(folder, dict(paths=[a, b, failing, d],
                                     changes=NEW_PORT, executable=plain))
    expect('a run failing in the middle', dict(
        failed=True, changed=True,
        msg='%s: zeilomat: %s: Permission denied (changed before it: %s; '
            'not tried: %s)' % (failing, failing, a, d),
        results=[
            file_result(a, changed=True, log=file_log(2, ['M: Port=2']),
                        backup_file=os.path.join(folder, 'a_%s.ini' % today)),
            file_result(b, changed=False, log=file_log(2, []),
                        backup_file=None),
            file_result(failing, changed=False, failed=True, rc=1,
                        backup_file=None,
                        msg='zeilomat: %s: Permission denied' % failing,
                        log=['Datei %s kann nicht geschrieben werden'
                             % failing]),
            dict(path=d, tried=False, changed=False)]),
        project(result, ['failed', 'changed', 'msg', 'results']))
    expect('the files after a run failing in the middle',
           [NEW, DONE, OLD, OLD],
           [open(path, 'rb').read() for path in (a, b, failing, d)])
    # With diff, the runs on the module's copies come first: one that
    # fails stops the call before any file is written.
    copy_fails = script(os.path.join(folder, 'copy_fails'), (
        '#!/bin/sh\n'
        'case "$1" in */zeilomat-*/d.ini) echo "zeilomat: $1: No space left '
        'on device" >&2; exit 1;; esac\nexec %s "$@"\n') % program)
    write(a, OLD)
    before = snapshot(folder)
    result = run_module(folder, dict(paths=[a, d], changes=NEW_PORT,
                                     executable=copy_fails), diff=True)
    copy_failed = result['results'][1].get('msg', '')
    expect('a run on a copy failing', dict(
        failed=True, changed=False,
        msg='%s: %s (changed before it: none; not tried: %s)'
            % (d, copy_failed, a),
        results=[dict(path=a, tried=False, changed=False),
                 dict(path=d, tried=False, changed=False, failed=True,
                      msg=copy_failed)]),
        project(result, ['failed', 'changed', 'msg', 'results']))
    expect('the message of a run on a copy failing', True, re.fullmatch(
        'a run on a copy of the file failed: zeilomat: /[^ ]*/zeilomat-[^/]+/'
        '[^/]+/d.ini: No space left on device', copy_failed) is not None)
    expect('the files after a run on a copy failed', before, snapshot(folder))
    # Each file's warnings, in its result and in the task's, named by file.
    write(a, OLD)
    result = run_module(folder, dict(paths=[a, b], executable=warning,
                                     changes=[
                                         dict(anchor='[Net]', key='Port',
                                              value='2'),
                                         dict(anchor='[Proxy]', key='Host',
                                              value='p')]), check=True)
    proxy = ("changes item 2 (anchor '[Proxy]', key 'Host'): Anker [Proxy] "
             "fehlt \u00e4")
    expect('warnings of many files', dict(
        changed=True, warnings=[
            '%s: %s' % (a, proxy), '%s: im Ordner conf.d' % a,
            '%s: etwas anderes' % a, '%s: %s' % (b, proxy),
            '%s: im Ordner conf.d' % b, '%s: etwas anderes' % b],
        results=[[proxy, '%s: im Ordner conf.d' % a, 'etwas anderes'],
                 [proxy, '%s: im Ordner conf.d' % b, 'etwas anderes']]),
        dict(project(result, ['changed', 'warnings']),
             results=[item.get('warnings') for item in result['results']]))

print('all cases passed')


# Backups in every form beside their file: the module names the one a run
# made, and a pattern never matches any of them. In a shared folder read
# whole, with the day's name taken, a long name's backup is numbered, ends
# in "~" and is cut short to fit.
with tempfile.TemporaryDirectory() as folder:
    today = datetime.date.today().strftime('%Y-%m-%d')
    shared = os.path.join(folder, 'shared.d')
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    stem = 'x' * 238
    target = write(os.path.join(shared, stem + '.ini'), OLD)
    planted = write(os.path.join(shared, '%s_%s.ini~' % (stem, today)), OLD)
    for form in ('a_2020-01-01.ini', 'a_2020-01-01_01.ini',
                 'a_2020-01-01.ini~', 'a_2020-01-01_02.ini~'):
        write(os.path.join(shared, form), OLD)
    a = write(os.path.join(shared, 'a.ini'), OLD)
    result = run_module(folder, dict(path=target, changes=NEW_PORT,
                                     executable=program))
    backup_file = result.get('backup_file') or ''
    expect('a backup cut short: named', (True, True, True, OLD), (
        os.path.dirname(backup_file) == shared,
        len(os.path.basename(backup_file).encode()) <= 255,
        backup_file.endswith('_%s_01.ini~' % today),
        open(backup_file, 'rb').read() if backup_file else None))
    result = run_module(folder, dict(paths=[os.path.join(shared, '*')],
                                     changes=NEW_PORT, executable=program),
                        check=True)
    expect('backups in every form: no pattern matches them',
           [a, target], [item['path'] for item in result.get('results', [])])


if failures:
    sys.exit('%d failure(s)' % failures)
