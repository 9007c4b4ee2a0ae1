/*
 * Drives the minimap, the invasion alert and the relic status window through presses, moves and
 * releases at fixed screen sizes, and checks the returned answers and the state left behind. Most
 * points are written as window corner plus offset, so an offset can be compared directly with the
 * button and close box bounds. Within a test the steps build on each other, so their order
 * matters. The last two tests cover the map scale and the marker distance limits.
 */
#include "client/ui/hud/hud_positions.h"
#include "client/ui/hud/minimap_controls.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// The squares span their corner plus 22 inclusive: for ZoomDown x runs from 118 to 140 and y from
// 9 to 31, so 140 hits and 141 misses.
TEST(MinimapControls, ButtonsIncludeTheirRightAndBottomEdges)
{
    struct Case
    {
        MinimapButton button;
        std::int32_t x, y;
        bool inside;
    };
    // The misses lie one pixel past an edge: right for ZoomDown, left for Invasion, below for
    // ClockClose, which shares its square with ClockOpen.
    const Case cases[] = {
        {MinimapButton::ZoomDown, 118, 9, true},   {MinimapButton::ZoomDown, 140, 31, true},
        {MinimapButton::ZoomDown, 141, 31, false}, {MinimapButton::ZoomUp, 156, 49, true},
        {MinimapButton::MapBoard, 130, 108, true}, {MinimapButton::Invasion, 0, 108, false},
        {MinimapButton::ClockOpen, 137, 148, true}, {MinimapButton::ClockClose, 137, 149, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, MinimapButtonAt(c.button, c.x, c.y)) << static_cast<int>(c.button) << " " << c.x << "," << c.y;
}

TEST(MinimapControls, ServerClockTextIsMonthDayHourMinute)
{
    // Single digits must gain a leading zero.
    EXPECT_EQ(ServerClockText(3, 7, 9, 5), u"03.07 09:05");
    EXPECT_EQ(ServerClockText(12, 31, 23, 59), u"12.31 23:59");
}

TEST(MinimapControls, PressesActDragAndFlipTheClock)
{
    MinimapState state;
    // The default place: the right edge, 128 down.
    EXPECT_EQ((std::pair<std::int32_t, std::int32_t>{1024, 128}), MinimapOrigin(state, 1280));
    EXPECT_EQ(MinimapPress::Invasion, PressMinimap(state, 1024 + 5, 128 + 110, 1280));
    EXPECT_EQ(MinimapPress::MapBoard, PressMinimap(state, 1024 + 140, 128 + 120, 1280));
    // The two buttons above return before the drag code, so neither starts a drag nor places the
    // minimap.
    EXPECT_FALSE(state.dragging);
    // The clock box starts closed and lies inside the drag area: the press flips it and starts
    // the drag too.
    EXPECT_FALSE(state.clock);
    EXPECT_EQ(MinimapPress::Taken, PressMinimap(state, 1024 + 137, 128 + 148, 1280));
    EXPECT_TRUE(state.clock);
    // True because the clock press also started a drag. It must be cleared here, or the later
    // press would keep the clock's grab point.
    EXPECT_TRUE(ReleaseMinimap(state));
    // Offset 200 is inside the 256 pixel minimap but past the 150 pixel drag area, so the press is
    // not taken.
    EXPECT_EQ(MinimapPress::None, PressMinimap(state, 1024 + 200, 128 + 200, 1280));
    // Inside the area a press starts the drag and the place becomes explicit.
    EXPECT_EQ(MinimapPress::Taken, PressMinimap(state, 1024 + 60, 128 + 60, 1280));
    EXPECT_TRUE(state.dragging);
    EXPECT_EQ(1024, state.x);
    // The grab point is (60, 60), so the pointer asks for (1940, -100) and both axes are clamped.
    EXPECT_TRUE(MoveMinimap(state, 2000, -40, true, 1280, 720));
    EXPECT_EQ(1280 - 150, state.x);
    EXPECT_EQ(0, state.y);
    // The raised button ends the drag inside the move, which leaves nothing for the release below
    // to answer.
    EXPECT_FALSE(MoveMinimap(state, 100, 100, false, 1280, 720));
    EXPECT_FALSE(ReleaseMinimap(state));
    state.shown = false;
    EXPECT_EQ(MinimapPress::None, PressMinimap(state, state.x + 60, state.y + 60, 1280));
}

TEST(MinimapControls, HeldZoomButtonsFollowTheTimeStepWithinTheirLimits)
{
    MinimapState state;
    const auto [ox, oy] = MinimapOrigin(state, 1280);
    // 40 steps of 0.05 would lower the zoom by 2; it stops at the limit instead.
    for (int i = 0; i < 40; ++i)
        StepMinimapZoom(state, 0.05f, true, ox + 120, oy + 10, 1280);
    EXPECT_FLOAT_EQ(0.5f, state.zoom);
    // Offset (150, 40) lies on ZoomUp, and one step of 0.25 raises 0.5 to 0.75.
    StepMinimapZoom(state, 0.25f, true, ox + 150, oy + 40, 1280);
    EXPECT_FLOAT_EQ(0.75f, state.zoom);
    // The pointer is still on the button, but without the mouse button held nothing moves.
    StepMinimapZoom(state, 0.25f, false, ox + 150, oy + 40, 1280);
    EXPECT_FLOAT_EQ(0.75f, state.zoom);
    for (int i = 0; i < 10; ++i)
        StepMinimapZoom(state, 0.5f, true, ox + 150, oy + 40, 1280);
    EXPECT_FLOAT_EQ(1.5f, state.zoom);
}

TEST(MinimapControls, PortalOpensForTheFactionItNames)
{
    EXPECT_TRUE(IsPortalOpenForFaction(3, 0));
    EXPECT_TRUE(IsPortalOpenForFaction(1, 1));
    // State 1 names faction code 1, so code 0 finds it closed.
    EXPECT_FALSE(IsPortalOpenForFaction(1, 0));
    EXPECT_TRUE(IsPortalOpenForFaction(2, 0));
}

TEST(MinimapControls, InvasionAlertClosesOnlyWhenReleasedOnItsCloseBox)
{
    InvasionAlertState alert;
    // The same point is refused while the alert is hidden and pressed once it is shown. The
    // offsets count from the default corner (400, 200).
    EXPECT_FALSE(PressInvasionAlert(alert, false, 400 + 110, 200 + 5));
    EXPECT_TRUE(PressInvasionAlert(alert, true, 400 + 110, 200 + 5));
    EXPECT_EQ(2, BuildInvasionAlertView(alert, true, 1, 1, 400 + 110, 200 + 5).closeState);
    // Released on the body: the press is used up, but the alert stays.
    InvasionAlertRelease away = ReleaseInvasionAlert(alert, 400 + 50, 200 + 50);
    EXPECT_TRUE(away.taken);
    EXPECT_FALSE(away.hide);
    EXPECT_TRUE(PressInvasionAlert(alert, true, 400 + 110, 200 + 5));
    // Offset (124, 19) is the far corner of the close box and still counts.
    EXPECT_TRUE(ReleaseInvasionAlert(alert, 400 + 124, 200 + 19).hide);
    // A body press drags, kept on screen.
    EXPECT_TRUE(PressInvasionAlert(alert, true, 400 + 10, 200 + 10));
    // Grabbed at (10, 10), the pointer at (5, 5) asks for -5, which becomes 0.
    EXPECT_TRUE(DragInvasionAlert(alert, 5, 5, 1280, 720));
    EXPECT_EQ(0, alert.x);
    EXPECT_FALSE(ReleaseInvasionAlert(alert, 5, 5).hide);
    // A closed portal shows no alert.
    EXPECT_FALSE(BuildInvasionAlertView(alert, true, 0, 1, 0, 0).shown);
}

// Before the layout is read the alert keeps its own place; then it stands at the layout's
// attack alert entry, and a drag carries the entry along (the shutdown saves the entry).
TEST(MinimapControls, InvasionAlertKeepsItsPlaceInTheLayout)
{
    InvasionAlertState alert;
    HudWindowPositions places;
    places.sheets[kAttackAlert].position = {600, 300};
    // The entry already holds a place, but it is not used until `loaded` is set.
    KeepInvasionAlertInLayout(alert, places, false);
    EXPECT_EQ(alert.x, 400);
    places.loaded = true;
    KeepInvasionAlertInLayout(alert, places, false);
    EXPECT_EQ(alert.x, 600);
    EXPECT_EQ(alert.y, 300);
    // The alert now stands at (600, 300), so this press grabs it at (10, 10), and the drag to
    // (110, 60) puts its corner at (100, 50).
    ASSERT_TRUE(PressInvasionAlert(alert, true, 610, 310));
    ASSERT_TRUE(DragInvasionAlert(alert, 110, 60, 1280, 720));
    KeepInvasionAlertInLayout(alert, places, true);
    EXPECT_EQ(places.sheets[kAttackAlert].position, (WindowPoint{100, 50}));
    KeepInvasionAlertInLayout(alert, places, false); // mid-drag: the alert is not pulled back
    ReleaseInvasionAlert(alert, 110, 60);
    // With the drag over the alert follows the entry again; it stays at (100, 50) because the
    // `moved` call stored that place.
    KeepInvasionAlertInLayout(alert, places, false);
    EXPECT_EQ(alert.x, 100);
    EXPECT_EQ(alert.y, 50);
}

TEST(MinimapControls, RelicStatusOpensOnRelicMapsWithoutAPortal)
{
    RelicStatusState status;
    // The first refusal comes from the open portal on a relic map, the second from map 10, which
    // is no relic map.
    EXPECT_FALSE(ToggleRelicStatus(status, 70, 1, 1280, 720, 0));
    EXPECT_FALSE(ToggleRelicStatus(status, 10, 0, 1280, 720, 0));
    ASSERT_TRUE(ToggleRelicStatus(status, 70, 0, 1280, 720, 1000));
    // Centred: (1280 - 300) / 2 and (720 - 216) / 2.
    EXPECT_EQ(490, status.x);
    EXPECT_EQ(252, status.y);
    // The elapsed time stops at a minute.
    RelicSummaryText summary;
    summary.rows[3] = {"Portal", "Closed"};
    summary.detail = "No invasion portal is open.";
    // 90 seconds after the opening at 1000 ms, which the view caps at 60000.
    RelicStatusView view = BuildRelicStatusView(status, summary, false, 1, 2, 1000 + 90000);
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(60000u, view.openedMs);
    EXPECT_EQ(u"Closed", view.rows[3].second);
    EXPECT_EQ(u"No invasion portal is open.", view.detail);
    // A press on the close box released elsewhere keeps it open; released on it, closes it.
    EXPECT_TRUE(PressRelicStatus(status, 490 + 270, 252 + 15));
    EXPECT_FALSE(ReleaseRelicStatus(status, 490 + 100, 252 + 100).closed);
    EXPECT_TRUE(status.open);
    EXPECT_TRUE(PressRelicStatus(status, 490 + 270, 252 + 15));
    // The far corner of the close box, offset (287, 32), is still on it.
    EXPECT_TRUE(ReleaseRelicStatus(status, 490 + 287, 252 + 32).closed);
    EXPECT_FALSE(status.open);
    // Placed once: a moved window opens where it was left, kept on screen.
    status.x = 1200;
    // 1200 + 300 passes the right edge of 1280, so x becomes 980. The window is not centred again.
    ASSERT_TRUE(ToggleRelicStatus(status, 81, 0, 1280, 720, 0));
    EXPECT_EQ(980, status.x);
    EXPECT_TRUE(CloseRelicStatus(status));
    // The second call finds it closed and answers false.
    EXPECT_FALSE(CloseRelicStatus(status));
}

TEST(MinimapControls, RelicMarkersLieWithin55ScaledUnits)
{
    const float scale = MinimapScale(512, 1.0f, std::nullopt);
    EXPECT_FLOAT_EQ(1.0f, scale);
    // Half the zoom value doubles the scale: 512 / 0.5 / 512.
    EXPECT_FLOAT_EQ(2.0f, MinimapScale(512, 0.5f, std::nullopt));
    EXPECT_FLOAT_EQ(0.5f, MinimapScale(512, 1.0f, 256));
    EXPECT_FLOAT_EQ(0.0f, MinimapScale(0, 1.0f, std::nullopt));
    // In order: 54 pixels away is kept, exactly 55 is dropped, a relic without a kind is skipped
    // even at the player's own place, and the last lies 20 units up the z axis.
    const std::vector<MinimapRelic> relics = {
        {0, 100.0f + 54.0f, 100.0f}, {3, 100.0f + 55.0f, 100.0f}, {std::nullopt, 100.0f, 100.0f},
        {2, 100.0f, 100.0f + 20.0f}};
    const std::vector<MinimapMarker> markers = BuildRelicMarkers({1000, 100}, 100.0f, 100.0f, scale, relics);
    ASSERT_EQ(2u, markers.size());
    // Kind 0 must survive, as it is a real kind and not a missing one.
    EXPECT_EQ((MinimapMarker{1000 + 54 + 54, 100 + 62, 0, 0}), markers[0]);
    // A larger world z gives a smaller screen y.
    EXPECT_EQ((MinimapMarker{1000 + 54, 100 + 62 - 20, 2, 0}), markers[1]);
}

TEST(MinimapControls, QuestGiversLieWithin60ScaledUnits)
{
    // 59 pixels is kept and exactly 60 is dropped; mark 3 is skipped although it stands on the
    // player. The last lies 10 units down the z axis, so its y grows by 10.
    const std::vector<MinimapQuestNpc> npcs = {
        {1, 100.0f + 59.0f, 100.0f}, {2, 100.0f, 100.0f + 60.0f}, {3, 100.0f, 100.0f}, {2, 100.0f, 100.0f - 10.0f}};
    const std::vector<MinimapMarker> markers = BuildQuestNpcMarkers({1000, 100}, 100.0f, 100.0f, 1.0f, npcs);
    EXPECT_EQ(markers, (std::vector<MinimapMarker>{{1000 + 62 + 59, 100 + 70, 0, 1}, {1000 + 62, 100 + 70 + 10, 0, 2}}));
}

} // namespace
} // namespace native
