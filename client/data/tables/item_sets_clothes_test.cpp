/*
 * Checks that dual-layer clothes and item sets load correctly from original files and from cooked
 * tables. The fixture tests write files into a game data folder with put(), load through data()
 * and compare the rows, the error text or the session log. The order of writes matters there,
 * since a cooked table put beside an original file takes over from it. The other tests parse byte
 * vectors or look up rows directly, without a folder.
 */
#include "client/data/tables/item_sets_clothes.h"

#include "client/data/cooked/cooked_small_tables_generated.h"
#include "client/data/data_test_support.h"
#include "client/data/tables/original_tables_test_support.h"
#include "tools/cooked/cooked_writer.h"
#include "tools/fixtures/original_table_writers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

using ::testing::HasSubstr;
using testing_support::ErrorOf;
using testing_support::SessionLogOf;

class ItemTableFiles : public testing_support::OriginalTableFolder
{
};

DualLayerPart Part(std::uint16_t item, std::uint16_t first)
{
    return {item, {first, 2, 3, 4, 5, 6}};
}

TEST_F(ItemTableFiles, DualLayerRowsLoadTheSameFromTheOriginalFileAndTheCookedTable)
{
    const DualLayerClothes rows = {Part(10, 1), Part(20, 7), Part(10, 9)};
    put("Item\\DualLayerClothes.KData", enciphered(fixtures::WriteDualLayerClothesFile(rows)));
    const auto original = LoadDualLayerClothes(*data());
    EXPECT_EQ(*original, rows);

    cooked::CookedDualLayerPartsT cookedTable;
    for (const DualLayerPart& row : rows)
    {
        auto record = std::make_unique<cooked::CookedDualLayerPartT>();
        record->item = row.itemId;
        record->parts.assign(row.parts.begin(), row.parts.end());
        cookedTable.records.push_back(std::move(record));
    }
    put("tables\\dlcl.ntbl", cooked_writer::WriteCookedDualLayerParts(cookedTable));
    // Two bytes are too short for the four-byte header, so this original could only read as empty.
    // Getting the rows back shows that the cooked table was used.
    put("Item\\DualLayerClothes.KData", {0xFF, 0xFF});
    EXPECT_EQ(*LoadDualLayerClothes(*data()), *original);

    // A damaged cooked table must throw and not fall back to the original file. The loader caches
    // its result, so this needs game data that has not cached the rows from the loads above.
    put("tables\\dlcl.ntbl", {0});
    EXPECT_THAT(ErrorOf([&] { LoadDualLayerClothes(*data()); }), HasSubstr("NTBL"));
}

TEST(DualLayerLookups, EnabledFlagDualLayerBitsAndFirstRow)
{
    // Item 10 has two rows that differ in their first part, which shows whether the lookup took
    // the first one.
    const DualLayerClothes table = {Part(10, 1), Part(20, 7), Part(10, 9)};
    const std::uint64_t flagged = std::uint64_t{1} << 32;
    // The id is only the low 16 bits of the key: 0x10014 becomes 0x0014, which is 20 and finds the
    // second row. Bit 39 is the top bit of the flag field and bit 40 lies just outside it.
    const struct
    {
        const char* name;
        bool enabled;
        std::uint64_t key;
        DualLayerLookup expected;
    } cases[] = {
        {"disabled, though the item has a row", false, flagged | 10, {false, std::nullopt}},
        {"no dual-layer flag", true, 10, {true, std::nullopt}},
        {"flag above bit 39 only", true, (std::uint64_t{1} << 40) | 10, {true, std::nullopt}},
        {"first of two rows", true, flagged | 10, {true, Part(10, 1)}},
        {"flag in bit 39, id in the low 16 bits",
         true,
         (std::uint64_t{0x80} << 32) | 0x10014,
         {true, Part(20, 7)}},
        {"no row", true, flagged | 30, {true, std::nullopt}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FindDualLayerPart(table, c.enabled, c.key), c.expected) << c.name;
    }
}

TEST_F(ItemTableFiles, DamagedOrMissingDualLayerFileReadsEmptyAndIsLogged)
{
    // Three rows need 46 bytes.
    const std::vector<std::uint8_t> three =
        fixtures::WriteDualLayerClothesFile({Part(1, 1), Part(2, 2), Part(3, 3)});
    // A 4-byte header and three rows of 14 bytes (an item id and six parts, two bytes each) make 4
    // + 3 * 14 = 46.
    ASSERT_EQ(three.size(), 46u);
    EXPECT_EQ(ParseDualLayerClothesFile(three).size(), 3u);
    // Dropping 5 bytes leaves 41, enough for the header and two whole rows (32) but not for the
    // third. The file is then refused as a whole instead of yielding two rows.
    EXPECT_EQ(
        ErrorOf([&]
                { ParseDualLayerClothesFile(std::vector<std::uint8_t>(three.begin(), three.end() - 5)); }),
        "Truncated DualLayerClothes.KData records");
    EXPECT_EQ(ErrorOf(
                  [] {
                      ParseDualLayerClothesFile(std::vector<std::uint8_t>{0, 0, 0});
                  }),
              "Truncated DualLayerClothes.KData");
    EXPECT_TRUE(ParseDualLayerClothesFile(std::vector<std::uint8_t>{0, 0, 0, 0}).empty());

    EXPECT_THAT(SessionLogOf([&] { return std::to_string(LoadDualLayerClothes(*data())->size()); }),
                HasSubstr("original table Item\\DualLayerClothes.KData reads as empty: file is missing"));
    put("Item\\DualLayerClothes.KData", std::vector<std::uint8_t>(three.begin(), three.end() - 5));
    const std::string log =
        SessionLogOf([&] { return std::to_string(LoadDualLayerClothes(*data())->size()); });
    EXPECT_THAT(log, HasSubstr("original table Item\\DualLayerClothes.KData reads as empty: "
                               "Truncated DualLayerClothes.KData records"));
    // The captured text ends with a bar and the callback's result, so this checks that the load
    // returned zero rows.
    EXPECT_THAT(log, ::testing::EndsWith("|0"));
}

