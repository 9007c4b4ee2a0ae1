/*
 * Sends mouse messages to a headless main window and checks where the routing takes them: which
 * input functions are asked and in what order, which answer ends the offer, and whether the window
 * holds the mouse capture afterwards. A test sets the screen state and the answers on the
 * recording host, sends its messages through mouse() or ClientWindowProc, then compares the
 * recorded calls and the fields of WindowRouting. Tests with several rounds clear host.calls
 * between them, so that a comparison sees only its own messages. The server list's thumb geometry
 * is checked at the end as plain arithmetic, without a window.
 */
#include "client/app/mouse_routing.h"

#include "client/app/window_test_support.h"
#include "client/app/world_windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace native
{
namespace
{

using namespace platform;
using testing::HeadlessMainWindow;

// Puts a test in the active world before it starts; a test of the front end has to switch
// worldActive off itself.
class MouseRoutingTest : public ::testing::Test, public HeadlessMainWindow
{
  protected:
    void SetUp() override
    {
        host.screen.worldActive = true;
        host.screen.worldStateExists = true;
        // The expected orders below do not list this call, so it goes into the quiet set before a
        // test sends its first message.
        host.quiet.insert(InputCall::ResetInventoryModalFlag);
    }
    // Returns a reference to the window's live state, so tests can also write through it to place
    // a bar or preset a camera value.
    WindowRouting& routing() { return main->routing; }
};

// The world's left-button offers in their order, as offered with the interface shown and
// every window declining.
const std::vector<InputCall> kWorldLeftDown = {
    InputCall::optionsMouseDown,        InputCall::modalBoxMouseDown,
    InputCall::npcNoticeMouseDown,      InputCall::rewardWindowTitleMouseDown,
    InputCall::rewardCenterMouseDown,   InputCall::lootWheelMouseDown,
    InputCall::rewardsMenuMouseDown,    InputCall::loginStreakMouseDown,
    InputCall::travelMouseDown,         InputCall::itemAutomationMouseDown,
    InputCall::ascensionMouseDown,      InputCall::welcomeBackMouseDown,
    InputCall::battlefieldMouseDown,    InputCall::shoulderCompanionNoticeClick,
    InputCall::centredNoticeMouseDown,  InputCall::itemInfoMouseDown,
    InputCall::noticePanelMouseDown,    InputCall::raraVivMouseDown,
    InputCall::playerMenuRowMouseDown,  InputCall::windowTitleMouseDown,
    InputCall::pointShopMouseDown,      InputCall::bringWindowToFront,
    InputCall::skillWindowMouseDown,    InputCall::bringWindowToFront,
    InputCall::quickSlotPagesMouseDown, InputCall::bringWindowToFront,
    InputCall::mapBoardMouseDown,       InputCall::bringWindowToFront,
    InputCall::minimapMouseDown,        InputCall::rotationGiveMouseDown,
    InputCall::modernWindowsMouseDown,  InputCall::bringWindowToFront,
    InputCall::chatMouseDown,           InputCall::quantityPopupMouseDown,
    InputCall::personalMarketMouseDown, InputCall::playerMarketMouseDown,
    InputCall::playerCardMouseDown,     InputCall::bringWindowToFront,
    InputCall::npcDialogMouseDown,      InputCall::playerMenuMouseDown,
    InputCall::digitPadMouseDown,
    InputCall::hudMenuMouseDown,        InputCall::bagMouseDown,
    InputCall::bringWindowToFront,      InputCall::statWindowMouseDown,
    InputCall::bringWindowToFront,      InputCall::OpenPlayerMenuAtCursor,
    InputCall::unionPartyBarMouseDown,  InputCall::lootModeMenuMouseDown,
    InputCall::clickUnionPartyWindow,   InputCall::worldStatusMouseDown,
    InputCall::actionsPanelMouseDown,   InputCall::quickSlotMouseDown,
    InputCall::chatTabMouseDown,        InputCall::inventorySheetMouseDown,
    InputCall::questTrackerMouseDown,   InputCall::lootModeMouseDown,
    InputCall::worldClick,
};

// All windows decline here, so the recorded order is the full list of offers and ends in
// worldClick.
TEST_F(MouseRoutingTest, WorldPressIsOfferedInOrderAndFallsToTheWorld)
{
    // A 300 by 84 bar left at 0, 0 would cover the point 10, 10 and take the press as the start of
    // a drag.
    routing().miniBar.x = 900; // away from the press
    EXPECT_EQ(mouse(WM_LBUTTONDOWN, 10, 10), 0);
    EXPECT_EQ(host.order(), kWorldLeftDown);
    // One number for each of the eight bringWindowToFront entries in the list, in the same order:
    // 8 follows the point shop, 1 follows the bag and 0 the stat window.
    EXPECT_EQ(host.values(InputCall::bringWindowToFront), (std::vector<int>{8, 2, 3, 6, 5, 11, 1, 0}));
    EXPECT_EQ(windows.system->capture(), 0u);

    // With the interface hidden only the ungated windows are asked.
    host.calls.clear();
    // The list shrinks to 18 calls. Chat, the centred notice and the player menu are still asked,
    // while no bringWindowToFront is left.
    host.screen.interfaceShown = false;
    mouse(WM_LBUTTONDOWN, 10, 10);
    EXPECT_THAT(host.order(),
                ::testing::ElementsAre(InputCall::optionsMouseDown, InputCall::modalBoxMouseDown,
                                       InputCall::npcNoticeMouseDown, InputCall::rewardWindowTitleMouseDown,
                                       InputCall::rewardCenterMouseDown, InputCall::lootWheelMouseDown,
                                       InputCall::rewardsMenuMouseDown, InputCall::loginStreakMouseDown,
                                       InputCall::travelMouseDown, InputCall::itemAutomationMouseDown,
                                       InputCall::ascensionMouseDown, InputCall::welcomeBackMouseDown,
                                       InputCall::battlefieldMouseDown, InputCall::centredNoticeMouseDown,
                                       InputCall::playerMenuRowMouseDown, InputCall::chatMouseDown,
                                       InputCall::playerMenuMouseDown, InputCall::worldClick));
}

// Two things are checked here: which offers the top window suppresses, and that the suppression
// holds even when that window's controls decline the press.
TEST_F(MouseRoutingTest, APressOnTheTopWindowPassesOverTheWindowsItCovers)
{
    routing().miniBar.x = 900;
    host.topWindow = 1; // the bag lies on top at the point
    host.answerTrue = {InputCall::bagMouseDown};
    EXPECT_EQ(mouse(WM_LBUTTONDOWN, 10, 10), 0);
    const auto order = host.order();
    // The other windows and the heads-up elements drawn under the windows are passed over.
    for (const InputCall covered :
         {InputCall::skillWindowMouseDown, InputCall::quickSlotPagesMouseDown, InputCall::mapBoardMouseDown,
          InputCall::modernWindowsMouseDown, InputCall::statWindowMouseDown, InputCall::minimapMouseDown,
          InputCall::chatMouseDown, InputCall::hudMenuMouseDown, InputCall::pointShopMouseDown})
        EXPECT_EQ(std::count(order.begin(), order.end(), covered), 0) << static_cast<int>(covered);
    // The windows the manager does not keep are still asked in their turn, and the bag takes it.
    EXPECT_EQ(std::count(order.begin(), order.end(), InputCall::npcDialogMouseDown), 1);
    // bringWindowToFront comes after the window it raises, so the input function that took the
    // press is the last but one entry.
    EXPECT_EQ(order.back(), InputCall::bringWindowToFront);
    EXPECT_EQ(order[order.size() - 2], InputCall::bagMouseDown);
    EXPECT_EQ(host.values(InputCall::bringWindowToFront), (std::vector<int>{1}));

    // A press on the window that none of its controls takes does not reach the world under it.
    host.calls.clear();
    // topWindow is still 1, so only the bag's answer has changed from the press above.
    host.answerTrue.clear();
    EXPECT_EQ(mouse(WM_LBUTTONDOWN, 10, 10), 0);
    EXPECT_FALSE(host.called(InputCall::worldClick));
    host.calls.clear();
    // The same press with no window on top reaches the world, which shows that the covering window
    // was what held it back.
    host.topWindow.reset();
    mouse(WM_LBUTTONDOWN, 10, 10);
    EXPECT_TRUE(host.called(InputCall::worldClick));
}

// A docked window raised over the windows (the quest tracker, say): the windows under it are
// passed over, the heads-up elements' steps are asked, and the press does not reach the world.
TEST_F(MouseRoutingTest, APressOnARaisedDockedWindowGoesToTheHeadsUpSteps)
{
    routing().miniBar.x = 900;
    host.topWindow = kUnderWindowsStep;
    EXPECT_EQ(mouse(WM_LBUTTONDOWN, 10, 10), 0);
    const auto order = host.order();
    for (const InputCall covered : {InputCall::skillWindowMouseDown, InputCall::modernWindowsMouseDown,
                                    InputCall::statWindowMouseDown, InputCall::bagMouseDown})
        EXPECT_EQ(std::count(order.begin(), order.end(), covered), 0) << static_cast<int>(covered);
    for (const InputCall asked : {InputCall::questTrackerMouseDown, InputCall::chatMouseDown,
                                  InputCall::unionPartyBarMouseDown, InputCall::windowTitleMouseDown})
        EXPECT_EQ(std::count(order.begin(), order.end(), asked), 1) << static_cast<int>(asked);
    EXPECT_FALSE(host.called(InputCall::worldClick));
}

// Makes one input function at a time accept the press, then checks that nothing after it is asked
// and whether the main window captured the mouse.
TEST_F(MouseRoutingTest, StopAndCaptureRulesEndTheOffer)
{
    // The consumer is the call that answers true, and capture says whether the window must hold
    // the mouse once the press is over.
    struct Case
    {
        InputCall consumer;
        bool capture;
    };
    const Case cases[] = {
        {InputCall::optionsMouseDown, false},
        {InputCall::modalBoxMouseDown, false}, // a modal box up: no window nor the world
        {InputCall::rewardCenterMouseDown, false},
        {InputCall::noticePanelMouseDown, true},
        {InputCall::skillWindowMouseDown, true},
        {InputCall::windowTitleMouseDown, true},    // a title drag keeps the pointer
        {InputCall::playerMenuRowMouseDown, false}, // the menu's row, over the minimap or a window
        {InputCall::chatMouseDown, false},
        {InputCall::npcNoticeMouseDown, false}, // capture only when dragging
        {InputCall::lootModeMouseDown, true},
    };
    routing().miniBar.x = 900;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.consumer));
        host.calls.clear();
        // Capture outlives a round, so without this release a case that expects none would fail
        // after one that takes it.
        windows.system->releaseCapture();
        host.answerTrue = {c.consumer};
        EXPECT_EQ(mouse(WM_LBUTTONDOWN, 10, 10), 0);
        const auto order = host.order();
        ASSERT_FALSE(order.empty());
        // Skips a closing bringWindowToFront, which is recorded after the window that took the
        // press, to get at the consumer itself.
        const InputCall last =
            order.back() == InputCall::bringWindowToFront ? order[order.size() - 2] : order.back();
        EXPECT_EQ(last, c.consumer);
        EXPECT_EQ(windows.system->capture() == window, c.capture);
    }
}

