// The frame's combat step: attack frames read, hits of unseen attackers landing at once,
// attacks of shown attackers landing with the swing (or the next attack), the numbers they
// place, NPC attacks, monster deaths held by pending attacks, and the kill messages.

#include "client/audio/audio_test_support.h"
#include "client/net/world_packets.h"
#include "client/world/combat_events.h"
#include "client/world/combat_test_support.h"
#include "client/world/world_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace native
{
namespace
{

using combat_test::CombatWorld;
using combat_test::kOwnId;

// Builds a wide frame: 1 byte of kind, two ids of 4 bytes and three values of 4 bytes make the 21
// bytes. Parsed as narrow, its values would come out wrong.
WorldPacket AttackFrame(std::uint16_t opcode, std::uint8_t kind, std::uint32_t attacker, std::uint32_t target,
                        std::array<std::uint32_t, 3> values)
{
    WorldPacket packet{opcode, std::vector<std::uint8_t>(21)};
    packet.payload[0] = kind;
    world_test::PutU32(packet.payload, 1, attacker);
    world_test::PutU32(packet.payload, 5, target);
    for (std::size_t i = 0; i < 3; ++i)
    {
        world_test::PutU32(packet.payload, 9 + 4 * i, values[i]);
    }
    return packet;
}

// Builds the 11 bytes of an NPC attack, with the 16-bit damage low byte first: 300 is 0x012C, so
// byte 9 is 0x2C and byte 10 is 0x01.
WorldPacket NpcFrame(bool onMonster, std::uint8_t kind, std::uint32_t npc, std::uint32_t target, std::uint16_t damage)
{
    WorldPacket packet{static_cast<std::uint16_t>(onMonster ? 0x0E06 : 0x0E05), std::vector<std::uint8_t>(11)};
    packet.payload[0] = kind;
    world_test::PutU32(packet.payload, 1, npc);
    world_test::PutU32(packet.payload, 5, target);
    packet.payload[9] = static_cast<std::uint8_t>(damage);
    packet.payload[10] = static_cast<std::uint8_t>(damage >> 8);
    return packet;
}

// A combat world with the step under test attached. The constructor turns the extended protocol on
// because AttackFrame writes 4-byte values, and the step picks the width from that flag.
struct Combat : CombatWorld
{
    Combat() { SetExtendedProtocolFlag(1); }
    // Puts a packet where the step looks for it: NPC attacks and attack results have separate
    // queues, and the step empties the NPC queue first.
    void queue(const WorldPacket& packet)
    {
        if (packet.opcode == 0x0E05 || packet.opcode == 0x0E06)
            state->npcEvents.push_back(packet);
        else
            state->attackResults.push_back(packet);
    }
    void step(std::uint64_t atMs) { combat.StepWorldCombat(view, atMs); }
    // Reduces the placed numbers to pairs of value and slot. A slot of 0xFF means none was set,
    // and the variant stands in for it.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> numbers() const
    {
        std::vector<std::pair<std::uint32_t, std::uint8_t>> shown;
        for (const PlacedHitNumber& n : combat.presentation.hitNumbers)
            shown.emplace_back(n.number, n.context.valueSlot == 0xFF ? n.variant : n.context.valueSlot);
        return shown;
    }
    WorldCombat combat;
};

TEST(CombatEvents, AttackFramesReadTheirValuesInEitherWidth)
{
    // The payload ends after the second value, at 13 bytes, so the third one at offset 13 reads as
    // zero. The bytes 0x34, 0x12 give 0x1234.
    WorldPacket narrow{0x0605, {2, 9, 0, 0, 0, 5, 0, 0, 0, 0x34, 0x12, 7, 0}};
    const AttackResultRecord a = ParseBasicAttackResult(narrow, false);
    EXPECT_EQ(a, (AttackResultRecord{9, 5, 2, true, false, {0x1234, 7, 0}, std::nullopt}));
    // 70000 does not fit in 16 bits, so it comes through whole only if 4 bytes are read.
    const AttackResultRecord b = ParseBasicAttackResult(AttackFrame(0x0503, 1, 5, 7, {70000, 1, 2}), true);
    EXPECT_EQ(b, (AttackResultRecord{5, 7, 1, false, true, {70000, 1, 2}, std::nullopt}));
    // An empty payload is not an error: each field reads as zero, and 0x0502 sets neither monster
    // flag, which gives the default record.
    EXPECT_EQ(ParseBasicAttackResult({0x0502, {}}, true), AttackResultRecord{});
    EXPECT_EQ(world_test::ErrorText([] { ParseBasicAttackResult({0x0504, {}}, true); }),
              "Expected original 0502/0503/0605 basic attack result");
    const auto npc = ParseNpcAttack(NpcFrame(true, 1, 800, 7, 300));
    ASSERT_TRUE(npc);
    EXPECT_TRUE(npc->targetIsMonster);
    EXPECT_EQ(npc->damage, 300u);
    EXPECT_FALSE(ParseNpcAttack({0x0502, {}}));
}

// The first value takes hp from 100 to 70 within the same step, as no swing is waited for. The
// zero in the middle places no number, so the slots shown are 0 and 2.
TEST(CombatEvents, AnUnseenAttackersHitLandsAtOnceWithItsNumbers)
{
    Combat c;
    c.monster(7);
    c.queue(AttackFrame(0x0605, 0, 99, kOwnId, {30, 0, 7})); // monster 99 is not shown
    c.queue(AttackFrame(0x0503, 0, 98, 7, {50, 0, 0}));      // a monster target: nothing happens
    c.step(1000);
    EXPECT_EQ(c.state->ownStatus.hp, 70u);
    EXPECT_EQ(c.state->ownStatus.mp, 43u);
    EXPECT_EQ(c.state->ownStatus.sp, 40u);
    EXPECT_EQ(c.numbers(), (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{30, 0}, {7, 2}}));
    EXPECT_FLOAT_EQ(c.combat.presentation.hitNumbers[0].height, 1.2f);
    EXPECT_TRUE(c.combat.presentation.hitNumbers[0].own);
    // The monster was sent 50 damage by an attacker that is not shown, yet keeps its 100 points:
    // the step skips such results.
    EXPECT_EQ(c.state->nearbyEntities.find(kEntityMonster, 7)->hitPoints, 100u);
    EXPECT_TRUE(c.state->attackResults.empty());
    // The step borrows the context for its numbers and must hand it back unchanged.
    EXPECT_EQ(c.combat.presentation.context, HitNumberContext{});
}

// A monster has one pending attack at a time. The first blow of 10 lands because a second is
// reported (100 to 90), and the second of 20 lands because the drawn model's counter moves (90 to
// 70).
TEST(CombatEvents, AMonstersAttackLandsWhenItsSwingEndsOrWhenItAttacksAgain)
{
    Combat c;
    c.view.drawn = &c.drawn;
    c.monster(7);
    c.drawn.entities[{kEntityMonster, 7}].placement.position = {12.0f, 0.0f, 10.0f};
    c.queue(AttackFrame(0x0605, 0, 7, kOwnId, {10, 0, 0}));
    c.step(1000);
    EXPECT_EQ(c.state->ownStatus.hp, 100u); // still swinging
    c.queue(AttackFrame(0x0605, 0, 7, kOwnId, {20, 0, 0}));
    c.step(1016);
    EXPECT_EQ(c.state->ownStatus.hp, 90u); // the first lands when the second is reported
    // A moved counter is how the drawn model reports that its motion has finished.
    ++c.drawn.entities[{kEntityMonster, 7}].counter;
    c.step(1032);
    EXPECT_EQ(c.state->ownStatus.hp, 70u);
    EXPECT_EQ(c.numbers(), (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{10, 0}, {20, 0}}));
    EXPECT_EQ(c.combat.presentation.hitNumbers[0].context.presented, 1);
    EXPECT_EQ(c.combat.presentation.hitNumbers[0].context.ownerKind, 2);
    EXPECT_TRUE(c.combat.presentation.pending.empty());
}

