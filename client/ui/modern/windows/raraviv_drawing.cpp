/*
 * Draws two reward windows from read-only view structs: a tabbed hub whose pages are rows, columns
 * or a wheel, and a small countdown panel that can list more rewards above itself. The hub is
 * painted in three passes: a canvas for frames, buttons and text, then the item icons through the
 * scene renderer, then a second canvas for whatever must lie over the icons. The passes compute
 * places with the same rectangle helpers and the same fade functions, so frame, icon and veil stay
 * aligned while they slide. The toolkit's interface opacity is shared state: the hub saves it on
 * entry, its helpers change it for a while, and it is put back before returning.
 */
#include "client/ui/modern/windows/reward_windows_drawing.h"

#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/ui_quad.h"
#include "client/ui/window_layout_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace native
{
namespace
{

namespace hp = palette;

// Maps progress 0..1 to 1 - (1 - x)^4, fast at first and slow at the end: 0.5 gives 0.9375. Its
// callers handle ages outside the animation first, so x stays within 0..1.
float EaseOutQuart(float x)
{
    const float r = 1.0f - x;
    return 1.0f - r * r * r * r;
}

// The decimal text holds only digits and a minus sign, so widening it one char at a time gives
// correct UTF-16.
std::u16string HubNumber(std::int64_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

struct HubRect
{
    float x, y, w, h;
};

// The rectangles the hub's hit test uses, by layout (row j, icon or button k).
HubRect RaraVivRowRect(std::uint8_t layout, std::int32_t j)
{
    const SlotPitch pitch = RaraVivSlotPitch(layout);
    // Layout 4 lays its entries out as columns: j = 2 starts at x = 368, and each 72-pixel column
    // leaves a gap of 8 before the next.
    if (layout == 4)
        return {208.0f + 80.0f * j, 116, 72, 220};
    return {208, 108.0f + static_cast<float>(pitch.pitch * j), 556, static_cast<float>(pitch.slotSize)};
}

// How many item cells of a row a layout uses. It bounds the loops over row.items in the frame,
// icon and veil passes alike, so a change here affects all three.
std::int32_t RaraVivIconCount(std::uint8_t layout)
{
    return layout == 0 || layout == 4 || layout == 5 ? 1 : layout == 2 ? 2 : 0;
}

// Layout 5 counts no row buttons because its one button, the spin, belongs to the wheel page and
// is drawn separately.
std::int32_t RaraVivButtonCount(std::uint8_t layout)
{
    return layout == 0 || layout == 1 || layout == 4 ? 1 : layout == 2 ? 2 : 0;
}

// The 32-pixel icon area relative to the window; the frame drawn around it reaches 3 pixels
// further on each side. The row count matters to layout 5 alone, and a layout without icons gets
// an empty rectangle.
UiRect RaraVivIconRect(std::uint8_t layout, std::int32_t j, std::int32_t k, std::int32_t rows)
{
    switch (layout)
    {
    case 0:
        return {220, 120 + 62 * j, 32, 32};
    case 2:
        return {k == 0 ? 500 : 632, 138 + 92 * j, 32, 32};
    case 4:
        return {228 + 80 * j, 186, 32, 32};
    case 5:
    {
        // The angle below divides by the row count, so an empty wheel has to leave here.
        if (rows <= 0)
            return {};
        // Slots run clockwise from the top, since y grows downwards and the quarter turn is
        // subtracted. With 8 rows, j = 0 lands at (378, 124) and j = 2 at (528, 274). The icon
        // centres thus lie 150 pixels from (394, 290).
        const double a = 2.0 * std::numbers::pi * j / rows - std::numbers::pi / 2.0;
        return {378 + static_cast<std::int32_t>(std::lround(150.0 * std::cos(a))),
                274 + static_cast<std::int32_t>(std::lround(150.0 * std::sin(a))), 32, 32};
    }
    default:
        return {};
    }
}

UiRect RaraVivButtonRect(std::uint8_t layout, std::int32_t j, std::int32_t k)
{
    switch (layout)
    {
    case 0:
        return {652, 122 + 62 * j, 100, 28};
    case 1:
        return {664, 117 + 52 * j, 88, 28};
    case 2:
        // Each button starts 40 pixels right of its icon: 500 to 540 and 632 to 672.
        return {k == 0 ? 540 : 672, 140 + 92 * j, 72, 28};
    case 4:
        return {214 + 80 * j, 298, 60, 26};
    default:
        return {};
    }
}

// A pressed control is identified by all three values together. Controls without an index or a
// sub-index pass -1 for it, so the view has to carry the same -1 for them to look pressed.
bool Pressed(const RaraVivView& v, std::uint8_t kind, std::int32_t a, std::int32_t b)
{
    return v.pressedKind == kind && v.pressedIndex == a && v.pressedSub == b;
}

// Kind, a and b only decide the pressed look; widget is the separate number handed to the canvas.
// A button that is not present draws nothing, so callers need not test for it.
void DrawRaraVivButton(ModernCanvas& canvas, const RaraVivView& v, const UiRect& rect,
                       const RaraVivButtonView& button, std::uint8_t kind, std::int32_t a, std::int32_t b,
                       std::uint32_t widget)
{
    if (!button.present)
        return;
    canvas.drawButton(rect, button.caption, button.primary ? 1 : 0, button.enabled, false, -1,
                      Pressed(v, kind, a, b), widget);
}

// A cut box that only glows: the gold halo of a claimable reward and the flash of a won slot.
void GlowBox(ModernCanvas& canvas, float x, float y, const UiColour& colour, float alpha)
{
    UiQuad glow;
    glow.x = x;
    glow.y = y;
    // A 32-pixel icon plus its 3-pixel border on both sides, so the halo follows the cell frame
    // exactly.
    glow.width = 38;
    glow.height = 38;
    glow.cuts = {3, 0, 3, 0};
    glow.glowColor = WithAlphaOf(colour, alpha);
    glow.glowRadius = 8;
    canvas.addQuad(glow);
}

// Takes the top-left corner of the bounding square, not the centre. The quad is returned rather
// than added, which lets the caller give it a glow first.
UiQuad HubEllipse(float x, float y, float size, const UiColour& top, const UiColour& bottom,
                  const UiColour& stroke)
{
    UiQuad quad;
    quad.x = x;
    quad.y = y;
    quad.width = size;
    quad.height = size;
    quad.kind = UiQuadKind::Ellipse;
    quad.fillTop = top;
    quad.fillBottom = bottom;
    quad.strokeColor = stroke;
    quad.strokeWidth = 1;
    return quad;
}

// Each row, column or slot fades in at its own reveal opacity and slides down by its offset
// (unrounded); the pointer is still tested against where it settles.
class RowReveal
{
  public:
    // The opacity passed in must be the one in force outside the row: the row's value is computed
    // from it, not from the toolkit's current value, and the destructor puts back exactly this
    // number.
    RowReveal(ModernCanvas& canvas, float opacity, std::uint32_t pageAge, std::int32_t j)
        : canvas_(canvas), opacity_(opacity)
    {
        const auto [ra, ro] = RaraVivRowReveal(pageAge, j);
        offset_ = ro;
        canvas_.toolkit().setInterfaceOpacity(opacity * ra);
        canvas_.shiftOrigin(0, ro);
    }
    // Undoes the shift and the opacity at the end of the scope, so one row's reveal does not carry
    // over into the next.
    ~RowReveal()
    {
        canvas_.shiftOrigin(0, -offset_);
        canvas_.toolkit().setInterfaceOpacity(opacity_);
    }
    // A copy would undo the same shift a second time.
    RowReveal(const RowReveal&) = delete;
    RowReveal& operator=(const RowReveal&) = delete;

  private:
    ModernCanvas& canvas_;
    float opacity_;
    float offset_ = 0;
};

// The slot rectangle is the icon's, so the frame grows from it by 3 pixels. The glow goes down
// first, leaving the frame on top of it.
void DrawRouletteSlot(ModernCanvas& canvas, const UiRect& slot, bool selected, float highlight,
                      const UiColour& glow)
{
    const float x = static_cast<float>(slot.x), y = static_cast<float>(slot.y);
    if (highlight > 0.01f)
        GlowBox(canvas, x - 3, y - 3, glow, highlight);
    if (selected)
        canvas.fillGradientRect(x - 3, y - 3, 38, 38, hp::Garnet, ArgbColour(0xFF3A0A14), hp::Ember,
                                {3, 0, 3, 0});
    else
        canvas.fillGradientRect(x - 3, y - 3, 38, 38, hp::Abyss, hp::Abyss, hp::RoseLine, {3, 0, 3, 0});
}

// Paints each row's background, empty icon frames, buttons and then the text its layout calls for.
// The icons themselves come later, in the caller's second pass. The opacity argument is the
// window's current one, as needed by the row reveal.
void DrawHubRows(ModernCanvas& canvas, const RaraVivView& v, float opacity)
{
    const std::uint8_t layout = v.layout;
    const float pulse = RaraVivPulse(v.openAge);
    for (std::size_t jj = 0; jj < v.rows.size(); ++jj)
    {
        const std::int32_t j = static_cast<std::int32_t>(jj);
        const RaraVivRowView& row = v.rows[jj];
        const HubRect r = RaraVivRowRect(layout, j);
        // Has to live for the whole iteration: everything drawn after it in this row takes its
        // fade and offset.
        const RowReveal reveal(canvas, opacity, v.pageAge, j);
        const float my = r.y + r.h / 2;
        const bool over =
            canvas.isMouseOver({static_cast<std::int32_t>(r.x), static_cast<std::int32_t>(r.y),
                                static_cast<std::int32_t>(r.w), static_cast<std::int32_t>(r.h)});
        const float hv = canvas.hoverAmount(256 + static_cast<std::uint32_t>(j), over);
        canvas.fillGradientRect(
            r.x, r.y, r.w, r.h,
            WithAlphaOf(MixColour(hp::Ink, hp::InkRaised, 0.7f * hv), 0.85f + 0.105f * hv),
            WithAlphaOf(hp::InkDark, 0.85f),
            row.highlight ? hp::Ember : WithAlphaOf(hp::Rose, 0.13f + 0.15f * hv), {6, 0, 6, 0});
        for (std::int32_t k = 0; k < RaraVivIconCount(layout); ++k)
        {
            if (!row.items[k].present)
                continue;
            const UiRect icon = RaraVivIconRect(layout, j, k, static_cast<std::int32_t>(v.rows.size()));
            // A claimable reward's halo swings between 0.2 and 0.65 and never goes out; other
            // cells get 0 and skip the glow.
            const float g = row.items[k].claimable ? 0.2f + 0.45f * pulse : 0.0f;
            const float ix = static_cast<float>(icon.x - 3), iy = static_cast<float>(icon.y - 3);
            if (g > 0.01f)
                GlowBox(canvas, ix, iy, hp::Gold, g);
            canvas.fillGradientRect(ix, iy, 38, 38, hp::Abyss, hp::Abyss, hp::RoseLine, {3, 0, 3, 0});
        }
        // Two numbers are reserved per row, so row 3's second button is 519. Row hovers count from
        // 256 and the window's fixed buttons stay below 66, which keeps the ranges apart for up to
        // 256 rows.
        for (std::int32_t k = 0; k < RaraVivButtonCount(layout); ++k)
            DrawRaraVivButton(canvas, v, RaraVivButtonRect(layout, j, k), row.buttons[k], 4, j, k,
                              512 + 2 * static_cast<std::uint32_t>(j) + k);
        switch (layout)
        {
        case 0:
        {
            // The text starts at x = 264 and is 370 wide, ending at 634, 18 pixels before the
            // button at 652.
            const float x1 = r.x + 56, w1 = r.w - 186;
            canvas.drawText(5, canvas.elideText(5, row.label, w1), x1, r.y + 10, hp::Ivory);
            canvas.drawText(4, canvas.elideText(4, row.second, w1), x1, r.y + 30, hp::Bone);
            // Negative progress means the row has no bar; a value of 1 or more switches it to the
            // finished colours.
            if (row.progress >= 0)
                canvas.drawProgressBar(x1, r.y + 44, w1, 5, row.progress,
                                       row.progress >= 1 ? hp::Gold : hp::Ember,
                                       row.progress >= 1 ? hp::Bronze : hp::Garnet);
            break;
        }
        case 1:
            canvas.fillDiamond(r.x + 20, my, 4, MixColour(hp::InkRaised, hp::Ember, hv), hp::RoseLine);
            canvas.drawText(5, canvas.elideText(5, row.label, r.w - 260), r.x + 36, my - 6, hp::Ivory);
            // Right-aligned to x = 650, 14 pixels before the button, so a longer value grows
            // towards the label.
            if (!row.value.empty())
                canvas.drawText(4, row.value, static_cast<float>(RaraVivButtonRect(1, j, 0).x - 14), my - 4,
                                hp::Gold, 'r');
            break;
        case 2:
            canvas.drawText(5, canvas.elideText(5, row.label, 270), r.x + 14, r.y + 12, hp::Ivory);
            canvas.drawText(4, canvas.elideText(4, row.value, 270), r.x + 14, r.y + 34,
                            row.progress >= 1 ? hp::Jade : hp::Bone);
            if (row.progress >= 0)
                canvas.drawProgressBar(r.x + 14, r.y + 56, 270, 6, row.progress,
                                       row.progress >= 1 ? hp::Jade : hp::Ember,
                                       row.progress >= 1 ? WithAlphaOf(hp::Jade, 0.6f) : hp::Garnet);
            // The captions take their x from the icon cells below them. Layout 2 ignores the row
            // count, hence the 0.
            canvas.drawText(4, u"Free", static_cast<float>(RaraVivIconRect(2, j, 0, 0).x), r.y + 12, hp::Ash);
            canvas.drawText(4, u"Premium", static_cast<float>(RaraVivIconRect(2, j, 1, 0).x), r.y + 12,
                            hp::Gold);
            break;
        case 3:
        {
            // The highlight wins over the top-three gold, and gold is for the first three rows of
            // the first page only: row 0 of the next page is plain.
            const UiColour c = row.highlight ? hp::Ember : (j < 3 && v.listPage == 0) ? hp::Gold : hp::Bone;
            canvas.drawText(7, row.second, r.x + 30, my - 6, c, 'c');
            canvas.drawText(5, canvas.elideText(5, row.label, r.w - 200), r.x + 60, my - 6,
                            row.highlight ? hp::Ivory : hp::Bone);
            canvas.drawText(7, row.value, r.x + r.w - 16, my - 6, hp::Gold, 'r');
            break;
        }
        case 4:
        {
            // The column's middle is also the icon's: for column 0, 208 + 36 and 228 + 16 both
            // give 244.
            const float cx = r.x + r.w / 2;
            canvas.drawText(4, row.label, cx, r.y + 16, row.highlight ? hp::Gold : hp::Ash, 'c');
            canvas.drawText(4, canvas.elideText(4, row.second, r.w - 8), cx, r.y + 122, hp::Bone, 'c');
            canvas.drawText(4, row.value, cx, r.y + 146, row.highlight ? hp::Jade : hp::Ash, 'c');
            break;
        }
        default:
            break;
        }
    }
}

// Disc, hub and slot ring share the centre (394, 290), so moving one means moving the others and
// the slot formula with them.
void DrawHubWheel(ModernCanvas& canvas, const RaraVivView& v, float opacity)
{
    const std::int32_t n = static_cast<std::int32_t>(v.rows.size());
    UiQuad disc = HubEllipse(214, 110, 360, WithAlphaOf(hp::InkDeep, 0.45f),
                             WithAlphaOf(ArgbColour(0xFF3A0A14), 0.3f), hp::RoseLine);
    canvas.addQuad(disc);
    UiQuad hub = HubEllipse(330, 226, 128, hp::InkRaised, hp::InkDeep, WithAlphaOf(hp::Rose, 0.3f));
    hub.glowColor = WithAlphaOf(hp::Crimson, 0.25f);
    hub.glowRadius = 10;
    canvas.addQuad(hub);
    const float flash = RouletteFlash(v.wonAge);
    for (std::int32_t j = 0; j < n; ++j)
    {
        const RowReveal reveal(canvas, opacity, v.pageAge, j);
        const bool selected = j == v.highlightedSlot;
        // The selected slot keeps a steady glow of 0.45, which the win flash lifts to 1 at its
        // peaks. The others get 0, hence no glow.
        DrawRouletteSlot(canvas, RaraVivIconRect(5, j, 0, n), selected,
                         selected ? 0.45f + 0.55f * flash : 0.0f, hp::Ember);
    }
    // The highlighted index may lie outside the rows, for instance when negative; the range test
    // keeps it from indexing them and shows the general title instead.
    const std::u16string centre =
        v.highlightedSlot >= 0 && v.highlightedSlot < n ? v.rows[v.highlightedSlot].label : u"Lucky Roulette";
    canvas.drawText(4, canvas.elideText(4, centre, 112), 394, 286, hp::Gold, 'c');
    canvas.fillGradientRect(584, 120, 180, 310, WithAlphaOf(hp::InkDark, 0.75f),
                            WithAlphaOf(hp::InkDeep, 0.65f), hp::RoseFaint, {4, 0, 4, 0});
    canvas.drawText(4, u"Next spin", 598, 136, hp::Ash);
    canvas.drawText(6, v.spinCost, 598, 154, hp::Gold);
    const std::vector<std::u16string> lines =
        canvas.wrapText(4, u"The prize goes straight to your inventory.", 152);
    for (std::size_t k = 0; k < lines.size(); ++k)
        canvas.drawText(4, lines[k], 598, 200 + 16.0f * static_cast<float>(k), hp::Bone);
    DrawRaraVivButton(canvas, v, {592, 380, 164, 36}, v.spin, 8, -1, -1, 49);
}

// Builds just enough of an inventory item for the icon drawing; the fields not set here keep their
// defaults.
InventoryItem HubIconItem(const RewardItemView& item)
{
    InventoryItem out;
    out.type = item.type;
    out.typeId = item.id;
    out.count = 1;
    out.occupied = true;
    return out;
}

} // namespace

// Returns the opacity and the distance still to slide. With delay 0, duration 200 and distance 8,
// age 100 gives 0.9375 and 0.5.
std::pair<float, float> RaraVivOpenFade(std::uint32_t age, std::uint32_t delay, std::uint32_t duration, float distance)
{
    // A zero duration counts as finished at once, even before the delay, which also keeps it out
    // of the division below.
    if (duration == 0 || age >= delay + duration)
        return {1.0f, 0.0f};
    if (age <= delay)
        return {0.0f, distance};
    const float alpha = EaseOutQuart(static_cast<float>(age - delay) / static_cast<float>(duration));
    return {alpha, (1.0f - alpha) * distance};
}

std::pair<float, float> RaraVivRowReveal(std::uint32_t pageAge, std::int32_t row)
{
    // Each row starts 30 later than the one before, up to row 4; later rows start together with it
    // at 120, so the whole page has settled by age 300. Negative rows count as row 0. Row 2 at age
    // 150 is halfway: opacity 0.9375, offset 0.375.
    const std::uint32_t d = 30u * static_cast<std::uint32_t>(std::min(std::max(row, 0), 4));
    if (pageAge >= d + 180)
        return {1.0f, 0.0f};
    if (pageAge <= d)
        return {0.0f, 6.0f};
    const float alpha = EaseOutQuart(static_cast<float>(pageAge - d) / 180.0f);
    return {alpha, 6.0f * (1.0f - alpha)};
}

// Fades in over 150, holds, then fades out in a straight line over 300: age 6300 gives 0.5.
float RaraVivToastAlpha(std::uint32_t toastAge)
{
    if (toastAge < 150)
        return EaseOutQuart(static_cast<float>(toastAge) / 150.0f);
    // Ends one short of 6150, so the unsigned subtraction in the next branch cannot wrap.
    if (toastAge <= 6149)
        return 1.0f;
    if (toastAge <= 6449)
        return 1.0f - static_cast<float>(toastAge - 6150) / 300.0f;
    return 0.0f;
}

float RaraVivPulse(std::uint32_t openAge)
{
    // A raised cosine: 0 at age 0, 1 at 800, 0 again at 1600. Taking the remainder first keeps the
    // float exact however long the window stays open.
    return 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(openAge % 1600) / 1600.0f);
}

// Three full pulses in 900, with peaks at 150, 450 and 750. It starts and ends at 0, so the glow
// does not jump when the flash stops.
float RouletteFlash(std::uint32_t resultAge)
{
    if (resultAge >= 900)
        return 0.0f;
    return 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * 3.0f * static_cast<float>(resultAge) / 900.0f);
}

