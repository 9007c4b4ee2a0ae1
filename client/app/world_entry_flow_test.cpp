// The way into the world and back against the test realm, with maps written by the fixture
// writers: Start on the character screen loads and enters the world, a position set to
// another map transfers, a portal zone asks once, the leave countdown returns to the
// character screen; and the failures of a missing map.

#include "client/app/input_host.h"
#include "client/app/item_window_input.h"
#include "client/app/scene_host.h"
#include "client/app/world_entry_flow.h"
#include "client/features/items/item_kinds.h"
#include "client/net/inventory_updates.h"
#include "client/app/world_test_hosts.h"
#include "client/app/world_frame.h"
#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/memory_game_data_test_support.h"
#include "tools/fixtures/original_table_writers.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/texture_writers.h"
#include "tools/fixtures/world_writers.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace native
{
namespace
{

class Host final : public FrontEndHost
{
  public:
    std::int64_t clock = 1'000'000'000;
    std::vector<std::string> quits;

    bool setWindowTitle(std::u16string_view title) override { return title == u"Korvan"; }
    void focusMainWindow() override {}
    void releaseWindowCapture() override {}
    void requestQuit(const char* reason) override { quits.emplace_back(reason); }
    bool quitRequested() const override { return !quits.empty(); }
    bool windowMinimised() const override { return false; }
    bool sessionDisconnected() const override { return false; }
    void showNoticeBox(std::u16string_view, std::u16string_view, std::uint32_t) override {}
    std::filesystem::path playerSettingsFolder() override { return {}; }
    void setAuthorityLevel(std::uint8_t) override {}
    std::int64_t now() override { return clock; }
    bool splashRunning() const override { return false; }
    std::int32_t viewportWidth() const override { return 1024; }
    std::int32_t viewportHeight() const override { return 768; }
    void fadeOutMusic() override { ++musicFades; }
    // A load that ends before the next frame would take its loading screen down in the frame
    // that puts it up: held, its end waits for the test to have seen the screen.
    bool holdsLoadingScreen() const override { return loadingSeen != nullptr && !*loadingSeen; }
    int musicFades = 0;
    const bool* loadingSeen = nullptr;
};

class WorldEntryFlowScenes final : public SceneHost
{
  public:
    struct Roster
    {
        std::size_t textures = 0; // 0: built without a roster
        bool ownModelThere = false;
        std::size_t occupied = 0;
        bool operator==(const Roster&) const = default;
    };
    std::vector<std::string> installed;
    std::vector<Roster> rosters;
    int loginScenes = 0;

    void installScene(WorldScene& scene, const CharacterSelectScene* roster, std::size_t localSlot) override
    {
        installed.push_back(scene.sourcePath);
        // What each renderer was built with: the artwork count and the slot holding the own model.
        Roster seen;
        if (roster != nullptr)
        {
            seen.textures = roster->textures.size();
            seen.ownModelThere = localSlot < roster->slots.size() && roster->slots[localSlot].holdsCharacter;
            seen.occupied = static_cast<std::size_t>(std::count_if(
                roster->slots.begin(), roster->slots.end(), [](const RosterSlot& slot) { return slot.holdsCharacter; }));
        }
        rosters.push_back(seen);
    }
    void showLoginScene() override { ++loginScenes; }
    void drainGpuQueue() override {}
    void loadLoadingImage(const TextureImage& image) override
    {
        if (refuseLoadingImages)
        {
            throw std::runtime_error("Invalid world loading image");
        }
        loadingImageSizes.push_back(std::to_string(image.width) + "x" + std::to_string(image.height));
    }

    void rebuildOwnCharacter(const CharacterSlotRecord& record, std::uint64_t revision) override
    {
        ownRebuilds.emplace_back(record, revision);
    }
    OwnCharacterOutcome takeOwnCharacterOutcome() override { return std::exchange(ownOutcome, {}); }

    bool refuseLoadingImages = false;
    std::vector<std::string> loadingImageSizes;
    std::vector<std::pair<CharacterSlotRecord, std::uint64_t>> ownRebuilds;
    OwnCharacterOutcome ownOutcome;
};

std::shared_ptr<const GameData> DataWithMaps(std::initializer_list<std::uint16_t> maps)
{
    std::map<std::u16string, std::vector<std::uint8_t>> files;
    for (std::uint16_t map : maps)
    {
        const std::string number = std::to_string(map);
        const std::u16string path = u"world\\" + std::u16string(number.begin(), number.end()) + u".wld";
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
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    config.worldLeaveReplies = true;
    config.worldSitReplies = true;
    config.portalAnswerCode = 5;
    return config;
}

// The front end on the realm's character screen with the flow behind its Start.
struct World
{
    explicit World(realm::TestRealmConfig config, std::shared_ptr<const GameData> data,
                   bool originalArtwork = false, std::uint32_t entryBudgetMs = kWorldEntryBudgetMs,
                   std::size_t modelArtwork = 0)
        : realm(std::move(config)), frontEnd(host, report, FrontEndConfig{})
    {
        WorldEntryFlowConfig flowConfig;
        flowConfig.entryBudgetMs = entryBudgetMs;
        flowConfig.gameData = std::move(data);
        flowConfig.originalArtwork = originalArtwork;
        // The roster's models; with artwork the world renderer is built with them.
        flowConfig.characterModels = [modelArtwork]
        {
            CharacterModelSet models;
            models.slots[1].holdsCharacter = true;
            models.slots[2].holdsCharacter = true;
            for (std::size_t i = 0; i < modelArtwork; ++i)
                models.textures.push_back(RgbaTextureImage(1, 1, {255, 255, 255, 255}));
            return std::optional<CharacterModelSet>(std::move(models));
        };
        flowConfig.renderFrame = [this] { ++frames; };
        flowConfig.authorityLevel = [] { return std::uint8_t{7}; };
        flowConfig.showMapTitles = [this](std::uint16_t map) { titledMaps.push_back(map); };
        flowConfig.showFlightTitle = [this] { ++flightTitles; };
        flowConfig.restartLoadingNotice = [this] { ++loadingNotices; };
        flowConfig.transferAudio = [this](TransferAudioCue cue)
        {
            if (transferAudio.empty() || transferAudio.back() != cue)
                transferAudio.push_back(cue);
        };
        flowConfig.loadBackground = [](std::u16string_view path, const CharacterRoster&, const LoginSession&)
        {
            auto background = std::make_shared<CharacterSelectBackground>();
            background->worldPath = path;
            return background;
        };
        flow = std::make_unique<WorldEntryFlow>(frontEnd, host, scenes, report, std::move(flowConfig));
        LoginSession session = testing::SignInToCharacterScreen(realm);
        const CharacterRoster roster = session.roster();
        frontEnd.ResumeCharacterScreen(std::make_shared<CharacterSelectBackground>(), std::move(session),
                                       roster);
    }

    // Frames 50 ms apart on the flow's clock until the condition holds (at most `limit` real
    // seconds, a guard against a hang, not a measure); with `realTime` the flow's clock follows the
    // real one, at about 100 frames a second (the realm paces some of its frames in real time).
    template <typename F> bool pump(F&& condition, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        auto last = std::chrono::steady_clock::now();
        while (!condition())
        {
            const auto now = std::chrono::steady_clock::now();
            if (now > end)
            {
                return false;
            }
            if (realTime)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                host.clock += std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count();
                last = now;
            }
            else
                host.clock += 50'000'000;
            flow->update();
            sawLoadingScreen = sawLoadingScreen || flow->loadingShown();
            sawFade = std::max(sawFade, flow->TransferFadeLevel());
            std::this_thread::yield();
        }
        return true;
    }
    std::size_t eventCount(const std::string& name) const
    {
        const std::vector<std::string> all = realm.events();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), name));
    }

    realm::TestRealm realm;
    Host host;
    RunReport report;
    FrontEnd frontEnd;
    WorldEntryFlowScenes scenes;
    std::unique_ptr<WorldEntryFlow> flow;
    int frames = 0;
    std::vector<std::uint16_t> titledMaps; // the loading screen's title lines, map by map
    int flightTitles = 0;                   // loading screens titled "Flight"
    std::vector<TransferAudioCue> transferAudio; // the music's turns, each run of one kept once
    int loadingNotices = 0;                      // loading screens whose notice line started again
    bool realTime = false;                  // pump at the real clock's pace
    bool sawLoadingScreen = false;
    float sawFade = 0.0f;
};

