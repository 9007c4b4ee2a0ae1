/*
 * Draws the item-service dialogs: the synthesis square, the cube, the two craft windows, linking
 * and enchanting. Each window first lays its frame, texts, slots and buttons through a canvas in
 * window-relative coordinates, then draws item icons in screen coordinates between two binds of
 * the scene descriptors, and last the flares, popups, message box and tooltip that must cover
 * them. The craft, link and enchant windows share one body built from a slot list, while the other
 * two place their parts by hand. All state comes in through the views, and that order of layers is
 * what keeps items from covering popups.
 */
#include "client/ui/dialogs/item_service_windows.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/dialogs/dialog_layout.h"
#include "client/ui/dialogs/tooltip_panels.h"
#include "client/ui/modern/amount_input_drawing.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace native
{

namespace
{

// The quantity popup a dialog asks over itself: last, above the dialog and its tooltip.
void DrawDialogQuantity(ModernToolkit& toolkit, platform::gpu::CommandList& list, const DialogQuantityView& view,
                        std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open)
        return;
    DrawModernQuantityPopup(toolkit, list, view, mouseX, mouseY, uiWidth, uiHeight);
}

} // namespace
namespace
{

namespace isvp = dialog_palette;

// A slot's window-relative place and its caption; a null caption draws the slot without text.
struct ItemServiceSlot
{
    float x = 0, y = 0;
    const char16_t* caption = nullptr;
};

// A fixed button of a dialog. Its state is not kept here but comes from the view's array at the
// same index.
struct ItemServiceButton
{
    DialogRect rect;
    const char16_t* label = nullptr;
    std::uint8_t style = 0;
    std::uint32_t widget = 0;
};

// Binds the scene's quad descriptors around an icon pass; it does nothing without a renderer or a
// heap.
void BindItemServiceDescriptors(SceneRenderer* renderer, platform::gpu::CommandList& list)
{
    if (renderer == nullptr)
        return;
    SceneDeviceResources& gpu = renderer->gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
}

// What the three item-service dialogs share: the frame, the header with the title, the NPC's
// picture, the description with its bar, and the slots with their captions.
struct ItemServiceBody
{
    std::int32_t x = 0, y = 0;
    float height = 0;
    std::int32_t titleSprite = 0;
    std::u16string_view title;
    std::int32_t closeState = 0;
    DialogRect close{468, 12, 22, 22};
    // The pointers are borrowed and only need to outlive the drawing call. The slots pointer is
    // dereferenced unchecked, so it must be set, if only to an empty list.
    const NpcScrollBarView* scrollBar = nullptr;
    const std::vector<DialogTextItem>* texts = nullptr;
    const std::vector<DialogTextItem>* outlinedTexts = nullptr;
    const std::vector<ItemServiceSlot>* slots = nullptr;
    std::uint32_t widgetBase = 0;
};

// Translates the body into the general item list window and lets the dialog kit draw it. The width
// is always 505; height, close button and slots differ from dialog to dialog. The outlined texts
// go in as the subtitles.
void DrawItemServiceBody(ModernCanvas& canvas, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                         const ItemServiceBody& body, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    ItemListWindow window;
    window.width = 505;
    window.height = body.height;
    window.sprite = body.titleSprite;
    window.subtitles = body.outlinedTexts;
    window.texts = body.texts;
    window.close = body.close;
    window.closeState = body.closeState;
    window.scrollBar = body.scrollBar;
    window.title = body.title;
    window.widgetBase = body.widgetBase;
    // Captions are copied into strings of the window's own; a missing one becomes an empty string,
    // because building a string from a null pointer is not allowed.
    for (const ItemServiceSlot& slot : *body.slots)
        window.slots.push_back(
            {slot.x, slot.y, slot.caption != nullptr ? std::u16string(slot.caption) : u""});
    DrawModernItemListWindow(canvas, renderer, textures, window, uiWidth, uiHeight);
}

// Buttons and states are matched by index, so the states array must hold at least count entries.
void DrawItemServiceButtons(ModernCanvas& canvas, const ItemServiceButton* buttons, const std::int32_t* states,
                            std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        DrawModernStateButton(canvas, buttons[i].rect, buttons[i].label, buttons[i].style, states[i], buttons[i].widget);
}

// The glow over a slot: a soft disc as bright as the record says.
void DrawItemServiceFlare(ModernCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t alpha)
{
    // The alpha arrives as 0 to 255 and is clamped, so values outside that range give no glow or
    // the full one: 128 becomes about 0.5.
    const float a = std::clamp(static_cast<float>(alpha) / 255.0f, 0.0f, 1.0f);
    // The given position is the screen position of the glow's upper left corner; the canvas origin
    // is subtracted and 50 added to reach the centre.
    const float cx = static_cast<float>(x) - canvas.originX() + 50;
    const float cy = static_cast<float>(y) - canvas.originY() + 50;
    // Three discs over one another make the glow stronger toward the middle: between radius 34 and
    // 46 only one lies there, inside 24 all three add up, each with at most 0.22 opacity.
    for (const float radius : {46.0f, 34.0f, 24.0f})
        FillDialogCircle(canvas, cx, cy, radius, UiColour{1, 0.86f, 0.55f, a * 0.22f}, isvp::Clear);
}

// The icon's position is in screen coordinates. Without a renderer nothing is drawn, so callers
// need no check of their own.
void DrawItemServiceIcon(SceneRenderer* renderer, platform::gpu::CommandList& list, const DialogItemIcon& icon,
                         std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (renderer != nullptr)
        DrawItemIcon(*renderer, list, icon.item, icon.x, icon.y, 32, icon.tint, uiWidth, uiHeight, false);
}

// Copies the dialog's message into the toolkit's message box view and draws it. Button states and
// positions pass through unchanged; only the text colours are converted.
void DrawItemServiceMessage(ModernToolkit& toolkit, platform::gpu::CommandList& list, const DialogMessageView& message,
                            std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    ModernMessageBoxView box;
    box.x = message.x;
    box.y = message.y;
    box.twoButtons = message.twoButtons;
    box.okState = message.okState;
    box.cancelState = message.cancelState;
    for (const DialogTextItem& text : message.texts)
    {
        UiTextItem item;
        item.text = text.text;
        item.position = {text.x, text.y};
        // The packed colour has alpha in the top byte, then red, green and blue. 0xFF804020 gives
        // alpha 1 and red 128 / 255, about 0.5; the shift binds tighter than the mask, so no
        // brackets are needed.
        item.colour = {static_cast<float>(text.colour >> 16 & 0xFF) / 255.0f,
                       static_cast<float>(text.colour >> 8 & 0xFF) / 255.0f,
                       static_cast<float>(text.colour & 0xFF) / 255.0f,
                       static_cast<float>(text.colour >> 24 & 0xFF) / 255.0f};
        box.texts.push_back(std::move(item));
    }
    DrawModernMessageBox(toolkit, list, box, mouseX, mouseY, uiWidth, uiHeight);
}

// Cell i of the synthesis grid (window-relative): a 5 x 5 grid of pitch 47 filled from the centre.
constexpr std::array<std::array<std::int16_t, 2>, 25> kChaoticSquareCells{{
    {401, 130}, {401, 83},  {354, 130}, {448, 130}, {401, 177}, {354, 83},  {448, 177}, {448, 83},  {354, 177},
    {495, 36},  {307, 224}, {307, 36},  {495, 224}, {401, 36},  {307, 130}, {401, 224}, {495, 130}, {354, 36},
    {307, 177}, {448, 224}, {495, 83},  {448, 36},  {307, 83},  {354, 224}, {495, 177}}};

// A named 512 x 128 picture scaled about (cx, cy); nothing when the name is not loaded.
void DrawChaoticSquareBanner(ModernCanvas& canvas, const OriginalInterfaceTextures* textures, const char16_t* name,
                             float cx, float cy, float scale)
{
    if (textures == nullptr)
        return;
    const std::optional<std::uint32_t> slot = textures->picture(name);
    if (!slot)
        return;
    // Half the size is taken off the centre, so the picture grows evenly from (cx, cy): at scale
    // 0.5 it is 256 x 64 and starts 128 left of and 32 above that point.
    const float w = 512 * scale, h = 128 * scale;
    canvas.drawTexture(*slot, cx - w / 2, cy - h / 2, w, h, {0, 0, 1, 1}, {1, 1, 1, 1});
}

} // namespace

