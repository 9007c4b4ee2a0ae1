#pragma once
// The skill frames' readers and what a monster's skill frame shows. The results of a skill
// use (0x0511, 0x0512, 0x0517, 0x0518) carry the caster, target, skill, level and values;
// the monster skill frames 0x060B, 0x060C and 0x060D carry a monster's use, and
// BuildSkillHitPresentation turns one into plain lists of effects, sounds, chat lines and
// numbers that the caller carries out in order. The readers never fail: a short payload reads
// zeros, as the server does not always send every field.

#include "client/data/cooked/table_records.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace native
{

// The common head of the skill results: status, caster, target, skill id, level and three
// values (4 bytes each when wide, else 2).
struct SkillResultFrame
{
    std::uint16_t opcode = 0;
    std::uint8_t result = 0;
    std::uint32_t caster = 0;
    std::uint32_t target = 0;
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::array<std::uint32_t, 3> values{};
    bool operator==(const SkillResultFrame&) const = default;
};

// True for the skill results whose use shows cues: 0x0511, 0x0512, 0x0517 and 0x0518.
bool IsSkillCueFrame(std::uint16_t opcode);
// True for the monster skill frames 0x060B, 0x060C and 0x060D.
bool IsMonsterSkillFrame(std::uint16_t opcode);

SkillResultFrame DecodeSkillResultFrame(const WorldPacket& packet, bool wide);

struct SkillFrame
{
    std::uint16_t opcode = 0;
    std::uint8_t result = 0;
    std::uint32_t source = 0;
    std::uint32_t target = 0;
    std::uint8_t slot = 0;
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::array<std::uint32_t, 6> values{};
    bool operator==(const SkillFrame&) const = default;
};

struct SkillDamageFrame
{
    std::uint32_t source = 0;
    std::uint32_t target = 0;
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::array<std::uint32_t, 3> values{};
    bool operator==(const SkillDamageFrame&) const = default;
};

// Any opcode but the three monster skill frames gives an all-zero record.
SkillFrame DecodeSkillHitPacket(const WorldPacket& packet, bool wide);
// The short form, without an opcode check.
SkillDamageFrame DecodeSkillDamagePacket(const WorldPacket& packet, bool wide);

struct SkillHitFacts
{
    std::uint8_t sourceFound = 0;
    std::uint8_t sourceVisualKnown = 0;
    std::array<std::uint8_t, 3> sourceSlots{};
    std::uint8_t targetIsMonster = 0;
    std::uint8_t targetIsOwn = 0;
    std::uint8_t targetInParty = 0;
    std::uint8_t variant = 0;
};

struct SkillEffectRequest
{
    std::uint8_t onGround = 0;
    std::uint8_t onTarget = 0;
    std::int32_t effect = -1;
    std::int32_t group = 0;
    float start = 0.0f;
    std::uint8_t spread = 0;
    bool operator==(const SkillEffectRequest&) const = default;
};

struct SkillSoundRequest
{
    std::int32_t table = 0;
    std::int32_t entry = 0;
    std::uint8_t onTarget = 0;
    bool operator==(const SkillSoundRequest&) const = default;
};

struct SkillChatRequest
{
    std::int32_t messageId = 0;
    std::int32_t value = 0;
    std::uint8_t hasValue = 0;
    std::int32_t valueIndex = 0;
    bool operator==(const SkillChatRequest&) const = default;
};

struct SkillNumberRequest
{
    std::uint8_t shown = 0;
    std::int32_t value = 0;
    std::uint8_t result = 0;
    std::uint8_t index = 0;
    std::uint8_t slot = 255;
    bool operator==(const SkillNumberRequest&) const = default;
};

struct SkillMissileRequest
{
    std::int32_t kind = 0;
    std::int32_t missileEffect = -1;
    std::int32_t hitEffect = -1;
    std::uint16_t skillId = 0;
    std::uint8_t group = 0;
    std::uint8_t startAtTarget = 0;
    std::uint8_t mode = 0;
    std::uint32_t source = 0;
    std::uint32_t target = 0;
    std::array<std::int32_t, 3> values{};
    std::uint8_t result = 0;
    bool operator==(const SkillMissileRequest&) const = default;
};

struct SkillHitPresentation
{
    bool targetHitReaction = false;
    bool sourceAttackFlag = false;
    bool usedFlag = false;
    std::optional<std::int32_t> sourceMotion;
    std::optional<std::uint8_t> stateChange;
    std::uint8_t stateFlagC = 0;
    std::uint8_t stateFlagD = 0;
    std::int32_t firstValue = 0;
    std::vector<SkillEffectRequest> effects;
    std::vector<SkillSoundRequest> sounds;
    std::vector<SkillChatRequest> messages;
    std::vector<SkillNumberRequest> hitNumbers;
    std::array<std::int32_t, 3> hitValues{};
    bool hitValuesSet = false;
    std::uint8_t pendingHit = 0; // 1 a thrown attack, 2 a missile
    std::array<std::int32_t, 3> pendingValues{};
    std::uint8_t pendingResult = 0;
    std::optional<std::int32_t> pendingFourth;
    bool specialMissile = false;
    std::optional<SkillMissileRequest> missile;
};

// `skill` is the level record of the frame's skill, null when there is none.
SkillHitPresentation BuildSkillHitPresentation(const SkillFrame& frame, const SkillLevel* skill,
                                               const SkillHitFacts& facts);

} // namespace native
