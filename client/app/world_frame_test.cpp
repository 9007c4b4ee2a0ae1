// The own character's frame on a test clock: movement records at their interval and on each
// change, the queue's bounds while the worker stalls, death, jumps, sitting, and a monster
// clicked, clicked again and attacked at the strike interval, the frame's combat step and the
// mouse look; on a map, walls, jumps, a stall and a ladder's climb.

#include "client/app/mouse_routing.h"
#include "client/app/world_frame.h"
#include "client/foundation/run_report.h"
#include "client/net/world_packets.h"
#include "client/settings/character_option_state.h"
#include "client/world/navigation_test_support.h"
#include "client/world/world_actors.h"
#include "client/world/world_routing.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <tuple>

namespace native
{
namespace
{

constexpr std::int64_t kFrameNs = 50'000'000;

struct Frame
{
    Frame() : state(MakeWorldState(5, PlayerStatus{}, AuthoritativeInventory{})), frame(position, yaw, report)
    {
        frame.enter(clock);
    }
    // One frame 50 ms later; the worker's drain when asked.
    std::vector<MovementRecord> run(int frames, bool drain = true)
    {
        std::vector<MovementRecord> sent;
        for (int i = 0; i < frames; ++i)
        {
            clock += kFrameNs;
            frame.step(*state, navigation, clock, 0.05f);
            if (drain)
            {
                std::lock_guard lock(state->mutex);
                sent.insert(sent.end(), state->movementQueue.begin(), state->movementQueue.end());
                state->movementQueue.clear();
            }
        }
        return sent;
    }
    std::size_t queued()
    {
        std::lock_guard lock(state->mutex);
        return state->movementQueue.size();
    }

    std::shared_ptr<WorldState> state;
    RunReport report;
    Vec3 position{100.0f, 0.0f, 100.0f};
    float yaw = 0.0f;
    std::int64_t clock = 1'000'000'000;
    WorldFrame frame;
    const Navigation* navigation = nullptr; // none: the character moves on the plane
};

TEST(WorldFrame, WalkingQueuesARecordOnTheChangeAndThenEvery250Ms)
{
    Frame f;
    f.frame.setKey(kKeyW, true);
    const std::vector<MovementRecord> moving = f.run(20); // one second
    ASSERT_EQ(moving.size(), 4u);                        // at 50, 300, 550 and 800 ms
    for (const MovementRecord& r : moving)
    {
        EXPECT_EQ(r.stopped, 0);
        EXPECT_EQ(r.kind, 0u);
    }
    // The entry camera looks towards -z, so W walks that way; level 2 runs 5 units a second.
    EXPECT_GT(moving[1].z, moving[3].z);
    EXPECT_NEAR(100.0f - f.position[2], 5.0f, 1e-3f);
    EXPECT_EQ(moving[0].heading, 180);

    f.frame.setKey(kKeyW, false);
    const std::vector<MovementRecord> stop = f.run(10);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].stopped, 1);
    EXPECT_FLOAT_EQ(stop[0].z, f.position[2]);
    EXPECT_NEAR(f.report.world.world_distance_walked, 5.0f, 1e-3f);
}

TEST(WorldFrame, TheServersWalkAnswerHalvesThePaceAndMarksTheRecords)
{
    Frame f;
    {
        // The answer to the walk/run toggle: 0 walks.
        std::lock_guard lock(f.state->mutex);
        ASSERT_TRUE(f.state->ownStatus.applyPacket({kOpcodeWalkRun, {0}}, false));
    }
    f.frame.setKey(kKeyW, true);
    const std::vector<MovementRecord> walking = f.run(20);
    ASSERT_FALSE(walking.empty());
    for (const MovementRecord& r : walking)
        EXPECT_EQ(r.walking, 1);
    EXPECT_NEAR(100.0f - f.position[2], 2.5f, 1e-3f);
    {
        std::lock_guard lock(f.state->mutex);
        ASSERT_TRUE(f.state->ownStatus.applyPacket({kOpcodeWalkRun, {1}}, false));
    }
    // Running again is a change of the movement: it goes out at once.
    const std::vector<MovementRecord> running = f.run(1);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].walking, 0);
}

TEST(WorldFrame, RecordsSentInTheAirCarryTheAirborneBit)
{
    Frame f;
    f.frame.RequestJump(*f.state, f.clock);
    {
        std::lock_guard lock(f.state->mutex);
        ASSERT_EQ(f.state->movementQueue.size(), 1u);
        EXPECT_EQ(f.state->movementQueue.front().airborneBits, 0); // taken off from the ground
        EXPECT_EQ(f.state->movementQueue.front().walking, 0);
        f.state->movementQueue.clear();
    }
    // Moving off while still rising.
    f.frame.physics.rising = 1;
    f.frame.setKey(kKeyW, true);
    const std::vector<MovementRecord> aloft = f.run(1);
    ASSERT_EQ(aloft.size(), 1u);
    EXPECT_EQ(aloft[0].airborneBits, 0x40);
}

TEST(WorldFrame, AStalledWorkerKeepsOnlyTheNewestMovingRecord)
{
    Frame f;
    f.frame.setKey(kKeyW, true);
    f.run(40, false);
    EXPECT_EQ(f.queued(), 1u);
    std::lock_guard lock(f.state->mutex);
    // The newest record: the one queued at 1.8 s, 9 units along.
    EXPECT_FLOAT_EQ(f.state->movementQueue.back().z, 91.0f);
}

TEST(WorldFrame, AFullQueueOfOtherRecordsDropsTheOldestAndDeathEmptiesIt)
{
    Frame f;
    {
        std::lock_guard lock(f.state->mutex);
        for (std::uint32_t i = 0; i < kMovementQueueBound; ++i)
        {
            MovementRecord r;
            r.kind = 100 + i;
            f.state->movementQueue.push_back(r);
        }
    }
    f.frame.setKey(kKeyW, true);
    f.run(1, false);
    {
        std::lock_guard lock(f.state->mutex);
        ASSERT_EQ(f.state->movementQueue.size(), kMovementQueueBound);
        EXPECT_EQ(f.state->movementQueue.front().kind, 101u);
        EXPECT_EQ(f.state->movementQueue.back().kind, 0u);
        f.state->ownStatus.dead = true;
    }
    // Dying while moving: the queue empties and nothing more is queued.
    f.run(1, false);
    EXPECT_EQ(f.queued(), 0u);
    EXPECT_TRUE(f.run(10).empty());
}

TEST(WorldFrame, JumpsAndSitting)
{
    Frame f;
    f.frame.RequestJump(*f.state, f.clock);
    f.frame.RequestJump(*f.state, f.clock); // airborne: nothing
    {
        std::lock_guard lock(f.state->mutex);
        ASSERT_EQ(f.state->movementQueue.size(), 1u);
        EXPECT_EQ(f.state->movementQueue.front().kind, 1u);
        EXPECT_EQ(f.state->movementQueue.front().stopped, 1);
    }
    EXPECT_EQ(f.frame.jumpRevision, 1u);
    f.run(1);
    f.frame.RequestJump(*f.state, f.clock); // landed: the next jump goes
    EXPECT_EQ(f.frame.jumpRevision, 2u);

    // A cast's hand effect keeps the character on its feet.
    Frame casting;
    casting.frame.skillEffects.handEffectStates[casting.state->ownCharacterId].active = true;
    casting.frame.ToggleSitStand(*casting.state);
    {
        std::lock_guard lock(casting.state->mutex);
        EXPECT_FALSE(casting.state->sitStandRequest.pending);
    }
    // Once it has run out, the character sits again.
    casting.frame.skillEffects.handEffectStates[casting.state->ownCharacterId].active = false;
    casting.frame.ToggleSitStand(*casting.state);
    {
        std::lock_guard lock(casting.state->mutex);
        EXPECT_TRUE(casting.state->sitStandRequest.pending);
    }

    // On the move it stays on its feet; an emote the server answered earlier keeps no one up.
    Frame moving;
    moving.frame.lastMoving = true;
    moving.frame.ToggleSitStand(*moving.state);
    {
        std::lock_guard lock(moving.state->mutex);
        EXPECT_FALSE(moving.state->sitStandRequest.pending);
    }

    Frame s;
    {
        std::lock_guard lock(s.state->mutex);
        s.state->ownMotion = 116;
        ++s.state->ownMotionRevision;
    }
    s.frame.ToggleSitStand(*s.state);
    {
        std::lock_guard lock(s.state->mutex);
        EXPECT_TRUE(s.state->sitStandRequest.pending);
        EXPECT_EQ(s.state->sitStandRequest.value, 1);
        s.state->sitStandRequest = {};
        s.state->ownSitState = 1;
    }
    // A movement key stands a sitting character up.
    s.frame.setKey(kKeyW, true);
    s.run(1);
    {
        std::lock_guard lock(s.state->mutex);
        EXPECT_TRUE(s.state->sitStandRequest.pending);
        EXPECT_EQ(s.state->sitStandRequest.value, 0);
        s.state->sitStandRequest = {};
    }
    // Held on, the key asks once.
    s.run(3);
    std::lock_guard lock(s.state->mutex);
    EXPECT_FALSE(s.state->sitStandRequest.pending);
}

NearbyEntity& AddMonster(WorldState& state, std::uint32_t id, std::uint64_t serial)
{
    std::lock_guard lock(state.mutex);
    NearbyEntity& monster = state.nearbyEntities.entities[{kEntityMonster, id}];
    monster.id = id;
    monster.serial = serial;
    return monster;
}

