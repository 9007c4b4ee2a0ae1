#pragma once
// The own character's skills as the server tells them: the learned skills with their
// cooldowns (0x0108 at entry, the learn reply 0x0209, the results 0x0511/0x0517/0x0512/0x0518),
// the own cast (0x0510/0x0516), the effects on the character (0x050D/0x050E) and the
// bonuses passive effects add. The world frame hands it, once a frame, the skill frames it took
// from the world state's skill queue and the learn replies; nothing here locks or sends.
// Times are 32-bit milliseconds of the steady clock and compare by difference, so the clock
// may wrap.

#include "client/data/cooked/table_records.h"
#include "client/features/skills_party/learned_skills.h"
#include "client/features/skills_party/quick_slot_table.h"
#include "client/features/skills_party/skill_effect_model.h"
#include "client/features/skills_party/skill_use.h"
#include "client/net/frames.h"
#include "client/net/skill_packets.h"

#include <array>
#include <functional>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

struct SkillTables;

// The world state's gate on throttled skill requests: passes when open or when more than
// 1000 ms passed since it closed (then opens); 0x0527 reopens it.
struct SkillRequestGate
{
    bool open = true;
    std::uint32_t closedAt = 0;
    bool tryOpen(std::uint32_t nowMs);
    void close(std::uint32_t nowMs);
    void reopen();
};

// A numbered chat line the frame posts: message, chat kind and the placeholders' texts.
struct SkillChatLine
{
    std::uint32_t messageId = 0;
    std::uint8_t kind = 22;
    std::vector<std::pair<std::string, std::string>> substitutions;
    // Not 0: "<hp>" is the text of this message (the name of a value).
    std::uint32_t valueNameMessage = 0;
    bool operator==(const SkillChatLine&) const = default;
};

// The failure message of an own result's status (5-11), 0 for none; status 6 needs the gauges.
inline constexpr std::uint32_t kSkillGaugeShortMessage = 214;
inline constexpr std::uint32_t kGaugeNameMessageBase = 416;
std::uint32_t SkillFailureMessage(std::uint8_t status, bool gauge2Short, bool gauge1Short);


// An effect the own character placed on another character or a monster, shown on the target
// bar while it lasts. The key holds the target id, with bit 32 set for a character.
struct TrackedTargetEffect
{
    std::uint64_t targetKey = 0;
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::uint16_t icon = 0;
    std::uint32_t start = 0;
    std::uint32_t duration = 0; // ms; 1000 for a record without a duration
    std::uint32_t lastTick = 0;
    std::uint32_t period = 0; // the measured interval between ticks, 0 not measured
    bool tickSeen = false;
    bool operator==(const TrackedTargetEffect&) const = default;
};

// The cast bar's glint moves 486 pixels a second over the fill and starts again 128 pixels before
// it (its own width) once it reaches the fill's full 162.
inline constexpr float kCastSweepStart = -128.0f;
float AdvanceCastSweep(float sweep, float seconds);

class SkillState
{
  public:
    const SkillTables* tables = nullptr;
    LearnedSkills learned;
    std::int64_t lastCooldownTickNs = 0;
    struct
    {
        std::uint16_t skillId = 0;
        std::uint8_t level = 0;
        bool pending = false;
    } pendingLearn;
    bool casting = false;
    std::uint32_t castDuration = 0;
    std::uint32_t castStart = 0;
    std::uint16_t castSkill = 0;
    bool castTargetPending = false;
    // The glint sweeping the cast bar while a cast runs, and the clock of its last step.
    float castSweep = kCastSweepStart;
    std::optional<std::uint32_t> castSweepClock;
    // The revolver's skill last fired and waiting for its answer; each answer (status 0..4)
    // turns the revolver one cell on, which the frame carries out.
    std::uint16_t pendingRevolverSkill = 0;
    std::uint32_t revolverAdvances = 0;
    std::uint16_t rangeBonus = 0;
    std::uint16_t cooldownReduction = 0;
    ActiveEffects activeEffects;
    std::map<std::uint32_t, std::uint32_t> newEffectMarks;
    std::uint8_t lastFailureStatus = 0;
    std::uint32_t lastFailureTime = 0;
    bool lastFailureSet = false;
    struct
    {
        bool valid = false;
        std::uint32_t target = 0;
    } followUpTarget;
    WholeSecondClock seconds;
    MovementLock movementLock;
    SkillNotice notice;
    std::vector<TrackedTargetEffect> trackedTargetEffects;
    // The strongest buff class of the effects on the character (1, 2 or 4).
    std::uint8_t buffClass = 1;

