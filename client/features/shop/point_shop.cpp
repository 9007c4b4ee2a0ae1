/*
 * Runs the point shop window and the gift box that shares its window state. The free functions
 * hold the pure parts: hit rectangles, scroll bar arithmetic, product lists, requirement checks
 * and changes to the preview figure. The PointShop methods turn mouse, key and modal input into
 * changes of state and return a PointShopEffects that tells the caller what to play, send, open or
 * log. The shop acts only while windowState is kPointShopShown and state.open is set, so both must
 * be kept in step. The view methods are const and rebuild what is drawn from the state, the model
 * and the context.
 */
#include "client/features/shop/point_shop.h"

#include "client/features/items/item_kinds.h"
#include "client/features/quests/quest_rules.h"
#include "client/foundation/game_text.h"
#include "client/foundation/grouped_number.h"
#include "client/ui/text_wrap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace native
{
namespace
{

bool Within(std::int32_t v, std::int32_t low, std::int32_t high) { return v >= low && v <= high; }

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The thumb's travel space in pixels. The bar's column runs from y 92 to 494 with an arrow at each
// end, and 92 + 19 + 364 = 475 is where the lower arrow starts.
constexpr std::int32_t kTrack = 364;

// Packs the decimal item code into the type-high, id-low key that findItem takes: 45007 gives type
// 45 and id 7, so 0x2D07.
std::uint16_t ItemKeyOfCode(std::uint32_t code)
{
    return static_cast<std::uint16_t>(((code / 1000) & 0xFF) << 8 | static_cast<std::uint8_t>(code % 1000));
}

// The record's first byte (its model number).
std::uint8_t RecordByte(const ItemDefinition* record) { return record != nullptr ? record->modelNumber : 0; }

// The index counts within the tab's list, not within the cash table. Negative values are rejected
// before the casts, which would turn them into huge indexes. The history tab has no product list
// and fails the tab test.
bool HasPointShopProduct(const PointShopLists& lists, std::int32_t tab, std::int32_t index)
{
    return tab >= 0 && tab < 6 && index >= 0 && static_cast<std::size_t>(index) < lists[static_cast<std::size_t>(tab)].size();
}

} // namespace

// Modes 1 and 2 turn at 50 degrees a second in opposite directions, so half a second adds or takes
// 25. Mode 3 holds the angle, and other modes snap it back to the front.
void PointShopPreview::turn(float seconds)
{
    if (rotationMode == 1)
        angle += 50.0f * seconds;
    else if (rotationMode == 2)
        angle -= 50.0f * seconds;
    else if (rotationMode != 3)
        angle = 0.0f;
}

// Rectangles are relative to the window. The index is the button number that runButton switches
// on, so the order of this table must match the cases there.
const PointShopButtonRect& PointShopButtonLayout(std::int32_t index)
{
    static const std::array<PointShopButtonRect, kPointShopButtons> kButtons = []
    {
        const std::array<std::array<std::int32_t, 4>, kPointShopButtons> places{{{738, 11, 22, 22},
                                                                                 {452, 530, 96, 30},
                                                                                 {556, 530, 96, 30},
                                                                                 {660, 530, 96, 30},
                                                                                 {16, 530, 96, 30},
                                                                                 {120, 530, 96, 30},
                                                                                 {112, 488, 92, 26},
                                                                                 {148, 158, 56, 20},
                                                                                 {24, 416, 40, 24},
                                                                                 {156, 416, 40, 24},
                                                                                 {70, 416, 38, 24},
                                                                                 {112, 416, 38, 24}}};
        std::array<PointShopButtonRect, kPointShopButtons> out{};
        // The last two values are width and height less one, because the hit test includes both
        // ends: button 0 at x 738 and 22 wide covers 738 to 759.
        for (std::size_t i = 0; i < places.size(); ++i)
            out[i] = {places[i][0], places[i][1], places[i][2], places[i][3], places[i][2] - 1, places[i][3] - 1};
        return out;
    }();
    if (index < 0 || static_cast<std::size_t>(index) >= kButtons.size())
        throw std::out_of_range("Point shop button out of range");
    return kButtons[static_cast<std::size_t>(index)];
}

bool HitPointShopButton(std::int32_t index, std::int32_t x, std::int32_t y)
{
    const PointShopButtonRect& b = PointShopButtonLayout(index);
    return Within(x, b.x, b.x + b.right) && Within(y, b.y, b.y + b.bottom);
}

// Centres the window with integer halves: 1024 by 768 gives 126, 96. A screen narrower than the
// window gives a negative x.
std::pair<std::int32_t, std::int32_t> PointShopWindowOrigin(std::int32_t width, std::int32_t height)
{
    return {width / 2 - 386, height / 2 - 288};
}

bool InPointShopWindow(std::int32_t x, std::int32_t y) { return x >= 0 && x < kPointShopWidth && y >= 0 && y < kPointShopHeight; }

// Tabs are 82 pixels wide and start 86 apart, so a point in the 4-pixel gap between two of them
// hits none.
std::optional<std::int32_t> PointShopTabAt(std::int32_t x, std::int32_t y)
{
    for (std::int32_t i = 0; i < 6; ++i)
        if (Within(x, 224 + 86 * i, 305 + 86 * i) && Within(y, 54, 80))
            return i;
    return std::nullopt;
}

// Cells run left to right, then down: the low bit picks the column and the rest the row, so cell 3
// sits at 262, 68.
std::pair<std::int32_t, std::int32_t> PointShopCellOffset(std::int32_t cell) { return {262 * (cell & 1), 68 * (cell >> 1)}; }

// Tests the twelve places on screen whether or not they hold a product; productAt decides that.
std::optional<std::int32_t> PointShopProductCellAt(std::int32_t x, std::int32_t y)
{
    for (std::int32_t i = 0; i < 12; ++i)
    {
        const auto [dx, dy] = PointShopCellOffset(i);
        if (Within(x, 224 + dx, 479 + dx) && Within(y, 92 + dy, 153 + dy))
            return i;
    }
    return std::nullopt;
}

// Two products share a row and an odd one takes a row of its own, so 5 products need 3 rows.
std::int32_t ProductRowCount(std::size_t products) { return static_cast<std::int32_t>((products + 1) / 2); }

// The largest scroll value in rows; 0 means everything fits and the bar has nothing to do.
std::int32_t PointShopScrollRange(std::int32_t rows, std::int32_t visible) { return std::max(rows - visible, 0); }

// The thumb shrinks as rows grow but never below 72 pixels, so that it stays easy to grab. Ten
// rows give 364 * 364 / 650, cut to 203; past 28 rows the floor applies.
std::int32_t PointShopThumbLength(std::int32_t rows, std::int32_t visible)
{
    if (PointShopScrollRange(rows, visible) == 0)
        return kTrack;
    const float length = std::max(72.8f, static_cast<float>(kTrack) * kTrack / (65.0f * static_cast<float>(rows)));
    return static_cast<std::int32_t>(length);
}

// The result is relative to the top of the bar's column, hence the 19 for the upper arrow. With 10
// rows of which 6 are visible, the range is 4 and the free travel 161, so scroll 2 gives 19 + 80 =
// 99.
std::int32_t PointShopThumbPosition(float scroll, std::int32_t rows, std::int32_t visible)
{
    const std::int32_t range = PointShopScrollRange(rows, visible);
    if (range == 0)
        return 19;
    return 19 + static_cast<std::int32_t>(static_cast<float>(kTrack - PointShopThumbLength(rows, visible)) * scroll /
                                          static_cast<float>(range));
}

// The inverse of PointShopThumbPosition, used while dragging. It returns fractions of a row:
// offset 99 in the same 10-row case gives 80 / 161 * 4, about 1.99.
float PointShopScrollFromThumb(std::int32_t offset, std::int32_t rows, std::int32_t visible)
{
    const std::int32_t range = PointShopScrollRange(rows, visible);
    const std::int32_t free = kTrack - PointShopThumbLength(rows, visible);
    // Also keeps the division below away from zero when the thumb fills the track.
    if (range == 0 || free <= 0)
        return 0.0f;
    const std::int32_t clamped = std::clamp(offset, 19, free + 19);
    return static_cast<float>(clamped - 19) / static_cast<float>(free) * static_cast<float>(range);
}

// Sorts the table's rows into six tab lists in table order. The lists hold row indexes, not
// products, so they are valid only with the table they were built from.
PointShopLists BuildPointShopLists(const CashTable& cash)
{
    PointShopLists lists;
    for (std::size_t i = 0; i < cash.products.size(); ++i)
    {
        const CashProduct& row = cash.products[i];
        const std::int32_t tab = CashProductTab(row);
        if (tab == 99 || row.key == "Ch_restore0001" || tab <= 0)
            continue;
        // Table tabs count from 1 and lists from 0. Tabs above 6 other than 99 are gathered in the
        // last list, so tab 9 lands in list 5.
        std::vector<std::size_t>& list = lists[static_cast<std::size_t>(std::min(tab, 6) - 1)];
        // Rows past the 300th of a tab are dropped without notice.
        if (list.size() < 300)
            list.push_back(i);
    }
    return lists;
}

// Returns 0 when the item may be used, or the number of the failed rule. Later rules overwrite
// earlier ones, so a character too low in level and of the wrong class gets 5, not 1. A missing
// record counts as no restriction.
std::int32_t CheckPointShopRequirement(const ItemDefinition* record, std::uint8_t itemType,
                                       const PointShopRequirementStats& stats, std::int32_t tab)
{
    if (record == nullptr)
        return 0;
    const ItemRecordFields f = ReadItemRecordFields(*record);
    std::int32_t result = stats.level < f.requiredLevel ? 1 : 0;
    // Only tabs 4 and 5 go on to the race, kind, mode and class rules; elsewhere the level is the
    // sole requirement.
    if (tab != 4 && tab != 5)
        return result;
    if (!RaceAllowsItem(f.raceCode, stats.code))
        result = 2;
    bool classRule = true;
    // Codes 0, 1, 3 and 4 demand one character kind, codes 2 and 5 a faction, and other codes
    // admit everyone. Code 4 asks for kind 2, so code and kind are not interchangeable.
    switch (f.specialCode)
    {
    case 0: classRule = stats.kind == 0; break;
    case 1: classRule = stats.kind == 1; break;
    case 2: classRule = stats.faction == 0; break;
    case 3: classRule = stats.kind == 3; break;
    case 4: classRule = stats.kind == 2; break;
    case 5: classRule = stats.faction == 1; break;
    default: break;
    }
    if (!classRule)
        result = 3;
    const std::uint8_t itemKind = ItemKindOfType(itemType);
    // This kind skips the mode and class rules but keeps any failure found so far.
    if (itemKind == 30)
        return result;
    if (itemKind != 95 && itemKind != 98 && !ModeAllowsItem(f.minMode, stats.subKind))
        result = 4;
    // Kinds open to all classes; they leave before the class flags are read.
    static constexpr std::array<std::uint8_t, 8> kFree{25, 27, 28, 29, 43, 94, 95, 100};
    if (std::find(kFree.begin(), kFree.end(), itemKind) != kFree.end())
        return result;
    // The index is checked before it is used on the flags, so a class index of 6 or more passes
    // this rule.
    if (stats.classIndex < 6 && f.classFlags[stats.classIndex] == 0)
        result = 5;
    return result;
}

// Turns a result of CheckPointShopRequirement into a message table number. 0 means no message, and
// the product card then shows no detail line.
std::uint32_t RequirementMessageNumber(std::int32_t result)
{
    switch (result)
    {
    case 1: return 5385;
    case 2: return 5384;
    case 3: return 5606;
    case 4: return 5422;
    case 5: return 5383;
    default: return 0;
    }
}

// From the top bit down the fields take 6 bits for the year since 2000, 4 for the month, 5 for the
// day, 5 for the hour and 6 for the minute; the lowest 6 bits are ignored. 0x12345678 gives year
// 2004, month 8, day 26, hour 5 and minute 25.
UnpackedPurchaseTime UnpackPurchaseTime(std::uint32_t value)
{
    return {2000 + (value >> 26), (value >> 22) & 0xF, (value >> 17) & 0x1F, (value >> 12) & 0x1F, (value >> 6) & 0x3F};
}

std::string FormatDotDate(const UnpackedPurchaseTime& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%u.%s%u.%s%u", t.year, t.month < 10 ? "0" : "", t.month, t.day < 10 ? "0" : "",
                  t.day);
    return text;
}

