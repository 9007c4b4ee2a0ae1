/*
 * Draws the auction house board, the player market window and the quantity popup from view records
 * that hold their state, positions and button states ready made. The public draw functions return
 * false before drawing when their record is hidden or the toolkit has no pipeline. Frames, text
 * and slots go through ModernCanvas objects in board coordinates; item pictures follow in a second
 * pass through the scene renderer in screen coordinates, so they lie over what the canvases drew.
 * Both passes take their positions from the same helpers (RowPlace, MarketCellAt), which keeps a
 * picture inside its slot. The fixed boxes, stripes and labels of the auction panels come from
 * tables chosen by a panel number from 1 to 7.
 */
#include "client/ui/dialogs/market_windows.h"

#include "client/features/items/item_tooltip.h"
#include "client/net/authoritative_inventory.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/dialogs/dialog_layout.h"
#include "client/ui/modern/amount_input_drawing.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace native
{
namespace
{

namespace mp = dialog_palette;

// Size of the frame, which starts at (10, 6) of the board and so spans x 10 to 738 and y 6 to 606.
// The panel tables' widest boxes, x 14 to 734, stay inside it.
constexpr float kBoardWidth = 728;
constexpr float kBoardHeight = 600;
// Distance from one list row to the next. The row tables in AuctionPanelRows and the selection box
// in DrawAuctionItems repeat 51 as a plain number, so a change here has to be made there too.
constexpr std::int32_t kRowStride = 51;

// Widens the grouped digits one char to one char16_t, which keeps the text intact as long as
// GroupedDecimal gives plain ASCII.
std::u16string Thousands(std::uint32_t amount)
{
    const std::string digits = GroupedDecimal(amount);
    return std::u16string(digits.begin(), digits.end());
}

// Where a row of the tab's list starts and how wide it is (the input's hit rectangles).
std::array<std::int32_t, 3> RowPlace(std::int32_t tab, std::int32_t side, std::int32_t row)
{
    // These two tabs have a single list right of the 141 wide side column, so side has no effect:
    // row 2 starts at y = 124 + 2 * 51 = 226. The remaining tabs place two lists side by side.
    if (tab == 0 || tab == 3)
        return {155, 124 + kRowStride * row, 557};
    return {side == 0 ? 14 : 373, 131 + kRowStride * row, side == 0 ? 345 : 339};
}

// The right-hand list of tab 2 holds sums of money instead of items, so its rows get no slot, no
// icon and their own price wording.
bool MoneyList(std::int32_t tab, std::int32_t side) { return tab == 2 && side == 1; }

// Draws a list's selection boxes, empty slots and texts. The item pictures are added later by
// DrawModernAuctionBoard at the same offsets, x + 8 and y + 7, so the two must move together.
void DrawRows(ModernCanvas& canvas, const AuctionHouseView& view, std::int32_t side)
{
    const auto& rows = view.rows[static_cast<std::size_t>(side)];
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const AuctionRowView& row = rows[i];
        const auto [x, y, w] = RowPlace(view.tab, side, static_cast<std::int32_t>(i));
        // The selected row's box is one list row high.
        if (row.selected)
            canvas.fillGradientRect(
                static_cast<float>(x), static_cast<float>(y), static_cast<float>(w + 4),
                static_cast<float>(kRowStride), UiColour{224 / 255.0f, 27 / 255.0f, 53 / 255.0f, 0.18f},
                UiColour{224 / 255.0f, 27 / 255.0f, 53 / 255.0f, 0.08f}, WithAlphaOf(mp::Accent, 0.6f));
        const bool money = MoneyList(view.tab, side);
        // The slot id sets the sides 16 apart, so ids stay distinct for up to 16 rows a side: side
        // 1, row 3 gives 0x200 + 19 = 0x213.
        if (!money)
            DrawDialogItemSlot(canvas, static_cast<float>(x + 8), static_cast<float>(y + 7), row.selected,
                               0x200u + static_cast<std::uint32_t>(side * 16 + i));
        // An item's text starts right of its 32 pixel slot, which ends at x + 40; a money row has
        // no slot and starts near the left edge.
        const float textX = static_cast<float>(x + (money ? 10 : 50));
        std::u16string name = money ? u"Sale proceeds" : row.name.empty() ? u"Unknown item" : row.name;
        if (!money && row.count > 1)
            name += u" x" + Thousands(row.count);
        // The right column: the time left over the row's tag, or the id line while it is shown.
        const float right = static_cast<float>(x + w - 10);
        // Width already taken at the right end of the upper line. The time left and the level add
        // to it in turn, and the name gets what remains.
        float rightRoom = 0;
        if (!row.timeLeft.empty())
        {
            canvas.drawText(10, row.timeLeft, right, static_cast<float>(y + 6), ModernTextColour(row.timeColour), 'r');
            rightRoom = static_cast<float>(canvas.measureText(10, row.timeLeft)) + 12;
        }
        // The level stands left of the time: with a time 40 wide, rightRoom is 52 and the level
        // ends 52 before the right edge. Without a time it moves to the edge itself.
        if (!row.level.empty())
        {
            canvas.drawText(4, u"Lv " + row.level, right - rightRoom, static_cast<float>(y + 8), mp::Muted, 'r');
            rightRoom += static_cast<float>(canvas.measureText(4, u"Lv " + row.level)) + 12;
        }
        // A filled id line takes the tag's place and is drawn faint instead of in the tag's
        // colour.
        const std::u16string& second = row.idLine.empty() ? row.tag : row.idLine;
        if (!second.empty())
            canvas.drawText(4, second, right, static_cast<float>(y + 28),
                            row.idLine.empty() ? ModernTextColour(row.tagColour) : mp::Faint, 'r');
        // The name is shortened to the room left of the right column. For an item row 339 wide
        // with rightRoom 52 that is 339 - 50 - 8 - 52 = 229. The default colour 0xFFFFFFFF is
        // drawn in the palette's white rather than converted.
        canvas.drawText(10, canvas.elideText(10, name, static_cast<float>(w) - (textX - static_cast<float>(x)) - 8 - rightRoom),
                        textX, static_cast<float>(y + 6),
                        money || row.nameColour == 0xFFFFFFFF ? mp::White : ModernTextColour(row.nameColour));
        canvas.drawText(4, AuctionRowPriceText(row, money), textX, static_cast<float>(y + 26), mp::Gold);
    }
    // The ready flag tells an empty list from one whose contents have not arrived yet.
    if (rows.empty())
    {
        const auto [x, y, w] = RowPlace(view.tab, side, 0);
        canvas.drawText(4, view.ready ? u"Nothing listed" : u"Waiting for the auction house...",
                        static_cast<float>(x + 10), static_cast<float>(y + 10), mp::Faint);
    }
}

} // namespace

