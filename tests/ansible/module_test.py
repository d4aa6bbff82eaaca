"""Runs the Ansible module directly, as Ansible runs it on a host (a file of
arguments in, one JSON result out), for outcomes that need no SSH: what a
failed run reports, and how file bytes that are not UTF-8 read in a diff.

Usage: module_test.py PROGRAM SOURCE_DIR   (with an interpreter that has
Ansible's module utilities, /usr/bin/python3 on Debian)
"""

import datetime
import json
import os
import subprocess
import sys
import tempfile

program, source = sys.argv[1:3]
# The system's error texts in the program's reasons are the known English ones.
os.environ['LC_ALL'] = 'C'
module = os.path.join(source, 'ansible', 'library', 'zeilomat.py')
failures = 0


def run_module(folder, args, check=False, diff=False):
    args = dict(args, _ansible_check_mode=check, _ansible_diff=diff,
                _ansible_remote_tmp=folder)
    args_file = os.path.join(folder, 'args.json')
    with open(args_file, 'w') as out:
        json.dump({'ANSIBLE_MODULE_ARGS': args}, out)
    done = subprocess.run([sys.executable, module, args_file],
                          stdout=subprocess.PIPE, check=False)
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


with tempfile.TemporaryDirectory() as folder:
    today = datetime.date.today().strftime('%Y-%m-%d')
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

    cases = [
        ('the program cannot read the target: its reason on standard error',
         dict(path=missing, changes=change, executable=program), False,
         dict(failed=True, rc=1,
              msg='zeilomat: %s: No such file or directory' % missing)),
        ('a log cut short (exit code 3)',
         dict(path=target, changes=change, executable=log_cut), False,
         dict(failed=True, rc=3, log=['Zeilen in my.ini = 2'],
              msg='zeilomat could not write its whole log to standard '
                  'output (exit code 3); the run itself may have completed')),
        ('wrong syntax: its standard error',
         dict(path=target, changes=change, executable=usage), False,
         dict(failed=True, rc=2, msg='Aufruf: zeilomat')),
        ('Windows-1252 bytes read as in the log, in check mode',
         dict(path=target, changes=change, executable=program), True,
         dict(changed=True, rc=0, backup_file=None,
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
        expect(label, expected,
               {key: result.get(key) for key in expected})
    expect('the written target', b'[User]\r\n# Name=M\xfcller\r\n'
           b'Name=Ma\xc3\x9fmann\r\n', open(target, 'rb').read())
    expect('the files left behind', sorted(['args.json', 'log_cut', 'usage',
                                            'my.ini', 'my_%s.ini' % today]),
           sorted(os.listdir(folder)))

if failures:
    sys.exit('%d failure(s)' % failures)
print('all cases passed')