// Pads by hand, so hour 5 and minute 25 read 05:25.
std::string FormatClockTime(const UnpackedPurchaseTime& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%u:%s%u", t.hour < 10 ? "0" : "", t.hour, t.minute < 10 ? "0" : "", t.minute);
    return text;
}

// Returns sheet, column and row. Icons from 1000 up are on the second sheet, which counts from 0
// again: 1035 gives sheet 1, column 3, row 2.
std::array<std::uint32_t, 3> PointShopIconCell(std::uint32_t icon)
{
    const std::uint32_t sheet = icon >= 1000 ? 1 : 0;
    const std::uint32_t n = icon >= 1000 ? icon - 1000 : icon;
    return {sheet, n % 16, (n / 16) % 16};
}

// Puts a 200-pixel-wide tip to the left of the pointer, or 16 pixels to its right when there is no
// room on the left. A pointer at x 500 gives 300, one at 150 gives 166.
std::pair<std::int32_t, std::int32_t> PlaceTooltip(std::int32_t px, std::int32_t py, std::int32_t lines,
                                                   std::int32_t width, std::int32_t height)
{
    std::int32_t x = px < 200 ? px + 16 : px - 200;
    if (x + 200 > width)
        x = width - 200;
    // The top edge is fixed first and the bottom second, so on a conflict the tip's lower end
    // stays on screen.
    std::int32_t y = std::max(py, 0);
    if (y + lines * 15 + 60 > height)
        y = height - (lines * 15 + 60);
    return {x, y};
}

