/*
 * Tests the RaraViv window at three levels: its pure rules, its packet parsers, and the whole
 * window driven through a test host. The window tests follow one path: a hub packet offers pages,
 * toggling opens the window, a page packet fills it, a click sends an action, and a result packet
 * ends the wait. Each fixture test gets its own host and window and moves time by hand through
 * host.now. host.sent() hands over the packets queued so far and empties the queue, so a bare call
 * discards earlier requests before a click is checked.
 */
#include "client/features/shop/raraviv_window.h"

#include "client/features/shop/shop_test_host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace native
{
namespace
{

using shop_test::TestHost;

// A 0xC502 page with rows of (key, items of (type, id, count, state)).
WorldPacket PageFrame(std::uint8_t page, std::uint32_t value, std::uint32_t cost, std::uint8_t flags,
                      std::size_t rows, std::size_t itemsPerRow, std::uint8_t state = 1)
{
    WorldPacket p{kOpcodeRaraVivPage, {page}};
    p.appendU32(value);
    p.appendU32(cost);
    p.payload.push_back(flags);
    p.payload.push_back(0); // no text
    // The row count is a single byte, so more than 255 rows would wrap here while the loop below
    // still wrote them all.
    p.payload.push_back(static_cast<std::uint8_t>(rows));
    for (std::size_t r = 0; r < rows; ++r)
    {
        // Keys start at 1, so the row at index 5 has key 6; the claim and roulette tests rely on
        // this offset.
        p.payload.push_back(static_cast<std::uint8_t>(r + 1));
        p.payload.push_back(0);
        p.appendU32(static_cast<std::uint32_t>(r));
        p.appendU32(10);
        p.payload.insert(p.payload.end(), {2, 'R', 'w'});
        p.payload.push_back(static_cast<std::uint8_t>(itemsPerRow));
        for (std::size_t i = 0; i < itemsPerRow; ++i)
            p.payload.insert(p.payload.end(), {1, 1, 3, state});
    }
    return p;
}

TEST(RaraVivRules, CurvesAndSlots)
{
    EXPECT_EQ(RouletteHighlight(8, 5, 0), 0);
    EXPECT_EQ(RouletteHighlight(8, 5, 4000), 5);
    EXPECT_EQ(RouletteHighlight(8, 5, 9000), 5);
    EXPECT_EQ(RouletteHighlight(0, 5, 100), 0);
    // Halfway through the 4000 ms the curve stands at 1 - 0.5^3 = 0.875. The whole path is 29
    // steps, 3 * 8 + 5, so 25.375 rounds to 25 and 25 % 8 lights slot 1.
    EXPECT_EQ(RouletteHighlight(8, 5, 2000), static_cast<std::int32_t>(std::lround(29 * 0.875) % 8));
    EXPECT_EQ(RouletteSlotRect(0, 4).x, 378);
    EXPECT_EQ(RouletteSlotRect(0, 4).y, 124);
    EXPECT_EQ(RouletteSlotRect(1, 4).x, 528);
    EXPECT_EQ(RouletteSlotRect(0, 0).w, 0);
    // A clock that runs backwards gives 0, and a span too long for 32 bits is capped at
    // 0xFFFFFFFE.
    EXPECT_EQ(ElapsedMs(10, 5), 0u);
    EXPECT_EQ(ElapsedMs(0, 1ull << 40), 0xFFFFFFFEu);
    EXPECT_EQ(RaraVivResultText({4, 3, 0, 0, 0}, u""), u"The wheel has stopped. Your prize is on its way.");
    EXPECT_EQ(RaraVivResultText({4, 3, 0, 0, 0}, u"Sword"), u"You won Sword!");
    EXPECT_EQ(RaraVivResultText({4, 1, 0, 9, 0}, u""), u"The server refused the request.");
    ItemDefinitionMap none;
    EXPECT_EQ(RaraVivItemLabel(&none, {7, 9, 3, 0}), u"Item 7-9 x3");
}

TEST(RaraVivRules, PageParserKeepsTheBounds)
{
    const auto page = ParseRaraVivPage(PageFrame(3, 1, 2, 0, 150, 3));
    ASSERT_TRUE(page);
    // The frame carries 150 rows of 3 items; the parser keeps 100 rows, and 2 items in the row
    // checked here.
    EXPECT_EQ(page->rows.size(), 100u);
    EXPECT_EQ(page->rows[0].items.size(), 2u);
    EXPECT_EQ(page->rows[0].name, "Rw");
    EXPECT_FALSE(ParseRaraVivPage(PageFrame(8, 1, 2, 0, 1, 1)));
    WorldPacket cut = PageFrame(3, 1, 2, 0, 2, 1);
    // The lost byte belongs to the only item of the second row, so that row is incomplete while
    // the first still parses.
    cut.payload.pop_back();
    EXPECT_EQ(ParseRaraVivPage(cut)->rows.size(), 1u) << "a row past the end is dropped";
    // Two bytes are too few for a result, so the defaults come back instead of the 9s.
    const RaraVivResult shortResult = ParseRaraVivResult({kOpcodeRaraVivResult, {9, 9}});
    EXPECT_EQ(shortResult.page, 0);
    EXPECT_EQ(shortResult.action, 1);
    EXPECT_EQ(shortResult.code, 0);
}

struct RaraVivFixture : ::testing::Test
{
    TestHost host;
    RaraVivWindow hub{host};

    // Puts the packet in the shared state and runs the update that reads it, so its effect is
    // visible as soon as this returns.
    void reply(const WorldPacket& packet)
    {
        host.state->raraVivPackets.push_back(packet);
        hub.updateRaraViv();
    }
    // Bit n - 1 of the third byte offers page n, so 0x08 offers page 4. The leading 1 makes the
    // reply valid; the first window test sends 0 there.
    void hubInfo(std::uint16_t pages) { reply({kOpcodeRaraVivHub, {1, 0, static_cast<std::uint8_t>(pages), 0}}); }
    // Press and release at a point relative to the window.
    void click(std::int32_t rx, std::int32_t ry)
    {
        hub.raraVivMouseDown(hub.state.x + rx, hub.state.y + ry);
        hub.raraVivMouseUp(hub.state.x + rx, hub.state.y + ry);
    }
};

TEST_F(RaraVivFixture, UnavailableUntilAValidHubReply)
{
    hub.toggleRaraViv();
    reply({kOpcodeRaraVivHub, {0, 0, 0x7F, 0}});
    RaraVivView view = hub.buildRaraVivView();
    EXPECT_EQ(view.body, u"RaraViv is not available on this server.");
    EXPECT_TRUE(host.sent().empty());
    // The window is already open, so the valid reply itself has to trigger the request for page 1.
    hubInfo(0x7F);
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, kOpcodeRaraVivPageRequest);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(hub.buildRaraVivView().body, u"Loading...");
}

TEST_F(RaraVivFixture, ClaimSendsTheActionAndShowsItsResult)
{
    hubInfo(0x04);
    hub.toggleRaraViv();
    EXPECT_EQ(hub.state.currentPage, 3) << "the lowest offered page";
    reply(PageFrame(3, 5, 0, 0, 7, 1));
    RaraVivView view = hub.buildRaraVivView();
    EXPECT_EQ(view.summaryValue, u"5");
    EXPECT_TRUE(view.pagerShown);
    EXPECT_EQ(view.tabs[2].badge, 7);
    host.sent();
    click(660, 130); // row 0's Claim
    std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    // Page 3, action 1, then the row's key, which is 1 for row 0.
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{3, 1, 1, 0, 0}));
    click(660, 130);
    EXPECT_TRUE(host.sent().empty()) << "one action at a time";
    reply({kOpcodeRaraVivResult, {5, 1, 1, 0, 0, 0, 0, 0}}); // another page's result
    EXPECT_TRUE(hub.state.pending);
    reply({kOpcodeRaraVivResult, {3, 1, 1, 0, 0, 0, 0, 0}});
    EXPECT_FALSE(hub.state.pending);
    EXPECT_EQ(hub.buildRaraVivView().status, u"Reward claimed.");
    EXPECT_EQ(host.sent().back().opcode, kOpcodeRaraVivPageRequest) << "the page is refreshed";

    click(660, 130);
    host.now += 5000;
    hub.updateRaraViv();
    EXPECT_EQ(hub.state.status, u"The server did not answer. Try again.");
    // Moving off before the release runs nothing.
    host.sent();
    hub.raraVivMouseDown(hub.state.x + 750, hub.state.y + 20);
    hub.raraVivMouseUp(hub.state.x + 100, hub.state.y + 70);
    EXPECT_TRUE(hub.state.open);
}

