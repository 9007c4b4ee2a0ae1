/*
 * Turns one raw character record into a typed structure and flattens its equipment into three
 * colour words per slot. The parser settles the record's length and entry count before it reads
 * the other fields, so the fixed offsets and entry slices used afterwards lie inside the record. A
 * refusal returns nothing and fills the caller's error text if there is one.
 */
#include "client/ui/character_appearance.h"

#include "client/world/nearby_players.h"

namespace native
{
namespace
{

constexpr std::size_t kMinimumRecord = 26;
constexpr std::size_t kCountOffset = 29;
constexpr std::size_t kEntriesOffset = 30;
constexpr std::size_t kMaxEntries = 17;

// Works from the highest byte down, so the byte at `at` ends up lowest: 67 00 00 01 gives
// 0x01000067. The caller keeps at + width inside the span.
std::uint64_t ReadLe(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
    {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

std::nullopt_t Refuse(std::string* error, std::string text)
{
    if (error)
    {
        *error = std::move(text);
    }
    return std::nullopt;
}

} // namespace

std::optional<CharacterAppearance> ParseCharacterAppearance(std::span<const std::uint8_t> record,
                                                            std::string* error)
{
    // The count byte sits at offset 29, so a record of 29 bytes is still too short to read it.
    if (record.size() < kMinimumRecord || record.size() <= kCountOffset)
    {
        return Refuse(error, "Character record is too short (" + std::to_string(record.size()) + " bytes)");
    }
    const std::size_t count = record[kCountOffset];
    if (count > kMaxEntries)
    {
        return Refuse(error,
                      "Character record lists " + std::to_string(count) + " equipment entries (at most 17)");
    }
    // Three entries need 30 + 3 * 13 = 69 bytes.
    const std::size_t expected = kEntriesOffset + count * kEquipmentEntryBytes;
    if (record.size() != expected)
    {
        return Refuse(error, "Character record lists " + std::to_string(count) + " equipment entries in " +
                                 std::to_string(record.size()) + " bytes (" + std::to_string(expected) +
                                 " expected)");
    }

    CharacterAppearance parsed;
    parsed.characterId = static_cast<std::uint32_t>(ReadLe(record, 0, 4));
    for (std::size_t i = 0; i < kAppearanceBytes; ++i)
    {
        parsed.appearance[i] = record[4 + i];
    }
    // The two values are stored interleaved, low bytes first.
    parsed.valueA = static_cast<std::uint16_t>(record[21] | record[23] << 8);
    // Bytes 34 78 12 56 from offset 21 give A = 0x1234 and B = 0x5678.
    parsed.valueB = static_cast<std::uint16_t>(record[22] | record[24] << 8);
    // The entries are those of the world's equipment looks (0xFE18), with its checks.
    EquipmentLookColours colours{};
    // Entries go into one table in record order, so a later entry for a slot can replace an
    // earlier one.
    for (std::size_t entry = 0; entry < count; ++entry)
        ReadEquipmentLookEntry(record.subspan(kEntriesOffset + entry * kEquipmentEntryBytes, kEquipmentEntryBytes),
                               colours);
    // The high word is widened before the shift, because a 32-bit value cannot be shifted by 32.
    for (std::size_t slot = 0; slot < kEquipmentSlots; ++slot)
        parsed.equipment[slot] = {colours[slot][0] | static_cast<std::uint64_t>(colours[slot][1]) << 32,
                                  colours[slot][2]};
    return parsed;
}

std::array<std::array<std::uint32_t, 3>, kEquipmentSlots> EquipmentDyeColours(const CharacterAppearance& record)
{
    std::array<std::array<std::uint32_t, 3>, kEquipmentSlots> colours{};
    for (std::size_t slot = 0; slot < kEquipmentSlots; ++slot)
    {
        const EquipmentValue& value = record.equipment[slot];
        colours[slot] = {static_cast<std::uint32_t>(value.item), static_cast<std::uint32_t>(value.item >> 32),
                         value.detail};
    }
    return colours;
}

} // namespace native
