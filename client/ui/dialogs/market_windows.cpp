#include "client/ui/dialogs/market_windows.h"

#include "client/net/authoritative_inventory.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/modern/amount_input_drawing.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <array>
#include <string>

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
    std::string digits = std::to_string(amount);
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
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
        canvas.drawText(10, canvas.elideText(10, name, static_cast<float>(w) - (textX - static_cast<float>(x)) - 8),
                        textX, static_cast<float>(y + 6), mp::White);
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

std::pair<std::u16string, std::u16string> AuctionTabActionLabels(std::int32_t tab)
{
    switch (tab)
    {
    case 1: return {u"Bid", u"Buy now"};
    case 2: return {u"Collect all items", u"Collect all gold"};
    case 3: return {u"Refresh", u"Clear list"};
    default: return {};
    }
}

std::u16string AuctionRowPriceText(const AuctionRowView& row, bool moneyRow)
{
    if (moneyRow)
        return u"Gold " + Thousands(row.currentPrice);
    std::u16string text = u"Bid " + Thousands(row.currentPrice);
    if (row.buyoutPrice != 0)
        text += u" / Buy " + Thousands(row.buyoutPrice);
    return text;
}

bool DrawModernAuctionBoard(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                            const AuctionHouseView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.visible || toolkit.pipeline() == nullptr)
        return false;
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            kAuctionBoardCanvasId);
        canvas.drawWindowFrame(kBoardWidth, kBoardHeight, 300);
        DrawModernDialogHeader(canvas, kBoardWidth, u"Auction House", u"", DialogRect{710, 6, 22, 22}, 0, 1);
        static constexpr std::array<std::u16string_view, 4> kTabs{u"Search", u"My Auctions", u"Collection",
                                                                  u"Watch List"};
        for (std::int32_t t = 0; t < 4; ++t)
            canvas.drawButton(UiRect{20 + 110 * t, 34, 104, 24}, kTabs[static_cast<std::size_t>(t)], 5, view.ready,
                              view.tab == t, -1, false, 2u + static_cast<std::uint32_t>(t));
        if (view.tab == 0)
        {
            canvas.drawText(4, u"All categories", 20, 70, mp::Muted);
            const std::u16string filter(view.nameFilter.begin(), view.nameFilter.end());
            canvas.drawButton(UiRect{155, 66, 300, 24}, u"Item name", 9, true, false, -1, false, 20, filter);
            canvas.drawButton(UiRect{600, 66, 110, 24}, u"Search", 1, view.ready, false, -1, false, 10);
            if (!view.priceLine.empty())
                canvas.drawText(4, std::u16string(view.priceLine.begin(), view.priceLine.end()), 155, 100, mp::Gold);
            canvas.drawButton(UiRect{520, 540, 90, 24}, u"Previous", 0, view.ready && view.previousPage, false, -1,
                              false, 11);
            canvas.drawButton(UiRect{620, 540, 90, 24}, u"Next", 0, view.ready && view.nextPage, false, -1, false, 12);
            DrawRows(canvas, view, 0);
        }
        else
        {
            static constexpr std::array<std::array<std::u16string_view, 2>, 4> kHeadings{
                {{u"", u""}, {u"My listings", u"My bids"}, {u"Items to collect", u"Gold to collect"}, {u"Watched", u""}}};
            const bool twoLists = view.tab == 1 || view.tab == 2;
            for (std::int32_t side = 0; side < (twoLists ? 2 : 1); ++side)
            {
                const auto [x, y, w] = RowPlace(view.tab, side, 0);
                canvas.drawText(4, kHeadings[static_cast<std::size_t>(view.tab)][static_cast<std::size_t>(side)],
                                static_cast<float>(x), static_cast<float>(y - 20), mp::Muted);
                DrawRows(canvas, view, side);
            }
            const auto [left, right] = AuctionTabActionLabels(view.tab);
            canvas.drawButton(UiRect{20, 560, 150, 24}, left, 0, view.ready, false, -1, false, 13);
            canvas.drawButton(UiRect{380, 560, 150, 24}, right, 0, view.ready, false, -1, false, 14);
        }
        canvas.drawText(10, u"Gold " + Thousands(view.money), 712, 578, mp::Gold, 'r');
    }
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
            DrawItemIcon(*renderer, list, item, view.x + x + 8, view.y + y + 7, 32, 0xFFFFFFFF, uiWidth, uiHeight,
                         false);
        }
    }
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
    return true;
}

