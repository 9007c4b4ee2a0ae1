/*
 * Writes small sheets into a test folder, reads them back through the three sheet loaders, and
 * carries pet sizes and item options on into monster and item records. putSheet turns rows of
 * strings into sheet XML and hands it to putText, which the cooked JSON and bad-file tests call
 * directly with their own text. In each sheet the first two rows are a title and the column names,
 * so data starts at row 3. The last test also reads the session log, because a bad sheet shows up
 * there and not as an exception.
 */
#include "client/data/tables/sheet_tables.h"

#include "client/data/tables/original_tables_test_support.h"
#include "tools/fixtures/table_text_writers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing_support::SessionLogOf;

class SheetTableFiles : public testing_support::OriginalTableFolder
{
  protected:
    // Each string becomes one cell, so numbers, texts and empty cells are all spelled as text.
    // rowCount is the count the sheet states, kept apart from the rows it holds so that a test can
    // make the two disagree.
    void putSheet(std::string_view name, std::vector<std::vector<std::string>> rows,
                  std::optional<std::string> rowCount = std::nullopt)
    {
        fixtures::SheetXml sheet;
        for (const auto& row : rows)
        {
            std::vector<fixtures::SheetCell> cells;
            for (const std::string& text : row)
            {
                cells.push_back({text});
            }
            sheet.rows.push_back(cells);
        }
        sheet.rowCount = rowCount;
        putText(name, fixtures::WriteSheetXml(sheet));
    }
    void putText(std::string_view name, const std::string& text)
    {
        put(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(SheetTableFiles, PetSizesReachTheMonsterOfTheirIndex)
{
    putSheet(
        "ExcelXml\\FunctionalPetSize.xml",
        {{"pet sizes"},
         {"MonsterID", "DyeingSize", "PointShopSize", "ParticleEffectSize", "3DEffectSize", "3DEffectHeight"},
         {"1", "1.5", "2.5", "3.5", "4.5", "5.5"},
         {"0", "9", "9", "9", "9", "9"},
         {"-1", "7", "7", "7", "7", "7"}},
        "6");
    // The sheet holds five rows but states six. Data starts at row 3, so 6 - 3 + 1 = 4 rows come
    // back, and the fourth, which has no cells, reads as zeros.
    const std::vector<PetSizeRow> rows = LoadPetSizeSheet(*data());
    ASSERT_EQ(rows.size(), 4u) << "a row count past the rows held gives rows of zeros";
    EXPECT_EQ(rows[0].monsterId, 1);
    EXPECT_FLOAT_EQ(rows[0].effectSize3d, 4.5f);
    EXPECT_FLOAT_EQ(rows[0].effectHeight3d, 5.5f);
    EXPECT_EQ(rows[3].monsterId, 0);
    EXPECT_EQ(rows[3].dyeingSize, 0.0f);

    // Three monsters make 0, 1 and 2 the valid indexes, so the row for -1 has no monster to reach.
    // Monster 0 is set twice, by the row of nines and then by the row of zeros, while monster 2
    // has no row and keeps its flag unset.
    std::vector<MonsterRecord> monsters(3);
    ApplyPetSizes(monsters, rows);
    EXPECT_TRUE(monsters[1].hasPetSize);
    EXPECT_FLOAT_EQ(monsters[1].dyeingSize, 1.5f);
    EXPECT_FLOAT_EQ(monsters[1].pointShopSize, 2.5f);
    EXPECT_FLOAT_EQ(monsters[1].particleEffectSize, 3.5f);
    EXPECT_FLOAT_EQ(monsters[1].effectSize3d, 4.5f);
    EXPECT_FLOAT_EQ(monsters[1].effectHeight3d, 5.5f);
    EXPECT_TRUE(monsters[0].hasPetSize);
    EXPECT_EQ(monsters[0].dyeingSize, 0.0f) << "the row of zeros came last";
    EXPECT_FALSE(monsters[2].hasPetSize);

    // A count of 2 ends before the first data row, so nothing is left to read.
    putSheet("ExcelXml\\FunctionalPetSize.xml", {{"pet sizes"}, {"MonsterID"}}, "2");
    EXPECT_TRUE(LoadPetSizeSheet(*data()).empty());
}

TEST_F(SheetTableFiles, ItemAddOptionsReachTheItemKey)
{
    putSheet("ExcelXml\\ItemAddOptionData.xml",
             {{"options"},
              {"Type", "TypeID", "CriticalHitDamage"},
              {"3", "511", "25"},
              {"0", "5", "99"},
              {"4", "1", "7"}},
             "40");
    // The stated count of 40 is far past the five rows held, yet no rows of zeros appear here as
    // they do for the pet sizes.
    const std::vector<ItemAddOptionRow> rows = LoadItemAddOptionSheet(*data());
    ASSERT_EQ(rows.size(), 2u)
        << "rows without a type are skipped; rows the sheet does not hold are not read";
    ItemDefinitionMap items;
    // Type 3 with type id 511 gives (3 << 8) | (511 & 0xFF) = 0x0300 | 0x00FF = 0x03FF. No row
    // leads to 0x0105, so that item shows that others are left alone.
    items[0x03FF] = {};
    items[0x0105] = {};
    ApplyItemAddOptions(items, rows);
    EXPECT_EQ(items[0x03FF].criticalHitDamage, 25);
    EXPECT_EQ(items[0x0105].criticalHitDamage, 0);
    // Asked with count, since items[0x0401] would itself add the key.
    EXPECT_EQ(items.count(0x0401), 0u) << "no definition is created";
}

TEST_F(SheetTableFiles, CraftRecipeRowsAndLookups)
{
    putSheet("ExcelXml\\ChaoticsquareType.xml",
             {{"types"},
              {"CHAOTICSQUARE_TYPE", "TYPE", "TYPEID", "IMG_BG", "IMG_LIST", "IMG_SUCCESS", "IMG_OK_BTN",
               "IMG_CLOSE_BTN", "USE_MSG", "SUCCESS_MSG"},
              {"7", "2", "3", "bg.tga", "list.tga", "ok.tga", "okbtn.tga", "close.tga", "10", "11"},
              {"8", "2", "3", "", "", "", "", "", "0", "0"}});
    const CraftRecipeTable table = LoadCraftRecipeTable(*data());
    ASSERT_EQ(table.rows.size(), 2u);
    // The pointer leads into table.rows, so the table has to outlive it.
    const ChaoticSquareTypeRow* seven = table.find(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->background, "bg.tga");
    EXPECT_EQ(seven->closeButton, "close.tga");
    EXPECT_EQ(seven->successMessage, 11);
    EXPECT_EQ(seven->failMessage, 0) << "no FAILD_MSG column";
    EXPECT_EQ(table.find(9), nullptr);
    EXPECT_EQ(table.typeFor(2, 3), 7) << "the first of two rows";
    EXPECT_EQ(table.typeFor(2, 4), 0);
}

TEST_F(SheetTableFiles, CookedFormsAreRead)
{
    // The cooked form sits under the same .xml path as the sheet, and the blanks and line break
    // before the brace must not keep it from being recognised.
    putText("ExcelXml\\ChaoticsquareType.xml",
            " \r\n\t{\"format\":\"quillmere.chaoticsquare\",\"version\":1,\"rows\":[{\"id\":4,\"type\":1,"
            "\"typeId\":2,"
            "\"background\":\"b\",\"list\":\"l\",\"success\":\"s\",\"okButton\":\"o\",\"closeButton\":\"c\","
            "\"useMessage\":1,\"successMessage\":2,\"failMessage\":3}]}");
    EXPECT_EQ(LoadCraftRecipeTable(*data()).typeFor(1, 2), 4);
    putText("ExcelXml\\ItemAddOptionData.xml",
            "{\"format\":\"quillmere.itemaddoption\",\"version\":1,\"rows\":[{\"type\":1,\"typeId\":2,"
            "\"criticalHitDamage\":3}]}");
    EXPECT_EQ(LoadItemAddOptionSheet(*data()).size(), 1u);
}

TEST_F(SheetTableFiles, MissingOrBadSheetsReadEmptyAndAreLogged)
{
    // Each loader meets a different failure: the pet size sheet is never written, the item options
    // are neither XML nor JSON, and the crafting types are JSON with another format name.
    putText("ExcelXml\\ItemAddOptionData.xml", "this is not a sheet");
    putText("ExcelXml\\ChaoticsquareType.xml", "{\"format\":\"quillmere.other\",\"version\":1}");
    const std::string log = SessionLogOf(
        [&]
        {
            return std::to_string(LoadPetSizeSheet(*data()).size()) + "," +
                   std::to_string(LoadItemAddOptionSheet(*data()).size()) + "," +
                   std::to_string(LoadCraftRecipeTable(*data()).rows.size());
        });
    EXPECT_THAT(log,
                HasSubstr("original table ExcelXml\\FunctionalPetSize.xml reads as empty: file is missing"));
    EXPECT_THAT(
        log,
        HasSubstr("original table ExcelXml\\ItemAddOptionData.xml reads as empty: not an Excel XML sheet"));
    EXPECT_THAT(log, HasSubstr("original table ExcelXml\\ChaoticsquareType.xml reads as empty: Cooked JSON"));
    EXPECT_THAT(log, EndsWith("|0,0,0"));
}

} // namespace
} // namespace native
