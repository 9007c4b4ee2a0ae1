/*
 * Collects window messages into a GamblingHouseInput and turns the game's state into the quads and
 * texts that make up the panel. Released buttons, one-shot flags and sums are not reset here, so
 * their consumer has to do it. Hit tests and drawing share positions relative to the panel origin,
 * and the ids from HitTestGamblingButton are the ones BuildGamblingPanel compares to show a press.
 * Game mode 1 selects the nine-card layout, any other mode the two-card one.
 */
#include "client/features/shop/gambling_panel.h"

#include <algorithm>
#include <cmath>

namespace native
{
namespace
{

constexpr std::uint32_t kKeyDown = 0x0100, kKeyUp = 0x0101, kChar = 0x0102;
constexpr std::uint32_t kMouseMove = 0x0200, kLeftDown = 0x0201, kLeftUp = 0x0202, kLeftDouble = 0x0203,
                        kRightDown = 0x0204, kRightUp = 0x0205, kRightDouble = 0x0206, kMiddleDown = 0x0207,
                        kMiddleDouble = 0x0209, kWheel = 0x020A;
constexpr std::uintptr_t kLeftButtonFlag = 0x0001;

constexpr std::array<std::int32_t, 5> kNineButtonX{228, 311, 394, 518, 608};
constexpr std::array<std::int32_t, 4> kDoubleButtonX{228, 311, 518, 608};
constexpr std::array<std::int32_t, 3> kCardColumns{287, 402, 517};
constexpr std::array<std::int32_t, 3> kCardRows{109, 239, 369};
constexpr std::array<std::array<std::int32_t, 2>, 8> kLineLabels{
    {{608, 280}, {608, 151}, {608, 407}, {608, 83}, {608, 471}, {537, 61}, {422, 61}, {309, 61}}};
constexpr std::array<std::array<std::array<std::int32_t, 2>, 3>, 8> kMarks{{
    {{{364, 292}, {479, 292}, {593, 291}}},
    {{{364, 162}, {479, 162}, {593, 162}}},
    {{{364, 420}, {479, 420}, {593, 419}}},
    {{{364, 327}, {479, 196}, {594, 103}}},
    {{{364, 203}, {479, 330}, {594, 460}}},
    {{{550, 94}, {550, 225}, {550, 355}}},
    {{{435, 94}, {435, 225}, {435, 355}}},
    {{{321, 94}, {321, 225}, {321, 355}}},
}};
// Sprite cells (left, top) of the three marks per direction group, in eighths and halves.
constexpr std::array<std::array<std::array<float, 2>, 3>, 4> kMarkCells{{
    {{{0.25f, 0}, {0.25f, 0}, {0.375f, 0}}},
    {{{0.25f, 0.5f}, {0.125f, 0.5f}, {0.5f, 0}}},
    {{{0, 0.5f}, {0.375f, 0.5f}, {0.5f, 0.5f}}},
    {{{0, 0}, {0.125f, 0}, {0.125f, 0}}},
}};
constexpr std::array<std::int32_t, 8> kLineGroup{0, 0, 0, 1, 2, 3, 3, 3};

// Right and bottom edges are excluded: the button at 228 ends at 310, and its neighbour at 311
// takes the next pixel.
bool InButton(std::int32_t bx, std::int32_t by, std::int32_t x, std::int32_t y)
{
    return x >= bx && x < bx + 83 && y >= by && y < by + 36;
}

std::int16_t HighWord(std::uintptr_t v)
{
    return static_cast<std::int16_t>((v >> 16) & 0xFFFF);
}

// Takes digits from the low end and puts each in front. The loop runs once before its test, so
// zero gives "0" and not an empty text.
std::u16string PanelDecimal(std::int64_t value)
{
    const bool negative = value < 0;
    std::uint64_t v = negative ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
    std::u16string out;
    do
    {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v != 0);
    return negative ? u"-" + out : out;
}

GamblingPanelItem Quad(std::int32_t art, float x, float y, float w, float h, std::array<float, 4> uv, float alpha)
{
    GamblingPanelItem item;
    item.art = art;
    item.x = x, item.y = y, item.w = w, item.h = h;
    item.uv = uv;
    item.alpha = alpha;
    return item;
}

std::int32_t ButtonRow(bool enabled, bool over, bool pressed)
{
    if (!enabled)
        return 3;
    if (over && pressed)
        return 2;
    return over ? 1 : 0;
}

} // namespace

std::array<std::uint32_t, 2> GamblingArtSize(std::int32_t art)
{
    switch (art)
    {
    case kArtNinePanel:
    case kArtDoublePanel: return {1024, 1024};
    case kArtMarkOn:
    case kArtMarkWon: return {512, 128};
    case kArtLineLabels: return {256, 256};
    case kArtNineButtons: return {1024, 1024};
    case kArtDoubleButtons: return {512, 512};
    default: return {256, 256};
    }
}

// Gives 0 to 4 in the nine-card mode, 10 to 13 otherwise and -1 for a miss. The offset of 10 lets
// one pressedButton field hold either kind.
std::int32_t HitTestGamblingButton(const GamblingGame& g, std::int32_t x, std::int32_t y)
{
    const std::int32_t px = x - g.panelOrigin[0], py = y - g.panelOrigin[1];
    if (g.mode == 1)
    {
        for (std::int32_t i = 0; i < 5; ++i)
            if (InButton(kNineButtonX[i], 530, px, py))
                return i;
        return -1;
    }
    for (std::int32_t i = 0; i < 4; ++i)
        if (InButton(kDoubleButtonX[i], 530, px, py))
            return 10 + i;
    return -1;
}

bool InGamblingCloseBox(const std::array<std::int32_t, 2>& origin, std::int32_t x, std::int32_t y)
{
    const std::int32_t px = x - origin[0], py = y - origin[1];
    return px >= 660 && px <= 690 && py >= 5 && py <= 30;
}

void AddGamblingSum(std::int32_t& sum, std::int64_t delta)
{
    // The sum is formed in 64 bits, so a running total near the limit is clamped instead of
    // wrapping.
    sum = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum + delta, -1000000, 1000000));
}

