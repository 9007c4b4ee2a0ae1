#pragma once
// The resurrection dialog's window: a 256-pixel dialog in the middle of the screen with the
// dialog's text wrapped into lines, its buttons by layout kind and the countdown. The death
// rules (when it opens, which kind, what a button sends) are the world's; this is where the
// buttons lie, how a press and a release on them are told apart, and what the frame shows.

#include "client/ui/snapshot/party_window_views.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

struct ResurrectionButtonLayout
{
    std::int32_t artId = 0;
    std::int32_t xOffset = 0;
    std::int32_t width = 0;
    std::uint32_t labelMessage = 0; // 0: no label of its own
};

// The buttons of a layout kind: 2 and 5 one, 3 and 6 two, 7 the confirmation's two with
// labels, any other none.
std::vector<ResurrectionButtonLayout> ResurrectionButtons(std::uint8_t kind);
// (W/2 - 128, H/2 - 128).
std::pair<std::int32_t, std::int32_t> ResurrectionDialogOrigin(std::int32_t uiWidth, std::int32_t uiHeight);
// The 1-based button under the pointer, 0 for none (edges included).
std::int32_t ResurrectionButtonAt(std::uint8_t kind, std::int32_t uiWidth, std::int32_t uiHeight, std::int32_t x,
                                  std::int32_t y);

using TextWidth = std::function<std::int32_t(std::u16string_view)>;
// Greedy word wrap to `width`; a line feed always breaks, a word wider than a line is cut.
std::vector<std::u16string> WrapDialogText(std::u16string_view text, const TextWidth& measure, std::int32_t width);

// The countdown line: the seconds right-aligned in three places, a blank, then the word.
std::u16string ResurrectionCountdownText(std::int32_t seconds, std::u16string_view word);

// The window's input state: the pressed button (1-based, 0 none).
struct ResurrectionWindowState
{
    std::int32_t pressedButton = 0;
};
// A press while the dialog is open: always consumed.
bool PressResurrectionButton(ResurrectionWindowState& window, bool open, std::uint8_t kind, std::int32_t uiWidth,
                             std::int32_t uiHeight, std::int32_t x, std::int32_t y);
// A release: the button chosen (0 none: pressed elsewhere or released off the pressed button).
// `taken` says whether the release is consumed.
std::int32_t ReleaseResurrectionButton(ResurrectionWindowState& window, bool open, std::uint8_t kind,
                                       std::int32_t uiWidth, std::int32_t uiHeight, std::int32_t x, std::int32_t y,
                                       bool& taken);

struct ResurrectionDialogTexts
{
    std::u16string message;       // the dialog's text
    std::u16string countdownWord; // follows the seconds
    std::function<std::u16string(std::uint32_t)> label; // a button's label message
};
ResurrectionDialogView BuildResurrectionDialogView(bool open, std::uint8_t kind, std::int32_t remainingSeconds,
                                                   const ResurrectionWindowState& window,
                                                   const ResurrectionDialogTexts& texts, const TextWidth& measure,
                                                   std::int32_t textHeight, std::int32_t pointerX,
                                                   std::int32_t pointerY, std::int32_t uiWidth, std::int32_t uiHeight);

} // namespace native
