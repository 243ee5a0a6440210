// The fault rows of a setting, shared by the kzd01ctl and the GUI fault matrices: the fault a
// unit is given, the message the tool must end with, the requests the unit must have received
// and the most the fault may add to the time of a setting without faults.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "unit_file.h"
#include "wire_format.h"

namespace kzd::test::fault_rows {

inline constexpr const char* kNewer = "1.25";
inline constexpr const char* kOlder = "1.22";

// Five passes of 10 search polls and 90 device-information polls 10 ms apart: 5.3 s. Every
// table starts with a row without faults, run alongside the others under the same load; a
// row may take longer than that baseline only by the waits its faults add (and some slack).
// The baseline itself may stretch on a busy machine (sanitizers, parallel tests), within reason.
inline constexpr double kSearchSeconds = 5.3;
inline constexpr double kBusyMachineFactor = 2.5;
inline constexpr double kSlackSeconds = 2.0;
// A reply wait of 500 ms that skipped three frames waits 250, 125 and 62.5 ms more.
inline constexpr double kLongestWait = 0.9375;

inline const char* const kSettingMessages[] = {"The setting is completed",
                                               "The setting is failed.\nSubnetmask setting error",
                                               "The setting is failed.\nKZD Name setting error",
                                               "The setting is failed.\nRemote setting error",
                                               "The setting is failed.\nIP Address setting error"};

// Every row sets the unit's name to "Foyer East", which it holds padded and in capitals.
inline constexpr const char* kNewName = "FOYER EAST      ";

struct SetRow {
  const char* name;
  const char* version;
  const char* faults;
  // The final message; nullptr where reply loss decides which one.
  const char* message;
  // Requests the unit must have received, by command (others are not checked).
  std::vector<std::pair<std::uint8_t, std::uint32_t>> requests;
  // The most the row's faults may add to a setting without faults: the waits and pauses of
  // its failures and retries.
  double settingSeconds;
};

inline const std::uint8_t kMask = kCommandSubnetMask;
inline const std::uint8_t kName = kCommandName;
inline const std::uint8_t kIp = kCommandIpAddress;
inline const std::uint8_t kBand = kCommandRemoteBand;
inline const std::uint8_t kCustom = kCommandCustomCh;
inline const std::uint8_t kTarget = kCommandRemoteTarget;

// Settling the address takes 2 s; each of up to five read-backs waits for its reply, then 1 s.
inline constexpr double kIpSteps = 2.0 + 5 * (kLongestWait + 1.0);
// With replies lost anywhere: mask and name once; the Remote write, the Remote read and the
// Custom flag steps each with up to four failures (a wait and 500 ms each) beside their
// successful waits; then the address write and its read-back.
inline constexpr double kLossySetting =
    2 * kLongestWait + 3 * (4 * (kLongestWait + 0.5) + 2 * kLongestWait) + kLongestWait + kIpSteps;

// How many requests of this command the unit received.
inline std::uint32_t Count(const sim::UnitState& state, std::uint8_t command) {
  const auto found = state.requestCounts.find(command);
  return found == state.requestCounts.end() ? 0 : found->second;
}

inline const SetRow kSetRows[] = {
    {"no fault", kNewer, "{}", "The setting is completed", {{kMask, 1}, {kName, 1}, {kIp, 2}}, 0},
    // Lost replies are retried where the sequence retries and fail where it does not.
    {"10 % reply loss", kNewer, R"({"dropShare": 0.1})", nullptr, {}, kLossySetting},
    {"30 % reply loss", kNewer, R"({"dropShare": 0.3})", nullptr, {}, kLossySetting},
    {"50 % reply loss", kNewer, R"({"dropShare": 0.5})", nullptr, {}, kLossySetting},
    {"corrupted checksum on the mask reply",
     kNewer,
     R"({"corruptChecksum": true, "faultCommands": ["CMD_SUBNET_MASK"]})",
     "The setting is failed.\nSubnetmask setting error",
     {{kMask, 1}, {kName, 0}},
     kLongestWait},
    {"3 frames for other PCs first",
     kNewer,
     R"({"foreignFramesFirst": 3})",
     "The setting is completed",
     {{kMask, 1}, {kName, 1}, {kTarget, 2}, {kIp, 2}},
     6 * kLongestWait + kIpSteps},
    // The fourth frame for another PC ends the wait: the unit took the name, the tool gave up.
    {"4 frames for other PCs before the name reply",
     kNewer,
     R"({"foreignFramesFirst": 4, "faultCommands": ["CMD_NAME"]})",
     "The setting is failed.\nKZD Name setting error",
     {{kMask, 1}, {kName, 1}, {kTarget, 0}, {kIp, 0}},
     2 * kLongestWait},
    // Four writes, each waited for and retried after 500 ms, then the Remote message. Each
    // late reply arrives between its wait and the next write, which drains it first.
    {"Remote replies 750 ms late",
     kNewer,
     R"({"replyDelayMs": 750, "faultCommands": ["CMD_REMOTE_TARGET"]})",
     "The setting is failed.\nRemote setting error",
     {{kTarget, 4}, {kIp, 0}},
     2 * kLongestWait + 4 * (kLongestWait + 0.5)},
    {"IP address reply 750 ms late",
     kNewer,
     R"({"replyDelayMs": 750, "faultCommands": ["CMD_IP_ADDRESS"]})",
     "The setting is failed.\nIP Address setting error",
     {{kIp, 1}},
     6 * kLongestWait},
    {"mask write refused",
     kNewer,
     R"({"refuse": ["CMD_SUBNET_MASK"]})",
     "The setting is failed.\nSubnetmask setting error",
     {{kMask, 1}, {kName, 0}},
     kLongestWait},
    {"name write refused",
     kNewer,
     R"({"refuse": ["CMD_NAME"]})",
     "The setting is failed.\nKZD Name setting error",
     {{kName, 1}, {kTarget, 0}},
     2 * kLongestWait},
    {"Remote target write refused",
     kNewer,
     R"({"refuse": ["CMD_REMOTE_TARGET write"]})",
     "The setting is failed.\nRemote setting error",
     {{kTarget, 4}, {kIp, 0}},
     2 * kLongestWait + 4 * (kLongestWait + 0.5)},
    {"Remote band write refused (older)",
     kOlder,
     R"({"refuse": ["CMD_REMOTE_BAND write"]})",
     "The setting is failed.\nRemote setting error",
     {{kBand, 4}, {kIp, 0}},
     2 * kLongestWait + 4 * (kLongestWait + 0.5)},
    // A unit without the Custom flag refuses it: no failure, the address comes next.
    {"Custom flag write refused (older)",
     kOlder,
     R"({"refuseCustomChWrite": true})",
     "The setting is completed",
     {{kBand, 2}, {kCustom, 1}, {kIp, 2}},
     5 * kLongestWait + kIpSteps},
    {"Custom flag read refused",
     kNewer,
     R"({"refuse": ["CMD_CUSTOM_CH read"]})",
     "The setting is failed.\nRemote setting error",
     {{kCustom, 4}, {kIp, 0}},
     4 * kLongestWait + 4 * (kLongestWait + 0.5)},
    {"IP address write refused",
     kNewer,
     R"({"refuse": ["CMD_IP_ADDRESS write"]})",
     "The setting is failed.\nIP Address setting error",
     {{kIp, 1}},
     6 * kLongestWait},
    // The address is written, but never confirmed: five read-backs, then the message.
    {"IP address read refused",
     kNewer,
     R"({"refuse": ["CMD_IP_ADDRESS read"]})",
     "The setting is failed.\nIP Address setting error",
     {{kIp, 6}},
     6 * kLongestWait + kIpSteps + 1.0},
    {"IP address write never acknowledged",
     kNewer,
     R"({"ignoreIpWrite": true})",
     "The setting is failed.\nIP Address setting error",
     {{kIp, 1}},
     6 * kLongestWait},
    {"older firmware",
     kOlder,
     "{}",
     "The setting is completed",
     {{kBand, 2}, {kCustom, 2}, {kTarget, 0}, {kIp, 2}},
     6 * kLongestWait + kIpSteps},
    // Without device information only the mask, name and address are written.
    {"device information refused",
     kNewer,
     R"({"refuseDeviceInfo": true})",
     "The setting is completed",
     {{kMask, 1}, {kName, 1}, {kTarget, 0}, {kBand, 0}, {kCustom, 0}, {kIp, 2}},
     3 * kLongestWait + kIpSteps},
};

}  // namespace kzd::test::fault_rows
