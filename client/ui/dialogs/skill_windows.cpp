#include "client/ui/dialogs/skill_windows.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace native
{
namespace
{

namespace skillp = dialog_palette;

void BindSkillWindowDescriptors(SceneRenderer* renderer, platform::gpu::CommandList& list)
{
    if (renderer == nullptr)
        return;
    SceneDeviceResources& gpu = renderer->gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
}

std::u16string SkillWindowWide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The remaining time under an effect icon: hours, minutes or seconds, the largest that fits.
std::u16string EffectRemainingLabel(const EffectBarIcon& icon)
{
    const std::uint32_t seconds = icon.hours ? icon.remaining : (icon.remaining + 999) / 1000;
    char text[16];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%uh", seconds / 3600);
    else if (seconds >= 60)
        std::snprintf(text, sizeof text, "%um", seconds / 60);
    else
        std::snprintf(text, sizeof text, "%us", seconds);
    return SkillWindowWide(text);
}

} // namespace

bool DrawSkillWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                     const SkillWindowView& view, std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth,
                     std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kSkillWindowCanvasId);
        canvas.drawWindowFrame(460, 568, 300);
        DrawModernDialogHeader(canvas, 460, u"Skills", u"", DialogRect{426, 11, 22, 22},
                               view.closePressed ? kButtonPressed : (view.closeHover ? kButtonHovered : kButtonNormal),
                               1);
        const char16_t* tabs[4] = {u"Class", u"Mastery", u"Passive", u"Special"};
        for (std::int32_t i = 0; i < 4; ++i)
            canvas.drawButton({16 + 88 * i, 54, 84, 28}, tabs[i], 5, true, view.tab == i, -1, view.tab == i,
                              static_cast<std::uint32_t>(10 + i));
        for (std::size_t r = 0; r < view.rows.size(); ++r)
        {
            const SkillRowView& row = view.rows[r];
            const float top = 103.0f + 50.0f * static_cast<float>(r);
            canvas.fillRect(16, top - 4, 421, 40,
                            static_cast<std::int32_t>(r) == view.hoverRow ? skillp::DeepLight : skillp::Deep);
            canvas.fillRect(25, top - 1, 34, 34, skillp::Ink);
            canvas.drawText(2, row.name, 68, top + 1, row.learned ? skillp::White : skillp::Muted);
            const std::string level = "Lv. " + std::to_string(row.shownLevel) + (row.active ? "" : "  (passive)");
            canvas.drawText(4, SkillWindowWide(level), 68, top + 18, skillp::Gold);
            if (!row.cooldownText.empty())
                canvas.drawText(4, row.cooldownText, 200, top + 18, skillp::Accent);
            // The next level's requirement and cost, in the warning colour where they fall short.
            if (!row.requirementText.empty())
                canvas.drawText(4, row.requirementText, 350, top + 1,
                                row.levelShort ? skillp::Accent : skillp::Muted, 'r');
            if (!row.costText.empty())
                canvas.drawText(4, row.costText, 350, top + 18,
                                row.pointsShort ? skillp::Accent : skillp::Muted, 'r');
            if (row.nextLevel != 0)
            {
                // The learn button, with the next level's cost.
                const bool pressed = view.pressedLearn == static_cast<std::int32_t>(r);
                canvas.drawButton({360, static_cast<std::int32_t>(top) + 5, 67, 23},
                                  SkillWindowWide("+" + std::to_string(row.pointCost)), 0, row.canLearn, pressed, -1,
                                  pressed, static_cast<std::uint32_t>(20 + r));
            }
        }
        if (view.entryCount > view.rows.size())
        {
            // Where the shown rows stand among all entries.
            const float track = 450.0f;
            const float share = static_cast<float>(view.rows.size()) / static_cast<float>(view.entryCount);
            const float offset = static_cast<float>(view.firstEntry) / static_cast<float>(view.entryCount);
            canvas.fillRect(444, 99, 4, track, skillp::Ink60);
            canvas.fillRect(444, 99 + track * offset, 4, track * share, skillp::Accent70);
        }
        canvas.fillRect(16, 552 - 18, 428, 1, skillp::Rule);
        canvas.drawText(4, view.pointsText, 24, 540, skillp::Gold);
    }
    BindSkillWindowDescriptors(renderer, list);
    if (renderer != nullptr)
    {
        for (std::size_t r = 0; r < view.rows.size(); ++r)
        {
            const SkillRowView& row = view.rows[r];
            const float alpha = row.remainingMs != 0 ? 0.5f : 1.0f;
            DrawSkillIcon(*renderer, list, row.icon, row.shownLevel, view.x + 26,
                          view.y + 103 + 50 * static_cast<std::int32_t>(r), {alpha, alpha, alpha, 1}, uiWidth,
                          uiHeight);
        }
        if (view.dragging)
            DrawSkillIcon(*renderer, list, view.dragIcon, view.dragLevel, mouseX - 16, mouseY - 16, {1, 1, 1, 0.7f},
                          uiWidth, uiHeight);
        BindSkillWindowDescriptors(renderer, list);
    }
    DrawSkillTooltip(toolkit, list, view.tooltip, uiWidth, uiHeight);
    return true;
}