std::size_t AttackRequests(WorldState& state)
{
    std::lock_guard lock(state.mutex);
    return static_cast<std::size_t>(std::count_if(state.outgoingPackets.begin(), state.outgoingPackets.end(),
                                                   [](const WorldPacket& p) { return p.opcode == kOpcodeBasicAttack; }));
}

TEST(WorldFrame, ClickingAMonsterSelectsItAndTheSecondClickAttacksItAtTheStrikeInterval)
{
    Frame f;
    AddMonster(*f.state, 77, 3);
    AddMonster(*f.state, 78, 4).dead = true;
    f.frame.monsterPosition = [](std::uint32_t id) -> std::optional<Vec3>
    {
        return id == 77 ? std::optional<Vec3>(Vec3{100.0f, 0.0f, 102.0f}) : std::nullopt;
    };
    f.run(1);
    const WorldTarget monster{1, 77, 3};

    // A dead monster is no candidate: nothing happens.
    f.frame.HandleWorldClick(*f.state, WorldTarget{1, 78, 4});
    EXPECT_FALSE(f.frame.selectedTarget());

    f.frame.HandleWorldClick(*f.state, monster);
    EXPECT_EQ(f.frame.selectedTarget(), monster);
    EXPECT_FALSE(f.frame.attackingTarget());
    {
        std::lock_guard lock(f.state->mutex);
        ASSERT_TRUE(f.state->pendingMonsterSelection);
        EXPECT_EQ(f.state->pendingMonsterSelection->monsterId, 77u);
        EXPECT_EQ(f.state->pendingMonsterSelection->serial, 3u);
        f.state->pendingMonsterSelection.reset();
    }
    f.run(1);
    f.frame.HandleWorldClick(*f.state, monster);
    EXPECT_EQ(f.frame.attackingTarget(), monster);
    EXPECT_EQ(f.report.player.target_selections, 2u);

    // The character walks up to the monster and strikes on arrival.
    int frames = 0;
    while (AttackRequests(*f.state) == 0 && frames++ < 40)
    {
        f.run(1);
    }
    ASSERT_EQ(AttackRequests(*f.state), 1u);
    {
        std::lock_guard lock(f.state->mutex);
        EXPECT_EQ(f.state->outgoingPackets.back().payload, (std::vector<std::uint8_t>{77, 0, 0, 0}));
    }
    // Within the 0.7 reach, a hair inside it.
    EXPECT_NEAR(102.0f - f.position[2], 0.69f, 1e-4f);
    // Then once more each time more than 250 ms have passed: not at 250, at 300.
    f.run(5);
    EXPECT_EQ(AttackRequests(*f.state), 1u);
    f.run(1);
    EXPECT_EQ(AttackRequests(*f.state), 2u);
    EXPECT_EQ(f.report.player.combat_attack_requests, 2u);

    // A dead monster ends the attack.
    {
        std::lock_guard lock(f.state->mutex);
        f.state->nearbyEntities.entities[{kEntityMonster, 77}].dead = true;
    }
    f.run(12);
    EXPECT_EQ(AttackRequests(*f.state), 2u);
    EXPECT_FALSE(f.frame.attackingTarget());
}

// A blow goes out only while the straight way to the monster is free: behind a wall the
// attack ends with message 457 instead.
TEST(WorldFrame, NoBlowGoesThroughAWall)
{
    for (const bool walled : {false, true})
    {
        const auto map = FlatTestNavigation(0.0f, 256,
                                            walled ? WallAcrossX(100.15f, 99.0f, 102.0f, -5.0f, 10.0f)
                                                   : std::vector<CollisionTriangle>{});
        Frame f;
        f.navigation = map.get();
        f.position = {100.0f, 0.9f, 100.0f};
        f.frame.enter(f.clock);
        AddMonster(*f.state, 77, 3);
        f.frame.monsterPosition = [](std::uint32_t) -> std::optional<Vec3> {
            return Vec3{100.3f, 0.0f, 100.4f};
        };
        f.run(1);
        const WorldTarget monster{1, 77, 3};
        f.frame.HandleWorldClick(*f.state, monster);
        f.run(1);
        f.frame.HandleWorldClick(*f.state, monster);
        f.run(4);
        EXPECT_EQ(AttackRequests(*f.state), walled ? 0u : 1u) << walled;
        EXPECT_EQ(f.frame.attackingTarget().has_value(), !walled);
        const bool told = std::any_of(f.frame.ownSkills.chatLines.begin(), f.frame.ownSkills.chatLines.end(),
                                      [](const auto& line) { return line.messageId == 457; });
        EXPECT_EQ(told, walled);
    }
}

TEST(WorldFrame, InReachTheCharacterTurnsToTheMonsterAndSaysSoOnce)
{
    Frame f;
    AddMonster(*f.state, 77, 3);
    f.frame.monsterPosition = [](std::uint32_t) -> std::optional<Vec3> { return Vec3{100.3f, 0.0f, 100.4f}; };
    f.run(1);
    const WorldTarget monster{1, 77, 3};
    f.frame.HandleWorldClick(*f.state, monster);
    f.run(1);
    f.frame.HandleWorldClick(*f.state, monster);
    f.run(4);
    std::vector<WorldPacket> turns;
    {
        std::lock_guard lock(f.state->mutex);
        std::copy_if(f.state->outgoingPackets.begin(), f.state->outgoingPackets.end(), std::back_inserter(turns),
                     [](const WorldPacket& p) { return p.opcode == kOpcodeMovementFrame; });
    }
    // Running (gait 1) before its first strike: motion 64 + 0x84; heading 360 - 36 (36.87 degrees
    // from +z, truncated).
    ASSERT_EQ(turns.size(), 1u);
    ASSERT_EQ(turns[0].payload.size(), 15u);
    EXPECT_EQ(turns[0].payload[0], 0xC4);
    EXPECT_EQ(turns[0].payload[1] | turns[0].payload[2] << 8, 324);
    EXPECT_NEAR(f.yaw, std::atan2(0.3f, 0.4f), 1e-4f);
    EXPECT_GE(AttackRequests(*f.state), 1u);
}

TEST(WorldFrame, TabCyclesTheLiveMonstersByDistanceAndEndsThePendingAttack)
{
    Frame f;
    AddMonster(*f.state, 80, 1);
    AddMonster(*f.state, 81, 2);
    AddMonster(*f.state, 82, 3).dead = true;
    f.frame.monsterPosition = [](std::uint32_t id) -> std::optional<Vec3>
    { return Vec3{100.0f, 0.0f, 100.0f + static_cast<float>(id - 78)}; };
    const auto tab = [&]
    {
        f.frame.setKey(kKeyTab, true);
        f.run(1);
        f.frame.setKey(kKeyTab, false);
        return f.frame.selectedTarget();
    };
    // Nearest first, then the next farther, then round again; the dead one never.
    EXPECT_EQ(tab(), (WorldTarget{1, 80, 1}));
    f.frame.AttackCurrentTarget(*f.state);
    ASSERT_TRUE(f.frame.attackingTarget());
    EXPECT_EQ(tab(), (WorldTarget{1, 81, 2}));
    EXPECT_FALSE(f.frame.attackingTarget());
    EXPECT_EQ(tab(), (WorldTarget{1, 80, 1}));
    // A held key chooses once.
    f.frame.setKey(kKeyTab, true);
    f.run(3);
    EXPECT_EQ(f.frame.selectedTarget(), (WorldTarget{1, 81, 2}));
    EXPECT_EQ(f.report.player.target_selections, 4u);
    f.frame.setKey(kKeyTab, false);
    f.run(1);

    // The attack's own pick of the next target keeps the attack under way, where Tab ends it.
    f.frame.AttackCurrentTarget(*f.state);
    ASSERT_EQ(f.frame.attackingTarget(), (WorldTarget{1, 81, 2}));
    EXPECT_TRUE(f.frame.TargetNearestForAttack(*f.state));
    EXPECT_EQ(f.frame.selectedTarget(), (WorldTarget{1, 80, 1}));
    EXPECT_EQ(f.frame.attackingTarget(), (WorldTarget{1, 81, 2}));

    // A monster the server placed nowhere is no target, and the others stay.
    AddMonster(*f.state, 83, 4);
    f.frame.monsterPosition = [](std::uint32_t id) -> std::optional<Vec3>
    {
        return id == 83 ? Vec3{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}
                        : Vec3{100.0f, 0.0f, 100.0f + static_cast<float>(id - 78)};
    };
    EXPECT_NO_THROW(f.run(1));
    EXPECT_EQ(f.frame.targets.candidates.size(), 3u); // two monsters and the own character
}

// Tab passes over the players of the own side and takes those of the other country, and the
// own side's player once the duel with it is fought.
TEST(WorldFrame, TabTakesPlayersOfTheOtherSideOrTheDuelOpponent)
{
    Frame f;
    f.frame.ownFaction = 0;
    {
        std::lock_guard lock(f.state->mutex);
        NearbyPlayer friendly;
        friendly.id = 9001;
        friendly.x = 100.0f;
        friendly.z = 102.0f;
        friendly.faction = 0;
        f.state->nearbyCharacters.characters[9001] = friendly;
        NearbyPlayer enemy = friendly;
        enemy.id = 9002;
        enemy.z = 106.0f;
        enemy.faction = 1;
        f.state->nearbyCharacters.characters[9002] = enemy;
    }
    f.run(1);
    f.frame.TabTarget(*f.state);
    ASSERT_TRUE(f.frame.selectedTarget());
    EXPECT_EQ(f.frame.selectedTarget()->id, 9002u);

    {
        std::lock_guard lock(f.state->mutex);
        f.state->nearbyCharacters.characters.erase(9002);
        f.state->duelChallenge.phase = 2;
        f.state->duelChallenge.otherId = 9001;
    }
    f.run(1);
    f.frame.TabTarget(*f.state);
    ASSERT_TRUE(f.frame.selectedTarget());
    EXPECT_EQ(f.frame.selectedTarget()->id, 9001u);
}