// The world can end in the middle of an offer. The remaining world windows must then not be asked,
// and the same press is treated as one on the front end.
TEST_F(MouseRoutingTest, AHandlerThatLeavesTheWorldSendsThePressToTheFrontEnd)
{
    // The hook changes the screen state from inside the travel call, while travel itself still
    // declines the press.
    host.hook = [this](InputCall which, const InputArgs&)
    {
        if (which == InputCall::travelMouseDown)
        {
            host.screen.worldActive = false;
        }
    };
    // This hit becomes pressedAction only if the routing looks at worldActive again after the call
    // that cleared it.
    host.loginHit = 8;
    mouse(WM_LBUTTONDOWN, 10, 10);
    EXPECT_EQ(host.order().back(), InputCall::travelMouseDown);
    EXPECT_EQ(routing().pressedAction, 8);
    EXPECT_EQ(windows.system->capture(), window);
}

// Positions reach the routing in interface units, but the camera input adds up in pixels, so the
// unit difference is multiplied by uiScale again.
TEST_F(MouseRoutingTest, CameraDragAccumulatesInPixelsAndStopsAtItsBound)
{
    routing().uiScale = 1.5;
    mouse(WM_RBUTTONDBLCLK, 150, 150); // 100, 100 in interface units
    EXPECT_TRUE(routing().rightDragActive);
    // A right double-click skips the window offers of a single press.
    EXPECT_THAT(host.order(), ::testing::ElementsAre(InputCall::closePlayerMenu, InputCall::closeTravelPanel,
                                                     InputCall::dyeRightDown));
    mouse(WM_MOUSEMOVE, 165, 135, MK_RBUTTON); // 110, 90: 10 and -10 units, 15 and -15 pixels
    EXPECT_EQ(routing().cameraYawInput, 15);
    EXPECT_EQ(routing().cameraPitchInput, -15);
    EXPECT_EQ(routing().lastPointerX, 110);

    // Starts 15 short of the bound: the next move goes from 110 to 120 units, and 10 units at
    // scale 1.5 are 15 pixels.
    routing().cameraYawInput = 1000000 - 15;
    mouse(WM_MOUSEMOVE, 180, 135, MK_RBUTTON); // exactly the bound is accepted
    EXPECT_EQ(routing().cameraYawInput, 1000000);
    // 2 more units: that move is dropped (the window procedure logs the failure) and the game
    // goes on with the camera where it was.
    mouse(WM_MOUSEMOVE, 183, 135, MK_RBUTTON);
    // The 3 pixels of the refused move would have given 1000003. Nothing is left pending, so the
    // pump below has no exception to rethrow.
    EXPECT_FALSE(main->routing.pendingWindowException);
    EXPECT_NO_THROW(main->pumpMessages());
    EXPECT_EQ(routing().cameraYawInput, 1000000);

    mouse(WM_RBUTTONUP, 0, 0);
    EXPECT_FALSE(routing().rightDragActive);
    EXPECT_EQ(windows.system->capture(), 0u);

    // Each drag tells its turn at its first move only (the session log's line for it): a later
    // drag in the same stay is told again.
    const auto turnsTold = [&]
    {
        // Collects the flags of the camera reports in the order they were made, leaving out the
        // other recorded calls.
        std::vector<bool> told;
        for (const auto& c : host.calls)
            if (c.call == InputCall::reportWorldCameraChange)
                told.push_back(c.args.flag);
        return told;
    };
    EXPECT_THAT(turnsTold(), ::testing::ElementsAre(true, false));
    // Yaw still stands at the bound, where a further move to the right would be refused and the
    // second drag would have no turn to tell.
    routing().cameraYawInput = 0;
    host.calls.clear();
    mouse(WM_RBUTTONDBLCLK, 150, 150);
    mouse(WM_MOUSEMOVE, 165, 150, MK_RBUTTON);
    mouse(WM_MOUSEMOVE, 180, 150, MK_RBUTTON);
    mouse(WM_RBUTTONUP, 0, 0);
    EXPECT_THAT(turnsTold(), ::testing::ElementsAre(true, false));
}