// Layers from back to front: window and success overlay, item icons, amount input, result banners,
// tooltip. Missing textures only leave out the overlay and the banners; the window still counts as
// drawn.
bool DrawModernChaoticSquareWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                                   const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                                   const ChaoticSquareView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            kChaoticSquareCanvasId);
        canvas.drawWindowFrame(580, 400, 260);
        canvas.drawButton(UiRect{554, 15, 22, 22}, u"", 7, true, false, -1, view.closeState == kButtonPressed, 35392);
        canvas.fillGradientRect(14, 36, 194, 339, isvp::Ink60, isvp::Ink60, isvp::Rule);
        const NpcScrollBarView& bar = view.scrollBar;
        DrawModernScrollBar(canvas, 210, 40, 331, bar.thumbOffset, bar.thumbLength, bar.upState, bar.downState, 35408);
        canvas.fillRect(232, 14, 1, 372, isvp::Rule);
        // Only the first cell, the centre of the grid at (401, 130), gets the slot's highlighted
        // form. The widget ids run from 35424 to 35448, below the separate slot's 35456.
        for (std::size_t i = 0; i < kChaoticSquareCells.size(); ++i)
            DrawDialogItemSlot(canvas, kChaoticSquareCells[i][0], kChaoticSquareCells[i][1], i == 0,
                               35424 + static_cast<std::uint32_t>(i));
        DrawDialogItemSlot(canvas, 307, 293, false, 35456);
        DrawLabelledRowBox(canvas, u"Fortune Money", 291);
        DrawLabelledRowBox(canvas, u"Success Rate", 318);
        canvas.drawButton(UiRect{373, 343, 88, 29}, u"Synthesize", 1, view.buttonState != kButtonDisabled, false, -1,
                          view.buttonState == kButtonPressed, 35393);
        // Text positions are in screen coordinates, so the window's origin is taken off; the extra
        // 2 pixels lower each line.
        for (const DialogTextItem& text : view.texts)
            if (!text.text.empty())
                canvas.drawText(10, text.text, static_cast<float>(text.x - view.x),
                                static_cast<float>(text.y - view.y + 2), ModernTextColour(text.colour));
        // The overlay lies under the item pictures.
        if (view.successShown && textures != nullptr)
            if (const std::optional<std::uint32_t> overlay = textures->picture(view.successArt))
                canvas.drawTexture(*overlay, 281, 16, 512, 512, {0, 0, 1, 1}, {1, 1, 1, 1});
    }
    // The canvas has ended with its block; the icon pass gets the scene descriptors now and they
    // are bound again after it for the drawing that follows.
    BindItemServiceDescriptors(renderer, list);
    for (const DialogItemIcon& item : view.items)
        DrawItemServiceIcon(renderer, list, item, uiWidth, uiHeight);
    BindItemServiceDescriptors(renderer, list);
    const SquareAmountInputView& amount = view.amountInput;
    // The amount input is drawn after the icons so that it covers the grid's items.
    if (amount.visible)
        DrawAmountInput(toolkit, list, amount.x, amount.y, amount.editing, amount.text, amount.okState,
                        amount.cancelState, amount.closeState, view.mouseX, view.mouseY, uiWidth, uiHeight);
    if (view.successBanner || view.failBanner)
    {
        // The banners need a second canvas, because the first one was drawn before the icons. It
        // has an id of its own, and a mouse position of -1, -1 so that it ignores the cursor.
        ModernCanvas canvas(toolkit, list, view.x, view.y, -1, -1, uiWidth, uiHeight, kChaoticSquareCanvasId + 1);
        if (view.successBanner)
            DrawChaoticSquareBanner(canvas, textures, u"item_chaotic_square_success_text.tga", 420, 100,
                                    view.bannerScale);
        // The two flags are tested separately; with both set, the fail picture lies over the
        // success picture at the same centre.
        if (view.failBanner)
            DrawChaoticSquareBanner(canvas, textures, u"item_chaotic_square_fail_text.tga", 420, 100,
                                    view.bannerScale);
    }
    DrawTooltipPanels(toolkit, renderer, list, view.tooltip, {view.mouseX, view.mouseY}, uiWidth, uiHeight);
    return true;
}

