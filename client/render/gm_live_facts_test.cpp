#include "client/render/gm_live_facts.h"

#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// The panel's rows built from a world with latency, received frames and a mixed crowd: the
// session's figures reach the rows, monsters and NPCs counted apart, the map by its name.
TEST(GmLiveFacts, WorldFiguresReachThePanelRows)
{
    const std::shared_ptr<WorldState> world = MakeWorldState(77, PlayerStatus{}, AuthoritativeInventory{});
    world->roundTripMicros = 81'000;
    world->framesReceived = 40;
    for (std::uint32_t id : {1u, 2u})
        world->nearbyEntities.entities[{kEntityMonster, id}].kind = kEntityMonster;
    world->nearbyEntities.entities[{kEntityNpc, 3}].kind = kEntityNpc;
    world->nearbyCharacters.characters[9];

    UiFrameSnapshot snapshot;
    snapshot.mapId = 4;
    snapshot.targetSelected = true;
    snapshot.targetKind = 2;
    snapshot.targetId = 3;
    snapshot.playerPosition = {0.0f, 0.0f, 0.0f};
    snapshot.targetPosition = {3.0f, 9.0f, 4.0f};

    WorldOverlayState facts;
    GatherLiveFacts(facts, *world, snapshot);

    OverlayFeedState feed;
    WorldFeedInput input;
    input.worldEntered = true;
    input.authority = true;
    input.overlayOn = true;
    input.world = &facts;
    input.mapName = [](std::uint32_t map) { return map == 4 ? std::u16string(u"Ostrel") : std::u16string(); };
    ASSERT_TRUE(FeedWorldOverlay(feed, input, 1'000'000'000, snapshot));
    const auto& rows = feed.worldLines.rows;
    EXPECT_EQ(rows[1].value, u"81 ms");
    EXPECT_EQ(rows[2].value, u"Ostrel  #4");
    EXPECT_EQ(rows[4].value.substr(0, 3), u"NPC");
    EXPECT_NE(rows[4].value.find(u"5.0 m"), std::u16string::npos);
    EXPECT_EQ(rows[5].value, u"2 mobs  \u00B7  1 NPCs  \u00B7  1 players");
    EXPECT_EQ(rows[7].value.substr(0, 6), u"ID 77 ");

    // A second refresh a second later counts the frames received meanwhile.
    world->framesReceived = 70;
    GatherLiveFacts(facts, *world, snapshot);
    ASSERT_TRUE(FeedWorldOverlay(feed, input, 2'000'000'000, snapshot));
    EXPECT_EQ(rows[6].value, u"30 / s in");
}

// The performance page's world lines take the server's map, the nearby count and the records
// sent from the world state.
TEST(GmLiveFacts, WorldFiguresReachThePerformanceLines)
{
    const std::shared_ptr<WorldState> world = MakeWorldState(77, PlayerStatus{}, AuthoritativeInventory{});
    world->serverMapId = 7;
    world->movementRecordsSent = 12;
    world->keepAlivesSent = 3;
    world->nearbyEntities.entities[{kEntityMonster, 1}].kind = kEntityMonster;
    world->nearbyEntities.entities[{kEntityNpc, 2}].kind = kEntityNpc;

    WorldOverlayState facts;
    GatherPerfWorldFacts(facts, *world);
    OverlayFeedState feed;
    PerfFeedInput input;
    input.optionsOpen = true;
    input.optionsPage = kPerformanceOptionsPage;
    input.authority = true;
    input.overlayOn = true;
    input.worldEntered = true;
    input.world = &facts;
    input.playerPosition = {1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(FeedPerfOverlay(feed, input, 1'000'000'000));
    const auto& lines = feed.perfLines.lines;
    EXPECT_EQ(lines[10], u"Map 7");
    EXPECT_EQ(lines[11], u"Position 1.0 2.0 3.0");
    EXPECT_EQ(lines[12], u"Entities nearby 2");
    EXPECT_EQ(lines[13], u"Packets move 12 keepalive 3");
}

} // namespace
} // namespace native
