/*
 * Draws the skill window with its tooltip, the row of active effects and the cast bar from view
 * records that are passed in const. Frames and texts go through short-lived ModernCanvas objects,
 * while icons, cooldown sweeps and bar artwork go straight to the command list as scene quads. The
 * two kinds of drawing alternate, so order matters: later draws lie on top, and the scene's
 * descriptors are bound again after a canvas before icons are drawn. Small pure functions work out
 * positions, fill lengths, times and the badge flight, and the drawing functions call them with
 * the record's values.
 */
#include "client/ui/dialogs/skill_windows.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/textured_quad.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/modern/cooldown_sweep.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace native
{
namespace
{

namespace skillp = dialog_palette;

// Puts the scene's descriptor heap back on the command list when drawing passes from a canvas to
// scene quads. It does nothing without a renderer or before the heap exists, so callers need no
// check of their own.
void BindSkillWindowDescriptors(SceneRenderer* renderer, platform::gpu::CommandList& list)
{
    if (renderer == nullptr)
        return;
    SceneDeviceResources& gpu = renderer->gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
}

// Widens char by char without decoding, so it is right for ASCII only. The callers here pass
// digits and a decimal point; UTF-8 text would come out garbled.
std::u16string SkillWindowWide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The frame and bar colours of the harmful conditions (immobilized, disarmed, slowed, weakened,
// HP, MP and SP damage over time, confused, asleep, stunned, silenced).
constexpr std::uint32_t kConditionColours[11] = {0xFFC9A6FF, 0xFFFF8A1F, 0xFF44B9AF, 0xFF9AA3AD,
                                                 0xFFD74023, 0xFF25D2E3, 0xFFCDAF1A, 0xFF7A2BD6,
                                                 0xFFE040C8, 0xFF3A5FCA, 0xFFFF4F8B};

} // namespace

// Draws in layers: frame and rows, icons with their cooldown sweeps, cooldown times, the dragged
// icon, then the tooltip. Without a renderer the icon layers, including the cooldown times, are
// left out, but the frame, texts and tooltip still appear.
bool DrawSkillWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                     const SkillWindowView& view, std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth,
                     std::uint32_t uiHeight)
{
    using namespace palette;
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    // Rows are 50 pixels apart: row 0 starts at 96 and row 8, the last one drawn, at 496. With its
    // height of 46 it ends at 542, just above the footer text at 554.
    const auto rowTop = [](std::size_t row) { return 96.0f + 50.0f * static_cast<float>(row); };
    {
        // This canvas lives only for the enclosing block, so it is gone before the descriptors are
        // bound and the icons are drawn.
        ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kSkillWindowCanvasId);
        canvas.drawWindowFrame(460, 568, 300);
        DrawModernDialogHeader(canvas, 460, u"Skills", u"// Arsenal", DialogRect{426, 11, 22, 22},
                               view.closePressed ? kButtonPressed : kButtonNormal, 1);
        canvas.drawLabelButton(394, 12, u"K");
        // The tab's index is compared with view.tab. The ids 16-19 used for these buttons stay
        // apart from the rows' 256 and up and the learn buttons' 0x200 and up.
        const char16_t* tabs[4] = {u"Passive", u"Basic", u"Combat", u"Special"};
        for (std::int32_t i = 0; i < 4; ++i)
            canvas.drawButton({16 + 88 * i, 54, 84, 28}, tabs[i], 5, true, view.tab == i, -1, false,
                              static_cast<std::uint32_t>(16 + i));
        canvas.drawText(4, view.pointsWord, 444, 55, Ash, 'r');
        canvas.drawText(7, SkillWindowWide(std::to_string(view.skillPoints)), 444, 67,
                        view.skillPoints == 0 ? Smoke : Gold, 'r');
        // At most nine rows are drawn even if the record holds more. hoverRow and pressedLearn are
        // compared with the index in view.rows, so they count from the first row shown and not
        // from the first skill of the tab.
        for (std::size_t r = 0; r < view.rows.size() && r < 9; ++r)
        {
            const SkillRowView& row = view.rows[r];
            const float y = rowTop(r);
            // The hover strength scales the row's look: the outline's alpha goes from 0.13 at 0 to
            // 0.28 at 1, and the top colour moves up to 70% of the way to InkRaised.
            const float h = canvas.hoverAmount(static_cast<std::uint32_t>(256 + r),
                                               static_cast<std::int32_t>(r) == view.hoverRow);
            canvas.fillGradientRect(16, y, 420, 46, MixColour(WithAlphaOf(Ink, 0.85f), InkRaised, 0.7f * h),
                                    WithAlphaOf(InkDark, 0.85f), WithAlphaOf(Rose, 0.13f + 0.15f * h), {5, 0, 5, 0});
            if (row.learned)
                canvas.fillRect(16, y + 8, 2, 30, Ember);
            // Only the icon's box is drawn here. The icon itself comes in the later pass, two
            // pixels further in at 26 and y + 7, so a change to either position must be matched in
            // the other.
            canvas.fillGradientRect(24, y + 5, 36, 36, Abyss, Abyss, row.learned ? RoseLine : RoseFaint);
            canvas.drawText(5, canvas.elideText(5, row.name, 280), 70, y + 8, row.learned ? Ivory : Bone);
            if (!row.requirementText.empty())
            {
                // drawText returns the width it used, which places the cost 14 pixels behind the
                // requirement: a requirement 100 pixels wide puts the cost at 70 + 100 + 14 = 184.
                // The cost is shown only together with a requirement.
                const float after = static_cast<float>(
                    canvas.drawText(4, row.requirementText, 70, y + 29, row.levelShort ? Coral : Ash));
                canvas.drawText(4, row.costText, 70 + after + 14, y + 29, row.pointsShort ? Coral : Ash);
            }
            else if (row.learned)
            {
                canvas.drawText(4, u"Learned", 70, y + 29, Smoke);
            }
            const bool pressed = view.pressedLearn == static_cast<std::int32_t>(r);
            // The integer 108 + 50 * r repeats rowTop(r) + 12, which centres the 22-pixel button
            // in the 46-pixel row (12 + 22 + 12). It must change along with rowTop.
            canvas.drawButton({360, 108 + 50 * static_cast<std::int32_t>(r), 66, 22}, row.learned ? u"Raise" : u"Learn",
                              row.canLearn ? 1 : 0, row.canLearn, false, -1, pressed,
                              static_cast<std::uint32_t>(0x200 + r));
        }
        if (view.rows.empty())
            canvas.drawText(5, u"No skills on this tab yet.", 230, 136, Ash, 'c');
        if (view.entryCount > 9)
            canvas.drawText(4, SkillWindowWide(std::to_string(view.entryCount)) + u" skills  \u00B7  scroll for more",
                            230, 554, Smoke, 'c');
    }
    BindSkillWindowDescriptors(renderer, list);
    if (renderer != nullptr)
    {
        for (std::size_t r = 0; r < view.rows.size() && r < 9; ++r)
        {
            const SkillRowView& row = view.rows[r];
            const std::int32_t x = view.x + 26;
            const std::int32_t y = view.y + static_cast<std::int32_t>(rowTop(r)) + 7;
            // An unlearned skill's icon is darkened to about a quarter of its brightness; its
            // alpha stays 1, so it is dim and not see-through.
            const float tint = row.learned ? 1.0f : 0.251f;
            DrawSkillIcon(*renderer, list, row.icon, row.shownLevel, x, y, {tint, tint, tint, 1}, uiWidth, uiHeight);
            if (row.learned && row.remainingMs != 0)
                DrawCooldownSweep(*renderer, list, x, y, row.cooldownMs, row.remainingMs, uiWidth, uiHeight);
        }
        // The sweeps must be on the list before the times are written, or they would cover the
        // digits. The second canvas gets -1, -1 as the mouse position since it has nothing to
        // hover, and 42 is the icon's left edge 26 plus half of 32.
        BindSkillWindowDescriptors(renderer, list);
        {
            // The cooldowns' times over their icons.
            ModernCanvas canvas(toolkit, list, view.x, view.y, -1, -1, uiWidth, uiHeight, kSkillWindowCanvasId);
            for (std::size_t r = 0; r < view.rows.size() && r < 9; ++r)
                if (view.rows[r].learned && !view.rows[r].cooldownText.empty())
                    canvas.drawText(4, view.rows[r].cooldownText, 42, rowTop(r) + 16, Ivory, 'c');
        }
        // The dragged icon is centred on the pointer and drawn after all rows, so it passes over
        // them.
        if (view.dragging)
            DrawSkillIcon(*renderer, list, view.dragIcon, view.dragLevel, mouseX - 16, mouseY - 16, {1, 1, 1, 0.7f},
                          uiWidth, uiHeight);
        BindSkillWindowDescriptors(renderer, list);
    }
    // The tooltip comes last to lie over everything, even a dragged icon. Its result is ignored:
    // the window counts as drawn whether or not a tooltip is shown.
    DrawSkillTooltip(toolkit, list, view.tooltip, uiWidth, uiHeight);
    return true;
}