bool DrawSkillTooltip(ModernToolkit& toolkit, platform::gpu::CommandList& list, const SkillTooltipView& tooltip,
                      std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!tooltip.shown || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, 0, 0, -1, -1, uiWidth, uiHeight, kSkillTooltipCanvasId);
    const float x = static_cast<float>(tooltip.x), y = static_cast<float>(tooltip.y);
    const float width = static_cast<float>(tooltip.width), height = static_cast<float>(tooltip.height);
    canvas.fillRect(x - 1, y - 1, width + 2, height + 2, skillp::Rule);
    canvas.fillRect(x, y, width, height, skillp::Ink);
    for (const SkillTooltipTextLine& line : tooltip.lines)
    {
        const UiColour colour{static_cast<float>(line.colour >> 16 & 0xFF) / 255.0f,
                              static_cast<float>(line.colour >> 8 & 0xFF) / 255.0f,
                              static_cast<float>(line.colour & 0xFF) / 255.0f,
                              static_cast<float>(line.colour >> 24 & 0xFF) / 255.0f};
        canvas.drawText(4, line.text, static_cast<float>(line.x), static_cast<float>(line.y) - 8.0f, colour);
    }
    return true;
}

bool DrawEffectBar(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                   const EffectBarView& view, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (view.icons.empty() || toolkit.pipeline() == nullptr)
        return false;
    {
        // A dark plate under each icon (red for a harmful one, bright while it has just
        // started) and its remaining time below it.
        ModernCanvas canvas(toolkit, list, 0, 0, -1, -1, uiWidth, uiHeight, kEffectBarCanvasId);
        for (const EffectBarIcon& icon : view.icons)
        {
            const float x = static_cast<float>(icon.x), y = static_cast<float>(icon.y);
            UiColour plate = icon.harmful ? skillp::DarkRed : skillp::Ink60;
            if (icon.harmful && icon.flash < 1200)
                plate = UiColour{1, 0.25f, 0.25f, 1.0f - static_cast<float>(icon.flash) / 1200.0f * 0.6f};
            canvas.fillRect(x - 2, y - 2, 36, 36, plate);
            if (icon.remaining != 0)
                canvas.drawText(4, EffectRemainingLabel(icon), x + 16, y + 33, skillp::White, 'c');
        }
    }
    BindSkillWindowDescriptors(renderer, list);
    if (renderer != nullptr)
    {
        for (const EffectBarIcon& icon : view.icons)
        {
            const float alpha = icon.blink ? view.pulse : 1.0f;
            DrawSkillIcon(*renderer, list, icon.icon, icon.level, icon.x, icon.y, {1, 1, 1, alpha}, uiWidth, uiHeight);
        }
        BindSkillWindowDescriptors(renderer, list);
    }
    return true;
}

bool DrawCastBar(ModernToolkit& toolkit, platform::gpu::CommandList& list, const EffectBarView& view,
                 std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.castShown || toolkit.pipeline() == nullptr)
        return false;
    constexpr float kWidth = 240, kHeight = 14;
    const std::int32_t x = static_cast<std::int32_t>(uiWidth / 2) - static_cast<std::int32_t>(kWidth / 2);
    const std::int32_t y = static_cast<std::int32_t>(uiHeight) - 190;
    ModernCanvas canvas(toolkit, list, x, y, -1, -1, uiWidth, uiHeight, kCastBarCanvasId);
    const float done = view.castDuration == 0
                           ? 1.0f
                           : 1.0f - static_cast<float>(view.castRemaining) / static_cast<float>(view.castDuration);
    canvas.fillRect(-3, -3, kWidth + 6, kHeight + 6, skillp::Ink60);
    canvas.drawProgressBar(0, 0, kWidth, kHeight, std::clamp(done, 0.0f, 1.0f), skillp::Gold, skillp::Crimson);
    if (!view.castName.empty())
        canvas.drawText(4, view.castName, kWidth / 2, -18, skillp::White, 'c');
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(view.castRemaining) / 1000.0);
    canvas.drawText(4, SkillWindowWide(seconds), kWidth / 2, kHeight + 3, skillp::Muted, 'c');
    return true;
}

} // namespace native
