/*
 * Exercises the loading steps against small game data built in memory, checking both what is
 * returned and what is left behind in the counter, the scene textures and the diagnostics. The
 * budget test runs LoadAnimatedModelSource through its limits, and the others place files in right
 * and wrong folders to show which one is chosen. Texture tests use a SceneTextureBuild, whose
 * scene collects the loaded pictures and log lines.
 */
#include "client/world/scene_loader_support.h"
#include "client/world/scene_texture_test_support.h"

#include "tools/fixtures/texture_writers.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using fixtures::Bytes;

Bytes SceneLoaderSupportTga()
{
    return fixtures::WriteTga(fixtures::CheckerPicture(2, 2, {1, 2, 3, 4}, {5, 6, 7, 8}, 1), {});
}

Bytes Dds()
{
    return fixtures::WriteDds(fixtures::SolidBlockDds("DXT1", 4, 4, {1, 2, 3}, 1));
}

TEST(AnimatedModelSources, BudgetPerFileAndPerBuild)
{
    // The second list declares sizes apart from the one-byte contents, so the caps can be reached
    // without holding files of 64 MiB. "bad" has no declared size and counts as its single byte.
    const auto data = test::MakeGameData(
        {{u"a", {1}}, {u"b", {2}}, {u"c", {3}}, {u"d", {4}}, {u"e", {5}}, {u"big", {6}}, {u"bad", {7}}},
        {{u"a", kAnimatedSourceMaxBytes},
         {u"b", kAnimatedSourceMaxBytes},
         {u"c", kAnimatedSourceMaxBytes},
         {u"d", kAnimatedSourceMaxBytes},
         {u"e", 1},
         {u"big", kAnimatedSourceMaxBytes + 1}});
    WorldScene scene;
    std::uint64_t used = 0;
    const auto parse = [](std::span<const std::uint8_t> bytes) {
        if (bytes[0] == 7)
        {
            throw std::runtime_error("bad model");
        }
        return int(bytes[0]);
    };
    // One byte over the per-file cap throws before anything is counted, and the exception passes
    // through because the read happens outside the template's try block.
    EXPECT_THROW(LoadAnimatedModelSource(used, *data, scene, u"big", parse), std::runtime_error);
    EXPECT_EQ(used, 0u);
    EXPECT_FALSE(LoadAnimatedModelSource(used, *data, scene, u"bad", parse));
    EXPECT_EQ(used, 1u); // a failed parse still counts
    EXPECT_EQ(scene.diagnostics, std::vector<std::string>{"Load False bad: bad model"});
    // Here the size query itself fails, so a line is logged and the counter stays at 1.
    EXPECT_FALSE(LoadAnimatedModelSource(used, *data, scene, u"missing", parse));
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(scene.diagnostics.size(), 2u);
    EXPECT_EQ(scene.diagnostics[1].rfind("Load False missing: ", 0), 0u);

    // Four files of 67108864 bytes add up to exactly 268435456, so the last one still fits.
    used = 0;
    for (const char16_t* name : {u"a", u"b", u"c", u"d"})
    {
        EXPECT_TRUE(LoadAnimatedModelSource(used, *data, scene, name, parse));
    }
    EXPECT_EQ(used, kAnimatedSourcesBudget);
    try
    {
        // Nothing is left of the budget, so even a declared size of 1 must throw. The message is
        // checked because a parse failure uses the same exception type.
        LoadAnimatedModelSource(used, *data, scene, u"e", parse);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Animated world model source budget exceeded");
    }
}

