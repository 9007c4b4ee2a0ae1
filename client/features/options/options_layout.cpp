/*
 * Computes where each control of the options windows lies and turns a mouse position into an
 * action, a pair of a kind number and an index. PageLayoutOf gives a page's size and buttons, and
 * OptionsWindowRect places that page on the screen. The rectangles of the menu page (page 0) are
 * in screen coordinates, while those of the other pages are relative to the window. OptionsHitTest
 * therefore subtracts the window's corner before testing page controls, and tries them in a fixed
 * order where the first match wins. Sliders go through OptionsSliderOf for their data and
 * OptionsSliderKnob for the knob, and OptionsSliderDrag does the reverse calculation. Nothing here
 * keeps state; it all comes from the OptionsView passed in.
 */
#include "client/features/options/options_layout.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// One page's size and button positions, relative to the window. The table below fills it by
// position, so the order of the fields matters.
struct PageButtons
{
    std::int32_t width;
    std::int32_t height;
    std::int32_t okX;
    std::int32_t cancelX;
    std::int32_t buttonY;
    // False leaves the page without a defaults button.
    bool defaults;
    std::int32_t closeX;
};

// Indexed by page. From page 1 on the numbers follow the size: OK at width - 112, cancel 104 left
// of it, the button row at height - 44 and close at width - 34. A changed size needs those changed
// with it. Page 0's zeros are not used, as PageLayoutOf returns before reading them.
constexpr PageButtons kPageButtons[9] = {
    {250, 462, 0, 0, 0, false, 0},        {440, 470, 328, 224, 426, true, 406}, {440, 340, 328, 224, 296, true, 406},
    {520, 410, 408, 304, 366, true, 486}, {520, 420, 408, 304, 376, true, 486}, {520, 416, 408, 304, 372, true, 486},
    {440, 640, 328, 224, 596, true, 406}, {450, 443, 338, 234, 399, false, 416}, {440, 640, 328, 224, 596, false, 406},
};

// Moves a window-relative rectangle to screen coordinates; the size stays as it is.
OptionsRect Relative(const OptionsRect& window, const OptionsRect& rect)
{
    return OptionsRect{window.x + rect.x, window.y + rect.y, rect.width, rect.height};
}

std::int32_t WorldReferenceX(const OptionsView& view)
{
    // Without an origin the 300-wide menu keeps 16 pixels from the right edge: 1280 - 316 = 964.
    // On a viewport narrower than 316 this is negative, so the callers clamp it.
    return view.origin ? view.origin->x : view.viewportWidth - 316;
}

std::int32_t WorldReferenceY(const OptionsView& view)
{
    return view.origin ? view.origin->y : 0;
}

// Left and top of each checkbox within the window, in flag order. UserCheckboxRect indexes it
// directly, so the index must stay below 16.
constexpr std::int32_t kUserCheckboxPlaces[16][2] = {
    {24, 78},   {188, 78},  {352, 78},  {24, 186},  {188, 186}, {24, 214},  {188, 214}, {24, 270},
    {188, 270}, {352, 270}, {24, 298},  {188, 298}, {352, 298}, {24, 326},  {188, 326}, {352, 326}};

} // namespace

OptionsPageLayout PageLayoutOf(std::int32_t page, bool inWorld, std::int32_t viewportWidth, std::int32_t menuOffset)
{
    // Must come before the table lookup, which has entries for pages 0 to 8.
    if (page < 0 || page > 8)
        throw std::runtime_error("Invalid character-options page");
    if (viewportWidth < 1 || viewportWidth > 32768 || menuOffset < -1024 || menuOffset > 1024)
        throw std::runtime_error("Invalid original character-options layout parameters");
    const PageButtons& b = kPageButtons[page];
    OptionsPageLayout layout;
    // The condition covers both tests: the width of 300 applies to the menu page in the world, and
    // other pages keep their table width there.
    layout.width = page == 0 && inWorld ? 300 : b.width;
    layout.height = b.height;
    // The menu page has no buttons of this kind; its layout leaves them empty, and the hit test
    // handles that page separately.
    if (page == 0)
        return layout;
    layout.ok = OptionsRect{b.okX, b.buttonY, 96, 28};
    layout.cancel = OptionsRect{b.cancelX, b.buttonY, 96, 28};
    if (b.defaults)
        layout.defaults = OptionsRect{16, b.buttonY, 96, 28};
    layout.close = OptionsRect{b.closeX, 11, 22, 22};
    return layout;
}

