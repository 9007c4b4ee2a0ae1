/*
 * Tests the exchange on two levels: the packet and price functions on a bare state, and the whole
 * window driven through a test host. The window tests push raw packets into the host's world
 * state, run update(), and click or drop at points measured from the window's corner. They then
 * check the queued requests, busy marks, chat lines, sounds and money. host.sent() empties its
 * list when read, so a bare call to it discards earlier requests before the step being measured.
 */
#include "client/features/trade/npc_window_test_host.h"
#include "client/features/trade/personal_market.h"
#include "client/features/trade/trade_window.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

WorldPacket ExchangePacket(std::uint16_t opcode, std::vector<std::uint8_t> payload)
{
    return WorldPacket{opcode, std::move(payload)};
}

// Low byte first, as the payloads carry their numbers: 700 is 0x2BC and becomes BC 02 00 00.
std::vector<std::uint8_t> U32Bytes(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// Each row applies one packet to a closed state. The message id and whether it is shown are
// checked apart, because settling reports 211 without showing it.
TEST(PersonalMarketPackets, OpeningAndClosingRepliesSetTheStateAndTheMessages)
{
    struct Case
    {
        WorldPacket packet;
        bool open;
        bool extended;
        std::uint32_t message;
        bool shown;
        bool completed;
    };
    // The partner's id comes first, low byte first (0x3039), and the last byte is the outcome,
    // where 0 opens the window.
    const std::vector<std::uint8_t> opened{0x39, 0x30, 0, 0, 0};
    // The same outcome can differ between the two forms: byte 1 gives message 321 for 0x0A03 but
    // no message for 0x2407.
    const std::vector<Case> cases{
        {ExchangePacket(0x0A03, opened), true, false, 0, false, false},
        {ExchangePacket(0x2407, opened), true, true, 0, false, false},
        {ExchangePacket(0x0A03, {0x39, 0x30, 0, 0, 1}), false, false, 321, true, false},
        {ExchangePacket(0x2407, {0x39, 0x30, 0, 0, 1}), false, false, 0, false, false},
        {ExchangePacket(0x0A03, {0x39, 0x30, 0, 0, 2}), false, false, 322, true, false},
        {ExchangePacket(0x0A04, {0}), false, false, 211, false, true},
        {ExchangePacket(0x0A04, {3}), false, false, 240, true, false},
        {ExchangePacket(0x0A04, {7}), false, false, 469, true, false},
        {ExchangePacket(0x0A04, {8}), false, false, 0, false, false},
        {ExchangePacket(0x2408, {2}), false, false, 0, true, false},
    };
    for (const Case& c : cases)
    {
        // A fresh state for each case, so that nothing carries over from the row before.
        PersonalMarketState state;
        const PersonalMarketResult result = ApplyPersonalMarketPacket(state, c.packet, AuthoritativeInventory{});
        // std::hex stays in force, so the last payload byte is printed in hexadecimal too.
        SCOPED_TRACE(testing::Message() << std::hex << c.packet.opcode << " " << int(c.packet.payload.back()));
        EXPECT_EQ(state.open, c.open);
        EXPECT_EQ(state.extended, c.extended);
        EXPECT_EQ(result.messageId, c.message);
        EXPECT_EQ(result.showMessage, c.shown);
        EXPECT_EQ(result.completed, c.completed);
        // Every case starts closed, so a packet that leaves the state open must also have opened
        // it.
        EXPECT_EQ(result.opened, c.open);
    }
}

// Follows one exchange through its packets on a single state, so the order of the steps matters:
// later checks rely on the offers and marks set before them.
TEST(PersonalMarketPackets, OffersMarksAndMoneyOfBothSides)
{
    AuthoritativeInventory inventory;
    // The stack of 9 differs from the 3 offered below, which shows where the offered count comes
    // from.
    InventoryItem& potion = inventory.at(1, 4);
    potion.type = 25;
    potion.typeId = 1;
    potion.count = 9;
    potion.occupied = true;
    PersonalMarketState state;
    ApplyPersonalMarketPacket(state, ExchangePacket(0x0A03, {7, 0, 0, 0, 0}), inventory);
    // The payload is bag, slot, count and grid cell.
    ApplyPersonalMarketPacket(state, ExchangePacket(0x0A06, {1, 4, 3, 2}), inventory);
    EXPECT_TRUE(state.ownOffer[2].occupied);
    EXPECT_EQ(state.ownOffer[2].count, 3); // the offered count, not the stack's
    EXPECT_TRUE(IsOfferedInMarket(state, 1, 4));
    // Out of range: nothing changes.
    ApplyPersonalMarketPacket(state, ExchangePacket(0x0A06, {6, 4, 3, 1}), inventory);
    // Grid cell 8 is one past the last; the packet before it names bag 6, also one too far.
    ApplyPersonalMarketPacket(state, ExchangePacket(0x0A06, {1, 4, 3, 8}), inventory);
    EXPECT_FALSE(state.ownOffer[1].occupied);

    // Byte 0 is the grid cell and byte 1 the type; bytes 4 and 5 are the durability, low byte
    // first, so 0x10 0x00 is 16. Two 32-bit values and six gem bytes follow, and the text runs to
    // the end without a terminator.
    std::vector<std::uint8_t> peer{5, 12, 3, 1, 0x10, 0x00};
    const std::vector<std::uint8_t> a = U32Bytes(11), b = U32Bytes(22);
    peer.insert(peer.end(), a.begin(), a.end());
    peer.insert(peer.end(), b.begin(), b.end());
    peer.insert(peer.end(), {1, 2, 3, 4, 5, 6});
    const std::string name = "Blade+3";
    peer.insert(peer.end(), name.begin(), name.end());
    ApplyPersonalMarketPacket(state, ExchangePacket(0x0A09, peer), inventory);
    const PersonalMarketPeerItem& item = state.peerOffer[5];
    EXPECT_TRUE(item.used);
    EXPECT_EQ(item.item.type, 12);
    EXPECT_EQ(item.item.durability, 16);
    EXPECT_EQ(item.valueA, 11u);
    EXPECT_EQ(item.valueB, 22u);
    EXPECT_EQ(item.item.gems[5], 6);
    EXPECT_EQ(CraftCodeText(item.item), "Blade+3");

    ApplyPersonalMarketPacket(state, ExchangePacket(0x0A05, {3, 0}), inventory); // both accept
    ApplyPersonalMarketPacket(state, ExchangePacket(0x240D, {2, 1}), inventory); // the duel form of 0x0A09: peer slot 2
    // Side 2 is the partner and 1 sets the ready mark, so the own mark must stay clear. In the
    // accept packet above, side 3 stands for both and 0 is the value that sets.
    ApplyPersonalMarketPacket(state, ExchangePacket(0x0A0A, {2, 1}), inventory);
    std::vector<std::uint8_t> money{2};
    const std::vector<std::uint8_t> amount = U32Bytes(700);
    money.insert(money.end(), amount.begin(), amount.end());
    ApplyPersonalMarketPacket(state, ExchangePacket(0x0A08, money), inventory);
    EXPECT_TRUE(state.ownLocked && state.peerLocked);
    EXPECT_TRUE(state.peerConfirmed);
    EXPECT_FALSE(state.ownConfirmed);
    EXPECT_EQ(state.peerMoney, 700u);
    EXPECT_TRUE(state.peerOffer[2].used);
    // Side 1 and grid cell 2: the withdrawal must clear the source as well as the item, or the bag
    // cell would still count as offered.
    ApplyPersonalMarketPacket(state, ExchangePacket(0x0A07, {1, 2}), inventory);
    EXPECT_FALSE(state.ownOffer[2].occupied);
    EXPECT_FALSE(IsOfferedInMarket(state, 1, 4));
    // 1000 less the 300 offered plus the partner's 700 gives 1400.
    state.ownMoney = 300;
    EXPECT_EQ(MarketMoneyAfterExchange(1000, state), 1400u);
}

TEST(PersonalMarketPackets, PriceTexts)
{
    // Only amounts above 4000000000 are rewritten; smaller ones and text that is no number come
    // back untouched.
    EXPECT_EQ(ClampMarketPriceText("4000000001"), "4000000000");
    EXPECT_EQ(ClampMarketPriceText("5000000000"), "4000000000");
    for (const char* unchanged : {"4000000000", "-5", "abc", ""})
        EXPECT_EQ(ClampMarketPriceText(unchanged), unchanged);
    // Parsing accepts the full 32-bit range, which is wider than the clamp, and gives nothing from
    // 4294967296 on.
    EXPECT_EQ(ParseMarketPrice("4294967295"), 4294967295u);
    EXPECT_EQ(ParseMarketPrice("4294967296"), std::nullopt);
    EXPECT_EQ(ParseMarketPrice("99999999999999999999999"), std::nullopt);
    // A minus sign wraps around instead of failing: 4294967296 - 5 = 4294967291.
    EXPECT_EQ(ParseMarketPrice("-5"), 4294967291u);
    // Parsing stops at the first character that is not a digit and keeps what it has.
    EXPECT_EQ(ParseMarketPrice("12abc"), 12u);
    EXPECT_EQ(BuildMarketStockRequest(true, 1, 2, 3, 4).opcode, 0x240A);
    EXPECT_EQ(BuildMarketStockRequest(false, 1, 2, 3, 4).opcode, 0x0A06);
}

// Sets up a window on a test host with one bag item for each offer rule. The quantity callback
// only records what it was asked, so a test answers in its place by calling offerCount().
class TradeWindowTest : public testing::Test
{
  protected:
    TradeWindowTest()
        : window(host, [this](InventoryAddress address, std::uint8_t cell, std::int32_t bound) {
              asked.push_back({address, cell, bound});
          })
    {
        host.defineItem(12, 1);
        host.defineItem(25, 1);
        host.defineItem(99, 1);                // kind 27
        host.defineItem(13, 1, 0, {0, 1, 0}); // refuses trading
        host.defineItem(14, 1, 0, {0, 0, 1}); // refuses only the duel's exchange
        // All in bag 1: slot 0 holds a plain item, slot 1 a stack of 9, and slots 2 to 4 the three
        // items with limits defined above.
        host.setCell(1, 0, 12, 1, 1);
        host.setCell(1, 1, 25, 1, 9);
        host.setCell(1, 2, 99, 1, 1);
        host.setCell(1, 3, 13, 1, 1);
        host.setCell(1, 4, 14, 1, 1);
    }

    // Goes through update() as in play, so the effects on the host are tested along with the
    // model.
    void receive(std::uint16_t opcode, std::vector<std::uint8_t> payload)
    {
        host.state().personalMarketPackets.push_back({opcode, std::move(payload)});
        window.update();
    }
    // The id bytes 0x28 0x23 make partner 0x2328, the key under which the view test registers a
    // character.
    void open(bool duel = false) { receive(duel ? 0x2407 : 0x0A03, {0x28, 0x23, 0, 0, 0}); }
    // A point of the window, relative to its corner.
    std::array<std::int32_t, 2> at(std::int32_t rx, std::int32_t ry) const
    {
        return {window.origin()[0] + rx, window.origin()[1] + ry};
    }
    // The screen point is worked out once, before the press, and used for both halves of the
    // click.
    void clickAt(std::int32_t rx, std::int32_t ry)
    {
        const auto [x, y] = at(rx, ry);
        window.mouseDown(x, y);
        window.mouseUp(x, y);
    }
    // Aims 5 pixels inside the grid cell: cell 6 is column 2 of the second row, so the point is
    // (108, 337) from the corner.
    bool drop(std::uint8_t bag, std::uint8_t cell, std::int32_t gridCell)
    {
        const auto [x, y] = at(25 + 39 * (gridCell % 4) + 5, 293 + 39 * (gridCell / 4) + 5);
        return window.dropItem(MakeInventoryAddress(bag, cell), x, y);
    }

    struct Asked
    {
        InventoryAddress address;
        std::uint8_t cell;
        std::int32_t bound;
    };
    // host and asked come before window because it keeps a reference to the one and its callback
    // writes to the other; members are built in this order and destroyed in reverse.
    NpcWindowTestHost host;
    std::vector<Asked> asked;
    TradeWindow window;
};

TEST_F(TradeWindowTest, OpensBesideTheItemSheet)
{
    // 199 is the smallest sheet x that leaves room on the left, giving 0. At 150 the window moves
    // to the right edge, 150 + 452 = 602.
    for (const auto& [sheetX, expected] : std::vector<std::pair<std::int32_t, std::int32_t>>{{150, 602}, {199, 0}})
    {
        NpcWindowTestHost h;
        h.sheetAt = {sheetX, 150};
        // No quantity callback is needed, since nothing is dropped here.
        TradeWindow w(h, nullptr);
        h.state().personalMarketPackets.push_back({0x0A03, {1, 0, 0, 0, 0}});
        w.update();
        EXPECT_TRUE(w.isOpen());
        EXPECT_TRUE(h.sheet);
        EXPECT_EQ(w.origin()[0], expected);
        EXPECT_EQ(w.origin()[1], 150);
    }
}

TEST_F(TradeWindowTest, DroppedItemsAreOfferedRefusedOrCounted)
{
    open();
    EXPECT_TRUE(drop(1, 0, 2));
    EXPECT_TRUE(host.isBusy(1, 0));
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0A06);
    // Bag 1, slot 0, count 1, grid cell 2.
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1, 0, 1, 2}));

    EXPECT_TRUE(drop(1, 1, 3)); // a stack asks for its count
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].bound, 9);
    EXPECT_EQ(asked[0].cell, 3);
    // Plays the part of the quantity popup's OK, choosing 4 of the 9.
    window.offerCount(asked[0].address, asked[0].cell, 4);
    sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1, 1, 4, 3}));

    // The three drops can share grid cell 4 because no reply arrives to fill it.
    drop(1, 2, 4); // kind 27
    drop(1, 3, 4); // a trade restriction
    drop(1, 4, 4); // the duel-only restriction: allowed in a trade
    // The test host gives a message id back as its digits, so the texts are the ids: 231 for the
    // kind and 443 for the restriction.
    EXPECT_EQ(host.chat, (std::vector<std::pair<std::int32_t, std::u16string>>{{31, u"231"}, {31, u"443"}}));
    EXPECT_EQ(host.sounds, (std::vector<std::int32_t>{6, 6}));
    sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload[0], 1);
    EXPECT_EQ(sent[0].payload[1], 4);

    // Equipment, a point outside the window and an item of the exchange's own sources.
    EXPECT_TRUE(drop(0, 1, 5));
    // Five pixels left of the window the drop isn't taken and the result is false, whereas the
    // equipment item above is taken and ignored.
    EXPECT_FALSE(window.dropItem(MakeInventoryAddress(1, 0), window.origin()[0] - 5, window.origin()[1]));
    EXPECT_TRUE(host.sent().empty());
}

