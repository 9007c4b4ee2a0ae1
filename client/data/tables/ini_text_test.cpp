/*
 * Checks the reader for section-and-key texts by parsing short inputs and reading them back
 * through the integer lookup, the raw section map and the indexed-key search. The cases fix what
 * the parser trims, skips, splits and overwrites, and how numbers outside 32 bits end up. The last
 * test covers the first-byte check that tells a JSON document from such a text.
 */
#include "client/data/tables/ini_text.h"

#include "client/data/tables/tables_test_support.h"
#include "tools/fixtures/table_text_writers.h"

#include <gtest/gtest.h>

namespace
{

using native::IniSections;
using native::ParseIniText;
using tables_test::Bytes;

TEST(IniText, ParsesSectionsKeysAndValues)
{
    const IniSections ini = ParseIniText("TOP=5\n"
                                         "[LEVEL_GROUP]\n"
                                         "  COUNT = 12 ; twelve groups\n"
                                         "# a comment = 3\n"
                                         "; another = 4\n"
                                         "TYPE=1\n"
                                         "TYPE=2\n"
                                         "URL = a=b=c\n"
                                         "no equals sign here\n"
                                         "=empty key\n"
                                         "[ LEVEL_GROUP ]\n"
                                         "X=1\n"
                                         "[]\n"
                                         "Y=-7\n"
                                         "[level_group]\n"
                                         "[EMPTY]\n");
    EXPECT_EQ(ini.intValue("", "TOP"), 5);
    EXPECT_EQ(ini.intValue("", "Y"), -7) << "[] names the empty section";
    // A ";" starts a comment at the front of a line but not after a value, so the tail stays in
    // the stored text; the integer below is still 12 because reading stops at the first non-digit.
    EXPECT_EQ(ini.sections.at("LEVEL_GROUP").at("COUNT"), "12 ; twelve groups");
    EXPECT_EQ(ini.intValue("LEVEL_GROUP", "COUNT"), 12);
    // A repeated key keeps its last value: TYPE=2 replaces TYPE=1.
    EXPECT_EQ(ini.intValue("LEVEL_GROUP", "TYPE"), 2);
    // The line is split at its first "=", and later ones belong to the value.
    EXPECT_EQ(ini.sections.at("LEVEL_GROUP").at("URL"), "a=b=c");
    EXPECT_EQ(ini.sections.at("LEVEL_GROUP").at(""), "empty key");
    // X stands under "[ LEVEL_GROUP ]", whose blanks are part of the section name, so this 0 means
    // a missing key.
    EXPECT_EQ(ini.intValue("LEVEL_GROUP", "X"), 0);
    EXPECT_EQ(ini.intValue(" LEVEL_GROUP ", "X"), 1);
    EXPECT_EQ(ini.intValue("LEVEL_GROUP", "type"), 0) << "keys are case-sensitive";
    EXPECT_EQ(ini.sections.count("level_group"), 0u) << "a section exists only once it has a key";
    EXPECT_EQ(ini.sections.count("EMPTY"), 0u);
    EXPECT_EQ(ini.intValue("NOPE", "COUNT"), 0);
    EXPECT_EQ(ini.sections.at("LEVEL_GROUP").count("# a comment"), 0u);
}

TEST(IniText, CrLfTextReadsLikeLfText)
{
    const std::vector<fixtures::IniSection> sections = {
        {std::nullopt, {{"A", "1"}}}, {"S", {{"B", " 2 "}, {"C", "x"}}}, {"T", {{"D", "4"}}}};
    EXPECT_EQ(ParseIniText(fixtures::WriteIniText(sections, "\r\n")).sections,
              ParseIniText(fixtures::WriteIniText(sections, "\n")).sections);
    // The comparison above would also pass if both texts kept their blanks, so this pins the
    // trimmed value.
    EXPECT_EQ(ParseIniText(fixtures::WriteIniText(sections, "\r\n")).sections.at("S").at("B"), "2");
}

TEST(IniText, IntegerValuesReadLikeAtolWithA32BitLong)
{
    const struct
    {
        const char* value;
        // Numbers beyond 32 bits stop at the nearest end of the range instead of wrapping.
        std::int32_t expected;
    } cases[] = {{"42", 42},
                 {"  -13abc", -13},
                 {"+8", 8},
                 {"abc", 0},
                 {"", 0},
                 {"2147483647", 2147483647},
                 {"9999999999", 2147483647},
                 {"-9999999999", -2147483647 - 1}};
    for (const auto& c : cases)
    {
        const IniSections ini = ParseIniText(std::string("[S]\nK=") + c.value + "\n");
        EXPECT_EQ(ini.intValue("S", "K"), c.expected) << c.value;
    }
}

TEST(IniText, HighestIndexedKey)
{
    const auto highest = [](std::vector<std::string> keys)
    {
        fixtures::IniSection section{"S", {}};
        for (const auto& key : keys)
            section.keys.push_back({key, "1"});
        return ParseIniText(fixtures::WriteIniText({section})).highestIndexedKey("S", "GROUP");
    };
    // The numbers are compared as numbers: 10 beats 2 although "GROUP10" sorts before "GROUP2" as
    // text. GROUP05 is passed over for its leading zero.
    EXPECT_EQ(highest({"GROUP1", "GROUP2", "GROUP10", "GROUP05"}), 10);
    EXPECT_EQ(highest({"GROUP0"}), 0);
    EXPECT_EQ(highest({"GROUPX1", "GROUP"}), 0);
    EXPECT_EQ(highest({"GROUP2147483647", "GROUP3"}), 2147483647);
    // 2147483648 is one past the range and the other key has eleven digits, which leaves 7.
    EXPECT_EQ(highest({"GROUP2147483648", "GROUP12345678901", "GROUP7"}), 7);
    EXPECT_EQ(highest({"GROUP3A", "GROUP-4", "GROUP 5"}), 0);
    EXPECT_EQ(ParseIniText("").highestIndexedKey("S", "GROUP"), 0);
    EXPECT_EQ(native::IndexedKey("GROUP", 3), "GROUP3");
}

TEST(IniText, LooksLikeJsonObject)
{
    EXPECT_TRUE(native::LooksLikeJsonObject(Bytes(" \r\n\t{not json")));
    EXPECT_TRUE(native::LooksLikeJsonObject(Bytes("{")));
    // A vertical tab and the UTF-8 byte order mark are not among the skipped blanks, so a "{"
    // behind them does not count.
    for (const char* text : {"", " \n ", "[S]\n{=1", "\v{", "\xEF\xBB\xBF{"})
        EXPECT_FALSE(native::LooksLikeJsonObject(Bytes(text))) << text;
}

} // namespace
