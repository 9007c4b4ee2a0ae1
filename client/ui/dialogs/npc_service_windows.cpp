/*
 * Paints the repair, gatekeeper, travel, quest offer and quest journal windows from view records,
 * leaving those records unchanged. Each window opens a ModernCanvas at its own position, so shapes
 * and buttons use window coordinates, while the recorded texts and scroll bars carry absolute
 * ones. Texts that get a special place, such as the NPC's name, are found by an absolute
 * rectangle, and that rectangle is then passed on with the remaining texts as one to skip. Button
 * states come from the view, and hover effects come from the canvas by widget id.
 */
#include "client/ui/dialogs/npc_service_windows.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/dialogs/dialog_layout.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <string_view>

namespace native
{
namespace
{

namespace svcp = dialog_palette;

// Each window has its own canvas id. The widget ids are kept apart as well: they start at 28929
// for repair, 29185 for the gatekeeper, 29441 for the journal and 29697 for the offer, 256 apart.
constexpr std::uint32_t kRepairWindowId = 31;
constexpr std::uint32_t kGatekeeperWindowId = 32;
constexpr std::uint32_t kTravelBoxWindowId = 33;
constexpr std::uint32_t kJournalWindowId = 34;
constexpr std::uint32_t kOfferWindowId = 35;
// This colour works as a marker: DrawOfferWindow sorts lines into rewards by an exact match and
// then draws them in another colour.
constexpr std::uint32_t kRewardLineArgb = 0xFFFFFF00;

// Scales byte channels to fractions, while alpha is already a fraction: 95, 242, 166 becomes about
// 0.37, 0.95, 0.65.
UiColour ServiceByteColour(std::uint8_t r, std::uint8_t g, std::uint8_t b, float alpha)
{
    return {r / 255.0f, g / 255.0f, b / 255.0f, alpha};
}

// The records keep the original colours as ARGB; the kit reads them from text items.
std::vector<UiTextItem> ServiceTextItems(const std::vector<DialogTextItem>& texts)
{
    return TextItemsOf(texts);
}

void ServiceSeparator(ModernCanvas& canvas, float x, float y, float width)
{
    canvas.fillRect(x, y, width, 1, svcp::Rule);
}

void ServiceTextPanel(ModernCanvas& canvas, float x, float y, float w, float h)
{
    canvas.fillGradientRect(x, y, w, h, svcp::Ink60, svcp::Ink60, svcp::Rule);
}

void ServiceSectionLabel(ModernCanvas& canvas, std::u16string_view label, float dotX, float dotY, float labelX,
                         float labelY)
{
    FillDialogCircle(canvas, dotX, dotY, 2.5f, svcp::Accent, svcp::Accent);
    canvas.drawText(4, label, labelX, labelY, svcp::Muted);
}

void ServiceScrollBar(ModernCanvas& canvas, const NpcScrollBarView& bar, std::uint32_t widgetBase)
{
    // The bar's position is absolute, so the canvas origin is taken off; its lengths and offsets
    // are passed on unchanged.
    DrawModernScrollBar(canvas, static_cast<float>(bar.x) - canvas.originX(), static_cast<float>(bar.y) - canvas.originY(),
                        bar.height, bar.thumbOffset, bar.thumbLength, bar.upState, bar.downState, widgetBase);
}

// The header of an NPC's window: its picture, the service title, the NPC's name (found in the
// texts at nameRect) and the close button.
struct ServiceHeader
{
    std::int32_t titleSprite = 0;
    // Points into the view's own list, so the header must not outlive the view it was filled from.
    const std::vector<DialogTextItem>* outlined = nullptr;
    std::u16string name;
    DialogRect close;
    std::int32_t closeState = 0;
    std::uint32_t closeWidget = 0;
};

// Copies the fields into an NpcHeader and leaves the rest of that record, such as its x and width,
// at their defaults.
void DrawServiceNpcHeader(ModernCanvas& canvas, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                          const ServiceHeader& header, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    NpcHeader shown;
    shown.sprite = header.titleSprite;
    shown.subtitles = header.outlined;
    shown.title = header.name;
    shown.close = header.close;
    shown.closeState = header.closeState;
    shown.closeWidget = header.closeWidget;
    DrawModernNpcHeader(canvas, renderer, textures, shown, uiWidth, uiHeight);
}

// Declared ahead because DrawRepairWindow calls it before its definition.
void DrawRepairWindowBody(ModernCanvas& canvas, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                          const NpcRepairView& v, std::uint32_t uiWidth, std::uint32_t uiHeight);

void DrawRepairWindow(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                      platform::gpu::CommandList& list, const NpcRepairView& v, std::int32_t mouseX,
                      std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    {
        // The inner block ends the canvas' lifetime before the price list is recorded, which keeps
        // the list above the window.
        ModernCanvas canvas(toolkit, list, v.x, v.y, mouseX, mouseY, uiWidth, uiHeight, kRepairWindowId);
        DrawRepairWindowBody(canvas, renderer, textures, v, uiWidth, uiHeight);
    }
    // The price of what the pointer is on, over the window.
    if (renderer != nullptr && v.repairList.shown)
    {
        SceneDeviceResources& gpu = renderer->gpu();
        // The descriptors are bound before the piece list and again after it, so later drawing
        // does not depend on what the list left bound. Without a heap both steps are skipped.
        if (gpu.heap)
            BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
        DrawFramedPieceList(*renderer, list, v.repairList, uiWidth, uiHeight);
        if (gpu.heap)
            BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
    }
}

void DrawRepairWindowBody(ModernCanvas& canvas, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                          const NpcRepairView& v, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    canvas.drawWindowFrame(255, 417, 180);
    const std::vector<UiTextItem> texts = ServiceTextItems(v.texts);
    // The rectangle is absolute because the recorded texts are; the same one finds the name for
    // the header and marks it as handled for the text pass below.
    const DialogRect nameRect{v.x + 65, v.y + 50, 155, 18};
    DrawServiceNpcHeader(canvas, renderer, textures,
                         {v.titleSprite, &v.outlinedTexts, FindTextInRect(texts, nameRect), {223, 10, 22, 22},
                          v.closeState, 28929},
                         uiWidth, uiHeight);
    ServiceSeparator(canvas, 14, 86, 227);
    ServiceTextPanel(canvas, 16, 110, 208, 171);
    ServiceScrollBar(canvas, v.scrollBar, 28944);
    DrawModernTextItems(canvas, texts, {nameRect}, 10, 255);
    ServiceSectionLabel(canvas, u"Repair", 35, 285, 44, 281);
    // The states are taken by position: 0 Repair All, 1 Cancel, 2 Link/Extract, 3 Enchant. The
    // widget ids follow the same order from 28930, so a new button has to keep both in step.
    DrawStateButton(canvas, {32, 295, 96, 26}, u"Repair All", 1, v.buttonStates[0], 28930);
    DrawStateButton(canvas, {148, 295, 66, 26}, u"Cancel", 0, v.buttonStates[1], 28931);
    ServiceSeparator(canvas, 14, 336, 227);
    ServiceSectionLabel(canvas, u"Services", 35, 347, 44, 343);
    DrawStateButton(canvas, {31, 357, 96, 27}, u"Link/Extract", 0, v.buttonStates[2], 28932);
    DrawStateButton(canvas, {147, 357, 65, 27}, u"Enchant", 0, v.buttonStates[3], 28933);
}

// Every non-empty text whose position lies in the absolute rectangle, joined by single spaces.
std::u16string ServiceJoinedTexts(const std::vector<DialogTextItem>& texts, const DialogRect& rect)
{
    // The right and bottom edges are excluded, and the pieces are joined in list order, not by
    // position. "1,000" followed by "Gold" gives "1,000 Gold", and no match gives an empty string.
    std::u16string joined;
    for (const DialogTextItem& text : texts)
        if (!text.text.empty() && text.x >= rect.x && text.x < rect.x + rect.w && text.y >= rect.y &&
            text.y < rect.y + rect.h)
            joined += (joined.empty() ? u"" : u" ") + text.text;
    return joined;
}

void DrawGatekeeperWindow(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                          platform::gpu::CommandList& list, const GatekeeperView& v, std::int32_t mouseX,
                          std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    ModernCanvas canvas(toolkit, list, v.x, v.y, mouseX, mouseY, uiWidth, uiHeight, kGatekeeperWindowId);
    canvas.drawWindowFrame(501, 391, 260);
    const std::vector<UiTextItem> texts = ServiceTextItems(v.texts);
    // Starts with the name's rectangle and grows by two per destination card, so the text pass at
    // the end must come after the loop.
    std::vector<DialogRect> skip{{v.x + 65, v.y + 58, 155, 18}};
    DrawServiceNpcHeader(canvas, renderer, textures,
                         {v.titleSprite, &v.outlinedTexts, FindTextInRect(texts, skip[0]), {469, 12, 22, 22},
                          v.closeState, 29185},
                         uiWidth, uiHeight);
    ServiceSeparator(canvas, 14, 80, 238);
    canvas.drawText(2, u"Portal", 276, 17, svcp::White);
    ServiceSeparator(canvas, 262, 43, 225);
    ServiceTextPanel(canvas, 16, 83, 208, 228);
    ServiceScrollBar(canvas, v.scrollBar, 29200);
    for (std::int32_t i = 0; i < 3; ++i)
    {
        // The cards are 100 high and 113 apart, so their tops are at 68, 181 and 294.
        const auto c = static_cast<float>(68 + 113 * i);
        const auto widget = static_cast<std::uint32_t>(i);
        // The card's tint follows the canvas' hover animation, not the button's state.
        const float h = canvas.hoverAmount(29216 + widget, canvas.isMouseOver(UiRect{262, 68 + 113 * i, 226, 100}));
        // As h goes from 0 to 1 the lower tint moves from (29, 15, 19) to (40, 20, 26), and the
        // outline from (230, 140, 150) at alpha 0.13 to (255, 59, 82) at 0.60.
        canvas.fillGradientRect(262, c, 226, 100, ServiceByteColour(29, 15, 19, 0.85f),
                                {(29 + 11 * h) / 255.0f, (15 + 5 * h) / 255.0f, (19 + 7 * h) / 255.0f, 0.85f},
                                {(230 + 25 * h) / 255.0f, (140 - 81 * h) / 255.0f, (150 - 68 * h) / 255.0f,
                                 0.13f + 0.47f * h},
                                {6, 0, 6, 0});
        // The left edge bar ends on the same (255, 59, 82) as the outline, so both have to be
        // changed together.
        canvas.fillRect(262, c + 10, 2, 80, {(90 + 165 * h) / 255.0f, (14 + 45 * h) / 255.0f, (25 + 57 * h) / 255.0f, 1});
        canvas.drawText(4, u"Location", 276, c + 10, svcp::Faint);
        // These rectangles say where the record holds the texts, not where they are drawn: the
        // first name is looked up from y 76 but drawn at 68 + 30 = 98.
        const DialogRect nameRect{v.x + 266, v.y + 76 + 113 * i, 200, 18};
        const DialogRect feeRect{v.x + 282, v.y + 101 + 114 * i, 140, 18};
        // Added even if no text is found, so the skip list has the same shape for each card.
        skip.push_back(nameRect);
        skip.push_back(feeRect);
        const std::u16string name = FindTextInRect(texts, nameRect);
        if (!name.empty())
            canvas.drawText(1, canvas.elideText(1, name, 140), 276, c + 30, svcp::White);
        canvas.drawText(4, u"Pay", 276, c + 65, svcp::Faint);
        // A fee may be split over several text items, so the matching ones are joined and drawn as
        // a single line.
        const std::u16string fee = ServiceJoinedTexts(v.texts, feeRect);
        if (!fee.empty())
            canvas.drawText(7, fee, 304, c + 62, svcp::Gold);
        // The view must hold a state for each of the three cards, as the index is not checked
        // here.
        const std::int32_t state = v.destinationStates[static_cast<std::size_t>(i)];
        // Only the disabled and pressed states are read from the record; a hover state needs no
        // case because the canvas has the pointer.
        canvas.drawButton(UiRect{429, 95 + 113 * i, 58, 26}, u"Move", 1, state != kButtonDisabled, false, -1,
                          state == kButtonPressed, 29232 + widget);
    }
    // Runs last with the collected rectangles, so names and fees already placed on the cards are
    // not meant to appear twice.
    DrawModernTextItems(canvas, texts, skip, 10, 230);
}

void DrawTravelBox(ModernToolkit& toolkit, platform::gpu::CommandList& list, const GatekeeperView& v,
                   std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    // The box has its own position, canvas id and pointer handling, although its data sits in the
    // gatekeeper's view.
    ModernCanvas canvas(toolkit, list, v.confirmX, v.confirmY, mouseX, mouseY, uiWidth, uiHeight, kTravelBoxWindowId);
    canvas.drawWindowFrame(253, 215, 160);
    // The header gets an empty close rectangle and a widget id of 0; the box is answered with OK
    // or Cancel.
    DrawModernDialogHeader(canvas, 253, u"Travel", u"// Gate", DialogRect{}, 0, 0);
    DrawModernTextItems(canvas, ServiceTextItems(v.confirmTexts), {}, 10, 253);
    DrawStateButton(canvas, {46, 175, 65, 25}, u"OK", 1, v.confirmOkState, 29248);
    DrawStateButton(canvas, {145, 175, 65, 25}, u"Cancel", 0, v.confirmCancelState, 29249);
}

void DrawJournalWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const QuestJournalView& v,
                       std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    ModernCanvas canvas(toolkit, list, v.x, v.y, mouseX, mouseY, uiWidth, uiHeight, kJournalWindowId);
    canvas.drawWindowFrame(506, 488, 260);
    canvas.drawText(2, u"Quest", 22, 15, svcp::White);
    canvas.drawLabelButton(78, 10, u"U");
    // The close button is passed as enabled in any state, so only the pressed state changes its
    // look.
    canvas.drawButton(UiRect{475, 7, 22, 22}, u"", 7, true, false, -1, v.closeState == kButtonPressed, 29441);
    ServiceSeparator(canvas, 1, 38, 504);
    ServiceTextPanel(canvas, 15, 50, 227, 240);
    for (const QuestJournalRow& row : v.rows)
    {
        // The row's top in window coordinates, 10 above the recorded position: with the window at
        // y 100 and rowY 180, r is 70.
        const std::int32_t r = row.rowY - v.y - 10;
        // Only the white title marks the selected quest; the mouse only raises the highlight.
        const bool selected = std::any_of(v.texts.begin(), v.texts.end(), [&](const DialogTextItem& text) {
            // The match needs exact opaque white, a start within the 120 pixels from x 46, and a y
            // from r + 2 up to r + 21. A title in another colour leaves the row unselected.
            return text.colour == 0xFFFFFFFF && text.x >= v.x + 46 && text.x < v.x + 166 && text.y >= v.y + r + 2 &&
                   text.y < v.y + r + 22;
        });
        // The animation id is built from the row's place and not from the quest, so the glow
        // belongs to the place. A selected row counts as hovered wherever the pointer is.
        const float h = selected ? canvas.hoverAmount(29456 + static_cast<std::uint32_t>(r), true)
                                 : canvas.hoverAmount(29456 + static_cast<std::uint32_t>(r),
                                                      canvas.isMouseOver(UiRect{15, r, 202, 30}));
        const auto top = static_cast<float>(r);
        // Skips a fill that would be practically invisible; the strength otherwise grows with h up
        // to an alpha of 0.18.
        if (h > 0.01f)
            canvas.fillGradientRect(16, top, 202, 29, svcp::Clear, svcp::Clear, ServiceByteColour(224, 27, 53, 0.18f * h));
        if (selected)
            canvas.fillRect(16, top + 4, 2, 21, svcp::Accent);
        ServiceSeparator(canvas, 23, top + 29, 186);
        // A marked row gets a solid gold dot, while the others get a faint green one with a full
        // green rim.
        if (row.marked)
            FillDialogCircle(canvas, 34, top + 14, 4, svcp::Gold, svcp::Gold);
        else
            FillDialogCircle(canvas, 34, top + 14, 4, ServiceByteColour(95, 242, 166, 0.2f),
                             ServiceByteColour(95, 242, 166, 1));
    }
    ServiceSectionLabel(canvas, u"Quest Mission", 25, 306, 34, 302);
    ServiceTextPanel(canvas, 15, 320, 225, 130);
    ServiceTextPanel(canvas, 270, 52, 224, 280);
    // The bases are 4 apart, which leaves each scroll bar four widget ids before the next begins.
    const std::uint32_t bases[3] = {29472, 29476, 29480};
    for (std::size_t i = 0; i < 3; ++i)
        if (v.scrollBars[i].height > 0)
            ServiceScrollBar(canvas, v.scrollBars[i], bases[i]);
    // The titles of the rows are drawn here, over their highlights, with nothing skipped.
    DrawModernTextItems(canvas, ServiceTextItems(v.texts), {}, 10, 506);
    DrawStateButton(canvas, {413, 453, 80, 26}, u"Quit Quest", 2, v.quitState, 29442);
}

void DrawOfferWindow(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                     platform::gpu::CommandList& list, const QuestOfferView& v, std::int32_t mouseX,
                     std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    ModernCanvas canvas(toolkit, list, v.x, v.y, mouseX, mouseY, uiWidth, uiHeight, kOfferWindowId);
    canvas.drawWindowFrame(252, 510, 180);
    // The texts are split in two because the rewards get their own heading and colour, and the
    // text panel has to stop above them.
    std::vector<DialogTextItem> body, rewards;
    for (const DialogTextItem& text : v.texts)
    {
        if (text.colour != kRewardLineArgb)
        {
            body.push_back(text);
            continue;
        }
        rewards.push_back(text);
        // Recolours the copy just added; the view's text keeps the marker colour for the next
        // frame.
        rewards.back().colour = 0xFFE6C88A;
    }
    // Built from the body alone, so a reward line cannot be taken for the NPC's name or the
    // quest's.
    const std::vector<UiTextItem> texts = ServiceTextItems(body);
    const std::vector<DialogRect> skip{{v.x + 65, v.y + 56, 155, 18}, {v.x + 26, v.y + 92, 200, 18}};
    DrawServiceNpcHeader(canvas, renderer, textures,
                         {v.titleSprite, &v.outlinedTexts, FindTextInRect(texts, skip[0]), {224, 9, 22, 22},
                          v.closeState, 29697},
                         uiWidth, uiHeight);
    ServiceSeparator(canvas, 14, 80, 224);
    ServiceSectionLabel(canvas, u"Quest", 25, 88, 34, 84);
    const std::u16string questName = FindTextInRect(texts, skip[1]);
    if (!questName.empty())
        canvas.drawText(1, canvas.elideText(1, questName, 202), 26, 98, svcp::White);
    // The scroll track depends on the kind of window and also sets the size of the text panel
    // below.
    const DialogRect track = v.isOffer ? DialogRect{229, 114, 13, 210} : DialogRect{227, 115, 13, 183};
    // The panel ends 2 below the track: 114 + 210 + 2 = 326 for an offer, 115 + 183 + 2 = 300
    // otherwise.
    std::int32_t bottom = track.y + track.h + 2;
    if (!rewards.empty())
    {
        const std::int32_t r = rewards.front().y - v.y - 22;
        ServiceSeparator(canvas, 14, static_cast<float>(r - 8), 224);
        ServiceSectionLabel(canvas, u"Rewards", 25, static_cast<float>(r + 4), 34, static_cast<float>(r));
        bottom = std::min(bottom, r - 14);
    }
    // The panel starts 2 above the track and ends 4 to the left of it: for an offer it spans x 16
    // to 225 and, without rewards, y 112 to 326.
    ServiceTextPanel(canvas, 16, static_cast<float>(track.y - 2), static_cast<float>(track.x - 20),
                     static_cast<float>(bottom - track.y + 2));
    ServiceScrollBar(canvas, v.scrollBar, 29712);
    DrawModernTextItems(canvas, texts, skip, 10, 252);
    DrawModernTextItems(canvas, ServiceTextItems(rewards), {}, 10, 252);
    // A hidden button is not drawn at all, unlike a disabled one, which keeps its place with a
    // disabled look.
    const auto button = [&](bool shown, const UiRect& rect, std::u16string_view label, std::uint8_t style,
                            std::int32_t state, std::uint32_t widget) {
        if (shown)
            canvas.drawButton(rect, label, style, state != kButtonDisabled, false, -1, state == kButtonPressed, widget);
    };
    // OK sits between the places of Take and Cancel and overlaps both, so the view is expected to
    // show either the pair or OK alone.
    button(v.takeShown, UiRect{53, 466, 67, 27}, u"Take", 1, v.takeState, 29698);
    button(v.cancelShown, UiRect{145, 466, 67, 27}, u"Cancel", 0, v.cancelState, 29699);
    button(v.okShown, UiRect{90, 466, 67, 27}, u"OK", 1, v.okState, 29700);
}

} // namespace

