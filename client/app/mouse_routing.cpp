/*
 * Turns one mouse message into calls on the host and changes to the routing state, in a fixed
 * order of priority. A short-lived route object holds the pointer position, while the bar and
 * thumb drags, the pressed action and the camera input that must last between messages stay in the
 * context's routing. On the world screen a message walks constant tables of steps, and the first
 * step that ends it hides it from the later ones; status bars, front-end screens and the camera
 * follow. A press records what was hit, moves carry it and the release completes it, with the
 * capture kept while the other button's drag still needs it. An empty result means the message was
 * not taken here, zero that it was.
 */
#include "client/app/mouse_routing.h"

#include "client/app/world_windows.h"
#include "client/foundation/session_log.h"
#include "client/ui/status_minibar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace native
{
namespace
{

using platform::LResult;
using platform::WParam;

// Rows the list shows at once. The 3575 in ServerListThumbRect is this number times kTrackHeight
// (13 * 275), so a change to either must be carried over there.
constexpr std::int32_t kServerRowsVisible = 13;
constexpr std::int32_t kTrackWidth = 13;
constexpr std::int32_t kTrackHeight = 275;
// Floor for the thumb height, so that a long list still leaves something to grab. The proportional
// height falls below it from 189 rows on (3575 / 189 gives 18).
constexpr std::int32_t kMinimumThumb = 19;
// SM_CXDRAG / SM_CYDRAG.
constexpr std::int32_t kDragDistance = 4;

// What finish() does once a step's result is true; a false result passes the message to the next
// step whatever the outcome. The last two values also make offer() try a status bar before the
// step's own call. MiniBarOrBag then takes the capture only for a pressed bar or a dragged bag
// sheet, InfoBarOrSheet for either of its two targets.
enum class Outcome : std::uint8_t
{
    None,              // called for its effect
    Stop,              // true ends the message
    Capture,           // true takes the capture and ends the message
    CaptureIfDragging, // true ends the message; capture only during a movable-window drag
    Release,           // true releases the capture (no camera drag), resets the inventory flag, ends
    End,               // true resets the inventory flag and ends
    RotationGive,      // true ends; capture only while the rotation-give sheet is dragged
    MiniBarOrBag,
    InfoBarOrSheet,
};

// A heads-up element drawn under the windows (the minimap, the bars, the chat box): a window
// lying over it at the point takes the press instead.
constexpr int kUnderWindows = kUnderWindowsStep;

// One row of a routing table. run() re-tests `world` and `shown` just before the step, because an
// earlier step may have changed the screen. `bringToFront` does two jobs: it names the window that
// must be on top at the point for the step to be offered, and from 0 up it also triggers the
// bringWindowToFront call. -1 opts out of both, so kUnderWindows has to be negative and differ
// from -1. `passLeftHeld` hands the button state to the call, which otherwise gets false.
struct Step
{
    InputCall call;
    bool world = true;
    bool shown = false;
    Outcome outcome = Outcome::None;
    int bringToFront = -1; // window number for bringWindowToFront, or kUnderWindows
    bool passLeftHeld = false;
};

// Steps called for their effect alone: with Outcome::None a true result does not end the walk, so
// each of these windows learns of the move even when another has reacted to it.
constexpr Step kMoveWorldFirst[] = {
    {InputCall::pointShopMouseMove},
    {InputCall::npcNoticeMouseMove},
    {InputCall::modernWindowsMouseMove, true, true},
    {InputCall::chatMouseMove},
    {InputCall::personalMarketMouseMove, true, true},
    {InputCall::playerMarketMouseMove, true, true},
    {InputCall::playerCardMouseMove, true, true},
    {InputCall::raraVivMouseMove, true, true},
    {InputCall::noticePanelMouseMove, true, true},
};

// Here order matters, since a Stop step that returns true keeps the move from the steps after it
// and from the bars, the hover test and the camera in mouseMove(). The steps that drag something
// get the left button's state, so they can tell a live drag from one whose button is already up.
constexpr Step kMoveWorldSecond[] = {
    // A window carried by its title follows the pointer before any window under it hovers.
    {InputCall::dragManagedWindow, true, true, Outcome::Stop, -1, true},
    {InputCall::npcDialogMouseMove, true, true},
    {InputCall::skillWindowMouseMove, true, true},
    {InputCall::quickSlotPagesMouseMove, true, true},
    {InputCall::mapBoardMouseMove, true, true, Outcome::Stop},
    {InputCall::minimapMouseMove, true, true, Outcome::Stop, -1, true},
    {InputCall::itemInfoMouseMove, true, true, Outcome::Stop, -1, true},
    {InputCall::dragMovableWindow, true, true, Outcome::Stop, -1, true},
    {InputCall::quickSlotMouseMove, true, true},
    {InputCall::playerMenuMouseMove},
    {InputCall::digitPadMouseMove},
    {InputCall::hudMenuMouseMove, true, true},
    {InputCall::dragActionsPanel, true, true, Outcome::Stop, -1, true},
    {InputCall::dragPartyList, true, true, Outcome::Stop, -1, true},
};

// Order is priority: the first step to return true ends the press. The fifth value ties a step to
// a window number, so that it is passed over while a different window covers the point; steps
// without one are offered whatever lies on top.
constexpr Step kLeftDownWorld[] = {
    // A modal box up: the press is the box's alone (it takes its presses itself), no window's
    // under it nor the world's.
    {InputCall::modalBoxMouseDown, true, false, Outcome::Stop},
    {InputCall::npcNoticeMouseDown, true, false, Outcome::CaptureIfDragging},
    // The reward windows' steps come early (the reveal popup over them takes every press): a
    // press on a bare part of the reward window on top carries it through the window manager.
    {InputCall::rewardWindowTitleMouseDown, true, false, Outcome::Capture},
    {InputCall::rewardCenterMouseDown, true, false, Outcome::Stop},
    {InputCall::lootWheelMouseDown, true, false, Outcome::Stop},
    {InputCall::rewardsMenuMouseDown, true, false, Outcome::Stop},
    {InputCall::loginStreakMouseDown, true, false, Outcome::Stop},
    {InputCall::travelMouseDown, true, false, Outcome::Stop},
    {InputCall::itemAutomationMouseDown, true, false, Outcome::Stop},
    {InputCall::ascensionMouseDown, true, false, Outcome::Stop},
    {InputCall::welcomeBackMouseDown, true, false, Outcome::Stop},
    {InputCall::battlefieldMouseDown, true, false, Outcome::Stop},
    {InputCall::shoulderCompanionNoticeClick, true, true, Outcome::Stop},
    {InputCall::centredNoticeMouseDown, true, false, Outcome::Stop},
    {InputCall::itemInfoMouseDown, true, true, Outcome::Stop},
    {InputCall::noticePanelMouseDown, true, true, Outcome::Capture},
    {InputCall::raraVivMouseDown, true, true, Outcome::Capture},
    // The player menu lies over every window and heads-up element: a press on its rows is its
    // own before any window or the minimap under it is asked.
    {InputCall::playerMenuRowMouseDown, true, false, Outcome::Stop},
    // The manager's drag first: a press on a bare part of a window it drags (the item mall's
    // too) carries the window; any other press goes on to the window's own controls.
    {InputCall::windowTitleMouseDown, true, true, Outcome::Capture},
    {InputCall::pointShopMouseDown, true, true, Outcome::Capture, Id(WorldWindow::PointShop)},
    {InputCall::skillWindowMouseDown, true, true, Outcome::Capture, 2},
    {InputCall::quickSlotPagesMouseDown, true, true, Outcome::Capture, 3},
    {InputCall::mapBoardMouseDown, true, true, Outcome::Capture, 6},
    {InputCall::minimapMouseDown, true, true, Outcome::Capture, kUnderWindows},
    {InputCall::rotationGiveMouseDown, true, true, Outcome::RotationGive},
    {InputCall::modernWindowsMouseDown, true, true, Outcome::Capture, 5},
    {InputCall::chatMouseDown, true, false, Outcome::Stop, kUnderWindows},
    {InputCall::quantityPopupMouseDown, true, true, Outcome::Stop},
    {InputCall::personalMarketMouseDown, true, true, Outcome::Stop},
    {InputCall::playerMarketMouseDown, true, true, Outcome::Capture},
    {InputCall::playerCardMouseDown, true, true, Outcome::Capture, Id(WorldWindow::PlayerCard)},
    {InputCall::npcDialogMouseDown, true, true, Outcome::Stop},
    {InputCall::playerMenuMouseDown, true, false, Outcome::Stop},
    {InputCall::digitPadMouseDown, true, true, Outcome::Capture},
    {InputCall::hudMenuMouseDown, true, true, Outcome::Stop, kUnderWindows},
    {InputCall::bagMouseDown, true, true, Outcome::MiniBarOrBag, 1},
    {InputCall::statWindowMouseDown, true, true, Outcome::Stop, 0},
    {InputCall::OpenPlayerMenuAtCursor, true, true, Outcome::Stop},
    {InputCall::unionPartyBarMouseDown, true, true, Outcome::CaptureIfDragging},
    {InputCall::lootModeMenuMouseDown, true, true, Outcome::Stop},
    {InputCall::clickUnionPartyWindow, true, true, Outcome::Stop},
    {InputCall::worldStatusMouseDown, true, true, Outcome::Stop, kUnderWindows},
    {InputCall::actionsPanelMouseDown, true, true, Outcome::Stop, kUnderWindows},
    {InputCall::quickSlotMouseDown, true, true, Outcome::Capture, kUnderWindows},
    {InputCall::chatTabMouseDown, true, true, Outcome::Capture, kUnderWindows},
    {InputCall::inventorySheetMouseDown, true, true, Outcome::InfoBarOrSheet},
    {InputCall::questTrackerMouseDown, true, true, Outcome::CaptureIfDragging, kUnderWindows},
    {InputCall::lootModeMouseDown, true, true, Outcome::Capture, kUnderWindows},
};

// Releases are offered without a covering window, because a drag may end with the pointer over
// something else. Most steps also run with the interface hidden, so a drag begun before it was
// hidden can still finish. Release gives the capture back, End leaves it as it is.
constexpr Step kLeftUpWorld[] = {
    {InputCall::endManagedWindowDrag, true, false, Outcome::Release},
    {InputCall::endMovableWindowDrag, true, false, Outcome::Release},
    {InputCall::centredNoticeMouseUp, true, false, Outcome::End},
    {InputCall::noticePanelMouseUp, true, false, Outcome::Release},
    {InputCall::raraVivMouseUp, true, false, Outcome::Release},
    {InputCall::pointShopMouseUp, true, true, Outcome::Release},
    {InputCall::skillWindowMouseUp, true, false, Outcome::Release},
    {InputCall::quickSlotPagesMouseUp, true, false, Outcome::Release},
    {InputCall::mapBoardMouseUp, true, false, Outcome::Release},
    {InputCall::minimapMouseUp, true, false, Outcome::Release},
    {InputCall::quickSlotMouseUp, true, false, Outcome::Release},
    {InputCall::npcNoticeMouseUp, true, false, Outcome::Release},
    {InputCall::modernWindowsMouseUp, true, false, Outcome::Release},
    {InputCall::chatMouseUp, true, false, Outcome::Release},
    {InputCall::quantityPopupMouseUp, true, false, Outcome::End},
    {InputCall::personalMarketMouseUp, true, false, Outcome::Release},
    {InputCall::playerMarketMouseUp, true, false, Outcome::Release},
    {InputCall::playerCardMouseUp, true, false, Outcome::Release},
    {InputCall::npcDialogMouseUp, true, false, Outcome::Release},
    {InputCall::digitPadMouseUp, true, false, Outcome::Release},
    {InputCall::hudMenuMouseUp, true, false, Outcome::End},
    {InputCall::itemInfoMouseUp, true, true, Outcome::End},
    {InputCall::bagMouseUp, true, true, Outcome::End},
    {InputCall::statWindowMouseUp, true, true, Outcome::End},
    {InputCall::endPartyListDrag, true, false, Outcome::End},
    {InputCall::unionPartyBarMouseUp, true, false, Outcome::End},
    {InputCall::unionPartyMouseUp, true, false, Outcome::End},
    {InputCall::endActionsPanelDrag, true, false, Outcome::End},
    {InputCall::worldStatusMouseUp, true, false, Outcome::End},
};

// Walked by rightDown() itself, not by run(): only the call and whether the outcome is Stop are
// read there. The rows without Stop are called for their effect and cannot end the press.
constexpr Step kRightDownShown[] = {
    {InputCall::closeItemInfoMenus},
    {InputCall::mapBoardRightDown, true, true, Outcome::Stop},
    {InputCall::skillWindowRightDown},
    {InputCall::bagRightDown, true, true, Outcome::Stop},
    {InputCall::chaoticSquareRightDown},
    {InputCall::quickSlotRightDown, true, true, Outcome::Stop},
    {InputCall::OpenPlayerMenuAtCursor, true, true, Outcome::Stop},
    {InputCall::unionPartyBarRightDown, true, true, Outcome::Stop},
    {InputCall::clickUnionPartyWindow, true, true, Outcome::Stop},
    {InputCall::unionPartyRightDown, true, true, Outcome::Stop},
    {InputCall::worldStatusRightDown, true, true, Outcome::Stop},
};

// Walked by wheel() itself, because call() has no way to pass the wheel delta. Only `shown` and
// the call are read there, and a true result ends the message.
constexpr Step kWheelWorld[] = {
    {InputCall::optionsWheel, true, false, Outcome::Stop},
    {InputCall::raraVivWheel, true, true, Outcome::Stop},
    {InputCall::itemInfoWheel, true, true, Outcome::Stop},
    {InputCall::pointShopWheel, true, true, Outcome::Stop},
    {InputCall::skillWindowWheel, true, true, Outcome::Stop},
    {InputCall::npcNoticeWheel, true, false, Outcome::Stop},
    {InputCall::npcDialogWheel, true, true, Outcome::Stop},
    {InputCall::modernWindowsWheel, true, true, Outcome::Stop},
    {InputCall::chatWheel, true, true, Outcome::Stop},
};

// Both edges count as inside: a bar at x 10 with width 100 accepts 10 to 110.
bool Inside(const StatusBar& bar, std::int32_t width, std::int32_t height, int x, int y)
{
    return x >= bar.x && x <= bar.x + width && y >= bar.y && y <= bar.y + height;
}

// Handles a single message and is then dropped, so its members must not be relied on to carry
// anything over to the next one. World and interface state are asked of the host afresh at each
// test, as a call made in between can change them.
class MouseRoute
{
  public:
    MouseRoute(MouseRouteContext& context, int x, int y) : c_(context), x_(x), y_(y) {}

    bool world() const { return c_.host.state().worldActive; }
    bool shown() const { return c_.host.state().interfaceShown; }

    bool call(InputCall which, bool flag = false, int value = 0)
    {
        InputArgs args;
        args.x = x_;
        args.y = y_;
        args.flag = flag;
        args.value = value;
        return c_.host.call(which, args);
    }

    // Skips the request when this window already holds the capture, as it does when a left drag
    // starts during a camera drag.
    void takeCapture()
    {
        if (c_.windows.capture() != c_.window)
        {
            c_.windows.setCapture(c_.window);
        }
    }

    // Both buttons share one capture. When a left drag ends while the right button still turns the
    // camera, the capture must stay, or the camera would lose its moves outside the window.
    // rightUp() makes the matching check from the other side.
    void releaseUnlessCameraDrag()
    {
        if (c_.windows.capture() == c_.window && !c_.routing.rightDragActive)
        {
            c_.windows.releaseCapture();
        }
    }

    enum class StepResult
    {
        // No step ended the message; the caller goes on with its own handling.
        Continue,
        Ended,     // result 0
        LeftWorld, // a world step found the world screen gone
    };

    // Offers the steps in order; a world step first re-tests the world screen. A window's step
    // is passed over while another window lies on top of it at the point (`covering`).
    StepResult run(const Step* steps, std::size_t count, bool leftHeld = false,
                   std::optional<int> covering = std::nullopt)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            const Step& step = steps[i];
            // An earlier step may have closed the world screen, so the rest of the table no longer
            // applies. Callers compare only with Ended and then ask world() again.
            if (step.world && !world())
            {
                return StepResult::LeftWorld;
            }
            if (step.shown && !shown())
            {
                continue;
            }
            // With window 2 on top at the point, steps marked 2 and steps marked -1 are offered,
            // while those marked 3 or kUnderWindows are passed over. With no covering window
            // nothing is filtered. Passing over bagMouseDown also passes over the mini bar, which
            // is tried inside that step.
            if (covering && step.bringToFront != -1 && step.bringToFront != *covering)
            {
                continue;
            }
            if (finish(step, offer(step, leftHeld)))
            {
                return StepResult::Ended;
            }
        }
        return StepResult::Continue;
    }

    // Makes the step's call and returns its result, after giving a status bar the first chance in
    // the two combined steps. A bar that takes the press returns at once, so neither the step's
    // own call nor bringWindowToFront is made.
    bool offer(const Step& step, bool leftHeld)
    {
        if (step.outcome == Outcome::MiniBarOrBag)
        {
            StatusBar& bar = c_.routing.miniBar;
            // A drag already under way accepts the press even outside the bar; otherwise the point
            // has to lie on it.
            if (bar.movable && !bar.locked &&
                (bar.dragging || Inside(bar, kMiniBarWidth, kMiniBarHeight, x_, y_)))
            {
                pressBar(bar, kMiniBarWidth, kMiniBarHeight);
                pressedBar_ = true;
                return true;
            }
        }
        if (step.outcome == Outcome::InfoBarOrSheet)
        {
            StatusBar& bar = c_.routing.infoBar;
            if (c_.host.state().statusInfoBarShown &&
                (bar.dragging || Inside(bar, kInfoBarWidth, kInfoBarHeight, x_, y_)))
            {
                pressBar(bar, kInfoBarWidth, kInfoBarHeight);
                // Stored after pressBar(), so this is the position from which leftUp() measures
                // how far the bar travelled, and to which it puts the bar back when the press
                // turns out to be a click.
                bar.pressX = bar.x;
                bar.pressY = bar.y;
                pressedBar_ = true;
                return true;
            }
        }
        // Cleared before an ordinary call so that finish() does not take an earlier bar press for
        // this step's.
        pressedBar_ = false;
        bool result = call(step.call, step.passLeftHeld ? leftHeld : false);
        // Made even when the step's own call returned false: that result goes in as the flag, and
        // the answer of bringWindowToFront replaces it. That answer therefore decides whether the
        // press ends here.
        if (step.bringToFront >= 0)
        {
            result = call(InputCall::bringWindowToFront, result, step.bringToFront);
        }
        return result;
    }

    // Applies the outcome of a true result and tells run() whether the message is over.
    bool finish(const Step& step, bool result)
    {
        if (!result)
        {
            return false;
        }
        switch (step.outcome)
        {
        case Outcome::None:
            return false;
        case Outcome::Stop:
            return true;
        case Outcome::Capture:
            takeCapture();
            return true;
        case Outcome::CaptureIfDragging:
            // Read after the step's call, since the press just delivered may be what started the
            // drag.
            if (c_.host.state().movableWindowDragging)
            {
                takeCapture();
            }
            return true;
        case Outcome::Release:
            releaseUnlessCameraDrag();
            call(InputCall::ResetInventoryModalFlag);
            return true;
        case Outcome::End:
            call(InputCall::ResetInventoryModalFlag);
            return true;
        case Outcome::RotationGive:
            if (c_.host.state().rotationGiveDragging)
            {
                takeCapture();
            }
            return true;
        case Outcome::MiniBarOrBag:
            // The bag's own press needs the capture only when it began dragging the sheet; a
            // pressed bar needs it in any case.
            if (pressedBar_ || c_.host.state().bagSheetDragging)
            {
                takeCapture();
            }
            return true;
        case Outcome::InfoBarOrSheet:
            takeCapture();
            return true;
        }
        return false;
    }

    // Starts a drag by noting where on the bar the pointer took hold. A press at 130 on a bar at
    // 100 gives a grab of 30, and moveBar() later subtracts it so the bar does not jump to the
    // pointer. If a drag is already on and the pointer is off the bar, the bar catches up instead.
    void pressBar(StatusBar& bar, std::int32_t width, std::int32_t height)
    {
        const bool inside = Inside(bar, width, height, x_, y_);
        if (!bar.dragging && inside)
        {
            bar.dragging = true;
            bar.grabX = x_ - bar.x;
            bar.grabY = y_ - bar.y;
        }
        else if (bar.dragging && !inside)
        {
            moveBar(bar, width, height);
        }
    }

    // Each axis is passed through CheckStatusMinibarViewport with the bar's size and the
    // viewport's, so the position stored may differ from pointer minus grab.
    void moveBar(StatusBar& bar, std::int32_t width, std::int32_t height)
    {
        bar.x = CheckStatusMinibarViewport(x_ - bar.grabX, width, c_.routing.viewportWidth);
        bar.y = CheckStatusMinibarViewport(y_ - bar.grabY, height, c_.routing.viewportHeight);
    }

    // Adds to a camera accumulator. The sum is formed in 64 bits so it cannot wrap before the
    // test, and the throw comes before the store, leaving the accumulator unchanged on failure.
    // The narrowing below relies on kCameraInputBound fitting in 32 bits.
    void addCamera(std::int32_t& accumulator, std::int64_t amount, const char* failure)
    {
        const std::int64_t sum = static_cast<std::int64_t>(accumulator) + amount;
        if (std::llabs(sum) > kCameraInputBound)
        {
            throw std::runtime_error(failure);
        }
        accumulator = static_cast<std::int32_t>(sum);
    }

    std::optional<LResult> mouseMove(WParam wParam);
    std::optional<LResult> leftDown(bool doubleClick);
    std::optional<LResult> frontEndDown(bool doubleClick);
    std::optional<LResult> leftUp();
    std::optional<LResult> rightDown(bool doubleClick);
    std::optional<LResult> rightUp();
    std::optional<LResult> wheel(WParam wParam, platform::LParam lParam);

  private:
    MouseRouteContext& c_;
    int x_;
    int y_;
    // Carries from offer() to finish() whether a status bar, not the step's own call, took the
    // press.
    bool pressedBar_ = false;
};

