/*
 * Checks how interface pictures find their way into a scene, using game data held in memory as a
 * map from path to file bytes. The smaller tests drive the lookups directly through a hand-built
 * set of scene, index map, loader and cache, while the larger ones build a whole world or login
 * scene, or call the three picture set loaders in turn. Results are read from the scene: texture
 * indices, sizes, recorded names and the exact text of its diagnostics. Those diagnostics
 * accumulate in the scene, so a count covers all that happened to it before the check.
 */
#include "client/world/interface_artwork.h"

#include "client/data/tables/emblem_artwork.h"
#include "client/world/interface_artwork_sets.h"
#include "client/world/login_scene_artwork.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/scene_builder.h"
#include "client/world/sky_assets.h"
#include "client/world/world_test_support.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/table_text_writers.h"
#include "tools/fixtures/texture_writers.h"
#include "tools/fixtures/world_side_writers.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace native
{
namespace
{

using world_test::ErrorText;
using Files = std::map<std::u16string, std::vector<std::uint8_t>>;

std::vector<std::uint8_t> Tga(std::uint32_t width, std::uint32_t height)
{
    return fixtures::WriteTga(fixtures::CheckerPicture(width, height, {10, 20, 30, 255}, {40, 50, 60, 255}, 4), {});
}

// Matches whole lines exactly. Where the end of a message depends on why a file could not be
// decoded, the tests count by prefix with starts_with instead.
std::size_t Count(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

bool AllTransparent(const TextureImage& image)
{
    for (std::size_t i = 3; i < image.base.bytes.size(); i += 4)
        if (image.base.bytes[i] != 0)
            return false;
    return true;
}

// A scene with its texture state, as the scene builder hands it to the artwork lookups.
struct Lookups
{
    // The initialisers follow the order in which the members are declared, and that order must
    // stay: the loader dereferences data, and the cache is built from the index map, loader, scene
    // and table declared before it.
    explicit Lookups(Files files, std::uint64_t budget = kWorldSceneTextureBudget)
        : data(test::MakeGameData(std::move(files))), table{bytes, budget, scene, indices}, loader{predecoded, *data},
          cache{indices, loader, scene, table}
    {
    }
    std::unique_ptr<GameData> data;
    WorldScene scene;
    // The table charges texture memory to this counter, which is why a test can read the total
    // spent directly from here.
    std::uint64_t bytes = 0;
    SceneTextureIndexMap indices;
    PredecodedTextures predecoded;
    SceneTextureTable table;
    SceneTextureLoader loader;
    SceneTextureCache cache;
};

TEST(InterfaceArtwork, MissingAndMisSizedPicturesStandInAtTheirSpriteSize)
{
    // The one file present is chat_icon.tga, so chat.tga below is missing despite the similar
    // name.
    Lookups l({{u"interface\\chat_icon.tga", Tga(300, 100)}});
    const std::uint32_t chat = LoadInterfaceArtwork(l.cache, u"chat.tga", 512, 256);
    EXPECT_EQ(LoadInterfaceArtwork(l.cache, u"chat.tga", 512, 256), chat);
    EXPECT_EQ(l.scene.textures[chat].width, 512u);
    EXPECT_EQ(l.scene.textures[chat].height, 256u);
    EXPECT_TRUE(l.scene.textures[chat].clear); // transparent, without texels
    EXPECT_TRUE(l.scene.textures[chat].base.bytes.empty());
    ASSERT_EQ(l.scene.diagnostics.size(), 1u);
    EXPECT_EQ(l.scene.diagnostics[0], "Load False interface\\chat.tga: no such test asset");

    // The source is 300 x 100 and the sprite 256 x 128, so the picture shrinks in one direction
    // and grows in the other.
    const std::uint32_t icon = LoadInterfaceArtwork(l.cache, u"chat_icon.tga", 256, 128);
    EXPECT_EQ(l.scene.textures[icon].width, 256u);
    EXPECT_EQ(Count(l.scene.diagnostics, "Interface artwork drawn at its original sprite size: chat_icon.tga"), 1u);
    // The budget counts the resized picture; the missing one costs nothing.
    EXPECT_EQ(l.bytes, 256u * 128 * 4);

    EXPECT_EQ(ErrorText([&] { LoadInterfaceArtwork(l.cache, u"none.tga", 0, 16); }),
              "Invalid original interface sprite size");
}

TEST(InterfaceArtwork, BaseNameLookupsTakeTheFirstMatchInTheirFolder)
{
    // Whatever the order, the picture in an "Interface" folder wins; none there gives no index.
    Lookups l({{u"a\\other\\wm_map.tga", Tga(8, 8)},
               {u"b\\Interface\\wm_map.tga", Tga(16, 16)},
               {u"c\\elsewhere\\only.tga", Tga(8, 8)},
               {u"texture\\MINIMAP\\7.tga", Tga(8, 8)},
               {u"texture\\MiniMap\\9.tga", {1, 2, 3}},
               {u"x\\MiniMap\\9.tga", Tga(8, 8)}});
    // The 8 x 8 picture in a\other comes earlier by path but lies in the wrong folder, so the
    // lookup passes over it and resizes the 16 x 16 one to 32 x 32.
    const std::optional<std::uint32_t> map = FindInterfaceArtwork(*l.data, l.cache, u"wm_map.tga", 32, 32);
    ASSERT_TRUE(map);
    EXPECT_EQ(l.scene.textureNames[*map], u"b\\Interface\\wm_map.tga");
    EXPECT_EQ(l.scene.textures[*map].width, 32u);
    EXPECT_FALSE(FindInterfaceArtwork(*l.data, l.cache, u"only.tga", 8, 8));

    // The file lies in MINIMAP, so folder names are compared without regard to case.
    EXPECT_TRUE(FindSceneTextureInFolder(*l.data, l.cache, u"7.tga", u"MiniMap"));
    // A broken first match is a "Load False" line and no index; the later match is not tried.
    EXPECT_FALSE(FindSceneTextureInFolder(*l.data, l.cache, u"9.tga", u"MiniMap"));
    EXPECT_EQ(std::count_if(l.scene.diagnostics.begin(), l.scene.diagnostics.end(),
                            [](const std::string& line) { return line.starts_with("Load False texture\\MiniMap\\9.tga"); }),
              1);

    std::map<std::string, std::uint32_t> named;
    RegisterNamedSceneTexture(*l.data, l.cache, named, "ChaoticSquare/7", "7.tga", u"minimap");
    RegisterNamedSceneTexture(*l.data, l.cache, named, "empty", "", u"minimap");
    RegisterNamedSceneTexture(*l.data, l.cache, named, "absent", "absent.tga", u"minimap");
    // Of the three registrations just the first finds a picture. An empty file name and an absent
    // file leave the map untouched, so a caller must look a key up before using it.
    EXPECT_EQ(named.size(), 1u);
    EXPECT_TRUE(named.contains("ChaoticSquare/7"));

    // Both kinds of slash separate folders and a doubled slash counts as one, so the parent of
    // c.tga is b and not an empty name. A bare file name has an empty parent.
    EXPECT_EQ(ParentFolderName(u"a\\b//c.tga"), u"b");
    EXPECT_EQ(ParentFolderName(u"c.tga"), u"");
}

TEST(InterfaceArtwork, SideFileReadersAndEmblems)
{
    Lookups l({{u"x\\PRU.ini", {'a'}}, {u"y\\PRU.ini", {'b'}}, {u"z\\WorldMap.cfg", {'w', 'm'}},
               {u"cloak\\emblem\\emblemlist.dat", {1, 2, 3, 4}}});
    // Two folders hold a PRU.ini, and the reader returns nothing rather than choose between them;
    // a name that is not there at all gives the same empty result.
    EXPECT_FALSE(ReadUniqueAssetByBaseName(*l.data, u"PRU.ini"));
    EXPECT_EQ(ReadUniqueAssetByBaseName(*l.data, u"WorldMap.cfg"), std::optional<std::string>("wm"));
    EXPECT_FALSE(ReadUniqueAssetByBaseName(*l.data, u"Dungeon_MiniMap.cfg"));
    EXPECT_TRUE(ReadEmblemOrCloakAsset(*l.data, u"emblemlist.dat"));
    EXPECT_FALSE(ReadEmblemOrCloakAsset(*l.data, u"emblemback.dat"));

    // Numbers past 255 are never tried; numbers past the list append no index.
    EmblemSet set;
    set.listNames = {"a.dds", "b.tga"};
    set.listCount = 2;
    set.valid = true;
    std::vector<std::optional<std::uint32_t>> list;
    LoadEmblemTextureSet(l.cache, set, 2, 300, list);
    // 300 numbers are asked for and 255 entries come back. The list names two files, so the other
    // 253 entries are empty and cause no load, which is why exactly two failures are counted
    // below.
    EXPECT_EQ(list.size(), 255u);
    EXPECT_FALSE(list[0]); // named but missing: a "Load False" line
    EXPECT_FALSE(list[2]);
    EXPECT_EQ(std::count_if(l.scene.diagnostics.begin(), l.scene.diagnostics.end(),
                            [](const std::string& line) { return line.starts_with("Load False cloak\\emblem\\"); }),
              2);
}

// Builds a scene with the interface pictures switched on; the login tests pass false for the same
// argument and get none.
WorldScene BuildWorld(const WorldFile& world, const std::u16string& path, Files extra)
{
    Files files = fixtures::SampleSceneAssets(world, path);
    // std::map::merge keeps the entry already there when both maps have a path, so extra can add
    // files to the sample assets but cannot replace one of them.
    files.merge(extra);
    const auto data = test::MakeGameData(std::move(files));
    WorldDescription description;
    description.world = world;
    return BuildWorldScene(*data, path, description, true, {1, 0, 1}, {});
}

TEST(WorldInterfaceArtwork, AWorldSceneCarriesTheInterfacePicturesWithStandInsForMissingOnes)
{
    WorldFile world = fixtures::SampleDungeonWorld();
    world.contents->skyNames = {};
    Files extra = fixtures::SampleWorldInterfaceArtwork(u"7");
    extra[u"interface\\store240.tga"] = {1, 2, 3}; // present but undecodable
    const WorldScene scene = BuildWorld(world, u"world\\7.wld", std::move(extra));
    ASSERT_TRUE(scene.interfaceArtwork);
    const WorldInterfaceArtwork& art = *scene.interfaceArtwork;
    // Both lookups use at(), so a picture that was not registered, or an index outside the texture
    // list, throws and fails the test instead of reading past the end.
    const auto picture = [&](std::u16string_view name) -> const TextureImage& {
        return scene.textures.at(art.pictures.at(std::u16string(name)));
    };

    // Present pictures are drawn at their sprite size, missing ones stand in transparent.
    EXPECT_FALSE(AllTransparent(picture(u"main_stats_bar_bg.tga")));
    EXPECT_EQ(picture(u"chat.tga").width, 512u);
    EXPECT_EQ(Count(scene.diagnostics, "Interface artwork drawn at its original sprite size: chat.tga"), 1u);
    EXPECT_TRUE(AllTransparent(picture(u"auction_objectsearch.tga")));
    EXPECT_EQ(picture(u"auction_objectsearch.tga").width, 1024u);
    EXPECT_EQ(Count(scene.diagnostics, "Load False interface\\inven.tga: no such test asset"), 1u);
    // Pictures listed twice cost one texture.
    EXPECT_EQ(Count(scene.diagnostics, "Load False interface\\market_button.tga: no such test asset"), 1u);
    // Optional pictures are present only when found.
    EXPECT_TRUE(art.pictures.contains(u"reward_item_bar.tga"));
    // An optional picture that exists but cannot be decoded is left out of the map like a missing
    // one, and differs from it by the diagnostic counted below. Required pictures always have an
    // entry, if need be a transparent one.
    EXPECT_FALSE(art.pictures.contains(u"store240.tga"));
    EXPECT_FALSE(art.pictures.contains(u"inspect.tga"));
    EXPECT_EQ(std::count_if(scene.diagnostics.begin(), scene.diagnostics.end(),
                            [](const std::string& line) { return line.starts_with("Load False interface\\store240.tga: "); }),
              1);
    // The invasion icon comes from the alert folder, noted.
    EXPECT_FALSE(AllTransparent(picture(u"invasionUI_Icon.tga")));
    EXPECT_EQ(Count(scene.diagnostics, "Invasion artwork taken from interface\\AttackAlert: invasionUI_Icon.tga"), 1u);

    EXPECT_EQ(scene.textureNames.at(art.portraitMask), u"quillmere\\portrait_mask");
    EXPECT_TRUE(art.isDungeon);
    EXPECT_EQ(art.mapNumber, 7u);
    EXPECT_EQ(art.minimapExtent, 1024u);
    ASSERT_TRUE(art.minimap);
    // A minimap of unexpected size is still used; the scene merely notes it.
    EXPECT_EQ(Count(scene.diagnostics, "Unexpected original minimap dimensions: texture\\minimap\\7.tga"), 1u);
    EXPECT_FALSE(art.warMinimap);
    EXPECT_FALSE(art.lensFlare0);
    EXPECT_EQ(Count(scene.diagnostics, "Load False Lensflare\\flare0.jpg: no such test asset"), 1u);
    EXPECT_TRUE(art.lensFlare6);
    EXPECT_TRUE(scene.autoStatPresets.empty());
    EXPECT_EQ(Count(scene.diagnostics, "Original AutoStat_Mode.cfg missing; no auto-stat presets"), 1u);
    // Names and textures are parallel lists sharing one index, so whatever appends a texture must
    // append its name too.
    EXPECT_EQ(scene.textures.size(), scene.textureNames.size());

    // Login scenes carry none of it.
    EXPECT_FALSE(BuildWorldScene(*test::MakeGameData(fixtures::SampleSceneAssets(world, u"world\\7.wld")),
                                 u"world\\7.wld", WorldDescription{world}, false, {0, 0, 0}, {})
                     .interfaceArtwork);
}

TEST(WorldInterfaceArtwork, RizudivAdaduvTypesBringTheirPicturesFromTheirFolder)
{
    WorldFile world = fixtures::SampleDungeonWorld();
    world.contents->skyNames = {};
    fixtures::SheetXml sheet;
    // The sheet has a title row, a row of column names and one row for a single type. Its values
    // cover the cases: sq_ok has no extension, sq_list.tga lies outside the type's folder, and the
    // last picture name is empty.
    for (const std::vector<std::string>& row :
         {std::vector<std::string>{"types"},
          {"CHAOTICSQUARE_TYPE", "TYPE", "TYPEID", "IMG_BG", "IMG_LIST", "IMG_SUCCESS", "IMG_OK_BTN",
           "IMG_CLOSE_BTN"},
          {"1", "1", "1", "sq_bg.tga", "sq_list.tga", "sq_win.tga", "sq_ok", ""}})
    {
        std::vector<fixtures::SheetCell> cells;
        for (const std::string& text : row)
            cells.push_back({text});
        sheet.rows.push_back(cells);
    }
    const std::string text = fixtures::WriteSheetXml(sheet);
    Files extra;
    extra[u"ExcelXml\\ChaoticsquareType.xml"] = std::vector<std::uint8_t>(text.begin(), text.end());
    extra[u"interface\\ChaoticSquare\\sq_bg.tga"] = Tga(512, 512);
    extra[u"interface\\ChaoticSquare\\sq_win.tga"] = Tga(512, 512);
    extra[u"interface\\ChaoticSquare\\sq_ok.tga"] = Tga(64, 32);
    extra[u"interface\\sq_list.tga"] = Tga(256, 256); // not in the type's folder
    extra[u"interface\\item_chaotic_square_success.tga"] = Tga(512, 512);
    const WorldScene scene = BuildWorld(world, u"world\\7.wld", std::move(extra));
    ASSERT_TRUE(scene.interfaceArtwork);
    std::vector<std::string> keys;
    for (const auto& [key, slot] : scene.interfaceArtwork->chaoticSquareTextures)
    {
        keys.push_back(key);
        EXPECT_LT(slot, scene.textures.size()) << key;
    }
    // Three of the row's five names give a key: sq_ok gains its .tga, while sq_list.tga and the
    // empty name are dropped. The success picture comes from the interface folder itself, so its
    // key has no folder prefix.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"ChaoticSquare/sq_bg.tga", "ChaoticSquare/sq_ok.tga",
                                        "ChaoticSquare/sq_win.tga", "item_chaotic_square_success.tga"}));
}

