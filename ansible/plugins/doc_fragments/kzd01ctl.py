# -*- coding: utf-8 -*-
# Copyright: 2026 KZD-01 Setting Tool developers
# MIT License (see https://opensource.org/licenses/MIT)

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    # The options, notes and requirements every module of the collection shares: each runs
    # kzd01ctl on the managed host.
    DOCUMENTATION = r'''
options:
  kzd01ctl_path:
    description:
      - The kzd01ctl program to run. By default the one found on the C(PATH).
    type: path
  interface:
    description:
      - Reach the units through this network adapter (or address label such as C(eth0:1))
        alone, as C(kzd01ctl --interface) does. By default every adapter that can broadcast.
    type: str
notes:
  - kzd01ctl uses UDP port 51310; only one program at a time can hold it on the host.
requirements:
  - kzd01ctl on the managed host
'''
