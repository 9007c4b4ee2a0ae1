#include "client/ui/dialogs/market_windows.h"

#include "client/features/items/item_tooltip.h"
#include "client/net/authoritative_inventory.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/dialogs/dialog_layout.h"
#include "client/ui/modern/amount_input_drawing.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace native
{
namespace
{

namespace mp = dialog_palette;

constexpr float kBoardWidth = 740;
constexpr float kBoardHeight = 600;
constexpr std::int32_t kRowStride = 51;

std::u16string Thousands(std::uint32_t amount)
{
    const std::string digits = GroupedDecimal(amount);
    return std::u16string(digits.begin(), digits.end());
}

// Where a row of the tab's list starts and how wide it is (the input's hit rectangles).
std::array<std::int32_t, 3> RowPlace(std::int32_t tab, std::int32_t side, std::int32_t row)
{
    if (tab == 0 || tab == 3)
        return {155, 124 + kRowStride * row, 557};
    return {side == 0 ? 14 : 373, 131 + kRowStride * row, side == 0 ? 345 : 339};
}

bool MoneyList(std::int32_t tab, std::int32_t side) { return tab == 2 && side == 1; }

void DrawRows(ModernCanvas& canvas, const AuctionHouseView& view, std::int32_t side)
{
    const auto& rows = view.rows[static_cast<std::size_t>(side)];
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const AuctionRowView& row = rows[i];
        const auto [x, y, w] = RowPlace(view.tab, side, static_cast<std::int32_t>(i));
        const UiRect rect{x, y, w, kRowStride - 4};
        const float hover = canvas.hoverAmount(0x100u + static_cast<std::uint32_t>(side * 16 + i),
                                               view.ready && canvas.isMouseOver(rect));
        const UiColour fill = row.selected ? UiColour{0.40f, 0.23f, 0.09f, 0.48f}
                                           : UiColour{mp::DeepLight[0], mp::DeepLight[1], mp::DeepLight[2], 0.35f + 0.3f * hover};
        canvas.fillGradientRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                                static_cast<float>(kRowStride - 4), fill, fill, row.selected ? mp::RuleStrong : mp::Rule);
        const bool money = MoneyList(view.tab, side);
        if (!money)
            DrawDialogItemSlot(canvas, static_cast<float>(x + 8), static_cast<float>(y + 7), row.selected,
                               0x200u + static_cast<std::uint32_t>(side * 16 + i));
        const float textX = static_cast<float>(x + (money ? 10 : 50));
        std::u16string name = money ? u"Sale proceeds" : row.name.empty() ? u"Unknown item" : row.name;
        if (!money && row.count > 1)
            name += u" x" + Thousands(row.count);
        // The right column: the time left over the row's tag, or the id line while it is shown.
        const float right = static_cast<float>(x + w - 10);
        float rightRoom = 0;
        if (!row.timeLeft.empty())
        {
            canvas.drawText(10, row.timeLeft, right, static_cast<float>(y + 6), ModernTextColour(row.timeColour), 'r');
            rightRoom = static_cast<float>(canvas.measureText(10, row.timeLeft)) + 12;
        }
        if (!row.level.empty())
        {
            canvas.drawText(4, u"Lv " + row.level, right - rightRoom, static_cast<float>(y + 8), mp::Muted, 'r');
            rightRoom += static_cast<float>(canvas.measureText(4, u"Lv " + row.level)) + 12;
        }
        const std::u16string& second = row.idLine.empty() ? row.tag : row.idLine;
        if (!second.empty())
            canvas.drawText(4, second, right, static_cast<float>(y + 28),
                            row.idLine.empty() ? ModernTextColour(row.tagColour) : mp::Faint, 'r');
        canvas.drawText(10, canvas.elideText(10, name, static_cast<float>(w) - (textX - static_cast<float>(x)) - 8 - rightRoom),
                        textX, static_cast<float>(y + 6),
                        money || row.nameColour == 0xFFFFFFFF ? mp::White : ModernTextColour(row.nameColour));
        canvas.drawText(4, AuctionRowPriceText(row, money), textX, static_cast<float>(y + 26), mp::Gold);
    }
    if (rows.empty())
    {
        const auto [x, y, w] = RowPlace(view.tab, side, 0);
        canvas.drawText(4, view.ready ? u"Nothing listed" : u"Waiting for the auction house...",
                        static_cast<float>(x + 10), static_cast<float>(y + 10), mp::Faint);
    }
}

} // namespace

