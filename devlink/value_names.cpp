/*
 * Turns numeric codes and bit sets into display texts by looking them up in constant tables.
 * Single codes are cut to their low 8 bits first, and an unknown one yields "Undefined". Flag sets
 * are walked from bit 0 upwards and the names of the set bits joined with commas, so the table
 * order fixes the text order. An empty result means that no named bit was set, which callers can
 * tell apart from an undefined location.
 */
#include "value_names.h"

#include <array>

namespace kzd {

namespace {

struct BandEntry {
  std::uint8_t code;
  const wchar_t* name;
  const wchar_t* location;
};

// The codes are sparse, so FindBand searches the table by value instead of indexing it.
constexpr std::array<BandEntry, 13> kBands = {{
    {6, L"JAB/JB", L"Japan"},
    {23, L"U3040", L"North America"},
    {24, L"U4250", L"North America"},
    {29, L"U1424", L"North America"},
    {36, L"CE6267", L"Europe"},
    {40, L"CE4248", L"Europe"},
    {44, L"CE3338", L"Europe"},
    {48, L"CE5157", L"Europe"},
    {101, L"WL", L"Japan"},
    {105, L"WM", L"Japan"},
    {110, L"WH", L"Japan"},
    {114, L"1.2G", L"Japan"},
    {132, L"CN2935", L"China"},
}};

constexpr const wchar_t* kUndefined = L"Undefined";

// Indexed by location - 1, so the order must follow the kLocation constants, 1 to 4.
constexpr std::array<const wchar_t*, 4> kLocations = {L"Japan", L"North America", L"Europe",
                                                      L"China"};

// Target TX bit names per location (index location - 1); empty where the bit is unused.
constexpr std::array<std::array<const wchar_t*, 5>, 4> kTargetTxBits = {{
    {L"WL", L"WM", L"WH", L"JAB/JB", L"1.2G"},
    {L"U1424", L"U3040", L"U4250", L"", L""},
    {L"CE3338", L"CE4248", L"CE5157", L"CE6267", L""},
    {L"CN2935", L"WM", L"WH", L"JAB/JB", L"1.2G"},
}};

constexpr std::array<const wchar_t*, 3> kRemoteChannels = {L"CH14", L"CH19", L"CH24"};

// Returns nullptr for an unknown code. Only the low byte is compared: 366 is 0x16E, which becomes
// 0x6E = 110 and finds L"WH".
const BandEntry* FindBand(unsigned int bandCode) {
  const auto code = static_cast<std::uint8_t>(bandCode & 0xFF);
  for (const BandEntry& entry : kBands) {
    if (entry.code == code) {
      return &entry;
    }
  }
  return nullptr;
}

void AppendListItem(std::wstring& list, const wchar_t* item) {
  if (!list.empty()) {
    list += L',';
  }
  list += item;
}

}  // namespace

std::wstring BandName(unsigned int bandCode) {
  const BandEntry* entry = FindBand(bandCode);
  return entry != nullptr ? entry->name : kUndefined;
}

std::wstring BandLocationName(unsigned int bandCode) {
  const BandEntry* entry = FindBand(bandCode);
  return entry != nullptr ? entry->location : kUndefined;
}

std::wstring LocationName(unsigned int location) {
  const auto code = location & 0xFF;
  // The range check has to come before the lookup: code 0 would otherwise wrap to a huge index.
  if (code >= kLocationJapan && code <= kLocationChina) {
    return kLocations[code - 1];
  }
  return kUndefined;
}

std::wstring TargetTxBandName(unsigned int location, unsigned int bit) {
  const auto code = location & 0xFF;
  // An unknown location gives an empty string here, whereas TargetTxList answers "Undefined" for
  // it.
  if (code < kLocationJapan || code > kLocationChina || bit >= 5) {
    return {};
  }
  return kTargetTxBits[code - 1][bit];
}

std::wstring TargetTxList(unsigned int targetTx, unsigned int location) {
  const auto code = location & 0xFF;
  if (code < kLocationJapan || code > kLocationChina) {
    return kUndefined;
  }
  std::wstring list;
  for (unsigned int bit = 0; bit < 5; ++bit) {
    const wchar_t* name = kTargetTxBits[code - 1][bit];
    // Set bits without a name are skipped, or they would leave stray commas. For location 3, 0x0A
    // has bits 1 and 3 set and gives "CE4248,CE6267"; bits above 4 are not looked at.
    if ((targetTx & (1u << bit)) != 0 && name[0] != L'\0') {
      AppendListItem(list, name);
    }
  }
  return list;
}

std::wstring RemoteChList(unsigned int remoteCh) {
  std::wstring list;
  // Bits beyond the three channels are ignored, so 0x08 gives an empty string.
  for (unsigned int bit = 0; bit < kRemoteChannels.size(); ++bit) {
    if ((remoteCh & (1u << bit)) != 0) {
      AppendListItem(list, kRemoteChannels[bit]);
    }
  }
  return list;
}

}  // namespace kzd