void Start(World& w)
{
    // What the application does: Start on the character screen runs the enter-world step.
    ASSERT_EQ(w.frontEnd.selectedSlot, 2);
    ASSERT_TRUE(w.frontEnd.IsLoginActionAvailable(kActionStart));
    w.flow->EnterWorld();
    ASSERT_TRUE(w.flow->loading());
    EXPECT_FALSE(w.frontEnd.characterSession); // the load holds it now
}

TEST(WorldEntryFlow, EntersTransfersUsesAPortalAndReturnsToTheCharacterScreen)
{
    realm::TestRealmConfig config = RealmConfig();
    config.transferMap = 2;
    World w(config, DataWithMaps({1, 2}));
    w.host.loadingSeen = &w.sawLoadingScreen;
    Start(w);
    // The realm's position set to map 2 waits for the take-over, so the first map is seen whole.
    ASSERT_TRUE(w.pump([&] { return w.flow->inWorld(); }));
    EXPECT_TRUE(w.sawLoadingScreen);
    EXPECT_EQ(w.titledMaps, (std::vector<std::uint16_t>{w.frontEnd.roster.slots[2].mapId}));
    // The loading screen started its notice line again and the character screen's music faded.
    EXPECT_EQ(w.loadingNotices, 1);
    EXPECT_EQ(w.host.musicFades, 1);
    // The bag, open on the first map, closes for the way to the next.
    w.flow->items().toggleSheet();
    ASSERT_TRUE(w.flow->items().sheetOpen());
    EXPECT_TRUE(w.realm.waitForEvent("world-ready", 5000));
    ASSERT_GE(w.scenes.installed.size(), 1u);
    EXPECT_EQ(w.scenes.installed[0], "world\\1.wld");
    const WorldSection& world = w.report.world;
    EXPECT_TRUE(world.world_entered);
    EXPECT_EQ(world.world_spawn, (std::array<float, 3>{120.5f, 5.0f, 340.25f}));
    EXPECT_GT(world.world_collision_triangles, 0u);
    EXPECT_GT(world.world_source_parts, 0u);
    EXPECT_GE(w.frames, 2);
    {
        std::lock_guard lock(w.flow->worldState()->mutex);
        EXPECT_EQ(w.flow->worldState()->authorityLevel, 7);
        EXPECT_EQ(w.flow->worldState()->ownName, "Aria");
    }
    EXPECT_TRUE(w.flow->gmPlayer()); // authority 7 at entry
    {
        // The first map's relics and open portal, as its 0x2101 would leave them.
        std::lock_guard lock(w.flow->worldState()->mutex);
        w.flow->worldState()->relics[102] = RelicState{1, 5.0f, 6.0f};
        w.flow->worldState()->portalOpenType = 2;
    }

    // Travel, fades, the load and the install of map 2, then world ready on the new map. A key
    // held as the load begins is let go with the map the character leaves.
    ASSERT_TRUE(w.pump([&] { return w.flow->travelPending(); }));
    w.flow->frame().keyStates[kKeyW] = 1;
    ASSERT_TRUE(w.pump([&] { return w.flow->transferLoading(); }));
    EXPECT_EQ(w.flow->frame().keyStates[kKeyW], 0);
    ASSERT_TRUE(w.pump([&] { return w.report.world.world_map == 2 && w.flow->TransferFadeLevel() == 0.0f; }));
    EXPECT_EQ(w.flow->installedMap(), 2);
    EXPECT_FALSE(w.flow->items().sheetOpen());
    // The map's music fades in the hold, the loading music plays under the loading screen and
    // fades as the cover closes over it, and the cover, closed, ends what still sounds.
    EXPECT_EQ(w.transferAudio,
              (std::vector<TransferAudioCue>{TransferAudioCue::TravelHold, TransferAudioCue::LoadingScreen,
                                             TransferAudioCue::CoverClosing, TransferAudioCue::Covered}));
    {
        std::lock_guard lock(w.flow->worldState()->mutex);
        EXPECT_TRUE(w.flow->worldState()->relics.empty());
        EXPECT_EQ(w.flow->worldState()->portalOpenType, 0);
    }
    ASSERT_EQ(w.titledMaps.size(), 2u);
    EXPECT_EQ(w.titledMaps[1], 2);
    EXPECT_EQ(w.loadingNotices, 2); // and the change of map's loading screen
    EXPECT_EQ(w.scenes.installed, (std::vector<std::string>{"world\\1.wld", "world\\2.wld"}));
    EXPECT_EQ(world.world_source, "world\\2.wld");
    EXPECT_GT(w.sawFade, 0.9f);
    EXPECT_FALSE(w.flow->loadingShown());
    EXPECT_EQ(world.world_final_position[0], 10.0f);
    EXPECT_EQ(world.world_final_position[2], 10.0f);
    ASSERT_TRUE(w.pump([&] { return w.eventCount("world-ready") == 2; }));

    // The sample map's first portal: one request however long the character stands in it. The
    // portal floats and the character falls through it, so the waits hold it there at rest: how
    // far it fell would otherwise depend on how many frames the realm's answers took.
    ASSERT_EQ(w.flow->portalZones().zones().size(), 2u);
    EXPECT_EQ(w.flow->worldLabels().size(), 1u);
    const auto placeAtRest = [&w](const std::array<float, 3>& position)
    {
        w.flow->setPosition(position);
        w.flow->frame().physics.fallSpeed = kRestingFallSpeed;
    };
    constexpr std::array<float, 3> kInPortal{44.5f, 44.75f, 45.0f};
    const auto standingInPortal = [&](auto&& condition)
    {
        return [&placeAtRest, &kInPortal, condition]() mutable
        {
            placeAtRest(kInPortal);
            return condition();
        };
    };
    ASSERT_TRUE(w.pump(standingInPortal([&] { return w.flow->portalPromptOpen(); })));
    int frames = 0;
    w.pump(standingInPortal([&] { return ++frames > 20; }));
    EXPECT_EQ(w.eventCount("portal 0"), 1u);
    // The character stops first, where it stands: the sample portal floats, so the stop carries
    // the airborne bit.
    const std::vector<std::string> events = w.realm.events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e)
                            { return e.starts_with("move C4 180 44.5 ") && e.ends_with(" 45"); }),
              1);
    // The prompt is the modal message box of the confirm prompt, with the transfer's question.
    EXPECT_EQ(w.frontEnd.characterBox, kModalConfirmPrompt);
    EXPECT_EQ(w.frontEnd.boxText, w.flow->portalPromptText());
    w.flow->answerPortalPrompt(true);
    EXPECT_FALSE(w.flow->confirmPromptOpen());
    EXPECT_EQ(w.frontEnd.characterBox, 0);
    ASSERT_TRUE(w.pump(standingInPortal([&] { return w.eventCount("portal-confirm 0") == 1; })));
    // This portal does not ask again while the character stays in it; stepping out, well away,
    // and back in asks again. Cancel only closes the prompt.
    frames = 0;
    w.pump(standingInPortal([&] { return ++frames > 10; }));
    EXPECT_FALSE(w.flow->portalPromptOpen());
    EXPECT_EQ(w.eventCount("portal 0"), 1u);
    placeAtRest({10.0f, 10.0f, 10.0f});
    frames = 0;
    w.pump([&] { return ++frames > 1; });
    ASSERT_TRUE(w.pump(standingInPortal([&] { return w.flow->portalPromptOpen(); })));
    EXPECT_EQ(w.eventCount("portal 0"), 2u);
    w.flow->setPosition({10.0f, 10.0f, 10.0f});
    w.flow->answerPortalPrompt(false);
    EXPECT_FALSE(w.flow->confirmPromptOpen());
    frames = 0;
    w.pump([&] { return ++frames > 10; });
    EXPECT_EQ(w.eventCount("portal-confirm 0"), 1u);

    // Back to the character screen: sit, the countdown's request, the reply, the roster.
    w.flow->setOptionsShown(true);
    w.flow->requestLeave(7);
    ASSERT_TRUE(w.pump([&] { return w.eventCount("return") == 1; }));
    EXPECT_EQ(w.eventCount("sit-stand 1"), 1u);
    EXPECT_EQ(w.frontEnd.characterBox, 12); // the countdown box
    ASSERT_TRUE(w.pump([&] { return !w.flow->inWorld(); }));
    EXPECT_TRUE(w.frontEnd.characterScreenActive);
    EXPECT_TRUE(w.frontEnd.characterSession);
    EXPECT_EQ(w.frontEnd.selectedSlot, 2);
    EXPECT_EQ(w.frontEnd.characterBox, kBoxNone);
    EXPECT_EQ(w.scenes.loginScenes, 1);
    EXPECT_TRUE(world.world_error.empty()) << world.world_error;
    EXPECT_GT(world.world_received_packets, 0u);
    EXPECT_TRUE(w.report.inventory.inventory_matches_entry);
    EXPECT_EQ(w.flow->worldState(), nullptr);

    // And in again from there.
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.flow->inWorld(); }));
    EXPECT_EQ(w.eventCount("enter 101"), 2u);
}

