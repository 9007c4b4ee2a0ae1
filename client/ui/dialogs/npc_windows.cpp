/*
 * Paints the NPC talk, trade, item creation, vendor, vault and storage windows from view records,
 * and finds the ware or stored item under the pointer. The windows share a layering: a canvas
 * paints frame, cells and labels in window coordinates, item icons follow at the absolute
 * positions the records hold, and carried items or tooltips come last. Icons go through the scene
 * renderer, so its descriptors are bound around them. A null renderer leaves out the icons but
 * still gives the window. Each draw function returns false when its window is closed or the
 * toolkit has no pipeline.
 */
#include "client/ui/dialogs/npc_windows.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/dialogs/dialog_layout.h"
#include "client/ui/dialogs/tooltip_panels.h"
#include "client/ui/modern/amount_input_drawing.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <string>

namespace native
{
namespace
{

namespace npcp = dialog_palette;

// Binds the scene's quad descriptors again after other drawing may have replaced them. It does
// nothing without a renderer or a heap, so callers need no check of their own.
void BindNpcWindowDescriptors(SceneRenderer* renderer, platform::gpu::CommandList& list)
{
    if (renderer == nullptr)
        return;
    SceneDeviceResources& gpu = renderer->gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
}

std::u16string NpcMoneyText(std::uint32_t amount)
{
    std::string digits = std::to_string(amount);
    // Commas go in from the right, so the positions still to come are not shifted: 1234567 becomes
    // 1234,567 at 4 and then 1,234,567 at 1. The index is signed because a one or two digit amount
    // starts below zero and must end the loop at once.
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    // Widening char by char is enough here, since the string holds just digits and commas.
    return std::u16string(digits.begin(), digits.end());
}

// One half of the exchange: caption, name, eight cells and the money line.
void DrawTradeSide(ModernCanvas& canvas, std::u16string_view caption, const std::u16string& name, float nameRow,
                   std::int32_t cellTop, const std::array<InventoryItem, 8>& offers, std::uint32_t money, float moneyRow,
                   bool own, std::uint32_t slotWidgetBase)
{
    canvas.drawText(4, caption, 20, nameRow, npcp::Muted);
    // The name is right-aligned at x 179 and cut to 110 pixels, which keeps it clear of the
    // caption on the left.
    if (!name.empty())
        canvas.drawText(10, canvas.elideText(10, name, 110), 179, nameRow - 1, own ? npcp::White : npcp::Gold, 'r');
    // The cells take the widget ids from slotWidgetBase to slotWidgetBase + 7.
    for (std::int32_t i = 0; i < 8; ++i)
        DrawDialogItemSlot(canvas, static_cast<float>(TradeGridSlotX(i)), static_cast<float>(TradeGridSlotY(i, cellTop)),
                           offers[static_cast<std::size_t>(i)].occupied, slotWidgetBase + static_cast<std::uint32_t>(i));
    canvas.drawText(4, u"Gold", 20, moneyRow + 4, npcp::Muted);
    if (own)
    {
        // The hover box has a fixed y of 377, which equals moneyRow - 4 for the own side's row of
        // 381. Moving that row means changing this rectangle too.
        const bool over = canvas.isMouseOver(UiRect{70, 377, 114, 21});
        // The money line uses the id after the eight cells; for the own side that is 32792 + 8 =
        // 32800.
        const float glow = canvas.hoverAmount(slotWidgetBase + 8, over);
        // The outline's alpha rises from 0.13 to 0.53 as the glow goes from 0 to 1.
        const UiColour border{npcp::Rule[0], npcp::Rule[1], npcp::Rule[2], 0.13f + 0.4f * glow};
        canvas.fillGradientRect(70, moneyRow - 4, 114, 21, npcp::Ink60, npcp::Ink60, border);
    }
    canvas.drawText(10, NpcMoneyText(money), 178, moneyRow, npcp::Gold, 'r');
}

struct CombinationButton
{
    DialogRect rect;
    // Not owned: the labels are string literals.
    const char16_t* label;
    std::uint8_t style;
    std::uint32_t widget;
};

bool NpcTextInRect(const DialogTextItem& item, const DialogRect& rect)
{
    // The box reaches half its height further up, to catch texts recorded a little above it: a
    // rectangle at y 56 with height 18 accepts y from 47 to 73. Left and top are included, right
    // and bottom are not.
    return item.x >= rect.x && item.x < rect.x + rect.w && item.y >= rect.y - rect.h / 2 && item.y < rect.y + rect.h;
}

// The label of a button: the first text inside its absolute box.
std::u16string NpcTextInBox(const std::vector<DialogTextItem>& texts, const DialogRect& rect)
{
    // List order decides when several texts match, and empty texts are passed over so they cannot
    // hide a label.
    for (const DialogTextItem& item : texts)
        if (!item.text.empty() && NpcTextInRect(item, rect))
            return item.text;
    return {};
}

} // namespace

bool DrawModernNpcTalkDialog(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                             platform::gpu::CommandList& list, const NpcTalkView& view, std::int32_t mouseX,
                             std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kNpcTalkCanvasId);
    canvas.drawWindowFrame(250, 382, 180);
    // The portrait needs both the renderer and the textures; without either, its place stays empty
    // and the rest is drawn.
    if (renderer != nullptr && textures != nullptr)
        DrawModernSpriteBox(*renderer, *textures, canvas, view.titleSprite, 12, 13, 58, uiWidth, uiHeight);
    for (const DialogTextItem& title : view.outlinedTexts)
        if (!title.text.empty())
            canvas.drawText(2, canvas.elideText(2, title.text, 155), 142.5f, 24, npcp::Muted, 'c');
    FillDialogCircle(canvas, 142.5f, 44, 2.5f, npcp::Accent, npcp::Accent);
    // Collects the absolute boxes of texts that are drawn specially: the name first, then one per
    // button. The body text loop at the end depends on this list being complete.
    std::vector<DialogRect> skip{{view.x + 65, view.y + 56, 155, 18}};
    const std::u16string name = NpcTextInBox(view.texts, skip[0]);
    if (!name.empty())
        canvas.drawText(1, canvas.elideText(1, name, 155), 142.5f, 54, npcp::Gold, 'c');
    canvas.drawButton(UiRect{223, 10, 22, 22}, u"", 7, true, false, -1, view.closeState == 2, 28673);
    canvas.fillRect(14, 80, 222, 1, npcp::Rule);
    canvas.fillGradientRect(14, 84, 209, 228, npcp::Ink60, npcp::Ink60, npcp::Rule);
    DrawModernScrollBar(canvas, 227, 86, 224, view.scrollThumbOffset, view.scrollThumbLength, view.scrollUpState,
                        view.scrollDownState, 28688);
    // Takes a window-relative box, looks up the label at the absolute one and marks it as used.
    // State 3 disables the button and state 2 shows it pressed.
    const auto button = [&](const DialogRect& relative, std::uint8_t style, std::int32_t state, std::uint32_t widget) {
        const DialogRect absolute{view.x + relative.x, view.y + relative.y, relative.w, relative.h};
        skip.push_back(absolute);
        canvas.drawButton(UiRect{relative.x, relative.y, relative.w, relative.h}, NpcTextInBox(view.texts, absolute),
                          style, state != 3, false, -1, state == 2, widget);
    };
    // Without options the dialog falls back to two fixed buttons, whose labels still come from the
    // view's texts.
    if (view.options.empty())
    {
        button({53, 336, 65, 26}, 1, view.firstButtonState, 28674);
        button({145, 336, 65, 26}, 0, view.secondButtonState, 28675);
    }
    // The options are recorded in absolute coordinates, so they are made relative here and the
    // lambda adds the window's position back for the label search.
    for (std::size_t i = 0; i < view.options.size(); ++i)
        button({view.options[i].x - view.x, view.options[i].y - view.y, 90, 26}, 0, view.options[i].state,
               28704 + static_cast<std::uint32_t>(i));
    for (const DialogTextItem& text : view.texts)
    {
        // Runs after the buttons, because their labels are in the same text list and would
        // otherwise be drawn a second time as body text.
        if (text.text.empty() ||
            std::any_of(skip.begin(), skip.end(), [&](const DialogRect& r) { return NpcTextInRect(text, r); }))
            continue;
        // Each line may run up to x 236 of the window, so one starting at 20 is cut to 216 pixels.
        canvas.drawText(10, canvas.elideText(10, text.text, static_cast<float>(236 - (text.x - view.x))),
                        static_cast<float>(text.x - view.x), static_cast<float>(text.y - view.y),
                        ModernTextColour(text.colour));
    }
    return true;
}

