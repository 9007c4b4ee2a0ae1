#include "client/features/trade/npc_window_test_host.h"
#include "client/features/trade/player_market_window.h"

#include <gtest/gtest.h>

#include <tuple>

namespace native
{
namespace
{

class MarketHost : public NpcWindowTestHost
{
  public:
    bool sheetItemArea(std::int32_t, std::int32_t) override { return overSheet; }
    bool showMessageBox(std::int32_t kind, const std::u16string& text) override
    {
        prompts.emplace_back(kind, text);
        return true;
    }
    std::array<float, 3> playerPosition() override { return {0, 0, 0}; }
    bool overSheet = true;
    std::vector<std::pair<std::int32_t, std::u16string>> prompts;
};

struct MarketFixture
{
    MarketHost host;
    NpcTrade trade{host};
    PlayerMarketWindow window{host, trade};

    void click(std::int32_t x, std::int32_t y)
    {
        window.mouseDown(x, y);
        window.mouseUp(x, y);
    }
    void type(const std::string& text)
    {
        for (const char c : text)
            window.character(static_cast<char16_t>(c));
    }
    std::vector<std::uint16_t> opcodes()
    {
        std::vector<std::uint16_t> out;
        for (const WorldPacket& packet : host.sent())
            out.push_back(packet.opcode);
        return out;
    }
    // The own stall set up for a seated character, window at its corner.
    void setUp()
    {
        host.state().ownSitState = 1;
        ASSERT_TRUE(window.openOwnStall());
        window.update(0.016f, false);
        EXPECT_EQ(opcodes(), std::vector<std::uint16_t>{0x2301});
        host.state().playerMarket.stallPhase = 2;
        window.update(0.016f, false);
        ASSERT_TRUE(window.state().stallWindowOpen);
    }
    std::array<std::int32_t, 2> origin() const { return window.state().stallOrigin; }
    void dropOnCell(std::uint8_t bag, std::uint8_t slot, std::int32_t cell)
    {
        const auto [x, y] = origin();
        EXPECT_TRUE(window.dropItem(MakeInventoryAddress(bag, slot), x + 24 + (cell % 4) * 39, y + 150 + (cell / 4) * 39));
    }
    void pricePress(std::int32_t rx, std::int32_t ry)
    {
        const auto [px, py] = window.state().pricePanelOrigin;
        click(px + rx, py + ry);
    }
};

TEST(PlayerMarketWindow, TheOwnStallIsSetUpPricedTitledOpenedAndClosedByStandingUp)
{
    MarketFixture f;
    f.host.setCell(1, 2, 1, 1, 1);
    f.host.defineItem(1, 1);
    f.setUp();
    // Left of the bag sheet, which was opened for it.
    EXPECT_TRUE(f.host.sheet);
    EXPECT_EQ(f.origin(), (std::array<std::int32_t, 2>{556 - 190, 150}));

    // Open without a title, then without an item: the two notices in the notice box, each after
    // the player's OK took the one before away.
    const auto [x, y] = f.origin();
    f.click(x + 30, y + 360);
    EXPECT_TRUE(f.window.state().noticeShown);
    f.host.noticeUp = false;
    f.window.update(0.016f, false);
    EXPECT_FALSE(f.window.state().noticeShown);
    f.host.state().ownStallTitle = "Swords";
    f.click(x + 30, y + 360);
    EXPECT_EQ(f.host.notices, (std::vector<std::u16string>{u"10001", u"10002"}));
    EXPECT_TRUE(f.host.chat.empty());
    EXPECT_TRUE(f.host.sent().empty());

    // The title box takes at most 60 bytes; Enter commits it to the world state.
    f.click(x + 40, y + 80);
    EXPECT_TRUE(f.window.textEntryActive());
    f.type(std::string(61, 'T'));
    f.window.character(13);
    EXPECT_EQ(f.host.state().ownStallTitle, std::string(60, 'T'));

    // A dropped item asks its price; OK while the field is edited only ends the editing and
    // clamps the price; the second OK places the item.
    f.dropOnCell(1, 2, 0);
    ASSERT_TRUE(f.window.state().pricePanelOpen);
    f.pricePress(30, 40);
    f.type("4000000001");
    f.pricePress(30, 70);
    EXPECT_TRUE(f.window.state().pricePanelOpen);
    EXPECT_EQ(f.window.state().priceText, "4000000000");
    f.pricePress(30, 70);
    EXPECT_FALSE(f.window.state().pricePanelOpen);
    const std::vector<WorldPacket> placed = f.host.sent();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].opcode, 0x2305);
    EXPECT_EQ(placed[0].payload, (std::vector<std::uint8_t>{1, 2, 0, 0x00, 0x28, 0x6B, 0xEE}));
    EXPECT_TRUE(f.host.isBusy(1, 2));