// Order of a move: world windows, status bars, front-end hover, server list thumb, then the
// camera. Whatever returns 0 on the way keeps the pointer from everything after it.
std::optional<LResult> MouseRoute::mouseMove(WParam wParam)
{
    WindowRouting& r = c_.routing;
    const bool leftHeld = (wParam & platform::MK_LBUTTON) != 0;
    if (world())
    {
        // The result can be ignored: no step in this table can end the message, and if the world
        // screen goes away midway the tests below notice it.
        run(kMoveWorldFirst, std::size(kMoveWorldFirst));
    }
    // A move without the left button shows that any press is over, even if its button-up never
    // arrived, so leftovers of it are cleared here.
    if (!leftHeld)
    {
        call(InputCall::endNpcDialogScrollDrag);
        call(InputCall::ResetInventoryModalFlag);
    }
    if (world() && run(kMoveWorldSecond, std::size(kMoveWorldSecond), leftHeld) == StepResult::Ended)
    {
        return 0;
    }
    if (world() && shown() && r.miniBar.dragging)
    {
        if (r.miniBar.movable && !r.miniBar.locked && leftHeld)
        {
            moveBar(r.miniBar, kMiniBarWidth, kMiniBarHeight);
            // The camera measures its turn from the last pointer position. Keeping that current
            // while the bar takes the moves prevents one large turn when the bar is let go with
            // the right button still down.
            if (r.rightDragActive)
            {
                r.lastPointerX = x_;
                r.lastPointerY = y_;
            }
            return 0;
        }
        // The flag is still set but the button is up, so the drag ends on this move without
        // waiting for a button-up message.
        if (r.miniBar.movable && !r.miniBar.locked)
        {
            r.miniBar.dragging = false;
        }
        releaseUnlessCameraDrag();
    }
    if (world() && shown() && r.infoBar.dragging)
    {
        if (leftHeld)
        {
            moveBar(r.infoBar, kInfoBarWidth, kInfoBarHeight);
            if (r.rightDragActive)
            {
                r.lastPointerX = x_;
                r.lastPointerY = y_;
            }
            return 0;
        }
        r.infoBar.dragging = false;
        releaseUnlessCameraDrag();
    }
    call(InputCall::optionsMouseMove);
    // The false flag in this call and the next marks a mere move; frontEndDown() makes the same
    // two calls with true for a press.
    call(InputCall::UpdateFactionChoiceHover, false);
    call(InputCall::clickCreationHallChoice, false);
    // While the thumb is held, moves only scroll the list: the return below comes before the hover
    // test, so no other control lights up as the pointer strays.
    if (r.serverThumbDragging)
    {
        const ScreenState state = c_.host.state();
        const std::uint64_t first =
            ServerListFirstFromThumb(y_, r.serverThumbGrab, static_cast<std::uint32_t>(r.viewportWidth),
                                     r.viewportHeight, state.serverRowCount);
        // Many pixels of travel map to the same first row, so the host is told only when the row
        // changes.
        if (first != state.serverFirstVisible)
        {
            c_.host.setServerFirstVisible(first);
            call(InputCall::reportServerScroll, false, static_cast<int>(first));
        }
        return 0;
    }
    r.hoverAction = c_.host.HitTestLoginScreen(x_, y_);
    // A Win32 leave request is used up once the leave message has been delivered, so it is made
    // again on each move that gets this far.
    if (!c_.windows.trackMouseLeave(c_.window))
    {
        throw std::runtime_error("Cannot track menu pointer leave");
    }
    if (world() && r.rightDragActive)
    {
        // Turns the pointer's travel back from interface units into pixels, rounding halves away
        // from zero: 3 units at scale 1.5 are 4.5, which counts as 5, and -3 units count as -5.
        const float scale = static_cast<float>(r.uiScale);
        const auto dx =
            static_cast<std::int64_t>(std::round(static_cast<float>(x_ - r.lastPointerX) * scale));
        const auto dy =
            static_cast<std::int64_t>(std::round(static_cast<float>(y_ - r.lastPointerY) * scale));
        addCamera(r.cameraYawInput, dx, "Camera pointer input exceeded its bound");
        addCamera(r.cameraPitchInput, dy, "Camera pointer input exceeded its bound");
        r.lastPointerX = x_;
        r.lastPointerY = y_;
        // The flag is true only for the first move of a drag, because rightDragMoved is set right
        // after it and reset by the next right press.
        call(InputCall::reportWorldCameraChange, !r.rightDragMoved);
        r.rightDragMoved = true;
        return 0;
    }
    return std::nullopt;
}

