// The own character's death against the test realm: the kill report marks it dead, the death
// dialog opens after its three-second wait, the first button sends the choice (0x0553), and the
// realm's revival with a position set of all three coordinates brings the character back and
// ends the dialog.

#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/app/world_test_hosts.h"
#include "client/world/world_actors.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace native
{
namespace
{

TEST(WorldDeathRealm, TheDialogOpensAfterThreeSecondsAndTheRevivalClosesIt)
{
    realm::TestRealmConfig config;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("2:101:Aria:0:2:1")};
    config.worldLeaveReplies = true;
    config.worldOwnDeathMs = 200;
    realm::TestRealm realm(config);

    testing::RealmWorld world(realm, testing::DemoTablesFlowConfig());
    WorldEntryFlow& flow = world.flow;
    const auto dead = [&]
    {
        std::lock_guard lock(flow.worldState()->mutex);
        return flow.worldState()->ownStatus.dead;
    };
    flow.EnterWorld();
    ASSERT_TRUE(world.pump([&] { return flow.inWorld(); }));
    ASSERT_TRUE(realm.waitForEvent("own-death", 10000));
    ASSERT_TRUE(world.pump([&] { return dead(); }));

    // Dead, the dialog waits its three seconds of world time before it opens.
    const std::int64_t diedAt = world.host.clock;
    ASSERT_TRUE(world.pump([&] { return flow.actors()->deathDialog().open; }));
    EXPECT_GE(world.host.clock - diedAt, 3'000'000'000);
    EXPECT_EQ(flow.actors()->deathDialog().dialog.kind, 2);

    // Far from the spawn, with the camera settled behind the character and a walk under way.
    const std::array<float, 3> spawn = flow.position();
    flow.setPosition({spawn[0] + 150.0f, spawn[1], spawn[2]});
    const auto cameraOffset = [&]
    {
        const WorldCamera& camera = flow.frame().camera;
        return std::hypot(camera.drawnFocus[0] - flow.position()[0], camera.drawnFocus[2] - flow.position()[2]);
    };
    ASSERT_TRUE(world.pump([&] { return cameraOffset() < 5.0f; }));
    flow.frame().clickMoving = true;
    flow.frame().moveTarget = {spawn[0] + 180.0f, spawn[1], spawn[2]};

    flow.mutableActors()->pressDeathDialog(*flow.worldState(), 1, 0);
    EXPECT_TRUE(realm.waitForEvent("resurrection-choice 2", 5000));
    // The revival's position set puts the character back at the spawn: the camera comes along
    // at once and the walk ends there.
    ASSERT_TRUE(world.pump([&] { return flow.position()[0] < spawn[0] + 1.0f; }));
    EXPECT_LT(cameraOffset(), 5.0f);
    EXPECT_FALSE(flow.frame().clickMoving);
    ASSERT_TRUE(world.pump([&] { return !dead() && flow.actors()->deathDialog().state == 0; }));
    EXPECT_FALSE(flow.actors()->deathDialog().open);
}

} // namespace
} // namespace native
