// The world entry load against the test realm with a world written by the fixture writers,
// and the map transfer load: the stages, what the result carries, and each failure's form.

#include "client/world/memory_game_data_test_support.h"
#include "client/world/world_entry_load.h"
#include "client/world/world_file.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/nworld_writers.h"
#include "tools/fixtures/original_table_writers.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/texture_writers.h"
#include "tools/fixtures/world_writers.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace native
{
namespace
{

std::u16string Utf16Number(unsigned value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

std::shared_ptr<const GameData> DataWithMaps(std::initializer_list<std::uint16_t> maps,
                                             std::map<std::u16string, std::vector<std::uint8_t>> files = {})
{
    for (std::uint16_t map : maps)
    {
        const std::u16string path = u"world\\" + Utf16Number(map) + u".wld";
        for (auto& [name, bytes] : fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), path))
        {
            files[name] = std::move(bytes);
        }
    }
    return test::MakeGameData(std::move(files));
}

realm::TestRealmConfig RealmConfig()
{
    realm::TestRealmConfig config;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    // Slot 2, character 101, on map 1.
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    return config;
}

// A session of the realm on its character screen.
LoginSession OnCharacterScreen(const realm::TestRealm& realm)
{
    LoginSession login = CreateLoginSession(realm.address(), realm.port(), 5000,
                                            AdmissionSetting::SessionTicket, {realm.modulusDigest()});
    login.login(MakeLoginCredentials(u"alice", u"wonder"), 5000);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!login.pollServerList() && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::yield();
    }
    login.selectServer(1, 5000);
    LoginSession session = login.handOffToCharacterService(realm.characterPort(), 5000);
    session.awaitAdmission(5000);
    session.readRoster(5000);
    return session;
}

CharacterModelSet ModelsInSlots(std::initializer_list<std::size_t> slots)
{
    CharacterModelSet models;
    for (std::size_t slot : slots)
    {
        models.slots[slot].holdsCharacter = true;
    }
    return models;
}

WorldEntryLoadInput Input(LoginSession session, std::shared_ptr<const GameData> data,
                          CharacterModelSet models)
{
    WorldEntryLoadInput input;
    input.session = std::move(session);
    input.characters = std::move(models);
    input.slot = 2;
    input.gameData = std::move(data);
    input.progress = std::make_shared<WorldLoadProgress>();
    return input;
}

TEST(WorldEntryLoad, EntersTheRealmsWorldAndBuildsTheMap)
{
    realm::TestRealm realm(RealmConfig());
    WorldEntryLoadInput input = Input(OnCharacterScreen(realm), DataWithMaps({1}), ModelsInSlots({0, 2}));
    const std::shared_ptr<WorldLoadProgress> progress = input.progress;
    WorldEntryResult result = WorldEntryLoad(std::move(input));

    ASSERT_TRUE(result.errorText.empty()) << result.errorText;
    EXPECT_FALSE(result.entryTimedOut);
    EXPECT_TRUE(realm.waitForEvent("enter 101", 1000));
    EXPECT_EQ(result.initial.mapId, 1);
    ASSERT_TRUE(result.session);
    EXPECT_TRUE(result.session.enteredWorld());
    ASSERT_TRUE(result.scene);
    EXPECT_EQ(result.scene->sourcePath, "world\\1.wld");
    EXPECT_TRUE(result.scene->worldEnvironment.has_value());
    ASSERT_TRUE(result.navigation);
    EXPECT_GT(result.navigation->collisionTriangles(), 0u);
    // Only the chosen slot keeps its model.
    ASSERT_TRUE(result.characters);
    EXPECT_FALSE(result.characters->slots[0].holdsCharacter);
    EXPECT_TRUE(result.characters->slots[2].holdsCharacter);
    EXPECT_GT(result.loadSeconds, 0.0);
    std::lock_guard lock(progress->mutex);
    EXPECT_EQ(progress->stage, 4u);
    EXPECT_FALSE(progress->loadingImage); // only the original artwork has a map picture
}