    // What the frame carries out after applying its packets.
    std::vector<SkillChatLine> chatLines;
    std::uint32_t failureSounds = 0; // UI sound 6 plays this many times
    std::uint64_t packetsApplied = 0;
    std::uint64_t packetsSkipped = 0;
    // Casts broken off by a movement echo while a holding skill had the character. The
    // frame tells whether the item's cast runs before the packets; a hold that breaks it
    // leaves `itemCastBroken` for the frame to cancel it.
    std::uint64_t castsBrokenByHold = 0;
    bool itemCastActive = false;
    bool itemCastBroken = false;

    // World entry: the learned skills from 0x0108 (one per distinct slot with a record) and
    // the bonuses of the passives among them; the cast, the effects and the clock start over;
    // the leading login debuffs (0x010A) whose skill is known become effects and add their
    // bonuses. Returns the number of debuffs applied.
    std::size_t enterWorld(const std::vector<LearnedSkillRecord>& records,
                           const std::vector<LoginDebuffRecord>& debuffs = {}, std::uint32_t nowMs = 0);
    // The cooldown clock: counts every learned skill down by the whole milliseconds since the
    // last call, carrying the remainder.
    void advanceCooldowns(std::int64_t nowNs);
    // One learn reply (0x0209). Returns the skill points to take away (0 unless learned).
    std::uint32_t applyLearnReply(const WorldPacket& packet);
    // One skill frame; `ownId` the own character, `wide` the values' width. Throws on a frame
    // whose reader refuses it (the frame's caller skips it).
    void handlePacket(const WorldPacket& packet, std::uint32_t ownId, bool wide, std::uint32_t nowMs);
    // Applies every frame, each one alone: a frame that throws is skipped.
    void processPackets(const std::vector<WorldPacket>& frames, std::uint32_t ownId, bool wide,
                        std::uint32_t nowMs);
    // Follows the effects the own character placed on others: an own result (status 0 or 1) on
    // another target starts or renews one, a periodic tick measures its period. Every frame
    // passes here before it is applied.
    void trackTargetEffect(const WorldPacket& packet, std::uint32_t ownId, std::uint32_t nowMs);
    // Drops the effects whose nominal end passed, or whose ticks stopped before it.
    void pruneTrackedTargetEffects(std::uint32_t nowMs);
    // Ends the effects a reset of the character's states, a kill or a duel's end takes: their
    // bonuses go with them and the strongest buff class is worked out again. Returns their
    // records in their order, for the cues they leave behind.
    std::vector<const SkillLevel*> endEffects(EffectPurge purge);
    // Ends a cast whose time ran out, drops old new-effect marks, counts the effects down,
    // follows the movement lock of the effects and lets an old skill notice go.
    void updateTimers(std::uint32_t nowMs, std::uint32_t currentTarget = 0);
    // The caster's position for a kind-76 push, asked when a result hits the own character.
    std::function<std::optional<std::array<float, 2>>(std::uint32_t)> casterPosition;
    std::array<float, 2> ownPosition{};
    // The own gauges a failed use is measured against: the second (MP) and the first (SP).
    std::uint32_t ownGauge2 = 0, ownGauge1 = 0;
    std::uint32_t noticeTarget = 0; // the target when the last frame ended

