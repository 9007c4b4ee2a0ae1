/*
 * Checks the cape window through its public calls: placement arithmetic, packet layouts and
 * pattern steps on their own, then the whole window on a host with one NPC. The fixture starts an
 * interaction, opens the window and puts a cape in bag 1, cell 2; the tests send presses and
 * releases relative to the window's origin. Server answers take two steps, handleReply and then
 * update, and the outcome is read from the host's world state, queued packets and chat. Message
 * texts are compared as their numbers, such as 5358.
 */
#include "client/features/trade/cape_window.h"
#include "client/features/trade/npc_window_test_host.h"
#include "client/world/nearby_entities.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

constexpr std::uint32_t kCapeNpc = 8150;

// The test host with one NPC (type 1, number 8) the interaction can open at.
class CapeTestHost : public NpcWindowTestHost
{
  public:
    CapeTestHost()
    {
        // The record is filed under type << 16 | number, here 1 << 16 | 8 = 65544, and the entity
        // below carries the same 8 as its type.
        NpcRecord keeper;
        keeper.type = 1;
        keeper.number = 8;
        keeper.name = u"Cape Weaver";
        data.npcs[1u << 16 | 8] = keeper;
        NearbyEntity npc;
        npc.kind = kEntityNpc;
        npc.id = kCapeNpc;
        npc.spawnFlags = 1;
        npc.type = 8;
        state().nearbyEntities.entities[{kEntityNpc, kCapeNpc}] = npc;
        // Level 20 is above the minimum of 15 and 500000 covers the fee of 450000, so a test that
        // wants a refusal lowers one of them itself.
        state().ownStatus.level = 20;
        state().ownStatus.money = 500000;
    }
    const NpcQuestData* npcQuestData() override { return &data; }
    void moveSheet(std::int32_t x, std::int32_t y) override { sheetAt = {x, y}; }

    NpcQuestData data;
};

class CapeWindowTest : public testing::Test
{
  protected:
    CapeWindowTest() : trade(host), cape(trade, host)
    {
        cape.setPatternCounts({4, 3});
        trade.startNpcInteraction(kCapeNpc);
        // The packets returned here are dropped, so later checks count only what the window
        // queues.
        host.sent();
        cape.openWindow();
        // A cape (type 24) in bag 1, cell 2.
        host.setCell(1, 2, 24, 5, 1);
        host.defineItem(24, 5);
    }
    std::int32_t ax(std::int32_t rx) const { return cape.origin()[0] + rx; }
    std::int32_t ay(std::int32_t ry) const { return cape.origin()[1] + ry; }
    bool click(std::int32_t rx, std::int32_t ry)
    {
        // Both calls run before their results are joined; with && between the calls themselves, a
        // press that was not taken would keep the release from being sent.
        const bool down = cape.mouseDown(ax(rx), ay(ry));
        const bool up = cape.mouseUp(ax(rx), ay(ry));
        return down && up;
    }
    void pressButton(std::int32_t button)
    {
        const CapeRect r = CapeButtonArea(button);
        click(r.x + 2, r.y + 2);
    }
    void dropCape(std::uint8_t bag = 1, std::uint8_t cell = 2)
    {
        // A drop is a release with no press before it: the host reports a carried item, and (560,
        // 90) lies in the drop area of 536 to 615 by 58 to 135.
        host.carried = MakeInventoryAddress(bag, cell);
        EXPECT_TRUE(cape.mouseUp(ax(560), ay(90)));
    }
    void okNotice()
    {
        const CapeCustomizationView v = cape.view(0, 0);
        ASSERT_TRUE(v.noticeShown);
        // The notice has its own origin, so the point is built from the view; (100, 180) falls in
        // the OK area of 95 to 160 by 175 to 200.
        cape.mouseDown(v.noticeX + 100, v.noticeY + 180);
        cape.mouseUp(v.noticeX + 100, v.noticeY + 180);
    }

    // The order of these members matters: trade is built on host and cape on both, and C++
    // constructs members in the order they are declared.
    CapeTestHost host;
    NpcTrade trade;
    CapeWindow cape;
};

