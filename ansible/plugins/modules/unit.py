#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 KZD-01 Setting Tool developers
# MIT License (see https://opensource.org/licenses/MIT)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: unit
short_description: Set one KZD-01 unit's name, address and radio plan
description:
  - Makes one unit, found by its MAC address on the managed host's LAN segment, hold the
    given values. Options not given keep the unit's values.
  - Runs C(kzd01ctl apply) with a plan of one row. kzd01ctl first checks the values with
    the rules of C(kzd01ctl set) and shows what would change (C(--dry-run)); only when
    something differs is the unit written, so a unit that already holds the values gets
    no setting request at all.
  - When kzd01ctl refuses a value or the unit fails, the task fails with kzd01ctl's own
    message and the unit is left as kzd01ctl left it.
version_added: 1.0.0
author: KZD-01 Setting Tool developers (@kzd01)
extends_documentation_fragment:
  - kzd.units.kzd01ctl
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
    details:
      - Runs C(kzd01ctl apply --dry-run), which checks the values (a new address is probed)
        and reports what would change, writing nothing.
  diff_mode:
    support: full
    details:
      - Each field's text before and after, from a dry run before the setting (one more
        search per task).
  platform:
    platforms: linux
    details:
      - The managed host runs kzd01ctl, a Linux program, on the units' LAN segment.
options:
  mac:
    description:
      - The unit's MAC address, such as C(02:00:00:01:02:03) (or with C(-)).
    type: str
    required: true
  name:
    description:
      - Up to 16 characters; small letters become capitals.
    type: str
  ip:
    description:
      - New IP address. kzd01ctl refuses an address that another host answers.
    type: str
  mask:
    description:
      - New subnet mask (prefix length 1 to 31).
    type: str
  location:
    description:
      - C(japan), C(north-america), C(europe) or C(china), or the table's name of it.
        A new location clears the bands and channels, so give I(target_tx) with it.
    type: str
  target_tx:
    description:
      - Target TX bands of the location, by the names the table shows
        (for example C(CE4248)). Units with firmware below 1.23 take one band only.
      - The alias is kzd01ctl's key for the field.
    type: list
    elements: str
    aliases: [targetTx]
  remote_ch:
    description:
      - C(default) for the channels of the band, or a list of C(CH14), C(CH19) and C(CH24).
      - The alias is kzd01ctl's key for the field.
    type: list
    elements: str
    aliases: [remoteCh]
'''

EXAMPLES = r'''
- name: Name and address a unit
  kzd.units.unit:
    mac: 00:00:5E:00:53:01
    name: STAGE LEFT
    ip: 192.168.10.21
    mask: 255.255.255.0

- name: Move a unit to Europe with two bands and its own channels
  kzd.units.unit:
    mac: 00:00:5E:00:53:02
    location: europe
    target_tx: [CE4248, CE5157]
    remote_ch: [CH19, CH24]
'''

RETURN = r'''
changes:
  description:
    - Each field that differs, with the unit's text before and the text it is given.
      Filled in check mode and diff mode, where kzd01ctl is asked what would change.
  returned: success
  type: list
  elements: dict
  sample: [{"field": "Name", "before": "STAGE LEFT", "after": "FOYER"}]
outcome:
  description:
    - C(completed) when the unit was written, C(unchanged) when it held the values already,
      C(failed) when the setting failed (the task fails then).
  returned: when not in check mode
  type: str
  sample: completed
message:
  description: The message kzd01ctl gave for the unit.
  returned: when the unit was set
  type: str
  sample: The setting is completed
rc:
  description: kzd01ctl's exit status when the task failed.
  returned: failure
  type: int
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kzd.units.plugins.module_utils.kzd01ctl import (
    COMMON_ARGUMENT_SPEC, EXIT_DONE, UNIT_SPEC, Kzd01ctl, diff_of, plan_row)


def main():
    argument_spec = dict(UNIT_SPEC)
    argument_spec.update(COMMON_ARGUMENT_SPEC)
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    tool = Kzd01ctl(module)
    plan = [plan_row(module.params['mac'], module.params)]

    result = dict(changed=False, changes=[])
    if module.check_mode or module._diff:
        # The dry run checks the values and says what differs, writing nothing.
        planned = tool.planned(plan=plan)
        if not planned:
            module.fail_json(msg='kzd01ctl planned nothing for the unit')
        result['changes'] = planned[0].get('changes', [])
        result['changed'] = bool(result['changes'])
        if module._diff:
            diff = diff_of(planned)
            mac = planned[0]['mac']
            result['diff'] = dict(before=diff['before'].get(mac, {}),
                                  after=diff['after'].get(mac, {}))
        if module.check_mode:
            module.exit_json(**result)
        if not result['changed']:
            module.exit_json(outcome='unchanged', **result)

    # apply sends a unit that holds the values already no setting request at all.
    rc, report, out, err = tool.apply(plan=plan)
    entry = report[0] if report else {}
    if entry:
        result['outcome'] = entry.get('outcome')
        result['message'] = entry.get('message')
    # A failed unit may have taken some of the writes, so only "unchanged" is no change.
    result['changed'] = bool(entry) and entry.get('outcome') != 'unchanged'
    if rc != EXIT_DONE:
        tool.fail(rc, out, entry.get('message') or err, **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
