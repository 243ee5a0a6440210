#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 KZD-01 Setting Tool developers
# MIT License (see https://opensource.org/licenses/MIT)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: units_info
short_description: List the KZD-01 units on the host's LAN segment
description:
  - Runs C(kzd01ctl --json search) on the managed host and returns every unit that answered,
    with the fields the search prints, in snake_case keys.
  - Each unit it returns is a row that M(kzd.units.plan) takes as it is; applied, such a row
    changes nothing.
  - A search reaches the host's own segment only; run the module on a host at each site.
version_added: 1.0.0
author: KZD-01 Setting Tool developers (@kzd01)
extends_documentation_fragment:
  - kzd.units.kzd01ctl
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
    details:
      - The module only searches, and runs in check mode as it does otherwise.
  diff_mode:
    support: N/A
    details:
      - The module changes nothing.
  platform:
    platforms: linux
    details:
      - The managed host runs kzd01ctl, a Linux program, on the units' LAN segment.
'''

EXAMPLES = r'''
- name: List the units of the site
  kzd.units.units_info:
  register: site

- name: Show their names and addresses
  ansible.builtin.debug:
    msg: "{{ site.units | map(attribute='name') | zip(site.units | map(attribute='ip')) | list }}"

- name: Search through one adapter only
  kzd.units.units_info:
    interface: enp3s0

- name: Set the units of the site back to what they held
  kzd.units.plan:
    rows: "{{ site.units }}"
'''

RETURN = r'''
units:
  description:
    - The units that answered, in the order of C(kzd01ctl --json search). The keys are the
      search's fields in snake_case (kzd01ctl's C(targetTx) is I(target_tx)).
    - Each unit is a row of M(kzd.units.plan) as it is.
  returned: success
  type: list
  elements: dict
  contains:
    number:
      description: The unit's number in the list.
      type: int
      sample: 1
    name:
      description: The unit's name.
      type: str
      sample: STAGE LEFT
    mac:
      description: The unit's MAC address.
      type: str
      sample: 00:00:5E:00:53:01
    ip:
      description: The unit's IP address.
      type: str
      sample: 10.201.0.11
    mask:
      description: The unit's subnet mask.
      type: str
      sample: 255.255.255.0
    location:
      description: The unit's location, as the table shows it.
      type: str
      sample: Europe
    target_tx:
      description:
        - The unit's target TX bands, by the names the table shows.
        - C([Unknown]) for a unit that did not report its device information.
      type: list
      elements: str
      sample: [CE4248, CE5157]
    remote_ch:
      description:
        - The unit's remote channels, by the names the table shows.
      type: list
      elements: str
      sample: [CH19, CH24]
    version:
      description: The unit's firmware version, or C(Old).
      type: str
      sample: "1.25"
    interface:
      description: The host's adapter the unit answered on.
      type: str
      sample: eth0
    new_firmware:
      description: Whether the unit's firmware takes several bands.
      type: bool
    info_unsupported:
      description: Whether the unit did not report its device information.
      type: bool
    codes:
      description: The unit's raw values.
      type: dict
      contains:
        location:
          description: The location's code.
          type: int
        target_tx:
          description: The target TX bands as flags.
          type: int
        band_code:
          description: The band's code (firmware below 1.23).
          type: int
        remote_ch:
          description: The remote channels as flags.
          type: int
        custom_ch:
          description: Whether the unit has its own channels.
          type: int
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kzd.units.plugins.module_utils.kzd01ctl import (
    COMMON_ARGUMENT_SPEC, Kzd01ctl)


def main():
    module = AnsibleModule(argument_spec=dict(COMMON_ARGUMENT_SPEC), supports_check_mode=True)
    units = Kzd01ctl(module).search()
    module.exit_json(changed=False, units=units)


if __name__ == '__main__':
    main()