// Window first, then the placed items, then the held item and the tooltip. All texts and slots are
// laid out by hand here, without the shared body.
bool DrawModernVarudezCubeWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                                 const VarudezCubeView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            kVarudezCubeCanvasId);
        canvas.drawWindowFrame(420, 245, 200);
        FillDialogCircle(canvas, 20, 21, 2.5f, isvp::Accent, isvp::Clear);
        canvas.drawText(2, u"Varudez Cube", 30, 17, isvp::White);
        canvas.fillGradientRect(14, 44, 230, 187, isvp::Ink60, isvp::Ink60, isvp::Rule);
        canvas.fillRect(256, 14, 1, 217, isvp::Rule);
        canvas.drawButton(UiRect{392, 2, 22, 22}, u"", 7, true, false, -1, view.closeState == kButtonPressed, 34640);
        DrawDialogItemSlot(canvas, 320, 22, false, 34641);
        // Captions are centred on the slot: it starts at x 320 and is 32 wide, so its middle is
        // 336.
        canvas.drawText(4, u"Item to combine", 336, 62, isvp::Gold, 'c');
        DrawDialogItemSlot(canvas, 320, 129, false, 34642);
        canvas.drawText(4, u"Resulted Varudez", 336, 169, isvp::Gold, 'c');
        for (const DialogTextItem& text : view.texts)
            if (!text.text.empty())
                canvas.drawText(10, text.text, static_cast<float>(text.x - view.x),
                                static_cast<float>(text.y - view.y + 2), ModernTextColour(text.colour));
        DrawModernStateButton(canvas, {266, 208, 65, 27}, u"Combine", 1, view.combineState, 34643);
        DrawModernStateButton(canvas, {337, 208, 66, 26}, u"Cancel", 0, view.cancelState, 34644);
    }
    BindItemServiceDescriptors(renderer, list);
    for (const DialogItemIcon& item : view.items)
        DrawItemServiceIcon(renderer, list, item, uiWidth, uiHeight);
    // The held item follows the placed ones, in the same icon pass, so that it passes over them.
    if (view.held.shown)
        DrawItemServiceIcon(renderer, list, view.held.icon, uiWidth, uiHeight);
    BindItemServiceDescriptors(renderer, list);
    DrawTooltipPanels(toolkit, renderer, list, view.tooltip, {view.mouseX, view.mouseY}, uiWidth, uiHeight);
    return true;
}

