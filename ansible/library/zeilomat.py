# -*- coding: utf-8 -*-

# Ansible module: applies a Zeilomat change list on the managed host by
# running the program installed there, without a window.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


DOCUMENTATION = r'''
---
module: zeilomat
short_description: Apply a Zeilomat change list to an INI-style file
description:
  - Runs C(zeilomat) on the managed host to make an INI-style file hold the
    values of a change list, without a window.
  - Each change names an anchor line of the file (a section header with its
    brackets, such as C([Net]), or any key), a key and a value. A missing key
    is added directly under the anchor; a key line with another value is
    commented out with C(# ) and followed by the new line.
  - When anything changed, the program keeps the old file under a dated
    backup name (the date inserted before the last four characters of the
    path, so C(/etc/app/my.ini) becomes C(/etc/app/my_2026-12-15.ini)) and
    writes the new content in its place. Only the first backup of a day is
    kept.
  - The written file has CR LF after every line.
options:
  path:
    description:
      - The file to change, on the managed host. It must exist.
    type: path
    required: true
  changes:
    description:
      - The changes to apply, in this order. They are written to a private
        temporary change list for the run.
      - Fields are written as UTF-8, exactly as given.
      - An empty I(anchor) or I(key), a field holding a TAB, CR, LF or NUL,
        an I(anchor) that starts with a blank or a control character, and a
        line that would end in one (the I(value), or the I(key) when the
        value is empty) fail the task before anything runs, because a change
        list cannot express them.
      - Exactly one of I(changes) and I(change_list) is required.
    type: list
    elements: dict
    suboptions:
      anchor:
        description:
          - The key part of the line below which the key is searched and
            added, for example C([Net]).
        type: str
        required: true
      key:
        description:
          - The key to set.
        type: str
        required: true
      value:
        description:
          - The value the key must hold. When empty, a missing key is added
            as the bare key, without C(=).
        type: str
        default: ''
  change_list:
    description:
      - The path of a change list already on the managed host, with one
        change per line (anchor, TAB, key, TAB, value).
      - Exactly one of I(changes) and I(change_list) is required.
    type: path
  executable:
    description:
      - The program to run on the managed host, by name on the C(PATH) or by
        path.
    type: str
    default: zeilomat
attributes:
  check_mode:
    support: full
    details:
      - Runs the program in its test mode, which writes nothing.
  diff_mode:
    support: full
    details:
      - In check mode the new text comes from running the program on a
        private copy of the file, so the diff shows exactly what a real run
        would write.
  platform:
    platforms: posix
extends_documentation_fragment:
  - action_common_attributes
notes:
  - The task fails when the run stops early (a file cannot be read) or the
    file cannot be written, with the program's own message and its exit
    code in I(rc); the file then keeps its old content.
  - Log lines are German, as the program writes them.
requirements:
  - zeilomat on the managed host
author:
  - Zeilomat maintainers
'''

EXAMPLES = r'''
- name: Set the inventory client's port and log level
  zeilomat:
    path: /etc/inventory/client.ini
    changes:
      - anchor: '[Net]'
        key: Port
        value: '8443'
      - anchor: '[Log]'
        key: Level
        value: debug

- name: Apply a change list that is already on the host
  zeilomat:
    path: /etc/inventory/client.ini
    change_list: /etc/inventory/werte.ini
  register: rollout

- name: Show what the run did
  ansible.builtin.debug:
    var: rollout.log

- name: Use a program that is not on the PATH
  zeilomat:
    path: /srv/app/settings.ini
    change_list: /srv/app/werte.ini
    executable: /opt/zeilomat/bin/zeilomat
'''

RETURN = r'''
log:
  description: The program's log, one item per line (UTF-8).
  returned: always
  type: list
  elements: str
  sample:
    - Zeilen in my.ini = 15
    - Zeilen in werte.ini = 2
    - ''
    - 'M: Port=8443'
    - 'A: UseTls=1'
    - '-- Ende --'
backup_file:
  description:
    - The backup this run made, or null when it made none (nothing changed,
      check mode, or today's backup already existed, since the program
      keeps the first backup of a day).
  returned: always
  type: str
  sample: /etc/inventory/client_2026-12-15.ini
rc:
  description: The program's exit code.
  returned: always
  type: int
  sample: 0
'''

import codecs
import datetime
import os
import shutil
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_bytes


# A change list line is trimmed of these bytes at both ends before it is
# split, and a NUL ends the whole file.
_TRIMMED = frozenset(chr(code) for code in range(0x21))
_BREAKS = ('\t', '\r', '\n', '\0')


def _display_text_errors(error):
    # The program reads bytes that are not UTF-8 as Windows-1252; the five
    # bytes that code page leaves undefined keep their code.
    part = error.object[error.start:error.end]
    return (''.join(bytes([b]).decode('cp1252', 'ignore') or chr(b)
                    for b in part), error.end)


codecs.register_error('zeilomat_display_text', _display_text_errors)


def display_text(data):
    return data.decode('utf-8', 'zeilomat_display_text')


