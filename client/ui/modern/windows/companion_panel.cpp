/*
 * Places the companion panel and records its shapes and texts from a CompanionPanelView.
 * CompanionPanelRect gives the place from the viewport's height alone, and DrawCompanionPanel sets
 * its canvas there, so the coordinates in it count from the panel's corner. The ready flag, the
 * rest times and the hover value pick the colours and decide whether the bar and the description
 * box appear.
 */
#include "client/ui/modern/windows/companion_panel.h"

#include "client/render/scene_renderer.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>

namespace native
{
namespace
{

constexpr float kPanelWidth = 236, kPanelHeight = 52;

UiColour Rgb(float r, float g, float b, float a = 1.0f)
{
    return {r, g, b, a};
}

} // namespace

UiRect CompanionPanelRect(std::uint32_t viewportHeight)
{
    // The fraction is cut off: a viewport 160 high gives 92.8 and so y 92.
    return {12, static_cast<std::int32_t>(static_cast<float>(viewportHeight) * 0.58f),
            static_cast<std::int32_t>(kPanelWidth), static_cast<std::int32_t>(kPanelHeight)};
}

void DrawCompanionPanel(ModernToolkit& toolkit, SceneRenderer& renderer, platform::gpu::CommandList& list,
                        const CompanionPanelView& view, std::int32_t mouseX, std::int32_t mouseY,
                        std::uint32_t width, std::uint32_t height)
{
    if (!view.visible || toolkit.pipeline() == nullptr)
        return;
    const UiRect place = CompanionPanelRect(height);
    ModernCanvas canvas(toolkit, list, place.x, place.y, mouseX, mouseY, width, height, kCompanionPanelWindowId);
    RebindSceneDescriptors(&renderer, list);
    canvas.drawHudPanel(kPanelWidth, kPanelHeight, false, 30);
    // Only the panel itself counts for hover; the description box above it does not.
    const float h = canvas.hoverAmount(0, canvas.isMouseOver(UiRect{0, 0, place.width, place.height}));
    // A ready badge blends with h from gold (0.902, 0.784, 0.541) to red (1.0, 0.231, 0.321);
    // otherwise the badge ignores the hover.
    const bool ready = view.ready;

    // The badge with the kind's code.
    if (ready)
        canvas.fillCircle(26, 26, 17, Rgb(0.902f + 0.098f * h, 0.784f - 0.553f * h, 0.541f - 0.220f * h),
                          Rgb(0.2275f, 0.0392f, 0.0784f));
    else
        canvas.fillCircle(26, 26, 17, Rgb(0.902f, 0.549f, 0.588f, 0.28f), Rgb(0.0706f, 0.0392f, 0.0471f));
    canvas.drawText(3, view.code, 26, 18, ready ? Rgb(0.902f, 0.784f, 0.541f) : Rgb(0.431f, 0.373f, 0.376f), 'c');

    // Cut at 126, the ability ends by x 178 and leaves the right of the line to the key hint.
    canvas.drawText(3, canvas.elideText(3, view.ability, 126), 52, 7,
                    ready ? Rgb(0.957f, 0.933f, 0.925f) : Rgb(0.639f, 0.569f, 0.561f));
    // Ready wins over a rest time that is still set.
    const UiColour statusColour = ready                    ? Rgb(0.373f, 0.949f, 0.651f)
                                  : view.restRemaining != 0 ? Rgb(1.0f, 0.765f, 0.353f)
                                                            : Rgb(0.851f, 0.808f, 0.8f);
    canvas.drawText(4, canvas.elideText(4, view.status, 174), 52, 27, statusColour);
    canvas.drawText(4, u"Ctrl+H", 226, 9, Rgb(0.639f, 0.569f, 0.561f), 'r');
    // The first test also guards the division. With 200000 of 300000 left the bar is one third
    // full; a remainder above the total is clamped to an empty bar.
    if (view.restTotal != 0 && view.restRemaining != 0)
    {
        const float left = static_cast<float>(view.restRemaining) / static_cast<float>(view.restTotal);
        canvas.drawProgressBar(52, 42, 172, 4, std::clamp(1.0f - left, 0.0f, 1.0f), Rgb(0.902f, 0.784f, 0.541f),
                               Rgb(0.604f, 0.416f, 0.141f));
    }

    // The name and description above the panel while the pointer rests on it.
    if (h > 0.5f)
    {
        std::u16string text = view.name;
        text += u": ";
        text += view.description;
        // Wrapping at 216 leaves 10 on both sides. Two lines make a box 42 high from y -48 to -6,
        // with the texts at -41 and -25.
        const std::vector<std::u16string> lines = canvas.wrapText(4, text, 216);
        const float box = static_cast<float>(lines.size()) * 16 + 10;
        canvas.fillGradientRect(0, -box - 6, kPanelWidth, box, Rgb(0.1137f, 0.0588f, 0.0745f),
                                Rgb(0.0706f, 0.0392f, 0.0471f), Rgb(0.902f, 0.549f, 0.588f, 0.28f));
        for (std::size_t i = 0; i < lines.size(); ++i)
            canvas.drawText(4, lines[i], 10, 1 - box + 16 * static_cast<float>(i), Rgb(0.851f, 0.808f, 0.8f));
    }
    RebindSceneDescriptors(&renderer, list);
}

} // namespace native
