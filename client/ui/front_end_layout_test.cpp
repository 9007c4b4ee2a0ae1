/*
 * Checks the layout functions against coordinates worked out by hand, mostly at 1024 x 768 and
 * 1920 x 1080. The points sit on edges and one pixel beyond them, because a rectangle owns its
 * left and top edge but not its right and bottom one. The roster test instead takes its areas from
 * RosterCarouselLayout and feeds their centres back to HitTestRoster, so it checks the order and
 * the actions rather than fixed positions.
 */
#include "client/ui/front_end_layout.h"

#include "client/ui/roster_carousel.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

TEST(FrontEndLayout, ServerThumbFollowsTheRowCount)
{
    // 13 rows is the largest list without scrolling, so the thumb still fills the track.
    EXPECT_EQ(OstrelServerButtonRect(15, 1024, 768, 13, 0)->height, 275);
    const FrontEndRect top = *OstrelServerButtonRect(15, 1024, 768, 14, 0);
    const FrontEndRect bottom = *OstrelServerButtonRect(15, 1024, 768, 14, 1);
    EXPECT_EQ(top.height, 255);
    // With 14 rows there is a single scroll step, and it covers all the free track: 275 - 255 =
    // 20.
    EXPECT_EQ(bottom.y - top.y, 20);
    EXPECT_EQ(top.y, 768 - 429);
    // 3575 / 1000 is 3, so this reaches the minimum height.
    EXPECT_EQ(OstrelServerButtonRect(15, 1024, 768, 1000, 0)->height, 19);
}

