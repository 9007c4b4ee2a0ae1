#pragma once
// The shared popup menu's part of the frame: the item action menu of a bag item, the quick
// travel menus, the item sources, the alternatives, the stat breakdown and the companion's
// appraisal all show in it.

#include <cstdint>
#include <string>
#include <vector>

namespace native
{

// One row of the popup menu.
struct PopupMenuEntry
{
    std::u16string label;
    std::u16string note; // a second text shown with the row (a refusal reason)
    bool enabled = false;
    bool header = false;   // a section header: 18 pixels high, never highlighted or chosen
    bool noteLine = false; // a plain information row
    std::int32_t value = -1;

    bool operator==(const PopupMenuEntry&) const = default;
};

struct PopupMenuView
{
    bool open = false;
    std::int32_t x = 0; // the corner after keeping the menu on screen
    std::int32_t y = 0;
    std::int32_t mouseX = -1;
    std::int32_t mouseY = -1;
    std::int32_t highlightedRow = -1;
    std::u16string title;
    std::vector<PopupMenuEntry> entries;
};

} // namespace native
