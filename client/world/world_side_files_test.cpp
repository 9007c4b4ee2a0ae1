/*
 * Pins down how three kinds of side file are parsed: the message table, the server map areas and
 * the world labels. Inputs are built in memory by fixture writers or byte by byte, then given to
 * the parser directly or through in-memory game data. The cases cover text and cooked forms,
 * damaged input and the exact error texts. Where wording does not matter, a test only checks that
 * some exception came.
 */
#include "client/world/memory_game_data_test_support.h"
#include "client/world/message_table.h"
#include "client/world/server_map.h"
#include "client/world/world_labels.h"

#include "tools/fixtures/world_side_writers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

namespace native
{
namespace
{

using fixtures::Bytes;

// Returns the exception's text, or "(no error)" when the call completes. Comparing with EXPECT_NE
// against that marker therefore means that any standard exception will do.
std::string WorldSideFilesErrorOf(const std::function<void()>& run)
{
    try
    {
        run();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "(no error)";
}

// Writes each unit low byte first, after the mark FF FE unless `bom` is false.
Bytes Utf16(const std::u16string& text, bool bom = true)
{
    Bytes out;
    if (bom)
    {
        out = {0xFF, 0xFE};
    }
    for (char16_t c : text)
    {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

TEST(MessageTableText, LinesQuotesAndIds)
{
    using namespace std::string_literals;
    // The s suffix keeps the zero inside "cut\0here"; a plain literal converted to a string would
    // end there and lose the line for 13. Among the cases, the second line for 7 replaces the
    // first, doubled quotes become one, and an unclosed text stops at the line end. 4294967295 is
    // the largest id accepted: one more does not fit 32 bits and the line is dropped.
    const MessageTable table = ParseMessageTableText(Utf16(
        u"// heading\r\n"
        u"  \t42\t\"Hello\"\r\n"
        u"7\t\"a\"\n7\t\"b\"\n"
        u"8 x \"say \"\"hi\"\"\" ignored\n"
        u"9\t\"open to the end\r\n"
        u"14\t\"carriage\rinside\r\n"
        u"10\n11 no quote\n"
        u"4294967295\t\"max\"\n4294967296\t\"over\"\n"
        u";1\t\"c\"\n#2\t\"c\"\n-3\t\"c\"\nx4\t\"c\"\n\x0661\t\"arabic digit\"\n"
        u"12\t\"cut\0here\"\n"
        u"13\t\"last\""s));
    const std::map<std::uint32_t, std::u16string> expected = {
        {42, u"Hello"},   {7, u"b"},  {8, u"say \"hi\""}, {9, u"open to the end"}, {10, u""}, {11, u""},
        {4294967295u, u"max"}, {12, u"cut"}, {13, u"last"}, {14, u"carriage\rinside"},
    };
    EXPECT_EQ(table, expected);
    // An id present with an empty text gives that empty text; only an absent id gives the error
    // wording.
    EXPECT_EQ(LookupMessageText(table, 10), u"");
    EXPECT_EQ(LookupMessageText(table, 5065), u"GetMsg Error 5065");
    EXPECT_EQ(LookupMessageText(table, 0), u"GetMsg Error 0");
}

TEST(MessageTableText, ByteLevelEdges)
{
    // Two bytes go to the mark, so at most one byte is left, which is not a whole UTF-16 unit.
    for (std::size_t size = 0; size <= 3; ++size)
    {
        EXPECT_TRUE(ParseMessageTableText(Bytes(size, '1')).empty());
    }
    Bytes noMark = Utf16(u"X5\t\"five\"", false); // the first unit is lost with the mark
    EXPECT_EQ(ParseMessageTableText(noMark), (MessageTable{{5, u"five"}}));
    Bytes odd = Utf16(u"6\t\"six\"");
    // Half a unit at the end is ignored and the entry before it survives.
    odd.push_back('7');
    EXPECT_EQ(ParseMessageTableText(odd), (MessageTable{{6, u"six"}}));

    Bytes full = Utf16(u"1\t\"big\"\n");
    // Padding with zeros reaches the limit exactly, which is accepted and adds no entries. The
    // single byte added afterwards crosses it.
    full.resize(kMessageTableMaxBytes, 0);
    EXPECT_EQ(ParseMessageTableText(full).size(), 1u);
    full.push_back(0);
    EXPECT_EQ(WorldSideFilesErrorOf([&] { ParseMessageTableText(full); }), "sysmsg-uni.txt exceeds 16 MiB");
}

TEST(MessageTableLoading, CookedFirstThenTextThenNotFound)
{
    const Bytes text = fixtures::WriteMessageTableText({{808, "Server \"busy\""}, {10022, "Wrong password"}});
    const auto data = test::MakeGameData({{u"sysmsg-uni.txt", text}});
    EXPECT_EQ(LoadMessageTable(*data), (MessageTable{{808, u"Server \"busy\""}, {10022, u"Wrong password"}}));

    // The cooked file is only three bytes of junk beside a good text file, so success here would
    // show that the text had been used instead.
    const auto cooked = test::MakeGameData({{u"sysmsg-uni.txt", text}, {u"strings\\sysmsg.nloc", {1, 2, 3}}});
    EXPECT_NE(WorldSideFilesErrorOf([&] { LoadMessageTable(*cooked); }), "(no error)"); // no fallback to the text

    const auto none = test::MakeGameData({});
    EXPECT_EQ(WorldSideFilesErrorOf([&] { LoadMessageTable(*none); }), "sysmsg-uni.txt Not Found!!! (data\\sysmsg-uni.txt)");
}

TEST(ServerMap, AreasFromTheFile)
{
    fixtures::ServerMapFile file;
    file.mapSize = 3;
    file.recordCount = 2;
    file.pointCount = 1;
    file.areas = {
        {{10, 5, 20}, {13, 9, 30}, {{5, 9}, {7, 1}}},
        {{-13, 0, -13}, {-10, 0, -10}, {}},
        {{NAN, 0, 0}, {1, 0, 1}, {}},
    };
    file.trailingBytes = 100;
    const auto areas = ParseServerMapAreas(fixtures::WriteServerMap(file));
    ASSERT_EQ(areas.size(), 3u);
    // In x, 10 to 13 has the centre 11.5, cut to 11, and the half width 1.5, cut to 1. Of the
    // pairs {5, 9} and {7, 1} only the first numbers are kept.
    EXPECT_EQ(areas[0], (ServerMapArea{11, 25, 1, 5, {5, 7}}));
    // The centre -11.5 becomes -12, not -11, so centres round down instead of towards zero.
    EXPECT_EQ(areas[1], (ServerMapArea{-12, -12, 1, 1, {}}));
    // A NaN corner does not reject the file. It gives fixed results: the smallest 32-bit integer
    // as centre and half of that as width.
    EXPECT_EQ(areas[2].halfWidth, -1073741824);
    EXPECT_EQ(areas[2].centreX, INT32_MIN);

    file.mapSize = 8;
    file.trailingBytes = 0;
    EXPECT_EQ(ParseServerMapAreas(fixtures::WriteServerMap(file)).size(), 3u);
}

TEST(ServerMap, DamagedFilesAndPaths)
{
    fixtures::ServerMapFile file;
    file.areas = {{{0, 0, 0}, {4, 0, 4}, {{1, 2}}}};
    const Bytes good = fixtures::WriteServerMap(file);
    // Returns a copy of the good file with one little-endian 32-bit number replaced, so the cases
    // do not affect each other.
    const auto setU32 = [&](std::size_t at, std::uint32_t value) {
        Bytes bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = std::uint8_t(value >> (8 * i));
        return bytes;
    };
    // map size (4), bitmap (8), record count at 12, point count at 16, area count at 20,
    // the area at 24 with its pair count at 48.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {Bytes(good.begin(), good.begin() + 3), "Server map is truncated"},
        {Bytes(good.begin(), good.begin() + 10), "Server map is truncated"},
        {Bytes(good.begin(), good.begin() + 14), "Server map is truncated"},
        {Bytes(good.begin(), good.end() - 1), "Server map has an invalid record count"},
        {setU32(0, 0), "Server map has an invalid map size"},
        {setU32(0, 16385), "Server map has an invalid map size"},
        {setU32(12, 0xFFFFFFFFu), "Server map has an invalid record count"},
        {setU32(12, 2), "Server map has an invalid record count"},
        {setU32(20, 2), "Server map has an invalid record count"},
        {setU32(48, 2), "Server map has an invalid record count"},
    };
    // Cuts at 3, 10 and 14 bytes fall inside the map size, the bitmap and the record count, and
    // count as truncation. Losing just the last byte leaves the counts readable but their data
    // short, so it is reported as an invalid count, as are counts raised beyond the data.
    for (const auto& [bytes, text] : cases)
    {
        EXPECT_EQ(WorldSideFilesErrorOf([&] { ParseServerMapAreas(bytes); }), text);
    }
    EXPECT_EQ(ServerMapPath(u"world\\select_A.wld"), u"world\\select_A.svmap");
    // The dot belongs to the folder, not to the file name, so the extension is appended and
    // nothing is cut off.
    EXPECT_EQ(ServerMapPath(u"world.v2\\map"), u"world.v2\\map.svmap");
    const auto data = test::MakeGameData({{u"world\\1.svmap", good}});
    EXPECT_EQ(LoadServerMapAreas(*data, u"world\\1.wld").size(), 1u);
    // A world without a server map gives an empty list, not an error.
    EXPECT_TRUE(LoadServerMapAreas(*data, u"world\\2.wld").empty());
}

std::vector<WorldNamedBox> Boxes(std::size_t count)
{
    std::vector<WorldNamedBox> boxes(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        boxes[i].name = "box" + std::to_string(i);
    }
    return boxes;
}

TEST(WorldLabels, TextLinesNameTheBoxes)
{
    auto boxes = Boxes(9);
    boxes[3].value = 5;
    // Nine boxes make 0 to 8 the valid indices, so -1 and 9 are ignored. Box 3 keeps its name
    // because its value is not zero. The later line for 1 wins, a line without a tab gives an
    // empty name, and the space before 2 is skipped while the carriage return after Dock stays in
    // the name.
    ApplyWorldLabels(fixtures::WriteWorldLabelsText(
                         {"1\tGate", "1\tNorth gate", "3\tkept", "-1\tnegative", "9\tout", "7", " 2\tDock\r"}),
                     boxes);
    EXPECT_EQ(boxes[1].name, "North gate");
    EXPECT_EQ(boxes[1].flag, 1u);
    EXPECT_EQ(boxes[2].name, "Dock\r");
    EXPECT_EQ(boxes[3].name, "box3");
    EXPECT_EQ(boxes[3].flag, 0u);
    EXPECT_EQ(boxes[7].name, "");
    EXPECT_EQ(boxes[7].flag, 1u);
    EXPECT_EQ(boxes[8].name, "box8");

    // A blank line is index 0 with an empty name.
    auto blank = Boxes(2);
    ApplyWorldLabels(Utf16(u"\n1\tone"), blank);
    EXPECT_EQ(blank[0].name, "");
    EXPECT_EQ(blank[0].flag, 1u);
    EXPECT_EQ(blank[1].name, "one");
    // One byte after the mark is no whole unit, so there is not even a blank line.
    EXPECT_TRUE(ReadWorldLabelLines(Bytes{0xFF, 0xFE, '1'}).empty());
}

TEST(WorldLabels, CookedDocuments)
{
    auto boxes = Boxes(3);
    ApplyWorldLabels(fixtures::WriteWorldLabelsJson({"0\tHarbour", "2\tCaf\xC3\xA9"}), boxes);
    EXPECT_EQ(boxes[0].name, "Harbour");
    EXPECT_EQ(boxes[2].name, "Caf\xE9"); // the game's code page, 1252 here

    const auto lines = [](const std::string& text) {
        return ReadWorldLabelLines(Bytes(text.begin(), text.end()));
    };
    // Starts with white space on purpose: the text must still be recognised as a JSON document.
    const std::string head = " \r\n{\"format\": \"quillmere.worldlabels\", \"version\": 1, ";
    // A single string counts as one line, and null as none.
    EXPECT_EQ(lines(head + "\"lines\": \"1\\tone\"}"), std::vector<std::u16string>{u"1\tone"});
    EXPECT_TRUE(lines(head + "\"lines\": null}").empty());
    // An object gives its values in key order, so "a" comes before "b" although it is written
    // second.
    EXPECT_EQ(lines(head + "\"lines\": {\"b\": \"2\", \"a\": \"1\"}}"), (std::vector<std::u16string>{u"1", u"2"}));
    // The JSON parser refuses broken UTF-8 itself; a document built in memory can still carry it.
    EXPECT_NE(WorldSideFilesErrorOf([&] { lines(head + "\"lines\": [\"\xC3\"]}"); }), "(no error)");
    EXPECT_EQ(WorldSideFilesErrorOf([&] { ReadWorldLabelsJsonLines(nlohmann::json{{"lines", {std::string("\xC3")}}}); }),
              "Cooked world label line is not valid UTF-8");
    // A line that is not a string, a document without "lines" and a foreign format name are each
    // refused.
    EXPECT_NE(WorldSideFilesErrorOf([&] { lines(head + "\"lines\": [3]}"); }), "(no error)");
    EXPECT_NE(WorldSideFilesErrorOf([&] { lines(head + "\"other\": []}"); }), "(no error)");
    EXPECT_NE(WorldSideFilesErrorOf([&] { lines("{\"format\": \"other\", \"version\": 1, \"lines\": []}"); }), "(no error)");
    // Meant as UTF-16 text, but "{" first makes it a document.
    EXPECT_NE(WorldSideFilesErrorOf([&] { lines("{1\tx"); }), "(no error)");
}

} // namespace
} // namespace native
