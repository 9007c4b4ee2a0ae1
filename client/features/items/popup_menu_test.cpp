/*
 * Checks the item action rows and the popup menu that shows them, without any drawing or server.
 * The first half fills an ItemActionFacts, passes it to BuildItemActionList and looks at which
 * labels, enabled flags and reasons come out. The second half puts rows into a PopupMenu, either
 * through FillItemActionEntries or OpenPopupMenu, then checks layout, hit testing and key handling
 * against exact pixel and index values. The facts or the menu are often changed in the middle of a
 * test, so later expectations depend on the steps before them.
 */
#include "client/features/items/popup_menu.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace native
{
namespace
{

// Copies the labels in row order, so a test can search plain strings and the result outlives the
// temporary list it was built from.
std::vector<std::u16string> Labels(const std::vector<ItemActionRow>& rows)
{
    std::vector<std::u16string> labels;
    for (const ItemActionRow& row : rows)
        labels.push_back(row.label);
    return labels;
}

// Returns a pointer into the given vector, or null when no row has the label. The pointer dies
// when the vector is reassigned, which is why the tests call Find again after each rebuild instead
// of keeping the result.
const ItemActionRow* Find(const std::vector<ItemActionRow>& rows, std::u16string_view label)
{
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const ItemActionRow& r) { return r.label == label; });
    return found == rows.end() ? nullptr : &*found;
}

TEST(ItemActionTable, SkinsShowTheirOwnRows)
{
    ItemActionFacts worn;
    // A worn skin is also marked equippable, so the missing plain "Equip" row below shows that
    // isSkin decides the wording and not the equippable flag.
    worn.isSkin = worn.equipped = worn.equippable = true;
    const auto wornRows = Labels(BuildItemActionList(worn));
    EXPECT_NE(std::find(wornRows.begin(), wornRows.end(), u"Unequip Skin"), wornRows.end());
    EXPECT_NE(std::find(wornRows.begin(), wornRows.end(), u"Preview Skin"), wornRows.end());
    EXPECT_EQ(std::find(wornRows.begin(), wornRows.end(), u"Equip Skin"), wornRows.end());
    EXPECT_EQ(std::find(wornRows.begin(), wornRows.end(), u"Equip"), wornRows.end());

    ItemActionFacts bag;
    // The same item unworn, with a preview running: the equip row returns in its skin form and the
    // preview row turns into "End Preview".
    bag.isSkin = bag.equippable = bag.skinPreviewActive = true;
    const auto bagRows = Labels(BuildItemActionList(bag));
    EXPECT_NE(std::find(bagRows.begin(), bagRows.end(), u"Equip Skin"), bagRows.end());
    EXPECT_NE(std::find(bagRows.begin(), bagRows.end(), u"End Preview"), bagRows.end());
}

TEST(ItemActionTable, DisabledReasonsTakeTheFirstThatApplies)
{
    ItemActionFacts f;
    f.servicesEnabled = f.enhanceable = f.linkable = f.recreatable = true;
    // Two reasons against enhancing hold at once. The lock must win, and the maximum may show up
    // only after the lock is cleared further down.
    f.locked = f.enhanceAtMaximum = true;
    f.locksKnown = f.marksKnown = true;
    auto rows = BuildItemActionList(f);
    // Find gives null for a missing row, so this has to be fatal before the next lines dereference
    // it.
    ASSERT_NE(Find(rows, u"Enhance"), nullptr);
    EXPECT_FALSE(Find(rows, u"Enhance")->enabled);
    EXPECT_EQ(Find(rows, u"Enhance")->reason, u"Item is locked");
    EXPECT_EQ(Find(rows, u"Unlock")->reason, u"");
    // The lock that blocks enhancing must not block its own removal, so "Unlock" stays enabled
    // with an empty reason.
    EXPECT_TRUE(Find(rows, u"Unlock")->enabled);

    f.locked = false;
    rows = BuildItemActionList(f);
    EXPECT_EQ(Find(rows, u"Enhance")->reason, u"Already at maximum enhancement");
    EXPECT_EQ(Find(rows, u"Link Tessera")->reason, u"No empty Tessera slots");
    // Clearing one obstacle uncovers the next: with a free socket the reason moves from the
    // missing slot to the missing Tessera.
    f.hasFreeSocket = true;
    rows = BuildItemActionList(f);
    EXPECT_EQ(Find(rows, u"Link Tessera")->reason, u"No compatible Tessera");
    EXPECT_EQ(Find(rows, u"Reroll Until...")->reason, u"No Recreation Rune");
    f.enhanceAtMaximum = false;
    f.hasEnhanceMaterial = true;
    rows = BuildItemActionList(f);
    EXPECT_TRUE(Find(rows, u"Enhance")->enabled);
    // Having the material enables the single "Enhance" row, but "Enhance to..." has a further
    // condition that these facts still leave unmet.
    EXPECT_EQ(Find(rows, u"Enhance to...")->reason, u"Insufficient materials");

    // Default facts leave locksKnown and marksKnown unset, so the lock and favourite rows stay in
    // the list but are disabled with a reason.
    ItemActionFacts oldServer;
    rows = BuildItemActionList(oldServer);
    ASSERT_NE(Find(rows, u"Lock"), nullptr);
    EXPECT_FALSE(Find(rows, u"Lock")->enabled);
    EXPECT_EQ(Find(rows, u"Lock")->reason, u"Needs the updated server");
    EXPECT_EQ(Find(rows, u"Favorite")->reason, u"Needs the updated server");
}