// A friend request the realm sends with the world's first frames asks through the confirm
// prompt (the requester's name before the message's text); Cancel answers no, which the realm
// records, and puts the refusal in the chat.
TEST(WorldEntryFlow, TheOwnModelAndItsArtworkGoAlongToTheNextMap)
{
    // The new map's renderer gets what the first one had: without the artwork it would be built
    // with no roster, the own character plain and no nearby figure drawn.
    realm::TestRealmConfig config = RealmConfig();
    config.transferMap = 2;
    World w(config, DataWithMaps({1, 2}), false, kWorldEntryBudgetMs, 2);
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.flow->inWorld(); }));
    const std::uint64_t modelRevision = w.flow->ownModelRevision();
    ASSERT_TRUE(w.pump([&] { return w.report.world.world_map == 2 && w.flow->TransferFadeLevel() == 0.0f; }));
    ASSERT_EQ(w.scenes.installed, (std::vector<std::string>{"world\\1.wld", "world\\2.wld"}));
    using Roster = WorldEntryFlowScenes::Roster;
    EXPECT_EQ(w.scenes.rosters, (std::vector<Roster>{{2, true, 1}, {2, true, 1}}));
    // The own model is due to be built again for the new map, and the scene is asked for it
    // once, as the entered character wears what the server's equipment group holds.
    EXPECT_EQ(w.flow->ownModelRevision(), modelRevision + 1);
    ASSERT_TRUE(w.pump([&] { return !w.scenes.ownRebuilds.empty(); }));
    ASSERT_EQ(w.scenes.ownRebuilds.size(), 1u);
    const auto& [rebuilt, revision] = w.scenes.ownRebuilds[0];
    EXPECT_EQ(revision, modelRevision + 1);
    const std::optional<CharacterSlotRecord> entered = w.flow->ownSlotRecord();
    ASSERT_TRUE(entered);
    EXPECT_EQ(w.flow->ownClassIndex(), entered->classIndex());
    {
        WorldState& state = *w.flow->worldState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // This realm sends no complete inventory: the entered record is worn as it was.
        ASSERT_FALSE(state.inventory.initialized);
        EXPECT_EQ(rebuilt, *entered);
        // The server's inventory wears only a weapon (the helmet's slot keeping its old bytes):
        // one request more, every other place bare and the weapon worn.
        state.inventory.initialized = true;
        state.inventory.groups[0][0] = InventoryItem{.type = 17, .typeId = 1, .count = 1};
        state.inventory.groups[0][kWeaponSlot] =
            InventoryItem{.type = 1, .typeId = 9, .count = 1, .occupied = true};
        ++state.inventory.equipmentChanges;
    }
    ASSERT_TRUE(w.pump([&] { return w.scenes.ownRebuilds.size() == 2; }));
    int frames = 0;
    w.pump([&] { return ++frames > 5; });
    ASSERT_EQ(w.scenes.ownRebuilds.size(), 2u); // nothing more while nothing changes
    const auto& [worn, next] = w.scenes.ownRebuilds[1];
    EXPECT_EQ(next, modelRevision + 2);
    for (std::size_t place = 0; place < kSlotRecordEquipmentSlots; ++place)
    {
        EXPECT_EQ(worn.itemType(place), place == kWeaponSlot ? 1 : 0) << "place " << place;
        EXPECT_EQ(worn.itemId(place), place == kWeaponSlot ? 9 : 0) << "place " << place;
    }
    EXPECT_EQ(worn.name(), entered->name());
    EXPECT_TRUE(
        std::equal(worn.appearance().begin(), worn.appearance().end(), entered->appearance().begin()));

    // A rebuilt model counts as an equipment refresh; a failed one ends the world on the login
    // screen with its text.
    w.scenes.ownOutcome.rebuilt = 1;
    frames = 0;
    w.pump([&] { return ++frames > 2; });
    EXPECT_EQ(w.report.inventory.equipment_refreshes, 1u);
    w.scenes.ownOutcome.failure = "Missing item model file";
    ASSERT_TRUE(w.pump([&] { return !w.flow->inWorld(); }));
    EXPECT_EQ(w.report.world.world_error, "Equipment refresh failed: Missing item model file");
}

TEST(WorldEntryFlow, AFriendRequestAsksThroughTheConfirmPromptAndTheRealmRecordsTheAnswer)
{
    realm::TestRealmConfig config = RealmConfig();
    config.friendRequestFrom = "Bram";
    World w(config, DataWithMaps({1}));
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.flow->confirmPromptOpen(); }));
    EXPECT_EQ(w.frontEnd.characterBox, kModalConfirmPrompt);
    EXPECT_TRUE(w.frontEnd.boxText.starts_with(u"Bram")) << WideToUtf8(w.frontEnd.boxText);
    EXPECT_FALSE(w.flow->portalPromptOpen());
    w.flow->answerConfirmPrompt(false);
    EXPECT_FALSE(w.flow->confirmPromptOpen());
    EXPECT_EQ(w.frontEnd.characterBox, 0);
    ASSERT_TRUE(w.pump([&] { return w.eventCount("friend-answer 0") == 1; }));
    const auto& lines = w.flow->chat().log.systemLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const ChatLine& line) { return line.channel == 22; }));
}

TEST(WorldEntryFlow, TheMapsLoadingPictureReachesTheLoadingScreen)
{
    realm::TestRealmConfig config = RealmConfig();
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:64")};
    const auto files = []
    {
        auto assets = fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\64.wld");
        assets[u"interface\\loading64.jpg"] =
            fixtures::WriteJpeg(fixtures::CheckerPicture(32, 16, {255, 0, 0, 255}, {0, 0, 255, 255}, 4), 90);
        return assets;
    };
    World w(config, test::MakeGameData(files()), true);
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.flow->inWorld(); }));
    EXPECT_EQ(w.report.world.world_loading_image, "interface\\loading64.jpg");
    ASSERT_TRUE(w.flow->loadingImage());
    EXPECT_EQ(w.flow->loadingImage()->height, 16u);
    EXPECT_EQ(w.scenes.loadingImageSizes, std::vector<std::string>{"32x16"});

    // A picture the renderer refuses leaves the loading screen the picture it had (the map's
    // own is not drawn over it); the world is entered all the same.
    World refused(config, test::MakeGameData(files()), true);
    refused.scenes.refuseLoadingImages = true;
    Start(refused);
    ASSERT_TRUE(refused.pump([&] { return refused.flow->inWorld(); }));
    EXPECT_EQ(refused.report.world.world_loading_image, "interface\\loading64.jpg");
    EXPECT_FALSE(refused.flow->loadingImage());
}

