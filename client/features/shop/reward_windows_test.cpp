/*
 * Drives the reward windows through a test host whose world state, bank and clock the tests set by
 * hand, and checks the wheel and reveal rules directly as plain functions and a queue. A typical
 * window test puts a server answer into host.state or host.bank, calls update() so the windows
 * take it in, then reads a freshly built view or the packets sent. Clicks are window-relative
 * points added to the corner that view reports. host.sent() hands over the packets since its
 * previous call, so each count covers only the steps in between. Timed rules are reached by adding
 * milliseconds to host.now.
 */
#include "client/features/shop/reward_windows.h"

#include "client/features/shop/reward_wiring.h"
#include "client/features/shop/shop_test_host.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace native
{
namespace
{

using shop_test::TestHost;

TEST(RewardWheel, AnglesRestUnderThePointerAndEaseOutOverSixTurns)
{
    // The rest angle is 360 minus the segment's middle: a single segment spans the whole circle,
    // so its middle is at 180. No segments must give 0 rather than divide by zero, and a segment
    // past the end wraps, so 10 of 8 lands like 2.
    EXPECT_FLOAT_EQ(WheelRestAngle(0, 1), 180.0f);
    EXPECT_FLOAT_EQ(WheelRestAngle(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(WheelRestAngle(2, 8), 360.0f - 2.5f * 45.0f);
    EXPECT_FLOAT_EQ(WheelRestAngle(10, 8), WheelRestAngle(2, 8));

    // A spin lasts 5200 ms. At its start it can't be skipped; 1200 ms in, it can.
    const WheelSpin start = WheelSpinAngle(2, 8, 0, false);
    EXPECT_FLOAT_EQ(start.angle, 0.0f);
    EXPECT_FALSE(start.canSkip);
    EXPECT_FALSE(start.finished);
    EXPECT_TRUE(WheelSpinAngle(2, 8, 1200, false).canSkip);
    // Half the time gives 1 - 0.5^3 = 0.875 of the way. The way is the rest angle 247.5 plus six
    // turns of 360, so 2407.5 degrees; 0.875 of that is 2106.5625, or 306.5625 after taking off
    // whole turns.
    const WheelSpin half = WheelSpinAngle(2, 8, 2600, false);
    EXPECT_NEAR(half.angle, std::fmod(0.875f * (WheelRestAngle(2, 8) + 2160.0f), 360.0f), 1e-3);
    const WheelSpin end = WheelSpinAngle(2, 8, 5200, false);
    EXPECT_TRUE(end.finished);
    EXPECT_FLOAT_EQ(end.angle, WheelRestAngle(2, 8));
    // With animations off the wheel stands at its rest angle from the first frame, yet finished
    // stays false for a short while, so code waiting for the end must still wait; by 500 ms it is
    // over.
    const WheelSpin instant = WheelSpinAngle(2, 8, 10, true);
    EXPECT_TRUE(instant.canSkip);
    EXPECT_FALSE(instant.finished);
    EXPECT_FLOAT_EQ(instant.angle, WheelRestAngle(2, 8));
    EXPECT_TRUE(WheelSpinAngle(2, 8, 500, true).finished);
}

TEST(RewardReveal, QueueRulesAndCardTurns)
{
    RewardRevealQueue queue;
    EXPECT_FALSE(queue.push({5, {}})) << "no items";
    // With nothing showing, a pushed entry goes straight on show instead of into the pending list.
    // An id is refused if it is showing, pending or recently opened, so a prize the server lists
    // twice appears once.
    EXPECT_TRUE(queue.push({5, {{1, 1, 1, 0}, {1, 2, 1, 2}}}));
    EXPECT_TRUE(queue.showing());
    EXPECT_FALSE(queue.push({5, {{1, 1, 1, 0}}})) << "the id showing";
    EXPECT_TRUE(queue.push({6, std::vector<RewardItem>(9, {1, 1, 1, 0})}));
    EXPECT_FALSE(queue.push({6, {{1, 1, 1, 0}}})) << "the id pending";
    EXPECT_TRUE(queue.push({0, {{1, 1, 1, 0}}}));
    EXPECT_TRUE(queue.push({0, {{1, 1, 1, 0}}})) << "deliveries have no id to repeat";

    EXPECT_FALSE(queue.cardReveal(0, 1000, false).revealed);
    queue.revealCard(0, 1000);
    queue.revealCard(0, 5000); // a turned card stays as it was
    // The entry showing has two cards, so index 9 is out of range and must be ignored.
    queue.revealCard(9, 1000);
    // The turn takes 250 ms and counts from one millisecond after the press: turned at 1000 and
    // read at 1125, it has run 124 ms, not 125.
    EXPECT_FLOAT_EQ(queue.cardReveal(0, 1125, false).progress, 124.0f / 250.0f);
    EXPECT_FALSE(queue.allRevealed());
    queue.revealAll(2000);
    EXPECT_TRUE(queue.allRevealed());
    EXPECT_FLOAT_EQ(queue.cardReveal(1, 2001, false).progress, 0.0f);
    EXPECT_FLOAT_EQ(queue.cardReveal(1, 2001, true).progress, 1.0f);
    EXPECT_FLOAT_EQ(queue.cardReveal(1, 2701, false).progress, 1.0f);

    // openCurrent returns the id of the entry it closes and brings up the next pending one. The
    // order here is 5, 6, then the two deliveries, whose id is 0; after the last, nothing shows.
    EXPECT_EQ(queue.openCurrent(), 5u);
    EXPECT_EQ(queue.current().items.size(), 8u) << "cards beyond the eighth are cut";
    EXPECT_FALSE(queue.push({5, {{1, 1, 1, 0}}})) << "opened earlier";
    EXPECT_EQ(queue.openCurrent(), 6u);
    EXPECT_EQ(queue.openCurrent(), 0u);
    EXPECT_EQ(queue.openCurrent(), 0u);
    EXPECT_FALSE(queue.showing());

    // Sixteen ids are pushed into an empty queue: the first goes on show and 15 wait. Id 200 fills
    // the sixteenth pending place, so 201 is refused.
    for (std::uint32_t id = 100; id < 116; ++id)
        queue.push({id, {{1, 1, 1, 0}}});
    EXPECT_EQ(queue.pendingCount(), 15u);
    queue.push({200, {{1, 1, 1, 0}}});
    EXPECT_FALSE(queue.push({201, {{1, 1, 1, 0}}})) << "16 pending";
}

// The button is 140 wide and centred, so at width 340 it starts at 170 - 70 = 100. The fifth card
// begins a second row under the first; that row adds 210 to the height (346 to 556) and moves the
// button down by the same 210 (302 to 512).
TEST(RewardReveal, GeometryForOneFiveAndNineCards)
{
    const RevealGeometry one = RewardRevealGeometry(1);
    EXPECT_EQ(one.width, 340);
    EXPECT_EQ(one.height, 346);
    EXPECT_EQ(one.cardX(0), 96);
    EXPECT_EQ(one.buttonX, 100);
    EXPECT_EQ(one.buttonY, 302);
    const RevealGeometry five = RewardRevealGeometry(5);
    EXPECT_EQ(five.width, 682);
    EXPECT_EQ(five.height, 556);
    EXPECT_EQ(five.cardY(4), 280);
    EXPECT_EQ(five.cardX(4), five.cardX(0));
    EXPECT_EQ(five.buttonY, 512);
}

struct WheelFixture : ::testing::Test
{
    // Must stay declared before rewards, which keeps a reference to it: members are built in this
    // order and destroyed in reverse.
    TestHost host;
    ShopRewards rewards{host};

    // Places a wheel record with two spins in the world state, as if the server had answered. The
    // windows take it in at the next update(), so tests call that before clicking.
    void serverWheel(std::size_t segments, std::vector<WheelPrize> prizes = {})
    {
        WheelDefinition wheel;
        wheel.spins = 2;
        for (std::size_t i = 0; i < segments; ++i)
            wheel.segments.push_back({1, 1, 1, 0});
        wheel.unopenedPrizes = std::move(prizes);
        host.state->rewardRecord = wheel;
    }
    // The view is built first because the click needs the window's current corner. A failed ASSERT
    // here ends only this helper, not the test that called it.
    void clickSpin()
    {
        const LootWheelView view = rewards.buildLootWheelView();
        ASSERT_TRUE(rewards.lootWheelMouseDown(view.x + 200, view.y + 450));
    }
};

TEST_F(WheelFixture, SpinLandsOnTheServersSegmentAndHandsThePrizeToTheReveal)
{
    // The feature bit has to be set before the window opens, or opening it sends no wheel request.
    host.state->serverFeatureMask = kLootWheelFeatureBit;
    rewards.toggleLootWheel();
    EXPECT_EQ(host.sent().at(0).opcode, kOpcodeWheelRequest);
    serverWheel(8, {{41, 1, {1, 1, 1, 0}}});
    rewards.update();
    EXPECT_TRUE(rewards.reveal.showing()) << "an unopened prize is shown";
    EXPECT_FALSE(rewards.buildLootWheelView().canSpin) << "no spin while a reveal shows";
    // Closing the popup through the queue itself sends no packet, so the spin request is the only
    // one counted below. It also clears the way for the spin, which is refused while a reveal
    // shows.
    rewards.reveal.revealAll(1);
    rewards.reveal.openCurrent();

    clickSpin();
    const std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, kOpcodeWheelSpin);
    const std::uint32_t nonce = rewards.lootWheel.nonce;
    EXPECT_NE(nonce, 0u);
    EXPECT_EQ(sent[0].payload, U32Payload(nonce));
    EXPECT_TRUE(rewards.buildLootWheelView().busy);

    // Flipping the lowest bit gives a number sure to differ from the random nonce. That prize must
    // still reach the reveal, but only the entry with the matching nonce may turn the wheel.
    host.state->rewardEntries.push_back({nonce ^ 1, 0, {50, 3, {1, 1, 1, 0}}, 1}); // another answer's prize
    host.state->rewardEntries.push_back({nonce, 0, {51, 5, {1, 1, 1, 2}}, 1});
    rewards.update();
    EXPECT_TRUE(rewards.lootWheel.spinning);
    EXPECT_EQ(rewards.lootWheel.spins, 1);
    // 2000 ms is past the 1200 ms skip point; the further 3200 ms complete the 5200 ms spin, and
    // the next update() lands it on segment 5, the one named in the answer.
    host.now += 2000;
    EXPECT_TRUE(rewards.buildLootWheelView().canSkip);
    host.now += 3200;
    rewards.update();
    EXPECT_FALSE(rewards.lootWheel.spinning);
    EXPECT_EQ(rewards.lootWheel.restSegment, 5);
    EXPECT_FLOAT_EQ(rewards.buildLootWheelView().angle, WheelRestAngle(5, 8));
    EXPECT_EQ(rewards.reveal.current().prizeId, 50u) << "the other answer's prize came first";
    rewards.reveal.revealAll(1);
    const RewardRevealView popup = rewards.buildRewardRevealView();
    // A one-card popup has its button at y 302, 28 high, so 310 at half the width hits it. The
    // press reports prize 50 to the server and brings up 51.
    ASSERT_TRUE(rewards.rewardRevealMouseDown(popup.x + popup.width / 2, popup.y + 310));
    EXPECT_EQ(host.sent().at(0).payload, U32Payload(50));
    EXPECT_EQ(rewards.reveal.current().prizeId, 51u);
}

TEST(RewardWindowsLink, ThePlayersReducedMotionTurnsTheRewardAnimationsOff)
{
    // The services below capture world and reduced by reference, so both are declared before the
    // link and outlive it.
    WorldState world(1, PlayerStatus{}, AuthoritativeInventory{});
    bool reduced = true;
    RewardLinkServices services;
    services.world = [&world] { return &world; };
    services.extent = [] { return std::pair<std::int32_t, std::int32_t>{1280, 720}; };
    services.cursor = [] { return std::pair<std::int32_t, std::int32_t>{0, 0}; };
    services.reducedMotion = [&reduced] { return reduced; };
    RewardWindowsLink link(std::move(services));
    link.rewards().reveal.push(WheelPrizeToRevealEntry({7, 0, {1, 1, 1, 0}}));
    EXPECT_TRUE(link.rewards().buildRewardRevealView().instant);
    // The setting is read anew for each view, so a change takes effect on a popup already showing.
    reduced = false;
    EXPECT_FALSE(link.rewards().buildRewardRevealView().instant);
}

TEST_F(WheelFixture, RefusalsAndSilenceSetTheStatus)
{
    rewards.toggleLootWheel();
    EXPECT_EQ(rewards.lootWheel.status, u"This server does not have the wheel yet.");
    EXPECT_TRUE(host.sent().empty());
    // The feature bit is still unset here; having the wheel record is enough for the spin button
    // to work.
    serverWheel(3);
    rewards.update();
    clickSpin();
    // The second value is the answer's code: 0 grants the prize, 3 means the gift bank is full. A
    // refusal also ends the wait, which is why the next clickSpin can send again.
    host.state->rewardEntries.push_back({rewards.lootWheel.nonce, 3, {}, 2});
    rewards.update();
    EXPECT_EQ(rewards.buildLootWheelView().status,
              u"Your gift bank is full. Take something out; your spin was not used.");
    clickSpin();
    // After 8001 ms without an answer the request is given up. The nonce goes back to 0, which
    // marks that no spin is awaited.
    host.now += 8001;
    rewards.update();
    EXPECT_EQ(rewards.lootWheel.nonce, 0u);
    EXPECT_EQ(rewards.lootWheel.status,
              u"The server did not answer. If a spin was used, its reward waits here next time.");
    // A spin closed mid-turn lands at once.
    host.sent();
    clickSpin();
    host.state->rewardEntries.push_back({rewards.lootWheel.nonce, 0, {60, 1, {1, 1, 1, 0}}, 0});
    rewards.update();
    // The clock isn't moved between the answer and this point, so it is the closing, not the
    // elapsed time, that ends the spin and shows prize 60.
    rewards.toggleLootWheel();
    rewards.update();
    EXPECT_FALSE(rewards.lootWheel.spinning);
    EXPECT_EQ(rewards.reveal.current().prizeId, 60u);
}

struct CenterFixture : ::testing::Test
{
    TestHost host;
    ShopRewards rewards{host};

    void SetUp() override
    {
        host.state->inventory.bagLevel = 0;
        rewards.toggleRewardCenter();
    }
    // Fills every second place (0, 2, 4 and so on), so a row's number differs from its slot and a
    // mix-up of the two would show.
    void fill(std::size_t cells)
    {
        for (std::size_t i = 0; i < cells; ++i)
            host.bank.places[i * 2] = {3, 3, 1};
    }
    bool click(std::int32_t rx, std::int32_t ry)
    {
        const RewardCenterView view = rewards.buildRewardCenterView();
        return rewards.rewardCenterMouseDown(view.x + rx, view.y + ry);
    }
    // Plays the server's reply to a withdrawal. The slot matters only on success; a refused item
    // stays in its place.
    void answer(std::uint8_t slot, bool success)
    {
        // The bank window empties the place it moved and tells the rewards.
        if (success)
            host.bank.places[slot] = {};
        rewards.applyRewardClaimReply(success);
    }
};

// The window manager moves the reward windows: each tells where it stands and which of its
// parts are bare; a press there is taken but moves nothing by itself.
TEST_F(CenterFixture, TheWindowsAreGrippedByTheirBarePartsAndMovedByTheirCorner)
{
    fill(2);
    rewards.toggleLootWheel();
    struct Case
    {
        RewardWindow window;
        std::int32_t x, y;
        bool grips;
        const char* what;
    };
    // Two filled places make two rows, 36 apart. The first row's button is hit at y 100, so 100 +
    // 72 = 172 lies just past the last row, on bare window.
    const Case cases[] = {
        {RewardWindow::RewardCenter, 200, 20, true, "the center's header"},
        {RewardWindow::RewardCenter, 360, 100, false, "a row's claim button"},
        {RewardWindow::RewardCenter, 360, 100 + 36 * 2, true, "below the last row"},
        {RewardWindow::RewardCenter, 20, 430, false, "the wheel button"},
        {RewardWindow::RewardCenter, 20, 390, false, "a page button"},
        {RewardWindow::LootWheel, 8, 8, true, "the wheel's corner"},
        {RewardWindow::LootWheel, 200, 450, false, "the spin button"},
        {RewardWindow::LootWheel, 330, 490, false, "the wheel's close button"},
        {RewardWindow::LootWheel, 420, 8, false, "outside the wheel"},
        {RewardWindow::WeaponSkins, 8, 8, false, "a closed window"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rewards.gripsAt(c.window, c.x, c.y), c.grips) << c.what;

    const RewardWindowPlace before = rewards.place(RewardWindow::RewardCenter);
    EXPECT_TRUE(click(200, 20));
    EXPECT_EQ(rewards.place(RewardWindow::RewardCenter).x, before.x);
    rewards.moveTo(RewardWindow::RewardCenter, 10, 20);
    const RewardWindowPlace moved = rewards.place(RewardWindow::RewardCenter);
    EXPECT_EQ(moved.x, 10);
    EXPECT_EQ(moved.y, 20);
    EXPECT_EQ(rewards.buildRewardCenterView().x, 10);
}

TEST_F(CenterFixture, PagesOfEightKeptWithinTheList)
{
    // 17 items make pages of 8, 8 and 1. Paging stops at both ends, so the third press of ">"
    // stays on page 2, whose single row is the 17th item, in slot 16 * 2 = 32.
    fill(17);
    RewardCenterView view = rewards.buildRewardCenterView();
    EXPECT_EQ(view.pageCount, 3);
    EXPECT_TRUE(click(20, 390)); // "<" on the first page
    EXPECT_EQ(rewards.buildRewardCenterView().page, 0);
    click(60, 390);
    click(60, 390);
    click(60, 390);
    view = rewards.buildRewardCenterView();
    EXPECT_EQ(view.page, 2);
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].slot, 32);
    EXPECT_EQ(view.rows[0].name, u"Unknown item");
    EXPECT_FALSE(click(440, 10));
}

TEST_F(CenterFixture, ClaimAllPacesItsRequestsOnTheAnswers)
{
    fill(3);
    click(250, 430);
    rewards.update();
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{0, 0, 0, 0, 0}));
    // However long the wait, no second claim goes out before the first is answered. The 600 ms
    // pause then counts from the answer, so this second doesn't shorten it.
    host.now += 1000;
    rewards.update();
    EXPECT_TRUE(host.sent().empty()) << "one claim in flight";
    answer(0, true);
    rewards.update();
    host.now += 599;
    rewards.update();
    EXPECT_TRUE(host.sent().empty()) << "600 ms after the answer";
    host.now += 1;
    rewards.update();
    sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload[0], 2);
    answer(2, true);
    rewards.update();
    host.now += 600;
    rewards.update();
    ASSERT_EQ(host.sent().size(), 1u);
    // Slot 4 was the last one waiting, so its answer ends the run, and a run that completes leaves
    // no status text.
    answer(4, true);
    rewards.update();
    EXPECT_FALSE(rewards.rewardCenter.claimRun.running());
    EXPECT_EQ(rewards.rewardCenter.status, u"");
}