// The window is 648 wide, so a sheet at 700 leaves 700 - 648 = 52. A sheet at 556 leaves too
// little room, and the centred pair puts the sheet at 90 + 648 = 738.
TEST(CapeWindowRules, PlacementBesideTheSheetAndClamping)
{
    // A sheet far enough right: the window stands directly left of it.
    EXPECT_EQ(CapeWindowPlacement(700, 40, 1280).window, (std::array<std::int32_t, 2>{52, 40}));
    EXPECT_FALSE(CapeWindowPlacement(700, 40, 1280).sheet);
    // Else the pair is centred and the sheet moves to the window's right.
    const CapePlacement centred = CapeWindowPlacement(556, 48, 1280);
    EXPECT_EQ(centred.window, (std::array<std::int32_t, 2>{90, 48}));
    EXPECT_EQ(centred.sheet, (std::array<std::int32_t, 2>{738, 48}));
    // The centred pair is 1280 - 2 * 90 = 1100 wide, more than 1024, so the window's x stops at 0
    // instead of turning negative.
    EXPECT_EQ(CapeWindowPlacement(556, 48, 1024).window[0], 0);
    // The limits are the viewport less the window: 1024 - 648 = 376 across and 768 - 512 = 256
    // down.
    EXPECT_EQ(ClampCapeWindowOrigin(-5, 400, 1024, 768), (std::array<std::int32_t, 2>{0, 256}));
    EXPECT_EQ(ClampCapeWindowOrigin(500, 10, 1024, 768), (std::array<std::int32_t, 2>{376, 10}));
}

TEST(CapeWindowRules, RequestsAndReplyReading)
{
    EXPECT_EQ(BuildCapeDesignRequest(1, 2, {3, 0, 1, 7, 35, 9}).payload,
              (std::vector<std::uint8_t>{1, 2, 3, 0, 1, 7, 35, 9}));
    EXPECT_EQ(BuildCapeClearRequest(4, 23).opcode, kOpcodeCapeClear);
    // Twelve bytes are one short of the smallest reply that is read.
    EXPECT_FALSE(ReadCapeDesignReply(std::vector<std::uint8_t>(12, 1)));
    std::vector<std::uint8_t> reply(13, 0);
    reply[0] = 1;
    // The money fills bytes 9 to 12, low byte first, so 0x10 at 9 and 0x01 at 12 give 0x01000010.
    reply[9] = 0x10;
    reply[12] = 0x01;
    const std::optional<CapeDesignReply> read = ReadCapeDesignReply(reply);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->result, 1);
    EXPECT_EQ(read->money, 0x01000010u);
}

TEST(CapeWindowRules, PatternStepsStopAtTheListEnds)
{
    const CapePatternCounts counts{2, 1};
    CapeDesign design = MakeCapeDesign({});
    design.stepPattern(0, false, counts); // back from none stays at none
    EXPECT_EQ(design.pattern[0], -1);
    EXPECT_EQ(design.designBytes[0], 0);
    // The first step of a design without a pattern sets every colour byte to 35.
    EXPECT_EQ(design.designBytes[3], kCapeNoColour);
    EXPECT_TRUE(design.hasDesign);
    // Four steps in a list of two patterns run -1, 0, 1, 1, 1: the index stops at the end and does
    // not wrap.
    for (int i = 0; i < 4; ++i)
        design.stepPattern(0, true, counts);
    EXPECT_EQ(design.pattern[0], 1); // the last pattern
    EXPECT_EQ(design.shownPattern[0], 1);
    EXPECT_EQ(design.designBytes[0], 2);
    // Part index 2 is measured against the emblem count, here 1, so 0 is already its last picture.
    design.stepPattern(2, true, counts);
    EXPECT_EQ(design.pattern[2], 0);
    // Back to none keeps the picture it had; the part is not drawn while at -1.
    design.stepPattern(0, false, counts);
    design.stepPattern(0, false, counts);
    EXPECT_EQ(design.pattern[0], -1);
    EXPECT_EQ(design.shownPattern[0], 0);
}

TEST_F(CapeWindowTest, OpensBesideTheSheetWithOnlyCombine)
{
    EXPECT_TRUE(cape.open());
    EXPECT_EQ(trade.serviceKind(), kServiceCape);
    EXPECT_TRUE(host.sheet);
    EXPECT_EQ(cape.origin(), (std::array<std::int32_t, 2>{0, 150}));
    EXPECT_EQ(host.sheetAt, (std::array<std::int32_t, 2>{648, 150}));
    EXPECT_TRUE(cape.covers(0, 150));
    // The last pixel inside: 648 by 512 ends at 647 and 511 from the origin.
    EXPECT_TRUE(cape.covers(647, 150 + 511));
    EXPECT_FALSE(cape.covers(648, 150)); // the sheet beside it
    const CapeCustomizationView v = cape.view(0, 0);
    EXPECT_EQ(v.combineState, 0);
    EXPECT_EQ(v.deleteState, 3);
    EXPECT_EQ(v.arrowStates, (std::array<std::int32_t, 6>{3, 3, 3, 3, 3, 3}));
    ASSERT_EQ(v.texts.size(), 1u);
    EXPECT_EQ(v.texts[0].text, u"450,000 5226");
    EXPECT_EQ(v.texts[0].colour, 0xFFFFFFFFu); // a line of 12 characters stays white
    // The preview's camera takes the wearer's race and sex.
    host.family = 1;
    host.sex = 1;
    EXPECT_EQ(cape.view(0, 0).race, 1);
    EXPECT_EQ(cape.view(0, 0).sex, 1);
}

