/*
 * Checks how emblem lists are read, combined into a set and turned into texture paths, and then
 * the palette and the patch grid. The list tests build file bytes in memory, mostly through the
 * File helper, so no artwork files are needed. Those bytes go either straight to ReadEmblemList or
 * through ComposeEmblemSet to EmblemTexturePath. The tests share no state and can run in any
 * order.
 */
#include "client/data/tables/emblem_artwork.h"

#include "client/data/cooked/cooked_common_generated.h"
#include "client/data/cooked/cooked_emblems_zones_generated.h"
#include "client/data/data_test_support.h"
#include "tools/cooked/cooked_writer.h"
#include "tools/fixtures/original_table_writers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

using ::testing::ElementsAre;
using testing_support::ErrorOf;

// Returns an optional so that a call can stand directly as a ComposeEmblemSet source, where
// std::nullopt means a missing file; the ReadEmblemList tests dereference it instead.
std::optional<std::vector<std::uint8_t>> File(std::int32_t count, std::vector<std::string> names)
{
    return fixtures::WriteEmblemListFile(count, names);
}

TEST(EmblemLists, CountsRecordsAndShortFiles)
{
    // Three bytes are one short of the 32-bit count, so there is no list at all, whereas a bare
    // count of 5 still gives a list with no names.
    EXPECT_EQ(ReadEmblemList(std::vector<std::uint8_t>{5, 0, 0}), std::nullopt);
    const std::optional<EmblemList> countOnly = ReadEmblemList(*File(5, {}));
    ASSERT_TRUE(countOnly);
    EXPECT_EQ(countOnly->count, 5);
    EXPECT_TRUE(countOnly->names.empty());

    // The count limits the names: three records are written but a count of 2 keeps the first two.
    const std::optional<EmblemList> two = ReadEmblemList(*File(2, {"a.dds", "b.dds", "c.dds"}));
    ASSERT_TRUE(two);
    EXPECT_THAT(two->names, ElementsAre("a.dds", "b.dds"));

    // A name that fills its record keeps all 260 bytes; a partial record is not read.
    std::vector<std::uint8_t> full = *File(3, {std::string(260, 'n')});
    // The count of 3 would allow more, but after the one whole record only 100 bytes remain, less
    // than the 260 of a record, so one name results.
    full.resize(full.size() + 100, 'x');
    EXPECT_THAT(ReadEmblemList(full)->names, ElementsAre(std::string(260, 'n')));

    // A negative count is kept as written and reads no names, although a record follows it.
    const std::optional<EmblemList> negative = ReadEmblemList(*File(-1, {"a"}));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->count, -1);
    EXPECT_TRUE(negative->names.empty());
}

TEST(EmblemLists, CookedListsAreReadByTheirTag)
{
    cooked::CookedEmblemsT cookedTable;
    cookedTable.count = 1;
    auto name = std::make_unique<cooked::CookedNameT>();
    cookedTable.names.push_back(std::move(name));
    const std::vector<std::uint8_t> bytes = cooked_writer::WriteCookedEmblems(cookedTable);
    const std::optional<EmblemList> list = ReadEmblemList(bytes);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count, 1);
    // The same single name now exceeds a count of 0, which the cooked reader reports as an error
    // instead of cutting the list.
    cookedTable.count = 0;
    EXPECT_EQ(ErrorOf([&] { ReadEmblemList(cooked_writer::WriteCookedEmblems(cookedTable)); }),
              "Cooked emblem list holds more names than its count");
}

