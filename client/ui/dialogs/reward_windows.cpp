#include "client/ui/dialogs/reward_windows.h"

#include "client/ui/dialogs/dialog_frame.h"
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

void DrawRewardScrollBar(ModernCanvas& canvas, const ShopScrollBarView& bar, std::int32_t wx, std::int32_t wy,
                   std::uint32_t widgetBase)
{
    DrawModernScrollBar(canvas, static_cast<float>(bar.x - wx), static_cast<float>(bar.y - wy), bar.height,
                        bar.thumbOffset, bar.thumbLength, bar.upState, bar.downState, widgetBase);
}

UiColour RewardAlpha(UiColour colour, float alpha)
{
    colour[3] *= alpha;
    return colour;
}

std::u16string RewardNumber(std::int32_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

} // namespace

bool DrawClaimWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const ClaimWindowView& view,
                     std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.visible || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight,
                        kClaimWindowCanvasId);
    const float n = static_cast<float>(view.rows.size());
    const float h = 102 + 52 * n;
    canvas.fillGradientRect(0, 0, 360, h, rp::DeepLight, rp::Deep, rp::RuleStrong, {6, 0, 6, 0});
    canvas.fillHorizontalGradient(6, 0, 120, 2, rp::Accent, rp::Clear);
    canvas.drawText(1, view.title, 16, 12, rp::White);
    canvas.drawText(4, view.subtitle, 16, 40, rp::Gold);
    for (std::size_t i = 0; i < view.rows.size(); ++i)
    {
        const float y = 52.0f * static_cast<float>(i);
        canvas.fillGradientRect(12, 62 + y, 336, 46, rp::DeepLight, rp::Ink60, rp::Rule);
        canvas.drawText(4, view.rows[i].label, 22, 70 + y, rp::Muted);
        canvas.drawText(5, view.rows[i].value, 22, 85 + y, rp::White);
    }
    const std::int32_t top = static_cast<std::int32_t>(h) - 34;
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

bool DrawWarriorRewardWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const PointsExchangeView& view,
                             std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight,
                             const OriginalInterfaceTextures* textures)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kWarriorRewardCanvasId);
    canvas.drawWindowFrame(509, 414, 240);
    DrawModernDialogHeader(canvas, 509, u"Warrior Reward",
                           view.outlinedTexts.empty() ? std::u16string_view{} : view.outlinedTexts[0].text,
                           DialogRect{470, 12, 22, 22}, view.closeState, 34752);
    DrawRewardTexts(canvas, view.texts, view.x, view.y, 4);
    DrawRewardScrollBar(canvas, view.scrollBar, view.x, view.y, 34760);
    DrawSectionRule(canvas, u"Warrior Reward", 50);
    DrawMutedLabel(canvas, u"Reward", 92);
    DrawMutedLabel(canvas, u"Kills", 117);
    DrawSectionRule(canvas, u"Death Benefit", 202);
    DrawMutedLabel(canvas, u"Deaths", 246);
    DrawMutedLabel(canvas, u"Reward Level", 270);
    const float widths[2] = {153, 200};
    for (std::size_t k = 0; k < 2; ++k)
    {
        const PointsExchangeView::Gauge& g = view.gauges[k];
        canvas.drawProgressBar(static_cast<float>(g.x - view.x), static_cast<float>(g.y - view.y + 4), widths[k], 8,
                               static_cast<float>(g.fill) / widths[k], rp::Accent, RewardArgb(0xFFE01B35));
    }
    DrawModernStateButton(canvas, DialogRect{311, 151, 134, 27}, u"Warrior Reward", 1, view.buttonStates[0], 34753);
    DrawModernStateButton(canvas, DialogRect{311, 362, 134, 27}, u"Death Benefit", 1, view.buttonStates[1], 34754);
    // Each grade bar: the top h rows of the 256-row sheet, unstretched.
    const std::optional<std::uint32_t> sheet = textures ? textures->picture(u"grade3.tga") : std::nullopt;
    for (const PointsExchangeView::GradeBar& bar : view.gradeBars)
        if (sheet && bar.height > 0)
            canvas.drawTexture(*sheet, static_cast<float>(bar.x - view.x), static_cast<float>(bar.y - view.y), 256,
                               static_cast<float>(bar.height), {0, 0, 1, std::min(bar.height, 256) / 256.0f},
                               RewardArgb(0xFFFFFFFF));
    DrawRewardTexts(canvas, view.panelTexts, view.x, view.y, 10);
    return true;
}

