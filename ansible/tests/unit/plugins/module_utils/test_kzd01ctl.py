# -*- coding: utf-8 -*-
# Copyright: 2026 KZD-01 Setting Tool developers
# MIT License (see https://opensource.org/licenses/MIT)
"""The module utilities and the modules against a fake kzd01ctl.

The fake is a small program first on the PATH (or given as kzd01ctl_path): it records each
command line and what it read on standard input, and answers with the exit status, standard
output and standard error the test scripted for that verb. The modules run in this process,
as Ansible's own unit tests run them.

    /usr/bin/python3 -B tests/unit/plugins/module_utils/test_kzd01ctl.py

Exits 77 where ansible-core is missing.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import contextlib
import io
import json
import os
import shutil
import stat
import sys
import tempfile
import unittest

try:
    from ansible.module_utils import basic
except ImportError:
    basic = None

COLLECTION = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..', '..'))

FAKE_KZD01CTL = r'''
import json, os, sys
arguments = sys.argv[1:]
data = sys.stdin.read() if '-' in arguments else None
with open(os.environ['FAKE_KZD01CTL_CALLS'], 'a') as calls:
    calls.write(json.dumps({'argv': arguments, 'stdin': data}) + '\n')
with open(os.environ['FAKE_KZD01CTL_REPLIES']) as replies:
    replies = json.load(replies)
rest = [a for a in arguments if a != '--json']
if rest[:1] == ['--interface']:
    rest = rest[2:]
verb = rest[0] + (' --dry-run' if '--dry-run' in rest else '')
reply = replies.get(verb, {'rc': 99, 'err': 'fake kzd01ctl: nothing scripted for ' + verb})
out = reply.get('out', '')
sys.stdout.write(out if isinstance(out, str) else json.dumps(out))
sys.stderr.write(reply.get('err', ''))
sys.exit(reply.get('rc', 0))
'''

# What kzd01ctl --json search prints (its keys): newer firmware, older firmware, and a unit that
# did not report its device information.
SEARCHED = [
    {'number': 1, 'name': 'STAGE LEFT', 'mac': '00:00:5E:00:53:01', 'ip': '10.201.0.11',
     'mask': '255.255.255.0', 'location': 'Europe', 'targetTx': 'CE4248,CE6267',
     'remoteCh': 'CH19,CH24', 'version': '1.25', 'interface': 'eth0', 'newFirmware': True,
     'infoUnsupported': False,
     'codes': {'location': 3, 'targetTx': 10, 'bandCode': 0, 'remoteCh': 6, 'customCh': 1}},
    {'number': 2, 'name': 'Stage Right', 'mac': '00:00:5E:00:53:02', 'ip': '10.201.0.12',
     'mask': '255.255.255.0', 'location': 'Japan', 'targetTx': 'WH', 'remoteCh': '',
     'version': '1.22', 'interface': 'eth0', 'newFirmware': False, 'infoUnsupported': False,
     'codes': {'location': 0, 'targetTx': 0, 'bandCode': 110, 'remoteCh': 0, 'customCh': 0}},
    {'number': 3, 'name': 'Balcony', 'mac': '00:00:5E:00:53:03', 'ip': '10.201.0.13',
     'mask': '255.255.255.0', 'location': 'Unknown', 'targetTx': 'Unknown',
     'remoteCh': 'Unknown', 'version': 'Old', 'interface': 'eth0', 'newFirmware': False,
     'infoUnsupported': True,
     'codes': {'location': 0, 'targetTx': 0, 'bandCode': 0, 'remoteCh': 0, 'customCh': 0}},
]

# The same units as units_info returns them.
LISTED = [
    {'number': 1, 'name': 'STAGE LEFT', 'mac': '00:00:5E:00:53:01', 'ip': '10.201.0.11',
     'mask': '255.255.255.0', 'location': 'Europe', 'target_tx': ['CE4248', 'CE6267'],
     'remote_ch': ['CH19', 'CH24'], 'version': '1.25', 'interface': 'eth0',
     'new_firmware': True, 'info_unsupported': False,
     'codes': {'location': 3, 'target_tx': 10, 'band_code': 0, 'remote_ch': 6, 'custom_ch': 1}},
    {'number': 2, 'name': 'Stage Right', 'mac': '00:00:5E:00:53:02', 'ip': '10.201.0.12',
     'mask': '255.255.255.0', 'location': 'Japan', 'target_tx': ['WH'], 'remote_ch': [],
     'version': '1.22', 'interface': 'eth0', 'new_firmware': False, 'info_unsupported': False,
     'codes': {'location': 0, 'target_tx': 0, 'band_code': 110, 'remote_ch': 0, 'custom_ch': 0}},
    {'number': 3, 'name': 'Balcony', 'mac': '00:00:5E:00:53:03', 'ip': '10.201.0.13',
     'mask': '255.255.255.0', 'location': 'Unknown', 'target_tx': ['Unknown'],
     'remote_ch': ['Unknown'], 'version': 'Old', 'interface': 'eth0', 'new_firmware': False,
     'info_unsupported': True,
     'codes': {'location': 0, 'target_tx': 0, 'band_code': 0, 'remote_ch': 0, 'custom_ch': 0}},
]

# The plan kzd01ctl apply reads for those units: their settable fields, in kzd01ctl's keys.
# An empty list is no cell (the unit keeps its value), as an empty cell of a plan is.
PLAN_OF_LISTED = [
    {'mac': '00:00:5E:00:53:01', 'name': 'STAGE LEFT', 'ip': '10.201.0.11',
     'mask': '255.255.255.0', 'location': 'Europe', 'targetTx': 'CE4248,CE6267',
     'remoteCh': 'CH19,CH24'},
    {'mac': '00:00:5E:00:53:02', 'name': 'Stage Right', 'ip': '10.201.0.12',
     'mask': '255.255.255.0', 'location': 'Japan', 'targetTx': 'WH', 'remoteCh': ''},
    {'mac': '00:00:5E:00:53:03', 'name': 'Balcony', 'ip': '10.201.0.13',
     'mask': '255.255.255.0', 'location': 'Unknown', 'targetTx': 'Unknown',
     'remoteCh': 'Unknown'},
]

UNCHANGED = [{'mac': u['mac'], 'name': u['name'], 'changes': []} for u in SEARCHED]
RENAMED = [{'mac': '00:00:5E:00:53:01', 'name': 'STAGE LEFT',
            'changes': [{'field': 'Name', 'before': 'STAGE LEFT', 'after': 'FOYER'}]}]
COMPLETED = [{'mac': '00:00:5E:00:53:01', 'name': 'FOYER', 'outcome': 'completed',
              'message': 'The setting is completed', 'rounds': 1}]

# Verbs that send a unit anything but a search or a dry run.
WRITING_VERBS = ('set', 'blink', 'selfcheck')


def writes(argv):
    verbs = [a for a in argv if not a.startswith('-')]
    return any(verb in WRITING_VERBS for verb in verbs) or (
        'apply' in verbs and '--dry-run' not in argv)


# Set up once for the process, as Python imports the collection once.
FIXTURE = {}


def setUpModule():
    if basic is None:
        raise unittest.SkipTest('ansible-core is missing (apt-get install ansible-core)')
    work = tempfile.mkdtemp(prefix='kzd-ansible-unit-')
    FIXTURE['work'] = work
    # The collection where Python finds it as Ansible does: ansible_collections/kzd/units.
    namespace = os.path.join(work, 'ansible_collections', 'kzd')
    os.makedirs(namespace)
    os.symlink(COLLECTION, os.path.join(namespace, 'units'))
    sys.path.insert(0, work)
    bin_dir = os.path.join(work, 'bin')
    os.mkdir(bin_dir)
    fake = os.path.join(bin_dir, 'kzd01ctl')
    with open(fake, 'w') as out:
        out.write('#!%s\n%s' % (sys.executable, FAKE_KZD01CTL))
    os.chmod(fake, stat.S_IRWXU)
    FIXTURE['fake'] = fake
    FIXTURE['environment'] = dict(os.environ)
    os.environ['PATH'] = bin_dir + os.pathsep + os.environ.get('PATH', '')
    os.environ['FAKE_KZD01CTL_CALLS'] = os.path.join(work, 'calls')
    os.environ['FAKE_KZD01CTL_REPLIES'] = os.path.join(work, 'replies.json')

    from ansible_collections.kzd.units.plugins.module_utils import kzd01ctl
    from ansible_collections.kzd.units.plugins.modules import plan, unit, units_info
    if not os.path.realpath(kzd01ctl.__file__).startswith(os.path.realpath(COLLECTION)):
        raise RuntimeError('imported %s, not this tree\'s collection' % kzd01ctl.__file__)
    FIXTURE['utils'] = kzd01ctl
    FIXTURE['modules'] = dict(plan=plan, unit=unit, units_info=units_info)


def tearDownModule():
    os.environ.clear()
    os.environ.update(FIXTURE['environment'])
    sys.path.remove(FIXTURE['work'])
    shutil.rmtree(FIXTURE['work'])


class FakeKzd01ctlTest(unittest.TestCase):
    """Runs the modules with the fake kzd01ctl first on the PATH."""

    def setUp(self):
        self.work = FIXTURE['work']
        self.fake = FIXTURE['fake']
        self.utils = FIXTURE['utils']
        self.modules = FIXTURE['modules']

    def script(self, **replies):
        """What the fake answers, per verb ('search', 'apply', 'apply --dry-run')."""
        with open(os.environ['FAKE_KZD01CTL_REPLIES'], 'w') as out:
            json.dump(dict((verb.replace('_dry_run', ' --dry-run'), reply)
                           for verb, reply in replies.items()), out)
        if os.path.exists(os.environ['FAKE_KZD01CTL_CALLS']):
            os.remove(os.environ['FAKE_KZD01CTL_CALLS'])

    def calls(self):
        """Each run of the fake: its arguments and what it read on standard input (parsed)."""
        if not os.path.exists(os.environ['FAKE_KZD01CTL_CALLS']):
            return []
        with open(os.environ['FAKE_KZD01CTL_CALLS']) as calls:
            found = [json.loads(line) for line in calls]
        for call in found:
            if call['stdin'] is not None:
                call['stdin'] = json.loads(call['stdin'])
        return found

    def run_module(self, name, args, check=False, diff=False):
        """Runs a module's main() with these options; its result as Ansible would get it."""
        params = dict(args, _ansible_check_mode=check, _ansible_diff=diff)
        saved = basic._ANSIBLE_ARGS
        basic._ANSIBLE_ARGS = json.dumps({'ANSIBLE_MODULE_ARGS': params}).encode('utf-8')
        out = io.StringIO()
        try:
            with contextlib.redirect_stdout(out):
                with self.assertRaises(SystemExit):
                    self.modules[name].main()
        finally:
            basic._ANSIBLE_ARGS = saved
        return json.loads(out.getvalue())


