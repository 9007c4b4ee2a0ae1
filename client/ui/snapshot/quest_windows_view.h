#pragma once
// The quest, journal, gatekeeper, store, blacksmith and announcement windows as the frame
// shows them: each an open panel with its texts, buttons and item cells placed relative to
// its corner, in the order they are drawn (the last on top).

#include <cstdint>
#include <string>
#include <vector>

namespace native
{

struct QuestPanelText
{
    std::int32_t x = 0, y = 0;
    std::u16string text;
    std::uint32_t argb = 0xFFFFFFFF;
};

struct QuestPanelButton
{
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::u16string label;
    std::int32_t state = 0; // 0 normal, 1 hovered, 2 pressed, 3 disabled
};

struct QuestPanelCell
{
    std::int32_t x = 0, y = 0; // the 32 x 32 icon's corner
    std::uint8_t itemType = 0, itemNumber = 0, count = 0;
};

struct QuestPanelView
{
    std::string name; // "quest", "journal", "gatekeeper", "store", "blacksmith", "announcement"
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::u16string title;
    std::vector<QuestPanelText> texts;
    std::vector<QuestPanelButton> buttons;
    std::vector<QuestPanelCell> cells;
};

struct QuestWindowsView
{
    std::vector<QuestPanelView> panels;
};

} // namespace native