// Wheel messages carry screen coordinates, unlike button and move messages, so they go straight to
// ClientWindowProc with a position the window must convert.
TEST_F(MouseRoutingTest, WheelZoomsTheWorldCameraUnlessAWindowTakesIt)
{
    const LParam screen = MakeMouseLParam(300, 300);
    ClientWindowProc(window, WM_MOUSEWHEEL, MakeWheelWParam(-120, 0), screen);
    EXPECT_EQ(routing().cameraZoomInput, -120);
    EXPECT_EQ(host.calls.front().args.x, 300 - (64 + 8)); // screen to client
    // Had the chat not taken this notch, the zoom would have gone from -120 back to 0.
    host.answerTrue = {InputCall::chatWheel};
    ClientWindowProc(window, WM_MOUSEWHEEL, MakeWheelWParam(120, 0), screen);
    EXPECT_EQ(routing().cameraZoomInput, -120);

    host.screen.worldActive = false;
    host.screen.serverListShown = true;
    host.calls.clear();
    // A wheel message with no movement counts as handled, hence the 0, but scrolls nothing and
    // asks no one.
    EXPECT_EQ(ClientWindowProc(window, WM_MOUSEWHEEL, MakeWheelWParam(0, 0), screen), 0);
    EXPECT_TRUE(host.calls.empty());
    ClientWindowProc(window, WM_MOUSEWHEEL, MakeWheelWParam(120, 0), screen);
    // A positive delta moves the list one row towards its start, so the value is -1.
    EXPECT_EQ(host.values(InputCall::scrollServerListView), std::vector<int>{-1});
}