TEST(ItemActionTable, EveryRowKeepsItsActionAndGroup)
{
    const auto& table = ItemActionTable();
    // A fatal check, because the fixed indexes 24 and 25 below would read past the end of a
    // shorter table.
    ASSERT_EQ(table.size(), 27u);
    EXPECT_EQ(table[24].label, u"Ask the Spirit Fox");
    EXPECT_EQ(table[24].action, kItemActionAskSpiritFox);
    EXPECT_EQ(table[25].action, kItemActionListOnMarket);
    EXPECT_EQ(ItemActionGroupName(0), u"Actions");
    EXPECT_EQ(ItemActionGroupName(5), u"Social");
    // A group number outside the named ones falls back to the name of group 0.
    EXPECT_EQ(ItemActionGroupName(9), u"Actions");
}

TEST(PopupMenu, ItemEntriesPutHeadersBetweenGroupsOnly)
{
    ItemActionFacts bagItem;
    bagItem.hasDefinition = true;
    PopupMenu menu;
    FillItemActionEntries(menu, BuildItemActionList(bagItem));
    // The first visible row is of group 2: no header before it.
    ASSERT_FALSE(menu.entries.empty());
    EXPECT_FALSE(menu.entries.front().header);
    EXPECT_EQ(menu.entries.front().label, u"Lock");
    std::vector<std::u16string> headers;
    for (const PopupMenuEntry& e : menu.entries)
        if (e.header)
            headers.push_back(e.label);
    // Just the later groups get a header, in the order they appear; the leading group with "Lock"
    // has none.
    EXPECT_EQ(headers, (std::vector<std::u16string>{u"Information", u"Social"}));
    // Each entry's value indexes the action rows.
    for (const PopupMenuEntry& e : menu.entries)
    {
        if (!e.header)
        {
            // Headers shift the entry positions away from the row positions, so an entry must be
            // mapped back to its action through value and not through its own index.
            EXPECT_EQ(menu.actionRows[static_cast<std::size_t>(e.value)].label, e.label);
        }
    }

    menu.keyboardRow = 2; // a header after the rebuild is dropped
    ASSERT_TRUE(menu.entries[2].header);
    FillItemActionEntries(menu, BuildItemActionList(bagItem));
    EXPECT_EQ(menu.keyboardRow, -1);
}