    // The server places it; Open sends the 60-byte title as 62 payload bytes.
    f.host.state().playerMarket.stall[0] = {true, 1, 2, 4000000000u};
    f.click(x + 30, y + 360);
    const std::vector<WorldPacket> opened = f.host.sent();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].opcode, 0x2303);
    EXPECT_EQ(opened[0].payload.size(), 62u);
    f.host.state().playerMarket.stallOpened = true;
    f.window.update(0.016f, false);
    EXPECT_TRUE(f.window.state().selling);
    // The placed item under the pointer is the bag's, with the stall's price.
    const auto placedItem = f.window.hoveredItem(f.window.view(x + 24, y + 150));
    ASSERT_TRUE(placedItem);
    EXPECT_EQ(std::pair(placedItem->first.key(), placedItem->second),
              std::pair(std::uint16_t{0x0101}, 4000000000u));
    EXPECT_EQ(f.window.view(0, 0).titleColour, 0xFFCCFF66u);

    // Standing up closes the window: Stop and Close, the cell no longer busy.
    f.host.state().ownSitState = 0;
    f.window.update(0.016f, false);
    EXPECT_EQ(f.window.state().marketMode, 0);
    EXPECT_FALSE(f.window.state().stallWindowOpen);
    EXPECT_FALSE(f.host.noticeUp) << "the window's second notice went with it";
    EXPECT_EQ(f.opcodes(), (std::vector<std::uint16_t>{0x2304, 0x2302}));
    EXPECT_FALSE(f.host.isBusy(1, 2));
}

TEST(PlayerMarketWindow, PlacementsArePricedOrRefused)
{
    MarketFixture f;
    f.host.defineItem(1, 1);
    f.host.defineItem(2, 1, 0, {1, 0, 0});
    f.host.setCell(1, 2, 1, 1, 3);
    f.host.setCell(1, 3, 2, 1, 1);
    f.host.setCell(0, 1, 1, 1, 1);
    f.setUp();
    f.host.state().playerMarket.stall[0] = {true, 1, 2, 10};
    struct Case
    {
        std::uint8_t bag, slot;
        std::int32_t cell;
        const char16_t* refusal;
    };
    for (const Case& c : {Case{0, 1, 1, u"444"}, Case{1, 2, 1, u"446"}, Case{1, 3, 1, u"443"}, Case{1, 4, 0, u"445"}})
    {
        f.host.chat.clear();
        f.dropOnCell(c.bag, c.slot, c.cell);
        ASSERT_EQ(f.host.chat.size(), 1u) << static_cast<int>(c.cell);
        EXPECT_EQ(f.host.chat[0].second, c.refusal);
        EXPECT_FALSE(f.window.state().pricePanelOpen);
    }
    f.host.state().playerMarket.stall[0].used = false;

    // A negative price is refused with its line (the panel stays), a stack whose total passes
    // 32 bits with 468; a price of 0 is accepted.
    f.host.chat.clear();
    const auto price = [&](const std::string& text)
    {
        f.dropOnCell(1, 2, 0);
        f.pricePress(30, 40);
        f.type(text);
        f.window.character(13);
        f.pricePress(30, 70);
    };
    price("-5");
    EXPECT_TRUE(f.window.state().pricePanelOpen);
    f.pricePress(120, 70); // Cancel
    EXPECT_FALSE(f.window.state().pricePanelOpen);
    price("2000000000");
    price("0");
    ASSERT_EQ(f.host.chat.size(), 2u);
    EXPECT_EQ(f.host.chat[0].second, u"A market price cannot be below 0 gold.");
    EXPECT_EQ(f.host.chat[1].second, u"468");
    const std::vector<WorldPacket> sent = f.host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 0, 0}));
}