// Arrow and pad keys are recorded even before the scene is entered; Escape alone depends on it.
bool GamblingHouseKey(GamblingHouseInput& in, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                      bool entered)
{
    if (message == kChar)
        return true;
    if (message != kKeyDown && message != kKeyUp)
        return false;
    const bool down = message == kKeyDown;
    switch (wParam)
    {
    // Each direction has one slot for the arrow and one for the numeric pad, so letting go of one
    // does not cancel the other while it is held.
    case 0x26: in.keyUp[0] = down; break;
    case 0x68: in.keyUp[1] = down; break;
    case 0x28: in.keyDown[0] = down; break;
    case 0x62: in.keyDown[1] = down; break;
    case 0x27: in.keyRight[0] = down; break;
    case 0x66: in.keyRight[1] = down; break;
    case 0x25: in.keyLeft[0] = down; break;
    case 0x64: in.keyLeft[1] = down; break;
    case 0x1B:
        // Bit 30 of lParam is set when the key was already down, so auto-repeat of a held Escape
        // does not raise the flag again.
        if (down && entered && (static_cast<std::uintptr_t>(lParam) & (1u << 30)) == 0)
            in.escapePressed = true;
        break;
    default:
        break;
    }
    return true;
}

bool GamblingHouseMouse(GamblingHouseInput& in, const GamblingGame& game, std::uint32_t message,
                        std::uintptr_t wParam, std::intptr_t lParam, bool entered,
                        const std::function<void(bool)>& capture)
{
    if (message < kMouseMove || message > kWheel)
        return false;
    // Handled before the coordinates are read: a wheel message carries screen coordinates, which
    // would spoil lastX and lastY, kept in the window coordinates of the other messages.
    if (message == kWheel)
    {
        if (entered)
            AddGamblingSum(in.wheel, HighWord(wParam));
        return true;
    }
    const auto x = static_cast<std::int16_t>(lParam & 0xFFFF);
    const auto y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
    // Must precede the update of lastX and lastY, which still hold the previous position. Moves
    // add to the drag with or without a button held.
    if (entered && message == kMouseMove)
    {
        AddGamblingSum(in.dragX, x - in.lastX);
        AddGamblingSum(in.dragY, y - in.lastY);
    }
    in.lastX = x;
    in.lastY = y;
    if (!entered)
        return true;
    const auto take = [&](bool on)
    {
        in.captured = on;
        if (capture)
            capture(on);
    };
    switch (message)
    {
    case kLeftDown:
    case kLeftDouble:
        in.pressedButton = game.panelShown ? HitTestGamblingButton(game, x, y) : -1;
        if (InGamblingCloseBox(game.panelOrigin, x, y))
            in.closeBoxPressed = true;
        take(true);
        break;
    case kRightDown:
    case kRightDouble:
        in.rightHeld = true;
        take(true);
        break;
    case kMiddleDown:
    case kMiddleDouble:
        in.middleClick = true;
        take(true);
        break;
    case kLeftUp:
    {
        take(false);
        // A click counts only when press and release hit the same button. The test against -1 is
        // needed because a release over empty space also gives -1. Id 12 is stored as double
        // button 2.
        if (in.pressedButton != -1 && HitTestGamblingButton(game, x, y) == in.pressedButton)
        {
            if (in.pressedButton > 9)
                in.releasedDoubleButton = in.pressedButton - 10;
            else
                in.releasedNineButton = in.pressedButton;
        }
        in.pressedButton = -1;
        break;
    }
    case kRightUp:
        in.rightHeld = false;
        // Capture is kept while a left press is still in progress, so its release still arrives if
        // the mouse leaves the window.
        if (in.pressedButton == -1 && (wParam & kLeftButtonFlag) == 0)
            take(false);
        break;
    default:
        break;
    }
    return true;
}