// The run report tells the player's own clears from the targets the world took away, and keeps
// the largest candidate list seen.
TEST(WorldFrame, TargetClearsAndInvalidationsAreCountedApart)
{
    Frame f;
    AddMonster(*f.state, 80, 1);
    AddMonster(*f.state, 81, 2);
    f.frame.monsterPosition = [](std::uint32_t id) -> std::optional<Vec3>
    { return Vec3{100.0f, 0.0f, 100.0f + static_cast<float>(id - 78)}; };
    f.run(1);
    f.frame.TabTarget(*f.state);
    ASSERT_EQ(f.frame.selectedTarget(), (WorldTarget{1, 80, 1}));
    EXPECT_TRUE(f.frame.clearTarget());
    EXPECT_FALSE(f.frame.clearTarget()); // nothing left to clear
    EXPECT_EQ(f.report.player.target_clears, 1u);
    EXPECT_EQ(f.report.player.target_invalidations, 0u);

    f.frame.TabTarget(*f.state);
    ASSERT_EQ(f.frame.selectedTarget(), (WorldTarget{1, 80, 1}));
    {
        std::lock_guard lock(f.state->mutex);
        f.state->nearbyEntities.entities.erase({kEntityMonster, 80});
    }
    f.run(1);
    EXPECT_FALSE(f.frame.selectedTarget());
    f.run(1); // no target left to lose
    EXPECT_EQ(f.report.player.target_clears, 1u);
    EXPECT_EQ(f.report.player.target_invalidations, 1u);
    EXPECT_EQ(f.report.player.target_candidates_maximum, 3u); // two monsters and the own character
}

// F1 to F8 choose the party's members in the server's order; out of a party each names the own
// character. A member out of view or a slot past the party changes nothing.
TEST(WorldFrame, PartyKeysChooseTheMembersOrTheOwnCharacter)
{
    Frame f;
    f.run(1);
    const std::uint32_t own = f.state->ownCharacterId;
    f.frame.targetPartySlot(*f.state, 2);
    ASSERT_TRUE(f.frame.selectedTarget());
    EXPECT_EQ(f.frame.selectedTarget()->id, own);
    EXPECT_EQ(f.frame.selectedTarget()->kind, static_cast<std::uint32_t>(kTargetPlayer));

    f.frame.clearTarget();
    {
        std::lock_guard lock(f.state->mutex);
        f.state->party.inParty = true;
        PartyMember ann;
        ann.id = 7;
        f.state->party.members.push_back(ann);
        PartyMember self;
        self.id = static_cast<std::int32_t>(own);
        f.state->party.members.push_back(self);
    }
    f.frame.targetPartySlot(*f.state, 0); // Ann is not in view: remembered, not chosen
    EXPECT_FALSE(f.frame.selectedTarget());
    EXPECT_EQ(f.frame.targets.currentKey, (SelectionKey{static_cast<std::uint32_t>(kTargetPlayer), 7, true}));
    f.frame.targetPartySlot(*f.state, 5);
    EXPECT_FALSE(f.frame.selectedTarget());
    f.frame.targetPartySlot(*f.state, 1);
    ASSERT_TRUE(f.frame.selectedTarget());
    EXPECT_EQ(f.frame.selectedTarget()->id, own);
    EXPECT_THROW(f.frame.targetPartySlot(*f.state, 8), std::runtime_error);
}

// In a union party F1-F6 choose the members of the group the union panel shows: F3 with the
// third group shown is slot 14; F7 and an empty row choose nobody.
TEST(WorldFrame, FunctionKeysInAUnionPartyChooseTheShownGroupsMembers)
{
    Frame f;
    f.run(1);
    const std::uint32_t own = f.state->ownCharacterId;
    {
        std::lock_guard lock(f.state->mutex);
        f.state->raidRoster.active = 1;
        PartyMember self;
        self.id = static_cast<std::int32_t>(own);
        f.state->raidRoster.roster[14] = self;
        f.state->raidRoster.roster[6] = self;
    }
    f.frame.targetFunctionKeyMember(*f.state, 2, 0); // slot 2: empty
    EXPECT_FALSE(f.frame.selectedTarget());
    f.frame.targetFunctionKeyMember(*f.state, 6, 0); // F7 in a union party
    EXPECT_FALSE(f.frame.selectedTarget());
    f.frame.targetFunctionKeyMember(*f.state, 2, 2);
    ASSERT_TRUE(f.frame.selectedTarget());
    EXPECT_EQ(f.frame.selectedTarget()->id, own);
}

TEST(WorldFrame, NamesStandAtTheirModelsNameHeights)
{
    Frame f;
    auto definitions = std::make_shared<std::vector<MonsterRecord>>(1);
    (*definitions)[0].name = u"Slime";
    f.frame.monsters = definitions;
    AddMonster(*f.state, 80, 1);
    AddMonster(*f.state, 81, 2);
    {
        std::lock_guard lock(f.state->mutex);
        NearbyEntity& keeper = f.state->nearbyEntities.entities[{kEntityNpc, 90}];
        keeper.id = 90;
        keeper.serial = 3;
    }
    f.frame.monsterPosition = [](std::uint32_t id) -> std::optional<Vec3>
    { return Vec3{100.0f, 1.0f, 100.0f + static_cast<float>(id - 78)}; };
    // The slime's model is 0.9 high in size class 2; the keeper's NPC model 2.1 high.
    auto slime = std::make_shared<EntityMotionFacts>();
    slime->monster = MonsterRecord{};
    slime->monster->sizeClass = 2;
    slime->nameHeight = 0.9f;
    f.frame.models.records[{kEntityMonster, 80}] = EntityModelRecord{1, "slime", "", true, 0, slime};
    auto keeper = std::make_shared<EntityMotionFacts>();
    keeper->npcActor = NpcActor{};
    keeper->npcActor->table = 8;
    keeper->npcActor->modelNumber = 3;
    keeper->npcActor->name = u"Keeper";
    keeper->nameHeight = 2.1f;
    f.frame.models.records[{kEntityNpc, 90}] = EntityModelRecord{3, "keeper", "", true, 0, keeper};
    f.run(1);

    const std::vector<EntityNameplateView> plates = f.frame.entityNameplates();
    ASSERT_EQ(plates.size(), 3u);
    const auto find = [&](float z) -> const EntityNameplateView&
    {
        return *std::find_if(plates.begin(), plates.end(),
                             [z](const EntityNameplateView& p) { return std::abs(p.position[2] - z) < 1e-3f; });
    };
    EXPECT_NEAR(find(102.0f).position[1], 1.0f + 1.3f * 0.9f + 0.2f, 1e-5f); // its model
    EXPECT_EQ(find(102.0f).name, u"Slime");
    EXPECT_NEAR(find(103.0f).position[1], 1.0f + 2.0f, 1e-5f); // still its stand-in
    const auto npc = std::find_if(plates.begin(), plates.end(),
                                  [](const EntityNameplateView& p) { return p.name == u"Keeper"; });
    ASSERT_NE(npc, plates.end());
    EXPECT_NEAR(npc->position[1] - f.position[1], 2.4f, 1e-5f); // placed on the own height
    // Records added before theirs move them in the table: each name still finds its own.
    f.frame.models.records[{kEntityMonster, 1}] = EntityModelRecord{1, "slime", "", true, 0, keeper};
    f.frame.models.records[{kEntityMonster, 2}] = EntityModelRecord{1, "slime", "", true, 0, slime};
    for (const EntityNameplateView& plate : f.frame.entityNameplates())
    {
        const float height = plate.monster ? (plate.id == 80 ? 1.3f * 0.9f + 0.2f : 2.0f) : 2.4f;
        EXPECT_NEAR(plate.position[1] - (plate.monster ? 1.0f : f.position[1]), height, 1e-5f) << plate.id;
    }
    f.frame.models.records.erase({kEntityMonster, 1});
    f.frame.models.records.erase({kEntityMonster, 2});
    // An NPC is always named; a monster only while the pointer is on it.
    EXPECT_TRUE(npc->nameShown);
    EXPECT_FALSE(find(102.0f).nameShown);
    f.frame.hoveredMonster = 80;
    for (const EntityNameplateView& plate : f.frame.entityNameplates())
        EXPECT_EQ(plate.nameShown, !plate.monster || plate.id == 80) << plate.id;
    f.frame.hoveredMonster.reset();
    // Over where the figure is drawn when the drawing says so.
    const std::vector<EntityNameplateView> drawn = f.frame.entityNameplates(
        [](const EntityKey& key) -> std::optional<Vec3>
        { return key.first == kEntityNpc ? std::optional<Vec3>(Vec3{50.0f, 3.0f, 60.0f}) : std::nullopt; });
    const auto moved = std::find_if(drawn.begin(), drawn.end(),
                                    [](const EntityNameplateView& p) { return p.name == u"Keeper"; });
    ASSERT_NE(moved, drawn.end());
    EXPECT_FLOAT_EQ(moved->position[0], 50.0f);
    EXPECT_NEAR(moved->position[1], 5.4f, 1e-5f);
    EXPECT_FLOAT_EQ(moved->position[2], 60.0f);

    // A staff account reads the internal numbers beside the names.
    f.frame.staffLabels = true;
    std::vector<std::u16string> staff;
    for (const EntityNameplateView& plate : f.frame.entityNameplates())
        staff.emplace_back(plate.name);
    std::sort(staff.begin(), staff.end());
    EXPECT_EQ(staff, (std::vector<std::u16string>{u"Keeper(Type : 8, TypeID : 0)", u"Slime(ID : 80)",
                                                  u"Slime(ID : 81)"}));
    // The target bar names its target the same way; a player keeps the plain name.
    EXPECT_EQ(f.frame.staffName(kTargetMonster, 80, u"Slime"), u"Slime(ID : 80)");
    EXPECT_EQ(f.frame.staffName(kTargetPlayer, 80, u"Ann"), u"Ann");

    // A list kept from frame to frame is filled again in place: nothing of an entry that left
    // (the keeper's title, a hovered name) stays on the entries after it.
    f.frame.staffLabels = false;
    f.frame.npcTitle = [](std::uint8_t, std::uint16_t) { return std::u16string(u"Smith of the Long Road"); };
    f.frame.hoveredMonster = 80;
    std::vector<EntityNameplateView> kept;
    f.frame.entityNameplates({}, kept);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(),
                            [](const EntityNameplateView& p) { return !p.title.empty(); }),
              1);
    {
        std::lock_guard lock(f.state->mutex);
        f.state->nearbyEntities.entities.erase({kEntityNpc, 90});
    }
    f.frame.hoveredMonster.reset();
    f.run(1);
    f.frame.entityNameplates({}, kept);
    ASSERT_EQ(kept.size(), 2u);
    for (const EntityNameplateView& plate : kept)
    {
        EXPECT_TRUE(plate.monster);
        EXPECT_EQ(plate.name, u"Slime");
        EXPECT_TRUE(plate.title.empty());
        EXPECT_FALSE(plate.nameShown);
    }
}

