/*
 * Draws four reward and gambling views: the claim list, the Warrior Reward window, the opponent
 * choice and the gambling house panel. Each function returns false without drawing when its view
 * is hidden or the toolkit has no pipeline; otherwise it opens a canvas and paints from back to
 * front. The warrior and opponent windows hand their frame, titles and main scroll bar to the
 * common item list window and then add their own parts. Their views hold screen positions, so the
 * window's corner is subtracted before anything reaches the canvas, which is itself placed at that
 * corner.
 */
#include "client/ui/dialogs/reward_windows.h"

#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/dialogs/dialog_layout.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <string>

namespace native
{
namespace
{

namespace rp = dialog_palette;

// Splits 0xAARRGGBB into red, green, blue and alpha from 0 to 1, with alpha moved to the end.
// 0xFFE01B35 becomes about (0.878, 0.106, 0.208, 1).
UiColour RewardArgb(std::uint32_t argb)
{
    return UiColour{static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                    static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

// Texts at absolute positions, drawn relative to the canvas.
void DrawRewardTexts(ModernCanvas& canvas, const std::vector<ShopTextItem>& items, std::int32_t wx, std::int32_t wy,
               std::uint8_t font)
{
    for (const ShopTextItem& item : items)
        canvas.drawText(font, item.text, static_cast<float>(item.x - wx), static_cast<float>(item.y - wy),
                        ModernTextColour(item.colour));
}

// Only the bar's corner is made relative to the window; the thumb's offset and length are passed
// on as they are.
void DrawRewardScrollBar(ModernCanvas& canvas, const ShopScrollBarView& bar, std::int32_t wx, std::int32_t wy,
                   std::uint32_t widgetBase)
{
    DrawModernScrollBar(canvas, static_cast<float>(bar.x - wx), static_cast<float>(bar.y - wy), bar.height,
                        bar.thumbOffset, bar.thumbLength, bar.upState, bar.downState, widgetBase);
}

// Scales the alpha the colour already has instead of replacing it. The colour is taken by value,
// so a palette constant passed in stays unchanged.
UiColour RewardAlpha(UiColour colour, float alpha)
{
    colour[3] *= alpha;
    return colour;
}

} // namespace

// The window grows downward with its rows, and the buttons are placed from the bottom edge, so
// they move with it.
bool DrawClaimWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const ClaimWindowView& view,
                     std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.visible || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                        kClaimWindowCanvasId);
    const float n = static_cast<float>(view.rows.size());
    // 62 pixels stand above the first row, each row takes 52, and 40 are left for the buttons.
    // Three rows give 258: the last row ends at 212 and the buttons run from 224 to 248. With no
    // rows the height is 102.
    const float h = 102 + 52 * n;
    canvas.fillGradientRect(0, 0, 360, h, rp::DeepLight, rp::Deep, rp::RuleStrong, {6, 0, 6, 0});
    canvas.fillHorizontalGradient(6, 0, 120, 2, rp::Accent, rp::Clear);
    canvas.drawText(1, view.title, 16, 12, rp::White);
    canvas.drawText(4, view.subtitle, 16, 40, rp::Gold);
    for (std::size_t i = 0; i < view.rows.size(); ++i)
    {
        // Rows are 46 high on a step of 52, which leaves 6 pixels between them.
        const float y = 52.0f * static_cast<float>(i);
        canvas.fillGradientRect(12, 62 + y, 336, 46, rp::DeepLight, rp::Ink60, rp::Rule);
        canvas.drawText(4, view.rows[i].label, 22, 70 + y, rp::Muted);
        canvas.drawText(5, view.rows[i].value, 22, 85 + y, rp::White);
    }
    const std::int32_t top = static_cast<std::int32_t>(h) - 34;
    // The buttons have fixed places, so leaving out an optional one leaves its space empty and
    // does not shift the others.
    if (view.offerDontShow)
    {
        const UiRect rect{12, top, 150, 24};
        canvas.drawButton(rect, u"Don't show automatically", 0, true, false, -1, canvas.isMouseOver(rect), 1328);
    }
    if (view.hasAction)
    {
        const UiRect rect{178, top, 80, 24};
        canvas.drawButton(rect, view.actionLabel, 1, view.actionEnabled, false, -1, canvas.isMouseOver(rect), 1329);
    }
    const UiRect close{268, top, 80, 24};
    canvas.drawButton(close, u"Close", 0, true, false, -1, canvas.isMouseOver(close), 1330);
    return true;
}

// The grade bars need gradeSheet; without it they are skipped and the rest of the window is still
// drawn.
bool DrawWarriorRewardWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                             const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                             const PointsExchangeView& view, std::int32_t mouseX, std::int32_t mouseY,
                             std::uint32_t uiWidth, std::uint32_t uiHeight,
                             std::optional<std::uint32_t> gradeSheet)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kWarriorRewardCanvasId);
    // Holds pointers to the view's texts and scroll bar, so the view must live until the drawing
    // call below returns.
    ItemListWindow window;
    window.width = 509;
    window.height = 414;
    window.sprite = view.titleSprite;
    window.subtitles = &view.outlinedTexts;
    window.texts = &view.texts;
    // Already relative to the window's corner, unlike the gauges, grade bars and texts of the
    // view.
    window.close = DialogRect{470, 12, 22, 22};
    window.closeState = view.closeState;
    window.scrollBar = &view.scrollBar;
    window.title = u"Warrior Reward";
    window.widgetBase = 34752;
    // Comes first because the rules, labels, gauges and buttons that follow lie on top of the
    // frame.
    DrawModernItemListWindow(canvas, renderer, textures, window, uiWidth, uiHeight);
    DrawSectionRule(canvas, u"Warrior Reward", 50);
    DrawMutedLabel(canvas, u"Reward", 92);
    DrawMutedLabel(canvas, u"Kills", 117);
    DrawSectionRule(canvas, u"Death Benefit", 202);
    DrawMutedLabel(canvas, u"Deaths", 246);
    DrawMutedLabel(canvas, u"Reward Level", 270);
    // Full lengths of the two gauges in pixels, in the order of view.gauges.
    const float widths[2] = {153, 200};
    for (std::size_t k = 0; k < 2; ++k)
    {
        const PointsExchangeView::Gauge& g = view.gauges[k];
        // The fill arrives in pixels and the bar wants a share, so it is divided by the gauge's
        // own length: 51 of 153 is a third. A changed width must therefore agree with whatever
        // fills the gauge.
        canvas.drawProgressBar(static_cast<float>(g.x - view.x), static_cast<float>(g.y - view.y + 4), widths[k], 8,
                               static_cast<float>(g.fill) / widths[k], rp::Accent, RewardArgb(0xFFE01B35));
    }
    DrawModernStateButton(canvas, DialogRect{311, 151, 134, 27}, u"Warrior Reward", 1, view.buttonStates[0], 34753);
    DrawModernStateButton(canvas, DialogRect{311, 362, 134, 27}, u"Death Benefit", 1, view.buttonStates[1], 34754);
    if (gradeSheet)
        for (const PointsExchangeView::GradeBar& bar : view.gradeBars)
        {
            // The sheet's top rows at their own scale: a shorter column shows less of it.
            if (bar.height <= 0)
                continue;
            // The height on screen and the share of the sheet shrink together, so the picture is
            // cut and not squeezed: a height of 64 shows the top quarter. Beyond 256 the bar stops
            // growing.
            const float rows = static_cast<float>(std::min(bar.height, 256));
            canvas.drawTexture(*gradeSheet, static_cast<float>(bar.x - view.x), static_cast<float>(bar.y - view.y),
                               256, rows, {0, 0, 1, rows / 256.0f}, {1, 1, 1, 1});
        }
    // Drawn last, so that the numbers stay readable over the grade bars.
    DrawRewardTexts(canvas, view.panelTexts, view.x, view.y, 10);
    return true;
}

