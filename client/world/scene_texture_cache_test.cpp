/*
 * Checks the texture table, the lookups, the loader and the prefetch on small TGA and DDS files
 * written in memory. Each test makes one build whose table, index map, loader and cache work on
 * the same scene, so a lookup's effects show in the scene's textures and diagnostics. The expected
 * indices, byte counts and diagnostics counts are running totals, so the order of the calls within
 * a test matters.
 */
#include "client/world/scene_texture_test_support.h"
#include "client/world/scene_texture_cache.h"

#include "tools/fixtures/texture_writers.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using fixtures::Bytes;

Bytes SmallTga()
{
    return fixtures::WriteTga(fixtures::CheckerPicture(4, 2, {1, 2, 3, 4}, {5, 6, 7, 8}, 1), {});
}

// At 4 x 4 with 32 bits per pixel, the picture has room for two further levels, 2 x 2 and 1 x 1,
// the last of them 4 bytes long.
Bytes SmallDds()
{
    return fixtures::WriteDds(fixtures::RgbMaskDds(fixtures::CheckerPicture(4, 4, {9, 9, 9, 255}, {1, 1, 1, 255}, 2),
                                                  32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 1));
}

using SceneTextureCacheBuild = test::SceneTextureBuild;

TEST(SceneTextureTable, SamePathTwiceKeepsTheFirstIndexAndCountsTheBudget)
{
    SceneTextureCacheBuild build({});
    const std::uint32_t first = build.table.add(u"a.tga", MakeInterfaceSpriteTexture(2, 2));
    const std::uint32_t second = build.table.add(u"a.tga", MakeInterfaceSpriteTexture(1, 1));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(build.indices.at(u"a.tga"), 0u);
    // A trailing separator adds no element, so this spelling reaches the same key.
    EXPECT_EQ(build.indices.count(u"a.tga/"), 1u); // compared as paths
    EXPECT_EQ(build.scene.textureNames, (std::vector<std::u16string>{u"a.tga", u"a.tga"}));
    // 2 x 2 x 4 = 16 bytes and 1 x 1 x 4 = 4 bytes: the second image is charged although its path
    // was already known.
    EXPECT_EQ(build.used, 20u);

    build.table.budget = 24;
    try
    {
        build.table.add(u"big\\b.tga", MakeInterfaceSpriteTexture(1, 2));
        ADD_FAILURE();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Scene texture memory budget exceeded: big\\b.tga");
    }
    // The refused 1 x 2 image adds its 8 bytes to the 20 and they stay counted, which is over the
    // budget of 24.
    EXPECT_EQ(build.used, 28u);
}

TEST(SceneTextureLookups, FailuresCostWhatEachLookupSays)
{
    SceneTextureCacheBuild build({{u"ok.tga", SmallTga()}, {u"bad.tga", Bytes{0, 1, 2}}});
    EXPECT_EQ(LoadSceneTexture(build.cache, u"ok.tga", false), 0u);
    EXPECT_EQ(LoadSceneTexture(build.cache, u"ok.tga", false), 0u);
    EXPECT_FALSE(LoadSceneTexture(build.cache, u"missing.tga", false));
    EXPECT_FALSE(LoadSceneTexture(build.cache, u"missing.tga", false));
    // The missing file was asked for twice and logged twice, since this lookup keeps no memory of
    // failures; the hit on ok.tga logged nothing.
    EXPECT_EQ(build.scene.diagnostics.size(), 2u);
    EXPECT_EQ(build.scene.diagnostics[0], "Load False missing.tga: no such test asset");

    const std::uint32_t blank = AcquireSceneTextureOrBlank(build.cache, u"bad.tga", false);
    // The second request finds the blank under the path itself, so it gets the same index and adds
    // no line.
    EXPECT_EQ(AcquireSceneTextureOrBlank(build.cache, u"bad.tga", false), blank);
    EXPECT_EQ(build.scene.textures[blank].base.bytes, (Bytes{0, 0, 0, 0}));
    // Three bytes are too few for a signature, so the false hint sends them to the TGA decoder,
    // which runs out at offset 3.
    EXPECT_EQ(build.scene.diagnostics.back(), "Load False bad.tga: Truncated login asset at 3");

    std::set<std::u16string> failed;
    EXPECT_FALSE(AcquireEntityTexture(build.cache, failed, u"entity.dds"));
    EXPECT_FALSE(AcquireEntityTexture(build.cache, failed, u"entity.dds"));
    // Three lines came from the lookups above and one from the first entity request; the failed
    // set silences the second.
    EXPECT_EQ(build.scene.diagnostics.size(), 4u);

    EXPECT_FALSE(ProbeSceneTexture(build.table, build.indices, build.loader, u"missing.tga"));
    // The probe reports a missing file only through its result, so the count stays at 4.
    EXPECT_EQ(build.scene.diagnostics.size(), 4u);
    EXPECT_THROW(AcquireSceneTexture(build.table, build.indices, build.loader, u"missing.tga", true),
                 std::runtime_error);

    WhiteTextureCache white;
    const std::uint32_t whiteIndex = WhiteSceneTexture(white, build.table);
    // Asking again must return the stored index instead of appending another white texture.
    EXPECT_EQ(WhiteSceneTexture(white, build.table), whiteIndex);
    EXPECT_EQ(build.scene.textures[whiteIndex].format, platform::gpu::Format::B8G8R8A8Unorm);
    EXPECT_EQ(build.scene.textureNames[whiteIndex], u"");
}

