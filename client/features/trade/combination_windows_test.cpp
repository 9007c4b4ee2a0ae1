#include "client/features/trade/combination_windows.h"
#include "client/features/trade/npc_window_test_host.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Remake slot squares and creation slot squares, relative to the window.
constexpr std::array<std::array<std::int32_t, 2>, 4> kRemakeSlotAt{{{287, 121}, {357, 121}, {426, 121}, {357, 281}}};
constexpr std::array<std::array<std::int32_t, 2>, 3> kCreationSlotAt{{{360, 74}, {360, 165}, {360, 283}}};

std::vector<std::uint8_t> ProducedItemReply(std::uint8_t code, std::uint8_t bag, std::uint8_t cell, std::uint8_t type,
                                            std::uint8_t typeId, const std::string& craft)
{
    std::vector<std::uint8_t> p(35, 0);
    p[0] = code;
    p[1] = bag;
    p[2] = cell;
    p[3] = type;
    p[4] = typeId;
    p[5] = 0x2C;
    p[6] = 0x01;
    p[13] = 1;
    std::copy(craft.begin(), craft.end(), p.begin() + 14);
    return p;
}

class CombinationTest : public testing::Test
{
  protected:
    CombinationTest() : windows(host)
    {
        host.sheet = true;
        host.sheetAt = {556, 150};
        host.defineItem(12, 1);      // a weapon kind: enchantable
        host.defineItem(12, 2);      // the same type, another id
        host.defineItem(25, 1);      // a potion: not enchantable
        host.defineItem(120, 1, 62); // a creation item
        host.defineItem(121, 1, 95); // a vial
        for (std::uint8_t cell = 0; cell < 4; ++cell)
            host.setCell(1, cell, 12, 1, 1);
        host.setCell(1, 4, 12, 2, 1);
        host.setCell(1, 5, 25, 1, 1);
        host.setCell(2, 0, 120, 1, 3);
        host.setCell(2, 1, 120, 1, 1);
        host.setCell(2, 2, 121, 1, 1);
        frame.npcSelected = true;
        frame.npcId = 0x01020304;
    }

    void open(std::int32_t kind)
    {
        frame.kind = kind;
        windows.open(kind, frame);
    }
    std::array<std::int32_t, 2> at(std::int32_t kind, std::int32_t rx, std::int32_t ry) const
    {
        const CombinationWindowState& s = windows.state(kind);
        return {s.x + rx, s.y + ry};
    }
    CombinationClick clickAt(std::int32_t kind, std::int32_t rx, std::int32_t ry)
    {
        const auto [x, y] = at(kind, rx, ry);
        windows.press(kind, frame, x, y);
        bool consumed = false;
        return windows.click(kind, frame, x, y, consumed);
    }
    // Carries a bag cell onto a slot square and lets it go there.
    void dropOn(std::int32_t kind, std::uint8_t bag, std::uint8_t cell, std::array<std::int32_t, 2> square)
    {
        host.carried = MakeInventoryAddress(bag, cell);
        const auto [x, y] = at(kind, square[0] + 10, square[1] + 10);
        bool consumed = false;
        windows.click(kind, frame, x, y, consumed);
    }
    const std::array<WindowSlot, 3>& inputs(std::int32_t kind) const { return windows.state(kind).inputs; }

    NpcWindowTestHost host;
    CombinationWindows windows;
    NpcWindowFrame frame;
};

