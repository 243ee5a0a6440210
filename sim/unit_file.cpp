/*
 * Reads the JSON text of a unit file into unit states with their faults, and writes a set of units
 * back as such JSON. ParseUnitFile works down through ParseUnit and ParseFaults to small checkers
 * like Integer and Text, which take the path of the value for their message. A wrong value throws
 * FileError, which ParseUnitFile turns into false and an error text. DumpUnits goes the other way
 * through UnitJson and FaultsJson. Both directions must agree on field names and spellings, so a
 * new field needs its key set, its parser and its dump changed together.
 */
#include "unit_file.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "ansi_text.h"
#include "frame_text.h"
#include "value_names.h"

namespace kzd::sim {

namespace {

using nlohmann::json;

// Errors inside the parser travel as this and become the returned message at the boundary.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Pairs the spelling in the file with the command code. ParseFaults searches it by name and
// FaultsJson by command, so one table keeps both directions in step.
struct SelfTestName {
  const char* name;
  std::uint8_t command;
};
constexpr SelfTestName kSelfTests[] = {{"eeprom", kCommandEepromTest},
                                       {"flashrom", kCommandFlashRomTest},
                                       {"rm-module", kCommandRmModuleTest}};

// CheckKeys refuses whatever is not listed here, so a field that ParseUnit reads but this set
// lacks could never be used.
const std::set<std::string> kUnitKeys = {
    "mac",      "name",     "ip",       "mask",        "version",   "location", "targetTx",
    "bandCode", "remoteCh", "customCh", "powerSource", "ledBlinks", "requests", "faults"};
// The same rule for the "faults" object, whose fields ParseFaults reads and FaultsJson writes.
const std::set<std::string> kFaultKeys = {
    "refuseDeviceInfo", "refuseCustomChWrite", "failSelfTest",
    "dropShare",        "corruptChecksum",     "foreignFramesFirst",
    "replyDelayMs",     "ignoreIpWrite",       "ignoreMaskWrite",
    "refuse",           "faultCommands"};

// Unknown fields are errors because nearly all fields are optional: a misspelt "maks" would
// otherwise leave the default mask in place without a word. It also makes sure that the value is
// an object before the callers look up fields in it.
void CheckKeys(const json& object, const std::set<std::string>& allowed, const std::string& where) {
  if (!object.is_object()) {
    throw FileError(where + ": must be an object");
  }
  for (const auto& [key, value] : object.items()) {
    if (!allowed.contains(key)) {
      throw FileError(where + ": unknown field \"" + key + "\"");
    }
  }
}

// Both limits are inclusive. A number written as 3.0 is refused, as the JSON library keeps it as a
// floating-point value. An integer too large for long long turns negative in get, for instance
// 18446744073709551615 into -1, and then fails the lower limit of 0 that the callers pass.
long long Integer(const json& value, long long low, long long high, const std::string& where) {
  if (!value.is_number_integer()) {
    throw FileError(where + ": must be an integer");
  }
  const auto number = value.get<long long>();
  if (number < low || number > high) {
    throw FileError(where + ": must be " + std::to_string(low) + " to " + std::to_string(high));
  }
  return number;
}

std::uint8_t Byte(const json& value, const std::string& where) {
  return static_cast<std::uint8_t>(Integer(value, 0, 255, where));
}

bool Boolean(const json& value, const std::string& where) {
  if (!value.is_boolean()) {
    throw FileError(where + ": must be true or false");
  }
  return value.get<bool>();
}

std::string Text(const json& value, const std::string& where) {
  if (!value.is_string()) {
    throw FileError(where + ": must be a text");
  }
  return value.get<std::string>();
}

// Host order, as the unit state keeps addresses.
std::uint32_t Address(const json& value, const std::string& where) {
  // Text runs first, so a number in place of the address is reported as not being a text and not
  // as a bad address.
  const std::optional<std::uint32_t> address = ParseDottedAddress(Text(value, where));
  if (!address) {
    throw FileError(where + ": not a dotted IPv4 address");
  }
  return ntohl(*address);
}

// Accepts six pairs of hex digits, in either case, with colons between them. Leading blanks, other
// separators and single digits are refused.
Mac ParseMac(const std::string& text, const std::string& where) {
  // Returns -1 for anything but a hex digit, which no real digit value can be.
  const auto hexValue = [](char c) {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  Mac mac{};
  // Six pairs and five colons make 17 characters. The length is settled before the loop, so the
  // indexes below stay within the text.
  bool valid = text.size() == 3 * kMacSize - 1;
  for (std::size_t i = 0; valid && i < kMacSize; ++i) {
    const int high = hexValue(text[3 * i]);
    const int low = hexValue(text[3 * i + 1]);
    // Pair i starts at 3 * i and its colon follows at 3 * i + 2, except after the last pair, where
    // the text ends. The pair at i = 1 is thus at 3 and 4 with its colon at 5.
    valid = high >= 0 && low >= 0 && (i + 1 == kMacSize || text[3 * i + 2] == ':');
    // Also runs for a bad pair, but then valid is false, the loop ends and the throw below
    // discards the result.
    mac[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  if (!valid) {
    throw FileError(where + ": not a MAC address like 02:00:00:01:02:03");
  }
  // Units are told apart by their MAC, and a request to the every-unit address is meant for all of
  // them, so no single unit may own it.
  if (mac == kEveryUnitMac || mac == Mac{}) {
    throw FileError(where + ": a unit cannot have this MAC address");
  }
  return mac;
}

// The limit applies to the bytes in the unit's code page, not to the UTF-8 text, where a letter
// outside ASCII takes more than one byte. Shorter names are filled with 0 by the array's
// initialisation.
std::array<std::uint8_t, kNameSize> ParseName(const std::string& utf8, const std::string& where) {
  const std::string bytes = AnsiFromWide(WideFromUtf8(utf8));
  if (bytes.size() > kNameSize) {
    throw FileError(where + ": longer than 16 bytes");
  }
  std::array<std::uint8_t, kNameSize> name{};
  std::copy(bytes.begin(), bytes.end(), name.begin());
  return name;
}

// Turns a command name into its code, or stops the parse with a message that quotes the name.
std::uint8_t Command(const std::string& name, const std::string& where) {
  const std::optional<std::uint8_t> code = CommandCode(name);
  if (!code) {
    throw FileError(where + ": unknown command \"" + name + "\"");
  }
  return *code;
}

// The index in the message counts from 0, as in "refuse[0]", whereas units are counted from 1.
std::vector<std::string> TextList(const json& value, const std::string& where) {
  if (!value.is_array()) {
    throw FileError(where + ": must be a list of texts");
  }
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < value.size(); ++i) {
    texts.push_back(Text(value[i], where + "[" + std::to_string(i) + "]"));
  }
  return texts;
}

// "CMD_NAME" refuses both kinds of request; "CMD_IP_ADDRESS read" or "... write" only one.
void ParseRefusals(const json& value, UnitFaults& faults, const std::string& where) {
  for (const std::string& entry : TextList(value, where)) {
    // Without a blank this is npos, and substr(0, npos) then gives the whole entry as the command
    // name.
    const std::size_t blank = entry.find(' ');
    const std::uint8_t code = Command(entry.substr(0, blank), where);
    // npos has to be handled apart: npos + 1 wraps to 0, and the whole entry would be taken for
    // the kind.
    const std::string kind = blank == std::string::npos ? "" : entry.substr(blank + 1);
    if (kind != "" && kind != "read" && kind != "write") {
      throw FileError(where + ": \"" + entry + "\" must end in read or write, if anything");
    }
    // The two conditions are negative so that an empty kind meets both. "read" meets only this one
    // and "write" only the next.
    if (kind != "write") {
      faults.refuseReads.insert(code);
    }
    if (kind != "read") {
      faults.refuseWrites.insert(code);
    }
  }
}

// A field that is absent keeps the value UnitFaults starts with. Each lookup follows a contains
// check because operator[] on a const json must not be given a missing key.
UnitFaults ParseFaults(const json& object, const std::string& where) {
  CheckKeys(object, kFaultKeys, where);
  UnitFaults faults;
  if (object.contains("refuseDeviceInfo")) {
    faults.refuseDeviceInfo = Boolean(object["refuseDeviceInfo"], where + ".refuseDeviceInfo");
  }
  if (object.contains("refuseCustomChWrite")) {
    faults.refuseCustomChWrite =
        Boolean(object["refuseCustomChWrite"], where + ".refuseCustomChWrite");
  }
  if (object.contains("corruptChecksum")) {
    faults.corruptChecksum = Boolean(object["corruptChecksum"], where + ".corruptChecksum");
  }
  if (object.contains("ignoreIpWrite")) {
    faults.ignoreIpWrite = Boolean(object["ignoreIpWrite"], where + ".ignoreIpWrite");
  }
  if (object.contains("ignoreMaskWrite")) {
    faults.ignoreMaskWrite = Boolean(object["ignoreMaskWrite"], where + ".ignoreMaskWrite");
  }
  if (object.contains("refuse")) {
    ParseRefusals(object["refuse"], faults, where + ".refuse");
  }
  if (object.contains("faultCommands")) {
    for (const std::string& name : TextList(object["faultCommands"], where + ".faultCommands")) {
      faults.faultCommands.insert(Command(name, where + ".faultCommands"));
    }
  }
  if (object.contains("foreignFramesFirst")) {
    faults.foreignFramesFirst = static_cast<int>(
        Integer(object["foreignFramesFirst"], 0, 16, where + ".foreignFramesFirst"));
  }
  // The unit is milliseconds, so the largest delay is one minute.
  if (object.contains("replyDelayMs")) {
    faults.replyDelayMs =
        static_cast<int>(Integer(object["replyDelayMs"], 0, 60000, where + ".replyDelayMs"));
  }
  if (object.contains("dropShare")) {
    const json& share = object["dropShare"];
    // is_number and not Integer, since a share is usually a fraction; the plain integers 0 and 1
    // pass too. Both ends of the range are allowed.
    if (!share.is_number() || share.get<double>() < 0.0 || share.get<double>() > 1.0) {
      throw FileError(where + ".dropShare: must be a number from 0 to 1");
    }
    faults.dropShare = share.get<double>();
  }
  if (object.contains("failSelfTest")) {
    const std::string at = where + ".failSelfTest";
    const json& test = object["failSelfTest"];
    CheckKeys(test, {"test", "code"}, at);
    // Neither has a sensible default: the test says what fails and the code is what the refusal
    // reports.
    if (!test.contains("test") || !test.contains("code")) {
      throw FileError(at + ": needs \"test\" and \"code\"");
    }
    const std::string name = Text(test["test"], at + ".test");
    const auto* found = std::find_if(std::begin(kSelfTests), std::end(kSelfTests),
                                     [&](const SelfTestName& t) { return name == t.name; });
    if (found == std::end(kSelfTests)) {
      throw FileError(at + ".test: must be eeprom, flashrom or rm-module");
    }
    faults.failSelfTest = SelfTestFault{found->command, Byte(test["code"], at + ".code")};
  }
  return faults;
}

// Only "mac" and "ip" are required. The defaults are set first and then replaced by whatever
// optional fields the object has, so the order of these two steps matters.
std::pair<UnitState, UnitFaults> ParseUnit(const json& object, const std::string& where) {
  CheckKeys(object, kUnitKeys, where);
  if (!object.contains("mac") || !object.contains("ip")) {
    throw FileError(where + ": needs \"mac\" and \"ip\"");
  }
  UnitState state;
  state.mac = ParseMac(Text(object["mac"], where + ".mac"), where + ".mac");
  state.ip = Address(object["ip"], where + ".ip");
  state.mask = 0xFFFFFF00u;
  state.location = kLocationJapan;
  state.targetTx = 0x01;
  state.bandCode = 101;
  state.remoteCh = 0x02;
  if (object.contains("name")) {
    state.name = ParseName(Text(object["name"], where + ".name"), where + ".name");
  }
  if (object.contains("mask")) {
    state.mask = Address(object["mask"], where + ".mask");
  }
  if (object.contains("version")) {
    // Any four characters of the unit's code page, so tests can give a unit a hostile version
    // as well as a hostile name; a 0 byte would end the version early and is refused.
    const std::string version =
        AnsiFromWide(WideFromUtf8(Text(object["version"], where + ".version")));
    // The length is checked after the conversion, so it counts bytes as the unit stores them. The
    // version array has no room for a terminating 0, and all of it must be filled.
    if (version.size() != kVersionSize || version.find('\0') != std::string::npos) {
      throw FileError(where + ".version: must be 4 characters, like 1.23");
    }
    std::copy(version.begin(), version.end(), state.version.begin());
  }
  if (object.contains("location")) {
    state.location = Byte(object["location"], where + ".location");
  }
  if (object.contains("targetTx")) {
    state.targetTx = Byte(object["targetTx"], where + ".targetTx");
  }
  if (object.contains("bandCode")) {
    state.bandCode = Byte(object["bandCode"], where + ".bandCode");
  }
  if (object.contains("remoteCh")) {
    state.remoteCh = Byte(object["remoteCh"], where + ".remoteCh");
  }
  if (object.contains("customCh")) {
    state.customCh = Byte(object["customCh"], where + ".customCh");
  }
  if (object.contains("powerSource")) {
    const std::string power = Text(object["powerSource"], where + ".powerSource");
    if (power == "ac") {
      state.powerSource = kPowerSourceAc;
    } else if (power == "poe") {
      state.powerSource = kPowerSourcePoe;
    } else {
      throw FileError(where + ".powerSource: must be \"ac\" or \"poe\"");
    }
  }
  // The upper limit is the largest std::uint32_t, so the cast cannot cut the value.
  if (object.contains("ledBlinks")) {
    state.ledBlinks = static_cast<std::uint32_t>(
        Integer(object["ledBlinks"], 0, 0xFFFFFFFFll, where + ".ledBlinks"));
  }
  // The keys are command names and not fixed fields, so CommandCode judges them in place of
  // CheckKeys. Reading the counters back lets a dumped unit carry on with its old counts.
  if (object.contains("requests")) {
    const json& requests = object["requests"];
    if (!requests.is_object()) {
      throw FileError(where + ".requests: must be an object");
    }
    for (const auto& [name, count] : requests.items()) {
      const std::optional<std::uint8_t> code = CommandCode(name);
      if (!code) {
        throw FileError(where + ".requests: unknown command \"" + name + "\"");
      }
      state.requestCounts[*code] =
          static_cast<std::uint32_t>(Integer(count, 0, 0xFFFFFFFFll, where + ".requests." + name));
    }
  }
  // Without a "faults" object the unit gets a default UnitFaults.
  UnitFaults faults;
  if (object.contains("faults")) {
    faults = ParseFaults(object["faults"], where + ".faults");
  }
  return {state, faults};
}

// Writes the switches even when they are off, so a dump shows which faults there are to set. Only
// failSelfTest is left out when it is not set, as it has no value for "none".
json FaultsJson(const UnitFaults& faults) {
  json object = json::object();
  object["refuseDeviceInfo"] = faults.refuseDeviceInfo;
  object["refuseCustomChWrite"] = faults.refuseCustomChWrite;
  object["corruptChecksum"] = faults.corruptChecksum;
  object["ignoreIpWrite"] = faults.ignoreIpWrite;
  object["ignoreMaskWrite"] = faults.ignoreMaskWrite;
  object["foreignFramesFirst"] = faults.foreignFramesFirst;
  object["replyDelayMs"] = faults.replyDelayMs;
  object["dropShare"] = faults.dropShare;
  json refusals = json::array();
  // Every code, 0 included: a unit file may refuse "CMD_0" as any other command.
  for (int code = 0; code <= 0xFF; ++code) {
    const bool read = faults.refuseReads.contains(static_cast<std::uint8_t>(code));
    const bool write = faults.refuseWrites.contains(static_cast<std::uint8_t>(code));
    if (read || write) {
      // The reverse of ParseRefusals: a code in both sets is written as the bare name, a code in
      // one set with " read" or " write". Two separate entries for the same command therefore come
      // back as one.
      refusals.push_back(CommandName(static_cast<std::uint8_t>(code)) + (read && write ? ""
                                                                         : read        ? " read"
                                                                                       : " write"));
    }
  }
  object["refuse"] = refusals;
  json scope = json::array();
  for (const std::uint8_t code : faults.faultCommands) {
    scope.push_back(CommandName(code));
  }
  object["faultCommands"] = scope;
  if (faults.failSelfTest) {
    // The fault stores only the command code, so the table is searched for the name that the file
    // uses.
    for (const SelfTestName& test : kSelfTests) {
      if (test.command == faults.failSelfTest->command) {
        object["failSelfTest"] = {{"test", test.name}, {"code", faults.failSelfTest->code}};
      }
    }
  }
  return object;
}

// The name's bytes up to the last that is not 0. A 0 byte inside (a file or a name write may
// put one there) is kept as U+0000, so the dump reads back as the unit holds it.
std::string NameText(const std::array<std::uint8_t, kNameSize>& name) {
  std::size_t length = name.size();
  // Removes the padding from the end only. "Stage Left" with six 0 bytes gives length 10, and a
  // name of nothing but 0 bytes gives an empty text.
  while (length > 0 && name[length - 1] == 0) {
    --length;
  }
  std::wstring text;
  for (std::size_t i = 0; i < length; ++i) {
    // The bytes are converted one at a time so that a 0 byte can be put in by hand. The explicit
    // length of 1 is needed because the name has no terminating 0.
    text += name[i] == 0 ? std::wstring(1, L'\0')
                         : WideFromAnsi(reinterpret_cast<const char*>(&name[i]), 1);
  }
  return Utf8FromWide(text);
}

// Writes the fields that ParseUnit reads, with the current state and not the one first loaded: a
// changed address, the blink count and the request counts all appear.
json UnitJson(const SimUnit& unit) {
  const UnitState& state = unit.State();
  json object = json::object();
  object["mac"] = MacText(state.mac);
  object["name"] = NameText(state.name);
  object["ip"] = DottedText(htonl(state.ip));
  object["mask"] = DottedText(htonl(state.mask));
  // The size is passed because the version array has no terminating 0.
  object["version"] = Utf8FromWide(WideFromAnsi(state.version.data(), state.version.size()));
  object["location"] = state.location;
  object["targetTx"] = state.targetTx;
  object["bandCode"] = state.bandCode;
  object["remoteCh"] = state.remoteCh;
  object["customCh"] = state.customCh;
  // Whatever is not PoE is written as "ac", so the result is one of the two words ParseUnit
  // accepts.
  object["powerSource"] = state.powerSource == kPowerSourcePoe ? "poe" : "ac";
  object["ledBlinks"] = state.ledBlinks;
  json requests = json::object();
  for (const auto& [code, count] : state.requestCounts) {
    requests[CommandName(code)] = count;
  }
  object["requests"] = requests;
  object["faults"] = FaultsJson(unit.Faults());
  return object;
}

}  // namespace

// On false, error holds the message and file may already contain the units before the bad one, so
// the caller must not use it. On true, error is left as it was. An empty list of units is
// accepted.
bool ParseUnitFile(const std::string& text, UnitFile& file, std::string& error) {
  file = UnitFile{};
  try {
    const json root = json::parse(text);
    // The units may be the whole document or the "units" field of an object. The pointer lets the
    // loop below serve both forms without copying, and root outlives it.
    const json* units = &root;
    if (root.is_object()) {
      CheckKeys(root, {"seed", "units"}, "unit file");
      if (!root.contains("units")) {
        throw FileError("unit file: needs \"units\"");
      }
      units = &root["units"];
      if (root.contains("seed")) {
        file.seed = static_cast<std::uint32_t>(Integer(root["seed"], 0, 0xFFFFFFFFll, "seed"));
        // Lets the caller tell a seed of 0 from a file without a seed; the bare array form has no
        // place for one.
        file.hasSeed = true;
      }
    }
    if (!units->is_array()) {
      throw FileError("unit file: \"units\" must be an array of units");
    }
    std::set<Mac> macs;
    for (std::size_t i = 0; i < units->size(); ++i) {
      // Counts from 1 for the reader of the message, so the first entry is "unit 1".
      const std::string where = "unit " + std::to_string(i + 1);
      file.units.push_back(ParseUnit((*units)[i], where));
      // insert reports false when the MAC is already there. Two units with one MAC would both
      // answer a request addressed to it.
      if (!macs.insert(file.units.back().first.mac).second) {
        throw FileError(where + ".mac: " + MacText(file.units.back().first.mac) +
                        " is already used by another unit");
      }
    }
  } catch (const json::exception& e) {
    // Reports errors from the JSON library itself, such as broken syntax. They have no path of
    // their own, hence the general prefix.
    error = std::string("unit file: ") + e.what();
    return false;
  } catch (const FileError& e) {
    error = e.what();
    return false;
  }
  return true;
}

// Writes the object form, so ParseUnitFile can read the seed back along with the units.
std::string DumpUnits(const UnitSet& units, std::uint32_t seed) {
  json list = json::array();
  for (std::size_t i = 0; i < units.Size(); ++i) {
    list.push_back(UnitJson(units.Unit(i)));
  }
  // The library sorts the keys of an object by name, so fields appear alphabetically and not in
  // the order UnitJson sets them. Equal units and seeds thus give equal text.
  return json{{"seed", seed}, {"units", list}}.dump(2) + "\n";
}

}  // namespace kzd::sim
