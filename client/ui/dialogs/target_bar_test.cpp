/*
 * Tests the parts of the target bar, effect icons, tooltip panels and status HUD that work on
 * plain values, so no GPU device or window is needed. The bar tests build a snapshot, pass it to
 * ResolveTargetBar and look at the returned draw and the state. Where the trail matters, several
 * calls share one TargetBarState, and the order of these calls is part of the test. The remaining
 * tests compare placements, text room, ring looks and cameras with numbers worked out by hand.
 */
#include "client/ui/dialogs/status_hud.h"
#include "client/ui/dialogs/target_bar.h"
#include "client/ui/dialogs/tooltip_panels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace native
{
namespace
{

// A monster on the x axis at the given distance, with known health and no known level. The local
// player keeps the snapshot's default position, from which the distance is measured.
UiFrameSnapshot MonsterTarget(std::uint32_t id, std::uint32_t hp, std::uint32_t maxHp, float distance = 10)
{
    UiFrameSnapshot s;
    s.targetSelected = true;
    s.targetKind = 1;
    s.targetId = id;
    s.targetName = u"Slime";
    s.targetPosition = {distance, 0, 0};
    s.targetHp = hp;
    s.targetMaxHp = maxHp;
    s.targetHpKnown = s.targetMaxHpKnown = true;
    return s;
}

TEST(TargetBar, FormatHpFractionClampsTheCurrentValue)
{
    EXPECT_EQ(u"30 / 120", FormatHpFraction(30, 120));
    EXPECT_EQ(u"120 / 120", FormatHpFraction(500, 120));
    // A negative current value is raised to 0.
    EXPECT_EQ(u"0 / 120", FormatHpFraction(-4, 120));
}

TEST(TargetBar, AMonsterBeyondRangeHasNoBarAndCountsAsNewAfterwards)
{
    TargetBarState state;
    // Exactly 100 is still in range; the next call, at 100.5, is not.
    ASSERT_TRUE(ResolveTargetBar(MonsterTarget(5, 100, 100, 100.0f), state, 0.016f));
    EXPECT_FALSE(ResolveTargetBar(MonsterTarget(5, 100, 100, 100.5f), state, 0.016f));
    EXPECT_FALSE(state.shownLastFrame);
    // Back in range at half health: a new target, so the trail jumps instead of draining.
    const auto draw = ResolveTargetBar(MonsterTarget(5, 50, 100), state, 0.016f);
    ASSERT_TRUE(draw);
    // 50 of 100 on 140 pixels is 70, and 70 / 140 is 0.5. A draining trail would still stand well
    // above that.
    EXPECT_FLOAT_EQ(0.5f, draw->bar.front);
    EXPECT_FLOAT_EQ(0.5f, draw->bar.back);
    EXPECT_EQ(u"Monster", draw->kindLabel);
    EXPECT_EQ(u"50 / 100", draw->healthText);
}

TEST(TargetBar, AMonsterOfKnownLevelIsNamedWithItInTheLevelsColour)
{
    UiFrameSnapshot s = MonsterTarget(5, 10, 10);
    // Shows which levels the bar compared.
    s.monsterLevelColour = [](std::uint32_t monster, std::int32_t own)
    { return 0xFF000000u | monster << 8 | static_cast<std::uint32_t>(own); };
    TargetBarState state;
    EXPECT_EQ(u"Slime", ResolveTargetBar(s, state, 0)->name); // no definition: the name alone
    s.targetLevelKnown = true;
    s.targetLevel = 12;
    auto draw = ResolveTargetBar(s, state, 0);
    EXPECT_EQ(u"Lv.12 Slime", draw->name);
    EXPECT_EQ(0xFFFFFFFFu, draw->nameColour); // the own level not known yet
    s.statusLevelKnown = true;
    s.statusLevel = 10;
    EXPECT_EQ(0xFF000C0Au, ResolveTargetBar(s, state, 0)->nameColour);
}

TEST(TargetBar, TheTrailDrainsSixtyPixelsASecondAndJumpsForAnotherTarget)
{
    TargetBarState state;
    ASSERT_TRUE(ResolveTargetBar(MonsterTarget(5, 100, 100), state, 0.1f));
    // The first call counts as a new target, so the trail jumps to the full 140 pixels.
    EXPECT_FLOAT_EQ(140, state.trailing);
    int frames = 0;
    // The limit of 100 makes a trail that never arrives fail the count below instead of looping
    // forever.
    while (frames < 100)
    {
        ++frames;
        const auto draw = ResolveTargetBar(MonsterTarget(5, 50, 100), state, 0.1f);
        if (draw->bar.back <= draw->bar.front)
            break;
    }
    // 70 pixels at 6 pixels a frame of 0.1 s: met in the twelfth frame, after 1.17 seconds.
    EXPECT_EQ(12, frames);
    // Healing lifts the trail back to 140 at once. Target 6 then has to jump down: a mere step of
    // 6 pixels would leave the trail at 134, far above its front.
    ASSERT_TRUE(ResolveTargetBar(MonsterTarget(5, 100, 100), state, 0.1f));
    const auto other = ResolveTargetBar(MonsterTarget(6, 10, 100), state, 0.1f);
    EXPECT_FLOAT_EQ(other->bar.front, other->bar.back);
}

TEST(TargetBar, OverfullHealthShowsAFullBarAndTheMaximumTwice)
{
    TargetBarState state;
    // The bar caps 300 at 100 in StepTargetHealth and the text does so in FormatHpFraction, so
    // both places are covered.
    const auto draw = ResolveTargetBar(MonsterTarget(5, 300, 100), state, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, draw->bar.front);
    EXPECT_EQ(u"100 / 100", draw->healthText);
}

TEST(TargetBar, NpcsShowAFullBarWithoutDrainOrText)
{
    UiFrameSnapshot s;
    s.targetSelected = true;
    // Any kind other than 0 and 1 takes the NPC branch.
    s.targetKind = 2;
    s.targetId = 9;
    s.targetName = u"Smith";
    TargetBarState state;
    const auto draw = ResolveTargetBar(s, state, 0.05f);
    ASSERT_TRUE(draw);
    EXPECT_EQ(u"NPC", draw->kindLabel);
    EXPECT_FLOAT_EQ(1.0f, draw->bar.front);
    EXPECT_FLOAT_EQ(1.0f, draw->bar.back);
    EXPECT_TRUE(draw->healthText.empty());
}

TEST(TargetBar, PlayersByRelationAndTheOwnCharacter)
{
    UiFrameSnapshot s;
    s.targetSelected = true;
    s.targetKind = 0;
    s.targetId = 77;
    TargetBarState state;
    // Without an entry in nearbyPlayers there is no name to show, so nothing is returned.
    EXPECT_FALSE(ResolveTargetBar(s, state, 0)); // not among the nearby players
    UiNearbyPlayer enemy;
    enemy.name = u"Raider";
    enemy.hostile = true;
    enemy.hp = 30;
    enemy.maxHp = 60;
    s.nearbyPlayers[77] = enemy;
    auto draw = ResolveTargetBar(s, state, 0);
    ASSERT_TRUE(draw);
    EXPECT_EQ(0xFFFF0000u, draw->nameColour);
    EXPECT_EQ(u"Player", draw->kindLabel);
    // One of the own side is named in white, whatever its nameplate's colour.
    s.nearbyPlayers[77].hostile = false;
    s.nearbyPlayers[77].nameColour = 0xFF00FF00;
    EXPECT_EQ(0xFFFFFFFFu, ResolveTargetBar(s, state, 0)->nameColour);
    // draw still holds the result for the hostile player: 30 of 60 gives a bar but no text, since
    // only monsters get one.
    EXPECT_TRUE(draw->healthText.empty());
    EXPECT_TRUE(draw->tag.empty());
    // A GM among them carries the tag shown over its head, in the tag's colour; another
    // player's tag stays with that player.
    s.entityTextRowsB = {{78, 0, u"[Helper]", 0xFF00FF00}, {77, 0, u"[GM]", 0xFFFFCC00}};
    draw = ResolveTargetBar(s, state, 0);
    EXPECT_EQ(u"[GM]", draw->tag);
    EXPECT_EQ(0xFFFFCC00u, draw->tagColour);
    // Player 77 is still in the nearby list, so this also shows that the own character is looked
    // for first. With an own maximum of 0 the name appears without a bar.
    s.localPlayer.characterId = 77;
    s.ownName = u"Me";
    s.ownMaxHp = 0;
    draw = ResolveTargetBar(s, state, 0);
    EXPECT_EQ(u"Me", draw->name);
    EXPECT_FALSE(draw->bar.shown);
}

TEST(TargetBar, BadTrailOrFrameTimeFails)
{
    TargetBarState state;
    // 0.2 is over the longest frame allowed, 0.1 seconds. The throw comes before the state
    // changes, so the next check still starts from a fresh one.
    EXPECT_THROW(ResolveTargetBar(MonsterTarget(5, 1, 2), state, 0.2f), std::runtime_error);
    // The stored trail is checked even though this target counts as new and would replace it.
    state.trailing = std::numeric_limits<float>::infinity();
    EXPECT_THROW(ResolveTargetBar(MonsterTarget(5, 1, 2), state, 0.01f), std::runtime_error);
}

TEST(EffectIcon, PlacementScalesAboutTheCentreAndSkipsTheFourthPage)
{
    // Icon 3005 falls on page 3, one past the last page that can be drawn.
    EXPECT_FALSE(EffectIconPlacement({3005, 1, 1, false}, 0, 0, 14, 1));
    const auto quad = EffectIconPlacement({1018, 0.5f, 1.5f, true}, 10, 20, 14, 0.8f);
    ASSERT_TRUE(quad);
    EXPECT_EQ(1u, quad->page);
    // 14 * 1.5 = 21, which overhangs the 14 wide place by 3.5 on each side.
    EXPECT_FLOAT_EQ(21, quad->side);
    EXPECT_FLOAT_EQ(7, quad->x); // round(10 - 3.5) half away from zero
    EXPECT_FLOAT_EQ(17, quad->y);
    EXPECT_FLOAT_EQ(0.35f, quad->colour[1]);
    // The given alpha 0.8 times the fade 0.5.
    EXPECT_FLOAT_EQ(0.4f, quad->colour[3]);
    EXPECT_FLOAT_EQ(1.0f / 16, quad->uv[2]); // cell 17: row 1, column 1
    EXPECT_FLOAT_EQ(1.0f / 16, quad->uv[3]);
}

// An element of kind 0, which TooltipTextRoom treats as a frame; the text in the test below is of
// kind 3.
TooltipElement Frame(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    TooltipElement e;
    e.kind = 0;
    e.x = x;
    e.y = y;
    e.width = w;
    e.height = h;
    return e;
}

TEST(TooltipPanels, TextRoomComesFromTheLastFrameThatHoldsIt)
{
    TooltipPanel panel;
    TooltipElement text;
    text.kind = 3;
    text.x = 20;
    text.y = 20;
    text.text = "Sword";
    panel.elements = {text};
    EXPECT_EQ(0, TooltipTextRoom(panel, text)); // in no frame
    panel.elements.push_back(Frame(10, 10, 100, 100));
    // The frame's right edge 110 less the text's x of 20 is 90, and 4 less than that is the room.
    EXPECT_EQ(86, TooltipTextRoom(panel, text)); // found after the text in the list too
    panel.elements.push_back(Frame(15, 15, 30, 30));
    // The same sum for the smaller frame: 45 - 20 - 4 = 21.
    EXPECT_EQ(21, TooltipTextRoom(panel, text)); // the later of two overlapping frames
    // It starts right at the text and comes last, so it would win if an empty frame counted.
    panel.elements.push_back(Frame(20, 20, 0, 10));
    EXPECT_EQ(21, TooltipTextRoom(panel, text)); // a frame of no width holds nothing
}

// The portrait ring pulses twice a second while the character fights and glows softly else.
TEST(StatusRing, PulsesWithItsPhaseOnlyInCombat)
{
    // The phase moves by twice the step: 0.4 + 2 * 0.05 = 0.5. From 0.95 it would reach 1.05,
    // which restarts at 0 rather than carrying on at 0.05.
    EXPECT_FLOAT_EQ(0.5f, AdvanceHudPulse(0.4f, 0.05f));
    EXPECT_FLOAT_EQ(1.0f, AdvanceHudPulse(0.9f, 0.05f)); // 1 itself is kept
    EXPECT_FLOAT_EQ(0.0f, AdvanceHudPulse(0.95f, 0.05f));
    // 0.5 * 255 = 127.5 is cut, not rounded; a phase above 1 is held at 1.
    EXPECT_EQ(127u, HudPulseLevel(0.5f));
    EXPECT_EQ(255u, HudPulseLevel(1.5f));

    const StatusRingLook calm = StatusRing(false, 0.5f);
    EXPECT_FLOAT_EQ(0.55f, calm.strokeAlpha);
    EXPECT_FLOAT_EQ(0.35f, calm.glowAlpha);
    EXPECT_FLOAT_EQ(3.0f, calm.glowRadius);
    EXPECT_FLOAT_EQ(0.18f, calm.pulseDepth);
    const StatusRingLook low = StatusRing(true, 0.0f);
    EXPECT_FLOAT_EQ(0.4f, low.strokeAlpha);
    EXPECT_FLOAT_EQ(0.0f, low.glowAlpha);
    const StatusRingLook high = StatusRing(true, 1.0f);
    EXPECT_FLOAT_EQ(1.0f, high.strokeAlpha);
    EXPECT_FLOAT_EQ(0.9f, high.glowAlpha);
    EXPECT_FLOAT_EQ(5.0f, high.glowRadius);
    // In combat the phase alone drives the ring, so the depth of the shader's own pulse is 0.
    EXPECT_FLOAT_EQ(0.0f, high.pulseDepth);
}

TEST(StatusPortrait, CameraByAppearance)
{
    const StatusPortraitView v = StatusPortraitCamera(3, 3, 0);
    // The arrays are compared exactly, with no tolerance, so the camera must return these very
    // floats.
    EXPECT_EQ((std::array<float, 3>{0.1f, 1.75f, -0.4f}), v.eye);
    EXPECT_EQ((std::array<float, 3>{-0.09f, 1.8f, 0.0f}), v.target);
    EXPECT_EQ((std::array<float, 3>{-0.3f, 1.5f, -0.3f}), StatusPortraitCamera(0, 5, 0).eye);
    EXPECT_EQ((std::array<float, 3>{0.1f, 1.45f, -0.3f}), StatusPortraitCamera(2, 4, 1).eye);
    // Race 4, class 6 and sex 2 are each the first value past their range, tried one at a time
    // with the others valid.
    EXPECT_THROW(StatusPortraitCamera(4, 0, 0), std::runtime_error);
    EXPECT_THROW(StatusPortraitCamera(0, 6, 0), std::runtime_error);
    EXPECT_THROW(StatusPortraitCamera(0, 0, 2), std::runtime_error);
}

TEST(StatusPortrait, TheOwnAppearanceChoosesTheCameraAndRendersAgain)
{
    StatusHudState state;
    state.rendered = {true, true, true};
    // 0, 0, 0 is what a fresh state already holds, so nothing changes and the finished renders
    // stay valid.
    EXPECT_FALSE(FollowPortraitAppearance(state, {0, 0, 0}));
    EXPECT_TRUE(state.rendered[0]);
    EXPECT_TRUE(FollowPortraitAppearance(state, {3, 3, 0}));
    EXPECT_EQ((std::array<std::uint8_t, 3>{3, 3, 0}), state.appearance);
    EXPECT_EQ((std::array<bool, 3>{}), state.rendered);
    // A byte outside the table keeps the camera the portrait had.
    EXPECT_FALSE(FollowPortraitAppearance(state, {3, 6, 0}));
    EXPECT_EQ((std::array<std::uint8_t, 3>{3, 3, 0}), state.appearance);
}

TEST(StatusPortrait, TheTargetLandsInTheMiddleOfThePicture)
{
    const StatusPortraitView v = StatusPortraitCamera(0, 0, 0);
    const auto m = StatusPortraitViewProjection(v);
    const std::array<float, 4> p{v.target[0], v.target[1], v.target[2], 1};
    std::array<float, 4> clip{};
    // Multiplies the point as a row vector, the convention of the matrix; swapping the indices of
    // m would transpose it.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            clip[c] += p[r] * m[r][c];
    // After the division by w, x and y of 0 are the middle of the picture, and a depth between 0
    // and 1 lies between the near and far planes.
    EXPECT_NEAR(0, clip[0] / clip[3], 1e-5);
    EXPECT_NEAR(0, clip[1] / clip[3], 1e-5);
    EXPECT_GT(clip[2] / clip[3], 0);
    EXPECT_LT(clip[2] / clip[3], 1);
}

} // namespace
} // namespace native