TEST(WorldInterfaceArtwork, MinimapExtentAndMapNumberFollowTheWorldsName)
{
    // Both scenes below use this same world, so the differences between them come from the file
    // name alone.
    WorldFile field = fixtures::SampleFieldWorld();
    field.contents->skyNames = {};
    const WorldScene seventy = BuildWorld(field, u"world\\70.wld", {});
    EXPECT_EQ(seventy.interfaceArtwork->minimapExtent, 1600u);
    EXPECT_FALSE(seventy.interfaceArtwork->isDungeon);
    const WorldScene lettered = BuildWorld(field, u"world\\12a.wld", {});
    // A name that is not purely a number, such as 12a, is not read as 12: the map number becomes 0
    // and the extent is taken from the terrain.
    EXPECT_EQ(lettered.interfaceArtwork->minimapExtent, field.terrainExtent);
    EXPECT_EQ(lettered.interfaceArtwork->mapNumber, 0u);
}

TEST(LoginTexts, RequiredTextsAreNotedAndAMissingTableNeverStopsTheLoginScene)
{
    const WorldFile world = fixtures::SampleDungeonWorld();
    const auto build = [&](Files extra) {
        Files files = fixtures::SampleSceneAssets(world, u"world\\login3.wld");
        files.merge(extra);
        return BuildWorldScene(*test::MakeGameData(std::move(files)), u"world\\login3.wld", WorldDescription{world},
                               false, {0, 0, 0}, {});
    };
    // The table holds one ordinary text, one required text, one that is present but empty, and one
    // the login scene does not use, so each outcome can be checked separately.
    const WorldScene scene =
        build({{u"sysmsg-uni.txt",
                fixtures::WriteMessageTableText(
                    {{5065, "Account"}, {10019, "Connecting"}, {10020, ""}, {777, "Not a login text"}})}});
    EXPECT_EQ(scene.messages.at(5065), u"Account");
    EXPECT_FALSE(scene.messages.contains(777));
    // The whole table stays with the scene for the application, which need not parse it again.
    ASSERT_TRUE(scene.loadedMessageTable);
    EXPECT_EQ(scene.loadedMessageTable->at(777), u"Not a login text");
    // All four entries are kept here, including the empty text and the unused one, while messages
    // holds a selection for the login scene.
    EXPECT_EQ(scene.loadedMessageTable->size(), 4u);
    EXPECT_EQ(scene.messages.at(10019), u"Connecting");
    EXPECT_FALSE(scene.messages.contains(5580));
    const std::string note = "Original login message unavailable in supplied catalog: ";
    EXPECT_EQ(Count(scene.diagnostics, note + "10096"), 1u);
    EXPECT_EQ(Count(scene.diagnostics, note + "10020"), 1u); // present but empty
    EXPECT_EQ(Count(scene.diagnostics, note + "10019"), 0u);
    EXPECT_EQ(Count(scene.diagnostics, note + "5580"), 0u); // only wanted, never reported
    // Reply codes sharing one number report it once.
    const std::uint32_t shared = *LoginResultMessageId(6);
    // Two different reply codes lead to the same message number, so a report made per code instead
    // of per number would appear twice.
    EXPECT_EQ(*LoginResultMessageId(7), shared);
    EXPECT_LE(Count(scene.diagnostics, note + std::to_string(shared)), 1u);

    // Without a table the login scene still builds, with its artwork and a note.
    const WorldScene bare = build({});
    EXPECT_TRUE(bare.messages.empty());
    EXPECT_FALSE(bare.loadedMessageTable);
    EXPECT_EQ(Count(bare.diagnostics, "Login message table unavailable: sysmsg-uni.txt Not Found!!! "
                                      "(data\\sysmsg-uni.txt)"),
              1u);
    EXPECT_TRUE(bare.hasMessageInterface);
}

