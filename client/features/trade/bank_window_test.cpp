/*
 * Drives a BankWindow through presses, releases, server answers and views against a test host,
 * then checks its state, the packets sent and the inventory. The fixture applies a two-item list
 * before it opens the window, so each test starts with a filled store and the sheet at 556,150.
 * Points are computed from the window's current origin, so they follow it wherever it was placed.
 * A press and its release work on the same frame, which needs its kind and npc id set before a
 * drag can produce a request.
 */
#include "client/features/trade/bank_window.h"
#include "client/features/trade/npc_window_test_host.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

class BankWindowTest : public testing::Test
{
  protected:
    BankWindowTest() : bank(host)
    {
        // 556 leaves room for the 333 wide window on the sheet's left, so the fixture opens it at
        // x 223.
        host.sheetAt = {556, 150};
        host.defineItem(1, 1);
        frame.kind = kNpcWindowBank;
        frame.npcSelected = true;
        frame.npcId = 8130;
        // A sword on tab 1 (row 1, column 2) and a potion stack on tab 2.
        bank.applyReply({kOpcodeBankList, {2, 10, 1, 1, 1, 40, 25, 1, 5}});
        bank.open();
    }
    // Absolute point of a window-relative one.
    std::int32_t ax(std::int32_t rx) const { return bank.state().x + rx; }
    std::int32_t ay(std::int32_t ry) const { return bank.state().y + ry; }
    // The middle of the grid cell (row, column).
    std::array<std::int32_t, 2> cell(std::int32_t row, std::int32_t column) const
    {
        // Cells are 39 apart from 15,146 and the 16 aims at the middle: row 1, column 2 is 109,201
        // in the window. With eight columns that cell is place 10.
        return {ax(15 + 39 * column + 16), ay(146 + 39 * row + 16)};
    }
    bool release(std::int32_t x, std::int32_t y)
    {
        bool close = false;
        const bool consumed = bank.click(frame, x, y, close);
        // Kept across releases, so a test can look at it after several of them.
        closed = closed || close;
        return consumed;
    }

    // Declared before bank, which holds a reference to it: members are destroyed in reverse order,
    // so the host outlives the window.
    NpcWindowTestHost host;
    BankWindow bank;
    NpcWindowFrame frame;
    bool closed = false;
};

TEST_F(BankWindowTest, OpensBesideTheSheetOnTheFirstTab)
{
    EXPECT_TRUE(host.sheet);
    EXPECT_EQ(bank.state().x, 556 - 333);
    EXPECT_EQ(bank.state().y, 150);
    // 100 is less than the window's 333, so it goes to the right of the 452 wide sheet, at 552.
    host.sheetAt = {100, 40};
    bank.open();
    EXPECT_EQ(bank.state().x, 100 + 452);
    EXPECT_EQ(bank.state().currentTab, 1);
}

TEST_F(BankWindowTest, TabRowPicksTabsAndTheLastTabReachesTheEdge)
{
    struct Case
    {
        std::int32_t rx, tab;
    };
    // Tabs are 52 wide from 11: tab 2 starts at 63 and tab 6 at 271. The cases sit on both sides
    // of these edges.
    for (const Case& c : {Case{11, 1}, Case{62, 1}, Case{63, 2}, Case{270, 5}, Case{271, 6}, Case{320, 6}})
    {
        EXPECT_TRUE(bank.press(frame, ax(c.rx), ay(120))) << c.rx;
        EXPECT_EQ(bank.state().currentTab, c.tab) << c.rx;
    }
    EXPECT_EQ(BankTabAt(10, 120), 0);
    EXPECT_EQ(BankTabAt(321, 120), 0);
    // At 322 BankTabAt already gives 0, yet the view still shows tab 6 as highlighted.
    const StorageWindowView v = bank.view(frame, true, ax(322), ay(120));
    EXPECT_TRUE(v.tabs[5].highlighted);
    EXPECT_TRUE(v.tabs[5].current);
}

TEST_F(BankWindowTest, ViewShowsTheCurrentTabsItemsAndTheTooltipName)
{
    const auto [x, y] = cell(1, 2);
    StorageWindowView v = bank.view(frame, true, x, y);
    ASSERT_TRUE(v.open);
    EXPECT_TRUE(v.isBank);
    ASSERT_EQ(v.items.size(), 1u);
    EXPECT_EQ(v.items[0].item.type, 1);
    // Items are drawn from the cell's corner, so the 16 of cell() is absent: two columns make 78.
    EXPECT_EQ(v.items[0].x, bank.state().x + 15 + 78);
    EXPECT_EQ(v.items[0].y, bank.state().y + 146 + 39);
    EXPECT_EQ(v.tooltipName, u"ItemB");
    bank.press(frame, ax(70), ay(120)); // tab 2
    v = bank.view(frame, true, 0, 0);
    ASSERT_EQ(v.items.size(), 1u);
    EXPECT_EQ(v.items[0].item.type, 25);
    EXPECT_EQ(v.items[0].item.count, 5);
    EXPECT_FALSE(bank.view(frame, false, 0, 0).open);
}

