/*
 * Draws the point shop, its tooltip, the gift box and the identity window, each as a plain
 * function of its view. Every public function returns false at once when its view is hidden or the
 * toolkit has no pipeline, and keeps no state of its own. Canvas calls use window-relative
 * coordinates, while the item icons take screen coordinates and so add the view's position. Icons
 * and preview textures are followed by a bind of the scene's quad descriptors, and the order of
 * the calls decides what covers what.
 */
#include "client/ui/dialogs/item_mall_windows.h"

#include "client/render/preview_targets.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/modern_widgets.h"

#include <algorithm>
#include <string>

namespace native
{
namespace
{

namespace pal = palette;

// Button rectangles as x, y, width, height relative to the window, in the order of
// view.buttonStates: 0 close, 1 buy, 2 gift, 3 cancel, 4 gift box, 5 buy list, 6 buy points, 7
// preview reset, 8 and 9 the left and right arrows, 10 the two bars, 11 the square. The index also
// picks the glyph and the widget id, so a reordering has to be carried into every caller.
constexpr std::array<std::array<std::int32_t, 4>, kPointShopButtons> kMallButtons{{{738, 11, 22, 22},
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

// Binds the scene's quad descriptors again after textures were drawn; a missing renderer or heap
// makes it a no-op.
void RebindScene(SceneRenderer* renderer, platform::gpu::CommandList& list)
{
    if (renderer == nullptr)
        return;
    SceneDeviceResources& gpu = renderer->gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
}

UiColour MallArgb(std::uint32_t value) { return ArgbColour(value); }

// State 4 draws the button disabled and state 2 pressed. The widget id is index + 16, so the
// twelve buttons take 16 to 27, clear of the tabs at 64 to 69 and the product cards from 256 up.
void DrawMallButton(ModernCanvas& canvas, const ItemMallView& view, std::size_t index, std::u16string_view label,
                    std::uint8_t style)
{
    const auto& b = kMallButtons[index];
    const std::int32_t state = view.buttonStates[index];
    canvas.drawButton({b[0], b[1], b[2], b[3]}, label, style, state != 4, false, -1, state == 2,
                      static_cast<std::uint32_t>(index + 16));
}

// The glyph of a preview button, in 1-pixel bars centred on it.
void DrawPreviewGlyph(ModernCanvas& canvas, std::size_t index, const UiColour& colour)
{
    const auto& b = kMallButtons[index];
    // The glyph is placed from the middle of the button, so it follows when the rectangle in the
    // table changes: button 10 at x 70 and 38 wide has its centre at 89.
    const float cx = static_cast<float>(b[0]) + static_cast<float>(b[2]) / 2.0f;
    const float cy = static_cast<float>(b[1]) + static_cast<float>(b[3]) / 2.0f;
    switch (index)
    {
    case 8:
    case 9:
        // Four steps draw both arms of a chevron that meet at the centre height. For button 8 the
        // offset runs from 2 down to -1, so the tip points left; for button 9 it runs from -2 up
        // to 1 and the tip points right.
        for (int i = 0; i < 4; ++i)
        {
            const float dx = index == 8 ? 2.0f - static_cast<float>(i) : static_cast<float>(i) - 2.0f;
            canvas.fillRect(cx + dx, cy - 3.0f + static_cast<float>(i), 1.3f, 1.3f, colour);
            canvas.fillRect(cx + dx, cy + 3.0f - static_cast<float>(i), 1.3f, 1.3f, colour);
        }
        break;
    case 10:
        canvas.fillRect(cx - 4.0f, cy - 5.0f, 2.5f, 10.0f, colour);
        canvas.fillRect(cx + 1.5f, cy - 5.0f, 2.5f, 10.0f, colour);
        break;
    default: canvas.fillRect(cx - 4.0f, cy - 4.0f, 8.0f, 8.0f, colour); break;
    }
}

// Draws the header and then every row the view holds, without clipping or scrolling. Rows are 34
// apart from y 122, so the eleventh ends with its rule at 492, while a twelfth would cross the
// window's separator at 520; the view must hold no more than fit.
void DrawHistory(ModernCanvas& canvas, const ItemMallView& view)
{
    canvas.fillGradientRect(224, 92, 518, 22, pal::InkRaised, pal::Ink, pal::RoseLine, {3, 0, 3, 0});
    canvas.drawText(4, u"Purchased item", 236, 99, pal::Gold);
    canvas.drawText(4, u"Date", 518, 99, pal::Gold);
    canvas.drawText(4, u"Time", 608, 99, pal::Gold);
    canvas.drawText(4, u"Points spent", 730, 99, pal::Gold, 'r');
    if (view.history.empty())
    {
        canvas.drawText(5, u"No purchases yet.", 483, 240, pal::Ash, 'c');
        return;
    }
    for (std::size_t r = 0; r < view.history.size(); ++r)
    {
        const float y = 122.0f + 34.0f * static_cast<float>(r);
        // Every other row, beginning with the first, gets a faint band.
        if (r % 2 == 0)
            canvas.fillRect(224, y - 2, 518, 30, WithAlphaOf(pal::Rose, 0.03f));
        canvas.fillRect(224, y + 30, 518, 1, pal::RoseFaint);
        const PointShopHistoryRow& row = view.history[r];
        canvas.drawText(5, canvas.elideText(5, row.item, 270), 236, y + 8, pal::Amber);
        canvas.drawText(4, row.date, 518, y + 10, pal::Bone);
        canvas.drawText(4, row.time, 608, y + 10, pal::Bone);
        canvas.drawText(7, row.points, 730, y + 7, pal::Coral, 'r');
    }
}

// Draws the cards in two passes: first all panels and texts through the canvas, then all icons
// over them. Cards fill two columns from left to right, so card 3 lies at x 486, y 160.
void DrawProductCards(ModernCanvas& canvas, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const ItemMallView& view, std::uint32_t width, std::uint32_t height)
{
    // The two lists run in parallel by index; taking the shorter length keeps both passes inside
    // the bounds of each when they differ.
    const std::size_t count = std::min(view.products.size(), view.productTexts.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        const float x = 224.0f + 262.0f * static_cast<float>(i % 2);
        const float y = 92.0f + 68.0f * static_cast<float>(i / 2);
        const bool over = canvas.isMouseOver({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 256, 62});
        // The hover amount is kept per widget id, so each card needs its own. It blends the fill
        // and lifts the border's opacity from 0.13 to 0.28 as it goes from 0 to 1; a selected card
        // ignores it.
        const float h = canvas.hoverAmount(static_cast<std::uint32_t>(256 + i), over);
        const bool selected = view.products[i].selected;
        if (selected)
        {
            canvas.fillGradientRect(x, y, 256, 62, pal::InkRaised, MallArgb(0x993A0A14), pal::Ember, {6, 0, 6, 0});
            canvas.fillRect(x, y + 10, 2, 42, pal::Ember);
        }
        else
            canvas.fillGradientRect(x, y, 256, 62,
                                    MixColour(WithAlphaOf(pal::Ink, 0.85f), pal::InkRaised, 0.7f * h),
                                    WithAlphaOf(pal::InkDark, 0.85f), WithAlphaOf(pal::Rose, 0.13f + 0.15f * h),
                                    {6, 0, 6, 0});
        canvas.fillGradientRect(x + 11, y + 12, 38, 38, pal::Abyss, pal::Abyss, selected ? pal::Rose : pal::RoseLine,
                                {3, 0, 3, 0});
        const PointShopProductCard& card = view.productTexts[i];
        // The name begins 60 pixels in and leaves 10 at the right edge, which gives it 186 of the
        // card's 256 pixels.
        canvas.drawText(5, canvas.elideText(5, card.name, 256 - 60 - 10), x + 60, y + 12,
                        card.unaffordable ? pal::Coral : pal::Ivory);
        canvas.drawText(4, card.detail, x + 60, y + 34, card.unaffordable ? WithAlphaOf(pal::Coral, 0.8f) : pal::Gold);
        if (!card.price.empty())
            canvas.drawText(4, canvas.elideText(4, card.price, 90), x + 246, y + 34, pal::Coral, 'r');
    }
    // The icons over the cards (the icon textures leave the interface pipeline): the product's own
    // cell of the shop's icon sheets, or its first item's icon without them.
    if (renderer == nullptr)
        return;
    // The icon well is 38 wide at (11, 12) in the card, so the 32-pixel icon sits 3 further in, at
    // (14, 15). These are screen coordinates, hence the added window position.
    for (std::size_t i = 0; i < count; ++i)
    {
        const PointShopProductIcon& icon = view.products[i];
        const std::int32_t x = view.position[0] + 224 + 262 * static_cast<std::int32_t>(i % 2) + 14;
        const std::int32_t y = view.position[1] + 92 + 68 * static_cast<std::int32_t>(i / 2) + 15;
        if (DrawPointShopIcon(*renderer, list, icon.cell, x, y, 32, width, height))
            continue;
        // Type and id both zero mean that the product names no item, so its well stays empty; a
        // zero in only one of them is still drawn.
        if (icon.itemType == 0 && icon.itemId == 0)
            continue;
        InventoryItem item;
        item.type = icon.itemType;
        item.typeId = icon.itemId;
        item.count = 1;
        item.occupied = true;
        DrawItemIcon(*renderer, list, item, x, y, 32, 0xFFFFFFFF, width, height, false);
    }
    // The icons have changed what is bound, so the descriptors go back before the caller draws the
    // rest of the window.
    RebindScene(renderer, list);
}

} // namespace

// Paints from back to front: frame, character card, preview, balance, tabs, the list or history,
// scroll bar and bottom buttons. One canvas lives through the whole function, so each part that
// draws textures binds the scene descriptors again before the next canvas calls.
bool DrawItemMallWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                        const ItemMallView& view, std::uint32_t /*frameSlot*/, std::uint32_t width,
                        std::uint32_t height, float /*frameSeconds*/, std::optional<std::uint32_t> previewSlot,
                        const PreviewDrawn* placed)
{
    if (!view.visible || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.position[0], view.position[1], view.mouse[0], view.mouse[1], width, height,
                        kItemMallCanvasId);
    canvas.drawWindowFrame(772, 576, 560);
    canvas.fillRect(1, 43, 770, 1, pal::RoseFaint);
    const std::int32_t title = canvas.drawText(2, u"Item Mall", 22, 17, pal::Ivory);
    // The value returned for the title serves as its width: the title starts at 22, so adding 32
    // leaves a gap of 10 before the subtitle.
    canvas.drawText(4, u"// Quillmere points", static_cast<float>(title + 32), 18, pal::Ash);
    DrawMallButton(canvas, view, 0, u"", 7);

    // The character card.
    canvas.fillGradientRect(16, 52, 192, 88, WithAlphaOf(pal::InkDeep, 0.55f), MallArgb(0x4D3A0A14), pal::RoseFaint,
                            {6, 0, 6, 0});
    // An index outside 0 to 5 leaves the emblem out, while the name and the lines beside it are
    // still drawn.
    if (view.classIndex >= 0 && view.classIndex <= 5)
        canvas.drawEmblem(static_cast<std::uint32_t>(view.classIndex), 46, 84, 40, true);
    canvas.drawText(1, canvas.elideText(1, view.characterName, 120), 76, 64, pal::Ivory);
    // Joins the two card lines with a middle dot only when both have text. With A alone the line
    // is A, with B alone it is B, and with neither it stays empty, so no lone separator appears.
    std::u16string line2 = view.cardLineA;
    if (!view.cardLineA.empty() && !view.cardLineB.empty())
        line2 += u"  \u00b7  " + view.cardLineB;
    else if (view.cardLineA.empty())
        line2 = view.cardLineB;
    canvas.drawText(4, canvas.elideText(4, line2, 124), 76, 88, pal::Bone);
    // Levels below 1 show no level line.
    if (view.level >= 1)
    {
        const std::string level = "Level " + std::to_string(view.level);
        // The text is plain ASCII, so widening each char gives the same character in UTF-16.
        canvas.drawText(4, std::u16string(level.begin(), level.end()), 76, 106, pal::Gold);
    }

    // The preview panel with its pedestal; the model itself stands on it once uploaded.
    canvas.fillGradientRect(16, 150, 192, 296, WithAlphaOf(pal::InkDeep, 0.6f), MallArgb(0x593A0A14), pal::RoseFaint,
                            {6, 0, 6, 0});
    canvas.drawText(4, u"Preview", 28, 164, pal::Ash);
    // The ellipse spans 40 to 184 across and 396 to 418 down, so its centre is (112, 407), the
    // point the character preview is placed on; moving one means moving the other.
    UiQuad pedestal;
    pedestal.kind = UiQuadKind::Ellipse;
    pedestal.x = 40;
    pedestal.y = 396;
    pedestal.width = 144;
    pedestal.height = 22;
    pedestal.fillTop = MallArgb(0x733A0A14);
    pedestal.fillBottom = WithAlphaOf(pal::InkDeep, 0.6f);
    pedestal.strokeColor = WithAlphaOf(pal::Rose, 0.3f);
    pedestal.glowColor = WithAlphaOf(pal::Crimson, 0.25f);
    pedestal.glowRadius = 8;
    canvas.addQuad(pedestal);
    // The shop's own model wins over the character target when both are given. With neither, or
    // when previewDirect is off for the character, the pedestal stands alone.
    if (placed != nullptr)
    {
        // The shop's own model at its camera, shown inside the preview panel only.
        const PreviewRect panel{static_cast<float>(view.position[0] + 16), static_cast<float>(view.position[1] + 150),
                                192, 296};
        // The quad comes back in screen coordinates and only if there is something to show, so the
        // window position is subtracted before the canvas adds it again.
        if (const std::optional<PreviewComposite> quad =
                PreviewCompositeQuad(placed->left, placed->bottom, static_cast<float>(height), panel))
            canvas.drawTexture(placed->heapSlot, quad->quad.x - static_cast<float>(view.position[0]),
                               quad->quad.y - static_cast<float>(view.position[1]), quad->quad.width,
                               quad->quad.height, quad->uv, {1, 1, 1, 1});
        RebindScene(renderer, list);
    }
    else if (previewSlot && view.previewDirect)
    {
        // The model's origin on the pedestal's centre (112, 407).
        canvas.drawTexture(*previewSlot, 112 - 256, 407 + 64 - 512, kPreviewTargetSide, kPreviewTargetSide,
                           {0, 0, 1, 1}, {1, 1, 1, 1});
        // The preview target is a texture of its own, so the scene descriptors are bound again
        // before the buttons below it.
        RebindScene(renderer, list);
    }
    DrawMallButton(canvas, view, 7, u"Reset", 0);
    // The order follows the buttons from left to right, at x 24, 70, 112 and 156: left arrow,
    // bars, square, right arrow.
    for (const std::size_t b : {std::size_t{8}, std::size_t{10}, std::size_t{11}, std::size_t{9}})
    {
        DrawMallButton(canvas, view, b, u"", 0);
        // The glyph is drawn after its button so that it lies on top, and brightens in any state
        // other than 0.
        DrawPreviewGlyph(canvas, b, view.buttonStates[b] == 0 ? pal::Bone : pal::Ivory);
    }

    // Balance.
    canvas.fillGradientRect(16, 454, 192, 66, WithAlphaOf(pal::InkDark, 0.75f), WithAlphaOf(pal::InkDeep, 0.65f),
                            pal::RoseFaint, {4, 0, 4, 0});
    canvas.drawText(4, u"Balance", 28, 464, pal::Ash);
    // An empty balance is shown as 0. The x comes from the view, so the text is not aligned here.
    canvas.drawText(6, view.balance.empty() ? u"0" : view.balance, static_cast<float>(view.balanceX), 482, pal::Gold);
    DrawMallButton(canvas, view, 6, u"Buy points", 1);

    static const char16_t* const kTabs[6] = {u"Popular", u"Supplies", u"Buffs", u"Packages", u"Costumes", u"Pets"};
    // Tabs are 86 apart and 82 wide, from x 224 to the last one at 654. Tab 6 has no button in
    // this row, so none is lit while the history is shown.
    for (std::int32_t i = 0; i < 6; ++i)
        canvas.drawButton({224 + 86 * i, 54, 82, 26}, kTabs[i], 5, true, i == view.tab, -1, i == view.tab,
                          static_cast<std::uint32_t>(64 + i));

    // Tab 6 is the purchase history, opened from the buy list button; every other value shows the
    // product cards.
    if (view.tab == 6)
        DrawHistory(canvas, view);
    else
        DrawProductCards(canvas, renderer, list, view, width, height);

    // Scroll bar.
    canvas.fillRect(754, 111, 4, 364, WithAlphaOf(pal::Rose, 0.06f));
    // Each step sets two pixels per arrow, which start 6 apart and meet at x 756 on the last step:
    // the up arrow's tip at y 99, the down arrow's at y 487.
    for (int j = 0; j < 4; ++j)
    {
        const UiColour up = view.scrollUpState != 0 ? pal::Ember : pal::Smoke;
        const UiColour down = view.scrollDownState != 0 ? pal::Ember : pal::Smoke;
        canvas.fillRect(753.0f + j, 102.0f - j, 1.3f, 1.3f, up);
        canvas.fillRect(759.0f - j, 102.0f - j, 1.3f, 1.3f, up);
        canvas.fillRect(753.0f + j, 484.0f + j, 1.3f, 1.3f, down);
        canvas.fillRect(759.0f - j, 484.0f + j, 1.3f, 1.3f, down);
    }
    // The thumb offset counts from y 92, not from the top of the track at 111, so an offset of 19
    // puts the thumb exactly at the track's start.
    canvas.fillRect(754, 92.0f + static_cast<float>(view.scrollThumbY), 4, static_cast<float>(view.scrollThumbHeight),
                    WithAlphaOf(pal::Rose, 0.35f));

    canvas.fillRect(1, 520, 770, 1, pal::RoseFaint);
    DrawMallButton(canvas, view, 4, u"Gift box", 0);
    DrawMallButton(canvas, view, 5, u"Buy list", 0);
    if (view.tab == 6)
    {
        // Marks the buy list button as the open page with a 2-pixel line inside its lower edge: x
        // 121, y 558, 94 wide. It comes after the button so that the button does not cover it.
        const auto& b = kMallButtons[5];
        canvas.fillRect(static_cast<float>(b[0] + 1), static_cast<float>(b[1] + b[3] - 2),
                        static_cast<float>(b[2] - 2), 2, pal::Ember);
    }
    DrawMallButton(canvas, view, 1, u"Buy item", 1);
    DrawMallButton(canvas, view, 2, u"Gift item", 0);
    DrawMallButton(canvas, view, 3, u"Cancel", 0);
    RebindScene(renderer, list);
    return true;
}

// The mouse position of -1, -1 keeps the tooltip from reacting to the cursor. The box size comes
// from the view and is not measured here, so it must already fit the lines: line i lies at 30 + 15
// * i, the third one at y 60.
bool DrawPointShopTooltip(ModernToolkit& toolkit, platform::gpu::CommandList& list, const PointShopTooltipView& tip,
                          std::uint32_t width, std::uint32_t height)
{
    if (!tip.shown || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, tip.x, tip.y, -1, -1, width, height, kItemMallCanvasId);
    canvas.fillGradientRect(0, 0, static_cast<float>(tip.width), static_cast<float>(tip.height), pal::InkRaised,
                            pal::InkDark, pal::RoseLine, {4, 0, 4, 0});
    for (std::size_t i = 0; i < tip.lines.size(); ++i)
        canvas.drawText(4, tip.lines[i], 10, 30.0f + 15.0f * static_cast<float>(i), pal::Ivory);
    return true;
}

// Draws the empty cells first and the gifts over them. The canvas ends with its block, before the
// scene descriptors are bound and the icons drawn; without a renderer the window is still drawn,
// with empty cells, and counts as drawn.
bool DrawGiftBox(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                 const GiftBoxView& view, std::uint32_t width, std::uint32_t height)
{
    if (!view.visible || toolkit.pipeline() == nullptr)
        return false;
    {
        ModernCanvas canvas(toolkit, list, view.position[0], view.position[1], view.mouse[0], view.mouse[1], width,
                            height, kGiftBoxCanvasId);
        canvas.drawWindowFrame(333, 314, 240);
        const std::int32_t title = canvas.drawText(2, u"Gift Box", 18, 17, pal::Ivory);
        canvas.drawText(4, u"// Item mall", static_cast<float>(title + 28), 18, pal::Ash);
        canvas.drawButton({302, 10, 22, 22}, u"", 7, true, false, -1, view.closeState == 2, 1);
        // Page numbers run from 1, and so does view.page; button n stands at 11 + 52 * (n - 1),
        // the sixth at x 271.
        for (std::int32_t n = 1; n <= 6; ++n)
        {
            const std::string digit = std::to_string(n);
            canvas.drawButton({11 + 52 * (n - 1), 46, 50, 24}, std::u16string(digit.begin(), digit.end()), 5, true,
                              n == view.page, -1, n == view.page, static_cast<std::uint32_t>(16 + n));
        }
        // Forty cells in five rows of eight with a pitch of 39: cell 10 is column 2 of row 1, at
        // (91, 116).
        for (std::int32_t c = 0; c < 40; ++c)
            canvas.fillGradientRect(13.0f + 39.0f * static_cast<float>(c % 8), 77.0f + 39.0f * static_cast<float>(c / 8),
                                    36, 36, pal::InkRaised, WithAlphaOf(pal::InkDark, 0.95f), pal::RoseFaint,
                                    {4, 0, 4, 0});
    }
    RebindScene(renderer, list);
    if (renderer == nullptr)
        return true;
    // Shared by the gifts and the dragged item. It dereferences the renderer, so it may only be
    // used after the null check above.
    const auto icon = [&](const GiftBoxItemView& gift, std::int32_t x, std::int32_t y, std::uint32_t tint)
    {
        InventoryItem item;
        item.type = gift.type;
        item.typeId = gift.id;
        item.count = gift.count;
        item.occupied = true;
        DrawItemIcon(*renderer, list, item, x, y, 32, tint, width, height, false);
    };
    for (const GiftBoxItemView& gift : view.gifts)
    {
        // The cell number is reduced to a place on one page, so cell 53 lands on 13, column 5 of
        // row 1. The page itself is not compared: every gift in the view is drawn, and the list
        // must hold the shown page only.
        const std::int32_t cell = static_cast<std::int32_t>(gift.cell % 40);
        icon(gift, view.position[0] + 15 + 39 * (cell % 8), view.position[1] + 79 + 39 * (cell / 8), 0xFFFFFFFF);
    }
    // The dragged item comes last to lie over the cells, centred on the cursor by half its 32
    // pixels and tinted with 0x7F in the top byte instead of 0xFF.
    if (view.dragging)
        icon(view.dragItem, view.mouse[0] - 16, view.mouse[1] - 16, 0x7FFFFFFF);
    RebindScene(renderer, list);
    return true;
}

// The height grows with the rows: 48 each plus 84 for header and footer, so three rows give 228
// and none gives 84. It takes no renderer and binds no scene descriptors itself.
bool DrawIdentityWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const IdentityWindowView& view,
                        std::uint32_t width, std::uint32_t height)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    const auto n = static_cast<float>(view.rows.size());
    ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, width, height, kIdentityCanvasId);
    canvas.drawWindowFrame(340, 48 * n + 84, 360);
    canvas.drawText(4, u"IDENTITY", 16, 14, pal::Ivory);
    canvas.drawText(4, u"X", 322, 14, pal::Bone, 'c');
    // The label's centre is passed separately from the box, so both have to be moved together.
    const auto box = [&](float x, float y, std::u16string_view label, float labelX, float labelY)
    {
        canvas.fillGradientRect(x, y, 76, 26, pal::Ink, pal::InkDark, pal::RoseFaint, {4, 0, 4, 0});
        canvas.drawText(4, label, labelX, labelY, pal::Ivory, 'c');
    };
    bool anyEquipped = false;
    for (std::size_t i = 0; i < view.rows.size(); ++i)
    {
        const IdentityRow& row = view.rows[i];
        const float a = 40.0f + 48.0f * static_cast<float>(i);
        canvas.drawText(4, row.name, 16, a + 10, row.owned ? pal::Ivory : pal::Ash);
        canvas.drawText(4, row.kindText, 16, a + 26, pal::Smoke);
        // Only an owned entry gets a band to equip or unequip it; the others show plain text in
        // the same place.
        if (row.owned)
            DrawIdentityRowBand(canvas, 250, a + 11, 76, 26, row.equipped ? u"Unequip" : u"Equip");
        else
            canvas.drawText(4, u"Locked", 288, a + 18, pal::Smoke, 'c');
        // Only rows of kind 3 have a preview box; it ends at x 244, 6 short of the band.
        if (row.kind == 3)
            box(168, a + 11, u"Preview", 206, a + 18);
        anyEquipped = anyEquipped || row.equipped;
    }
    // The footer starts where the next row would: with three rows at y 184.
    const float b = 40.0f + 48.0f * n;
    // The band to go back to the default is offered only while at least one row is equipped, which
    // is why it waits for the loop to end.
    if (anyEquipped)
        DrawIdentityRowBand(canvas, 250, b + 9, 76, 26, u"Default");
    box(14, b + 9, u"Dye", 52, b + 16);
    // The answer between the dye box and the "Default" band, where nothing covers it.
    if (!view.message.empty())
        canvas.drawText(4, canvas.elideText(4, view.message, 150), 96, b + 15, pal::Ember);
    return true;
}

} // namespace native