TEST(WorldEntryFlow, TheGameDatasItemAndMonsterDefinitionsNameInventoryItemsAndMonsters)
{
    auto files = fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\1.wld");
    ItemDefinitionMap items;
    items[0x0101].nameText = "Sword";
    items[0x0101].displayName = u"Sword";
    items[0x0102].fieldAD = 1; // defined without a name
    files[u"Item\\item.KData"] = fixtures::WriteItemDefinitionFile(items, 1);
    MonsterRecord slime;
    slime.name = u"Lake Slime";
    files[u"Monster\\Monster.KData"] = fixtures::WriteMonsterDefinitionFile({slime});
    World w(RealmConfig(), test::MakeGameData(std::move(files)));
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.flow->inWorld(); }));
    ASSERT_NE(w.flow->frame().monsters, nullptr);
    ASSERT_EQ(w.flow->frame().monsters->size(), 1u);
    EXPECT_EQ(w.flow->frame().monsters->at(0).name, u"Lake Slime");
    {
        WorldState& state = *w.flow->worldState();
        std::lock_guard lock(state.mutex);
        const auto put = [&](std::size_t group, std::size_t slot, std::uint8_t type, std::uint8_t id)
        {
            InventoryItem& item = state.inventory.groups[group][slot];
            item.type = type;
            item.typeId = id;
            item.count = 1;
            item.occupied = true;
        };
        put(0, 0, 1, 1); // the sword: named
        put(1, 3, 1, 2); // defined, no name: unknown
        put(2, 5, 9, 9); // not defined: unknown
    }
    w.flow->CaptureWorldReport();
    EXPECT_EQ(w.report.inventory.inventory_named_items, 1u);
    EXPECT_EQ(w.report.inventory.inventory_unknown_items, 2u);
}

// The realm's inventory arrives with the entry burst, the ring's period with the world, and a
// move and a drop come back as the server's replies; the report counts them.
TEST(WorldEntryFlow, TheServersInventoryIsMirroredAndItsRepliesApplied)
{
    realm::TestRealmConfig config = RealmConfig();
    config.worldInventory = true;
    World w(config, DataWithMaps({1}));
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.flow->inWorld(); }));
    WorldState& state = *w.flow->worldState();
    const auto mirror = [&]
    {
        std::lock_guard lock(state.mutex);
        return state.inventory;
    };
    ASSERT_TRUE(w.pump([&] { return mirror().at(1, 2).periodEnd != 0; }));
    EXPECT_EQ(mirror().at(0, 5).key(), 0x0101);
    QueueWorldPacket(&state, BuildInventoryMoveRequest({1, 0, 1, 7, 0}));
    ASSERT_TRUE(w.pump([&] { return mirror().movesConfirmed == 1; }));
    EXPECT_FALSE(mirror().at(1, 0).occupied);
    EXPECT_EQ(mirror().at(1, 7).count, 5);
    QueueWorldPacket(&state, BuildInventoryDropRequest(MakeInventoryAddress(1, 7), 2));
    ASSERT_TRUE(w.pump([&] { return mirror().at(1, 7).count == 3; }));
    w.flow->CaptureWorldReport();
    const InventorySection& report = w.report.inventory;
    EXPECT_TRUE(report.inventory_initialized && report.inventory_known);
    EXPECT_EQ(report.inventory_items, 25u);
    EXPECT_EQ(report.inventory_equipped_items, 7u);
    EXPECT_EQ(report.inventory_snapshots, 1u);
    EXPECT_EQ(report.inventory_updates, 2u);
    EXPECT_EQ(report.inventory_moves_confirmed, 1u);
    EXPECT_EQ(report.inventory_moves_rejected, 0u);
    EXPECT_FALSE(report.inventory_matches_entry);
}

