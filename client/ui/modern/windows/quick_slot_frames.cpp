/*
 * Draws the quick-slot bars, the potion cells and the revolver, with their icons, cooldowns,
 * countdown texts and key hints. DrawQuickSlotHud sets the order: each group's frame through a
 * canvas, then its icons through the scene renderer, then the texts and hints of all groups, and
 * last the dragged cell. The rect functions give places relative to their group's corner, and
 * frames, icons, texts and hints build on them so that they line up. The List functions only
 * gather what is to be drawn, in window coordinates, and draw nothing themselves.
 */
#include "client/ui/modern/windows/quick_slot_frames.h"

#include "client/features/skills_party/revolver_panel.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/modern/cooldown_sweep.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/modern_widgets.h"

#include <algorithm>
#include <cstdio>

namespace native
{
namespace
{

constexpr std::int32_t kCell = 32;

std::u16string PageText(std::uint8_t page)
{
    // Pages count from 0 and are shown from 1. The largest value, 255, gives "256", which fits the
    // buffer with its terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(page) + 1u);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// One button's place and glyph for a lying and for an upright bar, relative to the bar's corner.
struct GlyphButton
{
    UiRect horizontal;
    UiRect vertical;
    std::uint8_t horizontalGlyph;
    std::uint8_t verticalGlyph;
};

// A cell's icon with its cooldown; a dragged one is see-through and shows no cooldown. The
// revolver's cells hold skills and actions only, its side cells in grey.
struct CellLook
{
    std::array<float, 4> tint{1, 1, 1, 1};
    bool dragged = false;
    bool revolver = false;
};

void DrawCellContents(SceneRenderer& renderer, platform::gpu::CommandList& list,
                      const QuickSlotCellView& cell, std::int32_t x, std::int32_t y, std::uint32_t width,
                      std::uint32_t height, const CellLook& look = {})
{
    // The tint serves skills and actions, which take their colour as floats. Items take a packed
    // colour instead, where 0xB2 is 178 of 255, the same 0.7.
    std::array<float, 4> tint = look.tint;
    if (look.dragged)
        tint[3] *= 0.7f;
    switch (cell.content)
    {
    case QuickSlotContent::Skill:
        DrawSkillIcon(renderer, list, cell.icon, cell.level, x, y, tint, width, height);
        break;
    // Leaving here skips the cooldown sweep as well. Actions and empty cells also return early, so
    // only skills and items reach the sweep at the end.
    case QuickSlotContent::Item:
        if (look.revolver)
            return;
        DrawItemIcon(renderer, list, cell.item, x, y, kCell, look.dragged ? 0xB2FFFFFF : 0xFFFFFFFF, width,
                     height, false);
        break;
    case QuickSlotContent::Action:
        DrawBasicActionIcon(renderer, list, cell.icon, x, y, tint, false, width, height);
        return;
    case QuickSlotContent::Empty:
        return;
    }
    if (!look.dragged)
        DrawCooldownSweep(renderer, list, x, y, cell.cooldownTotal, cell.cooldownRemaining, width, height);
}

// The countdowns over the cells' icons, in white ringed with black so that they read over any
// icon and over the sweep.
void DrawCellTexts(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                   const std::vector<QuickSlotCellText>& texts, std::uint32_t width, std::uint32_t height)
{
    if (texts.empty())
        return;
    ModernCanvas canvas(toolkit, list, 0, 0, -1, -1, width, height, kQuickSlotHintsWindowId);
    for (const QuickSlotCellText& text : texts)
    {
        // The text's place is the cell's upper left corner, so half a cell is added for the
        // centred text: a cell at x 100 has its countdown around 116.
        const float cx = static_cast<float>(text.x) + kCell / 2.0f;
        const float ty = static_cast<float>(text.y) + 11;
        // Four dark copies, each one pixel off to a side, are drawn first; the light one over them
        // leaves just their rim visible.
        static constexpr std::array<std::array<float, 2>, 4> kRing{{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
        for (const std::array<float, 2>& step : kRing)
            canvas.drawText(4, text.text, cx + step[0], ty + step[1], palette::Abyss, 'c');
        canvas.drawText(4, text.text, cx, ty, palette::Ivory, 'c');
    }
}

// A lit cell: an amber frame with an amber glow over it.
void DrawCellFrame(ModernCanvas& canvas, const UiRect& cell, std::uint32_t widgetId, bool lit, const UiColour& colour,
                   bool hoverable)
{
    // Being lit overrides the colour the caller asked for. The glow reaches 3 pixels past the cell
    // on each side, 38 by 38 for a cell of 32, and is drawn second so that it lies over the frame.
    DrawQuickSlotFrame(canvas, cell, 0, 0, widgetId, lit ? palette::Amber : colour, hoverable);
    if (lit)
        canvas.fillRect(static_cast<float>(cell.x - 3), static_cast<float>(cell.y - 3),
                        static_cast<float>(cell.width + 6), static_cast<float>(cell.height + 6),
                        WithAlphaOf(palette::Amber, 0.35f));
}

// Tells whether a shown bar has at least one key label; the labels of hidden bars don't count.
bool AnyBarLabel(const QuickSlotFramesView& view)
{
    for (const QuickBarView& bar : view.bars)
        if (bar.shown)
            for (const std::u16string& label : bar.keyLabels)
                if (!label.empty())
                    return true;
    return false;
}

} // namespace

UiRect QuickBarCellRect(std::size_t cell, bool vertical)
{
    // Cells lie 40 apart, 32 of cell and 8 of gap, after 30 left free for the page number and its
    // buttons. Cell 2 is at 110, 10 in a lying bar and at 13, 110 in an upright one.
    const std::int32_t step = 40 * static_cast<std::int32_t>(cell);
    return vertical ? UiRect{13, 30 + step, kCell, kCell} : UiRect{30 + step, 10, kCell, kCell};
}

UiRect PotionCellRect(std::size_t cell)
{
    return {10 + 40 * static_cast<std::int32_t>(cell), 12, kCell, kCell};
}

bool QuickSlotCellHovered(const UiRect& cell, std::int32_t x, std::int32_t y)
{
    // The area is one pixel larger than the drawn cell to the right and below: a cell at x 30
    // takes the pointer from 30 to 62.
    return x >= cell.x && x < cell.x + 33 && y >= cell.y && y < cell.y + 33;
}

void DrawQuickBarFrame(ModernToolkit& toolkit, platform::gpu::CommandList& list, const QuickBarView& bar,
                       std::size_t barIndex, std::int32_t mouseX, std::int32_t mouseY, std::uint32_t width,
                       std::uint32_t height)
{
    // An index past the third bar uses the third's window id, which keeps the read inside the
    // table.
    ModernCanvas canvas(toolkit, list, bar.x, bar.y, mouseX, mouseY, width, height,
                        kQuickBarWindowIds[barIndex < 3 ? barIndex : 2]);
    if (bar.vertical)
        canvas.drawHudPanel(53, 446, true, 60);
    else
        canvas.drawHudPanel(446, 53, false, 60);
    for (std::size_t i = 0; i < kQuickBarCells; ++i)
        DrawCellFrame(canvas, QuickBarCellRect(i, bar.vertical), static_cast<std::uint32_t>(i), bar.lit[i],
                      palette::RoseLine, true);
    // The first two buttons lie on either side of the page number, the third at the far end beside
    // the lock. The rows' order gives the widget numbers 1 to 3, and the lock below takes 4, so a
    // new row would collide with it.
    static const GlyphButton kButtons[] = {
        {{6, 4, 12, 12}, {4, 6, 12, 12}, 2, 0},
        {{6, 32, 12, 12}, {32, 6, 12, 12}, 3, 1},
        {{426, 27, 16, 16}, {10, 426, 16, 16}, 6, 6},
    };
    std::uint32_t widget = 1;
    for (const GlyphButton& button : kButtons)
        DrawQuickBarGlyphButton(canvas, bar.vertical ? button.vertical : button.horizontal, 0, 0,
                                bar.vertical ? button.verticalGlyph : button.horizontalGlyph, widget++, false);
    if (bar.lockButton)
        DrawQuickBarGlyphButton(canvas, bar.vertical ? UiRect{29, 426, 16, 16} : UiRect{426, 8, 16, 16}, 0, 0,
                                bar.locked ? 9 : 8, 4, bar.locked);
    if (bar.vertical)
        canvas.drawText(7, PageText(bar.page), 25, 11, palette::Ivory, 'c');
    else
        canvas.drawText(7, PageText(bar.page), 13, 23, palette::Ivory, 'c');
}

void DrawPotionCellsFrame(ModernToolkit& toolkit, platform::gpu::CommandList& list, const PotionCellsView& potions,
                          std::int32_t mouseX, std::int32_t mouseY, std::uint32_t width, std::uint32_t height)
{
    ModernCanvas canvas(toolkit, list, potions.x, potions.y, mouseX, mouseY, width, height, kPotionCellsWindowId);
    canvas.drawHudPanel(89, 53, false, 30);
    for (std::size_t i = 0; i < 2; ++i)
        DrawCellFrame(canvas, PotionCellRect(i), static_cast<std::uint32_t>(i), potions.lit[i], palette::RoseLine, true);
}

namespace
{

// The input's panel for the drawn one: the cells and buttons lie where the pointer finds them.
RevolverPanel RevolverPanelOf(const RevolverView& view)
{
    // Filled by position, so the order here has to follow the order of RevolverPanel's fields.
    return {view.x, view.y, view.vertical, view.page, view.expanded, view.current, view.width, view.height};
}

UiRect RevolverUiRect(const RevolverRect& r) { return {r.x, r.y, r.w, r.h}; }

} // namespace

// The rect is relative to the revolver's corner; callers add revolver.x and revolver.y to get the
// place in the window. It already contains the shift to the right that an upright, unfolded
// revolver has.
UiRect RevolverShownRect(const RevolverView& revolver, std::size_t k)
{
    return RevolverUiRect(RevolverShownCellRect(RevolverPanelOf(revolver), k));
}

UiRect RevolverPageRect(const RevolverView& revolver, std::size_t cell)
{
    return RevolverUiRect(RevolverPageCellRect(RevolverPanelOf(revolver), cell));
}

std::uint8_t QuickBarFrameButtonGlyph(std::uint32_t number, bool vertical, bool secondLayout)
{
    // Button 2 changes its glyph with the layout: upright from 0 to 1 when the second layout is
    // on, lying from 3 to 2. Buttons 1, 3 and 4 depend on the direction alone.
    switch (number)
    {
    case 0:
        return 6;
    case 1:
        return vertical ? 5 : 4;
    case 2:
        if (vertical)
            return secondLayout ? 1 : 0;
        return secondLayout ? 2 : 3;
    case 3:
        return vertical ? 2 : 0;
    case 4:
        return vertical ? 3 : 1;
    case 5:
        return 7;
    case 6:
        return 8;
    default:
        return 9;
    }
}

void DrawQuickBarFrameButton(ModernCanvas& canvas, const QuickBarFrameButton& button, std::int32_t originX,
                             std::int32_t originY, const QuickBarFrameState& bar, std::u16string_view label)
{
    // All buttons but number 5 are glyphs; number 5 is the page number, drawn as text that takes
    // the highlight itself.
    if (button.number != 5)
    {
        DrawQuickBarGlyphButton(canvas, button.rect, originX, originY, button.glyph, button.number,
                                button.number == 2 && bar.secondLayout, true);
        return;
    }
    const UiRect& r = button.rect;
    // The button's rect is in window coordinates and the canvas's pointer is relative to its
    // origin, so the origin is taken off first. Both edges count as inside: a width of 16 takes 17
    // pixels.
    const bool hovered = canvas.mouseX() >= r.x - originX && canvas.mouseX() <= r.x - originX + r.width &&
                         canvas.mouseY() >= r.y - originY && canvas.mouseY() <= r.y - originY + r.height;
    // The 256 keeps this hover amount apart from those of the cells, which are numbered from 0 on
    // the same canvas.
    const float h = canvas.hoverAmount(button.number + 256, hovered);
    std::int32_t x = bar.x + 7 + 3;
    std::int32_t y = bar.y + 22 + 2;
    if (bar.vertical)
    {
        // The text's place is taken from the bar and not from the button's rect. 76 is 23 plus the
        // 53 by which the upright revolver moves right when its page is open; less the canvas's
        // origin, both cases end at x 26.
        x = bar.x + (bar.secondLayout ? 76 : 23) + 3;
        y = bar.y + 5 + 2;
    }
    canvas.drawText(7, label, static_cast<float>(x - originX), static_cast<float>(y - originY),
                    MixColour(palette::Ivory, palette::Ember, h), 'c');
}

std::vector<QuickBarFrameButton> ListQuickBarFrameButtons(const RevolverView& revolver)
{
    std::vector<QuickBarFrameButton> buttons;
    const RevolverPanel panel = RevolverPanelOf(revolver);
    // A button that has no rect in the present layout is left out, so the list can be shorter than
    // the number of actions. The rects are moved to window coordinates here, which is what
    // DrawQuickBarFrameButton expects.
    for (std::uint32_t number = 0; number < kRevolverActionCount; ++number)
        if (const std::optional<RevolverRect> rect = RevolverButtonRect(panel, number))
            buttons.push_back({number,
                               {revolver.x + rect->x, revolver.y + rect->y, rect->w, rect->h},
                               QuickBarFrameButtonGlyph(number, revolver.vertical, revolver.expanded)});
    return buttons;
}

void DrawRevolverFrame(ModernToolkit& toolkit, platform::gpu::CommandList& list, const RevolverView& revolver,
                       std::int32_t mouseX, std::int32_t mouseY, std::uint32_t width, std::uint32_t height)
{
    const QuickBarFrameState state{revolver.x, revolver.y, revolver.vertical, revolver.expanded};
    const std::u16string page = PageText(revolver.page);
    const std::vector<QuickBarFrameButton> buttons = ListQuickBarFrameButtons(revolver);
    // Buttons 6 and 7 belong to the page's panel and the others to the revolver's own; each of the
    // two canvases below picks its share from the one list.
    const auto extensionButton = [](const QuickBarFrameButton& button)
    { return button.number == 6 || button.number == 7; };
    // Expanded, the page's cells lie on a panel of their own: under the revolver, or left of it
    // when it stands upright.
    if (revolver.expanded)
    {
        // Limited by the array's size, so a larger count in the view can't read past the cells.
        const std::int32_t count = static_cast<std::int32_t>(std::min(revolver.pageCellCount, revolver.pageCells.size()));
        const std::int32_t ex = revolver.x;
        const std::int32_t ey = revolver.vertical ? revolver.y : revolver.y + 53;
        // 40 for each cell and 36 for the two ends: ten cells make a panel 436 long.
        const auto length = static_cast<float>(count * 40 + 36);
        ModernCanvas extension(toolkit, list, ex, ey, mouseX, mouseY, width, height, kRevolverExtensionWindowId);
        extension.drawHudPanel(revolver.vertical ? 53.0f : length, revolver.vertical ? length : 53.0f,
                               revolver.vertical, 0);
        for (std::int32_t i = 0; i < count; ++i)
        {
            // The rect comes relative to the revolver, but this canvas starts at the page's panel.
            // Lying, that is 53 further down and is taken off y; upright, both corners are the
            // same and nothing changes.
            UiRect cell = RevolverPageRect(revolver, static_cast<std::size_t>(i));
            cell.x -= ex - revolver.x;
            cell.y -= ey - revolver.y;
            // Numbered from 3, after the 0 to 2 of the revolver's three shown cells.
            DrawQuickSlotFrame(extension, cell, 0, 0, static_cast<std::uint32_t>(3 + i), palette::RoseLine, true);
        }
        for (const QuickBarFrameButton& button : buttons)
            if (extensionButton(button))
                DrawQuickBarFrameButton(extension, button, ex, ey, state, page);
        // The page number stands at the far end, past the last cell: with ten cells at 429 of the
        // lying panel's 436.
        if (revolver.vertical)
            extension.drawText(7, page, 26, static_cast<float>(count * 40 + 24), palette::Ash, 'c');
        else
            extension.drawText(7, page, static_cast<float>(count * 40 + 29), 23, palette::Ash, 'c');
    }
    // The revolver itself, moved right of the page's panel when it stands upright.
    const std::int32_t mx = revolver.x + (revolver.vertical && revolver.expanded ? 53 : 0);
    const std::int32_t my = revolver.y;
    ModernCanvas canvas(toolkit, list, mx, my, mouseX, mouseY, width, height, kRevolverWindowId);
    canvas.drawHudPanel(revolver.vertical ? 53.0f : 158.0f, revolver.vertical ? 158.0f : 53.0f, revolver.vertical,
                        40);
    // The current cell stands out; fired, it glows.
    for (std::size_t k = 0; k < 3; ++k)
    {
        UiRect cell = RevolverShownRect(revolver, k);
        // Takes off the shift that the canvas's origin already holds. y needs no such step, since
        // the canvas starts at the revolver's own y.
        cell.x -= mx - revolver.x;
        // The middle one of the three is the current cell, and it alone can be lit or answer the
        // pointer.
        DrawCellFrame(canvas, cell, static_cast<std::uint32_t>(k), k == 1 && revolver.currentLit,
                      k == 1 ? WithAlphaOf(palette::Ember, 0.55f) : palette::RoseLine, k == 1);
    }
    // Turn, first cell, expand, next, previous, the page number (next page).
    for (const QuickBarFrameButton& button : buttons)
        if (!extensionButton(button))
            DrawQuickBarFrameButton(canvas, button, mx, my, state, page);
}

std::vector<QuickSlotKeyHint> ListQuickSlotKeyHints(const QuickSlotFramesView& view)
{
    std::vector<QuickSlotKeyHint> hints;
    for (const QuickBarView& bar : view.bars)
    {
        if (!bar.shown)
            continue;
        for (std::size_t i = 0; i < kQuickBarCells; ++i)
        {
            if (bar.keyLabels[i].empty())
                continue;
            const UiRect cell = QuickBarCellRect(i, bar.vertical);
            hints.push_back({bar.x + cell.x, bar.y + cell.y, bar.keyLabels[i]});
        }
    }
    if (view.potions.shown)
        for (std::size_t i = 0; i < 2; ++i)
            hints.push_back({view.potions.x + 10 + 40 * static_cast<std::int32_t>(i), view.potions.y + 12,
                             view.potions.keyLabels[i]});
    const RevolverView& revolver = view.revolver;
    if (revolver.shown)
    {
        // R fires the current cell: its hint sits where a click fires it too.
        const RevolverRect use = RevolverUseArea(RevolverPanelOf(revolver));
        hints.push_back({revolver.x + use.x, revolver.y + use.y, u"R"});
        if (revolver.expanded)
            for (std::size_t i = 0; i < revolver.pageCellCount && i < revolver.pageCells.size(); ++i)
            {
                // The page's cells are numbered from 1 by position, so the first shows "1" and the
                // tenth "10".
                const UiRect cell = RevolverPageRect(revolver, i);
                hints.push_back(
                    {revolver.x + cell.x, revolver.y + cell.y, PageText(static_cast<std::uint8_t>(i))});
            }
    }
    return hints;
}

std::optional<UiRect> RevolverSelectionMarker(const RevolverView& revolver)
{
    // The sign is tested before the cast, as a negative index would become a huge unsigned one.
    // Without an open page, or with the current cell outside it, there is no marker.
    if (!revolver.shown || !revolver.expanded || revolver.current < 0 ||
        static_cast<std::size_t>(revolver.current) >=
            std::min(revolver.pageCellCount, revolver.pageCells.size()))
        return std::nullopt;
    const UiRect cell = RevolverPageRect(revolver, static_cast<std::size_t>(revolver.current));
    // Two pixels wider than the cell on each side: 32 + 4 = 36.
    return UiRect{revolver.x + cell.x - 2, revolver.y + cell.y - 2, 36, 36};
}

void DrawQuickSlotKeyHints(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                           const QuickSlotFramesView& view, std::uint32_t width, std::uint32_t height)
{
    // Returning here can't lose the selection marker, because that needs a shown revolver too.
    if (!view.potions.shown && !view.revolver.shown && !AnyBarLabel(view))
        return;
    // The origin is 0, 0 because hints and marker are already in window coordinates. The pointer
    // at -1, -1 keeps it off the hints.
    ModernCanvas canvas(toolkit, list, 0, 0, -1, -1, width, height, kQuickSlotHintsWindowId);
    for (const QuickSlotKeyHint& hint : ListQuickSlotKeyHints(view))
        DrawKeyHint(canvas, hint.x, hint.y, hint.text);
    if (const std::optional<UiRect> marker = RevolverSelectionMarker(view.revolver))
    {
        UiQuad ring;
        ring.x = static_cast<float>(marker->x);
        ring.y = static_cast<float>(marker->y);
        ring.width = static_cast<float>(marker->width);
        ring.height = static_cast<float>(marker->height);
        ring.kind = UiQuadKind::CutBox;
        ring.strokeColor = palette::Ember;
        ring.strokeWidth = 2;
        ring.pulseDepth = 0.18f;
        canvas.addQuad(ring);
        // The diamond sits in the middle of the ring's top edge, or of its left edge when the
        // revolver is upright. For a marker at 100, 200 that is 118, 200 or 100, 218.
        const float cx =
            static_cast<float>(marker->x) + (view.revolver.vertical ? 0.0f : marker->width / 2.0f);
        const float cy =
            static_cast<float>(marker->y) + (view.revolver.vertical ? marker->height / 2.0f : 0.0f);
        canvas.fillDiamond(cx, cy, 3.5f, palette::Ember, palette::Ember);
    }
}

std::vector<QuickSlotCellText> ListQuickSlotCellTexts(const QuickSlotFramesView& view)
{
    std::vector<QuickSlotCellText> texts;
    const auto add = [&](const QuickSlotCellView& cell, std::int32_t x, std::int32_t y)
    {
        // Only skills get a countdown text; a text on an item's or action's cell is passed over.
        if (cell.content == QuickSlotContent::Skill && !cell.text.empty())
            texts.push_back({x, y, cell.text});
    };
    for (const QuickBarView& bar : view.bars)
        if (bar.shown)
            for (std::size_t i = 0; i < kQuickBarCells; ++i)
            {
                const UiRect cell = QuickBarCellRect(i, bar.vertical);
                add(bar.cells[i], bar.x + cell.x, bar.y + cell.y);
            }
    const RevolverView& revolver = view.revolver;
    if (revolver.shown)
    {
        // The three shown cells and the page's cells are gathered separately, so a skill visible
        // in both places gets its text in both.
        for (std::size_t k = 0; k < 3; ++k)
        {
            const UiRect cell = RevolverShownRect(revolver, k);
            add(revolver.shownCells[k], revolver.x + cell.x, revolver.y + cell.y);
        }
        if (revolver.expanded)
            for (std::size_t i = 0; i < revolver.pageCellCount && i < revolver.pageCells.size(); ++i)
            {
                const UiRect cell = RevolverPageRect(revolver, i);
                add(revolver.pageCells[i], revolver.x + cell.x, revolver.y + cell.y);
            }
    }
    return texts;
}

void DrawQuickSlotHud(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const QuickSlotFramesView& view, std::int32_t mouseX, std::int32_t mouseY, std::uint32_t width,
                      std::uint32_t height)
{
    // Without the pipeline nothing is drawn at all, not even the icons, which don't use a canvas.
    if (toolkit.pipeline() == nullptr)
        return;
    for (std::size_t b = 0; b < view.bars.size(); ++b)
    {
        const QuickBarView& bar = view.bars[b];
        if (!bar.shown)
            continue;
        DrawQuickBarFrame(toolkit, list, bar, b, mouseX, mouseY, width, height);
        // The frame goes first so that the icons lie on it, and the scene's descriptors come back
        // before the renderer draws them. With no renderer the frames, texts and hints still
        // appear and just the icons are missing.
        RebindSceneDescriptors(renderer, list);
        if (renderer != nullptr)
            for (std::size_t i = 0; i < kQuickBarCells; ++i)
            {
                const UiRect cell = QuickBarCellRect(i, bar.vertical);
                DrawCellContents(*renderer, list, bar.cells[i], bar.x + cell.x, bar.y + cell.y, width, height);
            }
    }
    if (view.potions.shown)
    {
        DrawPotionCellsFrame(toolkit, list, view.potions, mouseX, mouseY, width, height);
        RebindSceneDescriptors(renderer, list);
        if (renderer != nullptr)
            for (std::size_t i = 0; i < 2; ++i)
            {
                const UiRect cell = PotionCellRect(i);
                DrawCellContents(*renderer, list, view.potions.cells[i], view.potions.x + cell.x,
                                 view.potions.y + cell.y, width, height);
            }
    }
    if (view.revolver.shown)
    {
        const RevolverView& revolver = view.revolver;
        DrawRevolverFrame(toolkit, list, revolver, mouseX, mouseY, width, height);
        RebindSceneDescriptors(renderer, list);
        if (renderer != nullptr)
        {
            for (std::size_t k = 0; k < 3; ++k)
            {
                const UiRect cell = RevolverShownRect(revolver, k);
                CellLook look;
                look.revolver = true;
                // The side cells get the shared side tint; the middle one keeps the default of
                // full white.
                if (k != 1)
                    look.tint = kRevolverSideTint;
                DrawCellContents(*renderer, list, revolver.shownCells[k], revolver.x + cell.x,
                                 revolver.y + cell.y, width, height, look);
            }
            if (revolver.expanded)
                for (std::size_t i = 0; i < revolver.pageCellCount && i < revolver.pageCells.size(); ++i)
                {
                    const UiRect cell = RevolverPageRect(revolver, i);
                    CellLook look;
                    look.revolver = true;
                    DrawCellContents(*renderer, list, revolver.pageCells[i], revolver.x + cell.x,
                                     revolver.y + cell.y, width, height, look);
                }
        }
    }
    // Texts and hints wait until the icons of all groups are drawn; otherwise an icon or its sweep
    // would cover them.
    DrawCellTexts(toolkit, list, ListQuickSlotCellTexts(view), width, height);
    DrawQuickSlotKeyHints(toolkit, list, view, width, height);
    // The hints went through a canvas, so the descriptors are bound once more for the dragged icon
    // and for whatever draws after this.
    RebindSceneDescriptors(renderer, list);
    // The dragged cell over everything, following the pointer.
    if (view.dragged.shown && renderer != nullptr)
    {
        CellLook look;
        look.dragged = true;
        DrawCellContents(*renderer, list, view.dragged.cell, view.dragged.x, view.dragged.y, width, height,
                         look);
    }
}

} // namespace native
