#pragma once
// Where every control of the options window lies (interface pixels), the hit test that
// turns a pointer position into an action, and the slider geometry and drag arithmetic.

#include "client/features/options/options_view.h"

#include <cstdint>
#include <optional>

namespace native
{

struct OptionsRect
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Edges included.
    bool contains(std::int32_t px, std::int32_t py) const
    {
        return px >= x && px <= x + width && py >= y && py <= y + height;
    }
    bool operator==(const OptionsRect&) const = default;
};

struct OptionsPageLayout
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::optional<OptionsRect> ok;
    std::optional<OptionsRect> cancel;
    std::optional<OptionsRect> defaults;
    std::optional<OptionsRect> close;
};

// Size and buttons (relative) of a page; "Invalid character-options page" for a page above
// 8, "Invalid original character-options layout parameters" for a viewport width outside
// 1..32768 or a menu offset outside -1024..1024.
OptionsPageLayout PageLayoutOf(std::int32_t page, bool inWorld, std::int32_t viewportWidth = 1280,
                               std::int32_t menuOffset = 74);

// The window's rectangle (absolute) for the view.
OptionsRect OptionsWindowRect(const OptionsView& view);
// Menu entry i (absolute), and the page-0 buttons "D3D12 renderer" and the administrator's.
OptionsRect OptionsMenuEntryRect(const OptionsView& view, std::size_t entry);
OptionsRect OptionsRendererButtonRect(const OptionsView& view);
OptionsRect OptionsAdminButtonRect(const OptionsView& view);

// Relative rectangles of page controls.
OptionsRect RendererRowRect(std::size_t row);
OptionsRect RendererTabRect(std::size_t section);
OptionsRect ItemsSubPageTabRect(std::size_t subPage);
OptionsRect RendererCheckboxRect(std::size_t index);
OptionsRect ResetInterfaceButtonRect();
OptionsRect KeyRowRect(std::int32_t page, std::size_t row);
OptionsRect GraphicSliderRect(std::size_t index);
OptionsRect SoundSliderRect(std::size_t index);
OptionsRect UserSliderRect();
OptionsRect GraphicCheckboxRect(std::size_t index);
OptionsRect SoundCheckboxRect(std::size_t index);
OptionsRect UserCheckboxRect(std::size_t index);
OptionsRect ResolutionFieldRect();
OptionsRect ColorDepthFieldRect();
OptionsRect ResolutionListRowRect(std::size_t index);
OptionsRect ColorDepthListRowRect(std::size_t index);
OptionsRect HelpCategoryTabRect(std::size_t category);
OptionsRect HelpTopicButtonRect(std::uint64_t category, std::size_t topic);
inline constexpr std::int32_t kGraphicSliderMaxima[4] = {2, 4, 2, 2};

// The knob of a slider: {x + 15 + trunc(v / m x (w - 46)), y, 16, h}; "Invalid original
// option slider geometry" for m < 1, w < 47 or a NaN value.
OptionsRect OptionsSliderKnob(const OptionsRect& slider, std::int32_t maximum, float value);

struct SliderDragResult
{
    float value = 0.0f;
    std::int32_t choice = 0;
};

// The value a pointer at x (absolute) gives a slider whose rectangle is relative to the
// window at windowX; with snap the choice rounds up past the half.
SliderDragResult OptionsSliderDrag(std::int32_t x, std::int32_t windowX, const OptionsRect& slider,
                                   std::int32_t maximum, std::int32_t grabOffset, bool snap);

OptionsAction OptionsHitTest(const OptionsView& view, std::int32_t x, std::int32_t y);

// The slider a drag kind and index stand for (relative rectangle, maximum and the value it
// shows now).
struct OptionsSliderInfo
{
    OptionsRect rect;
    std::int32_t maximum = 1;
    float value = 0.0f;
};
OptionsSliderInfo OptionsSliderOf(const OptionsView& view, std::int32_t kind, std::uint64_t index);

// The help page's text area, relative to the window, where the wheel scrolls.
inline bool InsideHelpText(std::int32_t rx, std::int32_t ry)
{
    return rx >= 16 && rx <= 441 && ry >= 130 && ry <= 364;
}

} // namespace native