TEST_F(CenterFixture, StopsAndTheirTexts)
{
    fill(2);
    click(250, 430);
    rewards.update();
    // While a run is going, the same button stops it instead of starting another.
    click(250, 430); // Stop
    rewards.update();
    EXPECT_EQ(rewards.rewardCenter.status, u"cancelled");

    // The cancelled run's request was never answered, and a new run is refused for up to 5000 ms
    // after it in case a late reply comes. The jump moves past that.
    host.now += 6000;
    click(360, 100); // Claim of row 0
    rewards.update();
    answer(0, false);
    rewards.update();
    EXPECT_EQ(rewards.rewardCenter.status, u"Your bags are full.");

    click(360, 100); // row 0 again; its cell is emptied before the claim goes out
    host.bank.places[0] = {};
    rewards.update();
    EXPECT_EQ(rewards.rewardCenter.status, u"Your bags are full.");

    // Refills slot 0; slot 2 is still filled from the start of the test. The claim then gets no
    // answer, and after 5000 ms the run stops by itself.
    fill(1);
    click(250, 430);
    rewards.update();
    host.now += 5000;
    rewards.update();
    EXPECT_EQ(rewards.rewardCenter.status, u"no reply from the server; the last result is unknown");
}

// The button opens the wheel rather than toggling it, so a second press must not close it. The
// skins button works beside it, and the last press closes the center.
TEST_F(CenterFixture, LootWheelButtonOpensTheWheelOnlyOnce)
{
    click(20, 430);
    EXPECT_TRUE(rewards.lootWheel.open);
    click(20, 430);
    EXPECT_TRUE(rewards.lootWheel.open);
    click(150, 430);
    EXPECT_TRUE(rewards.weaponSkins.open);
    click(360, 430);
    EXPECT_FALSE(rewards.rewardCenter.open);
}

