#include "client/world/skill_effects.h"

#include "client/audio/audio_test_support.h"
#include "client/net/world_packets.h"
#include "client/world/hit_feedback.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace native
{
namespace
{

constexpr std::uint32_t kSkillOwnId = 7;

SkillTables SkillEffectTables()
{
    SkillTables tables;
    tables.playerSkills.resize(29);
    for (std::size_t i = 0; i < tables.playerSkills.size(); ++i)
    {
        tables.playerSkills[i].skillId = static_cast<std::uint16_t>(i + 1);
        for (SkillLevel& level : tables.playerSkills[i].levels)
        {
            level.skillId = static_cast<std::uint16_t>(i + 1);
            level.hitType = 2;
        }
    }
    return tables;
}

WorldPacket SkillResultPacket(std::uint16_t opcode, std::uint32_t caster, std::uint32_t target, std::uint16_t skill)
{
    WorldPacket packet{opcode, std::vector<std::uint8_t>(18, 0)};
    packet.payload[0] = 1;
    for (int i = 0; i < 4; ++i)
    {
        packet.payload[1 + i] = static_cast<std::uint8_t>(caster >> (8 * i));
        packet.payload[5 + i] = static_cast<std::uint8_t>(target >> (8 * i));
    }
    packet.payload[9] = static_cast<std::uint8_t>(skill);
    packet.payload[11] = 2;
    packet.payload[12] = 40;
    return packet;
}

// The values frames' own missiles: the bolt of skill 193 whatever its record, nothing for a
// monster's skill or an unknown one, the chained form with the radius of an area hit, and the
// skills that fly a missile of their own (0x0519: any with a missile effect; 0x0513: 415).
TEST(SkillResultMissiles, EachValuesFrameFliesTheMissileItsSkillNames)
{
    SkillLevel plain;
    SkillLevel chained;
    chained.hitType = 2;
    chained.effectKind = 22;
    chained.areaKind = 7;
    chained.areaSpread = 6;
    SkillLevel chainedAlone = chained;
    chainedAlone.areaKind = 1;
    struct Case
    {
        const char* name;
        std::uint16_t opcode, skill;
        std::uint8_t level;
        const SkillLevel* record;
        std::int32_t kind; // 0: nothing flies
        std::int32_t missileEffect, hitEffect;
        float radius;
    };
    const Case cases[] = {
        {"bolt", 0x0513, 193, 3, nullptr, 2, 56, 104, 0},
        {"monster skill", 0x0519, 29, 100, &plain, 0, 0, 0, 0},
        {"unknown skill", 0x0513, 29, 2, nullptr, 0, 0, 0, 0},
        {"chained with an area", 0x0513, 29, 2, &chained, 4, 56, 104, 6},
        {"chained alone", 0x0519, 29, 2, &chainedAlone, 4, 56, 104, 0},
        {"own missile", 0x0513, 415, 2, &plain, 2, 259, 231, 0},
        {"no missile of its own", 0x0513, 29, 2, &plain, 0, 0, 0, 0},
        {"monster target, missile effect", 0x0519, 29, 2, &plain, 2, 56, 104, 0},
        {"monster target, no missile effect", 0x0519, 38, 2, &plain, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::uint32_t target = c.opcode == 0x0519 ? (77u | 0x80000000u) : 77u;
        const std::optional<StartedSkillEffect> missile =
            SkillResultMissile(c.opcode, 1, 5, target, c.skill, c.level, {10, 0, 0}, c.record);
        if (c.kind == 0)
        {
            EXPECT_FALSE(missile);
            continue;
        }
        ASSERT_TRUE(missile);
        EXPECT_EQ(missile->type, 4);
        EXPECT_EQ(missile->missileKind, c.kind);
        EXPECT_EQ(missile->missileEffect, c.missileEffect);
        EXPECT_EQ(missile->effect, c.hitEffect);
        EXPECT_EQ(missile->param, c.radius);
        EXPECT_EQ(missile->caster, 5u);
        EXPECT_EQ(missile->target, target);
        EXPECT_EQ(missile->missileMode, c.opcode == 0x0519 ? 0 : 1);
        EXPECT_EQ(missile->result, c.skill == 193 ? 100 : 1);
        EXPECT_EQ(missile->values, (std::array<std::int32_t, 3>{10, 0, 0}));
    }
}

TEST(SkillEffects, DrainPlaysTheCuesOfResolvedResultsAndEmptiesTheQueue)
{
    SetExtendedProtocolFlag(0);
    const auto state = MakeWorldState(kSkillOwnId, PlayerStatus{}, AuthoritativeInventory{});
    const SkillTables tables = SkillEffectTables();
    std::unique_ptr<AudioEngine> engine = testing::NullSinkEngineWithSlots();
    const DecodedSound tone = testing::TestToneSound();
    SkillEffects effects;
    effects.skills = &tables;
    effects.audio = engine.get();
    effects.sounds.loadSound = [&](const std::string&) { return &tone; };
    state->skillPackets.push_back(SkillResultPacket(0x0511, kSkillOwnId, kSkillOwnId, 29));
    state->skillPackets.push_back(SkillResultPacket(0x0511, 99, kSkillOwnId, 29));   // caster out of view
    state->skillPackets.push_back(SkillResultPacket(0x0517, kSkillOwnId, 5000, 29)); // monster not there
    state->skillPackets.push_back(SkillResultPacket(0x0511, kSkillOwnId, kSkillOwnId, 300)); // no record
    state->skillPackets.push_back(WorldPacket{0x0558, std::vector<std::uint8_t>(12, 0)});    // no reader here
    WorldView view(*state);
    HitFeedback feedback;
    effects.DrainSkillFrames(view, &feedback);
    EXPECT_TRUE(state->skillPackets.empty());
    EXPECT_EQ(effects.framesTaken, 5u);
    EXPECT_EQ(effects.framesUnread, 1u);
    EXPECT_EQ(effects.resultsPlayed, 1u);
    // Skill 29 on the own character: its cast (20) at the caster and its hit (104) on the target.
    std::vector<std::array<std::uint32_t, 5>> started;
    for (const StartedSkillEffect& e : effects.startedEffects)
        started.push_back({e.opcode, static_cast<std::uint32_t>(e.effect), static_cast<std::uint32_t>(e.group), e.type,
                           e.owner});
    EXPECT_EQ(started, (std::vector<std::array<std::uint32_t, 5>>{{0x0511, 20, 0, 1, kSkillOwnId},
                                                                 {0x0511, 104, 1, 0, kSkillOwnId}}));
    // The attack voice and the heal sound played; the sets loaded on the first.
    EXPECT_EQ(effects.soundCuesRequested, 2u);
    EXPECT_EQ(effects.soundCuesPlayed, 2u);
    EXPECT_TRUE(effects.sounds.registered());
    effects.DrainSkillFrames(view, &feedback);
    EXPECT_TRUE(effects.startedEffects.empty());
}

TEST(SkillEffects, ACastPlaysItsReadyCueAndAsksForItsHandEffect)
{
    SetExtendedProtocolFlag(0);
    const auto state = MakeWorldState(kSkillOwnId, PlayerStatus{}, AuthoritativeInventory{});
    SkillTables tables = SkillEffectTables();
    for (SkillLevel& level : tables.playerSkills[28].levels)
    {
        level.hitType = 1;
        level.voiceKind = 1;
    }
    std::unique_ptr<AudioEngine> engine = testing::NullSinkEngineWithSlots();
    const DecodedSound tone = testing::TestToneSound();
    SkillEffects effects;
    effects.skills = &tables;
    effects.audio = engine.get();
    effects.sounds.loadSound = [&tone](const std::string&) { return &tone; };
    const auto cast = [](std::uint16_t opcode, std::uint32_t caster, std::uint16_t skill)
    {
        std::vector<std::uint8_t> p(11, 0);
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<std::uint8_t>(caster >> (8 * i));
        p[8] = static_cast<std::uint8_t>(skill);
        p[10] = 1;
        return WorldPacket{opcode, p};
    };
    state->skillPackets.push_back(cast(0x0510, kSkillOwnId, 29));
    state->skillPackets.push_back(cast(0x0516, 99, 29));          // a caster out of view
    state->skillPackets.push_back(cast(0x0516, kSkillOwnId, 300)); // no record
    WorldView view(*state);
    effects.DrainSkillFrames(view, nullptr);
    EXPECT_EQ(effects.framesUnread, 0u);
    EXPECT_EQ(effects.castCuesPlayed, 1u);
    // Voice kind 1: the ready cue 35 (slot 75); the cast effect of skill 29 is 20, in group 1.
    EXPECT_EQ(engine->uiSlotPlayingVolumes(75).size(), 1u);
    EXPECT_EQ(effects.startedHandEffects, (std::vector<StartedHandEffect>{{kSkillOwnId, 20, 1}}));
    // The own character's cast makes its hand-effect entry fresh.
    EXPECT_EQ(effects.handEffectStates, (std::map<std::uint32_t, HandEffectState>{{kSkillOwnId, {}}}));
}

// Any caster's cast makes its hand-effect entry fresh (the dust timers read another character's
// as casting); the attribute cue does so for the own character only, though its hand effect
// starts on anyone.
TEST(SkillEffects, HandEffectEntriesAreMadeFreshByEveryCastAndTheOwnAttributeCue)
{
    const SkillTables tables = SkillEffectTables();
    const SkillLevel& skill = tables.playerSkills[28].levels[0];
    SkillEffects effects;
    effects.ownCharacterId = kSkillOwnId;
    effects.handEffectStates[99] = {{3, 4}, false};
    effects.PlaySkillEffectCue(99, skill, {}, {});
    EXPECT_EQ(effects.handEffectStates.at(99), HandEffectState{});
    effects.handEffectStates[kSkillOwnId] = {{3, 4}, false};
    effects.PlaySkillEffectCue(kSkillOwnId, skill, {}, {});
    EXPECT_EQ(effects.handEffectStates.at(kSkillOwnId), HandEffectState{});

    effects.handEffectStates.clear();
    effects.PlayAttributeEffectCue(98, {}, {});
    EXPECT_FALSE(effects.handEffectStates.contains(98));
    EXPECT_EQ(effects.startedHandEffects.back(), (StartedHandEffect{98, 37, 1}));
    effects.handEffectStates[kSkillOwnId] = {{3, 4}, false};
    effects.PlayAttributeEffectCue(kSkillOwnId, {}, {});
    EXPECT_EQ(effects.handEffectStates.at(kSkillOwnId), HandEffectState{});
}

// A monster's skill frame keeps what the world still has to show after the effects: from a
// monster out of view only the numbers of the values that are not zero (none for a frame of
// zeros) and the values the target loses; the next drain forgets them.
TEST(SkillEffects, MonsterSkillFramesKeepTheirNumbersForTheWorld)
{
    SetExtendedProtocolFlag(0);
    const auto state = MakeWorldState(kSkillOwnId, PlayerStatus{}, AuthoritativeInventory{});
    const SkillTables tables = SkillEffectTables();
    SkillEffects effects;
    effects.skills = &tables;
    const WorldPacket hit = realm::SkillWorldScene(kSkillOwnId, 7000, false)[5];
    WorldPacket zeros = hit;
    std::fill(zeros.payload.begin() + 13, zeros.payload.end(), std::uint8_t{0});
    state->skillPackets.push_back(hit);
    state->skillPackets.push_back(zeros);
    WorldView view(*state);
    effects.DrainSkillFrames(view, nullptr);
    EXPECT_EQ(effects.monsterFramesPresented, 2u);
    ASSERT_EQ(effects.monsterSkillsShown.size(), 2u);
    const SkillEffects::MonsterSkillShown& kept = effects.monsterSkillsShown[0];
    EXPECT_EQ(kept.frame.source, 7001u);
    EXPECT_EQ(kept.frame.target, kSkillOwnId);
    EXPECT_TRUE(kept.shown.messages.empty());
    EXPECT_EQ(kept.shown.hitNumbers, (std::vector<SkillNumberRequest>{{1, 12, 0, 0, 0}}));
    EXPECT_EQ(kept.shown.hitValues, (std::array<std::int32_t, 3>{12, 0, 0}));
    EXPECT_TRUE(effects.monsterSkillsShown[1].shown.hitNumbers.empty());
    effects.DrainSkillFrames(view, nullptr);
    EXPECT_TRUE(effects.monsterSkillsShown.empty());
}

TEST(SkillEffects, TheRealmsSkillFramesReadAsTheyWereWritten)
{
    for (const bool wide : {false, true})
    {
        const std::vector<WorldPacket> frames = realm::SkillWorldScene(kSkillOwnId, 7000, wide);
        ASSERT_EQ(frames.size(), 7u);
        EXPECT_EQ(frames[6].opcode, 0x0510);
        EXPECT_EQ(DecodeSkillResultFrame(frames[0], wide), (SkillResultFrame{0x0511, 1, kSkillOwnId, kSkillOwnId, 1, 1, {25, 0, 0}}));
        EXPECT_EQ(DecodeSkillResultFrame(frames[3], wide), (SkillResultFrame{0x0518, 1, kSkillOwnId, 7000, 1, 1, {25, 0, 0}}));
        EXPECT_EQ(DecodeSkillResultFrame(frames[4], wide), (SkillResultFrame{0x0517, 1, kSkillOwnId, 7001, 29, 1, {25, 0, 0}}));
        const SkillFrame hit = DecodeSkillHitPacket(frames[5], wide);
        EXPECT_EQ(hit, (SkillFrame{0x060B, 0, 7001, kSkillOwnId, 0, 1, 100, {12, 0, 0, 0, 0, 0}}));
    }
}

} // namespace
} // namespace native
