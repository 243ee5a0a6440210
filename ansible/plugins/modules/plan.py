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
version_added: 1.0.0
author: KZD-01 Setting Tool developers (@kzd01)
extends_documentation_fragment:
  - kzd.units.kzd01ctl
options:
  src:
    description:
      - A plan file on the managed host, CSV or JSON, as C(kzd01ctl apply) takes it.
    type: path
  rows:
    description:
      - The plan as a list of rows, one per unit. A value left out keeps the unit's value.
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
        description: The unit's target TX bands.
        type: list
        elements: str
      remote_ch:
        description: C(default) or the unit's own channels.
        type: list
        elements: str
  jobs:
    description:
      - Set at most this many units at once (1 to 254; kzd01ctl's default when not given).
    type: int
notes:
  - Supports check mode, as C(kzd01ctl apply --dry-run), and diff mode (per unit, each
    field's old and new text).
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
'''

RETURN = r'''
units:
  description:
    - kzd01ctl's report, one entry per unit of the plan, with mac, name, outcome
      (C(completed), C(failed) or C(unchanged)) and message.
      In check mode, each unit's mac, name and changes instead.
  returned: always
  type: list
  elements: dict
  sample: [{"mac": "00:00:5E:00:53:01", "name": "STAGE LEFT", "outcome": "completed",
            "message": "The setting is completed"}]
rc:
  description: kzd01ctl's exit status when the task failed.
  returned: failure
  type: int
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kzd.units.plugins.module_utils.kzd01ctl import (
    COMMON_ARGUMENT_SPEC, EXIT_DONE, UNIT_SPEC, Kzd01ctl, diff_of, plan_row)


def main():
    row_spec = dict(UNIT_SPEC)
    argument_spec = dict(
        src=dict(type='path'),
        rows=dict(type='list', elements='dict', options=row_spec),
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
