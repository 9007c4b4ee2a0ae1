#pragma once
// The fast-movement mode ("EXTREMELY FAST"): the chat command that switches it, the server's
// two replies and the texts the player sees.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

struct FastMoveStatus
{
    std::uint8_t code = 0; // 0..5
    bool enabled = false;
};

struct FastMoveSpeed
{
    std::uint32_t id = 0;
    float speed = 0.0f; // units per second; 0 while the mode is off
    bool flag = false;
};

inline constexpr std::uint16_t kFastMoveRequest = 0xFE60;
inline constexpr std::uint16_t kFastMoveFeatureBit = 0x100;
inline constexpr const char* kFastMoveNeedsServerText = "EXTREMELY FAST needs the updated server.";

// On or off for "/extremespeed on|off" and "/gmspeed on|off" in any letter case; nothing
// for any other line.
std::optional<bool> ParseFastMoveCommand(std::string_view line);
std::optional<FastMoveStatus> ParseFastMoveStatus(const std::vector<std::uint8_t>& payload);
std::optional<FastMoveSpeed> ParseFastMoveSpeed(const std::vector<std::uint8_t>& payload);
std::string FastMoveStatusText(const FastMoveStatus& status);
// The own speed while the mode applies: a running (not walking) character moves at the fast
// speed the server granted when that is higher than its own.
float FastMoveRunSpeed(float speed, bool walking, const FastMoveSpeed& fast);

} // namespace native
