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
        Line,     // a rule of width x height (at least 1 high)
        Section,  // a page section's heading at y: a small bar and the label
        KeyBox,   // a key binding's box: value the key; selected while it waits for a key
        Dropdown, // a drop-down box with its arrow at the right end: value; selected while open
        ListPanel // the panel under an open drop-down's rows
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
    bool pressed = false; // held down: the pressed look
    char alignment = 'l';
    std::uint8_t font = 4; // Text: the interface font
    bool muted = false;    // Text: the quieter colour
    std::uint8_t style = 0; // Button: the button style (primary wins)
    std::uint32_t id = 0;
    // Stands in for the NPC guide's artwork: left out where the guide's pictures are drawn.
    bool guideStandIn = false;
};

// The NPC guide page's state as its pictures are drawn: the chosen category and topic, the
// page's scroll in pixels and the hovered and pressed controls as (code, index) pairs (23 a
// category tab, 25 and 26 the arrows, 27 the thumb, 28 the track; code 0 for none).
struct NpcGuideView
{
    bool shown = false;
    std::uint8_t category = 0;
    std::uint8_t topic = 0;
    float scroll = 0.0f;
    bool categoryChosen = false;
    std::int32_t hoveredCode = 0;
    std::uint64_t hoveredIndex = 0;
    std::int32_t pressedCode = 0;
    std::uint64_t pressedIndex = 0;
};

struct OptionsWindowView
{
    bool shown = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::u16string title;
    bool menu = false;   // the system menu rather than a page
    bool keyCap = false; // the menu's "O" key cap
    std::vector<OptionsDrawItem> items;
    NpcGuideView guide;
};

} // namespace native