TEST(EmblemSets, ComposeAndTexturePaths)
{
    // The back list has four names and a count of 4, but the front list's 2 becomes the shared
    // count, so back entry 3 below has a name and still gives no path.
    const EmblemSet set =
        ComposeEmblemSet(File(2, {"sym1.dds", "sym2.dds"}), File(4, {"b1.dds", "b2.dds", "b3.dds", "b4.dds"}),
                         File(2, {"f1.dds", "f2.dds"}));
    EXPECT_TRUE(set.valid);
    EXPECT_EQ(set.listCount, 2);
    EXPECT_EQ(set.frontBackCount, 2);

    const struct
    {
        std::uint8_t kind;
        std::uint8_t index;
        std::optional<std::filesystem::path> path;
    } cases[] = {
        {kEmblemSymbolList, 1, "cloak/emblem/emblemtex/sym1.dds"},
        {kEmblemSymbolList, 2, "cloak/emblem/emblemtex/sym2.dds"},
        {kEmblemSymbolList, 3, std::nullopt},
        {kEmblemBackList, 2, "cloak/emblem/backgroundtex/b2.dds"},
        {kEmblemBackList, 3, std::nullopt}, // the front list's count is shared
        {kEmblemFrontList, 1, "cloak/emblem/backgroundtex/f1.dds"},
        {kEmblemFrontList, 0, std::nullopt},
        {3, 1, std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(EmblemTexturePath(set, c.kind, c.index), c.path) << int(c.kind) << " " << int(c.index);
    }

    // A count of 5 with no names finds nothing.
    const EmblemSet countOnly = ComposeEmblemSet(File(5, {}), File(1, {"b"}), File(1, {"f"}));
    EXPECT_EQ(EmblemTexturePath(countOnly, kEmblemSymbolList, 1), std::nullopt);
}

TEST(EmblemSets, MissingOrEmptyListsMakeTheSetInvalid)
{
    // With no front list to replace it, the back list's count of 2 stays as the shared count even
    // though the set is invalid.
    const EmblemSet noFront = ComposeEmblemSet(File(1, {"s"}), File(2, {"b1", "b2"}), std::nullopt);
    EXPECT_FALSE(noFront.valid);
    EXPECT_THAT(noFront.listNames, ElementsAre("s"));
    EXPECT_THAT(noFront.backNames, ElementsAre("b1", "b2"));
    EXPECT_EQ(noFront.frontBackCount, 2);

    // A two-byte source is present but too short for a count, so it leaves the back names empty
    // and makes the set invalid, while the front count of 1 is still taken.
    const EmblemSet shortBack =
        ComposeEmblemSet(File(1, {"s"}), std::vector<std::uint8_t>{1, 2}, File(1, {"f"}));
    EXPECT_FALSE(shortBack.valid);
    EXPECT_TRUE(shortBack.backNames.empty());
    EXPECT_EQ(shortBack.frontBackCount, 1);

    // A count of 0 drops the record that follows it, and an empty symbol list alone is enough to
    // make the set invalid.
    const EmblemSet emptyList = ComposeEmblemSet(File(0, {"s"}), File(1, {"b"}), File(1, {"f"}));
    EXPECT_FALSE(emptyList.valid);
    EXPECT_EQ(emptyList.listCount, 0);
    EXPECT_TRUE(emptyList.listNames.empty());
}

TEST(EmblemPalette, ColoursAndTheSetTest)
{
    EXPECT_EQ(PaletteColor(0), 0xFFC80000u);
    EXPECT_EQ(PaletteColor(18), 0xFF0100CFu);
    EXPECT_EQ(PaletteColor(30), 0xFF000000u);
    EXPECT_EQ(PaletteColor(35), 0xFFFFFFFFu);
    // Index 200 is past the palette's end and must give the same colour as the last index, 35.
    EXPECT_EQ(PaletteColor(200), 0xFFFFFFFFu);
    EXPECT_TRUE(ColorIsSet(0, 0, 1));
    EXPECT_TRUE(ColorIsSet(1, 0, 0));
    EXPECT_FALSE(ColorIsSet(0, 0, 0));
}

TEST(EmblemPatch, GridOrderAndTextureCoordinates)
{
    std::array<EmblemPatchPoint, 9> points{};
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        // Point i gets the coordinates (i, 10i, 100i), so each vertex shows which point it came
        // from.
        points[i] = {static_cast<float>(i), 10.0f * i, 100.0f * i, 0xFFFFFFFF};
    }
    const std::array<EmblemVertex, 9> vertices = BuildEmblemPatchVertices(points, 0x80FF00FF);
    // Maps each grid place to its input point: place 1, the top middle, takes point 6 and must
    // therefore be (6, 60, 600) with texture coordinates (0.5, 0).
    const std::array<int, 9> pointOf = {0, 6, 1, 4, 8, 5, 2, 7, 3};
    const std::array<float, 9> u = {0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1};
    const std::array<float, 9> v = {0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1};
    for (std::size_t i = 0; i < vertices.size(); ++i)
    {
        const float p = static_cast<float>(pointOf[i]);
        EXPECT_EQ(vertices[i], (EmblemVertex{p, 10.0f * p, 100.0f * p, 0x80FF00FF, u[i], v[i]})) << i;
    }
}

} // namespace
} // namespace native