TEST_F(RaraVivFixture, RouletteSpinsToTheWonRow)
{
    hubInfo(0x08);
    hub.toggleRaraViv();
    reply(PageFrame(4, 100, 50, 0, 8, 1));
    host.sent();
    click(600, 390);
    ASSERT_EQ(host.sent().at(0).payload, (std::vector<std::uint8_t>{4, 3, 0, 0, 0}));
    reply({kOpcodeRaraVivResult, {4, 3, 6, 0, 0, 0, 0, 0}}); // row key 6 = index 5
    EXPECT_TRUE(hub.state.spinning);
    EXPECT_EQ(hub.buildRaraVivView().spin.caption, u"Spinning...");
    EXPECT_EQ(hub.buildRaraVivView().highlightedSlot, 0);
    host.now += 4000;
    hub.updateRaraViv();
    EXPECT_EQ(hub.state.status, u"You won Sword x3!");
    EXPECT_EQ(hub.buildRaraVivView().highlightedSlot, 5);
    // Key 99 matches no row, so there is nothing to spin to and the text is the one without an
    // item name.
    reply({kOpcodeRaraVivResult, {4, 3, 99, 0, 0, 0, 0, 0}});
    EXPECT_FALSE(hub.state.spinning);
    EXPECT_EQ(hub.state.status, u"The wheel has stopped. Your prize is on its way.");
}

