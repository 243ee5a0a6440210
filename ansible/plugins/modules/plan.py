#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 KZD-01 Setting Tool developers
# MIT License (see https://opensource.org/licenses/MIT)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: plan
short_description: Commission a site's KZD-01 units from one plan
description:
  - Sets many units at once with C(kzd01ctl apply), from a plan file on the managed host
    (the list C(kzd01ctl search --csv) or C(--json) printed, edited) or from a list of rows.
  - kzd01ctl checks the whole plan first and writes nothing unless every row passes; a unit
    that holds its row's values already gets no setting request. The task fails with
    kzd01ctl's own messages when a row is refused or a unit fails; a failed unit does not
    stop the others.
  - The units that M(kzd.units.units_info) returns are rows as they are, so a site's units
    listed on one run can be set back on another. Rows take kzd01ctl's own keys
    (C(targetTx), C(remoteCh), ...) as aliases, so the list C(kzd01ctl --json search)
    printed is a plan too.
version_added: 1.0.0
author: KZD-01 Setting Tool developers (@kzd01)
extends_documentation_fragment:
  - kzd.units.kzd01ctl
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
    details:
      - Runs C(kzd01ctl apply --dry-run), which checks the whole plan (new addresses are
        probed) and reports each unit's changes, writing nothing.
  diff_mode:
    support: full
    details:
      - Per unit, each field's text before and after, from a dry run before the setting
        (one more search per task).
  platform:
    platforms: linux
    details:
      - The managed host runs kzd01ctl, a Linux program, on the units' LAN segment.
options:
  src:
    description:
      - A plan file on the managed host, CSV or JSON, as C(kzd01ctl apply) takes it.
    type: path
  rows:
    description:
      - The plan as a list of rows, one per unit. A value left out keeps the unit's value.
      - Each unit of M(kzd.units.units_info)'s C(units) is a row as it is; the keys it lists
        beside the settable ones (I(number), I(version), I(interface), I(new_firmware),
        I(info_unsupported), I(codes)) are taken and ignored.
    type: list
    elements: dict
    suboptions:
      mac:
        description: The unit's MAC address.
        type: str
        required: true
      name:
        description: The unit's new name.
        type: str
      ip:
        description: The unit's new IP address.
        type: str
      mask:
        description: The unit's new subnet mask.
        type: str
      location:
        description: The unit's new location.
        type: str
      target_tx:
        description:
          - The unit's target TX bands. One string with a comma list is taken too.
        type: list
        elements: str
        aliases: [targetTx]
      remote_ch:
        description:
          - C(default) or the unit's own channels. One string with a comma list is taken too.
        type: list
        elements: str
        aliases: [remoteCh]
      number:
        description: Ignored (the unit's number in a search's list).
        type: int
      version:
        description: Ignored (the unit's firmware version; a setting cannot change it).
        type: str
      interface:
        description: Ignored (the host's adapter the unit answered on).
        type: str
      new_firmware:
        description: Ignored (whether the unit's firmware takes several bands).
        type: bool
        aliases: [newFirmware]
      info_unsupported:
        description: Ignored (whether the unit did not report its device information).
        type: bool
        aliases: [infoUnsupported]
      codes:
        description: Ignored (the unit's raw values).
        type: dict
  jobs:
    description:
      - Set at most this many units at once (1 to 254; kzd01ctl's default when not given).
    type: int
'''

EXAMPLES = r'''
- name: Commission the hall from the plan kept with the inventory
  kzd.units.plan:
    src: /etc/kzd/hall.csv

- name: Commission two units from rows
  kzd.units.plan:
    rows:
      - mac: 00:00:5E:00:53:01
        name: STAGE LEFT
        ip: 192.168.10.21
      - mac: 00:00:5E:00:53:02
        name: STAGE RIGHT
        location: europe
        target_tx: [CE4248]
        remote_ch: [default]

- name: Keep what the site's units hold now
  kzd.units.units_info:
  register: site

- name: Later, set them back to it
  kzd.units.plan:
    rows: "{{ site.units }}"
'''

RETURN = r'''
units:
  description:
    - kzd01ctl's report, one entry per unit of the plan.
      In check mode, and when diff mode found nothing to change, each unit's C(mac), C(name)
      and C(changes) from the dry run instead.
  returned: always
  type: list
  elements: dict
  contains:
    mac:
      description: The unit's MAC address.
      type: str
      sample: 00:00:5E:00:53:01
    name:
      description: The unit's name.
      type: str
      sample: STAGE LEFT
    outcome:
      description: C(completed), C(failed), C(unchanged), C(interrupted) or C(not run).
      type: str
      returned: when not in check mode
      sample: completed
    message:
      description: kzd01ctl's message for the unit.
      type: str
      returned: when not in check mode
      sample: The setting is completed
    rounds:
      description: How many setting rounds the unit took.
      type: int
      returned: when not in check mode
      sample: 1
    changes:
      description: Each field that differs, with its text before and the text it is given.
      type: list
      elements: dict
      returned: in check mode
      sample: [{"field": "Name", "before": "STAGE LEFT", "after": "FOYER"}]
  sample: [{"mac": "00:00:5E:00:53:01", "name": "STAGE LEFT", "outcome": "completed",
            "message": "The setting is completed", "rounds": 1}]
rc:
  description: kzd01ctl's exit status when the task failed.
  returned: failure
  type: int
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kzd.units.plugins.module_utils.kzd01ctl import (
    COMMON_ARGUMENT_SPEC, EXIT_DONE, ROW_SPEC, Kzd01ctl, diff_of, plan_row)


def main():
    argument_spec = dict(
        src=dict(type='path'),
        rows=dict(type='list', elements='dict', options=dict(ROW_SPEC)),
        jobs=dict(type='int'),
    )
    argument_spec.update(COMMON_ARGUMENT_SPEC)
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True,
                           mutually_exclusive=[('src', 'rows')],
                           required_one_of=[('src', 'rows')])
    tool = Kzd01ctl(module)
    plan = None
    if module.params['rows'] is not None:
        plan = [plan_row(row['mac'], row) for row in module.params['rows']]
    source = dict(plan=plan, path=module.params['src'], jobs=module.params['jobs'])

    result = dict(changed=False, units=[])
    if module.check_mode or module._diff:
        # The dry run checks the whole plan and says what differs, writing nothing.
        planned = tool.planned(**source)
        result['units'] = planned
        result['changed'] = any(unit.get('changes') for unit in planned)
        if module._diff:
            result['diff'] = diff_of(planned)
        if module.check_mode or not result['changed']:
            module.exit_json(**result)

    # apply sends a unit that holds its row's values already no setting request at all.
    rc, report, out, err = tool.apply(**source)
    result['units'] = report or []
    result['changed'] = any(unit.get('outcome') != 'unchanged' for unit in result['units'])
    if rc != EXIT_DONE:
        failed = [unit for unit in result['units'] if unit.get('outcome') == 'failed']
        if failed:
            err = '\n'.join('%s: %s' % (unit['mac'], unit.get('message', '')) for unit in failed)
        tool.fail(rc, out, err, **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
