#pragma once
// The front end's buttons as rectangles computed from the viewport size, and the small
// layout helpers the character screens share. Everything here is a pure function of its
// arguments; the screen state that chooses among them lives with the screen flow.

#include <array>
#include <cstdint>
#include <optional>

namespace native
{

// x, y, width, height in viewport pixels; left and top edges inside, right and bottom out.
struct FrontEndRect
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool contains(std::int64_t px, std::int64_t py) const
    {
        return px >= x && py >= y && px - x < width && py - y < height;
    }
};

inline constexpr std::int32_t kServerListVisibleRows = 13;

// The Ostrel login panel (actions 1, 2, 3) and its Show Password box (38); nullopt for any
// other action.
std::optional<FrontEndRect> OstrelLoginButtonRect(std::int32_t action, std::int32_t w, std::int32_t h);
// The Ostrel server list (4, 5, 13, 14, 15 with the list's row count and first row).
std::optional<FrontEndRect> OstrelServerButtonRect(std::int32_t action, std::int32_t w, std::int32_t h,
                                                   std::uint64_t rows, std::uint64_t firstRow);
// The plain layout: actions 1 to 12.
std::optional<FrontEndRect> PlainFrontEndButtonRect(std::int32_t action, std::int32_t w, std::int32_t h);

// The buttons of an open box: 17, 18 or 0. Throws std::runtime_error for a negative
// viewport.
std::int32_t HitTestBoxButtons(std::int32_t x, std::int32_t y, std::int32_t kind, bool mutationRunning,
                               std::int64_t w, std::int64_t h);
bool BoxHasCancel(std::int32_t kind);

FrontEndRect Ep64CharacterButtonRect(std::int32_t action, std::int64_t w, std::int64_t h);
FrontEndRect FactionCardRect(std::int32_t faction, std::int32_t w, std::int32_t h);
FrontEndRect FactionButtonRect(std::int32_t action, std::int32_t w, std::int32_t h);
std::int32_t HitTestFactionCards(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

// The login panel's ID (0) or password (1) field box, in viewport pixels; the Ostrel panel
// or the older one, as the panel draws them.
std::optional<FrontEndRect> LoginFieldBox(bool ostrel, std::int32_t field, std::int32_t w, std::int32_t h);
// The server list's row under the point: the index into the list, or -1 (13 rows shown from
// the first shown row).
std::int32_t HitTestServerRows(std::int32_t x, std::int32_t y, bool ostrel, std::int32_t w, std::int32_t h,
                               std::uint64_t rows, std::uint64_t firstRow);

std::int32_t ShownRosterSlot(std::int32_t selected, const std::array<bool, 5>& occupied);
std::int32_t InterfaceMargin(std::uint32_t w, std::uint32_t h);
struct RosterArc
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float facing = 0.0f;
};
RosterArc RosterArcPoint(float position);
std::int32_t RingOffset(std::int32_t a, std::int32_t b);

// The fixed projection of the roster scene: eye (0, 1.45, -6.6) looking at (0, 1.25, 1.4)
// (the types are the carousel's, roster_carousel.h).
struct Vec3f;
struct ProjectedPoint;
ProjectedPoint ProjectRosterPoint(const Vec3f& point, std::int32_t w, std::int32_t h);
// The action under the point on the modern character screen, or 0.
std::int32_t HitTestRoster(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t selected,
                           const std::array<bool, 5>& occupied);

} // namespace native