OptionsRect OptionsWindowRect(const OptionsView& view)
{
    const OptionsPageLayout layout = PageLayoutOf(view.page, view.inWorld, view.viewportWidth);
    OptionsRect rect{0, 0, layout.width, layout.height};
    if (!view.inWorld)
    {
        // Without an origin the window sits 5 pixels from the right edge: a 440-wide page on a
        // 1280-wide viewport starts at 835.
        rect.x = view.origin ? view.origin->x : view.viewportWidth - layout.width - 5;
        rect.y = view.origin ? view.origin->y : 10;
        return rect;
    }
    const std::int32_t referenceX = WorldReferenceX(view);
    const std::int32_t referenceY = WorldReferenceY(view);
    // Centres the page on the 300-wide menu, then keeps it on screen. A 520-wide page at 1280
    // gives 964 - 110 = 854, clamped to 760. The inner max keeps the upper bound from dropping
    // below 0, since std::clamp is undefined when its bounds cross.
    rect.x = std::clamp(referenceX - (layout.width - 300) / 2, 0, std::max(0, view.viewportWidth - layout.width));
    rect.y = referenceY;
    // The menu page keeps its unclamped height because its entries are placed from the same
    // reference; clamping just the window would part the two.
    if (view.page != 0 && view.origin)
        rect.y = std::clamp(referenceY, 0, std::max(0, view.viewportHeight - layout.height));
    return rect;
}

OptionsRect OptionsMenuEntryRect(const OptionsView& view, std::size_t entry)
{
    const auto i = static_cast<std::int32_t>(entry);
    if (!view.inWorld)
    {
        if (view.origin)
            return OptionsRect{view.origin->x + 16, view.origin->y + (entry == 8 ? 308 : 52 + 32 * i), 144, 26};
        // The window's x depends on view.page, so the result fits the menu when the view is on
        // page 0. At 1280 wide that is 1025 + 83 = 1108.
        const OptionsRect window = OptionsWindowRect(view);
        return OptionsRect{window.x + 83, 92 + 32 * i, 144, 26};
    }
    const std::int32_t x = std::max(0, WorldReferenceX(view)) + 16;
    // Entries step by 34, which would put entry 8 at 328; it is set at 340 instead, 12 pixels
    // further from the others.
    const std::int32_t y = WorldReferenceY(view) + (entry == 8 ? 340 : 56 + 34 * i);
    return OptionsRect{x, y, 268, 30};
}

OptionsRect OptionsRendererButtonRect(const OptionsView& view)
{
    if (view.inWorld)
    {
        const std::int32_t referenceX = WorldReferenceX(view) < 1 ? 0 : WorldReferenceX(view);
        return OptionsRect{referenceX + 16, WorldReferenceY(view) + 382, 268, 30};
    }
    // 148 is 52 + 32 * 3, the slot after the three entries that are tested outside the world; 188
    // below is the same slot when there is no origin.
    if (view.origin)
        return OptionsRect{view.origin->x + 16, view.origin->y + 148, 144, 26};
    return OptionsRect{view.viewportWidth - 172, 188, 144, 26};
}

OptionsRect OptionsAdminButtonRect(const OptionsView& view)
{
    OptionsRect rect = OptionsRendererButtonRect(view);
    // Follows the renderer button in all its placements, so moving that one moves this one too.
    rect.y += 32;
    return rect;
}

