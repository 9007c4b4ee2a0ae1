// The world's entity queries: drawn answers before the table's, the ground under a monster
// without a drawn model (the map's ground height), and no confusion between monsters, NPCs and players of the same id.

#include "client/world/combat_test_support.h"
#include "client/world/entity_queries.h"
#include "client/world/navigation_test_support.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using combat_test::CombatWorld;
using combat_test::kOwnId;

TEST(EntityQueries, MonsterPositionsComeFromTheDrawnModelElseTheGroundUnderTheRecord)
{
    CombatWorld w;
    w.monster(7);
    // Neither drawn nor a map to stand on: no position.
    EXPECT_FALSE(NearbyMonsterPosition(w.view, 7));

    const auto flat = FlatTestNavigation(3.0f);
    w.view.navigation = flat.get();
    EXPECT_EQ(NearbyMonsterPosition(w.view, 7), (Vec3{20.0f, 3.0f, 10.0f}));

    w.view.drawn = &w.drawn;
    w.drawn.entities[{kEntityMonster, 7}].placement.position = {21.0f, 4.0f, 11.0f};
    EXPECT_EQ(NearbyMonsterPosition(w.view, 7), (Vec3{21.0f, 4.0f, 11.0f}));

    // An NPC of the same id is never a monster, and a monster never an NPC or a character.
    w.npc(8);
    EXPECT_FALSE(NearbyMonsterPosition(w.view, 8));
    EXPECT_EQ(NearbyMonsterName(w.view, 8), "Unknown");
    EXPECT_FALSE(NearbyNpcPlacement(w.view, 7));
    EXPECT_FALSE(WorldEntityPosition(w.view, 7));
}

TEST(EntityQueries, NpcPlacementNeedsACompleteSpawnWithoutADrawnModel)
{
    CombatWorld w;
    w.npc(8).facing = 90;
    const auto placed = NearbyNpcPlacement(w.view, 8);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->first, (Vec3{1.0f, 2.0f, 3.0f}));
    w.npc(9).spawnY.reset();
    EXPECT_FALSE(NearbyNpcPlacement(w.view, 9));
}

TEST(EntityQueries, CharactersNamesPartyAndMotionCounters)
{
    CombatWorld w;
    w.player(30);
    w.monster(7, 1);
    w.monster(9, 2); // past the end of the name list
    EXPECT_EQ(WorldEntityPosition(w.view, kOwnId), w.view.ownPosition);
    EXPECT_EQ(WorldEntityPosition(w.view, 30), (Vec3{12.0f, 0.0f, 10.0f}));
    EXPECT_FALSE(WorldEntityPosition(w.view, 31));
    EXPECT_EQ(NearbyMonsterName(w.view, 7), "Bear");
    EXPECT_EQ(NearbyMonsterName(w.view, 9), "Unknown");
    // A row of the table without a name (the blank rows between the creature numbers) goes by
    // the unknown monster's name too, in the kill lines as over the monster.
    w.monsters.push_back(MonsterRecord{});
    w.monster(10, 2);
    EXPECT_EQ(NearbyMonsterName(w.view, 10), "Unknown");
    EXPECT_EQ(MonsterDefinitionName(w.view, 2), "Unknown");
    EXPECT_EQ(MonsterDefinitionName(w.view, 1), "Bear");

    w.view.partyMembers = {30};
    EXPECT_TRUE(IsPartyMember(w.view, 30));
    EXPECT_FALSE(IsPartyMember(w.view, kOwnId)); // the own id only when the party lists it

    EXPECT_FALSE(EntityMotionEndCounter(w.view, ActorKind::Player, kOwnId)); // nothing drawn
    w.view.drawn = &w.drawn;
    w.drawn.players[kOwnId] = 4;
    EXPECT_EQ(EntityMotionEndCounter(w.view, ActorKind::Player, kOwnId), 4u);
    EXPECT_FALSE(EntityMotionEndCounter(w.view, ActorKind::Player, 30));
    w.drawn.entities[{kEntityNpc, 7}].counter = 2;
    EXPECT_FALSE(EntityMotionEndCounter(w.view, ActorKind::Monster, 7));
    EXPECT_EQ(EntityMotionEndCounter(w.view, ActorKind::Npc, 7), 2u);
}

} // namespace
} // namespace native
