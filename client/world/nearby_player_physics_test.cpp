// The nearby players over the map: a player placed in the air falls to the ground; an
// announced jump rises and lands, which ends its airborne flag; players gone are forgotten.

#include "client/world/navigation_test_support.h"
#include "client/world/nearby_player_physics.h"

#include <gtest/gtest.h>

#include <vector>

namespace native
{
namespace
{

TEST(NearbyPlayerPhysics, PlayersFallToTheGroundAndJumpsRiseAndLand)
{
    const auto map = FlatTestNavigation(2.0f);
    NearbyPlayerTable table;
    NearbyPlayer& high = table.characters[9000];
    high.x = 20;
    high.y = 5;
    high.z = 20;
    NearbyPlayerPhysicsTable physics;
    for (int frame = 0; frame < 40; ++frame)
    {
        StepNearbyPlayersPhysics(table, *map, 0.05f, physics);
    }
    EXPECT_NEAR(table.characters[9000].y, 2.9f, 1e-4f);

    // The jump the receive side records: a new revision with the airborne flag.
    NearbyPlayer& jumper = table.characters[9000];
    ++jumper.jumpRevision;
    jumper.airborne = true;
    float highest = 0.0f;
    for (int frame = 0; frame < 40; ++frame)
    {
        StepNearbyPlayersPhysics(table, *map, 0.05f, physics);
        highest = std::max(highest, table.characters[9000].y);
    }
    EXPECT_GT(highest, 3.5f);
    EXPECT_NEAR(table.characters[9000].y, 2.9f, 1e-4f);
    EXPECT_FALSE(table.characters[9000].airborne);

    // Players come and go around one who stays: the entries follow the table, and the one who
    // stays keeps its own (a jump it already saw is not taken again).
    for (const std::uint32_t id : {3u, 12000u})
    {
        table.characters[id].x = 20;
        table.characters[id].y = 2.9f;
        table.characters[id].z = 20;
    }
    StepNearbyPlayersPhysics(table, *map, 0.05f, physics);
    table.characters.erase(3);
    table.characters.erase(12000);
    for (const std::uint32_t id : {5u, 9500u})
    {
        table.characters[id].x = 20;
        table.characters[id].y = 2.9f;
        table.characters[id].z = 20;
    }
    StepNearbyPlayersPhysics(table, *map, 0.05f, physics);
    std::vector<std::uint32_t> kept;
    for (const auto& [id, entry] : physics)
        kept.push_back(id);
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{5, 9000, 9500}));
    EXPECT_EQ(physics.at(9000).seenJumpRevision, 1u);
    EXPECT_EQ(physics.at(9000).state.riseMode, 0) << "no new rise";

    table.characters.clear();
    StepNearbyPlayersPhysics(table, *map, 0.05f, physics);
    EXPECT_TRUE(physics.empty());
}

} // namespace
} // namespace native
