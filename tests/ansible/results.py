"""Prints what the record callback stored for one task, one line per host
(and per loop item), so that the test compares it whole:

  HOST changed=BOOL failed=BOOL rc=N backup=PATH
  HOST log: LINE | LINE | ...
  HOST msg: TEXT          (a line for each part of it between "; ")

The diff texts are written to DIFF_FOLDER as HOST.before and HOST.after
(UTF-8).

Usage: results.py RECORD.json TASK_NAME DIFF_FOLDER
"""

import json
import os
import sys


def main():
    record_file, task_name, diff_folder = sys.argv[1:4]
    with open(record_file, encoding='utf-8') as stream:
        task = json.load(stream).get(task_name)
    if task is None:
        sys.exit('no task named %r in %s' % (task_name, record_file))
    for host, result in sorted(task.items()):
        for item in result.get('results', [result]):
            print('%s changed=%s failed=%s rc=%s backup=%s' % (
                host, item.get('changed', False), item.get('failed', False),
                item.get('rc'), item.get('backup_file')))
            if 'log' in item:
                print('%s log: %s' % (host, ' | '.join(item['log'])))
            if item.get('failed') or item.get('unreachable'):
                for part in str(item.get('msg')).split('; '):
                    print('%s msg: %s' % (host, part))
            for side in ('before', 'after'):
                if 'diff' in item:
                    name = os.path.join(diff_folder, '%s.%s' % (host, side))
                    with open(name, 'w', encoding='utf-8', newline='') as out:
                        out.write(item['diff'][side])


main()