// The NPC and quest table is read with the world, so the first frames in it find the NPCs and
// quests without parsing the file; without the file the world is entered all the same.
TEST(WorldEntryLoad, ReadsTheNpcAndQuestTableWithTheWorld)
{
    NpcQuestData written;
    NpcRecord npc;
    npc.type = 3;
    npc.number = 1;
    npc.name = u"Mira";
    npc.offeredQuests = {1};
    written.npcs.emplace(3u << 16 | 1u, npc);
    QuestRecord quest;
    quest.questId = 1;
    quest.title = u"Lost lantern";
    written.quests.push_back(quest);

    for (const bool withTable : {true, false})
    {
        SCOPED_TRACE(withTable ? "with the table" : "without it");
        std::map<std::u16string, std::vector<std::uint8_t>> files;
        if (withTable)
            files[u"NPC\\NpcQuest.KData"] = fixtures::WriteNpcQuestFile(written);
        realm::TestRealm realm(RealmConfig());
        WorldEntryResult result = WorldEntryLoad(
            Input(OnCharacterScreen(realm), DataWithMaps({1}, std::move(files)), ModelsInSlots({2})));

        ASSERT_TRUE(result.errorText.empty()) << result.errorText;
        ASSERT_EQ(result.npcQuestData.has_value(), withTable);
        if (!withTable)
            continue;
        const NpcRecord* found = result.npcQuestData->npc(3, 1);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->name, u"Mira");
        const QuestRecord* offered = result.npcQuestData->quest(1);
        ASSERT_NE(offered, nullptr);
        EXPECT_EQ(offered->title, u"Lost lantern");
    }
}

// With the original artwork the map's loading picture reaches the loading screen: map 64
// always has its own.
TEST(WorldEntryLoad, TheOriginalArtworkPostsTheMapsLoadingPicture)
{
    realm::TestRealmConfig config = RealmConfig();
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:64")};
    realm::TestRealm realm(config);
    std::map<std::u16string, std::vector<std::uint8_t>> files =
        fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\64.wld");
    files[u"interface\\loading64.jpg"] =
        fixtures::WriteJpeg(fixtures::CheckerPicture(32, 16, {255, 0, 0, 255}, {0, 0, 255, 255}, 4), 90);
    WorldEntryLoadInput input =
        Input(OnCharacterScreen(realm), test::MakeGameData(std::move(files)), ModelsInSlots({2}));
    input.originalArtwork = true;
    const std::shared_ptr<WorldLoadProgress> progress = input.progress;
    WorldEntryResult result = WorldEntryLoad(std::move(input));
    ASSERT_TRUE(result.errorText.empty()) << result.errorText;
    std::lock_guard lock(progress->mutex);
    ASSERT_TRUE(progress->loadingImage);
    EXPECT_EQ(progress->loadingImage->width, 32u);
    EXPECT_EQ(progress->loadingImageName, u"interface\\loading64.jpg");
}

TEST(WorldEntryLoad, FailuresComeBackAsDataAndCloseTheSession)
{
    const struct
    {
        std::shared_ptr<const GameData> data;
        CharacterModelSet models;
        std::string text;
        bool mapMissing;
    } cases[] = {
        {DataWithMaps({4}), ModelsInSlots({2}), "Original map asset missing: world\\1.wld", true},
        {DataWithMaps({1}), ModelsInSlots({0}), "Selected character has no assembled player model", false},
    };
    for (const auto& c : cases)
    {
        realm::TestRealm realm(RealmConfig());
        WorldEntryResult result = WorldEntryLoad(Input(OnCharacterScreen(realm), c.data, c.models));
        EXPECT_EQ(result.errorText, c.text);
        ASSERT_TRUE(result.error);
        EXPECT_FALSE(result.session);
        EXPECT_FALSE(result.entryTimedOut);
        try
        {
            std::rethrow_exception(result.error);
        }
        catch (const MapLoadError&)
        {
            EXPECT_TRUE(c.mapMissing);
        }
        catch (const std::exception&)
        {
            EXPECT_FALSE(c.mapMissing);
        }
    }
}

// An enter request the realm leaves unanswered: the session and the models come back.
TEST(WorldEntryLoad, AnEntryTimeOutHandsTheSessionAndTheModelsBack)
{
    realm::TestRealmConfig config = RealmConfig();
    config.faults = {{realm::FaultStage::Enter, realm::FaultAction::Silence}};
    realm::TestRealm realm(config);
    WorldEntryLoadInput input = Input(OnCharacterScreen(realm), DataWithMaps({1}), ModelsInSlots({2}));
    input.budgetMs = 300;
    WorldEntryResult result = WorldEntryLoad(std::move(input));
    EXPECT_TRUE(result.entryTimedOut);
    EXPECT_EQ(result.errorText, "Login network operation timed out");
    EXPECT_TRUE(result.session);
    ASSERT_TRUE(result.characters);
    EXPECT_TRUE(result.characters->slots[2].holdsCharacter);
    EXPECT_FALSE(result.scene);
    EXPECT_FALSE(result.navigation);
}