std::u16string AuctionRowPriceText(const AuctionRowView& row, bool moneyRow)
{
    if (moneyRow)
        return u"Gold " + Thousands(row.currentPrice);
    std::u16string text = u"Bid " + Thousands(row.currentPrice);
    if (row.buyoutPrice != 0)
        text += u" / Buy " + Thousands(row.buyoutPrice);
    return text;
}

namespace
{

struct PanelLabel
{
    const char16_t* text;
    float x, y;
    std::uint8_t style;
};

const std::vector<PanelLabel>& AuctionPanelLabels(std::uint8_t panel)
{
    static const std::vector<PanelLabel> kBid{
        {u"Bids", 22, 17, 0}, {u"Current Bid", 20, 91, 2}, {u"Buy Now", 20, 119, 2}, {u"Lowest Bid", 20, 146, 2}};
    static const std::vector<PanelLabel> kRegister{{u"Auction Setup", 22, 17, 0},
                                                   {u"Starting Price", 7, 92, 2},
                                                   {u"Buy Now Price", 7, 119, 2},
                                                   {u"Auction Length", 6, 145, 2},
                                                   {u"Auction Fee", 6, 172, 2}};
    static const std::vector<PanelLabel> kDetail{{u"View Details", 16, 10, 0}};
    static const std::vector<PanelLabel> kNone;
    return panel == 15 ? kBid : panel == 17 ? kRegister : panel == 19 ? kDetail : kNone;
}

// The value fields of a panel: (x, y, width, height) relative to it.
const std::vector<std::array<float, 4>>& AuctionPanelFields(std::uint8_t panel)
{
    static const std::vector<std::array<float, 4>> kBid{{88, 85, 112, 22}, {88, 112, 112, 22}, {88, 138, 112, 22}};
    static const std::vector<std::array<float, 4>> kRegister{
        {94, 85, 100, 22}, {94, 112, 100, 22}, {94, 138, 127, 22}, {94, 164, 100, 22}};
    static const std::vector<std::array<float, 4>> kDetail{{11, 67, 235, 298}};
    static const std::vector<std::array<float, 4>> kNone;
    return panel == 15 ? kBid : panel == 17 ? kRegister : panel == 19 ? kDetail : kNone;
}

void DrawAuctionButton(ModernCanvas& canvas, const AuctionDrawItem& item, float ox, float oy)
{
    const std::int32_t style = item.style;
    const UiRect rect{item.x - static_cast<std::int32_t>(ox), item.y - static_cast<std::int32_t>(oy), item.width + 1,
                      item.height + 1};
    const bool enabled = item.buttonState != 4;
    const std::uint32_t widget = 36096u + item.buttonId;
    const std::u16string& label = item.text;
    switch (style)
    {
    case 1: canvas.drawButton(rect, u"", 7, enabled, false, -1, false, widget); break;
    case 2: canvas.drawButton(rect, label, 5, enabled, item.active, -1, false, widget); break;
    case 3:
    case 4:
    case 5:
        canvas.drawButton(rect, canvas.elideText(10, label, static_cast<float>(item.width - 6)),
                          static_cast<std::uint8_t>(style - 3), enabled, item.buttonState == 2, -1, false, widget);
        break;
    case 6:
    {
        const bool lit = item.active || item.buttonState == 1 || item.buttonState == 2;
        const UiColour top = lit ? UiColour{40 / 255.0f, 20 / 255.0f, 26 / 255.0f, 1} : mp::Deep;
        canvas.fillGradientRect(static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
                                static_cast<float>(rect.height), top, mp::SlotBottom, lit ? mp::Accent70 : mp::Rule);
        if (item.active)
            canvas.fillRect(static_cast<float>(rect.x), static_cast<float>(rect.y), 2, static_cast<float>(rect.height),
                            mp::Accent);
        canvas.drawStatusDot(static_cast<float>(rect.x + 11), static_cast<float>(rect.y) + rect.height / 2.0f,
                             item.active ? mp::Accent : mp::RuleStrong, false);
        canvas.drawText(4, label, static_cast<float>(rect.x + 21), static_cast<float>(rect.y + rect.height / 2 - 4),
                        lit ? mp::White : mp::Muted);
        break;
    }
    case 7:
        canvas.fillGradientRect(static_cast<float>(rect.x + 4), static_cast<float>(rect.y + 4),
                                static_cast<float>(rect.width - 8), static_cast<float>(rect.height - 8), mp::Accent,
                                UiColour{224 / 255.0f, 27 / 255.0f, 53 / 255.0f, 1}, mp::Clear);
        break;
    case 8:
    case 9:
    case 10:
    {
        const bool hovered = enabled && (item.buttonState == 1 || item.buttonState == 2);
        canvas.fillGradientRect(static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
                                static_cast<float>(rect.height), mp::Deep, item.buttonState == 2 ? mp::Crimson : mp::Deep,
                                hovered ? mp::Accent : mp::RuleStrong);
        const std::uint8_t glyph = style == 8 ? 3 : style == 9 ? 0 : 1;
        canvas.drawGlyph(glyph, static_cast<float>(rect.x) + rect.width / 2.0f, static_cast<float>(rect.y) + rect.height / 2.0f,
                         0.7f * static_cast<float>(rect.height), enabled ? (hovered ? mp::White : mp::Muted) : mp::Faint,
                         mp::Clear);
        break;
    }
    default: break;
    }
}

void DrawAuctionItems(ModernCanvas& canvas, const AuctionHouseView& view)
{
    const float ox = static_cast<float>(view.x), oy = static_cast<float>(view.y);
    for (const AuctionDrawItem& item : view.items)
    {
        const float x = static_cast<float>(item.x) - ox, y = static_cast<float>(item.y) - oy;
        switch (item.kind)
        {
        case AuctionDrawItem::Panel:
        {
            const float w = static_cast<float>(item.width), h = static_cast<float>(item.height);
            canvas.fillGradientRect(x, y, w, h, mp::DeepLight, mp::Ink, mp::RuleStrong);
            canvas.fillRect(x, y, w, 2, mp::Accent);
            canvas.fillRect(x + 1, y + (item.panel == 19 ? 26.0f : 37.0f), w - 2, 1, mp::Rule);
            for (const auto& field : AuctionPanelFields(item.panel))
            {
                canvas.fillGradientRect(x + field[0], y + field[1], field[2], field[3], mp::Ink, mp::Ink,
                                        mp::RuleStrong);
                if (item.panel != 19)
                    canvas.fillRect(x + field[0], y + field[1], 2, field[3],
                                    UiColour{224 / 255.0f, 27 / 255.0f, 53 / 255.0f, 1});
            }
            if (item.panel == 17 || item.panel == 19)
                DrawDialogItemSlot(canvas, x + (item.panel == 17 ? 25.0f : 112.0f), y + (item.panel == 17 ? 46.0f : 32.0f),
                                   false, 0x3000u + item.panel);
            for (const PanelLabel& label : AuctionPanelLabels(item.panel))
                canvas.drawText(label.style == 0 ? 2 : 10, label.text, x + label.x, y + label.y,
                                label.style == 0 ? mp::White : mp::Muted);
            break;
        }
        case AuctionDrawItem::Rect:
            if (item.colour == 0x80484848)
                canvas.fillGradientRect(x, y, static_cast<float>(item.width), static_cast<float>(item.height),
                                        mp::Deep, mp::SlotBottom, mp::RuleStrong);
            else
                canvas.fillGradientRect(x, y, static_cast<float>(item.width), static_cast<float>(item.height),
                                        ArgbColour(item.colour), ArgbColour(item.colour), mp::RuleStrong);
            break;
        case AuctionDrawItem::Text:
            if (item.alignRight >= 0)
                canvas.drawText(10, item.text, static_cast<float>(item.alignRight) - ox, y + 2,
                                ModernTextColour(item.colour), 'r');
            else
                canvas.drawText(10, item.text, x, y, ModernTextColour(item.colour));
            break;
        case AuctionDrawItem::Icon:
            if (item.width != 32)
                canvas.fillGradientRect(x - 1, y - 1, static_cast<float>(item.width + 2),
                                        static_cast<float>(item.width + 2), mp::Ink, mp::Ink, mp::RuleStrong);
            break;
        case AuctionDrawItem::Button: DrawAuctionButton(canvas, item, ox, oy); break;
        case AuctionDrawItem::Scrollbar:
            DrawModernScrollBar(canvas, x, y, item.height, item.thumbOffset, item.thumbLength, item.upHover,
                                item.downHover, 0x3100u + static_cast<std::uint32_t>(item.x));
            break;
        default: break;
        }
    }
}

// The column heads over the lists of each tab and the amount's caption by the money line.
void DrawColumnLabels(ModernCanvas& canvas, std::int32_t tab)
{
    struct Label
    {
        std::u16string_view text;
        float x, y;
        char alignment = 'l';
    };
    static const std::array<std::vector<Label>, 4> kLabels{{
        {{u"Item", 173, 106}, {u"Name", 211, 106}, {u"Level", 425, 106}, {u"Time Left", 472, 106},
         {u"Price", 667, 106}},
        {{u"Item", 31, 106}, {u"Name", 69, 106}, {u"Time Left", 131, 106}, {u"Price", 198, 106}, {u"Item", 394, 106},
         {u"Name", 432, 106}, {u"Time Left", 494, 106}, {u"Price", 561, 106}, {u"Amount", 273, 572}},
        {{u"Type", 45, 106}, {u"Recovery Time Left", 78, 106}, {u"Item Name", 206, 106}, {u"Type", 413, 106},
         {u"Recovery Time Left", 451, 106}, {u"Amount", 708, 106, 'r'}, {u"Amount", 273, 572}},
        {{u"Item", 173, 106}, {u"Name", 211, 106}, {u"Level", 425, 106}, {u"Time Left", 489, 106},
         {u"Price", 555, 106}, {u"Amount", 254, 572}},
    }};
    if (tab < 0 || tab > 3)
        return;
    for (const Label& label : kLabels[static_cast<std::size_t>(tab)])
        canvas.drawText(10, label.text, label.x, label.y, mp::Muted, label.alignment);
}

bool UnderPanel(const AuctionHouseView& view, std::int32_t x, std::int32_t y)
{
    const auto& r = view.panelRect;
    return r[2] > 0 && x + 32 >= r[0] && x <= r[0] + r[2] && y + 32 >= r[1] && y <= r[1] + r[3];
}

} // namespace

