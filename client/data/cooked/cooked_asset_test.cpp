/*
 * Tests the rule that picks between an asset's cooked form and its original. The first test runs
 * it on a map in memory that notes each name read, with two small callables that report which way
 * the load went. The second runs it on GameData and a temporary folder, with the real world and
 * dungeon readers. In both, a cooked file that exists but is broken must give an error.
 */
#include "client/data/cooked/cooked_asset.h"
#include "client/data/cooked/cooked_asset_test_support.h"
#include "client/data/cooked/cooked_world.h"
#include "client/data/cooked/cooked_world_generated.h"
#include "client/data/cooked/cooked_world_geometry.h"
#include "platform/test_temp_folder.h"
#include "tools/cooked/cooked_asset_writer_world.h"
#include "tools/cooked/cooked_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace native
{
namespace
{

using testing_support::ErrorText;
using testing_support::MemoryAssetSource;

// Tells which reader a load went to; the cooked side checks the container header the way
// every cooked reader does first.
std::string Load(const MemoryAssetSource& source, std::u16string_view name)
{
    // Both callables return std::string, since the load function deduces one return type. The
    // original side adds the byte count, so "original 3" also shows whose bytes arrived.
    return LoadCookedOrOriginal(
        source, name, "NANI",
        [](std::span<const std::uint8_t> bytes)
        {
            CheckCookedHeader(bytes, CookedFourCc("ANIM"), "NANI");
            return std::string("cooked");
        },
        [](std::span<const std::uint8_t> bytes) { return "original " + std::to_string(bytes.size()); });
}

TEST(CookedAssetTest, CookedFormIsPreferredAndNeverSkippedWhenBroken)
{
    // An empty payload is enough, because Load checks the header only.
    const std::vector<std::uint8_t> cooked = cooked_writer::WrapCookedPayload("NANI", "ANIM", {});
    MemoryAssetSource source;
    source.files[u"char\\run.ani"] = {1, 2, 3};
    source.files[u"char\\run.nanim"] = cooked;
    EXPECT_EQ(Load(source, u"char\\run.ani"), "cooked");
    // One entry proves that the original was not even opened.
    EXPECT_EQ(source.reads, std::vector<std::u16string>{u"char\\run.nanim"});

    // A cooked file that exists and fails is an error, not a reason to read the original.
    source.files[u"char\\run.nanim"] = {1, 2, 3};
    EXPECT_EQ(ErrorText([&] { Load(source, u"char\\run.ani"); }), "NTBL signature missing");

    // Without a cooked file the asset's own bytes choose the reader by their tag.
    source.files.erase(u"char\\run.nanim");
    EXPECT_EQ(Load(source, u"char\\run.ani"), "original 3");
    // This name has no .nanim beside it, so the tag in its own bytes decides.
    source.files[u"char\\walk.ani"] = cooked;
    EXPECT_EQ(Load(source, u"char\\walk.ani"), "cooked");
    // A name without a cooked form is read as it is; read errors pass unchanged.
    source.files[u"misc\\notes.xyz"] = {7};
    EXPECT_EQ(Load(source, u"misc\\notes.xyz"), "original 1");
    EXPECT_EQ(ErrorText([&] { Load(source, u"char\\gone.ani"); }), "Loose data asset not found");
}

void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    // An ofstream doesn't create folders, so they come first; it is closed on return, before
    // GameData reads the file.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(CookedAssetTest, GameDataFindsTheCookedTwinOfAnOriginalName)
{
    cooked::CookedWorldT world;
    world.dungeonName = testing_support::Bytes("castle.DG");
    for (int k = 0; k < 7; ++k)
    {
        world.placements.push_back(std::make_unique<cooked::PlacementListT>());
    }
    for (int k = 0; k < 3; ++k)
    {
        world.skyNames.push_back(std::make_unique<cooked::CookedNameT>());
        world.colours.emplace_back(0.0f, 0.0f, 0.0f);
    }
    const platform::TestTempFolder dir;
    WriteFile(dir / "world" / "7.wld", std::vector<std::uint8_t>{'D', 'U', 'N', 0});
    WriteFile(dir / "world" / "7.nworld", cooked_writer::WriteCookedWorld(world));
    WriteFile(dir / "world" / "dungeon" / "castle.DG", std::vector<std::uint8_t>{1, 2, 3});
    // 32 zero bytes carry no NMSH tag, so the reader must refuse them.
    WriteFile(dir / "world" / "dungeon" / "castle.ndungeon", std::vector<std::uint8_t>(32, 0));
    const GameData data(dir.path().u16string(), 1 << 20);

    // The return type is written out because a body that only throws would deduce void, which
    // clashes with the WorldFile of the cooked reader.
    const auto original = [](std::span<const std::uint8_t>) -> WorldFile
    { throw std::logic_error("the original world was read"); };
    EXPECT_EQ(LoadCookedOrOriginal(data, u"world\\7.wld", "NWLD", ReadCookedWorld, original).dungeonName,
              "castle.DG");
    EXPECT_EQ(ErrorText(
                  [&]
                  {
                      // The original parser here would succeed with an empty geometry, so the
                      // expected error shows that it was not used.
                      LoadCookedOrOriginal(data, u"world\\dungeon\\castle.DG", "NMSH",
                                           ReadCookedDungeonGeometry,
                                           [](std::span<const std::uint8_t>) { return DungeonGeometry{}; });
                  }),
              "NTBL signature missing");
}

} // namespace
} // namespace native
