// The radio plan a unit can be given in the setting form: which Target TX boxes each location
// offers, their captions and band codes, and the Remote CH set that goes with a band by default.
// Boxes are numbered 0 to 4 here (box 1 to box 5 on screen); locations 1 to 4 are Japan, North
// America, Europe and China, any other value stands for "Undefined".
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kzd {

inline constexpr int kTargetTxBoxCount = 5;
inline constexpr int kChannelBoxCount = 3;
inline constexpr std::uint8_t kCustomMark = 0x80;
inline constexpr std::uint8_t kAllChannels = 0x07;

// Caption of a box in a location; empty where the location has no such box (the box is hidden).
const wchar_t* TargetTxCaption(int location, int box);
// Captions of the dialog template, shown until a location sets its own.
const wchar_t* TemplateTargetTxCaption(int box);
bool TargetTxBoxShown(int location, int box);

// Band code of a box as the editing rules read it, or nullopt where the box means no band.
std::optional<std::uint8_t> EditingBandCode(int location, int box);

// Band code of the first checked box in the order the Target TX rules search the boxes (Japan
// and Europe prefer some boxes over lower-numbered ones); 0 when no box of the location is
// checked.
std::uint8_t FirstCheckedBandCode(int location, const std::array<bool, kTargetTxBoxCount>& checked);

// What OK makes of a checked box: the band code it yields (nullopt keeps the band code) and
// whether it sets its Target TX bit.
struct CommitBoxEffect {
  std::optional<std::uint8_t> bandCode;
  bool setsBit = false;
};
CommitBoxEffect CommitEffect(int location, int box);

// Default Remote CH set of a band code; nullopt for a code outside the table.
std::optional<std::uint8_t> DefaultRemoteCh(std::uint8_t bandCode);

// How a band code treats the channel boxes when the Remote CH boxes are applied.
enum class ChannelGroup { kCh24, kAll, kCh19, kCh19Ch24, kNone };
ChannelGroup ChannelGroupOf(std::uint8_t bandCode);

}  // namespace kzd
