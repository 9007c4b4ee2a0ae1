/*
 * Runs the NPC dialog's hit tests, its press/release/move/wheel handling, and the tables that
 * choose titles, labels and option buttons from an NPC's type, kind and number. The input
 * functions share one NpcDialogWindow: a press finds the part under the cursor and stores it in
 * pressedPart, moves read that to drag the window or the thumb, and the release clears it and
 * reports an action only when the cursor is still on the same part. Cursor positions arrive
 * absolute and are made relative to the window's origin before any rectangle test. The reach tests
 * and tables are pure functions that hold no state.
 */
#include "client/features/trade/npc_dialog.h"

#include "client/ui/layout_helpers.h"

#include <algorithm>
#include <cmath>

namespace native
{
namespace
{

// Rectangles relative to the window's corner, edges included.
bool InDialogRect(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t right, std::int32_t top,
                  std::int32_t bottom)
{
    return x >= left && x <= right && y >= top && y <= bottom;
}

constexpr std::int32_t kDialogScrollTop = 86;
constexpr std::int32_t kDialogRowPixels = 18;
constexpr ScrollGeometry kDialogScroll{kNpcDialogVisibleRows, 186, kDialogRowPixels};

float ClampDialogScroll(const NpcDialogWindow& window, float scroll)
{
    // With 20 lines the top row runs from 0 to 8; with 5 lines the max() gives 0. Without it the
    // upper bound would be negative, and std::clamp is undefined when the upper bound lies below
    // the lower one.
    const float last = static_cast<float>(std::max(0, window.lineCount() - kNpcDialogVisibleRows));
    return std::clamp(scroll, 0.0f, last);
}

bool DialogGreetingForm(const NpcDialogWindow& window)
{
    return window.options.empty();
}

// The part under a window-relative point, as a press would choose it (without side effects).
std::int32_t DialogPartAt(const NpcDialogWindow& window, std::int32_t rx, std::int32_t ry, std::size_t& option)
{
    // The order of the tests decides overlaps: close wins over options, and an earlier option over
    // a later one. The option index is written only when an option is hit, so callers preset it.
    if (InDialogRect(rx, ry, 223, 245, 10, 32))
        return kNpcDialogClose;
    // Option rectangles start at the option's own corner and are 91 by 27 pixels, because both
    // edges count.
    for (std::size_t i = 0; i < window.options.size(); ++i)
    {
        const NpcDialogOption& o = window.options[i];
        if (InDialogRect(rx, ry, o.x, o.x + 90, o.y, o.y + 26))
        {
            option = i;
            return kNpcDialogOptionPart;
        }
    }
    if (DialogGreetingForm(window))
    {
        if (InDialogRect(rx, ry, 53, 118, 336, 362))
            return kNpcDialogMain;
        if (InDialogRect(rx, ry, 145, 210, 336, 362))
            return kNpcDialogQuest;
    }
    // The bar exists for the hit test only when there are more than 12 lines. Its arrows take y 86
    // to 105 and 291 to 310, leaving 106 to 290 for the track; with fewer lines this area falls
    // through to window dragging.
    if (window.scrollLive() && InDialogRect(rx, ry, 227, 240, 86, 310))
    {
        if (ry <= 105)
            return kNpcDialogScrollUp;
        if (ry >= 291)
            return kNpcDialogScrollDown;
        return kNpcDialogThumb; // the track; the press tells the thumb from the track
    }
    return kNpcDialogNoPart;
}

} // namespace

bool NpcOutOfReach(const NpcPoint& player, const NpcPoint& npc)
{
    // Height counts here but not in NpcWithinReach. A player 2.0 away on the ground and 2.5 above
    // has arrived by that test, yet is about 3.2 away by this one and so out of reach.
    const double dx = player[0] - npc[0], dy = player[1] - npc[1], dz = player[2] - npc[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) > 3.0;
}

bool NpcWithinReach(const NpcPoint& player, const NpcPoint& npc)
{
    const double dx = player[0] - npc[0], dz = player[2] - npc[2];
    return std::sqrt(dx * dx + dz * dz) <= 2.0;
}

std::optional<std::uint32_t> NpcServiceTitleId(std::uint8_t type, std::uint8_t kind, std::uint16_t map)
{
    // The kind matters only for type 1, where an unlisted kind falls back to 5154, and the map
    // only for type 11. A type without a case has no title at all.
    switch (type)
    {
    case 1:
        switch (kind)
        {
        case 1: return 5155;
        case 2: return 5156;
        case 3: return 5157;
        case 4: return 5158;
        case 5: return 5159;
        case 6: return 5305;
        case 7: return 5362;
        case 8: return 5363;
        case 9: return 5364;
        case 10: return 5418;
        case 11: return 5441;
        case 15:
        case 16: return 5512;
        case 20: return 5520;
        case 100: return 8010;
        case 117: return 5419;
        default: return 5154;
        }
    case 2: return 5160;
    case 3: return 5161;
    case 4: return 5162;
    case 5: return 5163;
    case 6: return 5165;
    case 8: return 5166;
    case 10: return 5167;
    case 11: return map == 50 || map == 51 || map == 52 ? 8009u : 5168u;
    case 13: return 5164;
    default: return std::nullopt;
    }
}

std::u16string NpcServiceTitleText(const std::function<std::u16string(std::uint32_t)>& messages, std::uint8_t type,
                                   std::uint8_t kind, std::uint16_t map)
{
    const std::optional<std::uint32_t> title = NpcServiceTitleId(type, kind, map);
    // The function object is tested too, since calling an empty std::function throws
    // std::bad_function_call.
    return title && messages ? messages(*title) : std::u16string();
}

std::uint32_t NpcButtonLabelId(std::uint8_t type, std::uint16_t number)
{
    switch (type)
    {
    case 1: return 5294;
    case 2: return 5300;
    case 3: return 5295;
    case 4: return 5303;
    case 5: return 5302;
    case 6: return 5299;
    case 11: return 5301;
    // The same number test as IsSkillResetNpc; the two must change together, or the label and that
    // answer disagree.
    case 13: return number == 1 || number == 2 ? 5298u : 5297u;
    case 14: return 5296;
    default: return 5304;
    }
}

std::uint32_t MerchantButtonLabelId(std::uint8_t kind)
{
    // Every kind but 8 and 9 gets 5294, the label NpcButtonLabelId gives for type 1.
    return kind == 9 ? 5365u : kind == 8 ? 5363u : 5294u;
}

bool GatekeeperSideAllows(std::int32_t rule, std::uint8_t side)
{
    if (rule == 1)
        return side == 0;
    if (rule == 2)
        return side == 1;
    return true;
}

bool IsSkillResetNpc(std::uint8_t type, std::uint16_t number)
{
    return type == 13 && (number == 1 || number == 2);
}

NpcDialogOptionForm NpcDialogOptionsForKind(std::uint8_t kind)
{
    // Each row is message, x, y, art, enabled, code. Kinds 15 and 16 share messages and positions,
    // but 5509 sends 0x79 for one and 0x7B for the other, so the code alone tells them apart. Kind
    // 16 shows its other two options disabled. Any other kind yields no options, which is what
    // selects the greeting form.
    switch (kind)
    {
    case 15:
        return {5525, {{5509, 23, 316, 0, 1, 0x79}, {5510, 136, 316, 1, 1, 0x7A}, {5519, 23, 348, 0, 1, 0x7E}}};
    case 16:
        return {5526, {{5509, 23, 316, 0, 1, 0x7B}, {5510, 136, 316, 1, 0, 0x7A}, {5519, 23, 348, 0, 0, 0x7E}}};
    case 20:
        return {5524, {{5516, 23, 316, 0, 1, 0x7C}, {5517, 136, 316, 1, 1, 0x7D}}};
    default:
        return {};
    }
}

bool NpcDialogWindow::contains(std::int32_t x, std::int32_t y) const
{
    return InDialogRect(x - originX, y - originY, 0, kNpcDialogWidth, 0, kNpcDialogHeight);
}

void NpcDialogWindow::clear()
{
    // Forgetting the pressed part means a button release arriving after the close asks for no
    // action. windowOpen and the origin stay as they are, so the caller sets the open flag itself.
    scroll = 0.0f;
    textLines.clear();
    options.clear();
    optionLabels.clear();
    pressedPart = kNpcDialogNoPart;
    pressedOption = 0;
}

std::pair<std::int32_t, std::int32_t> NpcDialogThumb(const NpcDialogWindow& window)
{
    if (!window.scrollLive())
        return {0, 0};
    // The offset counts from the top of the bar, not of the window; NpcDialogPress adds
    // kDialogScrollTop to compare it with the cursor.
    return {ScrollThumbOffset(kDialogScroll, window.scroll, window.lineCount()),
            ScrollThumbLength(kDialogScroll, window.lineCount())};
}

bool NpcDialogPress(NpcDialogWindow& window, std::int32_t x, std::int32_t y)
{
    // False tells the caller the press was not for this window. Past this point each branch
    // returns true, even where the part is disabled.
    if (!window.windowOpen || !window.contains(x, y))
        return false;
    const std::int32_t rx = x - window.originX, ry = y - window.originY;
    // Dropped before the hit test, so a disabled button or a press on the track leaves nothing for
    // the release to act on.
    window.pressedPart = kNpcDialogNoPart;
    std::size_t option = 0;
    const std::int32_t part = DialogPartAt(window, rx, ry, option);
    switch (part)
    {
    case kNpcDialogClose:
        window.pressedPart = part;
        return true;
    case kNpcDialogOptionPart:
        // A disabled option takes the press and does nothing.
        if (window.options[option].enabled != 0)
        {
            window.pressedPart = part;
            window.pressedOption = option;
        }
        return true;
    case kNpcDialogMain:
        if (window.mainEnabled)
            window.pressedPart = part;
        return true;
    case kNpcDialogQuest:
        if (window.questEnabled)
            window.pressedPart = part;
        return true;
    case kNpcDialogScrollUp:
    case kNpcDialogScrollDown:
        window.pressedPart = part;
        return true;
    case kNpcDialogThumb:
    {
        const auto [offset, length] = NpcDialogThumb(window);
        // With an offset of 30 and a length of 40 the thumb covers y 116 to 156. A press at 120
        // stores 4, the distance NpcDialogMove subtracts so the thumb does not jump to the cursor.
        const std::int32_t thumbTop = kDialogScrollTop + offset;
        if (ry >= thumbTop && ry <= thumbTop + length)
        {
            window.pressedPart = kNpcDialogThumb;
            window.dragOffsetY = ry - thumbTop;
        }
        else
        {
            // The track pages by a screenful.
            window.scroll = ClampDialogScroll(window, window.scroll + (ry < thumbTop ? -12.0f : 12.0f));
        }
        return true;
    }
    default:
        // Whatever is not a part acts as a handle for the window. Both offsets are kept, so the
        // grabbed point stays under the cursor.
        window.pressedPart = kNpcDialogDrag;
        window.dragOffsetX = rx;
        window.dragOffsetY = ry;
        return true;
    }
}

NpcDialogRelease NpcDialogReleaseAt(NpcDialogWindow& window, std::int32_t x, std::int32_t y)
{
    NpcDialogRelease release;
    const std::int32_t pressed = window.pressedPart;
    // Cleared before any return, so one press gives at most one action.
    window.pressedPart = kNpcDialogNoPart;
    if (pressed == kNpcDialogNoPart)
    {
        // Without a press of its own, the window consumes the release only when the cursor is over
        // it; after one, it consumes the release anywhere.
        release.consumed = window.windowOpen && window.contains(x, y);
        return release;
    }
    release.consumed = true;
    std::size_t option = 0;
    const std::int32_t under = DialogPartAt(window, x - window.originX, y - window.originY, option);
    // Sliding off a button before letting go cancels it. A window drag ends here too, because
    // DialogPartAt does not return kNpcDialogDrag.
    if (under != pressed)
        return release;
    switch (pressed)
    {
    case kNpcDialogClose:
    case kNpcDialogMain:
    case kNpcDialogQuest:
        release.part = pressed;
        break;
    case kNpcDialogOptionPart:
        // Two options share the same part number, so the index must match as well: pressing the
        // first and releasing on the second does nothing.
        if (option == window.pressedOption && option < window.options.size())
        {
            release.part = pressed;
            release.optionCode = window.options[option].code;
        }
        break;
    case kNpcDialogScrollUp:
        // The arrows scroll one row on release, not on press, and report no part since the caller
        // has nothing to run.
        window.scroll = ClampDialogScroll(window, window.scroll - 1.0f);
        break;
    case kNpcDialogScrollDown:
        window.scroll = ClampDialogScroll(window, window.scroll + 1.0f);
        break;
    default:
        break;
    }
    return release;
}

void NpcDialogMove(NpcDialogWindow& window, std::int32_t x, std::int32_t y)
{
    if (!window.windowOpen)
        return;
    if (window.pressedPart == kNpcDialogDrag)
    {
        // There is no contains() test, so a drag goes on when the cursor outruns the window.
        // Grabbed 30 pixels in and moved to x 150, the window lands at 120.
        window.originX = x - window.dragOffsetX;
        window.originY = y - window.dragOffsetY;
    }
    else if (window.pressedPart == kNpcDialogThumb)
    {
        // Undoes the sum made at the press: cursor 330, grab 4, origin 200 and bar top 86 give a
        // thumb offset of 40.
        window.scroll = ScrollPositionFromThumb(kDialogScroll, y - window.dragOffsetY - window.originY - kDialogScrollTop,
                                                window.lineCount());
    }
}

bool NpcDialogWheel(NpcDialogWindow& window, std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (!window.windowOpen || !window.contains(x, y))
        return false;
    if (window.scrollLive())
        window.scroll = ClampDialogScroll(window, window.scroll + static_cast<float>(WheelDeltaToRows(delta)));
    // The wheel is consumed over the window even when the text fits and nothing scrolls.
    return true;
}

} // namespace native