TEST_F(BankWindowTest, DraggingAnItemOverTheBagsAsksForIt)
{
    host.sheet = true;
    const auto [x, y] = cell(1, 2);
    EXPECT_TRUE(bank.press(frame, x, y));
    EXPECT_TRUE(bank.state().carrying);
    const StorageWindowView carried = bank.view(frame, true, x + 5, y + 5);
    EXPECT_TRUE(carried.carriedItem.shown);
    EXPECT_TRUE(carried.tooltipName.empty());
    EXPECT_TRUE(release(556 + 100, 150 + 400));
    const std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0xB102);
    // The place, then the npc id in four bytes, low byte first: 8130 is 0x1FC2, hence C2 1F 00 00.
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{10, 0xC2, 0x1F, 0, 0}));
    EXPECT_FALSE(bank.state().carrying);
}

TEST_F(BankWindowTest, ReleaseElsewhereOrWithoutAWorldSendsNothing)
{
    host.sheet = true;
    const auto [x, y] = cell(1, 2);
    bank.press(frame, x, y);
    // Still inside the window but off the bags, so the release is consumed and no request goes
    // out.
    EXPECT_TRUE(release(ax(200), ay(60)));
    bank.press(frame, x, y);
    host.inWorld = false;
    release(556 + 100, 150 + 400);
    // The world is back, so the next silent release is due to the empty place alone.
    host.inWorld = true;
    // An empty place carries nothing.
    bank.press(frame, cell(0, 0)[0], cell(0, 0)[1]);
    EXPECT_FALSE(bank.state().carrying);
    release(556 + 100, 150 + 400);
    EXPECT_TRUE(host.sent().empty());
}

TEST_F(BankWindowTest, BagItemDroppedOnTheGridStaysInTheBag)
{
    host.carried = MakeInventoryAddress(1, 3);
    const int before = host.carryEnds;
    EXPECT_TRUE(release(cell(0, 0)[0], cell(0, 0)[1]));
    // The window ends the sheet's carry itself, exactly once, and sends nothing.
    EXPECT_EQ(host.carryEnds, before + 1);
    EXPECT_TRUE(host.sent().empty());
}

TEST_F(BankWindowTest, CloseButtonAndDragAndOutsidePresses)
{
    EXPECT_TRUE(bank.press(frame, ax(310), ay(20)));
    EXPECT_EQ(frame.pressedPart, kNpcPressedClose);
    // The pointer at 0,0 is off the button, so the pressed look depends on the press alone.
    EXPECT_EQ(bank.view(frame, true, 0, 0).closeState, 2);
    EXPECT_TRUE(release(ax(310), ay(20)));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(bank.press(frame, ax(200), ay(360)));
    EXPECT_EQ(frame.pressedPart, kNpcPressedBody);
    EXPECT_EQ(frame.grabX, 200);
    // Lets go of the body press above, so the outside press and release start with nothing held.
    frame.pressedPart = kNpcPressedNothing;
    EXPECT_FALSE(bank.press(frame, ax(-5), ay(20)));
    EXPECT_FALSE(release(ax(-5), ay(20)));
}

TEST_F(BankWindowTest, AnswerMovesTheItemIntoTheServersBagCell)
{
    // The answer reads place 10, bag 2, cell 7; the item's facts come from the store, whose place
    // is emptied.
    EXPECT_TRUE(bank.applyReply({kOpcodeBankWithdraw, {10, 2, 7}}));
    const InventoryItem& item = host.state().inventory.at(2, 7);
    EXPECT_TRUE(item.occupied);
    EXPECT_EQ(item.type, 1);
    EXPECT_EQ(bank.store().places[10].type, 0);
    EXPECT_EQ(bank.counters().withdrawals, 1u);
    // A refusal names no bag: the place stays, and the reward features hear both outcomes.
    bank.applyReply({kOpcodeBankWithdraw, {40, 0, 0}});
    EXPECT_EQ(bank.store().places[40].type, 25);
    EXPECT_EQ(host.withdrawalAnswers, (std::vector<bool>{true, false}));
    // Without a world the answer is left alone.
    host.inWorld = false;
    bank.applyReply({kOpcodeBankWithdraw, {40, 2, 8}});
    EXPECT_EQ(bank.store().places[40].type, 25);
    EXPECT_EQ(host.withdrawalAnswers.size(), 2u);
}

} // namespace
} // namespace native
