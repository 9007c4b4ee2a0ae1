// The guild registry against the test realm: the registrar's dialog opens the registry with the
// realm's guilds listed, a member's leave asks first and goes out once answered, and the close
// button ends the interaction.

#include "client/app/world_entry_flow.h"
#include "client/app/world_test_hosts.h"
#include "client/foundation/run_report.h"
#include "client/ui/front_end_flow.h"
#include "client/world/world_state.h"
#include "tools/fixtures/demo_tables.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace native
{
namespace
{

TEST(WorldGuildRegistryRealm, TheRegistrarsRegistryAsksBeforeAMemberLeaves)
{
    realm::TestRealmConfig config;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    config.worldLeaveReplies = true;
    config.worldGuildScene = true;
    config.worldGuildInvitation = false;
    config.worldGuildRegistrar = true;
    realm::TestRealm realm(config);

    testing::QuietFrontEndHost host;
    RunReport report;
    FrontEnd frontEnd(host, report, FrontEndConfig{});
    testing::NullSceneHost scenes;
    WorldEntryFlowConfig flowConfig = testing::FieldMapFlowConfig();
    {
        std::map<std::u16string, std::vector<std::uint8_t>> files;
        for (auto& [name, bytes] : fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\1.wld"))
            files[name] = std::move(bytes);
        for (auto& [name, bytes] : fixtures::DemoTableFiles())
            files[name] = std::move(bytes);
        flowConfig.gameData = test::MakeGameData(std::move(files));
    }
    WorldEntryFlow flow(frontEnd, host, scenes, report, std::move(flowConfig));
    LoginSession session = testing::SignInToCharacterScreen(realm);
    const CharacterRoster roster = session.roster();
    frontEnd.ResumeCharacterScreen(std::make_shared<CharacterSelectBackground>(), std::move(session), roster);

    const auto pump = [&](auto&& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end || !report.world.world_error.empty())
                return false;
            host.clock += 20'000'000;
            flow.update();
            std::this_thread::yield();
        }
        return true;
    };
    flow.EnterWorld();
    ASSERT_TRUE(pump([&] { return flow.inWorld(); }));
    ASSERT_TRUE(pump([&] { return flow.guild().model.ownRank == 1 && flow.guild().model.profiles.size() == 2; }));
    ASSERT_TRUE(pump(
        [&]
        {
            std::lock_guard lock(flow.worldState()->mutex);
            return flow.worldState()->nearbyEntities.entities.count({kEntityNpc, 8110}) == 1;
        }));
    flow.quests().saveAnnouncementShown();

    flow.trade().startNpcInteraction(8110);
    ASSERT_TRUE(flow.trade().dialogOpen());
    flow.trade().runNpcDialogButton(2);
    ASSERT_TRUE(flow.quests().guildRegistryActive());
    QuestWindowsView view = flow.quests().view(0, 0);
    ASSERT_EQ(view.panels.size(), 1u);
    ASSERT_EQ(view.panels[0].name, "guild registry");
    // The two guilds of the realm are listed; the master may not found another one.
    const std::int32_t ox = view.panels[0].x, oy = view.panels[0].y;
    std::size_t rows = 0;
    for (const QuestPanelText& text : view.panels[0].texts)
        rows += text.x == 305 && (text.text == u"Dawnguard" || text.text == u"Emberhold") ? 1 : 0;
    EXPECT_EQ(rows, 2u);
    flow.quests().mouseDown(ox + 30, oy + 292);
    flow.quests().mouseUp(ox + 30, oy + 292);
    EXPECT_EQ(flow.quests().guildRegistryMode(), 0);

    // Leave: the question first, then 0x0D09.
    flow.quests().mouseDown(ox + 145, oy + 330);
    flow.quests().mouseUp(ox + 145, oy + 330);
    ASSERT_EQ(flow.quests().guildRegistryMode(), 2);
    flow.trade().answerYesNoPrompt(kPromptGuildRegistry, true);
    EXPECT_EQ(flow.quests().guildRegistryMode(), 0);
    ASSERT_TRUE(pump([&] { return realm.waitForEvent("guild-leave", 0); }));

    // The close button ends the interaction and the registry with it.
    flow.quests().mouseDown(ox + 560, oy + 16);
    flow.quests().mouseUp(ox + 560, oy + 16);
    EXPECT_FALSE(flow.quests().guildRegistryActive());
    EXPECT_FALSE(flow.trade().dialogOpen());
}

} // namespace
} // namespace native
