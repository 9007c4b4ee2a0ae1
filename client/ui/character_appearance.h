#pragma once
// The raw character record the character service sends for a roster slot, read for the
// character screen's models: the appearance bytes, two display values and the equipment
// table.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace native
{

inline constexpr std::size_t kAppearanceBytes = 17;
inline constexpr std::size_t kEquipmentSlots = 17;
inline constexpr std::size_t kEquipmentEntryBytes = 13;

struct EquipmentValue
{
    std::uint64_t item = 0;
    std::uint32_t detail = 0;
};

struct CharacterAppearance
{
    std::uint32_t characterId = 0;
    std::array<std::uint8_t, kAppearanceBytes> appearance{};
    std::uint16_t valueA = 0;
    std::uint16_t valueB = 0;
    std::array<EquipmentValue, kEquipmentSlots> equipment{};

    // The record's byte at offset 9, as the slot's model takes it (50 and above mean none).
    std::uint8_t modelByte() const { return appearance[5] >= 50 ? 0 : appearance[5]; }
};

// The three colours each equipment slot is dyed with: the low and high words of its 64-bit
// value, then its 32-bit value, each 0 (not dyed) or 0x01RRGGBB as the record carries them.
std::array<std::array<std::uint32_t, 3>, kEquipmentSlots> EquipmentDyeColours(const CharacterAppearance& record);

// Nothing when the record does not parse; `error` (when given) then says why. The equipment
// list must fill the record exactly: a count that claims more entries than the record holds
// is refused, never read past its end.
std::optional<CharacterAppearance> ParseCharacterAppearance(std::span<const std::uint8_t> record,
                                                            std::string* error = nullptr);

} // namespace native