// The bag window against the realm: an item carried to another cell is moved by the server's
// reply, the tooltip describes the item under the cursor, a single item dropped outside asks
// first and a stack asks how many, and Ctrl + right-click opens the item information.
TEST(WorldEntryFlow, TheBagWindowMovesDropsAndDescribesItems)
{
    realm::TestRealmConfig config = RealmConfig();
    config.worldInventory = true;
    auto files = fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\1.wld");
    ItemDefinitionMap definitions;
    for (const std::uint16_t key : {0x1001, 0x1002, 0x1901, 0x2501})
    {
        definitions[key].nameText = "Item " + std::to_string(key);
        definitions[key].fieldAD = 1;
        definitions[key].jobs = {1, 1, 1, 1, 1, 1};
    }
    files[u"Item\\item.KData"] = fixtures::WriteItemDefinitionFile(definitions, 1);
    World w(config, test::MakeGameData(std::move(files)));
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.flow->inWorld(); }));
    WorldState& state = *w.flow->worldState();
    const auto mirror = [&]
    {
        std::lock_guard lock(state.mutex);
        return state.inventory;
    };
    ASSERT_TRUE(w.pump([&] { return mirror().known; }));
    ItemWindows& items = w.flow->items();
    items.setViewport(1024, 768);
    items.toggleSheet();
    ASSERT_TRUE(items.sheetOpen());
    const auto [ox, oy] = items.sheetOrigin();
    const auto cell = [&](std::uint8_t i)
    {
        const ItemRect r = BagCellRect(i);
        return std::array<std::int32_t, 2>{ox + r.x + 20, oy + r.y + 20};
    };

    // Carried from cell 1 (the second helmet) to cell 7.
    ASSERT_TRUE(items.mouseDown(cell(1)[0], cell(1)[1]));
    ASSERT_TRUE(items.holding());
    ASSERT_TRUE(items.mouseUp(cell(7)[0], cell(7)[1]));
    ASSERT_TRUE(w.pump([&] { return mirror().movesConfirmed == 1; }));
    EXPECT_EQ(mirror().at(1, 7).key(), 0x1002);
    EXPECT_EQ(w.eventCount("inventory-move 1 1 1 7"), 1u);

    // An item that left its cell while held gives the move's refusal on the notice channel
    // instead of ending the run.
    ASSERT_TRUE(items.mouseDown(cell(2)[0], cell(2)[1]));
    {
        std::lock_guard lock(state.mutex);
        state.inventory.at(1, 2).occupied = false;
    }
    EXPECT_NO_THROW(items.mouseUp(cell(9)[0], cell(9)[1]));
    {
        std::lock_guard lock(state.mutex);
        state.inventory.at(1, 2).occupied = true;
    }
    const auto& notices = w.flow->chat().log.systemLines();
    const auto& talk = w.flow->chat().log.chatLines();
    const auto refused = [](const ChatLine& l)
    { return l.channel == 31 && l.text.find("The selected source inventory slot is empty") != std::string::npos; };
    EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), refused) || std::any_of(talk.begin(), talk.end(), refused));

    // A press on the cell's lock badge locks it; the marks followed the helmet from cell 1.
    const ItemRect seven = BagCellRect(7);
    ASSERT_TRUE(items.mouseDown(ox + seven.x + 36, oy + seven.y + 14));
    EXPECT_FALSE(items.holding());
    const auto locked = [&](std::uint8_t slot)
    {
        std::lock_guard lock(state.mutex);
        return state.inventoryMarks.locked[24 + slot];
    };
    ASSERT_TRUE(w.pump([&] { return locked(7); }));
    EXPECT_TRUE(locked(3)) << "the realm's lock list";
    {
        std::lock_guard lock(state.mutex);
        EXPECT_EQ(InventorySlotMarks(state.inventoryMarks, MakeInventoryAddress(1, 0)), 1) << "the realm's mark list";
    }
    ASSERT_TRUE(w.pump([&] {
        const auto said = [](const ChatLog::Lines& lines)
        {
            return std::any_of(lines.begin(), lines.end(),
                               [](const ChatLine& l) { return l.text.find("Item locked.") != std::string::npos; });
        };
        return said(w.flow->chat().log.systemLines()) || said(w.flow->chat().log.chatLines());
    }));

    // The second organize button, pressed and released on it, asks for the full organize with
    // the organize settings (all on by default); the realm's answer is said on the notice channel.
    const ItemRect organize = OrganizeButtonRect(1);
    ASSERT_TRUE(items.mouseDown(ox + organize.x + 5, oy + organize.y + 5));
    ASSERT_TRUE(items.mouseUp(ox + organize.x + 6, oy + organize.y + 6));
    EXPECT_TRUE(w.realm.waitForEvent("item-mark FE0F 1 255 15", 5000));
    ASSERT_TRUE(w.pump([&] {
        const auto said = [](const ChatLog::Lines& lines)
        {
            return std::any_of(lines.begin(), lines.end(), [](const ChatLine& l)
                               { return l.channel == 31 && l.text.find("Inventory organized: ") != std::string::npos; });
        };
        return said(w.flow->chat().log.systemLines()) || said(w.flow->chat().log.chatLines());
    }));

    // With the search box enabled a press on it takes the typing: the ring's number leaves only
    // the ring lit; Escape gives the keys back.
    items.setSearchEnabled(true);
    ASSERT_TRUE(items.mouseDown(ox + kBagSearchField.x + 5, oy + kBagSearchField.y + 5));
    items.mouseUp(ox + kBagSearchField.x + 5, oy + kBagSearchField.y + 5);
    ASSERT_TRUE(items.searchFocused());
    for (const char16_t c : std::u16string(u" 9473"))
        EXPECT_TRUE(items.searchCharacter(c));
    {
        const InventoryWindowView view = items.bagWindowView(-1, -1);
        EXPECT_EQ(view.searchText, u" 9473");
        EXPECT_EQ(view.dimmed[1][2], 0) << "the ring";
        EXPECT_EQ(view.dimmed[1][0], 1) << "the potion";
    }
    EXPECT_TRUE(items.searchKeyMessage(true, 27));
    EXPECT_FALSE(items.searchFocused());
    EXPECT_FALSE(items.searchCharacter(u'x'));
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(items.mouseDown(ox + kBagSearchField.x + 5, oy + kBagSearchField.y + 5));
        items.searchCharacter(8);
    }
    items.searchKeyMessage(true, 13);
    EXPECT_EQ(items.bagWindowView(-1, -1).dimmed[1][0], 0);

    // A single item dropped outside the sheet asks in the yes/no box: No keeps it, Yes drops it.
    items.mouseDown(cell(7)[0], cell(7)[1]);
    items.mouseUp(10, 10);
    EXPECT_EQ(items.prompts().modalState, 9);
    ASSERT_TRUE(w.flow->servicePromptOpen());
    w.flow->answerServicePrompt(false);
    EXPECT_FALSE(w.flow->servicePromptOpen());
    EXPECT_EQ(items.prompts().modalState, 0);
    items.mouseDown(cell(7)[0], cell(7)[1]);
    items.mouseUp(10, 10);
    ASSERT_TRUE(w.flow->servicePromptOpen());
    w.flow->answerServicePrompt(true);
    ASSERT_TRUE(w.pump([&] { return !mirror().at(1, 7).occupied; }));
    // A stack asks for its count in the quantity popup, bounded by the stack; its OK drops that
    // many.
    items.mouseDown(cell(0)[0], cell(0)[1]);
    items.mouseUp(10, 10);
    const QuantityPopup& popup = w.flow->trade().quantityPopup();
    ASSERT_TRUE(popup.isOpen());
    EXPECT_EQ(popup.purpose(), kQuantityItemDrop);
    EXPECT_EQ(popup.entry().bound, 5);
    EXPECT_FALSE(w.flow->servicePromptOpen());
    w.flow->trade().confirmQuantityPopup(2);
    ASSERT_TRUE(w.pump([&] { return mirror().at(1, 0).count == 3; }));
    // Asked again, the count goes with the sheet when it closes; the sheet opens again.
    items.mouseDown(cell(0)[0], cell(0)[1]);
    items.mouseUp(10, 10);
    ASSERT_TRUE(popup.isOpen());
    items.toggleSheet();
    EXPECT_FALSE(popup.isOpen());
    items.toggleSheet();
    ASSERT_TRUE(items.sheetOpen());

    // The helmet carried to cell 7 and dropped left nothing new behind; a hover of 1.5 s
    // clears a new mark.
    {
        std::lock_guard lock(state.mutex);
        EXPECT_FALSE(state.inventoryMarks.isNew[24 + 7]);
        state.inventoryMarks.isNew[24 + 0] = true;
    }
    for (int i = 0; i < 4; ++i)
        items.trackHover(cell(0)[0], cell(0)[1], 0.5f);
    {
        std::lock_guard lock(state.mutex);
        EXPECT_FALSE(state.inventoryMarks.isNew[24 + 0]);
    }

    // The tooltip of the potion names its lock and marks before the hint; the information
    // window of the ring.
    const auto tipTexts = [&]
    {
        std::vector<std::string> texts;
        for (const TooltipElement& element : items.bagSheetTooltip(cell(0)[0], cell(0)[1]).item.elements)
            if (element.kind == static_cast<std::int32_t>(TooltipElementKind::TextRun))
                texts.push_back(element.text);
        return texts;
    };
    const auto after = [](const std::vector<std::string>& texts, const std::string& first)
    { return std::vector<std::string>(std::find(texts.begin(), texts.end(), first), texts.end()); };
    EXPECT_EQ(after(tipTexts(), "Right-click: actions"), std::vector<std::string>{"Right-click: actions"});
    {
        std::lock_guard lock(state.mutex);
        state.inventoryMarks.locked[24 + 0] = true;
        state.inventoryMarks.favorite[24 + 0] = true;
        state.inventoryMarks.junk[24 + 0] = true;
    }
    EXPECT_EQ(after(tipTexts(), "Locked"),
              (std::vector<std::string>{"Locked", "Favorite", "Junk", "Right-click: actions"}));
    {
        std::lock_guard lock(state.mutex);
        state.inventoryMarks.locked[24 + 0] = false;
        state.inventoryMarks.favorite[24 + 0] = false;
    }
    EXPECT_EQ(after(tipTexts(), "Junk"), (std::vector<std::string>{"Junk", "Right-click: actions"}));
    const std::vector<std::string> unlocked = tipTexts();
    EXPECT_TRUE(std::find(unlocked.begin(), unlocked.end(), "Locked") == unlocked.end());
    // A quick-slot cell holding the potion shows its tooltip, a potion cell too; a skill's cell,
    // an empty one or a cell while an item is carried shows none.
    {
        QuickSlotTable table;
        table.setCell(table.barPage(0), 6, 1, 0);
        table.setCell(table.barPage(0), 7, kQuickSlotSkill, 2);
        table.setPotion(1, 1, 0, mirror().at(1, 0).type, mirror().at(1, 0).typeId);
        const QuickBarPlaces places{{{true, 100, 600, false}, {}, {}}};
        const PotionPanelPlace potions{600, 500};
        const auto barCell = [](std::int32_t i) {
            return std::array<std::int32_t, 2>{100 + 30 + 40 * i + 16, 626};
        };
        std::optional<std::array<std::int32_t, 2>> potionPoint;
        for (std::int32_t x = 600; x < 600 + kPotionPanelWidth && !potionPoint; ++x)
            if (PotionCellAt(potions, x, 520) == 1u)
                potionPoint = std::array<std::int32_t, 2>{x, 520};
        ASSERT_TRUE(potionPoint);
        const auto shown = [&](std::array<std::int32_t, 2> at)
        { return QuickSlotItemTooltip(items, table, places, &potions, at[0], at[1]).item.visible != 0; };
        EXPECT_TRUE(shown(barCell(6)));
        EXPECT_TRUE(shown(*potionPoint));
        EXPECT_FALSE(shown(barCell(7)));
        EXPECT_FALSE(shown(barCell(0)));
        items.mouseDown(cell(0)[0], cell(0)[1]);
        ASSERT_TRUE(items.holding());
        EXPECT_FALSE(shown(barCell(6)));
        items.releaseHeld();
    }
    items.openItemInfo(MakeInventoryAddress(1, 2));
    EXPECT_TRUE(items.infoWindow().open);
    ASSERT_FALSE(items.infoWindow().lines.empty());
    const ItemDetailView detail = items.itemInfoView(0, 0);
    EXPECT_EQ(detail.open, 1);
    EXPECT_EQ(detail.itemId, 1);
    ASSERT_FALSE(detail.lines.empty());
    EXPECT_EQ(detail.lines.front().text, "Item 9473"); // the ring's name on the first row
    EXPECT_EQ(detail.lines.front().y, detail.y + 102);
    // The server's expiry notice for the ring reaches the chat on channel 11; one for an item
    // without a definition does not.
    const auto channelLines = [&](int channel)
    {
        const auto& lines = w.flow->chat().log.systemLines();
        const auto& chat = w.flow->chat().log.chatLines();
        return std::count_if(lines.begin(), lines.end(), [&](const ChatLine& l) { return l.channel == channel; }) +
               std::count_if(chat.begin(), chat.end(), [&](const ChatLine& l) { return l.channel == channel; });
    };
    const auto before = channelLines(11);
    {
        std::lock_guard lock(state.mutex);
        state.itemExpiryNotices.push_back({0x022F, {0x99, 9, 30, 0x76, 0x03}});
        state.itemExpiryNotices.push_back({0x022F, {0x25, 1, 30, 0x76, 0x03}});
    }
    ASSERT_TRUE(w.pump([&] { return channelLines(11) > before; }));
    int frames = 0;
    w.pump([&] { return ++frames > 3; });
    EXPECT_EQ(channelLines(11), before + 1);

    // An item-service request the server never answers is reported once, 5 seconds on.
    items.pendingRequest().start(0x0805, static_cast<std::uint32_t>(w.host.clock / 1'000'000));
    const auto timedOut = [&]
    {
        const auto& lines = w.flow->chat().log.systemLines();
        const auto& talk = w.flow->chat().log.chatLines();
        const auto said = [](const ChatLine& l) { return l.text.find("did not answer the Enhance") != std::string::npos; };
        return std::count_if(lines.begin(), lines.end(), said) + std::count_if(talk.begin(), talk.end(), said);
    };
    ASSERT_TRUE(w.pump([&] { return timedOut() == 1; }));

    w.flow->CaptureWorldReport();
    // The sheet was opened, then closed and opened again with the count popup up; that popup's
    // press was a selection too, as was the potion held over the quick-slot bar.
    EXPECT_EQ(w.report.inventory.inventory_toggles, 3u);
    EXPECT_EQ(w.report.inventory.inventory_selections, 7u);
}

