/*
 * Draws the three crafting panels from read-only records of the frame. Each function returns false
 * before it builds a canvas when its record is not open or the toolkit has no pipeline, and
 * otherwise draws everything and returns true. The canvas starts at the record's position, so the
 * coordinates in the drawing code count from the panel's top left corner. Buttons carry fixed
 * widget ids, and the record's running flag decides which of them are enabled. Nothing here
 * changes a record.
 */
#include "client/ui/dialogs/craft_windows.h"

#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <string>

namespace native
{
namespace
{

// The colour is taken by value, so replacing its alpha leaves the palette entry it came from
// untouched.
UiColour CraftAlpha(UiColour colour, float alpha)
{
    colour[3] = alpha;
    return colour;
}

// The panels' colours: the body's two ends, its border, the accent and the three texts.
const UiColour kCraftPanelTop = CraftAlpha(palette::Ink, 0.97f);
const UiColour kCraftPanelBottom = CraftAlpha(palette::InkDeep, 0.97f);
constexpr UiColour kCraftPanelBorder{230 / 255.0f, 140 / 255.0f, 150 / 255.0f, 0.28f};
// The far end of the Item Automation window's top stripe: zero alpha lets the stripe fade out
// instead of ending at an edge.
const UiColour kCraftAccentClear = CraftAlpha(palette::Crimson, 0);

// std::to_string gives plain ASCII digits for an unsigned value, so widening character by
// character yields the same number in UTF-16.
std::u16string CraftDecimal(std::uint32_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// Pins the two flags these panels do not use: no button here is drawn as selected or as pressed.
void DrawCraftButton(ModernCanvas& canvas, const UiRect& rect, std::u16string_view label, std::uint8_t style,
                     bool enabled, std::uint32_t widget)
{
    canvas.drawButton(rect, label, style, enabled, false, -1, false, widget);
}

} // namespace

bool DrawAutoRerollPanel(ModernToolkit& toolkit, platform::gpu::CommandList& list, const AutoRerollView& view,
                         std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                        kAutoRerollCanvasId);
    // While a run is in progress every minus and plus button is disabled, so the limits shown are
    // not offered for change until it stops.
    const bool editing = !view.running;
    canvas.fillGradientRect(0, 0, 268, 224, kCraftPanelTop, kCraftPanelBottom, kCraftPanelBorder);
    canvas.drawText(1, u"Auto Reroll", 8, 7, palette::Ivory);
    // Nine stats in three columns of 86 and three rows of 26. For j = 5, cx is 172 and cy is 26,
    // which puts the minus button at x 210 and the plus button at 242, ending at 260 in the 268
    // wide panel. The record must hold nine labels and nine targets.
    for (std::int32_t j = 0; j < 9; ++j)
    {
        const std::int32_t cx = 86 * (j % 3), cy = 26 * (j / 3);
        canvas.drawText(4, view.statLabels[j], static_cast<float>(cx + 8), static_cast<float>(cy + 36), palette::Ash);
        // The minus buttons take ids 1280 to 1288 and the plus buttons 1296 to 1304, clear of the
        // ids from 1312 on used further down.
        DrawCraftButton(canvas, UiRect{cx + 38, cy + 30, 18, 22}, u"-", 0, editing, 1280 + j);
        canvas.drawText(4, CraftDecimal(view.statTargets[j]), static_cast<float>(cx + 59), static_cast<float>(cy + 36),
                        palette::Ivory);
        DrawCraftButton(canvas, UiRect{cx + 70, cy + 30, 18, 22}, u"+", 0, editing, 1296 + j);
    }
    canvas.drawText(4, u"Total STR-LUC at least", 8, 116, palette::Ash);
    DrawCraftButton(canvas, UiRect{178, 110, 18, 22}, u"-", 0, editing, 1315);
    canvas.drawText(4, CraftDecimal(view.totalMinimum), 200, 116, palette::Ivory);
    DrawCraftButton(canvas, UiRect{242, 110, 18, 22}, u"+", 0, editing, 1316);
    canvas.drawText(4, u"Max attempts", 8, 142, palette::Ash);
    DrawCraftButton(canvas, UiRect{96, 136, 18, 22}, u"-", 0, editing, 1312);
    canvas.drawText(4, CraftDecimal(view.maxAttempts), 118, 142, palette::Ivory);
    DrawCraftButton(canvas, UiRect{148, 136, 18, 22}, u"+", 0, editing, 1313);
    // One button serves both ways. It stays enabled during a run even when canStart is false,
    // otherwise the run could not be stopped from here.
    DrawCraftButton(canvas, UiRect{178, 136, 82, 22}, view.running ? u"Stop" : u"Start", view.running ? 2 : 1,
                    view.running || view.canStart, 1314);
    // 252 is the panel's width of 268 less a margin of 8 on both sides.
    const std::vector<std::u16string> lines = canvas.wrapText(4, view.status, 252);
    for (std::size_t k = 0; k < lines.size(); ++k)
        canvas.drawText(4, lines[k], 8, 166.0f + 13.0f * static_cast<float>(k), palette::Ash);
    return true;
}

bool DrawRecipeList(ModernToolkit& toolkit, platform::gpu::CommandList& list, const RecipeListView& view,
                    std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                        kRecipeListCanvasId);
    canvas.fillGradientRect(0, 0, 320, 470, kCraftPanelTop, kCraftPanelBottom, kCraftPanelBorder);
    canvas.drawText(1, u"Recipes", 8, 7, palette::Ivory);
    for (std::size_t i = 0; i < view.categories.size(); ++i)
    {
        // Tabs are 42 wide at a step of 44, so seven of them end at 8 + 44 * 6 + 42 = 314, inside
        // the width of 320.
        const std::int32_t k = static_cast<std::int32_t>(i);
        canvas.drawButton(UiRect{8 + 44 * k, 30, 42, 20}, view.categories[i], 5, true, k == view.category, -1,
                          false, 1344 + static_cast<std::uint32_t>(k));
    }
    // At most eight rows are drawn. The eighth starts at y 200, which keeps the list above the
    // result line at 224.
    for (std::size_t i = 0; i < view.recipes.size() && i < 8; ++i)
    {
        const RecipeRowView& row = view.recipes[i];
        const float y = 60.0f + 20.0f * static_cast<float>(i);
        canvas.drawText(4, row.favourite ? u"*" : u"-", 14, y, row.favourite ? palette::Ember : palette::Ash);
        canvas.drawText(4, row.name, 30, y, row.selected ? palette::Ivory : palette::Ash);
    }
    canvas.drawText(4, view.resultLine, 8, 224, palette::Ivory);
    canvas.drawText(4, view.costLine, 8, 240, palette::Ash);
    // Eight ingredients at most: the last starts at 262 + 15 * 7 = 367, and a "more" line after it
    // at 382 still clears the buttons at 408.
    const std::size_t shown = std::min<std::size_t>(view.ingredients.size(), 8);
    for (std::size_t i = 0; i < shown; ++i)
    {
        const RecipeIngredientView& row = view.ingredients[i];
        const float y = 262.0f + 15.0f * static_cast<float>(i);
        canvas.drawText(4, row.name, 8, y, row.enough ? palette::Ivory : palette::Ash);
        canvas.drawText(4, CraftDecimal(row.first) + u" / " + CraftDecimal(row.second), 250, y,
                        row.enough ? palette::Ivory : palette::Ember);
    }
    // The number comes from the record and is not worked out from the list's size. The line takes
    // the row after the last one shown, so with three ingredients it sits at y 307.
    if (view.moreIngredients > 0)
        canvas.drawText(4, u"+" + CraftDecimal(static_cast<std::uint32_t>(view.moreIngredients)) + u" more", 8,
                        262.0f + 15.0f * static_cast<float>(shown), palette::Ash);
    DrawCraftButton(canvas, UiRect{8, 408, 100, 24}, u"Craft", 1, view.canCraft && !view.running, 1360);
    // Turns into Stop during a run and is then enabled whatever canCraft says, while the plain
    // Craft button beside it is disabled.
    DrawCraftButton(canvas, UiRect{116, 408, 100, 24}, view.running ? u"Stop" : u"Craft Max", view.running ? 2 : 0,
                    view.running || view.canCraft, 1361);
    const std::vector<std::u16string> lines = canvas.wrapText(4, view.status, 304);
    for (std::size_t k = 0; k < lines.size(); ++k)
        canvas.drawText(4, lines[k], 8, 440.0f + 13.0f * static_cast<float>(k), palette::Ash);
    return true;
}

