#pragma once
// What a skill's use shows and sounds: the per-skill effect tables (hit, cast, missile and
// buff effects, each in two variants), the cue plans of the skill results 0x0511/0x0517
// (BuildSkillCues) and the draining results 0x0512/0x0518 (BuildDirectSkillCues), the ready
// cue of a skill and the hand bones that carry hand effects. Pure computation: the caller
// gathers the facts, carries the cues out and keeps nothing here between calls.

#include "client/data/cooked/table_records.h"
#include "client/foundation/matrix_math.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

// The facts of one skill use, gathered by the caller.
struct SkillUseFacts
{
    std::uint8_t resultKind = 0;       // above 4 nothing (BuildSkillCues); 4 the release
    std::uint8_t level = 0;            // 100 (the NPC skill table) gives no cues
    std::uint8_t buffPhase = 0;        // 1 the buff starts; 3, 5..9 it ends
    std::uint8_t targetIsMonster = 0;  // the frames 0x0517 and 0x0518
    std::uint8_t casterIsOwn = 0;
    std::uint8_t targetIsOwn = 0;
    std::uint8_t casterInParty = 0;
    std::uint8_t casterWeaponKind = 0; // 11, 13 and 14 are ranged
    std::uint8_t casterSpeedClass = 5;
    std::uint8_t variant = 0;          // table variant 0 or 1
};

// One effect cue. Type 0 an effect on the owner, 1 an effect at the caster's place facing the
// target, 2 an area effect around the target, 3 the effect removed from the owner, 4 a
// missile, 5 a ground effect at the target.
struct SkillCue
{
    std::uint8_t type = 0;
    std::uint8_t onTarget = 0;
    std::int32_t effect = -1;
    std::int32_t group = 0;
    float start = 0.0f;
    std::uint8_t speedClass = 5;
    float param = 0.0f;
    double height = 0.0;
    std::int32_t missileKind = 2;
    std::int32_t missileEffect = -1;
    bool operator==(const SkillCue&) const = default;
};

struct SkillSoundCue
{
    std::int32_t cueId = 0; // an effect cue sound 33..48, 0 with a file name
    std::optional<std::string> fileName;
    bool onTarget = false;
    bool operator==(const SkillSoundCue&) const = default;
};

struct SkillCueList
{
    std::vector<SkillCue> cues;
    std::vector<SkillSoundCue> sounds;
    bool resetHandEffectState = false;
};

struct SkillReadyCueRecord
{
    std::int32_t cueId = 0;
    std::int32_t effect = -1;
    std::int32_t group = 1;
    bool operator==(const SkillReadyCueRecord&) const = default;
};

// The tables hold the rows the game's content gives; a skill without an entry gets the no-entry
// value: -1, and 37 for the cast effect (which variant 1 answers for every skill).
std::int32_t SkillEffectId(std::uint16_t skillId, std::uint8_t variant);
std::int32_t SkillCastEffectId(std::uint16_t skillId, std::uint8_t variant);
std::int32_t SkillMissileEffectId(std::uint16_t skillId, std::uint8_t variant);
std::int32_t SkillBuffEffectId(std::uint16_t skillId, std::uint8_t variant);

SkillCueList BuildSkillCues(const SkillLevel& skill, const SkillUseFacts& facts);
SkillCueList BuildDirectSkillCues(const SkillLevel& skill, const SkillUseFacts& facts);
void AppendDefaultSkillCues(SkillCueList& list, const SkillLevel& skill, const SkillUseFacts& facts);
void AppendMagicSkillCues(SkillCueList& list, const SkillLevel& skill, const SkillUseFacts& facts);
void AppendWeaponSkillCues(SkillCueList& list, const SkillLevel& skill, const SkillUseFacts& facts);
void AppendMissileCue(SkillCueList& list, std::int32_t kind, std::int32_t missileEffect, std::int32_t effect,
                      std::int32_t group, float param);

SkillReadyCueRecord SkillReadyCue(const SkillLevel& skill, std::uint8_t variant);

// The two bones that carry a character model's hand effects; none for a model kind above 3.
std::optional<std::pair<std::uint8_t, std::uint8_t>> HandBonePair(std::uint8_t modelKind, std::uint8_t variant,
                                                                  std::uint8_t alternate);
// The first bone's world matrix, and the second's turned half about z (the left hand's
// effect faces the other way).
std::pair<Matrix4, Matrix4> MakeHandTransforms(const Matrix4& firstBone, const Matrix4& secondBone,
                                               const Matrix4& world);

} // namespace native
