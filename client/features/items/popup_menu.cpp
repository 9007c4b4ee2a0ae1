/*
 * Keeps the data of the one popup menu and answers questions about it: its size, its place on
 * screen, the row under a point and the effect of a key. Callers build rows and open the menu, or
 * fill it from item actions; each frame a view is made from it. The height, the hit test and the
 * view must agree on the row heights, and pointer positions are relative to the corner after
 * clamping, not to the stored anchor.
 */
#include "client/features/items/popup_menu.h"

#include "client/features/items/quick_travel.h"

#include <algorithm>
#include <utility>

namespace native
{

bool PopupRowChoosable(const PopupMenuEntry& entry)
{
    return !entry.header && entry.enabled && entry.value >= 0;
}

std::int32_t PopupMenuHeight(const std::vector<PopupMenuEntry>& entries)
{
    // The extra 6 pixels are the margin under the last row. One header and two normal rows give 38
    // + 18 + 44 = 100.
    std::int32_t height = kPopupFirstRowTop + 6;
    for (const PopupMenuEntry& entry : entries)
        height += entry.header ? kPopupHeaderHeight : kPopupRowHeight;
    return height;
}

void OpenPopupMenu(PopupMenu& menu, std::array<std::int32_t, 2> anchor, std::u16string title,
                   std::vector<PopupMenuEntry>& rows)
{
    // Clears what the last menu left behind, such as its keyboard row or its travel flag, so it
    // must come before the new values are set.
    menu.reset();
    menu.x = anchor[0];
    menu.y = anchor[1];
    menu.listMenu = true;
    menu.open = true;
    menu.title = std::move(title);
    menu.entries = std::move(rows);
    // A moved-from vector holds no promised content, so it is emptied for a caller that uses it
    // again.
    rows.clear();
}

void OpenNotePopup(PopupMenu& menu, std::array<std::int32_t, 2> anchor, std::u16string title, std::u16string text)
{
    std::vector<PopupMenuEntry> rows;
    AddPopupNoteRow(rows, std::move(text));
    OpenPopupMenu(menu, anchor, std::move(title), rows);
}

PopupMenuEntry MakePopupMenuEntry(std::u16string label, std::uint8_t refusal, std::int32_t value)
{
    PopupMenuEntry entry;
    entry.label = std::move(label);
    if (const auto text = TravelRefusalText(refusal))
        entry.note = std::u16string(*text);
    // A refused row stays listed with its reason as the note, but cannot be chosen.
    entry.enabled = refusal == 0;
    entry.value = value;
    return entry;
}

void AddPopupHeader(std::vector<PopupMenuEntry>& rows, std::u16string text)
{
    PopupMenuEntry entry;
    entry.label = std::move(text);
    entry.header = true;
    rows.push_back(std::move(entry));
}

void AddPopupNoteRow(std::vector<PopupMenuEntry>& rows, std::u16string text)
{
    PopupMenuEntry entry;
    entry.label = std::move(text);
    entry.noteLine = true;
    rows.push_back(std::move(entry));
}

std::optional<std::size_t> PopupMenuRowAt(const std::vector<PopupMenuEntry>& entries, std::int32_t x, std::int32_t y)
{
    // With a header first, the header covers 32 to 49 and the next row 50 to 71. Note rows and
    // disabled rows are hit as well; whether a row may be chosen is for PopupRowChoosable.
    std::int32_t top = kPopupFirstRowTop;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].header)
        {
            top += kPopupHeaderHeight;
            continue;
        }
        if (x >= 0 && x < kPopupMenuWidth && y >= top && y < top + kPopupRowHeight)
            return i;
        top += kPopupRowHeight;
    }
    return std::nullopt;
}