TEST(InvasionArtwork, InterfaceFolderFirstThenAttackAlert)
{
    test::SceneTextureBuild build({{u"interface\\both.tga", SceneLoaderSupportTga()},
                                   {u"interface\\AttackAlert\\both.tga", SceneLoaderSupportTga()},
                                   {u"interface\\AttackAlert\\alert.tga", SceneLoaderSupportTga()}});
    const InvasionArtworkName both = ResolveInvasionArtwork(u"both.tga", build.table, build.indices, build.loader);
    EXPECT_EQ(both.name, u"both.tga");
    EXPECT_TRUE(both.found);
    EXPECT_FALSE(both.fromAttackAlert);
    const InvasionArtworkName alert = ResolveInvasionArtwork(u"alert.tga", build.table, build.indices, build.loader);
    EXPECT_EQ(alert.name, u"AttackAlert\\alert.tga");
    EXPECT_TRUE(alert.fromAttackAlert);
    const InvasionArtworkName none = ResolveInvasionArtwork(u"none.tga", build.table, build.indices, build.loader);
    EXPECT_FALSE(none.found);
    // One texture from "both" and one from "alert": the AttackAlert copy of "both" is not loaded
    // once the first probe succeeds. Failed probes leave no diagnostics either.
    EXPECT_EQ(build.scene.textures.size(), 2u);
    EXPECT_TRUE(build.scene.diagnostics.empty());
}

TEST(ItemIcons, NamesFoldersAndTheStrokeIcon)
{
    const auto names = ItemIconNames();
    ASSERT_EQ(names.size(), 94u);
    // The pairs alternate, so index 81 is the second name of the 41st pair and index 93 is the
    // last fixed name.
    EXPECT_EQ(names[0], u"01.dds");
    EXPECT_EQ(names[1], u"101.dds");
    EXPECT_EQ(names[81], u"141.dds");
    EXPECT_EQ(names[93], u"Icon_stroke.dds");

    // Covers two icon folders holding the same name, a file in a wrong folder, mixed case in the
    // folder name, and a picture that cannot be decoded.
    test::SceneTextureBuild build({{u"a\\ICON\\01.dds", Dds()},
                                   {u"b\\icon\\01.dds", Dds()},
                                   {u"ui\\other\\02.dds", Dds()},
                                   {u"ui\\Icon\\backpack.tga", SceneLoaderSupportTga()},
                                   {u"ui\\icon\\icon_stroke.dds", Dds()},
                                   {u"ui\\icon\\03.dds", Bytes{1, 2, 3, 4, 5}}});
    WorldInterfaceArtwork artwork;
    LoadItemIconSet(*build.data, artwork, build.cache);
    // Only "01.dds" and "backpack.tga" count here, since the stroke icon goes to its own field.
    EXPECT_EQ(artwork.icons.size(), 2u);
    EXPECT_EQ(build.scene.textureNames[artwork.icons.at(u"01.dds")], u"a\\ICON\\01.dds");
    EXPECT_EQ(artwork.icons.count(u"02.dds"), 0u);
    EXPECT_EQ(artwork.icons.count(u"backpack.tga"), 1u);
    ASSERT_TRUE(artwork.strokeIcon);
    EXPECT_EQ(build.scene.textureNames[*artwork.strokeIcon], u"ui\\icon\\icon_stroke.dds");
    EXPECT_EQ(build.scene.diagnostics.size(), 1u); // the broken 03.dds
}

TEST(NpcFaces, EveryNumberWithoutLeadingZeros)
{
    // 65536 is out of range, and 007 must not stand in for face 7, because the path asked for is
    // "7.tga".
    test::SceneTextureBuild build({{u"interface\\NpcFace\\0.tga", SceneLoaderSupportTga()},
                                   {u"interface\\NpcFace\\65535.tga", SceneLoaderSupportTga()},
                                   {u"interface\\NpcFace\\65536.tga", SceneLoaderSupportTga()},
                                   {u"interface\\NpcFace\\007.tga", SceneLoaderSupportTga()}});
    WorldInterfaceArtwork artwork;
    LoadNpcFaces(*build.data, artwork, build.cache);
    EXPECT_EQ(artwork.npcFaces.size(), 2u);
    EXPECT_EQ(artwork.npcFaces.count(0), 1u);
    EXPECT_EQ(artwork.npcFaces.count(65535), 1u);
}

} // namespace
} // namespace native