TEST_F(TradeWindowTest, TheDuelExchangeRefusesItsOwnRestrictionAndAcceptsWithoutReady)
{
    open(true);
    // The third flag counts in this form, so the item that a trade lets through is refused with
    // 443.
    drop(1, 4, 0);
    EXPECT_EQ(host.chat.back(), (std::pair<std::int32_t, std::u16string>{31, u"443"}));
    clickAt(66 + 5, 411 + 5); // the duel's accept button
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x2409);
    // 0 accepts. No ready packet was sent before the click, which a trade would have needed.
    EXPECT_EQ(sent[0].payload, std::vector<std::uint8_t>{0});
}

TEST_F(TradeWindowTest, AcceptWaitsForBothReadyMarksAndTheSettleMovesMoney)
{
    open();
    drop(1, 0, 0);
    // The reply puts the item into the own grid. Without it the window would not know which bag
    // cell to free at the end.
    receive(0x0A06, {1, 0, 1, 0});
    host.sent();
    clickAt(105 + 5, 411 + 5); // accept before ready: nothing
    EXPECT_TRUE(host.sent().empty());
    clickAt(28 + 5, 411 + 5); // ready
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0A0A);
    EXPECT_EQ(sent[0].payload, std::vector<std::uint8_t>{1});
    receive(0x0A0A, {1, 1});
    // The drop still counts as taken, so the proof that it did nothing is that no count is asked
    // for.
    EXPECT_TRUE(drop(1, 1, 5)); // nothing more once ready
    EXPECT_TRUE(asked.empty());
    receive(0x0A0A, {2, 1});
    std::vector<std::uint8_t> money{2};
    const std::vector<std::uint8_t> amount = U32Bytes(250);
    money.insert(money.end(), amount.begin(), amount.end());
    receive(0x0A08, money);
    // The same click as before now sends a request, because both ready marks are set.
    clickAt(105 + 5, 411 + 5);
    sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0A05);
    EXPECT_EQ(sent[0].payload, std::vector<std::uint8_t>{0});
    const std::uint64_t before = host.state().ownStatus.revision;
    receive(0x0A04, {0});
    EXPECT_FALSE(window.isOpen());
    // The player offered no money, so the partner's 250 is simply added to 5000.
    EXPECT_EQ(host.state().ownStatus.money, 5250u);
    EXPECT_GT(host.state().ownStatus.revision, before);
    EXPECT_FALSE(host.isBusy(1, 0));
    EXPECT_TRUE(host.chat.empty()); // the settle's message is not shown
}