// Each shown monster's attack asks its model for the attack clip of the attack's kind.
TEST(CombatEvents, AMonstersAttackPlaysTheClipOfItsKind)
{
    Combat c;
    c.view.drawn = &c.drawn;
    c.monster(7);
    c.drawn.entities[{kEntityMonster, 7}].placement.position = {12.0f, 0.0f, 10.0f};
    // Kept as a reference, so the checks below read what each step has just written to the
    // monster.
    const NearbyEntity& monster = c.state->nearbyEntities.entities[{kEntityMonster, 7}];
    struct Case
    {
        std::uint8_t kind;
        std::uint32_t motion;
    };
    std::uint64_t requests = monster.motionRequests;
    std::int64_t now = 1000;
    // Kinds 0, 2 and 3 ask for motions 2, 3 and 4, and kind 4 falls back to motion 2.
    for (const Case& k : {Case{0, 2}, Case{2, 3}, Case{3, 4}, Case{4, 2}})
    {
        c.queue(AttackFrame(0x0605, k.kind, 7, kOwnId, {1, 0, 0}));
        c.step(now += 16);
        // Exactly one request per attack, even though the new attack also lands the previous one
        // in the same step.
        EXPECT_EQ(monster.motionRequests, ++requests) << int(k.kind);
        EXPECT_EQ(monster.requestedMotion, k.motion) << int(k.kind);
        // It turns to face the character it strikes.
        EXPECT_EQ(std::exchange(c.combat.presentation.facings, {}),
                  (std::vector<ActorFacing>{{kEntityMonster, 7, {10.0f, 0.0f, 10.0f}}}));
    }
    // Kind 1 draws between the first two attack clips.
    std::set<std::uint32_t> drawn;
    // The requested motions are gathered in a set, so the check holds whatever the order of the
    // draws: both clips must turn up, and no other may.
    for (int i = 0; i < 16; ++i)
    {
        c.queue(AttackFrame(0x0605, 1, 7, kOwnId, {1, 0, 0}));
        c.step(now += 16);
        drawn.insert(monster.requestedMotion);
    }
    EXPECT_EQ(drawn, (std::set<std::uint32_t>{2, 3}));
}