TEST_F(CombinationTest, RemakeDropsFollowTheReferenceItemAndHoldTheirCells)
{
    open(kNpcWindowRemake);
    EXPECT_EQ(windows.state(kNpcWindowRemake).x, 51); // left of the sheet: 556 - 505
    dropOn(kNpcWindowRemake, 1, 0, kRemakeSlotAt[0]);
    EXPECT_TRUE(inputs(kNpcWindowRemake)[0].used);
    EXPECT_TRUE(host.isBusy(1, 0));
    EXPECT_FALSE(host.carried);
    // The reference is the first used input, the target included: another id is refused.
    dropOn(kNpcWindowRemake, 1, 4, kRemakeSlotAt[0]);
    EXPECT_EQ(inputs(kNpcWindowRemake)[0].cell, 0);
    dropOn(kNpcWindowRemake, 1, 5, kRemakeSlotAt[1]); // not enchantable
    EXPECT_FALSE(inputs(kNpcWindowRemake)[1].used);
    // An accepted item replaces the old one; a cell already laid in moves.
    dropOn(kNpcWindowRemake, 1, 1, kRemakeSlotAt[0]);
    EXPECT_EQ(inputs(kNpcWindowRemake)[0].cell, 1);
    EXPECT_FALSE(host.isBusy(1, 0));
    dropOn(kNpcWindowRemake, 1, 1, kRemakeSlotAt[2]);
    EXPECT_FALSE(inputs(kNpcWindowRemake)[0].used);
    EXPECT_EQ(inputs(kNpcWindowRemake)[2].cell, 1);
    EXPECT_TRUE(host.isBusy(1, 1));

    // A press on a slot released in its own zone keeps the item; anywhere else takes it out.
    const auto [sx, sy] = at(kNpcWindowRemake, kRemakeSlotAt[2][0] + 2, kRemakeSlotAt[2][1] + 2);
    bool consumed = false;
    windows.press(kNpcWindowRemake, frame, sx, sy);
    windows.click(kNpcWindowRemake, frame, sx + 30, sy + 30, consumed);
    EXPECT_TRUE(inputs(kNpcWindowRemake)[2].used);
    windows.press(kNpcWindowRemake, frame, sx, sy);
    windows.click(kNpcWindowRemake, frame, sx + 100, sy, consumed);
    EXPECT_FALSE(inputs(kNpcWindowRemake)[2].used);
    EXPECT_FALSE(host.isBusy(1, 1));
}

TEST_F(CombinationTest, RandomSendsOnlyThreeMatchingItemsAndAlwaysEmptiesTheInputs)
{
    open(kNpcWindowRemake);
    // Right clicks fill the inputs in order; a second right click takes an item back.
    windows.placeItem(kNpcWindowRemake, 1, 0);
    windows.placeItem(kNpcWindowRemake, 1, 4); // another id than the reference
    windows.placeItem(kNpcWindowRemake, 1, 1);
    windows.placeItem(kNpcWindowRemake, 1, 2);
    EXPECT_EQ(inputs(kNpcWindowRemake)[2].cell, 2);
    windows.placeItem(kNpcWindowRemake, 1, 1);
    EXPECT_FALSE(inputs(kNpcWindowRemake)[1].used);
    // "Random" is disabled until all three are used: the press is taken but names nothing.
    const auto [rx, ry] = at(kNpcWindowRemake, 350, 385);
    EXPECT_TRUE(windows.press(kNpcWindowRemake, frame, rx, ry));
    EXPECT_EQ(frame.pressedPart, kNpcPressedNothing);
    windows.placeItem(kNpcWindowRemake, 1, 3);
    EXPECT_EQ(clickAt(kNpcWindowRemake, 350, 385), CombinationClick::None);
    const std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, kOpcodeRemake);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1, 1, 1, 0, 3, 2, 4, 3, 2, 1}));
    for (const WindowSlot& slot : inputs(kNpcWindowRemake))
        EXPECT_FALSE(slot.used);
    EXPECT_FALSE(host.isBusy(1, 0));

    // Items that no longer match (the bag changed under the window) send nothing.
    windows.placeItem(kNpcWindowRemake, 1, 0);
    windows.placeItem(kNpcWindowRemake, 1, 1);
    windows.placeItem(kNpcWindowRemake, 1, 2);
    host.setCell(1, 2, 12, 2, 1);
    clickAt(kNpcWindowRemake, 350, 385);
    EXPECT_TRUE(host.sent().empty());
    EXPECT_FALSE(inputs(kNpcWindowRemake)[0].used);
}

