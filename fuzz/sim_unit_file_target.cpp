// The simulator's unit files, built from the input so that most are nearly right: the keys
// of a unit and its faults with values of the right type or not, in range or not, MACs that
// repeat, names too long for a unit, and now and then bytes that are no JSON at all. A file
// is refused with a message naming the unit and field, or its units keep their ranges and
// read back the same from the state dump, which is the simulator's writer of unit files.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "address_text.h"

#include "frame_text.h"
#include "fuzz_input.h"
#include "fuzz_targets.h"
#include "unit_file.h"

namespace kzd::fuzz {

namespace {

using nlohmann::json;

constexpr const char* kUnitKeys[] = {"mac",         "name",      "ip",       "mask",     "version",
                                     "location",    "targetTx",  "bandCode", "remoteCh", "customCh",
                                     "powerSource", "ledBlinks", "requests", "faults",   "colour"};
constexpr const char* kFaultKeys[] = {
    "refuseDeviceInfo", "refuseCustomChWrite", "failSelfTest",
    "dropShare",        "corruptChecksum",     "foreignFramesFirst",
    "replyDelayMs",     "ignoreIpWrite",       "ignoreMaskWrite",
    "refuse",           "faultCommands",       "slow"};

// Valid UTF-8: ASCII, Latin-1 letters, and characters Windows-1252 lacks.
std::string Text(FuzzInput& input, std::size_t most) {
  std::string text;
  for (std::size_t n = input.Byte() % (most + 1); n > 0; --n) {
    const std::uint8_t byte = input.Byte();
    if (byte < 0x80) {
      text += static_cast<char>(byte);
    } else if (byte < 0xE0) {
      text += {'\xC3', static_cast<char>(0x80 | (byte & 0x3F))};  // U+00C0 to U+00FF
    } else {
      text += byte < 0xF0 ? "\xE2\x82\xAC" : "\xE4\xB8\x80";  // the euro sign, 0x80 in
                                                              // Windows-1252; a letter it lacks
    }
  }
  return text;
}

std::string Dotted(FuzzInput& input) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    text += (i > 0 ? "." : "") + std::to_string(input.Byte());
  }
  return text;
}

// Mostly a number a field takes; now and then one out of range, or a value of another type.
json Number(FuzzInput& input) {
  const std::uint8_t choice = input.Byte();
  switch (choice % 16) {
    case 0:
      return -static_cast<int>(input.Byte());
    case 1:
      return input.Long();
    case 2:
      return input.Byte() / 255.0;
    case 3:
      return "7";
    case 4:
      return input.Word();
    default:
      return input.Byte();
  }
}

std::string Command(FuzzInput& input) {
  const std::uint8_t code = input.Byte();
  return code == 0xFF ? "CMD_FOO" : sim::CommandName(code % 20);
}

json Faults(FuzzInput& input) {
  json faults = json::object();
  for (std::size_t n = input.Byte() % 6; n > 0; --n) {
    const std::string key = kFaultKeys[input.Byte() % std::size(kFaultKeys)];
    const std::uint8_t choice = input.Byte();
    if (key == "refuse" || key == "faultCommands") {
      json list = json::array();
      for (std::size_t m = choice % 4; m > 0; --m) {
        const std::uint8_t how = input.Byte() % 4;
        list.push_back(Command(input) + (how == 1   ? " read"
                                         : how == 2 ? " write"
                                         : how == 3 ? " x"
                                                    : ""));
      }
      faults[key] = list;
    } else if (key == "failSelfTest") {
      constexpr const char* kTests[] = {"eeprom", "flashrom", "rm-module", "ram"};
      faults[key] = {{"test", kTests[choice % 4]}, {"code", Number(input)}};
    } else if (key == "dropShare") {
      faults[key] = choice & 1 ? json(input.Byte() / 200.0) : Number(input);
    } else {
      faults[key] = choice % 8 != 0 ? json(bool(choice & 2)) : Number(input);
    }
  }
  return faults;
}

json Value(FuzzInput& input, const std::string& key) {
  const std::uint8_t choice = input.Byte();
  if (key == "mac") {
    if (choice % 16 == 0) {
      return choice & 16 ? "FF:FF:FF:FF:FF:FF" : "00:00:5E:00:53";
    }
    // Few enough last bytes that MACs repeat.
    const std::array<std::uint8_t, kMacSize> mac = {
        choice & 1 ? std::uint8_t{0x02} : std::uint8_t{0x00}, 0x00, 0x5E, 0x00, 0x53,
        static_cast<std::uint8_t>(input.Byte() % 8)};
    std::string text = MacText(mac);
    if (choice & 2) {
      for (char& ch : text) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
    }
    return text;
  }
  if (key == "name") {
    return Text(input, 20);
  }
  if (key == "ip" || key == "mask") {
    return choice % 8 == 0 ? json(Text(input, 16)) : json(Dotted(input));
  }
  if (key == "version") {
    return choice % 4 == 0 ? Text(input, 5) : "1." + std::to_string(choice % 40);
  }
  if (key == "powerSource") {
    return choice % 3 == 0 ? "ac" : choice % 3 == 1 ? "poe" : "dc";
  }
  if (key == "requests") {
    json requests = json::object();
    for (std::size_t n = choice % 4; n > 0; --n) {
      requests[Command(input)] = Number(input);
    }
    return requests;
  }
  if (key == "faults") {
    return Faults(input);
  }
  return Number(input);
}

