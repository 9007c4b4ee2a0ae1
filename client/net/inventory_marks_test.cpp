/*
 * Checks how marks travel with their items, how hovering ends an item's newness, and which server
 * replies the readers accept. The follow test is one long sequence: its steps edit the same key
 * array and call follow again, so a step depends on the marks the earlier ones left. The other
 * tests build their own small state or frames.
 */
#include "client/net/inventory_marks.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Flattens an address in rows of 24 slots: group 2, slot 5 is index 53.
constexpr std::size_t MarkSlot(std::size_t group, std::size_t slot) { return group * 24 + slot; }

ItemKey Key(std::uint8_t type, std::uint8_t id, std::uint8_t count)
{
    return ItemKey{1, type, id, count, 100, {}};
}

// Marks that have started tracking with two items in bag 1.
InventoryMarks Tracked(ItemKeys& keys)
{
    keys[MarkSlot(1, 0)] = Key(25, 1, 5);
    keys[MarkSlot(1, 1)] = Key(16, 2, 1);
    InventoryMarks marks;
    // This first call starts the tracking; the marks are then set by hand for the keys it has just
    // taken in.
    marks.follow(keys, std::nullopt, true);
    marks.favorite[MarkSlot(1, 0)] = true;
    marks.locked[MarkSlot(1, 1)] = true;
    return marks;
}

TEST(InventoryMarks, MarksFollowSwapsMovesAndMerges)
{
    ItemKeys keys{};
    InventoryMarks marks = Tracked(keys);
    EXPECT_FALSE(marks.isNew[MarkSlot(1, 0)]) << "the first look makes nothing new";

    // A swap named by the move reply exchanges the marks.
    std::swap(keys[MarkSlot(1, 0)], keys[MarkSlot(1, 1)]);
    marks.follow(keys, std::array<std::uint8_t, 4>{1, 0, 1, 1}, false);
    EXPECT_TRUE(marks.favorite[MarkSlot(1, 1)]);
    EXPECT_TRUE(marks.locked[MarkSlot(1, 0)]);

    // A move the reply does not name is found by the item's whole key.
    keys[MarkSlot(2, 5)] = keys[MarkSlot(1, 1)];
    keys[MarkSlot(1, 1)] = {};
    marks.follow(keys, std::nullopt, false);
    EXPECT_TRUE(marks.favorite[MarkSlot(2, 5)]);
    EXPECT_FALSE(marks.favorite[MarkSlot(1, 1)]);
    EXPECT_FALSE(marks.isNew[MarkSlot(2, 5)]);

    // A stack that grows is new; a new item from nowhere is new.
    keys[MarkSlot(2, 5)].count = 9;
    keys[MarkSlot(3, 0)] = Key(30, 4, 1);
    // The stack in 2/5 grows from 5 to 9 in place: its key changes, but type and id do not, so the
    // favorite mark stays.
    marks.follow(keys, std::nullopt, false);
    EXPECT_TRUE(marks.isNew[MarkSlot(2, 5)]);
    EXPECT_TRUE(marks.favorite[MarkSlot(2, 5)]);
    EXPECT_TRUE(marks.isNew[MarkSlot(3, 0)]);

    // A merge into the marked stack keeps its marks and its newness.
    keys[MarkSlot(3, 1)] = Key(25, 1, 1);
    // The single item gets a follow of its own first, so the merge below starts from a slot the
    // marks already know; 9 plus 1 then gives the 10.
    marks.follow(keys, std::nullopt, false);
    keys[MarkSlot(3, 1)] = {};
    keys[MarkSlot(2, 5)].count = 10;
    marks.follow(keys, std::array<std::uint8_t, 4>{3, 1, 2, 5}, false);
    EXPECT_TRUE(marks.favorite[MarkSlot(2, 5)]);
    EXPECT_TRUE(marks.isNew[MarkSlot(2, 5)]);
    EXPECT_FALSE(marks.isNew[MarkSlot(3, 1)]);

    // A complete inventory drops the marks of changed slots and makes nothing new.
    keys[MarkSlot(2, 5)] = Key(1, 1, 1);
    marks.follow(keys, std::nullopt, true);
    EXPECT_FALSE(marks.favorite[MarkSlot(2, 5)]);
    EXPECT_FALSE(marks.isNew[MarkSlot(2, 5)]);
}