namespace
{

std::array<float, 2> MarketCellAt(std::int32_t n)
{
    return {static_cast<float>(20 + (n % 4) * 39), static_cast<float>(146 + (n / 4) * 39)};
}

void DrawPricePanel(ModernToolkit& toolkit, platform::gpu::CommandList& list, const PlayerMarketView& view,
                    std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    ModernCanvas canvas(toolkit, list, view.priceX, view.priceY, view.mouseX, view.mouseY, uiWidth, uiHeight,
                        kMarketPriceCanvasId);
    canvas.drawWindowFrame(200, 110, 80);
    canvas.drawText(4, u"Unit price", 14, 12, mp::Muted);
    DrawModernDialogHeader(canvas, 200, u"", u"", DialogRect{169, 1, 22, 22}, view.priceCloseState, 3);
    const std::u16string text(view.priceText.begin(), view.priceText.end());
    canvas.drawButton(UiRect{25, 35, 111, 15}, u"Gold", 9, true, view.priceEditing, -1, view.priceEditing, 4, text);
    DrawModernStateButton(canvas, DialogRect{24, 64, 65, 25}, u"OK", 1, view.priceOkState, 5);
    DrawModernStateButton(canvas, DialogRect{109, 64, 65, 25}, u"Cancel", 0, view.priceCancelState, 6);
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
        DrawModernDialogHeader(canvas, static_cast<float>(view.width), view.ownShown ? u"Player Market" : u"Stall",
                               u"", DialogRect{162, 2, 22, 22}, view.closeState, 1);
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
            const bool held = n == view.heldCell;
            DrawItemIcon(*renderer, list, item, view.x + static_cast<std::int32_t>(cx), view.y + static_cast<std::int32_t>(cy),
                         32, held ? 0x7FFFFFFF : 0xFFFFFFFF, uiWidth, uiHeight, false);
            if (held)
                DrawItemIcon(*renderer, list, item, view.mouseX - 16, view.mouseY - 16, 32, 0xFFFFFFFF, uiWidth, uiHeight,
                             false);
        }
        if (gpu.heap)
            BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
    }
    if (view.hoveredCell >= 0)
    {
        // The hovered item's name and unit price on a small plate by the cursor.
        const MarketCellView& cell = view.cells[static_cast<std::size_t>(view.hoveredCell)];
        ModernCanvas canvas(toolkit, list, view.mouseX + 14, view.mouseY + 14, -1, -1, uiWidth, uiHeight,
                            kPlayerMarketCanvasId + 3);
        const std::u16string name = view.hoveredName.empty() ? u"Unknown item" : view.hoveredName;
        const std::u16string price = u"Unit price " + Thousands(cell.unitPrice);
        const float w = static_cast<float>(std::max(canvas.measureText(10, name), canvas.measureText(4, price)) + 16);
        canvas.fillGradientRect(0, 0, w, 38, mp::Deep, mp::Ink, mp::RuleStrong);
        canvas.drawText(10, name, 8, 4, mp::White);
        canvas.drawText(4, price, 8, 21, mp::Gold);
    }
    if (view.pricePanel)
        DrawPricePanel(toolkit, list, view, uiWidth, uiHeight);
    return true;
}

bool DrawQuantityPopupRecord(ModernToolkit& toolkit, platform::gpu::CommandList& list, const QuantityPopupRecord& popup,
                             std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!popup.open || toolkit.pipeline() == nullptr)
        return false;
    QuantityPopupDrawing drawing;
    drawing.open = true;
    drawing.x = popup.x;
    drawing.y = popup.y;
    drawing.textMode = popup.textMode;
    drawing.text = popup.text;
    drawing.number = popup.number;
    drawing.okState = popup.okState;
    drawing.cancelState = popup.cancelState;
    drawing.plusState = popup.plusState;
    drawing.minusState = popup.minusState;
    drawing.closeState = popup.closeState;
    DrawModernQuantityPopup(toolkit, list, drawing, mouseX, mouseY, uiWidth, uiHeight);
    return true;
}

} // namespace native
