# -*- coding: utf-8 -*-

# Copyright: Zeilomat maintainers
# MIT License (see LICENSE in the collection)

# Ansible module: applies a Zeilomat change list on the managed host by
# running the program installed there, without a window. Whatever it must
# know of a run or of a file it asks the program, which answers with a JSON
# document (zeilomat --json; man zeilomat, "THE RUN'S ACCOUNT"): the module
# holds none of the program's rules itself.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


DOCUMENTATION = r'''
---
module: zeilomat
short_description: Apply a Zeilomat change list to an INI-style file
version_added: 1.1.0
description:
  - Runs C(zeilomat) on the managed host to make an INI-style file hold the
    values of a change list, without a window.
  - Each change names an anchor (the key part of a line of the file, such
    as a section header with its brackets, C([Net]), or any key), a key and
    a value. A missing key is added directly under the anchor; a key
    line with another value is commented out with C(# ) and followed by the
    new line.
  - When anything changed, the program keeps the old file under a dated
    backup name (the date inserted before the last four characters of the
    name, so C(/etc/app/my.ini) becomes C(/etc/app/my_2026-12-15.ini); in
    a folder whose name ends in C(.d) with C(~) after it) and writes the new
    content in its place. Only the first backup of a day is kept. In a
    folder that others may write, the backup may take a numbered name
    (C(my_2026-12-15_01.ini)).
  - Everything the module reports of a run (C(changed), C(backup_file), the
    outcome of each change, C(missing_anchors), the warnings, the diff)
    comes from the program's own account of the run (C(zeilomat --json)),
    never from looking at names or reading the file itself. The module
    reads no file of the host; the program reads each, as a run does,
    under its safety rules.
options:
  path:
    description:
      - The file to change, on the managed host.
      - Run as root (or with a capability that passes over file
        permissions), the program reads it only through links it may
        follow safely (see C(man zeilomat), FILE SAFETY); a file it refuses
        fails the task with the program's message and reason.
      - Exactly one of I(path) and I(paths) is required.
    type: path
  paths:
    description:
      - Files to change with the same changes in one call, in this order,
        each as absolute path or as shell-style pattern (C(*), C(?),
        C([...]) in any part of it).
      - The program expands the patterns (C(zeilomat --json --match)),
        listing each folder through the same safe walk by which it reads a
        file, in byte order of the names; C(*) and C(?) match no leading
        dot, folders do not match the last part, and the program's backups
        never match in any form of their name (dated, numbered, with
        C(~)). A pattern that names no file fails the task before anything
        runs; a file named twice is changed once, at its first place.
      - The files are changed one after the other. A run that fails (a file
        that cannot be read or written) stops the call - the files before
        it keep their changes, that file keeps its old content, and the
        files after it are not tried; the task fails and I(results) and the
        message say which file failed and why, which changed before it and
        which were not tried. A second call, after the fix, completes it,
        since files already changed do not change again.
      - Exactly one of I(path) and I(paths) is required.
    type: list
    elements: path
  changes:
    description:
      - The changes to apply, in this order. They are written to a private
        temporary change list for the run.
      - Fields are written as UTF-8, exactly as given. A field holding a
        TAB, CR, LF or NUL cannot be written into a change list line and is
        refused before anything runs.
      - The program checks the list (C(zeilomat --json --check)) before
        anything runs, and the task fails with each item the program would
        skip or apply otherwise than written (an empty anchor or key, an
        anchor or key that the program could never find, a value that ends
        with a blank), with the program's reason.
      - "Also refused before anything runs is a field that YAML did not read
        as text: C(value: yes) is the boolean true, C(value: 030) the number
        24, C(value:) with nothing null. Put such values in quotes, as in
        C(value: 'yes')."
      - The values reach the managed host's log with the module's
        arguments; set C(no_log) on the task where they are secrets.
      - Exactly one of I(changes) and I(change_list) is required.
    type: list
    elements: dict
    suboptions:
      anchor:
        description:
          - The key part of the line below which the key is searched and
            added, for example C([Net]) (in quotes in YAML).
        type: raw
        required: true
      key:
        description:
          - The key to set.
        type: raw
        required: true
      value:
        description:
          - The value the key must hold, compared byte for byte with the
            text after the line's first C(=), blanks included. When empty, a
            missing key is added as the bare key, without C(=).
          - Text only; write numbers and words such as C(yes) in quotes.
        type: raw
        default: ''
  change_list:
    description:
      - The path of a change list already on the managed host, with one
        change per line (anchor, TAB, key, TAB, value).
      - The program checks it (C(zeilomat --json --check)) before anything
        runs, and the task fails with the numbers of the lines it would skip
        or apply otherwise than written (a line without a TAB, a line with
        a key but nothing after it, fields it could never find, a value
        holding a TAB or followed by blanks). Empty lines and lines starting
        with C(#) pass.
      - Exactly one of I(changes) and I(change_list) is required.
    type: path
  state:
    description:
      - C(present) applies the changes.
      - C(reverted) undoes what the same changes did to each file, as
        C(zeilomat --json --revert) does (C(man zeilomat), UNDO), and keeps
        what anybody changed in the file since. Each file is reverted,
        already as before, has nothing to undo, or is refused with the
        blocks that were changed since (nothing is written to it then); a
        refused file fails the task after every file was tried. A second
        call changes nothing.
    type: str
    choices: [present, reverted]
    default: present
  rollout:
    description:
      - With I(state=reverted), the registered result of the rollout to
        undo (with I(path) or I(paths)). Each file's backup is taken from
        it (its C(backup_file), or C(day_backup_file) when the day's
        backup already existed); a file it names without either was not
        changed and has nothing to undo, and a file it does not name is
        refused.
      - Left out, the program takes its own newest backup of each file, as
        C(zeilomat --revert) finds it.
    type: dict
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
      - Runs the program in its test mode, which writes nothing (also for
        I(state=reverted)).
  diff_mode:
    support: full
    details:
      - The program's account of the run holds the file's text before and
        after (in check mode, what it would write), for files of up to
        1 MiB; a larger file gets no diff, and a warning says so.
  platform:
    platforms: posix
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
notes:
  - The key is searched from the anchor line to the end of the file, past
    the next section header. Under C([Net]), a key C(Port) that is missing
    there but present in a later section is changed in that later section,
    not added under C([Net]).
  - Values are compared byte for byte, blanks included. The line
    C(Language = de) holds the key C(Language) with the value C( de) (the
    blank after C(=) belongs to it); the value C(de) comments that line out
    and adds C(Language =de) below it, and only the value C(' de') leaves it
    as it is.
  - A file keeps its line ends (LF, or CR LF where those are most of its
    breaks).
  - The program's warnings (changes that do nothing or cannot work, a file
    in a folder that other programs read whole) become the task's, naming
    the line of I(change_list) or the item of I(changes) they are about.
  - A change whose anchor the file does not hold does nothing. The module
    lists such anchors in I(missing_anchors) and warns. To make that fail
    the task, register its result (say as C(result)) and add
    C(failed_when) with C(result is failed or result.missing_anchors | length > 0)
    to it; the examples show this.
  - The task fails when the run stops early (a file cannot be read) or the
    file cannot be written, with the program's reason as message and its
    exit code in I(rc); the file then keeps its old content.
  - The change list for I(changes) lives in a folder that the module makes
    in the system's temporary folder (C(TMPDIR), else C(/tmp)), readable by
    the user it runs as only, and removes at the end.
  - Log lines and reasons are German, as the program writes them, and
    shown as the program shows them (control characters escaped).
requirements:
  - zeilomat 1.1.0 or later (with C(--json)) and Python 3 on the managed
    host
author:
  - Zeilomat maintainers (@zeilomat)
'''