TEST_F(CombinationTest, ProducedItemIsStoredShownAndGlows)
{
    open(kNpcWindowRemake);
    const std::uint64_t revision = host.state().inventory.revision;
    EXPECT_TRUE(windows.applyReply({kOpcodeRemake, ProducedItemReply(0, 3, 7, 12, 1, "A+5")}));
    const InventoryItem& stored = host.state().inventory.at(3, 7);
    EXPECT_TRUE(stored.occupied);
    EXPECT_EQ(stored.durability, 300);
    EXPECT_EQ(CraftCodeText(stored), "A+5");
    EXPECT_GT(host.state().inventory.revision, revision);
    EXPECT_EQ(host.sounds, std::vector<std::int32_t>{14});

    // The tick count near its wrap: the signed difference keeps the glow running.
    const std::uint32_t start = 0xFFFFFF00u;
    windows.update(kNpcWindowRemake, kNpcWindowRemake, start);
    const CombinationWindowState& s = windows.state(kNpcWindowRemake);
    EXPECT_TRUE(s.result.used);
    EXPECT_FALSE(host.isBusy(3, 7)); // the remake's result is never held
    EXPECT_EQ(s.glowAlpha, 0);
    windows.update(kNpcWindowRemake, kNpcWindowRemake, start + 300);
    EXPECT_EQ(s.glowAlpha, 150);
    windows.update(kNpcWindowRemake, kNpcWindowRemake, start + 400);
    EXPECT_EQ(s.glowAlpha, 50);
    frame.titleSprite = 9;
    frame.npcName = u"Smith";
    const CombinationWindowView v = windows.view(kNpcWindowRemake, frame, true, 0, 0);
    EXPECT_TRUE(v.flareShown);
    EXPECT_EQ(v.flareX, s.x + 325);
    EXPECT_EQ(v.flareAlpha, 50);
    ASSERT_EQ(v.placedItems.size(), 1u);
    EXPECT_EQ(v.placedItems[0].x, s.x + 360);
    EXPECT_EQ(v.titleSprite, 9);
    EXPECT_EQ(v.randomState, 3);
    ASSERT_FALSE(v.texts.empty());
    EXPECT_EQ(v.texts[0].text, u"Smith");
    EXPECT_EQ(v.texts[0].x, s.x + 65 + (155 - 30) / 2);
    windows.update(kNpcWindowRemake, kNpcWindowRemake, start + 500);
    EXPECT_FALSE(s.glowOn);
    EXPECT_EQ(s.glowAlpha, 0);
    EXPECT_FALSE(windows.view(kNpcWindowRemake, frame, false, 0, 0).open);
}

TEST_F(CombinationTest, RefusalCodesSpeakOnlyWhereTheyAreKnown)
{
    struct Case
    {
        std::uint16_t opcode;
        std::vector<std::uint8_t> payload;
        std::vector<std::pair<std::int32_t, std::u16string>> chat;
        std::vector<std::int32_t> sounds;
    };
    const std::vector<Case> cases{
        {kOpcodeRemake, {2}, {{18, u"5511"}}, {15}},
        {kOpcodeRemake, {3}, {{18, u"5513"}}, {15}},
        {kOpcodeRemake, {4}, {}, {}},
        {kOpcodeCreation, {2}, {{31, u"2030"}}, {}},
        {kOpcodeCreation, {}, {}, {}},
        {kOpcodeRemake, std::vector<std::uint8_t>(34, 0), {}, {}}, // a success too short
    };
    for (const Case& c : cases)
    {
        NpcWindowTestHost h;
        CombinationWindows w(h);
        EXPECT_TRUE(w.applyReply({c.opcode, c.payload}));
        EXPECT_EQ(h.chat, c.chat);
        EXPECT_EQ(h.sounds, c.sounds);
        EXPECT_FALSE(w.pendingResultSet());
    }
    EXPECT_FALSE(windows.applyReply({0x0702, {0}}));
}