// Turns an artwork number into the panel number that the box, row and label tables are keyed by.
// Results 1 to 4 are the board's own tabs (tab + 1) and 5 to 7 the small panels over it. An
// unlisted number gives 0, which DrawAuctionItems skips.
std::uint8_t AuctionPanelKind(std::uint8_t artwork)
{
    switch (artwork)
    {
    case 1:
    case 2:
    case 3:
    case 4:
        return artwork;
    case 15:
        return 5;
    case 17:
        return 6;
    case 19:
        return 7;
    default:
        return 0;
    }
}

// Builds the price line. An item row with prices 500 and 900 and no labels reads "Bid 500 / Buy
// 900"; a money row puts the second amount first, as in "<buyoutLabel> 900 / Gold 500".
std::u16string AuctionRowPriceText(const AuctionRowView& row, bool moneyRow)
{
    // A row without the table's words keeps short ones of its own.
    const std::u16string price =
        row.priceLabel.empty() ? std::u16string(moneyRow ? u"Gold" : u"Bid") : row.priceLabel;
    if (moneyRow)
    {
        std::u16string text;
        // On a money row the label decides whether the second amount appears, so a labelled amount
        // of 0 is still written.
        if (!row.buyoutLabel.empty())
            text = row.buyoutLabel + u" " + Thousands(row.buyoutPrice) + u" / ";
        return text + price + u" " + Thousands(row.currentPrice);
    }
    std::u16string text = price + u" " + Thousands(row.currentPrice);
    // On an item row the amount decides instead: a buyout price of 0 leaves that part out, even
    // when a label is set.
    if (row.buyoutPrice != 0)
        text += u" / " + (row.buyoutLabel.empty() ? std::u16string(u"Buy") : row.buyoutLabel) + u" " +
                Thousands(row.buyoutPrice);
    return text;
}

namespace
{

// Colour channels are given as 0 to 255 and scaled to 0 to 1, while alpha is passed as 0 to 1
// already.
constexpr UiColour Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, float alpha = 1)
{
    return UiColour{r / 255.0f, g / 255.0f, b / 255.0f, alpha};
}

// Blends all four channels, alpha included, in a straight line: t = 0 gives a and t = 1 gives b. t
// is not clamped, so callers keep it within that range.
UiColour Mix(const UiColour& a, const UiColour& b, float t)
{
    UiColour mixed{};
    for (std::size_t c = 0; c < 4; ++c)
        mixed[c] = a[c] + (b[c] - a[c]) * t;
    return mixed;
}

constexpr UiColour kRed = Rgb(224, 27, 53);
constexpr UiColour kStripe = Rgb(230, 140, 150, 0.03f);

// Hover and press of a board button come from the state its logic chose, not from the mouse:
// the canvas's mouse point sits on the button's centre while it is hovered or pressed and off
// the board otherwise, and comes back afterwards.
class PieceMouse
{
  public:
    // The canvas's mouse point is saved in the initialiser list, before the body moves it. States
    // other than 1 and 2, the disabled state 4 among them, move it off the board.
    PieceMouse(ModernCanvas& canvas, const UiRect& rect, std::uint8_t state)
        : canvas_(canvas), x_(canvas.mouseX()), y_(canvas.mouseY())
    {
        if (state == 1 || state == 2)
            canvas.setMouse(rect.x + rect.width / 2, rect.y + rect.height / 2);
        else
            canvas.setMouse(-1, -1);
    }
    // Puts the saved point back when the object leaves its scope, whichever way the drawing ends.
    ~PieceMouse() { canvas_.setMouse(x_, y_); }
    // Not copyable, since a copy would restore the mouse a second time at the end of its own life.
    PieceMouse(const PieceMouse&) = delete;
    PieceMouse& operator=(const PieceMouse&) = delete;

  private:
    ModernCanvas& canvas_;
    std::int32_t x_, y_;
};