// What the first world left open is gone at the next entry: the bag, an item's information
// window (it once stood there at the third entry), the community window, nothing carried.
TEST(WorldEntryFlow, TheLastWorldsItemWindowsAreClosedAtTheNextEntry)
{
    realm::TestRealmConfig config = RealmConfig();
    config.worldInventory = true;
    auto files = fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\1.wld");
    ItemDefinitionMap definitions;
    for (const std::uint16_t key : {0x1001, 0x1002, 0x1901, 0x2501})
    {
        definitions[key].nameText = "Item " + std::to_string(key);
        definitions[key].jobs = {1, 1, 1, 1, 1, 1};
    }
    files[u"Item\\item.KData"] = fixtures::WriteItemDefinitionFile(definitions, 1);
    World w(config, test::MakeGameData(std::move(files)));
    ItemWindows& items = w.flow->items();
    for (int entry = 1; entry <= 3; ++entry)
    {
        SCOPED_TRACE("entry " + std::to_string(entry));
        Start(w);
        ASSERT_TRUE(w.pump([&] { return w.flow->inWorld(); }));
        EXPECT_FALSE(items.sheetOpen());
        EXPECT_FALSE(items.infoWindow().open);
        EXPECT_FALSE(items.infoWindow().hasContent);
        EXPECT_FALSE(items.holding());
        EXPECT_FALSE(w.flow->frame().socialWindow.open);

        WorldState& state = *w.flow->worldState();
        ASSERT_TRUE(w.pump(
            [&]
            {
                std::lock_guard lock(state.mutex);
                return state.inventory.known;
            }));
        items.setViewport(1024, 768);
        items.toggleSheet();
        items.openItemInfo(MakeInventoryAddress(1, 0));
        ASSERT_TRUE(items.infoWindow().open);
        const auto [ox, oy] = items.sheetOrigin();
        const ItemRect cell = BagCellRect(1);
        ASSERT_TRUE(items.mouseDown(ox + cell.x + 20, oy + cell.y + 20));
        ASSERT_TRUE(items.holding());
        w.flow->frame().socialWindow.open = true;

        w.flow->setOptionsShown(true);
        w.flow->requestLeave(7);
        ASSERT_TRUE(w.pump([&] { return !w.flow->inWorld() && w.frontEnd.characterSession; }));
    }
}

// The destinations from here; the second (on map 3) and its "Fly There" by the keys.
void AskForTheFlightToMapThree(World& w)
{
    w.flow->itemMenu().toggleTravelWindow(0, {100, 100});
    ASSERT_TRUE(w.pump([&] { return w.flow->itemMenu().travel().destinations.size() == 3; }));
    for (const std::uint32_t key :
         {kPopupKeyDown, kPopupKeyDown, kPopupKeyEnter, kPopupKeyDown, kPopupKeyDown, kPopupKeyEnter})
        EXPECT_TRUE(w.flow->itemMenu().popupMenuKeyDown(key));
}

TEST(WorldEntryFlow, AFlightThatGoesOnToAnotherMapGlidesThenLoadsItTitledFlight)
{
    realm::TestRealmConfig config = RealmConfig();
    config.worldItemPanels = true;
    World w(config, DataWithMaps({1, 3}));
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.flow->inWorld(); }));

    ASSERT_NO_FATAL_FAILURE(AskForTheFlightToMapThree(w));
    // The realm sends the flight's segments 700 ms apart: the flow's clock follows the real one
    // (on the fast test clock the flight would end for want of updates before the change of map).
    w.realTime = true;
    EXPECT_TRUE(w.realm.waitForEvent("flight-request 1 2", 5000));
    ASSERT_TRUE(w.pump([&] { return w.flow->itemMenu().travel().flying; }));
    EXPECT_EQ(w.flightTitles, 0);

    // The glide takes the character toward the segment's point on map 1 ...
    const std::array<float, 3> point = w.flow->itemMenu().travel().flightTarget;
    const auto away = [&](const std::array<float, 3>& p)
    { return std::hypot(p[0] - w.report.world.world_final_position[0], p[2] - w.report.world.world_final_position[2]); };
    const float before = away(point);
    ASSERT_GT(before, 1.0f);
    ASSERT_TRUE(w.pump([&] { return away(point) < before / 2; }));
    EXPECT_EQ(w.flow->installedMap(), 1);

    // ... until the realm's position set on map 3 comes: that map loads under the title
    // "Flight", and the flight's end, read after the load, ends it there.
    ASSERT_TRUE(w.pump([&] { return w.flow->installedMap() == 3 && w.flow->TransferFadeLevel() == 0.0f; }));
    EXPECT_EQ(w.flightTitles, 1);
    EXPECT_EQ(w.titledMaps.back(), 3);
    ASSERT_TRUE(w.pump([&] { return !w.flow->itemMenu().travel().flying; }));
}

