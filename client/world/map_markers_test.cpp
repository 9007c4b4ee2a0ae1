/*
 * Exercises the marker functions as plain calls on values: which updates are valid, how placing,
 * toggling and clearing change a table, how requests and notices look as bytes, and how roles
 * decide group and visibility. Two small builders make placement updates (action 1) on map 3, one
 * for a ground point and one for an entity, and a third wraps a request body into a notice packet.
 * The tests share no state, so they can run in any order.
 */
#include "client/world/map_markers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace native
{
namespace
{

MapMarkerUpdate Ground(std::uint8_t group, float x, float y = 0.0f, float z = 0.0f)
{
    MapMarkerUpdate u;
    u.action = 1;
    u.group = group;
    u.slot = 0;
    u.mapId = 3;
    u.x = x;
    u.y = y;
    u.z = z;
    return u;
}

// The group is not set here and keeps the default of MapMarkerUpdate; the toggle test relies on
// that being group 0.
MapMarkerUpdate Entity(std::uint8_t slot, std::uint8_t anchor, std::uint32_t id)
{
    MapMarkerUpdate u;
    u.action = 1;
    u.slot = slot;
    u.mapId = 3;
    u.anchor = anchor;
    u.entityId = id;
    return u;
}

WorldPacket Notice(std::uint32_t placer, const std::vector<std::uint8_t>& body)
{
    // The placer id takes the first four bytes, low byte first, and only its low byte is filled
    // in, so ids up to 255 arrive unchanged: 9 becomes 9, 0, 0, 0.
    WorldPacket p{kOpcodeMapMarkerNotice, {static_cast<std::uint8_t>(placer), 0, 0, 0}};
    p.payload.insert(p.payload.end(), body.begin(), body.end());
    return p;
}

TEST(MapMarkers, ValidityRules)
{
    // NaN has its own row because it fails every ordered comparison: a check written as "below the
    // minimum or above the maximum" would let it through.
    const std::vector<std::pair<MapMarkerUpdate, bool>> cases = {
        {Ground(0, 4096.5f), false},
        {Ground(0, -4096.0f), true},
        {Ground(0, std::numeric_limits<float>::quiet_NaN()), false},
        {Ground(2, 1.0f), false},
        {Entity(2, 2, 9), false}, // a friendly marker on a monster
        {Entity(1, 2, 9), true},
        {Entity(1, 1, 0), false},
        {MapMarkerUpdate{3, 1, 7}, true}, // a group clear ignores the slot
        {MapMarkerUpdate{2, 0, 3}, false},
        {MapMarkerUpdate{4, 0, 0}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(IsValidMarkerUpdate(cases[i].first), cases[i].second) << "case " << i;
}

TEST(MapMarkers, RepeatedPlacementTogglesOff)
{
    MapMarkerTable table;
    ApplyMapMarker(table, 5, Ground(1, 10.0f));
    // The marker stands at x = 10.0. A placement at 11.4 is 1.4 away and counts as a repeat, so it
    // turns into action 2 for the same group and slot; 11.6 is 1.6 away and stays a placement.
    EXPECT_EQ(MarkerToggleOff(table, Ground(1, 11.4f)), (MapMarkerUpdate{2, 1, 0}));
    EXPECT_EQ(MarkerToggleOff(table, Ground(1, 11.6f)).action, 1);
    ApplyMapMarker(table, 5, Entity(1, 2, 44));
    EXPECT_TRUE(MarkerOnEntity(table, 2, 44, 3));
    EXPECT_EQ(MarkerToggleOff(table, Entity(1, 2, 44)).action, 2);
    // Clearing group 1 leaves group 0 alone.
    MapMarkerUpdate other = Ground(0, 1.0f);
    ApplyMapMarker(table, 5, other);
    ApplyMapMarker(table, 5, MapMarkerUpdate{3, 1});
    EXPECT_TRUE(table.at(0, 0).active);
    EXPECT_FALSE(table.at(1, 0).active);
    EXPECT_TRUE(MarkerOnEntity(table, 2, 44, 3)); // group 0's hostile marker stays
}

TEST(MapMarkers, RequestAndNoticeForms)
{
    // The four id bytes differ, so a swapped byte order would show: low byte first puts 0x04 at
    // index 6.
    const MapMarkerUpdate set = Entity(1, 2, 0x01020304);
    const std::vector<std::uint8_t> body = WriteMapMarkerRequest(set);
    ASSERT_EQ(body.size(), 22u);
    EXPECT_EQ(body[6], 0x04);
    EXPECT_EQ(WriteMapMarkerRequest(MapMarkerUpdate{2, 1, 2}), (std::vector<std::uint8_t>{2, 1, 2}));
    // Slot 2 is set but must not be written, as a group clear is sent as action and group alone.
    EXPECT_EQ(WriteMapMarkerRequest(MapMarkerUpdate{3, 1, 2}), (std::vector<std::uint8_t>{3, 1}));
    const std::optional<MapMarkerNotice> notice = ParseMapMarkerNotice(Notice(9, body));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->placerId, 9u);
    EXPECT_EQ(notice->update, set);
    std::vector<std::uint8_t> wrongSize = body;
    // Only the action byte changes, so the length still fits a placement and no longer the
    // three-byte form of action 2.
    wrongSize[0] = 2; // 26 bytes with action 2
    EXPECT_FALSE(ParseMapMarkerNotice(Notice(9, wrongSize)));
    EXPECT_FALSE(ParseMapMarkerNotice(Notice(9, {3, 2})));       // group 2
    EXPECT_FALSE(ParseMapMarkerNotice(Notice(9, {2, 0, 3})));    // slot 3
    EXPECT_FALSE(ParseMapMarkerNotice(Notice(9, {3})));          // too short
    EXPECT_TRUE(ParseMapMarkerNotice(Notice(9, {3, 1})));
}

TEST(MapMarkers, RolesDecideGroupAndVisibility)
{
    MarkerRoles alone;
    MarkerRoles member{false, false, false, true, false};
    MarkerRoles sub{true, false, true, true, false};
    EXPECT_EQ(MarkerGroupForRoles(alone, 1), std::optional<std::uint8_t>(1));
    EXPECT_EQ(MarkerGroupForRoles(member, 0), std::nullopt);
    EXPECT_EQ(MarkerGroupForRoles(sub, 0), std::optional<std::uint8_t>(1));
    // Here both ids are 7, and the last argument is the opposite of the expected result in this
    // case and the next, which shows that it is not consulted for a player's own marker.
    EXPECT_TRUE(MarkerVisibleToPlayer(7, 1, 7, sub, false));
    EXPECT_FALSE(MarkerVisibleToPlayer(7, 0, 7, sub, true));
    EXPECT_TRUE(MarkerVisibleToPlayer(7, 0, 8, member, true)); // another placer: the caller's answer
}

} // namespace
} // namespace native