bool DrawModernDuelTradeWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                               const TradeWindowView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    // Without the Confirm pair OK moves to the left, from 105 to 66.
    const float acceptX = view.extended ? 66.0f : 105.0f;
    {
        // The block ends the canvas' lifetime before the item icons are recorded, so that they lie
        // over the cells.
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            kTradeWindowCanvasId);
        canvas.drawWindowFrame(199, 489, 160);
        DrawModernDialogHeader(canvas, 199, view.extended ? u"Duel" : u"1:1 Trade", u"", DialogRect{170, 7, 22, 22},
                               view.closeState, 32769);
        // The cell tops 92 and, for the own side, 293 are used again for the icons below; cells
        // and icons only line up while both places agree.
        DrawTradeSide(canvas, u"Partner", view.partnerName, 60, 92, view.partnerOffers, view.partnerMoney, 181, false,
                      32784);
        if (!view.extended)
            DrawTradeReadyBox(canvas, 28, u"Confirm", view.partnerReady);
        DrawTradeReadyBox(canvas, acceptX, u"OK", view.partnerAccepted);
        canvas.fillRect(14, 248, 171, 1, npcp::Rule);
        FillDialogCircle(canvas, 99.5f, 248, 3, npcp::Accent, npcp::Accent);
        DrawTradeSide(canvas, u"You", view.ownName, 268, 293, view.ownOffers, view.ownMoney, 381, true, 32792);
        if (!view.extended)
            DrawTradeButton(canvas, 28, u"Confirm", view.readyState, view.ownReady, 32770);
        DrawTradeButton(canvas, acceptX, u"OK", view.acceptState, view.ownAccepted, 32771);
    }
    // The canvas may have left other descriptors bound, so the scene's are restored before the
    // icons.
    BindNpcWindowDescriptors(renderer, list);
    if (renderer != nullptr)
    {
        for (std::int32_t i = 0; i < 8; ++i)
        {
            // Both sides are walked in one loop, as each has eight offers in the same grid and
            // differs only in its top.
            const InventoryItem& partner = view.partnerOffers[static_cast<std::size_t>(i)];
            if (partner.occupied)
                DrawItemIcon(*renderer, list, partner, view.x + TradeGridSlotX(i), view.y + TradeGridSlotY(i, 92), 32,
                             0xFFFFFFFF, uiWidth, uiHeight, false);
            const InventoryItem& own = view.ownOffers[static_cast<std::size_t>(i)];
            if (own.occupied)
                DrawItemIcon(*renderer, list, own, view.x + TradeGridSlotX(i), view.y + TradeGridSlotY(i, 293), 32,
                             0xFFFFFFFF, uiWidth, uiHeight, false);
        }
        // The range is tested before the index is used, since -1 stands for nothing carried. The
        // half-transparent copy is 32 wide and is moved by 16 to centre it on the pointer; the
        // icon in its cell is drawn as well.
        if (view.pressedCell >= 0 && view.pressedCell < 8 &&
            view.ownOffers[static_cast<std::size_t>(view.pressedCell)].occupied)
            DrawItemIcon(*renderer, list, view.ownOffers[static_cast<std::size_t>(view.pressedCell)], view.mouseX - 16,
                         view.mouseY - 16, 32, 0x7FFFFFFF, uiWidth, uiHeight, false);
        BindNpcWindowDescriptors(renderer, list);
    }
    // The pointed offer's whole tooltip, unless an own offer is being carried.
    if (view.pressedCell < 0)
        DrawTooltipPanels(toolkit, renderer, list, view.tooltip, {view.mouseX, view.mouseY}, uiWidth,
                          uiHeight);
    // The money entry over the window: the shared amount box.
    if (view.moneyPopupOpen)
        DrawAmountInput(toolkit, list, view.moneyPopupX, view.moneyPopupY, view.moneyFocus, view.moneyText,
                        view.moneyOkState, view.moneyCancelState, view.moneyCloseState, view.mouseX,
                        view.mouseY, uiWidth, uiHeight);
    return true;
}