TEST_F(CapeWindowTest, DropRulesLevelKindAndPlacement)
{
    // Another kind of item is refused silently.
    host.setCell(1, 3, 1, 1, 1);
    dropCape(1, 3);
    EXPECT_FALSE(cape.design().itemPlaced);
    EXPECT_FALSE(cape.noticeShown());
    // Level 14 sees 5358.
    host.state().ownStatus.level = 14;
    // The same cape that is accepted further down is refused here, so the level alone decides.
    dropCape();
    EXPECT_FALSE(cape.design().itemPlaced);
    EXPECT_TRUE(cape.noticeShown());
    EXPECT_EQ(cape.noticeLines(), (std::vector<std::u16string>{u"5358"}));
    okNotice();
    EXPECT_FALSE(cape.noticeShown());
    host.state().ownStatus.level = 15;
    // Bytes 0 to 2 are picture + 1, so 2, 0, 9 become 1, -1, 8; bytes 3 to 5 are the colours, and
    // the 0 of the missing back pattern is replaced by 35.
    host.state().inventory.at(1, 2).gems = {2, 0, 9, 4, 0, 7};
    dropCape();
    ASSERT_TRUE(cape.design().itemPlaced);
    EXPECT_EQ(cape.design().pattern, (std::array<std::int32_t, 3>{1, -1, 8}));
    EXPECT_EQ(cape.design().colour, (std::array<std::int32_t, 3>{4, 35, 7})); // no back pattern: 35
    EXPECT_FALSE(cape.design().shownPattern[2]); // emblem 8 is past the three emblems
    const CapeCustomizationView v = cape.view(ax(570), ay(90));
    EXPECT_TRUE(v.capeShown);
    EXPECT_EQ(v.capeName, u"ItemY");
    EXPECT_TRUE(v.layers[0].shown);
    EXPECT_FALSE(v.layers[1].shown);
    EXPECT_EQ(v.deleteState, 0);
    EXPECT_EQ((std::array<std::int32_t, 2>{v.markX, v.markY}), (std::array<std::int32_t, 2>{286, 82}));
}

TEST_F(CapeWindowTest, PartAndPaletteClicksColourTheSelectedPart)
{
    dropCape();
    EXPECT_TRUE(click(300, 250)); // the back pattern's area
    EXPECT_EQ(cape.design().selectedPart, kCapeBackPattern);
    const CapeRect cell = CapePaletteCell(13); // row 2, column 1
    EXPECT_TRUE(click(cell.x + 5, cell.y + 5));
    EXPECT_EQ(cape.design().colour[1], 13);
    // The colours follow the three pattern bytes, so the back pattern, part index 1, has its
    // colour at 3 + 1 = 4.
    EXPECT_EQ(cape.design().designBytes[4], 13);
}

TEST_F(CapeWindowTest, CombineChecksMoneyAndSendsOnceUntilTheAnswer)
{
    pressButton(0); // no cape yet
    EXPECT_EQ(cape.noticeLines(), (std::vector<std::u16string>{u"5359"}));
    okNotice();
    dropCape();
    pressButton(3); // front pattern forward: pattern 0
    // One below the fee is refused, while exactly 450000 a few lines on is enough.
    host.state().ownStatus.money = 449999;
    pressButton(0);
    EXPECT_EQ(cape.noticeLines(), (std::vector<std::u16string>{u"5361"}));
    okNotice();
    host.state().ownStatus.money = 450000;
    pressButton(0);
    pressButton(0); // disabled now
    const std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, kOpcodeCapeDesign);
    // Bag 1 and cell 2, then front pattern 0 sent as 1, two absent parts as 0, and three colours
    // still at 35.
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1, 2, 1, 0, 0, 35, 35, 35}));
    // The answer writes the design and the money, then closes the window and the interaction.
    std::vector<std::uint8_t> reply(13, 0);
    reply[0] = 1;
    reply[9] = 5;
    // handleReply only takes the answer in; the cape, the money and the window change in update.
    EXPECT_TRUE(cape.handleReply({kOpcodeCapeDesign, reply}));
    cape.update();
    EXPECT_EQ(host.state().ownStatus.money, 5u);
    EXPECT_EQ(host.state().inventory.at(1, 2).gems, (std::array<std::uint8_t, 6>{1, 0, 0, 35, 35, 35}));
    EXPECT_FALSE(cape.open());
    EXPECT_FALSE(trade.dialogOpen());
}