// Prefers the left side, where 333 pixels must fit: x 400 gives 67, while x 300 with width 452
// moves to the right side at 752.
std::pair<std::int32_t, std::int32_t> SideWindowAnchor(std::int32_t x, std::int32_t y, std::int32_t width)
{
    return x - 333 >= 0 ? std::pair{x - 333, y} : std::pair{x + width, y};
}

// Bags count from 1 and hold 40 cells each, so bag 2, slot 3 is cell 43.
std::int32_t BagCellNumber(std::int32_t bag, std::int32_t slot) { return bag * 40 + slot - 40; }

// Takes screen coordinates for both the sheet's corner and the point, unlike the gift box tests
// below, which are relative to their window.
bool ListAreaHitTest(std::int32_t sheetX, std::int32_t sheetY, std::int32_t x, std::int32_t y)
{
    return Within(x, sheetX + 14, sheetX + 245) && Within(y, sheetY + 314, sheetY + 466);
}

bool InGiftBoxCloseBox(std::int32_t x, std::int32_t y) { return Within(x, 302, 324) && Within(y, 10, 32); }
bool InGiftBoxBody(std::int32_t x, std::int32_t y) { return Within(x, 11, 331) && Within(y, 44, 321); }
// Overlaps the lower part of the tab strip that GiftBoxBagTabAt accepts, so callers must ask for
// the grid first.
bool InGiftBoxGrid(std::int32_t x, std::int32_t y) { return Within(x, 11, 331) && Within(y, 84, 361); }
bool InGiftBoxPanel(std::int32_t x, std::int32_t y) { return Within(x, 15, 320) && Within(y, 80, 268); }

// Maps the 8 by 5 grid to a cell number across all bags. Bag 2, row 1, column 3 gives 3 + 80 + 8 -
// 40 = 51, and the last cell of bag 6 gives 239. Points between cells give nothing.
std::optional<std::int32_t> GiftBoxCellAt(std::int32_t x, std::int32_t y, std::int32_t bag)
{
    for (std::int32_t r = 0; r < 5; ++r)
        for (std::int32_t c = 0; c < 8; ++c)
            if (Within(x, 15 + 39 * c, 47 + 39 * c) && Within(y, 79 + 39 * r, 111 + 39 * r))
                return c + 40 * bag + 8 * r - 40;
    return std::nullopt;
}

std::optional<std::int32_t> GiftBoxBagTabAt(std::int32_t x, std::int32_t y)
{
    if (!Within(x, 15, 329) || !Within(y, 44, 119))
        return std::nullopt;
    // Tabs are 52 pixels wide and touch each other; the last one is cut at 320, so x 321 to 329
    // passes the outer test but hits no tab.
    for (std::int32_t t = 1; t <= 6; ++t)
        if (Within(x, 11 + 52 * (t - 1), t == 6 ? 320 : 62 + 52 * (t - 1)))
            return t;
    return std::nullopt;
}

// The hover area of one tab button, lower in height than the click strip of GiftBoxBagTabAt. Bag 1
// covers x 11 to 62.
bool InGiftBoxBagButton(std::int32_t bag, std::int32_t x, std::int32_t y)
{
    return Within(x, 52 * bag - 41, 52 * bag + 10) && Within(y, 48, 76);
}

// Slot 14 is emptied because the vehicle is kept apart in vehicleTemplate; callers pass the
// captured slot 14 to SetPreviewVehicleFromItem.
PointShopPreview MakePointShopPreview(const std::array<std::uint8_t, 17>& types, const std::array<std::uint8_t, 17>& ids)
{
    PointShopPreview preview;
    preview.types = types;
    preview.ids = ids;
    preview.types[14] = 0;
    preview.ids[14] = 0;
    return preview;
}

// Dresses the preview in the product's wearable items and leaves the other slots as they were, so
// successive products combine. Returns false when nothing in the product can be worn.
bool ApplyCostumeProduct(PointShopPreview& preview, const CashProduct& product)
{
    bool fitted = false;
    for (std::size_t i = 0; i < product.items.size(); ++i)
    {
        const std::uint32_t code = CashProductItemCode(product, i);
        const auto type = static_cast<std::uint8_t>(code / 1000);
        // Slots 0 to 16 exist. A larger value means the item is not worn, and using it would write
        // past the arrays.
        const std::uint8_t slot = EquipSlotOfItemType(type);
        if (slot == 17 || slot >= 17)
            continue;
        // Slot 15 gives way to newly fitted clothing. It is emptied before the write so that an
        // item that itself belongs in slot 15 is not wiped by its own step.
        preview.types[15] = 0;
        preview.types[slot] = type;
        preview.ids[slot] = static_cast<std::uint8_t>(code % 1000);
        fitted = true;
    }
    preview.types[14] = 0;
    preview.ids[14] = 0;
    // Counted once per product however many pieces it has.
    if (fitted)
        ++preview.costumeRevision;
    return fitted;
}

// Uses the first item that is wearable and has a record, and ignores the rest. If there is none,
// the preview keeps its vehicle and the result is false.
bool ApplyVehicleProduct(PointShopPreview& preview, const CashProduct& product,
                         const std::function<const ItemDefinition*(std::uint16_t)>& findItem)
{
    for (std::size_t i = 0; i < product.items.size(); ++i)
    {
        const std::uint32_t code = CashProductItemCode(product, i);
        const auto type = static_cast<std::uint8_t>(code / 1000);
        if (EquipSlotOfItemType(type) >= 17)
            continue;
        const ItemDefinition* record = findItem ? findItem(ItemKeyOfCode(code)) : nullptr;
        if (record == nullptr)
            continue;
        // The template number is 4000 plus the record's model byte, so model 12 gives 4012 and the
        // result stays within 4000 to 4255.
        preview.vehicleTemplate = static_cast<std::uint16_t>(4000 + RecordByte(record));
        preview.vehicleSet = true;
        ++preview.vehicleRevision;
        return true;
    }
    return false;
}

// Does the same for one worn item. An empty slot, a missing lookup or an unknown item leaves the
// preview unchanged.
void SetPreviewVehicleFromItem(PointShopPreview& preview, std::uint8_t type, std::uint8_t id,
                               const std::function<const ItemDefinition*(std::uint16_t)>& findItem)
{
    if (type == 0 || !findItem)
        return;
    const ItemDefinition* record = findItem(static_cast<std::uint16_t>(type << 8 | id));
    if (record == nullptr)
        return;
    preview.vehicleTemplate = static_cast<std::uint16_t>(4000 + RecordByte(record));
    preview.vehicleSet = true;
    ++preview.vehicleRevision;
}

// Returns to the captured equipment, but with slot 7 emptied as well as slot 14. The vehicle is
// not touched here; resetPreview sets it right afterwards.
void ResetPreviewEquipment(PointShopPreview& preview, const std::array<std::uint8_t, 17>& types,
                           const std::array<std::uint8_t, 17>& ids)
{
    preview.types = types;
    preview.ids = ids;
    for (const std::size_t slot : {std::size_t{14}, std::size_t{7}})
    {
        preview.types[slot] = 0;
        preview.ids[slot] = 0;
    }
    ++preview.costumeRevision;
}