// The options window is asked first, then the world's windows, then the world itself; a press
// falls through to the front end only when the world screen is not up.
std::optional<LResult> MouseRoute::leftDown(bool doubleClick)
{
    WindowRouting& r = c_.routing;
    // Cleared on each press, so a double click whose release went elsewhere cannot affect the next
    // one.
    r.slotDoubleClick = false;
    r.modelDoubleClick = false;
    if (c_.host.state().splashOrLoading)
    {
        return 0;
    }
    if (call(InputCall::optionsMouseDown))
    {
        return 0;
    }
    if (world())
    {
        // Looked up once, before any step runs, so all steps are judged against the window that
        // was on top when the button went down, even if one of them changes the order.
        const std::optional<int> covering = c_.host.topWindowAt(x_, y_);
        if (run(kLeftDownWorld, std::size(kLeftDownWorld), false, covering) == StepResult::Ended)
        {
            return 0;
        }
        // A step may have closed the world screen; then the same press goes on to the front end
        // below.
        if (world())
        {
            // A press on a window that its controls did not take stays with the window: the
            // character does not walk to a point under it.
            if (!covering)
            {
                call(InputCall::worldClick);
            }
            return 0;
        }
    }
    return frontEndDown(doubleClick);
}

// Handles a press outside the world. Most controls only get recorded here as pressedAction and act
// in leftUp(), when the release lands on the same one. Server rows, the scroll track and the login
// fields react at once.
std::optional<LResult> MouseRoute::frontEndDown(bool doubleClick)
{
    WindowRouting& r = c_.routing;
    ScreenState state = c_.host.state();
    r.hoverAction = c_.host.HitTestLoginScreen(x_, y_);
    if (state.factionChoiceShown)
    {
        call(InputCall::UpdateFactionChoiceHover, true);
    }
    if (state.creationHallActive)
    {
        call(InputCall::clickCreationHallChoice, true);
        // Action 27 is applied on the press itself and returns before pressedAction is set, so the
        // release does not apply it again.
        if (r.hoverAction == 27)
        {
            call(InputCall::ApplyDialogResult, false, 27);
            return 0;
        }
        call(InputCall::clearCreationHallNameFocus);
        c_.windows.setFocus(c_.window);
    }
    // The calls above may have changed the screen, so the snapshot is taken anew before the tests
    // that follow.
    state = c_.host.state();
    if (doubleClick && state.characterStage && !state.factionChoiceShown && !state.creationHallActive &&
        !state.running(FrontEndRequest::CharacterCreation) && state.noticeBoxKind == 0 &&
        !state.running(FrontEndRequest::CharacterChange))
    {
        // Actions 8 to 12 stand for slots 0 to 4. A double click counts only on the slot already
        // selected: action 10 is slot 2 and needs selectedSlot to be 2; otherwise it acts as a
        // single press.
        if (r.hoverAction >= 8 && r.hoverAction <= 12)
        {
            r.slotDoubleClick = r.hoverAction - 8 == state.selectedSlot;
        }
        else if (r.hoverAction == 0 && !r.minimised && state.sceneRendererExists &&
                 c_.host.HitTestCharacterModel(x_, y_))
        {
            // A double click on the model with no control under it is recorded as action 6.
            // modelDoubleClick tells leftUp() to translate the release in the same way, or pressed
            // and released would not match.
            r.hoverAction = 6;
            r.slotDoubleClick = true;
            r.modelDoubleClick = true;
        }
    }
    if (r.hoverAction != 0)
    {
        r.pressedAction = r.hoverAction;
        // Action 15 also starts the thumb drag. The offset between pointer and thumb top is kept
        // so the thumb stays under the pointer at the point where it was taken.
        if (r.hoverAction == 15)
        {
            const ScrollThumbRect thumb =
                ServerListThumbRect(static_cast<std::uint32_t>(r.viewportWidth), r.viewportHeight,
                                    state.serverFirstVisible, state.serverRowCount);
            r.serverThumbDragging = true;
            r.serverThumbGrab = y_ - thumb.y;
        }
        c_.windows.setCapture(c_.window);
        return 0;
    }
    if (state.characterStage)
    {
        return 0;
    }
    if (!state.showsLoginScene)
    {
        return std::nullopt;
    }
    if (state.serverListShown)
    {
        // While either request runs the press is swallowed, so the selection and the scroll
        // position cannot change under it.
        if (state.running(FrontEndRequest::Login) || state.running(FrontEndRequest::ServerSelection))
        {
            return 0;
        }
        const std::int32_t row = c_.host.HitTestServerRow(x_, y_);
        if (row >= 0)
        {
            c_.host.setHighlightedServerRow(row);
            call(InputCall::reportServerMouseSelection, false, row);
        }
        // Must agree with the rectangle from ServerListThumbRect, which uses the same 133 and 429.
        const std::int32_t trackX =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(r.viewportWidth) / 2) + 133;
        const std::int32_t trackY = r.viewportHeight - 429;
        if (state.ostrelArtwork && state.serverThumbAvailable && x_ >= trackX && x_ < trackX + kTrackWidth &&
            y_ >= trackY && y_ < trackY + kTrackHeight)
        {
            const ScrollThumbRect thumb =
                ServerListThumbRect(static_cast<std::uint32_t>(r.viewportWidth), r.viewportHeight,
                                    state.serverFirstVisible, state.serverRowCount);
            // A press on the track centres the thumb on the pointer by using half its height as
            // the grab. With 20 rows the thumb is 178 high; a press 150 below the track's top
            // leaves 150 - 89 = 61 of 97 free pixels, and 61 * 7 / 97 makes row 4 the first.
            const std::uint64_t first =
                ServerListFirstFromThumb(y_, thumb.height / 2, static_cast<std::uint32_t>(r.viewportWidth),
                                         r.viewportHeight, state.serverRowCount);
            c_.host.setServerFirstVisible(first);
            call(InputCall::reportServerScroll, false, static_cast<int>(first));
        }
        return 0;
    }
    for (int field = 0; field < 2; ++field)
    {
        const FieldRect rect = c_.host.LoginFieldRect(field);
        if (rect.contains(x_, y_))
        {
            InputArgs args;
            args.value = field;
            // The field gets x relative to its own left edge; y is a constant, so the height at
            // which it was clicked does not matter.
            args.x = x_ - rect.left;
            args.y = 5;
            c_.host.call(InputCall::focusLoginField, args);
            break;
        }
    }
    // A press that hit neither field is still consumed.
    return 0;
}

