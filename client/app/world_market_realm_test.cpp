// The market against the test realm: the auctioneer's dialog opens the auction house board,
// a search fills the first page, the next and previous pages follow (the previous one
// reversed), the highlighted sword's 30-day prices are asked for and shown, and collecting all
// items empties the collection one request at a time; the own stall is set up, an item placed
// and the stall opened (and sold from), and another player's stall is browsed and bought from.

#include "client/app/world_entry_flow.h"
#include "client/features/trade/world_market_desk.h"
#include "client/features/trade/auction_board.h"
#include "client/app/world_test_hosts.h"
#include "client/features/chat/chat_log.h"
#include "client/foundation/game_text.h"
#include "client/features/trade/world_requests.h"
#include "client/foundation/run_report.h"
#include "client/ui/front_end_flow.h"
#include "client/world/world_state.h"
#include "tools/fixtures/demo_tables.h"
#include "tools/realm/realm_market_scene.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace native
{
namespace
{

TEST(WorldMarketRealm, TheAuctionHouseSearchesAndCollectsAndStallsTrade)
{
    realm::TestRealmConfig config = testing::OneCharacterRealmConfig();
    config.worldInventory = true;
    config.worldMarket = true;
    realm::TestRealm realm(config);

    testing::RealmWorld world(realm, testing::DemoTablesFlowConfig());
    WorldEntryFlow& flow = world.flow;
    const auto pump = [&world](auto&& condition) { return world.pump(condition); };
    const auto locked = [&world](auto&& read) { return world.locked(read); };
    const auto events = [&]
    {
        std::string all;
        for (const std::string& event : realm.events())
            if (event.rfind("auction", 0) == 0 || event.rfind("stall", 0) == 0 || event.rfind("price", 0) == 0)
                all += event + "\n";
        return all;
    };
    ASSERT_TRUE(world.enter(realm::kRealmAuctioneerId));
    ASSERT_TRUE(pump([&] { return locked([](WorldState& s) { return s.inventory.at(1, 2).occupied; }); }));

    // The auctioneer's service button opens the board, which fetches the own lists at once.
    flow.trade().startNpcInteraction(realm::kRealmAuctioneerId);
    ASSERT_TRUE(flow.trade().dialogOpen());
    flow.trade().runNpcDialogButton(2);
    AuctionHouse& board = flow.market().auction();
    ASSERT_TRUE(board.state().open);
    EXPECT_EQ(flow.trade().serviceKind(), kServiceAuction);
    // The board is part of the NPC windows' area: a press there is theirs over any window below.
    EXPECT_TRUE(flow.trade().npcWindowsCover(board.state().x + 700, board.state().y + 580));
    EXPECT_FALSE(flow.trade().npcWindowsCover(board.state().x + 760, board.state().y + 10));
    EXPECT_TRUE(realm.waitForEvent("auction-fetch 1c04", 5000));
    EXPECT_TRUE(realm.waitForEvent("auction-fetch 1c05", 5000));
    ASSERT_TRUE(pump([&] { return board.lists().list(kAuctionOwnListings).size() == 1; })) << events();

    const auto click = [&](std::int32_t rx, std::int32_t ry)
    {
        const std::int32_t x = board.state().x + rx, y = board.state().y + ry;
        EXPECT_TRUE(flow.trade().npcWindowsMouseDown(x, y));
        EXPECT_TRUE(flow.trade().npcWindowsMouseUp(x, y));
    };
    // A press and release in the middle of one of the board's buttons.
    const auto press = [&](std::uint8_t id)
    {
        const auto [x, y] = AuctionButtonOrigin(board.state(), id);
        const AuctionButtonPlace place = AuctionButtonEntry(id);
        EXPECT_TRUE(flow.trade().npcWindowsMouseDown(x + place.width / 2, y + place.height / 2));
        EXPECT_TRUE(flow.trade().npcWindowsMouseUp(x + place.width / 2, y + place.height / 2));
    };
    // An answer's notice stands in the notice box until its OK.
    const auto notice = [&]
    { return world.frontEnd.characterBox == kBoxClientMessage ? world.frontEnd.boxText : std::u16string(); };
    const auto settle = [&]
    {
        // The board paces its requests: one at a time, half a second apart.
        EXPECT_TRUE(pump([&] { return !board.listBusy(); })) << events();
        if (!notice().empty())
            world.frontEnd.ApplyDialogResult(kActionBoxOk);
    };
    const auto ids = [&](std::uint8_t list)
    {
        std::vector<std::uint32_t> out;
        for (const AuctionEntry& entry : board.lists().list(list))
            out.push_back(entry.listingId);
        return out;
    };

    // A search with the name typed sends 37 bytes: the five criteria and the 32-byte name.
    EXPECT_FALSE(flow.market().character(u'x', true)); // the chat's input line is open
    for (const char16_t c : std::u16string(u"Sw"))
        EXPECT_TRUE(flow.market().character(c, false));
    settle();
    press(10);
    EXPECT_TRUE(realm.waitForEvent("auction-search 37 0000ff00ff", 5000)) << events();
    ASSERT_TRUE(pump([&] { return board.lists().list(kAuctionSearchResults).size() == 5; })) << events();
    EXPECT_EQ(ids(kAuctionSearchResults), (std::vector<std::uint32_t>{601, 602, 603, 604, 605}));
    EXPECT_FALSE(board.state().buttonEnabled[11]);
    EXPECT_TRUE(board.state().buttonEnabled[12]);

    settle();
    press(12);
    ASSERT_TRUE(pump([&] { return board.lists().list(kAuctionSearchResults).size() == 3; })) << events();
    EXPECT_TRUE(realm.waitForEvent("auction-page 2", 0));
    EXPECT_TRUE(board.state().buttonEnabled[11]);
    settle();
    press(11);
    EXPECT_TRUE(realm.waitForEvent("auction-page 1", 5000));
    ASSERT_TRUE(pump([&] { return board.lists().list(kAuctionSearchResults).size() == 5; })) << events();
    EXPECT_EQ(ids(kAuctionSearchResults), (std::vector<std::uint32_t>{605, 604, 603, 602, 601}));

    // The sword (the last row now) highlighted: its prices are asked for once and shown.
    settle();
    const std::int32_t swordRow = 4;
    EXPECT_TRUE(flow.trade().npcWindowsMouseDown(board.state().x + 300, board.state().y + 130 + 51 * swordRow));
    flow.trade().npcWindowsMouseUp(board.state().x + 300, board.state().y + 130 + 51 * swordRow);
    ASSERT_NE(board.selectedEntry(), nullptr);
    EXPECT_EQ(board.selectedEntry()->listingId, 601u);
    EXPECT_TRUE(pump([&] { return realm.waitForEvent("price-history 1 1", 0); })) << events();
    ASSERT_TRUE(pump([&] { return !board.priceHistoryText().empty(); }));
    EXPECT_EQ(board.priceHistoryText(), "30 days: average 1200, lowest 900 each (15 sold)");
    const AuctionHouseView view = board.view(0, 0);
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(view.priceLine, board.priceHistoryText());
    ASSERT_EQ(view.rows[0].size(), 5u);
    EXPECT_TRUE(view.rows[0][4].selected);

    // Bid: the panel starts at the least raise (5 %), which its bid button sends.
    const std::uint32_t swordPrice = board.selectedEntry()->currentPrice;
    ASSERT_TRUE(pump([&] { return board.state().buttonEnabled[6]; }));
    press(6);
    ASSERT_TRUE(board.state().bidPanelOpen);
    EXPECT_EQ(board.state().bidAmount, AuctionMinimumRaise(swordPrice));
    EXPECT_FALSE(board.view(0, 0).items.empty());
    press(36);
    EXPECT_FALSE(board.state().bidPanelOpen);
    EXPECT_TRUE(realm.waitForEvent("auction-bid 601 " + std::to_string(AuctionMinimumRaise(swordPrice)), 5000))
        << events();
    ASSERT_TRUE(pump([&] { return !notice().empty(); })) << events();
    EXPECT_EQ(WideToGameText(notice()), FindMessageText(world.frontEnd.messages(), 7106));
    settle();

    // The collection tab: collecting all items empties list 3 one request at a time.
    press(4);
    ASSERT_EQ(board.state().tab, 2);
    ASSERT_TRUE(pump([&] { return board.lists().list(kAuctionItemsToCollect).size() == 3; })) << events();
    settle();
    ASSERT_TRUE(pump([&] { return board.state().buttonEnabled[28]; }));
    press(28);
    ASSERT_TRUE(pump([&] { return board.lists().list(kAuctionItemsToCollect).empty() && board.state().ready; }))
        << events();
    std::size_t collected = 0;
    for (const std::string& event : realm.events())
        collected += event.rfind("auction-collect-item", 0) == 0 ? 1 : 0;
    EXPECT_EQ(collected, 3u);
    EXPECT_TRUE(locked([](WorldState& s) { return s.inventory.at(2, 16).occupied && s.inventory.at(2, 18).occupied; }));

    // Listing: the collected sword placed on the registration panel, its two prices typed into
    // the price entry, and the listing sent with the panel's duration (3 days).
    settle();
    press(3);
    ASSERT_TRUE(pump([&] { return board.state().ready && board.state().buttonEnabled[23]; }));
    press(23);
    ASSERT_TRUE(board.state().registerOpen);
    EXPECT_TRUE(board.dropItem(MakeInventoryAddress(2, 16), board.state().registerX + 1, board.state().registerY + 1));
    EXPECT_EQ(board.state().registerSlot, 16);
    const auto typePrice = [&](std::uint8_t button, const std::u16string& digits)
    {
        press(button);
        ASSERT_TRUE(board.state().priceEntryOpen);
        // The price entry takes the digits even with the chat's input line open.
        for (const char16_t c : digits)
            EXPECT_TRUE(flow.market().character(c, true));
        const std::int32_t x = board.state().priceEntryX + 50, y = board.state().priceEntryY + 75;
        EXPECT_TRUE(flow.trade().npcWindowsMouseDown(x, y)); // leaves the text field
        EXPECT_TRUE(flow.trade().npcWindowsMouseDown(x, y));
        EXPECT_TRUE(flow.trade().npcWindowsMouseUp(x, y));
        EXPECT_FALSE(board.state().priceEntryOpen);
    };
    typePrice(43, u"1000");
    EXPECT_EQ(board.state().startPrice, 1000u);
    EXPECT_EQ(board.state().deposit, AuctionDeposit(1000, 2));
    typePrice(44, u"2000");
    press(45);
    EXPECT_FALSE(board.state().registerOpen);
    EXPECT_TRUE(realm.waitForEvent("auction-register 2 16 1 2 1000 2000", 5000)) << events();
    ASSERT_TRUE(pump([&] { return !locked([](WorldState& s) { return s.inventory.at(2, 16).occupied; }); }))
        << events();
    EXPECT_EQ(board.lists().list(kAuctionOwnListings).size(), 2u);

    // Closing the board ends the interaction.
    click(715, 15);
    ASSERT_TRUE(pump([&] { return !board.state().open; }));
    EXPECT_FALSE(flow.trade().dialogOpen());

    // The own stall: set up, the ring placed for 1000, opened with a 60-byte title (62 bytes
    // sent); the realm's buyer takes it: the cell empties and the gold arrives.
    const std::uint32_t moneyBefore = locked([](WorldState& s) { return s.ownStatus.money; });
    QueueWorldPacket(flow.worldState(), BuildStallSetupRequest());
    ASSERT_TRUE(pump([&] { return locked([](WorldState& s) { return s.playerMarket.stallPhase == 2; }); }));
    QueueWorldPacket(flow.worldState(), BuildStallPlaceRequest(1, 2, 0, 1000));
    ASSERT_TRUE(pump([&] { return locked([](WorldState& s) { return s.playerMarket.stall[0].used; }); }));
    const std::string title(60, 'T');
    QueueWorldPacket(flow.worldState(), BuildStallOpenRequest(title));
    EXPECT_TRUE(realm.waitForEvent("stall-open 62 " + title, 5000)) << events();
    ASSERT_TRUE(pump([&] { return !locked([](WorldState& s) { return s.inventory.at(1, 2).occupied; }); }));
    EXPECT_TRUE(locked([](WorldState& s) { return s.playerMarket.stallOpened && !s.playerMarket.stall[0].used; }));
    EXPECT_EQ(locked([](WorldState& s) { return s.ownStatus.money; }), moneyBefore + 1000);

    // Another player's stall: browsed, two potions bought into the bag.
    QueueWorldPacket(flow.worldState(), BuildMarketViewRequest(realm::kRealmStallKeeperId));
    ASSERT_TRUE(pump([&] { return locked([](WorldState& s) { return s.playerMarket.listings[1].count == 10; }); }));
    ASSERT_TRUE(pump([&] { return flow.market().stall().state().browsing; }));
    EXPECT_EQ(locked([](WorldState& s) { return s.playerMarket.sellerId; }), realm::kRealmStallKeeperId);
    QueueWorldPacket(flow.worldState(), BuildStallBuyRequest(1, 2));
    ASSERT_TRUE(pump([&] { return locked([](WorldState& s) { return s.playerMarket.listings[1].count == 8; }); }));
    EXPECT_TRUE(locked([](WorldState& s) { return s.inventory.at(2, 19).occupied && s.inventory.at(2, 19).count == 2; }));
    EXPECT_EQ(locked([](WorldState& s) { return s.ownStatus.money; }), moneyBefore + 1000 - 100);
    // The notices reached the chat and left nothing behind.
    EXPECT_TRUE(pump([&] { return locked([](WorldState& s) { return s.marketNotices.empty(); }); }));
}

} // namespace
} // namespace native