TEST_F(RaraVivFixture, PremiumNeedsASecondPressWithinFourSeconds)
{
    hubInfo(0x20);
    hub.toggleRaraViv();
    reply(PageFrame(6, 5000, 1200, 0, 2, 2));
    host.sent();
    click(700, 70);
    EXPECT_TRUE(host.sent().empty());
    EXPECT_EQ(hub.state.status, u"Press again to unlock the premium pass for 1,200 points.");
    EXPECT_EQ(hub.buildRaraVivView().premium.caption, u"Confirm 1,200");
    // The first press only armed the purchase. After the full 4000 ms the next press arms it
    // again, and only the one after that sends the action.
    host.now += 4000;
    hub.updateRaraViv();
    click(700, 70);
    EXPECT_TRUE(host.sent().empty()) << "the confirmation expired: armed again";
    click(700, 70);
    EXPECT_EQ(host.sent().at(0).payload, (std::vector<std::uint8_t>{6, 4, 0, 0, 0}));
}

TEST_F(RaraVivFixture, WindowPlacementWheelAndTeleport)
{
    host.width = 700;
    hub.toggleRaraViv();
    // Centring a window 860 wide on 700 gives (700 - 860) / 2 = -80, with no clamp at this point.
    EXPECT_EQ(hub.state.x, -80);
    hub.toggleRaraViv();
    host.width = 1280;
    hubInfo(0x01);
    hub.toggleRaraViv();
    // Reopening starts from the stored -80 and clamps it to 0; centring anew on 1280 would give
    // 210.
    EXPECT_EQ(hub.state.x, 0) << "kept inside the screen";
    reply(PageFrame(1, 0, 30, 0, 3, 0));
    EXPECT_TRUE(hub.raraVivMouseWheel(hub.state.x + 300, hub.state.y + 300, 120)) << "consumed";
    // The 30 is the cost in the page header, not the 10 that PageFrame writes into each row.
    EXPECT_EQ(hub.buildRaraVivView().rows[0].value, u"30 gold");
    host.sent();
    click(670, 125);
    EXPECT_EQ(host.sent().at(0).payload, (std::vector<std::uint8_t>{1, 2, 1, 0, 0}));
    reply({kOpcodeRaraVivResult, {1, 2, 1, 0, 0, 0, 0, 0}});
    EXPECT_FALSE(hub.state.open);
    EXPECT_EQ(hub.state.status, u"Teleporting...");
}

TEST_F(RaraVivFixture, DailyCardsShowTheirState)
{
    hubInfo(0x02);
    hub.toggleRaraViv();
    // The last argument gives the item state 3, which shows as a text and leaves the card without
    // a button.
    reply(PageFrame(2, 0, 0, 0, 1, 1, 3));
    const RaraVivView view = hub.buildRaraVivView();
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].label, u"Day 1");
    EXPECT_EQ(view.rows[0].value, u"Tomorrow");
    EXPECT_FALSE(view.rows[0].buttons[0].present);
}

} // namespace
} // namespace native
