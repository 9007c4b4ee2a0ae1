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

// The pictures of the panel artwork, in the order of their file names (GamblingArtNames).
enum GamblingArt : std::int32_t
{
    kArtNinePanel = 0,
    kArtDoublePanel,
    kArtMarkOn,
    kArtMarkWon,
    kArtLineLabels,
    kArtNineButtons,
    kArtDoubleButtons,
    kArtFirstCard, // 23 cards; index 22 is the back
    kArtCount = kArtFirstCard + 23,
};
// The interface file names of the panel artwork.
std::vector<std::string> GamblingArtNames();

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
