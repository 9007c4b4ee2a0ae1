/*
 * Draws the part of a cooldown that remains as a fan of triangles over a 32-pixel square icon. The
 * outline is walked in eight pieces of 16 pixels, and each piece reached gives one triangle from
 * the icon's centre. Each triangle then becomes a draw of its own: a textured quad is bound with a
 * mask, and its transform is replaced by one that fits the triangle.
 */
#include "client/ui/modern/cooldown_sweep.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/textured_quad.h"
#include "client/ui/modern/modern_toolkit.h"

namespace native
{
namespace
{

// Offsets from the icon's centre to where a piece starts, and the unit step along the outline from
// there.
struct SweepEdge
{
    float startX, startY, directionX, directionY;
};

// The outline's eight 16-pixel pieces from the middle of the top edge, counter-clockwise.
constexpr std::array<SweepEdge, 8> kSweepEdges{{{0, -16, -1, 0},
                                                {-16, -16, 0, 1},
                                                {-16, 0, 0, 1},
                                                {-16, 16, 1, 0},
                                                {0, 16, 1, 0},
                                                {16, 16, 0, -1},
                                                {16, 0, 0, -1},
                                                {16, -16, -1, 0}}};

} // namespace

std::vector<SweepTriangle> CooldownSweepTriangles(float x, float y, std::uint32_t total, std::uint32_t remaining)
{
    std::vector<SweepTriangle> triangles;
    if (total == 0 || remaining == 0)
        return triangles;
    // The outline is 8 * 16 = 128 pixels long, so this is the covered length along it. With 500 of
    // 2000 left it is 32: the first piece is full, the second ends the walk with a length of 32 -
    // 16 + 1 = 17, and two triangles result.
    const float covered = static_cast<float>(remaining) / static_cast<float>(total) * 128.0f;
    const float cx = x + 16.0f, cy = y + 16.0f;
    for (std::size_t s = 0; s < kSweepEdges.size(); ++s)
    {
        const float end = 16.0f * static_cast<float>(s + 1);
        // A partial piece reaches one pixel further, so that the wedge has no gap.
        const float length = covered > end ? 16.0f : covered - 16.0f * static_cast<float>(s) + 1.0f;
        const SweepEdge& e = kSweepEdges[s];
        const float px = cx + e.startX, py = cy + e.startY;
        triangles.push_back({cx, cy, px, py, px + length * e.directionX, py + length * e.directionY});
        // Stops at the piece in which the covered length ends. If more remains than the total, the
        // loop simply runs out after eight pieces and the icon is fully covered.
        if (!(covered > end))
            break;
    }
    return triangles;
}

// Each group of four values says where an axis or the origin goes: x = 1 lands on the first
// outline point, y = 1 on the second, and the origin on the centre. Pixels become clip coordinates
// from -1 to 1 with y turned over, so on an 800-pixel width a centre at 400 gives 0. Width and
// height must not be zero.
std::array<float, 16> SweepSegmentTransform(const SweepTriangle& t, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    const float w = static_cast<float>(uiWidth), h = static_cast<float>(uiHeight);
    return {(t.p1X - t.centreX) * 2.0f / w, (t.p1Y - t.centreY) * -2.0f / h, 0, 0,
            (t.p2X - t.centreX) * 2.0f / w, (t.p2Y - t.centreY) * -2.0f / h, 0, 0,
            0, 0, 1, 0,
            t.centreX * 2.0f / w - 1.0f, t.centreY * -2.0f / h + 1.0f, 0, 1};
}

void DrawSweepSegment(SceneRenderer& renderer, platform::gpu::CommandList& list, const SweepTriangle& triangle,
                      std::uint32_t uiWidth, std::uint32_t uiHeight, const std::array<float, 4>& colour)
{
    ModernToolkit* toolkit = dynamic_cast<ModernToolkit*>(renderer.gpu().modernInterface);
    // The cast gives null when the interface is missing or of another type, and then nothing is
    // drawn. The size check also guards the divisions in the transform.
    if (toolkit == nullptr || uiWidth == 0 || uiHeight == 0)
        return;
    InterfaceSprite* mask = toolkit->sweepMask(list);
    if (mask == nullptr)
        return;
    // The textured quad's state with the mask, then its transform replaced by the triangle's.
    BindTexturedQuad(renderer.gpu().quad, list, mask->slot, 0, 0, 1, 1, uiWidth, uiHeight, {1, 1, 0, 0}, colour,
                     nullptr, nullptr, 0.0f, false);
    const std::array<float, 16> transform = SweepSegmentTransform(triangle, uiWidth, uiHeight);
    // Has to follow the bind, which sets a transform of its own; in the other order the quad's
    // would win.
    list.setGraphicsRoot32BitConstants(0, 16, transform.data(), 0);
    list.drawIndexedInstanced(6, 1, 0, 0, 0);
}

void DrawCooldownSweep(SceneRenderer& renderer, platform::gpu::CommandList& list, std::int32_t x, std::int32_t y,
                       std::uint32_t total, std::uint32_t remaining, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    // A finished cooldown or a zero total yields no triangles and so no draws; a full one yields
    // eight.
    for (const SweepTriangle& triangle :
         CooldownSweepTriangles(static_cast<float>(x), static_cast<float>(y), total, remaining))
        DrawSweepSegment(renderer, list, triangle, uiWidth, uiHeight, kSweepColour);
}

} // namespace native
