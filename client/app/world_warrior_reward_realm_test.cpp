// The drillmaster against the test realm: his dialog's service button asks for the Warrior
// Reward (0x0218) and the answer opens the window with the realm's step counts; a Warrior Reward
// step asked and confirmed (0x0219) is granted and raises the stat record, a Death Benefit step
// (0x021A) is refused with notice 5350.

#include "client/app/world_entry_flow.h"
#include "client/app/world_reward_desk.h"
#include "client/app/world_test_hosts.h"
#include "client/features/chat/chat_log.h"
#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/ui/front_end_flow.h"
#include "client/world/world_state.h"
#include "tools/realm/realm_rewards_scene.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>


namespace native
{
namespace
{

// The character steps up to an NPC of the rewards scene (they stand beyond talking reach of the
// spawn), a notice the world may have opened at entry goes out of the way, and the NPC's dialog
// opens and its main button is pressed.
void PressMainButtonOf(testing::RealmWorld& world, std::uint32_t id)
{
    const std::array<float, 3> beside = world.locked([id](WorldState& s)
    {
        const NearbyEntity* npc = s.nearbyEntities.find(kEntityNpc, id);
        return std::array<float, 3>{npc->spawnX - 1.0f, npc->spawnY.value_or(0.0f), npc->spawnZ};
    });
    world.flow.setPosition(beside);
    if (world.frontEnd.characterBox != kBoxNone)
        world.frontEnd.ApplyDialogResult(kActionBoxOk);
    world.flow.trade().startNpcInteraction(id);
    ASSERT_TRUE(world.flow.trade().dialogOpen());
    world.flow.trade().runNpcDialogButton(2);
}

// The realm's rewards scene (the drillmaster and the croupier by the spawn) and the flow on its
// character screen.
class WorldWarriorRewardRealm : public ::testing::Test
{
  protected:
    static realm::TestRealmConfig Config()
    {
        realm::TestRealmConfig config = testing::OneCharacterRealmConfig();
        config.worldGambling = true;
        return config;
    }

    realm::TestRealm server{Config()};
    testing::RealmWorld world{server, testing::DemoTablesFlowConfig()};
    WorldEntryFlow& flow = world.flow;
};

TEST_F(WorldWarriorRewardRealm, TheWindowOpensWithItsCountsGrantsAStepAndRefusesOne)
{
    const auto pump = [this](auto&& condition) { return world.pump(condition); };
    const auto locked = [this](auto&& read) { return world.locked(read); };
    ASSERT_TRUE(world.enter(realm::kRealmDrillmasterId));
    // The character's standing as the status frames would give it: a tier, level 40, 60 kills
    // and 5 deaths (the realm's own character is a beginner).
    locked([](WorldState& s)
    {
        s.ownStatus.level = 40;
        s.ownStatus.identity = 2;
        s.ownStatus.extraValues[0] = 60;
        s.ownStatus.extraValues[1] = 5;
        s.ownStatus.freeStatPoints = 10;
        return true;
    });

    WarriorRewardWindow& warrior = flow.rewards().warriorReward();
    PressMainButtonOf(world, realm::kRealmDrillmasterId);
    EXPECT_TRUE(server.waitForEvent("warrior-reward", 5000));
    ASSERT_TRUE(pump([&] { return warrior.open(); }));
    EXPECT_EQ(warrior.stepCounts, (std::array<std::int32_t, 2>{2, 1}));
    EXPECT_TRUE(warrior.stepAvailable[0]); // 60 kills reach the third step's 50
    EXPECT_TRUE(warrior.stepAvailable[1]);

    const auto press = [&](std::int32_t rx, std::int32_t ry)
    {
        const std::int32_t x = warrior.origin[0] + rx, y = warrior.origin[1] + ry;
        EXPECT_TRUE(flow.trade().npcWindowsMouseDown(x, y));
        EXPECT_TRUE(flow.trade().npcWindowsMouseUp(x, y));
    };
    // Warrior Reward asks first; yes sends the step, which the realm grants (5 points).
    press(311 + 60, 151 + 12);
    ASSERT_TRUE(flow.servicePromptOpen());
    flow.answerServicePrompt(true);
    EXPECT_TRUE(server.waitForEvent("warrior-step 1", 5000));
    ASSERT_TRUE(pump([&] { return warrior.stepCounts[0] == 3; }));
    EXPECT_EQ(locked([](WorldState& s) { return s.ownStatus.freeStatPoints; }), 15u);

    // Death Benefit: asked, sent and refused with notice 5350; the window stays.
    press(311 + 60, 362 + 12);
    ASSERT_TRUE(flow.servicePromptOpen());
    flow.answerServicePrompt(true);
    EXPECT_TRUE(server.waitForEvent("warrior-step 2", 5000));
    ASSERT_TRUE(pump([&] { return flow.servicePromptOpen(); }));
    EXPECT_EQ(WideToGameText(world.frontEnd.boxText), FindMessageText(world.frontEnd.messages(), 5350));
    EXPECT_EQ(warrior.stepCounts[1], 1);
    flow.answerServicePrompt(true);
    EXPECT_FALSE(flow.servicePromptOpen());
    EXPECT_TRUE(warrior.open());
}

} // namespace
} // namespace native
