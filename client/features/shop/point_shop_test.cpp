/*
 * Exercises the point shop window from the outside: most tests build a small product table, open
 * the shop through a fixture and feed it mouse positions, then check the state and the effects
 * each call returns. Clicks use window coordinates on a 1024 x 768 interface, so the expected
 * numbers double as a record of the layout. Selecting a product comes before buying or giving it,
 * and the dialogs are answered through confirm, which is where a request appears. Shorter tests at
 * the end cover the cosmetic loadout window and the blessing banner and clock.
 */
#include "client/features/shop/point_shop.h"

#include "client/features/items/item_kinds.h"

#include "client/features/shop/blessing.h"
#include "client/features/shop/cosmetic_loadout.h"
#include "client/foundation/game_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

constexpr std::int32_t kWidth = 1024;
constexpr std::int32_t kHeight = 768;
// The shop's origin on a 1024 x 768 interface.
constexpr std::int32_t kX = 1024 / 2 - 386;
// Half the window's 772 x 576 is taken from half the interface, giving the origin (126, 96).
// Changing kWidth or kHeight alone leaves kX and kY behind, because they repeat the numbers.
constexpr std::int32_t kY = 768 / 2 - 288;

// Builds products that differ only in name and key. Of the values, the first is the price (1000),
// the second picks the tab and the third is the icon number. Tab value 1 lands in list 0, the one
// the shop opens on, so by default product i is also cell i.
CashTable Products(std::size_t count, std::int32_t tab = 1)
{
    CashTable cash;
    for (std::size_t i = 0; i < count; ++i)
    {
        CashProduct p;
        p.name = "Product " + std::to_string(i);
        p.key = "P" + std::to_string(i);
        p.values = {1000, static_cast<std::uint32_t>(tab), 3, 0};
        p.items[0].item = 45 * 1000 + 7;
        cash.products.push_back(p);
    }
    return cash;
}

// The context holds a pointer to the cash member beside it, so a Shop must stay where it was
// built: a copy would still point at the first one's table. The constructor opens the shop, so
// every test that uses it starts in window state 18.
struct Shop
{
    CashTable cash;
    PointShopContext context;
    PointShop shop;

    explicit Shop(CashTable table) : cash(std::move(table))
    {
        context.width = kWidth;
        context.height = kHeight;
        context.cash = &cash;
        context.worldState = true;
        // Message 822 is the purchase question, and its <b> is where the product name goes. Any
        // other number gives "m", which is why a price later reads "1,000 m".
        context.messageText = [](std::uint32_t n) { return n == 822 ? std::string("Buy <b>?") : std::string("m"); };
        shop.toggleFromHud(context);
    }
    // Presses and releases on the same spot, which is what a button needs to run. Only the
    // release's effects are returned; a test that wants those of the press, such as the tab sound,
    // calls mouseDown itself.
    PointShopEffects click(std::int32_t x, std::int32_t y)
    {
        shop.mouseDown(context, kX + x, kY + y);
        return shop.mouseUp(context, kX + x, kY + y);
    }
};