// A plain, accent or danger button's label: at most two wrapped lines, each shortened to the
// button, its colour following the label's own hover; a disabled label is dimmed.
void DrawPieceLabel(ModernCanvas& canvas, const UiRect& rect, std::int32_t style, const AuctionDrawItem& item,
                    bool hovered)
{
    // Leaves 3 pixels free on either side of the label.
    const float room = static_cast<float>(rect.width - 6);
    std::vector<std::u16string> lines = canvas.wrapText(10, item.text, room);
    // Text past the second wrapped line is dropped. Shortening each line afterwards still matters
    // for a single word wider than the button.
    if (lines.size() > 2)
        lines.resize(2);
    // The label's hover has its own id range. The ranges from 36096, 38144 and 40192 lie 2048
    // apart, so they do not run into each other while buttonId stays below 2048.
    const float h = canvas.hoverAmount(38144u + item.buttonId, hovered);
    // Style 4 is white at all times; the other two fade from their resting colour towards white
    // with the hover amount.
    UiColour colour = style == 4   ? mp::White
                      : style == 5 ? Mix(Rgb(230, 140, 150), mp::White, h)
                                   : Mix(Rgb(217, 206, 204), mp::White, h);
    if (item.buttonState == 4)
        colour[3] *= 0.35f;
    const float cx = static_cast<float>(rect.x) + static_cast<float>(rect.width) / 2.0f;
    // Centres the block by line count: in a button at y 353 and 20 high the middle is 363, so one
    // line is drawn at 359 and two at 353 and 365.
    const float top = static_cast<float>(rect.y + rect.height / 2) - (lines.size() == 2 ? 10.0f : 4.0f);
    for (std::size_t i = 0; i < lines.size(); ++i)
        canvas.drawText(10, canvas.elideText(10, lines[i], room), cx, top + 12.0f * static_cast<float>(i),
                        colour, 'c');
}

} // namespace

// Draws one button of the board by its style. The item carries screen coordinates, so the board's
// origin (ox, oy) is taken off first, and one is added to width and height. A style without a case
// draws nothing.
void DrawAuctionPiece(ModernCanvas& canvas, const AuctionDrawItem& item, float ox, float oy)
{
    const std::int32_t style = item.style;
    const UiRect rect{item.x - static_cast<std::int32_t>(ox), item.y - static_cast<std::int32_t>(oy),
                      item.width + 1, item.height + 1};
    const bool enabled = item.buttonState != 4;
    // State 1 is hovered and 2 pressed; 4 is disabled and therefore never lit.
    const bool lit = item.buttonState == 1 || item.buttonState == 2;
    const bool pressed = item.buttonState == 2;
    const std::uint32_t widget = 36096u + item.buttonId;
    const float x = static_cast<float>(rect.x), y = static_cast<float>(rect.y);
    const float w = static_cast<float>(rect.width), hgt = static_cast<float>(rect.height);
    // Has to be a named local: it holds the simulated mouse point until the function returns, so
    // that it covers both the drawing calls and the hover lookups in the switch.
    PieceMouse mouse(canvas, rect, item.buttonState);
    switch (style)
    {
    case 1:
        canvas.drawButton(rect, u"", 7, enabled, false, -1, false, widget);
        break;
    case 2:
        canvas.drawButton(rect, item.text, 5, enabled, item.active, -1, false, widget);
        break;
    case 3:
    case 4:
    case 5:
        // Styles 3, 4 and 5 become the toolkit's button kinds 0, 1 and 2. The face gets an empty
        // text because DrawPieceLabel adds the label itself, wrapped to two lines.
        canvas.drawButton(rect, u"", static_cast<std::uint8_t>(style - 3), enabled, pressed, -1, false,
                          widget);
        DrawPieceLabel(canvas, rect, style, item, enabled && lit);
        break;
    case 6:
    {
        // Hover (m) and selection (sel) are separate amounts under separate ids. The larger one
        // colours the border, at 70 percent strength at most while both stay within 0 to 1.
        const float m = canvas.hoverAmount(widget, lit);
        const float sel = canvas.hoverAmount(40192u + item.buttonId, item.active);
        const float k = 0.7f * std::max(sel, m);
        // The upper face colour moves from (29, 15, 19) at m = 0 to (40, 20, 26) at m = 1.
        canvas.fillGradientRect(x, y, w, hgt,
                                Rgb(static_cast<std::uint8_t>(29 + 11 * m),
                                    static_cast<std::uint8_t>(15 + 5 * m),
                                    static_cast<std::uint8_t>(19 + 7 * m)),
                                Rgb(18, 10, 12, 0.9f), Mix(mp::Rule, mp::Accent, k), {4, 0, 4, 0});
        // Tests the amount and not item.active, so the wash and the left bar follow the value
        // hoverAmount returns and are left out when it is practically zero.
        if (sel > 0.01f)
        {
            canvas.fillHorizontalGradient(x, y, w, hgt, WithAlphaOf(kRed, 0.24f * sel), mp::Clear);
            canvas.fillRect(x, y, 2, hgt, WithAlphaOf(mp::Accent, sel));
        }
        canvas.fillCircle(x + 11, y + hgt / 2.0f, 2.5f, Mix(mp::RuleStrong, mp::Accent, sel), mp::Clear);
        canvas.drawText(4, item.text, x + 21, static_cast<float>(rect.y + rect.height / 2 - 4),
                        Mix(Mix(mp::Muted, mp::White, m), mp::White, sel));
        break;
    }
    case 7:
        // Drawn 4 pixels inside the rectangle on each side.
        canvas.fillGradientRect(x + 4, y + 4, w - 8, hgt - 8, mp::Accent, kRed, mp::Clear);
        break;
    case 8:
    case 9:
    case 10:
    {
        const float e = canvas.hoverAmount(widget, enabled && lit);
        const UiColour face =
            Rgb(static_cast<std::uint8_t>(29 + 11 * e), static_cast<std::uint8_t>(15 + 5 * e),
                static_cast<std::uint8_t>(19 + 7 * e));
        ModernToolkit& toolkit = canvas.toolkit();
        // The opacity belongs to the toolkit and affects more than this button, so the old value
        // is kept and set again before leaving the case. A return added in between would leave
        // later drawing faded.
        const float opacity = toolkit.interfaceOpacity();
        if (!enabled)
            toolkit.setInterfaceOpacity(opacity * 0.35f);
        canvas.fillGradientRect(x, y, w, hgt, face, pressed ? mp::Crimson : face,
                                Mix(mp::RuleStrong, mp::Accent, e));
        // Styles 8, 9 and 10 differ only in the glyph: 3, 0 and 1. It is drawn at 70 percent of
        // the button's height.
        const std::uint8_t glyph = style == 8 ? 3 : style == 9 ? 0 : 1;
        canvas.drawGlyph(glyph, x + w / 2.0f, y + hgt / 2.0f, 0.7f * hgt,
                         enabled ? Mix(mp::Muted, mp::White, e) : mp::Faint, mp::Clear);
        toolkit.setInterfaceOpacity(opacity);
        break;
    }
    default:
        break;
    }
}