// When a swing ends with its target unknown, the attack is kept and its stored counter moves on to
// the current one. The target appearing is then not enough; the counter has to move once more.
TEST(CombatEvents, AMonsterAttackOnAnUnshownCharacterWaitsForAnotherFullSwing)
{
    Combat c;
    c.view.drawn = &c.drawn;
    c.monster(7);
    c.queue(AttackFrame(0x0605, 0, 7, 30, {10, 0, 0}));
    c.step(1000);
    // The swing ends here, but character 30 does not exist yet, so the attack stays pending with
    // counter 1.
    c.drawn.entities[{kEntityMonster, 7}].counter = 1;
    c.step(1016);
    ASSERT_EQ(c.combat.presentation.pending.size(), 1u);
    EXPECT_EQ(c.combat.presentation.pending.begin()->second.counter, 1u);
    c.player(30);
    c.step(1032); // shown now, but the refreshed counter has not moved
    EXPECT_EQ(c.state->nearbyCharacters.characters[30].health, 100u);
    // From 1 to 2 is the further swing being waited for, and the blow of 10 lands.
    c.drawn.entities[{kEntityMonster, 7}].counter = 2;
    c.step(1048);
    EXPECT_EQ(c.state->nearbyCharacters.characters[30].health, 90u);
}

// Each case runs in a world of its own. It queues two attacks by the same attacker, because the
// second lands the first within a single step, so no drawn model is needed.
TEST(CombatEvents, PlayerAttacksOnCharactersShowTheirValuesAndKindFourShowsNothing)
{
    struct Case
    {
        bool settings;
        std::array<std::uint32_t, 3> values;
        std::uint8_t kind;
        std::vector<std::pair<std::uint32_t, std::uint8_t>> shown;
    };
    const Case cases[] = {
        {true, {0, 0, 0}, 0, {{0, 0}}},
        {true, {10, 0, 5}, 0, {{10, 0}, {5, 2}}},
        {false, {10, 0, 5}, 0, {}}, // the plain list gets the first value twice
        {true, {10, 0, 5}, 4, {}},
    };
    for (const Case& k : cases)
    {
        Combat c;
        // Decides whether numbers go to hitNumbers or to the plain fallback list.
        c.combat.presentation.hitNumberSettingsActive = k.settings;
        c.player(30);
        c.queue(AttackFrame(0x0502, k.kind, kOwnId, 30, k.values));
        c.queue(AttackFrame(0x0502, k.kind, kOwnId, 30, {0, 0, 0})); // resolves the first
        c.step(1000);
        EXPECT_EQ(c.numbers(), k.shown);
        if (!k.settings)
        {
            ASSERT_EQ(c.combat.presentation.fallbackNumbers.size(), 2u);
            EXPECT_EQ(c.combat.presentation.fallbackNumbers[1].number, 10u);
            EXPECT_EQ(c.combat.presentation.fallbackNumbers[1].variant, 2);
        }
        // Only the first value is taken from health, so {10, 0, 5} leaves 90; kind 4 takes
        // nothing.
        EXPECT_EQ(c.state->nearbyCharacters.characters[30].health, k.kind == 4 ? 100u : 100u - k.values[0]);
    }
}

