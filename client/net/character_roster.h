#pragma once
// The account's characters as the character service announces them: five slots filled from
// 0x0101 frames, the faction and the highest creation mode from 0x0109. The slot record is
// the wire record with its lists widened to 17 bytes, and it is the only copy: the character
// screens and the world session read their fields through it (the accessors below), never
// through a layout of their own.

#include "client/net/frames.h"
#include "client/net/roster_slots.h"

#include <array>
#include <cstdint>
#include <string>

namespace native
{

inline constexpr std::uint16_t kOpcodeCharacterSlot = 0x0101;
inline constexpr std::uint16_t kOpcodeFaction = 0x0109;
inline constexpr std::size_t kSlotListWidth = 17;
inline constexpr std::size_t kSlotNameBytes = 19;
inline constexpr std::uint8_t kNoFaction = 2;

struct CharacterSlot
{
    std::uint8_t slotIndex = 0;
    std::uint32_t characterId = 0; // 0: empty slot
    std::uint32_t kept = 0;
    std::uint16_t level = 0; // non-zero for every usable character
    // family, mode, three appearance bytes, class, sex: the order of the create request
    std::array<std::uint8_t, 7> creation{};
    std::uint16_t mapId = 0;
    // Read by the world session as base stats 0 to 5, then HP, MP and SP.
    std::array<std::uint16_t, 9> values{};
    std::array<std::uint8_t, kSlotListWidth> firstList{};
    std::array<std::uint8_t, kSlotListWidth> secondList{};
    // 19 name bytes (zero-padded), then the pending-deletion and rename-allowed flags
    std::array<std::uint8_t, 21> nameAndFlags{};
    std::array<std::uint8_t, 6> extra{};
    // Values A and B of the slot's character record, written by the character screen before
    // its scene is loaded (zero until then).
    std::uint16_t recordValueA = 0;
    std::uint16_t recordValueB = 0;

    std::uint8_t family() const { return creation[0]; }
    std::uint8_t mode() const { return creation[1]; }
    std::array<std::uint8_t, 3> appearance() const { return {creation[2], creation[3], creation[4]}; }
    std::uint8_t classId() const { return creation[5]; }
    std::uint8_t sex() const { return creation[6]; }
    std::string name() const;
    bool pendingDeletion() const { return nameAndFlags[19] == 1; }
    bool renameAllowed() const { return nameAndFlags[20] == 1; }
    bool occupied() const { return characterId != 0; }
};

// Reads a 0x0101 payload (missing bytes are zero).
CharacterSlot ParseCharacterSlot(const std::vector<std::uint8_t>& payload);

struct CharacterRoster
{
    std::uint8_t faction = kNoFaction; // 0, 1, or 2 while none is chosen
    std::uint8_t maxCreationMode = 0;
    std::array<CharacterSlot, kRosterSlots> slots{};

    // Working-roster bookkeeping: the admission and each 0x0109 add one; 2 is complete.
    std::uint32_t completionCount = 0;
    std::array<bool, kRosterSlots> slotReceived{};

    bool apply(const WorldPacket& packet);
    bool hasLiveCharacter() const;
    void resetSlots();
    void resetForReturn();
    void setName(std::size_t slot, std::string_view name);
    void setPendingDeletion(std::size_t slot, std::uint8_t value);
};

} // namespace native