// Maps a renderer row to its slider's place in the window. Rows of different sections share the
// same places (6, 12 and 20 are all at 106), so a rectangle alone does not identify a row; the
// caller must first ask RendererRowShown. Rows 0 to 81 are covered and anything above throws.
OptionsRect RendererRowRect(std::size_t row)
{
    auto at = [](std::int32_t y, std::int32_t height = 28) { return OptionsRect{20, y, 400, height}; };
    const auto r = static_cast<std::int32_t>(row);
    switch (row)
    {
    // The cases run in screen order, not row order: row 2 comes last at 382, and row 81 sits above
    // row 0 at 106.
    case 0: return at(152);
    case 1: return at(198);
    case 3: return at(244);
    case 4: return at(290);
    case 5: return at(336);
    case 2: return at(382);
    case 81: return at(106);
    case 59: return at(318);
    case 60: case 62: case 64: return at(134);
    case 61: case 63: case 65: return at(180);
    case 66: case 68: case 69: return at(226);
    case 67: case 70: case 71: return at(272);
    case 72: return at(318);
    default: break;
    }
    if (row >= 6 && row <= 11)
        return at(106 + 46 * (r - 6));
    if (row >= 12 && row <= 19)
        return at(106 + 46 * (r - 12));
    if (row >= 20 && row <= 24)
        return at(106 + 46 * (r - 20));
    // Twelve rows are packed tighter, 39 apart and 25 high, so the last starts at 535. At the
    // usual step of 46 it would start at 612, below the top of the button row at 596.
    if (row >= 25 && row <= 36)
        return at(106 + 39 * (r - 25), 25);
    if (row >= 37 && row <= 47)
        return at(106 + 46 * (r - 37));
    // Starting at 134 instead of 106 keeps these rows clear of the strip from 84 to 108 where
    // ItemsSubPageTabRect puts its tabs.
    if (row >= 48 && row <= 51)
        return at(134 + 46 * (r - 48));
    if (row >= 52 && row <= 58)
        return at(134 + 46 * (r - 52));
    if (row >= 73 && row <= 80)
        return at(106 + 46 * (r - 73));
    throw std::runtime_error("Invalid renderer slider");
}

OptionsRect RendererTabRect(std::size_t section)
{
    // The tabs touch without gaps, each starting where the last one ends (12 + 56 = 68), so
    // changing one width means shifting those after it.
    static constexpr OptionsRect tabs[8] = {{12, 52, 56, 26},  {68, 52, 56, 26},  {124, 52, 70, 26},
                                            {194, 52, 40, 26}, {234, 52, 52, 26}, {286, 52, 54, 26},
                                            {340, 52, 44, 26}, {384, 52, 44, 26}};
    if (section >= 8)
        throw std::out_of_range("invalid array<T, N> subscript");
    return tabs[section];
}

OptionsRect ItemsSubPageTabRect(std::size_t subPage)
{
    return OptionsRect{20 + 80 * static_cast<std::int32_t>(subPage), 84, 80, 24};
}

OptionsRect RendererCheckboxRect(std::size_t index)
{
    return OptionsRect{24, 422 + 26 * static_cast<std::int32_t>(index), 300, 18};
}

OptionsRect ResetInterfaceButtonRect()
{
    // Ends at 568 + 28 = 596, exactly where the page's button row begins.
    return OptionsRect{24, 568, 220, 28};
}

OptionsRect KeyRowRect(std::int32_t page, std::size_t row)
{
    const auto i = static_cast<std::int32_t>(row);
    if (page == 4)
        return OptionsRect{176 + 250 * (i % 2), 60 + 30 * (i / 2), 80, 24};
    const std::int32_t column = (i / 5) % 2;
    const std::int32_t line = i >= 10 ? (i % 5) + 5 : i % 5;
    return OptionsRect{176 + 250 * column, 60 + 30 * line, 80, 24};
}

OptionsRect GraphicSliderRect(std::size_t index)
{
    return OptionsRect{20, 142 + 46 * static_cast<std::int32_t>(index), 400, 28};
}

OptionsRect SoundSliderRect(std::size_t index)
{
    return OptionsRect{20, 88 + 46 * static_cast<std::int32_t>(index), 400, 28};
}

OptionsRect UserSliderRect()
{
    return OptionsRect{20, 122, 480, 28};
}

OptionsRect GraphicCheckboxRect(std::size_t index)
{
    // Indexed without a check, so the index must be below 5.
    static constexpr std::int32_t places[5][2] = {{24, 336}, {224, 336}, {24, 364}, {224, 364}, {24, 392}};
    return OptionsRect{places[index][0], places[index][1], 184, 18};
}

OptionsRect SoundCheckboxRect(std::size_t index)
{
    static constexpr std::int32_t places[3][2] = {{24, 240}, {224, 240}, {24, 268}};
    return OptionsRect{places[index][0], places[index][1], 184, 18};
}

OptionsRect UserCheckboxRect(std::size_t index)
{
    return OptionsRect{kUserCheckboxPlaces[index][0], kUserCheckboxPlaces[index][1], 152, 18};
}

OptionsRect ResolutionFieldRect()
{
    return OptionsRect{120, 70, 130, 24};
}

