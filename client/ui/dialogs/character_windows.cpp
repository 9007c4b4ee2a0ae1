#include "client/ui/dialogs/character_windows.h"

#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <string>

namespace native
{
namespace
{

namespace statp = dialog_palette;

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string Number(std::int64_t value)
{
    return Wide(std::to_string(value));
}

// A label on the left of a row and its value on the right.
void Row(ModernCanvas& canvas, float x, float y, float width, std::u16string_view label, std::u16string_view value,
         const UiColour& colour = statp::White)
{
    canvas.drawText(4, label, x, y, statp::Muted);
    canvas.drawText(4, value, x + width, y, colour, 'r');
}

void Gauge(ModernCanvas& canvas, float x, float y, std::u16string_view label, std::int32_t value,
           std::int32_t maximum, std::int32_t width68, bool numbers, const UiColour& colour)
{
    canvas.drawText(4, label, x, y, statp::Muted);
    canvas.fillRect(x + 34, y + 2, 136, 10, statp::Ink);
    canvas.fillRect(x + 34, y + 2, 2.0f * static_cast<float>(width68), 10, colour);
    if (numbers)
        canvas.drawText(4, Number(value) + u" / " + Number(maximum), x + 176, y, statp::White);
}

} // namespace

bool DrawStatWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const StatWindowFrame& frame,
                    std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!frame.shown || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, frame.x, frame.y, mouseX, mouseY, uiWidth, uiHeight, kStatWindowCanvasId);
    canvas.drawWindowFrame(580, 539, 360);
    DrawModernDialogHeader(canvas, 580, u"Character", frame.className, DialogRect{546, 11, 22, 22},
                           frame.closeState, 1);
    // Who: level and name, mode and rank.
    canvas.drawText(2, u"Lv." + Number(frame.level) + u" " + frame.name, 28, 52, statp::White);
    canvas.drawText(4, frame.modeLabel, 28, 80, statp::Gold);
    if (!frame.rankTitle.empty())
        canvas.drawText(4, frame.rankTitle, 28, 100, statp::Accent);
    // Experience.
    canvas.drawText(4, u"Experience", 28, 124, statp::Muted);
    canvas.fillRect(28, 142, 183, 8, statp::Ink);
    canvas.fillRect(28, 142, static_cast<float>(frame.experienceBarWidth), 8, statp::Gold);
    canvas.drawText(4, Number(frame.experienceInto) + u" / " + Number(frame.experienceSpan), 28, 152, statp::White);

    // The distribute or automatic button, the stat rows with their minus and plus.
    canvas.drawButton({196, 157, 80, 22}, frame.allocating ? u"Auto" : u"Distribute", frame.allocating ? 0 : 1,
                      frame.allocating || frame.availablePoints > 0,
                      (frame.allocating ? frame.automaticState : frame.distributeState) == 2, -1,
                      (frame.allocating ? frame.automaticState : frame.distributeState) != 0, 10);
    for (std::size_t r = 0; r < 6; ++r)
    {
        const float y = 191.0f + 34.0f * static_cast<float>(r);
        canvas.fillRect(24, y - 2, 258, 26, r % 2 == 0 ? statp::Deep : statp::DeepLight);
        canvas.drawText(4, frame.statNames[r], 30, y + 3, statp::Muted);
        std::u16string value = Number(frame.stats[r] + (frame.allocating ? frame.pending[r] : 0));
        const UiColour& colour = frame.allocating && frame.pending[r] != 0 ? statp::Gold : statp::White;
        canvas.drawText(2, value, 150, y + 1, colour, 'r');
        if (frame.bonusValid && frame.bonuses[r] != 0)
            canvas.drawText(4, (frame.bonuses[r] > 0 ? u"+" : u"") + Number(frame.bonuses[r]), 156, y + 4,
                            frame.bonuses[r] > 0 ? statp::Gold : statp::Accent);
        if (frame.allocating)
        {
            const std::int32_t top = 191 + 34 * static_cast<std::int32_t>(r);
            canvas.drawButton({196, top, 22, 22}, u"-", 0, frame.pending[r] > 0, frame.minusStates[r] == 2, -1,
                              frame.minusStates[r] != 0, static_cast<std::uint32_t>(20 + r));
            canvas.drawButton({254, top, 22, 22}, u"+", 1, frame.remainingPoints > 0, frame.plusStates[r] == 2, -1,
                              frame.plusStates[r] != 0, static_cast<std::uint32_t>(30 + r));
        }
    }
    const std::int32_t points = frame.allocating ? frame.remainingPoints : frame.availablePoints;
    canvas.drawText(4, Number(points) + u" " + frame.pointsLabel, 28, 162, statp::Gold);
    if (frame.allocating)
    {
        canvas.drawButton({28, 395, 112, 24}, u"Cancel", 0, true, frame.cancelState == 2, -1, frame.cancelState != 0,
                          11);
        canvas.drawButton({152, 395, 124, 24}, u"Confirm", 1, true, frame.confirmState == 2, -1,
                          frame.confirmState != 0, 12);
    }

    // The right column: gauges, attack and defence, speeds and the PvP counters.
    const float rx = 300;
    Gauge(canvas, rx, 60, u"HP", frame.gauges[0], frame.gaugeMaxima[0], frame.gaugeWidths[0], frame.gaugeNumbers,
          statp::Crimson);
    Gauge(canvas, rx, 80, u"MP", frame.gauges[1], frame.gaugeMaxima[1], frame.gaugeWidths[1], frame.gaugeNumbers,
          UiColour{0.25f, 0.45f, 0.95f, 1});
    Gauge(canvas, rx, 100, u"SP", frame.gauges[2], frame.gaugeMaxima[2], frame.gaugeWidths[2], frame.gaugeNumbers,
          UiColour{0.35f, 0.8f, 0.4f, 1});
    canvas.fillRect(rx, 128, 250, 1, statp::Rule);
    if (frame.bonusValid)
    {
        Row(canvas, rx, 140, 250, u"Attack", frame.attackText);
        Row(canvas, rx, 160, 250, u"Second attack", frame.secondAttackText);
        Row(canvas, rx, 180, 250, u"Defence", Number(frame.defence));
        Row(canvas, rx, 200, 250, u"Resistance", Number(frame.resistance));
    }
    Row(canvas, rx, 230, 250, u"Attack speed", frame.attackSpeedText);
    Row(canvas, rx, 250, 250, u"Move speed", frame.moveSpeedText);
    canvas.fillRect(rx, 278, 250, 1, statp::Rule);
    const char16_t* counters[4] = {u"Kills", u"Deaths", u"Wins", u"Losses"};
    for (std::size_t i = 0; i < 4; ++i)
        Row(canvas, rx, 290.0f + 20.0f * static_cast<float>(i), 250, counters[i], Number(frame.counters[i]));
    if (frame.presetShown)
    {
        canvas.fillRect(rx, 384, 250, 118, statp::Ink60);
        canvas.drawText(4, u"Preset", rx + 8, 388, statp::Gold);
        for (std::size_t i = 0; i < frame.presetTexts.size(); ++i)
            canvas.drawText(4, frame.presetTexts[i].text, rx + 8, 406.0f + 16.0f * static_cast<float>(i),
                            statp::White);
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
    const float w = static_cast<float>(view.width), h = static_cast<float>(view.height);
    canvas.drawWindowFrame(w, h, 240);
    canvas.drawText(2, u"Battlefield", 20, 16, statp::White);
    canvas.drawText(4, view.status, 20, 44, view.canEnter ? statp::Gold : statp::Muted);
    for (std::size_t i = 0; i < view.rows.size(); ++i)
    {
        const BattlefieldRowView& row = view.rows[i];
        const float y = 70.0f + 26.0f * static_cast<float>(i);
        canvas.fillRect(16, y - 3, w - 32, 24, row.current ? statp::DeepLight : statp::Deep);
        canvas.drawText(4, row.levelText, 24, y + 2, row.current ? statp::Gold : statp::White);
        canvas.drawText(4, row.mapText, w - 24, y + 2, statp::Muted, 'r');
    }
    if (!view.message.empty())
        canvas.drawText(4, view.message, 20, h - 58, statp::Accent);
    const std::int32_t top = view.height - 34;
    const UiRect enter{158, top, 120, 24};
    const UiRect close{288, top, 80, 24};
    canvas.drawButton(enter, u"Enter", 1, view.canEnter, false, -1, canvas.isMouseOver(enter), 2);
    canvas.drawButton(close, u"Close", 0, true, false, -1, canvas.isMouseOver(close), 3);
    return true;
}

} // namespace native