// Tab values 1 to 9 do not map straight through: 9 goes to the sixth list, while 0 and 99 go to
// none. Product 2 still has tab value 1, so its key alone must be what keeps it out of list 0.
TEST(PointShopTest, ListsLayoutAndScrollGeometry)
{
    CashTable cash = Products(4);
    cash.products[0].values[1] = 9;  // the sixth list
    cash.products[1].values[1] = 99; // no list
    cash.products[2].key = "Ch_restore0001";
    cash.products[3].values[1] = 0;
    const PointShopLists lists = BuildPointShopLists(cash);
    EXPECT_EQ(lists[5], std::vector<std::size_t>{0});
    for (std::size_t t = 0; t < 5; ++t)
        EXPECT_TRUE(lists[t].empty());

    EXPECT_THROW(PointShopButtonLayout(12), std::out_of_range);
    // A button's right edge is its last pixel inside: button 6 starts at x 112 and is 92 wide, so
    // 112 + 91 hits and 112 + 92 misses.
    EXPECT_TRUE(HitPointShopButton(6, 112 + 91, 488 + 25));
    EXPECT_FALSE(HitPointShopButton(6, 112 + 92, 488));
    EXPECT_EQ(PointShopTabAt(224 + 86 * 5, 54), 5);
    // Cells are counted across, then down. x 486 is 224 + 262, the second column, and y 160 is in
    // the second row, so the cell is 1 * 2 + 1 = 3.
    EXPECT_EQ(PointShopProductCellAt(486, 160), 3);
    EXPECT_EQ(PointShopThumbLength(7, 6), 291);
    EXPECT_EQ(PointShopThumbLength(6, 6), 364);
    // With 7 rows and 6 visible the scroll range is 1 and the thumb is 291 long on a track of 364,
    // leaving 73 to travel. Scroll 1 therefore puts the thumb at 19 + 73, the lines below turn
    // that back into 1, and a drag far beyond it, to 500, stays at 1.
    EXPECT_EQ(PointShopThumbPosition(1.0f, 7, 6), 19 + 73);
    EXPECT_FLOAT_EQ(PointShopScrollFromThumb(19 + 73, 7, 6), 1.0f);
    EXPECT_FLOAT_EQ(PointShopScrollFromThumb(500, 7, 6), 1.0f);
}

// Thirteen products in two columns make 7 rows, one more than fits. A wheel step of 5 is held to
// the range of 1, so the view starts at product 2 and lists products 2 to 12: eleven entries, with
// the last row holding one.
TEST(PointShopTest, ThirteenProductsScrollToTheLastRowAlone)
{
    Shop s(Products(13));
    EXPECT_EQ(s.shop.windowState, 18);
    EXPECT_EQ(s.shop.rowCount(), 7);
    s.shop.mouseWheel(s.context, kX + 400, kY + 300, 5);
    EXPECT_FLOAT_EQ(s.shop.state.scroll[0], 1.0f);
    const PointShopView view = s.shop.view(s.context, 0, 0, "Hero", 0, {});
    ASSERT_EQ(view.products.size(), 11u);
    EXPECT_EQ(view.productTexts.back().name, u"Product 12");
    // Icon number 3: the third cell of the first sheet.
    EXPECT_EQ(view.products[0].cell, (std::array<std::uint32_t, 3>{0, 2, 0}));
    // Half a row after a thumb drag: the first cell shows product 1.
    s.shop.state.scroll[0] = 0.5f;
    EXPECT_EQ(s.shop.productAt(0), 1u);
}

// With the interface font's measure (6 pixels a character here) the balance ends at x 105 and
// a product's description is wrapped to 185 pixels, the tooltip growing 15 pixels a line.
TEST(PointShopTest, BalanceAndTooltipFollowTheInterfaceFont)
{
    CashTable cash = Products(4);
    cash.products[3].text3 = "A cloak of deep blue wool that keeps the rain off and the wind out on long roads";
    Shop s(std::move(cash));
    s.shop.model.balance = 1234567;
    s.shop.textMeasure = [](std::string_view text) { return static_cast<std::int32_t>(text.size()) * 6; };
    // The balance is drawn as "1,234,567", separators included: 9 characters of 6 pixels are 54,
    // so it starts at x 51 and ends at 105.
    EXPECT_EQ(s.shop.view(s.context, 0, 0, "Hero", 0, {}).balanceX, 105 - 9 * 6);

    // The wrap callback is passed empty on purpose: with textMeasure set, the shop must wrap by
    // itself. The text is 80 characters and 185 pixels hold 30 of them, so it cannot take fewer
    // than three lines.
    const PointShopTooltipView tip = s.shop.tooltip(s.context, kX + 486, kY + 160, {});
    ASSERT_TRUE(tip.shown);
    ASSERT_GE(tip.lines.size(), 3u);
    std::u16string joined;
    for (const std::u16string& line : tip.lines)
    {
        EXPECT_LE(line.size() * 6, 185u) << std::string(line.begin(), line.end());
        joined += line;
    }
    // Every word is kept: only the spaces at the breaks may go.
    std::string original = s.cash.products[3].text3;
    std::erase(original, ' ');
    std::erase(joined, u' ');
    EXPECT_EQ(std::string(joined.begin(), joined.end()), original);
    // The expected height follows the line count, so three lines give 3 * 15 + 63 = 108.
    EXPECT_EQ(tip.height, static_cast<std::int32_t>(tip.lines.size()) * 15 + 63);
}