namespace
{

// A fixed box, placed relative to its panel's top-left corner. Style selects the look in
// DrawAuctionPanelContents: 0 to 2 are filled areas, 3 to 6 input fields, 7 an item slot and 8 a
// plain line. For style 7 only x and y count, since the slot has its own size.
struct PanelBox
{
    std::int16_t x, y, width, height;
    std::uint8_t style;
};
// A block of equally high rows: 7 rows of 51 from y 124 end at 481, inside the list box that runs
// from 123 to 488.
struct PanelRows
{
    std::int16_t x, y, width, rowHeight, rows;
};
// x is the left edge, the centre or the right edge of the text, as alignment says. Style 0 is a
// panel title, 1 a heading with dots beside it, and 2 a small muted caption. The text is only
// pointed at, which suits the string literals used in the table.
struct PanelLabel
{
    const char16_t* text;
    std::int16_t x, y;
    std::uint8_t style;
    char alignment = 'l';
};

// The order of the entries is the drawing order, so a box that lies on another must come after it:
// on panel 1 the side column follows the list area it covers, and the fields follow the strip
// behind them.
std::vector<PanelBox> AuctionPanelBoxes(std::uint8_t panel)
{
    switch (panel)
    {
    case 1:
        return {{14, 55, 720, 1, 8},  {14, 60, 720, 32, 0},   {35, 67, 17, 17, 6},    {86, 67, 17, 17, 6},
                {173, 66, 41, 21, 4}, {246, 66, 41, 21, 4},   {340, 66, 121, 21, 4},  {462, 64, 175, 23, 3},
                {224, 75, 12, 2, 8},  {14, 123, 720, 365, 1}, {14, 123, 141, 365, 2}, {105, 566, 132, 23, 5}};
    // Both of these tabs show two lists, so they share boxes and rows and differ in their labels.
    case 2:
    case 3:
        return {{14, 55, 720, 1, 8},    {14, 60, 720, 32, 0},    {373, 63, 1, 26, 8},
                {14, 122, 356, 429, 1}, {373, 122, 360, 429, 1}, {341, 564, 146, 23, 5}};
    case 4:
        return {{14, 55, 720, 1, 8},
                {14, 60, 720, 32, 0},
                {14, 123, 720, 430, 1},
                {14, 123, 141, 430, 2},
                {323, 565, 146, 23, 5}};
    case 5:
        return {{1, 37, 254, 1, 8}, {88, 85, 112, 22, 3}, {88, 112, 112, 22, 3}, {88, 138, 112, 22, 3}};
    case 6:
        return {{1, 37, 254, 1, 8},    {23, 44, 36, 36, 7},   {94, 85, 100, 22, 3},
                {94, 112, 100, 22, 3}, {94, 138, 127, 22, 3}, {94, 164, 100, 22, 3}};
    case 7:
        return {{1, 26, 254, 1, 8}, {110, 30, 36, 36, 7}, {11, 67, 235, 298, 1}};
    default:
        return {};
    }
}

// Only the four board tabs have striped rows; the small panels get an empty list and the stripe
// loop does nothing. The x positions match those of RowPlace.
std::vector<PanelRows> AuctionPanelRows(std::uint8_t panel)
{
    switch (panel)
    {
    case 1:
        return {{155, 124, 557, 51, 7}};
    case 2:
    case 3:
        return {{14, 127, 342, 51, 8}, {373, 127, 339, 51, 8}};
    case 4:
        return {{155, 124, 557, 51, 8}};
    default:
        return {};
    }
}

std::vector<PanelLabel> AuctionPanelLabels(std::uint8_t panel)
{
    switch (panel)
    {
    case 1:
        return {{u"Revav", 56, 71, 2},       {u"Ozur Level", 107, 71, 2}, {u"Quality", 330, 71, 2, 'r'},
                {u"Item", 173, 106, 2},      {u"Name", 211, 106, 2},      {u"Level", 425, 106, 2},
                {u"Time Left", 472, 106, 2}, {u"Price", 667, 106, 2}};
    case 2:
        return {{u"SELL", 194, 70, 1, 'c'}, {u"BUY", 553, 70, 1, 'c'},   {u"Item", 31, 106, 2},
                {u"Name", 69, 106, 2},      {u"Time Left", 131, 106, 2}, {u"Price", 198, 106, 2},
                {u"Item", 394, 106, 2},     {u"Name", 432, 106, 2},      {u"Time Left", 494, 106, 2},
                {u"Price", 561, 106, 2},    {u"Amount", 273, 572, 2}};
    // The right list of this panel is the money list: panel 3 belongs to tab 2, the one MoneyList
    // tests for.
    case 3:
        return {
            {u"ITEM", 194, 70, 1, 'c'},           {u"MONEY", 553, 70, 1, 'c'},   {u"Type", 45, 106, 2},
            {u"Recovery Time Left", 78, 106, 2},  {u"Item Name", 206, 106, 2},   {u"Type", 413, 106, 2},
            {u"Recovery Time Left", 451, 106, 2}, {u"Amount", 708, 106, 2, 'r'}, {u"Amount", 273, 572, 2}};
    case 4:
        return {{u"Item", 173, 106, 2},      {u"Name", 211, 106, 2},  {u"Level", 425, 106, 2},
                {u"Time Left", 489, 106, 2}, {u"Price", 555, 106, 2}, {u"Amount", 254, 572, 2}};
    case 5:
        return {{u"Bids", 22, 17, 0},
                {u"Current Bid", 20, 91, 2},
                {u"Buy Now", 20, 119, 2},
                {u"Lowest Bid", 20, 146, 2}};
    case 6:
        return {{u"Auction Setup", 22, 17, 0},
                {u"Starting Price", 7, 92, 2},
                {u"Buy Now Price", 7, 119, 2},
                {u"Auction Length", 6, 145, 2},
                {u"Auction Fee", 6, 172, 2}};
    case 7:
        return {{u"View Details", 16, 10, 0}};
    default:
        return {};
    }
}

// The boxes, row stripes and labels of a panel whose top-left is (x, y) on the canvas; the
// mouse shows no hover on it.
void DrawAuctionPanelContents(ModernCanvas& canvas, std::uint8_t panel, float x, float y)
{
    const std::int32_t mouseX = canvas.mouseX(), mouseY = canvas.mouseY();
    // Keeps the slots in the panel from reacting to the pointer. The point is put back by hand at
    // the end, so an early return added to this function would leave the canvas without its mouse.
    canvas.setMouse(-1, -1);
    for (const PanelBox& box : AuctionPanelBoxes(panel))
    {
        const float bx = x + box.x, by = y + box.y, bw = box.width, bh = box.height;
        switch (box.style)
        {
        case 0:
            canvas.fillGradientRect(bx, by, bw, bh, WithAlphaOf(mp::DeepLight, 0.45f), mp::Ink60, mp::Rule);
            break;
        case 1:
            canvas.fillGradientRect(bx, by, bw, bh, mp::Ink60, mp::Ink60, mp::Rule);
            break;
        case 2:
            canvas.fillGradientRect(bx, by, bw, bh, WithAlphaOf(mp::Deep, 0.6f), Rgb(18, 10, 12, 0.6f),
                                    mp::Rule);
            break;
        case 3:
        case 4:
        case 5:
        case 6:
            canvas.fillGradientRect(bx, by, bw, bh, mp::Ink, mp::Ink, mp::RuleStrong);
            // Styles 3 and 5 get a bar 2 pixels wide at the left edge, red or amber; 4 and 6 stay
            // plain.
            if (box.style == 3 || box.style == 5)
                canvas.fillRect(bx, by, 2, bh, box.style == 3 ? kRed : Rgb(154, 106, 36));
            break;
        case 7:
            // The table's slot boxes are 36 by 36, and 2 pixels on each side centre a 32 pixel
            // slot in them.
            DrawDialogItemSlot(canvas, bx + 2, by + 2, false, 36607);
            break;
        case 8:
            canvas.fillRect(bx, by, bw, bh, mp::Rule);
            break;
        default:
            break;
        }
    }
    for (const PanelRows& area : AuctionPanelRows(panel))
        for (std::int32_t i = 0; i < area.rows; ++i)
        {
            const float top = y + static_cast<float>(area.y + i * area.rowHeight);
            // Odd rows are tinted, counting from 0: on panel 1 the first stripe starts at 124 + 51
            // = 175.
            if (i % 2 == 1)
                canvas.fillRect(x + area.x, top, area.width, area.rowHeight, kStripe);
            // The separator sits on the top edge of a row, so the first row has none. It stops 6
            // pixels short of either end.
            if (i > 0)
                canvas.fillRect(x + area.x + 6, top, static_cast<float>(area.width - 12), 1, mp::Rule);
        }
    for (const PanelLabel& label : AuctionPanelLabels(panel))
    {
        const float lx = x + label.x, ly = y + label.y;
        if (label.style == 1)
        {
            // The width returned by drawText places the dots 12 pixels beyond the text: a heading
            // 40 wide centred on 194 gets them at 162 and 226. This relies on style 1 labels being
            // centred, as those in the table are.
            const float w =
                static_cast<float>(canvas.drawText(3, label.text, lx, ly, mp::Gold, label.alignment));
            canvas.fillCircle(lx - w / 2 - 12, ly + 5, 2.5f, mp::Accent, mp::Clear);
            canvas.fillCircle(lx + w / 2 + 12, ly + 5, 2.5f, mp::Accent, mp::Clear);
        }
        else
            canvas.drawText(label.style == 0 ? 2 : 10, label.text, lx, ly,
                            label.style == 0 ? mp::White : mp::Muted, label.alignment);
    }
    canvas.setMouse(mouseX, mouseY);
}

// Draws the record's loose pieces in list order, so a later piece covers an earlier one. Icons get
// just their slot or frame; the pictures come after the canvas is finished.
void DrawAuctionItems(ModernCanvas& canvas, const AuctionHouseView& view, std::uint32_t uiWidth,
                      std::uint32_t uiHeight)
{
    const float ox = static_cast<float>(view.x), oy = static_cast<float>(view.y);
    std::uint32_t scrollBars = 0;
    std::uint8_t slots = 0;
    for (const AuctionDrawItem& item : view.items)
    {
        const float x = static_cast<float>(item.x) - ox, y = static_cast<float>(item.y) - oy;
        const float w = static_cast<float>(item.width), h = static_cast<float>(item.height);
        switch (item.kind)
        {
        case AuctionDrawItem::Panel:
        {
            const std::uint8_t panel = AuctionPanelKind(item.panel);
            if (panel == 0)
                break;
            // The panel's frame is a window of its own over the board.
            {
                // This canvas has an origin of its own and therefore takes the item's screen
                // position, not the board-relative x and y. The mouse at -1 keeps hover off the
                // frame, and the inner block ends the canvas before the panel's contents are drawn
                // on the board's.
                ModernCanvas frame(canvas.toolkit(), canvas.list(), item.x, item.y, -1, -1, uiWidth, uiHeight,
                                   kAuctionBoardCanvasId + 100);
                // Panel 7 needs the taller frame, since its list box reaches down to 67 + 298 =
                // 365.
                frame.drawWindowFrame(256, panel == 7 ? 512.0f : 256.0f, 160);
            }
            DrawAuctionPanelContents(canvas, panel, x, y);
            break;
        }
        case AuctionDrawItem::Rect:
            // The order of these tests decides: the drop-down colour comes first whatever the
            // size, then a 16 by 16 box, and any other rectangle counts as a list selection, whose
            // own height is ignored.
            if (item.colour == 0x80484848)
            {
                // A drop-down's list frame.
                canvas.fillGradientRect(x, y, w, h, mp::Deep, Rgb(18, 10, 12), mp::RuleStrong);
                canvas.fillRect(x, y, w, 1, mp::Accent70);
            }
            else if (item.width == 16 && item.height == 16)
                canvas.fillGradientRect(x - 1, y - 1, 18, 18, mp::Ink, mp::Ink, mp::RuleStrong);
            else
                // A list's selection: always one row high.
                canvas.fillGradientRect(x, y, w + 4, 51, WithAlphaOf(kRed, 0.18f), WithAlphaOf(kRed, 0.08f),
                                        WithAlphaOf(mp::Accent, 0.6f));
            break;
        case AuctionDrawItem::Text:
            // A value of 0 or more is the text's right edge in screen coordinates, so the board's
            // origin is taken off it as well. A negative one means left aligned at x.
            if (item.alignRight >= 0)
                canvas.drawText(10, item.text, static_cast<float>(item.alignRight) - ox, y + 2,
                                ModernTextColour(item.colour), 'r');
            else
                canvas.drawText(10, item.text, x, y + 2, ModernTextColour(item.colour));
            break;
        case AuctionDrawItem::Icon:
            // A width of 32 gets a full item slot, drawn with the mouse moved away so that it
            // shows no hover; other sizes get a thin frame one pixel outside the picture.
            if (item.width == 32)
            {
                const std::int32_t mouseX = canvas.mouseX(), mouseY = canvas.mouseY();
                canvas.setMouse(-1, -1);
                // The 8-bit counter gives ids from 36352 to 36607 and then starts again at 36352.
                DrawDialogItemSlot(canvas, x, y, true, 36352u + slots++);
                canvas.setMouse(mouseX, mouseY);
            }
            else
                canvas.fillGradientRect(x - 1, y - 1, w + 2, w + 2, mp::Ink, mp::Ink, mp::RuleStrong);
            break;
        case AuctionDrawItem::Button:
            DrawAuctionPiece(canvas, item, ox, oy);
            break;
        case AuctionDrawItem::Scrollbar:
            // Scroll bars take ids four apart. The remainder keeps the last group at 35840 + 4 *
            // 63 = 36092, just below the button ids that start at 36096.
            DrawModernScrollBar(canvas, x, y, item.height, item.thumbOffset, item.thumbLength, item.upHover,
                                item.downHover, 35840u + 4 * (scrollBars++ % 64));
            break;
        default:
            break;
        }
    }
}

// Tells whether a 32 pixel icon at screen position (x, y) meets the open panel, given as x, y,
// width and height. A width of 0 means no panel. Touching counts: with the panel at x 400 an icon
// at 368 is under it and one at 367 is not.
bool UnderPanel(const AuctionHouseView& view, std::int32_t x, std::int32_t y)
{
    const auto& r = view.panelRect;
    return r[2] > 0 && x + 32 >= r[0] && x <= r[0] + r[2] && y + 32 >= r[1] && y <= r[1] + r[3];
}

} // namespace

