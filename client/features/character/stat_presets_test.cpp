/*
 * Checks both input forms of the preset reader and the bounds of the row lookup. The text form is
 * fed odd lines and must pass over them, while the JSON form must refuse a wrong shape or value,
 * in some cases with an exact message. Expected rows are addressed by mode x 6 + class.
 */
#include "client/features/character/stat_presets.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

TEST(StatPresets, TextFormSectionsKeysAndFields)
{
    const StatPresetTable table = ParseStatPresets("# presets\r\n"
                                                   "ATTACK_FIGHTER = 9,9,9\n"
                                                   "[NORMAL]\r\n"
                                                   "  ATTACK_FIGHTER = 3, 1 ,0,0,0, 1 \n"
                                                   "DEFENSE_MAGE=1,,2\n"
                                                   "[ EASY ]\n"
                                                   "ATTACK_FIGHTER=7\n"
                                                   "[ULTI]\n"
                                                   "SHOOT_ROGUE=70000,-1,2x,abc,5,6,7\n"
                                                   "SHOOT_ROGUE 4\n"
                                                   "UNKNOWN=1\n"
                                                   "[HARD]\n"
                                                   "PATROL_ROGUE=1\n"
                                                   "PATROL_ROGUE=2");
    // NORMAL is mode 1 and ATTACK_FIGHTER class 0, so the row is 1 x 6 + 0 = 6; DEFENSE_MAGE,
    // class 5, lands in 11.
    EXPECT_EQ(table[6], (StatPresetRow{3, 1, 0, 0, 0, 1}));
    EXPECT_EQ(table[11], (StatPresetRow{1, 0, 2, 0, 0, 0}));
    EXPECT_EQ(table[0], StatPresetRow{}); // before any section, and under "[ EASY ]"
    // 70000 keeps its low 16 bits, 70000 - 65536 = 4464, and -1 wraps to 65535. "2x" stops after
    // the digit, "abc" gives 0 and the seventh value is dropped. The later line without an equals
    // sign changes nothing.
    EXPECT_EQ(table[21], (StatPresetRow{4464, 65535, 2, 0, 5, 6}));
    EXPECT_EQ(table[14], (StatPresetRow{2, 0, 0, 0, 0, 0})); // a later line replaces the row
    EXPECT_EQ(ParseStatPresets(""), StatPresetTable{});
}

TEST(StatPresets, CookedForm)
{
    std::string rows;
    for (int i = 0; i < 24; ++i)
        rows += std::string(i ? "," : "") + (i == 6 ? "[3,1,0,0,0,1]" : "[0,0,0,0,0,0]");
    const std::string document =
        "  \n{\"format\":\"quillmere.autostat\",\"version\":1,\"presets\":[" + rows + "]}";
    EXPECT_EQ(ParseStatPresets(document)[6], (StatPresetRow{3, 1, 0, 0, 0, 1}));

    // A row of zeros has 13 characters and its comma makes 14, so this cuts off the first row and
    // leaves 23.
    const std::string shortDocument =
        "{\"format\":\"quillmere.autostat\",\"version\":1,\"presets\":[" + rows.substr(14) + "]}";
    try
    {
        ParseStatPresets(shortDocument);
        FAIL();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Cooked AutoStat_Mode needs 24 preset rows");
    }
    // A text meant as the text form is read as a document when it opens with "{".
    EXPECT_ANY_THROW(ParseStatPresets("{ [NORMAL]\nATTACK_FIGHTER=1"));
    EXPECT_ANY_THROW(ParseStatPresets("{\"format\":\"quillmere.autostat\",\"version\":1}"));
    EXPECT_ANY_THROW(ParseStatPresets("{\"format\":\"quillmere.autostat\",\"version\":1,\"presets\":5}"));
    // A field that is not a whole number from 0 to 65535 is refused, not converted.
    for (const char* field : {"3.5e71", "1.5", "-1", "65536", "\"3\""})
    {
        std::string broken = rows;
        // Only row 6 starts with "[3,1". Replacing its "[3" changes one value and keeps six fields
        // in the row, so the field count cannot be what fails.
        broken.replace(broken.find("[3,1"), 2, std::string("[") + field);
        try
        {
            ParseStatPresets("{\"format\":\"quillmere.autostat\",\"version\":1,\"presets\":[" + broken + "]}");
            ADD_FAILURE() << field;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Cooked AutoStat_Mode preset fields are whole numbers from 0 to 65535")
                << field;
        }
    }
}

TEST(StatPresets, PresetRowBounds)
{
    StatPresetTable table{};
    table[23] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(PresetRow(table, 3, 5), table[23]);
    // Mode 4 with class 0 would be index 24, just past the table. Class 6 under mode 0 would be
    // index 6, still inside it, so only the class check can refuse it.
    EXPECT_FALSE(PresetRow(table, 4, 0).has_value());
    EXPECT_FALSE(PresetRow(table, 0, 6).has_value());
}

} // namespace
} // namespace native