// Kind selects small differences in the first value and the left offset, so the figure sits in the
// same frame for each.
std::array<float, 6> PointShopPreviewViewport(std::uint8_t kind, std::int32_t x, std::int32_t y, std::int32_t height)
{
    const float a = kind == 3 ? 100.0f : 120.0f;
    const float left = static_cast<float>(x + (kind == 2 || kind == 3 ? 110 : 112));
    // Counted upward from the screen's bottom edge: height 768 and window y 96 give 265.
    const float top = static_cast<float>(height - y - 407);
    return {a, left, top, 100.0f, 1.0f, 200.0f};
}

// ---- The window -----------------------------------------------------------------------------

PointShopEffects PointShop::toggleFromHud(const PointShopContext& context)
{
    PointShopEffects out;
    // Opens only from the fully closed state; with the shop, the gift box or another window
    // command active the HUD button does nothing.
    if (windowState != 0)
        return out;
    out.sound = 1;
    // Must be set as well as state.open, because input and drawing check both.
    windowState = kPointShopShown;
    PointShopEffects opened = open(context);
    opened.sound = out.sound;
    opened.used = true;
    return opened;
}

// Starts a fresh session from the context and does nothing when one is already open. It leaves
// windowState to the caller.
PointShopEffects PointShop::open(const PointShopContext& context)
{
    PointShopEffects out;
    if (state.open)
        return out;
    // Drops the previous tab, selection and scroll positions, so it must come before the preview
    // is filled in.
    state = PointShopState{};
    state.open = true;
    lists = context.cash ? BuildPointShopLists(*context.cash) : PointShopLists{};
    ++windowCounter;
    state.preview = MakePointShopPreview(context.capturedTypes, context.capturedIds);
    // Reads slot 14 from the captured equipment, since the preview's own copy of it was just
    // emptied.
    SetPreviewVehicleFromItem(state.preview, context.capturedTypes[14], context.capturedIds[14], context.findItem);
    out.used = true;
    out.previewChanged = true;
    char line[96];
    std::snprintf(line, sizeof line, "point shop opened (window %u, %zu products)", windowCounter,
                  context.cash ? context.cash->products.size() : std::size_t{0});
    out.log = line;
    return out;
}

// Clears the session only. The saved window positions and the model survive for the next opening.
void PointShop::close()
{
    state = PointShopState{};
    windowState = 0;
}

PointShopEffects PointShop::closeByKey()
{
    PointShopEffects out;
    // States up to 11, with closed (0) among them, are not this window's to close, and the key
    // stays unused.
    if (windowState <= 11)
        return out;
    out.sound = 1;
    close();
    giftBox = GiftBoxState{};
    out.used = true;
    return out;
}

// Everything that turns screen into window coordinates goes through here, so drawing and hit tests
// agree.
std::pair<std::int32_t, std::int32_t> PointShop::origin(std::int32_t width, std::int32_t height) const
{
    // A saved position is clamped on every call, so it stays reachable after the screen shrinks.
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    if (savedShopPosition)
        return {std::clamp(savedShopPosition->first, 0, std::max(0, width - kPointShopWidth)),
                std::clamp(savedShopPosition->second, 0, std::max(0, height - kPointShopHeight))};
    return PointShopWindowOrigin(width, height);
}

// Without a saved position the box stands beside the inventory sheet, whose width is taken as 452.
std::pair<std::int32_t, std::int32_t> PointShop::giftBoxOrigin(const PointShopContext& context) const
{
    if (savedGiftBoxPosition)
        return {std::clamp(savedGiftBoxPosition->first, 0, std::max(0, context.width - 333)),
                std::clamp(savedGiftBoxPosition->second, 0, std::max(0, context.height - 314))};
    return SideWindowAnchor(context.sheetOrigin.first, context.sheetOrigin.second, 452);
}

// The history has one purchase per row while the product tabs have two products, so both share the
// same scroll arithmetic.
std::int32_t PointShop::rowCount() const
{
    if (state.tab == kPointShopHistoryTab)
        return static_cast<std::int32_t>(model.history.size());
    if (state.tab < 0 || state.tab >= 6)
        return 0;
    return ProductRowCount(lists[static_cast<std::size_t>(state.tab)].size());
}

std::optional<std::size_t> PointShop::productAt(std::int32_t cell) const
{
    if (state.tab < 0 || state.tab >= 6)
        return std::nullopt;
    // Scroll counts rows and a row holds two products: scroll 3 makes cell 0 show index 6.
    // Dragging leaves fractions, and the product is cut to a whole number after doubling, so
    // scroll 1.5 starts at index 3. The view uses the same formula and must keep doing so.
    const std::int32_t index = static_cast<std::int32_t>(2.0f * state.scroll[static_cast<std::size_t>(state.tab)]) + cell;
    if (!HasPointShopProduct(lists, state.tab, index))
        return std::nullopt;
    return static_cast<std::size_t>(index);
}

// Null when nothing is selected, on the history tab or without a table. The pointer refers into
// the context's table and is valid only as long as that is.
const CashProduct* PointShop::selectedProduct(const PointShopContext& context) const
{
    if (context.cash == nullptr || !HasPointShopProduct(lists, state.tab, state.selected))
        return nullptr;
    const std::size_t row = lists[static_cast<std::size_t>(state.tab)][static_cast<std::size_t>(state.selected)];
    return row < context.cash->products.size() ? &context.cash->products[row] : nullptr;
}

// Tells the window manager whether a press may drag the window. The point is relative to the
// window, while the mouse methods take screen coordinates.
bool PointShop::shopGripsAt(std::int32_t x, std::int32_t y) const
{
    if (windowState != kPointShopShown || !state.open || !InPointShopWindow(x, y))
        return false;
    const bool nothingSelected = state.selected < 0;
    // Buttons 1 and 2 need a selection; without one they are disabled and their area counts as
    // bare window, as in mouseDownInShop.
    for (std::int32_t b = 0; b < static_cast<std::int32_t>(kPointShopButtons); ++b)
        if (!((b == 1 || b == 2) && nothingSelected) && HitPointShopButton(b, x, y))
            return false;
    // The scroll bar's column, the tabs and the product cells that hold a product.
    if (Within(x, 750, 763) && Within(y, 92, 494))
        return false;
    if (PointShopTabAt(x, y))
        return false;
    if (state.tab != kPointShopHistoryTab)
        if (const std::optional<std::int32_t> cell = PointShopProductCellAt(x, y); cell && productAt(*cell))
            return false;
    return true;
}

// The box's version of the same question, also relative to its window: whatever is not the close
// box, grid or tab strip can be gripped.
bool PointShop::giftBoxGripsAt(std::int32_t x, std::int32_t y) const
{
    return windowState == kGiftBoxShown && !InGiftBoxCloseBox(x, y) && !InGiftBoxGrid(x, y) &&
           !GiftBoxBagTabAt(x, y) && Within(x, 0, 333) && Within(y, 0, 314);
}