TEST(WeaponSkins, SourcesOwnershipFiltersAndPreview)
{
    EXPECT_EQ(WeaponSkinSource(151, 245), u"Loot Wheel");
    EXPECT_EQ(WeaponSkinSource(151, 246), u"Item Mall");
    EXPECT_EQ(WeaponSkinSource(152, 3), u"Mob drops");

    TestHost host;
    ShopRewards rewards{host};
    rewards.toggleWeaponSkins();
    WeaponSkinsView view = rewards.buildWeaponSkinsView();
    EXPECT_EQ(view.total, 3);
    EXPECT_EQ(view.owned, 0);
    auto click = [&](std::int32_t rx, std::int32_t ry)
    {
        const WeaponSkinsView v = rewards.buildWeaponSkinsView();
        rewards.weaponSkinsMouseDown(v.x + rx, v.y + ry);
    };
    // The filter tabs start at x 14 and are 98 apart, so tab n is hit at 14 + 98 * n + 5: Owned is
    // 1, Item Mall is 4. An empty list still counts as one page.
    click(14 + 98 + 5, 60); // Owned
    view = rewards.buildWeaponSkinsView();
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.pageCount, 1);

    InventoryItem worn;
    worn.type = 151;
    worn.typeId = 245;
    worn.occupied = true;
    // A skin counts as owned when it is worn, not only when it lies in a bag.
    host.state->inventory.at(0, 3) = worn; // equipped
    view = rewards.buildWeaponSkinsView();
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].name, u"Wheel Blade");
    EXPECT_TRUE(view.rows[0].owned);

    // The Owned filter is still on, so the first row is the worn skin 151/245. Without the
    // server's feature bit the press sends nothing.
    click(430, 100); // Preview without the server's support
    EXPECT_TRUE(host.sent().empty());
    host.state->serverFeatureMask = kSkinPreviewFeatureBit;
    click(430, 100);
    const std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, kOpcodeSkinPreview);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{151, 245}));
    EXPECT_FALSE(rewards.buildWeaponSkinsView().rows[0].showing);
    // Sending the request doesn't mark the row as showing; that follows previewActive, which the
    // test sets itself here. End Preview clears it at once.
    rewards.previewActive = true;
    EXPECT_TRUE(rewards.buildWeaponSkinsView().rows[0].showing);
    click(20, 430); // End Preview
    EXPECT_FALSE(rewards.previewActive);
    click(14 + 4 * 98 + 5, 60); // Item Mall
    view = rewards.buildWeaponSkinsView();
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].id, 246);
}

TEST(AutomationRunTest, RefusesBadStartsAndStopsByItsReasons)
{
    AutomationRun run;
    // A run of no items is refused, as is a second argument of 1000. The last argument is the
    // current time in milliseconds.
    EXPECT_FALSE(run.start(0, 1, 0));
    EXPECT_FALSE(run.start(1, 1000, 0));
    ASSERT_TRUE(run.start(2, 2, 0));
    EXPECT_FALSE(run.start(2, 2, 0)) << "already running";
    // This step counts as a request sent at 0. Cancelling leaves it unanswered, so a start at 100
    // is refused and one at 5000 is accepted.
    EXPECT_TRUE(run.step({}, 0));
    run.cancel();
    EXPECT_FALSE(run.start(1, 1, 100)) << "its last request may still be answered";
    EXPECT_TRUE(run.start(1, 1, 5000));
    // Losing permission to act ends the run at its next step, with reason 11 kept for the status
    // text.
    AutomationConditions gone;
    gone.mayAct = false;
    run.step(gone, 5000);
    EXPECT_TRUE(run.takeFinished());
    EXPECT_EQ(run.stopReason(), 11);
    EXPECT_EQ(AutomationStatusText(11), u"you can no longer do this here");
}

} // namespace
} // namespace native