bool DrawModernAuctionBoard(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                            const AuctionHouseView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.visible || toolkit.pipeline() == nullptr)
        return false;
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            kAuctionBoardCanvasId);
        canvas.drawWindowFrame(kBoardWidth, kBoardHeight, 300);
        DrawModernDialogHeader(canvas, kBoardWidth, u"Auction House", u"", DialogRect{709, 9, 22, 22}, 0, 1);
        if (view.tab == 0)
        {
            canvas.fillGradientRect(14, 60, 720, 32, mp::DeepLight, mp::Ink60, mp::Rule);
            canvas.drawText(10, u"Revav", 56, 71, mp::Muted);
            canvas.drawText(10, u"Ozur Level", 107, 71, mp::Muted);
            canvas.drawText(10, u"Quality", 330, 71, mp::Muted, 'r');
            const std::u16string filter(view.nameFilter.begin(), view.nameFilter.end());
            canvas.drawButton(UiRect{462, 64, 175, 23}, u"Item name", 9, true, false, -1, false, 20, filter);
            if (!view.priceLine.empty())
                canvas.drawText(4, std::u16string(view.priceLine.begin(), view.priceLine.end()), 219, 96, mp::Gold);
            DrawRows(canvas, view, 0);
        }
        else
        {
            static constexpr std::array<std::array<std::u16string_view, 2>, 4> kHeadings{
                {{u"", u""}, {u"SELL", u"BUY"}, {u"ITEM", u"MONEY"}, {u"", u""}}};
            const bool twoLists = view.tab == 1 || view.tab == 2;
            for (std::int32_t side = 0; side < (twoLists ? 2 : 1); ++side)
            {
                const auto [x, y, w] = RowPlace(view.tab, side, 0);
                canvas.drawText(3, kHeadings[static_cast<std::size_t>(view.tab)][static_cast<std::size_t>(side)],
                                static_cast<float>(x + w / 2), 70, mp::Gold, 'c');
                DrawRows(canvas, view, side);
            }
        }
        DrawColumnLabels(canvas, view.tab);
        canvas.drawText(10, u"Gold " + Thousands(view.money), view.tab == 0 ? 227.0f : view.tab == 3 ? 462.0f : 465.0f,
                        572, mp::Gold, 'r');
        DrawAuctionItems(canvas, view);
    }
    if (view.priceOpen)
        DrawAmountInput(toolkit, list, view.priceX, view.priceY, view.priceEditing, view.priceText, view.priceOkState,
                        view.priceCancelState, view.priceCloseState, view.mouseX, view.mouseY, uiWidth, uiHeight);
    if (renderer == nullptr)
        return true;
    SceneDeviceResources& gpu = renderer->gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
    for (std::int32_t side = 0; side < 2; ++side)
    {
        if (MoneyList(view.tab, side))
            continue;
        const auto& rows = view.rows[static_cast<std::size_t>(side)];
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            if (rows[i].itemType == 0)
                continue;
            InventoryItem item;
            item.type = rows[i].itemType;
            item.typeId = rows[i].itemTypeId;
            item.count = rows[i].count;
            item.occupied = true;
            const auto [x, y, w] = RowPlace(view.tab, side, static_cast<std::int32_t>(i));
            if (UnderPanel(view, view.x + x + 8, view.y + y + 7))
                continue;
            DrawItemIcon(*renderer, list, item, view.x + x + 8, view.y + y + 7, 32, 0xFFFFFFFF, uiWidth, uiHeight,
                         false);
        }
    }
    for (const AuctionDrawItem& icon : view.items)
    {
        if (icon.kind != AuctionDrawItem::Icon || icon.itemType == 0)
            continue;
        InventoryItem item;
        item.type = icon.itemType;
        item.typeId = icon.itemTypeId;
        item.count = icon.count;
        item.occupied = true;
        DrawItemIcon(*renderer, list, item, icon.x, icon.y, icon.width, 0xFFFFFFFF, uiWidth, uiHeight, false);
    }
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
    return true;
}

