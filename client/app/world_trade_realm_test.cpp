// The exchange and the remake against the test realm: Brin's trade invitation is accepted, a
// bag item dropped on the window is offered, money is offered through the popup, both sides
// get ready and accept, and the settle changes the bags and the money; three demo swords in
// the remake window come back as one remade sword with its glow.

#include "client/app/world_entry_flow.h"
#include "client/app/world_test_hosts.h"
#include "client/app/world_trade_host.h"
#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/hud/confirm_prompt.h"
#include "client/world/world_state.h"
#include "tools/fixtures/demo_tables.h"
#include "tools/realm/realm_trade_scene.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace native
{
namespace
{

TEST(WorldTradeRealm, AnExchangeSettlesAndARemakeComesBack)
{
    realm::TestRealmConfig config;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    config.worldLeaveReplies = true;
    config.worldInventory = true;
    config.worldNpcShop = true;
    config.worldTradeScene = true;
    config.worldRemakeItems = true;
    realm::TestRealm realm(config);

    testing::RealmWorld world(realm, testing::DemoTablesFlowConfig());
    WorldEntryFlow& flow = world.flow;
    const auto pump = [&world](auto&& condition) { return world.pump(condition); };
    const auto cell = [&](std::uint8_t bag, std::uint8_t slot)
    {
        std::lock_guard lock(flow.worldState()->mutex);
        return flow.worldState()->inventory.at(bag, slot);
    };
    flow.EnterWorld();
    ASSERT_TRUE(pump([&] { return flow.inWorld(); }));
    ASSERT_TRUE(pump([&] { return cell(1, 2).occupied && cell(2, 2).occupied; }));
    // The gold the realm tells at the world entry, which may come after the bags.
    const auto gold = [&]
    {
        std::lock_guard lock(flow.worldState()->mutex);
        return flow.worldState()->ownStatus.money;
    };
    ASSERT_TRUE(pump([&] { return gold() != 0; }));
    const std::uint32_t money = gold();

    // Brin asks; yes opens the exchange beside the bag window with Brin's offer.
    ASSERT_TRUE(pump([&] { return flow.confirmPromptKind() == kConfirmSocialRequest; }));
    flow.answerConfirmPrompt(true);
    TradeWindow& window = flow.trade().tradeWindow();
    const auto events = [&]
    {
        std::string all = "open " + std::to_string(window.isOpen()) + " own " + std::to_string(window.model().ownMoney) +
                          " peer " + std::to_string(window.model().peerMoney) + " text " + window.moneyText() + "\n";
        for (const std::string& event : realm.events())
            if (event.rfind("trade", 0) == 0 || event.rfind("world", 0) == 0)
                all += event + "\n";
        return all;
    };
    ASSERT_TRUE(pump([&] { return window.isOpen() && window.model().peerOffer[0].used; })) << events();
    EXPECT_EQ(window.model().peerId, realm::kRealmTradePartnerId);
    const auto at = [&](std::int32_t rx, std::int32_t ry)
    { return std::array<std::int32_t, 2>{window.origin()[0] + rx, window.origin()[1] + ry}; };
    const auto click = [&](std::int32_t rx, std::int32_t ry)
    {
        const auto [x, y] = at(rx, ry);
        window.mouseDown(x, y);
        window.mouseUp(x, y);
    };

    // The ring dropped on the first cell of the own half is offered and shows there.
    const auto [dropX, dropY] = at(30, 300);
    EXPECT_TRUE(flow.trade().dropItemOnTradeWindow(MakeInventoryAddress(1, 2), dropX, dropY));
    ASSERT_TRUE(pump([&] { return window.model().ownOffer[0].occupied; }));
    EXPECT_TRUE(realm.waitForEvent("trade-offer 1 2 1 0", 0));
    EXPECT_EQ(window.model().ownOffer[0].type, cell(1, 2).type);
    EXPECT_TRUE(flow.items().busyCells().cells[1 * 24 + 2] != 0);

    // 300 gold through the money popup: the first OK ends the editing, the second sends.
    click(80, 385);
    ASSERT_TRUE(window.moneyPopupOpen());
    for (char16_t c : std::u16string(u"300"))
        window.key(c);
    const std::int32_t px = window.view(0, 0).moneyPopupX, py = window.view(0, 0).moneyPopupY;
    for (int i = 0; i < 2; ++i)
    {
        window.mouseDown(px + 30, py + 70);
        window.mouseUp(px + 30, py + 70);
    }
    ASSERT_TRUE(pump([&] { return window.model().ownMoney == 300 && window.model().peerMoney == 1500; })) << events();

    // Ready, and then accept once both are ready: the realm settles.
    click(40, 420);
    ASSERT_TRUE(pump([&] { return window.model().ownConfirmed && window.model().peerConfirmed; }));
    click(120, 420);
    ASSERT_TRUE(pump([&] { return !window.isOpen(); }));
    EXPECT_TRUE(realm.waitForEvent("trade-settled", 0));
    ASSERT_TRUE(pump([&] { return cell(1, 2).occupied && cell(1, 2).type == 1; })); // Brin's sword
    {
        std::lock_guard lock(flow.worldState()->mutex);
        EXPECT_EQ(flow.worldState()->ownStatus.money, money + 1500 - 300);
    }
    EXPECT_EQ(flow.items().busyCells().cells[1 * 24 + 2], 0);

    // The remake window at the merchant: three swords, "Random", and the remade sword glows.
    // The announcement opened at world entry lies over it: closed first.
    flow.quests().saveAnnouncementShown();
    flow.trade().startNpcInteraction(8100);
    ASSERT_TRUE(flow.trade().dialogOpen());
    flow.trade().openCombinationWindow(kNpcWindowRemake);
    for (std::uint8_t slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(flow.trade().placeItemInNpcWindow(2, slot));
    const CombinationWindowState& remake = flow.trade().combinationWindows().state(kNpcWindowRemake);
    EXPECT_TRUE(flow.trade().npcWindowsMouseDown(remake.x + 350, remake.y + 385));
    EXPECT_TRUE(flow.trade().npcWindowsMouseUp(remake.x + 350, remake.y + 385));
    ASSERT_TRUE(pump([&] { return remake.result.used; }));
    EXPECT_TRUE(realm.waitForEvent("remake 0 1 2", 0));
    EXPECT_EQ(remake.result.bag, 2);
    EXPECT_EQ(remake.result.cell, 0);
    EXPECT_TRUE(remake.glowOn);
    EXPECT_EQ(CraftCodeText(cell(2, 0)), "REMADE");
    EXPECT_FALSE(cell(2, 1).occupied);
    const CombinationWindowView view = flow.trade().combinationView(0, 0);
    EXPECT_TRUE(view.open);
    EXPECT_TRUE(view.flareShown);
    EXPECT_EQ(view.texts.front().text, u"Lake Keeper");
}

TEST(WorldTradeHost, DescriptionsDropTheirTagsAndKeepFigureMarkers)
{
    // The demo's Warrior Reward text: the escape breaks the line, the marker stands alone on
    // the second line; a colour tag and a marker in the middle of a line keep their offset.
    const GameTextMeasure sixEach = [](std::string_view text)
    { return static_cast<std::int32_t>(GameTextToWide(text).size()) * 6; };
    const NpcDescription first = WrapWideDescription(u"Fight well.\\n{fn0}", 200, sixEach);
    EXPECT_EQ(first.lines, (std::vector<std::u16string>{u"Fight well.", u""}));
    EXPECT_EQ(first.figures, (std::vector<NpcDescriptionFigure>{{1, 0, 0}}));
    const NpcDescription second = WrapWideDescription(u"{c:ff0000}Red{fn2} text", 200, sixEach);
    EXPECT_EQ(second.lines, (std::vector<std::u16string>{u"Red text"}));
    EXPECT_EQ(second.figures, (std::vector<NpcDescriptionFigure>{{0, 18, 2}}));
}

// Dialog texts break at any character where the drawn font runs out of room, and each line
// break of the text starts a line of its own.
TEST(WorldTradeHost, GameTextsWrapByTheDrawnFontsWidths)
{
    const GameTextMeasure measure = MakeInterfaceTextMeasure();
    const std::int32_t narrow = measure("iiiiiiiiii"), wide = measure("WWWWWWWWWW");
    ASSERT_GT(narrow, 0);
    EXPECT_LT(narrow, wide); // real glyph widths, not one average
    const std::vector<std::u16string> lines = WrapWideGameText(u"iiiiiiiiiiWWWWWWWWWW", narrow, measure);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"iiiiiiiiii");
    for (const std::u16string& line : lines)
        EXPECT_LE(measure(WideToGameText(line)), narrow);

    const GameTextMeasure perByte = [](std::string_view text)
    { return static_cast<std::int32_t>(text.size()); };
    EXPECT_EQ(WrapWideGameText(u"abcdef\n\ngh", 4, perByte),
              (std::vector<std::u16string>{u"abcd", u"ef", u"", u"gh"}));
    EXPECT_TRUE(WrapWideGameText(u"", 4, perByte).empty());
}

} // namespace
} // namespace native