TEST(WorldFrame, AMonstersNameHeightFollowsTheModelItsRecordShows)
{
    const auto facts = [](std::uint8_t sizeClass, float height)
    {
        auto made = std::make_shared<EntityMotionFacts>();
        made->monster = MonsterRecord{};
        made->monster->sizeClass = sizeClass;
        made->nameHeight = height;
        return made;
    };
    EntityModelRecord record{1, "slime", "", true, 0, facts(2, 0.9f)};
    EXPECT_NEAR(WorldFrame::monsterNameHeight(&record), 1.3f * 0.9f + 0.2f, 1e-5f);
    EXPECT_NEAR(WorldFrame::monsterNameHeight(&record), 1.3f * 0.9f + 0.2f, 1e-5f) << "asked again";
    // A new model (of another size) is worked out anew; one not shown, or without a monster's
    // facts, stands in at 2.
    record.motion = facts(5, 3.0f);
    EXPECT_NEAR(WorldFrame::monsterNameHeight(&record), 5.0f * 3.0f + 0.2f, 1e-5f);
    record.shown = false;
    EXPECT_FLOAT_EQ(WorldFrame::monsterNameHeight(&record), 2.0f);
    record.shown = true;
    record.motion = std::make_shared<EntityMotionFacts>();
    EXPECT_FLOAT_EQ(WorldFrame::monsterNameHeight(&record), 2.0f);
    record.motion = facts(1, 20000.0f); // out of range
    EXPECT_FLOAT_EQ(WorldFrame::monsterNameHeight(&record), 2.0f);
    EXPECT_FLOAT_EQ(WorldFrame::monsterNameHeight(nullptr), 2.0f);
}

TEST(WorldFrame, NameplateTextsFollowWhatTheyAreMadeFrom)
{
    Frame f;
    auto definitions = std::make_shared<std::vector<MonsterRecord>>(1);
    (*definitions)[0].name = u"Slime";
    f.frame.monsters = definitions;
    AddMonster(*f.state, 80, 1);
    {
        std::lock_guard lock(f.state->mutex);
        NearbyEntity& keeper = f.state->nearbyEntities.entities[{kEntityNpc, 90}];
        keeper.id = 90;
        keeper.serial = 3;
    }
    auto keeper = std::make_shared<EntityMotionFacts>();
    keeper->npcActor = NpcActor{};
    keeper->npcActor->table = 8;
    keeper->npcActor->name = u"Keeper";
    f.frame.models.records[{kEntityNpc, 90}] = EntityModelRecord{3, "keeper", "", true, 0, keeper};
    int titlesAsked = 0;
    const auto digits = [](unsigned value)
    {
        std::u16string out;
        for (const char c : std::to_string(value))
            out.push_back(static_cast<char16_t>(c));
        return out;
    };
    f.frame.npcTitle = [&](std::uint8_t table, std::uint16_t ordinal)
    {
        ++titlesAsked;
        return u"Smith " + digits(table) + u"/" + digits(ordinal) + u" on " + digits(f.frame.mapId);
    };
    f.frame.staffLabels = true;
    struct Step
    {
        const char* what;
        std::function<void()> change;
        std::u16string monster, npc, title;
        int titlesAsked;
    };
    const std::vector<Step> steps{
        {"first", [] {}, u"Slime(ID : 80)", u"Keeper(Type : 8, TypeID : 0)", u"Smith 8/0 on 0", 1},
        {"steady", [] {}, u"Slime(ID : 80)", u"Keeper(Type : 8, TypeID : 0)", u"Smith 8/0 on 0", 1},
        {"renamed", [&] { (*definitions)[0].name = u"Ooze"; }, u"Ooze(ID : 80)",
         u"Keeper(Type : 8, TypeID : 0)", u"Smith 8/0 on 0", 1},
        {"another NPC kind",
         [&]
         {
             auto next = std::make_shared<EntityMotionFacts>(*keeper);
             next->npcActor->ordinal = 4;
             keeper = next;
             f.frame.models.records[{kEntityNpc, 90}].motion = next;
         },
         u"Ooze(ID : 80)", u"Keeper(Type : 8, TypeID : 4)", u"Smith 8/4 on 0", 2},
        {"another map", [&] { f.frame.mapId = 7; }, u"Ooze(ID : 80)", u"Keeper(Type : 8, TypeID : 4)",
         u"Smith 8/4 on 7", 3},
        {"no staff labels", [&] { f.frame.staffLabels = false; }, u"Ooze", u"Keeper", u"Smith 8/4 on 7", 3},
        {"staff labels again", [&] { f.frame.staffLabels = true; }, u"Ooze(ID : 80)",
         u"Keeper(Type : 8, TypeID : 4)", u"Smith 8/4 on 7", 3},
        {"another NPC model",
         [&]
         {
             auto next = std::make_shared<EntityMotionFacts>(*keeper);
             next->npcActor->name = u"Warden";
             keeper = next;
             f.frame.models.records[{kEntityNpc, 90}].motion = next;
         },
         u"Ooze(ID : 80)", u"Warden(Type : 8, TypeID : 4)", u"Smith 8/4 on 7", 3},
        {"its plain name", [&] { f.frame.staffLabels = false; }, u"Ooze", u"Warden", u"Smith 8/4 on 7", 3},
        {"steady", [] {}, u"Ooze", u"Warden", u"Smith 8/4 on 7", 3},
    };
    std::vector<EntityNameplateView> plates;
    // A serial names one text only (copies made under it are kept), and a steady frame keeps
    // the serials of the texts it made before.
    std::map<std::uint64_t, std::u16string> textOfSerial;
    std::map<std::pair<bool, bool>, std::uint64_t> lastSerials; // by (monster, title)
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        f.run(1);
        f.frame.entityNameplates({}, plates);
        ASSERT_EQ(plates.size(), 2u);
        for (const EntityNameplateView& plate : plates)
        {
            EXPECT_EQ(plate.name, plate.monster ? step.monster : step.npc);
            EXPECT_EQ(plate.title, plate.monster ? u"" : step.title);
            for (const auto& [title, text, serial] : {std::tuple{false, plate.name, plate.nameSerial},
                                                      std::tuple{true, plate.title, plate.titleSerial}})
            {
                if (serial != 0)
                {
                    EXPECT_EQ(textOfSerial.emplace(serial, text).first->second, text);
                }
                std::uint64_t& last = lastSerials[std::pair{plate.monster, title}];
                if (step.what == std::string_view("steady"))
                {
                    EXPECT_EQ(serial, last);
                }
                last = serial;
            }
        }
        EXPECT_EQ(titlesAsked, step.titlesAsked);
    }
    // The monster's name, its staff label and the NPC's title were all made under serials.
    const std::uint64_t monsterName = lastSerials[std::pair{true, false}];
    const std::uint64_t npcTitle = lastSerials[std::pair{false, true}];
    EXPECT_NE(monsterName, 0u);
    EXPECT_NE(npcTitle, 0u);
}

WorldPacket FrameDrop(std::uint32_t id, std::uint8_t type, float x, float z)
{
    WorldPacket packet{kOpcodeDropAppeared, std::vector<std::uint8_t>(20, 0)};
    std::memcpy(packet.payload.data(), &id, 4);
    packet.payload[5] = type;
    std::memcpy(packet.payload.data() + 8, &x, 4);
    std::memcpy(packet.payload.data() + 16, &z, 4);
    return packet;
}

