/*
 * Checks the parts of NPC trading that need no running client: placeholder text, request builders,
 * reply parsers, the dialog window, the quantity popup and the shop's page layout. Each test
 * builds its own inputs and shares nothing with the others. Many expectations sit right on a
 * limit, so they pin down which side the limit itself belongs to. In the dialog and popup tests
 * the steps build on one another, because presses, releases and typed text change the same object.
 */
#include "client/features/trade/npc_dialog.h"
#include "client/features/trade/npc_requests.h"
#include "client/features/trade/npc_shop.h"
#include "client/features/trade/quantity_popup.h"
#include "client/features/trade/world_requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

TEST(WorldRequests, PlaceholdersAreFilledLeftToRightWithoutRescanning)
{
    struct Case
    {
        std::u16string text, placeholder, value, expected;
    };
    // The second row has a value that contains its own placeholder: scanning the result again
    // would replace without end. The last row ends in the middle of a placeholder and must come
    // back unchanged.
    const Case cases[] = {
        {u"<i> and <i>", u"<i>", u"Sword", u"Sword and Sword"},
        {u"Buy <b>?", u"<b>", u"<b><b>", u"Buy <b><b>?"},
        {u"no marks here", u"<v>", u"1", u"no marks here"},
        {u"<v>", u"<v>", u"", u""},
        {u"x<i", u"<i>", u"y", u"x<i"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAllPlaceholdersWide(c.text, c.placeholder, c.value), c.expected);
    // An empty search text is found at the start position itself.
    EXPECT_EQ(FindWideText(u"abc", u"", 2), 2u);
    // The match at index 1 lies before the start position 2, so it does not count.
    EXPECT_FALSE(FindWideText(u"abc", u"bc", 2));
    EXPECT_FALSE(FindWideText(u"ab", u"abc", 0));
    // The result counts from the beginning of the text, not from the start position: the second
    // "bc" is at 4.
    EXPECT_EQ(FindWideText(u"abcabc", u"bc", 2), 4u);
}

TEST(NpcRequests, BuildersCheckTheirInputsNpcFirst)
{
    struct Case
    {
        std::function<WorldPacket()> build;
        const char* error;
    };
    // Several rows break more than one rule at once to fix the order of the checks. The first has
    // NPC 0 and a bad destination 9, and the NPC error must win. The sale builder takes bag, slot,
    // count and NPC, so its three rows fail on the NPC, on bag 0 and on the count in turn.
    const Case cases[] = {
        {[] { return BuildGatekeeperRequest(0, 9); }, "NPC request requires a world NPC identity"},
        {[] { return BuildGatekeeperRequest(5, 3); }, "Gatekeepers have exactly three destinations"},
        {[] { return BuildNpcTalkRequest(0); }, "NPC request requires a world NPC identity"},
        {[] { return BuildQuestAcceptRequest(0, 0); }, "NPC request requires a world NPC identity"},
        {[] { return BuildQuestCompleteRequest(5, 0); }, "Quest request requires a quest identity"},
        {[] { return BuildQuestAbandonRequest(0); }, "Quest request requires a quest identity"},
        {[] { return BuildShopBuyRequest(0, 1, 0); }, "NPC request requires a world NPC identity"},
        {[] { return BuildShopBuyRequest(5, 1, 0); }, "Shop purchase requires a nonzero count"},
        {[] { return BuildShopSellRequest(0, 1, 0, 0); }, "NPC request requires a world NPC identity"},
        {[] { return BuildShopSellRequest(0, 1, 1, 5); }, "Equipped items cannot be sold"},
        {[] { return BuildShopSellRequest(1, 1, 0, 5); }, "Shop sale requires a nonzero count"},
    };
    for (const Case& c : cases)
    {
        try
        {
            c.build();
            // Reached only when the builder returned normally; without it a missing check would
            // pass unnoticed.
            ADD_FAILURE() << "no failure, expected " << c.error;
        }
        catch (const std::runtime_error& failure)
        {
            EXPECT_STREQ(failure.what(), c.error);
        }
    }
    // Numbers are written lowest byte first, so NPC 0x01020304 becomes 4, 3, 2, 1. The purchase
    // puts the NPC first, while the sale below puts it last.
    EXPECT_EQ(BuildShopBuyRequest(0x01020304, 7, 3).payload, (std::vector<std::uint8_t>{4, 3, 2, 1, 7, 3}));
    EXPECT_EQ(BuildShopSellRequest(2, 5, 1, 0x01020304).payload, (std::vector<std::uint8_t>{2, 5, 1, 4, 3, 2, 1}));
    EXPECT_EQ(BuildNpcTalkRequest(8100).opcode, 0x0E04);
    // The second argument takes four bytes of its own, even when it is 0.
    EXPECT_EQ(BuildNpcInteractionRequest({1, 2, 3, 4}, 0).payload, (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
    // The quest number takes two bytes after the four of the NPC: 0x0203 becomes 3, 2.
    EXPECT_EQ(BuildQuestAcceptRequest(1, 0x0203).payload, (std::vector<std::uint8_t>{1, 0, 0, 0, 3, 2}));
}

TEST(NpcRequests, ShopRepliesReadWholeFieldsAndNameTheirMessages)
{
    // Opcode 0x0702 marks a purchase reply and 0x0703 a sale. The money bytes 0x10, 0x27, 0, 0
    // give 0x2710, which is 10000.
    const ShopReply full = ParseShopReply({0x0702, {0, 1, 2, 25, 1, 5, 0x10, 0x27, 0, 0}});
    EXPECT_EQ(full, (ShopReply{true, 0, 1, 2, 25, 1, 5, 10000}));
    // A money field cut by the end reads as 0, not as its first bytes.
    const ShopReply cut = ParseShopReply({0x0703, {1, 1, 2, 25, 1, 5, 0x10, 0x27}});
    EXPECT_FALSE(cut.isBuy);
    EXPECT_EQ(cut.money, 0u);
    // An empty payload does not throw; the fields keep their defaults. The wrong opcode on the
    // next line does throw.
    EXPECT_EQ(ParseShopReply({0x0702, {}}), (ShopReply{true}));
    EXPECT_THROW(ParseShopReply({0x0704, {}}), std::runtime_error);

    struct Case
    {
        bool buy;
        std::uint8_t status;
        std::optional<std::uint32_t> id;
    };
    // A status without a message gives no number instead of a default one. The status is cast to
    // int in the output because a uint8_t would print as a character.
    for (const Case& c : {Case{true, 0, 52}, Case{true, 1, 303}, Case{true, 2, 238}, Case{true, 3, std::nullopt},
                          Case{false, 0, 54}, Case{false, 1, 239}, Case{false, 2, std::nullopt}})
        EXPECT_EQ(ShopReplyMessageId(c.buy, c.status), c.id) << c.buy << " " << int(c.status);
}

TEST(NpcRequests, QuestCompletionAndItsMoneyRewardStayInRange)
{
    // The payload starts as zeros, so just the bytes set below matter. The NPC is read from byte
    // 0, the quest from 4, the success flag from 6, the result index from 7, the money from 12 to
    // 15 and the first item from 16.
    std::vector<std::uint8_t> p(31, 0);
    p[0] = 9;
    p[4] = 3;
    p[6] = 1;
    p[7] = 2;
    p[12] = 0xFF;
    p[13] = 0xFF;
    p[14] = 0xFF;
    p[15] = 0xFF;
    p[16] = 1;
    p[17] = 2;
    p[18] = 3;
    p[19] = 25;
    p[20] = 1;
    const QuestCompletion c = ParseQuestCompletion({0x0903, p});
    EXPECT_EQ(c.npc, 9u);
    EXPECT_EQ(c.quest, 3u);
    EXPECT_TRUE(c.success);
    EXPECT_EQ(c.resultIndex, 2u);
    EXPECT_EQ(c.moneyReward, 0xFFFFFFFFu);
    EXPECT_EQ(c.items[0], (QuestRewardItem{1, 2, 3, 25, 1}));
    // The same bytes under the accept reply's opcode are refused.
    EXPECT_THROW(ParseQuestCompletion({0x0902, p}), std::runtime_error);
    EXPECT_EQ(ParseQuestAcceptReply({0x0902, {9, 0, 0, 0, 3}}).quest, 0u); // a cut quest field reads 0
    // The sum of money and reward does not wrap around.
    EXPECT_EQ(AddMoneyReward(0xFFFFFFF0u, 0x100u), 0xFFFFFFFFu);
    // Far from the limit it is a plain sum. The line before would reach 0x1000000F0, which wraps
    // to 0xF0 in 32 bits, so it stops at the largest value.
    EXPECT_EQ(AddMoneyReward(5, 7), 12u);
}

TEST(NpcDialog, ReachTestsAndTables)
{
    // The second coordinate is ignored here, since 50 still passes, and a distance of exactly 2 is
    // within reach. NpcOutOfReach does count that coordinate and leaves exactly 3 in reach, so the
    // limit for leaving is wider than the one for entering.
    EXPECT_TRUE(NpcWithinReach({0, 0, 0}, {2.0f, 50.0f, 0}));
    EXPECT_FALSE(NpcWithinReach({0, 0, 0}, {2.01f, 0, 0}));
    EXPECT_FALSE(NpcOutOfReach({0, 0, 0}, {0, 3.0f, 0}));
    EXPECT_TRUE(NpcOutOfReach({0, 0, 0}, {0, 3.01f, 0}));

    // For a first argument of 1 the second argument picks the title, for 11 the third does, and 7
    // has no title at all.
    EXPECT_EQ(NpcServiceTitleId(1, 16, 0), 5512u);
    EXPECT_EQ(NpcServiceTitleId(1, 42, 0), 5154u);
    EXPECT_EQ(NpcServiceTitleId(11, 0, 51), 8009u);
    EXPECT_EQ(NpcServiceTitleId(11, 0, 53), 5168u);
    EXPECT_FALSE(NpcServiceTitleId(7, 0, 0));
    // The title under an NPC's name in the world is its number's text, none without a number.
    const auto messages = [](std::uint32_t number) { return number == 5168 ? std::u16string(u"Guard") : u""; };
    EXPECT_EQ(NpcServiceTitleText(messages, 11, 0, 53), u"Guard");
    EXPECT_EQ(NpcServiceTitleText(messages, 11, 0, 51), u"");
    EXPECT_EQ(NpcServiceTitleText(messages, 7, 0, 53), u"");
    EXPECT_EQ(NpcButtonLabelId(13, 2), 5298u);
    EXPECT_EQ(NpcButtonLabelId(13, 3), 5297u);
    EXPECT_EQ(NpcButtonLabelId(9, 1), 5304u);
    EXPECT_EQ(MerchantButtonLabelId(9), 5365u);
    // The four calls cover both answers for both sides: 1 admits 0 but not 1, 2 refuses 0, and 7
    // admits 1.
    EXPECT_FALSE(GatekeeperSideAllows(1, 1));
    EXPECT_TRUE(GatekeeperSideAllows(1, 0));
    EXPECT_FALSE(GatekeeperSideAllows(2, 0));
    EXPECT_TRUE(GatekeeperSideAllows(7, 1));
    EXPECT_TRUE(IsSkillResetNpc(13, 1));
    EXPECT_FALSE(IsSkillResetNpc(13, 3));
}

TEST(NpcDialog, DisabledOptionsTakeThePressAndReleasesActOnlyOverTheSamePart)
{
    NpcDialogWindow window;
    window.windowOpen = true;
    // A corner away from zero shows up code that mixes window and screen coordinates.
    window.originX = 100;
    window.originY = 50;
    const NpcDialogOptionForm form = NpcDialogOptionsForKind(16);
    // Stops the test here if the count is wrong, since the clicks below rely on where the options
    // lie.
    ASSERT_EQ(form.options.size(), 3u);
    EXPECT_EQ(form.greetingId, 5526u);
    window.options = form.options;
    // The second option (disabled) takes the press and asks for nothing.
    EXPECT_TRUE(NpcDialogPress(window, 100 + 140, 50 + 320));
    // The press was consumed, yet no part is remembered, so the release has nothing to act on.
    EXPECT_EQ(window.pressedPart, kNpcDialogNoPart);
    EXPECT_EQ(NpcDialogReleaseAt(window, 100 + 140, 50 + 320).part, kNpcDialogNoPart);
    // The first: pressed and released on it gives its code; released elsewhere gives nothing.
    EXPECT_TRUE(NpcDialogPress(window, 100 + 30, 50 + 320));
    EXPECT_EQ(NpcDialogReleaseAt(window, 100 + 30, 50 + 320).optionCode, '{');
    EXPECT_TRUE(NpcDialogPress(window, 100 + 30, 50 + 320));
    const NpcDialogRelease away = NpcDialogReleaseAt(window, 100 + 5, 50 + 200);
    EXPECT_TRUE(away.consumed);
    EXPECT_EQ(away.part, kNpcDialogNoPart);
    // A release elsewhere also forgets the press, so a later release cannot fire the option.
    EXPECT_EQ(window.pressedPart, kNpcDialogNoPart);
    // Outside the window nothing is taken; a press on free space drags the window.
    EXPECT_FALSE(NpcDialogPress(window, 10, 10));
    EXPECT_TRUE(NpcDialogPress(window, 100 + 5, 50 + 200));
    // The window keeps the grabbed point under the cursor: it was gripped 5 right of and 200 below
    // its corner, so moving to 300, 300 puts the corner at 295, 100.
    NpcDialogMove(window, 300, 300);
    EXPECT_EQ(window.originX, 295);
    EXPECT_EQ(window.originY, 100);
}

TEST(NpcDialog, TheScrollBarLivesOnlyBeyondTwelveRows)
{
    NpcDialogWindow window;
    window.windowOpen = true;
    // Twelve rows fit without scrolling, so the wheel is taken but the position stays 0.
    window.textLines.assign(12, u"row");
    EXPECT_TRUE(NpcDialogWheel(window, 10, 10, -120));
    EXPECT_EQ(window.scroll, 0.0f);
    window.textLines.assign(20, u"row");
    // A wheel step of -120 moves down one row, so three steps reach row 3.
    EXPECT_TRUE(NpcDialogWheel(window, 10, 10, -120 * 3));
    EXPECT_EQ(window.scroll, 3.0f);
    EXPECT_TRUE(NpcDialogWheel(window, 10, 10, -120 * 30));
    // The last position is 20 rows less the 12 visible ones, so 8, however far the wheel turns.
    EXPECT_EQ(window.scroll, 8.0f);
    // The down arrow steps by one, clamped.
    EXPECT_TRUE(NpcDialogPress(window, 230, 300));
    NpcDialogReleaseAt(window, 230, 300);
    EXPECT_EQ(window.scroll, 8.0f);
    // The up arrow is pressed at the limit because the down arrow's clamped step alone could not
    // show that arrows move at all.
    EXPECT_TRUE(NpcDialogPress(window, 230, 90));
    NpcDialogReleaseAt(window, 230, 90);
    EXPECT_EQ(window.scroll, 7.0f);
}

TEST(QuantityPopupEntry, OpeningPlacesAndBoundsTheAmount)
{
    EXPECT_EQ(MakeQuantityEntry(3, 500, 400, 1024, 768).quantity, 3);
    // A large stack starts at 10, not at its bound.
    EXPECT_EQ(MakeQuantityEntry(250, 500, 400, 1024, 768).quantity, 10);
    // Centring would put the corner at 10 - 82 and 10 - 50, both negative, so it stays at 0.
    const QuantityEntry corner = MakeQuantityEntry(5, 10, 10, 1024, 768);
    EXPECT_EQ(corner.originX, 0);
    EXPECT_EQ(corner.originY, 0);
    const QuantityEntry far = MakeQuantityEntry(5, 1023, 767, 1024, 768);
    EXPECT_EQ(far.originX, 860);
    // 767 + 50 passes 768, so the top is 768 - 100 = 668.
    EXPECT_EQ(far.originY, 668);

    QuantityEntry entry = MakeQuantityEntry(20, 500, 400, 1024, 768);
    entry.quantity = 20;
    entry.stepUp();
    EXPECT_EQ(entry.quantity, 1);
    entry.stepDown();
    EXPECT_EQ(entry.quantity, 20);
    struct Case
    {
        const char* typed;
        std::int32_t quantity;
    };
    // The bound is 20 here. The text is assigned directly, which gets past the nine character
    // limit of typing and lets twenty nines, too large for 64 bits, reach the parser.
    for (const Case& c : {Case{"0", 1}, Case{"99999", 20}, Case{" 7x", 7}, Case{"-3", 1}, Case{"abc", 1},
                          Case{"99999999999999999999", 20}})
    {
        entry.typedText = c.typed;
        entry.editing = true;
        entry.commitText();
        EXPECT_EQ(entry.quantity, c.quantity) << c.typed;
        EXPECT_FALSE(entry.editing);
    }
}

TEST(QuantityPopupInput, TypingClicksAndTheConfirmation)
{
    QuantityPopup popup;
    std::optional<QuantityConfirmation> confirmed;
    std::optional<std::int32_t> cancelled;
    // A closed popup leaves clicks to others.
    EXPECT_FALSE(popup.mouseDown(0, 0));
    popup.open(kQuantityShopBuy, 0, 4, 20, 500, 400, 1024, 768);
    const std::int32_t ox = popup.entry().originX, oy = popup.entry().originY;
    // Into the text field; ten characters keep nine.
    EXPECT_TRUE(popup.mouseDown(ox + 30, oy + 40));
    EXPECT_TRUE(popup.capturesKeys());
    for (char16_t c : std::u16string(u"1234567890"))
        EXPECT_TRUE(popup.character(c));
    EXPECT_EQ(popup.entry().typedText, "123456789");
    EXPECT_TRUE(popup.character(8));
    EXPECT_TRUE(popup.character(13));
    // Backspace left 12345678, which Enter cuts down to the bound of 20.
    EXPECT_EQ(popup.entry().quantity, 20);
    EXPECT_FALSE(popup.character(u'5')); // not editing any more
    // A press on OK while editing only commits the text.
    popup.mouseDown(ox + 30, oy + 40);
    // The click into the field emptied the old digits, so this is 3 and not 123456783.
    EXPECT_TRUE(popup.character(u'3'));
    EXPECT_TRUE(popup.mouseDown(ox + 40, oy + 75));
    EXPECT_TRUE(popup.mouseUp(ox + 40, oy + 75, confirmed, cancelled));
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(popup.entry().quantity, 3);
    // OK pressed and released elsewhere does nothing; pressed and released on it confirms.
    popup.mouseDown(ox + 40, oy + 75);
    popup.mouseUp(ox + 100, oy + 10, confirmed, cancelled);
    EXPECT_FALSE(confirmed);
    popup.mouseDown(ox + 40, oy + 75);
    popup.mouseUp(ox + 40, oy + 75, confirmed, cancelled);
    // Must stop the test on failure, as the lines below read the optional's content.
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->purpose, kQuantityShopBuy);
    EXPECT_EQ(confirmed->detail, 4);
    EXPECT_EQ(confirmed->quantity, 3);
    EXPECT_FALSE(popup.isOpen());
    // Close hands back the purpose it dropped.
    popup.open(kQuantityShopSell, 0x0101, 0, 5, 500, 400, 1024, 768);
    // The point 140, 10 lies in the Close button. `confirmed` still holds the earlier purchase,
    // since the popup does not clear it.
    popup.mouseDown(popup.entry().originX + 140, popup.entry().originY + 10);
    popup.mouseUp(popup.entry().originX + 140, popup.entry().originY + 10, confirmed, cancelled);
    EXPECT_EQ(cancelled, kQuantityShopSell);
    EXPECT_FALSE(popup.isOpen());
}

TEST(NpcShopGeometry, PagesAndCells)
{
    // A page holds 30 items, and a count that fills it exactly still opens a second, empty page.
    EXPECT_EQ(NpcShopLastPage(30), 1);
    EXPECT_EQ(NpcShopLastPage(29), 0);
    EXPECT_EQ(NpcShopCellIndex(0, 20, 146, 3), 0u);
    EXPECT_EQ(NpcShopCellIndex(0, 20 + 39 * 2, 146, 3), 2u);
    // The fourth column exists, but with three items there is nothing in it.
    EXPECT_FALSE(NpcShopCellIndex(0, 20 + 39 * 3, 146, 3));
    // Cells are 39 pixels apart, six to a row: page 1 starts at item 30 and its second row at 36.
    EXPECT_EQ(NpcShopCellIndex(1, 20, 146 + 39, 40), 36u);
    EXPECT_FALSE(NpcShopCellIndex(1, 20, 146, 30)); // the empty second page of 30 items
    EXPECT_EQ(NpcShopPartAt(240, 20), kNpcShopClose);
    EXPECT_EQ(NpcShopPartAt(20, 350), kNpcShopPreviousPage);
    EXPECT_EQ(NpcShopPartAt(200, 350), kNpcShopNextPage);
    // The left edge belongs to the area; one pixel further left does not.
    EXPECT_TRUE(NpcShopSaleArea(16, 142));
    EXPECT_FALSE(NpcShopSaleArea(15, 142));
}

} // namespace
} // namespace native