TEST(PlayerMarketWindow, ABrowsedStallSellsSinglesAndStacksAndClosesFarAway)
{
    MarketFixture f;
    f.host.defineItem(1, 1);
    f.host.defineItem(25, 1);
    PlayerMarketState& market = f.host.state().playerMarket;
    market.sellerId = 9001;
    market.listings[0] = {1, 1, 1, 100, {}, 0, 0, 3000, {}};
    market.listings[1] = {25, 1, 5, 100, {}, 0, 0, 50, {}};
    NearbyPlayer seller;
    seller.id = 9001;
    seller.x = 3;
    seller.marketTitle = "Wares";
    f.host.state().nearbyCharacters.characters[9001] = seller;
    f.window.update(0.016f, true);
    f.window.update(0.016f, false);
    ASSERT_EQ(f.window.state().marketMode, 2);
    ASSERT_TRUE(f.window.state().browsing);
    const PlayerMarketView view = f.window.view(0, 0);
    EXPECT_TRUE(view.browseShown);
    EXPECT_EQ(view.cells[1].count, 5);
    EXPECT_EQ(view.titleLines, std::vector<std::u16string>{u"Wares"});

    // The hovered listing is the item its tooltip and the item information describe, with its
    // unit price; the empty cell after them gives none.
    const auto [x, y] = f.window.state().browseOrigin;
    const auto hovered = f.window.hoveredItem(f.window.view(x + 24 + 39, y + 150));
    ASSERT_TRUE(hovered);
    EXPECT_EQ(std::tuple(hovered->first.key(), hovered->first.count, hovered->second),
              std::tuple(std::uint16_t{0x1901}, std::uint8_t{5}, std::uint32_t{50}));
    EXPECT_FALSE(f.window.hoveredItem(f.window.view(x + 24 + 78, y + 150)));
    ASSERT_TRUE(f.window.browsedItemAt(x + 24, y + 150));
    EXPECT_EQ(f.window.browsedItemAt(x + 24, y + 150)->key(), 0x0101);
    EXPECT_FALSE(f.window.browsedItemAt(x + 24 + 78, y + 150));

    // A single item is asked for at once; yes buys one.
    f.window.mouseDown(x + 24, y + 150);
    f.window.mouseUp(700, 500);
    ASSERT_EQ(f.host.prompts.size(), 1u);
    EXPECT_EQ(f.host.prompts[0].first, kPromptMarketPurchase);
    f.window.answerPurchase(true);
    std::vector<WorldPacket> sent = f.host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{0, 1}));

    // A stack of five opens the quantity popup bounded by five; three are asked for and bought.
    f.window.mouseDown(x + 24 + 39, y + 150);
    f.window.mouseUp(700, 500);
    ASSERT_TRUE(f.trade.quantityPopup().isOpen());
    EXPECT_EQ(f.trade.quantityPopup().purpose(), kQuantityMarketPurchase);
    EXPECT_EQ(f.trade.quantityPopup().entry().bound, 5);
    f.window.buy(3);
    ASSERT_EQ(f.host.prompts.size(), 2u);
    f.window.answerPurchase(true);
    sent = f.host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1, 3}));

    // Walking more than 11 units away leaves the stall and closes the window.
    f.host.state().nearbyCharacters.characters[9001].x = 12;
    f.window.update(0.016f, false);
    EXPECT_EQ(f.window.state().marketMode, 0);
    EXPECT_FALSE(f.window.state().browsing);
    EXPECT_EQ(f.opcodes(), std::vector<std::uint16_t>{0x230A});

    // A seller who is gone ends the next browse with message 447.
    f.host.state().nearbyCharacters.characters[9001].x = 3;
    f.window.update(0.016f, true);
    f.window.update(0.016f, false);
    market.sellerGone = true;
    f.window.update(0.016f, false);
    EXPECT_EQ(f.window.state().marketMode, 0);
    ASSERT_FALSE(f.host.chat.empty());
    EXPECT_EQ(f.host.chat.back().second, u"447");
}

} // namespace
} // namespace native
