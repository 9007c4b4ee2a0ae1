#pragma once
// The pointer state that belongs to no single window of the interface, and the order in
// which each mouse message is offered to the windows' input functions.

#include "client/app/input_host.h"
#include "platform/window.h"

#include <array>
#include <cstdint>
#include <exception>
#include <optional>

namespace native
{

struct StatusBar
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t grabX = 0;
    std::int32_t grabY = 0;
    bool dragging = false;
    bool movable = true;
    bool locked = false;
    // Info bar only: where the last press left it, and its detail switch.
    std::int32_t pressX = 0;
    std::int32_t pressY = 0;
    bool detail = false;
};

inline constexpr std::int32_t kMiniBarWidth = 300;
inline constexpr std::int32_t kMiniBarHeight = 84;
inline constexpr std::int32_t kInfoBarWidth = 320;
inline constexpr std::int32_t kInfoBarHeight = 58;
inline constexpr std::int32_t kCameraInputBound = 1000000;

// Routing state of the main window (read and written by the window procedure and the pump).
struct WindowRouting
{
    std::exception_ptr pendingWindowException;
    std::uint32_t pendingClientWidth = 0;
    std::uint32_t pendingClientHeight = 0;
    bool resizePending = false;
    bool minimised = false;
    bool active = true;
    bool sessionLocked = false;
    bool sessionDisconnected = false;
    bool remoteSession = false;
    // 0 none, 1 activated, 2 deactivated (read by the display revert countdown).
    std::int32_t exclusiveActivation = 0;
    std::int32_t hoverAction = 0;
    std::int32_t pressedAction = 0;
    bool slotDoubleClick = false;
    bool modelDoubleClick = false;
    bool serverThumbDragging = false;
    std::int32_t serverThumbGrab = 0;
    bool rightDragActive = false;
    // The camera drag under way has turned the camera: the session log tells a turn once, at a
    // drag's first move (and at each wheel notch).
    bool rightDragMoved = false;
    std::int32_t lastPointerX = 0;
    std::int32_t lastPointerY = 0;
    // Where the pointer last moved over the client area (interface units); -1 before it did.
    std::array<std::int32_t, 2> pointer{-1, -1};
    std::int32_t cameraYawInput = 0;
    std::int32_t cameraPitchInput = 0;
    std::int32_t cameraZoomInput = 0;
    bool cameraResetRequested = false;
    bool screenshotRequested = false;
    std::array<bool, 256> keyDown{};
    StatusBar miniBar;
    StatusBar infoBar;
    // Interface scale and the interface-unit viewport.
    double uiScale = 1.0;
    std::int32_t viewportWidth = 1280;
    std::int32_t viewportHeight = 720;
    // A WM_QUIT came through the pump since the window last looked.
    bool quitReceived = false;
    // Cleared whenever a session flag changes, so that pacing starts a new schedule.
    bool pacingScheduleCleared = false;
};

struct ScrollThumbRect
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

ScrollThumbRect ServerListThumbRect(std::uint32_t viewportWidth, std::int32_t viewportHeight,
                              std::uint64_t firstVisible, std::uint64_t rowCount);
std::uint64_t ServerListFirstFromThumb(std::int32_t pointerY, std::int32_t grabOffset,
                                       std::uint32_t viewportWidth, std::int32_t viewportHeight,
                                       std::uint64_t rowCount);

// Everything a mouse route works with.
struct MouseRouteContext
{
    WindowRouting& routing;
    InputHost& host;
    platform::WindowSystem& windows;
    platform::WindowHandle window = 0;
};

// Routes one mouse message (0x200 to 0x20E, positions already in interface units); nothing
// means the message goes on to the default window procedure. Throws the routing's own
// failures and every input function's.
std::optional<platform::LResult> RouteMouseMessage(MouseRouteContext& context, std::uint32_t message,
                                                   platform::WParam wParam, platform::LParam lParam);

} // namespace native
