// Display texts of the codes a unit reports: band codes (older firmware), location codes with
// Target TX flag sets (newer firmware) and Remote CH flag sets. Names are frequency-band
// designations used exactly as written.
#pragma once

#include <cstdint>
#include <string>

namespace kzd {

inline constexpr std::uint8_t kLocationJapan = 1;
inline constexpr std::uint8_t kLocationNorthAmerica = 2;
inline constexpr std::uint8_t kLocationEurope = 3;
inline constexpr std::uint8_t kLocationChina = 4;

inline constexpr std::uint8_t kRemoteCh14 = 0x01;
inline constexpr std::uint8_t kRemoteCh19 = 0x02;
inline constexpr std::uint8_t kRemoteCh24 = 0x04;

// Only the low 8 bits of a band code count.
std::wstring BandName(unsigned int bandCode);
std::wstring BandLocationName(unsigned int bandCode);
std::wstring LocationName(unsigned int location);
// Names of the set bits, comma-joined; "Undefined" for a location other than 1 to 4.
std::wstring TargetTxList(unsigned int targetTx, unsigned int location);
std::wstring RemoteChList(unsigned int remoteCh);

// The band name of Target TX bit `bit` (0 to 4) in a location, or empty when the bit means
// nothing there.
std::wstring TargetTxBandName(unsigned int location, unsigned int bit);

}  // namespace kzd