// Has two scroll bars: the one of the item list window and a second for the list on the right,
// which is drawn here.
bool DrawGamblingEntryWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                             const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                             const GamblingEntryView& view, std::int32_t mouseX, std::int32_t mouseY,
                             std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kGamblingEntryCanvasId);
    // Tall enough for the button row with 14 pixels under it.
    constexpr DialogRect kMove{293, 323, 67, 27}, kCancel{393, 323, 67, 27};
    ItemListWindow window;
    window.width = 509;
    // Both buttons ask for 323 + 27 + 14 = 364, so the minimum of 365 decides now. Moving a button
    // down by more than one pixel would stretch the window.
    window.height = static_cast<float>(std::max({365, kMove.y + kMove.h + 14, kCancel.y + kCancel.h + 14}));
    window.sprite = view.titleSprite;
    window.subtitles = &view.outlinedTexts;
    window.texts = &view.texts;
    window.close = DialogRect{468, 12, 22, 22};
    window.closeState = view.closeState;
    window.scrollBar = &view.scrollBar;
    window.title = u"Please choose opposite NPC.";
    window.widgetBase = 34656;
    DrawModernItemListWindow(canvas, renderer, textures, window, uiWidth, uiHeight);
    const ShopScrollBarView& bar = view.listScrollBar;
    // Backdrop of the right-hand list. It runs from 268 to 4 pixels short of the scroll bar and
    // reaches 2 pixels beyond the bar at top and bottom, so it follows the bar's position and
    // height.
    canvas.fillGradientRect(268, static_cast<float>(bar.y - view.y - 2), static_cast<float>(bar.x - view.x - 272),
                            static_cast<float>(bar.height + 4), rp::Ink60, rp::Ink60, rp::Rule);
    // The widget base lies apart from the window's 34656 and the buttons after it, so that the two
    // scroll bars do not share ids.
    DrawRewardScrollBar(canvas, bar, view.x, view.y, 34672);
    DrawModernStateButton(canvas, kMove, u"Move", 1, view.moveState, 34657);
    DrawModernStateButton(canvas, kCancel, u"Cancel", 0, view.cancelState, 34658);
    return true;
}

