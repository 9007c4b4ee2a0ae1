#pragma once
// The inventory frames of the world server and the inventory requests of the client. The
// receive worker applies the frames to the mirror with the world mutex held; the requests and
// checks run on the main thread and throw std::runtime_error with fixed texts.

#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodeInventoryComplete = 0x0106;
inline constexpr std::uint16_t kOpcodeInventoryMove = 0x0204;
inline constexpr std::uint16_t kOpcodeInventoryPlaced = 0x0205;
inline constexpr std::uint16_t kOpcodeInventoryCount = 0x0206;
inline constexpr std::uint16_t kOpcodeCharacterValues = 0x0108;
inline constexpr std::uint16_t kOpcodeItemPeriod = 0x022E;

// The 32-byte item form of the move and placement frames: type, id, count, durability, gems,
// craft code. A byte beyond the payload reads as 0.
class ItemRecordReader
{
public:
    ItemRecordReader(const std::vector<std::uint8_t>& payload, std::size_t offset) : payload_(payload), at_(offset) {}
    InventoryItem readItem();

private:
    void readDurabilityAndGems(InventoryItem& item);
    void readCraftCode(InventoryItem& item);

    const std::vector<std::uint8_t>& payload_;
    std::size_t at_;
};

struct InventoryMoveReply
{
    std::uint8_t firstGroup = 0;
    std::uint8_t firstSlot = 0;
    InventoryItem first;
    std::uint8_t secondGroup = 0;
    std::uint8_t secondSlot = 0;
    InventoryItem second;
};
InventoryMoveReply ParseInventoryMoveReply(const WorldPacket& packet);

struct ItemPeriodUpdate
{
    std::uint8_t group = 0;
    std::uint8_t slot = 0;
    std::uint32_t periodStart = 0;
    std::uint32_t periodEnd = 0;
    std::uint32_t requiredAmount = 0;
    bool valid = false; // a whole 14-byte frame
};
ItemPeriodUpdate ParseItemPeriodUpdate(const WorldPacket& packet);

// Applies 0x0106, 0x0204, 0x0205 and 0x0206 and returns true for them; false, changing
// nothing, for any other opcode. A frame shorter than its form changes no slot.
bool ApplyInventoryUpdate(AuthoritativeInventory& inventory, const WorldPacket& packet);
// Takes the bag level (character value entry 4) from 0x0209 and 0x0108; true for those two.
bool ApplyBagLevelPacket(AuthoritativeInventory& inventory, const WorldPacket& packet);
// The item period update 0x022E: inventory slots and warehouse slots (group 100).
void ApplyItemPeriodUpdate(AuthoritativeInventory& inventory, Warehouse& warehouse, const ItemPeriodUpdate& update);

struct InventoryMoveRequest
{
    std::uint8_t sourceGroup = 0;
    std::uint8_t sourceSlot = 0;
    std::uint8_t destinationGroup = 0;
    std::uint8_t destinationSlot = 0;
    std::uint32_t npcId = 0; // the NPC whose dialogue is open, else 0
};

// The move request 0x0204 (8 bytes).
WorldPacket BuildInventoryMoveRequest(const InventoryMoveRequest& request);
// The checks made before a move is queued (called with the world mutex held).
void ValidateInventoryMove(const AuthoritativeInventory& inventory, const InventoryMoveRequest& request);
// The drop request 0x0206 (3 bytes).
WorldPacket BuildInventoryDropRequest(InventoryAddress address, std::uint8_t quantity);

} // namespace native