TEST_F(TradeWindowTest, PressedOfferIsWithdrawnWherevertheMouseIsReleased)
{
    open();
    drop(1, 0, 6);
    receive(0x0A06, {1, 0, 1, 6});
    host.sent();
    // Grid cell 6 is column 2 of the second row; the point lies 3 pixels inside it, at (106, 335)
    // from the corner.
    const auto [x, y] = at(25 + 39 * 2 + 3, 293 + 39 + 3);
    EXPECT_TRUE(window.mouseDown(x, y));
    EXPECT_EQ(window.pressedCell(), 6);
    EXPECT_TRUE(window.mouseUp(5, 5)); // far outside
    EXPECT_FALSE(host.isBusy(1, 0));
    const std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0A07);
    EXPECT_EQ(sent[0].payload, std::vector<std::uint8_t>{6});
}

TEST_F(TradeWindowTest, MoneyPopupEditsClampsAndSends)
{
    open();
    clickAt(80, 385); // the money field
    ASSERT_TRUE(window.moneyPopupOpen());
    EXPECT_EQ(host.chatResets, 1);
    // Eleven characters, one more than the field holds.
    for (char16_t c : std::u16string(u"50000000001"))
        window.key(c);
    EXPECT_EQ(window.moneyText(), "5000000000"); // the eleventh is ignored
    // The corner of the centred popup for a 1024 by 768 viewport, (412, 329); an offset of (30,
    // 70) from it lies on OK.
    const std::int32_t px = 1024 / 2 - 100, py = 768 / 2 - 55;
    window.mouseDown(px + 30, py + 70); // the first click on OK only ends the editing
    window.mouseUp(px + 30, py + 70);
    EXPECT_EQ(window.moneyText(), "4000000000");
    EXPECT_TRUE(host.sent().empty());
    // The field has lost its focus, so this click reaches OK and sends the clamped amount.
    window.mouseDown(px + 30, py + 70);
    window.mouseUp(px + 30, py + 70);
    EXPECT_FALSE(window.moneyPopupOpen());
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0A08);
    EXPECT_EQ(sent[0].payload, U32Bytes(4000000000u));

    clickAt(80, 385);
    // The carriage return ends the editing, so a single click on OK is enough this time.
    for (char16_t c : std::u16string(u"9999999999\r"))
        window.key(c);
    window.mouseDown(px + 30, py + 70);
    window.mouseUp(px + 30, py + 70);
    EXPECT_EQ(window.moneyText(), "4000000000"); // Enter clamps as well
    EXPECT_FALSE(window.moneyPopupOpen());
}