std::vector<std::string> DrawModernNpcServiceWindows(ModernToolkit& toolkit, SceneRenderer* renderer,
                                                     const OriginalInterfaceTextures* textures,
                                                     platform::gpu::CommandList& list, const QuestWindowsView& view,
                                                     std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth,
                                                     std::uint32_t uiHeight)
{
    std::vector<std::string> drawn;
    // Returning early with an empty list tells the caller that none of the windows were drawn.
    if (toolkit.pipeline() == nullptr)
        return drawn;
    // Later windows are painted over earlier ones, so the order of these blocks is also the
    // stacking order.
    if (view.repair.open)
    {
        DrawRepairWindow(toolkit, renderer, textures, list, view.repair, mouseX, mouseY, uiWidth, uiHeight);
        drawn.emplace_back("blacksmith");
    }
    if (view.gatekeeper.open)
    {
        DrawGatekeeperWindow(toolkit, renderer, textures, list, view.gatekeeper, mouseX, mouseY, uiWidth, uiHeight);
        drawn.emplace_back("gatekeeper");
        // Nested on purpose: the box is drawn only with its gatekeeper window, and after it so
        // that it lies on top.
        if (view.gatekeeper.confirmOpen)
        {
            DrawTravelBox(toolkit, list, view.gatekeeper, mouseX, mouseY, uiWidth, uiHeight);
            drawn.emplace_back("gatekeeper-confirm");
        }
    }
    if (view.offer.open)
    {
        DrawOfferWindow(toolkit, renderer, textures, list, view.offer, mouseX, mouseY, uiWidth, uiHeight);
        drawn.emplace_back("quest");
    }
    return drawn;
}

bool DrawModernQuestJournal(ModernToolkit& toolkit, platform::gpu::CommandList& list, const QuestJournalView& view,
                            std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    // The same pipeline check as for the service windows, made here because the journal is drawn
    // by a separate call.
    if (toolkit.pipeline() == nullptr || !view.open)
        return false;
    DrawJournalWindow(toolkit, list, view, mouseX, mouseY, uiWidth, uiHeight);
    return true;
}

} // namespace native
