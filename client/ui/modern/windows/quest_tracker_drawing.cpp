/*
 * Draws the quest tracker from its view: a title bar with count and fold button, then, unless
 * folded, one block per quest. A running y walks down the blocks, and each objective's name is
 * shortened so that its numbers still fit on the line. The scene's descriptors are bound again at
 * the end for whatever draws next.
 */
#include "client/ui/modern/windows/quest_tracker_drawing.h"

#include "client/features/quests/quest_tracker.h"
#include "client/render/scene_renderer.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>

namespace native
{
namespace
{

std::u16string Decimal(std::int32_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

constexpr float kLineWidth = 200;

} // namespace

std::u16string FormatObjectiveLine(const QuestTrackerLine& line)
{
    // Progress beyond the goal is capped, so 12 of 10 reads "10/10".
    return u" - " + line.name + u" : " + Decimal(std::min(line.current, line.required)) + u"/" +
           Decimal(line.required);
}

void DrawQuestTracker(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const QuestTrackerView& view, std::uint32_t width, std::uint32_t height)
{
    if (!view.shown || toolkit.pipeline() == nullptr)
        return;
    ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, width, height,
                        kQuestTrackerWindowId);
    // The panel's height does not come from the y counted below, so a change to the row steps of
    // 18, 15 and 4 has to be matched in QuestTrackerHeight.
    const auto panelHeight = static_cast<float>(QuestTrackerHeight(view));
    canvas.drawHudPanel(static_cast<float>(kQuestTrackerWidth), panelHeight, false, 40);
    const std::int32_t title = canvas.drawText(2, u"Quests", 12, 9, palette::Ivory);
    // Quests left out of the list count too: five entries and three hidden show 8.
    canvas.drawText(4, Decimal(static_cast<std::int32_t>(view.entries.size()) + view.hidden),
                    static_cast<float>(title + 20), 9, palette::Ash);

    // The pointer is tested against this rect and the button is drawn from the floats below; both
    // must hold the same numbers.
    const UiRect fold{212, 4, 18, 18};
    const float fx = 212, fy = 4, fs = 18;
    const float h = canvas.hoverAmount(1, canvas.isMouseOver(fold));
    const UiColour top = MixColour(palette::InkRaised, palette::Ink, h);
    canvas.fillGradientRect(fx, fy, fs, fs, top, palette::InkDark,
                            MixColour(palette::RoseLine, palette::Ember, h));
    canvas.drawGlyph(view.folded ? 3 : 2, fx + fs / 2, fy + fs / 2, fs,
                     MixColour(palette::Bone, palette::Ivory, h), MixColour(top, palette::InkDark, 0.3f));

    if (!view.folded)
    {
        canvas.fillRect(8, 25, 220, 1, palette::RoseFaint);
        float y = 32;
        for (const QuestTrackerEntry& quest : view.entries)
        {
            const bool complete = quest.complete();
            if (complete)
                canvas.fillDiamond(16, y + 6, 4, palette::Gold, palette::Gold);
            else
                canvas.fillDiamond(16, y + 6, 4, WithAlphaOf(palette::Jade, 0.2f), palette::Jade);
            canvas.drawText(4, canvas.elideText(4, quest.title, kLineWidth), 26, y + 2,
                            complete ? palette::Gold : palette::Ivory);
            y += 18;
            for (const QuestTrackerLine& objective : quest.lines)
            {
                // Formatting the line with an empty name measures the fixed parts alone. If they
                // take 60 of the 200, the name is cut to 140; if they take more than 200, it gets
                // 0 and not a negative width.
                QuestTrackerLine shortened = objective;
                shortened.name.clear();
                const float room = kLineWidth - static_cast<float>(canvas.measureText(4, FormatObjectiveLine(shortened)));
                shortened.name = canvas.elideText(4, objective.name, std::max(room, 0.0f));
                canvas.drawText(4, FormatObjectiveLine(shortened), 26, y,
                                objective.current < objective.required ? palette::Bone : palette::Jade);
                y += 15;
            }
            // A quest with two objectives takes 18 + 30 + 4 = 52.
            y += 4;
        }
        if (view.hidden > 0)
            canvas.drawText(4, u"+ " + Decimal(view.hidden) + u" more", 26, y, palette::Ash);
    }
    RebindSceneDescriptors(renderer, list);
}

} // namespace native
