#pragma once
// The server's inventory as the world keeps it: six groups of 24 item records, group 0
// being the equipment. The inventory frames fill it; at exit the run report takes its two
// occupied-slot counts. Only those parts exist so far; the items subsystem adds the rest of
// the record and the inventory's own counters.

#include <array>
#include <cstddef>
#include <cstdint>

namespace native
{

struct InventoryItem
{
    static constexpr std::size_t kOccupiedFlagOffset = 48;

    // The 52 bytes of one slot; the first of the last four bytes is the occupied flag.
    std::array<std::uint8_t, 52> bytes{};

    bool occupied() const { return bytes[kOccupiedFlagOffset] != 0; }
};

struct AuthoritativeInventory
{
    static constexpr std::size_t kGroupCount = 6;
    static constexpr std::size_t kSlotsPerGroup = 24;

    std::array<std::array<InventoryItem, kSlotsPerGroup>, kGroupCount> groups{};
    // The bag level the world's frames report.
    std::uint8_t bagLevel = 0;

    // Occupied slots over all groups.
    std::uint64_t occupiedSlotCount() const;
    // Occupied slots of one group; a group above 5 throws "Invalid inventory group".
    std::uint64_t occupiedSlotCount(std::size_t group) const;
};

} // namespace native