    const LearnedSkill* findLearned(std::uint16_t skillId) const;
    const LearnedSkill* learnedInSlot(std::uint8_t slot) const;
    // The status of the last own failure while it is younger than 4000 ms (the target bar
    // shows its hint), else none.
    std::optional<std::uint8_t> recentFailure(std::uint32_t nowMs) const;
    // The cast bar's fill, 0..1; none while not casting.
    std::optional<float> castProgress(std::uint32_t nowMs) const;

  private:
    const SkillLevel* definition(std::uint16_t skillId, std::uint8_t level) const;
    void handleResult(const WorldPacket& packet, std::uint32_t ownId, bool wide, std::uint32_t nowMs);
};

// What using a skill (a quick-slot cell, the revolver or the skill window) comes to.
enum class SkillUseResult : std::uint8_t
{
    Nothing = 0,
    Message = 1,          // refused with a system message (and UI sound 6 when flagged)
    CharacterRequest = 2, // 0x0511 on a character, or on the own one without a target
    PlacedRequest = 3,    // 0x0517 on a monster, or a ground skill waiting for its point
    Approach = 4,         // walk into the skill's reach first, then use it
    Dismount = 5,         // 0x0556: the dismount skill used while riding
};

// What the decision is told about the moment of the use.
struct SkillUseInput
{
    std::uint8_t source = 1; // 0 the skill window, 1 a quick slot or the revolver
    bool castPending = false;
    bool riding = false;
    // The character is not idle (it sits) or it is held.
    bool blocked = false;
    std::uint8_t targetKind = 0; // 0 none, 1 a monster, 2 a character, 3 another kind
    std::uint32_t targetId = 0;
    // The monster target stands beyond the skill's reach.
    bool targetBeyondReach = false;
    // The zone of the map the character (or its character target) stands in.
    SkillZone zone;
};

struct SkillUseDecision
{
    SkillUseResult result = SkillUseResult::Nothing;
    std::uint16_t skillId = 0;
    std::uint8_t slot = 255;
    std::uint32_t targetId = 0;
    std::uint32_t message = 0;
    bool sound = false;
    // A skill laid on a point of the ground: armed by the use, sent when the ground is chosen.
    bool ground = false;
    std::optional<WorldPacket> request; // for CharacterRequest, PlacedRequest (not ground) and Dismount
};

inline constexpr std::uint16_t kDismountSkillId = 192;
inline constexpr std::uint16_t kItemSkillId = 193;
inline constexpr std::uint32_t kSkillCoolingMessage = 215;
inline constexpr std::uint32_t kSkillRefusedMessage = 216;

// The area skills whose effect is laid on a point of the ground rather than on a target: the
// player chooses the point with a click after using the skill.
bool IsGroundPlacedSkill(const SkillLevel& definition);

// A skill use: nothing for a skill not learned or without its record, while a quick slot meets
// a pending ground cast, or while the character is blocked; the dismount skill while riding
// asks 0x0556; a skill still cooling down is told (215 with its sound) only to the skill
// window; a zone that refuses the skill's target kind tells 216; a ground skill is armed; on a
// monster the request is 0x0517, or for a striking skill beyond its reach an approach first; on
// a character (or the own one without a target) 0x0511.
SkillUseDecision DecideSkillUse(const SkillState& state, std::uint16_t skillId, const SkillUseInput& input,
                                std::uint32_t ownId);

// Held, asleep or pushed: while any control effect is on, the character's movement is taken
// over and no quick-slot cell is used.
inline bool ControlEffectActive(const MovementLock& lock)
{
    return lock.held != 0 || lock.kind75 != 0 || lock.kind76 != 0;
}

// The player's actions are locked while the own skill cast or the character-state item's cast
// runs.
inline bool IsPlayerActionLocked(const SkillState& state, bool itemCastActive)
{
    return state.casting || itemCastActive;
}

} // namespace native