OptionsRect ColorDepthFieldRect()
{
    return OptionsRect{344, 70, 80, 24};
}

OptionsRect ResolutionListRowRect(std::size_t index)
{
    return OptionsRect{120, 96 + 22 * static_cast<std::int32_t>(index), 130, 23};
}

OptionsRect ColorDepthListRowRect(std::size_t index)
{
    return OptionsRect{344, 96 + 22 * static_cast<std::int32_t>(index), 80, 23};
}

// The help page's categories sit in a row under the title, their topics below them.
OptionsRect HelpCategoryTabRect(std::size_t category)
{
    // Two rows of three tabs; the tab artwork is drawn 128 x 32 from the same corner.
    static constexpr std::int32_t places[kHelpCategoryCount][2] = {{81, 63},  {184, 63}, {288, 63},
                                                                     {81, 91},  {184, 91}, {288, 91}};
    if (category >= kHelpCategoryCount)
        throw std::out_of_range("Invalid original help category");
    // The clickable part is narrower than the artwork. Neighbouring tabs start about 103 apart, so
    // 128-wide areas would overlap (81 + 128 = 209, past 184) and the earlier tab would take the
    // other's clicks.
    return OptionsRect{places[category][0], places[category][1], 87, 22};
}

OptionsRect HelpTopicButtonRect(std::uint64_t category, std::size_t topic)
{
    // The strip's buttons are drawn 64 x 32 at y 134; the page picture starts at 156.
    const HelpTopicButton& button = HelpTopicButtons(category).at(topic);
    // A height of 22 ends the button at 156, so it does not reach into the page picture.
    return OptionsRect{button.left, 134, button.width, 22};
}

OptionsRect OptionsSliderKnob(const OptionsRect& slider, std::int32_t maximum, float value)
{
    // The 46 pixels are 15 of margin on each side plus the 16-wide knob, so 47 is the least width
    // with any travel. NaN has to be refused here: std::clamp lets it through, and converting it
    // to an integer is undefined.
    if (maximum < 1 || slider.width < 47 || std::isnan(value))
        throw std::runtime_error("Invalid original option slider geometry");
    const float v = std::clamp(value, 0.0f, static_cast<float>(maximum));
    // With a 400-wide slider at x 20, maximum 6 and value 3, the offset is 0.5 * 354 = 177 and the
    // knob starts at 20 + 15 + 177 = 212. Fractions of a pixel are cut off.
    const auto offset = static_cast<std::int32_t>(v / static_cast<float>(maximum) * static_cast<float>(slider.width - 46));
    return OptionsRect{slider.x + 15 + offset, slider.y, 16, slider.height};
}

// Reverses OptionsSliderKnob: turns the mouse's screen x into a value. `grabOffset` is how far
// into the knob it was gripped; subtracting it keeps the knob from jumping to the mouse when a
// drag starts.
SliderDragResult OptionsSliderDrag(std::int32_t x, std::int32_t windowX, const OptionsRect& slider,
                                   std::int32_t maximum, std::int32_t grabOffset, bool snap)
{
    if (maximum < 1 || slider.width < 47 || grabOffset > 16)
        throw std::runtime_error("Invalid original option slider drag");
    const std::int32_t travel = slider.width - 46;
    // With the window at 200, a slider at 20 and no grab offset, x 412 gives 412 - 200 - 20 - 15 =
    // 177 of 354, the middle. A mouse beyond either end counts as that end.
    const std::int32_t p = std::clamp(x - windowX - slider.x - grabOffset - 15, 0, travel);
    SliderDragResult result;
    result.value = static_cast<float>(p) / static_cast<float>(travel) * static_cast<float>(maximum);
    if (std::isnan(result.value))
        throw std::runtime_error("Invalid original option slider value");
    // Without snapping the choice is the value cut down to a whole number while the value keeps
    // its fraction: 2.6 gives choice 2.
    result.choice = std::clamp(static_cast<std::int32_t>(result.value), 0, maximum);
    if (snap)
    {
        // Snapping rounds to the nearest step, with an exact half going down: 2.6 becomes 3 and
        // 2.5 becomes 2. The value then takes the whole number too.
        if (result.value - static_cast<float>(result.choice) > 0.5f && result.choice < maximum)
            ++result.choice;
        result.value = static_cast<float>(result.choice);
    }
    return result;
}

