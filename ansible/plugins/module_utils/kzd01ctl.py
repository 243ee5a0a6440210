# -*- coding: utf-8 -*-
# Copyright: 2026 KZD-01 Setting Tool developers
# MIT License (see https://opensource.org/licenses/MIT)
"""Runs kzd01ctl for the modules: its JSON output, its exit codes and its own messages.

The modules never talk to units themselves; everything on the wire is kzd01ctl's.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

# kzd01ctl's exit statuses, the same for every command.
EXIT_DONE = 0
EXIT_FAILED = 1
EXIT_BAD_INPUT = 2
EXIT_NOT_FOUND = 3
EXIT_NO_ADAPTER = 4

COMMON_ARGUMENT_SPEC = dict(
    kzd01ctl_path=dict(type='path'),
    interface=dict(type='str'),
)

# One unit's desired values: the unit module's options and a plan row's keys alike.
UNIT_SPEC = dict(
    mac=dict(type='str', required=True),
    name=dict(type='str'),
    ip=dict(type='str'),
    mask=dict(type='str'),
    location=dict(type='str'),
    target_tx=dict(type='list', elements='str'),
    remote_ch=dict(type='list', elements='str'),
)

# Module option -> the plan's column for it (apply takes search --json's field names).
PLAN_FIELDS = (
    ('name', 'name'),
    ('ip', 'ip'),
    ('mask', 'mask'),
    ('location', 'location'),
    ('target_tx', 'targetTx'),
    ('remote_ch', 'remoteCh'),
)


class Kzd01ctl(object):
    def __init__(self, module):
        self.module = module
        path = module.params.get('kzd01ctl_path')
        self.path = path or module.get_bin_path('kzd01ctl', required=True)
        self.interface = module.params.get('interface')

    def command(self, *arguments):
        command = [self.path, '--json']
        if self.interface:
            command += ['--interface', self.interface]
        return command + list(arguments)

    def run(self, *arguments, **kwargs):
        """Runs kzd01ctl; returns (exit status, stdout, stderr)."""
        return self.module.run_command(self.command(*arguments), **kwargs)

    def fail(self, rc, out, err, **extra):
        """Fails the task with kzd01ctl's own message (its standard error)."""
        message = err.strip() or out.strip() or 'kzd01ctl exited with status %d' % rc
        self.module.fail_json(msg=message, rc=rc, stdout=out, stderr=err, **extra)

    def parsed(self, rc, out, err):
        try:
            return json.loads(out)
        except ValueError:
            self.module.fail_json(msg='kzd01ctl printed no JSON', rc=rc, stdout=out, stderr=err)

    def search(self):
        rc, out, err = self.run('search')
        if rc != EXIT_DONE:
            self.fail(rc, out, err)
        return self.parsed(rc, out, err)

    def apply(self, plan=None, path=None, dry_run=False, jobs=None):
        """Applies a plan: rows in search --json's fields, or a plan file on the host.

        Returns (exit status, the parsed report or None, stdout, stderr).
        """
        arguments = ['apply', path or '-']
        if dry_run:
            arguments.append('--dry-run')
        if jobs is not None:
            arguments += ['--jobs', str(jobs)]
        data = None if path else json.dumps(plan)
        rc, out, err = self.run(*arguments, data=data, binary_data=True)
        report = None
        if rc in (EXIT_DONE, EXIT_FAILED) and out.strip():
            report = self.parsed(rc, out, err)
        return rc, report, out, err

    def planned(self, **source):
        """apply --dry-run: each unit of the plan with its changes, writing nothing.

        Fails the task with kzd01ctl's messages when the plan is refused.
        """
        rc, planned, out, err = self.apply(dry_run=True, **source)
        if rc != EXIT_DONE or planned is None:
            self.fail(rc, out, err)
        return planned


def plan_text(value):
    """A plan cell as apply takes it: a list of bands or channels becomes one comma list."""
    if value is None:
        return None
    if isinstance(value, (list, tuple)):
        return ','.join(str(item) for item in value)
    return str(value)


def plan_row(mac, values):
    """One plan row from module options (None keeps the unit's value)."""
    row = {'mac': mac}
    for option, column in PLAN_FIELDS:
        text = plan_text(values.get(option))
        if text is not None:
            row[column] = text
    return row


def diff_of(planned):
    """Ansible's diff (before/after per unit) from apply --dry-run's changes."""
    before = {}
    after = {}
    for unit in planned:
        if not unit.get('changes'):
            continue
        old = {}
        new = {}
        for change in unit['changes']:
            old[change['field']] = change['before']
            new[change['field']] = change['after']
        before[unit['mac']] = old
        after[unit['mac']] = new
    return {'before': before, 'after': after}