bool DrawItemAutomationWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                              const ItemAutomationView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.shown || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                        kItemAutomationCanvasId);
    // The row count sets the window's height and everything below the rows, which is placed from
    // 25 * n. Four rows give a height of 324 and put the buttons at y 290.
    const std::int32_t n = static_cast<std::int32_t>(view.rows.size());
    canvas.fillGradientRect(0, 0, 400, static_cast<float>(25 * n + 224), CraftAlpha(palette::Ink, 0.97f),
                            CraftAlpha(palette::InkDeep, 0.97f), palette::RoseLine, {6, 0, 6, 0});
    canvas.fillHorizontalGradient(6, 0, 120, 2, palette::Ember, kCraftAccentClear);
    canvas.drawText(1, view.title, 16, 12, palette::Ivory);
    canvas.drawText(4, canvas.elideText(4, view.subtitle, 368), 16, 40, palette::Gold);
    for (std::int32_t i = 0; i < n; ++i)
    {
        const AutomationRowView& row = view.rows[static_cast<std::size_t>(i)];
        const std::int32_t y = 62 + 25 * i;
        canvas.drawText(4, row.label, 16, static_cast<float>(y + 5), palette::Ash);
        if (row.adjustable)
        {
            // The left arrows count from 0x560 and the right ones from 0x570, so ids stay distinct
            // only for up to sixteen rows.
            DrawCraftButton(canvas, UiRect{176, y, 20, 21}, u"<", 0, !view.running, 0x560 + static_cast<std::uint32_t>(i));
            DrawCraftButton(canvas, UiRect{368, y, 20, 21}, u">", 0, !view.running, 0x570 + static_cast<std::uint32_t>(i));
        }
        // Elided to 164 so that the text, starting at 200, ends before the right arrow at 368.
        canvas.drawText(4, canvas.elideText(4, row.value, 164), 200, static_cast<float>(y + 5),
                        row.adjustable ? palette::Ivory : palette::Ash);
    }
    // The report starts 90 pixels above the note, which is room for six wrapped pieces at a step
    // of 14.
    float y = static_cast<float>(25 * n + 68);
    for (std::size_t i = 0; i < view.reportLines.size(); ++i)
    {
        // Only the last report entry can be highlighted, and then all the pieces it wraps into
        // take the colour, not just the first.
        const bool newest = view.highlightLastLine && i + 1 == view.reportLines.size();
        for (const std::u16string& piece : canvas.wrapText(4, view.reportLines[i], 368))
        {
            canvas.drawText(4, piece, 16, y, newest ? palette::Ember : palette::Ash);
            y += 14;
        }
    }
    float noteY = static_cast<float>(25 * n + 158);
    for (const std::u16string& piece : canvas.wrapText(4, view.note, 368))
    {
        canvas.drawText(4, piece, 16, noteY, palette::Gold);
        noteY += 14;
    }
    const std::int32_t b = 25 * n + 190;
    if (view.presetsShown)
    {
        DrawCraftButton(canvas, UiRect{12, b, 60, 24}, u"Save", 0, !view.running, 0x580);
        DrawCraftButton(canvas, UiRect{78, b, 60, 24}, u"Load", 0, !view.running, 0x581);
    }
    DrawCraftButton(canvas, UiRect{178, b, 120, 24}, view.mainButtonLabel, view.running ? 2 : 1,
                    view.mainButtonEnabled, 0x582);
    // Close stays enabled during a run, unlike Save and Load.
    DrawCraftButton(canvas, UiRect{308, b, 80, 24}, u"Close", 0, true, 0x583);
    return true;
}

} // namespace native