// Finishes whatever the press began, in the order options, world windows, bars, server thumb,
// front-end control. Each branch that ends the message also resets the inventory modal flag.
std::optional<LResult> MouseRoute::leftUp()
{
    WindowRouting& r = c_.routing;
    if (call(InputCall::optionsMouseUp))
    {
        call(InputCall::ResetInventoryModalFlag);
        return 0;
    }
    if (world() && run(kLeftUpWorld, std::size(kLeftUpWorld)) == StepResult::Ended)
    {
        return 0;
    }
    auto releaseOutcome = [this]() -> LResult
    {
        releaseUnlessCameraDrag();
        call(InputCall::ResetInventoryModalFlag);
        return 0;
    };
    if (world() && shown() && r.miniBar.movable && !r.miniBar.locked && r.miniBar.dragging)
    {
        r.miniBar.dragging = false;
        SessionLogPrintf("hud: status window moved to %d, %d", r.miniBar.x, r.miniBar.y);
        return releaseOutcome();
    }
    if (world() && shown() && r.infoBar.dragging)
    {
        const ScreenState state = c_.host.state();
        StatusBar& bar = r.infoBar;
        // Tells a click on part of the bar from a drag: the bar moved at most kDragDistance on
        // each axis and was grabbed within 58 to 309 by 38 to 54. Grabbed at (80, 45) and moved
        // from (100, 200) to (103, 202), it toggles the detail and goes back to (100, 200); moved
        // 5 pixels on either axis, it stays where it was dropped.
        const bool click = state.modernInterface && state.targetIsKindOneAndValid &&
                           std::abs(bar.x - bar.pressX) <= kDragDistance &&
                           std::abs(bar.y - bar.pressY) <= kDragDistance && bar.grabX >= 58 &&
                           bar.grabX <= 309 && bar.grabY >= 38 && bar.grabY <= 54;
        bar.dragging = false;
        if (click)
        {
            bar.detail = !bar.detail;
            bar.x = bar.pressX;
            bar.y = bar.pressY;
        }
        return releaseOutcome();
    }
    if (r.serverThumbDragging)
    {
        r.serverThumbDragging = false;
        // The press on the thumb had recorded action 15 as well; clearing it keeps a later release
        // from applying it.
        r.pressedAction = 0;
        if (c_.windows.capture() == c_.window)
        {
            c_.windows.releaseCapture();
        }
        call(InputCall::ResetInventoryModalFlag);
        return 0;
    }
    const std::int32_t pressed = r.pressedAction;
    const bool afterDoubleClick = r.slotDoubleClick;
    std::int32_t released = c_.host.HitTestLoginScreen(x_, y_);
    const ScreenState state = c_.host.state();
    // Repeats the translation made on the press: a release on the model with no control under it
    // counts as action 6.
    if (r.modelDoubleClick && released == 0 && state.sceneRendererExists && !r.minimised &&
        c_.host.HitTestCharacterModel(x_, y_))
    {
        released = 6;
    }
    // The press was copied to locals above and is cleared before any action runs, so the calls
    // below find no press pending.
    r.slotDoubleClick = false;
    r.modelDoubleClick = false;
    r.pressedAction = 0;
    r.hoverAction = released;
    releaseUnlessCameraDrag();
    // As with an ordinary button, sliding off the control before letting go cancels the press.
    if (pressed != 0 && pressed == released)
    {
        if (afterDoubleClick)
        {
            call(InputCall::reportCharacterDoubleClick);
            call(InputCall::ApplyDialogResult, false, pressed);
            // A double click on a slot applies the slot's own action first and then action 6. One
            // on the model was recorded as 6 already, so it is applied once.
            if (pressed >= 8 && pressed <= 12)
            {
                call(InputCall::ApplyDialogResult, false, 6);
            }
        }
        else
        {
            call(InputCall::ApplyDialogResult, false, pressed);
        }
    }
    call(InputCall::ResetInventoryModalFlag);
    return 0;
}

