/*
 * Builds character records byte by byte and checks what the parser keeps, drops and refuses. One
 * helper writes the 30-byte head with a chosen count and another appends 13-byte entries; neither
 * keeps the two in step, which lets a test make a record whose claim and length disagree.
 */
#include "client/ui/character_appearance.h"

#include <gtest/gtest.h>

#include <vector>

namespace native
{
namespace
{

// Adds no entries itself: the caller appends exactly `count` of them for a record that parses.
std::vector<std::uint8_t> Record(std::uint8_t count)
{
    std::vector<std::uint8_t> bytes(30, 0);
    bytes[0] = 0x67; // id 0x01000067
    bytes[3] = 0x01;
    for (std::size_t i = 0; i < 17; ++i)
    {
        // Distinct values from 10 to 26 make a shifted offset show up; offset 9 holds 15, the
        // model byte tested below.
        bytes[4 + i] = static_cast<std::uint8_t>(10 + i);
    }
    bytes[21] = 0x34; // A low
    bytes[22] = 0x78; // B low
    bytes[23] = 0x12; // A high
    bytes[24] = 0x56; // B high
    bytes[29] = count;
    return bytes;
}

// Writes the item and the detail lowest byte first, after the slot byte.
void AddEntry(std::vector<std::uint8_t>& bytes, std::uint8_t slot, std::uint64_t item, std::uint32_t detail)
{
    bytes.push_back(slot);
    for (int i = 0; i < 8; ++i)
    {
        bytes.push_back(static_cast<std::uint8_t>(item >> (8 * i)));
    }
    for (int i = 0; i < 4; ++i)
    {
        bytes.push_back(static_cast<std::uint8_t>(detail >> (8 * i)));
    }
}

TEST(CharacterAppearance, ReadsValuesAndKeepsOnlyWornPlausibleEntries)
{
    std::vector<std::uint8_t> bytes = Record(5);
    // The last entry below replaces this one whole, so its high word and its detail must both be
    // gone from slot 2.
    AddEntry(bytes, 2, 0x01000005'01000004ull, 0x01000009);
    AddEntry(bytes, 7, 0x01000001'01000001ull, 0);  // not a worn slot
    AddEntry(bytes, 14, 0x02000001'00000000ull, 0); // a word without its marker
    AddEntry(bytes, 15, 0, 0x01000003);
    AddEntry(bytes, 2, 0x00000000'01000008ull, 0); // a later entry replaces
    std::string error;
    const std::optional<CharacterAppearance> parsed = ParseCharacterAppearance(bytes, &error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ(parsed->characterId, 0x01000067u);
    EXPECT_EQ(parsed->appearance[0], 10);
    EXPECT_EQ(parsed->appearance[16], 26);
    EXPECT_EQ(parsed->valueA, 0x1234);
    EXPECT_EQ(parsed->valueB, 0x5678);
    EXPECT_EQ(parsed->equipment[2].item, 0x01000008ull);
    EXPECT_EQ(parsed->equipment[2].detail, 0u);
    EXPECT_EQ(parsed->equipment[7].item, 0u);
    EXPECT_EQ(parsed->equipment[14].item, 0u);
    EXPECT_EQ(parsed->equipment[15].detail, 0x01000003u);
    EXPECT_EQ(parsed->modelByte(), 15);
    // Offset 9 is appearance[5], and 50 is the first value that reads as no model.
    bytes[9] = 50;
    EXPECT_EQ(ParseCharacterAppearance(bytes)->modelByte(), 0);

    // Each kept slot's three words are its dye colours, in the order low, high, 32-bit value.
    const auto colours = EquipmentDyeColours(*parsed);
    EXPECT_EQ(colours[2], (std::array<std::uint32_t, 3>{0x01000008u, 0u, 0u}));
    EXPECT_EQ(colours[15], (std::array<std::uint32_t, 3>{0u, 0u, 0x01000003u}));
    EXPECT_EQ(colours[7], (std::array<std::uint32_t, 3>{}));
}

TEST(CharacterAppearance, RefusesRecordsThatDoNotHoldTheirList)
{
    // Claims three entries but holds one: 30 + 13 = 43 bytes against 69.
    std::vector<std::uint8_t> claimsMore = Record(3);
    AddEntry(claimsMore, 1, 0, 0);
    // Length and count agree here (30 + 18 * 13 = 264), so only the limit of 17 can refuse it.
    std::vector<std::uint8_t> tooMany = Record(18);
    for (int i = 0; i < 18; ++i)
    {
        AddEntry(tooMany, 1, 0, 0);
    }
    // One byte beyond an empty list, 31 where 30 are expected.
    std::vector<std::uint8_t> trailing = Record(0);
    trailing.push_back(0);
    const std::vector<std::vector<std::uint8_t>> cases = {
        std::vector<std::uint8_t>(25, 0), std::vector<std::uint8_t>(29, 0), claimsMore, tooMany, trailing};
    for (const std::vector<std::uint8_t>& record : cases)
    {
        std::string error;
        EXPECT_FALSE(ParseCharacterAppearance(record, &error).has_value()) << record.size();
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    ParseCharacterAppearance(claimsMore, &error);
    EXPECT_EQ(error, "Character record lists 3 equipment entries in 43 bytes (69 expected)");
    EXPECT_TRUE(ParseCharacterAppearance(Record(0)).has_value());
}

} // namespace
} // namespace native
