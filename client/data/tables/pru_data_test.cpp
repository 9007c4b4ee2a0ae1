/*
 * Checks both forms of the PRU table through LoadPruData. INI inputs are built from section lists
 * or raw text, cooked ones from JSON members wrapped in a document. The INI tests centre on how
 * COUNT, the numbered keys and the file size together limit the lists; the cooked tests cover
 * number conversion and the texts of the errors.
 */
#include "client/data/tables/pru_data.h"

#include "client/data/tables/tables_test_support.h"
#include "tools/fixtures/table_text_writers.h"

#include <gtest/gtest.h>

namespace
{

using fixtures::IniSection;
using native::LoadPruData;
using native::PruData;
using tables_test::Bytes;
using tables_test::CookedDocument;
using tables_test::ThrownText;

// Keys prefix+i for i from first to last, both included, with the value valueBase + i.
// Numbered("GROUP", 1, 3, 100) gives GROUP1=101, GROUP2=102 and GROUP3=103.
std::vector<std::pair<std::string, std::string>> Numbered(const std::string& prefix, int first, int last,
                                                          int valueBase)
{
    std::vector<std::pair<std::string, std::string>> keys;
    for (int i = first; i <= last; ++i)
        keys.push_back({prefix + std::to_string(i), std::to_string(valueBase + i)});
    return keys;
}

PruData LoadIni(const std::vector<IniSection>& sections)
{
    return LoadPruData(Bytes(fixtures::WriteIniText(sections)));
}

// Flattens the groups to (level, need) pairs, because PruLevelGroup has no equality operator for
// EXPECT_EQ to use.
std::vector<std::pair<std::int32_t, std::int32_t>> Groups(const PruData& pru)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> groups;
    for (const auto& group : pru.groups)
        groups.push_back({group.level, group.need});
    return groups;
}

TEST(PruData, ReadsTheIniForm)
{
    IniSection level{"LEVEL_GROUP", {{"COUNT", "3"}, {"MAXLEVEL", "9"}}};
    // Five level keys against a COUNT of 3: groups 4 and 5 must not appear.
    for (const auto& key : Numbered("GROUP", 1, 5, 10))
        level.keys.push_back(key);
    const PruData pru = LoadIni({{"CALL_PRU_ITEM", {{"TYPE", "14"}, {"TYPEID", "22"}}},
                                 level,
                                 {"NEED_COUNT", Numbered("GROUP", 1, 3, 100)},
                                 {"MATERIAL_LIST",
                                  {{"COUNT", "1"},
                                   {"WEAPON_START_TYPE1", "1"},
                                   {"WEAPON_START_TYPEID1", "2"},
                                   {"ARMOR_START_TYPE1", "3"},
                                   {"ARMOR_START_TYPEID1", "4"},
                                   {"ARMOR_START_TYPEID2", "5"}}}});
    EXPECT_EQ(pru.itemType, 14);
    EXPECT_EQ(pru.itemTypeId, 22);
    EXPECT_EQ(pru.maxLevel, 9);
    EXPECT_EQ(Groups(pru),
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{11, 101}, {12, 102}, {13, 103}}));
    ASSERT_EQ(pru.materials.size(), 1u) << "numbered keys beyond COUNT are not read";
    EXPECT_EQ(pru.materials[0].weaponType, 1);
    EXPECT_EQ(pru.materials[0].weaponTypeId, 2);
    EXPECT_EQ(pru.materials[0].armorType, 3);
    EXPECT_EQ(pru.materials[0].armorTypeId, 4);
}

