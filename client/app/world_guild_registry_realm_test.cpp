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

    testing::RealmWorld world(realm, testing::DemoTablesFlowConfig());
    WorldEntryFlow& flow = world.flow;
    const auto pump = [&world](auto&& condition) { return world.pump(condition); };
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