TEST(WorldEntryFlow, OneSlowFrameTakesTheFlightBeforeTheChangeOfMapItLeadsTo)
{
    realm::TestRealmConfig config = RealmConfig();
    config.worldItemPanels = true;
    World w(config, DataWithMaps({1, 3}));
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.flow->inWorld(); }));
    ASSERT_NO_FATAL_FAILURE(AskForTheFlightToMapThree(w));

    // No frame while the realm sends the whole flight, the position set on map 3 between its
    // second and third segments: the next frame finds it all queued.
    ASSERT_TRUE(w.realm.waitForEvent("flight-update 0 3", 5000));
    WorldState& state = *w.flow->worldState();
    const auto queued = [&]
    {
        std::lock_guard lock(state.mutex);
        return std::pair(state.travelMessages.size(), state.positionSets.size());
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (queued() != std::pair<std::size_t, std::size_t>(4, 1) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(queued(), (std::pair<std::size_t, std::size_t>(4, 1)));
    const std::array<float, 3> start = w.flow->position();
    w.host.clock += 1'100'000'000;
    w.flow->update();

    // The two segments that came first are taken in that frame, not those after: the flight runs
    // and the character glides toward the second segment's point before it waits for the change
    // of map ...
    const TravelState& travel = w.flow->itemMenu().travel();
    ASSERT_TRUE(travel.flying);
    EXPECT_EQ(travel.flightSegment, 2);
    const auto away = [&](const std::array<float, 3>& p)
    { return std::hypot(travel.flightTarget[0] - p[0], travel.flightTarget[2] - p[2]); };
    EXPECT_LT(away(w.flow->position()), away(start) / 2);
    EXPECT_EQ(w.flow->installedMap(), 1);

    // ... which loads map 3 under the title "Flight"; the flight's end is read after the load.
    ASSERT_TRUE(w.pump([&] { return w.flow->installedMap() == 3 && w.flow->TransferFadeLevel() == 0.0f; }));
    EXPECT_EQ(w.flightTitles, 1);
    EXPECT_EQ(w.titledMaps.back(), 3);
    ASSERT_TRUE(w.pump([&] { return !travel.flying; }));
}

TEST(WorldEntryFlow, AMissingMapOnTransferKeepsTheOldMapAndSaysSo)
{
    realm::TestRealmConfig config = RealmConfig();
    config.transferMap = 3;
    World w(config, DataWithMaps({1}));
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.flow->inWorld(); }));
    ASSERT_TRUE(w.pump([&] { return !w.report.world.world_error.empty(); }));
    EXPECT_EQ(w.report.world.world_error, "Original map asset missing: world\\3.wld");
    EXPECT_FALSE(w.flow->loadingShown());
    EXPECT_EQ(w.flow->TransferFadeLevel(), 0.0f);
    EXPECT_EQ(w.flow->installedMap(), 1);
    EXPECT_EQ(w.report.world.world_map, 1);
    EXPECT_EQ(w.scenes.installed.size(), 1u);
    EXPECT_EQ(w.frontEnd.characterBox, kBoxClientMessage);
    EXPECT_TRUE(w.frontEnd.exitAfterMessage);
    // The world goes on under the old map: no ready for a map that never came.
    EXPECT_TRUE(w.flow->inWorld());
    ASSERT_NE(w.flow->worldState(), nullptr);
    EXPECT_EQ(w.eventCount("world-ready"), 1u);
    UiFrameSnapshot snapshot;
    w.flow->fillSnapshot(snapshot);
    EXPECT_FALSE(snapshot.loadingScreenShown);
    EXPECT_TRUE(snapshot.worldFrame);
}

TEST(WorldEntryFlow, TheOwnPendingHealthIsShownCappedAtWhatItLacks)
{
    World w(RealmConfig(), DataWithMaps({1}));
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.flow->inWorld(); }));
    WorldState& state = *w.flow->worldState();
    // The receive worker keeps applying the realm's frames: a status frame between setting the
    // values and reading the snapshot changes what it shows, so such a read is taken again.
    const auto pendingShown = [&](std::uint32_t hp, std::uint32_t maxHp) -> std::uint32_t
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            {
                std::lock_guard lock(state.mutex);
                state.ownStatus.initialised = true;
                state.ownStatus.hp = hp;
                state.ownStatus.maxHp = maxHp;
            }
            UiFrameSnapshot snapshot;
            w.flow->fillSnapshot(snapshot);
            std::lock_guard lock(state.mutex);
            if (state.ownStatus.hp == hp && state.ownStatus.maxHp == maxHp &&
                state.pendingAmounts.sumFor(state.ownCharacterId) == 80)
                return snapshot.ownPendingHp;
        }
        ADD_FAILURE() << "the world kept changing the own status";
        return 0xFFFFFFFF;
    };
    {
        std::lock_guard lock(state.mutex);
        state.pendingAmounts.add({1, state.ownCharacterId, 30, 5.0f});
        state.pendingAmounts.add({2, state.ownCharacterId, 50, 5.0f});
        state.pendingAmounts.add({3, state.ownCharacterId + 1, 500, 5.0f}); // someone else's
    }
    EXPECT_EQ(pendingShown(100, 500), 80u);
    EXPECT_EQ(pendingShown(450, 500), 50u); // no more than it lacks
    EXPECT_EQ(pendingShown(500, 500), 0u);
    EXPECT_EQ(pendingShown(0, 500), 0u); // nothing reaches the dead
}

TEST(WorldEntryFlow, ADamagedMapOnTransferEndsTheWorldOnTheLoginScreen)
{
    realm::TestRealmConfig config = RealmConfig();
    config.transferMap = 3;
    auto files = fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\1.wld");
    files[u"world\\3.wld"] = {1, 2, 3};
    World w(config, test::MakeGameData(std::move(files)));
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.report.world.world_entered && !w.flow->inWorld(); }));
    EXPECT_EQ(w.report.world.world_error.rfind("Map transfer failed: ", 0), 0u) << w.report.world.world_error;
    EXPECT_FALSE(w.frontEnd.characterScreenActive);
    EXPECT_EQ(w.frontEnd.characterBox, kBoxClientMessage);
    EXPECT_FALSE(w.frontEnd.exitAfterMessage);
    EXPECT_EQ(w.scenes.loginScenes, 1);
    EXPECT_EQ(w.flow->worldState(), nullptr);
    EXPECT_EQ(w.eventCount("world-ready"), 1u);
}

TEST(WorldEntryFlow, AMissingMapAtEntryShowsTheMessageAndStaysOnTheCharacterScreen)
{
    World w(RealmConfig(), DataWithMaps({4}));
    Start(w);
    ASSERT_TRUE(w.pump([&] { return !w.flow->loading(); }));
    EXPECT_FALSE(w.flow->inWorld());
    EXPECT_EQ(w.report.world.world_error, "Original map asset missing: world\\1.wld");
    EXPECT_EQ(w.frontEnd.characterBox, kBoxClientMessage);
    EXPECT_TRUE(w.frontEnd.exitAfterMessage);
    EXPECT_TRUE(w.frontEnd.characterScreenActive);
    EXPECT_TRUE(w.scenes.installed.empty());
}

TEST(WorldEntryFlow, TheWorkersEndLeadsToTheLoginScreenOrOutOfTheGame)
{
    // The world service closes after world ready: the login screen and the failure.
    realm::TestRealmConfig closing = RealmConfig();
    closing.faults = {{realm::FaultStage::World, realm::FaultAction::Close}};
    World w(closing, DataWithMaps({1}));
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.report.world.world_entered && !w.flow->inWorld(); }));
    EXPECT_FALSE(w.report.world.world_error.empty());
    EXPECT_FALSE(w.frontEnd.characterScreenActive);
    EXPECT_FALSE(w.frontEnd.characterSession);
    EXPECT_EQ(w.scenes.loginScenes, 1);
    EXPECT_EQ(w.flow->worldState(), nullptr);
    EXPECT_TRUE(w.host.quits.empty());

    // Leaving the game: the reply ends the session and the client quits a second later.
    World leave(RealmConfig(), DataWithMaps({1}));
    Start(leave);
    ASSERT_TRUE(leave.pump([&] { return leave.flow->inWorld(); }));
    leave.flow->setOptionsShown(true);
    leave.flow->requestLeave(8);
    ASSERT_TRUE(leave.pump([&] { return !leave.host.quits.empty(); }));
    EXPECT_EQ(leave.host.quits[0], "fade after reply 0x010D (leave game)");
    EXPECT_EQ(leave.eventCount("leave"), 1u);
    EXPECT_TRUE(leave.report.world.world_error.empty()) << leave.report.world.world_error;
}