// The canvas starts at 0, 0, so the tooltip's box and each line carry interface coordinates of
// their own. Nothing is measured or wrapped here: size and line positions must already be settled
// in the record.
bool DrawSkillTooltip(ModernToolkit& toolkit, platform::gpu::CommandList& list, const SkillTooltipView& tooltip,
                      std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!tooltip.shown || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, 0, 0, -1, -1, uiWidth, uiHeight, kSkillTooltipCanvasId);
    const float x = static_cast<float>(tooltip.x), y = static_cast<float>(tooltip.y);
    const float width = static_cast<float>(tooltip.width), height = static_cast<float>(tooltip.height);
    // The border is what remains of a rectangle one pixel larger on each side after the inner one
    // is painted over it.
    canvas.fillRect(x - 1, y - 1, width + 2, height + 2, skillp::Rule);
    canvas.fillRect(x, y, width, height, skillp::Ink);
    for (const SkillTooltipTextLine& line : tooltip.lines)
    {
        // Unpacks 0xAARRGGBB into floats; the shift binds tighter than the mask. 0xFFFF8A1F gives
        // red 1.0, green 138 / 255 = 0.54, blue 31 / 255 = 0.12 and alpha 1.0.
        const UiColour colour{static_cast<float>(line.colour >> 16 & 0xFF) / 255.0f,
                              static_cast<float>(line.colour >> 8 & 0xFF) / 255.0f,
                              static_cast<float>(line.colour & 0xFF) / 255.0f,
                              static_cast<float>(line.colour >> 24 & 0xFF) / 255.0f};
        canvas.drawText(4, line.text, static_cast<float>(line.x), static_cast<float>(line.y) - 8.0f, colour);
    }
    return true;
}

