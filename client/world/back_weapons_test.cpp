/*
 * Checks the sheath table from text to lookup. One test feeds single lines and short texts to the
 * parser and compares rows and warnings; the other queries the built-in rows, loads a table from a
 * temporary folder and tries the limits of ExtentRadius.
 */
#include "client/world/back_weapons.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace native
{
namespace
{

// The view of the string's bytes is needed only during the call, as the entries hold no references
// into the text.
std::vector<SheathEntry> ParseSheathText(const std::string& text, std::vector<std::string>& warnings)
{
    return ParseBackWeaponTable(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), warnings);
}

TEST(BackWeapons, LinesAreCheckedInOrderAndBadOnesBecomeWarnings)
{
    // Ten fields that are valid after any good category, so in the cases using it only the
    // category can fail.
    const std::string good = " main back 0 -0.15 0.02 0 0 40 1 0";
    const struct
    {
        std::string line;
        std::string warning; // empty: accepted
    } cases[] = {
        {"1 main back 0 0 0 0 0 0 1", "needs 11 or 12 fields"},
        {"0" + good, "category must be 1..255"},
        {"256" + good, "category must be 1..255"},
        {"1a" + good, "category must be 1..255"},
        {"1 left back 0 0 0 0 0 0 1 0", "hand must be main or off"},
        {"1 main Back 0 0 0 0 0 0 1 0", "anchor must be back or hip"},
        {"1 main back 3 0 0 0 0 0 1 0", ""},
        {"1 main back 3.01 0 0 0 0 0 1 0", "x, y and z must be within 3 metres"},
        {"1 main back x 0 0 0 0 0 1 0", "x, y, z, twist, pitch, roll and scale must be numbers"},
        {"1 main back 0 0 0 0 0 0 0 0", "scale must be above 0 and at most 4"},
        {"1 main back 0 0 0 0 0 0 4 0", ""},
        {"1 main back 0 0 0 0 0 0 1 true", "mirror must be 0 or 1"},
        {"1 main back 0 0 0 0 0 0 1 0 10", ""},
        {"1 main back 0 0 0 0 0 0 1 0 10.5", "max length must be 0..10 metres"},
        {"1 main back 0 0 0 0 0 0 1 0 -0.1", "max length must be 0..10 metres"},
        {"1 main back 0#0 0 0 0 0 1 0", "needs 11 or 12 fields"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> warnings;
        // The comment and the blank line put the tested line third, which also proves that skipped
        // lines are counted.
        const std::vector<SheathEntry> rows = ParseSheathText("# comment\n\n" + c.line, warnings);
        if (c.warning.empty())
        {
            EXPECT_EQ(rows.size(), 1u) << c.line;
            EXPECT_TRUE(warnings.empty()) << c.line;
        }
        else
        {
            EXPECT_TRUE(rows.empty()) << c.line;
            // ASSERT rather than EXPECT, since the next line indexes the vector.
            ASSERT_EQ(warnings.size(), 1u) << c.line;
            EXPECT_EQ(warnings[0], "line 3: " + c.warning);
        }
    }
    std::vector<std::string> warnings;
    EXPECT_TRUE(ParseSheathText("", warnings).empty());
    EXPECT_TRUE(ParseSheathText("# only\n# comments\n", warnings).empty());
    EXPECT_TRUE(warnings.empty());
    // CRLF lines read the same; the same category, hand and limit replace the earlier row in place.
    const std::vector<SheathEntry> rows =
        ParseSheathText("1 main back 0 0 0 0 0 0 1 0\r\n2 main back 0 0 0 0 0 0 1 0\r\n"
                        "1 main back 0.5 0 0 0 0 0 1 0\r\n1 main back 0 0 0 0 0 0 1 0 2",
                        warnings);
    // Four lines give three rows: the third line takes the place of the first, while the fourth
    // has a limit of 2 and so is a row of its own.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].x, 0.5f);
    EXPECT_EQ(rows[1].category, 2);
    EXPECT_EQ(rows[2].maxLength, 2.0f);
    EXPECT_TRUE(warnings.empty());
}

TEST(BackWeapons, BuiltInTableLookupAndLoading)
{
    const BackWeaponTable table(DefaultBackWeaponTable());
    EXPECT_EQ(table.rows().size(), 21u);
    // A length equal to the limit still fits; just above it, the lookup falls through to the
    // unlimited back row.
    EXPECT_TRUE(table.find(3, false, 0.8f)->hip);
    EXPECT_FALSE(table.find(3, false, 0.81f)->hip);
    EXPECT_FALSE(table.find(3, true, 0.5f).has_value());
    EXPECT_TRUE(table.find(5, true, 1.0f)->mirror);

    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("back-weapons-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::string> warnings;
    // The folder is still empty, so this is the silent fallback to the built-in rows.
    EXPECT_EQ(LoadBackWeaponTable(folder, warnings)->rows().size(), 21u);
    EXPECT_TRUE(warnings.empty());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load below.
    std::ofstream(folder / "BackWeapons.tsv") << "1 main back 0 0 0 0 0 0 1 0\nbad\n";
    const auto loaded = LoadBackWeaponTable(folder, warnings);
    // One row and not 22: the file's rows stand alone.
    EXPECT_EQ(loaded->rows().size(), 1u);
    EXPECT_EQ(warnings, (std::vector<std::string>{"line 2: needs 11 or 12 fields"}));
    std::filesystem::remove_all(folder);

    // The products are 0.14, 7 and 0.7, so the three lines cover the lower bound, the upper bound
    // and the range between.
    EXPECT_FLOAT_EQ(ExtentRadius(0.1f, -0.2f), 0.2f);
    EXPECT_FLOAT_EQ(ExtentRadius(3.0f, -10.0f), 4.0f);
    EXPECT_FLOAT_EQ(ExtentRadius(1.0f, 0.5f), 0.7f);
}

} // namespace
} // namespace native
