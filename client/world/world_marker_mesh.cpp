/*
 * Builds the triangles of a world marker: a ring on the ground, an optional upright beam, and a
 * disc with a symbol that faces the camera. BuildWorldMarkerMesh appends them in that order to one
 * MarkerVertexList, as plain triples without shared indices. Soft edges come from the alpha values
 * of the vertices, which fade to 0 at the outer borders. The mesh depends on the camera's position
 * and axes, so it holds for one view only.
 */
#include "client/world/world_marker_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace native
{
namespace
{

using MarkerPoint = std::array<float, 3>;

MarkerVertex MarkerVertexAt(const MarkerPoint& p, std::uint32_t colour, std::uint8_t alpha)
{
    // The top byte of the given colour is dropped and replaced by the alpha.
    return {p[0], p[1], p[2], (colour & 0xFFFFFFu) | std::uint32_t(alpha) << 24, 0, 0};
}

MarkerPoint MarkerPointPlus(const MarkerPoint& p, const MarkerPoint& q, float scale)
{
    return {p[0] + q[0] * scale, p[1] + q[1] * scale, p[2] + q[2] * scale};
}

// Three quarters of the way from each colour byte to 255.
std::uint32_t MarkerSymbolColour(std::uint32_t colour)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const std::uint32_t c = (colour >> shift) & 0xFF;
        // 0 becomes 191, 100 becomes 100 + 465 / 4 = 216, and 255 stays 255. The result cannot
        // exceed 255, so nothing carries into the next colour byte.
        out |= (c + (765 - 3 * c) / 4) << shift;
    }
    return out;
}

// Used both for the top of the beam and for the height at which the symbol sits on it, so the two
// stay together.
constexpr float kMarkerBeamHeight = 2.3f;

} // namespace

void MarkerVertexList::addTriangle(const MarkerVertex& a, const MarkerVertex& b, const MarkerVertex& c)
{
    vertices_.push_back(a);
    vertices_.push_back(b);
    vertices_.push_back(c);
}

void MarkerVertexList::addGroundRing(const WorldMarker& marker, const MarkerGroundQuery& ground)
{
    constexpr int kSegments = 32;
    // Three circles, inside, on and outside the ring radius. Paired with the alphas below, they
    // give a band that is strongest in the middle and fades out on both sides.
    constexpr std::array<float, 3> kWidths{-0.09f, 0, 0.09f};
    constexpr std::array<std::uint8_t, 3> kAlphas{0, 230, 0};
    std::array<std::array<MarkerVertex, 3>, kSegments> ring{};
    for (int j = 0; j < kSegments; ++j)
    {
        const double angle = j * 2 * std::numbers::pi / kSegments;
        for (std::size_t k = 0; k < 3; ++k)
        {
            const float radius = marker.ringRadius + kWidths[k];
            const float x = marker.position[0] + radius * static_cast<float>(std::cos(angle));
            const float z = marker.position[2] + radius * static_cast<float>(std::sin(angle));
            // Without a fixed height the ground is asked at every vertex, so the ring follows
            // slopes. The small lift keeps it above the surface.
            const float y = marker.fixedHeight ? marker.position[1] + 0.05f : ground(x, z) + 0.1f;
            ring[j][k] = MarkerVertexAt({x, y, z}, marker.colour, kAlphas[k]);
        }
    }
    for (int j = 0; j < kSegments; ++j)
    {
        const auto& a = ring[j];
        // The modulo joins segment 31 to segment 0 and closes the ring.
        const auto& m = ring[(j + 1) % kSegments];
        addTriangle(a[0], a[1], m[1]);
        addTriangle(a[0], m[1], m[0]);
        addTriangle(a[1], a[2], m[2]);
        addTriangle(a[1], m[2], m[1]);
    }
}