std::array<std::int32_t, 2> PopupMenuCorner(const PopupMenu& menu, std::int32_t screenWidth,
                                            std::int32_t screenHeight)
{
    const auto clamp = [](std::int32_t value, std::int32_t room)
    {
        // On a screen smaller than the menu the room is negative, and the menu then sits at 0. At
        // a width of 1024 the limit is 788, so an anchor of 900 moves to 788.
        const std::int32_t limit = room < 1 ? 0 : room;
        return std::min(std::max(value, 0), limit);
    };
    return {clamp(menu.x, screenWidth - kPopupMenuWidth), clamp(menu.y, screenHeight - PopupMenuHeight(menu.entries))};
}

PopupMenuView BuildPopupMenuView(const PopupMenu& menu, const std::u16string& itemTitle, std::int32_t screenWidth,
                                 std::int32_t screenHeight, std::int32_t mouseX, std::int32_t mouseY)
{
    PopupMenuView view;
    if (!menu.open)
        return view;
    view.open = true;
    const auto [x, y] = PopupMenuCorner(menu, screenWidth, screenHeight);
    view.x = x;
    view.y = y;
    view.mouseX = mouseX;
    view.mouseY = mouseY;
    view.title = menu.title.empty() ? itemTitle : menu.title;
    view.entries = menu.entries;
    const std::optional<std::size_t> hovered = PopupMenuRowAt(menu.entries, mouseX - x, mouseY - y);
    // The row under the pointer wins over the keyboard row, which shows again once the pointer
    // leaves the rows.
    view.highlightedRow = hovered ? static_cast<std::int32_t>(*hovered) : menu.keyboardRow;
    return view;
}

void FillItemActionEntries(PopupMenu& menu, std::vector<ItemActionRow> rows)
{
    menu.entries.clear();
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        if (i > 0 && rows[i].group != rows[i - 1].group)
            AddPopupHeader(menu.entries, std::u16string(ItemActionGroupName(rows[i].group)));
        PopupMenuEntry entry;
        entry.label = rows[i].label;
        entry.note = rows[i].reason;
        entry.enabled = rows[i].enabled;
        // The value is an index into the action rows, not the entries. The two drift apart by one
        // with each header: with a header between two actions, the second is entry 2 but has value
        // 1.
        entry.value = static_cast<std::int32_t>(i);
        menu.entries.push_back(std::move(entry));
    }
    // The rows are handed over only after the loop, which still reads them. The keyboard row is
    // kept from before the refill, so it may now point past the end or at a header.
    menu.actionRows = std::move(rows);
    if (menu.keyboardRow >= static_cast<std::int32_t>(menu.entries.size()) ||
        (menu.keyboardRow >= 0 && menu.entries[static_cast<std::size_t>(menu.keyboardRow)].header))
        menu.keyboardRow = -1;
}

PopupKeyResult PopupMenuKey(PopupMenu& menu, std::uint32_t virtualKey)
{
    if (!menu.open)
        return PopupKeyResult::NotUsed;
    if (virtualKey == kPopupKeyEscape)
    {
        menu.open = false;
        return PopupKeyResult::Close;
    }
    const auto n = static_cast<std::int32_t>(menu.entries.size());
    if ((virtualKey == kPopupKeyUp || virtualKey == kPopupKeyDown) && n > 0)
    {
        const bool up = virtualKey == kPopupKeyUp;
        std::int32_t r = menu.keyboardRow;
        // At most one full round, so a menu made only of headers cannot loop forever.
        for (std::int32_t tries = 0; tries < n; ++tries)
        {
            // With no row chosen yet, Up has to reach the last row. From -1 the step below would
            // give n - 2; from 0 it gives n - 1. Down needs no such help, as -1 steps to 0.
            if (r < 0 && up)
                r = 0;
            r = up ? (r + n - 1) % n : (r + n + 1) % n;
            if (!menu.entries[static_cast<std::size_t>(r)].header)
                break;
        }
        menu.keyboardRow = r;
        return PopupKeyResult::Used;
    }
    // Reports the wish only: the menu stays open and the row may be a disabled one.
    if (virtualKey == kPopupKeyEnter && menu.keyboardRow >= 0)
        return PopupKeyResult::Choose;
    return PopupKeyResult::NotUsed;
}

} // namespace native
