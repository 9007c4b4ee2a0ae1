#pragma once
// Motion (animation-state) rules of every actor the world screen shows: the change being
// blended in, the nine fixed motions of monsters and NPCs, the idle fidgets and the distance
// of one movement step. Nothing here draws or holds assets: the drawing and placement passes
// call these once per frame and draw with the result.
//
// Frame time `dt` is in seconds; clip time and blend progress are in animation frames at 30 per
// second. A `dt` that is negative or not finite throws "Invalid original motion step" and
// changes nothing, except in the action table's completion (and AdvanceMotionClip over it),
// which counts such a step as no time.

#include "client/data/cooked/character_asset_records.h"
#include "client/world/key_ordered_table.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace native
{

inline constexpr double kMotionFramesPerSecond = 30.0;
inline constexpr float kMotionBlendFrames = 5.0f;

// The fixed motions of monsters and NPCs.
enum : std::int32_t
{
    kMonsterMotionMove = 0,
    kMonsterMotionRun = 1,
    kMonsterMotionActionA = 2,
    kMonsterMotionActionB = 3,
    kMonsterMotionActionC = 4,
    kMonsterMotionDeath = 5,
    kMonsterMotionIdle = 6,
    kMonsterMotionIdleVariant = 7,
    kMonsterMotionFidget = 8,
};

enum : std::int32_t
{
    kMotionModeIdle = 0,
    kMotionModeMoving = 1,
    kMotionModeOneOff = 2,
    kMotionModeDead = 4,
};

struct MotionTransition
{
    std::int32_t target = 0;
    bool pending = false;
    float ticks = 0.0f;

    bool operator==(const MotionTransition&) const = default;
};

struct MotionState
{
    std::int32_t motion = kMonsterMotionIdle;
    float clipTime = 0.0f;
    MotionTransition transition;
    std::int32_t mode = kMotionModeIdle;
    float holdTime = 0.0f;
    std::uint32_t fidgetReference = 0;
    std::int32_t previousMode = kMotionModeIdle;
    bool idleVariant = false;

    bool requestChange(std::int32_t motion);
    void playOnce(std::int32_t motion);
    void die();
    void startIdleVariant();
};

struct FidgetTimer
{
    std::uint32_t reference = 0;
    bool wasIdle = false;
};

using MotionRandom = std::function<int()>;
// The world tick's random draw, 0 to 32767, of a linear congruential generator whose state the
// caller keeps (seed it once, and a run replays): the facings, fidgets and shakes of the world.
int NextWorldTickRandom(std::uint32_t& state);
// Frames of a model's clip for a motion; none when the model lacks it.
using ClipLengthLookup = std::function<std::optional<std::uint32_t>(std::int32_t)>;
using ClipPresence = std::function<bool(std::int32_t)>;

// Character motion: the caller keeps the motion id and clip time beside the transition.
bool SetPendingMotion(std::int32_t current, MotionTransition& transition, std::int32_t motion);
void StartMotionTimer(MotionTransition& transition, std::int32_t motion);
bool BeginMotionBlend(std::int32_t current, float& clipTime, MotionTransition& transition,
                      std::int32_t motion);
void StoreMotionPair(std::int32_t& motion, float& clipTime, MotionTransition& transition,
                     std::int32_t newMotion, float newClipTime);
void ResetToIdleMotion(std::int32_t& motion, float& clipTime, MotionTransition& transition);
// True while a change was pending (also on the step that completes it).
bool StepMotionTransition(std::int32_t& motion, float& clipTime, MotionTransition& transition, float dt);
float MotionBlendWeight(const MotionTransition& transition);

// A fidget motion (16 or 17) once the character has stood idle for more than ten seconds.
// `busy` (mounted) keeps the timer near the present instead.
std::optional<std::uint32_t> UpdateCharacterFidget(FidgetTimer& timer, bool idle, std::uint32_t nowMs,
                                                   const MotionRandom& random, bool busy);
bool InCombatStanceWindow(std::optional<std::uint32_t> sinceLastAttackMs);

// The rows of a character's action table as the motion steps and the renderer use them: the
// action's clip (its lastFrame is the action's length in frames) and how the action ends, both
// from the character's action entries and clips.
inline constexpr std::int32_t kActionHoldsLastFrame = 0;
inline constexpr std::int32_t kActionLoops = 1;
inline constexpr std::int32_t kActionContinues = 2; // with nextAction
struct CharacterActionRow
{
    std::shared_ptr<const CharacterAnimation> clip;
    std::int32_t completion = kActionHoldsLastFrame;
    std::int32_t nextAction = 0;
    // The entry's two scalars; for an attack, the frames its swing passes after and up to.
    float scalar0 = 0.0f;
    float scalar1 = 0.0f;

    std::uint32_t lastFrame() const { return clip ? clip->lastFrame : 0; }
};
struct CharacterActionTable
{
    // By action, in action order; built once with the model and looked up by every frame's
    // motion steps, so its rows lie side by side.
    KeyOrderedTable<std::int32_t, CharacterActionRow> rows;

    // The row of an action entry and its loaded clip.
    void add(std::int32_t action, const CharacterActionEntry& entry,
             std::shared_ptr<const CharacterAnimation> clip);

    // Advances the action clock by min(elapsed, 1 s) x 30 frames (an elapsed time that is
    // negative or not finite counts as 0; a clock that is negative or not finite starts again
    // from 0, and one past the clip is first cut to its last frame) and applies the action's
    // ending once the clock passes the clip's lastFrame: a held action stays on it and reports
    // true each call, a looping one starts again from frame 0 and reports false, a continuing
    // one becomes its next action at frame 0 and reports true. An action without a row reports
    // false and changes nothing. Throws "Missing or unsupported character action completion"
    // for an unknown ending or a next action without a row; the clock has then advanced and
    // the action is unchanged.
    bool completion(std::int32_t& action, float& clock, float elapsed) const;
};

// The action a character plays when it takes damage, by the attachment category (1 to 15) of
// its equipped weapon. Throws "Damage animation requires a supported equipped weapon".
std::uint32_t DamageActionForWeapon(std::uint8_t weaponKind);

// Steps a character's clip by the action table's rules, except that an action that continues
// with another stays on its last frame and blends into the next one. True when the action
// completed (held or continued); a loop restarting is no completion.
bool AdvanceMotionClip(const CharacterActionTable& table, std::int32_t& motion, float& clipTime,
                       MotionTransition& transition, float dt);
// Finishes a pending blend first, else steps the clip as AdvanceMotionClip.
bool AdvanceMotionBlend(const CharacterActionTable& table, std::int32_t& motion, float& clipTime,
                        MotionTransition& transition, float dt);

// What a character shows when nothing else plays. The weapon's run and stance motions and the
// locomotion kind of a non-straight or walking move come from the character's tables.
struct CharacterMotionInputs
{
    bool moving = false;
    bool walking = false;
    bool straightAhead = true;
    std::uint32_t locomotionKind = 0;
    std::uint32_t weaponRunMotion = 2;
    std::uint32_t weaponStanceMotion = 0;
    std::optional<std::uint32_t> sinceLastAttackMs;
    bool mounted = false;
    bool nearbyPlayer = false;
};
std::uint32_t CharacterBaseMotion(const CharacterMotionInputs& in);

// What another player shows when nothing else plays, by its state and the item in its main
// hand: CharacterBaseMotion of a nearby player by the way it moves (straight ahead running: the
// run motion; walking, backward or aside: the locomotion kind), with the run motion and combat
// stance of the weapon's attachment category (run 2 and stance 0 without a weapon of kinds 1 to
// 15).
struct NearbyPlayerBaseInputs
{
    bool moving = false;
    bool walking = false;
    std::uint8_t mainHandType = 0;
    std::optional<std::uint32_t> sinceLastAttackMs;
    bool mounted = false;
    std::uint8_t way = 0; // a WorldStep kind: 0 ahead, 1 backward, 2 aside left, 3 right
};
std::uint32_t NearbyPlayerBaseMotion(const NearbyPlayerBaseInputs& in);

// Monster and NPC motion.
MotionState InitFidgetState(std::uint32_t nowMs, int randomValue);
void QueueMotionChange(MotionState& state, bool moving, std::int32_t movingMotion);

struct MonsterMotionStep
{
    float clipTimeBefore = 0.0f;
    float sink = 0.0f; // how far a corpse sinks this frame
};
MonsterMotionStep StepMonsterMotion(MotionState& state, const ClipLengthLookup& clipLength, float rate,
                                    float dt, std::uint32_t nowMs, const MotionRandom& random);

enum class MonsterMotionKind : std::uint8_t
{
    None = 0,
    Die = 1,
    IdleVariant = 2,
    PlayOnce = 3,
};
std::pair<MonsterMotionKind, std::int32_t> MapMonsterMotionRequest(std::int32_t requested,
                                                                   const ClipPresence& hasClip);
// Maps a requested action (an attack, a hit reaction, a death) and applies it to the state the
// way the placement pass does; true when the state changed its course.
bool ApplyMonsterMotionRequest(MotionState& state, std::int32_t requested, const ClipPresence& hasClip);

// Distance of one movement step for a speed kind.
float OriginalMotionStep(bool backward, bool walking, std::uint8_t speedKind, float dt);
float ClampToHalfWidth(float a, float b);

} // namespace native
