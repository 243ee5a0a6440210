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
    with the fields the search prints.
  - A search reaches the host's own segment only; run the module on a host at each site.
version_added: 1.0.0
author: KZD-01 Setting Tool developers (@kzd01)
extends_documentation_fragment:
  - kzd.units.kzd01ctl
notes:
  - Supports check mode; it changes nothing.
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
'''

RETURN = r'''
units:
  description:
    - The units that answered, as C(kzd01ctl --json search) prints them.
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
    targetTx:
      description: The unit's target TX bands, as the table shows them.
      type: str
      sample: CE4248
    remoteCh:
      description: The unit's remote channels, as the table shows them.
      type: str
      sample: CH19
    version:
      description: The unit's firmware version, or C(Old).
      type: str
      sample: "1.25"
    interface:
      description: The host's adapter the unit answered on.
      type: str
      sample: eth0
    newFirmware:
      description: Whether the unit's firmware takes several bands.
      type: bool
    infoUnsupported:
      description: Whether the unit did not report its device information.
      type: bool
    codes:
      description: The raw values of location, targetTx, bandCode, remoteCh and customCh.
      type: dict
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