// Draws from back to front: frame, tab contents, rows, loose pieces, price entry, then item
// pictures. Returns true once the board is drawn, even if there is no renderer for the pictures.
bool DrawModernAuctionBoard(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                            const AuctionHouseView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.visible || toolkit.pipeline() == nullptr)
        return false;
    {
        // The board's frame sits inside its picture's margin; the tabs and the close button stand
        // where a title would be.
        ModernCanvas frame(toolkit, list, view.x + 10, view.y + 6, -1, -1, uiWidth, uiHeight,
                           kAuctionBoardCanvasId + 100);
        frame.drawWindowFrame(kBoardWidth, kBoardHeight, 320);
    }
    {
        // Its origin is the board's corner, so the code in this block works in board coordinates,
        // while the icon passes below add view.x and view.y themselves.
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                            kAuctionBoardCanvasId);
        // The tab's boxes, row stripes, headings and column heads, then its rows.
        if (view.tab >= 0 && view.tab <= 3)
            DrawAuctionPanelContents(canvas, static_cast<std::uint8_t>(view.tab + 1), 0, 0);
        if (view.tab == 0)
        {
            const std::u16string filter(view.nameFilter.begin(), view.nameFilter.end());
            // The text starts 8 pixels into the search field, which spans x 462 to 637, and its
            // 163 pixels of room end at 633. An empty filter shows a faint hint instead.
            canvas.drawText(10, filter.empty() ? u"Item name" : canvas.elideText(10, filter, 163), 470, 69,
                            filter.empty() ? mp::Faint : mp::White);
            if (!view.priceLine.empty())
                canvas.drawText(4, std::u16string(view.priceLine.begin(), view.priceLine.end()), 219, 96,
                                mp::Gold);
        }
        // Tabs 1 and 2 have two lists and the others one, the same split RowPlace makes.
        for (std::int32_t side = 0; side < (view.tab == 1 || view.tab == 2 ? 2 : 1); ++side)
            DrawRows(canvas, view, side);
        // The sum is right aligned in the money field at the foot of the tab's panel: on tab 0 it
        // ends at 227 in a field that ends at 237. The three x values follow the boxes in
        // AuctionPanelBoxes.
        canvas.drawText(10, u"Gold " + Thousands(view.money), view.tab == 0 ? 227.0f : view.tab == 3 ? 462.0f : 465.0f,
                        572, mp::Gold, 'r');
        // Comes after the rows, so that a panel or drop-down list covers their text.
        DrawAuctionItems(canvas, view, uiWidth, uiHeight);
    }
    if (view.priceOpen)
        DrawAmountInput(toolkit, list, view.priceX, view.priceY, view.priceEditing, view.priceText, view.priceOkState,
                        view.priceCancelState, view.priceCloseState, view.mouseX, view.mouseY, uiWidth, uiHeight);
    // From this point on only item pictures are drawn, and they need the scene renderer.
    if (renderer == nullptr)
        return true;
    SceneDeviceResources& gpu = renderer->gpu();
    // Sets the scene's quad descriptors for the icon drawing, after the canvases have used the
    // same command list. Skipped while there is no heap.
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
    for (std::int32_t side = 0; side < 2; ++side)
    {
        // Money rows have no picture.
        if (MoneyList(view.tab, side))
            continue;
        const auto& rows = view.rows[static_cast<std::size_t>(side)];
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            // A type of 0 marks a row without an item to show; its slot stays empty.
            if (rows[i].itemType == 0)
                continue;
            InventoryItem item;
            item.type = rows[i].itemType;
            item.typeId = rows[i].itemTypeId;
            item.count = rows[i].count;
            item.occupied = true;
            // Same offsets as the slot in DrawRows: row 1 of tab 0 lands at (163, 182) from the
            // board's corner.
            const auto [x, y, w] = RowPlace(view.tab, side, static_cast<std::int32_t>(i));
            // Pictures are drawn after the panel, so one beneath it would show through on top. It
            // is left out whole, even if the panel only covers part of it.
            if (UnderPanel(view, view.x + x + 8, view.y + y + 7))
                continue;
            DrawItemIcon(*renderer, list, item, view.x + x + 8, view.y + y + 7, 32, 0xFFFFFFFF, uiWidth, uiHeight,
                         false);
        }
    }
    // These already have screen positions and their own size. They are not tested against the
    // panel, because an icon shown in the panel itself would then vanish.
    for (const AuctionDrawItem& icon : view.items)
    {
        if (icon.kind != AuctionDrawItem::Icon || icon.itemType == 0)
            continue;
        InventoryItem item;
        item.type = icon.itemType;
        item.typeId = icon.itemTypeId;
        item.count = icon.count;
        item.occupied = true;
        DrawItemIcon(*renderer, list, item, icon.x, icon.y, icon.width, 0xFFFFFFFF, uiWidth, uiHeight, false);
    }
    // Binds the scene's descriptors once more after the icons, so the command list leaves with
    // them in place whatever DrawItemIcon has bound.
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
    return true;
}