std::array<std::int32_t, 2> CastBarPosition(std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    // At 1280 x 720 this gives 540, 540. The half width is made signed before 100 is taken off, so
    // a viewport narrower than 200 yields a negative x instead of wrapping round.
    return {static_cast<std::int32_t>(uiWidth / 2) - 100, static_cast<std::int32_t>(static_cast<float>(uiHeight) * 0.75f)};
}

std::int32_t CastBarFill(std::uint32_t totalMs, std::uint32_t remainingMs)
{
    if (totalMs == 0)
        return 0;
    // With 500 of 2000 ms left, 0.75 is done and 121.5 is cut to 121 pixels. A remaining time
    // above the total makes the share negative, which the clamp turns into an empty bar.
    const float done = 1.0f - static_cast<float>(remainingMs) / static_cast<float>(totalMs);
    return std::clamp(static_cast<std::int32_t>(done * 162.0f), 0, 162);
}

std::u16string CastTimeText(std::uint32_t remainingMs)
{
    if (remainingMs == 0)
        return {};
    char text[24];
    // 2970 ms gives "2.9", and anything from 1 to 99 ms gives "0.0", so a running cast still shows
    // a text. The largest input, "4294967.2", fits the buffer easily.
    std::snprintf(text, sizeof text, "%u.%u", remainingMs / 1000, remainingMs % 1000 / 100);
    return SkillWindowWide(text);
}

std::int32_t EffectDurationSteps(std::uint32_t total, std::uint32_t remaining)
{
    if (total == 0 || remaining == 0)
        return 0;
    // 45000 of 60000 ms gives 22.5, cut to 22 steps. Less than a thirtieth left gives 0, and a
    // remaining time above the total gives more than 30, so the caller has to clamp.
    return static_cast<std::int32_t>(static_cast<double>(remaining) / static_cast<double>(total) * 30.0);
}

