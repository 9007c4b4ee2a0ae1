/*
 * Checks how nameplate rows are read, cached and given to models. Whole files go through the test
 * folder when the choice of source or the lookup by index matters; the damage cases hand their
 * bytes straight to the reader, once strictly and once tolerantly.
 */
#include "client/data/tables/monster_nameplates.h"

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
using Row = fixtures::MonsterFileRow;

class MonsterNameplateFiles : public testing_support::OriginalTableFolder
{
};

// Makes rows whose numbers follow the index, with the last value one higher so that it differs
// from the one before it. The byte values would wrap from index 255 on.
std::vector<Row> Rows(std::size_t count)
{
    std::vector<Row> rows;
    for (std::size_t i = 0; i < count; ++i)
    {
        rows.push_back({"monster" + std::to_string(i), static_cast<std::uint16_t>(i),
                        static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 1)});
    }
    return rows;
}

TEST_F(MonsterNameplateFiles, RowsGoToTheModelOfTheirIndex)
{
    // The length of 13 takes in the zero byte and three characters after it. The name must stop at
    // the zero, its tab and its 0x7F must each become a question mark, and the value 1000 must
    // turn into 1.
    std::vector<Row> rows = {{std::string("Orc\tKing\x7F\0junk", 13), 1000, 9, 11}, {"Imp", 999, 1, 2}};
    put("Monster\\Monster.KData", enciphered(fixtures::WriteMonsterTableFile(rows)));
    const auto handle = data();

    const std::optional<MonsterNameplateRow> orc = NameplateForMonsterModel(*handle, 0, true, true);
    ASSERT_TRUE(orc.has_value());
    EXPECT_EQ(*orc, (MonsterNameplateRow{u"Orc?King?", 1, 9, 11}));
    EXPECT_EQ(*NameplateForMonsterModel(*handle, 1, true, true), (MonsterNameplateRow{u"Imp", 999, 1, 2}));
    // Index 7 has no row, but since the model was not built the answer is nothing and not an
    // error.
    EXPECT_EQ(NameplateForMonsterModel(*handle, 7, false, true), std::nullopt)
        << "a model that was not built";
    // With two rows, index 2 is the first past the end. Index 0 does have a row and fails only
    // because the model carries no identity.
    for (const auto& [index, identity] : {std::pair{2, true}, {0, false}})
    {
        EXPECT_EQ(
            ErrorOf(
                [&]
                { NameplateForMonsterModel(*handle, static_cast<std::uint16_t>(index), true, identity); }),
            "Original monster nameplate identity differs from the loaded model");
    }
}

TEST(MonsterNameplateFile, ADamagedTailEndsTheRowsOnlyWhenTolerant)
{
    // The header announces 100 records but 41 are written, and the cut spoils the last of them, so
    // 40 remain.
    std::vector<std::uint8_t> file = fixtures::WriteMonsterTableFile(Rows(41), 100);
    file.resize(file.size() - 5); // the 41st record is incomplete
    const std::string log =
        SessionLogOf([&] { return std::to_string(ReadMonsterNameplates(file, true).size()); });
    EXPECT_THAT(log, HasSubstr("original table Monster\\Monster.KData ends after 40 of 100 monster records"));
    EXPECT_THAT(log, ::testing::EndsWith("|40"));

    std::vector<std::uint8_t> longName = fixtures::WriteMonsterTableFile({{"abc", 0, 0, 0}});
    // Byte 4 follows the count and the two skipped bytes, so it is the low byte of the first name
    // length; 3 becomes 200, far past the end.
    longName[4] = 200;
    std::vector<std::uint8_t> noBlock = fixtures::WriteMonsterTableFile(Rows(1));
    // The name is complete here, and only the last byte of the block behind it is missing.
    noBlock.resize(noBlock.size() - 1);
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"no header", {1, 0, 0}, "Truncated original monster nameplate table"},
        {"no name length", {1, 0, 0, 0, 3, 0}, "Truncated original monster nameplate table"},
        {"name past the end", longName, "Truncated original monster name field"},
        {"no block", noBlock, "Truncated original monster nameplate table"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorOf([&] { ReadMonsterNameplates(c.bytes, false); }), c.text) << c.name;
        // Tolerant reading keeps the complete records (none here) once the header is there.
        if (c.bytes.size() >= 4)
        {
            EXPECT_TRUE(ReadMonsterNameplates(c.bytes, true).empty()) << c.name;
        }
    }
    // Two bytes hold the count but not the rest of the header, and tolerance does not extend to
    // that.
    EXPECT_EQ(ErrorOf(
                  [] {
                      ReadMonsterNameplates(std::vector<std::uint8_t>{1, 0}, true);
                  }),
              "Truncated original monster nameplate table");
}

TEST_F(MonsterNameplateFiles, CookedRowsWinAndAMissingFileIsAnError)
{
    // Nothing has been placed in the folder yet; a missing table is an error and does not give an
    // empty list.
    EXPECT_THAT(ErrorOf([&] { NameplateForMonsterModel(*data(), 0, true, true); }),
                HasSubstr("Monster.KData"));

    cooked::CookedNameplatesT cookedTable;
    auto plate = std::make_unique<cooked::CookedNameplateT>();
    plate->text = "Cooked";
    plate->id = 5;
    cookedTable.nameplates.push_back(std::move(plate));
    put("tables\\mnpl.ntbl", cooked_writer::WriteCookedNameplates(cookedTable));
    // The original file has three rows and the cooked table one, so the row count shows which was
    // read.
    put("Monster\\Monster.KData", fixtures::WriteMonsterTableFile(Rows(3)));
    const auto rows = LoadMonsterNameplates(*data());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].name, u"Cooked");

    // The original file is still there and readable, yet the broken cooked table must be reported.
    put("tables\\mnpl.ntbl", {1});
    EXPECT_THAT(ErrorOf([&] { LoadMonsterNameplates(*data()); }), HasSubstr("NTBL"));
}

} // namespace
} // namespace native