// The game closing while the realm leaves the enter request unanswered: the cancel ends the
// wait at once (the budget is half a minute), whether it comes before the request or during its
// wait.
TEST(WorldEntryLoad, ACancelEndsTheWaitForAnUnansweredEnterRequest)
{
    realm::TestRealmConfig config = RealmConfig();
    config.faults = {{realm::FaultStage::Enter, realm::FaultAction::Silence}};
    for (const bool beforeTheRequest : {false, true})
    {
        realm::TestRealm realm(config);
        WorldEntryLoadInput input = Input(OnCharacterScreen(realm), DataWithMaps({1}), ModelsInSlots({2}));
        const std::shared_ptr<WorldLoadProgress> progress = input.progress;
        if (beforeTheRequest)
            progress->cancel();
        std::future<WorldEntryResult> load = std::async(std::launch::async, WorldEntryLoad, std::move(input));
        if (!beforeTheRequest)
        {
            ASSERT_TRUE(realm.waitForEvent("enter 101", 10000));
            progress->cancel();
        }
        ASSERT_EQ(load.wait_for(std::chrono::seconds(15)), std::future_status::ready);
        const WorldEntryResult result = load.get();
        EXPECT_EQ(result.errorText, "World load cancelled");
        EXPECT_FALSE(result.entryTimedOut);
        EXPECT_FALSE(result.scene);
        EXPECT_EQ(realm.waitForEvent("enter 101", 0), !beforeTheRequest);
    }
}

TEST(MapTransferLoad, BuildsTheNewMapOrSaysItsAssetIsMissing)
{
    MapTransferInput input;
    input.gameData = DataWithMaps({1, 2});
    input.progress = std::make_shared<WorldLoadProgress>();
    input.request = {0x020B, 101, 2, 10.0f, 0.0f, 10.0f};
    input.characters = ModelsInSlots({0});
    MapTransferResult loaded = MapTransferLoad(input);
    EXPECT_TRUE(loaded.errorText.empty()) << loaded.errorText;
    ASSERT_TRUE(loaded.scene);
    EXPECT_EQ(loaded.scene->sourcePath, "world\\2.wld");
    EXPECT_TRUE(loaded.navigation);
    ASSERT_TRUE(loaded.characters);
    EXPECT_EQ(loaded.request.targetMap, 2);
    EXPECT_GE(input.progress->stage, 1u);

    input.request.targetMap = 3;
    MapTransferResult missing = MapTransferLoad(input);
    EXPECT_TRUE(missing.assetMissing);
    EXPECT_EQ(missing.errorText, "Original map asset missing: world\\3.wld");
    EXPECT_FALSE(missing.scene);

    // A world file that does not read is a failure of its own, not a missing asset.
    input.gameData = test::MakeGameData({{u"world\\3.wld", {1, 2, 3}}});
    MapTransferResult damaged = MapTransferLoad(input);
    EXPECT_FALSE(damaged.assetMissing);
    EXPECT_FALSE(damaged.errorText.empty());

    // A load nobody waits for any more (the game is closing) stops at its first step.
    input.gameData = DataWithMaps({1, 2});
    input.request.targetMap = 2;
    input.progress->cancel();
    MapTransferResult cancelled = MapTransferLoad(input);
    EXPECT_EQ(cancelled.errorText, "World load cancelled");
    EXPECT_FALSE(cancelled.assetMissing);
    EXPECT_FALSE(cancelled.scene);
}

