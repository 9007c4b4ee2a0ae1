/*
 * Computes the roster screen's rectangles from the screen size and the selected slot.
 * RosterCarouselLayout turns each slot into an offset from the selected one, looks up its place on
 * the floor and projects feet and head through ProjectToScreen; the distance between the two gives
 * the character's size. The info panel follows a projected point too, while the buttons depend on
 * the screen size alone. Nothing is kept between calls.
 */
#include "client/ui/roster_carousel.h"

#include <algorithm>
#include <cmath>

namespace native
{

namespace
{

Vec3f Minus(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Order matters: swapping the operands flips the sign, which would mirror the camera's axes.
Vec3f Cross(const Vec3f& a, const Vec3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3f Normalise(const Vec3f& v)
{
    const float length = std::sqrt(Dot(v, v));
    // A zero vector is returned as it is, avoiding a division by zero.
    return length > 0 ? Vec3f{v.x / length, v.y / length, v.z / length} : v;
}

struct CarouselPosition
{
    float x;
    float z;
};
// By offset from the selected slot, -2 to 2.
constexpr CarouselPosition kCarousel[] = {{-4.4f, 4.6f}, {-2.3f, 2.2f}, {0.0f, 0.0f}, {2.3f, 2.2f}, {4.4f, 4.6f}};
constexpr float kCharacterHeight = 2.1f;

std::int32_t Round(float value) { return static_cast<std::int32_t>(std::lroundf(value)); }
std::int32_t Trunc(float value) { return static_cast<std::int32_t>(std::trunc(value)); }

} // namespace

ProjectedPoint ProjectToScreen(const Vec3f& eye, const Vec3f& target, const Vec3f& point, std::int32_t screenWidth,
                               std::int32_t screenHeight)
{
    const Vec3f f = Normalise(Minus(target, eye));
    // World up x forward gives right. A view straight up or down makes this zero, and every
    // visible point would then land on the screen centre.
    const Vec3f r = Normalise(Cross({0.0f, 1.0f, 0.0f}, f));
    const Vec3f u = Cross(f, r);
    const Vec3f d = Minus(point, eye);
    ProjectedPoint out;
    out.depth = Dot(f, d);
    // Written as a negation so that a NaN depth is refused too. x and y stay 0, but depth is
    // already set.
    if (!(out.depth > 0.05f))
        return out;
    // The focal length comes from the height and serves both axes, so shapes keep their
    // proportions; width only moves the centre. At 720 it is about 1108 pixels.
    const float focal = (static_cast<float>(screenHeight) * 0.5f) / std::tan(kRosterCameraHalfAngle);
    out.x = (Dot(r, d) / out.depth) * focal + static_cast<float>(screenWidth) * 0.5f;
    out.y = static_cast<float>(screenHeight) * 0.5f - (Dot(u, d) / out.depth) * focal;
    out.visible = true;
    return out;
}

RosterLayout RosterCarouselLayout(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t selectedSlot)
{
    const std::int32_t W = screenWidth;
    const std::int32_t H = screenHeight;
    RosterLayout layout;
    const std::int32_t margin = W >= 1600 && H >= 900 ? 56 : 40;

    for (std::int32_t slot = 0; slot < 5; ++slot)
    {
        // The remainder can be negative, hence the + 5. Slot 0 with 4 selected: -4 becomes 1, one
        // place to the right; slot 3 gives 4, then -1.
        std::int32_t m = ((slot - selectedSlot) % 5 + 5) % 5;
        if (m > 2)
            m -= 5;
        const CarouselPosition& position = kCarousel[m + 2];
        const ProjectedPoint feet =
            ProjectToScreen(kRosterCameraEye, kRosterCameraTarget, {position.x, 0.0f, position.z}, W, H);
        const ProjectedPoint head =
            ProjectToScreen(kRosterCameraEye, kRosterCameraTarget, {position.x, kCharacterHeight, position.z}, W, H);
        const float height = feet.y - head.y;
        if (m == 0)
        {
            // At 1280 x 720 the height is about 351.7, so the width is 147 and x is 640 - 73 =
            // 567.
            const std::int32_t width = Trunc(height * 0.42f);
            layout.slots[slot] = {Round(feet.x) - width / 2, Round(head.y), width, Trunc(height)};
            continue;
        }
        if (!feet.visible)
            continue;
        const bool outer = m == 2 || m == -2;
        const float labelDrop = outer ? 8.0f : 14.0f;
        const std::int32_t labelHeight = outer ? 28 : 52;
        // 218 is the label's width plus 8 pixels of edge. The inner max keeps the upper bound from
        // dropping below 8, which std::clamp does not allow.
        layout.labels[slot] = {std::clamp(Round(feet.x) - 105, 8, std::max(8, W - 218)), Round(feet.y + labelDrop),
                               210, labelHeight};
        const std::int32_t width = Trunc(height * 0.44f);
        layout.slots[slot] = {Round(feet.x) - width / 2, Round(head.y), width, Trunc(height) + 10};
    }

    const ProjectedPoint front = ProjectToScreen(kRosterCameraEye, kRosterCameraTarget, {0.0f, 0.0f, -1.0f}, W, H);
    // The limit leaves 48 pixels under the panel. At 720 high 614 wins over about 647; at 1080 the
    // projected place wins.
    layout.infoPanel = {Round(front.x) - 170, Round(std::min(static_cast<float>(H - 106), front.y + 30.0f)), 340, 58};

    const std::int32_t buttonWidth = W >= 1400 ? 168 : 140;
    layout.bottomLeftButtons[0] = {margin, H - margin - 44, buttonWidth, 44};
    layout.bottomLeftButtons[1] = {margin + buttonWidth + 12, H - margin - 44, buttonWidth, 44};
    // 312 is two buttons of 150 and a gap of 12, so the pair ends at the right margin.
    layout.topRightButtons[0] = {W - margin - 312, 36, 150, 44};
    layout.topRightButtons[1] = {W - margin - 150, 36, 150, 44};
    return layout;
}

} // namespace native
