/*
 * Holds the fixed button tables and position formulas of several dialogs, and draws small
 * recurring pieces on a ModernCanvas. Table reads go through one bounds-checked lookup that throws
 * for a bad row, while the grid formulas accept any index. Nothing here keeps state: each result
 * follows from the arguments and the constants. The drawing pieces that have a box or line paint
 * it before their text, so the text stays on top.
 */
#include "client/ui/dialogs/dialog_layout.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{

namespace
{

namespace lp = dialog_palette;

// Callers pick a button by row number, so the order must not change. The guild list table repeats
// these rectangles in another order: (140, 289) is row 0 here and row 6 there, so an index is not
// valid across the two. Each piece size is at least as large as its rectangle, such as 128 x 32
// for 90 x 27.
constexpr std::array<DialogButtonRow, 10> kGuildHouseButtons{{
    {{140, 289, 90, 27}, 128, 32, false},
    {{26, 327, 90, 27}, 128, 32, false},
    {{26, 289, 90, 27}, 128, 32, false},
    {{140, 327, 90, 27}, 128, 32, false},
    {{269, 60, 25, 29}, 32, 32, false},
    {{296, 60, 115, 29}, 128, 32, false},
    {{412, 60, 61, 29}, 64, 32, false},
    {{474, 60, 100, 29}, 128, 32, false},
    {{371, 387, 90, 27}, 128, 32, false},
    {{555, 12, 22, 22}, 32, 32, false},
}};

// The last three rows are marked movable, and GuildListButtonOrigin shifts their origin. Their x
// and y count from that shifted corner.
constexpr std::array<DialogButtonRow, 13> kGuildListButtons{{
    {{269, 60, 25, 29}, 32, 32, false},
    {{296, 60, 115, 29}, 128, 32, false},
    {{412, 60, 61, 29}, 64, 32, false},
    {{474, 60, 100, 29}, 128, 32, false},
    {{26, 289, 90, 27}, 128, 32, false},
    {{26, 327, 90, 27}, 128, 32, false},
    {{140, 289, 90, 27}, 128, 32, false},
    {{140, 327, 90, 27}, 128, 32, false},
    {{555, 12, 22, 22}, 32, 32, false},
    {{468, 458, 90, 27}, 128, 32, false},
    {{45, 216, 65, 25}, 128, 32, true},
    {{145, 216, 65, 25}, 128, 32, true},
    {{95, 115, 65, 25}, 128, 32, true},
}};

// Rows 2 to 7 form three pairs at x 291 and 330, each pair 141 pixels below the one before.
constexpr std::array<DialogRect, 8> kCapeButtons{{
    {26, 455, 84, 27},
    {148, 455, 73, 27},
    {291, 155, 23, 24},
    {330, 155, 23, 24},
    {291, 296, 23, 24},
    {330, 296, 23, 24},
    {291, 437, 23, 24},
    {330, 437, 23, 24},
}};

// N comes from the table, so adding a row widens the accepted range by itself. The reference
// points into the table, which must therefore outlive it.
template <typename T, std::size_t N> const T& LayoutRow(const std::array<T, N>& table, std::int32_t i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= N)
        throw std::out_of_range("Dialog layout row out of range");
    return table[static_cast<std::size_t>(i)];
}

constexpr UiColour kReadyGreen{95 / 255.0f, 242 / 255.0f, 166 / 255.0f, 1};

} // namespace

DialogButtonRow GuildHouseButtonRect(std::int32_t i)
{
    return LayoutRow(kGuildHouseButtons, i);
}

DialogButtonRow GuildListButtonRect(std::int32_t i)
{
    return LayoutRow(kGuildListButtons, i);
}

DialogRect CapeButtonRect(std::int32_t i)
{
    return LayoutRow(kCapeButtons, i);
}

std::pair<std::int32_t, std::int32_t> GuildListButtonOrigin(std::int32_t i, std::int32_t x, std::int32_t y)
{
    // The row lookup comes first, so a row outside the table throws instead of yielding (x, y).
    if (GuildListButtonRect(i).movable)
        return {x + 160, y + 140};
    return {x, y};
}

std::pair<std::int32_t, std::int32_t> MapBoardButtonOrigin(std::int32_t i)
{
    switch (i)
    {
    case 1:
        return {515, 1};
    case 2:
        return {466, 1};
    case 3:
    case 4:
        return {490, 1};
    default:
        return {0, 0};
    }
}

std::array<float, 2> ActionIconUvOffset(std::int32_t i)
{
    // There is no range check: cell 16 would give a v offset of 1, past the end of the sheet.
    return {static_cast<float>((i % 4) * 32) / 128.0f, static_cast<float>((i / 4) * 32) / 128.0f};
}

