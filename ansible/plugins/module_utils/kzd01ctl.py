# -*- coding: utf-8 -*-
# Copyright: 2026 KZD-01 Setting Tool developers
# MIT License (see https://opensource.org/licenses/MIT)
"""Runs kzd01ctl for the modules: its JSON output, its exit codes and its own messages.

The modules never talk to units themselves; everything on the wire is kzd01ctl's.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

from ansible.module_utils.common.dict_transformations import camel_dict_to_snake_dict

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

# One unit's settable values: the unit module's options and a plan row's keys alike. Keys are
# snake_case; each alias is kzd01ctl's own key for the field (search --json), which apply takes.
UNIT_SPEC = dict(
    mac=dict(type='str', required=True),
    name=dict(type='str'),
    ip=dict(type='str'),
    mask=dict(type='str'),
    location=dict(type='str'),
    target_tx=dict(type='list', elements='str', aliases=['targetTx']),
    remote_ch=dict(type='list', elements='str', aliases=['remoteCh']),
)

# What units_info returns beside the settable values. A plan row takes these keys and ignores
# them, so that a unit units_info found can be given back to plan as a row unchanged.
LISTED_SPEC = dict(
    number=dict(type='int'),
    version=dict(type='str'),
    interface=dict(type='str'),
    new_firmware=dict(type='bool', aliases=['newFirmware']),
    info_unsupported=dict(type='bool', aliases=['infoUnsupported']),
    codes=dict(type='dict'),
)

# A plan row: a unit's settable values, and what units_info lists of it.
ROW_SPEC = dict(UNIT_SPEC, **LISTED_SPEC)

# The settable fields in the plan's order; a field's column in the plan is kzd01ctl's key.
SETTABLE = ('name', 'ip', 'mask', 'location', 'target_tx', 'remote_ch')


def tool_key(option):
    """kzd01ctl's JSON key for a field: the option's alias, else its own name."""
    return ROW_SPEC[option].get('aliases', [option])[0]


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
        """Every unit that answered, in the collection's keys (listed_unit)."""
        rc, out, err = self.run('search')
        if rc != EXIT_DONE:
            self.fail(rc, out, err)
        return [listed_unit(found) for found in self.parsed(rc, out, err)]

    def apply(self, plan=None, path=None, dry_run=False, jobs=None):
        """Applies a plan: rows in kzd01ctl's keys (plan_row), or a plan file on the host.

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
    """One plan row, in kzd01ctl's keys, from module options (None keeps the unit's value)."""
    row = {'mac': mac}
    for option in SETTABLE:
        text = plan_text(values.get(option))
        if text is not None:
            row[tool_key(option)] = text
    return row


def listed_unit(found):
    """A unit of search --json in the collection's keys: a row that plan takes back as it is.

    Lists (target_tx, remote_ch) become lists as the options take them; keys kzd01ctl may add
    later are left out, as a plan row would not take them.
    """
    unit = {}
    for option, spec in ROW_SPEC.items():
        key = tool_key(option)
        if key not in found:
            continue
        value = found[key]
        if spec['type'] == 'list' and not isinstance(value, list):
            value = [item for item in (value or '').split(',') if item]
        elif spec['type'] == 'dict' and isinstance(value, dict):
            value = camel_dict_to_snake_dict(value)
        unit[option] = value
    return unit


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
