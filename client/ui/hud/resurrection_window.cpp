/*
 * Lays out the resurrection dialog, turns a press and a release into a chosen button and builds
 * the view of a frame. One table, picked by kind, feeds both the hit test and the drawing, so a
 * button is hit where it is shown. A press stores the button's number in the window state; the
 * release compares it with the button then under the pointer and resets it. Building the view only
 * reads that state.
 */
#include "client/ui/hud/resurrection_window.h"

#include <algorithm>

namespace native
{
namespace
{

constexpr std::int32_t kButtonTop = 114;
constexpr std::int32_t kButtonHeight = 25;
constexpr std::int32_t kTextWidth = 216;
constexpr std::size_t kShownRows = 7;

} // namespace

// The order is part of the contract: a button's place in the list plus one is the number used by
// the hit test, the press and the release. The values are art id, x offset, width and label
// message.
std::vector<ResurrectionButtonLayout> ResurrectionButtons(std::uint8_t kind)
{
    switch (kind)
    {
    case 2:
    case 5: return {{0, 95, 65, 0}};
    case 3:
    case 6: return {{1, 38, 65, 0}, {2, 128, 95, 0}};
    case 7: return {{3, 38, 65, 810}, {4, 143, 65, 811}};
    default: return {};
    }
}

std::pair<std::int32_t, std::int32_t> ResurrectionDialogOrigin(std::int32_t uiWidth, std::int32_t uiHeight)
{
    return {uiWidth / 2 - 128, uiHeight / 2 - 128};
}

// The buttons share one top and height, so the vertical band is tested once. For kind 3 at 800 x
// 600, x = 405 misses the first button (310 to 375) and hits the second (400 to 495), which gives
// 2.
std::int32_t ResurrectionButtonAt(std::uint8_t kind, std::int32_t uiWidth, std::int32_t uiHeight, std::int32_t x,
                                  std::int32_t y)
{
    const auto [ox, oy] = ResurrectionDialogOrigin(uiWidth, uiHeight);
    const std::vector<ResurrectionButtonLayout> buttons = ResurrectionButtons(kind);
    if (y < oy + kButtonTop || y > oy + kButtonTop + kButtonHeight)
        return 0;
    for (std::size_t i = 0; i < buttons.size(); ++i)
    {
        const std::int32_t left = ox + buttons[i].xOffset;
        if (x >= left && x <= left + buttons[i].width)
            return static_cast<std::int32_t>(i) + 1;
    }
    return 0;
}

// Splits the text at line feeds, then adds words to a line while the joined text still fits. Runs
// of blanks shrink to one, and those at a paragraph's ends vanish. An empty paragraph still gives
// one empty line, and so does an empty text.
std::vector<std::u16string> WrapDialogText(std::u16string_view text, const TextWidth& measure, std::int32_t width)
{
    std::vector<std::u16string> lines;
    auto fits = [&](std::u16string_view candidate) { return measure(candidate) <= width; };
    std::size_t start = 0;
    while (true)
    {
        const std::size_t feed = text.find(u'\n', start);
        const std::u16string_view paragraph =
            text.substr(start, feed == std::u16string_view::npos ? std::u16string_view::npos : feed - start);
        std::u16string line;
        std::size_t i = 0;
        while (i < paragraph.size())
        {
            if (paragraph[i] == u' ')
            {
                ++i;
                continue;
            }
            std::size_t end = paragraph.find(u' ', i);
            if (end == std::u16string_view::npos)
                end = paragraph.size();
            std::u16string_view word = paragraph.substr(i, end - i);
            i = end;
            std::u16string joined = line.empty() ? std::u16string(word) : line + u' ' + std::u16string(word);
            if (fits(joined))
            {
                line = std::move(joined);
                continue;
            }
            if (!line.empty())
                lines.push_back(line);
            // A word wider than a whole line is cut where it stops fitting.
            while (word.size() > 1 && !fits(word))
            {
                // Starting at one character makes each pass shorten the word even when not one
                // character fits; otherwise the loop would never end. A limit of four characters
                // cuts "abcdefghij" into "abcd", "efgh" and a remaining "ij".
                std::size_t take = 1;
                while (take < word.size() && fits(word.substr(0, take + 1)))
                    ++take;
                lines.emplace_back(word.substr(0, take));
                word.remove_prefix(take);
            }
            // What is left of a cut word opens the next line, so the words after it can still join
            // it.
            line = std::u16string(word);
        }
        lines.push_back(line);
        if (feed == std::u16string_view::npos)
            break;
        // After a feed at the very end, start equals the text's size, which substr accepts, and
        // one empty line follows.
        start = feed + 1;
    }
    return lines;
}

std::u16string ResurrectionCountdownText(std::int32_t seconds, std::u16string_view word)
{
    const std::string digits = std::to_string(std::max(0, seconds));
    // Padding is only added, never cut: 5 gets two blanks, while 1000 keeps its four digits and
    // widens the line.
    std::u16string out(digits.size() < 3 ? 3 - digits.size() : 0, u' ');
    out.append(digits.begin(), digits.end());
    out += u' ';
    out += word;
    return out;
}

bool PressResurrectionButton(ResurrectionWindowState& window, bool open, std::uint8_t kind, std::int32_t uiWidth,
                             std::int32_t uiHeight, std::int32_t x, std::int32_t y)
{
    if (!open)
        return false;
    // A press off the buttons stores 0, which makes the following release choose nothing.
    window.pressedButton = ResurrectionButtonAt(kind, uiWidth, uiHeight, x, y);
    return true;
}

std::int32_t ReleaseResurrectionButton(ResurrectionWindowState& window, bool open, std::uint8_t kind,
                                       std::int32_t uiWidth, std::int32_t uiHeight, std::int32_t x, std::int32_t y,
                                       bool& taken)
{
    taken = open;
    const std::int32_t pressed = window.pressedButton;
    // Cleared before the checks, so a press is forgotten even when the dialog closed before the
    // release.
    window.pressedButton = 0;
    if (!open || pressed == 0 || ResurrectionButtonAt(kind, uiWidth, uiHeight, x, y) != pressed)
        return 0;
    return pressed;
}

ResurrectionDialogView BuildResurrectionDialogView(bool open, std::uint8_t kind, std::int32_t remainingSeconds,
                                                   const ResurrectionWindowState& window,
                                                   const ResurrectionDialogTexts& texts, const TextWidth& measure,
                                                   std::int32_t textHeight, std::int32_t pointerX,
                                                   std::int32_t pointerY, std::int32_t uiWidth, std::int32_t uiHeight)
{
    ResurrectionDialogView view;
    if (!open)
        return view;
    view.open = true;
    const auto [ox, oy] = ResurrectionDialogOrigin(uiWidth, uiHeight);
    view.x = ox;
    view.y = oy;
    const std::vector<ResurrectionButtonLayout> buttons = ResurrectionButtons(kind);
    const std::int32_t hovered = ResurrectionButtonAt(kind, uiWidth, uiHeight, pointerX, pointerY);
    for (std::size_t i = 0; i < buttons.size(); ++i)
    {
        const std::int32_t index = static_cast<std::int32_t>(i) + 1;
        // 0 is a button without the pointer, 1 one under it, 2 one under it that is also pressed.
        // A pressed button falls back to 0 while the pointer is off it.
        const std::int32_t state = hovered != index ? 0 : (window.pressedButton == index ? 2 : 1);
        view.buttons.push_back({buttons[i].artId, ox + buttons[i].xOffset, oy + kButtonTop, state});
    }
    const std::vector<std::u16string> lines = WrapDialogText(texts.message, measure, kTextWidth);
    for (std::size_t row = 0; row < lines.size() && row < kShownRows; ++row)
        view.texts.push_back({lines[row], ox + 25, oy + 53 + 15 * static_cast<std::int32_t>(row), 0xFFFFFFFF});
    // Placed by the full line count, not by the rows shown: ten lines put it 150 pixels below the
    // first although only seven are drawn.
    view.texts.push_back({ResurrectionCountdownText(remainingSeconds, texts.countdownWord), ox + 75,
                          oy + 53 + 15 * static_cast<std::int32_t>(lines.size()), 0xFFFFFFFF});
    for (const ResurrectionButtonLayout& button : buttons)
    {
        // Calling an empty std::function would throw, so without a label source the buttons simply
        // stay unlabelled.
        if (button.labelMessage == 0 || !texts.label)
            continue;
        const std::u16string label = texts.label(button.labelMessage);
        // Centres the label in the button: a text 21 wide in a width of 65 starts (65 - 21) / 2 =
        // 22 pixels in, plus the fixed 2.
        const std::int32_t x = ox + button.xOffset + 2 + (button.width - measure(label)) / 2;
        const std::int32_t y = oy + 115 + (kButtonHeight - textHeight) / 2;
        view.texts.push_back({label, x, y, 0xFFFFFFFF});
    }
    return view;
}

} // namespace native