TEST(PointShopTest, PurchaseRunsThroughTheDialogAndSendsTheCode)
{
    Shop s(Products(3));
    // Nothing selected: "Buy item" is disabled and does nothing.
    EXPECT_EQ(s.shop.view(s.context, 0, 0, "", 0, {}).buttonStates[1], 4);
    // Compares a click before any selection with the same click afterwards. The button at (452,
    // 530) asks nothing while no product is selected, and opens the question once product 1 is.
    EXPECT_FALSE(s.click(452 + 5, 530 + 5).openModal);
    s.click(224 + 262 + 10, 92 + 10); // product 1
    EXPECT_EQ(s.shop.state.selected, 1);
    const PointShopEffects asked = s.click(452 + 5, 530 + 5);
    EXPECT_TRUE(asked.openModal);
    EXPECT_EQ(s.shop.modalState, kPurchaseConfirmModal);
    EXPECT_EQ(s.shop.modalText, "Buy Product 1?");
    // Accepting sends the product's key, "P1", rather than its index, and clears the modal state
    // so that the dialog cannot be answered a second time.
    const PointShopEffects done = s.shop.confirm(s.context, true);
    ASSERT_TRUE(done.request);
    EXPECT_EQ(done.request->payload, MakeItemMallPurchase("P1").payload);
    EXPECT_EQ(s.shop.modalState, 0);
}

// The limit is counted in bytes of game text, not in typed characters. The first accepted answer
// only moves from the name prompt to the question, without a request; the second sends the gift
// with the name as it stood after the backspace.
TEST(PointShopTest, GiftAsksTwiceAndLimitsTheName)
{
    Shop s(Products(1));
    s.shop.selectProduct(s.context, 0);
    EXPECT_TRUE(s.shop.startGift(s.context).openModal);
    for (int i = 0; i < 19; ++i)
        s.shop.typeRecipient(u'a', "a");
    s.shop.typeRecipient(u'\u00e9', "\xc3\xa9"); // two bytes would make 21: refused whole
    EXPECT_EQ(s.shop.state.recipientInput.size(), 19u);
    s.shop.typeRecipient(8, "");
    EXPECT_EQ(s.shop.state.recipientInput.size(), 18u);
    const PointShopEffects second = s.shop.confirm(s.context, true);
    EXPECT_TRUE(second.openModal);
    EXPECT_FALSE(second.request);
    EXPECT_EQ(s.shop.modalState, kGiftConfirmModal);
    const PointShopEffects sent = s.shop.confirm(s.context, true);
    ASSERT_TRUE(sent.request);
    EXPECT_EQ(sent.request->payload, MakeItemMallGift("P0", std::string(18, 'a')).payload);
}

// Backspace takes the last whole character of the game's code page, one or two bytes.
TEST(PointShopTest, RecipientBackspaceTakesAWholeCharacter)
{
    // The code page is a setting shared by the whole process, so it is saved here and put back at
    // the end. The checks in between are EXPECT and not ASSERT, because a failing ASSERT would
    // leave the test before the restore and pass code page 949 on to later tests.
    const std::uint32_t saved = GameCodePage();
    SetGameCodePage(949);
    Shop s(Products(1));
    s.shop.selectProduct(s.context, 0);
    s.shop.startGift(s.context);
    s.shop.typeRecipient(u'a', "a");
    s.shop.typeRecipient(u'\uAC00', "\xB0\xA1");
    s.shop.typeRecipient(8, "");
    EXPECT_EQ(s.shop.state.recipientInput, "a");
    s.shop.typeRecipient(u'\uAC00', "\xB0\xA1");
    // The same key must now take one byte: after "a", the two bytes B0 A1 and "b", a backspace
    // leaves "a" and the pair whole. Removing a fixed count of bytes would fail one of the two
    // halves of this test.
    s.shop.typeRecipient(u'b', "b");
    s.shop.typeRecipient(8, "");
    EXPECT_EQ(s.shop.state.recipientInput, "a\xB0\xA1");
    SetGameCodePage(saved);
}

