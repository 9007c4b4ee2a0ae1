/*
 * Picks and advances the animation motions of characters and monsters. A change of motion is first
 * recorded as a pending transition; the old motion stays current while per-frame steps count blend
 * ticks, and only when the count passes the blend length does the target become current at clip
 * time 0. Monsters queue or request changes on a MotionState and StepMonsterMotion moves it on,
 * while characters go through AdvanceMotionBlend, which plays clips by the rows of an action
 * table. The state belongs to the caller and is passed in on each call, as are the clock and the
 * random draws.
 */
#include "client/world/actor_motion.h"

#include "client/world/character_attachments.h"
#include "client/world/movement_steps.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// Rejects NaN, infinite and negative steps, since one bad value added to a tick count or clip time
// would stay there. A step of zero passes.
void CheckStep(float dt)
{
    if (!std::isfinite(dt) || dt < 0.0f)
    {
        throw std::runtime_error("Invalid original motion step");
    }
}

// Overwrites whatever change is pending and restarts its blend from zero ticks. Callers that must
// not interrupt a running blend test pending themselves before coming here.
void StartChange(MotionTransition& transition, std::int32_t motion)
{
    transition.target = motion;
    transition.ticks = 0.0f;
    transition.pending = true;
}

// How a monster clip ends once its time passes the clip's length.
enum class ClipEnding
{
    Loop,
    ReturnToIdle,
    Hold,
};

ClipEnding EndingOf(std::int32_t motion)
{
    switch (motion)
    {
    case kMonsterMotionActionA:
    case kMonsterMotionActionB:
    case kMonsterMotionActionC:
    case kMonsterMotionIdleVariant:
    case kMonsterMotionFidget:
        return ClipEnding::ReturnToIdle;
    case kMonsterMotionDeath:
        return ClipEnding::Hold;
    default:
        return ClipEnding::Loop;
    }
}

// A fidget reference that lies 0, 1 or 2 seconds behind now (ahead for a negative draw).
std::uint32_t FidgetReferenceFrom(std::uint32_t nowMs, int value)
{
    const std::int64_t back = static_cast<std::int64_t>(value % 3) * 1000;
    // The 64-bit difference may be negative shortly after the clock starts, and the cast wraps it.
    // With now 500 and a draw of 2 the reference wraps below zero, yet now minus reference in
    // unsigned arithmetic still gives 2000.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(nowMs) - back);
}

} // namespace