SetItem Set(std::uint16_t id)
{
    SetItem set;
    set.setId = id;
    set.name = "set " + std::to_string(id);
    for (std::size_t i = 0; i < set.members.size(); ++i)
    {
        set.members[i] = {static_cast<std::uint16_t>(id + i), static_cast<std::uint16_t>(i)};
    }
    // Only slots 1 and 12 get a text, so a round trip also checks that the absent ones stay absent
    // and in place.
    set.bonuses[1] = "+5 strength";
    set.bonuses[12] = "last";
    return set;
}

TEST_F(ItemTableFiles, SetItemsRoundTripWithAbsentBonuses)
{
    SetItem zeros = Set(3);
    // The explicit length of 10 keeps the zero byte inside the string. The reader must cut the
    // name there, which gives "abcd".
    zeros.name = std::string("abcd\0fghij", 10);
    // "0", "0.0" and the empty text mean no bonus. The match is on the exact text and not on the
    // number, so "0.00" and "00" stay as bonuses.
    zeros.bonuses = {"0", "0.0", "", "0.00", "00", "x"};
    put("Item\\SetItem.KData", enciphered(fixtures::WriteSetItemFile({Set(1), zeros})));
    const SetItemTable sets = LoadSetItemTable(*data());
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0], Set(1));
    EXPECT_EQ(sets[1].name, "abcd");
    EXPECT_EQ(sets[1].bonuses[0], std::nullopt);
    EXPECT_EQ(sets[1].bonuses[1], std::nullopt);
    EXPECT_EQ(sets[1].bonuses[2], std::nullopt);
    EXPECT_EQ(sets[1].bonuses[3], "0.00");
    EXPECT_EQ(sets[1].bonuses[4], "00");
    EXPECT_EQ(sets[1].bonuses[5], "x");
    EXPECT_EQ(sets[1].bonuses[6], std::nullopt);
}

TEST(SetItemFile, TruncationTexts)
{
    const std::vector<std::uint8_t> whole = fixtures::WriteSetItemFile({Set(1)});
    // This comes to 15, the offset of the first member. Each of the 13 members takes 4 bytes, so
    // the bonuses start at 67.
    const std::size_t members = 4 + 2 + 4 + 5; // header, id, name length, "set 1"
    const std::size_t bonuses = members + 13 * 4;
    std::vector<std::uint8_t> longName = whole;
    // Byte 6 is the low byte of the name length, after the header (4) and the id (2). The length
    // goes from 5 to 255, more than the file has left.
    longName[6] = 0xFF;
    std::vector<std::uint8_t> longBonus(whole.begin(), whole.begin() + bonuses);
    longBonus.insert(longBonus.end(), {9, 0, 0, 0, 'a'});
    // A cut inside a fixed-size field gives the short message; a string whose length runs past the
    // end gives the one ending in "text".
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"no header", {1, 0, 0}, "Truncated SetItem.KData"},
        {"no name length", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 9),
         "Truncated SetItem.KData"},
        {"name past the end", longName, "Truncated SetItem.KData text"},
        {"cut in the members", std::vector<std::uint8_t>(whole.begin(), whole.begin() + members + 3),
         "Truncated SetItem.KData"},
        {"no bonus length", std::vector<std::uint8_t>(whole.begin(), whole.begin() + bonuses + 2),
         "Truncated SetItem.KData"},
        {"bonus past the end", longBonus, "Truncated SetItem.KData text"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorOf([&] { ParseSetItemFile(c.bytes); }), c.text) << c.name;
    }
}

TEST_F(ItemTableFiles, SetItemLoaderLogsMissingFilesAndPrefersTheCookedTable)
{
    const std::string log = SessionLogOf([&] { return std::to_string(LoadSetItemTable(*data()).size()); });
    EXPECT_THAT(log, HasSubstr("original table Item\\SetItem.KData reads as empty: file is missing"));
    EXPECT_THAT(log, ::testing::EndsWith("|0"));

    put("Item\\SetItem.KData", fixtures::WriteSetItemFile({Set(1)}));
    // The cooked table holds no sets while the original holds one, so an empty result shows that
    // even an empty cooked table takes precedence.
    put("tables\\seti.ntbl", cooked_writer::WriteCookedSets(cooked::CookedSetsT{}));
    EXPECT_TRUE(LoadSetItemTable(*data()).empty());
    put("tables\\seti.ntbl", {0});
    EXPECT_THAT(ErrorOf([&] { LoadSetItemTable(*data()); }), HasSubstr("NTBL"));
}

} // namespace
} // namespace native
