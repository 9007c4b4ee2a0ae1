/*
 * Draws the party member cards, the resurrection dialog and the warning dialog from view records.
 * Each of the three entry points returns false when its view is closed or the toolkit has no
 * pipeline, and otherwise builds canvases placed at the view's corner. The views give icon, button
 * and text positions in interface coordinates, so the code subtracts the window's corner before
 * drawing through such a canvas. The cards are drawn in three passes, since effect icons go
 * through the renderer and must land between the slots and the pulsing overlay.
 */
#include "client/ui/dialogs/party_windows.h"

#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/dialogs/target_bar.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace native
{
namespace
{

namespace partyp = dialog_palette;

UiColour Rgb(int r, int g, int b, float a = 1.0f)
{
    return UiColour{r / 255.0f, g / 255.0f, b / 255.0f, a};
}

// The top byte is ignored and the name is always opaque: 0xFF8000 becomes 1, 0.502, 0 with alpha
// 1.
UiColour NameColour(std::uint32_t argb)
{
    return UiColour{((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f, 1.0f};
}

// Widening char by char is enough here because to_string of an unsigned value yields only ASCII
// digits.
std::u16string Decimal(std::uint32_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

void DrawGauge(ModernCanvas& canvas, float y, float trackHeight, std::uint32_t current, std::uint32_t maximum,
               const UiColour& top, const UiColour& bottom)
{
    canvas.fillGradientRect(38, y, 114, trackHeight, partyp::Ink, partyp::SlotBottom, partyp::Rule);
    const float w = PartyGaugeFill(current, maximum);
    if (w > 0.0f)
        canvas.fillGradientRect(39, y + 1, std::min(w, 1.0f) * 112.0f, trackHeight - 2, top, bottom, partyp::Clear);
}

} // namespace

// The result is a share from 0 to 1, which DrawGauge multiplies by 112. Current is capped at
// maximum, and the share is cut down, not rounded, to a step of 1/120: 50 of 99 is 60.6 steps, so
// 60 and a result of 0.5. Anything below one step, such as 1 of 200, gives 0 and so no fill.
float PartyGaugeFill(std::uint32_t current, std::uint32_t maximum)
{
    if (maximum == 0)
        return 0.0f;
    const double share = static_cast<double>(std::min(maximum, current)) / static_cast<double>(maximum);
    return static_cast<float>(std::trunc(share * 120.0) / 120.0);
}

// Looks 3 and 4 have no label of their own; DrawResurrectDialog fills it from the text lying over
// the button. The labels are views of string literals, so the returned struct can be kept freely.
ResurrectButtonLook ResurrectButtonLookOf(std::int32_t artId)
{
    switch (artId)
    {
    case 1: return {65, u"OK"};
    case 2: return {95, u"Leader Resurrect"};
    case 3:
    case 4: return {65, u""};
    default: return {65, u"Resurrect"};
    }
}

void DrawPartyRows(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                   const PartyWindowView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    // Only the alpha byte of the blink colour is used, as the strength of a white overlay: 0x80
    // gives about 0.5.
    const float blink = static_cast<float>((view.blinkColour >> 24) & 0xFF) / 255.0f;
    for (std::size_t i = 0; i < view.rows.size(); ++i)
    {
        const PartyRowView& row = view.rows[i];
        // Each card gets its own canvas, 52 pixels below the last, so everything inside uses card
        // coordinates. Cards are 48 high, which leaves a gap of 4.
        ModernCanvas canvas(toolkit, list, view.x, view.y + 52 * static_cast<std::int32_t>(i), -1, -1, uiWidth,
                            uiHeight, kPartyCardCanvasId);
        const std::array<float, 4> cuts{6, 0, 6, 0};
        if (row.selected)
            canvas.fillGradientRect(0, 0, 160, 48, UiColour{partyp::Crimson[0], partyp::Crimson[1], partyp::Crimson[2], 0.85f},
                                    Rgb(7, 4, 5, 0.9f), UiColour{partyp::Accent[0], partyp::Accent[1], partyp::Accent[2], 0.8f},
                                    cuts);
        else
            canvas.fillGradientRect(0, 0, 160, 48, UiColour{partyp::Deep[0], partyp::Deep[1], partyp::Deep[2], 0.9f},
                                    Rgb(7, 4, 5, 0.9f), partyp::RuleStrong, cuts);
        // Class ids above 5 get no emblem, while the rest of the card is still drawn.
        if (row.classId <= 5)
            canvas.drawEmblem(row.classId, 18, 18, 26, row.selected);
        canvas.drawText(7, Decimal(row.level), 18, 36, partyp::White, 'c');
        canvas.drawText(5, canvas.elideText(5, row.name, 112), 38, 6, NameColour(row.nameColour));
        DrawGauge(canvas, 22, 7, row.health, row.maxHealth, Rgb(255, 59, 82), Rgb(143, 13, 29));
        DrawGauge(canvas, 31, 5, row.mana, row.maxMana, Rgb(120, 185, 255), Rgb(26, 79, 160));
        DrawGauge(canvas, 38, 5, row.stamina, row.maxStamina, Rgb(255, 195, 90), Rgb(168, 100, 20));
        // The pending heal continues from the current health on the same 112-pixel scale: health
        // 50 of 100 with 25 incoming starts at 39 + 56 = 95 and is 28 wide. The test on maxHealth
        // guards both divisions.
        if (row.incomingHeal != 0 && row.maxHealth != 0)
        {
            const float start = 39.0f + static_cast<float>(row.health) / static_cast<float>(row.maxHealth) * 112.0f;
            const float width = static_cast<float>(row.incomingHeal) / static_cast<float>(row.maxHealth) * 112.0f;
            canvas.fillRect(start, 23, width, 5, Rgb(95, 227, 192, 0.55f));
            canvas.drawText(4, u"+" + Decimal(row.incomingHeal), 152, 6, Rgb(95, 227, 192), 'r');
        }
        // The slots of the member's effects; their icons go over them below.
        for (const PartyEffectIconView& icon : row.effects)
        {
            // Icon positions are in interface coordinates, so both the window's corner and this
            // card's offset come off. For the second card, an icon at view.y + 60 lands at 8.
            const float x = static_cast<float>(icon.x - view.x);
            const float y = static_cast<float>(icon.y - view.y - 52 * static_cast<std::int32_t>(i));
            canvas.fillGradientRect(x, y, 16, 16, partyp::Ink, partyp::SlotBottom,
                                    icon.harmful ? partyp::Crimson : partyp::RuleStrong);
        }
    }
    // Remembers whether an icon was drawn, so that the scene descriptors are bound again only when
    // the icon drawing may have replaced them.
    bool anyIcon = false;
    if (renderer != nullptr)
    {
        for (const PartyRowView& row : view.rows)
            for (const PartyEffectIconView& icon : row.effects)
                if (icon.iconValid)
                {
                    DrawEffectIcon(*renderer, list, EffectIconView{icon.icon, 1.0f, 1.0f, false},
                                   static_cast<float>(icon.x), static_cast<float>(icon.y), 16,
                                   toolkit.interfaceOpacity(), renderer->gpu().quad.overlayPipeline, uiWidth,
                                   uiHeight);
                    anyIcon = true;
                }
        if (anyIcon && renderer->gpu().heap)
            BindSceneDescriptors(renderer->gpu().quad.descriptors, list, *renderer->gpu().heap);
    }
    // Harmful effects pulse with the bar's blink over their icons.
    ModernCanvas overlay(toolkit, list, 0, 0, -1, -1, uiWidth, uiHeight, kPartyCardCanvasId);
    for (const PartyRowView& row : view.rows)
        for (const PartyEffectIconView& icon : row.effects)
            if (icon.harmful)
                overlay.fillRect(static_cast<float>(icon.x), static_cast<float>(icon.y), 16, 16,
                                 UiColour{1, 1, 1, blink});
}

bool DrawPartyWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                     const PartyWindowView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    DrawPartyRows(toolkit, renderer, list, view, uiWidth, uiHeight);
    return true;
}

bool DrawResurrectDialog(ModernToolkit& toolkit, platform::gpu::CommandList& list, const ResurrectionDialogView& view,
                         std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kResurrectDialogCanvasId);
    canvas.drawWindowFrame(256, 159, 180);
    FillDialogCircle(canvas, 128, 30, 3, partyp::Accent, partyp::Clear);
    // Areas of buttons that took their label from a text; the last loop leaves out texts over them
    // so that no label is drawn twice.
    std::vector<DialogRect> skip;
    std::uint32_t widget = kResurrectFirstButtonWidget;
    for (const ResurrectionButtonView& button : view.buttons)
    {
        const ResurrectButtonLook look = ResurrectButtonLookOf(button.artId);
        std::u16string label(look.label);
        if (button.artId == 3 || button.artId == 4)
        {
            const DialogRect area{button.x, button.y, look.width, 25};
            // A text belongs to the button if its left edge is within the width and its top, or
            // its bottom taken as y + 12, is within the 25-pixel height. With a button at y 100, a
            // text at y 95 ends at 107 and counts. The first match wins; without one the label
            // stays empty.
            for (const DialogTextItem& item : view.texts)
                if (!item.text.empty() && item.x >= area.x && item.x < area.x + area.w &&
                    ((item.y >= area.y && item.y < area.y + 25) || (item.y + 12 >= area.y && item.y + 12 < area.y + 25)))
                {
                    label = item.text;
                    skip.push_back(area);
                    break;
                }
        }
        // The text matching above compares interface coordinates on both sides; only this
        // rectangle is moved into the dialog's own.
        const UiRect rect{button.x - view.x, button.y - view.y, look.width, 25};
        canvas.drawButton(rect, label, widget == kResurrectFirstButtonWidget ? 1 : 0, button.state != 3, false, -1,
                          button.state == 2, widget);
        // Ids rise by one per button whatever its look or state, so a widget's id depends on the
        // button's position in the list.
        ++widget;
    }
    for (const DialogTextItem& item : view.texts)
    {
        // Wider than the label test: any text touching the button's height is dropped, including
        // further ones that did not become the label.
        const bool skipped = std::any_of(skip.begin(), skip.end(),
                                         [&](const DialogRect& r)
                                         { return item.x >= r.x && item.x < r.x + r.w && item.y + 12 >= r.y && item.y < r.y + r.h; });
        if (item.text.empty() || skipped)
            continue;
        canvas.drawText(10, item.text, static_cast<float>(item.x - view.x), static_cast<float>(item.y - view.y),
                        ModernTextColour(item.colour));
    }
    return true;
}

bool DrawWarningDialog(ModernToolkit& toolkit, platform::gpu::CommandList& list, const WarningWindowView& view,
                       std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kWarningDialogCanvasId);
    canvas.drawWindowFrame(244, 131, 140);
    const UiColour amber = Rgb(255, 195, 90);
    FillDialogCircle(canvas, 80, 16, 2.5f, amber, partyp::Clear);
    canvas.drawText(2, u"Warning!", 122, 12, amber, 'c');
    canvas.fillRect(10, 30, 224, 1, partyp::Rule);
    // Text positions are in interface coordinates and are moved to the window's corner here; empty
    // items are passed over.
    for (const DialogTextItem& item : view.texts)
    {
        if (!item.text.empty())
            canvas.drawText(10, item.text, static_cast<float>(item.x - view.x), static_cast<float>(item.y - view.y),
                            ModernTextColour(item.colour));
    }
    return true;
}

} // namespace native
