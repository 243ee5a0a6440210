// The option commands on one unit: the reachability check the option dialog makes before it
// shows itself, Power LED Blink and Self Check. They run one request after the other, each
// with a bounded wait for its reply on the link's deadline timer, and end through their
// continuation. All their requests go to the unit's own IP address, so the PC must reach it by
// unicast. Cancelling the link's wait (UnitLink::CancelWait) abandons a running operation.
#pragma once

#include <functional>
#include <string>

#include "device_list_view.h"
#include "unit_link.h"

namespace kzd {

inline constexpr const wchar_t* kUnreachableUnitMessage =
    L"Please match an IP address system of KZD-01 with a PC.\nOr please set it in other IP "
    L"addresses because an IP address of \nchosen KZD-01 may collide with the IP address of "
    L"other network devices.";

// The record of the list's selected row, or nullptr when no unit row is selected.
const DeviceNode* SelectedUnit(const UnitLink& comm, const DeviceListView& list);

// Addresses the unit (UnitLink::AddressUnit) and asks its power source. Passed only when the
// request left and an accepted reply carried one data byte of 1 (AC) or 2 (PoE).
void IsUnitReachable(UnitLink& comm, const DeviceNode& unit, CheckDone done);

// Makes the selected unit blink its power LED and calls `done` once its reply came or did not.
// The outcome is not judged: nothing tells the operator whether the unit blinked. Sends
// nothing without a selected unit, and then calls `done` at once.
void BlinkPowerLed(UnitLink& comm, const DeviceListView& list, std::function<void()> done);

// Runs the selected unit's self check and hands `done` the report, every line ending in
// "\r\n": "Self Check Start!", one line per test that has something to say (EEPROM, FlashROM,
// RM module, power source), "Self Check Complete!". Empty without a selected unit.
void RunSelfCheck(UnitLink& comm, const DeviceListView& list,
                  std::function<void(const std::wstring& report)> done);

// True when the report shows every test passed: six lines, none of them NG.
bool SelfCheckPassed(const std::wstring& report);

}  // namespace kzd