TEST_F(TradeWindowTest, ClosingLeavesOnlyWithAPartnerAndDragIsNotClamped)
{
    open();
    const auto [x, y] = at(100, 60);
    window.mouseDown(x, y);
    // The window was grabbed at (100, 60), so its corner goes to -500 - 100 = -600.
    window.mouseMove(-500, -500);
    window.mouseUp(-500, -500);
    EXPECT_EQ(window.origin()[0], -600);
    drop(1, 0, 0);
    receive(0x0A06, {1, 0, 1, 0});
    host.sent();
    // Clicks are measured from the corner, so the close button still works with the window off the
    // screen.
    clickAt(175, 10);
    EXPECT_FALSE(window.isOpen());
    EXPECT_FALSE(host.isBusy(1, 0));
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, 0x0A05);
    // 2 leaves the exchange; it shares the opcode with accepting, which sends 0.
    EXPECT_EQ(sent[0].payload, std::vector<std::uint8_t>{2});

    open();
    // With no partner there is nobody to leave, so the window closes without a request.
    window.modelForTest().peerId = kNoExchangePeer;
    clickAt(175, 10);
    EXPECT_FALSE(window.isOpen());
    EXPECT_TRUE(host.sent().empty());
}

TEST_F(TradeWindowTest, ViewCopiesTheModelAndNamesTheHoveredItem)
{
    NearbyPlayer partner;
    partner.name = "Brin";
    partner.appearanceKnown = true;
    host.state().nearbyCharacters.characters[0x2328] = partner;
    open();
    // A zeroed payload with grid cell 1 in byte 0 and type 12 in byte 1, matching an item the
    // fixture defines.
    std::vector<std::uint8_t> peer(40, 0);
    peer[0] = 1;
    peer[1] = 12;
    peer[2] = 1;
    peer[3] = 1;
    receive(0x0A09, peer);
    // Column 1 of the first row in the partner's grid, the cell just filled.
    const auto [x, y] = at(25 + 39 + 3, 92 + 3);
    const TradeWindowView v = window.view(x, y);
    EXPECT_TRUE(v.open);
    EXPECT_EQ(v.partnerName, u"Brin");
    EXPECT_EQ(v.partnerNameLength, 4);
    EXPECT_EQ(v.ownName, u"Hero");
    EXPECT_TRUE(v.partnerOffers[1].occupied);
    EXPECT_EQ(v.hoveredSource, 2);
    // The key 0x0C01 holds type 12 in the high byte and type id 1 in the low one.
    EXPECT_EQ(v.hoveredItemName, host.items[0x0C01].displayName);
    // The exchange is still open in the model, but without a world the view must report a closed
    // window.
    host.inWorld = false;
    EXPECT_FALSE(window.view(x, y).open);
}

} // namespace
} // namespace native
