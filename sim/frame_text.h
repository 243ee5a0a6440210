// Readable one-line descriptions of frames, for --verbose and the state dump.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kzd::sim {

// "CMD_SEARCH" … "CMD_REMOTE_TARGET", or "CMD_<code>" for codes the protocol lacks.
std::string CommandName(std::uint8_t command);
// The code of any name CommandName gives, "CMD_0" and "CMD_200" included: units count every
// request they receive, and their state dump must read back. Nothing for any other text.
std::optional<std::uint8_t> CommandCode(const std::string& name);

// "CMD_NAME write 02:11:22:33:44:55 -> 02:00:00:01:02:03 N=16 data 4B 5A ..." or, for a
// datagram too short to hold a header, its size.
std::string DescribeFrame(std::span<const std::uint8_t> datagram);

}  // namespace kzd::sim
