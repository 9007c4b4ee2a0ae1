#pragma once
// The server's inventory as the client mirrors it: six groups of 24 item records, group 0
// being the equipment, followed by the mirror's own flags and counters. Only the world
// receive worker changes it (inventory_updates.h); everything else reads whole copies.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

namespace native
{

// One slot. The layout is the original 52-byte record (natural alignment puts `durability`
// at 4, `craftCode` at 12, the period fields at 36, `occupied` at 48); the storage code copies
// its first 48 bytes, so the field order and sizes must not change.
struct InventoryItem
{
    std::uint8_t type = 0;
    std::uint8_t typeId = 0;
    std::uint8_t count = 0;
    std::uint16_t durability = 0;
    std::array<std::uint8_t, 6> gems{};
    // Up to 20 characters, NUL-terminated and zero-filled behind the first NUL.
    std::array<char, 21> craftCode{};
    std::uint32_t periodStart = 0;
    std::uint32_t periodEnd = 0;
    std::uint32_t requiredAmount = 0;
    // Readers test this before any other field: an emptied slot keeps its old bytes.
    bool occupied = false;

    // type << 8 | typeId, the key of the item definitions.
    std::uint16_t key() const { return static_cast<std::uint16_t>(type << 8 | typeId); }
};

static_assert(sizeof(InventoryItem) == 52, "the slot record keeps the original 52 bytes");
static_assert(offsetof(InventoryItem, periodStart) == 36 && offsetof(InventoryItem, occupied) == 48,
              "the slot record keeps the original field offsets");

// The craft code up to its first NUL; a wire record may fill all 21 bytes.
inline std::string_view CraftCodeText(const InventoryItem& item)
{
    const std::string_view all(item.craftCode.data(), item.craftCode.size());
    return all.substr(0, all.find('\0'));
}

// slot << 8 | group: group 0 the equipment, groups 1 to 5 the bags.
using InventoryAddress = std::uint16_t;

inline InventoryAddress MakeInventoryAddress(std::uint8_t group, std::uint8_t slot)
{
    return static_cast<InventoryAddress>(slot << 8 | group);
}
inline std::uint8_t InventoryAddressGroup(InventoryAddress address) { return static_cast<std::uint8_t>(address & 0xFF); }
inline std::uint8_t InventoryAddressSlot(InventoryAddress address) { return static_cast<std::uint8_t>(address >> 8); }
// Group below 6 and slot below 24.
inline bool InventoryAddressValid(InventoryAddress address) { return (address & 0xFF) < 6 && address < 6144; }

struct AuthoritativeInventory
{
    static constexpr std::size_t kGroupCount = 6;
    static constexpr std::size_t kSlotsPerGroup = 24;
    static constexpr std::size_t kRecordCount = kGroupCount * kSlotsPerGroup;

    // Group-major: the record of (group, slot) is element group * 24 + slot.
    std::array<std::array<InventoryItem, kSlotsPerGroup>, kGroupCount> groups{};

    bool initialized = false; // a complete inventory 0x0106 has been applied
    bool known = false;       // still authoritative; cleared by a move naming an unmirrored container
    std::uint8_t bagLevel = 0;
    std::uint64_t revision = 0; // one step per applied change; windows rebuild when it differs
    std::uint64_t snapshots = 0;
    std::uint64_t updates = 0;
    std::uint64_t unsupportedUpdates = 0;
    std::uint64_t movesConfirmed = 0;
    std::uint64_t movesRejected = 0;
    std::uint64_t equipmentChanges = 0;
    std::uint16_t lastUnsupportedOpcode = 0;
    std::array<std::uint8_t, 4> lastMove{}; // first group, first slot, second group, second slot

    InventoryItem& at(std::size_t group, std::size_t slot) { return groups[group][slot]; }
    const InventoryItem& at(std::size_t group, std::size_t slot) const { return groups[group][slot]; }
};

// A chat notice of a warehouse move: 234 put in, 235 taken out; item = type x 256 + index.
struct WarehouseNotice
{
    std::uint32_t message = 0;
    std::uint16_t item = 0;
};

// The player's warehouse as the server keeps it (item group 100 of the frames): 240 cells in
// six pages of 40, filled by the warehouse frames (client/world/warehouse_frames.h) and reached
// by the item period updates.
inline constexpr std::uint8_t kWarehouseLocked = 0xF0;

struct Warehouse
{
    static constexpr std::size_t kSlotCount = 240;
    static constexpr std::size_t kNoticeBound = 64;
    std::array<InventoryItem, kSlotCount> items{};
    std::uint32_t storedValue = 0;
    std::uint8_t itemCount = 0;  // raised by moves in, lowered by moves out and clears (wraps)
    std::uint8_t pageAccess = 0; // modes 2 and 4 open pages 4 to 6
    std::uint8_t state = 0;      // kWarehouseLocked refuses deposits; cleared when the store window opens
    std::uint64_t revision = 0;  // one step per change of the cells
    std::uint64_t updates = 0;   // period updates applied
    std::deque<WarehouseNotice> notices; // for the world tick's chat; the oldest go past the bound

    std::uint64_t occupiedCount() const;
};

// Occupied slots over all six groups.
std::uint64_t CountInventoryItems(const AuthoritativeInventory& inventory);
// Occupied slots of one group; a group above 5 throws "Invalid inventory group".
std::uint64_t CountInventoryGroupItems(const AuthoritativeInventory& inventory, std::size_t group);
// Usable bags (groups 1 up to this number): bag level + 2 below level 4, else 5.
unsigned InventoryBagCount(const AuthoritativeInventory& inventory);
// Two records are equal when both are empty, or both occupied with every item field equal.
bool InventoryItemEquals(const InventoryItem& a, const InventoryItem& b);
bool InventoryGroupEquals(const std::array<InventoryItem, AuthoritativeInventory::kSlotsPerGroup>& a,
                          const std::array<InventoryItem, AuthoritativeInventory::kSlotsPerGroup>& b);

} // namespace native