TEST(InterfaceArtworkSets, MissingPicturesStillGiveEverySetAtItsSizesAndSetsLoadOnce)
{
    const auto data = test::MakeGameData({{u"interface\\skill_button.tga", Tga(64, 16)},
                                          {u"interface\\QuickPotion.tga", Tga(128, 64)}});
    WorldScene scene;
    // The order matters to the checks below, which rely on fixed positions: the skill window fills
    // indices 0 to 10, so the item mall begins at 11.
    LoadSkillWindowTextures(*data, scene);
    LoadItemMallTextures(*data, scene);
    LoadQuickSlotTextures(*data, scene);
    ASSERT_EQ(scene.textures.size(), 42u);
    EXPECT_EQ(scene.textureNames.size(), 42u);
    // Just two of the 42 pictures exist, yet nothing is reported: unlike LoadInterfaceArtwork,
    // these loaders stand in for a missing picture silently.
    EXPECT_TRUE(scene.diagnostics.empty());

    const auto& skill = scene.skillWindowArtwork.textures;
    EXPECT_EQ(scene.textures[skill[1]].width, 128u); // resampled from 64 x 16
    EXPECT_FALSE(AllTransparent(scene.textures[skill[1]]));
    EXPECT_EQ(scene.textures[skill[7]].width, 12u); // the tip box stand-in
    EXPECT_EQ(scene.textureNames[skill[9]], u"interface\\RightMenu_Back.tga");
    EXPECT_EQ(scene.textureNames[skill[10]], u"interface\\RightMenu_Bottom.tga");
    EXPECT_EQ(scene.textures[scene.itemMallArtwork.textures[0]].width, 1024u);
    EXPECT_EQ(scene.itemMallArtwork.textures[0], 11u);

    const auto& quick = scene.quickSlotArtwork.textures;
    EXPECT_FALSE(AllTransparent(scene.textures[quick[3]]));
    // Listed by slot, starting at quick[6], not by number: i = 3 is quick[9] and holds
    // RevolverAdd5, while RevolverAdd4 comes last in quick[12].
    const std::vector<std::u16string> revolvers = {u"1", u"2", u"3", u"5", u"6", u"7", u"4"};
    for (std::size_t i = 0; i < revolvers.size(); ++i)
        EXPECT_EQ(scene.textureNames[quick[6 + i]], u"interface\\RevolverAdd" + revolvers[i] + u".tga");
    // Slot order and load order differ, so code that needs a picture must go through the slot's
    // stored index and not count on from the first one.
    EXPECT_EQ(quick[9], quick[6] + 1); // loaded in pairs: 1 then 5

    EXPECT_EQ(ErrorText([&] { LoadItemMallTextures(*data, scene); }),
              "Original item mall textures were loaded more than once");
    // The refused second load appended nothing, so the scene remains usable after the exception.
    EXPECT_EQ(scene.textures.size(), 42u);
}

} // namespace
} // namespace native