TEST(PointShopTest, ButtonsTabsAndReleaseElsewhere)
{
    Shop s(Products(3));
    s.click(224 + 10, 92 + 10);
    // The same tab keeps the selection; another clears it.
    EXPECT_EQ(s.shop.mouseDown(s.context, kX + 224 + 5, kY + 60).sound, 0u);
    s.shop.mouseUp(s.context, kX + 224 + 5, kY + 60);
    EXPECT_EQ(s.shop.state.selected, 0);
    // Pressing "Buy list" and releasing on "Gift box" runs neither.
    s.shop.mouseDown(s.context, kX + 125, kY + 535);
    // The release lands on another button than the press. Neither may run, so the tab stays 0; the
    // full click that follows does open the history and clears the selection.
    s.shop.mouseUp(s.context, kX + 20, kY + 535);
    EXPECT_EQ(s.shop.state.tab, 0);
    s.click(125, 535);
    EXPECT_EQ(s.shop.state.tab, kPointShopHistoryTab);
    EXPECT_EQ(s.shop.state.selected, -1);
    EXPECT_TRUE(s.click(115, 490).buyPoints);
    s.click(30, 420);
    EXPECT_EQ(s.shop.state.preview.rotationMode, 1);
    // Mode 1 turns by 50 degrees a second, so half a second gives 25.
    s.shop.state.preview.turn(0.5f);
    EXPECT_FLOAT_EQ(s.shop.state.preview.angle, 25.0f);
    EXPECT_TRUE(s.click(20, 535).openInventorySheet);
    EXPECT_EQ(s.shop.windowState, kGiftBoxShown);
    // From the gift box the key closes everything: the state goes from 19 straight to 0, not back
    // to the shop at 18.
    EXPECT_TRUE(s.shop.closeByKey().used);
    EXPECT_EQ(s.shop.windowState, 0);
}

// A missing record fits everyone. A level equal to the requirement also fits, and one below it
// gives result 1. The level is read back through ReadItemRecordFields, and the guard keeps the
// subtraction from wrapping if that read gave 0.
TEST(PointShopTest, RequirementChecks)
{
    ItemDefinition record;
    record.rawRecord.assign(110, 0);
    record.rawRecord[0] = 10; // required level (low byte)
    const ItemRecordFields f = ReadItemRecordFields(record);
    PointShopRequirementStats stats;
    stats.level = f.requiredLevel;
    EXPECT_EQ(CheckPointShopRequirement(nullptr, 45, stats, 4), 0);
    EXPECT_EQ(CheckPointShopRequirement(&record, 45, stats, 0), 0);
    if (f.requiredLevel > 0)
    {
        stats.level = f.requiredLevel - 1;
        EXPECT_EQ(CheckPointShopRequirement(&record, 45, stats, 0), 1);
    }
    EXPECT_EQ(RequirementMessageNumber(3), 5606u);
    EXPECT_EQ(RequirementMessageNumber(9), 0u);
}

TEST(PointShopTest, TextsAndTooltipPlacement)
{
    // The packed time holds, from the top, the years since 2000 from bit 26, the month from bit
    // 22, the day from 17, the hour from 12 and the minute from 6. The texts pad to two digits:
    // month 3 prints as 03.
    const UnpackedPurchaseTime t = UnpackPurchaseTime(24u << 26 | 3u << 22 | 7u << 17 | 9u << 12 | 5u << 6);
    EXPECT_EQ(FormatDotDate(t), "2024.03.07");
    EXPECT_EQ(FormatClockTime(t), "09:05");
    EXPECT_EQ(PointShopIconCell(1017), (std::array<std::uint32_t, 3>{1, 1, 1}));
    EXPECT_EQ(PointShopIconCell(300), (std::array<std::uint32_t, 3>{0, 12, 2}));
    // The tooltip normally stands 16 pixels right of the cursor (150 to 166). Near the right edge
    // it flips to 200 pixels left (1900 to 1700), and near the bottom it is held 90 pixels above
    // the edge for two lines.
    EXPECT_EQ(PlaceTooltip(150, 10, 2, 1920, 1080).first, 166);
    EXPECT_EQ(PlaceTooltip(1900, 10, 2, 1920, 1080).first, 1700);
    EXPECT_EQ(PlaceTooltip(500, 1070, 2, 1920, 1080).second, 1080 - 90);
    EXPECT_EQ(PointShopPreviewViewport(3, 10, 20, 600), (std::array<float, 6>{100, 120, 173, 100, 1, 200}));
}