std::vector<std::uint32_t> PickupRequests(WorldState& state)
{
    std::lock_guard lock(state.mutex);
    std::vector<std::uint32_t> ids;
    for (const WorldPacket& p : state.outgoingPackets)
        if (p.opcode == kOpcodePickup)
            ids.push_back(p.payload[0] | p.payload[1] << 8);
    return ids;
}

TEST(WorldFrame, AClickedDropIsWalkedToAndAskedForOnceWithinReach)
{
    Frame f;
    {
        std::lock_guard lock(f.state->mutex);
        f.state->groundDropsAdded.push_back(FrameDrop(11, 26, 100.0f, 104.0f));
        f.state->groundDropsAdded.push_back(FrameDrop(12, 1, 80.0f, 100.0f));
    }
    f.run(1);
    ASSERT_EQ(f.frame.dropDrawList().size(), 2u);
    f.frame.approachDrop(99); // not on the ground: nothing
    EXPECT_FALSE(f.frame.approachingDrop);
    f.frame.approachDrop(11);
    int frames = 0;
    while (PickupRequests(*f.state).empty() && frames++ < 60)
        f.run(1);
    EXPECT_EQ(PickupRequests(*f.state), (std::vector<std::uint32_t>{11}));
    EXPECT_LE(std::hypot(f.position[0] - 100.0f, f.position[2] - 104.0f), 1.0f);
    f.run(5);
    EXPECT_EQ(PickupRequests(*f.state).size(), 1u);

    // A drop taken away on the way ends the walk without a request.
    f.frame.approachDrop(12);
    f.run(2);
    {
        std::lock_guard lock(f.state->mutex);
        f.state->groundDropsRemoved.push_back(12);
    }
    f.run(1);
    EXPECT_FALSE(f.frame.approachingDrop);
    EXPECT_EQ(PickupRequests(*f.state).size(), 1u);

    // The answer becomes the frame's line.
    {
        std::lock_guard lock(f.state->mutex);
        f.state->dropPickups.push_back({kOpcodePickup, {1, 0, 26, 0, 0, 5, 0, 0, 0}});
    }
    f.run(1);
    ASSERT_EQ(f.frame.lootChatLines.size(), 1u);
    EXPECT_EQ(f.frame.lootChatLines[0].messageId, 53);
}

TEST(WorldFrame, AutomaticPickupTakesGoldAtTheFeetInMode2Only)
{
    for (const std::uint8_t mode : {1, 2})
    {
        Frame f;
        f.frame.autoLootMode = mode;
        {
            std::lock_guard lock(f.state->mutex);
            f.state->inventory.initialized = true;
            f.state->groundDropsAdded.push_back(FrameDrop(21, 26, 100.5f, 100.0f));
        }
        f.run(2);
        EXPECT_EQ(PickupRequests(*f.state).size(), mode == 2 ? 1u : 0u) << int(mode);
    }
}

// An item the active quests ask for is marked on the ground and taken by the first automatic
// mode, which otherwise leaves a plain item lying.
TEST(WorldFrame, AQuestWantedDropIsMarkedAndTakenInMode1)
{
    for (const bool questWants : {false, true})
    {
        Frame f;
        f.frame.autoLootMode = 1;
        if (questWants)
            f.frame.questWantedItems = [] { return std::vector<std::uint16_t>{0x0100}; };
        {
            std::lock_guard lock(f.state->mutex);
            f.state->inventory.initialized = true;
            f.state->groundDropsAdded.push_back(FrameDrop(41, 1, 100.5f, 100.0f));
        }
        f.run(2);
        const std::vector<DropDrawRecord> drawn = f.frame.dropDrawList();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].wanted, questWants);
        EXPECT_EQ(drawn[0].beam, questWants);
        EXPECT_EQ(PickupRequests(*f.state), questWants ? std::vector<std::uint32_t>{41} : std::vector<std::uint32_t>{});
    }
}

// With every bag slot taken an item is still picked up onto a stack of its kind below the
// item's stack limit; a busy player (a prompt or an NPC's windows, a seated character) and an
// inventory the server has not sent pick up nothing.
TEST(WorldFrame, AutomaticPickupFindsRoomOnAStackAndWaitsWhileThePlayerIsBusy)
{
    struct Case
    {
        const char* name;
        std::uint8_t stackCount;
        bool windowsBusy;
        std::uint8_t sitState;
        bool inventorySent;
        bool picked;
    };
    const Case cases[] = {
        {"a stack below its limit", 4, false, 0, true, true},
        {"a full stack", 5, false, 0, true, false},
        {"a window holds the player", 4, true, 0, true, false},
        {"the character sits", 4, false, 1, true, false},
        {"no inventory from the server yet", 4, false, 0, false, false},
    };
    for (const Case& c : cases)
    {
        Frame f;
        f.frame.autoLootMode = 2;
        f.frame.dropItems = [](std::uint16_t key) -> std::optional<DropItemFacts> {
            return key == 0x0300 ? std::optional(DropItemFacts{0, u"Potion", 5}) : std::nullopt;
        };
        f.frame.pickupBusy = [&c] { return c.windowsBusy; };
        {
            std::lock_guard lock(f.state->mutex);
            f.state->inventory.initialized = c.inventorySent;
            for (std::size_t bag = 1; bag <= 2; ++bag)
                for (InventoryItem& item : f.state->inventory.groups[bag])
                {
                    item.occupied = true;
                    item.type = 7;
                    item.count = 1;
                }
            InventoryItem& stack = f.state->inventory.groups[2][9];
            stack.type = 3;
            stack.typeId = 0;
            stack.count = c.stackCount;
            f.state->ownSitState = c.sitState;
            f.state->groundDropsAdded.push_back(FrameDrop(51, 3, 100.5f, 100.0f));
        }
        f.run(2);
        EXPECT_EQ(PickupRequests(*f.state),
                  c.picked ? std::vector<std::uint32_t>{51} : std::vector<std::uint32_t>{})
            << c.name;
    }
}

TEST(WorldFrame, AGroundClickWalksThereReplacingTheDropWalkAndThePendingAttack)
{
    const auto map = FlatTestNavigation(0.0f, 256);
    Frame f;
    f.navigation = map.get();
    f.position = {100.0f, 0.9f, 100.0f};
    f.frame.enter(f.clock);
    {
        std::lock_guard lock(f.state->mutex);
        f.state->groundDropsAdded.push_back(FrameDrop(31, 26, 100.0f, 120.0f));
    }
    f.run(1);
    std::vector<Vec3> markers;
    f.frame.showMoveMarker = [&markers](const Vec3& at) { markers.push_back(at); };
    f.frame.approachDrop(31);
    f.frame.attack.engaged = true;
    f.frame.autoRun = true;

    // Without a map or a ray, or with a ray that meets no ground, nothing changes.
    const WorldRay down{{104.0f, 10.0f, 96.0f}, {0.0f, -1.0f, 0.0f}};
    EXPECT_FALSE(f.frame.moveToClickedGround(nullptr, down));
    EXPECT_FALSE(f.frame.moveToClickedGround(map.get(), std::nullopt));
    EXPECT_FALSE(f.frame.moveToClickedGround(map.get(), WorldRay{{104.0f, 10.0f, 96.0f}, {0.0f, 1.0f, 0.0f}}));
    EXPECT_TRUE(f.frame.approachingDrop);

    ASSERT_TRUE(f.frame.moveToClickedGround(map.get(), down));
    EXPECT_TRUE(f.frame.clickMoving);
    EXPECT_FALSE(f.frame.approachingDrop);
    EXPECT_FALSE(f.frame.attack.engaged);
    EXPECT_TRUE(f.frame.autoRun); // left as it is
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_NEAR(markers[0][0], 104.0f, 1e-3f);
    EXPECT_NEAR(markers[0][2], 96.0f, 1e-3f);

    // The walk's first step ends auto-run; the character arrives and stops there.
    f.run(1);
    EXPECT_FALSE(f.frame.autoRun);
    int frames = 0;
    while (f.frame.clickMoving && frames++ < 100)
        f.run(1);
    EXPECT_FALSE(f.frame.clickMoving);
    EXPECT_NEAR(f.position[0], 104.0f, 0.01f);
    EXPECT_NEAR(f.position[2], 96.0f, 0.01f);
    EXPECT_TRUE(PickupRequests(*f.state).empty());
    const std::vector<MovementRecord> after = f.run(2);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back().stopped, 1);

    // A movement key ends the walk; so does a drop chosen on the way.
    ASSERT_TRUE(f.frame.moveToClickedGround(map.get(), WorldRay{{110.0f, 10.0f, 110.0f}, {0.0f, -1.0f, 0.0f}}));
    f.frame.setKey(kKeyS, true);
    f.run(1);
    f.frame.setKey(kKeyS, false);
    EXPECT_FALSE(f.frame.clickMoving);
    ASSERT_TRUE(f.frame.moveToClickedGround(map.get(), WorldRay{{110.0f, 10.0f, 110.0f}, {0.0f, -1.0f, 0.0f}}));
    f.frame.approachDrop(31);
    EXPECT_FALSE(f.frame.clickMoving);

    // A map transfer ends everything of the map that was left.
    f.frame.autoRun = true;
    f.frame.leaveMap();
    EXPECT_FALSE(f.frame.approachingDrop);
    EXPECT_FALSE(f.frame.autoRun);
    EXPECT_TRUE(f.frame.dropDrawList().empty());
}

