#pragma once
// The 108-byte character-slot record every part of the character pipeline reads (attachment
// tables, cloak, wings, creature, assembly): the roster slot's wire fields at fixed offsets,
// with the values the character screen adds. It is made from the roster's slot by one
// function, so the record and the wire slot cannot drift apart.

#include "client/net/character_roster.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace native
{

inline constexpr std::size_t kCharacterSlotRecordBytes = 108;
inline constexpr std::size_t kSlotRecordAppearanceOffset = 14;
inline constexpr std::size_t kSlotRecordAppearanceBytes = 7;
inline constexpr std::size_t kSlotRecordEquipmentSlots = 17;
inline constexpr std::size_t kSlotRecordNameBytes = 21;

// race, mode, hair, face, body size, class, sex: the record's bytes 14 to 20.
using CharacterAppearanceBytes = std::span<const std::uint8_t, kSlotRecordAppearanceBytes>;

// Offsets (little-endian): 0 slot, 4 character id, 8 a u32 kept as sent, 12 a u16 (the
// level), 14-20 the appearance bytes, 22 the map (a u16), 24 nine u16 values, 42 the item
// types and 59 the item ids of equipment indices 0 to 16, 76 the appearance item types and 78
// the appearance item ids of equipment indices 5 and 6, 80 the name (game text, NUL-ended
// within 21 bytes: 19 name bytes, then the pending-deletion and rename flags), 101 the cloak
// emblem's front pattern, back pattern and emblem numbers, 104 their palette colours.
struct CharacterSlotRecord
{
    std::array<std::uint8_t, kCharacterSlotRecordBytes> bytes{};

    std::uint8_t slot() const { return bytes[0]; }
    std::uint32_t characterId() const;
    bool empty() const { return characterId() == 0; }
    CharacterAppearanceBytes appearance() const
    {
        return CharacterAppearanceBytes(bytes.data() + kSlotRecordAppearanceOffset, kSlotRecordAppearanceBytes);
    }
    std::uint8_t race() const { return bytes[14]; }
    std::uint8_t mode() const { return bytes[15]; }
    std::uint8_t hair() const { return bytes[16]; }
    std::uint8_t face() const { return bytes[17]; }
    std::uint8_t bodySize() const { return bytes[18]; }
    std::uint8_t classIndex() const { return bytes[19]; }
    std::uint8_t sex() const { return bytes[20]; }
    // Equipment index 0..16; 0 type means nothing is equipped there.
    std::uint8_t itemType(std::size_t equipmentIndex) const { return bytes[42 + Checked(equipmentIndex)]; }
    std::uint8_t itemId(std::size_t equipmentIndex) const { return bytes[59 + Checked(equipmentIndex)]; }
    // Appearance items of equipment indices 5 (k = 0) and 6 (k = 1).
    std::uint8_t appearanceType(std::size_t k) const { return bytes[76 + CheckedAppearance(k)]; }
    std::uint8_t appearanceId(std::size_t k) const { return bytes[78 + CheckedAppearance(k)]; }
    // The name's bytes up to the first NUL within its 21 bytes.
    std::string name() const;
    std::array<std::uint8_t, 3> emblem() const { return {bytes[101], bytes[102], bytes[103]}; }
    std::array<std::uint8_t, 3> emblemColours() const { return {bytes[104], bytes[105], bytes[106]}; }

    bool operator==(const CharacterSlotRecord&) const = default;

  private:
    // Throw std::out_of_range outside 0..16 and 0..1.
    static std::size_t Checked(std::size_t equipmentIndex);
    static std::size_t CheckedAppearance(std::size_t k);
};

// The account's five records and its faction (0 or 1; anything else: none chosen yet).
struct CharacterSlotRoster
{
    std::uint8_t faction = kNoFaction;
    std::array<CharacterSlotRecord, kRosterSlots> slots{};
};

// The record of one roster slot.
CharacterSlotRecord BuildCharacterSlotRecord(const CharacterSlot& slot);

// The records of the whole roster; record i describes slot i (its byte 0 is i).
CharacterSlotRoster BuildCharacterSlotRoster(const CharacterRoster& roster);

} // namespace native