bool DrawModernCreationItemWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                                  const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                                  const CombinationWindowView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    // Both variants share one function and differ in height, canvas id, button places and slots.
    const float height = view.remake ? 420.0f : 431.0f;
    // Index 0 is Cancel and index 1 is Random in both layouts. The widget ids are the same too, so
    // whoever reads them need not know the variant.
    const std::array<CombinationButton, 2> buttons =
        view.remake ? std::array<CombinationButton, 2>{{{{94, 300, 66, 26}, u"Cancel", 0, 34609},
                                                        {{342, 379, 65, 27}, u"Random", 1, 34610}}}
                    : std::array<CombinationButton, 2>{{{{97, 302, 66, 26}, u"Cancel", 0, 34609},
                                                        {{349, 390, 65, 27}, u"Random", 1, 34610}}};
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            view.remake ? kRemakeWindowCanvasId : kCreationWindowCanvasId);
        // Holds pointers to the view's texts, subtitles and scroll bar, so it is valid only as
        // long as the view and is used just for the call below.
        ItemListWindow window;
        window.width = 505;
        window.height = height;
        window.sprite = view.titleSprite;
        window.subtitles = &view.outlinedTexts;
        window.texts = &view.texts;
        window.close = DialogRect{468, 12, 22, 22};
        window.closeState = view.closeState;
        window.scrollBar = &view.scrollBar;
        window.widgetBase = 34608;
        // The slots are window-relative places with a caption; the remake layout has four without
        // captions, the creation layout three.
        if (view.remake)
            window.slots = {{287, 121, u""}, {357, 121, u""}, {426, 121, u""}, {357, 281, u""}};
        else
            window.slots = {{360, 74, u"Creation Item"}, {360, 165, u"Vial"}, {360, 283, u""}};
        DrawModernItemListWindow(canvas, renderer, textures, window, uiWidth, uiHeight);
        DrawModernStateButton(canvas, buttons[0].rect, buttons[0].label, buttons[0].style, view.cancelState,
                              buttons[0].widget);
        DrawModernStateButton(canvas, buttons[1].rect, buttons[1].label, buttons[1].style, view.randomState,
                              buttons[1].widget);
    }
    BindNpcWindowDescriptors(renderer, list);
    if (renderer != nullptr)
    {
        // The placed items bring their own absolute position and tint, so they are not tied to the
        // slot list above.
        for (const DialogItemIcon& placed : view.placedItems)
            DrawItemIcon(*renderer, list, placed.item, placed.x, placed.y, 32, placed.tint, uiWidth, uiHeight, false);
        BindNpcWindowDescriptors(renderer, list);
    }
    if (view.flareShown)
    {
        // The result's glow over the item pictures: a soft disc over the result slot, as bright
        // as the record says.
        ModernCanvas canvas(toolkit, list, view.x, view.y, -1, -1, uiWidth, uiHeight,
                            (view.remake ? kRemakeWindowCanvasId : kCreationWindowCanvasId) + 11);
        // The recorded brightness runs from 0 to 255; values outside that range are clamped to 0
        // and 1.
        const float alpha = std::clamp(static_cast<float>(view.flareAlpha) / 255.0f, 0.0f, 1.0f);
        // The centre lies 50 pixels right of and below the recorded point, converted to window
        // coordinates.
        const float cx = static_cast<float>(view.flareX - view.x + 50);
        const float cy = static_cast<float>(view.flareY - view.y + 50);
        // Three discs of the same faint colour overlap, so the middle is covered three times and
        // the outer ring once. This gives the soft edge without a picture.
        for (const float radius : {46.0f, 34.0f, 24.0f})
            FillDialogCircle(canvas, cx, cy, radius, UiColour{1, 0.86f, 0.55f, alpha * 0.22f}, npcp::Clear);
    }
    // The held item comes after the glow so that it stays on top while it is moved.
    if (renderer != nullptr && view.heldItem.shown)
    {
        DrawItemIcon(*renderer, list, view.heldItem.icon.item, view.heldItem.icon.x, view.heldItem.icon.y, 32,
                     view.heldItem.icon.tint, uiWidth, uiHeight, false);
        BindNpcWindowDescriptors(renderer, list);
    }
    DrawTooltipPanels(toolkit, renderer, list, view.tooltip, {view.mouseX, view.mouseY}, uiWidth, uiHeight);
    return true;
}

