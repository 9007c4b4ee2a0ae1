/*
 * Computes the place and size of the GM live panel and draws its rows of label and value. The
 * height grows with the row count, and drawing takes its size from GmLivePanelSize, while the
 * position comes ready in the view.
 */
#include "client/ui/modern/windows/gm_live_panel.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <cmath>

namespace native
{

std::array<std::int32_t, 2> GmLivePanelPosition(std::int32_t statusPanelY)
{
    // At y 122 the panel goes to 209; at 123 it jumps to the top, y 3.
    return {3, statusPanelY <= 122 ? statusPanelY + 87 : 3};
}

std::array<float, 2> GmLivePanelSize(std::size_t rows)
{
    // Eight rows give 17 * 8 + 38 = 174.
    return {272.0f, 17.0f * static_cast<float>(rows) + 38.0f};
}

void DrawGmLivePanel(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                     const GmLivePanelView& view, std::uint32_t width, std::uint32_t height)
{
    if (view.liveRows.empty() || toolkit.pipeline() == nullptr)
        return;
    // The pointer is passed as -1, -1, so nothing here reacts to hover.
    ModernCanvas canvas(toolkit, list, view.livePanelX, view.livePanelY, -1, -1, width, height, kGmLivePanelWindowId);
    const std::array<float, 2> size = GmLivePanelSize(view.liveRows.size());
    canvas.drawHudPanel(size[0], size[1], false, 64);
    // drawText returns the text's width, which places the next title part 8 behind it.
    const std::int32_t gm = canvas.drawText(2, u"GM", 12, 10, palette::Ember);
    canvas.drawText(4, u"// Live", static_cast<float>(12 + gm + 8), 11, palette::Ash);
    // The dot's opacity swings between 0.1 and 1 about every 1.6 seconds.
    canvas.drawStatusDot(256, 15, WithAlphaOf(palette::Jade, 0.55f + 0.45f * std::sin(4.0f * canvas.seconds())), false);
    canvas.fillRect(10, 27, 252, 1, palette::RoseFaint);
    for (std::size_t i = 0; i < view.liveRows.size(); ++i)
    {
        const GmLiveRow& row = view.liveRows[i];
        const float y = 30.0f + 17.0f * static_cast<float>(i);
        if (i % 2 == 1)
            canvas.fillRect(6, y - 1, 260, 17, ArgbColour(0x0AE68C96));
        canvas.drawText(4, row.label, 12, y + 4, palette::Ash);
        // The alpha bits are forced on, so a row colour given without them still shows.
        canvas.drawText(10, canvas.elideText(10, row.value, 174), 86, y + 2, ArgbColour(row.colour | 0xFF000000u));
    }
    RebindSceneDescriptors(renderer, list);
}

} // namespace native