EXAMPLES = r'''
- name: Set the inventory client's port and log level
  zeilomat.zeilomat.zeilomat:
    path: /etc/inventory/client.ini
    changes:
      - anchor: '[Net]'
        key: Port
        value: '8443'
      - anchor: '[Log]'
        key: Level
        value: debug
  become: true

- name: Apply a change list that is already on the host
  zeilomat.zeilomat.zeilomat:
    path: /etc/inventory/client.ini
    change_list: /etc/inventory/werte.ini
  register: rollout

- name: Show what the run did
  ansible.builtin.debug:
    var: rollout.log

- name: Set a password without showing it in any log
  zeilomat.zeilomat.zeilomat:
    path: /etc/inventory/client.ini
    changes:
      - anchor: '[Auth]'
        key: Password
        value: "{{ vault_client_password }}"
  no_log: true

- name: Fail when an anchor is missing, instead of only warning
  zeilomat.zeilomat.zeilomat:
    path: /etc/inventory/client.ini
    changes:
      - anchor: '[Proxy]'
        key: Host
        value: proxy.example.org
  register: proxy
  failed_when: proxy is failed or proxy.missing_anchors | length > 0

- name: Set the port in every drop-in file of the client, in one task
  zeilomat.zeilomat.zeilomat:
    paths:
      - /etc/inventory/client.ini
      - /etc/inventory/conf.d/*.ini
    changes:
      - anchor: '[Net]'
        key: Port
        value: '8443'
  become: true
  register: dropins

- name: Show which files changed
  ansible.builtin.debug:
    msg: "{{ dropins.results | selectattr('changed') | map(attribute='path') }}"

- name: Undo the drop-in rollout above, keeping what others changed since
  zeilomat.zeilomat.zeilomat:
    paths:
      - /etc/inventory/client.ini
      - /etc/inventory/conf.d/*.ini
    changes:
      - anchor: '[Net]'
        key: Port
        value: '8443'
    state: reverted
    rollout: "{{ dropins }}"
  become: true

- name: Use a program that is not on the PATH
  zeilomat.zeilomat.zeilomat:
    path: /srv/app/settings.ini
    change_list: /srv/app/werte.ini
    executable: /opt/zeilomat/bin/zeilomat
'''