// Linear congruential generator whose state wraps at 32 bits; the result is 15 bits, 0 to 32767.
// The caller keeps the state, so equal seeds give equal sequences: state 1 becomes 2745024 and
// yields 41.
int NextWorldTickRandom(std::uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

// Never restarts or redirects a blend that is under way: the caller gets false and has to ask
// again later.
bool MotionState::requestChange(std::int32_t newMotion)
{
    if (newMotion > kMonsterMotionFidget || newMotion == motion || transition.pending)
    {
        return false;
    }
    StartChange(transition, newMotion);
    return true;
}

// Unlike requestChange this replaces a pending change, even one to the same motion. The one-off
// mode then keeps QueueMotionChange from overriding the motion.
void MotionState::playOnce(std::int32_t newMotion)
{
    StartChange(transition, newMotion);
    mode = kMotionModeOneOff;
}

// Cuts to the death clip without a blend. The pending change must be dropped, or the next step
// would carry on with it and replace the death motion by its target.
void MotionState::die()
{
    motion = kMonsterMotionDeath;
    clipTime = 0.0f;
    transition.pending = false;
    mode = kMotionModeDead;
}

void MotionState::startIdleVariant()
{
    motion = kMonsterMotionIdleVariant;
    clipTime = 0.0f;
    transition.pending = false;
    mode = kMotionModeIdle;
    // Both modes are set to idle because StepMonsterMotion clears the idleVariant flag as soon as
    // either of them is something else.
    previousMode = kMotionModeIdle;
    idleVariant = true;
}

bool SetPendingMotion(std::int32_t current, MotionTransition& transition, std::int32_t motion)
{
    if (motion == current || transition.pending)
    {
        return false;
    }
    StartChange(transition, motion);
    return true;
}

// Starts the blend unconditionally, even over a pending change or towards the motion already
// playing; SetPendingMotion is the guarded form.
void StartMotionTimer(MotionTransition& transition, std::int32_t motion)
{
    StartChange(transition, motion);
}

// The clip time is rewound and any pending change dropped even when the result is false, so asking
// for the current motion restarts its clip.
bool BeginMotionBlend(std::int32_t current, float& clipTime, MotionTransition& transition,
                      std::int32_t motion)
{
    clipTime = 0.0f;
    transition.pending = false;
    if (motion == current)
    {
        return false;
    }
    StartChange(transition, motion);
    return true;
}

// Sets motion and clip time at once, with no blend; clearing the pending change keeps an older
// target from replacing the stored pair later.
void StoreMotionPair(std::int32_t& motion, float& clipTime, MotionTransition& transition,
                     std::int32_t newMotion, float newClipTime)
{
    motion = newMotion;
    clipTime = newClipTime;
    transition.pending = false;
}

void ResetToIdleMotion(std::int32_t& motion, float& clipTime, MotionTransition& transition)
{
    motion = 0;
    clipTime = 0.0f;
    transition = MotionTransition{};
    // Motion 0 is thus current only until the blend to 19 completes.
    StartChange(transition, 19);
}

// Returns true while a blend runs and also on the step that completes it, so a caller that
// advances the clip only on false leaves the new clip at 0 for that step. Ticks exactly equal to
// the blend length do not complete it yet.
bool StepMotionTransition(std::int32_t& motion, float& clipTime, MotionTransition& transition, float dt)
{
    CheckStep(dt);
    if (!transition.pending)
    {
        return false;
    }
    transition.ticks =
        static_cast<float>(static_cast<double>(transition.ticks) + dt * kMotionFramesPerSecond);
    if (transition.ticks > kMotionBlendFrames)
    {
        motion = transition.target;
        transition.pending = false;
        clipTime = 0.0f;
    }
    return true;
}

// Weight of the target motion, 0 when nothing is pending. After a step it does not exceed 1,
// because a larger tick count would have completed the change.
float MotionBlendWeight(const MotionTransition& transition)
{
    return transition.pending ? transition.ticks / kMotionBlendFrames : 0.0f;
}

// Returns motion 16 or 17 once the character has been idle for more than 10 seconds, otherwise
// nothing. With the reference at 1000, an update at 11000 gives none and one at 11001 gives a
// fidget. The unsigned differences stay right when the millisecond clock wraps.
std::optional<std::uint32_t> UpdateCharacterFidget(FidgetTimer& timer, bool idle, std::uint32_t nowMs,
                                                   const MotionRandom& random, bool busy)
{
    if (!random)
    {
        throw std::runtime_error("Invalid character fidget random source");
    }
    std::optional<std::uint32_t> fidget;
    if (busy)
    {
        // While busy the reference is moved only after it lags by more than 500 ms, so the idle
        // wait may count from slightly before the busy state ended.
        if (nowMs - timer.reference > 500u)
        {
            timer.reference = nowMs;
        }
    }
    else if (!timer.wasIdle || !idle)
    {
        // The first idle update only starts the wait; the time is measured from there.
        timer.reference = nowMs;
    }
    else if (nowMs - timer.reference > 10000u)
    {
        const int r = random();
        timer.reference = nowMs;
        fidget = 16u + static_cast<std::uint32_t>(r & 1);
    }
    timer.wasIdle = idle;
    return fidget;
}

void CharacterActionTable::add(std::int32_t action, const CharacterActionEntry& entry,
                               std::shared_ptr<const CharacterAnimation> clip)
{
    rows[action] = CharacterActionRow{std::move(clip), entry.completion, entry.nextAction, entry.scalar0, entry.scalar1};
}

// Advances the clock in frames and applies the row's ending once it passes the last frame. An
// unknown action returns false with the clock untouched. The result is true for a held or
// continued action, false for a loop. With last frame 30, clock 29 and a step of 3, the clock
// reaches 32: a hold sets it to 30, a loop to 0.
bool CharacterActionTable::completion(std::int32_t& action, float& clock, float elapsed) const
{
    const auto found = rows.find(action);
    if (found == rows.end())
    {
        return false;
    }
    const CharacterActionRow& row = found->second;
    // A bad or negative elapsed time counts as zero and a long stall as one second at most; the
    // clock is likewise brought into the clip before the step is added.
    const float seconds = std::isfinite(elapsed) && elapsed > 0.0f ? std::min(elapsed, 1.0f) : 0.0f;
    const float step = seconds * static_cast<float>(kMotionFramesPerSecond);
    const float last = static_cast<float>(row.lastFrame());
    const float base = std::isfinite(clock) && clock >= 0.0f ? std::min(clock, last) : 0.0f;
    clock = base + step;
    if (clock <= last)
    {
        return false;
    }
    switch (row.completion)
    {
    case kActionHoldsLastFrame:
        clock = last;
        return true;
    case kActionLoops:
        // The remainder of the step is dropped: a loop always starts again exactly at frame 0.
        clock = 0.0f;
        return false;
    case kActionContinues:
        if (rows.count(row.nextAction) != 0)
        {
            action = row.nextAction;
            clock = 0.0f;
            return true;
        }
        // A following action without a row in the table falls through to the throw below.
        break;
    default:
        break;
    }
    throw std::runtime_error("Missing or unsupported character action completion");
}

// The table starts at weapon kind 1, so kind 5 reads index 4 and gives 46. Kind 0, no weapon, is
// an error here.
std::uint32_t DamageActionForWeapon(std::uint8_t weaponKind)
{
    static constexpr std::uint32_t kDamageActions[15] = {39, 28, 39, 28, 46, 53, 39, 28,
                                                         69, 83, 57, 62, 32, 57, 76};
    if (weaponKind < 1 || weaponKind > 15)
    {
        throw std::runtime_error("Damage animation requires a supported equipped weapon");
    }
    return kDamageActions[weaponKind - 1];
}

bool AdvanceMotionClip(const CharacterActionTable& table, std::int32_t& motion, float& clipTime,
                       MotionTransition& transition, float dt)
{
    // The table's completion switches motion and clock straight to the next action; the old motion
    // is kept to detect that and undo it.
    const std::int32_t old = motion;
    const bool finished = table.completion(motion, clipTime, dt);
    if (motion == old)
    {
        return finished;
    }
    // The next action is blended in from the last frame of this one rather than cut to.
    const std::int32_t next = motion;
    motion = old;
    clipTime = static_cast<float>(table.rows.at(old).lastFrame());
    // A change already pending wins over the table's next action.
    if (!transition.pending)
    {
        StartChange(transition, next);
    }
    return finished;
}

bool AdvanceMotionBlend(const CharacterActionTable& table, std::int32_t& motion, float& clipTime,
                        MotionTransition& transition, float dt)
{
    // A target without a row could not be played after the blend, so the change is dropped and the
    // current clip goes on.
    if (transition.pending && table.rows.count(transition.target) == 0)
    {
        transition.pending = false;
    }
    CheckStep(dt);
    if (transition.pending)
    {
        transition.ticks =
            static_cast<float>(static_cast<double>(transition.ticks) + dt * kMotionFramesPerSecond);
        if (transition.ticks > kMotionBlendFrames)
        {
            motion = transition.target;
            transition.pending = false;
            clipTime = 0.0f;
        }
        // The clip stands still during a blend, and the new one first advances on the following
        // call.
        return false;
    }
    return AdvanceMotionClip(table, motion, clipTime, transition, dt);
}

// The window includes exactly 10000 ms; a character with no recorded attack is outside it.
bool InCombatStanceWindow(std::optional<std::uint32_t> sinceLastAttackMs)
{
    return sinceLastAttackMs && *sinceLastAttackMs <= 10000u;
}

// Movement is decided before stance, and a mount before the weapon. The weapon's run motion is
// used only when running straight ahead; a mounted character standing still takes the combat
// stance only if it is a nearby player, else 6.
std::uint32_t CharacterBaseMotion(const CharacterMotionInputs& in)
{
    if (in.moving)
    {
        if (in.mounted)
        {
            return 7;
        }
        if (in.walking || !in.straightAhead)
        {
            return in.locomotionKind;
        }
        return in.weaponRunMotion;
    }
    const bool inCombat = InCombatStanceWindow(in.sinceLastAttackMs);
    if (in.mounted)
    {
        return in.nearbyPlayer && inCombat ? in.weaponStanceMotion : 6;
    }
    return inCombat ? in.weaponStanceMotion : 0;
}

std::uint32_t NearbyPlayerBaseMotion(const NearbyPlayerBaseInputs& in)
{
    std::uint8_t kind = in.mainHandType == 0 ? 0 : ItemAttachmentCategory(in.mainHandType);
    if (kind > 15)
        kind = 0;
    CharacterMotionInputs motion;
    motion.moving = in.moving;
    motion.walking = in.walking;
    // An out-of-range direction counts as 0, straight ahead, which also allows the weapon's run
    // motion.
    const std::uint8_t way = in.way <= 3 ? in.way : 0;
    motion.straightAhead = way == 0;
    motion.locomotionKind = static_cast<std::uint32_t>(LocomotionKind({!in.moving, in.walking, way}));
    // The weapon's run motion and combat stance (2 and 0 without a weapon of kinds 1 to 15).
    motion.weaponRunMotion = StandingStanceAction(kind);
    motion.weaponStanceMotion = MovingStanceAction(kind);
    motion.sinceLastAttackMs = in.sinceLastAttackMs;
    motion.mounted = in.mounted;
    motion.nearbyPlayer = true;
    return CharacterBaseMotion(motion);
}

MotionState InitFidgetState(std::uint32_t nowMs, int randomValue)
{
    MotionState state;
    state.motion = kMonsterMotionIdle;
    // The draw shifts the first idle check: a value of 5 leaves remainder 2, puts the reference 2
    // seconds back, and the check comes just over 3 seconds from now instead of 5.
    state.fidgetReference = FidgetReferenceFrom(nowMs, randomValue);
    return state;
}

// Meant to be called repeatedly with the current movement. Death outranks a one-off, which
// outranks moving, which outranks idle.
void QueueMotionChange(MotionState& state, bool moving, std::int32_t movingMotion)
{
    if (state.mode == kMotionModeDead)
    {
        if (state.motion != kMonsterMotionDeath && !state.transition.pending)
        {
            StartChange(state.transition, kMonsterMotionDeath);
        }
        return;
    }
    if (state.mode == kMotionModeOneOff)
    {
        return;
    }
    if (moving)
    {
        state.requestChange(movingMotion);
        // The mode becomes moving even when the request was refused because of a running blend; a
        // later call then gets the motion through.
        state.mode = kMotionModeMoving;
        return;
    }
    if (state.idleVariant)
    {
        // Without this return the fidget or idle variant would be blended back to idle on the next
        // call.
        return;
    }
    if (state.motion != kMonsterMotionIdle && !state.transition.pending)
    {
        StartChange(state.transition, kMonsterMotionIdle);
    }
    state.mode = kMotionModeIdle;
}

// Steps either the blend or the clip, then the idle bookkeeping. The result starts with the clip
// time from before the step. A motion without a known length, or a held death clip, returns early
// and skips the idle part.
MonsterMotionStep StepMonsterMotion(MotionState& state, const ClipLengthLookup& clipLength, float rate,
                                    float dt, std::uint32_t nowMs, const MotionRandom& random)
{
    CheckStep(dt);
    if (!clipLength || !random || !std::isfinite(rate) || rate < 0.0f)
    {
        throw std::runtime_error("Invalid monster motion step");
    }
    MonsterMotionStep result{state.clipTime, 0.0f};
    if (!StepMotionTransition(state.motion, state.clipTime, state.transition, dt))
    {
        const std::optional<std::uint32_t> length = clipLength(state.motion);
        if (!length)
        {
            return result;
        }
        state.clipTime =
            static_cast<float>(static_cast<double>(state.clipTime) + static_cast<double>(rate) * dt);
        if (state.clipTime > static_cast<float>(*length))
        {
            switch (EndingOf(state.motion))
            {
            case ClipEnding::Loop:
                state.clipTime = 0.0f;
                break;
            case ClipEnding::ReturnToIdle:
                if (state.motion != kMonsterMotionIdle && !state.transition.pending)
                {
                    StartChange(state.transition, kMonsterMotionIdle);
                }
                // The clip time stays past the end while the blend to idle runs; completing the
                // blend resets it.
                state.mode = kMotionModeIdle;
                break;
            case ClipEnding::Hold:
                state.clipTime = static_cast<float>(*length);
                state.holdTime += dt;
                if (state.mode == kMotionModeDead && state.holdTime > 3.0f)
                {
                    // The sink amount is this step's own time, reported on each step after the
                    // dead monster has held its last frame for more than 3 seconds.
                    result.sink = dt;
                }
                return result;
            }
        }
    }
    // The idle wait restarts until both the previous and the present step are idle.
    if (state.previousMode != kMotionModeIdle || state.mode != kMotionModeIdle)
    {
        state.idleVariant = false;
        state.fidgetReference = nowMs;
    }
    else if (nowMs - state.fidgetReference > 5000u)
    {
        // An even draw starts the fidget; a second draw sets the next reference. The two draws
        // keep this order, so a seeded sequence replays alike.
        if (random() % 2 == 0)
        {
            if (clipLength(kMonsterMotionFidget) && state.motion != kMonsterMotionFidget &&
                !state.transition.pending)
            {
                StartChange(state.transition, kMonsterMotionFidget);
            }
            state.idleVariant = true;
        }
        state.fidgetReference = FidgetReferenceFrom(nowMs, random());
    }
    state.previousMode = state.mode;
    return result;
}

// Missing second and third action clips fall back to the first, whose presence is not checked; a
// missing idle variant becomes no request at all.
std::pair<MonsterMotionKind, std::int32_t> MapMonsterMotionRequest(std::int32_t requested,
                                                                   const ClipPresence& hasClip)
{
    switch (requested)
    {
    case kMonsterMotionActionB:
    case kMonsterMotionActionC:
        if (!hasClip(requested))
        {
            return {MonsterMotionKind::PlayOnce, kMonsterMotionActionA};
        }
        return {MonsterMotionKind::PlayOnce, requested};
    case kMonsterMotionDeath:
        return {MonsterMotionKind::Die, kMonsterMotionDeath};
    case kMonsterMotionIdleVariant:
        if (hasClip(kMonsterMotionIdleVariant))
        {
            return {MonsterMotionKind::IdleVariant, kMonsterMotionIdleVariant};
        }
        return {MonsterMotionKind::None, 0};
    default:
        return {MonsterMotionKind::PlayOnce, requested};
    }
}

bool ApplyMonsterMotionRequest(MotionState& state, std::int32_t requested, const ClipPresence& hasClip)
{
    const auto [kind, motion] = MapMonsterMotionRequest(requested, hasClip);
    switch (kind)
    {
    case MonsterMotionKind::Die:
        state.die();
        return true;
    case MonsterMotionKind::IdleVariant:
        // An idle variant does not interrupt a one-off, whereas death and another one-off do.
        if (state.mode == kMotionModeOneOff)
        {
            return false;
        }
        state.startIdleVariant();
        return true;
    case MonsterMotionKind::PlayOnce:
        state.playOnce(motion);
        return true;
    case MonsterMotionKind::None:
        break;
    }
    return false;
}

float OriginalMotionStep(bool backward, bool walking, std::uint8_t speedKind, float dt)
{
    CheckStep(dt);
    if (backward)
    {
        static constexpr double kBackward[] = {0.5, 1.0, 1.5, 2.0, 2.5};
        return speedKind < 5 ? static_cast<float>(static_cast<double>(dt) * kBackward[speedKind]) : 0.0f;
    }
    double base = 5.0;
    switch (speedKind)
    {
    case 0:
        base = 3.0;
        break;
    case 1:
        base = 4.0;
        break;
    case 3:
        base = 6.0;
        break;
    case 4:
        base = 7.0;
        break;
    default:
        break;
    }
    return static_cast<float>(walking ? base * 0.5 * dt : base * dt);
}

// Limits only the lower side: with a width of 40, -30 becomes -20, while -20 and anything above it
// pass unchanged.
float ClampToHalfWidth(float a, float b)
{
    const double half = static_cast<double>(b) * 0.5;
    return static_cast<double>(a) + half < 0.0 ? static_cast<float>(-half) : a;
}

} // namespace native