// The bar keeps the pointer at the spot where it was grabbed until its corner meets an edge of the
// viewport.
TEST_F(MouseRoutingTest, StatusBarsDragInsideTheViewport)
{
    routing().viewportWidth = 1000;
    routing().viewportHeight = 700;
    routing().miniBar.x = 100;
    routing().miniBar.y = 100;
    mouse(WM_LBUTTONDOWN, 150, 120);
    EXPECT_TRUE(routing().miniBar.dragging);
    // The press at 150 lies 50 to the right of the bar's corner at 100; a move later subtracts
    // this offset from the pointer.
    EXPECT_EQ(routing().miniBar.grabX, 50);
    EXPECT_EQ(windows.system->capture(), window);
    EXPECT_EQ(host.order().back(), InputCall::hudMenuMouseDown); // the bar took it in place of the bag
    // Unclamped, the corner would land at 990 - 50 = 940 and -30 - 20 = -50, outside the viewport
    // on both axes.
    mouse(WM_MOUSEMOVE, 990, -30, MK_LBUTTON);
    EXPECT_EQ(routing().miniBar.x, 700); // 1000 - 300
    EXPECT_EQ(routing().miniBar.y, 0);
    mouse(WM_LBUTTONUP, 990, 0);
    EXPECT_FALSE(routing().miniBar.dragging);
    EXPECT_EQ(windows.system->capture(), 0u);

    // A viewport narrower than the bar puts it at a negative corner; WM_SIZE refits it.
    ClientWindowProc(window, WM_SIZE, SIZE_RESTORED, MakeMouseLParam(200, 700));
    routing().viewportWidth = 200;
    ClientWindowProc(window, WM_SIZE, SIZE_RESTORED, MakeMouseLParam(200, 700));
    // 200 - 300 = -100: when the bar does not fit, its right edge meets the viewport's and the
    // lower limit of 0 gives way.
    EXPECT_EQ(routing().miniBar.x, -100);
    EXPECT_TRUE(routing().resizePending);
    EXPECT_EQ(routing().pendingClientWidth, 200u);
}