RETURN = r'''
log:
  description: The program's log, one item per line, as its account holds it.
  returned: when the program ran, with I(path)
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
    - The backup this run made, as the program reports it, or null when it
      made none (nothing changed, check mode, or today's backup already
      existed, since the program keeps the first backup of a day). It may
      be a numbered name such as C(/tmp/client_2026-12-15_01.ini), or end
      in C(~) in a folder whose name ends in C(.d).
  returned: when the program ran, with I(path)
  type: str
  sample: /etc/inventory/client_2026-12-15.ini
day_backup_file:
  description:
    - The day's earlier backup that the run kept instead of making one, or
      null.
  returned: when the program ran, with I(path)
  type: str
  sample: /etc/inventory/client_2026-12-15.ini
rc:
  description: The program's exit code.
  returned: when the program ran, with I(path)
  type: int
  sample: 0
records:
  description:
    - What became of each line of the change list, as the program's
      account says (C(man zeilomat), THE RUN'S ACCOUNT) - C(line),
      C(section), C(key), C(value), C(outcome) (C(added), C(changed),
      C(same), C(no_anchor) or C(skipped)), C(anchor_line) and
      C(key_line).
  returned: when the program ran, with I(path)
  type: list
  elements: dict
missing_anchors:
  description:
    - The anchors of changes that did nothing because the file holds no
      line with them as key part, in the order of the changes, each once.
      A warning names them too.
  returned: success, with I(path)
  type: list
  elements: str
  sample:
    - '[Proxy]'
outcome:
  description:
    - With I(state=reverted), what the revert found, as the program's
      account says - C(reverted), C(already_as_before), C(nothing_to_undo)
      or C(refused).
  returned: with I(state=reverted) and I(path)
  type: str
  sample: reverted
reverted_to:
  description: With I(state=reverted), the backup the file was reverted to.
  returned: with I(state=reverted) and I(path)
  type: str
  sample: /etc/inventory/client_2026-12-15.ini
blocks:
  description:
    - With I(state=reverted), each place the changes edited, as the
      program found it in the file - C(first_line), C(last_line),
      C(outcome) (C(reverted) or C(changed_since)), C(removed) (the lines
      that go) and C(restored) (those that come back).
  returned: with I(state=reverted) and I(path)
  type: list
  elements: dict
results:
  description:
    - With I(paths), one item for each file, in the order of I(paths).
    - With I(state=reverted), each item holds C(outcome), C(reverted_to),
      C(blocks) and C(backup_file) (where the file as it was went) as for
      I(path).
    - C(path) is the file; C(tried) whether the program ran on it;
      C(changed), C(backup_file), C(day_backup_file), C(log), C(rc),
      C(records) and C(missing_anchors) are as for I(path); C(warnings)
      lists the warnings about this file; C(diff) is its diff, in diff
      mode; C(failed) and C(msg) say that and why it failed.
    - The files after a failed one have C(tried) false and nothing else
      but C(changed) false.
  returned: with I(paths)
  type: list
  elements: dict
  sample:
    - path: /etc/inventory/conf.d/a.ini
      tried: true
      changed: true
      backup_file: /etc/inventory/conf.d/a_2026-12-15.ini~
      rc: 0
      log: ['Zeilen in my.ini = 2', 'Zeilen in werte.ini = 1', '',
            'M: Port=8443', '-- Ende --']
      missing_anchors: []
      warnings: []
'''