void MarkerVertexList::addDiscAndSymbol(const WorldMarker& marker, const MarkerPoint& centre, float scale,
                                        const MarkerPoint& right, const MarkerPoint& up)
{
    // Maps flat coordinates, a to the right and b upwards in units of scale, into the world along
    // the given axes. With the camera's axes the figure faces the viewer.
    const auto at = [&](float a, float b, std::uint32_t colour, std::uint8_t alpha) {
        MarkerPoint p = MarkerPointPlus(centre, right, a * scale);
        p = MarkerPointPlus(p, up, b * scale);
        return MarkerVertexAt(p, colour, alpha);
    };
    constexpr int kSegments = 20;
    // Radius i goes with alpha i: an even fill up to 0.8, a bright rim at 0.9, then a glow fading
    // out at 1.35. At radius 0 the inner points coincide, so the second triangle of that step has
    // no area.
    constexpr std::array<float, 5> kRadii{0.0f, 0.8f, 0.9f, 1.0f, 1.35f};
    constexpr std::array<std::uint8_t, 5> kAlphas{64, 64, 255, 115, 0};
    for (int k = 0; k < kSegments; ++k)
    {
        const double t0 = k * 2 * std::numbers::pi / kSegments, t1 = (k + 1) * 2 * std::numbers::pi / kSegments;
        const float c0 = static_cast<float>(std::cos(t0)), s0 = static_cast<float>(std::sin(t0));
        const float c1 = static_cast<float>(std::cos(t1)), s1 = static_cast<float>(std::sin(t1));
        for (std::size_t i = 1; i < kRadii.size(); ++i)
        {
            const float ri = kRadii[i - 1], ro = kRadii[i];
            const MarkerVertex inner0 = at(ri * c0, ri * s0, marker.colour, kAlphas[i - 1]);
            const MarkerVertex inner1 = at(ri * c1, ri * s1, marker.colour, kAlphas[i - 1]);
            const MarkerVertex outer0 = at(ro * c0, ro * s0, marker.colour, kAlphas[i]);
            const MarkerVertex outer1 = at(ro * c1, ro * s1, marker.colour, kAlphas[i]);
            addTriangle(inner0, outer0, outer1);
            addTriangle(inner0, outer1, inner1);
        }
    }

    // The symbol lies in the same plane as the disc and is told apart by its lighter colour and
    // its later place in the list.
    const std::uint32_t colour = MarkerSymbolColour(marker.colour);
    constexpr std::uint8_t kSymbolAlpha = 242;
    const auto triangle = [&](std::array<float, 2> a, std::array<float, 2> b, std::array<float, 2> c) {
        addTriangle(at(a[0], a[1], colour, kSymbolAlpha), at(b[0], b[1], colour, kSymbolAlpha),
                    at(c[0], c[1], colour, kSymbolAlpha));
    };
    if (marker.symbol == 0)
    {
        // An arrow pointing down: two triangles for the shaft, one for the head with its tip at
        // -0.56.
        triangle({-0.13f, 0.56f}, {0.13f, 0.56f}, {0.13f, 0.06f});
        triangle({-0.13f, 0.56f}, {0.13f, 0.06f}, {-0.13f, 0.06f});
        triangle({-0.4f, 0.06f}, {0.4f, 0.06f}, {0, -0.56f});
    }
    else if (marker.symbol == 1)
    {
        constexpr float s = 0.70710677f;
        // A pass draws a long diagonal bar and a short one across it near its lower end. The sign
        // of t mirrors the figure left to right, so the two passes cross.
        for (const float t : {-1.0f, 1.0f})
        {
            triangle({s * -0.67f * t, s * -0.53f}, {s * -0.53f * t, s * -0.67f}, {s * 0.67f * t, s * 0.53f});
            triangle({s * -0.67f * t, s * -0.53f}, {s * 0.67f * t, s * 0.53f}, {s * 0.53f * t, s * 0.67f});
            triangle({s * -0.58f * t, s * -0.14f}, {s * -0.14f * t, s * -0.58f}, {s * -0.04f * t, s * -0.48f});
            triangle({s * -0.58f * t, s * -0.14f}, {s * -0.04f * t, s * -0.48f}, {s * -0.48f * t, s * -0.04f});
        }
    }
    else
    {
        // The outline for any other symbol value. Its first point is repeated at the end so that
        // the fan around (0, 0.05) closes with its fifth triangle.
        constexpr std::array<std::array<float, 2>, 6> rim{
            {{-0.42f, 0.5f}, {0.42f, 0.5f}, {0.42f, -0.08f}, {0, -0.58f}, {-0.42f, -0.08f}, {-0.42f, 0.5f}}};
        for (std::size_t i = 0; i + 1 < rim.size(); ++i)
            triangle({0, 0.05f}, rim[i], rim[i + 1]);
    }
}

MarkerMesh BuildWorldMarkerMesh(const WorldMarker& marker, const MarkerCamera& camera, const MarkerGroundQuery& ground)
{
    MarkerMesh mesh;
    MarkerVertexList& list = mesh.vertices;
    list.addGroundRing(marker, ground);
    const MarkerPoint& base = marker.position;
    if (marker.beam)
    {
        // The camera's right axis flattened to the horizontal, so the beam turns towards the
        // viewer but stays upright.
        MarkerPoint h{camera.right[0], 0, camera.right[2]};
        const float length = std::sqrt(h[0] * h[0] + h[2] * h[2]);
        // When the axis is almost vertical its flat part has no usable direction, and dividing by
        // its length could give infinities; the x axis is used instead.
        h = length > 0.001f ? MarkerPoint{h[0] / length, 0, h[2] / length} : MarkerPoint{1, 0, 0};
        const MarkerPoint lift{0, kMarkerBeamHeight, 0};
        // The two halves of the beam share the middle line. Alpha runs from 128 at the foot to 31
        // at the top and is 0 along both sides.
        for (const float f : {-0.28f, 0.28f})
        {
            const MarkerPoint sideBottom = MarkerPointPlus(base, h, f);
            const MarkerVertex sb = MarkerVertexAt(sideBottom, marker.colour, 0);
            const MarkerVertex cb = MarkerVertexAt(base, marker.colour, 128);
            const MarkerVertex ct = MarkerVertexAt(MarkerPointPlus(base, lift, 1), marker.colour, 31);
            const MarkerVertex st = MarkerVertexAt(MarkerPointPlus(sideBottom, lift, 1), marker.colour, 0);
            list.addTriangle(sb, cb, ct);
            list.addTriangle(sb, ct, st);
        }
    }
    const float top = base[1] + (marker.beam ? kMarkerBeamHeight : marker.heightOffset);
    MarkerPoint centre{base[0], top, base[2]};
    const float dx = centre[0] - camera.position[0], dy = centre[1] - camera.position[1],
                dz = centre[2] - camera.position[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Past a distance of 21 the size grows with the distance, which keeps the disc about equally
    // large on screen; nearer than that it stays at 0.42. At distance 50 the scale is 1.
    const float scale = std::max(0.02f * distance, 0.42f);
    // Raises the centre by one disc radius, so the disc stands on the top point instead of being
    // cut by it. The distance was measured before this shift.
    centre[1] += scale;
    // Without a beam the disc gets an extra gap that grows with distance: at 50 it is raised by 1
    // + 1 = 2.
    if (!marker.beam)
        centre[1] += 0.02f * distance;
    list.addDiscAndSymbol(marker, centre, scale, camera.right, camera.up);
    return mesh;
}

} // namespace native
