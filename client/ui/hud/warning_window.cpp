/*
 * Runs a small movable window: the frame update opens and closes it, the mouse functions close or
 * drag it, and a key toggles it. All of them work on one WarningWindowState. A press sets either
 * closePressed or dragging, a move acts only on dragging, and the release ends both. The dismissed
 * flag stops the window from opening by itself until leaving the world resets the state.
 */
#include "client/ui/hud/warning_window.h"

#include <algorithm>

namespace native
{
namespace
{

constexpr std::int32_t kCloseBoxSize = 22;
constexpr std::uint32_t kLabelColour = 0xFFC7910A;
constexpr std::uint32_t kValueColour = 0xFFFFFFFF;

// The box is the window's own top left corner, so a point in it is also in the window; a press has
// to test the box first or it would start a drag.
bool InCloseBox(const WarningWindowState& w, std::int32_t x, std::int32_t y)
{
    return x >= w.x && x <= w.x + kCloseBoxSize && y >= w.y && y <= w.y + kCloseBoxSize;
}

bool InWindow(const WarningWindowState& w, std::int32_t x, std::int32_t y)
{
    return x >= w.x && x <= w.x + kWarningWindowWidth && y >= w.y && y <= w.y + kWarningWindowHeight;
}

// A window edge kept inside the interface: the far edge at most the extent, the near at least 0.
std::int32_t ClampAxis(std::int32_t v, std::int32_t size, std::int32_t extent)
{
    return v + size > extent ? extent - size : std::max(v, 0);
}

std::u16string SignedDecimal(std::int32_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

void UpdateWarningWindow(WarningWindowState& window, bool inWorld, std::uint16_t map, const WarningFigures& figures)
{
    if (!inWorld)
    {
        window = WarningWindowState{};
        return;
    }
    // Runs before the map check, so an opening on another map is undone within the same call. A
    // counter that returns to zero does not close an open window.
    if (figures.counter != 0 && !window.dismissed && !window.open)
        window.open = true;
    if (map != kWarningWindowMap)
    {
        window.open = false;
        window.closePressed = false;
        window.dragging = false;
    }
}

bool PressWarningWindow(WarningWindowState& window, std::uint16_t map, std::int32_t x, std::int32_t y)
{
    if (!window.open || map != kWarningWindowMap)
        return false;
    if (InCloseBox(window, x, y))
    {
        window.closePressed = true;
        return true;
    }
    if (InWindow(window, x, y) && !window.dragging)
    {
        window.dragging = true;
        // Keeps the pointer's distance from the window's corner, so the window does not jump to
        // the pointer on the first move.
        window.grabX = x - window.x;
        window.grabY = y - window.y;
        return true;
    }
    return false;
}

void DragWarningWindow(WarningWindowState& window, std::int32_t x, std::int32_t y, std::int32_t uiWidth,
                       std::int32_t uiHeight)
{
    if (!window.dragging)
        return;
    // With the pointer at 2000 and a grab of 100, 1900 + 244 passes an interface 1280 wide, so x
    // becomes 1036.
    window.x = ClampAxis(x - window.grabX, kWarningWindowWidth, uiWidth);
    window.y = ClampAxis(y - window.grabY, kWarningWindowHeight, uiHeight);
}

bool ReleaseWarningWindow(WarningWindowState& window, std::int32_t x, std::int32_t y, WarningWindowEffects& effects)
{
    // Read before the flags are cleared below; a release outside the close box still counts as the
    // window's.
    const bool taken = window.closePressed || window.dragging;
    if (window.closePressed)
    {
        window.closePressed = false;
        if (window.open && InCloseBox(window, x, y))
        {
            window.open = false;
            effects.sound = 0;
            if (!window.dismissed)
            {
                window.dismissed = true;
                effects.dismissedLine = true;
            }
        }
    }
    window.dragging = false;
    return taken;
}

WarningWindowEffects ToggleWarningWindow(WarningWindowState& window, std::uint16_t map)
{
    WarningWindowEffects effects;
    if (map != kWarningWindowMap)
        return effects;
    // The key sets dismissed even when it opens the window, so the old value is kept to write the
    // chat line only the first time.
    const bool wasDismissed = window.dismissed;
    window.dismissed = true;
    window.open = !window.open;
    window.closePressed = false;
    window.dragging = false;
    effects.sound = 1;
    effects.dismissedLine = !wasDismissed;
    return effects;
}

WarningWindowView BuildWarningWindowView(const WarningWindowState& window, std::uint16_t map,
                                         const WarningFigures& figures, const WarningWindowTexts& texts)
{
    WarningWindowView view;
    view.open = window.open && map == kWarningWindowMap;
    view.x = window.x;
    view.y = window.y;
    if (!view.open)
        return view;
    const auto add = [&](std::u16string text, std::int32_t dx, std::int32_t dy, std::uint32_t colour)
    { view.texts.push_back(DialogTextItem{std::move(text), window.x + dx, window.y + dy, colour}); };
    add(texts.counterLabel, 15, 40, kLabelColour);
    // The counter is shown as a signed number: 0xFFFFFFFB appears as -5.
    add(SignedDecimal(static_cast<std::int32_t>(figures.counter)), 140, 40, kValueColour);
    add(texts.nameLabel, 15, 70, kLabelColour);
    // An unknown name adds no item, so the view then has five texts instead of six and the later
    // ones move up one place.
    if (texts.name)
        add(*texts.name, 140, 70, kValueColour);
    add(texts.secondLabel, 15, 100, kLabelColour);
    add(SignedDecimal(static_cast<std::int32_t>(figures.second)), 140, 100, kValueColour);
    return view;
}

} // namespace native