// Sends the press to whichever of the two windows windowState shows; they are never both active.
PointShopEffects PointShop::mouseDown(const PointShopContext& context, std::int32_t x, std::int32_t y)
{
    PointShopEffects out;
    if (windowState == kGiftBoxShown)
        return giftBoxMouseDown(context, x, y);
    if (windowState != kPointShopShown || !state.open)
        return out;
    out.used = mouseDownInShop(context, x, y, out);
    return out;
}

// Takes the press in order: buttons, then tabs and products outside the scroll column, then the
// scroll bar. Returns whether the press was used. Buttons are only remembered here and run on
// release.
bool PointShop::mouseDownInShop(const PointShopContext& context, std::int32_t sx, std::int32_t sy, PointShopEffects& out)
{
    const auto [ox, oy] = origin(context.width, context.height);
    const std::int32_t x = sx - ox;
    const std::int32_t y = sy - oy;
    state.pressed = false;
    state.scrollMode = 0;
    const bool nothingSelected = state.selected < 0;
    for (std::int32_t b = 0; b < static_cast<std::int32_t>(kPointShopButtons); ++b)
    {
        if ((b == 1 || b == 2) && nothingSelected)
            continue;
        if (HitPointShopButton(b, x, y))
        {
            state.pressedButton = b;
            state.pressed = true;
            return true;
        }
    }
    const std::int32_t rows = rowCount();
    const std::int32_t visible = visibleRows();
    const std::int32_t range = PointShopScrollRange(rows, visible);
    // Each tab keeps its own scroll value, and changing tabs does not reset it.
    float& scroll = state.scroll[static_cast<std::size_t>(state.tab)];
    if (!Within(x, 750, 763) || !Within(y, 92, 494))
    {
        if (const std::optional<std::int32_t> tab = PointShopTabAt(x, y))
        {
            out.sound = 0;
            if (*tab != state.tab)
            {
                state.tab = *tab;
                // The selection is an index into the current tab's list and would point at an
                // unrelated product in the new one.
                state.selected = -1;
                state.preview.rotationMode = 0;
            }
            return true;
        }
        if (state.tab != kPointShopHistoryTab)
            if (const std::optional<std::int32_t> cell = PointShopProductCellAt(x, y))
                if (const std::optional<std::size_t> index = productAt(*cell))
                {
                    // Only these fields are taken over; the caller sets used from the return
                    // value.
                    const PointShopEffects selected = selectProduct(context, *index);
                    out.sound = selected.sound;
                    out.log = selected.log;
                    out.previewChanged = selected.previewChanged;
                    return true;
                }
        // A bare part: the window manager drags the window from there.
        return InPointShopWindow(x, y);
    }
    // When all rows fit, a press in the scroll column is reported as unused.
    if (range <= 0)
        return false;
    const std::int32_t length = PointShopThumbLength(rows, visible);
    const std::int32_t position = PointShopThumbPosition(scroll, rows, visible);
    // The arrows are tested before the thumb, because the thumb's top position is 92 + 19 = 111,
    // the upper arrow's last pixel.
    if (y <= 111)
        state.scrollMode = 1;
    else if (y >= 475)
        state.scrollMode = 2;
    else if (Within(y, 92 + position, 92 + position + length))
    {
        state.scrollMode = 3;
        // Where on the thumb it was grabbed; mouseMove subtracts this so the thumb does not jump
        // to the pointer.
        state.grabOffset = y - (92 + position);
    }
    else if (y < 92 + position)
        scroll = std::clamp(scroll - static_cast<float>(visible), 0.0f, static_cast<float>(range));
    else
        scroll = std::clamp(scroll + static_cast<float>(visible), 0.0f, static_cast<float>(range));
    return true;
}

// Finishes what the press began: an arrow scrolls one row and a button runs, in both cases only if
// the pointer is still over it. Moving off before release cancels.
PointShopEffects PointShop::mouseUp(const PointShopContext& context, std::int32_t sx, std::int32_t sy)
{
    PointShopEffects out;
    if (windowState == kGiftBoxShown)
        return giftBoxMouseUp(context, sx, sy);
    if (windowState != kPointShopShown || !state.open)
        return out;
    const auto [ox, oy] = origin(context.width, context.height);
    const std::int32_t x = sx - ox;
    const std::int32_t y = sy - oy;
    // Copied out before the press state is cleared, since running a button may also replace the
    // whole state.
    const std::int32_t mode = state.scrollMode;
    const std::int32_t button = state.pressed ? state.pressedButton : -1;
    state.scrollMode = 0;
    state.pressedButton = -1;
    state.pressed = false;
    const std::int32_t range = PointShopScrollRange(rowCount(), visibleRows());
    float& scroll = state.scroll[static_cast<std::size_t>(state.tab)];
    if (mode == 1 && Within(x, 750, 763) && Within(y, 92, 111))
        scroll = std::max(scroll - 1.0f, 0.0f);
    else if (mode == 2 && Within(x, 750, 763) && Within(y, 475, 494))
        scroll = std::min(scroll + 1.0f, static_cast<float>(range));
    if (button < 0)
    {
        out.used = mode != 0 || InPointShopWindow(x, y);
        return out;
    }
    out.used = true;
    // The selection is checked again because it may have gone between press and release.
    if (!HitPointShopButton(button, x, y) || ((button == 1 || button == 2) && state.selected < 0))
        return out;
    PointShopEffects ran = runButton(context, button);
    ran.used = true;
    if (!ran.sound)
        ran.sound = 0;
    return ran;
}

// Buttons 0 and 3 both close the shop, 1 and 2 open modals, 4 switches to the gift box, 5 shows
// the history, and 8 to 11 set the preview's turning.
PointShopEffects PointShop::runButton(const PointShopContext& context, std::int32_t button)
{
    PointShopEffects out;
    out.sound = 0;
    switch (button)
    {
    case 0:
    case 3: close(); break;
    case 1: out = startPurchase(context); break;
    case 2: out = startGift(context); break;
    case 4:
        // Clearing the state also clears state.open. This matters on the way back, because open()
        // would otherwise return at once and leave the shop unprepared.
        state = PointShopState{};
        giftBox = GiftBoxState{};
        windowState = kGiftBoxShown;
        out.openInventorySheet = true;
        out.previewChanged = true;
        break;
    case 5:
        if (state.tab != kPointShopHistoryTab)
        {
            state.tab = kPointShopHistoryTab;
            state.selected = -1;
        }
        break;
    case 6: out.buyPoints = true; break;
    case 7: out = resetPreview(context); break;
    case 8: state.preview.rotationMode = 1; break;
    case 9: state.preview.rotationMode = 2; break;
    case 10: state.preview.rotationMode = 3; break;
    case 11: state.preview.rotationMode = 0; break;
    default: break;
    }
    // Set again because some cases replace out as a whole and lose the value given at the top.
    out.sound = 0;
    return out;
}

PointShopEffects PointShop::resetPreview(const PointShopContext& context)
{
    PointShopEffects out;
    // The equipment first, then the vehicle from the captured slot 14; together they undo what
    // selecting products changed.
    ResetPreviewEquipment(state.preview, context.capturedTypes, context.capturedIds);
    SetPreviewVehicleFromItem(state.preview, context.capturedTypes[14], context.capturedIds[14], context.findItem);
    char line[128];
    std::snprintf(line, sizeof line, "point shop reset view (revision %llu, vehicle revision %llu)",
                  static_cast<unsigned long long>(state.preview.costumeRevision),
                  static_cast<unsigned long long>(state.preview.vehicleRevision));
    out.log = line;
    out.previewChanged = true;
    return out;
}

