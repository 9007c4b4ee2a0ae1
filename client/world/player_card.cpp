/*
 * Reads the item records of a player card and tells when two characters stand too far apart to
 * keep the card open. Both are free functions without shared state.
 */
#include "client/world/player_card.h"

#include "client/world/world_payloads.h"

#include <algorithm>
#include <cmath>

namespace native
{

std::vector<PlayerCardItem> ReadPlayerCardItems(const WorldPacket& packet)
{
    std::vector<PlayerCardItem> items;
    const std::size_t n = std::min<std::size_t>(PayloadByteAt(packet.payload, 0), kPlayerCardMaxItems);
    for (std::size_t i = 0; i < n; ++i)
    {
        // A record has 32 bytes: three single bytes, a 16-bit value, six options and 21 of text.
        // Each one gets a cursor at its own start, so the second begins at byte 33.
        PayloadCursor c(packet.payload, 1 + 32 * i);
        PlayerCardItem item;
        item.slot = c.readU8();
        item.typeCode = c.readU8();
        item.index = c.readU8();
        item.value = c.readU16();
        for (std::uint8_t& o : item.options)
            o = c.readU8();
        item.text = c.readText(21);
        items.push_back(std::move(item));
    }
    return items;
}

bool PositionsApart(const std::optional<CardPosition>& a, const std::optional<CardPosition>& b)
{
    if (!a || !b)
        return false;
    const float dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) > 3.0f;
}

} // namespace native