import json
import os
import shutil
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_bytes, to_text


# A change list line cannot hold these in a field: they end the field or
# the line.
_SEPARATORS = ('\t', '\r', '\n', '\0')


def shown(text):
    """A field of the program's document (bytes that are no UTF-8 as lone
    surrogates) as text to read, each such byte as U+FFFD."""
    return to_bytes(text, errors='surrogate_or_strict').decode('utf-8',
                                                               'replace')


def display(path):
    """A path of the program's document as a message may show it: as
    shown(), with each control character as the program's own messages show
    it (CR and LF as \\r and \\n, the others but TAB, DEL and U+0080 to
    U+009F as \\x and two hex digits), since a path is the bytes a user
    chose, and a terminal obeys control characters."""
    out = []
    for char in shown(path):
        code = ord(char)
        if char == '\r':
            out.append('\\r')
        elif char == '\n':
            out.append('\\n')
        elif (code < 0x20 and char != '\t') or 0x7f <= code <= 0x9f:
            out.append('\\x%02x' % code)
        else:
            out.append(char)
    return ''.join(out)


def ask(module, executable, arguments):
    """(exit code, document) of `zeilomat --json ARGUMENTS`; fails the task
    when the program gives no document."""
    rc, out, err = module.run_command([executable, '--json'] + arguments,
                                      encoding=None,
                                      expand_user_and_vars=False)
    try:
        return rc, json.loads(to_text(out, errors='surrogate_or_strict'))
    except ValueError:
        module.fail_json(
            rc=rc, msg='zeilomat gave no account (exit code %d): %s'
            % (rc, to_text(err, errors='surrogate_then_replace').strip()))


def not_text(name, field):
    """Why YAML's reading of a field is not the text written, or None."""
    if isinstance(field, str):
        return None
    if isinstance(field, bool):
        made = ('the boolean %s (YAML reads unquoted yes, no, true, false, '
                'on and off so)' % field)
    elif isinstance(field, (int, float)):
        made = ('the number %r (YAML reads unquoted numbers so, 030 as the '
                'octal 24, 1.10 as 1.1)' % field)
    elif field is None:
        made = 'null (YAML reads an empty field or ~ so)'
    else:
        made = ('a %s (YAML reads [Net] without quotes as a list)'
                % type(field).__name__)
    return ('YAML made the %s %s, not the text written: put it in quotes, '
            "as in %s: '...'" % (name, made, name))


def item_problem(change):
    """Why an item of `changes` cannot be written into a change list line
    as it is meant, or None."""
    for name in ('anchor', 'key', 'value'):
        problem = not_text(name, change[name])
        if problem:
            return problem
    for name in ('anchor', 'key', 'value'):
        if any(char in change[name] for char in _SEPARATORS):
            return ('the %s holds a TAB, CR, LF or NUL, which a change list '
                    'line cannot hold' % name)
    return None


