#pragma once
// The skill frames' cues in the running world. Every frame the world takes the whole skill
// queue the receive worker filled: the results of a skill use (0x0511, 0x0512, 0x0517,
// 0x0518) get their cue plan (skill_cues.h) and the monster skill frames (0x060B..0x060D)
// their presentation (skill_frames.h). The sounds play at their owners; the effect cues are
// counted and kept for the frame, as no effect drawing takes them yet. The results also wear
// the equipment through the combat feedback.

#include "client/audio/effect_sounds.h"
#include "client/world/entity_queries.h"
#include "client/world/skill_cues.h"
#include "client/world/skill_frames.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace native
{

class AudioEngine;
class HitFeedback;
struct SkillTables;

// One effect cue as it starts: the effect, its group and the entity that carries it. A
// missile (type 4) also names its two ends and what it brings at the target.
struct StartedSkillEffect
{
    std::uint16_t opcode = 0;
    std::int32_t effect = -1;
    std::int32_t group = 0;
    std::uint8_t type = 0;
    std::uint32_t owner = 0;
    float start = 0.0f;
    float param = 0.0f;
    double height = 0.0;
    std::uint8_t speedClass = 5;
    // The ends: the caster's and the target's owner ids (a monster with bit 31).
    std::uint32_t caster = 0;
    std::uint32_t target = 0;
    std::int32_t missileKind = 2;
    std::int32_t missileEffect = -1;
    std::uint8_t missileMode = 0; // the launch's target flag: 0 a monster, 1 or 2 a character
    bool startAtTarget = false;
    std::uint16_t skillId = 0;
    std::array<std::int32_t, 3> values{};
    std::uint8_t result = 0;
    bool operator==(const StartedSkillEffect&) const = default;
};

// The missile a skill's values frame (0x0513 on a character, 0x0519 on a monster) sends from
// its caster to its target, as a missile cue: skill 193's bolt always; nothing for a monster's
// skill (level 100) or a skill without its record; the chained form's missile, with its area
// radius; and a skill that flies a missile of its own. `targetOwner` carries bit 31 for a
// monster.
std::optional<StartedSkillEffect> SkillResultMissile(std::uint16_t opcode, std::uint8_t result,
                                                     std::uint32_t caster, std::uint32_t targetOwner,
                                                     std::uint16_t skillId, std::uint8_t level,
                                                     const std::array<std::int32_t, 3>& values,
                                                     const SkillLevel* skill);

// The hand effect a skill's cue starts on its caster as the cast begins.
struct StartedHandEffect
{
    std::uint32_t owner = 0;
    std::int32_t effect = -1;
    std::int32_t group = 1;
    bool operator==(const StartedHandEffect&) const = default;
};

// What the world keeps of a character's hand effects: an entry is made fresh (active) when a
// skill cue asks for it or a cast or attribute cue starts, and stays active while the
// character's hand effects run.
struct HandEffectState
{
    std::array<std::uint32_t, 2> counters{};
    bool active = true;
    bool operator==(const HandEffectState&) const = default;
};

class SkillEffects
{
  public:
    // Takes the whole skill queue (under the state's mutex, which the caller does not hold) and
    // plays every frame; the sounds start after the mutex is released.
    void DrainSkillFrames(WorldView& view, HitFeedback* feedback);
    // The cues of one result whose caster and target were resolved. True when a missile cue
    // launched.
    bool PlaySkillEffects(const SkillResultFrame& frame, const SkillLevel& skill, const SkillUseFacts& facts,
                          std::uint32_t targetOwner, const Vec3& cameraPosition, const Vec3& casterPosition,
                          const Vec3& targetPosition);

    // The skill records; without them no result has a plan.
    const SkillTables* skills = nullptr;
    // The weapon kind (0-15) a caster shows, asked under the state's mutex; none: 0.
    std::function<std::uint8_t(std::uint32_t)> weaponKindOf;
    AudioEngine* audio = nullptr;
    WorldEffectSounds sounds;

    // PlaySkillEffectCue, as a character starts casting (0x0510, 0x0516): the skill's ready
    // cue sounds at the caster (slots 73, 75 or 77) and its cast effect is asked for in the
    // caster's hands. True when the caster is in the world.
    bool PlaySkillEffectCue(std::uint32_t owner, const SkillLevel& skill, const Vec3& cameraPosition,
                            const Vec3& ownerPosition);

    // PlayAttributeEffectCue, as an item's cast starts on a character (0x0217, 0x0221): the
    // attribute sound "ef_in_atrbu01.wav" (slot 101) at the character and effect 37 in its
    // hands.
    void PlayAttributeEffectCue(std::uint32_t owner, const Vec3& cameraPosition, const Vec3& ownerPosition);
    std::uint64_t attributeCuesPlayed = 0;

    // HandEffectStates, by owner id.
    std::map<std::uint32_t, HandEffectState> handEffectStates;
    void resetHandEffectState(std::uint32_t owner) { handEffectStates[owner] = HandEffectState{}; }
    // The own character's id, as the last drain of the skill queue found it.
    std::uint32_t ownCharacterId = 0;

    // Every frame taken this time, in arrival order: the own skill state reads them after the
    // cues (the queue is drained here once, for both).
    std::vector<WorldPacket> takenFrames;
    // This frame's started effect cues; the drawing side takes them.
    std::vector<StartedSkillEffect> startedEffects;
    // The monster skill frames presented this time, with their presentations: the world writes
    // their chat lines and shows their numbers after the effects and sounds.
    struct MonsterSkillShown
    {
        SkillFrame frame;
        SkillHitPresentation shown;
        const SkillLevel* skill = nullptr;
    };
    std::vector<MonsterSkillShown> monsterSkillsShown;
    std::vector<StartedHandEffect> startedHandEffects;
    std::uint64_t castCuesPlayed = 0;
    std::uint64_t framesTaken = 0;
    std::uint64_t framesUnread = 0; // taken, of an opcode nothing here reads
    std::uint64_t resultsPlayed = 0;
    std::uint64_t monsterFramesPresented = 0;
    std::uint64_t effectCuesStarted = 0;
    // Sound cues with a slot, handed to the engine (which plays nothing while it has no
    // device), and those that started a voice.
    std::uint64_t soundCuesRequested = 0;
    std::uint64_t soundCuesPlayed = 0;
    std::uint64_t missilesLaunched = 0;

  private:
    // The room the drain takes the state's skill queue into, kept from frame to frame.
    std::deque<WorldPacket> takenQueue_;
};

} // namespace native