def change_problem(anchor, key, value):
    """Why a change list cannot hold this change, or None."""
    if not anchor:
        return 'the anchor is empty'
    if not key:
        return 'the key is empty'
    for name, field in (('anchor', anchor), ('key', key), ('value', value)):
        for char in _BREAKS:
            if char in field:
                return 'the %s holds %r' % (name, char)
    if anchor[0] in _TRIMMED:
        return 'the anchor starts with %r' % anchor[0]
    last_name, last = ('value', value) if value else ('key', key)
    if last[-1] in _TRIMMED:
        return 'the %s ends with %r' % (last_name, last[-1])
    return None


def absolute_path(path):
    # The program names the backup after the absolute path it makes of the
    # argument; passing it the same absolute path lets us name it too.
    result = os.path.abspath(path)
    return '/' + result.lstrip('/')


def backup_path(path, date):
    raw = os.fsencode(path)
    at = max(len(raw) - 4, 0)
    stamp = date.strftime('_%Y-%m-%d').encode('ascii')
    return os.fsdecode(raw[:at] + stamp + raw[at:])


def backup_candidates(path):
    # A run that starts just before midnight may name its backup after the
    # next day.
    today = datetime.date.today()
    return [backup_path(path, today),
            backup_path(path, today + datetime.timedelta(days=1))]


def read_text(path):
    try:
        with open(path, 'rb') as stream:
            return display_text(stream.read())
    except (IOError, OSError):
        return ''


def run_program(module, executable, path, change_list, test_mode):
    args = [executable, path, change_list]
    if test_mode:
        args.append('-t')
    rc, out, err = module.run_command(args, encoding=None,
                                      expand_user_and_vars=False)
    # Lines end in LF only: a log line may hold other control characters
    # from the files, which str.splitlines() would take for breaks.
    log = display_text(out).split('\n')
    if log and log[-1] == '':
        log.pop()
    return rc, log, display_text(err).strip()


def failure_message(rc, log, err):
    if rc == 3:
        return ('zeilomat could not write its whole log to standard output '
                '(exit code 3); the run itself may have completed'
                + (': ' + err if err else ''))
    if err:
        return err
    if rc == 1 and log:
        return log[-1]
    return 'zeilomat ended with exit code %d' % rc


def write_change_list(module, changes):
    lines = []
    for change in changes:
        fields = (change['anchor'], change['key'], change['value'] or '')
        lines.append(b'\t'.join(to_bytes(f, errors='surrogate_or_strict')
                                for f in fields) + b'\n')
    handle, path = tempfile.mkstemp(dir=module.tmpdir, suffix='.ini')
    with os.fdopen(handle, 'wb') as stream:
        stream.write(b''.join(lines))
    return path


def after_text_of_copy(module, executable, path, change_list):
    """The text a real run would write, from a run on a private copy."""
    folder = tempfile.mkdtemp(dir=module.tmpdir)
    copy = os.path.join(folder, os.path.basename(path))
    shutil.copyfile(path, copy)
    rc, log, err = run_program(module, executable, copy, change_list, False)
    if rc != 0:
        module.fail_json(msg='a run on a copy of %s failed: %s'
                         % (path, failure_message(rc, log, err)),
                         rc=rc, log=log, backup_file=None, changed=False)
    return read_text(copy)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type='path', required=True),
            changes=dict(type='list', elements='dict', options=dict(
                anchor=dict(type='str', required=True),
                key=dict(type='str', required=True),
                value=dict(type='str', default=''),
            )),
            change_list=dict(type='path'),
            executable=dict(type='str', default='zeilomat'),
        ),
        mutually_exclusive=[('changes', 'change_list')],
        required_one_of=[('changes', 'change_list')],
        supports_check_mode=True,
    )
    params = module.params

    problems = []
    for number, change in enumerate(params['changes'] or [], 1):
        problem = change_problem(change['anchor'], change['key'],
                                 change['value'] or '')
        if problem:
            problems.append('item %d (anchor %r, key %r, value %r): %s'
                            % (number, change['anchor'], change['key'],
                               change['value'], problem))
    if problems:
        module.fail_json(msg='changes that a change list cannot express: '
                         + '; '.join(problems))

    executable = params['executable']
    if '/' not in executable:
        executable = module.get_bin_path(executable, required=True)
    path = absolute_path(params['path'])

    # Without a display the program runs once and reports on standard output.
    os.environ.pop('DISPLAY', None)

    if params['changes'] is not None:
        change_list = write_change_list(module, params['changes'])
    else:
        change_list = absolute_path(params['change_list'])

    before = read_text(path) if module._diff else None
    candidates = backup_candidates(path)
    existed = [os.path.lexists(c) for c in candidates]

    rc, log, err = run_program(module, executable, path, change_list,
                               module.check_mode)
    changed = any(line.startswith(('A: ', 'M: ')) for line in log)

    backup_file = None
    if not module.check_mode:
        for candidate, was_there in zip(candidates, existed):
            if not was_there and os.path.lexists(candidate):
                backup_file = candidate
                break

    if rc != 0:
        module.fail_json(msg=failure_message(rc, log, err), rc=rc, log=log,
                         backup_file=backup_file,
                         changed=backup_file is not None)

    result = dict(changed=changed, log=log, backup_file=backup_file, rc=rc)
    if module._diff:
        if not changed:
            after = before
        elif module.check_mode:
            after = after_text_of_copy(module, executable, path, change_list)
        else:
            after = read_text(path)
        result['diff'] = dict(before=before, after=after,
                              before_header=path, after_header=path)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
