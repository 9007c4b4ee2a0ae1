/*
 * Checks the camera projection first and then the layout built on it. Expected character
 * rectangles are recomputed through ProjectToScreen with the carousel's places written out as
 * literals, so a change to those places or to the size factors must be made here as well. Other
 * cases compare two layouts of the same screen size with different selections, which tests the
 * wrap-around without any pixel numbers.
 */
#include "client/ui/roster_carousel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace native
{
namespace
{

TEST(ProjectToScreen, EyeIsHiddenAndTargetIsTheCentre)
{
    // The eye has depth 0, so the function returns before it writes x and y, and they keep their
    // zeros.
    const ProjectedPoint eye = ProjectToScreen(kRosterCameraEye, kRosterCameraTarget, kRosterCameraEye, 1280, 720);
    EXPECT_FALSE(eye.visible);
    EXPECT_EQ(eye.x, 0.0f);
    EXPECT_EQ(eye.y, 0.0f);
    const ProjectedPoint target =
        ProjectToScreen(kRosterCameraEye, kRosterCameraTarget, kRosterCameraTarget, 1280, 720);
    EXPECT_TRUE(target.visible);
    // The target lies on the view axis, so it has no sideways or upward part and falls on half the
    // width and height.
    EXPECT_NEAR(target.x, 640.0f, 1e-3);
    EXPECT_NEAR(target.y, 360.0f, 1e-3);
    // One unit beside the target, and below one above it: these catch a mirrored axis, which the
    // centre point cannot show.
    const ProjectedPoint right = ProjectToScreen(kRosterCameraEye, kRosterCameraTarget, {1.0f, 1.25f, 1.4f}, 1280, 720);
    EXPECT_GT(right.x, 640.0f) << "x to the right";
    const ProjectedPoint up = ProjectToScreen(kRosterCameraEye, kRosterCameraTarget, {0.0f, 2.0f, 1.4f}, 1280, 720);
    EXPECT_LT(up.y, 360.0f) << "screen y down";
}

TEST(RosterCarouselLayout, SlotsFollowTheirOffsetFromTheSelectedSlot)
{
    const RosterLayout selected0 = RosterCarouselLayout(1280, 720, 0);
    const RosterLayout selected2 = RosterCarouselLayout(1280, 720, 2);
    const RosterLayout selected4 = RosterCarouselLayout(1280, 720, 4);
    EXPECT_EQ(selected4.labels[4], UiRect{}) << "the selected slot has no label";
    EXPECT_EQ(selected4.labels[0], selected0.labels[1]) << "slot 0 stands at +1 when 4 is selected";
    EXPECT_EQ(selected4.labels[3], selected0.labels[4]) << "slot 3 stands at -1 when 4 is selected";
    // Slot 3 with 0 selected and slot 0 with 2 selected both wrap to -2, from 3 directly and from
    // -2 by way of 3.
    EXPECT_EQ(selected0.labels[3], selected2.labels[0]) << "-2";
    EXPECT_EQ(selected0.labels[2], selected2.labels[4]) << "+2";
    EXPECT_EQ(selected0.slots[0], selected4.slots[4]);

    // The front character: 0.42 of its projected height wide and exactly that height tall.
    const ProjectedPoint feet = ProjectToScreen(kRosterCameraEye, kRosterCameraTarget, {0, 0, 0}, 1280, 720);
    const ProjectedPoint head = ProjectToScreen(kRosterCameraEye, kRosterCameraTarget, {0, 2.1f, 0}, 1280, 720);
    const float h = feet.y - head.y;
    // The cast drops the fraction as the layout does for sizes, while positions are rounded;
    // mixing the two would put the expectation off by a pixel.
    const std::int32_t w = static_cast<std::int32_t>(h * 0.42f);
    EXPECT_EQ(selected0.slots[0],
              (UiRect{static_cast<std::int32_t>(std::lroundf(feet.x)) - w / 2,
                      static_cast<std::int32_t>(std::lroundf(head.y)), w, static_cast<std::int32_t>(h)}));

    // A side character: 0.44 wide, 10 pixels taller than its height, its label below its feet.
    const ProjectedPoint sideFeet = ProjectToScreen(kRosterCameraEye, kRosterCameraTarget, {2.3f, 0, 2.2f}, 1280, 720);
    const ProjectedPoint sideHead =
        ProjectToScreen(kRosterCameraEye, kRosterCameraTarget, {2.3f, 2.1f, 2.2f}, 1280, 720);
    const float sideH = sideFeet.y - sideHead.y;
    EXPECT_EQ(selected0.slots[1].width, static_cast<std::int32_t>(sideH * 0.44f));
    EXPECT_EQ(selected0.slots[1].height, static_cast<std::int32_t>(sideH) + 10);
    // Holds only while the label is not clamped: here x is about 823, well inside 8 to 1062.
    EXPECT_EQ(selected0.labels[1].x, std::lroundf(sideFeet.x) - 105);
    EXPECT_EQ(selected0.labels[1].y, std::lroundf(sideFeet.y + 14.0f));
    EXPECT_EQ(selected0.labels[1].height, 52);
    // Slot 2 stands at the outer place, whose label is lower than the 52 of the inner one.
    EXPECT_EQ(selected0.labels[2].height, 28);
    EXPECT_EQ(selected0.labels[2].width, 210);

    const ProjectedPoint front = ProjectToScreen(kRosterCameraEye, kRosterCameraTarget, {0, 0, -1}, 1280, 720);
    // 614 is 720 - 106, the lowest top edge the panel may have on this screen.
    EXPECT_EQ(selected0.infoPanel, (UiRect{static_cast<std::int32_t>(std::lroundf(front.x)) - 170,
                                           static_cast<std::int32_t>(std::lroundf(std::min(614.0f, front.y + 30))),
                                           340, 58}));
}

TEST(RosterCarouselLayout, MarginsButtonsAndNarrowScreens)
{
    const struct
    {
        // The cases sit on both sides of each threshold: 899 fails only the height needed for the
        // wide margin, 1399 and 1400 straddle the button width, and 1400 x 1000 shows that wide
        // buttons do not bring the wide margin.
        std::int32_t w, h, margin, buttonWidth;
    } cases[] = {{1600, 899, 40, 168}, {1600, 900, 56, 168}, {1399, 900, 40, 140}, {1400, 1000, 40, 168}};
    for (const auto& c : cases)
    {
        // The selected slot is arbitrary, as the buttons do not depend on it.
        const RosterLayout layout = RosterCarouselLayout(c.w, c.h, 1);
        EXPECT_EQ(layout.bottomLeftButtons[0], (UiRect{c.margin, c.h - c.margin - 44, c.buttonWidth, 44}));
        EXPECT_EQ(layout.bottomLeftButtons[1],
                  (UiRect{c.margin + c.buttonWidth + 12, c.h - c.margin - 44, c.buttonWidth, 44}));
        EXPECT_EQ(layout.topRightButtons[0], (UiRect{c.w - c.margin - 312, 36, 150, 44}));
        EXPECT_EQ(layout.topRightButtons[1], (UiRect{c.w - c.margin - 150, 36, 150, 44}));
    }
    // At 200 wide, W - 218 is -18, so both clamp bounds become 8 and the labels all start there,
    // running past the right edge.
    const RosterLayout narrow = RosterCarouselLayout(200, 600, 2);
    for (std::int32_t slot = 0; slot < 5; ++slot)
    {
        // The selected slot is left out because its label stays empty, with x at 0.
        if (slot != 2)
        {
            EXPECT_EQ(narrow.labels[slot].x, 8) << slot;
        }
    }
}

} // namespace
} // namespace native