class CommandLinesTest(FakeKzd01ctlTest):
    def test_each_operation_runs_the_command_lines_it_should(self):
        plan_file = '/etc/kzd/hall.csv'
        row = {'mac': '00:00:5E:00:53:01', 'name': 'FOYER', 'target_tx': ['CE4248', 'CE5157']}
        row_sent = {'mac': '00:00:5E:00:53:01', 'name': 'FOYER', 'targetTx': 'CE4248,CE5157'}
        cases = [
            # (what, module, options, check, diff, replies, [(argv, stdin)])
            ('search', 'units_info', {}, False, False, dict(search=dict(out=[])),
             [(['--json', 'search'], None)]),
            ('search through one adapter', 'units_info', {'interface': 'eth0:1'}, False, False,
             dict(search=dict(out=[])), [(['--json', '--interface', 'eth0:1', 'search'], None)]),
            ('one unit', 'unit', row, False, False, dict(apply=dict(out=COMPLETED)),
             [(['--json', 'apply', '-'], [row_sent])]),
            ('one unit, diff first', 'unit', row, False, True,
             dict(apply_dry_run=dict(out=RENAMED), apply=dict(out=COMPLETED)),
             [(['--json', 'apply', '-', '--dry-run'], [row_sent]),
              (['--json', 'apply', '-'], [row_sent])]),
            ('one unit, diff finds nothing to write', 'unit', row, False, True,
             dict(apply_dry_run=dict(out=UNCHANGED[:1])),
             [(['--json', 'apply', '-', '--dry-run'], [row_sent])]),
            ('rows', 'plan', {'rows': [row], 'jobs': 4}, False, False,
             dict(apply=dict(out=COMPLETED)),
             [(['--json', 'apply', '-', '--jobs', '4'], [row_sent])]),
            ('plan file', 'plan', {'src': plan_file, 'interface': 'eth1'}, False, False,
             dict(apply=dict(out=COMPLETED)),
             [(['--json', '--interface', 'eth1', 'apply', plan_file], None)]),
            ('plan file, checked', 'plan', {'src': plan_file}, True, False,
             dict(apply_dry_run=dict(out=RENAMED)),
             [(['--json', 'apply', plan_file, '--dry-run'], None)]),
        ]
        for what, module, options, check, diff, replies, expected in cases:
            with self.subTest(what):
                self.script(**replies)
                result = self.run_module(module, options, check=check, diff=diff)
                self.assertFalse(result.get('failed'), result)
                self.assertEqual([(c['argv'], c['stdin']) for c in self.calls()], expected)

    def test_the_program_given_as_kzd01ctl_path_runs_in_place_of_the_path_one(self):
        other = os.path.join(self.work, 'other-kzd01ctl')
        shutil.copy(self.fake, other)
        self.script(search=dict(out=[]))
        saved = os.environ['PATH']
        os.environ['PATH'] = os.defpath
        try:
            result = self.run_module('units_info', {'kzd01ctl_path': other})
        finally:
            os.environ['PATH'] = saved
        self.assertEqual(result['units'], [])
        self.assertEqual(len(self.calls()), 1)


