#include "client/ui/hud/party_map.h"

#include <gtest/gtest.h>

namespace
{

using native::PartyMapLayout;
using native::PartyMapRoles;
using native::PartyMapState;

constexpr std::int32_t kW = 1024, kH = 768; // m = 384

PartyMapLayout Rects(const PartyMapState& map, std::pair<std::int32_t, std::int32_t> origin = {797, 288})
{
    return native::PartyMapRects(map.expanded, origin, kW, kH);
}

TEST(PartyMap, LayoutFoldsToTheTabAndFollowsTheDock)
{
    const PartyMapLayout folded = native::PartyMapRects(false, native::PartyMapDefaultOrigin(kW, kH), kW, kH);
    EXPECT_EQ(folded.tab, (native::PartyMapRectView{996, 342, 28, 84}));
    EXPECT_EQ(folded.panel, folded.tab);
    const PartyMapLayout wide = native::PartyMapRects(true, native::PartyMapDefaultOrigin(kW, kH), kW, kH);
    EXPECT_EQ(wide.panel, (native::PartyMapRectView{797, 288, 227, 192}));
    EXPECT_EQ(wide.tab, (native::PartyMapRectView{797, 342, 28, 84}));
    EXPECT_EQ(wide.map.x, 832);
    // Dragged to the left edge: the folded tab moves by the same offset.
    const PartyMapLayout moved = native::PartyMapRects(false, {-50, 288}, kW, kH);
    EXPECT_EQ(moved.tab.x, 996 - 797);
}

TEST(PartyMap, TabTogglesOnlyWhenReleasedOnIt)
{
    PartyMapState map;
    map.allowed = true;
    PartyMapRoles roles{true, false, 0, 1, 1};
    std::optional<std::pair<std::int32_t, std::int32_t>> drag;
    const PartyMapLayout expanded = native::PartyMapRects(true, {797, 288}, kW, kH);
    EXPECT_TRUE(native::ClickPartyMapTab(map, roles, Rects(map), expanded, 1000, 380, drag));
    EXPECT_TRUE(native::ReleasePartyMapTab(map, Rects(map), 500, 380));
    EXPECT_FALSE(map.expanded);
    native::ClickPartyMapTab(map, roles, Rects(map), expanded, 1000, 380, drag);
    native::ReleasePartyMapTab(map, Rects(map), 1000, 380);
    ASSERT_TRUE(map.expanded);
    // The expanded panel away from the tab starts the dock drag from its origin.
    EXPECT_TRUE(native::ClickPartyMapTab(map, roles, Rects(map), expanded, 900, 300, drag));
    ASSERT_TRUE(drag.has_value());
    EXPECT_EQ(*drag, (std::pair{797, 288}));
    // Outside a group nothing is taken.
    roles.inGroup = false;
    EXPECT_FALSE(native::ClickPartyMapTab(map, roles, Rects(map), expanded, 1000, 380, drag));
}

TEST(PartyMap, PingLimitsByRole)
{
    PartyMapState map;
    map.allowed = true;
    const PartyMapRoles leader{true, false, 0, 1, 1};
    bool taken = false;
    // Folded, a right click on the map's place is not the map's.
    EXPECT_FALSE(native::PingPartyMap(map, leader, Rects(map), 900, 300, taken));
    EXPECT_FALSE(taken);
    map.expanded = true;
    const auto ping = native::PingPartyMap(map, leader, Rects(map), 900, 300, taken);
    ASSERT_TRUE(ping.has_value());
    EXPECT_EQ(*ping, (std::array<std::uint32_t, 3>{68, 12, 0}));
    for (int i = 0; i < 5; ++i)
        native::AddPartyMapPing(map, 10, 10, 0, 1000);
    // A sixth ping of kind 0 is refused, but the click is still taken.
    EXPECT_FALSE(native::PingPartyMap(map, leader, Rects(map), 900, 300, taken));
    EXPECT_TRUE(taken);
    // A union member (role 2) who does not lead the party may not ping; a sub-leader pings kind 1.
    EXPECT_FALSE(native::PartyMapPingAllowed(PartyMapState{}, PartyMapRoles{true, true, 2, 3, 1}));
    const PartyMapRoles sub{true, true, 1, 3, 1};
    EXPECT_TRUE(native::PartyMapPingAllowed(map, sub));
}

TEST(PartyMap, PingsPulseAndExpireAfterFiveSeconds)
{
    PartyMapState map;
    native::AddPartyMapPing(map, 20, 30, 0, 1000);
    native::PulsePartyMapPings(map, 1000);
    ASSERT_EQ(map.active.size(), 1u);
    native::PulsePartyMapPings(map, 1900);
    ASSERT_EQ(map.active.size(), 1u);
    EXPECT_FLOAT_EQ(map.active[0].phase, 0.0f); // listed before the step
    native::PulsePartyMapPings(map, 2800);
    EXPECT_FLOAT_EQ(map.active[0].phase, 0.5f);
    native::PulsePartyMapPings(map, 5999);
    EXPECT_EQ(map.active.size(), 1u);
    native::PulsePartyMapPings(map, 6000);
    EXPECT_TRUE(map.active.empty());
    EXPECT_TRUE(map.pings.empty());
}

TEST(PartyMap, ViewPlacesOtherMembersOnTheCurrentMap)
{
    PartyMapState map;
    map.allowed = true;
    map.expanded = true;
    native::PartyMapFacts facts;
    facts.roles = {true, false, 0, 1, 2};
    facts.currentMap = 7;
    facts.mapSize = 1024.0f;
    facts.ownX = 512.0f;
    facts.ownZ = 512.0f;
    facts.members = {{1, 7, 0, 0, 0}, {2, 7, 512.0f, 0.0f, 1}, {3, 8, 1, 1, 0}};
    const PartyMapLayout rects = Rects(map);
    const native::PartyMapView view = native::BuildPartyMapView(map, facts, rects);
    ASSERT_TRUE(view.open);
    ASSERT_EQ(view.markers.size(), 1u);
    // A member at world z = 0 sits at the top edge of the map area.
    EXPECT_EQ(view.markers[0], (native::PartyMapMarkerView{1, rects.map.x + 96 - 8, rects.map.y - 8}));
    EXPECT_EQ(view.ownX, rects.map.x + 96);
    EXPECT_EQ(view.ownY, rects.map.y + 96);
    map.allowed = false;
    EXPECT_FALSE(native::BuildPartyMapView(map, facts, rects).open);
}

} // namespace
