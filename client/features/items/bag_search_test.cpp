/*
 * Checks the search from both ends: first the matching and trimming alone, then one
 * InventorySearch object carried through typing, refreshing and clearing. In the second test each
 * step builds on the state the step before it left, so their order matters.
 */
#include "client/features/items/bag_search.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(BagSearch, KeywordsMarksAndNames)
{
    SearchItemFacts junkSword;
    // The word junk stands in the name while the junk flag stays off, so the query must find this
    // item by name alone.
    junkSword.name = u"rusty junk sword";
    SearchItemFacts marked;
    marked.name = u"potion";
    marked.junk = marked.isNew = marked.locked = marked.favorite = marked.skin = true;
    const struct
    {
        std::u16string query;
        // Held by reference, so junkSword and marked must outlive the table.
        const SearchItemFacts& item;
        bool matches;
    } cases[] = {
        {u"", junkSword, true},          {u"junk", marked, true},      {u"junk", junkSword, true},
        {u"new", marked, true},          {u"new", junkSword, false},   {u"locked", marked, true},
        {u"favorite", marked, true},     {u"cosmetic", marked, true},  {u"weapon skin", marked, true},
        {u"skin", junkSword, false},     {u"sword", junkSword, true},  {u"axe", junkSword, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, InventorySearch::matches(c.query, c.item)) << std::string(c.query.begin(), c.query.end());
    EXPECT_EQ(u"junk sword", NormalizeSearchText(u"  Junk SWORD "));
    EXPECT_EQ(u"", NormalizeSearchText(u"   "));
}

TEST(BagSearch, TypingRefreshAndHiddenCells)
{
    InventorySearch search;
    for (char16_t c : std::u16string(u"  Swo"))
        search.typeCharacter(c);
    search.typeCharacter(7); // a control character adds nothing
    EXPECT_EQ(u"  Swo", search.query());
    // Five characters are there already, so 19 of the 30 fit below the limit of 24 and the other
    // 11 are dropped; 19 backspaces then restore the text.
    for (int i = 0; i < 30; ++i)
        search.typeCharacter(u'x');
    EXPECT_EQ(InventorySearch::kMaximumLength, search.query().size());
    for (int i = 0; i < 19; ++i)
        search.typeCharacter(8);
    EXPECT_EQ(u"  Swo", search.query());

    AuthoritativeInventory inventory;
    inventory.revision = 4;
    inventory.at(1, 0) = {45, 1, 0, 0, {}, {}, 0, 0, 0, true};
    inventory.at(1, 1) = {25, 1, 3, 0, {}, {}, 0, 0, 0, true};
    InventoryMarks marks;
    // Type 45 and id 1 make the key 45 * 256 + 1 = 11521; the other item, of type 25, gets the
    // name without "swo".
    const auto names = [](std::uint16_t key) { return key == (45 << 8 | 1) ? u"Short Sword" : u"Potion"; };
    ASSERT_TRUE(search.needsRefresh(inventory, marks));
    search.refresh(inventory, marks, names);
    EXPECT_FALSE(search.needsRefresh(inventory, marks));
    EXPECT_FALSE(search.hidden(1, 0));
    EXPECT_TRUE(search.hidden(1, 1));
    EXPECT_FALSE(search.hidden(1, 2)) << "an empty cell is never hidden";
    // A new mark or another revision asks for the flags again.
    marks.isNew[25] = true;
    // Index 25 is group 1, slot 1, at 24 slots a group.
    EXPECT_TRUE(search.needsRefresh(inventory, marks));
    search.refresh(inventory, marks, names);
    ++inventory.revision;
    EXPECT_TRUE(search.needsRefresh(inventory, marks));
    // The option switched off empties the query, and nothing stays hidden once worked out again.
    search.refresh(inventory, marks, names);
    search.clear();
    EXPECT_TRUE(search.query().empty());
    ASSERT_TRUE(search.needsRefresh(inventory, marks));
    search.refresh(inventory, marks, names);
    EXPECT_FALSE(search.hidden(1, 1));
}

} // namespace
} // namespace native
