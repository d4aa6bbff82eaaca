# Records every task's result per host as JSON in the file that RECORD_FILE
# names, {task name: {host: result}}, so that the test reads what the module
# returned instead of parsing the screen output.

import json
import os

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'aggregate'
    CALLBACK_NAME = 'record'
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.results = {}

    def record(self, result, **outcome):
        task = self.results.setdefault(result._task.get_name(), {})
        task[result._host.get_name()] = dict(result._result, **outcome)

    def v2_runner_on_ok(self, result):
        self.record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self.record(result, failed=True)

    def v2_runner_on_skipped(self, result):
        self.record(result, skipped=True)

    def v2_runner_on_unreachable(self, result):
        self.record(result, unreachable=True)

    def v2_playbook_on_stats(self, stats):
        with open(os.environ['RECORD_FILE'], 'w', encoding='utf-8') as out:
            json.dump(self.results, out, default=str, indent=1)
