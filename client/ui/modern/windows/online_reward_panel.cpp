/*
 * Draws the online reward panel and the step list it unfolds from one view record. Quads and texts
 * go through a canvas whose origin is the view's corner, while item icons go through the scene
 * renderer in window coordinates, so the scene's descriptors are bound again before icons are
 * drawn. The list's place is worked out even while it is folded, because the toggle's glyph
 * depends on the side it opens to. The claimable and unfolded flags pass through the canvas's
 * hover amounts, which blend the colours and fade the list.
 */
#include "client/ui/modern/windows/online_reward_panel.h"

#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace native
{
namespace
{

std::u16string Decimal(std::uint64_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

constexpr float kWidth = 236, kHeight = 56, kListWidth = 300;

} // namespace

std::u16string TwoDigitText(std::uint32_t n)
{
    std::u16string text = Decimal(n);
    if (n < 10)
        text.insert(text.begin(), u'0');
    return text;
}

std::u16string FormatRewardCountdown(std::uint32_t milliseconds)
{
    // Widened to 64 bits before 999 is added, so a value near the 32-bit limit can't wrap round to
    // a tiny countdown. 61001 ms gives 62 seconds and the text "01:02"; 0 stays "00:00".
    const std::uint64_t seconds = (static_cast<std::uint64_t>(milliseconds) + 999) / 1000;
    const std::uint64_t hours = seconds / 3600;
    std::u16string text = TwoDigitText(static_cast<std::uint32_t>((seconds / 60) % 60)) + u":" +
                          TwoDigitText(static_cast<std::uint32_t>(seconds % 60));
    return hours > 0 ? Decimal(hours) + u":" + text : text;
}

OnlineRewardListPlace OnlineRewardStepListPlace(const OnlineRewardView& view, std::uint32_t width,
                                                std::uint32_t height)
{
    OnlineRewardListPlace place;
    // 22 for each row, 26 above the first row and 8 below the last: five steps give 144.
    place.height = 22 * static_cast<std::int32_t>(view.steps.size()) + 34;
    place.y = view.y - place.height - 6;
    place.above = place.y >= 0;
    // 62 is the panel's height of 56 plus the same gap of 6 as above. With five steps, a panel at
    // y 200 puts the list at 50; at y 100 it would start at -50, so it goes to 162 if the viewport
    // reaches 306.
    if (!place.above)
        place.y = view.y + 62 + place.height <= static_cast<std::int32_t>(height) ? view.y + 62 : 0;
    // Held at 0 or more because std::clamp needs its upper bound not below its lower one, which a
    // viewport narrower than the list would break.
    const std::int32_t right = std::max(static_cast<std::int32_t>(width) - static_cast<std::int32_t>(kListWidth), 0);
    place.x = std::clamp(view.x, 0, right);
    return place;
}

void DrawModernOnlineReward(ModernToolkit& toolkit, SceneRenderer& renderer, platform::gpu::CommandList& list,
                            const OnlineRewardView& view, std::int32_t mouseX, std::int32_t mouseY,
                            std::uint32_t width, std::uint32_t height)
{
    if (!view.shown || toolkit.pipeline() == nullptr)
        return;
    ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, width, height, kOnlineRewardWindowId);
    RebindSceneDescriptors(&renderer, list);
    const float h = canvas.hoverAmount(1, canvas.isMouseOver(UiRect{0, 0, 236, 56}));
    const float c = canvas.hoverAmount(2, view.claimable);
    // A wave from 0 to 1 and back, 0.8 times a second: 0 at the start, 1 after 0.625 s, 0 again
    // after 1.25 s.
    const float w = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * 0.8f * canvas.seconds());
    const std::array<float, 4> cuts{7, 0, 7, 0};

    if (c > 0.01f)
    {
        UiQuad glow;
        glow.width = kWidth;
        glow.height = kHeight;
        glow.cuts = cuts;
        glow.glowColor = WithAlphaOf(palette::Gold, (0.2f + 0.45f * w) * c);
        glow.glowRadius = 10;
        canvas.addQuad(glow);
    }
    canvas.drawHudPanel(kWidth, kHeight, false, 60);
    // Not claimable, the outline shows only under the pointer; claimable, it is gold and pulses
    // between 0.5 and 0.9 opacity. The fill below is transparent, so the panel already drawn stays
    // visible.
    const UiColour outline = MixColour(WithAlphaOf(palette::Ember, 0.55f * h), WithAlphaOf(palette::Gold, 0.5f + 0.4f * w), c);
    canvas.fillGradientRect(0, 0, kWidth, kHeight, palette::Transparent, palette::Transparent, outline, cuts);
    DrawDialogItemSlot(canvas, 12, 12, false, 3);
    canvas.drawText(4, u"Online reward", 56, 10, MixColour(palette::Ember, palette::Gold, c));
    if (view.claimable)
        canvas.drawText(3, u"Claim", 224, 9, MixColour(palette::Gold, palette::Ivory, w / 2), 'r');
    else
        canvas.drawText(7, FormatRewardCountdown(view.remainingMs), 224, 8, palette::Ivory, 'r');
    // 56 plus 168 ends at 224, the right edge the countdown is aligned to.
    canvas.drawText(5, canvas.elideText(5, view.itemName, 168), 56, 24, palette::Ivory);
    canvas.drawProgressBar(56, 41, 146, 7, view.claimable ? 1.0f : std::clamp(view.progress, 0.0f, 1.0f),
                           MixColour(palette::Ember, palette::Gold, c), MixColour(palette::Garnet, palette::Bronze, c));

    const OnlineRewardListPlace place = OnlineRewardStepListPlace(view, width, height);
    const float t = canvas.hoverAmount(4, !view.claimable && canvas.isMouseOver(UiRect{206, 37, 18, 14}));
    const UiColour toggleTop =
        view.stepsExpanded ? palette::Garnet : MixColour(palette::InkRaised, palette::Ink, t);
    canvas.fillGradientRect(206, 37, 18, 14, toggleTop, palette::InkDark, MixColour(palette::RoseLine, palette::Ember, t));
    // The glyph turns over with the side as well as with the state: folded it is 2 for a list
    // above and 3 for one below, unfolded the other way round.
    canvas.drawGlyph(place.above == view.stepsExpanded ? 3 : 2, 215, 44, 14, MixColour(palette::Bone, palette::Ivory, t),
                     MixColour(toggleTop, palette::InkDark, 0.3f));
    RebindSceneDescriptors(&renderer, list);
    DrawItemIcon(renderer, list, view.item, view.x + 12, view.y + 12, 32, 0xFFFFFFFF, width, height, false);

    const float u = canvas.hoverAmount(5, view.stepsExpanded);
    if (u > 0.01f && !view.steps.empty())
    {
        const float p = std::clamp(u, 0.0f, 1.0f);
        // The list slides out from the panel's side by up to 8 pixels: at half fade it is still 4
        // short of its place, lower when above the panel and higher when below.
        const auto shift = static_cast<std::int32_t>(std::lround((1.0f - p) * 8.0f));
        const std::int32_t listY = place.above ? place.y + shift : place.y - shift;
        const float opacity = toolkit.interfaceOpacity();
        // The toolkit's opacity is shared state, so the old value is kept and set again after the
        // list. The inner block ends the list's canvas before that happens.
        toolkit.setInterfaceOpacity(opacity * p);
        {
            ModernCanvas steps(toolkit, list, place.x, listY, -1, -1, width, height, kOnlineRewardWindowId);
            const auto m = static_cast<float>(place.height);
            UiQuad shadow;
            shadow.y = 2;
            shadow.width = kListWidth;
            shadow.height = m;
            shadow.glowColor = WithAlphaOf(ArgbColour(0xFF000000), 0.55f);
            shadow.glowRadius = 6;
            steps.addQuad(shadow);
            steps.fillGradientRect(0, 0, kListWidth, m, ArgbColour(0xF71D0F13), ArgbColour(0xF7070405), palette::RoseLine,
                                   {6, 0, 6, 0});
            steps.fillRect(7, 0, 28, 2, palette::Ember);
            steps.drawText(4, u"Reward steps", 12, 10, palette::Ember);
            const auto done = static_cast<std::uint64_t>(
                std::count_if(view.steps.begin(), view.steps.end(), [](const OnlineRewardStep& s) { return s.state == 1; }));
            steps.drawText(4, Decimal(done) + u" / " + Decimal(view.steps.size()), 288, 10, palette::Ash, 'r');
            steps.fillRect(1, 23, 298, 1, palette::RoseFaint);
            for (std::size_t i = 0; i < view.steps.size(); ++i)
            {
                const OnlineRewardStep& step = view.steps[i];
                const float y = 26.0f + 22.0f * static_cast<float>(i);
                UiColour nameColour = palette::Bone, descriptionColour = palette::Ash;
                // State 1 is a finished step and is greyed, state 2 gets the highlighted row, and
                // other values get just a dot.
                if (step.state == 1)
                {
                    steps.fillDiamond(16, y + 11, 4, palette::Jade, palette::InkDeep);
                    nameColour = descriptionColour = palette::Smoke;
                }
                else if (step.state == 2)
                {
                    const UiColour accent = view.claimable ? palette::Gold : palette::Ember;
                    steps.fillRect(6, y, 288, 22, ArgbColour(0x993A0A14));
                    steps.fillRect(6, y, 2, 22, accent);
                    steps.fillDiamond(16, y + 11, 4, accent, palette::InkDeep);
                    nameColour = palette::Ivory;
                    descriptionColour = view.claimable ? palette::Gold : palette::Bone;
                }
                else
                {
                    steps.drawStatusDot(16, y + 11, palette::Smoke, true);
                }
                // The name may reach from 52 to 208 and the right-aligned description from 286
                // back to 208, so the two never overlap.
                steps.drawText(5, steps.elideText(5, step.name, 156), 52, y + 5, nameColour);
                steps.drawText(10, steps.elideText(10, step.description, 78), 286, y + 6, descriptionColour, 'r');
            }
            RebindSceneDescriptors(&renderer, list);
            // The icons have a loop of their own so that the descriptors are bound once after the
            // rows' quads instead of once per row.
            for (std::size_t i = 0; i < view.steps.size(); ++i)
            {
                // The icon's colour carries the fade in its alpha byte, with finished steps at
                // half strength: at p 0.5 a finished step gets 64, that is 0x40FFFFFF.
                const std::uint32_t alpha =
                    static_cast<std::uint32_t>(std::lround(p * (view.steps[i].state == 1 ? 128.0f : 255.0f)));
                DrawItemIcon(renderer, list, view.steps[i].item, place.x + 28,
                             listY + 29 + 22 * static_cast<std::int32_t>(i), 16, (alpha << 24) | 0x00FFFFFF, width,
                             height, false);
            }
        }
        toolkit.setInterfaceOpacity(opacity);
    }
    RebindSceneDescriptors(&renderer, list);
}

} // namespace native