// Offers the press to the menus and windows and, if none takes it, starts the camera drag. Outside
// the world it is not taken at all.
std::optional<LResult> MouseRoute::rightDown(bool doubleClick)
{
    WindowRouting& r = c_.routing;
    if (!world())
    {
        return std::nullopt;
    }
    call(InputCall::closePlayerMenu);
    call(InputCall::closeTravelPanel);
    if (shown() && call(InputCall::dyeRightDown))
    {
        return 0;
    }
    // A double click skips the windows below and goes straight to the camera drag, so a quick
    // second press does not repeat their right-click actions.
    if (!doubleClick)
    {
        if (shown())
        {
            for (const Step& step : kRightDownShown)
            {
                // The left-button table makes these same two calls with the flag false; true marks
                // the right button.
                const bool flag = step.call == InputCall::OpenPlayerMenuAtCursor ||
                                  step.call == InputCall::clickUnionPartyWindow;
                if (call(step.call, flag) && step.outcome == Outcome::Stop)
                {
                    return 0;
                }
            }
        }
        if (call(InputCall::playerMenuRightDown))
        {
            return 0;
        }
    }
    r.rightDragActive = true;
    r.rightDragMoved = false;
    // The starting point for the camera's first turn; without it the first move would be measured
    // from an old position.
    r.lastPointerX = x_;
    r.lastPointerY = y_;
    takeCapture();
    return 0;
}

