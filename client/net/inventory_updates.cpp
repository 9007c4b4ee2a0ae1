#include "client/net/inventory_updates.h"

namespace native
{

bool ApplyInventoryUpdate(AuthoritativeInventory&, const WorldPacket&)
{
    // The items subsystem reads the inventory frames; until it does, none is used.
    return false;
}

void ApplyBagLevelPacket(AuthoritativeInventory&, const WorldPacket&) {}

} // namespace native