std::int32_t StorageSlotOfItem(std::int32_t windowX, std::int32_t windowY, std::int32_t itemX, std::int32_t itemY)
{
    // Cells are 39 apart, eight to a row, starting at 15, 146. With the window at 100, 100 an item
    // at 193, 285 is in column 78 / 39 = 2 of row 39 / 39 = 1, which is slot 10. The division
    // ignores where in the cell the item sits. A result outside 0 to 39 becomes -1.
    const std::int32_t slot = (itemX - windowX - 15) / 39 + 8 * ((itemY - windowY - 146) / 39);
    return slot >= 0 && slot < 40 ? slot : -1;
}

namespace
{

// The header the vendor shares with the modern service windows: a rule under it, the title and
// its caption, and the close button.
void DrawModernWindowHeader(ModernCanvas& canvas, float width, std::u16string_view title, std::u16string_view caption,
                            const UiRect& close, std::int32_t closeState, std::uint32_t closeWidgetId)
{
    canvas.fillRect(1, 43, width - 2, 1, palette::RoseFaint);
    // The returned advance places the caption 10 pixels after the title: 22 + 10 + advance.
    const std::int32_t advance = canvas.drawText(2, title, 22, 17, palette::Ivory);
    if (!caption.empty())
        canvas.drawText(4, caption, static_cast<float>(32 + advance), 18, palette::Ash);
    canvas.drawButton(close, u"", 7, true, false, -1, closeState == 2, closeWidgetId);
}

// The framed NPC row: the portrait in its well and the name over the detail line.
void DrawNpcCard(ModernCanvas& canvas, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                 platform::gpu::CommandList& list, std::int32_t npcId, const std::u16string& name,
                 const std::u16string& detail, float x, float y, float w, float h, std::uint32_t uiWidth,
                 std::uint32_t uiHeight)
{
    canvas.fillGradientRect(x, y, w, h, ArgbColour(0xD9120A0C), ArgbColour(0xD91D0F13), palette::RoseFaint,
                            {5, 0, 5, 0});
    canvas.fillRect(x, y + 8, 2, h - 16, palette::Ember);
    // The well is a square 10 smaller than the card's height and the picture inside it 12 smaller,
    // which leaves a one pixel rim: 50 and 48 for a card 60 high.
    canvas.fillGradientRect(x + 7, y + 5, h - 10, h - 10, palette::Abyss, palette::Abyss, palette::RoseLine);
    if (renderer != nullptr && textures != nullptr)
    {
        // The sprite is drawn between canvas calls, so the descriptors are bound on both sides of
        // it.
        BindNpcWindowDescriptors(renderer, list);
        DrawModernSpriteBox(*renderer, *textures, canvas, npcId, x + 8, y + 6, h - 12, uiWidth, uiHeight);
        BindNpcWindowDescriptors(renderer, list);
    }
    // The text starts 10 after the square taken by the portrait and stops 10 before the card's
    // right edge: for the vendor's card, 236 - 60 - 20 = 156 pixels.
    const float tx = x + h + 10, tw = w - h - 20;
    if (!name.empty())
        canvas.drawText(5, canvas.elideText(5, name, tw), tx, y + h / 2 - 16, palette::Ivory);
    if (!detail.empty())
        canvas.drawText(4, canvas.elideText(4, detail, tw), tx, y + h / 2 + 5, palette::Gold);
}

// One item cell: a 36-pixel box two pixels above and left of the icon, warmed by the pointer.
void DrawWareCell(ModernCanvas& canvas, float x, float y, bool filled, std::uint32_t widgetId)
{
    const float hover = canvas.hoverAmount(widgetId, canvas.isMouseOver(UiRect{static_cast<std::int32_t>(x),
                                                                                static_cast<std::int32_t>(y), 36, 36}));
    // The pointer warms the fill by 60 percent at most, while the outline goes all the way to the
    // hover colour. A filled cell starts from a stronger outline.
    const UiColour bottom = MixColour(palette::InkRaised, palette::Garnet, 0.6f * hover);
    const UiColour stroke = MixColour(filled ? palette::RoseLine : palette::RoseFaint, palette::Ember, hover);
    canvas.fillGradientRect(x, y, 36, 36, ArgbColour(0xF2120A0C), bottom, stroke, {5, 0, 5, 0});
}

InventoryItem WareItem(const ShopWareIcon& ware)
{
    // Fills in only what a ware record has, type and typeId; the other fields keep their defaults.
    // The item is marked occupied because it stands for a real ware.
    InventoryItem item;
    item.type = ware.type;
    item.typeId = ware.typeId;
    item.occupied = true;
    return item;
}

} // namespace

