/*
 * Places the front end's buttons, fields and cards for a given viewport, and turns a point back
 * into the action, row, slot or faction beneath it. The rectangle functions offset fixed artwork
 * sizes from an edge, the centre or a fraction of the viewport; the hit tests build such
 * rectangles, or take them from the roster carousel, and ask FrontEndRect::contains. An action
 * number has a meaning only within its own group: 1 to 5 give different rectangles in the Ostrel
 * and plain layouts. Nothing is kept between calls, so the caller must pass the viewport, scroll
 * position and selection it draws with, or hits and picture drift apart.
 */
#include "client/ui/front_end_layout.h"

#include "client/foundation/client_notices.h"
#include "client/render/front_end_overlays.h"
#include "client/ui/roster_carousel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace native
{

std::optional<FrontEndRect> OstrelLoginButtonRect(std::int32_t action, std::int32_t w, std::int32_t h)
{
    switch (action)
    {
    // The login buttons hang from the bottom edge and are not clamped, so a viewport lower than
    // their offset gives a negative y. At 1024 x 768 this one starts at (422, 636).
    case 1:
        return FrontEndRect{w / 2 - 90, h - 132, 181, 49};
    case 2:
        return FrontEndRect{w - 179, h - 132, 123, 49};
    case 3:
        return FrontEndRect{w / 2 - 87, h - 180, 33, 33};
    case 38:
    {
        // NoticeIconRect takes unsigned sizes, so a negative size is raised to 0 first; cast
        // directly, -1 would become 4294967295.
        const NoticeIconRectangle box = NoticeIconRect(static_cast<std::uint32_t>(std::max(w, 0)),
                                                       static_cast<std::uint32_t>(std::max(h, 0)));
        return FrontEndRect{static_cast<std::int32_t>(box.x), static_cast<std::int32_t>(box.y),
                            static_cast<std::int32_t>(box.width), static_cast<std::int32_t>(box.height)};
    }
    default:
        return std::nullopt;
    }
}

std::optional<FrontEndRect> OstrelServerButtonRect(std::int32_t action, std::int32_t w, std::int32_t h,
                                                   std::uint64_t n, std::uint64_t s)
{
    switch (action)
    {
    case 4:
        return FrontEndRect{w / 2 - 109, h - 124, 104, 45};
    case 5:
        return FrontEndRect{w / 2 + 6, h - 124, 104, 45};
    case 13:
        return FrontEndRect{w / 2 + 133, h - 448, 14, 20};
    case 14:
        return FrontEndRect{w / 2 + 133, h - 154, 14, 20};
    case 15:
    {
        // Up to 13 rows fit in the list at once, so the thumb fills the 275 pixel track and rests
        // at its top.
        std::int64_t thumb = 275;
        std::int64_t offset = 0;
        if (n >= 14)
        {
            // 3575 is 275 x 13, so the thumb covers the shown share of the track: 14 rows give
            // 255, while 1000 rows would give 3 and are held at 19.
            thumb = std::max<std::int64_t>(19, static_cast<std::int64_t>(3575u / n));
            // The largest useful first row, at least 1 in this branch, so the division is defined.
            // Capping s to it stops the thumb at the end of the track: with 14 rows any s from 1
            // up gives offset 20, and 20 + 255 is 275.
            const std::uint64_t range = n - 13;
            offset = (275 - thumb) * static_cast<std::int64_t>(std::min(s, range)) /
                     static_cast<std::int64_t>(range);
        }
        return FrontEndRect{w / 2 + 133, static_cast<std::int32_t>(h - 429 + offset), 13,
                            static_cast<std::int32_t>(thumb)};
    }
    default:
        return std::nullopt;
    }
}

std::optional<FrontEndRect> PlainFrontEndButtonRect(std::int32_t action, std::int32_t w, std::int32_t h)
{
    switch (action)
    {
    case 1:
        return FrontEndRect{w / 2 - 74, h - h / 32 - 117, 65, 25};
    case 2:
        return FrontEndRect{w / 2 + 11, h - h / 32 - 117, 65, 25};
    case 3:
        return FrontEndRect{w / 2 + 36, h - h / 32 - 174, 16, 16};
    case 4:
        return FrontEndRect{w / 2 - 89, h - h / 20 - 53, 65, 25};
    case 5:
        return FrontEndRect{w / 2 + 24, h - h / 20 - 53, 65, 25};
    case 6:
        return FrontEndRect{w / 16 + 62, h / 2 + 232, 131, 43};
    case 7:
        return FrontEndRect{w / 16 + 136, h / 2 + 183, 88, 32};
    default:
        // Five stacked rows, 36 pixels apart and 25 high: action 8 starts 51 above the middle and
        // action 12 starts 93 below it.
        if (action >= 8 && action <= 12)
        {
            return FrontEndRect{w / 16 + 43, h / 2 + 36 * action - 339, 162, 25};
        }
        return std::nullopt;
    }
}

// Kind 12 counts as having a Cancel although HitTestBoxButtons gives it no OK. A new kind with a
// Cancel has to be listed here, or 18 is not returned for it.
bool BoxHasCancel(std::int32_t kind)
{
    switch (kind)
    {
    case 1:
    case 2:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 19:
    case 20:
    case 21:
        return true;
    default:
        return false;
    }
}

// Rebuilds each button the box has, 17 first and then 18, and returns the one holding the point.
// The rectangles depend on the kind, so the same point can mean different buttons in different
// boxes.
std::int32_t HitTestBoxButtons(std::int32_t x, std::int32_t y, std::int32_t kind, bool mutationRunning,
                               std::int64_t w, std::int64_t h)
{
    // Tested before the viewport, so with no box open or a mutation running even a size that would
    // otherwise throw gives 0.
    if (kind == 0 || mutationRunning)
    {
        return 0;
    }
    if (w < 0 || h < 0 || w > std::numeric_limits<std::int32_t>::max() ||
        h > std::numeric_limits<std::int32_t>::max())
    {
        throw std::runtime_error(kind == 12 ? "Message box viewport exceeds signed coordinate range"
                                            : "Character dialog viewport exceeds signed coordinate range");
    }
    const auto W = static_cast<std::int32_t>(w);
    const auto H = static_cast<std::int32_t>(h);
    const bool twoButtons = BoxHasCancel(kind) && kind != 12;
    for (const std::int32_t candidate : {17, 18})
    {
        // Every kind but 12 has button 17; button 18 follows BoxHasCancel.
        const bool exists = candidate == 17 ? kind != 12 : BoxHasCancel(kind);
        if (!exists)
        {
            continue;
        }
        FrontEndRect rect;
        if (kind == 12)
        {
            // Offset (95, 175) inside a 253 x 215 box centred in the viewport. At 1024 x 768 the
            // box starts at (385, 276) and the button at (480, 451).
            rect = {95 + (W - 253) / 2, 175 + (H - 215) / 2, 65, 25};
        }
        else if (twoButtons)
        {
            rect = {candidate == 17 ? W / 2 - 80 : W / 2 + 15, H / 2 - 14, 66, 26};
        }
        else if (candidate == 17)
        {
            rect = {W / 2 - 33, H / 2 - 14, 66, 26};
        }
        else
        {
            throw std::runtime_error("Invalid character dialog button");
        }
        if (rect.contains(x, y))
        {
            return candidate;
        }
    }
    return 0;
}

FrontEndRect Ep64CharacterButtonRect(std::int32_t action, std::int64_t w64, std::int64_t h64)
{
    // Checked while the sizes are still 64 bits wide; after the narrowing below, a size that was
    // too large could no longer be recognised.
    if (w64 > std::numeric_limits<std::int32_t>::max() || h64 > std::numeric_limits<std::int32_t>::max())
    {
        throw std::runtime_error("Ostrel character viewport exceeds signed coordinate range");
    }
    const auto w = static_cast<std::int32_t>(w64);
    const auto h = static_cast<std::int32_t>(h64);
    switch (action)
    {
    case 6:
        return {w - w / 4 - 184, h - 89, 255, 65};
    // Actions 7, 16, 19 and 20 form a two by two block. Neighbours are 120 pixels apart across and
    // 42 down, yet each is 123 x 49, so the rectangles overlap by 3 and 7 pixels and the order of
    // a caller's tests decides there.
    case 7:
        return {w / 4 - 113, h - h / 4 + 128, 123, 49};
    case 16:
        return {w / 4 - 233, h - h / 4 + 128, 123, 49};
    case 19:
        return {w / 4 - 233, h - h / 4 + 86, 123, 49};
    case 20:
        return {w / 4 - 113, h - h / 4 + 86, 123, 49};
    // Actions 8 to 12 run down the screen about 128 pixels apart, each further right than the one
    // before, from 215 left of the quarter line to 21 right of it.
    case 8:
        return {w / 4 - 215, h / 2 - 352, 302, 105};
    case 9:
        return {w / 4 - 179, h / 2 - 225, 302, 105};
    case 10:
        return {w / 4 - 124, h / 2 - 97, 302, 105};
    case 11:
        return {w / 4 - 66, h / 2 + 31, 302, 105};
    case 12:
        return {w / 4 + 21, h / 2 + 158, 302, 105};
    default:
        throw std::runtime_error("Expected an Ostrel character selection button");
    }
}

// At 1920 x 1080 the y is 150, since 12 percent is 129, and the width 360, since 19 percent is
// 364. Faction 1 then starts at x 249 and any other value is mirrored to 1311.
FrontEndRect FactionCardRect(std::int32_t faction, std::int32_t w, std::int32_t h)
{
    const std::int32_t y = std::max(h * 12 / 100, 150);
    const std::int32_t width = std::min(w * 19 / 100, 360);
    // 82 percent of the height is where button 30 of FactionButtonRect begins, so a card ends at
    // least 24 pixels above it. In a very low viewport the result drops to zero or below, and
    // contains then accepts no point.
    const std::int32_t height = std::min(h * 82 / 100 - y - 24, std::min(h * 60 / 100, 660));
    const std::int32_t x = faction == 1 ? w * 13 / 100 : w - width - w * 13 / 100;
    return {x, y, width, height};
}

FrontEndRect FactionButtonRect(std::int32_t action, std::int32_t w, std::int32_t h)
{
    if (action == 30)
    {
        // Capped at 400 and centred: 1920 wide gives 576, so 400, starting at x 760.
        const std::int32_t width = std::min(w * 30 / 100, 400);
        return {w / 2 - width / 2, h * 82 / 100, width, 72};
    }
    if (action == 31)
    {
        return {w - 160, 54, 64, 74};
    }
    throw std::runtime_error("Expected an Zuve Rorerariv faction button");
}

// A miss is -1 because 0 is itself a faction.
std::int32_t HitTestFactionCards(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    for (const std::int32_t faction : {0, 1})
    {
        if (FactionCardRect(faction, w, h).contains(x, y))
        {
            return faction;
        }
    }
    return -1;
}

// Keeps a valid selection on an occupied slot; otherwise picks the first empty slot, or slot 0
// when all five are taken. The result lies in 0 to 4 for any input, which lets HitTestRoster index
// with it directly.
std::int32_t ShownRosterSlot(std::int32_t selected, const std::array<bool, 5>& occupied)
{
    if (selected >= 0 && selected <= 4 && occupied[static_cast<std::size_t>(selected)])
    {
        return selected;
    }
    for (std::size_t slot = 0; slot < occupied.size(); ++slot)
    {
        if (!occupied[slot])
        {
            return static_cast<std::int32_t>(slot);
        }
    }
    return 0;
}

// The wider margin needs both dimensions: 1599 x 1200 still gets 40.
std::int32_t InterfaceMargin(std::uint32_t w, std::uint32_t h)
{
    return w < 1600 || h < 900 ? 40 : 56;
}

// Interpolates linearly between five fixed stops, position 0 being the middle one. Positions
// beyond -2 and 2 stay on the end stops.
RosterArc RosterArcPoint(float position)
{
    static constexpr float kX[5] = {-4.4f, -2.3f, 0.0f, 2.3f, 4.4f};
    static constexpr float kZ[5] = {4.6f, 2.2f, 0.0f, 2.2f, 4.6f};
    static constexpr float kFacing[5] = {-0.3f, -0.45f, 0.0f, 0.45f, 0.3f};
    const float p = std::clamp(position, -2.0f, 2.0f) + 2.0f;
    // Held at 3 so that row[i + 1] stays inside the tables. Position 2 gives p = 4, hence i = 3
    // and t = 1, which is exactly the last stop.
    const int i = std::min(static_cast<int>(std::floor(p)), 3);
    const float t = p - static_cast<float>(i);
    auto blend = [&](const float* row) { return row[i] + (row[i + 1] - row[i]) * t; };
    return {blend(kX), 0.0f, blend(kZ), blend(kFacing)};
}

// The shortest signed way round the ring of five, from -2 to 2. The remainder in C++ keeps the
// sign of a - b, so 5 is added before the second one: for (0, 4), -4 becomes 1; for (4, 0), 4
// becomes -1.
std::int32_t RingOffset(std::int32_t a, std::int32_t b)
{
    std::int32_t d = ((a - b) % 5 + 5) % 5;
    return d > 2 ? d - 5 : d;
}

// Measures the fields from the panel's own origin, so they move with it; the second field lies 58
// pixels lower in the Ostrel panel and 24 in the other.
std::optional<FrontEndRect> LoginFieldBox(bool ostrel, std::int32_t field, std::int32_t w, std::int32_t h)
{
    if (field < 0 || field > 1 || w < 0 || h < 0)
        return std::nullopt;
    const ScreenPoint p = LoginPanelOrigin(ostrel, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    if (ostrel)
        return FrontEndRect{static_cast<std::int32_t>(p.x + 14), static_cast<std::int32_t>(p.y + 28 + 58 * field), 178, 20};
    return FrontEndRect{static_cast<std::int32_t>(p.x + 81), static_cast<std::int32_t>(p.y + 53 + 24 * field), 122, 15};
}

// Walks the visible rows from the top and returns an index into the whole list, not a position on
// the screen. Points in the gap between two bands give -1.
std::int32_t HitTestServerRows(std::int32_t x, std::int32_t y, bool ostrel, std::int32_t w, std::int32_t h,
                               std::uint64_t rows, std::uint64_t firstRow)
{
    if (w < 0 || h < 0)
        return -1;
    const auto width = static_cast<std::uint32_t>(w), height = static_cast<std::uint32_t>(h);
    for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(kServerListVisibleRows); ++r)
    {
        // A list that ends before the last visible row leaves the remaining bands empty, and they
        // must not return an index past its end.
        if (firstRow + r >= rows)
            break;
        // Row r at 22 r below the first: in the Ostrel artwork a band of 197 x 20 from the middle
        // less 130 (the name and the status columns, not the panel's border), in the plain
        // artwork the highlight band the list draws behind the chosen row.
        FrontEndRect row;
        // The subtraction is done in signed 64 bits because width and height are unsigned here: a
        // height below 434 would otherwise wrap to a huge value.
        if (ostrel)
            row = {static_cast<std::int32_t>(static_cast<std::int64_t>(width / 2) - 130),
                   static_cast<std::int32_t>(std::int64_t{height} - 434 + 22 * std::int64_t{r}), 197, 20};
        else
        {
            const ScreenRect band = OlderServerRowRect(r, width, height);
            row = {band.x, band.y, band.width, band.height};
        }
        if (row.contains(x, y))
            return static_cast<std::int32_t>(firstRow + r);
    }
    return -1;
}

// Fixes the camera to the roster's eye and target, so the result varies with the point and the
// viewport alone.
ProjectedPoint ProjectRosterPoint(const Vec3f& point, std::int32_t w, std::int32_t h)
{
    return ProjectToScreen(kRosterCameraEye, kRosterCameraTarget, point, w, h);
}

// Areas are tried in a fixed order and the first hit wins: corner buttons, info panel, the other
// slots, then the shown slot.
std::int32_t HitTestRoster(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t selected,
                           const std::array<bool, 5>& occupied)
{
    // The layout depends on which slot is shown, so the selection is resolved first, by the same
    // rule as ShownRosterSlot's other callers would get.
    const std::int32_t p = ShownRosterSlot(selected, occupied);
    const RosterLayout layout = RosterCarouselLayout(w, h, p);
    const auto inside = [x, y](const UiRect& r) { return FrontEndRect{r.x, r.y, r.width, r.height}.contains(x, y); };
    if (inside(layout.topRightButtons[1]))
        return 7;
    if (inside(layout.topRightButtons[0]))
        return 20;
    if (inside(layout.bottomLeftButtons[0]))
        return 19;
    if (inside(layout.bottomLeftButtons[1]))
        return 16;
    const bool shownOccupied = occupied[static_cast<std::size_t>(p)];
    if (inside(layout.infoPanel))
        return shownOccupied ? 6 : 19;
    // All labels are tried before any figure, so a label wins where a neighbour's figure overlaps
    // it. An occupied slot i gives 8 + i, and an empty one gives 19, the action the info panel
    // also returns for an empty slot.
    for (const auto* areas : {&layout.labels, &layout.slots})
        for (std::int32_t i = 0; i < 5; ++i)
            if (i != p && inside((*areas)[static_cast<std::size_t>(i)]))
                return occupied[static_cast<std::size_t>(i)] ? 8 + i : 19;
    // The shown slot comes last, so another slot overlapping it stays reachable. When it is empty
    // its own area gives 0.
    if (shownOccupied && inside(layout.slots[static_cast<std::size_t>(p)]))
        return 8 + p;
    return 0;
}

} // namespace native
