/*
 * Checks the sky and loading helpers against small in-memory game data: which folder wins a
 * texture search, what is written to the diagnostics, how variants turn into paths, and which
 * message each login code gives.
 */
#include "client/world/scene_texture_test_support.h"
#include "client/world/sky_assets.h"

#include "tools/fixtures/texture_writers.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using fixtures::Bytes;

TEST(OriginalSky, FixedSetsByStem)
{
    EXPECT_EQ(OriginalSkySet(u"world\\39.wld")->names, OriginalSkySet(u"world\\60.wld")->names);
    EXPECT_EQ(OriginalSkySet(u"world\\39.wld")->names[0], "Sky_A1.bmp");
    EXPECT_EQ(OriginalSkySet(u"world\\40.wld")->names[0], "sky_B1.bmp");
    EXPECT_EQ(OriginalSkySet(u"world\\81.wld")->names[2], "clouds02_B3.tga");
    // Stems are compared as text, not as numbers, so a leading zero makes a different world.
    EXPECT_FALSE(OriginalSkySet(u"world\\039.wld"));
    EXPECT_FALSE(OriginalSkySet(u"world\\select_A.wld"));
}

TEST(OriginalSky, OnlyFoldersNamedSkyCountAndTheFirstFailureEndsTheWalk)
{
    const Bytes bitmap = fixtures::WriteBitmap(fixtures::CheckerPicture(8, 4, {1, 2, 3, 255}, {4, 5, 6, 255}, 2), 24, false);
    // The first entry has the right file name but its folder is "skybox", so the second must win
    // despite its different letter case.
    test::SceneTextureBuild good({{u"a\\skybox\\Sky_A1.bmp", bitmap}, {u"b\\SKY\\sky_a1.BMP", bitmap}});
    const auto index = LoadOriginalSkyTexture(good.cache, *good.data, "sky\\Sky_A1.bmp");
    ASSERT_TRUE(index);
    EXPECT_EQ(good.scene.textureNames[*index], u"b\\SKY\\sky_a1.BMP");
    EXPECT_EQ(good.scene.textures[*index].mips.size(), 3u); // 8 x 4 down to 1 x 1
    EXPECT_FALSE(LoadOriginalSkyTexture(good.cache, *good.data, ""));
    // An empty name returns nothing without leaving a diagnostics line.
    EXPECT_TRUE(good.scene.diagnostics.empty());

    // The first file stops after its two signature bytes. The intact second file must not be used,
    // and two lines are expected in order: the loader's own error, then the missing-texture line.
    test::SceneTextureBuild bad({{u"a\\Sky\\x.bmp", Bytes{'B', 'M'}}, {u"b\\Sky\\x.bmp", bitmap}});
    EXPECT_FALSE(LoadOriginalSkyTexture(bad.cache, *bad.data, "x.bmp"));
    EXPECT_EQ(bad.scene.diagnostics,
              (std::vector<std::string>{"Load False a\\Sky\\x.bmp: Truncated login asset at 0",
                                        "Original sky texture missing: x.bmp"}));
}

TEST(LoadingImages, PathsVariantsAndDecoding)
{
    EXPECT_EQ(LoadingImagePath(5, 0), u"interface\\loading.jpg");
    EXPECT_EQ(LoadingImagePath(5, 3), u"interface\\random_loading03.jpg");
    EXPECT_EQ(LoadingImagePath(64, 7), u"interface\\loading64.jpg");
    // Map 64 ignores the variant in its path, yet an out-of-range one is still refused.
    EXPECT_THROW(LoadingImagePath(64, 10), std::runtime_error);
    EXPECT_EQ(PickLoadingImageVariant(64, 27), 0u);
    EXPECT_EQ(PickLoadingImageVariant(5, 27), 7u);

    const auto picture = fixtures::CheckerPicture(32, 24, {200, 200, 200, 255}, {20, 20, 20, 255}, 8);
    const auto data = test::MakeGameData({{u"interface\\random_loading03.jpg", fixtures::WriteJpeg(picture, 90)}});
    const TextureImage image = LoadLoadingImage(*data, 5, 3);
    EXPECT_EQ(image.width, 32u);
    EXPECT_EQ(image.height, 24u);
    // Only variant 3 exists in this data, so variant 4 must fail rather than fall back to another
    // picture.
    EXPECT_THROW(LoadLoadingImage(*data, 5, 4), std::runtime_error);
}

TEST(LoginResults, MessageNumbersByCode)
{
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> table = {
        {1, 10022}, {2, 10023}, {3, 10024},  {4, 10025},  {5, 10026},  {6, 10027},  {7, 10027}, {8, 10027},
        {9, 10028}, {10, 10122}, {11, 10029}, {12, 10029}, {13, 10105}, {14, 10104}, {15, 808}};
    for (const auto& [code, message] : table)
    {
        EXPECT_EQ(LoginResultMessageId(code), message);
    }
    // 0 and 16 lie just outside the table at either end.
    EXPECT_FALSE(LoginResultMessageId(0));
    EXPECT_FALSE(LoginResultMessageId(16));
}

} // namespace
} // namespace native
