"""Prepares, for ansible-test sanity without PyPI, the virtual environments
it would otherwise build with pip: one per test, where ansible-test looks
for it (under $HOME/.ansible/test/venv, keyed by a hash of the pip
commands it would run), and marked as complete so that ansible-test uses
it as it is. A test that needs packages gets the system's site packages,
which hold the Debian packages of its tools; one that needs none (the
import test of modules among them, which proves that a module needs
nothing beyond the standard library) gets an empty environment.

Usage: /usr/bin/python3 sanity_venvs.py   (Debian's ansible-test)
"""

import json
import os
import subprocess
import sys

from ansible_test._internal.commands.sanity import (
    SanitySingleVersion, hash_pip_commands, sanity_get_tests)
from ansible_test._internal.host_configs import NativePythonConfig
from ansible_test._internal.python_requirements import collect_requirements


def environments():
    """(name, minimize) of each environment ansible-test sanity asks for."""
    for test in sanity_get_tests():
        if isinstance(test, SanitySingleVersion):
            yield test.name, False
    # The import test's own: modules, plugins, and the YAML reader beside.
    yield 'import.module', True
    yield 'import.plugin', True
    yield 'import', False


def main():
    version = '%d.%d' % sys.version_info[:2]
    python = NativePythonConfig(version=version, path=sys.executable)
    cache = os.path.expanduser('~/.ansible/test/venv')
    for name, minimize in environments():
        commands = collect_requirements(
            python=python, controller=True, virtualenv=False, command=None,
            ansible=False, cryptography=False, coverage=False,
            minimize=minimize, sanity=name)
        label = 'sanity.%s' % name if commands else 'sanity'
        path = os.path.join(cache, label, version,
                            hash_pip_commands(commands))
        if os.path.exists(os.path.join(path, 'marker.txt')):
            continue
        options = ['--system-site-packages'] if commands else []
        subprocess.run([sys.executable, '-m', 'venv', '--without-pip']
                       + options + [path], check=True)
        with open(os.path.join(path, 'meta.install.json'), 'w') as out:
            json.dump([command.serialize() for command in commands], out)
        with open(os.path.join(path, 'meta.yaml.json'), 'w') as out:
            # python3-yaml is built with libyaml; no YAML in an empty one.
            json.dump(True if commands else None, out)
        with open(os.path.join(path, 'marker.txt'), 'w') as out:
            out.write('made by sanity_venvs.py\n')

main()