TEST(InventoryMarks, HoverClearsNewAfterASecondAndAHalf)
{
    InventoryMarks marks;
    const InventoryAddress address = MakeInventoryAddress(1, 4);
    marks.isNew[MarkSlot(1, 4)] = true;
    marks.trackHover(address, 0.0f);
    marks.trackHover(address, 1.0f);
    EXPECT_TRUE(marks.isNew[MarkSlot(1, 4)]);
    marks.trackHover(std::nullopt, 1.0f); // leaving starts the count again
    // The first call on a newly hovered slot starts the count at zero whatever its seconds, so the
    // total goes 0, 1.0 and then 1.6 with the last call, which passes 1.5.
    marks.trackHover(address, 1.0f);
    marks.trackHover(address, 1.0f);
    EXPECT_TRUE(marks.isNew[MarkSlot(1, 4)]);
    marks.trackHover(address, 0.6f);
    EXPECT_FALSE(marks.isNew[MarkSlot(1, 4)]);
}

TEST(InventoryMarks, RepliesTheirFormsAndTexts)
{
    // The last byte must be 0 or 1, and in the next frame group 6 is past the last group.
    EXPECT_FALSE(ParseLockResult({0xFE08, {0, 1, 2, 2}}));
    EXPECT_FALSE(ParseLockResult({0xFE08, {0, 6, 2, 1}}));
    const auto lock = ParseLockResult({0xFE08, {0, 1, 2, 1}});
    ASSERT_TRUE(lock);
    EXPECT_EQ(LockResultText(*lock), "Item locked.");
    EXPECT_EQ(LockResultText({1, 0, false}), "That item cannot be locked.");
    // The count is 16 bits, low byte first: it promises two addresses and one follows.
    EXPECT_FALSE(ParseLockList({0xFE09, {2, 0, 1, 1}}));
    EXPECT_EQ(ParseLockList({0xFE09, {1, 0, 7, 7}})->size(), 0u); // an invalid address is skipped
    EXPECT_FALSE(ParseMarkList({0xFE0E, {1, 0, 1, 2, 4}}));
    EXPECT_FALSE(ParseMarkList({0xFE0E, {0}}));
    EXPECT_EQ(ParseMarkList({0xFE0E, {0, 0}})->size(), 0u);
    EXPECT_EQ(OrganizeResultText({0, 1, 2, 3}), "Inventory organized: 1 stacks merged, 2 items moved, 3 gaps closed.");
    EXPECT_EQ(OrganizeResultText({7, 0, 0, 0}), "The inventory could not be organized (7).");
    EXPECT_FALSE(ParseOrganizeResult({0xFE10, std::vector<std::uint8_t>(6)}));
    // The gold bytes 0x10 0x27 0 0 are 0x2710, low byte first, which is 10000.
    const auto status = ParseStatusReply({0xFE12, {0, 3, 0, 0x10, 0x27, 0, 0}});
    ASSERT_TRUE(status);
    EXPECT_EQ(SellJunkResultText(status->kind, status->first, status->second), "Sold 3 junk item(s) for 10000 gold.");
    EXPECT_EQ(SellJunkResultText(4, 0, 0), "No junk to sell: locked, favorite and worthless items stay.");
    EXPECT_EQ(SellJunkPromptText(2, 50), "Sell 2 junk item(s) for 50 gold?");

    EXPECT_EQ(MarkClickAction(true, false, false, true), 3);
    EXPECT_EQ(MarkClickAction(true, false, true, false), 0);
    EXPECT_EQ(MarkClickAction(false, true, true, true), 2);
    EXPECT_EQ(MarkClickAction(false, false, true, false), 1);
    EXPECT_EQ(MarkClickAction(false, false, false, true), 0);
}

} // namespace
} // namespace native