// One function draws two windows: renew picks the renewal or the tessera window, with its own
// canvas id and widget ids, and view.variant switches either to slots without captions. The texts,
// icons and button states come from the view in all four cases.
bool DrawModernItemCraftWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                               const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                               const ItemCraftWindowView& view, bool renew, std::uint32_t uiWidth,
                               std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    // The slot lists never change, so they are built on the first call and then reused; the body
    // only keeps a pointer to the chosen one.
    static const std::vector<ItemServiceSlot> tesseraSlots{
        {308, 94}, {361, 94, u"Tessera"}, {414, 94}, {361, 202, u"Crowley Essence"}, {361, 320}};
    static const std::vector<ItemServiceSlot> tesseraPlain{{308, 94}, {361, 94}, {414, 94}, {361, 202}, {361, 320}};
    static const std::vector<ItemServiceSlot> renewSlots{{357, 270, u"Renew Item"}, {357, 91, u"Item to Recreate"}};
    static const std::vector<ItemServiceSlot> renewPlain{{368, 146}};
    // The renew window's first layout is the shorter one; every other layout is 431 high.
    const bool shortLayout = renew && !view.variant;
    // Renew with variant has a single slot at (368, 146), renew without it two captioned ones; the
    // tessera lists hold the same five places and differ only in their captions.
    const std::vector<ItemServiceSlot>& slots =
        renew ? (view.variant ? renewPlain : renewSlots) : (view.variant ? tesseraPlain : tesseraSlots);
    // These three rectangles belong together: the short layout moves the close, cancel and action
    // buttons as a set, and the action button also decides the window's height.
    const DialogRect close = shortLayout ? DialogRect{468, 12, 22, 22} : DialogRect{483, 3, 22, 22};
    const DialogRect cancel = shortLayout ? DialogRect{94, 300, 66, 26} : DialogRect{97, 302, 66, 26};
    const DialogRect action = shortLayout ? DialogRect{342, 379, 65, 27} : DialogRect{349, 390, 65, 27};
    // The body gets the base id itself, cancel base + 1 and the action base + 2, so 34593 and
    // 34594 for the tessera window and 34625 and 34626 for renewal.
    const std::uint32_t base = renew ? 34624 : 34592;
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            renew ? kRenewWindowCanvasId : kTesseraWindowCanvasId);
        // The window ends 14 pixels below the action button: 379 + 27 + 14 = 420 for the short
        // layout and 390 + 27 + 14 = 431 for the others. The minimum of 363 would count only if
        // the button moved up.
        DrawItemServiceBody(canvas, renderer, textures,
                            {view.x, view.y, static_cast<float>(std::max(363, action.y + action.h + 14)), view.spriteId,
                             u"", view.closeState, close, &view.scrollBar, &view.texts, &view.headerTexts, &slots, base},
                            uiWidth, uiHeight);
        DrawModernStateButton(canvas, cancel, u"Cancel", 0, view.cancelState, base + 1);
        DrawModernStateButton(canvas, action, renew ? u"Order" : u"Random", 1, view.actionState, base + 2);
    }
    BindItemServiceDescriptors(renderer, list);
    for (const DialogItemIcon& item : view.items)
        DrawItemServiceIcon(renderer, list, item, uiWidth, uiHeight);
    BindItemServiceDescriptors(renderer, list);
    // The flare lies over the result's picture and the quantity popup over the window; the held
    // item goes over both.
    if (renew && view.flareShown)
    {
        // The flare has to come after the icons, so it gets its own canvas with a separate id, and
        // no cursor.
        ModernCanvas flare(toolkit, list, view.x, view.y, -1, -1, uiWidth, uiHeight,
                           kRenewWindowCanvasId + 11);
        DrawItemServiceFlare(flare, view.flareX, view.flareY, view.flareAlpha);
    }
    // A closed quantity view draws nothing, so the call needs no test here.
    DrawDialogQuantity(toolkit, list, view.quantity, view.mouseX, view.mouseY, uiWidth, uiHeight);
    if (view.held.shown)
    {
        DrawItemServiceIcon(renderer, list, view.held.icon, uiWidth, uiHeight);
        // The held icon needs the scene descriptors restored once more, as the pass above did,
        // before the tooltip is drawn.
        BindItemServiceDescriptors(renderer, list);
    }
    DrawTooltipPanels(toolkit, renderer, list, view.tooltip, {view.mouseX, view.mouseY}, uiWidth, uiHeight);
    return true;
}

