/*
 * Turns chat text and server payloads into fast-movement values, and picks the status text and the
 * run speed from them. The parsers return nothing on malformed input, so callers must test the
 * result before using it. A speed of 0 stands for the mode being off, and FastMoveRunSpeed relies
 * on that.
 */
#include "client/world/fast_move.h"

#include <cmath>
#include <cstring>

namespace native
{

std::optional<bool> ParseFastMoveCommand(std::string_view line)
{
    std::string lower(line);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // The space belongs to the prefix and the rest must match exactly, so a second space or a
    // trailing word is refused.
    for (std::string_view prefix : {std::string_view("/extremespeed "), std::string_view("/gmspeed ")})
    {
        if (lower.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view rest = std::string_view(lower).substr(prefix.size());
        if (rest == "on")
            return true;
        if (rest == "off")
            return false;
    }
    return std::nullopt;
}

std::optional<FastMoveStatus> ParseFastMoveStatus(const std::vector<std::uint8_t>& payload)
{
    if (payload.size() != 2 || payload[0] > 5 || payload[1] > 1)
        return std::nullopt;
    return FastMoveStatus{payload[0], payload[1] == 1};
}

std::optional<FastMoveSpeed> ParseFastMoveSpeed(const std::vector<std::uint8_t>& payload)
{
    if (payload.size() != 10 || payload[4] > 1 || payload[9] > 1)
        return std::nullopt;
    FastMoveSpeed result;
    std::memcpy(&result.id, payload.data(), 4);
    // When off, the remaining bytes are ignored and speed stays 0.
    if (payload[4] == 0)
        return result;
    std::memcpy(&result.speed, payload.data() + 5, 4);
    // 7 itself is refused, 15 is accepted.
    if (!std::isfinite(result.speed) || result.speed <= 7.0f || result.speed > 15.0f)
        return std::nullopt;
    result.flag = payload[9] == 1;
    return result;
}

std::string FastMoveStatusText(const FastMoveStatus& status)
{
    switch (status.code)
    {
    case 0: return status.enabled ? "EXTREMELY FAST Enabled" : "EXTREMELY FAST Disabled";
    case 1: return "EXTREMELY FAST: your rank may not use it.";
    case 2: return "EXTREMELY FAST is turned off on this server.";
    case 3: return "EXTREMELY FAST is not allowed on this map.";
    case 5: return "EXTREMELY FAST Disabled: no longer allowed.";
    // Code 4 passes the parser and lands here.
    default: return "EXTREMELY FAST: request refused.";
    }
}

float FastMoveRunSpeed(float speed, bool walking, const FastMoveSpeed& fast)
{
    // A standing or walking character is never sped up.
    return !walking && speed > 0.0f && fast.speed > speed ? fast.speed : speed;
}

} // namespace native
