/*
 * Lays out a square party map docked at the right edge, answers mouse presses on it, and turns its
 * state into a view to draw. Presses, releases and pings act on a shared PartyMapState, and hit
 * tests use rectangles that the caller computes for the current fold state. A ping request only
 * yields a payload; AddPartyMapPing stores a ping, and PulsePartyMapPings must run before
 * BuildPartyMapView, which copies the active list the pulse filled.
 */
#include "client/ui/hud/party_map.h"

#include <algorithm>
#include <cmath>

namespace native
{
namespace
{

// Both edges count as inside, so a tab at x 996 with width 28 accepts 996 through 1024.
bool InRect(const PartyMapRectView& r, std::int32_t x, std::int32_t y)
{
    return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

PartyMapRectView Moved(PartyMapRectView r, std::int32_t dx, std::int32_t dy)
{
    r.x += dx;
    r.y += dy;
    return r;
}

// The far edge is tested first: with size 227 and extent 1024, 900 becomes 797 and -50 becomes 0.
// When size exceeds extent, the result can be negative.
std::int32_t PartyMapClampAxis(std::int32_t v, std::int32_t size, std::int32_t extent)
{
    return v + size > extent ? extent - size : std::max(v, 0);
}

} // namespace

PartyMapLayout PartyMapLayoutFor(bool expanded, std::int32_t width, std::int32_t height)
{
    const std::int32_t m = height / 2;
    PartyMapLayout layout;
    // The map is set in both fold states. Half of 192 is 96, which centres it vertically, as 42
    // does for the 84-high tab.
    layout.map = {width - kPartyMapSide, m - 96, kPartyMapSide, kPartyMapSide};
    if (expanded)
    {
        layout.panel = {width - kPartyMapWidth, m - 96, kPartyMapWidth, kPartyMapHeight};
        layout.tab = {width - kPartyMapWidth, m - 42, 28, 84};
    }
    else
    {
        layout.panel = {width - 28, m - 42, 28, 84};
        layout.tab = layout.panel;
    }
    return layout;
}

// Equals the expanded panel's corner, so PartyMapRects gets a zero offset from it unless the clamp
// moves it.
std::pair<std::int32_t, std::int32_t> PartyMapDefaultOrigin(std::int32_t width, std::int32_t height)
{
    return {width - kPartyMapWidth, height / 2 - 96};
}

PartyMapLayout PartyMapRects(bool expanded, std::pair<std::int32_t, std::int32_t> origin, std::int32_t width,
                             std::int32_t height)
{
    // The offset is measured from the expanded panel even when folded, so folding never shifts the
    // dock place. At width 1024 an origin x of -50 clamps to 0, dx is 0 - 797, and the folded tab
    // goes from 996 to 199.
    const PartyMapLayout wide = PartyMapLayoutFor(true, width, height);
    const std::int32_t px = PartyMapClampAxis(origin.first, kPartyMapWidth, width);
    const std::int32_t py = PartyMapClampAxis(origin.second, kPartyMapHeight, height);
    const std::int32_t dx = px - wide.panel.x;
    const std::int32_t dy = py - wide.panel.y;
    const PartyMapLayout layout = PartyMapLayoutFor(expanded, width, height);
    return {Moved(layout.panel, dx, dy), Moved(layout.tab, dx, dy), Moved(layout.map, dx, dy)};
}

std::pair<float, float> MapPoint192(float worldX, float worldZ, float mapSize)
{
    // Written as a negation so that a NaN size is caught along with zero and negative ones.
    if (!(mapSize > 0.0f))
        return {0.0f, 0.0f};
    const float px = worldX == 0.0f ? 0.0f : worldX / mapSize * 192.0f;
    // World z grows upwards while the screen grows downwards, hence the flip: z 256 on a 1024 map
    // gives 768 / 1024 * 192 = 144. Exactly 0 skips the flip and lands on the top edge.
    const float py = worldZ == 0.0f ? 0.0f : (mapSize - worldZ) / mapSize * 192.0f;
    return {px, py};
}

bool ClickPartyMapTab(PartyMapState& map, const PartyMapRoles& roles, const PartyMapLayout& rects,
                      const PartyMapLayout& expanded, std::int32_t x, std::int32_t y,
                      std::optional<std::pair<std::int32_t, std::int32_t>>& dragFrom)
{
    // Cleared before any return, so a refused press leaves no old grab point behind.
    dragFrom.reset();
    if (!map.allowed || !roles.inGroup)
        return false;
    // The tab lies inside the panel, so it must be tested first or a press on it would start a
    // drag.
    if (InRect(rects.tab, x, y))
    {
        map.tabPressed = true;
        return true;
    }
    if (!InRect(rects.panel, x, y))
        return false;
    if (InRect(expanded.panel, x, y))
        dragFrom = std::pair{expanded.panel.x, expanded.panel.y};
    return true;
}

bool ReleasePartyMapTab(PartyMapState& map, const PartyMapLayout& rects, std::int32_t x, std::int32_t y)
{
    if (!map.tabPressed)
        return false;
    // Disarmed wherever the button comes up; a release off the tab is still consumed but does not
    // toggle.
    map.tabPressed = false;
    if (InRect(rects.tab, x, y))
        map.expanded = !map.expanded;
    return true;
}

bool PartyMapPingAllowed(const PartyMapState& map, const PartyMapRoles& roles)
{
    // Outside a union the role counts as 0, whatever unionRole holds.
    const std::uint32_t r = roles.inUnion ? roles.unionRole : 0;
    const bool leader = roles.ownId == roles.partyLeaderId;
    if (r >= 2 && !leader)
        return false;
    // Counts the stored pings, so room under the limit returns once PulsePartyMapPings erases
    // expired ones.
    const auto count = [&](std::int32_t kind)
    { return std::count_if(map.pings.begin(), map.pings.end(), [kind](const PartyMapPing& p) { return p.kind == kind; }); };
    return ((r == 0 || leader) && count(0) < 5) || (r == 1 && count(1) < 5);
}

std::optional<std::array<std::uint32_t, 3>> PingPartyMap(const PartyMapState& map, const PartyMapRoles& roles,
                                                         const PartyMapLayout& rects, std::int32_t x, std::int32_t y,
                                                         bool& taken)
{
    taken = false;
    if (!map.allowed || !map.expanded || !roles.inGroup)
        return std::nullopt;
    const PartyMapRectView area{rects.map.x, rects.map.y, kPartyMapSide, kPartyMapSide};
    if (!InRect(area, x, y))
        return std::nullopt;
    // Set before the limit check, so a refused ping still consumes the click.
    taken = true;
    if (!PartyMapPingAllowed(map, roles))
        return std::nullopt;
    const std::uint32_t kind = roles.inUnion ? roles.unionRole : 0;
    // InRect has passed, so neither difference is negative and the casts cannot wrap. A click at
    // 900, 300 on a map at 832, 288 sends 68, 12.
    return std::array<std::uint32_t, 3>{static_cast<std::uint32_t>(x - area.x), static_cast<std::uint32_t>(y - area.y),
                                        kind};
}

void AddPartyMapPing(PartyMapState& map, std::int32_t x, std::int32_t y, std::int32_t kind, std::uint32_t nowMs)
{
    map.pings.push_back({x, y, kind, 0.0f, nowMs, nowMs + kPartyMapPingLifeMs});
}

void PulsePartyMapPings(PartyMapState& map, std::uint32_t nowMs)
{
    map.active.clear();
    // Expired pings go first so they are not listed; one added at 1000 is gone at 6000.
    std::erase_if(map.pings, [nowMs](const PartyMapPing& p) { return p.endMs <= nowMs; });
    for (PartyMapPing& ping : map.pings)
    {
        // Listed before the phase advances, so a new ping shows phase 0 first. Pulsed at 1000,
        // 1900 and 2800 it lists 0, 0 and 0.5, then reaches 1 and restarts.
        map.active.push_back({ping.x, ping.y, ping.phase});
        ping.phase += static_cast<float>(nowMs - ping.lastMs) / static_cast<float>(kPartyMapPulseMs);
        ping.lastMs = nowMs;
        if (ping.phase >= 1.0f)
            ping.phase = 0.0f;
    }
}

PartyMapView BuildPartyMapView(const PartyMapState& map, const PartyMapFacts& facts, const PartyMapLayout& rects)
{
    PartyMapView view;
    if (!map.allowed || !facts.roles.inGroup)
        return view;
    view.open = true;
    view.expanded = map.expanded;
    view.panel = rects.panel;
    view.tab = rects.tab;
    view.map = rects.map;
    if (InRect(rects.tab, facts.cursorX, facts.cursorY))
        view.tabHover = map.tabPressed ? 2 : 1;
    // Folded, the view keeps its default markers, own point and pings.
    if (!map.expanded)
        return view;
    for (const PartyMapMember& member : facts.members)
    {
        // The player is drawn from ownX and ownZ below, so a marker here would double it.
        if (member.id == facts.roles.ownId || member.map != facts.currentMap)
            continue;
        const auto [px, py] = MapPoint192(member.x, member.z, facts.mapSize);
        view.markers.push_back({member.kind, static_cast<std::int32_t>(static_cast<float>(rects.map.x) + px - 8.0f),
                                static_cast<std::int32_t>(static_cast<float>(rects.map.y) + py - 8.0f)});
    }
    const auto [ox, oy] = MapPoint192(facts.ownX, facts.ownZ, facts.mapSize);
    view.ownX = static_cast<std::int32_t>(static_cast<float>(rects.map.x) + ox);
    view.ownY = static_cast<std::int32_t>(static_cast<float>(rects.map.y) + oy);
    view.ownValid = true;
    const float length = std::hypot(facts.yawSin, facts.yawCos);
    // Rounding can push the ratio just past 1, where acos gives NaN, hence the clamp. A
    // zero-length vector counts as cosine 1.
    const float c = length > 0.0f ? std::clamp(facts.yawCos / length, -1.0f, 1.0f) : 1.0f;
    // acos alone covers 0 to pi, so the sine supplies the side: sine 1 gives pi / 2 and sine -1
    // gives -pi / 2.
    view.heading = facts.yawSin > 0.0f ? std::acos(c) : -std::acos(c);
    view.pings = map.active;
    return view;
}

} // namespace native
