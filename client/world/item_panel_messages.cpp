/*
 * Decodes two little-endian server payloads into plain structs. Each parser settles the exact
 * length first, and the field reads after that rely on it.
 */
#include "client/world/item_panel_messages.h"

namespace native
{

std::optional<ItemSourceReply> ParseItemSourceReply(std::span<const std::uint8_t> payload)
{
    // The order matters: the count at byte 4 may be read only once five bytes are known to exist.
    // A count of 3 needs exactly 5 + 2 * 3 = 11 bytes.
    if (payload.size() < 5 || payload[4] > 16 || payload.size() != 5 + 2u * payload[4])
        return std::nullopt;
    ItemSourceReply reply;
    reply.type = payload[0];
    reply.typeId = payload[1];
    reply.dropTotal = static_cast<std::uint16_t>(payload[2] | payload[3] << 8);
    for (std::size_t i = 0; i < payload[4]; ++i)
        reply.monsters.push_back(static_cast<std::uint16_t>(payload[5 + 2 * i] | payload[6 + 2 * i] << 8));
    return reply;
}

std::optional<StatBreakdown> ParseStatBreakdown(std::span<const std::uint8_t> payload)
{
    if (payload.size() != 256)
        return std::nullopt;
    StatBreakdown breakdown;
    for (std::size_t i = 0; i < 64; ++i)
    {
        const std::size_t at = i * 4;
        const std::uint32_t bits = static_cast<std::uint32_t>(payload[at]) |
                                   static_cast<std::uint32_t>(payload[at + 1]) << 8 |
                                   static_cast<std::uint32_t>(payload[at + 2]) << 16 |
                                   static_cast<std::uint32_t>(payload[at + 3]) << 24;
        // Four values in a row belong to one stat: i = 6 reads bytes 24 to 27 into stats[1][2].
        breakdown.stats[i / 4][i % 4] = static_cast<std::int32_t>(bits);
    }
    return breakdown;
}

} // namespace native