PointShopEffects PointShop::mouseMove(const PointShopContext& context, std::int32_t, std::int32_t y)
{
    PointShopEffects out;
    // Mode 3 is a thumb drag. It follows the pointer's height alone, so the drag goes on when the
    // pointer leaves the column sideways.
    if (windowState == kPointShopShown && state.scrollMode == 3)
    {
        const std::int32_t oy = origin(context.width, context.height).second;
        state.scroll[static_cast<std::size_t>(state.tab)] =
            PointShopScrollFromThumb(y - state.grabOffset - oy - 92, rowCount(), visibleRows());
        out.used = true;
    }
    return out;
}

// Moves by whole rows, with positive values going down the list, and works only with the pointer
// over the window.
PointShopEffects PointShop::mouseWheel(const PointShopContext& context, std::int32_t x, std::int32_t y, std::int32_t rows)
{
    PointShopEffects out;
    if (windowState != kPointShopShown || !state.open)
        return out;
    const auto [ox, oy] = origin(context.width, context.height);
    if (!InPointShopWindow(x - ox, y - oy))
        return out;
    const std::int32_t range = PointShopScrollRange(rowCount(), visibleRows());
    float& scroll = state.scroll[static_cast<std::size_t>(state.tab)];
    scroll = std::clamp(scroll + static_cast<float>(rows), 0.0f, static_cast<float>(range));
    out.used = true;
    return out;
}

// The index counts within the current tab's list. Selecting stops the preview's turning and tries
// the product on when the requirement allows it.
PointShopEffects PointShop::selectProduct(const PointShopContext& context, std::size_t index)
{
    PointShopEffects out;
    if (!HasPointShopProduct(lists, state.tab, static_cast<std::int32_t>(index)) || context.cash == nullptr)
        return out;
    state.selected = static_cast<std::int32_t>(index);
    state.preview.rotationMode = 0;
    const CashProduct& product = context.cash->products[lists[static_cast<std::size_t>(state.tab)][index]];
    const std::uint32_t code = CashProductItemCode(product, 0);
    state.selectedItemCode = code;
    const ItemDefinition* record = context.findItem ? context.findItem(ItemKeyOfCode(code)) : nullptr;
    const std::int32_t result = CheckPointShopRequirement(record, static_cast<std::uint8_t>(code / 1000), context.stats, state.tab);
    bool changed = false;
    // A level that is too low (1) still allows trying on; race, kind, mode and class failures (2
    // to 5) do not. The product is selected either way.
    if (result == 0 || result == 1)
        changed = state.tab == 5 ? ApplyVehicleProduct(state.preview, product, context.findItem)
                                 : ApplyCostumeProduct(state.preview, product);
    char line[256];
    std::snprintf(line, sizeof line,
                  "point shop select: tab %d product %zu item %u record %s type byte %u requirement %d preview %s "
                  "(revision %llu, vehicle revision %llu)",
                  state.tab, index, code, record ? "found" : "missing", static_cast<unsigned>(RecordByte(record)),
                  result, changed ? "changed" : "unchanged",
                  static_cast<unsigned long long>(state.preview.costumeRevision),
                  static_cast<unsigned long long>(state.preview.vehicleRevision));
    out.log = line;
    out.previewChanged = changed;
    out.sound = 0;
    out.used = true;
    return out;
}

// Only asks the question; the request is built in confirm once the player accepts.
PointShopEffects PointShop::startPurchase(const PointShopContext& context)
{
    PointShopEffects out;
    const CashProduct* product = selectedProduct(context);
    // One modal at a time: a second click must not replace a question that is still open.
    if (product == nullptr || modalState != 0)
        return out;
    const std::string text = context.messageText ? context.messageText(822) : std::string();
    modalText = FillMessagePlaceholders(text, product->name, std::nullopt);
    modalState = kPurchaseConfirmModal;
    out.openModal = true;
    return out;
}

// First of two steps: recipient, then confirmation. Both name fields are emptied so that the last
// recipient is not offered again.
PointShopEffects PointShop::startGift(const PointShopContext& context)
{
    PointShopEffects out;
    if (selectedProduct(context) == nullptr || modalState != 0)
        return out;
    state.recipientInput.clear();
    state.recipient.clear();
    modalText = context.messageText ? context.messageText(825) : std::string();
    modalState = kGiftRecipientModal;
    out.openModal = true;
    return out;
}

// Takes the typed unit to tell control keys from text, and the same character as game code page
// bytes for storage. Returns whether the key was used, which is also true for text that no longer
// fits.
bool PointShop::typeRecipient(char16_t unit, const std::string& gameText)
{
    if (modalState != kGiftRecipientModal)
        return false;
    std::string& input = state.recipientInput;
    if (unit == 8)
    {
        // Back to the start of the last whole character of the game's code page: a double-byte
        // name must not keep half a character.
        input.resize(GameTextLastCharStart(input));
        return true;
    }
    if (unit < 32)
        return false;
    // A character is taken whole or not at all: at 19 bytes a two-byte one is refused. The limit
    // of 20 is the one MakeItemMallGift enforces.
    if (input.size() + gameText.size() <= 20)
        input += gameText;
    return true;
}

// Answers the open modal. Declining just closes it. Accepting the recipient leads to the gift
// confirmation, and accepting either confirmation builds the request, provided the world state is
// there.
PointShopEffects PointShop::confirm(const PointShopContext& context, bool accepted)
{
    PointShopEffects out;
    const std::int32_t asked = modalState;
    // Closed before the switch, so the recipient step can open the next modal by setting these
    // again.
    modalState = 0;
    modalText.clear();
    out.closeModal = true;
    out.used = true;
    // Looked up anew, so if the selection has gone since the question was asked, the answer
    // produces no request.
    const CashProduct* product = selectedProduct(context);
    switch (asked)
    {
    case kPurchaseConfirmModal:
        if (accepted && product != nullptr && context.worldState)
        {
            out.request = MakeItemMallPurchase(product->key);
            out.log = "point shop purchase asked: " + product->key;
        }
        break;
    case kGiftRecipientModal:
        if (accepted && product != nullptr)
        {
            // Fixes the name the player is about to confirm; the request uses this copy, not the
            // input field.
            state.recipient = state.recipientInput;
            const std::string text = context.messageText ? context.messageText(826) : std::string();
            modalText = FillMessagePlaceholders(text, product->name, state.recipient);
            modalState = kGiftConfirmModal;
            out.openModal = true;
            out.closeModal = false;
        }
        break;
    case kGiftConfirmModal:
        if (accepted && product != nullptr && context.worldState)
        {
            // A name or code over 20 bytes makes the builder throw. That becomes a log line and no
            // request is sent.
            try
            {
                out.request = MakeItemMallGift(product->key, state.recipient);
                out.log = "point shop gift asked: " + product->key + " to " + state.recipient;
            }
            catch (const std::invalid_argument& error)
            {
                out.log = std::string("point shop gift not sent: ") + error.what();
            }
        }
        break;
    default: break;
    }
    return out;
}