std::int32_t CentredCoordinate(std::int32_t a, std::int32_t b, std::int32_t c)
{
    // Puts a length c in the middle of a length b that starts at a. If c is the larger, the result
    // lies before a: 0, 20, 30 gives -5.
    return a + (b - c) / 2;
}

std::int32_t MarketGridSlotX(std::int32_t i)
{
    return (i % 4) * 39 + 20;
}

std::int32_t MarketGridSlotY(std::int32_t i)
{
    // The division must stay an integer one, since it picks the row: slots 4 to 7 all give 185.
    return (i / 4) * 39 + 146;
}

std::int32_t TradeGridSlotX(std::int32_t i)
{
    return (i % 4) * 39 + 25;
}

std::int32_t TradeGridSlotY(std::int32_t i, std::int32_t top)
{
    return top + (i / 4) * 39;
}

std::array<float, 6> InspectPreviewPlacement(std::uint8_t kind, std::int32_t windowX, std::int32_t windowY,
                                             std::int32_t uiHeight)
{
    // The third value counts from the bottom of the UI, so it shrinks as windowY grows.
    return {kind == 3 ? 100.0f : 120.0f, static_cast<float>(windowX + 125),
            static_cast<float>(uiHeight - windowY - 247), 100.0f, 1.0f, 200.0f};
}

std::pair<std::int32_t, std::int32_t> EnchantResultOrigin(std::int32_t w, std::int32_t h)
{
    // The halving truncates before the factor 0.7 is applied, and the product is truncated again.
    return {(w - 512) / 2, static_cast<std::int32_t>(static_cast<double>((h - 256) / 2) * 0.7)};
}

UiColour ArgbToColourSquaredAlpha(std::uint32_t argb)
{
    // Low alphas are weakened and high ones reach the cap early: byte 64 gives about 0.126, and
    // from byte 181 on the result is 1.
    const float a = static_cast<float>(argb >> 24) / 255.0f;
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, std::min(2 * a * a, 1.0f)};
}

double FractionalPart(double x)
{
    // Rounding down, not toward zero, keeps negative input from giving a negative result: -1.75 -
    // (-2) = 0.25.
    return x - std::floor(x);
}

std::pair<bool, std::uint32_t> FindNamedTexture(const std::map<std::string, std::uint32_t>& map,
                                                std::string_view name)
{
    // The map's default ordering cannot search by string_view, so the name is copied into a
    // string.
    const auto found = map.find(std::string(name));
    // The flag alone tells a miss, as a stored texture number of 0 would be returned with true.
    if (found == map.end())
        return {false, 0};
    return {true, found->second};
}

void DrawSectionRule(ModernCanvas& canvas, std::u16string_view text, float y)
{
    canvas.fillRect(276, y + 16, 217, 1, lp::Rule);
    canvas.drawText(4, text, 276, y + 4, lp::Gold);
}

void DrawMutedLabel(ModernCanvas& canvas, std::u16string_view text, float y)
{
    canvas.drawText(4, text, 280, y, lp::Muted);
}

void DrawStateButton(ModernCanvas& canvas, const DialogRect& rect, std::u16string_view label, std::uint8_t style,
                     std::int32_t state, std::uint32_t widgetId)
{
    DrawModernStateButton(canvas, rect, label, style, state, widgetId);
}

void DrawLabelledRowBox(ModernCanvas& canvas, std::u16string_view text, float y)
{
    canvas.fillGradientRect(350, y - 4, 171, 20, lp::Ink, lp::Ink, lp::RuleStrong);
    canvas.drawText(4, text, 358, y + 2, lp::Gold);
}

void DrawTradeReadyBox(ModernCanvas& canvas, float x, std::u16string_view label, bool ready)
{
    if (ready)
        canvas.fillGradientRect(x, 210, 65, 20, WithAlphaOf(kReadyGreen, 0.14f), WithAlphaOf(kReadyGreen, 0.14f),
                                WithAlphaOf(kReadyGreen, 0.6f));
    else
        canvas.fillGradientRect(x, 210, 65, 20, WithAlphaOf(lp::Ink, 0.5f), WithAlphaOf(lp::Ink, 0.5f), lp::Rule);
    // 32.5 is half the box's width of 65, the middle on which the label is centred.
    canvas.drawText(4, label, x + 32.5f, 216, ready ? kReadyGreen : lp::Faint, 'c');
}

void DrawTradeButton(ModernCanvas& canvas, float x, std::u16string_view label, std::int32_t state, bool primary,
                     std::uint32_t widgetId)
{
    // The cast drops any fraction of x. Of the button states, only kButtonPressed changes what is
    // passed on.
    canvas.drawButton(UiRect{static_cast<std::int32_t>(x), 411, 65, 27}, label, primary ? 1 : 0, true, primary, -1,
                      state == kButtonPressed, widgetId);
}

} // namespace native
