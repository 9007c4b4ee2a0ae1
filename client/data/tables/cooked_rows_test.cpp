/*
 * Exercises the cooked table loaders from built documents through to the returned records.
 * ChaoticRow, WingSlot and WingSlots build valid input, and the fault tests spoil one part of it
 * and compare the error text. Other tests cover integer and float conversion, the slot index
 * formula, and agreement between the cooked form and the sheet form of one table. Several expected
 * texts contain the JSON library's own wording, so a library change that rewords its messages
 * makes them fail.
 */
#include "client/data/tables/cooked_rows.h"

#include "client/data/tables/excel_sheet.h"
#include "client/data/tables/ini_text.h"
#include "client/data/tables/tables_test_support.h"
#include "tools/fixtures/table_text_writers.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using namespace native;
using nlohmann::json;
using tables_test::Bytes;
using tables_test::CookedDocument;
using tables_test::ThrownText;

// A complete valid row. The type of 3.9 and the useMessage of true are there to exercise
// conversion; the other integer members differ from one another, so a mix-up between fields shows.
json ChaoticRow()
{
    return {{"id", 1},
            {"type", 3.9},
            {"typeId", 4},
            {"background", "bg.tga"},
            {"list", "l.tga"},
            {"success", "s.tga"},
            {"okButton", "ok.tga"},
            {"closeButton", "x.tga"},
            {"useMessage", true},
            {"successMessage", 11},
            {"failMessage", 12}};
}

// The bone, rotation and frontBack values follow the slot number, so a test can tell which slot
// was read and whether the rotation axes were swapped.
json WingSlot(int i)
{
    return {{"bone", i},
            {"rotation", {i, i + 1, i + 2}},
            {"upDown", 0.5},
            {"frontBack", i},
            {"leftRight", -1.25}};
}

json WingSlots(std::size_t count)
{
    // Starts as an explicit array because a default json value is null. With a count of 0, null
    // would fail the array check and not the count check that the test is after.
    json slots = json::array();
    for (std::size_t i = 0; i < count; ++i)
        slots.push_back(WingSlot(static_cast<int>(i)));
    return slots;
}

TEST(CookedRows, ChaoticSquareTypesWithValueConversions)
{
    const auto rows =
        LoadCookedChaoticSquareTypes(CookedDocument("quillmere.chaoticsquare", {{"rows", {ChaoticRow()}}}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].type, 3) << "a fraction is truncated";
    EXPECT_EQ(rows[0].typeId, 4);
    EXPECT_EQ(rows[0].background, "bg.tga");
    EXPECT_EQ(rows[0].list, "l.tga");
    EXPECT_EQ(rows[0].success, "s.tga");
    EXPECT_EQ(rows[0].okButton, "ok.tga");
    EXPECT_EQ(rows[0].closeButton, "x.tga");
    EXPECT_EQ(rows[0].useMessage, 1) << "true reads as 1";
    EXPECT_EQ(rows[0].successMessage, 11);
    EXPECT_EQ(rows[0].failMessage, 12);
    // An empty "rows" array is valid and gives an empty table, not an error.
    EXPECT_TRUE(
        LoadCookedChaoticSquareTypes(CookedDocument("quillmere.chaoticsquare", {{"rows", json::array()}}))
            .empty());
}

// Whole numbers wrap to their low 32 bits: 4294967297 is 2^32 + 1 and gives 1, and
// 18446744073709551615 has all 64 bits set and gives -1. Fractional or exponent forms are floats,
// which truncate toward zero or stop at the limits, so -2.9 gives -2 and 1e300 the largest int32.
TEST(CookedRows, IntegerFieldsTakeLowBitsAndClampFractions)
{
    const struct
    {
        json value;
        std::int32_t expected;
    } cases[] = {{4294967297LL, 1},
                 {-1, -1},
                 {-2.9, -2},
                 {false, 0},
                 {1e300, std::numeric_limits<std::int32_t>::max()},
                 {-1e300, std::numeric_limits<std::int32_t>::min()},
                 {18446744073709551615ULL, -1}};
    for (const auto& c : cases)
    {
        // Only "type" varies; the other two members stay valid, so a failure can come only from
        // the value under test.
        const auto rows = LoadCookedItemAddOptions(
            CookedDocument("quillmere.itemaddoption",
                           {{"rows", {{{"type", c.value}, {"typeId", 1}, {"criticalHitDamage", 2}}}}}));
        ASSERT_EQ(rows.size(), 1u);
        // The dumped JSON value identifies the failing case, as the loop shares one assertion.
        EXPECT_EQ(rows[0].type, c.expected) << c.value.dump();
    }
}