TEST(WorldFrame, AutoRunFollowsTheDoublePressOfItsKeyAndEndsWithTheOtherKeys)
{
    struct Tick
    {
        std::uint32_t ms;
        bool autoRunKey, strafeLeft, strafeRight, movementHeld, keysHeld;
        bool expected;
    };
    // Each row is one tick; releases happen between rows.
    const std::vector<Tick> ticks = {
        {0, false, false, false, false, false, false},
        {1000, true, false, false, false, false, false},
        {1100, false, false, false, false, false, false}, // a first release: a single press
        {1500, true, false, false, false, false, false},
        {1550, false, false, false, false, false, false}, // 450 ms later: still single
        {1600, true, false, false, false, false, false},
        {1700, false, false, false, false, false, true},  // 150 ms after it: on
        {2500, true, false, false, false, false, true},
        {2600, false, false, false, false, false, false}, // 900 ms after the accepted one: off
        {2700, true, false, false, false, false, false},
        {2800, false, false, false, false, false, true},  // on again
        {2900, false, true, false, false, true, true},
        {3000, false, false, false, false, true, true},   // a strafe released while held by a slide
        {3100, false, false, true, false, false, true},
        {3200, false, false, false, false, false, false}, // a strafe released: off
    };
    AutoRunKeys keys;
    bool autoRun = false;
    for (const Tick& t : ticks)
    {
        autoRun = UpdateAutoRun(keys, autoRun, t.autoRunKey, t.strafeLeft, t.strafeRight, t.movementHeld,
                                t.keysHeld, t.ms);
        EXPECT_EQ(autoRun, t.expected) << t.ms;
    }
    // Letting go of the other movement keys ends it.
    autoRun = true;
    autoRun = UpdateAutoRun(keys, autoRun, false, false, false, true, false, 4000);
    EXPECT_TRUE(autoRun);
    autoRun = UpdateAutoRun(keys, autoRun, false, false, false, false, false, 4050);
    EXPECT_FALSE(autoRun);

    // Two releases seen between two ticks count as a double press.
    AutoRunKeys quick;
    EXPECT_FALSE(UpdateAutoRun(quick, false, false, false, false, false, false, 0));
    EXPECT_TRUE(UpdateAutoRun(quick, false, false, false, false, false, false, 5000, 2));

    // Releases measured by their own times: two taps 150 ms apart seen by ticks a second apart
    // (a slow machine's frames) still start it, and two taps 400 ms apart seen in one tick do not.
    AutoRunKeys slow;
    EXPECT_FALSE(UpdateAutoRun(slow, false, false, false, false, false, false, 0));
    const std::uint32_t first[] = {20'100};
    EXPECT_FALSE(UpdateAutoRun(slow, false, false, false, false, false, false, 21'000, 1, first));
    const std::uint32_t second[] = {20'250};
    EXPECT_TRUE(UpdateAutoRun(slow, false, false, false, false, false, false, 22'000, 1, second));
    AutoRunKeys apart;
    EXPECT_FALSE(UpdateAutoRun(apart, false, false, false, false, false, false, 0));
    const std::uint32_t both[] = {30'000, 30'400};
    EXPECT_FALSE(UpdateAutoRun(apart, false, false, false, false, false, false, 31'000, 2, both));

    // In the frame: the key bound to auto-run pressed twice runs on without a key held, even
    // with each press shorter than a frame, and walking backwards ends it.
    Frame f;
    f.run(1);
    for (int press = 0; press < 2; ++press)
    {
        f.frame.setKey(kKeyAutoRun, true);
        f.frame.setKey(kKeyAutoRun, false);
        f.run(1);
    }
    EXPECT_TRUE(f.frame.autoRun);
    // So does S pressed and let go between two ticks.
    f.frame.setKey(kKeyS, true);
    f.frame.setKey(kKeyS, false);
    f.run(1);
    EXPECT_FALSE(f.frame.autoRun);
    f.run(10); // past the repeat window
    for (int press = 0; press < 2; ++press)
    {
        f.frame.setKey(kKeyAutoRun, true);
        f.run(1);
        f.frame.setKey(kKeyAutoRun, false);
        f.run(1);
    }
    EXPECT_TRUE(f.frame.autoRun);
    const Vec3 before = f.position;
    f.run(10);
    EXPECT_GT(std::hypot(f.position[0] - before[0], f.position[2] - before[2]), 1.0f);
    f.frame.setKey(kKeyS, true);
    f.run(1);
    f.frame.setKey(kKeyS, false);
    f.run(1);
    EXPECT_FALSE(f.frame.autoRun);
}

TEST(WorldFrame, ThePickupKeyWalksToTheNearestLandedDropWithin30Units)
{
    Frame f;
    {
        std::lock_guard lock(f.state->mutex);
        f.state->groundDropsAdded.push_back(FrameDrop(41, 1, 100.0f, 131.0f)); // 31 units: too far
        f.state->groundDropsAdded.push_back(FrameDrop(43, 1, 100.0f, 110.0f));
        f.state->groundDropsAdded.push_back(FrameDrop(42, 1, 90.0f, 100.0f)); // as near: the lower id
    }
    f.run(1);
    f.frame.autoRun = true;
    f.frame.approachNearestDrop();
    EXPECT_TRUE(f.frame.approachingDrop);
    EXPECT_EQ(f.frame.pickupTarget, 42u);
    EXPECT_FALSE(f.frame.autoRun);
    int frames = 0;
    while (PickupRequests(*f.state).empty() && frames++ < 60)
        f.run(1);
    EXPECT_EQ(PickupRequests(*f.state), (std::vector<std::uint32_t>{42}));
}

TEST(WorldFrame, AnAttackOnAMonsterThatChangedEndsThePendingAttack)
{
    Frame f;
    AddMonster(*f.state, 77, 9);
    f.frame.attack.setMonsterTarget({kTargetMonster, 77, 3});
    EXPECT_FALSE(f.frame.RequestBasicAttack(*f.state, WorldTarget{1, 77, 3}));
    EXPECT_FALSE(f.frame.attackingTarget());
}

TEST(WorldFrame, TheFramesCombatStepLandsHitsAndLeavesItsNumbersForTheDrawingSide)
{
    Frame f;
    {
        std::lock_guard lock(f.state->mutex);
        f.state->ownStatus.initialised = true;
        f.state->ownStatus.hp = 100;
        // A monster that is not shown hits the own character for 30.
        WorldPacket hit{0x0605, std::vector<std::uint8_t>(21)};
        hit.payload[1] = 99;
        hit.payload[5] = 5;
        hit.payload[9] = 30;
        f.state->attackResults.push_back(hit);
    }
    f.run(1);
    ASSERT_EQ(f.frame.combat.presentation.hitNumbers.size(), 1u);
    EXPECT_EQ(f.frame.combat.presentation.hitNumbers[0].number, 30u);
    {
        std::lock_guard lock(f.state->mutex);
        EXPECT_EQ(f.state->ownStatus.hp, 70u);
    }
    // The next frame starts empty: the numbers were that frame's.
    f.run(1);
    EXPECT_TRUE(f.frame.combat.presentation.hitNumbers.empty());
}

TEST(WorldFrame, MonstersWithin60UnitsAreAskedForTheirDetailsOnceEach)
{
    Frame f;
    AddMonster(*f.state, 1, 1).spawnX = 130.0f; // 30 away
    AddMonster(*f.state, 2, 2).spawnX = 140.0f;
    AddMonster(*f.state, 3, 3).spawnX = 170.0f; // too far
    for (std::uint32_t id : {1u, 2u, 3u})
    {
        std::lock_guard lock(f.state->mutex);
        f.state->nearbyEntities.entities[{kEntityMonster, id}].spawnZ = 100.0f;
    }
    const auto details = [&]
    {
        std::vector<std::uint8_t> ids;
        std::lock_guard lock(f.state->mutex);
        for (const WorldPacket& p : f.state->outgoingPackets)
            if (p.opcode == kOpcodeMonsterDetails)
                ids.push_back(p.payload.at(0));
        return ids;
    };
    f.run(1);
    EXPECT_EQ(details(), (std::vector<std::uint8_t>{1}));
    f.run(1); // the 0.05 s timer ran out with this 50 ms frame
    EXPECT_EQ(details(), (std::vector<std::uint8_t>{1, 2}));
    f.run(5);
    EXPECT_EQ(details(), (std::vector<std::uint8_t>{1, 2}));
}

// Players in view are asked about (0x0301) the same way, each request ahead of whatever else
// waits to be sent.
TEST(WorldFrame, PlayersWithin60UnitsAreAskedAboutAheadOfOtherRequests)
{
    Frame f;
    {
        std::lock_guard lock(f.state->mutex);
        for (const auto& [id, x] : {std::pair{15u, 120.0f}, std::pair{16u, 150.0f}, std::pair{17u, 170.0f}})
        {
            NearbyPlayer& player = f.state->nearbyCharacters.characters[id];
            player.id = id;
            player.x = player.target.x = x;
            player.y = player.target.y = f.position[1];
            player.z = player.target.z = 100.0f;
            player.arrived = true;
        }
        f.state->outgoingPackets.push_back({0x0506, {1}});
    }
    const auto asked = [&]
    {
        std::vector<std::uint8_t> ids;
        std::lock_guard lock(f.state->mutex);
        for (const WorldPacket& p : f.state->outgoingPackets)
            if (p.opcode == kOpcodePlayerDetails)
                ids.push_back(p.payload.at(0));
        return ids;
    };
    f.run(1);
    EXPECT_EQ(asked(), (std::vector<std::uint8_t>{15}));
    {
        std::lock_guard lock(f.state->mutex);
        EXPECT_EQ(f.state->outgoingPackets.front().opcode, kOpcodePlayerDetails);
    }
    f.run(6);
    EXPECT_EQ(asked(), (std::vector<std::uint8_t>{16, 15})); // the newest at the front
    // Gone out of reach and back: asked again.
    const auto place = [&](float x)
    {
        std::lock_guard lock(f.state->mutex);
        NearbyPlayer& player = f.state->nearbyCharacters.characters[15];
        player.x = player.target.x = x;
    };
    place(175.0f);
    f.run(1);
    place(120.0f);
    f.run(2);
    EXPECT_EQ(asked(), (std::vector<std::uint8_t>{15, 16, 15}));
}

TEST(WorldFrame, AHitShakesTheCameraUntilItsTimerRunsOut)
{
    float timer = 0.1f;
    std::uint32_t seed = 1;
    const Vec3 first = UpdateCameraShake(timer, 0.25f, true, seed);
    EXPECT_EQ(timer, 0.0f);
    // The first draw of seed 1: 1 x 214013 + 2531011 = 2745024, bits 16 to 30 give 41.
    EXPECT_FLOAT_EQ(first[0], 41.0f / 32767.0f * 0.4f - 0.2f);
    for (const float value : first)
    {
        EXPECT_GE(value, -0.2f);
        EXPECT_LE(value, 0.2f);
    }
    const std::uint32_t drawn = seed;
    EXPECT_EQ(UpdateCameraShake(timer, 0.25f, true, seed), (Vec3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(seed, drawn); // a timer of 0 draws nothing

    // With the option off the source still advances, but the camera stays still.
    timer = 0.2f;
    EXPECT_EQ(UpdateCameraShake(timer, 0.05f, false, seed), (Vec3{0.0f, 0.0f, 0.0f}));
    EXPECT_NE(seed, drawn);
}

TEST(WorldFrame, TheWindowsMouseLookAndWheelReachTheCamera)
{
    Frame f;
    WindowRouting routing;
    routing.rightDragActive = true;
    routing.cameraYawInput = 12;
    routing.cameraPitchInput = -3;
    routing.cameraZoomInput = 120;
    TakeWorldCameraInput(f.frame, routing);
    EXPECT_TRUE(f.frame.camera.mouseLookActive);
    EXPECT_EQ(f.frame.camera.mouseDelta, (std::array<std::int32_t, 2>{12, -3}));
    EXPECT_EQ(f.frame.camera.wheelDelta, 120.0f);
    EXPECT_EQ(routing.cameraYawInput, 0);
    EXPECT_EQ(routing.cameraZoomInput, 0);

    // The middle button puts the camera back behind the character.
    f.frame.camera.position = {0.0f, 50.0f, 0.0f};
    routing.cameraResetRequested = true;
    routing.rightDragActive = false;
    TakeWorldCameraInput(f.frame, routing);
    EXPECT_FALSE(routing.cameraResetRequested);
    EXPECT_FALSE(f.frame.camera.mouseLookActive);
    EXPECT_LT(std::fabs(f.frame.camera.position[0] - 100.0f), 10.0f);
}

// Page Down zooms out as far as the window's height allows: 13 at 768 pixels, up to twice
// that in a taller window, 40 with the far camera.
TEST(WorldFrame, TheZoomReachesFurtherInATallerWindow)
{
    struct Case
    {
        std::uint32_t height;
        bool far;
        float limit;
    };
    for (const Case c : {Case{768, false, 13.0f}, Case{2000, false, 26.0f}, Case{2000, true, 40.0f}})
    {
        const auto map = FlatTestNavigation(0.0f, 256);
        Frame f;
        f.navigation = map.get();
        f.report.render.height = c.height;
        f.frame.camera.farCamera = c.far;
        f.frame.setKey(kKeyPageDown, true);
        f.run(60, false);
        const Vec3 eye = f.frame.camera.position;
        const float dx = eye[0] - f.position[0], dy = eye[1] - f.position[1], dz = eye[2] - f.position[2];
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), c.limit, 0.05f) << c.height << (c.far ? " far" : "");
    }
}

// The pointer's ray through the window picks the figure it passes through: the nearest one
// in front of the eye, nothing beside or behind it.
TEST(WorldFramePick, TheRayThroughThePointerChoosesTheNearestFigureUnderIt)
{
    // The realm's actor scene near (40, 0, 50): monsters walk to (25 + i, 35) + origin and
    // NPCs to (22 + i, 36) + origin, 1 above the ground.
    testing::ScriptedWorldSession session;
    std::shared_ptr<WorldState> state = MakeWorldState(77, PlayerStatus{}, AuthoritativeInventory{});
    SocialRequestSettings social;
    WorldRoutingContext context{session, *state, social, 77, 0};
    for (const WorldPacket& packet : realm::ActorWorldScene(77, 4, false, 15.0f, 0.0f, 15.0f))
        RouteWorldPacket(packet, context);
    WorldActors actors;
    for (std::uint32_t now = 1100; now < 8000; now += 100)
        actors.tick(*state, 0.1f, now);
    const ActorView& monster = actors.actors().at({kEntityMonster, 7001});
    ASSERT_FALSE(monster.moving);
    const std::array<float, 3> feet = monster.position();

    // An eye 10 units in front of the monster (towards -z), level with its body, looking at it.
    const Vec3 eye{feet[0], feet[1] + 1.0f, feet[2] - 10.0f};
    const Vec3 focus{feet[0], feet[1] + 1.0f, feet[2]};
    const std::optional<WorldRay> centre = PointerRay(eye, focus, 399, 299, 800, 600);
    ASSERT_TRUE(centre.has_value());
    EXPECT_NEAR(centre->direction[2], 1.0f, 1e-3f);
    const std::optional<WorldTarget> picked = PickWorldActor(actors, *centre);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, (WorldTarget{1, 7001, monster.serial}));

    // The left edge of the window looks 26 degrees aside: nothing stands there.
    EXPECT_FALSE(PickWorldActor(actors, *PointerRay(eye, focus, 0, 299, 800, 600)).has_value());
    // Turned round, the eye sees nothing of the figures behind it.
    const Vec3 behind{feet[0], feet[1] + 1.0f, feet[2] - 20.0f};
    EXPECT_FALSE(PickWorldActor(actors, *PointerRay(eye, behind, 399, 299, 800, 600)).has_value());
    // The right edge is +x for an eye looking along +z (a left-handed view, as drawn).
    const std::optional<WorldRay> right = PointerRay(eye, focus, 799, 299, 800, 600);
    EXPECT_GT(right->direction[0], 0.3f);
    // Among the choosable targets only: a figure that is not one is looked through.
    const std::vector<WorldTarget> others{{1, 7003, 0}};
    EXPECT_FALSE(PickWorldActor(actors, *centre, &others).has_value());
    // An empty window has no ray.
    EXPECT_FALSE(PointerRay(eye, focus, 0, 0, 0, 600).has_value());
}

TEST(WorldFrame, OnAMapTheCharacterSlidesAlongAWallJumpsAndOutlastsAStall)
{
    // Facing -z, forward with the right strafe runs to -x and -z; a wall stands across x = 98.
    const auto map = FlatTestNavigation(0.0f, 256, WallAcrossX(98, 60, 110, -5, 10));
    Frame f;
    f.navigation = map.get();
    f.position = {100.0f, 0.9f, 100.0f};
    f.frame.enter(f.clock);
    f.frame.setKey(kKeyW, true);
    f.frame.setKey(kKeyE, true);
    f.run(20);
    f.frame.resetInput();
    EXPECT_GT(f.position[0], 98.29f);
    EXPECT_LT(f.position[0], 98.33f);
    EXPECT_LT(f.position[2], 97.0f); // still moving along the wall
    EXPECT_GT(f.report.world.world_blocked_steps, 0u);
    EXPECT_NEAR(f.position[1], 0.9f, 1e-4f);

    // Space jumps: up, then down on the ground again.
    f.frame.setKey(kKeySpace, true);
    f.run(1);
    f.frame.setKey(kKeySpace, false);
    EXPECT_TRUE(f.frame.jumping);
    EXPECT_GT(f.position[1], 0.9f);
    f.run(30);
    EXPECT_FALSE(f.frame.jumping);
    EXPECT_NEAR(f.position[1], 0.9f, 1e-4f);

    // A two-second stall reaches the frame as its limit of 0.1 s: the character stays on the map.
    f.clock += 2'000'000'000;
    f.frame.step(*f.state, f.navigation, f.clock, kMaxWorldStepSeconds);
    EXPECT_NEAR(f.position[1], 0.9f, 1e-4f);
}

// Ridden into a wall across its path, a mount stops with its front at the wall, its rider
// the body's reach short of it; with the body's collision off only the rider is kept out.
TEST(WorldFrame, AMountsBodyStopsBeforeAWallUnlessItsCollisionIsOff)
{
    const Vec3 a{60.0f, -5.0f, 95.0f}, b{140.0f, -5.0f, 95.0f}, c{140.0f, 10.0f, 95.0f},
        d{60.0f, 10.0f, 95.0f};
    const auto map = FlatTestNavigation(0.0f, 256, {{a, b, c}, {a, c, d}, {a, c, b}, {a, d, c}});
    const auto rideForward = [&map](bool body)
    {
        Frame f;
        f.navigation = map.get();
        f.position = {100.0f, 0.9f, 100.0f};
        f.frame.ownMountReach = 2.0f;
        f.frame.mountBody = body;
        f.frame.setKey(kKeyW, true);
        f.run(60);
        f.frame.resetInput();
        return f.position[2];
    };
    const float kept = rideForward(true);
    const float free = rideForward(false);
    EXPECT_GT(kept, 96.5f);
    EXPECT_LT(kept, 97.5f);
    EXPECT_GT(free, 95.0f);
    EXPECT_LT(free, 96.0f);
}

// The Character Options keep the camera choice: F10 flips it, F9 clears it, and the camera
// takes whatever the options hold at the next frame.
TEST(WorldFrame, TheCameraChoiceOfF9AndF10IsKeptByTheCharacterOptions)
{
    const auto map = FlatTestNavigation(0.0f, 256);
    Frame f;
    f.navigation = map.get();
    f.position = {100.0f, 0.9f, 100.0f};
    CharacterOptionState options{CharacterOptionValues{}};
    f.frame.characterOptions = [&options] { return &options; };
    const auto press = [&f](std::uint8_t key)
    {
        f.frame.setKey(key, true);
        f.run(1);
        f.frame.setKey(key, false);
        f.run(1);
    };
    press(kKeyF10);
    EXPECT_TRUE(options.cameraToggle());
    EXPECT_TRUE(f.frame.camera.alternative);
    press(kKeyF10);
    EXPECT_FALSE(options.cameraToggle());
    EXPECT_FALSE(f.frame.camera.alternative);
    press(kKeyF10);
    press(kKeyF9);
    EXPECT_FALSE(options.cameraToggle());
    EXPECT_FALSE(f.frame.camera.alternative);

    options.flipCameraToggle();
    f.run(1);
    EXPECT_TRUE(f.frame.camera.alternative);
    options.clearCameraToggle();
    f.run(1);
    EXPECT_FALSE(f.frame.camera.alternative);

    // The mouse look follows the applied sensitivity.
    EXPECT_EQ(f.frame.camera.mouseSensitivity, 3);
    CharacterOptionValues faster;
    faster.user.mouseSensitivity = 6;
    CharacterOptionState fast{faster};
    f.frame.characterOptions = [&fast] { return &fast; };
    f.run(1);
    EXPECT_EQ(f.frame.camera.mouseSensitivity, 6);
}

TEST(WorldFrame, RunningRaisesDustByTheGroundUnderfootAndOnPlainGroundNone)
{
    // The map's terrain layer under the character is its ground kind: above 2 (and not 255)
    // running raises dust, once a second attached and every 100 ms a quick one.
    for (const std::uint8_t layer : {3, 2, 255})
    {
        auto map = FlatTestNavigation(2.0f, 256);
        map->layers.assign(map->heights.size(), layer);
        Frame f;
        f.navigation = map.get();
        f.position = {100.0f, 2.9f, 100.0f};
        f.frame.enter(f.clock);
        f.frame.setKey(kKeyW, true);
        int dust = 0, quick = 0;
        for (int i = 0; i < 30; ++i) // 1.5 s
        {
            f.run(1);
            for (const RaisedMotionCue& cue : f.frame.raisedMotionCues)
            {
                dust += cue.output.dust.has_value();
                quick += cue.output.quickDust.has_value();
            }
        }
        if (layer == 3)
        {
            EXPECT_EQ(dust, 1);
            EXPECT_GE(quick, 8);
        }
        else
        {
            EXPECT_EQ(dust + quick, 0) << int{layer};
        }
    }
}

TEST(WorldFrame, ALadderIsClimbedWithClimbingRecordsAndLeftAtItsTop)
{
    const auto map = FlatTestNavigation(0.0f, 256);
    Frame f;
    f.navigation = map.get();
    f.position = {100.0f, 0.9f, 100.0f};
    f.frame.enter(f.clock);
    // A ladder 3 units high whose foot stands 2 units ahead, facing the character.
    WorldObjectRecord object;
    object.placement = {{100, 0, 98}, {0, 0, 1}, {0, 1, 0}};
    object.box = {-0.4f, 0, 0, 0.4f, 3, 0.15f};
    object.flag = 1;
    f.frame.loadLadders({object});
    ASSERT_EQ(f.frame.ladders.size(), 1u);

    f.frame.setKey(kKeyW, true);
    std::vector<MovementRecord> sent;
    for (int i = 0; i < 100 && !f.frame.climbActive; ++i)
    {
        const std::vector<MovementRecord> more = f.run(1);
        sent.insert(sent.end(), more.begin(), more.end());
    }
    ASSERT_TRUE(f.frame.climbActive);
    EXPECT_NEAR(f.position[2], 98.0f, 1e-4f); // snapped onto the ladder
    EXPECT_NEAR(std::fabs(f.yaw), 3.14159265f, 1e-5f); // facing it
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().stopped, 1); // one stop record before the climb
    EXPECT_EQ(sent.back().moving, 0);
    sent.clear();

    for (int i = 0; i < 60 && f.frame.climbActive; ++i)
    {
        const std::vector<MovementRecord> more = f.run(1);
        sent.insert(sent.end(), more.begin(), more.end());
    }
    EXPECT_FALSE(f.frame.climbActive);
    // Up 3 units at 1.8 a second: a climbing record every half second on the way.
    const auto climbing = std::count_if(sent.begin(), sent.end(), [](const MovementRecord& r) { return r.moving == 1; });
    EXPECT_GE(climbing, 3);
    for (const MovementRecord& r : sent)
    {
        if (r.moving == 1)
        {
            MovementSnapshot snapshot;
            snapshot.heading = r.heading;
            snapshot.x = r.x;
            snapshot.y = r.height;
            snapshot.z = r.z;
            snapshot.overrideFlag = r.moving;
            EXPECT_EQ(BuildMovementPacket(snapshot).payload[0], 131);
        }
    }
    // Off at the top, on the far side of the ladder; nothing holds the character up there.
    EXPECT_NEAR(f.position[2], 97.4f, 0.5f);
    f.frame.resetInput();
    f.run(40);
    EXPECT_NEAR(f.position[1], 0.9f, 1e-4f);
}


TEST(WorldFrame, MemberLootNamesThePartyOrRaidMemberAfterThePickupAndBeforeTheGains)
{
    Frame f;
    f.frame.dropItems = [](std::uint16_t key) -> std::optional<DropItemFacts>
    {
        if (key == 0x0102)
            return DropItemFacts{3, u"Sword", 1};
        return std::nullopt;
    };
    {
        std::lock_guard lock(f.state->mutex);
        PartyMember ann;
        ann.id = 7;
        ann.name = "Ann";
        f.state->party.members.push_back(ann);
        PartyMember bea;
        bea.id = 8;
        bea.name = "Bea";
        f.state->raidRoster.insertMember(0, bea);
        f.state->dropPickups.push_back({kOpcodePickup, {0, 1}});
        f.state->dropNotices.push_back({0x0207, {5, 0, 0, 0}});
        f.state->partyLootNotices.push_back({0x0B08, {7, 0, 0, 0, 1, 2}});
        f.state->partyLootNotices.push_back({0x0B08, {8, 0, 0, 0, 1, 2}}); // in the raid, not the party
        f.state->partyLootNotices.push_back({0x0C14, {8, 0, 0, 0, 1, 2}});
        f.state->partyLootNotices.push_back({0x0B08, {7, 0, 0, 0, 9, 9}}); // unknown item
    }
    f.run(1);
    std::vector<std::int32_t> ids;
    for (const LootChatLine& line : f.frame.lootChatLines)
        ids.push_back(line.messageId);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{406, 61, 61, 50}));
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(f.frame.lootChatLines[1].substitutions[0], (std::pair<std::string, std::string>{"<p>", "Ann"}));
    EXPECT_EQ(f.frame.lootChatLines[2].substitutions[0], (std::pair<std::string, std::string>{"<p>", "Bea"}));
    EXPECT_EQ(f.frame.lootChatLines[2].substitutions[1].second, ColourTagText("Sword", 3));
    std::lock_guard lock(f.state->mutex);
    EXPECT_TRUE(f.state->partyLootNotices.empty());
}

// Where the own character may not act, the first blow on a monster becomes message 316 and
// the pending attack ends.
TEST(WorldFrame, ARestrictedZoneTurnsTheFirstBlowIntoMessage316)
{
    Frame f;
    AddMonster(*f.state, 77, 3);
    f.frame.monsterPosition = [](std::uint32_t) -> std::optional<Vec3> { return Vec3{100.3f, 0.0f, 100.4f}; };
    TacticsZone zone;
    zone.byte1 = 1;
    zone.corners = {{{0, 0, 0}, {200, 0, 0}, {200, 0, 200}, {0, 0, 200}}};
    zone.high = 10.0f;
    zone.mapId = 4;
    f.frame.skillZones = {zone};
    f.frame.mapId = 4;
    f.run(1);
    const WorldTarget monster{1, 77, 3};
    f.frame.HandleWorldClick(*f.state, monster);
    f.run(1);
    f.frame.HandleWorldClick(*f.state, monster);
    f.run(6);
    EXPECT_EQ(AttackRequests(*f.state), 0u);
    EXPECT_FALSE(f.frame.attackingTarget());
    ASSERT_FALSE(f.frame.ownSkills.chatLines.empty());
    EXPECT_EQ(f.frame.ownSkills.chatLines.back().messageId, 316u);
}

} // namespace
} // namespace native
