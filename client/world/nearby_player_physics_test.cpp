// The nearby players over the map: a player placed in the air falls to the ground; an
// announced jump rises and lands, which ends its airborne flag; players gone are forgotten.

#include "client/world/navigation_test_support.h"
#include "client/world/nearby_player_physics.h"

#include <gtest/gtest.h>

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
    std::map<std::uint32_t, NearbyPlayerPhysics> physics;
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

    table.characters.clear();
    StepNearbyPlayersPhysics(table, *map, 0.05f, physics);
    EXPECT_TRUE(physics.empty());
}

} // namespace
} // namespace native
