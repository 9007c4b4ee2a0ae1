/*
 * Packs a shape or an atlas text into the flat float block of the interface shader. Both builders
 * put a 4x4 transform in slots 0 to 15 and size, margin and kind in 16 to 19; what the later slots
 * mean depends on the kind, so the order of the writes must match the shader. Viewport and atlas
 * sizes are divisors and must not be zero.
 */
#include "client/ui/modern/ui_quad.h"

#include "client/render/textured_quad.h"

#include <algorithm>
#include <cmath>

namespace native
{

float UiQuadMargin(const UiQuad& quad)
{
    // Three sigmas hold nearly all of a Gaussian; a glow radius of 4 gives 1 + 12 = 13 pixels.
    return quad.glowRadius > 0 ? 1.0f + std::ceil(3.0f * quad.glowRadius) : 1.0f;
}

UiConstants UiQuadConstants(const UiQuad& quad, std::uint32_t viewportWidth, std::uint32_t viewportHeight,
                            float seconds, float opacity)
{
    const float m = UiQuadMargin(quad);
    const float w = static_cast<float>(viewportWidth);
    const float h = static_cast<float>(viewportHeight);
    // Scale and offset take a unit square to the grown rectangle in clip space, with y negated
    // because pixels count downwards. In an 800-wide viewport, x = 100 and width = 200 without
    // glow give sx = 0.505 and tx = -0.7525, which spans pixels 99 to 301.
    const float sx = 2.0f * (quad.width + 2.0f * m) / w;
    const float sy = -2.0f * (quad.height + 2.0f * m) / h;
    const float tx = 2.0f * (quad.x - m) / w - 1.0f;
    const float ty = 1.0f - 2.0f * (quad.y - m) / h;
    UiConstants c{};
    const float transform[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
    std::size_t at = 0;
    for (const float v : transform)
        c[at++] = v;
    const auto put4 = [&c, &at](float a, float b, float d, float e)
    {
        c[at++] = a;
        c[at++] = b;
        c[at++] = d;
        c[at++] = e;
    };
    const auto putColour = [&put4](const UiColour& v) { put4(v[0], v[1], v[2], v[3]); };
    // Nine groups of four follow the 16 transform floats and fill the 52 slots exactly; another
    // group would write past the array.
    put4(quad.width, quad.height, m, static_cast<float>(quad.kind));
    put4(quad.cuts[0], quad.cuts[1], quad.cuts[2], quad.cuts[3]);
    putColour(quad.fillTop);
    putColour(quad.fillBottom);
    putColour(quad.strokeColor);
    putColour(quad.glowColor);
    put4(quad.strokeWidth, quad.glowRadius, seconds, quad.hairlineAlpha);
    put4(quad.progress, quad.pulseDepth, quad.grain, opacity);
    put4(quad.ruleFade, quad.horizontalGradient ? 1.0f : 0.0f, 0, 0);
    return c;
}

UiConstants UiTextConstants(float x, float y, float width, float height, const std::array<float, 4>& atlasRect,
                            std::uint32_t atlasWidth, std::uint32_t atlasHeight, const UiColour& colour,
                            std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    UiConstants c{};
    const std::array<float, 16> transform = QuadTransform(x, y, width, height, viewportWidth, viewportHeight, 0.0f);
    std::copy(transform.begin(), transform.end(), c.begin());
    // The atlas rectangle takes the slots of the cuts and the tint those of fillTop. Slots from 30
    // on stay zero, the opacity slot included, so the tint's alpha is the only one passed.
    const float block[] = {width,
                           height,
                           0,
                           static_cast<float>(UiQuadKind::Text),
                           atlasRect[0],
                           atlasRect[1],
                           atlasRect[2],
                           atlasRect[3],
                           colour[0],
                           colour[1],
                           colour[2],
                           colour[3],
                           1.0f / static_cast<float>(atlasWidth),
                           1.0f / static_cast<float>(atlasHeight)};
    std::copy(std::begin(block), std::end(block), c.begin() + 16);
    return c;
}

UiColour MixColour(const UiColour& a, const UiColour& b, float t)
{
    // t is not clamped, so values outside 0 to 1 extrapolate.
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t,
            a[3] + (b[3] - a[3]) * t};
}

} // namespace native