TEST_F(CombinationTest, CreationTakesACreationItemFirstAndThenAVial)
{
    open(kNpcWindowCreation);
    dropOn(kNpcWindowCreation, 2, 2, kCreationSlotAt[1]); // a vial before the creation item
    dropOn(kNpcWindowCreation, 2, 1, kCreationSlotAt[0]); // a creation item of one
    EXPECT_EQ(host.chat, (std::vector<std::pair<std::int32_t, std::u16string>>{{31, u"494"}, {31, u"494"}}));
    windows.placeItem(kNpcWindowCreation, 1, 5); // another class: nothing, and no message
    EXPECT_EQ(host.chat.size(), 2u);
    windows.placeItem(kNpcWindowCreation, 2, 0);
    windows.placeItem(kNpcWindowCreation, 2, 2);
    EXPECT_TRUE(inputs(kNpcWindowCreation)[0].used && inputs(kNpcWindowCreation)[1].used);
    EXPECT_TRUE(host.isBusy(2, 0) && host.isBusy(2, 2));
    const CombinationWindowView before = windows.view(kNpcWindowCreation, frame, true, 0, 0);
    ASSERT_EQ(before.placedItems.size(), 2u);
    EXPECT_EQ(before.placedItems[0].item.count, 2);
    clickAt(kNpcWindowCreation, 355, 395);
    const std::vector<WorldPacket> sent = host.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{2, 0, 2, 2, 4, 3, 2, 1}));
    EXPECT_FALSE(host.isBusy(2, 0));

    // The result is held every frame until its slot is emptied; the empty vial slot shows red.
    windows.applyReply({kOpcodeCreation, ProducedItemReply(0, 2, 9, 12, 1, "")});
    windows.update(kNpcWindowCreation, kNpcWindowCreation, 0);
    EXPECT_TRUE(host.isBusy(2, 9));
    const CombinationWindowView after = windows.view(kNpcWindowCreation, frame, true, 0, 0);
    ASSERT_EQ(after.placedItems.size(), 2u);
    EXPECT_EQ(after.placedItems[0].tint, 0xFFFF0000u);
    EXPECT_EQ(after.placedItems[1].y, windows.state(kNpcWindowCreation).y + 283);
    // Another NPC window taking the kind resets this one.
    windows.update(kNpcWindowCreation, kNpcWindowRemake, 0);
    EXPECT_FALSE(windows.state(kNpcWindowCreation).open);
    EXPECT_FALSE(host.isBusy(2, 9));
    EXPECT_FALSE(windows.pendingResultSet());
}

TEST_F(CombinationTest, SlotsEmptyWhenTheirItemLeavesTheBag)
{
    open(kNpcWindowRemake);
    windows.placeItem(kNpcWindowRemake, 1, 0);
    windows.placeItem(kNpcWindowRemake, 1, 1);
    // A move names cell 1/1: that slot is emptied and the check waits for the next frame.
    host.state().inventory.lastMove = {1, 1, 4, 0};
    ++host.state().inventory.revision;
    windows.update(kNpcWindowRemake, kNpcWindowRemake, 0);
    EXPECT_FALSE(inputs(kNpcWindowRemake)[1].used);
    EXPECT_TRUE(inputs(kNpcWindowRemake)[0].used);
    EXPECT_FALSE(host.isBusy(1, 1));
    // An item gone from its cell empties its slot in the validity pass.
    host.setCell(1, 0, 0, 0, 0);
    windows.update(kNpcWindowRemake, kNpcWindowRemake, 0);
    EXPECT_FALSE(inputs(kNpcWindowRemake)[0].used);
    EXPECT_FALSE(host.isBusy(1, 0));
}

TEST_F(CombinationTest, FrameButtonsActOnlyWhenReleasedOnThemAndDescriptionScrolls)
{
    host.wrappedLines = 14;
    open(kNpcWindowRemake);
    const auto [cx, cy] = at(kNpcWindowRemake, 470, 15);
    bool consumed = false;
    windows.press(kNpcWindowRemake, frame, cx, cy);
    EXPECT_EQ(frame.pressedPart, kNpcPressedClose);
    EXPECT_EQ(windows.click(kNpcWindowRemake, frame, cx - 100, cy, consumed), CombinationClick::None);
    EXPECT_EQ(clickAt(kNpcWindowRemake, 470, 15), CombinationClick::Close);
    open(kNpcWindowRemake);
    EXPECT_EQ(clickAt(kNpcWindowRemake, 100, 305), CombinationClick::Cancel);

    open(kNpcWindowRemake);
    const auto [dx, dy] = at(kNpcWindowRemake, 100, 100);
    windows.press(kNpcWindowRemake, frame, dx, dy);
    EXPECT_EQ(frame.pressedPart, kNpcPressedBody);
    for (int i = 0; i < 6; ++i)
        clickAt(kNpcWindowRemake, 230, 235); // the down arrow: at most 14 - 10 rows
    EXPECT_EQ(windows.state(kNpcWindowRemake).description.scroll, 4.0f);
    const CombinationWindowView v = windows.view(kNpcWindowRemake, frame, true, 0, 0);
    EXPECT_EQ(v.texts.size(), 10u);
    EXPECT_GT(v.scrollBar.thumbOffset, 0);
    // A release outside the window that started with nothing pressed is left to others.
    windows.click(kNpcWindowRemake, frame, -100, -100, consumed);
    EXPECT_FALSE(consumed);
}

} // namespace
} // namespace native