TEST(SceneTextureLoading, DdsGetsAFullMipChainAndShortFilesTakeTheHint)
{
    SceneTextureCacheBuild build({{u"t.dds", SmallDds()},
                                  {u"t.tga", SmallTga()},
                                  {u"short.dds", Bytes{1, 2}},
                                  {u"dxt5.dds", fixtures::WriteDds(fixtures::SolidBlockDds("DXT5", 16, 8, {9, 90, 200}, 2))}});
    // The hint says it is not DDS, but the file is long enough to show its signature, and that
    // wins.
    const TextureImage dds = build.loader.load(u"t.dds", false);
    EXPECT_EQ(dds.mips.size(), 2u); // 4 x 4 down to 1 x 1
    EXPECT_EQ(dds.mips[1].bytes.size(), 4u);
    // A block-compressed file's missing levels are made in its own format: 16 x 8 with 8 x 4
    // given, then 4 x 2, 2 x 1 and 1 x 1, one block each.
    const TextureImage blocks = build.loader.load(u"dxt5.dds", true);
    ASSERT_EQ(blocks.mips.size(), 4u);
    EXPECT_EQ(blocks.format, platform::gpu::Format::BC3Unorm);
    // A BC3 block takes 16 bytes and covers 4 x 4 pixels, so even the 1 x 1 level needs a whole
    // block.
    EXPECT_EQ(blocks.mips[3].bytes.size(), 16u);
    EXPECT_EQ(blocks.mips[3].rowBytes, 16u);
    // The reverse case: a TGA file overrules a hint of DDS and stays at its single level.
    EXPECT_TRUE(build.loader.load(u"t.tga", true).mips.empty());
    try
    {
        // Two bytes cannot hold the signature, so the hint alone chooses the decoder. The offset
        // in the message shows which one ran.
        build.loader.load(u"short.dds", true);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Truncated login asset at 0"); // read as DDS
    }
    try
    {
        build.loader.load(u"short.dds", false);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Truncated login asset at 2"); // read as TGA
    }
}

TEST(ScenePrefetch, DecodesEachPathOnceAndKeepsFailures)
{
    // The cases in turn: 7 / 8 is 0; 40 / 8 = 5 is below the 15 spare threads; one hardware thread
    // leaves none to spare; 400 / 8 = 50 is cut to 3.
    EXPECT_EQ(PrefetchWorkerCount(7, 16), 0u);
    EXPECT_EQ(PrefetchWorkerCount(40, 16), 5u);
    EXPECT_EQ(PrefetchWorkerCount(400, 1), 0u);
    EXPECT_EQ(PrefetchWorkerCount(400, 4), 3u);

    std::map<std::u16string, Bytes> files;
    std::vector<std::u16string> paths;
    for (int i = 0; i < 40; ++i)
    {
        // The 40 names run from A to h in character code order, so they stay distinct only because
        // case counts. At i = 27 the character is itself a backslash, which leaves the elements
        // tex and .dds, still a path of its own.
        const std::u16string name = u"tex\\" + std::u16string(1, char16_t(u'A' + i)) + u".dds";
        files[name] = SmallDds();
        paths.push_back(name);
        // Each path is listed twice, so a prefetch that did not remove duplicates would decode it
        // twice.
        paths.push_back(name);
    }
    paths.push_back(u"tex\\missing.dds");
    SceneTextureCacheBuild build(files);
    build.predecoded = PrefetchSceneTextures(*build.data, paths);
    // 40 distinct names and the missing one, whose failure takes up an entry as well.
    ASSERT_EQ(build.predecoded.size(), 41u);
    EXPECT_EQ(std::get<TextureImage>(build.predecoded.at(u"tex\\A.dds")).mips.size(), 2u);

    // A pre-decoded failure is reported with its first reason, once; then the file is read anew.
    EXPECT_FALSE(LoadSceneTexture(build.cache, u"tex\\missing.dds", true));
    EXPECT_EQ(build.predecoded.count(u"tex\\missing.dds"), 0u);
    EXPECT_EQ(build.scene.diagnostics.back(), "Load False tex\\missing.dds: no such test asset");
    // The failed load added nothing to the table, so this first image gets index 0.
    EXPECT_EQ(LoadSceneTexture(build.cache, u"tex\\A.dds", true), 0u);
    // Two of the 41 outcomes have been taken, one failure and one image, and both are gone from
    // the map.
    EXPECT_EQ(build.predecoded.size(), 39u);
}

} // namespace
} // namespace native