std::optional<LResult> MouseRoute::rightUp()
{
    WindowRouting& r = c_.routing;
    if (!r.rightDragActive)
    {
        return std::nullopt;
    }
    // Cleared whether or not the capture can be given back, so later moves no longer turn the
    // camera.
    r.rightDragActive = false;
    const ScreenState state = c_.host.state();
    // A left drag started during the camera drag still depends on the capture; its own end will
    // release it.
    const bool otherDrag =
        r.miniBar.dragging || r.infoBar.dragging || state.rotationGiveDragging || state.movableWindowDragging;
    if (c_.windows.capture() == c_.window && !otherDrag)
    {
        c_.windows.releaseCapture();
    }
    return 0;
}

// Offers the wheel to the world's windows and zooms the camera if none takes it; in the front end
// it scrolls the server list.
std::optional<LResult> MouseRoute::wheel(WParam wParam, platform::LParam lParam)
{
    WindowRouting& r = c_.routing;
    const int delta = platform::WheelDelta(wParam);
    const ScreenState state = c_.host.state();
    if (state.worldActive)
    {
        // Win32 wheel messages carry screen coordinates, unlike the other mouse messages, so the
        // point is converted to the client area and then to interface units.
        const auto client =
            c_.windows.screenToClient(c_.window, platform::MouseX(lParam), platform::MouseY(lParam));
        if (client)
        {
            // floor rounds towards minus infinity, so a point just left of the client area stays
            // outside: -1 at scale 2 becomes -1, where a plain cast would give 0.
            x_ = static_cast<int>(std::floor(static_cast<double>(client->left) / r.uiScale));
            y_ = static_cast<int>(std::floor(static_cast<double>(client->top) / r.uiScale));
        }
        for (const Step& step : kWheelWorld)
        {
            if (step.shown && !shown())
            {
                continue;
            }
            InputArgs args;
            args.x = x_;
            args.y = y_;
            args.delta = delta;
            if (c_.host.call(step.call, args))
            {
                return 0;
            }
        }
        addCamera(r.cameraZoomInput, delta, "Camera wheel input exceeded its bound");
        call(InputCall::reportWorldCameraChange, true);
        return 0;
    }
    if (state.serverListShown && !state.running(FrontEndRequest::Login) &&
        !state.running(FrontEndRequest::ServerSelection))
    {
        // Sends a single step of -1 or 1 whatever the size of the delta, so 120 and 240 both send
        // -1. A zero delta sends nothing but is still consumed.
        if (delta != 0)
        {
            call(InputCall::scrollServerListView, false, delta > 0 ? -1 : 1);
        }
        return 0;
    }
    return std::nullopt;
}

} // namespace

