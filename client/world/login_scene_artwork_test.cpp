#include "client/world/login_scene_artwork.h"

#include "client/world/memory_game_data_test_support.h"
#include "client/world/scene_builder.h"
#include "client/world/scene_texture_cache.h"
#include "client/world/texture_image.h"
#include "client/world/world_test_support.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/texture_writers.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace native
{
namespace
{

using world_test::ErrorText;

// The login scene as its screens have shown it: with the pictures left for later read.
WorldScene BuildLogin(std::map<std::u16string, std::vector<std::uint8_t>> files, bool readLater = true)
{
    // The file map comes in by value, so a test keeps its own copy to change and build from again.
    // The game data made here is local, so a test that reads pictures afterwards makes its own
    // from the same files.
    WorldDescription description;
    description.world = fixtures::SampleDungeonWorld();
    const auto data = test::MakeGameData(std::move(files));
    WorldScene scene = BuildWorldScene(*data, u"world\\login3.wld", description, false, {0, 0, 0}, {});
    if (readLater)
        LoadLaterLoginPictures(*data, scene);
    return scene;
}

// Matches a whole line exactly, so the expected text has to include the reason after the colon as
// well.
bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(LoginSceneArtwork, TheLoginWorldCarriesTheScreensPictures)
{
    const WorldScene scene =
        BuildLogin(fixtures::SampleSceneAssets(fixtures::SampleDungeonWorld(), u"world\\login3.wld"));
    // Lookups go through at(), so an index outside the table throws and fails the test instead of
    // reading past the end.
    const auto named = [&](std::uint32_t index) { return scene.textureNames.at(index); };
    EXPECT_EQ(named(scene.loginArtwork[0]), u"interface\\login.tga");
    EXPECT_EQ(named(scene.loginArtwork[1]), u"interface\\login_server.tga");
    EXPECT_EQ(scene.textures.at(scene.loginArtwork[1]).width, 512u);
    EXPECT_EQ(named(scene.loginArtwork[3]), u"interface\\ok_button.tga");
    EXPECT_EQ(named(scene.loginArtwork[4]), u"interface\\cancel_button.tga");
    EXPECT_TRUE(scene.hasMessageInterface);
    EXPECT_EQ(scene.messageInterface[1], scene.loginArtwork[3]); // the same picture at 128 x 128
    EXPECT_FALSE(scene.ostrelArtwork);
    EXPECT_EQ(named(scene.furtherArtwork[0]), u"interface\\korvanlogo01.TGA");
    EXPECT_EQ(named(scene.furtherArtwork[1]), u"interface\\loading.jpg");
    EXPECT_EQ(scene.textures.at(scene.furtherArtwork[1]).width, 256u);
    // The pass ends by saying what only reference pictures settle, once.
    EXPECT_EQ(
        std::count(scene.diagnostics.begin(), scene.diagnostics.end(),
                   "Sky UV mapping, material blending, animated effects and UI parity require reference "
                   "comparison"),
        1);
    // Together with the count of 1 above, this pins the sentence to the very end of the notes.
    EXPECT_EQ(
        scene.diagnostics.back(),
        "Sky UV mapping, material blending, animated effects and UI parity require reference comparison");
    EXPECT_EQ(scene.sourceTextures, scene.textures.size());
}

TEST(LoginSceneArtwork, MissingPicturesStandInAndTheModernSetReplacesTheOlderOne)
{
    // The file map stays editable through this test: two pictures are taken out for the first
    // build, and the newer set is added to the same map for the second.
    auto files = fixtures::SampleSceneAssets(fixtures::SampleDungeonWorld(), u"world\\login3.wld");
    files.erase(u"interface\\loading.jpg");
    files.erase(u"interface\\message.tga");
    const WorldScene plain = BuildLogin(files);
    EXPECT_TRUE(Contains(plain.diagnostics, "Load False interface\\loading.jpg: no such test asset"));
    // A missing loading picture has no sprite size to keep and shrinks to one texel, unlike the
    // message box below, which keeps its 256.
    EXPECT_EQ(plain.textures.at(plain.furtherArtwork[1]).width, 1u);
    EXPECT_TRUE(Contains(plain.diagnostics, "Load False interface\\message.tga: no such test asset"));
    EXPECT_EQ(plain.textures.at(plain.messageInterface[0]).width, 256u); // transparent, at its sprite size

    // The modern set: its server panel is brought to 512 x 512; a missing bottom logo stands in
    // at 512 x 256.
    files[u"interface\\TA_2D_LoginBG.tga"] =
        fixtures::WriteTga(fixtures::CheckerPicture(32, 20, {1, 2, 3, 255}, {4, 5, 6, 255}, 4), {});
    // 64 x 64 differs from the 512 x 512 sprite, which is what brings about the resize and the
    // note checked below.
    files[u"interface\\TA_2D_server.tga"] =
        fixtures::WriteTga(fixtures::CheckerPicture(64, 64, {1, 2, 3, 255}, {4, 5, 6, 255}, 4), {});
    const WorldScene modern = BuildLogin(files);
    EXPECT_TRUE(modern.ostrelArtwork);
    EXPECT_EQ(modern.textureNames.at(modern.loginArtwork[1]), u"interface\\TA_2D_server.tga");
    EXPECT_EQ(modern.textures.at(modern.loginArtwork[1]).width, 512u);
    EXPECT_TRUE(Contains(modern.diagnostics,
                         "Interface artwork drawn at its original sprite size: TA_2D_server.tga"));
    // The background is resized as well: the 32 x 20 checker written above comes out 1920 wide.
    EXPECT_EQ(modern.textures.at(modern.ostrelLoginArtwork[0]).width, 1920u);
    EXPECT_EQ(modern.textureNames.at(modern.furtherArtwork[0]), u"interface\\dalvine.bmp");
    EXPECT_EQ(modern.textures.at(modern.furtherArtwork[0]).height, 256u);

    // A character-selection world (a field) carries none of it.
    WorldDescription description;
    description.world = fixtures::SampleFieldWorld();
    const auto data =
        test::MakeGameData(fixtures::SampleSceneAssets(description.world, u"world\\select_A.wld"));
    const WorldScene field =
        BuildWorldScene(*data, u"world\\select_A.wld", description, false, {0, 0, 0}, {});
    // An index of 0 in all six fields is how a scene without login artwork looks.
    EXPECT_EQ(field.loginArtwork, (std::array<std::uint32_t, 6>{}));
    EXPECT_FALSE(field.hasMessageInterface);
    EXPECT_TRUE(field.factionScene);
}

// The server panel, the message box and the loading picture are not read by the build: each
// holds a transparent stand-in of its size, and reading it later gives the picture and the notes
// the build gave before, once.
TEST(LoginSceneArtwork, PicturesTheFirstFramesDoNotDrawAreReadWhenTheirScreensShow)
{
    auto files = fixtures::SampleSceneAssets(fixtures::SampleDungeonWorld(), u"world\\login3.wld");
    files.erase(u"interface\\message.tga");
    files[u"interface\\TA_2D_LoginBG.tga"] =
        fixtures::WriteTga(fixtures::CheckerPicture(32, 20, {1, 2, 3, 255}, {4, 5, 6, 255}, 4), {});
    files[u"interface\\TA_2D_server.tga"] =
        fixtures::WriteTga(fixtures::CheckerPicture(64, 64, {1, 2, 3, 255}, {4, 5, 6, 255}, 4), {});
    // Passing false keeps the scene as the build leaves it, before any screen has asked for its
    // pictures.
    WorldScene scene = BuildLogin(files, false);
    using Screen = LaterLoginPicture::Screen;
    // One expected entry: which texture is held back, the file it comes from, the screen that
    // needs it and the size held until then.
    struct Left
    {
        std::uint32_t texture;
        const char16_t* path;
        Screen screen;
        std::uint32_t width, height; // of the stand-in
    };
    // The order matters, because the loop compares by position and the reads further down use the
    // same indices 0, 1 and 2.
    const Left left[] = {
        {scene.messageInterface[0], u"interface\\message.tga", Screen::MessageBox, 256, 256},
        {scene.loginArtwork[1], u"interface\\TA_2D_server.tga", Screen::ServerList, 512, 512},
        {scene.furtherArtwork[1], u"interface\\loading.jpg", Screen::Loading, 1, 1},
    };
    // Stops the test on a different count, since the loop indexes both lists up to the same bound.
    ASSERT_EQ(scene.laterLoginPictures.size(), std::size(left));
    for (std::size_t i = 0; i < std::size(left); ++i)
    {
        const LaterLoginPicture& later = scene.laterLoginPictures[i];
        EXPECT_EQ(later.texture, left[i].texture) << i;
        EXPECT_EQ(later.path, left[i].path) << i;
        EXPECT_EQ(later.screen, left[i].screen) << i;
        EXPECT_EQ(scene.textureNames.at(later.texture), left[i].path) << i;
        const TextureImage& standIn = scene.textures.at(later.texture);
        EXPECT_TRUE(standIn.clear) << i;
        EXPECT_EQ(standIn.width, left[i].width) << i;
        EXPECT_EQ(standIn.height, left[i].height) << i;
    }
    const std::string missing = "Load False interface\\message.tga: no such test asset";
    const std::string fitted = "Interface artwork drawn at its original sprite size: TA_2D_server.tga";
    // Neither note can be there yet: the build has not opened the missing message box picture or
    // resized the server panel.
    EXPECT_FALSE(Contains(scene.diagnostics, missing));
    EXPECT_FALSE(Contains(scene.diagnostics, fitted));
    EXPECT_EQ(scene.sourceTextures, scene.textures.size());

    const auto data = test::MakeGameData(files);
    std::vector<std::string> notes;
    const std::vector<LaterLoginPicture> later = scene.laterLoginPictures;
    // The file was erased above, so this read returns a transparent sprite of 256 and adds the
    // first note.
    const TextureImage message = LoadLaterLoginPicture(*data, later[0], scene.loadingPictureBytesLeft, notes);
    EXPECT_EQ(message.width, 256u);
    const TextureImage panel = LoadLaterLoginPicture(*data, later[1], scene.loadingPictureBytesLeft, notes);
    EXPECT_FALSE(panel.clear);
    EXPECT_EQ(panel.width, 512u);
    EXPECT_EQ(panel.height, 512u);
    const TextureImage loading = LoadLaterLoginPicture(*data, later[2], scene.loadingPictureBytesLeft, notes);
    EXPECT_EQ(loading.width, 256u);
    // Comparing the whole list checks the order of the reads and that the loading picture, which
    // was found and needed no resize, added nothing.
    EXPECT_EQ(notes, (std::vector<std::string>{missing, fitted}));

    // The loading picture may take what the login budget left, no more.
    EXPECT_EQ(
        "Loading artwork exceeds scene texture budget",
        ErrorText([&] { LoadLaterLoginPicture(*data, later[2], TextureByteSize(loading) - 1, notes); }));

    // The older look's panel is left for its screen when its header gives the 512 x 512 the
    // renderer checks at the start; any other is decoded by the build, so that the check still
    // refuses it there.
    files.erase(u"interface\\TA_2D_LoginBG.tga");
    // The newer server panel is still in the map, yet removing its background alone brings the
    // older look back.
    const WorldScene older = BuildLogin(files, false);
    ASSERT_FALSE(older.laterLoginPictures.empty());
    // The older panel comes first in the list, whereas in the newer look above the message box
    // precedes the server panel.
    EXPECT_EQ(older.laterLoginPictures[0].path, u"interface\\login_server.tga");
    EXPECT_EQ(older.laterLoginPictures[0].texture, older.loginArtwork[1]);
    EXPECT_TRUE(older.textures.at(older.loginArtwork[1]).clear);
    // One row short of 512 x 512 is enough to have the build decode the panel at once.
    files[u"interface\\login_server.tga"] =
        fixtures::WriteTga(fixtures::CheckerPicture(512, 511, {1, 2, 3, 255}, {4, 5, 6, 255}, 4), {});
    const WorldScene odd = BuildLogin(files, false);
    // The height stays 511: the older panel is not stretched to the sprite size as the newer one
    // is, so the odd size remains visible to a check.
    EXPECT_EQ(odd.textures.at(odd.loginArtwork[1]).height, 511u);
    EXPECT_FALSE(odd.textures.at(odd.loginArtwork[1]).clear);
    // A panel decoded by the build must not also be listed for later, or its screen would read it
    // a second time.
    EXPECT_TRUE(std::none_of(odd.laterLoginPictures.begin(), odd.laterLoginPictures.end(),
                             [&](const LaterLoginPicture& l) { return l.texture == odd.loginArtwork[1]; }));
}

} // namespace
} // namespace native