namespace
{

std::array<float, 2> MarketCellAt(std::int32_t n)
{
    return {static_cast<float>(MarketGridSlotX(n)), static_cast<float>(MarketGridSlotY(n))};
}

} // namespace

bool DrawModernPlayerMarket(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                            const PlayerMarketView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if ((!view.ownShown && !view.browseShown) || toolkit.pipeline() == nullptr)
        return false;
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.pricePanel ? -1 : view.mouseX,
                            view.pricePanel ? -1 : view.mouseY, uiWidth, uiHeight, kPlayerMarketCanvasId);
        canvas.drawWindowFrame(static_cast<float>(view.width), static_cast<float>(view.height), 100);
        DrawModernDialogHeader(canvas, static_cast<float>(view.width), u"Player Market", u"",
                               DialogRect{162, 8, 20, 20}, view.closeState, 1);
        // The market message over its panel, and the products' label over the grid.
        canvas.drawText(4, u"Market Message", 18, 50, mp::Gold);
        canvas.fillGradientRect(14, 62, static_cast<float>(view.width - 28), 52, mp::Ink60, mp::Ink60, mp::Rule);
        canvas.drawText(4, u"Products", 18, 128, mp::Gold);
        const UiColour titleColour{static_cast<float>((view.titleColour >> 16) & 0xFF) / 255.0f,
                                   static_cast<float>((view.titleColour >> 8) & 0xFF) / 255.0f,
                                   static_cast<float>(view.titleColour & 0xFF) / 255.0f, 1.0f};
        float line = 68;
        for (const std::u16string& text : view.titleLines)
        {
            canvas.drawText(10, text, 21, line, titleColour);
            line += 16;
        }
        if (view.caret)
            canvas.drawText(10, u"_", 21 + static_cast<float>(view.titleLines.empty() ? 0 : canvas.measureText(10, view.titleLines.back())),
                            view.titleLines.empty() ? 68 : line - 16, mp::White);
        if (view.ownShown && view.titleLines.empty() && !view.caret)
            canvas.drawText(4, u"Click to name the stall", 21, 68, mp::Faint);
        for (std::int32_t n = 0; n < 20; ++n)
        {
            const auto [cx, cy] = MarketCellAt(n);
            DrawDialogItemSlot(canvas, cx, cy, n == view.hoveredCell, 0x10u + static_cast<std::uint32_t>(n));
        }
        if (view.ownShown)
        {
            // Once the stall is open for business its Open Market button is not offered.
            if (!view.selling)
                DrawModernStateButton(canvas, DialogRect{23, 353, 62, 20}, u"Open Market", 1, view.openState, 2);
            DrawModernStateButton(canvas, DialogRect{116, 353, 46, 20}, u"Cancel", 0, view.stopState, 3);
            if (view.selling)
                canvas.drawText(4, u"Open for business", 95, 335, mp::Gold, 'c');
        }
        else
            DrawModernStateButton(canvas, DialogRect{116, 353, 46, 20}, u"Leave", 0, view.stopState, 3);
    }
    if (renderer != nullptr)
    {
        SceneDeviceResources& gpu = renderer->gpu();
        if (gpu.heap)
            BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
        for (std::int32_t n = 0; n < 20; ++n)
        {
            const MarketCellView& cell = view.cells[static_cast<std::size_t>(n)];
            if (cell.itemType == 0)
                continue;
            InventoryItem item;
            item.type = cell.itemType;
            item.typeId = cell.itemTypeId;
            item.count = cell.count;
            item.occupied = true;
            const auto [cx, cy] = MarketCellAt(n);
            DrawItemIcon(*renderer, list, item, view.x + static_cast<std::int32_t>(cx),
                         view.y + static_cast<std::int32_t>(cy), 32, 0xFFFFFFFF, uiWidth, uiHeight, false);
            // The item being carried follows the cursor, faded, over its cell.
            if (n == view.heldCell)
                DrawItemIcon(*renderer, list, item, view.mouseX - 16, view.mouseY - 16, 32, 0x7FFFFFFF,
                             uiWidth, uiHeight, false);
        }
        if (gpu.heap)
            BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
    }
    // The hovered item's tooltip (with its unit price) is drawn over the window by the tooltip
    // layer; the price is typed in the shared money entry.
    if (view.pricePanel)
        DrawAmountInput(toolkit, list, view.priceX, view.priceY, view.priceEditing, view.priceText,
                        view.priceOkState, view.priceCancelState, view.priceCloseState, view.mouseX,
                        view.mouseY, uiWidth, uiHeight);
    return true;
}

bool DrawQuantityPopupRecord(ModernToolkit& toolkit, platform::gpu::CommandList& list, const QuantityPopupRecord& popup,
                             std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!popup.open || toolkit.pipeline() == nullptr)
        return false;
    DrawModernQuantityPopup(toolkit, list, popup, mouseX, mouseY, uiWidth, uiHeight);
    return true;
}

} // namespace native