// A press on a filled cell begins a drag, one on a tab changes the bag, and the close box waits
// for the release.
PointShopEffects PointShop::giftBoxMouseDown(const PointShopContext& context, std::int32_t sx, std::int32_t sy)
{
    PointShopEffects out;
    const auto [ox, oy] = giftBoxOrigin(context);
    const std::int32_t x = sx - ox;
    const std::int32_t y = sy - oy;
    giftBox.closePressed = InGiftBoxCloseBox(x, y);
    if (giftBox.closePressed)
    {
        out.used = true;
        return out;
    }
    // Any press outside the close box drops the earlier selection, so only a cell hit below can
    // start a drag.
    giftBox.selected = false;
    if (InGiftBoxGrid(x, y))
    {
        // The cell test leaves gaps between cells, and empty cells (type 0) cannot be picked up.
        if (const std::optional<std::int32_t> cell = GiftBoxCellAt(x, y, giftBox.bag))
            if (*cell >= 0 && *cell < static_cast<std::int32_t>(kGiftBoxCells) && model.cells[static_cast<std::size_t>(*cell)].type != 0)
            {
                giftBox.selectedCell = *cell;
                giftBox.selected = true;
            }
    }
    else if (const std::optional<std::int32_t> tab = GiftBoxBagTabAt(x, y))
        giftBox.bag = *tab;
    else if (Within(x, 0, 333) && Within(y, 0, 314))
    {
        // A bare part: the window manager drags the box from there.
        out.used = true;
        return out;
    }
    out.used = InGiftBoxBody(x, y);
    return out;
}

// Ends a press in order: close box, pending popup, dropped item, then plain clicks.
PointShopEffects PointShop::giftBoxMouseUp(const PointShopContext& context, std::int32_t sx, std::int32_t sy)
{
    PointShopEffects out;
    const auto [ox, oy] = giftBoxOrigin(context);
    const std::int32_t x = sx - ox;
    const std::int32_t y = sy - oy;
    const bool closePressed = giftBox.closePressed;
    giftBox.closePressed = false;
    if (closePressed && InGiftBoxCloseBox(x, y))
    {
        giftBox = GiftBoxState{};
        windowState = kPointShopShown;
        // windowState is set just before, and the shop state was cleared on entering the gift box,
        // so this starts a new shop session.
        out = open(context);
        out.sound = 0;
        out.used = true;
        return out;
    }
    // While a popup is pending, a release over the panel is swallowed and the selected cell stays
    // selected.
    if (context.popupPending && InGiftBoxPanel(x, y))
    {
        out.used = true;
        return out;
    }
    const bool selected = giftBox.selected;
    giftBox.selected = false;
    if (selected)
    {
        // The drop counts only on the open inventory sheet's list area, tested in screen
        // coordinates because the sheet is a different window. Anywhere else the item goes back.
        if (context.sheetOpen && ListAreaHitTest(context.sheetOrigin.first, context.sheetOrigin.second, sx, sy) &&
            context.worldState)
        {
            // The cell stays in the model here; it is emptied when the reply to this request is
            // applied. The number is below 240, so it fits the byte.
            out.request = MakeGiftBoxTake(static_cast<std::uint8_t>(giftBox.selectedCell));
            char line[64];
            std::snprintf(line, sizeof line, "gift box: cell %d taken to the bag", giftBox.selectedCell);
            out.log = line;
        }
        out.used = true;
        return out;
    }
    out.used = InGiftBoxBody(x, y);
    return out;
}

// Stores the command as the new window state even if nothing here recognises it.
PointShopEffects PointShop::applyWindowCommand(const PointShopContext& context, std::int32_t command)
{
    PointShopEffects out;
    windowState = command;
    if (command == kPointShopShown)
        return open(context);
    // Any command other than the two windows ends both sessions, including a drag in progress.
    if (command != kGiftBoxShown)
    {
        state = PointShopState{};
        giftBox = GiftBoxState{};
        out.previewChanged = true;
    }
    return out;
}

// ---- Views ----------------------------------------------------------------------------------

