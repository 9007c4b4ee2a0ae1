/*
 * Draws two windows from records prepared elsewhere: the character's dossier and the battlefield
 * notice. Each function returns false without drawing if its window is closed or the toolkit has
 * no pipeline; otherwise it paints back to front on one canvas whose coordinates are relative to
 * the window. The dossier has two modes, plain reading and point allocation, which share the same
 * attribute rows but differ in their buttons and in what stands beside each name. The battlefield
 * window takes its height from its number of rows.
 */
#include "client/ui/dialogs/character_windows.h"

#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace native
{
namespace
{

namespace statp = dialog_palette;

// Widens byte by byte without decoding, so it is right for ASCII only; the callers here pass
// digits, a sign, a point or a percent sign.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string Number(std::int64_t value)
{
    return Wide(std::to_string(value));
}

} // namespace

bool DrawDossierWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const StatWindowFrame& frame,
                       std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth,
                       std::uint32_t uiHeight, std::optional<std::uint32_t> portraitSlot)
{
    namespace pal = palette;
    if (!frame.shown || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, frame.x, frame.y, mouseX, mouseY, uiWidth, uiHeight, kDossierWindowId);
    canvas.drawWindowFrame(580, 539, 360);
    // The value returned by drawText is used as the title's width: 22 for the title's left edge
    // plus a gap of 10 gives the 32 added below.
    const std::int32_t title = canvas.drawText(2, u"Character", 22, 17, pal::Ivory);
    canvas.drawText(4, u"// Dossier", static_cast<float>(title) + 32, 18, pal::Ash);
    canvas.drawLabelButton(514, 12, u"T");
    canvas.drawButton({546, 11, 22, 22}, u"", 7, true, false, -1, frame.closeState == 2, 1);
    canvas.fillRect(1, 43, 578, 1, pal::RoseFaint);

    // The header card: portrait, level badge, name, class, rank and experience.
    canvas.fillGradientRect(16, 52, 548, 88, WithAlphaOf(pal::InkDeep, 0.55f), ArgbColour(0x4D3A0A14), pal::RoseFaint,
                            {6, 0, 6, 0});
    canvas.drawPortraitRing(62, 92, 0);
    if (portraitSlot)
    {
        // The face fills the square inside the ring, as on the status window.
        canvas.drawTexture(*portraitSlot, 62 - 24, 92 - 24, 48, 48, {0, 0, 1, 1}, {1, 1, 1, 1});
    }
    // The animated ring covers 28 to 96 across and 58 to 126 down, so its centre is 62, 92, the
    // same as the portrait's. Moving the portrait means moving both.
    UiQuad ring;
    ring.x = 28;
    ring.y = 58;
    ring.width = ring.height = 68;
    ring.kind = UiQuadKind::Ellipse;
    ring.strokeColor = WithAlphaOf(pal::Ember, 0.55f);
    ring.strokeWidth = 1.5f;
    ring.glowColor = WithAlphaOf(pal::Crimson, 0.35f);
    ring.glowRadius = 3;
    ring.pulseDepth = 0.18f;
    canvas.addQuad(ring);
    const std::u16string level = Number(frame.level);
    // The badge is 14 wider than the level's text and centred on the portrait, so it grows evenly
    // to both sides with more digits.
    const float badge = static_cast<float>(canvas.measureText(7, level)) + 14;
    canvas.fillGradientRect(62 - badge / 2, 108, badge, 16, WithAlphaOf(pal::InkDeep, 0.95f),
                            WithAlphaOf(pal::Ink, 0.95f), pal::Ember, {3, 0, 3, 0});
    canvas.drawText(7, level, 62, 119 - 7, pal::Ivory, 'c');
    canvas.drawText(1, canvas.elideText(1, frame.name, 220), 110, 64, pal::Ivory);
    // The mode is joined to the class name by a middle dot only when there is one, so no separator
    // is left hanging.
    const std::u16string classLine = frame.modeLabel.empty() ? frame.className
                                                             : frame.className + u"  \u00B7  " + frame.modeLabel;
    canvas.drawText(3, canvas.elideText(3, classLine, 220), 110, 92, pal::Bone);
    canvas.drawText(4, canvas.elideText(4, frame.rankTitle.empty() ? u"Unranked" : frame.rankTitle, 220), 110, 114,
                    frame.rankTitle.empty() ? pal::Smoke : pal::Gold);
    // A span of zero or less counts as no progress, which avoids dividing by zero. With 250 of
    // 1000 the text reads 25.0%; above the span the text may pass 100% while the bar stops at
    // full.
    const double fraction = frame.experienceSpan > 0 ? static_cast<double>(frame.experienceInto) /
                                                           static_cast<double>(frame.experienceSpan)
                                                     : 0.0;
    canvas.drawText(4, u"Experience", 352, 66, pal::Ash);
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f%%", fraction * 100.0);
    canvas.drawText(7, Wide(percent), 550, 62, pal::Ivory, 'r');
    canvas.drawProgressBar(352, 86, 198, 10, static_cast<float>(std::min(fraction, 1.0)), pal::Ember, pal::Garnet);
    canvas.drawText(4, Number(frame.experienceInto) + u" / " + Number(frame.experienceSpan), 352, 108, pal::Ash);
    canvas.drawText(4, u"to next level", 550, 108, pal::Smoke, 'r');

    const auto panel = [&](float x, float y, float w, float h, std::u16string_view heading)
    {
        canvas.fillGradientRect(x, y, w, h, WithAlphaOf(pal::InkDark, 0.7f), WithAlphaOf(pal::InkDeep, 0.6f),
                                pal::RoseFaint, {6, 0, 6, 0});
        canvas.fillRect(x + 12, y, 24, 2, pal::Ember);
        canvas.drawText(3, heading, x + 12, y + 12, pal::Ivory);
    };
    panel(16, 152, 272, 277, u"Attributes");
    panel(300, 152, 264, 108, u"Vitals");
    panel(300, 268, 264, 165, u"Combat");

    // Attributes, with point allocation.
    const auto bonusOf = [&](std::size_t j) { return frame.bonusValid ? frame.bonuses[j] : 0; };
    // The bars are scaled to the largest stat with its positive bonus, and starting from 1 keeps
    // the later division defined. With a largest total of 40, a stat of 20 fills 52 of the 104
    // units.
    std::int32_t scale = 1;
    for (std::size_t k = 0; k < 6; ++k)
        scale = std::max(scale, std::max(bonusOf(k), 0) + frame.stats[k]);
    // "Auto" and "Allocate" share one rectangle and the id 2; only one of them is drawn in a
    // frame, so whoever handles a click must know the mode.
    if (frame.allocating)
    {
        canvas.drawButton({196, 157, 80, 22}, u"Auto", 0, true, false, -1, frame.automaticState == 2, 2);
        canvas.drawTagChip(Number(frame.remainingPoints) + u" left", 188, 159,
                           frame.remainingPoints > 0 ? pal::Gold : pal::Ash);
    }
    else
        canvas.drawButton({196, 157, 80, 22}, u"Allocate", frame.availablePoints > 0 ? 1 : 0, true, false, -1,
                          frame.distributeState == 2, 2);
    for (std::size_t j = 0; j < 6; ++j)
    {
        const float y = 188.0f + 34.0f * static_cast<float>(j);
        if (j % 2 == 0)
            canvas.fillRect(17, y, 270, 28, ArgbColour(0x06E68C96));
        // The name keeps clear of what follows it on the row (the value, or the minus button
        // while allocating): a long stat name is cut short rather than written under the value.
        const std::u16string value = Number(frame.stats[j]);
        // While allocating the room is 162, up to 6 before the minus button at 196. Otherwise it
        // depends on the value, which ends at 118: a value 20 wide leaves 64.
        const float nameRoom = frame.allocating
                                   ? 196.0f - 6.0f - 28.0f
                                   : 118.0f - static_cast<float>(canvas.measureText(7, value)) - 6.0f - 28.0f;
        // The room can turn negative beside a very wide value, so it is held at zero before the
        // text is cut.
        canvas.drawText(3, canvas.elideText(3, frame.statNames[j], std::max(nameRoom, 0.0f)), 28, y + 9,
                        pal::Ash);
        if (!frame.allocating)
        {
            canvas.drawText(7, value, 118, y + 7, pal::Ivory, 'r');
            // The sign is written separately, with a true minus character, and the number is made
            // absolute so that it does not carry a second sign. A bonus of zero shows nothing.
            if (bonusOf(j) != 0)
                canvas.drawText(4, (bonusOf(j) > 0 ? u"+" : u"\u2212") + Number(std::abs(bonusOf(j))), 124, y + 10,
                                bonusOf(j) > 0 ? pal::Gold : pal::Coral);
            canvas.fillRect(168, y + 12, 104, 4, pal::Abyss);
            // Only a positive bonus lengthens the bar, by the same rule as in the scale above, so
            // a total cannot exceed the scale. A negative bonus appears in the text alone.
            const float bar = 104.0f * static_cast<float>(std::max(bonusOf(j), 0) + frame.stats[j]) /
                              static_cast<float>(scale);
            if (bar > 0)
                canvas.fillHorizontalGradient(168, y + 12, std::min(bar, 104.0f), 4, pal::Garnet, pal::Ember);
        }
        else
        {
            // The buttons need whole coordinates, so the row is worked out again as an integer, 3
            // below the row's y; the step of 34 must match the one above.
            const std::int32_t top = 191 + 34 * static_cast<std::int32_t>(j);
            // Minus takes back only points placed in this allocation, so it is enabled while some
            // are pending on this stat; plus is enabled while points remain. The ids run from 256
            // and from 512 by stat index.
            canvas.drawButton({196, top, 22, 22}, u"\u2212", 0, frame.pending[j] > 0, false, -1,
                              frame.minusStates[j] == 2, 256 + static_cast<std::uint32_t>(j));
            canvas.drawButton({254, top, 22, 22}, u"+", 0, frame.remainingPoints > 0, false, -1,
                              frame.plusStates[j] == 2, 512 + static_cast<std::uint32_t>(j));
            // Shows what the stat would become with the pending points, in gold once any are
            // placed.
            canvas.drawText(7, Number(frame.stats[j] + frame.pending[j]), 236, y + 7,
                            frame.pending[j] > 0 ? pal::Gold : pal::Bone, 'c');
        }
    }
    if (frame.allocating)
    {
        canvas.drawButton({28, 395, 112, 24}, u"Cancel", 0, true, false, -1, frame.cancelState == 2, 3);
        canvas.drawButton({152, 395, 124, 24}, u"Confirm", 1, true, false, -1, frame.confirmState == 2, 4);
    }
    else
    {
        canvas.fillRect(28, 389, 248, 1, pal::RoseFaint);
        canvas.drawText(4, u"Unspent points", 28, 403, pal::Ash);
        canvas.drawText(7, Number(frame.availablePoints), 276, 400, frame.availablePoints > 0 ? pal::Gold : pal::Smoke,
                        'r');
    }

    // Vitals.
    static constexpr std::array<std::u16string_view, 3> kVitals{u"HP", u"MP", u"SP"};
    // Start and end colours of the bars, in the order of kVitals and of the record's gauges.
    const std::array<std::array<UiColour, 2>, 3> vitalColours{{{pal::Ember, ArgbColour(0xFF8F0D1D)},
                                                               {ArgbColour(0xFF78B9FF), ArgbColour(0xFF1A4FA0)},
                                                               {pal::Amber, ArgbColour(0xFFA86414)}}};
    for (std::size_t j = 0; j < 3; ++j)
    {
        const float y = 184.0f + 24.0f * static_cast<float>(j);
        // The maximum is raised to zero first because std::clamp requires its lower bound not to
        // exceed the upper one.
        const std::int32_t maximum = std::max(frame.gaugeMaxima[j], 0);
        const std::int32_t current = std::clamp(frame.gauges[j], 0, maximum);
        canvas.drawText(4, kVitals[j], 312, y, pal::Ash);
        canvas.drawText(4, frame.gaugeNumbers ? Number(current) + u" / " + Number(maximum) : u"\u2014", 552, y,
                        pal::Bone, 'r');
        // Without known numbers the bar stays empty beside the dash, and a maximum of zero is kept
        // out of the division.
        const float share = frame.gaugeNumbers && maximum > 0 ? static_cast<float>(current) / maximum : 0.0f;
        canvas.drawProgressBar(312, y + 11, 240, 8, share, vitalColours[j][0], vitalColours[j][1]);
    }

    // Combat values.
    const auto cell = [&](float x, float y, float w, std::u16string_view label, std::u16string value,
                          const UiColour& accent)
    {
        canvas.fillGradientRect(x, y, w, 24, WithAlphaOf(pal::Ink, 0.8f), WithAlphaOf(pal::InkDark, 0.8f),
                                pal::RoseFaint);
        canvas.fillRect(x, y + 5, 2, 14, WithAlphaOf(accent, 0.8f));
        const std::int32_t labelWidth = canvas.drawText(4, label, x + 8, y + 8, pal::Ash);
        // The dash stands for a missing value and is recognised by its text, so callers must pass
        // exactly this character to get the muted colour.
        const bool none = value == u"\u2014";
        canvas.drawText(4, canvas.elideText(4, value, w - static_cast<float>(labelWidth) - 24), x + w - 8, y + 8,
                        none ? pal::Smoke : accent, 'r');
    };
    const std::u16string none = u"\u2014";
    // Attack and magic need both valid bonuses and a non-empty text, defence and resistance only
    // the valid bonuses, and the two speeds only a text.
    cell(312, 298, 240, u"Attack", frame.bonusValid && !frame.attackText.empty() ? frame.attackText : none, pal::Ember);
    cell(312, 325, 240, u"Magic",
         frame.bonusValid && !frame.secondAttackText.empty() ? frame.secondAttackText : none, ArgbColour(0xFF4F9DFF));
    cell(312, 352, 117, u"Defense", frame.bonusValid ? Number(frame.defence) : none, ArgbColour(0xFFAEBFD4));
    cell(435, 352, 117, u"Resist", frame.bonusValid ? Number(frame.resistance) : none, ArgbColour(0xFFB58CFF));
    cell(312, 379, 240, u"Atk speed", frame.attackSpeedText.empty() ? none : frame.attackSpeedText, pal::Jade);
    cell(312, 406, 240, u"Move", frame.moveSpeedText.empty() ? none : frame.moveSpeedText, pal::Jade);

    // The battle counters.
    static constexpr std::array<std::u16string_view, 4> kCounters{u"Kills", u"Deaths", u"Victories", u"Defeats"};
    const std::array<UiColour, 4> counterColours{pal::Ivory, pal::Coral, pal::Jade, pal::Bone};
    // Four cards of 131 at a pitch of 139 run from 16 to 564, ending level with the header card.
    for (std::size_t i = 0; i < 4; ++i)
    {
        const float x = 16.0f + 139.0f * static_cast<float>(i);
        canvas.fillGradientRect(x, 443, 131, 80, WithAlphaOf(pal::InkDark, 0.7f), WithAlphaOf(pal::InkDeep, 0.6f),
                                pal::RoseFaint, {4, 0, 4, 0});
        canvas.fillRect(x, 455, 2, 18, WithAlphaOf(counterColours[i], 0.8f));
        canvas.drawText(4, kCounters[i], x + 14, 459, pal::Ash);
        canvas.drawText(6, Number(frame.counters[i]), x + 14, 483, counterColours[i]);
    }

    // The automatic allocation's ratios beside "Auto".
    if (frame.allocating && frame.presetShown)
    {
        const float height = 30.0f + 16.0f * static_cast<float>(frame.presetTexts.size());
        canvas.fillGradientRect(284, 157, 200, height, WithAlphaOf(pal::Ink, 0.97f), WithAlphaOf(pal::InkDeep, 0.97f),
                                pal::RoseLine, {4, 0, 4, 0});
        canvas.drawText(4, u"Auto allocation", 294, 165, pal::Gold);
        for (std::size_t i = 0; i < frame.presetTexts.size(); ++i)
            canvas.drawText(4, frame.presetTexts[i].text, 294, 183.0f + 16.0f * static_cast<float>(i), pal::Bone);
    }
    return true;
}