// Fills each line with as many words as fit. Runs of spaces shrink to one, spaces at the start of
// a line vanish, and empty text gives no lines. The font must be the one used for drawing, or the
// measured widths will not match.
std::vector<std::u16string> WrapToWidth(ModernToolkit& toolkit, std::uint8_t font, std::u16string_view text,
                                        float width)
{
    const auto fits = [&](std::u16string_view line)
    { return static_cast<float>(toolkit.measureUiText(font, line)) <= width; };
    std::vector<std::u16string> lines;
    std::u16string line;
    std::size_t at = 0;
    while (at < text.size())
    {
        if (text[at] == u' ' || text[at] == u'\n')
        {
            // A line break closes the line only if it holds something, so "a", two breaks and "b"
            // give two lines with no blank one between.
            if (text[at] == u'\n' && !line.empty())
                lines.push_back(std::move(line)), line.clear();
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] != u' ' && text[end] != u'\n')
            ++end;
        std::u16string_view word = text.substr(at, end - at);
        at = end;
        if (!line.empty())
        {
            // The joining space is measured too, so a line that fits without its last word may
            // still have to break before it.
            std::u16string joined = line + u' ';
            joined += word;
            if (fits(joined))
            {
                line = std::move(joined);
                continue;
            }
            // The word did not fit behind the others: the line is finished, and the word goes on
            // to the width check below as the start of a new one.
            lines.push_back(std::move(line));
            line.clear();
        }
        // A word wider than the box is cut between characters; every piece keeps at least one.
        while (!fits(word))
        {
            // The whole word has just failed, so the search begins one character shorter and steps
            // down to the longest piece that fits. If four equal characters fit, a word of ten
            // gives pieces of four and four, and the last two stay in word.
            std::size_t take = word.size() - 1;
            while (take > 1 && !fits(word.substr(0, take)))
                --take;
            // Happens when a single character is already too wide. It is taken anyway, since
            // cutting nothing would loop forever.
            if (take == 0)
                take = 1;
            lines.emplace_back(word.substr(0, take));
            word.remove_prefix(take);
            // Stops before size() - 1 could be taken of an empty word, which would wrap round to a
            // huge number.
            if (word.empty())
                break;
        }
        // The remainder stays open, so the next word can still join it.
        line = word;
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

// Items are placed in interface coordinates, as the canvas starts at (0, 0), and are painted in
// list order, later ones on top. An overlay above 0 is enough to run the whole function, items
// included, even when visible is false.
bool DrawGamblingHousePanel(ModernToolkit& toolkit, platform::gpu::CommandList& list, const GamblingPanelView& view,
                            const GamblingArtSlots& art, std::int32_t mouseX, std::int32_t mouseY,
                            std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if ((!view.visible && view.overlay <= 0.0f) || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, 0, 0, mouseX, mouseY, uiWidth, uiHeight, kGamblingPanelCanvasId);
    for (const GamblingPanelItem& item : view.items)
    {
        if (item.isText)
        {
            // A width of zero or less means no wrapping: the text is drawn as a single line.
            if (item.wrapWidth <= 0.0f)
            {
                canvas.drawText(4, item.text, item.x, item.y, RewardAlpha(rp::White, item.alpha));
                continue;
            }
            // Wrapped anew on each call, with font 4 both here and in the drawing. Lines are 18
            // pixels apart, so the third starts 36 below item.y.
            const std::vector<std::u16string> lines = WrapToWidth(toolkit, 4, item.text, item.wrapWidth);
            for (std::size_t i = 0; i < lines.size(); ++i)
                canvas.drawText(4, lines[i], item.x, item.y + 18.0f * static_cast<float>(i),
                                RewardAlpha(rp::White, item.alpha));
            continue;
        }
        // A picture the scene lacks draws nothing (the load stands a missing file in as clear).
        if (item.art < 0 || item.art >= kArtCount || !art[static_cast<std::size_t>(item.art)] || item.w <= 0.0f)
            continue;
        // The index has been checked against both ends of the art table and the slot is known to
        // be filled, so it may be dereferenced. White keeps the picture's own colours and only the
        // item's alpha fades it.
        canvas.drawTexture(*art[static_cast<std::size_t>(item.art)], item.x, item.y, item.w, item.h, item.uv,
                           UiColour{1, 1, 1, item.alpha});
    }
    // Must stay after the items, because this black sheet over the full interface darkens what was
    // drawn before it.
    if (view.overlay > 0.0f)
        canvas.fillRect(0, 0, static_cast<float>(uiWidth), static_cast<float>(uiHeight), UiColour{0, 0, 0, view.overlay});
    return true;
}

} // namespace native