// Places the thumb on its track. Height is the visible share of the rows, and the position is the
// share of hidden rows scrolled past, applied to the pixels left free. With 20 rows and row 3
// first, the height is 3575 / 20 = 178, 97 pixels are free, 7 rows are hidden, and the thumb sits
// 97 * 3 / 7 = 41 below the track's top.
ScrollThumbRect ServerListThumbRect(std::uint32_t viewportWidth, std::int32_t viewportHeight,
                              std::uint64_t firstVisible, std::uint64_t rowCount)
{
    ScrollThumbRect rect;
    rect.x = static_cast<std::int32_t>(viewportWidth / 2) + 133;
    rect.y = viewportHeight - 429;
    rect.width = kTrackWidth;
    const std::uint64_t hidden = rowCount > kServerRowsVisible ? rowCount - kServerRowsVisible : 0;
    // With 13 rows or fewer the thumb fills the track. Returning here also keeps an empty list
    // from dividing by zero below.
    if (hidden == 0)
    {
        rect.height = kTrackHeight;
        return rect;
    }
    rect.height = std::max<std::int32_t>(static_cast<std::int32_t>(3575 / rowCount), kMinimumThumb);
    const std::uint64_t free = static_cast<std::uint64_t>(kTrackHeight - rect.height);
    // firstVisible is capped at the number of hidden rows, so a position past the end cannot push
    // the thumb off the track.
    rect.y += static_cast<std::int32_t>(free * std::min(firstVisible, hidden) / hidden);
    return rect;
}