// The message box decides how the drawing ends: while it is shown the function returns right after
// it, and otherwise either the carried item or the tooltip follows, never both.
bool DrawModernLinkWindow(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                          platform::gpu::CommandList& list, const LinkWindowView& view, std::uint32_t uiWidth,
                          std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    // The item slot comes first, then the row of six slots 39 apart, then the hammer.
    static const std::vector<ItemServiceSlot> slots{{360, 89, u"Item"},  {262, 202}, {301, 202}, {340, 202},
                                                    {379, 202},          {418, 202}, {457, 202},
                                                    {360, 316, u"Linking Hammer"}};
    // The order must match view.buttonStates, which is read for exactly these three.
    static constexpr ItemServiceButton buttons[3]{{{78, 297, 96, 27}, u"Repair Item", 0, 34561},
                                                  {{274, 406, 124, 27}, u"Link Tessera", 1, 34562},
                                                  {{410, 406, 64, 27}, u"Extract", 0, 34563}};
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            kLinkWindowCanvasId);
        DrawItemServiceBody(canvas, renderer, textures,
                            {view.x, view.y, 447, view.titleSprite, u"Link Tessera", view.closeState, {468, 12, 22, 22}, &view.scrollBar,
                             &view.texts, &view.outlinedTexts, &slots, 34560},
                            uiWidth, uiHeight);
        // One caption serves the whole row of six: it runs from 262 to 457 + 32 = 489, and 375.5
        // is its middle.
        canvas.drawText(4, u"Tessera to Link", 375.5f, 242, isvp::Gold, 'c');
        DrawItemServiceButtons(canvas, buttons, view.buttonStates.data(), 3);
        // A mark is only a coloured outline: the fill is clear, and the 30 x 30 box sits 1 pixel
        // inside the 32-pixel slot. It is drawn before the icons, so an item lies over it.
        for (const DialogSlotMark& mark : view.slotMarks)
            canvas.fillGradientRect(static_cast<float>(mark.x - view.x + 1), static_cast<float>(mark.y - view.y + 1), 30,
                                    30, isvp::Clear, isvp::Clear, ModernTextColour(mark.tint));
    }
    BindItemServiceDescriptors(renderer, list);
    for (const DialogItemIcon& placed : view.placedItems)
        DrawItemServiceIcon(renderer, list, placed, uiWidth, uiHeight);
    // The dragged item belongs to the icon pass and so stays under the message box, unlike the
    // carried item, which is drawn only when no message is shown.
    if (view.draggedItem.shown)
        DrawItemServiceIcon(renderer, list, view.draggedItem.icon, uiWidth, uiHeight);
    BindItemServiceDescriptors(renderer, list);
    // The message box ends the drawing: nothing carried and no tooltip over it.
    if (view.message.shown)
    {
        DrawItemServiceMessage(toolkit, list, view.message, view.mouseX, view.mouseY, uiWidth, uiHeight);
        return true;
    }
    // While an item is carried the tooltip is left out, so nothing covers the item at the cursor.
    if (view.carriedItem.shown)
    {
        DrawItemServiceIcon(renderer, list, view.carriedItem.icon, uiWidth, uiHeight);
        BindItemServiceDescriptors(renderer, list);
    }
    else
        DrawTooltipPanels(toolkit, renderer, list, view.tooltip, {view.mouseX, view.mouseY}, uiWidth, uiHeight);
    return true;
}

