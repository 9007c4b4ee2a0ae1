#pragma once
// The inventory records and updates that the world's first burst feeds. Only the shape the
// session hands on is here; the items subsystem reads the inventory frames into it.

#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>

namespace native
{

// Whether the frame (0x0106, 0x0204) was used for the inventory.
bool ApplyInventoryUpdate(AuthoritativeInventory& inventory, const WorldPacket& packet);
// Takes the bag level from 0x0209 and 0x0108 frames.
void ApplyBagLevelPacket(AuthoritativeInventory& inventory, const WorldPacket& packet);

} // namespace native