// The first loop finishes each effect in turn: frame and bar, icon, then flash and settled badge.
// A second loop draws the flying badges, so that no later icon can cover them.
bool DrawEffectBar(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                   const EffectBarView& view, std::optional<std::uint32_t> badgeAtlas, std::int32_t mouseX,
                   std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    using namespace palette;
    if (view.icons.empty() || toolkit.pipeline() == nullptr)
        return false;
    // Texture corners of a badge in the 8 x 2 atlas. Condition 10 lies in column 2 of the second
    // row and gives 0.25, 0.5 to 0.375, 1.0.
    const auto badgeCell = [](std::int32_t condition) -> std::array<float, 4>
    {
        const float u = 0.125f * static_cast<float>(condition % 8);
        const float v = 0.5f * static_cast<float>(condition / 8);
        return {u, v, u + 0.125f, v + 0.5f};
    };
    for (const EffectBarIcon& icon : view.icons)
    {
        const float alpha = icon.blink ? view.pulse : 1.0f;
        // This range check also guards the lookup in the eleven-entry colour table below; an
        // effect with any other value is drawn as an ordinary one.
        const bool condition = icon.condition >= 0 && icon.condition < 11;
        // Without the badges a condition's colour marks the effect instead.
        const bool plain = condition && !badgeAtlas;
        {
            // The canvas starts at the icon's corner, so 0, 0 to 32, 32 is the icon and the frame
            // reaches three pixels beyond it.
            ModernCanvas canvas(toolkit, list, icon.x, icon.y, mouseX, mouseY, uiWidth, uiHeight, kEffectBarCanvasId);
            const float hover = canvas.hoverAmount(icon.icon, canvas.isMouseOver(UiRect{0, 0, 32, 32}));
            UiColour stroke = MixColour(RoseLine, Ember, hover);
            UiColour barTop = Gold, barBottom = Bronze;
            // The first match wins: a condition without the badge atlas, then blinking, then
            // fixed. A fixed effect that blinks therefore takes the blink colours here but still
            // gets the flash overlay further down.
            if (plain)
            {
                stroke = ArgbColour(kConditionColours[icon.condition]);
                barTop = barBottom = stroke;
            }
            else if (icon.blink)
            {
                stroke = WithAlphaOf(Ember, alpha);
                barTop = WithAlphaOf(Ember, alpha);
                barBottom = WithAlphaOf(Garnet, alpha);
            }
            else if (icon.fixed)
            {
                stroke = WithAlphaOf(Coral, 0.8f);
                barTop = Coral;
                barBottom = Ember;
            }
            canvas.fillGradientRect(-3, -3, 38, 46, WithAlphaOf(Ink, 0.85f), WithAlphaOf(InkDeep, 0.85f), stroke,
                                    {4, 0, 4, 0});
            if (icon.duration != 0 && icon.remaining != 0)
            {
                // The bar moves in whole pixels because its 30 pixels match the 30 steps: 22 steps
                // fill 22 pixels. The clamp keeps it inside its trough when more time remains than
                // the duration says.
                const float share =
                    std::clamp(static_cast<float>(EffectDurationSteps(icon.duration, icon.remaining)) / 30.0f, 0.0f,
                               1.0f);
                canvas.fillGradientRect(0, 35, 32, 4, Abyss, Abyss, RoseFaint);
                canvas.fillGradientRect(1, 36, 30.0f * share, 2, barTop, barBottom, Transparent);
            }
        }
        BindSkillWindowDescriptors(renderer, list);
        if (renderer != nullptr)
            DrawSkillIcon(*renderer, list, icon.icon, icon.level, icon.x, icon.y, {1, 1, 1, alpha}, uiWidth, uiHeight);
        // The settled badge starts at 1200 ms, exactly where the flight loop below stops, so the
        // two never draw the same badge in one frame. A negative flash shows neither.
        const bool badge = condition && badgeAtlas && icon.flash > 1199;
        if (icon.fixed || badge)
        {
            // A new canvas is needed because the icon has been drawn since the first one, and the
            // flash and badge must lie over it. The badge's corner at 16, -16 is the same point
            // the flight aims for, so it does not jump on landing.
            ModernCanvas canvas(toolkit, list, icon.x, icon.y, -1, -1, uiWidth, uiHeight, kEffectBarCanvasId);
            if (icon.fixed)
                canvas.fillRect(0, 0, 32, 32, ArgbColour(view.flashColour));
            if (badge)
                canvas.drawTexture(*badgeAtlas, 16, -16, 32, 32, badgeCell(icon.condition), {1, 1, 1, 1});
            BindSkillWindowDescriptors(renderer, list);
        }
    }
    // The badges of conditions that have just begun fly in over everything, each with its name
    // under the middle of the screen until it starts gliding to its place.
    if (badgeAtlas)
    {
        // Flights cross the whole screen, so this canvas starts at 0, 0 and the icon positions are
        // used as they are.
        ModernCanvas canvas(toolkit, list, 0, 0, -1, -1, uiWidth, uiHeight, kEffectBarCanvasId);
        std::int32_t names = 0;
        for (const EffectBarIcon& icon : view.icons)
        {
            if (icon.condition < 0 || icon.condition > 10 || icon.flash < 0 || icon.flash >= 1200)
                continue;
            const auto t = static_cast<std::uint32_t>(icon.flash);
            const BadgeFlight flight = EffectBadgeFlyIn(
                t, uiWidth, uiHeight, {static_cast<float>(icon.x + 16), static_cast<float>(icon.y - 16)});
            canvas.drawTexture(*badgeAtlas, flight.x, flight.y, flight.size, flight.size, badgeCell(icon.condition),
                               {1, 1, 1, flight.alpha});
            if (t >= 800)
                continue;
            const std::u16string_view name = EffectConditionName(icon.condition);
            const float x = static_cast<float>(uiWidth / 2);
            // The counter rises only for names really drawn, so names shown together stack without
            // gaps, 15 pixels apart: at a height of 720 the first stands at 419 and the second at
            // 434.
            const float y = static_cast<float>(uiHeight / 2 + 59 + 15 * names++);
            // Four black copies, each shifted by one pixel, form an outline; the coloured name
            // must follow them to stay on top.
            for (const auto& [dx, dy] : {std::pair{-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f}})
                canvas.drawText(4, name, x + dx, y + dy, ArgbColour(0xFF000000), 'c');
            canvas.drawText(4, name, x, y, ArgbColour(kConditionColours[icon.condition]), 'c');
        }
    }
    BindSkillWindowDescriptors(renderer, list);
    return true;
}

