// The simulator's unit files, built from the input so that most are nearly right: the keys
// of a unit and its faults with values of the right type or not, in range or not, MACs that
// repeat, names too long for a unit, and now and then bytes that are no JSON at all. A file
// is refused with a message naming the unit and field, or its units keep their ranges and
// read back the same from the state dump, which is the simulator's writer of unit files.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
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
std::string Utf8Text(FuzzInput& input, std::size_t most) {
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

// Builds one file. A plain file holds values each field takes, so most are accepted and go
// round the dump; a hostile one also has values out of range, of other types, unknown keys.
class FileMaker {
 public:
  FileMaker(FuzzInput& input, bool hostile) : input_(input), hostile_(hostile) {}

  // The file's text; `units` is the length of its list of units.
  std::string Text(std::uint8_t form, int& units) {
    json list = json::array();
    for (std::size_t n = input_.Byte() % 6; n > 0 && !input_.Empty(); --n) {
      json unit = json::object();
      const std::uint16_t present = input_.Word();
      for (std::size_t k = 0; k < std::size(kUnitKeys); ++k) {
        // The MAC and address are there unless the input says otherwise; the rest the other
        // way; an unknown key in a hostile file only.
        const bool flip = (present >> k) & 1;
        if (k == 0 || k == 2 ? !flip : flip && (k + 1 < std::size(kUnitKeys) || hostile_)) {
          unit[kUnitKeys[k]] = Value(kUnitKeys[k]);
        }
      }
      list.push_back(Odd() ? json(7) : unit);
    }
    units = static_cast<int>(list.size());
    if (form & 1) {
      return list.dump();
    }
    json file = {{"units", list}};
    if (form & 2) {
      file["seed"] = Number(0xFFFFFFFFu);
    }
    if (form & 4 && hostile_) {
      file["units"] = "none";
    }
    return file.dump(form & 8 ? 2 : -1);
  }

 private:
  // Whether a value of this file is one a field does not take: now and then, when hostile.
  bool Odd() { return hostile_ && input_.Byte() % 4 == 0; }

  // A number from 0 to `high`, or in a hostile file now and then one out of range or of
  // another type.
  json Number(std::uint32_t high) {
    if (Odd()) {
      const std::uint8_t choice = input_.Byte();
      switch (choice % 4) {
        case 0:
          return -1 - static_cast<int>(input_.Byte());
        case 1:
          return std::uint64_t{high} + 1 + input_.Byte();
        case 2:
          return input_.Byte() / 255.0;
        default:
          return "7";
      }
    }
    const std::uint32_t value = high <= 0xFF ? input_.Byte() : input_.Long();
    return high == 0xFFFFFFFFu ? value : value % (high + 1);
  }

  std::string Command() {
    const std::uint8_t code = input_.Byte();
    return Odd() ? "CMD_FOO" : sim::CommandName(code % 20);
  }

  json Faults() {
    json faults = json::object();
    for (std::size_t n = input_.Byte() % 6; n > 0; --n) {
      const std::uint8_t which = input_.Byte();
      const std::string key =
          kFaultKeys[which % (std::size(kFaultKeys) - (hostile_ ? 0 : 1))];  // "slow": hostile
      if (key == "refuse" || key == "faultCommands") {
        json list = json::array();
        for (std::size_t m = input_.Byte() % 4; m > 0; --m) {
          const std::uint8_t how = input_.Byte() % 3;
          const std::string command = Command();
          list.push_back(command + (how == 1 ? " read" : how == 2 ? " write" : Odd() ? " x" : ""));
        }
        faults[key] = list;
      } else if (key == "failSelfTest") {
        constexpr const char* kTests[] = {"eeprom", "flashrom", "rm-module", "ram"};
        const char* test = kTests[input_.Byte() % (Odd() ? 4 : 3)];
        faults[key] = {{"test", test}, {"code", Number(0xFF)}};
      } else if (key == "dropShare") {
        faults[key] = Odd() ? Number(1) : json(input_.Byte() / 255.0);
      } else if (key == "foreignFramesFirst") {
        faults[key] = Number(16);
      } else if (key == "replyDelayMs") {
        faults[key] = Number(60000);
      } else {
        faults[key] = Odd() ? Number(1) : json((input_.Byte() & 1) != 0);
      }
    }
    return faults;
  }

  json Value(const std::string& key) {
    if (key == "mac") {
      const std::uint8_t choice = input_.Byte();
      if (Odd()) {
        return choice & 1 ? "FF:FF:FF:FF:FF:FF" : "00:00:5E:00:53";
      }
      // Few enough last bytes that MACs repeat.
      const std::array<std::uint8_t, kMacSize> mac = {
          choice & 1 ? std::uint8_t{0x02} : std::uint8_t{0x00}, 0x00, 0x5E, 0x00, 0x53,
          static_cast<std::uint8_t>(input_.Byte() % 8)};
      std::string text = MacText(mac);
      if (choice & 2) {
        for (char& ch : text) {
          ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
      }
      return text;
    }
    if (key == "name") {
      return Utf8Text(input_, Odd() ? 20 : 12);
    }
    if (key == "ip" || key == "mask") {
      return Odd() ? json(Utf8Text(input_, 16)) : json(Dotted(input_));
    }
    if (key == "version") {
      return Odd() ? Utf8Text(input_, 5) : "1." + std::to_string(10 + input_.Byte() % 90);
    }
    if (key == "powerSource") {
      return Odd() ? "dc" : input_.Byte() & 1 ? "ac" : "poe";
    }
    if (key == "requests") {
      json requests = json::object();
      for (std::size_t n = input_.Byte() % 4; n > 0; --n) {
        const std::string command = Command();
        requests[command] = Number(0xFFFFFFFFu);
      }
      return requests;
    }
    if (key == "faults") {
      return Faults();
    }
    return Number(key == "ledBlinks" ? 0xFFFFFFFFu : 0xFF);
  }

  FuzzInput& input_;
  bool hostile_;
};

std::string UnitFileText(FuzzInput& input, int& units) {
  const std::uint8_t form = input.Byte();
  if (form % 8 == 0) {
    const std::vector<std::uint8_t> bytes = input.Bytes(16384);
    return std::string(bytes.begin(), bytes.end());
  }
  return FileMaker(input, (form & 0x80) != 0).Text(form >> 3, units);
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
  if (again.units != file.units) {
    std::fprintf(stderr, "fuzz: the file\n%s\nwas dumped as\n%s", text.c_str(), dump.c_str());
  }
  for (std::size_t i = 0; i < file.units.size() && i < again.units.size(); ++i) {
    Check(again.units[i].first == file.units[i].first, "a unit's state reads back the same");
    Check(again.units[i].second == file.units[i].second, "a unit's faults read back the same");
  }
  return 0;
}

}  // namespace kzd::fuzz