class Source(object):
    """The change list of a call: the path the program reads, and where a
    problem or warning about one of its lines points the user."""

    def __init__(self, module, folder):
        self.changes = module.params['changes']
        # The items that cannot be written, each as an empty line, so that
        # the others keep their numbers.
        self.problems = []
        if self.changes is None:
            self.path = os.path.abspath(module.params['change_list'])
            return
        self.path = os.path.join(folder, 'werte.ini')
        handle = os.open(self.path, os.O_WRONLY | os.O_CREAT | os.O_EXCL
                         | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
        with os.fdopen(handle, 'wb') as stream:
            for number, change in enumerate(self.changes, 1):
                problem = item_problem(change)
                if problem:
                    self.problems.append((number, problem))
                    stream.write(b'\n')
                    continue
                stream.write(b'\t'.join(
                    to_bytes(change[name], errors='surrogate_or_strict')
                    for name in ('anchor', 'key', 'value')) + b'\n')

    def place(self, line):
        if self.changes is None:
            return '%s:%d' % (self.path, line)
        return 'changes item %d' % line

    def check(self, module, executable):
        """Fails the task on items that cannot be written and on lines the
        program would skip or apply otherwise than written, before
        anything runs."""
        rc, document = ask(module, executable, ['--check', self.path])
        if document['failure']:
            module.fail_json(rc=rc, msg=failure_message(document['failure']))
        problems = sorted(self.problems + [
            (problem['line'], problem['text'])
            for problem in document['problems']])
        if problems:
            module.fail_json(
                msg='%s that the program would skip or apply otherwise than '
                'written: ' % ('changes' if self.changes is not None
                               else 'change list lines') + '; '.join(
                    '%s: %s' % (self.place(line), why)
                    for line, why in problems))


def failure_message(failure):
    return '%s: %s' % (display(failure['path']), failure['reason'])


def targets(module, executable):
    """The files of the call, each once, in order; with `paths`, as the
    program matches the patterns."""
    if module.params['path'] is not None:
        return [os.path.abspath(module.params['path'])]
    patterns = module.params['paths']
    for pattern in patterns:
        if not pattern.startswith('/'):
            module.fail_json(msg='paths: %r is not an absolute path' % pattern)
    rc, document = ask(module, executable, ['--match'] + patterns)
    found = []
    seen = set()
    for match in document['matches']:
        if match['failure']:
            module.fail_json(rc=rc, msg='paths: %s: %s' % (
                display(match['pattern']), failure_message(match['failure'])))
        if not match['paths']:
            module.fail_json(msg='paths: %s names no file'
                             % display(match['pattern']))
        for path in match['paths']:
            if path not in seen:
                seen.add(path)
                found.append(path)
    return found


def add_diff(module, result, document):
    """In diff mode, the texts before and after of the program's account
    as the result's diff, or a warning that it left them out."""
    if not module._diff:
        return
    path = result['path']
    if document.get('diff_omitted'):
        result['warnings'].append('%s: no diff, the file is larger than 1 MiB'
                                  % display(path))
    else:
        result['diff'] = dict(before=shown(document['before']),
                              after=shown(document['after']),
                              before_header=display(path),
                              after_header=display(path))


def finished(module, result, rc, document):
    """`result` once the program ended: failed where its exit code says so,
    else with its diff."""
    if rc != 0:
        result.update(failed=True, msg='zeilomat ended with exit code %d'
                      % rc)
        return result
    add_diff(module, result, document)
    return result


def file_result(module, source, path, rc, document):
    """The result of the run on `path`, from the program's account."""
    warnings = ['%s: %s' % (display(path), warning['text'])
                for warning in document['warnings']]
    missing = []
    records = []
    for record in document['records']:
        for warning in record['warnings']:
            warnings.append('%s: %s' % (source.place(record['line']),
                                        warning['text']))
        if record['outcome'] == 'no_anchor' and \
                shown(record['section']) not in missing:
            missing.append(shown(record['section']))
        records.append(dict(
            (name, shown(record[name]) if name in ('section', 'key', 'value')
             else record[name])
            for name in ('line', 'section', 'key', 'value', 'outcome',
                         'anchor_line', 'key_line')))
    backup, day_backup = document['backup'], document['day_backup']
    result = dict(path=path, tried=True, rc=rc, log=document['log'],
                  changed=document['written'] or (module.check_mode
                                                  and document['changed']),
                  backup_file=backup, day_backup_file=day_backup,
                  records=records, missing_anchors=missing, warnings=warnings)
    if document['failure']:
        result.update(failed=True, msg=failure_message(document['failure']))
        return result
    return finished(module, result, rc, document)


def rollout_backups(module):
    """Each file's backup by the registered rollout result, or None (the
    program finds them): a file's path, or None for the one file of a
    rollout with `path`, to its backup path (None when that file was not
    changed)."""
    rollout = module.params['rollout']
    if rollout is None:
        return None
    items = rollout.get('results')
    if items is None:
        items = [dict(rollout, path=None)]
    backups = {}
    for item in items:
        if not item.get('tried', True):
            continue
        if 'path' not in item:
            module.fail_json(msg='rollout: an item of its results names no '
                             'path; register the rollout as one call with '
                             'paths, not as a loop')
        backups[item['path']] = (item.get('backup_file')
                                 or item.get('day_backup_file'))
    return backups


def revert_result(module, path, rc, document):
    """The result of the revert of `path`, from the program's account."""
    blocks = [dict(first_line=block['first_line'],
                   last_line=block['last_line'], outcome=block['outcome'],
                   removed=[shown(line) for line in block['removed']],
                   restored=[shown(line) for line in block['restored']])
              for block in document['blocks']]
    result = dict(path=path, tried=True, rc=rc, log=document['log'],
                  outcome=document['outcome'],
                  changed=document['written'] or (module.check_mode
                                                  and document['changed']),
                  backup_file=document['backup'],
                  reverted_to=document['reverted_to'], blocks=blocks,
                  warnings=[])
    if document['failure']:
        result.update(failed=True, msg=failure_message(document['failure']))
        changed = [block for block in blocks
                   if block['outcome'] == 'changed_since']
        if changed:
            result['msg'] += ' (changed since: %s)' % ', '.join(
                'lines %d-%d' % (block['first_line'], block['last_line'])
                for block in changed)
        return result
    return finished(module, result, rc, document)


def revert_all(module, executable, source):
    """The program's reverts of the call's files, every one of them: a
    refused revert writes nothing, so it stops no other."""
    backups = rollout_backups(module)
    results = []
    for path in targets(module, executable):
        arguments = (['--diff'] if module._diff else []) + ['--revert']
        if module.check_mode:
            arguments.append('-t')
        arguments += [path, source.path]
        if backups is not None:
            key = None if module.params['path'] is not None else path
            if key not in backups:
                results.append(dict(
                    path=path, tried=False, changed=False, outcome='refused',
                    failed=True, msg='%s: the rollout result names no run '
                    'on this file' % display(path)))
                continue
            if backups[key] is None:
                results.append(dict(path=path, tried=False, changed=False,
                                    outcome='nothing_to_undo', blocks=[]))
                continue
            arguments.append(backups[key])
        rc, document = ask(module, executable, arguments)
        results.append(revert_result(module, path, rc, document))
    return results


def apply_all(module, folder):
    """The program's runs on the call's files in turn, until one fails:
    each file's result, with `tried` false for those after a failure."""
    executable = module.params['executable']
    if '/' not in executable:
        executable = module.get_bin_path(executable, required=True)
    source = Source(module, folder)
    source.check(module, executable)
    if module.params['state'] == 'reverted':
        return revert_all(module, executable, source)
    results = []
    failed = False
    for path in targets(module, executable):
        if failed:
            results.append(dict(path=path, tried=False, changed=False))
            continue
        arguments = (['--diff'] if module._diff else []) + [path, source.path]
        if module.check_mode:
            arguments.append('-t')
        rc, document = ask(module, executable, arguments)
        results.append(file_result(module, source, path, rc, document))
        failed = results[-1].get('failed', False)
    return results


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type='path'),
            paths=dict(type='list', elements='path'),
            # Raw, so that a value YAML read as something else than text
            # is seen as such and refused, not turned into "True" or "24".
            changes=dict(type='list', elements='dict', options=dict(
                anchor=dict(type='raw', required=True),
                key=dict(type='raw', required=True, no_log=False),
                value=dict(type='raw', default=''),
            )),
            change_list=dict(type='path'),
            state=dict(type='str', default='present',
                       choices=['present', 'reverted']),
            rollout=dict(type='dict'),
            executable=dict(type='str', default='zeilomat'),
        ),
        mutually_exclusive=[('changes', 'change_list'), ('path', 'paths')],
        required_one_of=[('changes', 'change_list'), ('path', 'paths')],
        supports_check_mode=True,
    )
    if module.params['paths'] is not None and not module.params['paths']:
        module.fail_json(msg='paths is empty')
    if module.params['rollout'] is not None and \
            module.params['state'] != 'reverted':
        module.fail_json(msg='rollout is for state=reverted only')

    # A folder of the user the module runs as, whoever logged in: the
    # program refuses, as root, files in another user's folder.
    folder = tempfile.mkdtemp(prefix='zeilomat-')
    try:
        results = apply_all(module, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    for result in results:
        for warning in result.pop('warnings', []):
            module.warn(warning)
    failure = next((result for result in results if result.get('failed')),
                   None)
    if module.params['path'] is not None:
        result = results[0]
        del result['path'], result['tried']
        if result.pop('failed', False):
            module.fail_json(**result)
        module.exit_json(**result)
    outcome = dict(changed=any(result['changed'] for result in results),
                   results=results)
    if module._diff:
        outcome['diff'] = [result['diff'] for result in results
                           if 'diff' in result]
    if failure and module.params['state'] == 'reverted':
        module.fail_json(msg='not reverted: %s' % '; '.join(
            result['msg'] for result in results if result.get('failed')),
            **outcome)
    if failure:
        done = [display(result['path']) for result in results
                if result['changed']]
        left = [display(result['path']) for result in results
                if not result['tried']]
        module.fail_json(
            msg='%s (changed before it: %s; not tried: %s)'
            % (failure['msg'], ', '.join(done) or 'none',
               ', '.join(left) or 'none'), **outcome)
    module.exit_json(**outcome)


if __name__ == '__main__':
    main()