// Mixes whole numbers, fractions, a negative and a boolean across the float members. The fractions
// 1.5 and -0.25 are exact in binary, so narrowing to float loses nothing.
TEST(CookedRows, PetSizesReadNumbers)
{
    const auto rows = LoadCookedPetSizes(CookedDocument("quillmere.petsize", {{"rows",
                                                                               {{{"monsterId", 7},
                                                                                 {"dyeingSize", 2},
                                                                                 {"pointShopSize", 1.5},
                                                                                 {"particleEffectSize", true},
                                                                                 {"effectSize3d", -0.25},
                                                                                 {"effectHeight3d", 3}}}}}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].monsterId, 7);
    EXPECT_FLOAT_EQ(rows[0].dyeingSize, 2.0f);
    EXPECT_FLOAT_EQ(rows[0].pointShopSize, 1.5f);
    EXPECT_FLOAT_EQ(rows[0].particleEffectSize, 1.0f);
    EXPECT_FLOAT_EQ(rows[0].effectSize3d, -0.25f);
    EXPECT_FLOAT_EQ(rows[0].effectHeight3d, 3.0f);
}

TEST(CookedRows, RowFaultsNameTheFormatAndTheLibraryMessage)
{
    const std::string format = "quillmere.chaoticsquare";
    const std::string prefix = "Cooked JSON " + format + ": ";
    // "failMessage" is the last member the loader reads, so the fault comes after the rest of the
    // row has converted and must still fail the whole load.
    json missing = ChaoticRow();
    missing.erase("failMessage");
    json wrongText = ChaoticRow();
    wrongText["background"] = 5;
    // The cases are, in order, a missing member, a number where text is needed, a bare number as
    // the second row, a misspelt "rows" and a "rows" that is not an array. The third has a good
    // row first, which shows that a later fault throws and does not return the rows read so far.
    const struct
    {
        json members;
        std::string expected;
    } cases[] = {
        {{{"rows", {missing}}}, prefix + "[json.exception.out_of_range.403] key 'failMessage' not found"},
        {{{"rows", {wrongText}}},
         prefix + "[json.exception.type_error.302] type must be string, but is number"},
        {{{"rows", {ChaoticRow(), 3}}},
         prefix + "[json.exception.type_error.304] cannot use at() with number"},
        {{{"row", json::array()}}, prefix + "[json.exception.out_of_range.403] key 'rows' not found"},
        {{{"rows", "none"}}, prefix + "[json.exception.type_error.302] type must be array, but is string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThrownText([&] { LoadCookedChaoticSquareTypes(CookedDocument(format, c.members)); }),
                  c.expected)
            << c.members.dump();

    // A "{" first selects the cooked form even when the rest is not JSON; the header check
    // then fails with a "Cooked JSON " text.
    const std::vector<std::uint8_t> broken = Bytes("\r\n {not json");
    // The line break and space before the brace show that leading whitespace does not hide the
    // JSON form.
    ASSERT_TRUE(LooksLikeJsonObject(broken));
    // rfind with position 0 matches only at the start, so a result of 0 means the text begins with
    // this prefix. The parser's detail after it is left open.
    EXPECT_EQ(ThrownText([&] { LoadCookedPetSizes(broken); }).rfind("Cooked JSON quillmere.petsize: ", 0),
              0u);
    // The document is well formed and its "rows" is empty, so the format name in the header is the
    // only thing that can be refused.
    const std::string wrongFormat = ThrownText(
        [] {
            LoadCookedPetSizes(CookedDocument("quillmere.itemaddoption", {{"rows", json::array()}}));
        });
    EXPECT_EQ(wrongFormat.rfind("Cooked JSON ", 0), 0u) << wrongFormat;
    EXPECT_NE(wrongFormat.find("Cooked JSON is not quillmere.petsize version 1"), std::string::npos)
        << wrongFormat;
}

// Sixty slots come from 5 families, 6 jobs and 2 sexes. Family 2, job 3, sex 1 is 2 * 12 + 3 * 2 +
// 1 = 31, and WingSlot(31) holds bone 31 and rotation 31, 32, 33.
TEST(CookedRows, WingPositionsFillSixtySlots)
{
    const WingPositions slots =
        LoadCookedWingPositions(CookedDocument("quillmere.wingposition", {{"slots", WingSlots(60)}}));
    const WingPositionSlot& slot = slots[WingPositionSlotIndex(2, 3, 1)];
    EXPECT_EQ(WingPositionSlotIndex(2, 3, 1), 31u);
    EXPECT_EQ(slot.bone, 31);
    EXPECT_EQ(slot.rotationX, 31);
    EXPECT_EQ(slot.rotationY, 32);
    EXPECT_EQ(slot.rotationZ, 33);
    EXPECT_FLOAT_EQ(slot.upDown, 0.5f);
    EXPECT_FLOAT_EQ(slot.frontBack, 31.0f);
    EXPECT_FLOAT_EQ(slot.leftRight, -1.25f);
}

TEST(CookedRows, WingPositionFaults)
{
    const std::string format = "quillmere.wingposition";
    // One short, one over and empty. The count is checked before a slot is read, so the three
    // share one text.
    for (std::size_t count : {59u, 61u, 0u})
        EXPECT_EQ(ThrownText(
                      [&] {
                          LoadCookedWingPositions(CookedDocument(format, {{"slots", WingSlots(count)}}));
                      }),
                  "Cooked WingPosition needs one slot per family, job and sex");

    json slots = WingSlots(60);
    // Slots 0 to 4 load, then slot 5 fails at its third rotation value, index 2.
    slots[5]["rotation"] = {1, 2};
    EXPECT_EQ(ThrownText(
                  [&] {
                      LoadCookedWingPositions(CookedDocument(format, {{"slots", slots}}));
                  }),
              "Cooked JSON " + format + ": [json.exception.out_of_range.401] array index 2 is out of range");
    // A nested pair that starts with a string builds an object, so this is a rotation of the wrong
    // kind and not a short array.
    slots[5]["rotation"] = {{"x", 1}};
    EXPECT_EQ(ThrownText(
                  [&] {
                      LoadCookedWingPositions(CookedDocument(format, {{"slots", slots}}));
                  }),
              "Cooked JSON " + format +
                  ": [json.exception.type_error.302] type must be array, but is object");

    // A double beyond the float range narrows to infinity.
    slots = WingSlots(60);
    // Slot 59 is the last one, which shows that the finite check runs to the end of the table.
    slots[59]["frontBack"] = 1e300;
    EXPECT_EQ(ThrownText(
                  [&] {
                      LoadCookedWingPositions(CookedDocument(format, {{"slots", slots}}));
                  }),
              "Cooked WingPosition offset is not finite");
    // Here "slots" is an object with one member. The type error is expected, not the count text,
    // because CookedArray runs before the size comparison.
    EXPECT_EQ(ThrownText(
                  [&] {
                      LoadCookedWingPositions(CookedDocument(format, {{"slots", {{"a", 1}}}}));
                  }),
              "Cooked JSON " + format +
                  ": [json.exception.type_error.302] type must be array, but is object");
}

// The cooked document and the sheet of the same table give the same rows when read the way
// the table loaders read them.
TEST(CookedRows, CookedFormGivesTheSheetsRows)
{
    fixtures::SheetXml sheet;
    // The fixture has a title row, a heading row and two data rows; the headings are the names
    // that intCell looks up below.
    sheet.rows = {{{"Item add options"}},
                  {{"Type"}, {"TypeID"}, {"CriticalHitDamage"}},
                  {{"3"}, {"12"}, {"40"}},
                  {{"4"}, {"7"}, {"-15"}}};
    const std::vector<std::uint8_t> sheetBytes = Bytes(fixtures::WriteSheetXml(sheet));
    ASSERT_FALSE(LooksLikeJsonObject(sheetBytes));
    const ExcelSheet read = LoadExcelSheet(sheetBytes, 1);
    std::vector<ItemAddOptionRow> fromSheet;
    // Rows count from 1 and rowCount is inclusive, so starting at 3 skips the title and the
    // headings and leaves the two data rows.
    for (std::int32_t row = 3; row <= read.rowCount; ++row)
    {
        ItemAddOptionRow record;
        read.intCell(row, "Type", record.type);
        read.intCell(row, "TypeID", record.typeId);
        read.intCell(row, "CriticalHitDamage", record.criticalHitDamage);
        fromSheet.push_back(record);
    }

    // Holds the same values as the sheet. The "extra" member in the second row shows that unknown
    // names do not disturb loading.
    const std::vector<std::uint8_t> cookedBytes =
        CookedDocument("quillmere.itemaddoption",
                       {{"rows",
                         {{{"type", 3}, {"typeId", 12}, {"criticalHitDamage", 40}},
                          {{"type", 4}, {"typeId", 7}, {"criticalHitDamage", -15}, {"extra", "ignored"}}}}});
    ASSERT_TRUE(LooksLikeJsonObject(cookedBytes));
    const auto fromCooked = LoadCookedItemAddOptions(cookedBytes);

    // Has to be an ASSERT: with different sizes the loop would index past the end of the shorter
    // vector.
    ASSERT_EQ(fromSheet.size(), fromCooked.size());
    for (std::size_t i = 0; i < fromSheet.size(); ++i)
    {
        EXPECT_EQ(fromSheet[i].type, fromCooked[i].type);
        EXPECT_EQ(fromSheet[i].typeId, fromCooked[i].typeId);
        EXPECT_EQ(fromSheet[i].criticalHitDamage, fromCooked[i].criticalHitDamage);
    }
}

} // namespace