// The way back from pointer to first row, used for dragging the thumb and for pressing the track.
// grabOffset is the distance from the thumb's top to the pointer.
std::uint64_t ServerListFirstFromThumb(std::int32_t pointerY, std::int32_t grabOffset,
                                       std::uint32_t viewportWidth, std::int32_t viewportHeight,
                                       std::uint64_t rowCount)
{
    const std::uint64_t hidden = rowCount > kServerRowsVisible ? rowCount - kServerRowsVisible : 0;
    // Only the height is used here, and that does not depend on the first row, so 0 will do.
    const ScrollThumbRect thumb = ServerListThumbRect(viewportWidth, viewportHeight, 0, rowCount);
    const std::int64_t free = kTrackHeight - thumb.height;
    if (hidden == 0 || free == 0)
    {
        return 0;
    }
    // Clamped to the thumb's free travel, so a pointer above or below the track gives the first or
    // the last position, and the cast to unsigned below cannot see a negative value.
    const std::int64_t t = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(pointerY) - (viewportHeight - 429) - grabOffset, 0, free);
    // Rounds down, so the last position is reached only at the very end of the travel. With 20
    // rows, 48 of 97 pixels give row 3, 96 give row 6 and 97 give row 7.
    return static_cast<std::uint64_t>(t) * hidden / static_cast<std::uint64_t>(free);
}

// Entry point: builds a route for this one message and picks the handler. The second press of a
// double click arrives in place of a plain button-down, so both go to the same handler with a
// flag.
std::optional<platform::LResult> RouteMouseMessage(MouseRouteContext& context, std::uint32_t message,
                                                   platform::WParam wParam, platform::LParam lParam)
{
    MouseRoute route(context, platform::MouseX(lParam), platform::MouseY(lParam));
    switch (message)
    {
    case platform::WM_MOUSEMOVE:
        return route.mouseMove(wParam);
    case platform::WM_LBUTTONDOWN:
    case platform::WM_LBUTTONDBLCLK:
        return route.leftDown(message == platform::WM_LBUTTONDBLCLK);
    case platform::WM_LBUTTONUP:
        return route.leftUp();
    case platform::WM_RBUTTONDOWN:
    case platform::WM_RBUTTONDBLCLK:
        return route.rightDown(message == platform::WM_RBUTTONDBLCLK);
    case platform::WM_RBUTTONUP:
        return route.rightUp();
    case platform::WM_MBUTTONDOWN:
    case platform::WM_MBUTTONDBLCLK:
        if (context.host.state().worldActive)
        {
            // Only leaves a request in the routing state; nothing here resets the camera or clears
            // the flag.
            context.routing.cameraResetRequested = true;
            return 0;
        }
        return std::nullopt;
    case platform::WM_MOUSEWHEEL:
        return route.wheel(wParam, lParam);
    default:
        return std::nullopt;
    }
}

} // namespace native
