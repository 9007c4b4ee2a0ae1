#pragma once
// What a world-entry test gives its flow when it drives the flow itself: a window that is always
// there and quiet (no quit, no notices), on a clock the test moves; a scene host that installs
// nothing; the flow's set-up on the fixture writers' field map; the sign-in that leaves a
// test realm's account on its character screen; and all of it together against a realm.

#include "client/app/scene_host.h"
#include "client/app/world_entry_flow.h"
#include "client/features/chat/chat_log.h"
#include "client/ui/front_end_flow.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/world_state.h"
#include "tools/fixtures/demo_tables.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/world_writers.h"
#include "tools/realm/test_realm.h"

#include <stdexcept>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace native::testing
{

class QuietFrontEndHost final : public FrontEndHost
{
  public:
    std::int64_t clock = 1'000'000'000;
    bool captured = false; // the main window holds the mouse capture

    bool setWindowTitle(std::u16string_view) override { return true; }
    void focusMainWindow() override {}
    void releaseWindowCapture() override { captured = false; }
    void takeWindowCapture() override { captured = true; }
    void requestQuit(const char*) override {}
    bool quitRequested() const override { return false; }
    bool windowMinimised() const override { return false; }
    bool sessionDisconnected() const override { return false; }
    void showNoticeBox(std::u16string_view, std::u16string_view, std::uint32_t) override {}
    std::filesystem::path playerSettingsFolder() override { return {}; }
    void setAuthorityLevel(std::uint8_t) override {}
    std::int64_t now() override { return clock; }
    bool splashRunning() const override { return false; }
    std::int32_t viewportWidth() const override { return 1024; }
    std::int32_t viewportHeight() const override { return 768; }
};

class NullSceneHost final : public SceneHost
{
  public:
    // Refuses what the renderer refuses to be built for.
    void installScene(WorldScene& scene, const CharacterSelectScene*, std::size_t) override
    {
        if (scene.world && !scene.statusHud)
            throw std::runtime_error("World scene lacks the original status HUD assets");
    }
    void showLoginScene() override {}
    void drainGpuQueue() override {}
    void loadLoadingImage(const TextureImage&) override {}
};

// The flow on the fixture writers' field map as map 1, with slot 2's stand-in character, no
// drawing, a player's authority and an empty character-screen background.
inline WorldEntryFlowConfig FieldMapFlowConfig()
{
    WorldEntryFlowConfig flowConfig;
    std::map<std::u16string, std::vector<std::uint8_t>> files;
    for (auto& [name, bytes] : fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\1.wld"))
        files[name] = std::move(bytes);
    flowConfig.gameData = test::MakeGameData(std::move(files));
    flowConfig.characterModels = []
    {
        CharacterModelSet models;
        models.slots[2].holdsCharacter = true;
        return std::optional<CharacterModelSet>(std::move(models));
    };
    flowConfig.renderFrame = [] {};
    flowConfig.authorityLevel = [] { return std::uint8_t{0}; };
    flowConfig.loadBackground = [](std::u16string_view, const CharacterRoster&, const LoginSession&)
    { return std::make_shared<CharacterSelectBackground>(); };
    return flowConfig;
}

// How long one step against the realm may take: a busy machine now and then stalls every
// program for several seconds (a greeting or an admission reply waited 5 s for the realm's thread),
// so each step has the harness's whole bound, as `pump` does.
inline constexpr std::uint32_t kRealmStepMs = 30000;

// Signs alice ("wonder") in at the realm, chooses server 1 and reads the roster: the session of
// the character screen.
inline LoginSession SignInToCharacterScreen(const realm::TestRealm& realm)
{
    LoginSession login = CreateLoginSession(realm.address(), realm.port(), kRealmStepMs,
                                            AdmissionSetting::SessionTicket, {realm.modulusDigest()});
    login.login(MakeLoginCredentials(u"alice", u"wonder"), kRealmStepMs);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRealmStepMs);
    while (!login.pollServerList() && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::yield();
    }
    login.selectServer(1, kRealmStepMs);
    LoginSession session = login.handOffToCharacterService(realm.characterPort(), kRealmStepMs);
    session.awaitAdmission(kRealmStepMs);
    session.readRoster(kRealmStepMs);
    return session;
}

// The field map with the demo's tables beside it (items, NPCs, skills, messages); the field
// map is written again under each of `moreWorlds` (the gambling house's strip, say).
inline WorldEntryFlowConfig DemoTablesFlowConfig(std::initializer_list<const char16_t*> moreWorlds = {})
{
    WorldEntryFlowConfig flowConfig = FieldMapFlowConfig();
    std::map<std::u16string, std::vector<std::uint8_t>> files;
    for (auto& [name, bytes] : fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\1.wld"))
        files[name] = std::move(bytes);
    for (const char16_t* path : moreWorlds)
        for (auto& [name, bytes] : fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), path))
            files[name] = std::move(bytes);
    for (auto& [name, bytes] : fixtures::DemoTableFiles())
        files[name] = std::move(bytes);
    flowConfig.gameData = test::MakeGameData(std::move(files));
    return flowConfig;
}