// Collects a slider's place, maximum and current value. The kinds are the same numbers that
// OptionsHitTest returns for a knob, so its action can be passed straight back in. The rectangle
// is relative to the window.
OptionsSliderInfo OptionsSliderOf(const OptionsView& view, std::int32_t kind, std::uint64_t index)
{
    OptionsSliderInfo info;
    const CharacterOptionValues& values = view.characterValues;
    switch (kind)
    {
    case 4:
        // Checked first because the arrays below are indexed without a check of their own.
        if (index >= kRendererRowCount)
            throw std::runtime_error("Invalid renderer slider");
        info.rect = RendererRowRect(index);
        info.maximum = view.rows.maximum[index];
        info.value = view.rows.position[index];
        return info;
    case 10:
    {
        if (index >= 4)
            throw std::out_of_range("invalid array<T, N> subscript");
        // The order must match GraphicSliderRect and kGraphicSliderMaxima, which use the same
        // index.
        const std::int32_t current[4] = {values.graphic.glowLevel, values.graphic.gamma, values.graphic.texture,
                                         values.graphic.range};
        info.rect = GraphicSliderRect(index);
        info.maximum = kGraphicSliderMaxima[index];
        info.value = static_cast<float>(current[index]);
        return info;
    }
    case 11:
        info.rect = SoundSliderRect(index);
        info.maximum = 6;
        info.value = static_cast<float>(values.sound.soundLevels.at(index));
        return info;
    case 12:
        // The user page has a single slider, so the index is ignored.
        info.rect = UserSliderRect();
        info.maximum = 6;
        info.value = static_cast<float>(values.user.mouseSensitivity);
        return info;
    default:
        throw std::runtime_error("Invalid original option slider drag");
    }
}

