#pragma once
// The gambling-house panel: the window messages that become the games' input (buttons, close
// box, Escape, camera drag, wheel and keys), the hit tests, and the panel's draw list.

#include "client/features/shop/gambling_game.h"
#include "client/ui/snapshot/shop_window_views.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace native
{

// The pixel size each picture of the panel artwork is drawn from (GamblingArt, GamblingArtName):
// the panels 1024 x 1024, the mark sheets 8 x 2 cells of 64, the label sheet 4 x 4 cells of 64,
// the button sheets square (1024 and 512) with 128-pixel columns and 64-pixel state rows, the
// cards 256 x 256.
std::array<std::uint32_t, 2> GamblingArtSize(std::int32_t art);

// What the window messages gathered for the next scene step.
struct GamblingHouseInput
{
    std::int32_t pressedButton = -1;
    std::int32_t releasedNineButton = -1;
    std::int32_t releasedDoubleButton = -1;
    bool escapePressed = false;
    bool closeBoxPressed = false;
    std::int32_t promptAnswer = 0;
    std::int32_t wheel = 0;
    std::int32_t dragX = 0, dragY = 0;
    bool middleClick = false;
    bool rightHeld = false;
    std::array<bool, 2> keyUp{}, keyDown{}, keyRight{}, keyLeft{}; // arrow, numeric pad
    std::int32_t lastX = 0, lastY = 0;
    bool captured = false;
};

std::int32_t HitTestGamblingButton(const GamblingGame& game, std::int32_t x, std::int32_t y);
bool InGamblingCloseBox(const std::array<std::int32_t, 2>& origin, std::int32_t x, std::int32_t y);

// Key messages (down, up, char); true when taken. `entered`: the scene runs.
bool GamblingHouseKey(GamblingHouseInput& input, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                      bool entered);
// Mouse messages (move to wheel); true for every message of that range. Capture asks and
// releases come back through `capture` (true: take, false: let go).
bool GamblingHouseMouse(GamblingHouseInput& input, const GamblingGame& game, std::uint32_t message,
                        std::uintptr_t wParam, std::intptr_t lParam, bool entered,
                        const std::function<void(bool)>& capture);
// Clamped sums.
void AddGamblingSum(std::int32_t& sum, std::int64_t delta);

// The panel's draw list; `wrap` cuts the message text into lines of 169 pixels.
struct GamblingPanelTexts
{
    std::uint16_t wrappedId = 0;
    std::vector<std::u16string> lines;
};
GamblingPanelView BuildGamblingPanel(const GamblingGame& game, std::int32_t mouseX, std::int32_t mouseY,
                                     std::int32_t pressedButton, GamblingPanelTexts& texts,
                                     const std::function<std::vector<std::u16string>(std::uint16_t)>& wrap);

} // namespace native