std::optional<ShopWareIcon> WareUnderPointer(const NpcShopView& shop, std::int32_t x, std::int32_t y)
{
    // While something is carried there is no answer, so no ware is reported below the carried
    // icon.
    if (!shop.open || shop.carriedShown)
        return std::nullopt;
    // The coordinates are absolute and both edges count, so the hit area is 33 pixels wide and
    // high. The first match in the list wins, and a copy is returned.
    for (const ShopWareIcon& ware : shop.wares)
        if (x >= ware.x && x <= ware.x + 32 && y >= ware.y && y <= ware.y + 32)
            return ware;
    return std::nullopt;
}

std::optional<InventoryItem> VaultItemUnderPointer(const VaultView& vault, std::int32_t x, std::int32_t y)
{
    // Follows the same rules as WareUnderPointer, applied to the stored items.
    if (!vault.open || vault.carried.shown)
        return std::nullopt;
    for (const DialogItemIcon& stored : vault.items)
        if (x >= stored.x && x <= stored.x + 32 && y >= stored.y && y <= stored.y + 32)
            return stored.item;
    return std::nullopt;
}

bool DrawModernTradeWindow(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                           platform::gpu::CommandList& list, const NpcShopView& shop, std::uint32_t uiWidth,
                           std::uint32_t uiHeight)
{
    if (!shop.open || toolkit.pipeline() == nullptr)
        return false;
    {
        ModernCanvas canvas(toolkit, list, shop.x, shop.y, shop.mouseX, shop.mouseY, uiWidth, uiHeight, kVendorCanvasId);
        canvas.drawWindowFrame(268, 382, 200);
        DrawModernWindowHeader(canvas, 268, u"Vendor", u"// Trade", UiRect{234, 11, 22, 22}, shop.closeState, 0x5001);
        DrawNpcCard(canvas, renderer, textures, list, shop.npcId, shop.name, shop.detail, 16, 52, 236, 60, uiWidth,
                    uiHeight);
        canvas.drawText(4, u"Wares", 22, 124, palette::Ash);
        // The page is counted from 0 in the view and shown from 1.
        const std::string pages = "Page " + std::to_string(shop.page + 1) + " / " + std::to_string(shop.pageCount);
        canvas.drawText(4, std::u16string(pages.begin(), pages.end()), 246, 124, palette::Bone, 'r');
        std::array<bool, 30> filled{};
        for (const ShopWareIcon& ware : shop.wares)
        {
            // The cell is worked out from the icon's place, which is 2 pixels inside its box:
            // icons start at 20, 146 and boxes at 18, 144. An icon at 98, 185 within the window
            // gives column 2, row 1, cell 8.
            const std::int32_t column = (ware.x - shop.x - 20) / 39, row = (ware.y - shop.y - 146) / 39;
            // Keeps an icon outside the six by five grid from marking a cell; its picture is still
            // drawn below.
            if (column >= 0 && column < 6 && row >= 0 && row < 5)
                filled[static_cast<std::size_t>(column + 6 * row)] = true;
        }
        for (std::int32_t i = 0; i < 30; ++i)
            DrawWareCell(canvas, static_cast<float>(18 + 39 * (i % 6)), static_cast<float>(144 + 39 * (i / 6)),
                         filled[static_cast<std::size_t>(i)], 0x5100 + static_cast<std::uint32_t>(i));
        // The icons are recorded while the canvas is still open, so the descriptors are set for
        // them and again before the buttons follow.
        BindNpcWindowDescriptors(renderer, list);
        if (renderer != nullptr)
            for (const ShopWareIcon& ware : shop.wares)
                DrawItemIcon(*renderer, list, WareItem(ware), ware.x, ware.y, 32, 0xFFFFFFFF, uiWidth, uiHeight, false);
        BindNpcWindowDescriptors(renderer, list);
        canvas.drawButton(UiRect{16, 346, 72, 24}, u"Prev", 0, shop.prevState != 3, false, -1, shop.prevState == 2, 0x5002);
        canvas.drawButton(UiRect{180, 346, 72, 24}, u"Next", 0, shop.nextState != 3, false, -1, shop.nextState == 2, 0x5003);
        canvas.drawText(4, u"Drop to sell", 134, 353, palette::Smoke, 'c');
    }
    BindNpcWindowDescriptors(renderer, list);
    // The carried ware is drawn after the canvas' block, over the whole window, at the position
    // the view gives.
    if (renderer != nullptr && shop.carriedShown)
        DrawItemIcon(*renderer, list, WareItem(shop.carried), shop.carried.x, shop.carried.y, 32, 0xFFFFFFFF, uiWidth,
                     uiHeight, false);
    BindNpcWindowDescriptors(renderer, list);
    return true;
}