// The layers after the icons are flare, result banner, quantity popup, then either the message
// box, which ends the drawing, or the dragged item and the tooltip. The return value is true in
// both cases.
bool DrawModernEnchantWindow(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                             platform::gpu::CommandList& list, const EnchantWindowView& view, std::uint32_t uiWidth,
                             std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    // Three captioned slots: the item below, the enchant and the varudez side by side above it.
    static const std::vector<ItemServiceSlot> slots{{356, 272, u"Item"}, {416, 110, u"Enchant"}, {299, 110, u"Varudez"}};
    static constexpr ItemServiceButton buttons[2]{{{78, 297, 96, 27}, u"Repair Item", 0, 34577},
                                                  {{348, 374, 65, 27}, u"Enchant", 1, 34578}};
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            kEnchantWindowCanvasId);
        DrawItemServiceBody(canvas, renderer, textures,
                            {view.x, view.y, 415, view.titleSprite, u"Enchant", view.closeState, {468, 12, 22, 22}, &view.scrollBar,
                             &view.texts, &view.outlinedTexts, &slots, 34576},
                            uiWidth, uiHeight);
        DrawItemServiceButtons(canvas, buttons, view.buttonStates.data(), 2);
    }
    BindItemServiceDescriptors(renderer, list);
    for (const DialogItemIcon& placed : view.placedItems)
        DrawItemServiceIcon(renderer, list, placed, uiWidth, uiHeight);
    BindItemServiceDescriptors(renderer, list);
    // The flare lies over the item pictures; the banner and the quantity popup over it, and the
    // message box, when shown, ends the drawing.
    if (view.flareShown)
    {
        // As the icons are already down, the flare needs a new canvas; its id is separate and the
        // cursor is kept away from it.
        ModernCanvas flare(toolkit, list, view.x, view.y, -1, -1, uiWidth, uiHeight, kEnchantWindowCanvasId + 11);
        DrawItemServiceFlare(flare, view.flareX, view.flareY, view.flareAlpha);
    }
    // Called without a test: it looks at view.result itself and draws nothing while there is no
    // result to show. Its return value is not needed.
    DrawEnchantResult(toolkit, textures, list, view, uiWidth, uiHeight);
    DrawDialogQuantity(toolkit, list, view.quantity, view.mouseX, view.mouseY, uiWidth, uiHeight);
    if (view.message.shown)
    {
        DrawItemServiceMessage(toolkit, list, view.message, view.mouseX, view.mouseY, uiWidth, uiHeight);
        return true;
    }
    // The dragged item lies over the quantity popup, but it is never reached while a message is
    // shown.
    if (view.draggedItem.shown)
    {
        DrawItemServiceIcon(renderer, list, view.draggedItem.icon, uiWidth, uiHeight);
        BindItemServiceDescriptors(renderer, list);
    }
    DrawTooltipPanels(toolkit, renderer, list, view.tooltip, {view.mouseX, view.mouseY}, uiWidth, uiHeight);
    return true;
}

// Gives the headline and the second line for a result. 1 is success with an empty second line; 3
// is a failure that tells the loss, so two lost levels read "Level -2"; any other value gives two
// empty strings.
std::pair<std::u16string, std::u16string> EnchantResultLines(std::uint8_t result, std::int32_t levelsLost)
{
    if (result == 1)
        return {u"Enchant Successful!", u""};
    if (result == 3)
    {
        const std::string digits = std::to_string(levelsLost);
        // The digits are ASCII, so they can be widened one by one.
        return {u"Enchant Failed", u"Level -" + std::u16string(digits.begin(), digits.end())};
    }
    return {};
}