std::string UnitFileText(FuzzInput& input, int& units) {
  const std::uint8_t form = input.Byte();
  if (form % 8 == 0) {
    const std::vector<std::uint8_t> bytes = input.Bytes(16384);
    return std::string(bytes.begin(), bytes.end());
  }
  json list = json::array();
  for (std::size_t n = input.Byte() % 6; n > 0 && !input.Empty(); --n) {
    json unit = json::object();
    const std::uint16_t present = input.Word();
    for (std::size_t k = 0; k < std::size(kUnitKeys); ++k) {
      // The MAC and address are there unless the input says otherwise; the rest the other way.
      const bool flip = (present >> k) & 1;
      if (k == 0 || k == 2 ? !flip : flip && (k + 1 < std::size(kUnitKeys) || present & 0x8000)) {
        unit[kUnitKeys[k]] = Value(input, kUnitKeys[k]);
      }
    }
    list.push_back(input.Byte() % 32 == 0 ? json(7) : unit);
  }
  units = static_cast<int>(list.size());
  if (form % 8 == 1) {
    return list.dump();
  }
  json file = {{"units", list}};
  if (form & 8) {
    file["seed"] = Number(input);
  }
  if (form & 16) {
    file["units"] = "none";
  }
  return file.dump(form & 32 ? 2 : -1);
}

// "unit file: …", "seed: …" or "unit N…" with N a unit of the file (when it is known).
bool NamesAPlace(const std::string& error, int units) {
  if (error.starts_with("unit file") || error.starts_with("seed")) {
    return true;
  }
  if (!error.starts_with("unit ")) {
    return false;
  }
  const std::size_t end = error.find_first_not_of("0123456789", 5);
  if (end == 5) {
    return false;
  }
  const long number = std::stol(error.substr(5, std::min<std::size_t>(end - 5, 9)));
  return number >= 1 && (units < 0 || number <= units);
}

void CheckUnit(const sim::UnitState& state, const sim::UnitFaults& faults) {
  Check(state.mac != sim::Mac{} && state.mac != kEveryUnitMac, "a unit's MAC is a unit's");
  Check(std::find(state.version.begin(), state.version.end(), '\0') == state.version.end(),
        "a version has four characters");
  Check(faults.dropShare >= 0.0 && faults.dropShare <= 1.0, "a drop share is 0 to 1");
  Check(faults.foreignFramesFirst >= 0 && faults.foreignFramesFirst <= 16,
        "0 to 16 foreign frames");
  Check(faults.replyDelayMs >= 0 && faults.replyDelayMs <= 60000, "a delay of up to a minute");
  if (faults.failSelfTest) {
    const std::uint8_t command = faults.failSelfTest->command;
    Check(command == kCommandEepromTest || command == kCommandFlashRomTest ||
              command == kCommandRmModuleTest,
          "a failing self test is one of the three");
  }
}

}  // namespace

int FuzzSimUnitFile(const std::uint8_t* data, std::size_t size) {
  FuzzInput input({data, size});
  int units = -1;
  const std::string text = UnitFileText(input, units);
  sim::UnitFile file;
  std::string error;
  if (!sim::ParseUnitFile(text, file, error)) {
    Check(!error.empty(), "a refused file says why");
    Check(NamesAPlace(error, units), "a refusal names the file, its seed or one of its units");
    return 0;
  }
  Check(error.empty(), "an accepted file has no message");
  std::set<sim::Mac> macs;
  for (const auto& [state, faults] : file.units) {
    CheckUnit(state, faults);
    Check(macs.insert(state.mac).second, "no two units share a MAC");
  }
  // The state dump writes unit files: what it writes of these units must read back as them.
  const std::string dump = sim::DumpUnits(sim::UnitSet(file.units, file.seed), file.seed);
  sim::UnitFile again;
  const bool parsed = sim::ParseUnitFile(dump, again, error);
  if (!parsed) {
    std::fprintf(stderr, "fuzz: %s\n", error.c_str());
  }
  Check(parsed, "the dump of accepted units is a unit file");
  Check(again.seed == file.seed && again.units.size() == file.units.size(),
        "the dump keeps the seed and every unit");
  for (std::size_t i = 0; i < file.units.size() && i < again.units.size(); ++i) {
    Check(again.units[i].first == file.units[i].first, "a unit's state reads back the same");
    Check(again.units[i].second == file.units[i].second, "a unit's faults read back the same");
  }
  return 0;
}

}  // namespace kzd::fuzz
