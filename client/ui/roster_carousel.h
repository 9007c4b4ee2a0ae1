#pragma once
// Screen rectangles of the modern roster screen: the account's five characters stand on a
// carousel seen through a fixed camera, so their rectangles follow the screen size and the
// selected slot instead of being fixed.

#include "client/ui/layout_helpers.h"

#include <array>
#include <cstdint>

namespace native
{

struct Vec3f
{
    float x = 0;
    float y = 0;
    float z = 0;
};

struct ProjectedPoint
{
    float x = 0;
    float y = 0; // down
    float depth = 0;
    bool visible = false;
};

inline constexpr Vec3f kRosterCameraEye{0.0f, 1.45f, -6.6f};
inline constexpr Vec3f kRosterCameraTarget{0.0f, 1.25f, 1.4f};
inline constexpr float kRosterCameraHalfAngle = 0.31415924f;

// World y up and z away from the camera; points at or behind the near limit are not visible.
ProjectedPoint ProjectToScreen(const Vec3f& eye, const Vec3f& target, const Vec3f& point, std::int32_t screenWidth,
                               std::int32_t screenHeight);

struct RosterLayout
{
    std::array<UiRect, 5> slots{};
    std::array<UiRect, 5> labels{}; // the selected slot has none
    UiRect infoPanel{};
    std::array<UiRect, 2> bottomLeftButtons{};
    std::array<UiRect, 2> topRightButtons{};
};

RosterLayout RosterCarouselLayout(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t selectedSlot);

} // namespace native
