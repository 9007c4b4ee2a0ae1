#pragma once
// The player's locks and favorite and junk marks on inventory items, the items that are new to
// the player, and the server's answers about them (the updated server's 0xFE07 to 0xFE12
// frames). The marks follow their items as the server moves them. Kept in the world state and
// touched only with its mutex held.

#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

// What identifies the item of a slot for the mark tracking.
struct ItemKey
{
    std::uint8_t present = 0;
    std::uint8_t type = 0;
    std::uint8_t typeId = 0;
    std::uint8_t count = 0;
    std::uint16_t durability = 0;
    std::array<std::uint8_t, 6> gems{};

    bool operator==(const ItemKey&) const = default;
    bool sameItem(const ItemKey& other) const
    {
        return present == other.present && type == other.type && typeId == other.typeId;
    }
};

using ItemKeys = std::array<ItemKey, AuthoritativeInventory::kRecordCount>;
ItemKeys ItemKeysOf(const AuthoritativeInventory& inventory);

struct InventoryMarks
{
    static constexpr std::size_t kCount = AuthoritativeInventory::kRecordCount;

    ItemKeys keys{};
    std::array<bool, kCount> isNew{};
    std::array<bool, kCount> locked{};
    std::array<bool, kCount> favorite{};
    std::array<bool, kCount> junk{};
    bool tracking = false;
    std::uint64_t seenMovesConfirmed = 0;
    std::uint64_t seenSnapshots = 0;
    InventoryAddress hoverAddress = 0;
    bool hoverValid = false;
    float hoverSeconds = 0.0f;

    void setLocked(InventoryAddress address, bool value);
    void applyLockList(const std::vector<InventoryAddress>& addresses);
    void setMarks(InventoryAddress address, std::uint8_t bits);
    void applyMarkList(const std::vector<std::pair<InventoryAddress, std::uint8_t>>& entries);
    // Moves the marks with their items after an inventory change.
    void follow(const ItemKeys& newKeys, std::optional<std::array<std::uint8_t, 4>> lastMove, bool snapshotChanged);
    // After the inventory frames: follows the mirror's change, if any.
    void followInventory(const AuthoritativeInventory& inventory);
    void trackHover(std::optional<InventoryAddress> hovered, float seconds);
};

// Bit 0 favorite, bit 1 junk; 0 for an invalid address.
std::uint8_t InventorySlotMarks(const InventoryMarks& marks, InventoryAddress address);
void ClearNewMark(InventoryMarks& marks, InventoryAddress address);
// 0 nothing, 1 favorite, 2 junk, 3 reserved slot.
int MarkClickAction(bool shift, bool control, bool occupied, bool inBag);

struct LockResult
{
    std::uint8_t status = 0;
    InventoryAddress address = 0;
    bool locked = false;
};
struct MarkResult
{
    std::uint8_t status = 0;
    InventoryAddress address = 0;
    std::uint8_t bits = 0;
};
struct OrganizeResult
{
    std::uint8_t result = 0;
    std::uint16_t merged = 0;
    std::uint16_t moved = 0;
    std::uint16_t closed = 0;
};
struct StatusReply
{
    std::uint8_t kind = 0;
    std::uint16_t first = 0;
    std::uint32_t second = 0;
};

// Each reader answers nothing for a frame that breaks its form.
std::optional<LockResult> ParseLockResult(const WorldPacket& packet);
std::optional<std::vector<InventoryAddress>> ParseLockList(const WorldPacket& packet);
std::optional<MarkResult> ParseMarkResult(const WorldPacket& packet);
std::optional<std::vector<std::pair<InventoryAddress, std::uint8_t>>> ParseMarkList(const WorldPacket& packet);
std::optional<OrganizeResult> ParseOrganizeResult(const WorldPacket& packet);
std::optional<StatusReply> ParseStatusReply(const WorldPacket& packet);

std::string LockResultText(const LockResult& result);
std::string OrganizeResultText(const OrganizeResult& result);
std::string SellJunkResultText(std::uint8_t result, std::uint16_t count, std::uint32_t gold);
std::string SellJunkPromptText(std::uint16_t count, std::uint32_t gold);

// group, slot, value: the lock request 0xFE07 and the mark request 0xFE0C.
WorldPacket BuildSlotMarkPayload(std::uint16_t opcode, InventoryAddress address, std::uint8_t value);

} // namespace native