// Returns false, with nothing drawn and no state changed, when the window is closed or the modern
// toolkit or its pipeline is not there.
bool DrawRaraViv(SceneRenderer& renderer, platform::gpu::CommandList& list, const RaraVivView& v,
                 std::uint32_t viewWidth, std::uint32_t viewHeight)
{
    ModernToolkit* toolkit = dynamic_cast<ModernToolkit*>(renderer.gpu().modernInterface);
    if (!v.open || toolkit == nullptr || toolkit->pipeline() == nullptr)
        return false;
    const float o0 = toolkit->interfaceOpacity();
    const auto [a, s] = RaraVivOpenFade(v.openAge, 0, 200, 8);
    // The rounded slide becomes part of the window's origin. Both canvases and the icons use this
    // same value, so they move by the same whole pixels during the opening.
    const std::int32_t oy = v.y + static_cast<std::int32_t>(std::lround(s));
    toolkit->setInterfaceOpacity(o0 * a);
    {
        // From here on coordinates are relative to the window's corner. The block closes this
        // canvas before any icon is drawn.
        ModernCanvas canvas(*toolkit, list, v.x, oy, v.cursorX, v.cursorY, viewWidth, viewHeight, kRaraVivCanvasId);
        canvas.drawWindowFrame(780, 540, 560);
        canvas.fillRect(1, 43, 778, 1, hp::RoseFaint);
        const std::int32_t titleWidth = canvas.drawText(2, u"RaraViv", 22, 17, hp::Ivory);
        canvas.drawText(4, u"// Quillmere", 32.0f + static_cast<float>(titleWidth), 18, hp::Ash);
        canvas.drawButton({746, 11, 22, 22}, u"", 7, true, false, -1, Pressed(v, 1, -1, -1), 1);
        canvas.fillGradientRect(12, 52, 184, 432, WithAlphaOf(hp::InkDeep, 0.55f),
                                WithAlphaOf(ArgbColour(0xFF3A0A14), 0.3f), hp::RoseFaint, {6, 0, 6, 0});
        // The tab count is fixed at seven; they take the widget numbers 16 to 22.
        for (std::int32_t i = 0; i < 7; ++i)
            canvas.drawButton({16, 56 + 46 * i, 176, 42}, v.tabs[i].name, 3, v.tabs[i].enabled, i == v.pageIndex,
                              v.tabs[i].badge, Pressed(v, 3, i, -1), 16 + static_cast<std::uint32_t>(i));
        canvas.drawStatusDot(30, 462, v.available ? hp::Jade : hp::Smoke, !v.available);
        canvas.drawText(4, v.available ? u"Server connected" : u"Server offline", 42, 458,
                        v.available ? hp::Bone : hp::Ash);
        canvas.drawText(1, canvas.elideText(1, v.title, 300), 224, 64, hp::Ivory);
        canvas.drawText(4, canvas.elideText(4, v.subtitle, 300), 224, 86, hp::Ash);
        // The right edge for the summary text. A premium button moves it to 596, 16 pixels left of
        // that button; a chip moves it by its own width plus 16.
        float r = 764;
        if (v.premium.present)
        {
            DrawRaraVivButton(canvas, v, {612, 63, 152, 30}, v.premium, 9, -1, -1, 48);
            r = 596;
        }
        else if (v.premiumOwned)
            r -= canvas.drawTagChip(u"PREMIUM", r, 70, hp::Gold) + 16;
        if (!v.summaryLabel.empty())
        {
            canvas.drawText(4, v.summaryLabel, r, 64, hp::Ash, 'r');
            canvas.drawText(6, v.summaryValue, r, 78, hp::Gold, 'r');
        }
        canvas.fillRect(208, 100, 556, 1, hp::RoseFaint);
        // A body message replaces the rows or the wheel entirely. The icon pass tests the same
        // condition, so no icons appear over the message.
        if (!v.body.empty())
            canvas.drawText(5, v.body, 486, 280, hp::Ash, 'c');
        else if (v.layout == 5)
            DrawHubWheel(canvas, v, o0 * a);
        else
            DrawHubRows(canvas, v, o0 * a);
        canvas.fillRect(1, 492, 778, 1, hp::RoseFaint);
        if (v.pagerShown)
        {
            // The page index counts from 0 and the label from 1: with 5 pages, index 4 reads "5 /
            // 5" and disables the forward button.
            canvas.drawButton({636, 502, 28, 24}, u"<", 0, v.listPage > 0, false, -1, Pressed(v, 6, -1, -1), 64);
            canvas.drawButton({736, 502, 28, 24}, u">", 0, v.listPage + 1 < v.pageCount, false, -1,
                              Pressed(v, 7, -1, -1), 65);
            canvas.drawText(4, HubNumber(v.listPage + 1) + u" / " + HubNumber(v.pageCount), 700, 510, hp::Bone, 'c');
        }
        const float t = RaraVivToastAlpha(v.statusAge);
        if (!v.status.empty() && t > 0)
        {
            // The toast's fade multiplies the window's opacity for this one text and is taken off
            // again straight after.
            toolkit->setInterfaceOpacity(o0 * a * t);
            canvas.drawText(4, canvas.elideText(4, v.status, 560), 24, 510, v.statusSuccess ? hp::Jade : hp::Amber);
            toolkit->setInterfaceOpacity(o0 * a);
        }
    }
    // The icons do not go through the canvas, so the row's fade and slide are worked out again
    // here and applied by hand.
    if (v.body.empty())
    {
        SceneDeviceResources& gpu = renderer.gpu();
        if (gpu.heap)
            BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
        const std::int32_t n = static_cast<std::int32_t>(v.rows.size());
        for (std::int32_t j = 0; j < n; ++j)
        {
            const auto [ra, ro] = RaraVivRowReveal(v.pageAge, j);
            for (std::int32_t k = 0; k < RaraVivIconCount(v.layout); ++k)
            {
                const RaraVivItemSlotView& slot = v.rows[j].items[k];
                if (!slot.present)
                    continue;
                const UiRect icon = RaraVivIconRect(v.layout, j, k, n);
                // The clamp keeps the rounded alpha within one byte before it is shifted to the
                // top of the tint. A dimmed icon at half reveal gives 64, hence 0x40FFFFFF.
                const float alpha = (slot.dimmed ? 128.0f : 255.0f) * std::clamp(ra * a, 0.0f, 1.0f);
                const std::uint32_t tint = static_cast<std::uint32_t>(std::lround(alpha)) << 24 | 0xFFFFFF;
                DrawItemIcon(renderer, list, HubIconItem(slot.item), v.x + icon.x,
                             oy + icon.y + static_cast<std::int32_t>(std::lround(ro)), 32, tint, viewWidth, viewHeight,
                             false);
            }
        }
        if (gpu.heap)
            BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
        // A second canvas with the same origin, opened after the icons so that the claimed marks
        // and the tooltip cover them.
        ModernCanvas veil(*toolkit, list, v.x, oy, v.cursorX, v.cursorY, viewWidth, viewHeight,
                          kRaraVivCanvasId);
        for (std::int32_t j = 0; j < n; ++j)
        {
            // Gives the veil the same reveal as its row, so it fades and slides in along with the
            // icon beneath.
            const RowReveal reveal(veil, o0 * a, v.pageAge, j);
            for (std::int32_t k = 0; k < RaraVivIconCount(v.layout); ++k)
                if (v.rows[j].items[k].present && v.rows[j].items[k].claimed)
                {
                    const UiRect icon = RaraVivIconRect(v.layout, j, k, n);
                    veil.fillRect(static_cast<float>(icon.x), static_cast<float>(icon.y), 32, 32,
                                  WithAlphaOf(hp::InkDeep, 0.55f));
                    veil.fillDiamond(static_cast<float>(icon.x + 26), static_cast<float>(icon.y + 6), 4.5f,
                                     hp::Jade, hp::InkDeep);
                }
        }
        if (v.tooltipItem.type != 0 && !v.tooltipName.empty())
        {
            const float w = static_cast<float>(veil.measureText(4, v.tooltipName)) + 16;
            // The cursor is in viewport pixels and the canvas is relative to the window, so the
            // origin is subtracted; oy is used rather than v.y because the canvas starts there.
            const float tx = static_cast<float>(v.cursorX - v.x + 14), ty = static_cast<float>(v.cursorY - oy + 14);
            veil.fillGradientRect(tx, ty, w, 22, hp::InkRaised, hp::InkDeep, hp::RoseLine, {3, 0, 3, 0});
            veil.drawText(4, v.tooltipName, tx + 8, ty + 4, hp::Ivory);
        }
    }
    // Hands the shared opacity back as it was on entry.
    toolkit->setInterfaceOpacity(o0);
    SceneDeviceResources& gpu = renderer.gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
    return true;
}