PointShopView PointShop::view(const PointShopContext& context, std::int32_t mouseX, std::int32_t mouseY,
                              const std::string& characterName, std::uint8_t characterKind,
                              const std::function<std::int32_t(const std::string&)>& measure) const
{
    PointShopView v;
    // An invisible view leaves the remaining fields at their defaults.
    if (windowState != kPointShopShown || !state.open)
        return v;
    const auto [ox, oy] = origin(context.width, context.height);
    v.visible = true;
    v.position = {ox, oy};
    v.tab = state.tab;
    v.previewDirect = state.tab != 5;
    v.previewViaTarget = state.tab == 5;
    v.turnDegrees = state.preview.angle;
    v.previewKind = characterKind;
    v.previewViewport = PointShopPreviewViewport(characterKind, ox, oy, context.height);
    v.mouse = {mouseX, mouseY};
    const std::int32_t x = mouseX - ox;
    const std::int32_t y = mouseY - oy;
    for (std::int32_t b = 0; b < static_cast<std::int32_t>(kPointShopButtons); ++b)
    {
        auto& s = v.buttonStates[static_cast<std::size_t>(b)];
        // 4 is disabled, 2 pressed with the pointer still on it, and 1 hovered. A held button
        // therefore looks released once the pointer slides off.
        if ((b == 1 || b == 2) && state.selected < 0)
            s = 4;
        else if (HitPointShopButton(b, x, y))
            s = state.pressed && state.pressedButton == b ? 2 : 1;
    }
    const std::int32_t rows = rowCount();
    const std::int32_t visible = visibleRows();
    const float scroll = state.scroll[static_cast<std::size_t>(state.tab)];
    v.scrollThumbY = PointShopThumbPosition(scroll, rows, visible);
    v.scrollThumbHeight = PointShopThumbLength(rows, visible);
    // The arrows react only when there is something to scroll.
    if (PointShopScrollRange(rows, visible) > 0 && Within(x, 750, 763))
    {
        if (Within(y, 92, 111))
            v.scrollUpState = state.scrollMode == 1 ? 2 : 1;
        if (Within(y, 475, 494))
            v.scrollDownState = state.scrollMode == 2 ? 2 : 1;
    }
    const PointShopRequirementStats& stats = context.stats;
    v.characterName = Wide(characterName);
    v.level = static_cast<std::int32_t>(stats.level);
    v.classIndex = stats.classIndex < 6 ? stats.classIndex : -1;
    v.balance = FormatGroupedNumber(static_cast<std::uint32_t>(model.balance));
    // The balance ends at x 105.
    const std::string balanceText(v.balance.begin(), v.balance.end()); // digits and commas
    // Right-aligned by measuring the text: a width of 40 starts it at x 65. The caller's measure
    // is preferred over the stored one.
    if (measure)
        v.balanceX = 105 - measure(balanceText);
    else if (textMeasure)
        v.balanceX = 105 - textMeasure(balanceText);
    // Frame, buttons and balance are already filled in, so without a table the window still draws,
    // only empty.
    if (context.cash == nullptr)
        return v;
    const CashTable& cash = *context.cash;
    if (state.tab >= 0 && state.tab < 6)
    {
        std::string currency = context.messageText ? context.messageText(507) : std::string();
        // Message 507 is the usual currency text, with 480 standing in when it is empty.
        if (currency.empty() && context.messageText)
            currency = context.messageText(480);
        const std::vector<std::size_t>& list = lists[static_cast<std::size_t>(state.tab)];
        for (std::int32_t k = 0; k < 12; ++k)
        {
            // The same rounding as productAt, so the card drawn in a cell is the one a click there
            // selects.
            const std::size_t index = static_cast<std::size_t>(static_cast<std::int32_t>(2.0f * scroll) + k);
            if (index >= list.size())
                break;
            const CashProduct& row = cash.products[list[index]];
            const std::uint32_t code = CashProductItemCode(row, 0);
            // Icon numbers in the table count from 1; 0 is kept at 0 instead of wrapping round.
            const std::uint32_t icon = CashProductIcon(row) > 0 ? CashProductIcon(row) - 1 : 0;
            v.products.push_back({icon, static_cast<std::int32_t>(index) == state.selected,
                                  static_cast<std::uint8_t>(code / 1000),
                                  static_cast<std::uint8_t>(code % 1000), PointShopIconCell(icon)});
            const ItemDefinition* record = context.findItem ? context.findItem(ItemKeyOfCode(code)) : nullptr;
            // Checked for each visible card, so the reason shown follows the player's current
            // stats.
            const std::uint32_t number = RequirementMessageNumber(CheckPointShopRequirement(record, static_cast<std::uint8_t>(code / 1000), stats, state.tab));
            PointShopProductCard card;
            card.name = Wide(row.name);
            card.price = FormatGroupedNumber(CashProductPrice(row)) + Wide(currency.empty() ? "" : " " + currency);
            if (number != 0 && context.messageText)
                card.detail = Wide(context.messageText(number));
            card.unaffordable = static_cast<std::uint32_t>(model.balance) < CashProductPrice(row);
            v.productTexts.push_back(std::move(card));
        }
        return v;
    }
    const std::size_t skip = static_cast<std::size_t>(scroll);
    std::int32_t shown = 0;
    // Purchases whose product is no longer in the table are passed over without using up one of
    // the 11 lines.
    for (std::size_t i = skip; i < model.history.size() && shown < 11; ++i)
    {
        const PurchaseRecord& record = model.history[i];
        const CashProduct* product = cash.find(record.code);
        if (product == nullptr)
            continue;
        const UnpackedPurchaseTime t = UnpackPurchaseTime(record.time);
        v.history.push_back({Wide(product->name), Wide(FormatDotDate(t)), Wide(FormatClockTime(t)),
                             FormatGroupedNumber(record.points)});
        ++shown;
    }
    return v;
}

// Shows the hovered product's description, but not while a modal is open or on the history tab.
// The mouse and the result are in screen coordinates.
PointShopTooltipView PointShop::tooltip(const PointShopContext& context, std::int32_t mouseX, std::int32_t mouseY,
                                        const std::function<std::vector<std::string>(const std::string&)>& wrap) const
{
    PointShopTooltipView tip;
    if (windowState != kPointShopShown || !state.open || modalState != 0 || state.tab == kPointShopHistoryTab ||
        context.cash == nullptr)
        return tip;
    const auto [ox, oy] = origin(context.width, context.height);
    const std::optional<std::int32_t> cell = PointShopProductCellAt(mouseX - ox, mouseY - oy);
    if (!cell)
        return tip;
    const std::optional<std::size_t> index = productAt(*cell);
    if (!index)
        return tip;
    const CashProduct& row = context.cash->products[lists[static_cast<std::size_t>(state.tab)][*index]];
    std::vector<std::string> lines;
    // The stored measure gives exact wrapping; otherwise the caller's wrap is used, and without
    // either the text stays a single line.
    if (textMeasure)
    {
        // The description wrapped to 185 pixels of the interface font; an empty line keeps its row.
        const WrappedText wrapped = WrapTextLines(row.text3, textMeasure, WrapOptions{185, false});
        // At least one line, so an empty description still gives a tip of height 15 + 63 = 78.
        lines.resize(static_cast<std::size_t>(std::max(wrapped.lineCount, 1)));
        // Pieces with the same line number are joined, and numbers without a piece stay as blank
        // rows.
        for (const WrappedLine& line : wrapped.lines)
            if (line.lineNumber >= 0 && static_cast<std::size_t>(line.lineNumber) < lines.size())
                lines[static_cast<std::size_t>(line.lineNumber)] += line.text;
    }
    else
        lines = wrap ? wrap(row.text3) : std::vector<std::string>{row.text3};
    const auto count = static_cast<std::int32_t>(lines.size());
    const auto [x, y] = PlaceTooltip(mouseX, mouseY, count, context.width, context.height);
    tip.shown = true;
    tip.x = x;
    tip.y = y;
    tip.height = count * 15 + 63;
    for (const std::string& line : lines)
        tip.lines.push_back(Wide(line));
    return tip;
}

// Lists the filled cells of the open bag under their numbers across all bags, the same numbers a
// take request uses.
GiftBoxView PointShop::giftBoxView(const PointShopContext& context, std::int32_t mouseX, std::int32_t mouseY,
                                   bool leftDown) const
{
    GiftBoxView v;
    if (windowState != kGiftBoxShown)
        return v;
    const auto [ox, oy] = giftBoxOrigin(context);
    v.visible = true;
    v.position = {ox, oy};
    v.page = giftBox.bag;
    v.mouse = {mouseX, mouseY};
    const std::int32_t x = mouseX - ox;
    const std::int32_t y = mouseY - oy;
    for (std::int32_t b = 1; b <= 6; ++b)
        if (InGiftBoxBagButton(b, x, y))
        {
            v.hoveredBag = b;
            break;
        }
    if (InGiftBoxCloseBox(x, y))
        v.closeState = giftBox.closePressed ? 2 : 1;
    // Bag 2 covers cells 40 to 79. The second limit keeps the loop inside the 240 cells.
    for (std::int32_t cell = giftBox.bag * 40 - 40; cell < giftBox.bag * 40 && cell < 240; ++cell)
    {
        const GiftBoxCell& c = model.cells[static_cast<std::size_t>(cell)];
        if (c.type != 0)
            v.gifts.push_back({static_cast<std::uint32_t>(cell), c.type, c.id, c.count});
    }
    // The dragged item is read from the model at each call, so the selected cell number must stay
    // valid; giftBoxMouseDown checks it when it sets it.
    if (giftBox.selected)
    {
        const GiftBoxCell& c = model.cells[static_cast<std::size_t>(giftBox.selectedCell)];
        v.dragging = leftDown;
        v.dragItem = {static_cast<std::uint32_t>(giftBox.selectedCell), c.type, c.id, c.count};
    }
    return v;
}

} // namespace native
