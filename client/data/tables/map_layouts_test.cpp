/*
 * Checks both layout loaders against INI text and cooked JSON. The INI tests show how forgiving
 * that form is: gaps become zeros and a useless count gives an empty result. The cooked tests show
 * the opposite, with the exact error text for a missing member, a wrong type and a wrong format
 * name.
 */
#include "client/data/tables/map_layouts.h"

#include "client/data/tables/tables_test_support.h"
#include "tools/fixtures/table_text_writers.h"

#include <gtest/gtest.h>

namespace
{

using fixtures::IniSection;
using native::LoadDungeonMinimapEntries;
using native::LoadWorldMapRegions;
using tables_test::Bytes;
using tables_test::CookedDocument;
using tables_test::ThrownText;

// Numbers the eight keys upwards from base, so Region("0", 10) runs from Country 10 to ImgPos_y 17
// and a value read into the wrong field is noticed.
IniSection Region(const std::string& name, int base)
{
    return {name,
            {{"Country", std::to_string(base)},
             {"MapNum", std::to_string(base + 1)},
             {"Click_left", std::to_string(base + 2)},
             {"Click_top", std::to_string(base + 3)},
             {"Click_right", std::to_string(base + 4)},
             {"Click_bottom", std::to_string(base + 5)},
             {"ImgPos_x", std::to_string(base + 6)},
             {"ImgPos_y", std::to_string(base + 7)}}};
}

TEST(MapLayouts, WorldMapRegionsFromIniText)
{
    // A count of 3 asks for sections 0, 1 and 2. Section 1 is absent, because 01 is a different
    // name, and section 3 lies past the count and is ignored.
    const auto regions = LoadWorldMapRegions(Bytes(fixtures::WriteIniText({{"WorldMap", {{"count", "3"}}},
                                                                           Region("0", 10),
                                                                           Region("01", 40),
                                                                           Region("2", 20),
                                                                           Region("3", 30)})));
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].country, 10);
    EXPECT_EQ(regions[0].map, 11);
    EXPECT_EQ(regions[0].left, 12);
    EXPECT_EQ(regions[0].top, 13);
    EXPECT_EQ(regions[0].right, 14);
    EXPECT_EQ(regions[0].bottom, 15);
    EXPECT_EQ(regions[0].imageX, 16);
    EXPECT_EQ(regions[0].imageY, 17);
    EXPECT_EQ(regions[1].country, 0) << "section 01 is not section 1";
    EXPECT_EQ(regions[1].imageY, 0);
    EXPECT_EQ(regions[2].country, 20);
}

TEST(MapLayouts, DungeonMinimapEntriesFromIniText)
{
    // The dungeon file also has its count under WorldMap. This text uses CRLF line ends, which
    // must not end up in the numbers.
    const auto entries = LoadDungeonMinimapEntries(
        Bytes(fixtures::WriteIniText({{"WorldMap", {{"count", "2"}}},
                                      {"0", {{"MapNum", "5"}, {"ImgPos_x", "6"}, {"ImgPos_y", "7"}}},
                                      {"1", {{"MapNum", "-1"}}}},
                                     "\r\n")));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].map, 5);
    EXPECT_EQ(entries[0].x, 6);
    EXPECT_EQ(entries[0].y, 7);
    EXPECT_EQ(entries[1].map, -1);

    // A count under any other section name is not seen, so the entry in section 0 is never
    // reached.
    EXPECT_TRUE(LoadDungeonMinimapEntries(Bytes("[Dungeon]\ncount=2\n[0]\nMapNum=5\n")).empty());
    EXPECT_TRUE(LoadWorldMapRegions(Bytes("[WorldMap]\ncount=-2\n")).empty());
    EXPECT_TRUE(LoadWorldMapRegions({}).empty());
}

// A count of two billion in a few bytes must not allocate two billion records.
TEST(MapLayouts, CountIsBoundedByTheFileSize)
{
    // The text is 28 bytes long, so at most 28 records may come back.
    const std::string text = "[WorldMap]\ncount=2147483647\n";
    EXPECT_LE(LoadWorldMapRegions(Bytes(text)).size(), text.size());
    EXPECT_LE(LoadDungeonMinimapEntries(Bytes(text)).size(), text.size());
}

TEST(MapLayouts, CookedForms)
{
    // Cooked numbers are read leniently: 5.7 is cut to 5 and false counts as 0.
    nlohmann::json region = {{"country", 1}, {"map", -1},     {"left", 2},   {"top", 3},
                             {"right", 4},   {"bottom", 5.7}, {"imageX", 6}, {"imageY", false}};
    auto regions = LoadWorldMapRegions(CookedDocument("quillmere.worldmap", {{"regions", {region, region}}}));
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[1].map, -1);
    EXPECT_EQ(regions[1].bottom, 5);
    EXPECT_EQ(regions[1].imageY, 0);

    const auto entries = LoadDungeonMinimapEntries(
        CookedDocument("quillmere.dungeonminimap",
                       {{"entries", {{{"map", 3}, {"x", 4}, {"y", 5}}, {{"map", 6}, {"x", 7}, {"y", 8}}}}}));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].map, 6);
    EXPECT_EQ(entries[1].y, 8);

    // A missing member is an error here, where the INI form would have read it as 0.
    region.erase("imageY");
    EXPECT_EQ(ThrownText(
                  [&] {
                      LoadWorldMapRegions(CookedDocument("quillmere.worldmap", {{"regions", {region}}}));
                  }),
              "Cooked JSON quillmere.worldmap: [json.exception.out_of_range.403] key 'imageY' not found");
    // The inner braces hold a single name and value pair, which the JSON library builds as an
    // object and not as an array of entries; that is what provokes the type error.
    EXPECT_EQ(ThrownText(
                  [] {
                      LoadDungeonMinimapEntries(
                          CookedDocument("quillmere.dungeonminimap", {{"entries", {{"map", 1}}}}));
                  }),
              "Cooked JSON quillmere.dungeonminimap: [json.exception.type_error.302] type must be array, but "
              "is object");
    const std::string wrongFormat =
        ThrownText([] { LoadDungeonMinimapEntries(CookedDocument("quillmere.worldmap", {})); });
    // A result of 0 from rfind with start 0 means that the text begins with this prefix.
    EXPECT_EQ(wrongFormat.rfind("Cooked JSON ", 0), 0u) << wrongFormat;
    EXPECT_NE(wrongFormat.find("Cooked JSON is not quillmere.dungeonminimap version 1"), std::string::npos)
        << wrongFormat;
}

} // namespace
