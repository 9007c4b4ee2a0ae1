/*
 * Checks the planning half of the icon routines without a renderer: the tests call the Plan
 * functions directly and inspect the returned quads and texts. A shared fixture supplies made-up
 * texture slots, and each test alters its own copy to add item values or take artwork away. Two
 * filters split a drawing into its quad slots and its texts, so a test can compare either sequence
 * in drawing order. Checks that index into a drawing depend on that order, so reordering a
 * routine's steps breaks them even when the picture looks the same.
 */
#include "client/ui/modern/item_icon_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace native
{
namespace
{

// The slot numbers are arbitrary but distinct, so a slot found in a drawing identifies the texture
// it came from.
constexpr std::uint32_t kIconWhite = 9;
constexpr std::uint32_t kSwordSheet = 20;
constexpr std::uint32_t kPotionSheet = 21;
constexpr std::array<std::uint32_t, 4> kBadges{30, 31, 32, 33};

// Returned by value with an empty item table, so every key reads as zeros until a test adds an
// entry, and changes made in one test cannot reach another.
InterfaceIconTextures IconTestTextures()
{
    InterfaceIconTextures t;
    t.loaded = true;
    t.white = kIconWhite;
    t.textures = {{u"01.dds", kSwordSheet}, {u"icon_somo.dds", kPotionSheet}};
    for (std::size_t i = 0; i < 4; ++i)
        t.elementBadges[i] = kBadges[i];
    t.skillArtworkLoaded = true;
    t.skillPages = {40, 41, 42};
    t.tipBox = 43;
    t.menuPieces = {50, 51, 52};
    return t;
}

InventoryItem IconTestItem(std::uint8_t type, std::uint8_t typeId, std::uint8_t count = 0)
{
    InventoryItem item;
    item.type = type;
    item.typeId = typeId;
    item.count = count;
    item.occupied = true;
    return item;
}

// Drops the texts but keeps the quads' relative order, so comparing the result also checks which
// quad lies beneath which.
std::vector<std::uint32_t> QuadSlots(const IconDrawing& steps)
{
    std::vector<std::uint32_t> out;
    for (const IconDrawStep& s : steps)
        if (!s.isText)
            out.push_back(s.slot);
    return out;
}

std::vector<std::u16string> StepTexts(const IconDrawing& steps)
{
    std::vector<std::u16string> out;
    for (const IconDrawStep& s : steps)
        if (s.isText)
            out.push_back(s.text);
    return out;
}

// The frame reaches one pixel past the icon on each side: x 100 gives 99, and size 32 gives 34. At
// size 16 only the icon remains.
TEST(ItemIcon, AnUnknownKeyGetsTheFaintFrameAndASmallIconOnlyItsQuad)
{
    const InterfaceIconTextures t = IconTestTextures();
    const IconDrawing big = PlanItemIcon(t, IconTestItem(45, 3), 100, 50, 32, 0xFFFFFFFF, true);
    // ASSERT rather than EXPECT: the lines below index the steps, and a shorter drawing would be
    // read out of bounds.
    ASSERT_EQ((std::vector<std::uint32_t>{kIconWhite, kSwordSheet}), QuadSlots(big));
    EXPECT_EQ(99, big[0].x);
    EXPECT_EQ(49, big[0].y);
    EXPECT_EQ(34, big[0].width);
    EXPECT_NEAR(0xB2 / 255.0f, big[0].colour[3], 1e-6f);
    // Icon number 0 is the last cell of the first row of a four-column sheet.
    EXPECT_EQ((std::array<float, 4>{0.25f, 1.0f / 16, 0.75f, 0}), big[1].uv);
    EXPECT_TRUE(big[1].pointSampled);

    // The tint's top byte is its alpha, so 0x7F has to arrive as the quad's alpha of 127/255.
    const IconDrawing small = PlanItemIcon(t, IconTestItem(45, 3), 100, 50, 16, 0x7FFFFFFF, true);
    ASSERT_EQ(1u, small.size());
    EXPECT_EQ(16, small[0].width);
    EXPECT_NEAR(0x7F / 255.0f, small[0].colour[3], 1e-6f);

    InterfaceIconTextures none = t;
    none.loaded = false;
    EXPECT_TRUE(PlanItemIcon(none, IconTestItem(45, 3), 0, 0, 32, 0xFFFFFFFF, true).empty());
}

TEST(ItemIcon, NameColourFramesAndStackCounts)
{
    InterfaceIconTextures t = IconTestTextures();
    // The shift binds tighter than the or, so the key is (45 << 8) | 3. The values are icon number
    // 2, name colour 3, no element and no sockets.
    t.itemIcons[45 << 8 | 3] = {2, 3, 0, 0};
    const IconDrawing framed = PlanItemIcon(t, IconTestItem(45, 3), 10, 10, 32, 0xFFFFFFFF, true);
    // A coloured frame reaches two pixels out instead of one: 10 - 2 = 8, and 32 + 4 = 36.
    EXPECT_EQ(8, framed[0].x);
    EXPECT_EQ(36, framed[0].width);
    EXPECT_EQ((std::array<float, 4>{0, 1, 62 / 255.0f, 1}), framed[0].colour); // 0xFF00FF3E

    // A stack of a counted kind: "%3d" at (x + 12, y + 16); nothing for an empty count.
    const IconDrawing seven = PlanItemIcon(t, IconTestItem(25, 1, 7), 10, 10, 32, 0xFFFFFFFF, true);
    ASSERT_EQ((std::vector<std::u16string>{u"  7"}), StepTexts(seven));
    EXPECT_EQ(22, seven.back().x);
    EXPECT_EQ(26, seven.back().y);
    EXPECT_TRUE(StepTexts(PlanItemIcon(t, IconTestItem(25, 1, 0), 10, 10, 32, 0xFFFFFFFF, true)).empty());
    EXPECT_TRUE(StepTexts(PlanItemIcon(t, IconTestItem(25, 1, 7), 10, 10, 16, 0xFFFFFFFF, true)).empty());
}

// Gems of one element give the item that badge even with a socket left empty, as 1, 1, 0 does
// here; mixing fire and water gives none. An item's own element needs no gems and ignores the
// tessera flag.
TEST(ItemIcon, ElementBadgeFromTheItemOrItsTessera)
{
    InterfaceIconTextures t = IconTestTextures();
    t.itemIcons[0x1E01] = {1, 0, 1, 0}; // a fire tessera
    t.itemIcons[0x1E02] = {1, 0, 2, 0}; // a water tessera
    t.itemIcons[45 << 8 | 3] = {1, 0, 0, 3};
    t.itemIcons[45 << 8 | 4] = {1, 0, 6, 0}; // element 6 shows as 2
    InventoryItem socketed = IconTestItem(45, 3);
    socketed.gems = {1, 1, 0, 0, 0, 0};
    // Returns the first badge slot in the drawing, or 0 for none, which cannot be confused with a
    // badge because their slots start at 30.
    const auto badge = [&](const InventoryItem& item, bool withTessera) {
        const std::vector<std::uint32_t> slots = QuadSlots(PlanItemIcon(t, item, 0, 0, 32, 0xFFFFFFFF, withTessera));
        const auto found = std::find_first_of(slots.begin(), slots.end(), kBadges.begin(), kBadges.end());
        return found == slots.end() ? 0u : *found;
    };
    EXPECT_EQ(kBadges[0], badge(socketed, true));
    EXPECT_EQ(0u, badge(socketed, false)); // a catalogue copy shows no tessera
    socketed.gems = {1, 2, 1, 0, 0, 0};
    EXPECT_EQ(0u, badge(socketed, true));
    EXPECT_EQ(kBadges[1], badge(IconTestItem(45, 4), false));
    const IconDrawing drawn = PlanItemIcon(t, IconTestItem(45, 4), 5, 6, 32, 0xFFFFFFFF, false);
    // The badge sits 13 pixels right of and below the icon's corner: 5 + 13 = 18 and 6 + 13 = 19.
    EXPECT_EQ(18, drawn.back().x);
    EXPECT_EQ(19, drawn.back().y);
}

TEST(SlotMarks, LockWinsOverPendingAndEveryMarkHasItsPlace)
{
    const InterfaceIconTextures t = IconTestTextures();
    SlotMarkSet marks;
    marks.lockPendingGroup = 1;
    marks.lockPendingSlot = 2;
    const IconDrawing pending = PlanSlotMarks(t, marks, 1, 2, 0, 0, 32);
    ASSERT_EQ(6u, pending.size());
    EXPECT_FLOAT_EQ(0.8f, pending[4].colour[0]); // the grey body
    // The pending mark stays set on the same cell, so the changed body colour shows that the lock
    // takes precedence.
    marks.locked[1][2] = 1;
    EXPECT_FLOAT_EQ(0.84f, PlanSlotMarks(t, marks, 1, 2, 0, 0, 32)[4].colour[0]);

    SlotMarkSet all;
    all.isNew[2][0] = all.favourite[2][0] = all.junk[2][0] = all.reserved[2][0] = 1;
    const IconDrawing steps = PlanSlotMarks(t, all, 2, 0, 100, 200, 32);
    EXPECT_EQ((std::vector<std::u16string>(5, u"NEW")), StepTexts(steps));
    // Five NEW texts, the four frame edges, the star's backdrop and eleven rows, the junk
    // backdrop and fourteen pixels.
    EXPECT_EQ(5u + 4 + 12 + 15, steps.size());
    // Index 9 follows the five texts and four frame edges; its y is 200 + 32 - 11 = 221.
    EXPECT_EQ(100, steps[9].x);
    EXPECT_EQ(221, steps[9].y); // the star's backdrop at y + s - 11
    EXPECT_TRUE(PlanSlotMarks(t, all, 6, 0, 0, 0, 32).empty());
}

TEST(SkillIcon, PagesAndLevelTexts)
{
    InterfaceIconTextures t = IconTestTextures();
    const IconDrawing icon = PlanSkillIcon(t, 1, 100, 10, 20, {1, 1, 1, 1});
    ASSERT_EQ(1u, icon.size());
    EXPECT_EQ(40u, icon[0].slot);
    EXPECT_EQ((std::vector<std::u16string>{u"  0"}), StepTexts(PlanSkillIcon(t, 1, 0, 10, 20, {1, 1, 1, 1})));
    // An icon number beyond the three pages loses its quad but keeps its level text.
    const IconDrawing beyond = PlanSkillIcon(t, 60000, 5, 10, 20, {1, 1, 1, 1});
    ASSERT_EQ(1u, beyond.size());
    EXPECT_TRUE(beyond[0].isText);
    // Without the skill artwork even the level text goes, and the colour frame, which depends on
    // the same set, is empty too.
    t.skillArtworkLoaded = false;
    EXPECT_TRUE(PlanSkillIcon(t, 1, 5, 10, 20, {1, 1, 1, 1}).empty());
    EXPECT_TRUE(PlanColorFrame(t, 0, 0, 10, 10, 0, 0).empty());
}

// A product's icon is its cell of the first or second shop sheet; without that sheet nothing.
TEST(PointShopIcon, TheCellOfItsSheet)
{
    InterfaceIconTextures t = IconTestTextures();
    t.textures[u"icon_somo3.dds"] = 61;
    EXPECT_TRUE(PlanPointShopIcon(t, {0, 4, 1}, 10, 20, 32).empty()); // the first sheet is not loaded
    // The cell is sheet, column, row: sheet 1, column 1, row 2, hence offsets of 1/16 and 2/16.
    const IconDrawing icon = PlanPointShopIcon(t, {1, 1, 2}, 10, 20, 32);
    ASSERT_EQ(1u, icon.size());
    EXPECT_EQ(61u, icon[0].slot);
    EXPECT_EQ((std::array<float, 4>{1.0f / 16, 1.0f / 16, 1.0f / 16, 2.0f / 16}), icon[0].uv);
    EXPECT_FLOAT_EQ(32, icon[0].width);
    EXPECT_TRUE(PlanPointShopIcon(t, {2, 0, 0}, 10, 20, 32).empty());
}

TEST(ColorFrame, CoversTheBoxWithNinePieces)
{
    const IconDrawing frame = PlanColorFrame(IconTestTextures(), 10, 20, 100, 40, 0xCD1D1F24, 0xFF101010);
    ASSERT_EQ(9u, frame.size());
    float right = 0, bottom = 0;
    for (const IconDrawStep& s : frame)
    {
        right = std::max(right, s.x + s.width);
        bottom = std::max(bottom, s.y + s.height);
    }
    // The pieces extend past the given box, ending 8 pixels beyond its width and 12 beyond its
    // height.
    EXPECT_EQ(10 + 108, right);
    EXPECT_EQ(20 + 52, bottom);
    EXPECT_EQ(kIconWhite, frame[5].slot);
}

TEST(PlayerMenuBox, PiecesByHeightAndTextsWithoutArtwork)
{
    InterfaceIconTextures t = IconTestTextures();
    PlayerMenuView view;
    view.visible = true;
    view.x = 200;
    view.y = 100;
    view.height = 44;
    // The empty entry draws no text but still takes up a row, and the highlight index counts it,
    // so 2 means Whisper although that is only the second text.
    view.entries = {u"Invite", u"", u"Whisper"};
    view.highlighted = 2;
    const IconDrawing menu = PlanPlayerMenuBox(t, view);
    EXPECT_EQ((std::vector<std::uint32_t>{50, 51, 51, 52}), QuadSlots(menu));
    // The bottom piece starts 6 pixels above the menu's end: 100 + 44 - 6 = 138.
    EXPECT_EQ(138, menu[3].y);
    ASSERT_EQ((std::vector<std::u16string>{u"Invite", u"Whisper"}), StepTexts(menu));
    // The four quads come first, so the texts begin at index 4.
    EXPECT_EQ(0xFFFFFFFFu, menu[4].textColour);
    EXPECT_EQ(0xFFFFFF00u, menu[5].textColour);
    EXPECT_EQ(140, menu[5].y); // y + row height x 2 + inset
    t.skillArtworkLoaded = false;
    EXPECT_TRUE(QuadSlots(PlanPlayerMenuBox(t, view)).empty());
    // A menu with no entries draws nothing, even with its artwork loaded and the view still
    // visible.
    view.entries.clear();
    EXPECT_TRUE(PlanPlayerMenuBox(IconTestTextures(), view).empty());
}

} // namespace
} // namespace native