// Follows one own blow from the swing to its results: the damage, the chat line, the number, the
// camera shake and the hit effect.
TEST(CombatEvents, TheOwnAttackOnAMonsterWritesItsChatLineAndTheNumberAtTheDrawnModel)
{
    Combat c;
    c.view.drawn = &c.drawn;
    c.monster(7, 1);
    // The counter must be there when the attack begins, since the swing ends when it differs from
    // this starting value.
    c.drawn.players[kOwnId] = 0;
    auto& drawn = c.drawn.entities[{kEntityMonster, 7}];
    drawn.placement = {{20.0f, 1.0f, 10.0f}, {0.0f, 0.0f, 1.0f}, 2.5f};
    c.queue(AttackFrame(0x0503, 1, kOwnId, 7, {25, 0, 0}));
    c.step(1000);
    c.drawn.players[kOwnId] = 1; // the swing ends
    c.step(1016);
    EXPECT_EQ(c.state->nearbyEntities.find(kEntityMonster, 7)->hitPoints, 75u);
    ASSERT_EQ(c.combat.presentation.chatLines.size(), 1u);
    const CombatChatLine& line = c.combat.presentation.chatLines[0];
    EXPECT_EQ(line.messageId, 1002u);
    EXPECT_EQ(line.p, "Me");
    EXPECT_EQ(line.t, "Bear");
    EXPECT_EQ(line.v, 25u);
    ASSERT_EQ(c.combat.presentation.hitNumbers.size(), 1u);
    // The number's height is the 2.5 given in the placement above, not a default.
    EXPECT_FLOAT_EQ(c.combat.presentation.hitNumbers[0].height, 2.5f);
    // ownerKind is 1 for this blow by the player on a monster; the earlier blow by a monster on
    // the player gave 2.
    EXPECT_EQ(c.combat.presentation.hitNumbers[0].context.ownerKind, 1);
    EXPECT_FLOAT_EQ(c.combat.presentation.shakeTimer, kHitShakeSeconds);
    // The swing's hit effect stands the monster's size (class 0: 0.6) short of it along the
    // blow, lifted by 0.9.
    ASSERT_EQ(c.combat.presentation.blowEffects.size(), 1u);
    const BlowEffect& blow = c.combat.presentation.blowEffects[0];
    EXPECT_EQ(blow.kind, 1);
    // The player stands at (10, 0, 10), so the blow runs along x: 20 less 0.6 is 19.4, and the
    // height is 1 plus 0.9.
    EXPECT_FLOAT_EQ(blow.origin[0], 19.4f);
    EXPECT_FLOAT_EQ(blow.origin[1], 1.9f);
    EXPECT_FLOAT_EQ(blow.origin[2], 10.0f);
    EXPECT_EQ(blow.direction, (Vec3{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(blow.attacker, kOwnId);
}

// For an attacker with a ranged weapon the moved counter must not land the blow. It stays pending
// until ResolveAttackPresentation is called for that attacker.
TEST(CombatEvents, AShootersBlowWaitsForItsMissileNotForTheSwing)
{
    Combat c;
    c.view.drawn = &c.drawn;
    c.monster(7, 1);
    c.drawn.players[kOwnId] = 0;
    c.drawn.entities[{kEntityMonster, 7}].placement = {{20.0f, 1.0f, 10.0f}, {0.0f, 0.0f, 1.0f}, 2.5f};
    c.combat.presentation.usesRangedWeapon = [](std::uint32_t id) { return id == kOwnId; };
    c.queue(AttackFrame(0x0503, 1, kOwnId, 7, {25, 0, 0}));
    c.step(1000);
    ASSERT_EQ(c.combat.presentation.missileShots.size(), 1u);
    // The shot carries the attacker, the target, the kind and the values of the queued frame.
    EXPECT_EQ(c.combat.presentation.missileShots[0], (MissileShot{kOwnId, true, 7, 1, {25, 0, 0}}));
    c.drawn.players[kOwnId] = 1; // the swing ends: the arrow is still on its way
    c.step(1016);
    EXPECT_EQ(c.state->nearbyEntities.find(kEntityMonster, 7)->hitPoints, 100u);
    EXPECT_TRUE(c.combat.presentation.hitNumbers.empty());
    // Called by hand in place of the missile's arrival; the false marks the attacker as a
    // character.
    c.combat.presentation.ResolveAttackPresentation(c.view, false, kOwnId); // the arrow arrives
    EXPECT_EQ(c.state->nearbyEntities.find(kEntityMonster, 7)->hitPoints, 75u);
    EXPECT_EQ(c.combat.presentation.hitNumbers.size(), 1u);
    // Clearing the combat must also drop shots that have not been collected.
    c.combat.clear();
    EXPECT_TRUE(c.combat.presentation.missileShots.empty());
}

// No counter moves in this test: each blow is landed by the one queued after it, so the last one
// queued is still pending at the end.
TEST(CombatEvents, AMonstersBlowOnTheOwnCharacterWritesTheHurtLineAndShowsItsHitWhereItLands)
{
    Combat c;
    c.view.drawn = &c.drawn;
    c.monster(7, 1);
    c.drawn.entities[{kEntityMonster, 7}].placement = {{12.0f, 0.0f, 10.0f}, {-1.0f, 0.0f, 0.0f}, 2.0f};
    // The 4 in the second slot must not get a line of its own or be added in, so the line below
    // says 12.
    c.queue(AttackFrame(0x0605, 1, 7, kOwnId, {12, 4, 0}));
    c.queue(AttackFrame(0x0605, 3, 7, kOwnId, {0, 0, 0})); // lands the first
    c.step(1000);
    // One line for the damage alone: the hurt one first, the monster second.
    ASSERT_EQ(c.combat.presentation.chatLines.size(), 1u);
    const CombatChatLine& line = c.combat.presentation.chatLines[0];
    EXPECT_EQ(line.channel, 16u);
    EXPECT_EQ(line.messageId, 1003u);
    EXPECT_EQ(line.p, "Me");
    EXPECT_EQ(line.t, "Bear");
    EXPECT_EQ(line.v, 12u);
    // The hit shows 0.3 in front of the character, facing the way the monster faces.
    ASSERT_EQ(c.combat.presentation.blowEffects.size(), 1u);
    EXPECT_EQ(
        c.combat.presentation.blowEffects[0],
        (BlowEffect{1, RecoilPoint({10.0f, 0.0f, 10.0f}, {-1.0f, 0.0f, 0.0f}), {-1.0f, 0.0f, 0.0f}, 1, 7}));
    // A blow of kind 3 names the monster in both places and shows no hit effect.
    c.queue(AttackFrame(0x0605, 0, 7, kOwnId, {0, 0, 0}));
    // The attack of kind 0 lands the waiting one of kind 3, whose line and missing hit effect are
    // checked next.
    c.step(1016);
    ASSERT_EQ(c.combat.presentation.chatLines.size(), 2u);
    EXPECT_EQ(c.combat.presentation.chatLines[1].messageId, 1005u);
    EXPECT_EQ(c.combat.presentation.chatLines[1].p, "Bear");
    EXPECT_EQ(c.combat.presentation.chatLines[1].t, "Bear");
    // Still the one effect of the first blow.
    EXPECT_EQ(c.combat.presentation.blowEffects.size(), 1u);
}

// NPC 801 was never added to the world while 800 was, which is what separates the immediate hit
// from the waiting one.
TEST(CombatEvents, NpcAttacksLandWithTheNpcsMotionOrAtOnceWhenItIsNotShown)
{
    Combat c;
    c.view.drawn = &c.drawn;
    c.monster(7);
    c.npc(800);
    // Not shown: the damage applies at once; the monster has no drawn model, so no number.
    c.queue(NpcFrame(true, 0, 801, 7, 30));
    c.step(1000);
    EXPECT_EQ(c.state->nearbyEntities.find(kEntityMonster, 7)->hitPoints, 70u);
    EXPECT_TRUE(c.combat.presentation.hitNumbers.empty());
    // An NPC that is not shown has nothing to turn, so no facing is recorded.
    EXPECT_TRUE(c.combat.presentation.facings.empty());
    // Shown: it turns toward its target and waits for its motion.
    c.queue(NpcFrame(false, 0, 800, kOwnId, 15));
    c.step(1016);
    EXPECT_EQ(c.state->ownStatus.hp, 100u);
    EXPECT_EQ(c.combat.presentation.facings,
              (std::vector<ActorFacing>{{kEntityNpc, 800, {10.0f, 0.0f, 10.0f}}}));
    // The motion's end lands the blow: 100 less 15 leaves 85.
    c.drawn.entities[{kEntityNpc, 800}].counter = 1;
    c.step(1032);
    EXPECT_EQ(c.state->ownStatus.hp, 85u);
    EXPECT_EQ(c.numbers(), (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{15, 0}}));
}

// Checks the hit effect in both places: a blow on a character shows at the character's own
// position with the NPC's facing, a blow on a monster in front of the NPC.
TEST(CombatEvents, AShownNpcsBlowsNameItAndShowTheirHitAtTheTargetOrInFrontOfTheNpc)
{
    Combat c;
    c.view.drawn = &c.drawn;
    // Gives a name to type 0, number 0 alone, so a lookup with other values would leave the line
    // without "Guard".
    c.view.npcName = [](std::uint8_t type, std::uint16_t number)
    { return type == 0 && number == 0 ? std::string("Guard") : std::string(); };
    c.monster(7);
    c.npc(800);
    c.drawn.entities[{kEntityNpc, 800}].placement = {{1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}, 2.0f};
    c.queue(NpcFrame(false, 1, 800, kOwnId, 15));
    c.step(1000);
    c.drawn.entities[{kEntityNpc, 800}].counter = 1;
    c.step(1016);
    // The hurt line leaves the first name empty and puts the NPC second.
    ASSERT_EQ(c.combat.presentation.chatLines.size(), 1u);
    const CombatChatLine& line = c.combat.presentation.chatLines[0];
    EXPECT_EQ(line.messageId, 1003u);
    EXPECT_EQ(line.p, "");
    EXPECT_EQ(line.t, "Guard");
    EXPECT_EQ(line.v, 15u);
    ASSERT_EQ(c.combat.presentation.blowEffects.size(), 1u);
    EXPECT_EQ(c.combat.presentation.blowEffects[0],
              (BlowEffect{1, {10.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 1.0f}, 2, 800}));
    // On a monster the shot's hit starts in front of the NPC at chest height.
    c.queue(NpcFrame(true, 0, 800, 7, 20));
    c.step(1032);
    // The first blow ended with the counter at 1, so the second needs it to move to 2.
    c.drawn.entities[{kEntityNpc, 800}].counter = 2;
    c.step(1048);
    EXPECT_EQ(c.state->nearbyEntities.find(kEntityMonster, 7)->hitPoints, 80u);
    ASSERT_EQ(c.combat.presentation.blowEffects.size(), 2u);
    // The NPC stands at (1, 2, 3) facing along z: 1 forward makes z 4, and 0.9 up makes the height
    // 2.9.
    EXPECT_EQ(c.combat.presentation.blowEffects[1],
              (BlowEffect{0, {1.0f, 2.9f, 4.0f}, {0.0f, 0.0f, 1.0f}, 2, 800}));
}

// Three dead monsters cover the three ways out: 7 is free and leaves in the second frame, 9 leaves
// once its missile has landed, and 8 is aimed at throughout and leaves by the time limit.
TEST(CombatEvents, ADeadMonsterLeavesInALaterFrameOrWaitsForAnAttackOrMissileOnItUpTo2500Ms)
{
    Combat c;
    c.view.drawn = &c.drawn;
    c.state->nearbyEntities.worldReady = true;
    NearbyEntity& free = c.monster(7, 0);
    free.dead = true;
    free.killerKind = 1;
    free.killerId = kOwnId;
    NearbyEntity& held = c.monster(8, 1);
    held.dead = true;
    held.killerKind = 1;
    held.killerId = 30; // neither the player nor in the party
    c.player(31);
    // This counter is never moved, so the attack on monster 8 stays pending for the whole test.
    c.drawn.players[31] = 0;
    c.monster(9, 2).dead = true; // a missile is still flying at it
    bool missileFlying = true;
    // Captures the flag by reference, so changing it below is seen by the next step.
    c.combat.missileOnWayTo = [&](std::uint32_t id) { return id == 9 && missileFlying; };
    c.queue(AttackFrame(0x0503, 0, 31, 8, {5, 0, 0})); // still swinging at monster 8
    c.step(1000);
    EXPECT_FALSE(c.state->nearbyEntities.find(kEntityMonster, 7)->deathQueued); // never in the first frame
    c.step(1016);
    EXPECT_TRUE(c.state->nearbyEntities.find(kEntityMonster, 7)->deathQueued);
    EXPECT_FALSE(c.state->nearbyEntities.find(kEntityMonster, 8)->deathQueued);
    EXPECT_FALSE(c.state->nearbyEntities.find(kEntityMonster, 9)->deathQueued);
    missileFlying = false; // it landed
    // Released 1000 ms after it was first seen dead, well before the limit, so it is the landed
    // missile that lets it go.
    c.step(2000);
    EXPECT_TRUE(c.state->nearbyEntities.find(kEntityMonster, 9)->deathQueued);
    // The clock of monster 8 started at 1000: 3499 is 2499 ms later and one short of the limit,
    // 3500 reaches it.
    c.step(3499);
    EXPECT_FALSE(c.state->nearbyEntities.find(kEntityMonster, 8)->deathQueued);
    c.step(3500);
    EXPECT_TRUE(c.state->nearbyEntities.find(kEntityMonster, 8)->deathQueued);
    // One kill message: the own kill; the stranger's kill writes none.
    ASSERT_EQ(c.combat.presentation.chatLines.size(), 1u);
    EXPECT_EQ(c.combat.presentation.chatLines[0].channel, kKillChatChannel);
    EXPECT_EQ(c.combat.presentation.chatLines[0].messageId, 3u);
    EXPECT_EQ(c.combat.presentation.chatLines[0].t, "Wolf");
}

// Uses an engine without real output and counts the volumes playing in the shout's slot.
TEST(CombatEvents, ShownAttackersPlayTheirAttackShoutAndVoicesThroughTheAudioEngine)
{
    Combat c;
    std::unique_ptr<AudioEngine> audio = testing::NullSinkEngineWithSlots();
    c.combat.feedback.setAudio(audio.get());
    // Gives every character the same voice, so the shout does not depend on how the player is set
    // up.
    c.view.voiceIdentity = [](std::uint32_t) -> std::optional<VoiceIdentity> { return VoiceIdentity{0, 0}; };
    c.monster(7);
    c.queue(AttackFrame(0x0503, 1, kOwnId, 7, {5, 0, 0})); // kind 1 always shouts
    c.step(1000);
    EXPECT_EQ(audio->uiSlotPlayingVolumes(kAttackVoiceBase).size(), 1u);
}

// Four results, of which two give a notice: kinds 6 and 12 each play the sound, but only 6 has a
// message, hence one line and two volumes.
TEST(CombatEvents, OwnAttacksThatDoNotLandGiveTheirNoticeAndASoundEach)
{
    Combat c;
    std::unique_ptr<AudioEngine> audio = testing::NullSinkEngineWithSlots();
    c.combat.feedback.setAudio(audio.get());
    c.monster(7);
    c.queue(AttackFrame(0x0503, 6, kOwnId, 7, {0, 0, 0}));  // message 313
    c.queue(AttackFrame(0x0503, 12, kOwnId, 7, {0, 0, 0})); // a notice without a message
    // ownMissileWeapon is left false here, so this result adds neither a line nor a sound.
    c.queue(AttackFrame(0x0503, 5, kOwnId, 7, {0, 0, 0}));  // only for a weapon that shoots
    c.queue(AttackFrame(0x0605, 6, 7, kOwnId, {0, 0, 0}));  // not the player's attack
    c.step(1000);
    ASSERT_EQ(c.combat.presentation.chatLines.size(), 1u);
    EXPECT_EQ(c.combat.presentation.chatLines[0].channel, kNoticeChatChannel);
    EXPECT_EQ(c.combat.presentation.chatLines[0].messageId, 313u);
    EXPECT_EQ(audio->uiSlotPlayingVolumes(kNoticeUiSound), (std::vector<float>{1.0f, 1.0f}));
    // The same outcome with a shooting weapon, asked of the table directly.
    EXPECT_EQ(AttackResultNotice(5, true), std::optional<std::optional<std::uint32_t>>(312u));
}

} // namespace
} // namespace native