// The preview's viewport follows the character kind and the window's place on the screen.
TEST(PointShopTest, ViewCarriesThePreviewViewportOfTheCharacterKind)
{
    Shop s(Products(2));
    for (const std::uint8_t kind : {std::uint8_t{0}, std::uint8_t{2}, std::uint8_t{3}})
    {
        const PointShopView view = s.shop.view(s.context, 0, 0, "Hero", kind, {});
        EXPECT_EQ(view.previewViewport,
                  PointShopPreviewViewport(kind, view.position[0], view.position[1], s.context.height));
    }
    EXPECT_NE(s.shop.view(s.context, 0, 0, "Hero", 3, {}).previewViewport[0],
              s.shop.view(s.context, 0, 0, "Hero", 0, {}).previewViewport[0]);
}

TEST(PointShopTest, ViewColoursHistoryAndBalance)
{
    Shop s(Products(2));
    s.shop.model.balance = 999;
    // Each record's points are 1500 plus its index, so a row's text tells which record it shows.
    // Record 5 names a key the table does not have.
    for (std::uint32_t i = 0; i < 20; ++i)
        s.shop.model.history.push_back({i == 5 ? "GONE" : "P0", 0, 1500 + i});
    PointShopView v = s.shop.view(s.context, 0, 0, "Hero", 0, {});
    EXPECT_EQ(v.balance, u"999");
    EXPECT_TRUE(v.productTexts[0].unaffordable);
    EXPECT_EQ(v.productTexts[0].price, u"1,000 m");
    s.shop.state.tab = kPointShopHistoryTab;
    // The history keeps its scroll in slot 6, apart from the product tabs. Scrolled by 3, its rows
    // are records 3, 4, 6 and so on; the dropped record leaves no gap, and eleven rows are still
    // filled.
    s.shop.state.scroll[6] = 3;
    v = s.shop.view(s.context, 0, 0, "Hero", 0, {});
    ASSERT_EQ(v.history.size(), 11u);
    EXPECT_EQ(v.history[0].points, u"1,503");
    EXPECT_EQ(v.history[2].points, u"1,506"); // record 5 left the table
}

TEST(PointShopTest, GiftBoxSelectsAndDropsOnTheBag)
{
    Shop s(Products(1));
    s.context.sheetOrigin = {600, 100};
    s.context.sheetOpen = true;
    s.click(20, 535);
    ASSERT_EQ(s.shop.windowState, kGiftBoxShown);
    // Cell 41 is the second cell of bag 2, and the same number is expected in the take request.
    // The gift box stands 333 pixels left of the inventory sheet, so x is 267.
    s.shop.model.cells[41] = {45, 7, 1};
    const auto [gx, gy] = s.shop.giftBoxOrigin(s.context);
    EXPECT_EQ(gx, 600 - 333);
    // Bag 2, second cell.
    s.shop.giftBoxMouseDown(s.context, gx + 11 + 52 + 5, gy + 50);
    EXPECT_EQ(s.shop.giftBox.bag, 2);
    // This goes through the general mouseDown, unlike the bag tab above, so it also checks that
    // the shop hands presses to the gift box while that is shown. The release at (20, 320) inside
    // the sheet is what turns the selection into a request.
    s.shop.mouseDown(s.context, gx + 15 + 39 + 5, gy + 79 + 5);
    EXPECT_TRUE(s.shop.giftBox.selected);
    PointShopEffects drop = s.shop.mouseUp(s.context, 600 + 20, 100 + 320);
    ASSERT_TRUE(drop.request);
    EXPECT_EQ(drop.request->payload, MakeGiftBoxTake(41).payload);
    // An empty cell selects nothing; a drop elsewhere sends nothing.
    s.shop.mouseDown(s.context, gx + 15 + 5, gy + 79 + 5);
    EXPECT_FALSE(s.shop.giftBox.selected);
    s.shop.mouseDown(s.context, gx + 15 + 39 + 5, gy + 79 + 5);
    EXPECT_FALSE(s.shop.mouseUp(s.context, 10, 10).request);
    // The close box returns to the shop only when released on it.
    s.shop.mouseDown(s.context, gx + 310, gy + 15);
    s.shop.mouseUp(s.context, gx + 100, gy + 15);
    EXPECT_EQ(s.shop.windowState, kGiftBoxShown);
    s.shop.mouseDown(s.context, gx + 310, gy + 15);
    s.shop.mouseUp(s.context, gx + 310, gy + 15);
    EXPECT_EQ(s.shop.windowState, kPointShopShown);
    EXPECT_EQ(s.shop.windowCounter, 2u);
}

