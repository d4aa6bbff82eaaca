# -*- coding: utf-8 -*-

# Copyright: Zeilomat maintainers
# MIT License (see LICENSE in the collection)

# Ansible module: applies a Zeilomat change list on the managed host by
# running the program installed there, without a window.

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
    path, so C(/etc/app/my.ini) becomes C(/etc/app/my_2026-12-15.ini)) and
    writes the new content in its place. Only the first backup of a day is
    kept. In a folder that others may write (its group or everybody, as
    C(/tmp)), a name already taken counts as that backup only when the
    program marked it as its own (as root); otherwise the backup takes the
    first free name of C(my_2026-12-15_01.ini) to C(my_2026-12-15_99.ini).
    In a folder whose name ends in C(.d), read whole by the programs that
    use it, the backup's name ends in C(~) (C(conf.d/a_2026-12-15.ini~)),
    which they skip; a backup of the day there without it, made by an
    earlier version, still counts as that day's. A name that a number or
    the C(~) would make longer than 255 bytes is cut short before the
    date, as the program's manual says.
  - The module reads the file once, into a private temporary folder of the
    user it runs as (root after C(become)), to find the anchors and, with
    C(--diff), the text before and after; it never reads the file again by
    its path.
options:
  path:
    description:
      - The file to change, on the managed host. It must exist and be a
        regular file of at most 64 MiB.
      - Run as root (or with a capability that passes over file
        permissions), the module reads it only through links that the
        program itself follows (a link or folder of another user must lead
        to an entry of that user; in a folder that others may write, no
        link at all, and no file with further hard links). A file it
        cannot read that way fails the task before anything runs, with the
        program's message
        C(Datei <path> kann nicht geöffnet werden) and the reason.
      - Exactly one of I(path) and I(paths) is required.
    type: path
  paths:
    description:
      - Files to change with the same changes in one call, in this order,
        each as absolute path or as shell-style pattern (C(*), C(?),
        C([...]) in any part of it). Each file goes through exactly the
        checks and safety rules of I(path).
      - The module expands a pattern itself, listing each folder through
        the same safe walk by which it reads a file, in byte order of the
        names. As the shell does, C(*) and C(?) match no leading dot.
        Folders do not match the last part of a pattern, and the program's
        backups do not match it either, in any of their forms
        (C(a_2026-12-15.ini), C(a_2026-12-15_01.ini),
        C(a_2026-12-15.ini~) and names cut short, beside C(a.ini)), so that a pattern such as C(/etc/app/conf.d/*.ini) does
        not change the backups of earlier runs. A pattern that names no
        file fails the task before anything runs; a file named twice is
        changed once, at its first place.
      - Every file is read and checked before the first run. When one
        cannot be read (missing, not a regular file, refused by the safe
        walk) the task fails and nothing runs, and I(results) says which
        and why.
      - A run that fails (a file that cannot be written, say) stops the
        call - the files before it keep their changes, that file keeps its
        old content, and the files after it are not tried; the task fails
        and I(results) and the message say which file failed and why,
        which changed before it and which were not tried. A failure is
        mostly one that the next files share (a full disk, a read-only
        file system, a wrong program); stopping leaves a known state that
        a second call, after the fix, completes, since files already
        changed do not change again.
      - Exactly one of I(path) and I(paths) is required.
    type: list
    elements: path
  changes:
    description:
      - The changes to apply, in this order. They are written to a private
        temporary change list for the run.
      - Fields are written as UTF-8, exactly as given.
      - Refused before anything runs, because a change list cannot express
        them or the program could never find them - an empty I(anchor) or
        I(key); a field holding a TAB, CR, LF or NUL; an I(anchor) or
        I(key) that starts or ends with a blank or a control character or
        holds C(#) or C(=) (the key part of a line ends before them); a
        I(value) that ends with a blank or a control character.
      - "Also refused before anything runs is a field that YAML did not read
        as text: C(value: yes) is the boolean true, C(value: 030) the number
        24, C(value:) with nothing null. Put such values in quotes, as in
        C(value: 'yes')."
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
      - The path of a change list already on the managed host (at most
        64 MiB), with one change per line (anchor, TAB, key, TAB, value).
        It is read once, like I(path), and the program reads that copy.
      - It is checked line by line as I(changes) are, before anything runs,
        and refused with the numbers of its lines that the program would
        skip or apply otherwise than written - a line without a TAB (blanks
        written instead), a line with an anchor and a key but nothing after
        the key (the program would make the key bare, blanking a value it
        has; end the line with a TAB when that is meant), fields that the
        program could never find or a value holding a TAB, a NUL byte.
        Empty lines and lines starting with C(#) pass.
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
      - The text before is the module's private copy of the file; the text
        after comes from running the program on a second private copy, so
        the diff shows exactly what the run wrote (or, in check mode, would
        write) to the content read. These runs on copies come before the
        real ones; one that fails fails the task with nothing written.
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
  - The written file keeps the line end most of its lines have, LF or CR
    LF (a tie, and a file with a UTF-8 byte-order mark but no break, get
    CR LF; a file without any break gets LF), after every line. When a
    file that changes had lines ending otherwise (or a last line without a
    break), a warning says so; those lines show as changed in its diff.
  - The program's warnings (changes that do nothing or cannot work, a file
    in a folder that other programs read whole) become the task's, naming
    the line of I(change_list) or the item of I(changes) they are about.
  - A change whose anchor the file does not hold does nothing, and the
    program logs nothing about it. The module lists such anchors in
    I(missing_anchors) and warns. To make that fail the task, register its
    result (say as C(result)) and add
    C(failed_when) with C(result is failed or result.missing_anchors | length > 0)
    to it; the examples show this.
  - The task fails when the run stops early (a file cannot be read) or the
    file cannot be written, with the program's reason (the last line of
    its standard error) as message and its exit code in I(rc); the file
    then keeps its old content.
  - Temporary files (the change list for I(changes), the copies of the
    file) live in a folder that the module makes in the system's temporary
    folder (C(TMPDIR), else C(/tmp)), readable by the user it runs as only,
    and removes at the end; never in Ansible's task folder, which belongs
    to the login user, not to the user after C(become).
  - Log lines are German, as the program writes them.
requirements:
  - zeilomat and Python 3 on the managed host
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

# One task per file, each with Ansible's cost of a task; and fileglob
# looks on the controller, so this suits files the controller has too.
- name: The same with a loop, one task per file (much slower)
  zeilomat.zeilomat.zeilomat:
    path: "{{ item }}"
    changes:
      - anchor: '[Net]'
        key: Port
        value: '8443'
  loop: "{{ query('ansible.builtin.fileglob', '/etc/inventory/conf.d/*.ini') }}"
  become: true

- name: Use a program that is not on the PATH
  zeilomat.zeilomat.zeilomat:
    path: /srv/app/settings.ini
    change_list: /srv/app/werte.ini
    executable: /opt/zeilomat/bin/zeilomat
'''

RETURN = r'''
log:
  description: The program's log, one item per line (UTF-8).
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
    - The backup this run made, or null when it made none (nothing changed,
      check mode, or today's backup already existed, since the program
      keeps the first backup of a day). In a folder that others may write,
      it may be a numbered name such as C(/tmp/client_2026-12-15_01.ini);
      in a folder whose name ends in C(.d) it ends in C(~).
  returned: when the program ran, with I(path)
  type: str
  sample: /etc/inventory/client_2026-12-15.ini
rc:
  description: The program's exit code.
  returned: when the program ran, with I(path)
  type: int
  sample: 0
missing_anchors:
  description:
    - The anchors of changes that did nothing because neither the file nor
      a line added by an earlier change holds them as a key part, in the
      order of the changes, each once. A warning names them too.
  returned: success, with I(path)
  type: list
  elements: str
  sample:
    - '[Proxy]'
results:
  description:
    - With I(paths), one item for each file, in the order of I(paths).
    - C(path) is the file; C(tried) whether the program ran on it;
      C(changed), C(backup_file), C(log), C(rc) and C(missing_anchors) are
      as for I(path); C(warnings) lists the warnings about this file;
      C(diff) is its diff, in diff mode; C(failed) and C(msg) say that and
      why it failed (or was not read).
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
    - path: /etc/inventory/conf.d/b.ini
      tried: true
      changed: false
      backup_file: null
      rc: 0
      log: ['Zeilen in my.ini = 2', 'Zeilen in werte.ini = 1', '',
            '-- Ende --']
      missing_anchors: []
      warnings: []
'''

import codecs
import collections
import datetime
import fnmatch
import os
import re
import shutil
import stat
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_bytes


# The program trims these bytes from both ends of a change list line and of
# a line's key part: the blank and every control character, TAB included.
_TRIMMED = bytes(range(0x21))
_BREAKS = ('\t', '\r', '\n', '\0')
# The most the module reads of the file or of a change list.
_READ_LIMIT = 64 * 1024 * 1024
# As many links as the kernel follows on one path.
_LINK_LIMIT = 40
# The capabilities that pass over file permissions or ownership (CHOWN,
# DAC_OVERRIDE, DAC_READ_SEARCH, FOWNER): a process with any of them walks
# as root does, as the program does.
_OVERRIDING_CAPABILITIES = 0xF


def _display_text_errors(error):
    # The program reads bytes that are not UTF-8 as Windows-1252; the five
    # bytes that code page leaves undefined keep their code.
    part = error.object[error.start:error.end]
    return (''.join(bytes([b]).decode('cp1252', 'ignore') or chr(b)
                    for b in part), error.end)


codecs.register_error('zeilomat_display_text', _display_text_errors)


def display_text(data):
    return data.decode('utf-8', 'zeilomat_display_text')


def open_message(path):
    return 'Datei %s kann nicht ge\u00f6ffnet werden' % path


def trimmed(char):
    return ord(char) < 0x21


def change_problem(anchor, key, value):
    """Why a change list cannot hold this change or the program could never
    find it, or None."""
    if not anchor:
        return 'the anchor is empty'
    if not key:
        return 'the key is empty'
    for name, field in (('anchor', anchor), ('key', key), ('value', value)):
        for char in _BREAKS:
            if char in field:
                return 'the %s holds %r' % (name, char)
    for name, field in (('anchor', anchor), ('key', key)):
        if trimmed(field[0]) or trimmed(field[-1]):
            return ('the %s %s with %r, which the key part of a line never '
                    'does' % (name, 'starts' if trimmed(field[0]) else 'ends',
                              field[0] if trimmed(field[0]) else field[-1]))
        for char in '#=':
            if char in field:
                return ('the %s holds %r, before which the key part of a '
                        'line ends' % (name, char))
    if value and trimmed(value[-1]):
        return ('the value ends with %r, which the program trims from the '
                'end of a change list line' % value[-1])
    return None


# Reading a file once, safely ---------------------------------------------

class Refused(Exception):
    """The file cannot be read the way the program would open it; the
    argument, when given, says why."""


NOT_REGULAR = 'not a regular file'
TOO_LARGE = 'larger than 64 MiB'
WALK_REFUSED = ('a link or folder of another user on the path leads to an '
                'entry not theirs, or the path holds more than 40 links or a '
                'part that is not a folder')
SHARED_REFUSED = ('a link, or a file with further names, in a folder that '
                  'another user may write')


class Unlisted(Exception):
    """A folder of a pattern cannot be listed; the argument says which and
    why."""


def reason_of(error):
    """Why the module did not read a file or list a folder."""
    if isinstance(error, Refused):
        return error.args[0] if error.args else WALK_REFUSED
    return error.strerror or str(error)


def refusal_message(path, error):
    """The task's message for a file the module does not read: the
    program's open message and why."""
    return '%s: %s' % (open_message(path), reason_of(error))


def _names(raw):
    return [name for name in raw.split(b'/') if name]


def _open_root():
    return os.open(b'/', os.O_PATH | os.O_DIRECTORY | os.O_CLOEXEC)


def privileged():
    """Whether the safe rule holds for this process, as for the program:
    root, or any capability that passes over permissions. A process that
    cannot tell walks safely."""
    if os.geteuid() == 0:
        return True
    try:
        with open('/proc/self/status', 'rb') as status:
            for line in status:
                if line.startswith(b'CapEff:'):
                    return bool(int(line.split()[1], 16)
                                & _OVERRIDING_CAPABILITIES)
    except (OSError, ValueError, IndexError):
        pass
    return True


def others_may_write(folder, owner):
    """Whether somebody other than `owner` may make, remove or rename names
    in the folder of status `folder`: its group or everybody may write it,
    or it belongs to a user other than `owner` and root. There, who owns a
    name does not tell who put it there."""
    return (bool(folder.st_mode & (stat.S_IWGRP | stat.S_IWOTH))
            or folder.st_uid not in (owner, 0))


def walk(raw, safe):
    """(O_PATH descriptor, status) of the entry the absolute path `raw`
    names after its links, walked one name at a time without following a
    link by name. Under the safe rule (privileged()), as the program
    refuses them: a step from a folder or link of a user other than root to
    an entry of anybody else; any link in a folder that others may write
    (others_may_write), whoever owns it; and a file there with further
    names."""
    if not raw.startswith(b'/') or raw.endswith(b'/'):
        raise Refused()
    current = _open_root()
    try:
        folder = os.fstat(current)
        origin = folder.st_uid
        names = collections.deque(_names(raw))
        links = 0
        while names:
            name = names.popleft()
            entry = os.open(name, os.O_PATH | os.O_NOFOLLOW | os.O_CLOEXEC,
                            dir_fd=current)
            try:
                status = os.fstat(entry)
                if safe and origin not in (0, status.st_uid):
                    raise Refused()
                if safe and others_may_write(folder, status.st_uid) and (
                        stat.S_ISLNK(status.st_mode)
                        or (not names and not stat.S_ISDIR(status.st_mode)
                            and status.st_nlink > 1)):
                    raise Refused(SHARED_REFUSED)
                if stat.S_ISLNK(status.st_mode):
                    target = os.readlink(b'', dir_fd=entry)
                    links += 1
                    if links > _LINK_LIMIT or not target:
                        raise Refused()
                    names.extendleft(reversed(_names(target)))
                    origin = status.st_uid
                    if target.startswith(b'/'):
                        top = _open_root()
                        os.close(current)
                        current = top
                        folder = os.fstat(current)
                        if safe and origin not in (0, folder.st_uid):
                            raise Refused()
                        origin = folder.st_uid
                    if not names:
                        raise Refused()
                    continue
                if not names:
                    found, entry = entry, None
                    return found, status
                if not stat.S_ISDIR(status.st_mode):
                    raise Refused()
                os.close(current)
                current, entry = entry, None
                folder = status
                origin = status.st_uid
            finally:
                if entry is not None:
                    os.close(entry)
    finally:
        os.close(current)
    raise Refused()


def read_once(path):
    """The bytes of the regular file `path` names, read as the program
    opens it: never blocking, never through a link root must not follow,
    at most _READ_LIMIT bytes. Raises Refused (or OSError)."""
    entry, status = walk(os.fsencode(path), privileged())
    try:
        if not stat.S_ISREG(status.st_mode):
            raise Refused(NOT_REGULAR)
        # Opened through the walked entry, not its name again: nobody can
        # swap the name for something else in between.
        handle = os.open('/proc/self/fd/%d' % entry, os.O_RDONLY
                         | os.O_NOCTTY | os.O_NONBLOCK | os.O_CLOEXEC)
    finally:
        os.close(entry)
    with os.fdopen(handle, 'rb') as stream:
        data = stream.read(_READ_LIMIT + 1)
    if len(data) > _READ_LIMIT:
        raise Refused(TOO_LARGE)
    return data


# What the program does with the text, as far as anchors go ------------------

def lines_of(data):
    # A NUL ends the text; CR, LF and CR LF end a line. Empty lines have no
    # key part, so they are left out.
    return (match.group() for match in
            re.finditer(rb'[^\r\n]+', data.split(b'\0', 1)[0]))


def key_part(line):
    part = line.strip(_TRIMMED)
    part = part.split(b'#', 1)[0].rstrip(_TRIMMED)
    return part.split(b'=', 1)[0].rstrip(_TRIMMED)


def parse_change_list(data):
    """(anchor, key, value) of each change the program applies."""
    changes = []
    for line in lines_of(data):
        fields = line.strip(_TRIMMED).split(b'\t', 2)
        if len(fields) < 2:
            continue
        anchor, key, value = (fields + [b''])[:3]
        if anchor and key:
            changes.append((anchor, key, value))
    return changes


def missing_anchors(data, changes):
    """The anchors that neither the text nor an earlier change's line holds
    as a key part, each once, in order. Changing a key never removes a key
    part (the new line has it), so the key parts only grow."""
    wanted = set(anchor for anchor, key, value in changes)
    present = set(key_part(line) for line in lines_of(data)
                  if key_part(line) in wanted)
    missing = []
    for anchor, key, value in changes:
        if anchor in present:
            present.add(key_part(key + b'=' + value if value else key))
        elif anchor not in missing:
            missing.append(anchor)
    return missing


# Checking a change list before any run ------------------------------------

_BOM = b'\xef\xbb\xbf'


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


def refuse_changes(module, changes):
    problems = []
    for number, change in enumerate(changes or [], 1):
        problem = None
        for name in ('anchor', 'key', 'value'):
            problem = problem or not_text(name, change[name])
        if not problem:
            problem = change_problem(change['anchor'], change['key'],
                                     change['value'])
        if problem:
            problems.append('item %d (anchor %r, key %r, value %r): %s'
                            % (number, change['anchor'], change['key'],
                               change['value'], problem))
    if problems:
        module.fail_json(msg='changes that the program cannot apply: '
                         + '; '.join(problems))


def change_list_problems(data):
    """(line number, why) for each line of a change list that the program
    would skip, or apply otherwise than its writer most likely meant, in
    the order of the lines."""
    nul = data.find(b'\0')
    if nul >= 0:
        line = len(re.findall(rb'\r\n|\r|\n', data[:nul])) + 1
        return [(line, 'holds a NUL byte (at offset %d), which no text '
                       'holds' % nul)]
    if data.startswith(_BOM):
        data = data[len(_BOM):]
    problems = []
    for number, line in enumerate(re.split(rb'\r\n|\r|\n', data), 1):
        text = line.strip(_TRIMMED)
        if not text:
            continue
        if b'\t' not in text:
            # A line without a TAB is skipped by the program; one that
            # starts with "#" is taken for a comment.
            if not text.startswith(b'#'):
                problems.append((number, 'holds no TAB between anchor, key '
                                         'and value (blanks instead?): the '
                                         'program would skip it'))
            continue
        fields = [display_text(field) for field in text.split(b'\t', 2)]
        if len(fields) == 2 and line.count(b'\t') < 2:
            problems.append((number, 'holds an anchor and a key but no TAB '
                                     'and value after the key: the program '
                                     'would set %r to nothing, blanking any '
                                     'value it has (end the line with a TAB '
                                     'to mean that)' % fields[1]))
            continue
        anchor, key, value = (fields + [''])[:3]
        problem = change_problem(anchor, key, value)
        if problem:
            problems.append((number, problem))
    return problems


def refuse_change_list(module, path, data):
    problems = change_list_problems(data)
    if problems:
        module.fail_json(msg='change list lines that the program would skip '
                         'or apply otherwise than written: ' + '; '.join(
                             '%s:%d: %s' % (path, number, why)
                             for number, why in problems))


# Patterns in paths ----------------------------------------------------------

_MAGIC = re.compile(r'[*?[]')
# A backup name: the day's name (the date before the last four bytes), a
# number after the date, and "~" at the end in a folder read whole; a name
# cut short to fit ends its first part in "-" and eight hex digits.
_BACKUP_NAME = re.compile(
    rb'\A(.*)_([0-9]{4}-[0-9]{2}-[0-9]{2})(?:_(0[1-9]|[1-9][0-9]))?'
    rb'(.{4})~?\Z', re.S)
_CUT_MARK = re.compile(rb'-[0-9a-f]{8}\Z')


def _folder_entries(folder):
    """(name, is a folder) of each entry of `folder`, reached by the safe
    walk and listed through its descriptor, never by name."""
    entry, status = walk(os.fsencode(folder), privileged())
    try:
        if not stat.S_ISDIR(status.st_mode):
            raise OSError(20, os.strerror(20))
        handle = os.open('/proc/self/fd/%d' % entry, os.O_RDONLY
                         | os.O_DIRECTORY | os.O_CLOEXEC)
    finally:
        os.close(entry)
    try:
        entries = []
        for item in os.scandir(handle):
            try:
                is_folder = item.is_dir()
            except OSError:
                is_folder = False
            entries.append((item.name, is_folder))
        return entries
    finally:
        os.close(handle)


def _backups_of_others(names):
    """The names among `names` that are backups of another of them, in any
    form the program gives them (numbered, with "~", cut short): the
    program's backups lie beside their files and match their patterns."""
    present = set(os.fsencode(name) for name in names)
    long_names = [raw for raw in present if len(raw) > 200]
    backups = set()
    for name in names:
        raw = os.fsencode(name)
        match = _BACKUP_NAME.match(raw)
        if not match:
            continue
        stem, date, number, end = match.group(1, 2, 3, 4)
        if stem + end in present:
            backups.add(name)
        elif _CUT_MARK.search(stem) and any(
                raw in candidates(backup_path(os.fsdecode(other), date))
                for other in long_names):
            backups.add(name)
    return backups


def expand(pattern):
    """The files a shell-style pattern names, in byte order; a path without
    a pattern as it is. Raises Unlisted for a folder the safe walk does
    not list."""
    if not _MAGIC.search(pattern):
        return [pattern]
    parts = [part for part in pattern.split('/') if part]
    found = []

    def descend(folder, rest):
        if not rest:
            found.append(folder)
            return
        part, rest = rest[0], rest[1:]
        if not _MAGIC.search(part):
            descend(folder.rstrip('/') + '/' + part, rest)
            return
        try:
            entries = _folder_entries(folder)
        except (Refused, OSError) as error:
            raise Unlisted('the folder %s cannot be listed: %s'
                           % (folder, reason_of(error)))
        skipped = _backups_of_others([entry[0] for entry in entries])
        for name, is_folder in sorted(entries,
                                      key=lambda e: os.fsencode(e[0])):
            # As the shell: "*" and "?" do not match a leading dot.
            if name.startswith('.') and not part.startswith('.'):
                continue
            if not fnmatch.fnmatchcase(name, part) or name in skipped:
                continue
            if rest and not is_folder or not rest and is_folder:
                continue
            descend(folder.rstrip('/') + '/' + name, rest)

    descend('/', parts)
    return found


def resolve_paths(module, patterns):
    """The absolute paths the items of `paths` name, each once, in the
    order given; fails the task on a pattern that names nothing."""
    result = []
    for pattern in patterns:
        if not pattern.startswith('/'):
            module.fail_json(msg='paths: %r is not an absolute path' % pattern)
        try:
            matches = expand(absolute_path(pattern))
        except Unlisted as error:
            module.fail_json(msg='paths: %r: %s' % (pattern, error.args[0]))
        if not matches:
            module.fail_json(msg='paths: %r names no file' % pattern)
        for path in matches:
            if path not in result:
                result.append(path)
    return result


# Running the program ------------------------------------------------------

def absolute_path(path):
    # The program names the backup after the absolute path it makes of the
    # argument; passing it the same absolute path lets us name it too.
    result = os.path.abspath(path)
    return '/' + result.lstrip('/')


def backup_path(path, date):
    """The day's backup name of `path` (bytes) on `date` (a date, or its
    text yyyy-mm-dd as bytes)."""
    raw = os.fsencode(path)
    at = max(len(raw) - 4, 0)
    if isinstance(date, bytes):
        stamp = b'_' + date
    else:
        stamp = date.strftime('_%Y-%m-%d').encode('ascii')
    return raw[:at] + stamp + raw[at:]


def _numbered(name, number, read_whole):
    at = max(len(name) - 4, 0)
    if number:
        name = name[:at] + b'_%02d' % number + name[at:]
    return name + b'~' if read_whole else name


def _fnv(name):
    value = 2166136261
    for byte in name:
        value = ((value ^ byte) * 16777619) & 0xffffffff
    return value


def backup_name_of(day_name, number, read_whole):
    """The backup name `number` of the day's name (bytes) as the program
    makes it (files/backup_names.h): the number after the date, "~" in a
    folder read whole, and the first part cut short where the name would
    pass 255 bytes."""
    name = _numbered(day_name, number, read_whole)
    if len(name) <= 255 or len(day_name) > 255:
        return name
    date_at = max(len(day_name) - 15, 0)
    mark = b'-%08x' % _fnv(day_name)
    keep = max(date_at - (len(name) - 255 + len(mark)), 0)
    while keep > 0 and day_name[keep] & 0xC0 == 0x80:
        keep -= 1
    return _numbered(day_name[:keep] + mark + day_name[date_at:], number,
                     read_whole)


def candidates(day_name):
    """Every name a backup of the day's name (bytes) may have."""
    return set(backup_name_of(day_name, number, read_whole)
               for number in range(100) for read_whole in (False, True))


def backup_candidates(path):
    """The paths a backup of `path` made now may have, the day's backup
    of a folder read whole without "~" (made before the program added it)
    included: the folder as given, then the name."""
    # A run that starts just before midnight may name its backup after the
    # next day.
    today = datetime.date.today()
    folder, base = os.path.split(os.fsencode(path))
    names = []
    for day in (today, today + datetime.timedelta(days=1)):
        day_name = backup_path(base, day)
        for read_whole in (False, True):
            names.extend(os.fsdecode(os.path.join(folder, backup_name_of(
                day_name, number, read_whole))) for number in range(100))
    return names


# Runs the program on each target in turn, with the same change list, and
# keeps each run's output and exit code in a folder; after a failed run it
# stops, when asked to. One shell for all runs costs the module one process
# start, not one for each file.
_RUN_ALL = r"""
program=$1 list=$2 mode=$3 out=$4 stop=$5
shift 5
i=0
for target do
  i=$((i + 1))
  if [ "$mode" = test ]; then
    "$program" "$target" "$list" -t > "$out/$i.out" 2> "$out/$i.err"
  else
    "$program" "$target" "$list" > "$out/$i.out" 2> "$out/$i.err"
  fi
  status=$?
  echo "$status" > "$out/$i.rc"
  if [ "$status" != 0 ] && [ "$stop" = stop ]; then exit 0; fi
done
"""


def run_all(module, executable, folder, targets, change_list, test_mode,
            stop):
    """(exit code, log lines, standard error lines) of a run of the program
    on each of `targets` in turn; after a failed run none, when `stop`."""
    out = tempfile.mkdtemp(dir=folder)
    try:
        rc, stdout, stderr = module.run_command(
            ['/bin/sh', '-c', _RUN_ALL, 'sh', executable, change_list,
             'test' if test_mode else 'real', out,
             'stop' if stop else 'on'] + targets,
            encoding=None, expand_user_and_vars=False)
        outcomes = []
        for number in range(1, len(targets) + 1):
            name = os.path.join(out, '%d' % number)
            try:
                with open(name + '.rc', 'rb') as stream:
                    code = int(stream.read())
            except (OSError, ValueError):
                break
            with open(name + '.out', 'rb') as stream:
                # Lines end in LF only: a log line may hold other control
                # characters from the files, which str.splitlines() would
                # take for breaks.
                log = display_text(stream.read()).split('\n')
            if log and log[-1] == '':
                log.pop()
            with open(name + '.err', 'rb') as stream:
                err = [line for line in stream.read().split(b'\n')
                       if line.strip()]
            outcomes.append((code, log, err))
        ended = outcomes and outcomes[-1][0] != 0 and stop
        if rc != 0 or len(outcomes) < len(targets) and not ended:
            module.fail_json(msg='the shell that runs zeilomat ended early '
                             '(exit code %d): %s'
                             % (rc, display_text(stderr + stdout).strip()))
        return outcomes
    finally:
        shutil.rmtree(out, ignore_errors=True)


def reason_at(err):
    """Where a failed run's reason starts on standard error: its last line
    of the form "zeilomat: <path>: <reason>", which only the message of
    the error display may follow. The lines before it are warnings."""
    for at in range(len(err) - 1, -1, -1):
        if err[at].startswith(b'zeilomat: '):
            return at
    return max(len(err) - 1, 0)


def failure_message(rc, log, err):
    reason = '\n'.join(display_text(line).strip()
                       for line in err[reason_at(err):])
    if rc == 3:
        return ('zeilomat could not write its whole log to standard output '
                '(exit code 3); the run itself may have completed'
                + (': ' + reason if reason else ''))
    if reason:
        return reason
    if rc == 1 and log:
        return log[-1]
    return 'zeilomat ended with exit code %d' % rc


class Source(object):
    """The change list of a call: its bytes, the private copy the program
    reads, and where a warning about one of its lines points the user."""

    def __init__(self, module, folder):
        params = module.params
        self.changes = params['changes']
        if self.changes is not None:
            self.data = change_list_text(self.changes)
            self.path = None
        else:
            self.path = absolute_path(params['change_list'])
            try:
                self.data = read_once(self.path)
            except (Refused, OSError) as error:
                module.fail_json(msg=refusal_message(self.path, error))
            refuse_change_list(module, self.path, self.data)
        self.copy = write_file(folder, 'werte.ini', self.data)
        self.parsed = parse_change_list(self.data)

    def anchor_lines(self, anchor):
        """The numbers of the lines whose change has this anchor."""
        data = self.data[len(_BOM):] if self.data.startswith(_BOM) \
            else self.data
        return set(number for number, line in
                   enumerate(re.split(rb'\r\n|\r|\n', data), 1)
                   if display_text(line.strip(_TRIMMED).split(b'\t', 1)[0])
                   == anchor)

    def place(self, number):
        if self.changes is None:
            return '%s:%d' % (self.path, number)
        if 1 <= number <= len(self.changes):
            change = self.changes[number - 1]
            return 'changes item %d (anchor %r, key %r)' % (
                number, change['anchor'], change['key'])
        return 'changes line %d' % number


def warnings_of(err, target, source, failed):
    """The program's warnings on standard error, as the user knows the
    places they name (a change list line, or the target), and the numbers
    of the change list lines they name."""
    lines = err[:reason_at(err)] if failed else err
    of_list = re.compile(re.escape(b'zeilomat: ' + os.fsencode(source.copy))
                         + rb':([0-9]+): (.*)\Z', re.S)
    of_target = b'zeilomat: ' + os.fsencode(target) + b': '
    warnings = []
    warned = set()
    for line in lines:
        match = of_list.match(line)
        if match:
            warned.add(int(match.group(1)))
            warnings.append('%s: %s' % (source.place(int(match.group(1))),
                                        display_text(match.group(2))))
        elif line.startswith(of_target):
            warnings.append('%s: %s' % (target,
                                        display_text(line[len(of_target):])))
        else:
            warnings.append(display_text(line))
    return warnings, warned


_MARK = b'\xef\xbb\xbf'


def line_end_of(data):
    """The line end the program writes the text with: LF where its LF
    breaks outnumber its CR breaks (CR LF, or CR alone) or where it has no
    break and no byte-order mark; CR LF otherwise."""
    text = data.split(b'\0', 1)[0]
    marked = text.startswith(_MARK)
    breaks = re.findall(rb'\r\n|\r|\n', text)
    lf = breaks.count(b'\n')
    if lf > len(breaks) - lf or not breaks and not marked:
        return b'\n'
    return b'\r\n'


def line_ends_change(data):
    """Whether writing the text changes a line's end: a break other than
    the line end it is written with, or a last line without a break."""
    text = data.split(b'\0', 1)[0]
    end = line_end_of(data)
    body = text[len(_MARK):] if text.startswith(_MARK) else text
    return (any(found != end for found in
                re.findall(rb'\r\n|\r|\n', body))
            or bool(body) and not body.endswith((b'\r', b'\n')))


def write_file(folder, name, data):
    path = os.path.join(folder, name)
    handle = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL
                     | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
    with os.fdopen(handle, 'wb') as stream:
        stream.write(data)
    return path


def change_list_text(changes):
    return b''.join(b'\t'.join(to_bytes(field, errors='surrogate_or_strict')
                               for field in (change['anchor'], change['key'],
                                             change['value'] or '')) + b'\n'
                    for change in changes)


def after_texts(module, executable, folder, paths, contents, change_list):
    """For each file, the text a real run writes to its content, from a run
    of the program on a copy of it, each in a folder of its own under
    `folder`: (text, None), or (None, why)."""
    copies = [write_file(tempfile.mkdtemp(dir=folder), os.path.basename(path),
                         before) for path, before in zip(paths, contents)]
    texts = []
    for copy, (rc, log, err) in zip(copies, run_all(
            module, executable, folder, copies, change_list, False, False)):
        if rc != 0:
            texts.append((None, 'a run on a copy of the file failed: %s'
                          % failure_message(rc, log, err)))
            continue
        with open(copy, 'rb') as stream:
            texts.append((display_text(stream.read()), None))
    for copy in copies:
        shutil.rmtree(os.path.dirname(copy), ignore_errors=True)
    return texts


def read_target(path):
    """(bytes, None) of the file `path` names, or (None, why not)."""
    try:
        return read_once(path), None
    except (Refused, OSError) as error:
        return None, refusal_message(path, error)


def apply_all(module, executable, folder, source, paths, contents):
    """The program's runs on `paths`, whose contents are `contents`, in
    turn until one fails: each file's result, with `failed` and `msg` for
    the one that failed, and `tried` false for those after it. With diff,
    the runs on copies that give the text after come first, so that one
    that fails stops the call before anything is written."""
    afters = None
    if module._diff:
        afters = after_texts(module, executable, folder, paths, contents,
                             source.copy)
        if any(after is None for after, why in afters):
            return [dict(path=path, tried=False, changed=False, failed=True,
                         msg=why) if after is None
                    else dict(path=path, tried=False, changed=False)
                    for path, (after, why) in zip(paths, afters)]
    befores = [[os.path.lexists(candidate)
                for candidate in backup_candidates(path)] for path in paths]
    outcomes = run_all(module, executable, folder, paths, source.copy,
                       module.check_mode, True)
    results = []
    for number, (path, before) in enumerate(zip(paths, contents)):
        if number >= len(outcomes):
            results.append(dict(path=path, tried=False, changed=False))
            continue
        rc, log, err = outcomes[number]
        results.append(file_result(module, source, path, before, rc, log,
                                   err, befores[number],
                                   afters[number][0] if afters else None))
    return results


def file_result(module, source, path, before, rc, log, err, existed, after):
    """The result of the run on `path`, whose content was `before`; `after`
    is the text after, for the diff."""
    missing = [display_text(anchor) for anchor in
               missing_anchors(before, source.parsed)]
    changed = any(line.startswith(('A: ', 'M: ')) for line in log)
    backup_file = None
    if not module.check_mode:
        for candidate, was_there in zip(backup_candidates(path), existed):
            if not was_there and os.path.lexists(candidate):
                backup_file = candidate
                break
    warnings, warned = warnings_of(err, path, source, rc != 0)
    result = dict(path=path, tried=True, log=log, backup_file=backup_file,
                  rc=rc, missing_anchors=missing)
    if rc != 0:
        result.update(failed=True, changed=backup_file is not None,
                      msg=failure_message(rc, log, err), warnings=warnings)
        return result
    # The program names a missing anchor's lines itself; an older one
    # that warns about nothing leaves it to the module.
    for anchor in missing:
        if not warned & source.anchor_lines(anchor):
            warnings.append('%s holds no line with the key part %r: the '
                            'changes below it did nothing' % (path, anchor))
    if changed and line_ends_change(before):
        warnings.append(
            '%s: the program writes %s after every line, the line end most '
            'of this file\'s lines have, and this file had lines ending '
            'otherwise (or a last line without a break): those lines '
            'changed too, which is why the diff shows them'
            % (path, 'LF' if line_end_of(before) == b'\n' else 'CR LF'))
    result.update(changed=changed, warnings=warnings)
    if after is not None:
        before_text = display_text(before)
        result['diff'] = dict(before=before_text,
                              after=after if changed else before_text,
                              before_header=path, after_header=path)
    return result


def executable_of(module):
    executable = module.params['executable']
    if '/' not in executable:
        executable = module.get_bin_path(executable, required=True)
    return executable


def apply_one(module, folder):
    """The call with `path`: one file, its result at the top."""
    executable = executable_of(module)
    source = Source(module, folder)
    path = absolute_path(module.params['path'])
    before, why = read_target(path)
    if before is None:
        module.fail_json(msg=why)
    result = apply_all(module, executable, folder, source, [path],
                       [before])[0]
    for warning in result.pop('warnings', []):
        module.warn(warning)
    del result['path'], result['tried']
    if result.get('failed'):
        result.pop('failed')
        module.fail_json(**result)
    return result


def apply_many(module, folder):
    """The call with `paths`: every file is read and checked before the
    first run, and a failed run stops the call, so that nothing more
    changes than what the results say."""
    executable = executable_of(module)
    source = Source(module, folder)
    paths = resolve_paths(module, module.params['paths'])
    contents = []
    refused = []
    for path in paths:
        before, why = read_target(path)
        contents.append(before)
        if before is None:
            refused.append((path, why))
    if refused:
        reasons = dict(refused)
        results = [dict(path=path, tried=False, changed=False,
                        failed=True, msg=reasons[path]) if path in reasons
                   else dict(path=path, tried=False, changed=False)
                   for path in paths]
        module.fail_json(
            msg='files that the program cannot change (nothing ran): '
            + '; '.join(why for path, why in refused),
            changed=False, results=results)

    results = apply_all(module, executable, folder, source, paths, contents)
    failure = None
    for result in results:
        path = result['path']
        for warning in result.get('warnings', []):
            module.warn(warning if warning.startswith(path)
                        else '%s: %s' % (path, warning))
        if result.get('failed') and not failure:
            failure = result
    changed = any(result['changed'] for result in results)
    outcome = dict(changed=changed, results=results)
    if module._diff:
        outcome['diff'] = [result['diff'] for result in results
                           if 'diff' in result]
    if failure:
        done = [result['path'] for result in results if result['changed']]
        left = [result['path'] for result in results
                if not result['tried'] and not result.get('failed')]
        module.fail_json(
            msg='%s: %s (changed before it: %s; not tried: %s)'
            % (failure['path'], failure['msg'], ', '.join(done) or 'none',
               ', '.join(left) or 'none'), **outcome)
    return outcome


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
            executable=dict(type='str', default='zeilomat'),
        ),
        mutually_exclusive=[('changes', 'change_list'), ('path', 'paths')],
        required_one_of=[('changes', 'change_list'), ('path', 'paths')],
        supports_check_mode=True,
    )
    refuse_changes(module, module.params['changes'])
    if module.params['paths'] is not None and not module.params['paths']:
        module.fail_json(msg='paths is empty')

    # Without a display the program runs once and reports on standard output.
    os.environ.pop('DISPLAY', None)
    # A folder of the user the module runs as, whoever logged in: the
    # program refuses, as root, files in another user's folder.
    folder = tempfile.mkdtemp(prefix='zeilomat-')
    try:
        if module.params['path'] is not None:
            result = apply_one(module, folder)
        else:
            result = apply_many(module, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