BadgeFlight EffectBadgeFlyIn(std::uint32_t elapsedMs, std::uint32_t uiWidth, std::uint32_t uiHeight,
                             std::array<float, 2> target)
{
    const float t = static_cast<float>(elapsedMs);
    BadgeFlight flight;
    // The pieces meet at their ends, so the size never jumps: 75 at 150 ms, 110 at 300, 71 at 550
    // and 32 from 800 on.
    if (elapsedMs < 300)
        flight.size = 40.0f + 70.0f * t / 300.0f;
    else if (elapsedMs < 800)
        flight.size = 110.0f - 78.0f * (t - 300.0f) / 500.0f;
    else
        flight.size = 32.0f;
    // Stays 0 until 800 ms, is 0.5 at 1000 and is held at 1 from 1200 on, so later times leave the
    // badge in its place.
    const float glide = elapsedMs < 800 ? 0.0f : std::min((t - 800.0f) / 400.0f, 1.0f);
    const float halfW = static_cast<float>(uiWidth) / 2.0f;
    const float halfH = static_cast<float>(uiHeight) / 2.0f;
    // The badge's centre is what moves, from the screen's middle to the target corner plus 16
    // (half the final 32); half the current size then gives the corner. With width 1280 and target
    // x 100, at 1000 ms: (116 - 640) * 0.5 + 640 - 16 = 362. At the end x equals the target
    // exactly.
    flight.x = (target[0] + 16.0f - halfW) * glide + halfW - flight.size / 2.0f;
    flight.y = (target[1] + 16.0f - halfH) * glide + halfH - flight.size / 2.0f;
    flight.alpha = 0.4f - 0.2f * glide;
    return flight;
}

std::u16string_view EffectConditionName(std::int32_t condition)
{
    // The order must match kConditionColours and the cells of the badge atlas, since one condition
    // number picks from all three. The returned view points at static text and stays valid.
    static constexpr std::u16string_view names[11] = {
        u"Immobilized - cannot move",    u"Disarmed - cannot attack",    u"Slowed - attack/move speed",
        u"Weakened - stats reduced",     u"HP damage over time",         u"MP damage over time",
        u"SP damage over time",          u"Confused - moves erratically", u"Asleep - wakes when damaged",
        u"Stunned - cannot act",         u"Silenced - cannot use skills"};
    return condition >= 0 && condition < 11 ? names[condition] : std::u16string_view{};
}

CastGlintSpan CastGlintOver(float sweep, float fill)
{
    // Intersects the glint's span with the filled span. A sweep of -28 over a fill of 100 gives
    // left 0 and width 100; a sweep of 60 gives left 60 and width 40. A glint wholly before or
    // past the fill gives the empty span.
    const float left = std::max(0.0f, sweep);
    const float right = std::min(fill, sweep + 128.0f);
    return left < right ? CastGlintSpan{left, right - left} : CastGlintSpan{};
}

