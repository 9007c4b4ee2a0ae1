#pragma once
// The server's answers about an item's sources (0xFE24) and the character's stat breakdown
// (0xFE2A), read by the receive worker into one slot each of the world state.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kItemSourceRequestOpcode = 0xFE23;
inline constexpr std::uint16_t kItemSourceReplyOpcode = 0xFE24;
inline constexpr std::uint16_t kStatBreakdownRequestOpcode = 0xFE29;
inline constexpr std::uint16_t kStatBreakdownReplyOpcode = 0xFE2A;

struct ItemSourceReply
{
    std::uint8_t type = 0;
    std::uint8_t typeId = 0;
    std::uint16_t dropTotal = 0;          // how many monsters drop the item
    std::vector<std::uint16_t> monsters;  // at most 16 monster numbers

    bool operator==(const ItemSourceReply&) const = default;
};
// u8 type, u8 typeId, u16 dropTotal, u8 n (at most 16), n x u16; nothing may follow.
std::optional<ItemSourceReply> ParseItemSourceReply(std::span<const std::uint8_t> payload);

// Each of the 16 stats: base, gear, set and skills.
inline constexpr std::size_t kStatBreakdownStats = 16;
struct StatBreakdown
{
    std::array<std::array<std::int32_t, 4>, kStatBreakdownStats> stats{};

    bool operator==(const StatBreakdown&) const = default;
};
// Exactly 256 bytes: 64 s32.
std::optional<StatBreakdown> ParseStatBreakdown(std::span<const std::uint8_t> payload);

} // namespace native