bool DrawGamblingEntryWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const GamblingEntryView& view,
                             std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kGamblingEntryCanvasId);
    const float height = 365;
    canvas.drawWindowFrame(509, height, 240);
    DrawModernDialogHeader(canvas, 509, u"Please choose opposite NPC.",
                           view.outlinedTexts.empty() ? std::u16string_view{} : view.outlinedTexts[0].text,
                           DialogRect{468, 12, 22, 22}, view.closeState, 34656);
    const ShopScrollBarView& bar = view.listScrollBar;
    canvas.fillGradientRect(268, static_cast<float>(bar.y - view.y - 2), static_cast<float>(bar.x - view.x - 272),
                            static_cast<float>(bar.height + 4), rp::Ink60, rp::Ink60, rp::Rule);
    DrawRewardScrollBar(canvas, bar, view.x, view.y, 34672);
    DrawRewardScrollBar(canvas, view.scrollBar, view.x, view.y, 34680);
    DrawRewardTexts(canvas, view.texts, view.x, view.y, 4);
    DrawModernStateButton(canvas, DialogRect{293, 323, 67, 27}, u"Move", 1, view.moveState, 34657);
    DrawModernStateButton(canvas, DialogRect{393, 323, 67, 27}, u"Cancel", 0, view.cancelState, 34658);
    return true;
}

bool DrawGamblingHousePanel(ModernToolkit& toolkit, platform::gpu::CommandList& list, const GamblingPanelView& view,
                            std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if ((!view.visible && view.overlay <= 0.0f) || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, 0, 0, mouseX, mouseY, uiWidth, uiHeight, kGamblingPanelCanvasId);
    // The picture numbers of the panel's artwork (see GamblingArt): 0 and 1 the two panels,
    // 2 and 3 the line marks, 4 the line labels, 5 and 6 the button sheets, 7 on the cards.
    constexpr std::int32_t kFirstCard = 7, kCardBack = kFirstCard + 22;
    static constexpr const char16_t* kNineLabels[5] = {u"Bet", u"Deal", u"Take", u"Double", u"Leave"};
    static constexpr const char16_t* kDoubleLabels[4] = {u"High", u"Low", u"Take", u"Next card"};
    for (const GamblingPanelItem& item : view.items)
    {
        if (item.isText)
        {
            canvas.drawText(4, item.text, item.x, item.y, RewardAlpha(rp::White, item.alpha));
            continue;
        }
        if (item.art == 0 || item.art == 1)
        {
            // The panel is 712 x 585 of its 1024-pixel picture.
            canvas.fillGradientRect(item.x, item.y, 712, 585, RewardAlpha(rp::DeepLight, item.alpha),
                                    RewardAlpha(rp::Deep, item.alpha), rp::RuleStrong, {8, 0, 8, 0});
            canvas.drawText(1, item.art == 0 ? u"Nine Cards" : u"Double Up", item.x + 24, item.y + 14, rp::Gold);
            canvas.drawButton(UiRect{static_cast<std::int32_t>(item.x) + 660, static_cast<std::int32_t>(item.y) + 5, 30, 25},
                              u"", 7, true, false, -1, false, 1);
            continue;
        }
        if (item.art == 2 || item.art == 3)
        {
            canvas.fillDiamond(item.x + 32, item.y + 32, 6, item.art == 3 ? rp::Gold : rp::Accent70, rp::Clear);
            continue;
        }
        if (item.art == 5 || item.art == 6)
        {
            // The sheet's column is the button, its row the state (3 disabled, 2 pressed).
            const std::int32_t sheet = item.art == 5 ? 1024 : 512;
            const auto column = static_cast<std::int32_t>(item.uv[0] * static_cast<float>(sheet) / 128.0f + 0.5f);
            const auto row = static_cast<std::int32_t>(item.uv[1] * static_cast<float>(sheet) / 64.0f + 0.5f);
            const char16_t* label = item.art == 5 ? kNineLabels[std::clamp(column, 0, 4)] : kDoubleLabels[std::clamp(column, 0, 3)];
            canvas.drawButton(UiRect{static_cast<std::int32_t>(item.x), static_cast<std::int32_t>(item.y), 83, 36}, label,
                              1, row != 3, row == 2, -1, row == 1, 100 + static_cast<std::uint32_t>(column));
            continue;
        }
        if (item.art >= kFirstCard && item.w > 0.5f)
        {
            const bool back = item.art == kCardBack;
            canvas.fillGradientRect(item.x, item.y, item.w, item.h,
                                    back ? rp::Crimson : UiColour{0.95f, 0.93f, 0.88f, item.alpha},
                                    back ? rp::DarkRed : UiColour{0.85f, 0.82f, 0.76f, item.alpha}, rp::RuleStrong);
            if (!back && item.w > item.h * 0.4f)
            {
                const std::u16string value = RewardNumber(item.art - kFirstCard);
                canvas.drawText(1, value, item.x + item.w / 2, item.y + item.h / 2 - 10, rp::Ink, 'c');
            }
        }
    }
    if (view.overlay > 0.0f)
        canvas.fillRect(0, 0, static_cast<float>(uiWidth), static_cast<float>(uiHeight), UiColour{0, 0, 0, view.overlay});
    return true;
}

} // namespace native
