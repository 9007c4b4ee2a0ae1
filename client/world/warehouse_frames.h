#pragma once
// The warehouse frames: the contents (0x0711), a cleared cell (0x0714), the page access
// (0xB103) and the item moves into and out of the warehouse (0x0204 naming group 100, or the
// server-side store 200 that is not mirrored). The receive worker applies them to the world
// state's Warehouse under its mutex, before the inventory's own appliers: a move this step
// applies is the warehouse's, every other 0x0204 is the inventory's.

#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <cstdint>
#include <optional>

namespace native
{

void ApplyWarehouseList(Warehouse& warehouse, const WorldPacket& packet);
void ClearWarehouseCell(Warehouse& warehouse, const WorldPacket& packet);
void SetWarehouseAccess(Warehouse& warehouse, const WorldPacket& packet);
// The cell of page 1-6, row 0-4, column 0-7; none outside them.
std::optional<std::uint32_t> InventoryCellIndex(std::uint32_t page, std::uint32_t row, std::uint32_t column);
bool BagPageAvailable(const Warehouse& warehouse, std::uint32_t cell);
std::uint64_t WarehouseWithdrawalFee(std::uint32_t price);
// Whether the 0x0204 reply was a warehouse move and applied here; money is the player's money
// after a move out. A reply cut short of its two item records is the warehouse's but changes
// nothing (its zeros would empty both places), and one without the money reports none.
bool ApplyWarehouseMove(Warehouse& warehouse, AuthoritativeInventory& inventory, const WorldPacket& packet,
                        std::optional<std::uint32_t>& money, std::optional<WarehouseNotice>& notice);
// The receive worker's step: 0x0711, 0x0714 and 0xB103 to their handlers (false: nothing else
// reads them), other frames to ApplyWarehouseMove (true when it applied them).
bool ApplyWarehouseFrame(Warehouse& warehouse, AuthoritativeInventory& inventory, const WorldPacket& packet,
                         std::optional<std::uint32_t>& money);

} // namespace native