TEST(FrontEndLayout, ServerRowsAreHitInTheirBandsInBothArtworks)
{
    // 1024 x 768, three rows, the first shown row 1: in the Ostrel artwork row r spans x 382 to
    // 578 and y 334 + 22 r to 353 + 22 r; in the plain artwork x 387 to 626 and y 358 + 22 r to
    // 376 + 22 r. Left and top edges belong to a row, right and bottom ones do not.
    struct Case
    {
        bool ostrel;
        std::int32_t x, y, row;
    };
    // The Ostrel point at y 354 falls in the two pixel gap between bands. Those at y 378 and, in
    // the plain artwork, 402 lie in the third band, but first row 1 plus 2 is 3, past the last
    // index of a three row list.
    const Case cases[] = {
        {true, 382, 334, 1},  {true, 578, 353, 1},   {true, 579, 340, -1},  {true, 381, 340, -1},
        {true, 400, 354, -1}, {true, 400, 356, 2},   {true, 400, 378, -1},  {true, 400, 333, -1},
        {false, 387, 358, 1}, {false, 626, 376, 1},  {false, 627, 360, -1}, {false, 400, 377, -1},
        {false, 400, 380, 2}, {false, 400, 402, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.row, native::HitTestServerRows(c.x, c.y, c.ostrel, 1024, 768, 3, 1))
            << (c.ostrel ? "Ostrel " : "plain ") << c.x << "," << c.y;
    // A negative viewport is a miss here, not an exception as in HitTestBoxButtons.
    EXPECT_EQ(-1, native::HitTestServerRows(400, 340, true, -1, 768, 3, 0));
}

TEST(FrontEndLayout, BoxButtonsByKind)
{
    // Two-button box: OK left, Cancel right; the right edge is outside.
    EXPECT_EQ(HitTestBoxButtons(512 - 80, 384 - 14, 1, false, 1024, 768), 17);
    // 512 + 15 is the first column of Cancel; the next check takes the first column after its 66
    // pixels.
    EXPECT_EQ(HitTestBoxButtons(512 + 15, 384 - 14, 1, false, 1024, 768), 18);
    EXPECT_EQ(HitTestBoxButtons(512 + 15 + 66, 384 - 14, 1, false, 1024, 768), 0);
    // One-button box: OK centred, no Cancel.
    EXPECT_EQ(HitTestBoxButtons(512 - 33, 384 - 14, 6, false, 1024, 768), 17);
    // Column 552 would be inside Cancel in a two-button box, so this shows that kind 6 has none.
    EXPECT_EQ(HitTestBoxButtons(512 + 40, 384 - 14, 6, false, 1024, 768), 0);
    // The return notice has only its Cancel, where message boxes put it.
    EXPECT_EQ(HitTestBoxButtons(95 + (1024 - 253) / 2, 175 + (768 - 215) / 2, 12, false, 1024, 768), 18);
    // The same point as the first check, which gave 17; the running mutation alone turns it into
    // 0.
    EXPECT_EQ(HitTestBoxButtons(512 - 80, 384 - 14, 1, true, 1024, 768), 0);
    // The kind has to be other than 0, since a closed box returns before the viewport is examined.
    EXPECT_THROW(HitTestBoxButtons(0, 0, 12, false, -1, 768), std::runtime_error);
}

TEST(FrontEndLayout, CharacterAndFactionRectangles)
{
    const FrontEndRect start = Ep64CharacterButtonRect(6, 1920, 1080);
    EXPECT_EQ(start.x, 1920 - 480 - 184);
    EXPECT_EQ(start.y, 1080 - 89);
    // 17 belongs to the boxes, not to the character buttons.
    EXPECT_THROW(Ep64CharacterButtonRect(17, 1920, 1080), std::runtime_error);
    // Above 2147483647, so it must be refused before the size is narrowed to 32 bits.
    EXPECT_THROW(Ep64CharacterButtonRect(6, 3000000000LL, 1080), std::runtime_error);
    EXPECT_THROW(FactionButtonRect(32, 1920, 1080), std::runtime_error);
    const FrontEndRect left = FactionCardRect(1, 1920, 1080);
    EXPECT_EQ(HitTestFactionCards(left.x, left.y, 1920, 1080), 1);
    const FrontEndRect right = FactionCardRect(0, 1920, 1080);
    // The last column inside the card; one further right would miss.
    EXPECT_EQ(HitTestFactionCards(right.x + right.width - 1, right.y, 1920, 1080), 0);
    EXPECT_EQ(HitTestFactionCards(0, 0, 1920, 1080), -1);
}

TEST(FrontEndLayout, RosterHelpers)
{
    EXPECT_EQ(ShownRosterSlot(-1, {false, false, false, false, false}), 0);
    // Without a selection the first empty slot is shown, here the third.
    EXPECT_EQ(ShownRosterSlot(-1, {true, true, false, false, false}), 2);
    EXPECT_EQ(ShownRosterSlot(1, {true, true, false, false, false}), 1);
    // No slot is empty and none is selected, which leaves the fallback 0.
    EXPECT_EQ(ShownRosterSlot(-1, {true, true, true, true, true}), 0);
    EXPECT_EQ(RingOffset(0, 4), 1);
    EXPECT_EQ(RingOffset(4, 0), -1);
    EXPECT_EQ(RingOffset(3, 0), -2);
    // A tall viewport does not make up for a width one pixel short of 1600.
    EXPECT_EQ(InterfaceMargin(1599, 1200), 40);
    EXPECT_EQ(InterfaceMargin(1600, 900), 56);
    // Halfway between the last two stops: x is (2.3 + 4.4) / 2 and z is (2.2 + 4.6) / 2.
    const RosterArc mid = RosterArcPoint(1.5f);
    EXPECT_NEAR(mid.x, 3.35f, 1e-5f);
    EXPECT_NEAR(mid.z, 3.4f, 1e-5f);
    EXPECT_NEAR(mid.facing, 0.375f, 1e-5f);
    EXPECT_NEAR(RosterArcPoint(2.5f).x, RosterArcPoint(2.0f).x, 1e-6f);
}

TEST(RosterLayout, ProjectionAndHitTest)
{
    // The camera looks at exactly this point, so it has to land in the middle of the viewport.
    const ProjectedPoint centre = ProjectRosterPoint({0.0f, 1.25f, 1.4f}, 1280, 720);
    EXPECT_TRUE(centre.visible);
    EXPECT_NEAR(640.0f, centre.x, 0.01f);
    EXPECT_NEAR(360.0f, centre.y, 0.01f);
    // Behind the eye, which stands at z -6.6 and looks towards larger z.
    EXPECT_FALSE(ProjectRosterPoint({0.0f, 1.45f, -7.0f}, 1280, 720).visible);

    const RosterLayout layout = RosterCarouselLayout(1280, 720, 0);
    const std::array<bool, 5> occupied{true, true, false, false, false};
    // Hits the centre of an area. The layout passed in must be built for the slot that the
    // selection resolves to, or the areas do not match.
    const auto hit = [&](const UiRect& r, std::int32_t selected)
    { return HitTestRoster(r.x + r.width / 2, r.y + r.height / 2, 1280, 720, selected, occupied); };
    EXPECT_EQ(7, hit(layout.topRightButtons[1], 0));
    EXPECT_EQ(20, hit(layout.topRightButtons[0], 0));
    EXPECT_EQ(19, hit(layout.bottomLeftButtons[0], 0));
    EXPECT_EQ(16, hit(layout.bottomLeftButtons[1], 0));
    EXPECT_EQ(6, hit(layout.infoPanel, 0));
    EXPECT_EQ(9, hit(layout.labels[1], 0));
    EXPECT_EQ(19, hit(layout.labels[2], 0));
    // An empty shown slot: the primary button creates.
    EXPECT_EQ(19, hit(RosterCarouselLayout(1280, 720, 2).infoPanel, 2));
    EXPECT_EQ(0, HitTestRoster(2, 300, 1280, 720, 0, occupied));
}

} // namespace
} // namespace native