// Draws the panel and its optional list first, then the current item's icon on top. Returns false
// when nothing was drawn.
bool DrawRotationGiveWindow(SceneRenderer& renderer, platform::gpu::CommandList& list, const RotationGiveView& v,
                            std::uint32_t viewWidth, std::uint32_t viewHeight)
{
    ModernToolkit* toolkit = dynamic_cast<ModernToolkit*>(renderer.gpu().modernInterface);
    if (!v.shown || toolkit == nullptr || toolkit->pipeline() == nullptr)
        return false;
    {
        // The cursor is passed as (-1, -1) instead of the real pointer, as nothing in this window
        // reacts to hovering.
        ModernCanvas canvas(*toolkit, list, v.x, v.y, -1, -1, viewWidth, viewHeight, kRotationGiveCanvasId);
        const UiColour edge = v.blink ? hp::Gold : hp::RoseLine;
        canvas.fillGradientRect(0, 0, 236, 56, WithAlphaOf(hp::Ink, 0.92f), WithAlphaOf(hp::InkDeep, 0.92f), edge,
                                {6, 0, 6, 0});
        canvas.fillGradientRect(8, 10, 38, 38, hp::Abyss, hp::Abyss, hp::RoseLine, {3, 0, 3, 0});
        canvas.drawText(4, canvas.elideText(4, v.currentName.empty() ? u"Reward" : v.currentName, 170), 54, 8,
                        v.ready ? hp::Gold : hp::Ivory);
        // The fill is a width in pixels out of the bar's 165, turned into a fraction: 33 gives
        // 0.2.
        canvas.drawProgressBar(54, 28, 165, 5, static_cast<float>(v.fill) / 165.0f, v.ready ? hp::Gold : hp::Ember,
                               v.ready ? hp::Bronze : hp::Garnet);
        std::u16string left;
        if (v.ready)
            left = u"Ready: click to claim";
        else
        {
            // Rounds up, so the countdown reads 0:01 until the last millisecond has gone; 61001 ms
            // becomes 62 seconds, shown as 1:02.
            const std::uint32_t seconds = (v.remainingMs + 999) / 1000;
            const std::string text = std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                                     std::to_string(seconds % 60);
            left = std::u16string(text.begin(), text.end());
        }
        canvas.drawText(4, left, 54, 38, hp::Ash);
        canvas.drawGlyph(v.expanded ? 3 : 2, 214, 43, 10, hp::Bone, hp::InkRaised);
        if (v.expanded)
            for (std::size_t i = 0; i < v.rows.size(); ++i)
            {
                const RotationGiveRowView& row = v.rows[i];
                // The list stands above the panel, hence the negative y. With three rows the first
                // is at -60 and the last at -20, each 19 high with a 1-pixel gap.
                const float y = -20.0f * static_cast<float>(v.rows.size() - i);
                canvas.fillRect(0, y, 236, 19, WithAlphaOf(hp::InkDeep, 0.85f));
                canvas.drawText(4, canvas.elideText(4, row.name.empty() ? u"-" : row.name, 150), 8, y + 3,
                                row.state == 2 ? hp::Gold : row.state == 1 ? hp::Smoke : hp::Bone);
                canvas.drawText(4, row.duration, 228, y + 3, hp::Ash, 'r');
            }
    }
    InventoryItem item;
    item.type = v.itemType;
    item.typeId = v.itemTypeId;
    item.count = 1;
    item.occupied = true;
    // The icon sits 3 pixels inside the frame drawn at (8, 10), which is why these offsets must
    // follow that frame.
    DrawItemIcon(renderer, list, item, v.x + 11, v.y + 13, 32, 0xFFFFFFFF, viewWidth, viewHeight, false);
    SceneDeviceResources& gpu = renderer.gpu();
    // Leaves the command list with the scene's descriptors bound for whatever is drawn next,
    // provided there is a heap.
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
    return true;
}

} // namespace native
