#pragma once
// The options window as the interface pass draws it: its frame and a list of controls in
// window-relative interface pixels, composed by the options code from its view so that the
// drawing needs nothing of the options' own types.

#include <cstdint>
#include <string>
#include <vector>

namespace native
{

struct OptionsDrawItem
{
    enum class Kind : std::uint8_t
    {
        Text,     // label at (x, y); alignment 'l', 'c' or 'r'
        Button,   // label; primary for OK
        Tab,      // label; selected
        Slider,   // value text above the right end, knob at position of maximum
        Checkbox, // label right of the box; on
        Field,    // label (placeholder) and value; selected while it waits or its list is open
        ListRow,  // label; selected for the previewed entry
        Close,
        Line,
    };
    Kind kind = Kind::Text;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::u16string label;
    std::u16string value;
    float position = 0.0f;
    std::int32_t maximum = 1;
    bool on = false;
    bool enabled = true;
    bool selected = false;
    bool hovered = false;
    bool primary = false;
    char alignment = 'l';
    std::uint32_t id = 0;
};

struct OptionsWindowView
{
    bool shown = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::u16string title;
    std::vector<OptionsDrawItem> items;
};

} // namespace native