TEST(PruData, CountsAreCutToTheHighestNumberedKey)
{
    // COUNT is 5, but the highest GROUP number is 4, found in NEED_COUNT, so four groups result.
    // Levels exist only for 1 and 2, which leaves level 0 in the last two.
    PruData pru = LoadIni({{"LEVEL_GROUP", {{"COUNT", "5"}, {"GROUP1", "1"}, {"GROUP2", "2"}}},
                           {"NEED_COUNT", Numbered("GROUP", 1, 4, 0)}});
    EXPECT_EQ(Groups(pru),
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}, {2, 2}, {0, 3}, {0, 4}}));

    // Only one of the four material prefixes is present, and its highest number, 2, is enough to
    // keep both entries.
    pru = LoadIni(
        {{"MATERIAL_LIST", {{"COUNT", "2"}, {"ARMOR_START_TYPEID1", "7"}, {"ARMOR_START_TYPEID2", "8"}}}});
    ASSERT_EQ(pru.materials.size(), 2u);
    EXPECT_EQ(pru.materials[1].armorTypeId, 8);
    EXPECT_EQ(pru.materials[1].weaponType, 0);
    EXPECT_EQ(pru.materials[1].armorType, 0);

    // A negative COUNT gives an empty list even though GROUP1 exists.
    pru = LoadIni({{"LEVEL_GROUP", {{"COUNT", "-3"}, {"GROUP1", "1"}}}});
    EXPECT_TRUE(pru.groups.empty());
    EXPECT_TRUE(pru.materials.empty()) << "no MATERIAL_LIST section";
    EXPECT_EQ(LoadPruData({}).groups.size(), 0u);
}

// A huge COUNT with one far numbered key must not allocate billions of groups.
TEST(PruData, CountsAreBoundedByTheFileSize)
{
    // Both the count and the highest key number are huge here, so the text's own length, 111
    // bytes, is the limit that takes effect.
    const std::string text = "[LEVEL_GROUP]\nCOUNT=2147483647\nGROUP2000000000=1\n"
                             "[MATERIAL_LIST]\nCOUNT=2147483647\nARMOR_START_TYPE2000000000=1\n";
    const PruData pru = LoadPruData(Bytes(text));
    EXPECT_LE(pru.groups.size(), text.size());
    EXPECT_LE(pru.materials.size(), text.size());
}

// The odd values show the number conversion: 22.9 drops its fraction, true becomes 1, and
// 4294967297 (2^32 + 1) keeps its low 32 bits, which are 1.
TEST(PruData, ReadsTheCookedForm)
{
    const nlohmann::json members = {
        {"itemType", 14},
        {"itemTypeId", 22.9},
        {"maxLevel", true},
        {"groups", {{{"level", 1}, {"need", 10}}, {{"level", 2}, {"need", 20}}}},
        {"materials",
         {{{"weaponType", 1}, {"weaponTypeId", 2}, {"armorType", 3}, {"armorTypeId", 4294967297LL}}}}};
    const PruData pru = LoadPruData(CookedDocument("quillmere.pru", members));
    EXPECT_EQ(pru.itemType, 14);
    EXPECT_EQ(pru.itemTypeId, 22);
    EXPECT_EQ(pru.maxLevel, 1);
    EXPECT_EQ(Groups(pru), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 10}, {2, 20}}));
    ASSERT_EQ(pru.materials.size(), 1u);
    EXPECT_EQ(pru.materials[0].armorTypeId, 1);
}

TEST(PruData, CookedFaultsNameTheFormat)
{
    // "materials" is left out on purpose. The empty groups array is valid, so reading gets as far
    // as the missing key.
    nlohmann::json members = {
        {"itemType", 1}, {"itemTypeId", 2}, {"maxLevel", 3}, {"groups", nlohmann::json::array()}};
    EXPECT_EQ(ThrownText([&] { LoadPruData(CookedDocument("quillmere.pru", members)); }),
              "Cooked JSON quillmere.pru: [json.exception.out_of_range.403] key 'materials' not found");
    // weaponType is read first, so its string value is reported before the three absent members.
    members["materials"] = nlohmann::json::array({{{"weaponType", "1"}}});
    EXPECT_EQ(
        ThrownText([&] { LoadPruData(CookedDocument("quillmere.pru", members)); }),
        "Cooked JSON quillmere.pru: [json.exception.type_error.302] type must be number, but is string");
    // An element that is no object fails at the first at() call.
    members["materials"] = nlohmann::json::array({5});
    EXPECT_EQ(ThrownText([&] { LoadPruData(CookedDocument("quillmere.pru", members)); }),
              "Cooked JSON quillmere.pru: [json.exception.type_error.304] cannot use at() with number");
    // The JSON is cut off after leading spaces, so the bytes must still be taken as the cooked
    // form. Only the start of the message is compared, since the rest is the parser's own text;
    // rfind with position 0 matches at the beginning only.
    EXPECT_EQ(
        ThrownText([] { LoadPruData(Bytes("  {\"format\":")); }).rfind("Cooked JSON quillmere.pru: ", 0), 0u);
}

} // namespace