TEST_F(CapeWindowTest, RefusedDesignChangesNothingAndClosesWithAChatLine)
{
    dropCape();
    pressButton(3);
    pressButton(0);
    host.sent();
    EXPECT_TRUE(cape.handleReply({kOpcodeCapeDesign, std::vector<std::uint8_t>(12, 1)})); // too short: ignored
    cape.update();
    EXPECT_TRUE(cape.open());
    // Thirteen zero bytes are long enough to be read and carry result 0, the refusal. Their money
    // field is 0 too, and the status must still hold 500000 afterwards.
    EXPECT_TRUE(cape.handleReply({kOpcodeCapeDesign, std::vector<std::uint8_t>(13, 0)}));
    cape.update();
    EXPECT_EQ(host.state().inventory.at(1, 2).gems, (std::array<std::uint8_t, 6>{}));
    EXPECT_EQ(host.state().ownStatus.money, 500000u);
    EXPECT_FALSE(cape.open());
    ASSERT_EQ(host.chat.size(), 1u);
    EXPECT_EQ(host.chat[0].second, u"303");
}

TEST_F(CapeWindowTest, DeleteClearsTheCapeAndLateAnswersAreDropped)
{
    host.state().inventory.at(1, 2).gems = {2, 2, 2, 1, 1, 1};
    dropCape();
    pressButton(1);
    const std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    // The delete request names only the bag and the cell.
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_TRUE(cape.handleReply({kOpcodeCapeClear, {1, 0}}));
    cape.update();
    EXPECT_EQ(host.state().inventory.at(1, 2).gems, (std::array<std::uint8_t, 6>{}));
    EXPECT_FALSE(cape.open());
    // An answer while closed is taken and forgotten: a later opening's cape keeps its design.
    EXPECT_TRUE(cape.handleReply({kOpcodeCapeClear, {1, 0}}));
    host.state().inventory.at(1, 2).gems = {3, 3, 3, 1, 1, 1};
    trade.startNpcInteraction(kCapeNpc);
    cape.openWindow();
    dropCape();
    // If the answer that came while closed were still pending, this update would wipe the new cape
    // and close the window.
    cape.update();
    EXPECT_TRUE(cape.open());
    EXPECT_EQ(host.state().inventory.at(1, 2).gems[0], 3);
}

TEST_F(CapeWindowTest, CapeLeavesWhenItsCellChangesAndCloseEndsTheInteraction)
{
    dropCape();
    // The cape moves from cell 2 to cell 5. The window remembers the cell, not the item, so it
    // lets go of the cape instead of following it.
    host.setCell(1, 2, 0, 0, 0);
    host.setCell(1, 5, 24, 5, 1);
    cape.update();
    EXPECT_FALSE(cape.design().itemPlaced);
    EXPECT_EQ(cape.view(0, 0).deleteState, 0); // Delete stays enabled
    // A press in the window's empty space drags it; the move follows the cursor.
    EXPECT_TRUE(cape.mouseDown(ax(100), ay(20)));
    // The press was at (100, 170) with the origin at (0, 150), a grab offset of (100, 20); the
    // cursor at (120, 200) therefore puts the origin at (20, 180).
    EXPECT_TRUE(cape.mouseMove(120, 200));
    EXPECT_EQ(cape.origin(), (std::array<std::int32_t, 2>{20, 180}));
    EXPECT_TRUE(cape.mouseUp(120, 200));
    EXPECT_FALSE(cape.mouseDown(900, 10)); // outside
    EXPECT_TRUE(click(620, 12));
    EXPECT_FALSE(cape.open());
    EXPECT_FALSE(trade.dialogOpen());
}

TEST_F(CapeWindowTest, WithoutAnNpcTheButtonsSendNothing)
{
    // Opening the window with the dialog closed leaves dialogOpen false, which is one of the two
    // conditions for sending.
    trade.closeNpcDialog();
    trade.setServiceKind(kServiceCape);
    cape.openWindow();
    dropCape();
    pressButton(0);
    pressButton(1);
    EXPECT_TRUE(host.sent().empty());
    // Combine is switched off by the press even though no packet went out.
    EXPECT_FALSE(cape.design().buttonEnabled[0]);
}

} // namespace
} // namespace native