bool DrawModernVaultWindow(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                           platform::gpu::CommandList& list, const VaultView& vault, std::uint32_t uiWidth,
                           std::uint32_t uiHeight)
{
    if (!vault.open || toolkit.pipeline() == nullptr)
        return false;
    {
        // Uses the same canvas id as the vendor, but its widget ids start at 0x6001 instead of
        // 0x5001, which keeps the two sets of controls apart.
        ModernCanvas canvas(toolkit, list, vault.x, vault.y, vault.mouseX, vault.mouseY, uiWidth, uiHeight,
                            kVendorCanvasId);
        canvas.drawWindowFrame(345, 380, 240);
        DrawModernWindowHeader(canvas, 345, u"Warehouse", u"// Vault", UiRect{311, 11, 22, 22}, vault.closeState, 0x6001);
        DrawNpcCard(canvas, renderer, textures, list, vault.npcId, vault.name, vault.detail, 16, 52, 313, 52, uiWidth,
                    uiHeight);
        static constexpr std::array<std::u16string_view, 6> kTabLabels{u"I", u"II", u"III", u"IV", u"V", u"VI"};
        // The view needs at least six tabs. The chosen one is marked by its selected flag, and no
        // pressed look is passed.
        for (std::size_t k = 0; k < kTabLabels.size(); ++k)
            canvas.drawButton(UiRect{16 + 52 * static_cast<std::int32_t>(k), 114, 49, 26}, kTabLabels[k], 5, true,
                              vault.tabs[k].selected, -1, false, 0x6010 + static_cast<std::uint32_t>(k));
        std::array<bool, 40> filled{};
        for (const DialogItemIcon& item : vault.items)
        {
            // The same calculation as for the vendor, with eight columns and the grid 8 pixels
            // lower: icons from 20, 154, boxes from 18, 152.
            const std::int32_t column = (item.x - vault.x - 20) / 39, row = (item.y - vault.y - 154) / 39;
            if (column >= 0 && column < 8 && row >= 0 && row < 5)
                filled[static_cast<std::size_t>(column + 8 * row)] = true;
        }
        for (std::int32_t i = 0; i < 40; ++i)
            DrawWareCell(canvas, static_cast<float>(18 + 39 * (i % 8)), static_cast<float>(152 + 39 * (i / 8)),
                         filled[static_cast<std::size_t>(i)], 0x6100 + static_cast<std::uint32_t>(i));
        canvas.fillRect(16, 354, 313, 1, palette::RoseFaint);
        canvas.drawText(4, u"Drag items between the vault and your bag", 172.5f, 363, palette::Smoke, 'c');
    }
    BindNpcWindowDescriptors(renderer, list);
    if (renderer != nullptr)
    {
        for (const DialogItemIcon& item : vault.items)
            DrawItemIcon(*renderer, list, item.item, item.x, item.y, 32, 0xFFFFFFFF, uiWidth, uiHeight, false);
        // The carried item follows the stored ones, so it covers those it passes over.
        if (vault.carried.shown)
            DrawItemIcon(*renderer, list, vault.carried.icon.item, vault.carried.icon.x, vault.carried.icon.y, 32,
                         0xFFFFFFFF, uiWidth, uiHeight, false);
    }
    BindNpcWindowDescriptors(renderer, list);
    return true;
}