namespace
{

// Slots and item pictures both take their place from this, so they stay aligned; the result is
// relative to the window's corner.
std::array<float, 2> MarketCellAt(std::int32_t n)
{
    return {static_cast<float>(MarketGridSlotX(n)), static_cast<float>(MarketGridSlotY(n))};
}

} // namespace

// Draws either the player's own stall or one being browsed; ownShown picks the buttons and the
// naming hint. Without a renderer the window and the price entry still appear, just without item
// pictures.
bool DrawModernPlayerMarket(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                            const PlayerMarketView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if ((!view.ownShown && !view.browseShown) || toolkit.pipeline() == nullptr)
        return false;
    {
        // While the price entry is open the window gets no mouse position, so nothing beneath the
        // entry lights up.
        ModernCanvas canvas(toolkit, list, view.x, view.y, view.pricePanel ? -1 : view.mouseX,
                            view.pricePanel ? -1 : view.mouseY, uiWidth, uiHeight, kPlayerMarketCanvasId);
        canvas.drawWindowFrame(static_cast<float>(view.width), static_cast<float>(view.height), 100);
        DrawModernDialogHeader(canvas, static_cast<float>(view.width), u"Player Market", u"",
                               DialogRect{162, 8, 20, 20}, view.closeState, 1);
        // The market message over its panel, and the products' label over the grid.
        canvas.drawText(4, u"Market Message", 18, 50, mp::Gold);
        // The box spans y 62 to 114, room for three lines at 68, 84 and 100. The loop over
        // titleLines sets no limit of its own.
        canvas.fillGradientRect(14, 62, static_cast<float>(view.width - 28), 52, mp::Ink60, mp::Ink60, mp::Rule);
        canvas.drawText(4, u"Products", 18, 128, mp::Gold);
        // Unpacks red, green and blue from the low three bytes and ignores the top one; alpha is
        // fixed at 1. 0x00FF8000 gives about (1, 0.5, 0).
        const UiColour titleColour{static_cast<float>((view.titleColour >> 16) & 0xFF) / 255.0f,
                                   static_cast<float>((view.titleColour >> 8) & 0xFF) / 255.0f,
                                   static_cast<float>(view.titleColour & 0xFF) / 255.0f, 1.0f};
        float line = 68;
        for (const std::u16string& text : view.titleLines)
        {
            canvas.drawText(10, text, 21, line, titleColour);
            line += 16;
        }
        // The caret follows the last line's text. By now line has moved one step past it, hence
        // the 16 taken off: after two lines it stands at 100 and the caret goes to 84. With no
        // text it sits at the start of the first line.
        if (view.caret)
            canvas.drawText(10, u"_", 21 + static_cast<float>(view.titleLines.empty() ? 0 : canvas.measureText(10, view.titleLines.back())),
                            view.titleLines.empty() ? 68 : line - 16, mp::White);
        // The hint shows only on the player's own stall, and gives way once there is a title or
        // the caret.
        if (view.ownShown && view.titleLines.empty() && !view.caret)
            canvas.drawText(4, u"Click to name the stall", 21, 68, mp::Faint);
        for (std::int32_t n = 0; n < 20; ++n)
        {
            const auto [cx, cy] = MarketCellAt(n);
            DrawDialogItemSlot(canvas, cx, cy, n == view.hoveredCell, 0x10u + static_cast<std::uint32_t>(n));
        }
        // Cancel on the own stall and Leave on another's are the same button in the same place:
        // both use stopState and id 3, and only the word differs.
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
    // Runs after the window's canvas has ended, so the pictures lie over the slots. There is no
    // early return for a missing renderer, since the price entry below must still be drawn.
    if (renderer != nullptr)
    {
        SceneDeviceResources& gpu = renderer->gpu();
        if (gpu.heap)
            BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
        for (std::int32_t n = 0; n < 20; ++n)
        {
            const MarketCellView& cell = view.cells[static_cast<std::size_t>(n)];
            // An empty cell keeps its bare slot.
            if (cell.itemType == 0)
                continue;
            InventoryItem item;
            item.type = cell.itemType;
            item.typeId = cell.itemTypeId;
            item.count = cell.count;
            item.occupied = true;
            const auto [cx, cy] = MarketCellAt(n);
            // The item stays in its cell while it is carried; the second copy is centred on the
            // cursor by taking off half of 32 and is about half transparent (alpha 0x7F).
            DrawItemIcon(*renderer, list, item, view.x + static_cast<std::int32_t>(cx),
                         view.y + static_cast<std::int32_t>(cy), 32, 0xFFFFFFFF, uiWidth, uiHeight, false);
            // The item being carried follows the cursor, faded, over its cell.
            if (n == view.heldCell)
                DrawItemIcon(*renderer, list, item, view.mouseX - 16, view.mouseY - 16, 32, 0x7FFFFFFF,
                             uiWidth, uiHeight, false);
        }
        if (gpu.heap)
            BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
    }
    // The hovered item's tooltip (with its unit price) is drawn over the window by the tooltip
    // layer; the price is typed in the shared money entry.
    if (view.pricePanel)
        DrawAmountInput(toolkit, list, view.priceX, view.priceY, view.priceEditing, view.priceText,
                        view.priceOkState, view.priceCancelState, view.priceCloseState, view.mouseX,
                        view.mouseY, uiWidth, uiHeight);
    return true;
}

// Adds the open and pipeline checks in front of DrawModernQuantityPopup, so the caller learns from
// the result whether a popup was drawn.
bool DrawQuantityPopupRecord(ModernToolkit& toolkit, platform::gpu::CommandList& list, const QuantityPopupRecord& popup,
                             std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!popup.open || toolkit.pipeline() == nullptr)
        return false;
    DrawModernQuantityPopup(toolkit, list, popup, mouseX, mouseY, uiWidth, uiHeight);
    return true;
}

} // namespace native
