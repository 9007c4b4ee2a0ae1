// The drillmaster against the test realm: his dialog's service button asks for the Warrior
// Reward (0x0218) and the answer opens the window with the realm's step counts; a Warrior Reward
// step asked and confirmed (0x0219) is granted and raises the stat record, a Death Benefit step
// (0x021A) is refused with notice 5350. The croupier's opponent choice refuses a table the
// money does not reach (message 303), takes the realm's refusal of a table (message 9022) and
// starts the gambling house when the realm accepts one.

#include "client/app/world_entry_flow.h"
#include "client/features/shop/world_reward_desk.h"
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

// The character steps up to an NPC of the rewards scene, its dialog opens and its main button
// is pressed.
void PressMainButtonOf(testing::RealmWorld& world, std::uint32_t id)
{
    ASSERT_TRUE(world.talkTo(id));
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
    // The window is part of the NPC windows' area: a press there is theirs over any window below
    // (its right and bottom edges are its own, as its presses are).
    EXPECT_TRUE(flow.trade().npcWindowsCover(warrior.origin[0] + kWarriorRewardWidth,
                                             warrior.origin[1] + kWarriorRewardHeight));
    EXPECT_FALSE(flow.trade().npcWindowsCover(warrior.origin[0] + kWarriorRewardWidth + 1, warrior.origin[1]));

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

TEST_F(WorldWarriorRewardRealm, TheOpponentChoiceRefusesTooLittleMoneyAndStartsOnAcceptance)
{
    const auto pump = [this](auto&& condition) { return world.pump(condition); };
    const auto locked = [this](auto&& read) { return world.locked(read); };
    ASSERT_TRUE(world.enter(realm::kRealmCroupierId));
    // The realm's gold (100,000) and the table stakes (100 .. 3,000) have come.
    OpponentChoiceWindow& choice = flow.rewards().opponents();
    ASSERT_TRUE(pump([&] {
        return locked([](WorldState& s) { return s.ownStatus.money == 100000; }) && choice.stakes[6] == 3000;
    }));
    PressMainButtonOf(world, realm::kRealmCroupierId);
    ASSERT_TRUE(choice.open());
    EXPECT_TRUE(flow.trade().npcWindowsCover(choice.origin[0], choice.origin[1] + kOpponentChoiceHeight));
    EXPECT_FALSE(flow.trade().npcWindowsCover(choice.origin[0], choice.origin[1] + kOpponentChoiceHeight + 1));
    const auto press = [&](std::int32_t rx, std::int32_t ry)
    {
        const std::int32_t x = choice.origin[0] + rx, y = choice.origin[1] + ry;
        EXPECT_TRUE(flow.trade().npcWindowsMouseDown(x, y));
        EXPECT_TRUE(flow.trade().npcWindowsMouseUp(x, y));
    };
    const auto table = [&](std::int32_t k) { press(278 + 80, 101 + 25 * k + 7); };
    const auto move = [&] { press(293 + 30, 323 + 12); };
    const std::string tooLittle = FindMessageText(world.frontEnd.messages(), 303);
    const std::string taken = FindMessageText(world.frontEnd.messages(), 9022);

    // With 1,200 gold the 1,500 table is refused at once: nothing chosen, nothing sent.
    locked([](WorldState& s) { s.ownStatus.money = 1200; return true; });
    table(4);
    ASSERT_TRUE(pump([&] { return testing::ChatLogHolds(flow, tooLittle); }));
    EXPECT_EQ(choice.chosen, -1);
    EXPECT_FALSE(server.waitForEvent("gambling-join 4", 200));

    // The realm refuses the 2,000 table: the answer says so and Move can be pressed again.
    locked([](WorldState& s) { s.ownStatus.money = 100000; return true; });
    table(5);
    ASSERT_EQ(choice.chosen, 5);
    move();
    EXPECT_TRUE(server.waitForEvent("gambling-join 5", 5000));
    ASSERT_TRUE(pump([&] { return testing::ChatLogHolds(flow, taken); }));
    EXPECT_TRUE(choice.moveEnabled);
    EXPECT_FALSE(flow.gamblingHouseRunning());

    // The 1,000 table is accepted: the gambling house starts with its stake.
    table(3);
    move();
    EXPECT_TRUE(server.waitForEvent("gambling-join 3", 5000));
    ASSERT_TRUE(pump([&] { return flow.gamblingHouseRunning(); }));
    EXPECT_FALSE(flow.trade().dialogOpen());
}

} // namespace
} // namespace native