// The window manager drags the shop and its gift box from what this leaves: bare parts only,
// never a control or a product, and nothing while the window is not the one shown.
TEST(PointShopTest, BarePartsGripTheShopAndItsGiftBox)
{
    Shop s(Products(1));
    struct Case
    {
        std::int32_t x, y;
        bool grips;
        const char* what;
    };
    // These points are relative to the window, so kX and kY are not added as they are for the
    // mouse calls. With a single product, the second cell is empty and counts as bare.
    const Case shop[] = {
        {8, 8, true, "a bare corner"},
        {224 + 262 + 10, 92 + 10, true, "a product cell without a product"},
        {224 + 10, 92 + 10, false, "a product"},
        {224 + 5, 60, false, "a tab"},
        {125, 535, false, "the purchase history button"},
        {755, 200, false, "the scroll bar's column"},
        {-1, 8, false, "outside"},
    };
    for (const Case& c : shop)
        EXPECT_EQ(s.shop.shopGripsAt(c.x, c.y), c.grips) << c.what;
    EXPECT_FALSE(s.shop.giftBoxGripsAt(6, 6)) << "the gift box is not shown";

    s.click(20, 535);
    ASSERT_EQ(s.shop.windowState, kGiftBoxShown);
    EXPECT_FALSE(s.shop.shopGripsAt(8, 8)) << "the shop is not shown";
    const Case gifts[] = {
        {6, 6, true, "a bare corner"},
        {310, 15, false, "the close box"},
        {15 + 5, 79 + 10, false, "a cell"},
        {11 + 52 + 5, 50, false, "a bag tab"},
    };
    for (const Case& c : gifts)
        EXPECT_EQ(s.shop.giftBoxGripsAt(c.x, c.y), c.grips) << c.what;
}

// Building the preview clears slot 14 but keeps slot 7; the reset clears slot 7 too and raises the
// costume revision to 1. A product that changes nothing must report false and leave the revision
// alone.
TEST(PointShopTest, CostumeAndVehiclePreviewKeys)
{
    std::array<std::uint8_t, 17> types{};
    std::array<std::uint8_t, 17> ids{};
    types[14] = 9;
    types[7] = 8;
    PointShopPreview preview = MakePointShopPreview(types, ids);
    EXPECT_EQ(preview.types[14], 0);
    EXPECT_EQ(preview.types[7], 8);
    ResetPreviewEquipment(preview, types, ids);
    EXPECT_EQ(preview.types[7], 0);
    EXPECT_EQ(preview.costumeRevision, 1u);
    CashProduct nothing;
    EXPECT_FALSE(ApplyCostumeProduct(preview, nothing));
    EXPECT_EQ(preview.costumeRevision, 1u);
    EXPECT_FALSE(ApplyVehicleProduct(preview, nothing, [](std::uint16_t) { return nullptr; }));
    EXPECT_FALSE(preview.vehicleSet);
}

