#pragma once
// The player's warehouse as the server keeps it: 240 item cells in six pages of 40, mirrored
// next to the inventory. The receive worker applies the warehouse frames and the item moves
// into and out of it (item group 100; group 200 is a server-side store not mirrored here)
// under the world state's mutex.

#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

namespace native
{

inline constexpr std::size_t kWarehouseCells = 240;
inline constexpr std::size_t kWarehouseNoticeBound = 64;

// A chat notice of a move: 234 put in, 235 taken out; item = type x 256 + index.
struct WarehouseNotice
{
    std::uint32_t message = 0;
    std::uint16_t item = 0;
};

struct WarehouseStore
{
    std::array<InventoryItem, kWarehouseCells> cells{};
    std::uint32_t storedValue = 0;
    std::uint8_t itemCount = 0;
    std::uint8_t pageAccess = 0; // modes 2 and 4 open pages 4 to 6
    std::uint64_t revision = 0;
    std::deque<WarehouseNotice> notices; // for the world tick's chat; the oldest go past the bound

    std::uint64_t occupiedCount() const;
};

void ApplyWarehouseList(WarehouseStore& store, const WorldPacket& packet);
void ClearWarehouseCell(WarehouseStore& store, const WorldPacket& packet);
void SetWarehouseAccess(WarehouseStore& store, const WorldPacket& packet);
std::optional<std::uint32_t> InventoryCellIndex(std::uint32_t page, std::uint32_t row, std::uint32_t column);
bool BagPageAvailable(const WarehouseStore& store, std::uint32_t cell);
std::uint64_t WarehouseWithdrawalFee(std::uint32_t price);
// Whether the 0x0204 reply was a warehouse move and applied here; money is the player's money
// after a move out.
bool ApplyWarehouseMove(WarehouseStore& store, AuthoritativeInventory& inventory, const WorldPacket& packet,
                        std::optional<std::uint32_t>& money, std::optional<WarehouseNotice>& notice);
// The receive worker's step: 0x0711, 0x0714 and 0xB103 to their handlers (false: the inventory
// still sees them), other frames to ApplyWarehouseMove (true when it applied them).
bool ApplyWarehouseFrame(WarehouseStore& store, AuthoritativeInventory& inventory, const WorldPacket& packet,
                         std::optional<std::uint32_t>& money);

} // namespace native