bool DrawModernStorageWindow(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                             platform::gpu::CommandList& list, const StorageWindowView& view, std::uint32_t uiWidth,
                             std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    // Bank and warehouse share the layout but not the canvas id.
    const std::uint32_t canvasId = view.isBank ? kBankCanvasId : kWarehouseCanvasId;
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight, canvasId);
        canvas.drawWindowFrame(333, 380, 240);
        // The header: the NPC's picture, the title line and the NPC's name in the box beside it.
        std::u16string npcName;
        // Picks the first non-empty text in the name box. The two y tests together accept 39 to 65
        // below the window's top, so a name recorded up to 9 pixels above the box is still found.
        for (const DialogTextItem& text : view.texts)
            if (!text.text.empty() && text.x >= view.x + 90 && text.x < view.x + 245 &&
                ((text.y >= view.y + 48 && text.y < view.y + 66) ||
                 (text.y + 9 >= view.y + 48 && text.y + 9 < view.y + 66)))
            {
                npcName = text.text;
                break;
            }
        NpcHeader header;
        header.sprite = view.titleSprite;
        header.subtitles = &view.outlinedTexts;
        header.title = npcName;
        // Sets the header's place itself, to match the name box searched above: x 90 and width
        // 155.
        header.x = 90;
        header.width = 155;
        header.close = view.isBank ? DialogRect{303, 11, 22, 22} : DialogRect{303, 9, 22, 22};
        header.closeState = view.closeState;
        header.closeWidget = 33537;
        DrawModernNpcHeader(canvas, renderer, textures, header, uiWidth, uiHeight);
        canvas.fillRect(14, 92, 305, 1, npcp::Rule);
        canvas.drawText(2, view.isBank ? u"Bank" : u"Warehouse", 22, 98, npcp::White);
        static constexpr std::array<std::u16string_view, 6> kTabLabels{u"I", u"II", u"III", u"IV", u"V", u"VI"};
        for (std::size_t i = 0; i < kTabLabels.size(); ++i)
            canvas.drawButton(UiRect{11 + 52 * static_cast<std::int32_t>(i), 114, 51, 28}, kTabLabels[i], 5, true,
                              view.tabs[i].current, -1, false, 33552 + static_cast<std::uint32_t>(i));
        std::array<bool, 40> occupied{};
        // An item outside the grid gives -1 and marks no cell.
        for (const DialogItemIcon& item : view.items)
            if (const std::int32_t slot = StorageSlotOfItem(view.x, view.y, item.x, item.y); slot >= 0)
                occupied[static_cast<std::size_t>(slot)] = true;
        for (std::int32_t i = 0; i < 40; ++i)
            DrawDialogItemSlot(canvas, static_cast<float>(15 + 39 * (i % 8)), static_cast<float>(146 + 39 * (i / 8)),
                               occupied[static_cast<std::size_t>(i)], 33568 + static_cast<std::uint32_t>(i));
    }
    BindNpcWindowDescriptors(renderer, list);
    if (renderer != nullptr)
    {
        for (const DialogItemIcon& item : view.items)
            DrawItemIcon(*renderer, list, item.item, item.x, item.y, 32, 0xFFFFFFFF, uiWidth, uiHeight, false);
        // Half-transparent, so the cells under the carried item stay visible.
        if (view.carriedItem.shown)
            DrawItemIcon(*renderer, list, view.carriedItem.icon.item, view.carriedItem.icon.x, view.carriedItem.icon.y,
                         32, 0x7FFFFFFF, uiWidth, uiHeight, false);
        BindNpcWindowDescriptors(renderer, list);
    }
    // The name tip is left out while an item is carried.
    if (!view.carriedItem.shown && !view.tooltipName.empty())
    {
        // The tip has a canvas of its own with its origin 14 pixels from the pointer, and its id
        // is 10 above the window's. It gets -1, -1 as the pointer because nothing in it reacts to
        // hovering.
        ModernCanvas canvas(toolkit, list, view.mouseX + 14, view.mouseY + 14, -1, -1, uiWidth, uiHeight, canvasId + 10);
        // The box is as wide as the text plus 8 pixels on each side.
        const float w = static_cast<float>(canvas.measureText(10, view.tooltipName) + 16);
        canvas.fillGradientRect(0, 0, w, 22, npcp::Deep, npcp::Ink, npcp::RuleStrong);
        canvas.drawText(10, view.tooltipName, 8, 4, npcp::White);
    }
    return true;
}

} // namespace native