class ResultsTest(FakeKzd01ctlTest):
    def test_search_is_returned_in_snake_case_with_lists(self):
        self.script(search=dict(out=SEARCHED))
        self.assertEqual(self.run_module('units_info', {})['units'], LISTED)

    def test_a_key_kzd01ctl_adds_later_is_left_out_so_the_units_stay_rows(self):
        found = dict(SEARCHED[0], powerSource='poe')
        self.assertEqual(self.utils.listed_unit(found), LISTED[0])

    def test_diff_and_changes_come_from_the_dry_run(self):
        self.script(apply_dry_run=dict(out=RENAMED), apply=dict(out=COMPLETED))
        result = self.run_module('unit', {'mac': '00:00:5E:00:53:01', 'name': 'foyer'},
                                 diff=True)
        self.assertTrue(result['changed'])
        self.assertEqual(result['diff'], {'before': {'Name': 'STAGE LEFT'},
                                          'after': {'Name': 'FOYER'}})
        self.assertEqual(result['changes'], RENAMED[0]['changes'])
        self.assertEqual((result['outcome'], result['message']),
                         ('completed', 'The setting is completed'))

    def test_changed_follows_the_outcomes_of_apply(self):
        unchanged = dict(COMPLETED[0], outcome='unchanged', message='')
        cases = [
            ('all unchanged', [unchanged, unchanged], False),
            ('one completed', [unchanged, COMPLETED[0]], True),
        ]
        rows = [{'mac': '00:00:5E:00:53:01'}, {'mac': '00:00:5E:00:53:02'}]
        for what, report, changed in cases:
            with self.subTest(what):
                self.script(apply=dict(out=report))
                result = self.run_module('plan', {'rows': rows})
                self.assertEqual(result['changed'], changed)
                self.assertEqual(result['units'], report)


