/*
 * Places and draws the search box from a HudSearchView: the query field on top, one 22-pixel line
 * per match, then the hint. HudSearchBoxRect fixes the place and height from the viewport and the
 * row count, and the drawing works from that box's corner. A change to the row height has to be
 * made in both functions.
 */
#include "client/ui/modern/windows/hud_search_drawing.h"

#include "client/render/scene_renderer.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

namespace native
{

std::array<std::int32_t, 4> HudSearchBoxRect(std::uint32_t width, std::uint32_t height, std::size_t rows)
{
    // At 1280 x 720 with four rows this is x 380, y 144 and height 162. The width is made signed
    // first, so a viewport narrower than 520 gives a negative x instead of wrapping round.
    return {(static_cast<std::int32_t>(width) - 520) / 2, static_cast<std::int32_t>(height) / 5, 520,
            74 + 22 * static_cast<std::int32_t>(rows)};
}

void DrawHudSearchBox(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const HudSearchView& view, std::uint32_t width, std::uint32_t height)
{
    if (!view.shown || toolkit.pipeline() == nullptr)
        return;
    const std::array<std::int32_t, 4> box = HudSearchBoxRect(width, height, view.rows.size());
    // Drawn without the pointer: nothing in the box shows hover.
    ModernCanvas canvas(toolkit, list, box[0], box[1], -1, -1, width, height, kHudSearchWindowId);
    RebindSceneDescriptors(renderer, list);
    const auto n = static_cast<float>(view.rows.size());
    canvas.fillGradientRect(0, 0, 520, static_cast<float>(box[3]), WithAlphaOf(palette::Ink, 0.97f),
                            WithAlphaOf(palette::InkDeep, 0.97f), WithAlphaOf(palette::Rose, 0.28f));
    canvas.fillGradientRect(10, 10, 500, 26, palette::Abyss, palette::Abyss, palette::Ember);
    canvas.drawText(4, view.query + u"_", 18, 17, palette::Ivory);
    for (std::size_t i = 0; i < view.rows.size(); ++i)
    {
        const HudSearchRow& row = view.rows[i];
        const float y = 22.0f * static_cast<float>(i);
        // A selection outside the rows, such as -1, highlights none of them.
        if (static_cast<std::int32_t>(i) == view.selected)
            canvas.fillRect(10, 41 + y, 500, 22, WithAlphaOf(palette::Crimson, 0.3f));
        canvas.drawText(4, row.kind, 18, 46 + y, palette::Ash);
        // A name ends by x 378; the Enter hint is right-aligned at 502 and grows towards it.
        canvas.drawText(4, canvas.elideText(4, row.name, 300), 78, 46 + y, palette::Ivory);
        canvas.drawText(4, row.enterHint, 502, 46 + y, palette::Ash, 'r');
    }
    // Follows the last row, and with no rows moves up to y 50; 24 pixels remain below its top.
    canvas.drawText(4, view.hint, 18, 50 + 22 * n, palette::Smoke);
    RebindSceneDescriptors(renderer, list);
}

} // namespace native