// Whether a system or chat line of the world's chat log holds `text`.
inline bool ChatLogHolds(const WorldEntryFlow& flow, std::string_view text)
{
    for (const auto* lines : {&flow.chat().log.systemLines(), &flow.chat().log.chatLines()})
        for (const ChatLine& line : *lines)
            if (line.text.find(text) != std::string::npos)
                return true;
    return false;
}

// A realm with one account (alice) on one server with one character (Aria), answering the
// world's leave; the test switches its scenes on.
inline realm::TestRealmConfig OneCharacterRealmConfig()
{
    realm::TestRealmConfig config;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    config.worldLeaveReplies = true;
    return config;
}

// A world-entry flow on the realm's character screen, its hosts beside it: `pump` runs frames
// (20 ms of the host's clock each) until a condition holds, false after 30 s or a world error;
// `enter` takes the character into the world with the announcement already seen; `locked` reads
// or changes the world state under its lock; `talkTo` opens an NPC's dialog.
struct RealmWorld
{
    RealmWorld(const realm::TestRealm& realm, WorldEntryFlowConfig config)
        : frontEnd(host, report, FrontEndConfig{}), flow(frontEnd, host, scenes, report, std::move(config))
    {
        LoginSession session = SignInToCharacterScreen(realm);
        const CharacterRoster roster = session.roster();
        frontEnd.ResumeCharacterScreen(std::make_shared<CharacterSelectBackground>(), std::move(session), roster);
    }

    template <typename Condition> bool pump(Condition&& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRealmStepMs);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end || !report.world.world_error.empty())
                return false;
            host.clock += 20'000'000;
            flow.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    template <typename Read> auto locked(Read&& read)
    {
        std::lock_guard lock(flow.worldState()->mutex);
        return read(*flow.worldState());
    }

    // In the world, with the NPC `npc` in view when one is named.
    bool enter(std::optional<std::uint32_t> npc = std::nullopt)
    {
        flow.EnterWorld();
        if (!pump([&] { return flow.inWorld(); }))
            return false;
        flow.quests().saveAnnouncementShown();
        return !npc || pump([&] {
            return locked([&](WorldState& s) { return s.nearbyEntities.find(kEntityNpc, *npc) != nullptr; });
        });
    }

    // Steps the character up to an NPC the realm placed (beyond talking reach of the spawn), puts
    // a notice the world opened at entry out of the way and starts talking: true when the NPC's
    // dialog is open.
    bool talkTo(std::uint32_t npc)
    {
        const std::optional<std::array<float, 3>> beside =
            locked([npc](WorldState& s) -> std::optional<std::array<float, 3>>
            {
                const NearbyEntity* entity = s.nearbyEntities.find(kEntityNpc, npc);
                if (entity == nullptr)
                    return std::nullopt;
                return std::array<float, 3>{entity->spawnX - 1.0f, entity->spawnY.value_or(0.0f), entity->spawnZ};
            });
        if (!beside)
            return false;
        flow.setPosition(*beside);
        if (frontEnd.characterBox != kBoxNone)
            frontEnd.ApplyDialogResult(kActionBoxOk);
        flow.trade().startNpcInteraction(npc);
        return flow.trade().dialogOpen();
    }

    QuietFrontEndHost host;
    RunReport report;
    FrontEnd frontEnd;
    NullSceneHost scenes;
    WorldEntryFlow flow;
};

} // namespace native::testing