TEST(PopupMenu, KeptOnScreen)
{
    PopupMenu menu;
    std::vector<PopupMenuEntry> rows;
    // One header and two note rows give the positions used below: the header spans 32 to 49, the
    // rows start at 50 and 72, and the last one ends before 94.
    AddPopupHeader(rows, u"H");
    AddPopupNoteRow(rows, u"a");
    AddPopupNoteRow(rows, u"b");
    OpenPopupMenu(menu, {-5, 20000}, u"T", rows);
    // Opening the menu takes the entries out of the caller's vector, so rows cannot be used again
    // without refilling it.
    EXPECT_TRUE(rows.empty());
    // 38 for the frame and title, 18 for the header and 22 for each of the two rows make 100.
    EXPECT_EQ(PopupMenuHeight(menu.entries), 38 + 18 + 44);
    const PopupMenuView view = BuildPopupMenuView(menu, u"", 1280, 720, -1, -1);
    EXPECT_EQ(view.x, 0);
    // The anchor at 20000 is pulled up until the 100 pixel menu ends at the bottom edge, at 620;
    // the -5 is raised to 0.
    EXPECT_EQ(view.y, 720 - 100);
    EXPECT_EQ(BuildPopupMenuView(menu, u"", 200, 720, -1, -1).x, 0);
    // Rows under the cursor: headers never, the margins never.
    EXPECT_FALSE(PopupMenuRowAt(menu.entries, 10, 32).has_value());
    EXPECT_EQ(PopupMenuRowAt(menu.entries, 10, 50), std::optional<std::size_t>(1));
    EXPECT_EQ(PopupMenuRowAt(menu.entries, 235, 72), std::optional<std::size_t>(2));
    // The right margin begins at 236, one pixel after the last x that still hits a row.
    EXPECT_FALSE(PopupMenuRowAt(menu.entries, 236, 72).has_value());
    EXPECT_FALSE(PopupMenuRowAt(menu.entries, 10, 94).has_value());
    // An item menu shows its item's title; a list menu its own.
    menu.title.clear();
    EXPECT_EQ(BuildPopupMenuView(menu, u"Sword +3", 1280, 720, -1, -1).title, u"Sword +3");
}

TEST(PopupMenu, KeysWalkRowsAndSkipHeaders)
{
    PopupMenu menu;
    std::vector<PopupMenuEntry> rows;
    AddPopupHeader(rows, u"H");
    rows.push_back(MakePopupMenuEntry(u"Travel", 0, 0));
    // The second argument is a refusal code: 7 disables the row and supplies its note, while 0
    // leaves "Travel" usable. The third is the value handed back on choosing.
    rows.push_back(MakePopupMenuEntry(u"Fly There", 7, 1));
    OpenPopupMenu(menu, {0, 0}, u"T", rows);
    EXPECT_EQ(menu.entries[2].note, u"Travel is not allowed on this map");
    EXPECT_FALSE(PopupRowChoosable(menu.entries[2]));
    // No row is selected after opening, so Enter is left for others to handle.
    EXPECT_EQ(PopupMenuKey(menu, kPopupKeyEnter), PopupKeyResult::NotUsed);
    EXPECT_EQ(PopupMenuKey(menu, kPopupKeyDown), PopupKeyResult::Used);
    EXPECT_EQ(menu.keyboardRow, 1);
    // This press reaches row 2 although it is disabled; the keyboard skips headers, not refused
    // rows.
    PopupMenuKey(menu, kPopupKeyDown);
    PopupMenuKey(menu, kPopupKeyDown); // wraps past the header
    EXPECT_EQ(menu.keyboardRow, 1);
    menu.keyboardRow = -1;
    // With nothing selected, Up starts from the end and lands on the last row.
    PopupMenuKey(menu, kPopupKeyUp);
    EXPECT_EQ(menu.keyboardRow, 2);
    // Enter answers Choose even on the refused row, so the key result alone does not mean the row
    // may be used; PopupRowChoosable answers that.
    EXPECT_EQ(PopupMenuKey(menu, kPopupKeyEnter), PopupKeyResult::Choose);
    EXPECT_EQ(PopupMenuKey(menu, 'A'), PopupKeyResult::NotUsed);
    EXPECT_EQ(PopupMenuKey(menu, kPopupKeyEscape), PopupKeyResult::Close);
    EXPECT_FALSE(menu.open);

    // Only headers: every key press ends on a header index and Enter chooses nothing.
    PopupMenu headers;
    std::vector<PopupMenuEntry> only;
    AddPopupHeader(only, u"A");
    AddPopupHeader(only, u"B");
    OpenPopupMenu(headers, {0, 0}, u"T", only);
    PopupMenuKey(headers, kPopupKeyDown);
    EXPECT_GE(headers.keyboardRow, 0);
    // The index must stay inside the entries even when there is no proper row to stop on, since
    // callers use it as a subscript.
    EXPECT_TRUE(headers.entries[static_cast<std::size_t>(headers.keyboardRow)].header);
    EXPECT_FALSE(PopupRowChoosable(headers.entries[static_cast<std::size_t>(headers.keyboardRow)]));
}

} // namespace
} // namespace native