OptionsAction OptionsHitTest(const OptionsView& view, std::int32_t x, std::int32_t y)
{
    if (!view.visible)
        return {};
    if (view.page == 0)
    {
        // The menu page's rectangles are already in screen coordinates, so x and y are used
        // unchanged.
        if (OptionsRendererButtonRect(view).contains(x, y))
            return {3, 0};
        if (view.administrator && OptionsAdminButtonRect(view).contains(x, y))
            return {31, 0};
        const std::size_t entries = view.inWorld ? kOptionsMenuEntryCount : 3;
        for (std::size_t i = 0; i < entries; ++i)
        {
            // A disabled entry is passed over, so a press on it gives the empty action.
            if (view.menuEnabled[i] && OptionsMenuEntryRect(view, i).contains(x, y))
                return {1, i};
        }
        return {};
    }
    const OptionsRect window = OptionsWindowRect(view);
    const OptionsPageLayout layout = PageLayoutOf(view.page, view.inWorld, view.viewportWidth);
    // The shared buttons are tried before the page's own controls. A button the page lacks is an
    // empty optional and is skipped.
    if (layout.ok && Relative(window, *layout.ok).contains(x, y))
        return {6, 0};
    if (layout.cancel && Relative(window, *layout.cancel).contains(x, y))
        return {7, 0};
    if (layout.defaults && Relative(window, *layout.defaults).contains(x, y))
        return {8, 0};
    if (layout.close && Relative(window, *layout.close).contains(x, y))
        return {9, 0};
    const std::int32_t rx = x - window.x;
    const std::int32_t ry = y - window.y;
    // Hits just the 16-wide knob; a press elsewhere on the slider's track does not match.
    auto knobHit = [&](std::int32_t kind, std::uint64_t index)
    {
        const OptionsSliderInfo slider = OptionsSliderOf(view, kind, index);
        return OptionsSliderKnob(slider.rect, slider.maximum, slider.value).contains(rx, ry);
    };
    switch (view.page)
    {
    case 1:
        // An open list has to be tried first because it covers the sliders: its third row spans
        // 140 to 163, while the first slider starts at 142. Rows are 23 high but 22 apart, so on
        // the shared line the upper one wins.
        if (view.resolutionListOpen)
        {
            for (std::size_t i = 0; i < OriginalResolutionTable().size(); ++i)
            {
                if (ResolutionListRowRect(i).contains(rx, ry))
                    return {21, i};
            }
        }
        if (view.colorDepthListOpen)
        {
            for (std::size_t i = 0; i < 2; ++i)
            {
                if (ColorDepthListRowRect(i).contains(rx, ry))
                    return {22, i};
            }
        }
        // The arrow lies inside the resolution field, so it must be tested before the field or it
        // could not be reached. The colour depth pair below follows the same order.
        if (OptionsRect{226, 72, 20, 20}.contains(rx, ry))
            return {18, 0};
        if (ResolutionFieldRect().contains(rx, ry))
            return {16, 0};
        if (OptionsRect{400, 72, 20, 20}.contains(rx, ry))
            return {19, 0};
        if (ColorDepthFieldRect().contains(rx, ry))
            return {17, 0};
        for (std::uint64_t i = 0; i < 4; ++i)
        {
            if (knobHit(10, i))
                return {10, i};
        }
        for (std::uint64_t i = 0; i < kGraphicFlagCount; ++i)
        {
            if (GraphicCheckboxRect(i).contains(rx, ry))
                return {13, i};
        }
        return {};
    case 2:
        for (std::uint64_t i = 0; i < 3; ++i)
        {
            if (knobHit(11, i))
                return {11, i};
        }
        for (std::uint64_t i = 0; i < 3; ++i)
        {
            if (SoundCheckboxRect(i).contains(rx, ry))
                return {14, i};
        }
        return {};
    case 3:
        if (knobHit(12, 0))
            return {12, 0};
        for (std::uint64_t i = 0; i < kUserFlagCount; ++i)
        {
            if (UserCheckboxRect(i).contains(rx, ry))
                return {15, i};
        }
        return {};
    case 4:
    case 5:
        for (std::uint64_t i = 0; i < kKeyRowCount; ++i)
        {
            // Both key pages use the same action; KeyRowRect arranges the rows by the page number.
            if (view.keyRowEnabled[i] && KeyRowRect(view.page, i).contains(rx, ry))
                return {2, i};
        }
        return {};
    case 6:
        for (std::uint64_t i = 0; i < kRendererSectionCount; ++i)
        {
            if (RendererTabRect(i).contains(rx, ry))
                return {29, i};
        }
        if (view.rendererSection == kItemsSection)
        {
            for (std::uint64_t i = 0; i < kItemsSubPageCount; ++i)
            {
                if (ItemsSubPageTabRect(i).contains(rx, ry))
                    return {30, i};
            }
        }
        if (view.inWorld && view.rendererSection == 4 && ResetInterfaceButtonRect().contains(rx, ry))
            return {32, 0};
        if (view.rendererSection == 0)
        {
            for (std::uint64_t i = 0; i < 4; ++i)
            {
                // When tearing is not offered its checkbox cannot be hit, but the others keep
                // their places and indices.
                if (i == 1 && !view.tearingOffered)
                    continue;
                if (RendererCheckboxRect(i).contains(rx, ry))
                    return {5, i};
            }
        }
        for (std::uint64_t row = 0; row < kRendererRowCount; ++row)
        {
            // The shown test has to come first: rows of other sections lie at the same places, and
            // their knobs would otherwise take the press.
            if (RendererRowShown(row, view.rendererSection, view.itemsSubPage) && knobHit(4, row))
                return {4, row};
        }
        return {};
    case 7:
    {
        for (std::uint64_t i = 0; i < kHelpCategoryCount; ++i)
        {
            if (HelpCategoryTabRect(i).contains(rx, ry))
                return {23, i};
        }
        // The count belongs to the selected category, which keeps the topic index within that
        // category's buttons.
        const std::uint64_t topics = HelpTopicCount(view.help.category);
        for (std::uint64_t i = 0; i < topics; ++i)
        {
            if (HelpTopicButtonRect(view.help.category, i).contains(rx, ry))
                return {24, i};
        }
        const std::int32_t range = HelpScrollRange(view.help.category, view.help.topic);
        const float scroll = static_cast<float>(view.help.scroll);
        // The scroll bar's parts 1 to 4 become actions 25 to 28.
        switch (HelpScrollBarHit(range, scroll, HelpThumbLength(range), rx, ry))
        {
        case 1: return {25, 0};
        case 2: return {26, 0};
        case 3: return {27, 0};
        case 4: return {28, 0};
        default: return {};
        }
    }
    // Page 8 ends here, with nothing to hit beyond OK, cancel and close; page numbers outside 0 to
    // 8 have already thrown in PageLayoutOf.
    default:
        return {};
    }
}

} // namespace native