bool DrawBattlefieldWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                           const BattlefieldWindowView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, view.pointerX, view.pointerY, uiWidth, uiHeight,
                        kBattlefieldWindowCanvasId);
    // The same panel as the claim windows: the two read as one family of small notices.
    const float n = static_cast<float>(view.rows.size());
    // The height is 136 plus 26 per row. Three rows make 214, with the rows at 76, 102 and 128,
    // the message at 152 and the buttons at 180; the offsets below rely on the same 26.
    const float h = 136 + 26 * n;
    canvas.fillGradientRect(0, 0, 380, h, statp::DeepLight, statp::Deep, statp::RuleStrong, {6, 0, 6, 0});
    canvas.fillHorizontalGradient(6, 0, 120, 2, statp::Accent, statp::Clear);
    canvas.drawText(1, u"Battlefield", 16, 12, statp::White);
    canvas.drawText(4, view.status, 16, 42, statp::Gold);
    for (std::size_t i = 0; i < view.rows.size(); ++i)
    {
        const BattlefieldRowView& row = view.rows[i];
        const float y = 76.0f + 26.0f * static_cast<float>(i);
        // The row marked as current is white and the others are muted.
        const UiColour& colour = row.current ? statp::White : statp::Muted;
        canvas.drawText(4, row.mapText, 16, y, colour);
        canvas.drawText(4, canvas.elideText(4, row.levelText, 220), 130, y, colour);
    }
    if (!view.message.empty())
        canvas.drawText(4, canvas.elideText(4, view.message, 348), 16, 74 + 26 * n, statp::Gold);
    // Measured from the bottom edge so that the buttons follow the height as rows are added.
    const std::int32_t top = static_cast<std::int32_t>(h) - 34;
    const UiRect join{158, top, 120, 24};
    const UiRect close{288, top, 80, 24};
    // When entry is not possible the button is still drawn, but disabled.
    canvas.drawButton(join, u"Join Battlefield", 1, view.canEnter, false, -1, canvas.isMouseOver(join), 1360);
    canvas.drawButton(close, u"Close", 0, true, false, -1, canvas.isMouseOver(close), 1361);
    return true;
}

} // namespace native