// Shows the result as a picture when it is loaded, and otherwise as text on a coloured bar. It
// tests the result and the pipeline but not view.open; that is left to the caller.
bool DrawEnchantResult(ModernToolkit& toolkit, const OriginalInterfaceTextures* textures,
                       platform::gpu::CommandList& list, const EnchantWindowView& view, std::uint32_t uiWidth,
                       std::uint32_t uiHeight)
{
    if ((view.result != 1 && view.result != 3) || toolkit.pipeline() == nullptr)
        return false;
    const auto [ox, oy] = EnchantResultOrigin(static_cast<std::int32_t>(uiWidth), static_cast<std::int32_t>(uiHeight));
    // The canvas starts at the screen's origin, so all positions below are screen coordinates
    // taken from the banner's corner rather than from the window.
    ModernCanvas canvas(toolkit, list, 0, 0, -1, -1, uiWidth, uiHeight, kEnchantBannerCanvasId);
    const bool success = view.result == 1;
    const std::optional<std::uint32_t> artwork =
        textures == nullptr ? std::nullopt
                            : textures->picture(success ? u"interface\\rapisian\\text\\rapisian_success.tga"
                                                        : u"interface\\rapisian\\text\\rapisian_fail.tga");
    if (artwork)
    {
        canvas.drawTexture(*artwork, static_cast<float>(ox), static_cast<float>(oy), 512, 256, {0, 0, 1, 1},
                           {1, 1, 1, 1});
        // Only a failure carries a number. If the digit strip is not loaded, the picture is shown
        // without it.
        if (!success)
            if (const auto digits = textures->picture(u"interface\\rapisian\\text\\rapisian_fail_number.tga"))
            {
                // The strip is cut into sixteen equal cells, each 0.0625 wide, and the loss picks
                // the cell: 3 shows 0.1875 to 0.25. The value is not clamped, so only 0 to 15 stay
                // inside the strip.
                const float left = 0.0625f * static_cast<float>(view.levelsLost);
                canvas.drawTexture(*digits, static_cast<float>(ox + 219), static_cast<float>(oy + 166), 16, 32,
                                   {left, 0, left + 0.0625f, 1}, {1, 1, 1, 1});
            }
        return true;
    }
    const auto [first, second] = EnchantResultLines(view.result, view.levelsLost);
    // The text version is centred on the same 512 x 256 area that the picture would fill.
    const float cx = static_cast<float>(ox + 256), cy = static_cast<float>(oy + 128);
    const float w = static_cast<float>(canvas.measureText(9, first));
    const UiColour bar = success ? UiColour{95 / 255.0f, 242 / 255.0f, 166 / 255.0f, 0.4f}
                                 : UiColour{224 / 255.0f, 27 / 255.0f, 53 / 255.0f, 0.4f};
    // A bar that fades out toward both ends.
    const UiColour clear{bar[0], bar[1], bar[2], 0};
    // The solid part is 0.8 of the headline's width with a 30-pixel fade on either side. A
    // headline 200 wide gives 160 solid pixels and 220 in all, and the three pieces meet without
    // overlapping, so the half-clear colour does not double up.
    canvas.fillHorizontalGradient(cx - 0.4f * w - 30, cy - 13, 30, 26, clear, bar);
    canvas.fillRect(cx - 0.4f * w, cy - 13, 0.8f * w, 26, bar);
    canvas.fillHorizontalGradient(cx + 0.4f * w, cy - 13, 30, 26, bar, clear);
    // The dark copy is drawn first and 2 pixels lower, so it shows as a shadow under the coloured
    // headline.
    canvas.drawText(9, first, cx, cy - 8, UiColour{7 / 255.0f, 4 / 255.0f, 5 / 255.0f, 1}, 'c');
    canvas.drawText(9, first, cx, cy - 10,
                    success ? UiColour{230 / 255.0f, 200 / 255.0f, 138 / 255.0f, 1} : UiColour{1, 59 / 255.0f, 82 / 255.0f, 1},
                    'c');
    // Only a failure has a second line; on success it is empty and skipped.
    if (!second.empty())
        canvas.drawText(3, second, cx, cy + 16, UiColour{1, 90 / 255.0f, 110 / 255.0f, 1}, 'c');
    return true;
}

} // namespace native