bool DrawCastBar(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                 const EffectBarView& view, const CastBarArtwork& artwork, std::uint32_t uiWidth,
                 std::uint32_t uiHeight, bool* glintDrawn)
{
    // Cleared before the early return below, so the caller's flag never keeps a value from an
    // earlier frame.
    if (glintDrawn != nullptr)
        *glintDrawn = false;
    using namespace palette;
    if (!view.castShown || view.castDuration == 0 || view.castRemaining == 0 || toolkit.pipeline() == nullptr)
        return false;
    const std::array<std::int32_t, 2> at = CastBarPosition(uiWidth, uiHeight);
    const float x = static_cast<float>(at[0]), y = static_cast<float>(at[1]);
    const float fill = static_cast<float>(CastBarFill(view.castDuration, view.castRemaining));
    if (renderer != nullptr && artwork.background && artwork.fill)
    {
        // The original bar: its background cell and as much of the fill strip as the cast has done.
        QuadRenderer& quad = renderer->gpu().quad;
        // The last four values are the texture's share and its offset: 0.78125 is 200 / 256 and
        // 0.75 is 24 / 32.
        DrawTexturedQuad(quad, list, *artwork.background, x, y, 200, 24, uiWidth, uiHeight,
                         {0.78125f, 0.75f, 0, 0}, {1, 1, 1, 1}, nullptr, nullptr, 0.0f, false);
        // The strip's share grows with the fill, so the picture is uncovered and not stretched: 81
        // pixels show 81 / 256 of it. The toolkit's bar in the other branch fills from the same
        // 19, 8 with the same height of 13, so the glint fits both.
        if (fill > 0)
            DrawTexturedQuad(quad, list, *artwork.fill, x + 19, y + 8, fill, 13, uiWidth, uiHeight,
                             {fill / 256.0f, 0.8125f, 0, 0}, {1, 1, 1, 1}, nullptr, nullptr, 0.0f, false);
    }
    else
    {
        ModernCanvas canvas(toolkit, list, at[0], at[1], -1, -1, uiWidth, uiHeight, kCastBarCanvasId);
        canvas.fillGradientRect(17, 6, 166, 17, WithAlphaOf(InkDeep, 0.9f), WithAlphaOf(InkDeep, 0.9f),
                                WithAlphaOf(Ember, 0.7f));
        if (fill > 0)
            canvas.fillGradientRect(19, 8, fill, 13, Amber, ArgbColour(0xFFA86414), Transparent);
    }
    SceneDeviceResources* gpu = renderer != nullptr ? &renderer->gpu() : nullptr;
    // Stays null without a renderer or its pipelines, and then the glint is skipped. A non-null
    // value also means gpu is non-null, which the glint's draw relies on.
    platform::gpu::PipelineState* additive = gpu != nullptr && gpu->pipelines
                                                 ? gpu->pipelines->current()[kAdditiveOverlayPipeline].get()
                                                 : nullptr;
    if (const CastGlintSpan glint = CastGlintOver(view.castSweep, fill);
        artwork.glint && additive != nullptr && glint.width > 0)
    {
        // The glint's strip, cut to the part over the fill and added faintly onto it.
        const float sweepX = x + 19 + view.castSweep;
        // The strip's offset is the part cut off on the left. With sweep -28 and fill 100, the
        // share is 100 / 128 = 0.78125 and the offset 28 / 128 = 0.21875, which together end at
        // the strip's right edge.
        const float left = x + 19 + glint.left;
        DrawTexturedQuad(gpu->quad, list, *artwork.glint, left, y + 8, glint.width, 13, uiWidth, uiHeight,
                         {glint.width / 128.0f, 0.1015625f, (left - sweepX) / 128.0f, 0.5f},
                         {1, 1, 1, 0.196f}, additive, nullptr, 0.0f, false);
        if (glintDrawn != nullptr)
            *glintDrawn = true;
    }
    BindSkillWindowDescriptors(renderer, list);
    // The texts come last so that neither fill nor glint covers them. 100 is the middle of the
    // 200-pixel bar, and the name stands above it at -12.
    ModernCanvas canvas(toolkit, list, at[0], at[1], -1, -1, uiWidth, uiHeight, kCastBarCanvasId);
    if (!view.castName.empty())
        canvas.drawText(4, view.castName, 100, -12, skillp::White, 'c');
    canvas.drawText(4, CastTimeText(view.castRemaining), 100, 9, Ivory, 'c');
    return true;
}

} // namespace native
