#pragma once
// The client's one popup menu: a titled list of rows, 236 pixels wide, opened at a remembered
// point and kept on screen. The item action menu of a bag item, quick travel, the item sources,
// the alternatives, the stat breakdown and the companion's appraisal all show in it; opening a
// new one replaces the old one.

#include "client/features/items/item_actions.h"
#include "client/net/authoritative_inventory.h"
#include "client/ui/snapshot/popup_menu_view.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::int32_t kPopupMenuWidth = 236;
inline constexpr std::int32_t kPopupFirstRowTop = 32;
inline constexpr std::int32_t kPopupRowHeight = 22;
inline constexpr std::int32_t kPopupHeaderHeight = 18;

struct PopupMenu
{
    bool open = false;
    InventoryAddress itemAddress = 0;
    InventoryItem item; // the item as it was when the item menu was built
    std::int32_t x = 0; // the corner before keeping the menu on screen
    std::int32_t y = 0;
    std::int32_t keyboardRow = -1;
    std::uint64_t revisionSeen = 0;
    std::vector<ItemActionRow> actionRows; // the item menu's rows as listed
    std::vector<PopupMenuEntry> entries;
    std::u16string title; // empty for an item menu
    std::vector<InventoryAddress> alternatives;
    bool listMenu = false;   // opened by OpenPopupMenu: any menu but the item action menu
    bool travelMenu = false; // belongs to quick travel

    void reset() { *this = PopupMenu{}; }
};

// A row can be chosen when it is no header, is enabled and carries a value.
bool PopupRowChoosable(const PopupMenuEntry& entry);
// 38 pixels plus 22 per normal row and 18 per header row.
std::int32_t PopupMenuHeight(const std::vector<PopupMenuEntry>& entries);

// Resets the menu and opens it at the anchor with the title, taking the rows over.
void OpenPopupMenu(PopupMenu& menu, std::array<std::int32_t, 2> anchor, std::u16string title,
                   std::vector<PopupMenuEntry>& rows);
// A menu with one note row.
void OpenNotePopup(PopupMenu& menu, std::array<std::int32_t, 2> anchor, std::u16string title, std::u16string text);
// A row of a travel choice: the refusal's text as the note, enabled only without a refusal.
PopupMenuEntry MakePopupMenuEntry(std::u16string label, std::uint8_t refusal, std::int32_t value);
void AddPopupHeader(std::vector<PopupMenuEntry>& rows, std::u16string text);
void AddPopupNoteRow(std::vector<PopupMenuEntry>& rows, std::u16string text);

// The first normal row at a point relative to the menu's corner; header rows are never hit.
std::optional<std::size_t> PopupMenuRowAt(const std::vector<PopupMenuEntry>& entries, std::int32_t x, std::int32_t y);

// The menu's corner kept on a screen of the given size.
std::array<std::int32_t, 2> PopupMenuCorner(const PopupMenu& menu, std::int32_t screenWidth,
                                            std::int32_t screenHeight);
// The frame's view; itemTitle is the title an item menu shows (its item's name and step).
PopupMenuView BuildPopupMenuView(const PopupMenu& menu, const std::u16string& itemTitle, std::int32_t screenWidth,
                                 std::int32_t screenHeight, std::int32_t mouseX, std::int32_t mouseY);

// The item action menu's rows made entries: a group header before each change of group (none
// before the first row), the reason as the note, the row's index as its value. The keyboard row
// is dropped when it no longer names a normal row.
void FillItemActionEntries(PopupMenu& menu, std::vector<ItemActionRow> rows);

// What a key press does to an open menu.
enum class PopupKeyResult : std::uint8_t
{
    NotUsed,
    Used,
    Choose, // Enter on the keyboard row: choose it
    Close,  // Escape
};
inline constexpr std::uint32_t kPopupKeyEscape = 0x1B;
inline constexpr std::uint32_t kPopupKeyEnter = 0x0D;
inline constexpr std::uint32_t kPopupKeyUp = 0x26;
inline constexpr std::uint32_t kPopupKeyDown = 0x28;
PopupKeyResult PopupMenuKey(PopupMenu& menu, std::uint32_t virtualKey);

} // namespace native