// Appends the background, texts, buttons, then the marks and labels of the nine-card mode, and the
// cards last. The texts argument lives across calls as a cache of the wrapped message.
GamblingPanelView BuildGamblingPanel(const GamblingGame& g, std::int32_t mx, std::int32_t my,
                                     std::int32_t pressedButton, GamblingPanelTexts& texts,
                                     const std::function<std::vector<std::u16string>(std::uint16_t)>& wrap)
{
    GamblingPanelView view;
    view.visible = true;
    if (!g.panelShown)
        return view;
    const float ox = static_cast<float>(g.panelOrigin[0]), oy = static_cast<float>(g.panelOrigin[1]);
    const bool nine = g.mode == 1;
    const float a = g.panelAlpha;
    view.items.push_back(Quad(nine ? kArtNinePanel : kArtDoublePanel, ox, oy, 1024, 1024, {0, 0, 1, 1}, a));
    const auto text = [&](std::u16string s, float x, float y)
    {
        GamblingPanelItem item;
        item.isText = true;
        item.text = std::move(s);
        item.x = ox + x, item.y = oy + y;
        item.alpha = nine ? 1.0f : a;
        view.items.push_back(std::move(item));
    };
    text(PanelDecimal(g.amount), 100, 432);
    text(PanelDecimal(g.money), 100, 485);
    // Wrapping is done once per change of message. Without a wrap function the id is not stored,
    // so a later call that has one still does the work.
    if (g.messageId != texts.wrappedId && wrap)
    {
        texts.lines = wrap(g.messageId);
        texts.wrappedId = g.messageId;
    }
    if (!texts.lines.empty())
    {
        // The message box is 169 wide: the drawing wraps the message with the font it draws in.
        std::u16string message;
        for (const std::u16string& line : texts.lines)
            message += (message.empty() ? u"" : u" ") + line;
        text(std::move(message), 38, 104);
        view.items.back().wrapWidth = kGamblingMessageBoxWidth;
    }

    const auto button = [&](std::int32_t art, std::int32_t column, std::int32_t bx, bool enabled, std::int32_t id,
                            float sheet)
    {
        const bool over = mx >= ox + bx && mx < ox + bx + 83 && my >= oy + 530 && my < oy + 566;
        const std::int32_t row = ButtonRow(enabled, over, pressedButton == id);
        // Sheet cells are 128 by 64 with the button in their top left 83 by 36. Column 2 in row 1
        // of the 1024 sheet starts at u 0.25, v 0.0625.
        const float u0 = 128.0f * static_cast<float>(column) / sheet, v0 = 64.0f * static_cast<float>(row) / sheet;
        view.items.push_back(Quad(art, ox + static_cast<float>(bx), oy + 530, 83, 36,
                                  {u0, v0, u0 + 83.0f / sheet, v0 + 36.0f / sheet}, nine ? 1.0f : a));
    };
    const auto card = [&](const GamblingCard& c, float x, float y, float w, float h, std::int32_t faceValue,
                          bool faceShown, std::array<float, 2> uvSize, bool faces)
    {
        // A cosine of 0 or more shows the face, below that the back, picture 22. A face that is
        // hidden or out of range is left out, while the back is drawn regardless.
        const float cosine = std::cos(c.angle);
        const bool face = cosine >= 0;
        if (face != faces)
            return;
        const std::int32_t index = face ? faceValue : 22;
        if (face && (!faceShown || faceValue < 0 || faceValue > 22))
            return;
        // A turning card narrows around its centre: 80 wide at a cosine of 0.5 is drawn 40 wide
        // and 20 further right.
        const float width = w * std::fabs(cosine);
        view.items.push_back(Quad(kArtFirstCard + index, x + (w - width) / 2, y, width, h,
                                  {0, 0, uvSize[0], uvSize[1]}, nine ? 1.0f : a));
    };
    if (nine)
    {
        for (std::int32_t i = 0; i < 5; ++i)
            button(kArtNineButtons, i, kNineButtonX[i], g.nineButtons[i], i, 1024);
        for (std::size_t line = 0; line < 8; ++line)
        {
            if (!g.lineOn[line] && !g.lineWon[line])
                continue;
            const auto& cells = kMarkCells[kLineGroup[line]];
            for (std::size_t m = 0; m < 3; ++m)
                view.items.push_back(Quad(g.lineWon[line] ? kArtMarkWon : kArtMarkOn, ox + kMarks[line][m][0],
                                          oy + kMarks[line][m][1], 64, 64,
                                          {cells[m][0], cells[m][1], cells[m][0] + 0.125f, cells[m][1] + 0.5f}, 1));
            const float col = static_cast<float>(line % 4) * 0.25f;
            const float row = static_cast<float>(line / 4 + (g.lineWon[line] ? 2 : 0)) * 0.25f;
            view.items.push_back(Quad(kArtLineLabels, ox + kLineLabels[line][0], oy + kLineLabels[line][1], 64, 64,
                                      {col, row, col + 0.25f, row + 0.25f}, 1));
        }
        // Faces go in first and backs second, and a card is drawn by at most one of the passes.
        // Card 5 falls in column 2, row 1, at 517, 239.
        for (bool faces : {true, false})
            for (std::size_t i = 0; i < 9; ++i)
                card(g.cards[i], ox + kCardColumns[i % 3], oy + kCardRows[i / 3], 80, 120, g.cards[i].value, true,
                     {0.625f, 0.9375f}, faces);
    }
    else
    {
        for (std::int32_t i = 0; i < 4; ++i)
            button(kArtDoubleButtons, i, kDoubleButtonX[i], g.doubleButtons[i], 10 + i, 512);
        for (bool faces : {true, false})
        {
            // The turn comes from cards, the face from the separately kept shown value.
            card(g.cards[0], ox + 288, oy + 183, 150, 250, g.playerCardShown.value, g.playerCardShown.shown,
                 {0.5859375f, 0.9765625f}, faces);
            card(g.cards[1], ox + 484, oy + 183, 150, 250, g.dealerCardShown.value, g.dealerCardShown.shown,
                 {0.5859375f, 0.9765625f}, faces);
        }
    }
    return view;
}

} // namespace native