class FailuresTest(FakeKzd01ctlTest):
    def test_an_error_exit_fails_the_task_with_the_tools_message(self):
        refused = 'kzd01ctl: entry 1, 00:00:5E:00:53:01: Enter no more than 16 characters.\n' \
                  'kzd01ctl: nothing was written\n'
        failed_unit = dict(COMPLETED[0], outcome='failed', message='The unit did not answer')
        cases = [
            # (what, module, options, check, replies, message, rc, changed)
            ('no adapter', 'units_info', {}, False,
             dict(search=dict(rc=4, err='kzd01ctl: no adapter can broadcast\n')),
             'kzd01ctl: no adapter can broadcast', 4, False),
            ('refused row, checked', 'plan', {'rows': [{'mac': '00:00:5E:00:53:01'}]}, True,
             dict(apply_dry_run=dict(rc=2, err=refused)), refused.strip(), 2, False),
            ('refused row', 'unit', {'mac': '00:00:5E:00:53:01', 'name': 'x' * 17}, False,
             dict(apply=dict(rc=2, err=refused)), refused.strip(), 2, False),
            ('a unit failed', 'plan', {'rows': [{'mac': '00:00:5E:00:53:01'}]}, False,
             dict(apply=dict(rc=1, out=[failed_unit], err='kzd01ctl: 1 unit failed\n')),
             '00:00:5E:00:53:01: The unit did not answer', 1, True),
            ('unit failed', 'unit', {'mac': '00:00:5E:00:53:01'}, False,
             dict(apply=dict(rc=1, out=[failed_unit])), 'The unit did not answer', 1, True),
            ('silent exit', 'units_info', {}, False, dict(search=dict(rc=3)),
             'kzd01ctl exited with status 3', 3, False),
            ('no JSON', 'units_info', {}, False, dict(search=dict(out='Name  Mac Address\n')),
             'kzd01ctl printed no JSON', 0, False),
        ]
        for what, module, options, check, replies, message, rc, changed in cases:
            with self.subTest(what):
                self.script(**replies)
                result = self.run_module(module, options, check=check)
                self.assertTrue(result.get('failed'), result)
                self.assertEqual((result['msg'], result['rc']), (message, rc))
                self.assertEqual(result.get('changed', False), changed)

    def test_a_refused_dry_run_writes_nothing(self):
        self.script(apply_dry_run=dict(rc=2, err='kzd01ctl: refused\n'), apply=dict(out=[]))
        result = self.run_module('plan', {'rows': [{'mac': '00:00:5E:00:53:01'}]}, diff=True)
        self.assertTrue(result.get('failed'))
        self.assertEqual([c['argv'] for c in self.calls()],
                         [['--json', 'apply', '-', '--dry-run']])