TEST(CosmeticLoadoutTest, ViewPlacementAndClicks)
{
    CosmeticLoadoutWindow window;
    window.open = true;
    WornCosmetics worn;
    worn.title = 1;
    IdentityWindowView v = BuildCosmeticLoadoutView(window, true, 1024, 700, 0, 0, {1, 2001}, worn, 2);
    ASSERT_EQ(v.rows.size(), 15u);
    EXPECT_EQ(v.y, 0); // lower than 804
    EXPECT_EQ(v.x, (1024 - 340) / 2);
    EXPECT_EQ(v.message, u"That cosmetic is not available.");
    EXPECT_TRUE(v.rows[0].equipped);
    EXPECT_FALSE(v.rows[1].equipped);
    EXPECT_FALSE(BuildCosmeticLoadoutView(window, false, 1024, 900, 0, 0, {}, worn, 0).open);

    // Takes points relative to the window and reads v by reference, so it follows whatever view v
    // holds when called. Rows start at y 40 and are 48 high: 51 + 48 falls in row 1, and 40 + 48 *
    // 15 + 10 is the strip below the fifteen rows.
    const auto at = [&](std::int32_t x, std::int32_t y) { return HitTestIdentityWindow(v, v.x + x, v.y + y).click; };
    EXPECT_EQ(at(330, 10), IdentityClick::Close);
    EXPECT_EQ(at(300, 10), IdentityClick::Drag);
    EXPECT_EQ(at(260, 55), IdentityClick::Equip);                     // row 0, owned
    EXPECT_EQ(at(260, 51 + 48), IdentityClick::Drag);                 // row 1 "Locked"
    EXPECT_EQ(at(170, 51 + 48 * 5), IdentityClick::Preview);          // skill skin not owned
    EXPECT_EQ(at(20, 40 + 48 * 15 + 10), IdentityClick::Dye);
    EXPECT_EQ(at(260, 40 + 48 * 15 + 10), IdentityClick::Default);
    EXPECT_EQ(at(340, 10), IdentityClick::None);

    IdentityClickResult r = IdentityWindowMouseDown(window, v, v.x + 260, v.y + 55);
    ASSERT_TRUE(r.request);
    // Row 0 is already worn, so pressing its button sends id 0. Row 4 below sends its own id,
    // 2001, low byte first: 2001 is 0x07D1, hence D1 07.
    EXPECT_EQ(r.request->payload, (std::vector<std::uint8_t>{0, 0, 0}));
    r = IdentityWindowMouseDown(window, v, v.x + 260, v.y + 51 + 48 * 4);
    ASSERT_TRUE(r.request);
    EXPECT_EQ(r.request->payload, (std::vector<std::uint8_t>{3, 0xD1, 0x07}));
    worn.title = 0;
    v = BuildCosmeticLoadoutView(window, true, 1024, 900, 0, 0, {}, worn, 0);
    EXPECT_EQ(HitTestIdentityWindow(v, v.x + 260, v.y + 40 + 48 * 15 + 10).click, IdentityClick::Drag);
    EXPECT_TRUE(v.message.empty());
}

TEST(BlessingTest, BannerAlphaAndClock)
{
    // The time runs down from 5: the banner fades in over the first second, stays full from 4 to
    // 1, and fades out over the last.
    for (const auto& [t, alpha] : {std::pair{5.0f, 0.0f}, std::pair{4.5f, 0.5f}, std::pair{4.0f, 1.0f},
                                  std::pair{1.0f, 1.0f}, std::pair{0.5f, 0.5f}, std::pair{0.0f, 0.0f}})
        EXPECT_FLOAT_EQ(BlessingBannerAlpha(t), alpha) << t;
    BlessingClock clock;
    // The first step only sets the starting point and yields 0. The next is 1,500,000 later,
    // giving 1 with 500,000 left over, and the 500,000 after that completes another.
    EXPECT_EQ(clock.step(5'000'000), 0u);
    EXPECT_EQ(clock.step(6'500'000), 1u);
    EXPECT_EQ(clock.step(7'000'000), 1u); // the half millisecond carried
}

} // namespace
} // namespace native
