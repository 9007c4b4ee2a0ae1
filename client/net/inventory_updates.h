#pragma once
// The inventory records and updates that the world's first burst feeds. Only the shape the
// session hands on is here; the items subsystem reads the inventory frames into it.

#include "client/net/frames.h"

#include <array>
#include <cstdint>

namespace native
{

struct InventoryItem
{
    std::array<std::uint8_t, 52> bytes{};
};

// Six groups of 24 items.
struct AuthoritativeInventory
{
    std::array<std::array<InventoryItem, 24>, 6> groups{};
    std::uint8_t bagLevel = 0;
};

// Whether the frame (0x0106, 0x0204) was used for the inventory.
bool ApplyInventoryUpdate(AuthoritativeInventory& inventory, const WorldPacket& packet);
// Takes the bag level from 0x0209 and 0x0108 frames.
void ApplyBagLevelPacket(AuthoritativeInventory& inventory, const WorldPacket& packet);

} // namespace native