class CheckModeTest(FakeKzd01ctlTest):
    def test_check_mode_reports_changes_and_never_runs_a_writing_verb(self):
        cases = [
            ('unit', {'mac': '00:00:5E:00:53:01', 'name': 'foyer'}, False),
            ('unit', {'mac': '00:00:5E:00:53:01', 'name': 'foyer'}, True),
            ('plan', {'rows': [{'mac': '00:00:5E:00:53:01', 'name': 'foyer'}]}, False),
            ('plan', {'rows': [{'mac': '00:00:5E:00:53:01', 'name': 'foyer'}]}, True),
            ('plan', {'src': '/etc/kzd/hall.json'}, True),
            ('units_info', {}, False),
        ]
        for module, options, diff in cases:
            with self.subTest(module=module, options=options, diff=diff):
                # A write would succeed: only the module can keep from it.
                self.script(search=dict(out=SEARCHED), apply_dry_run=dict(out=RENAMED),
                            apply=dict(out=COMPLETED), set=dict(out={}))
                result = self.run_module(module, options, check=True, diff=diff)
                self.assertFalse(result.get('failed'), result)
                calls = [c['argv'] for c in self.calls()]
                self.assertTrue(calls)
                self.assertEqual([argv for argv in calls if writes(argv)], [])
                if module != 'units_info':
                    self.assertTrue(result['changed'])


class RoundTripTest(FakeKzd01ctlTest):
    def test_units_info_units_go_back_to_plan_unchanged(self):
        self.script(search=dict(out=SEARCHED), apply=dict(out=[]),
                    apply_dry_run=dict(out=UNCHANGED))
        listed = self.run_module('units_info', {})['units']
        # As a playbook gives them: rows: "{{ found.units }}"; and kzd01ctl's own list.
        for what, rows in (('units_info', listed), ('search --json', SEARCHED)):
            for check in (False, True):
                with self.subTest(what, check=check):
                    self.script(search=dict(out=SEARCHED), apply=dict(out=[]),
                                apply_dry_run=dict(out=UNCHANGED))
                    result = self.run_module('plan', {'rows': rows}, check=check)
                    self.assertFalse(result.get('failed'), result)
                    self.assertFalse(result['changed'])
                    self.assertEqual([c['stdin'] for c in self.calls()], [PLAN_OF_LISTED])

    def test_unit_takes_kzd01ctls_keys_as_aliases(self):
        self.script(apply=dict(out=COMPLETED))
        result = self.run_module('unit', {'mac': '00:00:5E:00:53:01', 'targetTx': 'CE4248',
                                          'remoteCh': ['CH14', 'CH19']})
        self.assertFalse(result.get('failed'), result)
        self.assertEqual(self.calls()[0]['stdin'], [
            {'mac': '00:00:5E:00:53:01', 'targetTx': 'CE4248', 'remoteCh': 'CH14,CH19'}])


if __name__ == '__main__':
    if basic is None:
        print('ansible-core is missing (apt-get install ansible-core): skipped')
        sys.exit(77)
    unittest.main()