// Press and release fall on the same point, so this is a click and not a drag; only its offset
// within the bar differs between the two rounds.
TEST_F(MouseRoutingTest, InfoBarClickTogglesItsDetailOnlyOnTheStrip)
{
    host.screen.statusInfoBarShown = true;
    host.screen.modernInterface = true;
    host.screen.targetIsKindOneAndValid = true;
    routing().miniBar.x = 900;
    routing().infoBar.x = 10;
    routing().infoBar.y = 10;
    mouse(WM_LBUTTONDOWN, 10 + 100, 10 + 40);
    mouse(WM_LBUTTONUP, 10 + 100, 10 + 40);
    EXPECT_TRUE(routing().infoBar.detail);
    mouse(WM_LBUTTONDOWN, 10 + 20, 10 + 40); // outside the strip
    mouse(WM_LBUTTONUP, 10 + 20, 10 + 40);
    // The detail is already on, so a toggle by the second click would show here as false.
    EXPECT_TRUE(routing().infoBar.detail);
}

// The press stores the button under the pointer and the release applies it only if the same button
// is hit again.
TEST_F(MouseRoutingTest, FrontEndClicksApplyWhenPressAndReleaseMeet)
{
    host.screen.worldActive = false;
    host.screen.characterStage = true;
    host.screen.showsLoginScene = true;
    host.screen.selectedSlot = 1;
    host.loginHit = 9; // slot 1's button
    mouse(WM_LBUTTONDOWN, 5, 5);
    mouse(WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(host.values(InputCall::ApplyDialogResult), std::vector<int>{9});

    host.calls.clear();
    mouse(WM_LBUTTONDBLCLK, 5, 5);
    EXPECT_TRUE(routing().slotDoubleClick);
    mouse(WM_LBUTTONUP, 5, 5);
    // The release of a double-click applies the slot's own button first and then action 6, in that
    // order.
    EXPECT_EQ(host.values(InputCall::ApplyDialogResult), (std::vector<int>{9, 6}));

    host.calls.clear();
    mouse(WM_LBUTTONDOWN, 5, 5);
    // The pointer now hits another button at release, so nothing is applied, though the hover
    // still follows to 10.
    host.loginHit = 10;
    mouse(WM_LBUTTONUP, 5, 5);
    EXPECT_TRUE(host.values(InputCall::ApplyDialogResult).empty());
    EXPECT_EQ(routing().hoverAction, 10);
}

// Follows one thumb drag from grab to release, with the pointer pulled far past the end of the
// track.
TEST_F(MouseRoutingTest, ServerListThumbDragScrollsTheList)
{
    host.screen.worldActive = false;
    host.screen.showsLoginScene = true;
    host.screen.serverListShown = true;
    host.screen.serverRowCount = 40;
    routing().viewportWidth = 1280;
    routing().viewportHeight = 720;
    host.loginHit = 15;
    // The thumb's place comes from the same function that the geometry test checks, so the press
    // offsets hold if the layout moves.
    const ScrollThumbRect thumb = ServerListThumbRect(1280, 720, 0, 40);
    mouse(WM_LBUTTONDOWN, thumb.x + 2, thumb.y + 5);
    EXPECT_EQ(routing().serverThumbGrab, 5);
    mouse(WM_MOUSEMOVE, thumb.x + 2, thumb.y + 5 + 500, MK_LBUTTON);
    // The list shows 13 rows at a time, so the last possible first row of 40 is 40 - 13 = 27.
    EXPECT_EQ(host.screen.serverFirstVisible, 27u);
    mouse(WM_LBUTTONUP, thumb.x + 2, 0);
    EXPECT_FALSE(routing().serverThumbDragging);
    // The whole drag makes a single report, carrying the row it ended on.
    EXPECT_EQ(host.values(InputCall::reportServerScroll), std::vector<int>{27});
}

// The track is 275 high for 13 visible rows, and the cases cover a list that fits, the rounding,
// an oversized first row and the smallest thumb.
TEST(ServerListGeometry, ThumbSizeOffsetAndPointerRows)
{
    struct Case
    {
        std::uint64_t rows;
        std::uint64_t first;
        std::int32_t height;
        std::int32_t offset;
    };
    // With 26 rows the thumb is 275 * 13 / 26 = 137, rounded down, leaving 138 of travel; a first
    // row of 99 is held to 13 and so sits at the end. With 400 rows the quotient would be 8, and
    // the minimum of 19 applies.
    const Case cases[] = {
        {5, 0, 275, 0}, {13, 3, 275, 0}, {26, 13, 137, 138}, {26, 99, 137, 138}, {400, 0, 19, 0},
    };
    for (const Case& c : cases)
    {
        const ScrollThumbRect rect = ServerListThumbRect(1281, 700, c.first, c.rows);
        // The odd width of 1281 halves to 640, so the division rounds down.
        EXPECT_EQ(rect.x, 640 + 133);
        EXPECT_EQ(rect.height, c.height) << c.rows;
        EXPECT_EQ(rect.y - (700 - 429), c.offset) << c.rows;
    }
    // Thirteen rows fit without scrolling, so the result is 0 wherever the pointer is.
    EXPECT_EQ(ServerListFirstFromThumb(900, 0, 1280, 700, 13), 0u);
    EXPECT_EQ(ServerListFirstFromThumb(-50, 0, 1280, 700, 26), 0u);
    EXPECT_EQ(ServerListFirstFromThumb(700 - 429 + 69, 0, 1280, 700, 26), 6u); // 69 * 13 / 138
    EXPECT_EQ(ServerListFirstFromThumb(5000, 0, 1280, 700, 26), 13u);
}

} // namespace
} // namespace native