// A map the registry lists as converted loads from its NWORLD file even when its original world
// file is missing; with a damaged NWORLD file and the registry's fallback, from the original.
TEST(MapTransferLoad, AConvertedMapLoadsThroughTheRegistry)
{
    const std::u16string original = u"world\\3.wld";
    std::map<std::u16string, std::vector<std::uint8_t>> files =
        fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), original);
    const WorldFile world = ReadWorldFile(files.at(original), true);
    fixtures::WorldCompileOptions options;
    options.map = 3;
    files[u"Worlds\\Map03.nworld"] = fixtures::CompileWorld(world, options);
    files[u"Worlds\\registry.nwreg"] = fixtures::WriteWorldRegistry({{3, 1, 1, "Map03.nworld"}});
    std::map<std::u16string, std::vector<std::uint8_t>> withoutOriginal = files;
    withoutOriginal.erase(original);

    MapTransferInput input;
    input.gameData = test::MakeGameData(std::move(withoutOriginal));
    input.progress = std::make_shared<WorldLoadProgress>();
    input.request = {0x020B, 101, 3, 10.0f, 0.0f, 10.0f};
    input.characters = ModelsInSlots({0});
    MapTransferResult compiled = MapTransferLoad(input);
    EXPECT_TRUE(compiled.errorText.empty()) << compiled.errorText;
    ASSERT_TRUE(compiled.scene);
    EXPECT_FALSE(compiled.scene->parts.empty());
    EXPECT_TRUE(compiled.scene->statusHud); // the world renderer refuses a world scene without it

    files[u"Worlds\\Map03.nworld"].resize(100);
    input.gameData = test::MakeGameData(std::move(files));
    MapTransferResult fallback = MapTransferLoad(input);
    EXPECT_TRUE(fallback.errorText.empty()) << fallback.errorText;
    ASSERT_TRUE(fallback.scene);
    EXPECT_EQ(fallback.scene->sourcePath, "world\\3.wld");
}

// A development folder of converted worlds stands for the game data's registry: the map loads
// from the folder's NWORLD file though the game data holds neither it nor the original world;
// a folder that is not there fails the load with its name.
TEST(MapTransferLoad, ADevelopmentFolderSuppliesTheConvertedWorlds)
{
    const std::u16string original = u"world\\3.wld";
    std::map<std::u16string, std::vector<std::uint8_t>> files =
        fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), original);
    const WorldFile world = ReadWorldFile(files.at(original), true);
    fixtures::WorldCompileOptions options;
    options.map = 3;
    platform::TestTempFolder temp;
    const std::filesystem::path worlds = temp.path() / "dev" / "Worlds";
    std::filesystem::create_directories(worlds);
    const auto write = [](const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    write(worlds / "Map03.nworld", fixtures::CompileWorld(world, options));
    write(worlds / "registry.nwreg", fixtures::WriteWorldRegistry({{3, 1, 0, "Map03.nworld"}}));
    files.erase(original);

    MapTransferInput input;
    input.gameData = test::MakeGameData(std::move(files));
    input.progress = std::make_shared<WorldLoadProgress>();
    input.request = {0x020B, 101, 3, 10.0f, 0.0f, 10.0f};
    input.characters = ModelsInSlots({0});
    input.content.developmentFolder = temp.path() / "dev";
    MapTransferResult compiled = MapTransferLoad(input);
    EXPECT_TRUE(compiled.errorText.empty()) << compiled.errorText;
    ASSERT_TRUE(compiled.scene);
    EXPECT_FALSE(compiled.scene->parts.empty());

    // The folder's limit holds: a world file above it is refused, not read.
    input.content.maxAssetBytes = 64;
    EXPECT_EQ(MapTransferLoad(input).errorText, "loose development content too large: Worlds/Map03.nworld");

    input.content.developmentFolder = temp.path() / "elsewhere";
    const MapTransferResult missing = MapTransferLoad(input);
    EXPECT_EQ(missing.errorText, "loose development world folder is missing: elsewhere");
    EXPECT_FALSE(missing.scene);
}

TEST(WorldEntryLoad, CollisionCutByTheLimitsIsNotedWithTheScene)
{
    // One small floor triangle fits; one spanning thousands of units is cut to the map.
    const CollisionTriangle small{{{10.0f, 0.0f, 10.0f}, {20.0f, 0.0f, 10.0f}, {10.0f, 0.0f, 20.0f}}};
    const CollisionTriangle huge{{{0.0f, 0.0f, 0.0f}, {5000.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 5000.0f}}};
    for (const bool cut : {false, true})
    {
        WorldScene scene;
        scene.dungeonCollision = {small};
        if (cut)
            scene.dungeonCollision.push_back(huge);
        const std::unique_ptr<Navigation> navigation = BuildNavigation(scene, {15.0f, 0.0f, 15.0f});
        ASSERT_TRUE(navigation);
        EXPECT_EQ(navigation->cutPieces, cut ? 1u : 0u);
        const std::vector<std::string> expected =
            cut ? std::vector<std::string>{"World collision limits cut 1 pieces; the map still loads"}
                : std::vector<std::string>{};
        EXPECT_EQ(scene.diagnostics, expected);
    }
}

} // namespace
} // namespace native