TEST(WorldEntryFlow, AnEntryTimeOutGivesTheCharacterScreenItsSessionBack)
{
    realm::TestRealmConfig config = RealmConfig();
    config.faults = {{realm::FaultStage::Enter, realm::FaultAction::Silence}};
    World w(config, DataWithMaps({1}), false, 300);
    Start(w);
    ASSERT_TRUE(w.pump([&] { return !w.flow->loading(); }));
    EXPECT_FALSE(w.flow->inWorld());
    EXPECT_FALSE(w.flow->loadingShown());
    EXPECT_TRUE(w.frontEnd.characterSession);
    EXPECT_TRUE(w.frontEnd.characterScreenActive);
    EXPECT_EQ(w.report.login.network_error, "Login network operation timed out");
    // Once the notice is closed the character can be entered again on the same connection.
    w.frontEnd.ApplyDialogResult(kActionBoxOk);
    EXPECT_EQ(w.frontEnd.characterBox, kBoxNone);
    EXPECT_TRUE(w.frontEnd.IsLoginActionAvailable(kActionStart));
}

TEST(WorldEntryFlow, AQuitDuringTheLoadDropsTheFinishedLoad)
{
    World w(RealmConfig(), DataWithMaps({1}));
    Start(w);
    w.host.quits.push_back("window closed");
    ASSERT_TRUE(w.pump([&] { return !w.flow->loading(); }));
    EXPECT_FALSE(w.flow->inWorld());
    EXPECT_TRUE(w.scenes.installed.empty());
    EXPECT_FALSE(w.report.world.world_entered);
    EXPECT_EQ(w.eventCount("world-ready"), 0u);
}

TEST(WorldEntryFlow, StartWithoutAnOccupiedSlotOpensTheNoSelectionBox)
{
    World w(RealmConfig(), DataWithMaps({1}));
    w.frontEnd.selectedSlot = 0;
    w.flow->EnterWorld();
    EXPECT_EQ(w.frontEnd.characterBox, kBoxNoSelection);
    EXPECT_FALSE(w.flow->loading());
    EXPECT_TRUE(w.frontEnd.characterSession);
    // A second Start while a load runs does nothing.
    w.frontEnd.characterBox = kBoxNone;
    w.frontEnd.selectedSlot = 2;
    w.flow->EnterWorld();
    ASSERT_TRUE(w.flow->loading());
    w.flow->EnterWorld();
    EXPECT_EQ(w.eventCount("enter 101"), w.realm.waitForEvent("enter 101", 5000) ? 1u : 0u);
}

} // namespace
} // namespace native

namespace native
{
namespace
{

std::size_t MovementEvents(const World& w)
{
    const std::vector<std::string> all = w.realm.events();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [](const std::string& e) { return e.rfind("move ", 0) == 0; }));
}

TEST(WorldEntryFlow, WalkingSendsMovementAtItsIntervalAndAStallKeepsTheWorld)
{
    World w(RealmConfig(), DataWithMaps({1}));
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.flow->inWorld(); }));
    ASSERT_TRUE(w.realm.waitForEvent("world-ready", 5000));
    const std::size_t before = MovementEvents(w);
    const float startZ = w.flow->position()[2];

    // One second of W on the flow's clock, each frame's record sent before the next frame.
    const auto frameAndDrain = [&]
    {
        w.host.clock += 50'000'000;
        w.flow->update();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end)
        {
            std::lock_guard lock(w.flow->worldState()->mutex);
            if (w.flow->worldState()->movementQueue.empty())
            {
                break;
            }
        }
    };
    // The window procedure's key route, as the keyboard sends it.
    InputArgs press;
    press.virtualKey = kKeyW;
    press.flag = true;
    ASSERT_TRUE(WorldFrameInput(*w.flow, InputCall::applyMovementKey, press, 800, 600));
    for (int i = 0; i < 20; ++i)
    {
        frameAndDrain();
    }
    const float walked = startZ - w.flow->position()[2];
    EXPECT_NEAR(walked, 5.0f, 0.01f);

    // A two-second stall: the frame is limited to 0.1 s, the world stays.
    w.host.clock += 2'000'000'000;
    w.flow->update();
    EXPECT_TRUE(w.flow->inWorld());
    EXPECT_TRUE(w.report.world.world_error.empty()) << w.report.world.world_error;
    EXPECT_NEAR(startZ - w.flow->position()[2], walked + 0.5f, 0.01f);

    press.flag = false;
    WorldFrameInput(*w.flow, InputCall::applyMovementKey, press, 800, 600);
    frameAndDrain();
    // At 50, 300, 550, 800 ms and after the stall, then the stop.
    ASSERT_TRUE(w.pump([&] { return MovementEvents(w) >= before + 6; }));
    EXPECT_EQ(MovementEvents(w), before + 6);
    EXPECT_TRUE(w.flow->inWorld());
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// A potion of the realm's bag is drunk; its group cools two seconds on the world clock, during
// which a second use sends nothing, and the sealed elixir (same group) comes back refused.
TEST(WorldEntryFlow, APotionUseCoolsItsGroupAndTheRealmsRefusalIsShown)
{
    auto files = fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\1.wld");
    ItemDefinitionMap items;
    for (const std::uint16_t key : {0x1901, 0x1902})
    {
        ItemDefinition& potion = items[key];
        potion.nameText = key == 0x1901 ? "Potion" : "Elixir";
        potion.fieldAD = 1;
        potion.rawRecord.assign(134, 0);
        potion.rawRecord[50] = 50; // restores 50 hit points
        potion.rawRecord[117] = 11; // cooldown group 11: 2000 ms
    }
    files[u"Item\\item.KData"] = fixtures::WriteItemDefinitionFile(items, 1);
    realm::TestRealmConfig config = RealmConfig();
    config.worldInventory = true;
    World w(config, test::MakeGameData(std::move(files)));
    Start(w);
    ASSERT_TRUE(w.pump([&] { return w.flow->inWorld(); }));
    WorldState& state = *w.flow->worldState();
    const auto potions = [&]
    {
        std::lock_guard lock(state.mutex);
        return state.inventory.initialized ? state.inventory.at(1, 0).count : 0;
    };
    ASSERT_TRUE(w.pump([&] { return potions() == 5; }));
    w.flow->items().useItem(MakeInventoryAddress(1, 0));
    ASSERT_TRUE(w.pump([&] { return potions() == 4; })) << ::testing::PrintToString(w.realm.events());
    EXPECT_GT(w.flow->items().itemUse().state.groupRemaining[10], 1000u);
    EXPECT_EQ(w.flow->items().itemCooldowns()[24].total, 2000u);
    // Still cooling: refused here, nothing goes out.
    w.flow->items().useItem(MakeInventoryAddress(1, 0));
    ASSERT_TRUE(w.pump([&] { return w.flow->items().itemUse().state.groupRemaining[10] == 0; }));
    EXPECT_EQ(w.eventCount("item-use 1 0"), 1u);
    w.flow->items().useItem(MakeInventoryAddress(1, 0));
    ASSERT_TRUE(w.pump([&] { return potions() == 3; })) << ::testing::PrintToString(w.realm.events());
    EXPECT_EQ(w.eventCount("item-use 1 0"), 2u);
    // The elixir: the realm refuses it and the line says so on the refusal channel (after the
    // potion's result line on channel 19).
    const auto lastChannel = [&]
    {
        const auto& lines = w.flow->chat().log.systemLines();
        return lines.empty() ? -1 : static_cast<int>(lines.back().channel);
    };
    ASSERT_TRUE(w.pump([&] { return w.flow->items().itemUse().state.groupRemaining[10] == 0; }));
    EXPECT_EQ(lastChannel(), 19);
    w.flow->items().useItem(MakeInventoryAddress(1, 5));
    ASSERT_TRUE(w.pump([&] { return lastChannel() == 31; }));
    EXPECT_EQ(w.eventCount("item-use 1 5"), 1u);
    EXPECT_FALSE(w.flow->items().itemUse().pending);
}

} // namespace
} // namespace native
