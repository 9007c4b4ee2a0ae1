/*
 * Pins the market rules by feeding hand-built byte packets and pointer, key and action input
 * through the trading code and checking exact results. The auction tests go from the single-byte
 * criteria and packet builders and readers, through ApplyAuctionReply on the lists, to an
 * AuctionHouse board run against NpcWindowTestHost. On the board, a request lands in the host's
 * outgoingPackets, a reply is queued in auctionPackets, and drainReplies must run before the state
 * shows it. Later steps in a test often lean on state left by earlier ones, so their order
 * matters. The stall tests apply packets to a PlayerMarketState and an inventory together, and the
 * last test checks the money sum of a direct exchange.
 */
#include "client/features/trade/auction_board.h"
#include "client/features/items/item_tooltip.h"
#include "client/features/trade/auction_house.h"
#include "client/features/trade/auction_lists.h"
#include "client/features/trade/auction_protocol.h"
#include "client/features/trade/npc_window_test_host.h"
#include "client/features/trade/personal_market.h"
#include "client/world/player_market.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace native
{
namespace
{

// Appends v with its lowest byte first, the order the packets below use: 1000 becomes E8 03 00 00.
void MarketLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 48-byte listing row: id, current, buyout, end time, then the 32-byte item.
void ListingRowBytes(std::vector<std::uint8_t>& out, std::uint32_t id, std::uint8_t type, std::uint8_t typeId)
{
    // The prices follow from the id, so a row can be told apart by its figures: id 3 gives a
    // current price of 300 and a buyout of 600.
    MarketLe32(out, id);
    MarketLe32(out, 100 * id);
    MarketLe32(out, 200 * id);
    MarketLe32(out, 0);
    out.insert(out.end(), {type, typeId, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    // Eleven item bytes are written above and 21 zeros complete the 32. These last 21 bytes are
    // the craft name, which the watch reply test overwrites from the end of the row.
    out.resize(out.size() + 21, 0);
}

TEST(AuctionProtocol, CriteriaBytes)
{
    struct Case
    {
        std::int32_t category, subcategory;
        std::uint8_t code;
    };
    // Code 0 stands for no subcategory filter as well as for a choice out of range: row 9 of
    // category 0 gives 10, but row 10 gives 0, and so does category -1.
    for (const Case& c : {Case{4, -1, 0}, Case{4, 2, 26}, Case{0, 9, 10}, Case{0, 10, 0}, Case{2, 1, 20}, Case{-1, 0, 0}})
        EXPECT_EQ(AuctionCategoryCode(c.category, c.subcategory), c.code) << c.category << " " << c.subcategory;
    // Choice 0 leaves the level open, which takes different bytes at the two ends: 0 as the
    // minimum and 255 as the maximum. Other choices count in tens, so 8 gives 80 at both ends.
    EXPECT_EQ(AuctionLevelMinByte(0), 0);
    EXPECT_EQ(AuctionLevelMaxByte(0), 255);
    EXPECT_EQ(AuctionLevelMinByte(8), 80);
    EXPECT_EQ(AuctionLevelMaxByte(8), 80);
    // The grade byte is not simply the choice: 5 stays 5, 6 skips to 7, and 7 becomes 255.
    EXPECT_EQ(AuctionGradeByte(5), 5);
    EXPECT_EQ(AuctionGradeByte(6), 7);
    EXPECT_EQ(AuctionGradeByte(7), 255);
    // Both options set and neither set give the same byte 0; the byte tells the options apart when
    // exactly one is set.
    EXPECT_EQ(AuctionSortByte(true, true), 0);
    EXPECT_EQ(AuctionSortByte(false, false), 0);
    EXPECT_EQ(AuctionSortByte(true, false), 1);
    EXPECT_EQ(AuctionSortByte(false, true), 2);
}

TEST(AuctionProtocol, BuildersAndTheirRefusals)
{
    // The payload has a fixed layout: 5 criteria bytes and a text field of 32, together 37.
    // "Sword" fills offsets 5 to 9, so offset 10 is the first zero of the padding.
    const WorldPacket search = BuildAuctionSearch({0, 30, 255, 20, 255}, "Sword");
    EXPECT_EQ(search.opcode, 0x1C01);
    ASSERT_EQ(search.payload.size(), 37u);
    EXPECT_EQ(search.payload[3], 20);
    EXPECT_EQ(search.payload[5], 'S');
    EXPECT_EQ(search.payload[10], 0);
    // The text limit is 32 bytes inclusive. A longer text throws instead of being cut, so a caller
    // has to limit its input first.
    EXPECT_THROW(BuildAuctionSearch({}, std::string(33, 'a')), std::invalid_argument);
    EXPECT_NO_THROW(BuildAuctionSearch({}, std::string(32, 'a')));
    EXPECT_THROW(BuildAuctionPage(3), std::invalid_argument);
    // This call differs from the next one just in its fourth argument: 3 is refused while 2 is
    // accepted. The 12 bytes are four single bytes and two 32-bit prices.
    EXPECT_THROW(BuildAuctionRegister(1, 2, 1, 3, 500, 600), std::invalid_argument);
    EXPECT_EQ(BuildAuctionRegister(1, 2, 1, 2, 500, 600).payload.size(), 12u);
    EXPECT_EQ(BuildAuctionBid(7, 9).payload, (std::vector<std::uint8_t>{7, 0, 0, 0, 9, 0, 0, 0}));
}

// The readers do not reject a short auction packet; what is missing reads as zero. Code that uses
// a parsed row must therefore expect a listing id of 0.
TEST(AuctionProtocol, ReadersFillMissingBytesWithZeros)
{
    // A page whose count says 3 but which holds two rows gives a third row of zeros.
    std::vector<std::uint8_t> page{1, 0, 3};
    ListingRowBytes(page, 1, 2, 5);
    ListingRowBytes(page, 2, 2, 6);
    const AuctionPageReply reply = ParseAuctionPageReply({0x1C01, page});
    ASSERT_EQ(reply.rows.size(), 3u);
    EXPECT_TRUE(reply.previousPage);
    EXPECT_FALSE(reply.nextPage);
    EXPECT_EQ(reply.rows[1].listingId, 2u);
    EXPECT_EQ(reply.rows[2].listingId, 0u);

    // A bid refused as too low carries the current price at offset 5 and no row.
    std::vector<std::uint8_t> bid;
    // Four bytes of listing id and the status byte 5 put the price at offset 5. With this status
    // the reader sets hasCurrentPrice and leaves hasRecord false.
    MarketLe32(bid, 44);
    bid.push_back(5);
    MarketLe32(bid, 1234);
    const AuctionBidReply low = ParseAuctionBidReply({0x1C0B, bid});
    EXPECT_TRUE(low.hasCurrentPrice);
    EXPECT_FALSE(low.hasRecord);
    EXPECT_EQ(low.currentPrice, 1234u);

    // The collected item's count comes before its quality.
    std::vector<std::uint8_t> collect{0};
    MarketLe32(collect, 9);
    // After the status byte and the id come type and type id, two more bytes, the count 4, and the
    // quality with its low byte first, so 34 12 reads as 0x1234.
    collect.insert(collect.end(), {2, 3, 7, 8, 4, 0x34, 0x12});
    const AuctionCollectItemReply item = ParseAuctionCollectItemReply({0x1C0C, collect});
    EXPECT_EQ(item.item.count, 4);
    EXPECT_EQ(item.item.quality, 0x1234);

    // A craft name of 21 bytes keeps 20 and a terminating zero.
    std::vector<std::uint8_t> watch{0};
    ListingRowBytes(watch, 3, 1, 1);
    // All 21 name bytes are overwritten, leaving no terminator in the packet. The reader has to
    // force the last one to zero itself.
    std::fill(watch.end() - 21, watch.end(), 'n');
    const AuctionWatchReply watched = ParseAuctionWatchReply({0x1C15, watch});
    EXPECT_EQ(watched.row.item.craftName[19], 'n');
    EXPECT_EQ(watched.row.item.craftName[20], 0);

    // Unlike the auction replies, the price history must have its exact size: two item bytes and
    // three 32-bit figures make 14, so 13 and 15 are both refused.
    EXPECT_FALSE(ParsePriceHistoryReply({0xFE14, std::vector<std::uint8_t>(13)}));
    EXPECT_FALSE(ParsePriceHistoryReply({0xFE14, std::vector<std::uint8_t>(15)}));
    std::vector<std::uint8_t> history{2, 5};
    MarketLe32(history, 15);
    MarketLe32(history, 1200);
    MarketLe32(history, 900);
    const auto record = ParsePriceHistoryReply({0xFE14, history});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->itemTypeId, 5);
    EXPECT_EQ(FormatPriceHistory(*record), "30 days: average 1200, lowest 900 each (15 sold)");
    // The third figure is where the packet carries the number sold. With 0 there the text is
    // empty, so no line with meaningless prices appears.
    EXPECT_EQ(FormatPriceHistory(PriceHistoryRecord{2, 5, 0, 1, 1}), "");
}

TEST(AuctionLists, PagesNotificationsAndCollectAll)
{
    AuctionLists lists;
    // The pending request is passed by reference: ApplyAuctionReply reads it to know what the
    // reply answers and clears it when the wait is over.
    std::uint8_t pending = kAuctionPendingPreviousPage;
    // The page header is previous-page flag, next-page flag and row count, so this page has a next
    // page and three rows.
    std::vector<std::uint8_t> page{0, 1, 3};
    for (std::uint32_t id : {1u, 2u, 3u})
        ListingRowBytes(page, id, 2, 5);
    AuctionReplyOutcome out = ApplyAuctionReply(lists, {0x1C03, page}, true, 0, pending, 0);
    EXPECT_EQ(pending, 0);
    ASSERT_EQ(lists.list(kAuctionSearchResults).size(), 3u);
    EXPECT_EQ(lists.list(kAuctionSearchResults).front().listingId, 3u); // a previous page comes reversed
    EXPECT_TRUE(out.hasNextPage);
    EXPECT_EQ(out.nextPage, 1);

    // A reply while the board is closed opens it; one for another tab only ends the wait.
    out = ApplyAuctionReply(lists, {0x1C01, page}, false, -1, pending, 0);
    EXPECT_TRUE(out.openWindow);
    // The board is open on tab 2 while this reply belongs to the search list, so the selection
    // made on the tab in view must be kept.
    out = ApplyAuctionReply(lists, {0x1C01, {0, 0, 0}}, true, 2, pending, 0);
    EXPECT_TRUE(out.replyArrived);
    EXPECT_FALSE(out.clearSelection);

    // An item won while list 3 was never fetched posts its notice and keeps the list empty.
    std::vector<std::uint8_t> won;
    // The notice takes its item from the last two bytes: type 4 and type id 9.
    MarketLe32(won, 77);
    won.push_back(0);
    MarketLe32(won, 0);
    won.insert(won.end(), {4, 9});
    out = ApplyAuctionReply(lists, {0x1C11, won}, false, 0, pending, 0);
    ASSERT_EQ(out.chatNotices.size(), 1u);
    EXPECT_EQ(out.chatNotices[0].messageId, 7133);
    EXPECT_EQ(out.chatNotices[0].itemTypeId, 9);
    EXPECT_TRUE(lists.list(kAuctionItemsToCollect).empty());

    // Collect all: one request after each successful reply, the notice when the list is empty.
    ASSERT_TRUE(lists.markRequested(kAuctionItemsToCollect));
    // The list is filled directly, after markRequested has made it count as fetched; a list not
    // yet fetched stays empty, as the won item above shows.
    for (std::uint32_t id : {10u, 11u, 12u})
    {
        AuctionEntry entry;
        entry.listingId = id;
        lists.push(kAuctionItemsToCollect, entry);
    }
    // This pending value turns single collections into a chain: while it is set, a successful
    // reply removes its entry and yields the request for the next one.
    pending = kAuctionPendingCollectAllItems;
    std::vector<std::uint32_t> followed;
    for (std::uint32_t id : {10u, 11u, 12u})
    {
        std::vector<std::uint8_t> reply{0};
        // The reply stops after status and id; the missing item bytes read as zeros, and the chain
        // goes by the id alone.
        MarketLe32(reply, id);
        out = ApplyAuctionReply(lists, {0x1C0C, reply}, true, 2, pending, 0);
        EXPECT_TRUE(out.hasAddition);
        if (out.followUp)
            followed.push_back(out.followUp->payload[0]);
    }
    // The reply for 10 asks for 11, the reply for 11 asks for 12, and the reply for 12 finds the
    // list empty: no further request, pending back to 0 and notice 7121. The first payload byte is
    // enough to compare because the ids are below 256.
    EXPECT_EQ(followed, (std::vector<std::uint32_t>{11, 12}));
    EXPECT_EQ(pending, 0);
    EXPECT_TRUE(out.hasNotice);
    EXPECT_EQ(out.noticeId, 7121);
    EXPECT_TRUE(lists.list(kAuctionItemsToCollect).empty());
}

TEST(AuctionHouse, SearchPacingPagesAndPriceHistory)
{
    NpcWindowTestHost host;
    AuctionHouse board(host);
    board.open(1024, 768);
    // The board is 740 by 600. It is centred across, (1024 - 740) / 2 = 142, and stands 20 pixels
    // below the middle, (768 - 600) / 2 + 20 = 104.
    EXPECT_EQ(board.state().x, 142);
    EXPECT_EQ(board.state().y, 104);
    // Opening fetches the own listings and bids once.
    ASSERT_EQ(host.state().outgoingPackets.size(), 2u);
    EXPECT_EQ(host.state().outgoingPackets[0].opcode, 0x1C04);
    EXPECT_EQ(host.state().outgoingPackets[1].opcode, 0x1C05);
    // Without this clearing the two opening requests would be counted with the search that
    // follows.
    host.state().outgoingPackets.clear();

    board.state().category = 2;
    board.state().subcategory = 1;
    board.state().levelMin = 3;
    board.runAction(6);
    ASSERT_EQ(host.state().outgoingPackets.size(), 1u);
    // Just the five criteria bytes are compared, since the search text follows them. Minimum level
    // choice 3 gives 30, the untouched maximum gives 255, and row 1 of category 2 gives 20 at
    // offset 3.
    const std::vector<std::uint8_t> criteria(host.state().outgoingPackets[0].payload.begin(),
                                             host.state().outgoingPackets[0].payload.begin() + 5);
    EXPECT_EQ(criteria, (std::vector<std::uint8_t>{0, 30, 255, 20, 255}));
    EXPECT_TRUE(board.listBusy());

    std::vector<std::uint8_t> page{0, 1, 1};
    ListingRowBytes(page, 5, 2, 5);
    host.state().auctionPackets.push_back({0x1C01, page});
    // Replies wait in the host's queue until the board drains them. The page's next-page flag is
    // what enables button 12.
    board.drainReplies();
    EXPECT_TRUE(board.state().ready);
    EXPECT_TRUE(board.state().buttonEnabled[12]);
    EXPECT_TRUE(board.listBusy()); // still within half a second of the search

    // Called directly, the action sends its request although the page above came without a
    // previous-page flag; the state of the buttons does not hold it back.
    board.runAction(7);
    EXPECT_EQ(board.state().pendingListRequest, kAuctionPendingPreviousPage);
    EXPECT_EQ(host.state().outgoingPackets.back().payload, (std::vector<std::uint8_t>{1}));

    // The highlighted item asks for its price history once, only with the server's feature bit.
    board.select(kAuctionSearchResults, 0);
    host.state().outgoingPackets.clear();
    board.updatePriceHistory();
    EXPECT_TRUE(host.state().outgoingPackets.empty());
    // Dropping the selection, with an update in between, makes the same row count as newly
    // highlighted once the feature bit is set.
    board.select(-1, -1);
    board.updatePriceHistory();
    host.state().serverFeatureMask = 0x0002;
    board.select(kAuctionSearchResults, 0);
    board.updatePriceHistory();
    ASSERT_EQ(host.state().outgoingPackets.size(), 1u);
    EXPECT_EQ(host.state().outgoingPackets[0].opcode, 0xFE13);
    // The figures read low byte first: 15 sold, B0 04 is 1200 on average and 84 03 is 900 as the
    // lowest. The item bytes 2 and 5 match the highlighted row.
    host.state().priceHistoryEntries.push_back(
        *ParsePriceHistoryReply(WorldPacket{0xFE14, {2, 5, 15, 0, 0, 0, 0xB0, 0x04, 0, 0, 0x84, 0x03, 0, 0}}));
    board.updatePriceHistory();
    EXPECT_EQ(board.priceHistoryText(), "30 days: average 1200, lowest 900 each (15 sold)");
    EXPECT_EQ(board.view(0, 0).priceLine, board.priceHistoryText());

    // Closing also empties the search results, so a reopened board does not start with old rows.
    board.close();
    EXPECT_FALSE(board.state().open);
    EXPECT_TRUE(board.lists().list(kAuctionSearchResults).empty());
}

TEST(AuctionHouse, FeesAndMoneyTexts)
{
    // The least raise is 5 %: 1000 gives 1050. 4,000,000,000 gives 4,200,000,000, which still fits
    // 32 bits, but 4,100,000,000 would give 4,305,000,000 and is held at UINT32_MAX.
    EXPECT_EQ(AuctionMinimumRaise(1000), 1050u);
    EXPECT_EQ(AuctionMinimumRaise(4'000'000'000u), 4'200'000'000u);
    EXPECT_EQ(AuctionMinimumRaise(4'100'000'000u), UINT32_MAX) << "no wrap past the field's top";
    // The commission is 2 % of the price: 20 of 1000.
    EXPECT_EQ(AuctionCommission(1000), 20u);
    // The deposit is set by price band and duration, not in proportion: a price a thousand times
    // higher only doubles it, from 35, 120 and 360 to 70, 240 and 720.
    for (const auto& [price, deposits] : {std::pair<std::uint32_t, std::array<std::uint32_t, 3>>{500, {35, 120, 360}},
                                          {500001, {70, 240, 720}}})
    {
        for (std::int32_t d = 0; d < 3; ++d)
            EXPECT_EQ(AuctionDeposit(price, d), deposits[static_cast<std::size_t>(d)]) << price << " " << d;
    }
    EXPECT_EQ(GroupedDecimal(0), "0");
    EXPECT_EQ(GroupedDecimal(450000), "450,000");
    EXPECT_EQ(GroupedDecimal(4294967295u), "4,294,967,295");
}

TEST(AuctionHouse, PriceEntryRulesOfTheRegistrationAndBidPanels)
{
    NpcWindowTestHost host;
    AuctionHouse board(host);
    board.open(1024, 768);
    board.runAction(14);
    ASSERT_TRUE(board.state().registerOpen);
    // A reference into the board, so the checks below see what confirmPrice writes without
    // fetching the state again.
    AuctionHouseState& state = board.state();
    state.registerSlot = 4;
    // Enters a price as a player would. Target 1 is the start price and 2 the buyout, typed per
    // item and stored for the whole stack. The text is set after the entry opens, so anything the
    // opening puts there is replaced.
    const auto enter = [&](std::uint8_t target, std::uint8_t count, const std::string& text)
    {
        state.registerCount = count;
        board.openPriceEntry(state.registerX, state.registerY, target);
        state.priceText = text;
        board.confirmPrice(true);
    };
    // Below 500 in all: refused, the text becomes 500 and the entry stays open.
    enter(1, 1, "499");
    EXPECT_TRUE(state.priceEntryOpen);
    EXPECT_EQ(state.priceText, "500");
    ASSERT_FALSE(host.notices.empty());
    EXPECT_EQ(host.notices.back(), u"7114"); // in the notice box
    EXPECT_EQ(state.startPrice, 0u);
    // This price still fits 32 bits, so the refusal comes from a price limit and not from an
    // overflow.
    enter(1, 1, "3800000001");
    EXPECT_TRUE(state.priceEntryOpen);
    // A stack of 3 at 1,000 a piece: the start price is the total and the deposit follows it.
    enter(1, 3, "1000");
    EXPECT_FALSE(state.priceEntryOpen);
    EXPECT_EQ(state.startPrice, 3000u);
    // The deposit is worked out from the total of 3000, not from the price per item, and for the
    // third duration, index 2.
    EXPECT_EQ(state.deposit, AuctionDeposit(3000, 2));
    // A buyout below the start price plus 5 % gives the least price per item.
    enter(2, 3, "300");
    // 3 x 300 = 900 is below the start price plus 5 %, 3150. Divided by the 3 items that gives the
    // 1050 offered in the text.
    EXPECT_TRUE(state.priceEntryOpen);
    EXPECT_EQ(state.priceText, "1050");
    // A total past 32 bits only says so in the chat and closes the entry.
    const std::size_t lines = host.chat.size();
    // 3 x 2,000,000,000 = 6,000,000,000 does not fit 32 bits. The total must be tested in a wider
    // type, or it would wrap to a price that looks valid.
    enter(2, 3, "2000000000");
    EXPECT_FALSE(state.priceEntryOpen);
    EXPECT_EQ(host.chat.size(), lines + 1);
    EXPECT_EQ(state.buyoutPrice, 0u);
    // 3 x 1100 = 3300 passes the least buyout of 3150 and is stored as the total.
    enter(2, 3, "1100");
    EXPECT_EQ(state.buyoutPrice, 3300u);

    // A bid below the least raise is lifted to it; one at the buyout price is refused.
    board.closePanel();
    EXPECT_FALSE(state.registerOpen);
    EXPECT_EQ(state.registerSlot, 255);
    // The bid panel is set up by hand here; the least bid and the upper bound come from the two
    // prices of bidEntry.
    state.bidPanelOpen = true;
    state.bidEntry.currentPrice = 1000;
    state.bidEntry.buyoutPrice = 4000;
    // The three entries build on each other: 1000 is lifted to 1000 + 5 % = 1050, 1200 is taken as
    // typed, and 4000 reaches the buyout price, so the 1200 from the turn before stays.
    for (const auto& [typed, amount] : {std::pair<const char*, std::uint32_t>{"1000", 1050}, {"1200", 1200}, {"4000", 1200}})
    {
        board.openPriceEntry(state.bidPanelX, state.bidPanelY, 0);
        state.priceText = typed;
        board.confirmPrice(true);
        EXPECT_FALSE(state.priceEntryOpen);
        EXPECT_EQ(state.bidAmount, amount) << typed;
    }
}

TEST(AuctionHouse, ButtonsActionsAndLists)
{
    // Each button's action, the panels' buttons only while their panel is open.
    for (const auto& [button, action] : {std::pair<std::uint8_t, std::int32_t>{6, 11}, {48, 11}, {7, 12}, {26, 13},
                                         {9, 9}, {23, 14}, {24, 15}, {51, 16}, {28, 17}, {52, 18}, {30, 19},
                                         {31, 20}, {32, 10}, {53, 21}, {34, 22}, {1, 23}, {10, 23}, {42, 23}})
        EXPECT_EQ(AuctionButtonAction(button), action) << int(button);
    AuctionHouseState state;
    state.tab = 2;
    // The visible set depends on the tab and the open panel. An open detail panel replaces the
    // tab's own buttons with its own, and which of those appear is checked here for a watched
    // entry.
    EXPECT_EQ(VisibleAuctionButtons(state), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 27, 28, 29, 30}));
    state.detailOpen = true;
    state.detailList = kAuctionWatchEntries;
    EXPECT_EQ(VisibleAuctionButtons(state), (std::vector<std::uint8_t>{47, 48, 49, 53, 54}));
    state.detailOpen = false;
    state.bidPanelOpen = true;
    // With the bid panel opened for a buyout, button 36 is disabled while 37 still works.
    state.bidIsBuyout = true;
    EXPECT_FALSE(AuctionButtonEnabled(state, 36));
    EXPECT_TRUE(AuctionButtonEnabled(state, 37));
    // The category buttons below an open one make room for its rows.
    EXPECT_EQ(AuctionCategoryButtonY(-1, 3), 207);
    EXPECT_EQ(AuctionCategoryButtonY(1, 1), 157);
    EXPECT_EQ(AuctionCategoryButtonY(1, 2), 402);
    // The second category draws eight rows but only seven can be chosen.
    EXPECT_EQ(AuctionSubcategories(1).rows, 8);
    // Rows are 22 pixels high. Index 6 starts at 25 + 162 + 132 = 319 and is hit; index 7, at 342
    // with the extra pixel, is drawn but gives no row.
    EXPECT_TRUE(AuctionSubcategoryRowAt(1, 20, 25 + 162 + 22 * 6).has_value());
    EXPECT_FALSE(AuctionSubcategoryRowAt(1, 20, 25 + 162 + 22 * 7 + 1).has_value());
    EXPECT_EQ(AuctionDurationText(0, u"Hours", u"Days"), u"7 Hours(7H)");
    EXPECT_EQ(AuctionDurationText(2, u"Hours", u"Days"), u"3 Days(3D)");
    // The colour is chosen from the grouped text, not from the number, and the cases stand at the
    // edges: it changes between 999 and 1,000 and again between 999,999 and 1,000,000.
    for (const auto& [amount, colour] : {std::pair<std::uint32_t, std::uint32_t>{999, 0xFFFFFFFF}, {1000, 0xFF80FFFF},
                                         {999999, 0xFF00FF40}, {1000000, 0xFFFFFF00}})
        EXPECT_EQ(PriceTextColour(GroupedDecimal(amount)), colour) << amount;
}

TEST(AuctionHouse, BoardButtonsStayDrawnUnderAPanelWhoseButtonsLieOnIt)
{
    NpcWindowTestHost host;
    AuctionHouse board(host);
    board.open(1024, 768);
    board.state().tab = 0;
    // Where each button is drawn in the list, and its state; the panel's background.
    const auto drawn = [&](std::int32_t mouseX, std::int32_t mouseY)
    {
        // Keyed by button id, each entry holds the position in the draw list and the state. Later
        // items are painted over earlier ones, so the position tells what lies on top.
        std::map<std::uint8_t, std::pair<std::size_t, std::uint8_t>> out;
        std::size_t panelAt = 0;
        const AuctionHouseView v = board.view(mouseX, mouseY);
        for (std::size_t i = 0; i < v.items.size(); ++i)
        {
            if (v.items[i].kind == AuctionDrawItem::Button)
                out[v.items[i].buttonId] = {i, v.items[i].buttonState};
            else if (v.items[i].kind == AuctionDrawItem::Panel)
                panelAt = i;
        }
        return std::pair{out, panelAt};
    };
    // The search tab's check boxes show while set.
    EXPECT_TRUE(drawn(0, 0).first.contains(16));
    EXPECT_TRUE(drawn(0, 0).first.contains(17));
    board.state().sortOption1 = false;
    EXPECT_FALSE(drawn(0, 0).first.contains(16));

    board.runAction(14);
    ASSERT_TRUE(board.state().registerOpen);
    // The pointer is put two pixels inside button 1, where it would normally be shown as hovered,
    // to prove that the open panel suppresses this.
    const auto [close, closeY] = AuctionButtonOrigin(board.state(), 1);
    const auto [buttons, panelAt] = drawn(close + 2, closeY + 2);
    for (const std::uint8_t id : {1, 2, 3, 4, 5, 10, 18})
        EXPECT_TRUE(buttons.contains(id)) << int(id);
    EXPECT_EQ(buttons.at(1).second, 0); // no hover under a panel
    for (const std::uint8_t id : {41, 42, 43, 44, 45, 46})
    {
        ASSERT_TRUE(buttons.contains(id)) << int(id);
        // The panel's own buttons must come after its background in the draw list, or the
        // background would cover them.
        EXPECT_GT(buttons.at(id).first, panelAt) << int(id);
    }
}

TEST(AuctionHouse, TheSearchTabKeepsPlainKeysButPassesSystemKeysOn)
{
    NpcWindowTestHost host;
    AuctionHouse board(host);
    board.open(1024, 768);
    board.state().tab = 0;
    board.state().ready = false; // Enter searches nothing here
    // 0x0100 and 0x0101 are the Windows messages for a plain key going down and up, 0x0104 and
    // 0x0105 the same with Alt held. Plain letters are kept from the game while the search tab is
    // up; Alt combinations and Escape (27) go on.
    for (const auto& [message, key, taken] : {std::tuple{0x0100u, 0x41u, true},
                                              {0x0101u, 0x41u, true},
                                              {0x0104u, 0x41u, false},
                                              {0x0105u, 0x41u, false},
                                              {0x0100u, 27u, false}})
        EXPECT_EQ(board.key(message, key), taken) << std::hex << message << " " << key;
    // Enter is taken even though nothing is searched, and enterHeld remembers it until a release
    // arrives, be it a plain or a system one.
    EXPECT_TRUE(board.key(0x0100, 13));
    EXPECT_TRUE(board.state().enterHeld);
    EXPECT_FALSE(board.key(0x0105, 13)); // Alt released over Enter: the key is free again
    EXPECT_FALSE(board.state().enterHeld);
}

TEST(AuctionHouse, RowsScrollBarsTooltipsAndDrag)
{
    NpcWindowTestHost host;
    host.defineItem(2, 5);
    AuctionHouse board(host);
    board.open(1024, 768);
    const std::int32_t x = board.state().x, y = board.state().y;
    const auto entry = [](std::uint32_t id)
    {
        AuctionEntry e;
        e.listingId = id;
        e.item.itemType = 2;
        e.item.itemTypeId = 5;
        e.item.count = 1;
        e.currentPrice = 100 * id;
        return e;
    };
    for (std::uint32_t id = 1; id <= 9; ++id)
        board.lists().push(kAuctionSearchResults, entry(id));
    // The tags come from matching listing ids across lists: id 7 is also an own listing and marks
    // row 6 with 7054, id 2 is also an own bid and marks row 1 with 7055.
    board.lists().push(kAuctionOwnListings, entry(7));
    board.lists().push(kAuctionOwnBids, entry(2));

    // Seven rows of nine: the own listing and the bid are tagged, an ended auction reads "0".
    AuctionBoardHover hover;
    AuctionHouseView view = board.view(x + 166 + 4, y + 135 + 4, &hover);
    ASSERT_EQ(view.rows[0].size(), 7u);
    EXPECT_EQ(view.rows[0][1].tag, u"7055");
    EXPECT_EQ(view.rows[0][6].tag, u"7054");
    EXPECT_TRUE(view.rows[0][0].tag.empty());
    EXPECT_EQ(view.rows[0][0].timeLeft, u"0");
    EXPECT_EQ(view.rows[0][0].timeColour, 0xFFFF0000u);
    EXPECT_TRUE(view.rows[0][0].idLine.empty());
    // The amounts are named by the table's words: the bid and the buyout; money to collect by
    // its amount, or while its sale runs by the price and the amount due.
    EXPECT_EQ(view.rows[0][0].priceLabel, u"7041");
    EXPECT_EQ(view.rows[0][0].buyoutLabel, u"7042");
    {
        // A second board with lists of its own, so the nine rows and the pointer results of the
        // first one stay as they are.
        AuctionHouse money(host);
        money.open(1024, 768);
        AuctionEntry sold = entry(11), running = entry(12);
        // State 1 marks a finished sale, whose money shows as one amount. The running entry keeps
        // state 0 and shows two.
        sold.state = 1;
        money.lists().markRequested(kAuctionMoneyToCollect);
        money.lists().push(kAuctionMoneyToCollect, sold);
        money.lists().push(kAuctionMoneyToCollect, running);
        money.state().tab = 2;
        const AuctionHouseView collected = money.view(0, 0);
        ASSERT_EQ(collected.rows[1].size(), 2u);
        EXPECT_EQ(collected.rows[1][0].priceLabel, u"7043");
        EXPECT_TRUE(collected.rows[1][0].buyoutLabel.empty());
        EXPECT_EQ(collected.rows[1][1].priceLabel, u"7045");
        EXPECT_EQ(collected.rows[1][1].buyoutLabel, u"7044");
    }
    // The pointer on the first row's icon: its item's tooltip, and the entry for the
    // information window.
    ASSERT_TRUE(hover.tooltipItem.has_value());
    EXPECT_EQ(hover.tooltipItem->type, 2);
    EXPECT_TRUE(hover.hasHoveredEntry);
    EXPECT_EQ(hover.hoveredEntry.listingId, 1u);
    // The scroll bar has a thumb while rows lie beyond the seven shown.
    const auto bar = std::find_if(view.items.begin(), view.items.end(),
                                  [](const AuctionDrawItem& item) { return item.kind == AuctionDrawItem::Scrollbar; });
    ASSERT_NE(bar, view.items.end());
    // The bar stands at the fixed offset 719 from the board's left edge, which the presses at x +
    // 725 below rely on.
    EXPECT_EQ(bar->x, x + 719);
    EXPECT_GT(bar->thumbLength, 0);

    // A GM with the debug display sees the id lines.
    board.showIdLines = true;
    // Row index 3 is the fourth entry, so its line shows listing id 4.
    EXPECT_EQ(board.view(0, 0).rows[0][3].idLine, u"MarketID : 4");

    // The lower arrow scrolls one row, the track below the thumb a page (kept at the last row).
    board.state().buttonEnabled.fill(false);
    // The bar runs from y + 123 for 364 pixels, so a press 4 pixels above its end meets the lower
    // arrow.
    EXPECT_TRUE(board.mouseDown(x + 725, y + 123 + 364 - 4));
    board.mouseUp(x + 725, y + 123 + 364 - 4);
    EXPECT_EQ(board.state().scrollA, 1.0f);
    EXPECT_TRUE(board.mouseDown(x + 725, y + 123 + 300));
    board.mouseUp(x + 725, y + 123 + 300);
    // Nine rows with seven in view leave a largest offset of 9 - 7 = 2, so a page down from 1
    // stops at 2.
    EXPECT_EQ(board.state().scrollA, 2.0f);
    EXPECT_TRUE(board.mouseDown(x + 725, y + 123 + 4));
    board.mouseUp(x + 725, y + 123 + 4);
    EXPECT_EQ(board.state().scrollA, 1.0f);
    // The presses on the bar must not pass through to the rows and select one.
    EXPECT_EQ(board.state().selectedList, -1);
    // The wheel over the list scrolls it too.
    EXPECT_TRUE(board.wheel(x + 300, y + 200, -240));
    // -240 is two wheel notches down, but from offset 1 the list can move one row before it
    // reaches 2.
    EXPECT_EQ(board.state().scrollA, 2.0f);

    // A press on the board's free area drags it; the board stays inside the client area.
    EXPECT_TRUE(board.mouseDown(x + 20, y + 560));
    // The press point keeps its place under the pointer: 100 to the right and 20 up moves the
    // board by the same amount.
    board.mouseMove(x + 120, y + 540);
    EXPECT_EQ(board.state().x, x + 100);
    EXPECT_EQ(board.state().y, y - 20);
    board.mouseMove(2000, 2000);
    // The far corner is held at the client size less the board's 740 by 600, which gives 284 and
    // 168.
    EXPECT_EQ(board.state().x, 1024 - 740);
    EXPECT_EQ(board.state().y, 768 - 600);
    EXPECT_TRUE(board.mouseUp(2000, 2000));
    // The release has ended the drag, so this move must leave the board where it is.
    board.mouseMove(0, 0);
    EXPECT_EQ(board.state().y, 768 - 600);
}

TEST(AuctionHouse, TheDetailPanelLaysItsItemOutWithTheBagsTextServices)
{
    NpcWindowTestHost host;
    host.defineItem(2, 5);
    // The host's items are keyed by type in the high byte and type id in the low one: type 2, id 5
    // is 0x0205.
    host.items[0x0205].descriptionText = "A blade of the lake";
    AuctionHouse board(host);
    board.open(1024, 768);
    AuctionEntry e;
    e.listingId = 3;
    e.item.itemType = 2;
    e.item.itemTypeId = 5;
    e.item.count = 1;
    board.lists().push(kAuctionSearchResults, e);
    std::vector<std::int32_t> widths;
    // tooltipSource lets the owner supply the text services and the character's facts. The wrap
    // given here records the widths it is asked for, which proves that the panel uses it and not a
    // wrap of its own.
    board.tooltipSource = [&](TooltipServices& services, TooltipFacts& facts)
    {
        services.wrap = [&](const std::string& text, std::int32_t width)
        {
            widths.push_back(width);
            // Splits at a fixed place and skips the blank at index 7: "A blade" and "of the lake".
            // Text handed to it needs at least 8 characters, since substr throws when it starts
            // past the end.
            return std::vector<std::string>{text.substr(0, 7), text.substr(8)};
        };
        facts.level = 40;
    };
    board.select(kAuctionSearchResults, 0);
    board.runAction(10);
    ASSERT_TRUE(board.state().detailOpen);
    // The description comes in the rows of the bag's word wrap, at the panel's 200 pixels.
    std::vector<std::string> texts;
    for (const AuctionDetailLine& line : board.state().detailLines)
        texts.push_back(line.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "A blade"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "of the lake"), texts.end());
    EXPECT_NE(std::find(widths.begin(), widths.end(), 200), widths.end());
}

TEST(AuctionHouse, TheDetailPanelColoursItsEndTimeAndDrawsItsScrollBarAndSocketedKindsSockets)
{
    NpcWindowTestHost host;
    host.defineItem(2, 5);
    host.defineItem(98, 1); // a kind-30 item: a gem, which has no sockets of its own
    // Both items get the same socket count in their record, so a difference in the drawing can
    // come only from the item's kind.
    for (const std::uint16_t key : {std::uint16_t{0x0205}, std::uint16_t{0x6201}})
        host.items[key].rawRecord[39] = 2;
    // Ended (end time 0) and far ahead (year 2060).
    const std::uint32_t future = (60u << 26) | (1u << 22) | (1u << 17);
    struct Case
    {
        std::uint8_t type, typeId;
        std::uint32_t endTime;
        std::uint32_t subtitleColour;
        std::size_t sockets;
    };
    // The colours show red for an ended auction and yellow for one far ahead. The gem row uses the
    // same future time and expects no sockets although its record says 2.
    for (const Case& c : {Case{2, 5, 0, 0xFFFF0000u, 2}, Case{2, 5, future, 0xFFFFFF00u, 2},
                          Case{98, 1, future, 0xFFFFFF00u, 0}})
    {
        // A new board for each case keeps rows, selection and panel position from carrying over.
        AuctionHouse board(host);
        board.open(1024, 768);
        AuctionEntry e;
        e.listingId = 3;
        e.endTime = c.endTime;
        e.item.itemType = c.type;
        e.item.itemTypeId = c.typeId;
        e.item.count = 1;
        // One gem is set while two sockets are expected, so an empty socket has to be drawn too.
        e.item.gems[0] = 7;
        board.lists().push(kAuctionSearchResults, e);
        board.select(kAuctionSearchResults, 0);
        board.runAction(10);
        ASSERT_TRUE(board.state().detailOpen);
        const std::int32_t px = board.state().detailX, py = board.state().detailY;
        const AuctionHouseView view = board.view(0, 0);
        const auto subtitle = std::find_if(view.items.begin(), view.items.end(),
                                           [&](const AuctionDrawItem& item) {
                                               return item.kind == AuctionDrawItem::Text &&
                                                      item.x == px + 94 && item.y == py + 370;
                                           });
        ASSERT_NE(subtitle, view.items.end());
        EXPECT_EQ(subtitle->colour, c.subtitleColour) << int(c.type) << " " << c.endTime;
        // Counts whatever is drawn on the socket line, y + 341, within the 120 pixels from x + 12,
        // without regard to the kind of item.
        const auto sockets =
            std::count_if(view.items.begin(), view.items.end(),
                          [&](const AuctionDrawItem& item)
                          { return item.y == py + 341 && item.x >= px + 12 && item.x < px + 132; });
        EXPECT_EQ(static_cast<std::size_t>(sockets), c.sockets) << int(c.type);
        // The description's scroll bar stands on the panel's track.
        const auto bar = std::find_if(view.items.begin(), view.items.end(),
                                      [&](const AuctionDrawItem& item) {
                                          return item.kind == AuctionDrawItem::Scrollbar &&
                                                 item.x == px + 231 && item.y == py + 69;
                                      });
        // The bar must be present even though this item has no long description to scroll.
        ASSERT_NE(bar, view.items.end());
        EXPECT_EQ(bar->height, 295);
    }
}

TEST(AuctionHouse, RemainingTimeTexts)
{
    // Zero seconds gives no text at all; the board shows its own "0" for an ended auction.
    EXPECT_FALSE(RemainingTimeText(0).has_value());
    // Times are cut down to the whole unit: 59 seconds reads 0m and 3 days and 5 seconds reads 3D.
    // The colour does not follow the unit, since 3600 seconds already reads 1H but is still red;
    // orange is met at two hours and yellow at 13.
    const struct
    {
        std::int64_t seconds;
        std::u16string text;
        std::uint32_t colour;
    } cases[] = {{59, u"0m", 0xFFFF0000}, {3599, u"59m", 0xFFFF0000}, {3600, u"1H", 0xFFFF0000},
                 {7200, u"2H", 0xFFFF8000}, {13 * 3600, u"13H", 0xFFFFFF00}, {3 * 86400 + 5, u"3D", 0xFFFFFF00}};
    for (const auto& c : cases)
    {
        const auto left = RemainingTimeText(c.seconds);
        ASSERT_TRUE(left.has_value()) << c.seconds;
        EXPECT_EQ(left->text, c.text) << c.seconds;
        EXPECT_EQ(left->colour, c.colour) << c.seconds;
    }
}

TEST(PlayerMarketStall, RequestsAndRefusals)
{
    const WorldPacket open = BuildStallOpenRequest(std::string(60, 't'));
    EXPECT_EQ(open.opcode, 0x2303);
    // The length byte counts the terminating zero: 60 characters give 61, and with the length byte
    // itself the payload is 62.
    ASSERT_EQ(open.payload.size(), 62u);
    EXPECT_EQ(open.payload[0], 61);
    EXPECT_EQ(open.payload[61], 0);
    EXPECT_EQ(BuildStallPlaceRequest(1, 2, 3, 1000).payload, (std::vector<std::uint8_t>{1, 2, 3, 0xE8, 3, 0, 0}));

    std::array<StallSlot, kStallSlots> stall{};
    // Slot 0 of the stall already holds the item at 1 and 4 for a price of 10; the duplicate check
    // below depends on it.
    stall[0] = {true, 1, 4, 10};
    // Returns the id of the notice to show, or 0 when the item may be placed. Each refusal changes
    // one argument of the accepted last call; 446 is the case where the item is already on the
    // stall, and moving from 4 to 5 clears it.
    EXPECT_EQ(StallPlacementRefusal(stall, 1, true, 1, 5), 443u);
    EXPECT_EQ(StallPlacementRefusal(stall, 1, false, 0, 5), 444u);
    EXPECT_EQ(StallPlacementRefusal(stall, 0, false, 1, 5), 445u);
    EXPECT_EQ(StallPlacementRefusal(stall, 1, false, 1, 4), 446u);
    EXPECT_EQ(StallPlacementRefusal(stall, 1, false, 1, 5), 0u);
    EXPECT_TRUE(StallTotalFits(1, 0xFFFFFFFFu));
    // 2 x 0x80000000 is exactly 2^32, one more than a 32-bit total can hold.
    EXPECT_FALSE(StallTotalFits(2, 0x80000000u));
}

TEST(PlayerMarketStall, SalesPurchasesAndListings)
{
    struct Case
    {
        std::uint16_t map;
        std::vector<std::uint32_t> notices;
        std::uint32_t earned;
    };
    // The same sale of 3 x 1000 on two maps. On map 42 a cut of 5 % leaves 2850 and notice 5357
    // comes before the sale notice; on map 7 the full 3000 is reported.
    for (const Case& c : {Case{42, {5357, 412}, 2850}, Case{7, {412}, 3000}})
    {
        PlayerMarketState state;
        AuthoritativeInventory inventory;
        InventoryItem& item = inventory.at(1, 2);
        item.type = 3;
        item.typeId = 4;
        item.count = 3;
        item.occupied = true;
        // The item has to be placed first, because the sale packet carries no price or count of
        // its own: the earnings come from the stall slot and the inventory.
        ApplyPlayerMarketPacket(state, {0x2305, {1, 2, 0, 0xE8, 3, 0, 0}}, inventory, c.map);
        std::vector<std::uint8_t> sale{0, 0};
        MarketLe32(sale, 9000);
        const PlayerMarketEffects effects = ApplyPlayerMarketPacket(state, {0x2308, sale}, inventory, c.map);
        EXPECT_TRUE(effects.hasMoney);
        // The money is the figure from the packet, while the amount earned in the notice is
        // calculated here.
        EXPECT_EQ(effects.money, 9000u);
        std::vector<std::uint32_t> ids;
        for (const MarketNotice& n : effects.notices)
            ids.push_back(n.messageId);
        EXPECT_EQ(ids, c.notices);
        // The last notice is 412 on both maps, so back() reads the amount from the same message.
        EXPECT_EQ(effects.notices.back().number, c.earned);
        EXPECT_FALSE(inventory.at(1, 2).occupied);
        EXPECT_FALSE(state.stall[0].used);
    }

    // Two listing records, one for slot 25: one listing filled, nineteen empty.
    PlayerMarketState state;
    AuthoritativeInventory inventory;
    std::vector<std::uint8_t> list{2};
    // The market has twenty listings, so slot 25 lies beyond them and its record must be skipped
    // without stopping the reading.
    for (std::uint8_t slot : {std::uint8_t{3}, std::uint8_t{25}})
    {
        list.push_back(slot);
        MarketLe32(list, 1000);
        list.insert(list.end(), {2, 5, 5});
        // A record takes 45 bytes: 8 are written, the slot, four bytes of price and three item
        // bytes, and 37 zeros fill the rest.
        list.resize(list.size() + 45 - 8, 0);
    }
    ApplyPlayerMarketPacket(state, {0x230B, list}, inventory, 1);
    int filled = 0;
    for (const MarketListing& l : state.listings)
        filled += l.type != 0 ? 1 : 0;
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(state.listings[3].count, 5);
    EXPECT_TRUE(ListingHasStack(state.listings[3]));

    // A purchase of 2 of the 5: money, notice 415 with 2 x 1000, the listing down to 3.
    std::vector<std::uint8_t> bought{1};
    MarketLe32(bought, 777);
    // The purchase names listing 3 and the inventory place 1 and 6 that receives the item, of
    // which 2 are bought. The price is not sent: 2 x 1000 comes from the stored listing.
    bought.insert(bought.end(), {3, 3, 1, 6, 2, 5, 2});
    const PlayerMarketEffects effects = ApplyPlayerMarketPacket(state, {0x230D, bought}, inventory, 1);
    EXPECT_EQ(effects.money, 777u);
    ASSERT_EQ(effects.notices.size(), 1u);
    EXPECT_EQ(effects.notices[0].messageId, 415u);
    EXPECT_EQ(effects.notices[0].number, 2000u);
    EXPECT_EQ(state.listings[3].count, 3);
    EXPECT_TRUE(inventory.at(1, 6).occupied);
    // Statuses without a meaning change nothing.
    EXPECT_TRUE(ApplyPlayerMarketPacket(state, {0x230D, {9}}, inventory, 1).notices.empty());

    // The title ends at its first zero byte, so the 'c' behind it is dropped.
    const StallTitle title = ParseStallTitlePacket({0x0523, {1, 0, 0, 0, 1, 5, 'a', 'b', 0, 'c'}});
    ASSERT_TRUE(title.title);
    EXPECT_EQ(*title.title, "ab");
}

TEST(PersonalMarket, MoneyAfterExchangeStaysInRange)
{
    PersonalMarketState state;
    state.peerMoney = 0xFFFFFFF0u;
    // The peer's money is added and the own offer taken away, with the result held in range: 0x100
    // + 0xFFFFFFF0 would pass 32 bits and stops at 0xFFFFFFFF.
    EXPECT_EQ(MarketMoneyAfterExchange(0x100, state), 0xFFFFFFFFu);
    state.peerMoney = 0;
    state.ownMoney = 500;
    // An offer of 500 from 200 stops at 0 instead of wrapping to a huge sum.
    EXPECT_EQ(MarketMoneyAfterExchange(200, state), 0u);
    state.ownMoney = 100;
    state.peerMoney = 50;
    // Within range it is the plain sum: 200 - 100 + 50 = 150.
    EXPECT_EQ(MarketMoneyAfterExchange(200, state), 150u);
}

} // namespace
} // namespace native
