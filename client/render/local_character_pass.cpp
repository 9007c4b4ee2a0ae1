/*
 * Draws the player's own character for one frame, in the world or on the character screens. The
 * outer DrawLocalCharacter gathers the renderer's parts, puts a front-end adapter before the scene
 * hooks when there is one, and calls the inner one, which picks the model, applies events, steps
 * the motion, takes the pose and records the draws. LocalMotionState carries the motion between
 * frames; events compare its remembered counters with the snapshot, so a change acts once. Events
 * come before the motion step and that before the pose, because shadow, body and attachments share
 * the pose.
 */
#include "client/render/local_character_pass.h"

#include "client/foundation/session_log.h"
#include "client/render/animation_clock.h"
#include "client/render/character_cloak.h"
#include "client/render/entity_models.h"
#include "client/render/front_end_screen_hooks.h"
#include "client/render/model_part_effects.h"
#include "client/render/player_character_models.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_pass_hooks.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/world/actor_motion.h"
#include "client/world/character_attachments.h"
#include "client/world/hit_feedback.h"
#include "client/world/ladders.h"
#include "client/world/movement_steps.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{

using platform::gpu::CommandList;

// Pairs a posture state with its clip: posture 1 is state 5 with clip 10, and other values are
// state 6 with clip 11. The state goes into sitState, and the clip is what sitStandMotion returns
// to be stored.
OwnPosture OwnPostureMotion(std::uint8_t posture)
{
    return posture == 1 ? OwnPosture{5, 10, 0.0f} : OwnPosture{6, 11, 0.0f};
}

std::uint32_t CharacterMotionHooks::sitStandMotion(LocalMotionState& s, std::uint8_t target)
{
    const OwnPosture posture = OwnPostureMotion(target);
    // Saved only when leaving the upright state. Standing up from state 5 thus keeps the motion
    // that sitting replaced, and StepMotion can return to it.
    if (s.sitState == 0)
        s.sitSavedMotion = s.motionId;
    s.sitState = posture.motionId;
    s.own.motionId = posture.motionId;
    s.own.argument = posture.argument;
    s.own.changed = true;
    // The stamp moves even when the same posture is set twice, so a repeat can be told from no
    // request.
    ++s.own.stamp;
    return posture.argument;
}

void CharacterMotionHooks::sitStep(LocalMotionState& s, std::uint32_t frames, float dt)
{
    // Clamped to one frame first, since 0 - 1 would wrap to a huge unsigned number. A clip of 31
    // frames ends at frame 30, one second in.
    const float lastFrame = static_cast<float>(std::max<std::uint32_t>(frames, 1) - 1);
    // Negative time counts as zero, so the clip cannot run backwards.
    s.motionTime = std::min(lastFrame, s.motionTime + std::max(dt, 0.0f) * 30.0f);
    // Standing up is over at its last frame; sitting down stays on it until the stand comes.
    if (s.motionTime >= lastFrame && s.sitState == 6)
        s.sitState = 0;
}

// A model without an action table answers true for every motion, so the event steps neither skip
// motions nor throw for it.
bool CharacterMotionHooks::hasMotion(const UploadedCharacterModel& model, std::uint32_t motion)
{
    return !model.actions || model.actions->rows.count(static_cast<std::int32_t>(motion)) != 0;
}

// Fallback for a current motion without a clip; empty when the model has no table or no rows, and
// the caller then leaves the motion as it is.
std::optional<std::uint32_t> CharacterMotionHooks::firstClip(const UploadedCharacterModel& model)
{
    if (!model.actions || model.actions->rows.empty())
        return std::nullopt;
    return static_cast<std::uint32_t>(model.actions->rows.begin()->first);
}

// lastFrame() is an index, so the count is one more. A missing table or motion counts as one
// frame, which makes the last frame 0 for the callers.
std::uint32_t CharacterMotionHooks::frameCount(const UploadedCharacterModel& model, std::uint32_t motion)
{
    if (!model.actions)
        return 1;
    const auto row = model.actions->rows.find(static_cast<std::int32_t>(motion));
    return row != model.actions->rows.end() ? row->second.lastFrame() + 1 : 1;
}

namespace
{

// The shared motion functions work on signed motion ids and a MotionTransition, so the wrappers
// below convert the state with this function, let it be changed, and write it back with
// KeepTransition. Without the write back the step would be lost.
MotionTransition TransitionOf(const LocalMotionState& s)
{
    return {static_cast<std::int32_t>(s.pending.motion), s.pending.active, s.pending.ticks};
}

void KeepTransition(LocalMotionState& s, std::int32_t motion, const MotionTransition& transition)
{
    s.motionId = static_cast<std::uint32_t>(motion);
    // The field order differs: the pending record starts with its active flag, the transition
    // above with its target motion.
    s.pending = {transition.pending, static_cast<std::uint32_t>(transition.target), transition.ticks};
}

} // namespace

// Asks for a blend into a motion. Locomotion calls this every frame it applies on foot, so a
// repeat of the pending motion returns early and leaves its ticks running; restarting them would
// keep the blend from finishing. Asking for the current motion cancels the blend: with 0 current
// and 5 pending, a request for 0 leaves 0 alone.
void CharacterMotionHooks::setPendingMotion(LocalMotionState& s, std::uint32_t motion)
{
    if (s.pending.active && s.pending.motion == motion)
        return;
    if (motion == s.motionId)
    {
        s.pending = {};
        return;
    }
    s.pending = {true, motion, 0.0f};
}

std::optional<std::uint32_t> CharacterMotionHooks::updateCharacterFidget(LocalMotionState& s, bool idle,
                                                                         std::uint32_t clockMs, bool mounted)
{
    // The random source is handed over as a function, so a number is drawn from fidgetRandom_ only
    // when the rule asks for one.
    return UpdateCharacterFidget(
        s.fidget, idle, clockMs, [this] { return NextWorldTickRandom(fidgetRandom_); }, mounted);
}

bool CharacterMotionHooks::stepMotionTransition(LocalMotionState& s, float dt)
{
    std::int32_t motion = static_cast<std::int32_t>(s.motionId);
    MotionTransition transition = TransitionOf(s);
    const bool stepped = StepMotionTransition(motion, s.motionTime, transition, dt);
    KeepTransition(s, motion, transition);
    return stepped;
}

void CharacterMotionHooks::advanceMotionBlend(LocalMotionState& s, const UploadedCharacterModel& model, float dt)
{
    // Without an action table there are no clips to advance, so the motion, its time and the
    // pending blend stay as they are.
    if (!model.actions)
        return;
    std::int32_t motion = static_cast<std::int32_t>(s.motionId);
    MotionTransition transition = TransitionOf(s);
    AdvanceMotionBlend(*model.actions, motion, s.motionTime, transition, dt);
    KeepTransition(s, motion, transition);
}

// Returns whether a clip was completed; StepMotion counts loops by it and uses it to end a jump.
// Without an action table nothing completes.
bool CharacterMotionHooks::advanceMotionClip(LocalMotionState& s, const UploadedCharacterModel& model, float dt)
{
    if (!model.actions)
        return false;
    std::int32_t motion = static_cast<std::int32_t>(s.motionId);
    MotionTransition transition = TransitionOf(s);
    const bool completed = AdvanceMotionClip(*model.actions, motion, s.motionTime, transition, dt);
    KeepTransition(s, motion, transition);
    return completed;
}

// While a motion is pending, the pose mixes it with the current clip by the weight of the
// transition; otherwise it is the current clip at motionTime alone. It reads the state without
// changing it, so the motion step has to come first.
Pose CharacterMotionHooks::findMotionClip(const UploadedCharacterModel& model, const LocalMotionState& s)
{
    if (s.pending.active)
        return BlendedPoseOfAction(model.actions.get(), s.motionId, s.motionTime, s.pending.motion,
                                   MotionBlendWeight(TransitionOf(s)));
    return PoseOfAction(model.actions.get(), s.motionId, s.motionTime);
}

Matrix4 CharacterMotionHooks::characterBodyScale(const UiVector3& position, const UiVector3& facing,
                                                 std::uint8_t bodySize)
{
    static constexpr float kScales[] = {0.96f, 0.98f, 1.0f, 1.02f, 1.04f};
    // The table has five entries, with 2 as the natural size; a larger value throws instead of
    // reading past its end.
    if (bodySize > 4)
        throw std::runtime_error("Invalid character body size");
    // The facing must have length one, or it would scale the body as well. With scale 1 and facing
    // (1, 0, 0) the third row becomes (1, 0, 0), so +z lands on +x. The position stays unscaled.
    const float s = kScales[bodySize];
    // Turns +z onto the facing direction about the vertical axis, then places the character.
    return {{{s * facing[2], 0, -s * facing[0], 0},
             {0, s, 0, 0},
             {s * facing[0], 0, s * facing[2], 0},
             {position[0], position[1], position[2], 1}}};
}

// Collects what CharacterBaseMotion needs from the snapshot. The result may be a motion the model
// lacks; the caller checks that and falls back to locomotionKind.
std::uint32_t CharacterMotionHooks::chooseLocomotionMotion(const UiLocalPlayer& p, std::uint32_t weaponKind,
                                                           std::optional<std::uint32_t> sinceAction, bool)
{
    // Checked before the narrowing: 257 cut to eight bits would pass as kind 1, while here it
    // counts as kind 0.
    const std::uint8_t kind = weaponKind <= 15 ? static_cast<std::uint8_t>(weaponKind) : 0;
    CharacterMotionInputs in;
    in.moving = p.moving;
    in.walking = p.walking;
    in.straightAhead = p.stepKind == 0;
    in.locomotionKind = locomotionKind(p);
    in.weaponRunMotion = StandingStanceAction(kind);
    in.weaponStanceMotion = MovingStanceAction(kind);
    in.sinceLastAttackMs = sinceAction;
    in.mounted = p.mounted;
    return CharacterBaseMotion(in);
}

std::uint32_t CharacterMotionHooks::locomotionKind(const UiLocalPlayer& p)
{
    // A way the step rule never gives counts as ahead.
    const std::uint8_t way = p.stepKind <= 3 ? p.stepKind : 0;
    return static_cast<std::uint32_t>(LocomotionKind({!p.moving, p.walking, way}));
}

std::uint32_t MountIdleMotion(std::uint8_t mountKind)
{
    if (mountKind == 1 || mountKind == 3)
        return 97;
    if (mountKind == 2)
        return 98;
    return 21;
}

// Leaves inAction alone, because a new action calls this right after StartActionTimer has set it.
// ClearEmoteActionJumpSit is the variant that ends the action too.
void ClearEmoteJumpSitSpecial(LocalMotionState& s)
{
    s.emotePlaying = false;
    s.jumpPlaying = false;
    s.sitState = 0;
}

void StepEmoteClip(LocalMotionState& s, float lastFrame, float dt, CharacterMotionHooks& motion)
{
    // Until the blend into the emote is done, motionTime still belongs to the motion before it;
    // advancing it here could end the emote before it shows.
    if (s.pending.active)
        return;
    s.motionTime = std::min(lastFrame, s.motionTime + dt * 30.0f);
    // At 30 frames a second a clip with last frame 45 ends after 1.5 seconds. reactionState is
    // cleared as well, because hit reactions play through emotePlaying and end here too.
    if (s.motionTime >= lastFrame)
    {
        s.emotePlaying = false;
        s.reactionState = 0;
        motion.setPendingMotion(s, 0);
    }
}

bool WeaponsRestOnBody(bool world, const LocalMotionState& s, std::uint32_t clockMs)
{
    if (!world || s.inAction)
        return false;
    std::optional<std::uint32_t> sinceAction;
    // Unsigned subtraction stays right when the millisecond clock wraps: a start of 0xFFFFFFF0 and
    // a clock of 0x10 give 32. Without a start, the time stays empty.
    if (s.actionStart)
        sinceAction = clockMs - *s.actionStart;
    return !InCombatStanceWindow(sinceAction);
}

ActionTimerResult CharacterMotionHooks::actionTimerStep(float& elapsed, float duration, bool hold, float dt)
{
    // No end request reaches an action here: a target change and death end it in the passes.
    const AnimationClockOutcome outcome = AdvanceAnimationClock(elapsed, duration, hold, dt, false, 0);
    ActionTimerResult result;
    // A restart is looked at before a follow-up, so one step yields at most one of them; done is
    // passed on separately and can come with either.
    if (outcome.restart)
        result.decision = ActionTimerDecision::Restart;
    else if (outcome.advance)
        result.decision = ActionTimerDecision::FollowUp;
    result.done = outcome.finished;
    return result;
}

void OwnActionFollower::follow(const CombatMotionRequest& request, std::uint32_t attackRate)
{
    // A revision acts once. The death motion and revision 0 are noted as seen without raising the
    // serial, so they start no action here.
    if (request.revision != seenRevision)
    {
        seenRevision = request.revision;
        if (request.motionId != kDeathMotionId && request.revision != 0)
        {
            // The serial, not the motion id, marks a new action, so the same motion requested
            // twice in a row counts as two actions.
            ++action.serial;
            action.actionId = request.motionId;
            // The request's first option asks for a blend into the motion; the third, as the
            // second action flag, keeps the stance window open after it.
            const bool attack = request.options == std::array<std::uint8_t, 3>{1, 0, 1};
            // Options {1, 0, 1} are an attack: the flags become {true, true, false} and the clip
            // runs at the attack rate. Options {0, 0, 0} give {false, false, true} and 30 frames a
            // second.
            action.flags = {request.options[0] != 0, request.options[2] != 0, !attack};
            action.speed = attack ? static_cast<float>(attackRate) : 30.0f;
        }
    }
    // Worked out on every call, not just for a new revision, so a timer that comes after its
    // request is still taken. One that belongs to another revision gives duration 0, and
    // ActionPlayDuration then uses the clip's length.
    const bool timed = request.timerRevision == request.revision && request.revision != 0;
    action.duration = timed ? request.timer : 0.0f;
    action.hold = timed && request.hold != 0;
}

// Seconds an action lasts: its timer if it has one, else the clip's length at its rate. With last
// frame 45, the own rate gives 45 / 30 = 1.5 seconds and speed 90 gives 0.5.
float ActionPlayDuration(const UiSeatedAction& a, bool ownRate, float lastFrame)
{
    if (a.duration > 0.0f)
        return a.duration;
    // A speed of zero or less falls back to 30, which also keeps the division below from dividing
    // by zero.
    const float rate = ownRate || a.speed <= 0.0f ? 30.0f : a.speed;
    return lastFrame / rate;
}

void StartActionTimer(LocalMotionState& s, const UiSeatedAction& a, std::uint32_t clockMs)
{
    s.inAction = true;
    // Only an action with the second flag renews the stance window; another one leaves the earlier
    // start, and that window runs out on its own.
    if (a.flags[1])
        s.actionStart = clockMs;
    s.actionOwnRate = a.flags[2];
    s.actionElapsed = 0;
    s.actionFlags = {a.flags[0], a.flags[1]};
}

// Starts the reaction clip if StartHitReaction allows it and reports whether it did, so the caller
// sets emotePlaying for a reaction that really began.
bool CharacterMotionHooks::startReactionMotion(LocalMotionState& s, std::uint32_t kind, bool seated, bool unblocked,
                                               bool)
{
    if (!StartHitReaction(seated, kind != 0, !unblocked))
        return false;
    storeMotion(s, kReactionMotion);
    s.reactionState = kHitReactionPlaying;
    return true;
}

void CharacterMotionHooks::endReactionMotion(LocalMotionState& s)
{
    // Blends back to motion 0 only while the reaction clip is current; a motion that has replaced
    // it meanwhile is left to run.
    if (EndHitReaction(s.reactionState) && s.motionId == kReactionMotion)
        setPendingMotion(s, 0);
}

void ApplyHitReactions(LocalMotionState& s, const UploadedCharacterModel& model, const UiLocalPlayer& p,
                       bool dead, const std::vector<MotionEvent>& events, CharacterMotionHooks& motion)
{
    for (const MotionEvent& event : events)
    {
        // The list can hold events of other characters, so those are passed over.
        if (event.characterId != p.characterId)
            continue;
        if (event.kind != 0)
        {
            if (motion.hasMotion(model, kReactionMotion))
            {
                const bool unblocked = s.sitState == 0 && !s.inAction && !s.jumpPlaying && !dead;
                // A reaction borrows emotePlaying: StepEmoteClip then plays it once and blends
                // back to motion 0, and locomotion leaves it alone unless the character moves.
                if (motion.startReactionMotion(s, event.kind, p.action.seated, unblocked, p.low))
                    s.emotePlaying = true;
            }
        }
        else
        {
            // An event of kind 0 ends the reaction, and clearing emotePlaying lets step 12 choose
            // a motion again in the same frame.
            motion.endReactionMotion(s);
            s.emotePlaying = false;
        }
    }
}

namespace
{

void ClearEmoteActionJumpSit(LocalMotionState& s)
{
    ClearEmoteJumpSitSpecial(s);
    s.inAction = false;
}

// The motion events of the frame (world only, with a model), in their fixed order; a later
// step's pending motion wins over an earlier one's.
void ApplyMotionEvents(LocalMotionState& s, const UiLocalPlayer& p, UploadedCharacterModel& model,
                       const LocalCharacterFrame& frame, CharacterMotionHooks& motion,
                       CharacterSceneHooks& scene)
{
    const UiSeatedAction& a = p.action;
    const bool riding = p.mounted;

    // 1. Mounting and dismounting.
    if (riding != s.mounted)
    {
        s.mounted = riding;
        if (riding)
        {
            const std::uint32_t idle = MountIdleMotion(p.mountKind);
            // Without the idle clip the current motion stays, but the emote, jump, sitting and
            // action are ended all the same.
            if (motion.hasMotion(model, idle))
                motion.storeMotion(s, idle);
            ClearEmoteActionJumpSit(s);
            // Takes the serial of a seated action so that step 7 does not start it on the mount;
            // the branch for riders below does the same on later frames.
            if (a.actionId == kSeatedActionMotion)
                s.lastActionSerial = a.serial;
        }
        else
        {
            motion.setPendingMotion(s, 0);
        }
    }
    else if (riding && a.actionId == kSeatedActionMotion)
    {
        s.lastActionSerial = a.serial;
    }

    // 2. The server placed the character anew.
    if (p.repositionCounter != s.lastRepositionCounter)
    {
        // Compared for difference, not order, so a counter that wraps around still counts as a
        // change.
        s.lastRepositionCounter = p.repositionCounter;
        if (motion.hasMotion(model, 0))
            motion.storeMotion(s, 0);
        ClearEmoteActionJumpSit(s);
        s.firstChair = false;
        // The second flag outlasts the move only if it was set and the snapshot still has
        // translucencyFlag, while the first is dropped in either case.
        s.secondChair = s.secondChair && p.translucencyFlag;
    }

    // 3. Hit reactions of this character.
    ApplyHitReactions(s, model, p, s.dead || s.climbing, s.motionEvents, motion);

    // 4. Jump: a rider keeps its motion (its mount leaps instead), the counter is taken all the
    // same.
    if (p.jumpCounter != s.lastJumpCounter)
    {
        s.lastJumpCounter = p.jumpCounter;
        if (!riding)
        {
            // Checked before the motion changes: a player model without the jump clip is an error,
            // unlike a missing action clip, which step 7 skips.
            if (!motion.hasMotion(model, kJumpMotion))
                throw std::runtime_error("Player source lacks the original jump animation");
            motion.storeMotion(s, kJumpMotion);
        }
        // Set for riders too: step 14 passes it to riderTransform before it may clear it.
        s.jumpPlaying = true;
        s.inAction = false;
        s.emotePlaying = false;
    }

    // 5. The action serials are taken once before they can count as changes.
    if (!s.actionSeen)
    {
        s.lastActionSerial = a.serial;
        s.lastActionTargetSerial = a.targetSerial;
        s.actionSeen = true;
    }

    // 6. A new target ends a valid running action.
    if (a.targetSerial != s.lastActionTargetSerial)
    {
        // Taken even when no action runs, so that an old change of target cannot end an action
        // that starts later.
        s.lastActionTargetSerial = a.targetSerial;
        if (s.inAction && motion.actionStillValid(a))
        {
            motion.setPendingMotion(s, 0);
            s.inAction = false;
        }
    }

    // 7. A new action. One whose motion the model lacks is skipped without error.
    if (a.serial != s.lastActionSerial)
    {
        // Taken before the clip is looked for, so a missing motion is passed over once and not
        // tried again every frame.
        s.lastActionSerial = a.serial;
        if (motion.hasMotion(model, a.actionId))
        {
            // Blends when the first flag asks for it or the action is the seated one, and stores
            // the motion for a fresh serial. If the serial equals repeatSerial, the same action
            // goes on: just the motion timer starts again.
            if (a.flags[0])
                motion.setPendingMotion(s, a.actionId);
            else if (a.actionId == kSeatedActionMotion)
                motion.setPendingMotion(s, kSeatedActionMotion);
            else if (a.serial != a.repeatSerial)
                motion.storeMotion(s, a.actionId);
            else
                motion.startMotionTimer(s);
            StartActionTimer(s, a, frame.clockMs);
            ClearEmoteJumpSitSpecial(s);
        }
    }

    // 8. Sitting down or standing up.
    if (p.sitStandCounter == 0)
    {
        // Counter 0 forces the upright state in every frame, without playing the clip for standing
        // up.
        s.sitState = 0;
    }
    else if (p.sitStandCounter != s.sitSerial)
    {
        s.sitSerial = p.sitStandCounter;
        // Has to run before storeMotion, because it saves the current motionId as the motion to
        // return to. It also sets sitState, which shuts out locomotion and fidgets below.
        const std::uint32_t sitMotion = motion.sitStandMotion(s, p.sitStandTarget);
        if (!motion.hasMotion(model, sitMotion))
            throw std::runtime_error("Player source lacks the original sit/stand animation");
        motion.storeMotion(s, sitMotion);
        s.jumpPlaying = false;
        s.inAction = false;
    }

    // 9. The emote counter is taken once before it can count as a change.
    if (!s.emotesSeen)
    {
        s.lastEmoteCounter = p.emoteCounter;
        s.emotesSeen = true;
    }

    // 10. An emote plays unless the character sits; the request is consumed either way.
    if (p.emoteCounter != s.lastEmoteCounter)
    {
        s.lastEmoteCounter = p.emoteCounter;
        if (s.sitState == 0 && !a.seated)
        {
            if (!motion.hasMotion(model, p.emoteId))
                throw std::runtime_error("Player source lacks the original emote animation");
            motion.setPendingMotion(s, p.emoteId);
            s.emotePlaying = true;
            s.emoteStart = frame.clockMs;
            s.jumpPlaying = false;
            s.inAction = false;
            // Watched by DrawLocalCharacter after the motion step, which drops it once the emote
            // shows or logs that something else took its place.
            s.emoteAwaited = p.emoteId;
            SessionLogPrintf("world view: the own character plays emote %u", static_cast<unsigned>(p.emoteId));
        }
    }

    // 11. Death and revival.
    if (p.dead != s.dead)
    {
        // Step 3 has judged this frame by the old value, so a reaction may have begun there; the
        // death motion and the cleared flags below replace it. From here on StepMotion does no
        // more than the death hold until revival.
        s.dead = p.dead;
        if (p.dead)
            motion.storeMotion(s, motion.hasMotion(model, kDeathMotion) ? kDeathMotion : 0);
        else
            motion.setPendingMotion(s, 0);
        s.jumpPlaying = false;
        s.emotePlaying = false;
        s.inAction = false;
    }

    // 11b. A ladder climb holds the climbing motion; leaving the ladder blends back to standing.
    if (p.climbing != s.climbing)
    {
        // Runs after death, so if both change in one frame the climb's motion is the one that
        // stays. A model without the climbing clip holds motion 0.
        s.climbing = p.climbing;
        if (p.climbing)
        {
            motion.storeMotion(s, motion.hasMotion(model, kClimbMotion) ? kClimbMotion : 0);
            SessionLogPrintf("world view: the own character climbs with motion %u",
                             static_cast<unsigned>(s.motionId));
        }
        else
        {
            motion.setPendingMotion(s, 0);
            SessionLogPrintf("world view: the own character leaves the climbing motion");
        }
        s.jumpPlaying = false;
        s.emotePlaying = false;
        s.inAction = false;
    }

    // 12. Locomotion.
    if (!s.dead && !s.climbing && s.sitState == 0 && (!s.emotePlaying || p.moving) && !s.jumpPlaying && !s.inAction)
    {
        // Reached during an emote only if the character moves, so walking off breaks an emote
        // while standing still lets it finish.
        std::optional<std::uint32_t> sinceAction;
        if (s.actionStart)
            sinceAction = frame.clockMs - *s.actionStart;
        std::uint32_t chosen = motion.chooseLocomotionMotion(p, p.weaponKind, sinceAction, p.low);
        // A weapon or stance motion the model lacks falls back to the plain locomotion kind, which
        // doubles as a motion id.
        if (!motion.hasMotion(model, chosen))
            chosen = motion.locomotionKind(p);
        // Logs when the choice changes, not in every frame.
        if (s.baseMotion != chosen)
        {
            s.baseMotion = chosen;
            SessionLogPrintf("world view: the own character's base motion %u", static_cast<unsigned>(chosen));
        }
        // A rider's choice is kept for the mount, which gets it through drawMount; the rider's own
        // pending motion is left alone.
        if (riding)
            s.riderMotion = chosen;
        else
            motion.setPendingMotion(s, chosen);
    }

    // 13. Idle fidgets.
    const bool mayFidget =
        !s.dead && !s.climbing && s.sitState == 0 && !s.emotePlaying && !s.inAction && !p.moving && !riding;
    // Asked in every frame, also when no fidget may start, so the fidget state learns that the
    // character is not idle.
    if (const auto fidget = motion.updateCharacterFidget(s, mayFidget, frame.clockMs, riding))
        if (motion.hasMotion(model, *fidget))
        {
            // It plays once like an emote and blends back to standing.
            motion.setPendingMotion(s, *fidget);
            s.emotePlaying = true;
            s.emoteStart = frame.clockMs;
            SessionLogPrintf("world view: the own character fidgets (motion %u)",
                             static_cast<unsigned>(*fidget));
        }

    // 14. Placement, on the mount while riding.
    const UiVector3 facing{std::sin(p.facing), 0.0f, std::cos(p.facing)};
    // A heading of 0 looks along +z and a quarter turn along +x, as the sine and cosine above give
    // it. Set anew each frame, before the pose and the draws use it.
    model.model.world = motion.characterBodyScale(p.position, facing, model.bodySize);
    if (riding)
    {
        // Without a rider transform the character keeps the placement on its own position set
        // above.
        if (const auto rider = scene.riderTransform(model, s.motionId, s.jumpPlaying))
            model.model.world = *rider;
        // For most mounts the jump is a signal of one frame, read by riderTransform just before.
        // Kind 3 keeps it until StepMotion ends it, and the part parameters still see it.
        if (p.mountKind != 3)
            s.jumpPlaying = false;
        motion.mountedMotionStep(s, p.mountKind, p.mountSpeed, frame.dt);
    }

    // 15. A seated action on a mount; a pending motion the model lacks is dropped.
    if (riding && a.seated && !a.rising && s.inAction && motion.hasMotion(model, kSeatedActionMotion))
        motion.setPendingMotion(s, kSeatedActionMotion);
    // Comes last so that it covers whatever the steps above left pending; a motion without a clip
    // has nothing to blend into.
    if (s.pending.active && !motion.hasMotion(model, s.pending.motion))
        s.pending = {};
}

// Advances the motion by the frame time. Returns whether a seated action (motion 9) ended.
bool StepMotion(LocalMotionState& s, const UiFrameSnapshot& snapshot, const UploadedCharacterModel& model,
                const LocalCharacterFrame& frame, CharacterMotionHooks& motion, std::int32_t focus)
{
    const UiLocalPlayer& p = snapshot.localPlayer;
    const UiSeatedAction& a = p.action;
    const float dt = frame.dt;
    bool seatedActionEnded = false;

    if (!frame.world)
    {
        // On the character screens the motion stands still when the focused slot is marked static.
        // The test for a negative focus comes first because it guards the array index.
        if (focus < 0 || !snapshot.slotStatic[static_cast<std::size_t>(focus)])
            motion.advanceMotionBlend(s, model, dt);
        return false;
    }
    if (s.dead)
    {
        // Death has its own stepping: with direction 0 the clip stays on its frame, and none of
        // the code below runs.
        if (p.deathHoldDirection != 0)
            motion.deathHold(s, p.deathHoldDirection, dt);
        return false;
    }
    if (s.climbing)
    {
        // The clip runs at 30 frames a second the way the climb goes, wrapping at either end.
        if (p.climbDirection != 0)
        {
            const float lastFrame =
                static_cast<float>(std::max<std::uint32_t>(motion.frameCount(model, s.motionId), 1) - 1);
            s.motionTime = StepClimbClipTime(s.motionTime, lastFrame, p.climbDirection > 0, dt);
        }
        return false;
    }

    if (motion.stepMotionTransition(s, dt) && s.inAction && motion.actionStillValid(a))
        s.actionElapsed += dt;

    // Read after the transition step, which can change motionId and so the clip this length
    // belongs to.
    const float lastFrame =
        static_cast<float>(std::max<std::uint32_t>(motion.frameCount(model, s.motionId), 1) - 1);
    if (s.sitState != 0)
    {
        if (s.sitState == 7)
            motion.actionCompletion(s, model, dt);
        else
            motion.sitStep(s, motion.frameCount(model, s.motionId), dt);
        // True when standing up has just ended in this step, since the block is entered with a
        // state other than 0.
        if (s.sitState == 0)
        {
            // Back on the feet: the motion sitting replaced, from its last frame.
            if (s.motionId == OwnPostureMotion(0).argument && motion.hasMotion(model, s.sitSavedMotion))
            {
                // The time is set from the saved motion's own length, not from the clip for
                // standing up, which may be longer or shorter.
                s.motionId = s.sitSavedMotion;
                s.motionTime =
                    static_cast<float>(std::max<std::uint32_t>(motion.frameCount(model, s.motionId), 1) - 1);
            }
            // If the motion is already 0, this merely clears a pending one.
            motion.setPendingMotion(s, 0);
        }
    }
    else if (!s.emotePlaying && !s.inAction)
    {
        // Only a fast ride on a mount with the variant is sped up: a factor of 1.5 turns a step of
        // 0.02 seconds into 0.03.
        const bool fast = s.mounted && p.moving && !p.walking && p.locomotionVariant;
        if (motion.advanceMotionClip(s, model, fast ? dt * p.speedFactor : dt))
        {
            ++s.animationLoops;
            // A completed clip ends the jump once the motion is no longer the jump clip; while
            // that clip is still current the flag stays.
            if (s.jumpPlaying && s.motionId != kJumpMotion)
                s.jumpPlaying = false;
        }
    }
    else if (s.inAction)
    {
        // The clip stops at its last frame, but that does not end the action; the timer below
        // does. At speed 60, a step of 0.02 seconds moves it 1.2 frames.
        s.motionTime = std::min(lastFrame, s.motionTime + dt * (s.actionOwnRate ? 30.0f : a.speed));
        if (motion.actionStillValid(a))
        {
            const ActionTimerResult result = motion.actionTimerStep(
                s.actionElapsed, ActionPlayDuration(a, s.actionOwnRate, lastFrame), a.hold, dt);
            // A follow-up motion the model lacks is passed over and the current clip stays.
            if (result.decision == ActionTimerDecision::Restart)
                motion.startMotionTimer(s);
            else if (result.decision == ActionTimerDecision::FollowUp &&
                     motion.hasMotion(model, result.followUpMotion))
                motion.storeMotion(s, result.followUpMotion);
            // A finished seated action is held until the character rises; other actions end here,
            // blend back to motion 0 and count as one loop.
            if (result.done && (!a.seated || a.rising))
            {
                seatedActionEnded = a.actionId == kSeatedActionMotion;
                s.inAction = false;
                motion.setPendingMotion(s, 0);
                ++s.animationLoops;
            }
        }
    }
    else // an emote plays
    {
        StepEmoteClip(s, lastFrame, dt, motion);
    }
    return seatedActionEnded;
}

} // namespace

void DrawLocalCharacter(LocalCharacterRenderer& renderer, CommandList& list, const UiFrameSnapshot& snapshot,
                        const LocalCharacterFrame& frame, CharacterMotionHooks& motion,
                        CharacterSceneHooks& scene)
{
    LocalMotionState& s = *renderer.motion;
    const UiLocalPlayer& p = snapshot.localPlayer;
    const UiSeatedAction& a = p.action;
    const bool world = frame.world;
    CharacterDrawRenderer& drawing = *renderer.drawing;

    // 1. The focus slot.
    const std::int32_t focus = snapshot.focusSlot;
    // Slots 0 to 4 index the roster arrays, and -1 means no focus, which is allowed on the
    // character screens but not in the world.
    if (focus < -1 || focus > 4 || (world && focus == -1))
        throw std::runtime_error("Character focus outside roster");
    if (focus != s.lastFocusSlot)
    {
        // Another character has another model, so the old motion and its time must not carry over.
        // The character screens start in their idle motion, the world in motion 0.
        s.motionTime = 0;
        s.motionId = 0;
        if (!world)
            motion.resetToIdleMotion(s, kIdleMotion);
        s.lastFocusSlot = focus;
        ++renderer.visibility->character.focusChanges;
    }
    const bool rosterShown = scene.rosterSceneShown();
    if (rosterShown)
        scene.updateRosterSlotMotions(frame.dt);

    // 2. The model and its heap.
    UploadedCharacterModel* model =
        focus >= 0 ? renderer.rosterModels[static_cast<std::size_t>(focus)] : nullptr;
    if (world)
    {
        // The player's own model wins; until it exists, the roster model of the focused slot is
        // drawn in the world.
        if (renderer.playerModel != nullptr)
            model = renderer.playerModel;
        // Refreshed every frame from the worn items; without a known appearance the slots become
        // zero, so nothing of a former look remains.
        if (model != nullptr)
            model->equipment = renderer.localAppearance != nullptr ? *renderer.localAppearance
                                                                   : std::array<std::uint32_t, 16>{};
    }
    const bool creationShown = scene.creationSceneShown();
    // On the creation screen no character is drawn here. A null model skips the motion step and
    // the draws, while the queries below are still recorded.
    if (creationShown)
        model = nullptr;
    platform::gpu::DescriptorHeap* heap = drawing.descriptors->sceneHeap;
    // An assembled roster character brings its textures along: their copies go first.
    if (model != nullptr && !(world && renderer.playerModel != nullptr) && TexturesPending(*model))
        scene.uploadPendingTexture(list, *model);
    if (world && renderer.playerModel != nullptr)
    {
        scene.uploadPendingTexture(list, *renderer.playerModel);
        // A player model with a heap of its own needs that heap bound before its draws; the same
        // heap is passed to the draw calls as well.
        if (renderer.playerModel->heap != nullptr)
            heap = renderer.playerModel->heap;
        BindSceneDescriptors(*drawing.descriptors, list, *heap);
    }

    // 3. Motion events and 4. the motion step.
    bool seatedActionEnded = false;
    if (model != nullptr)
    {
        // Events first, so that a clip chosen in this frame is also the one that is advanced. The
        // character screens have no events and step only.
        if (world)
            ApplyMotionEvents(s, p, *model, frame, motion, scene);
        seatedActionEnded = StepMotion(s, snapshot, *model, frame, motion, focus);
        // Follows a requested emote until it shows. For emote 40, the record is dropped when 40
        // becomes the current motion and kept while 40 is pending; in other cases it is logged
        // once and dropped.
        if (s.emoteAwaited && s.motionId == *s.emoteAwaited)
            s.emoteAwaited.reset();
        else if (s.emoteAwaited && !(s.pending.active && s.pending.motion == *s.emoteAwaited))
        {
            SessionLogPrintf("world view: the own character's emote %u gave way before it showed (motion %u, "
                             "pending %u, moving %d, in action %d, jump %d, sitting %u, dead %d)",
                             static_cast<unsigned>(*s.emoteAwaited), static_cast<unsigned>(s.motionId),
                             s.pending.active ? static_cast<unsigned>(s.pending.motion) : 0u, p.moving ? 1 : 0,
                             s.inAction ? 1 : 0, s.jumpPlaying ? 1 : 0, static_cast<unsigned>(s.sitState),
                             s.dead ? 1 : 0);
            s.emoteAwaited.reset();
        }
    }
    // Uses the state rather than the snapshot; with a model, step 1 has brought the two into line
    // this frame.
    const bool riding = world && s.mounted;

    // 5. Taking a seat after a sitting action.
    if (world)
    {
        if (!a.seated)
            s.firstChair = false;
        // firstChair makes this happen once per seat: place and heading are taken at that moment
        // and stay until the action is no longer seated.
        if (seatedActionEnded && !s.pending.active && !s.firstChair)
        {
            s.firstChair = true;
            s.secondChair = true;
            s.seatPosition = p.position;
            s.seatFacing = p.facing;
            motion.storeMotion(s, 0);
        }
    }

    // 6. The palette of the frame.
    Pose pose;
    if (model != nullptr)
    {
        // The model may have changed since the motion was chosen. Its first clip stands in then,
        // and with an empty table the motion stays as it is.
        if (!motion.hasMotion(*model, s.motionId))
            if (const auto clip = motion.firstClip(*model))
                motion.storeMotion(s, *clip);
        pose = motion.findMotionClip(*model, s);
        // The highlight is held back for ten seconds after an action, the limit included: a start
        // at 5000 ms suppresses it up to 15000. The unsigned difference also holds when the clock
        // wraps.
        const bool recentAction = s.actionStart && frame.clockMs - *s.actionStart <= 10000;
        model->highlight = world && p.modelHighlight && !recentAction;
    }

    // 7. The shadow.
    const bool sittingRider = riding && a.seated;
    ActorShadow shadow;
    shadow.kind = 3;
    shadow.dungeon = frame.dungeon;
    shadow.translucent = p.translucencyLevel >= 2 || s.firstChair || p.translucencyFlag || sittingRider;
    shadow.translucencyState = p.translucencyState;
    if (world && model != nullptr)
    {
        // A rider gets no shadow of its own here; the same shadow settings go to drawMount further
        // down.
        if (!riding)
            scene.drawEntityShadow(list, shadow, *model, pose, s.dead || p.low);
        scene.drawModelShadow(list, p.translucencyState != 0 ? kTranslucentCharacterAlpha : 1.0f);
    }

    // 8. Matrices, kept for picking.
    if (!world && renderer.focusSlot != nullptr)
        *renderer.focusSlot = focus;
    // The outer function copies these after the pass, so picking works with the size, matrices and
    // pose that were drawn. Without a model the pose is a default one.
    renderer.pickWidth = frame.width;
    renderer.pickHeight = frame.height;
    renderer.pickView = frame.view;
    renderer.pickProjection = frame.projection;
    renderer.pickPose = pose;
    ++renderer.visibility->character.animatedFrames;
    if (model != nullptr)
        SetTransform(list, MultiplyMatrices(model->model.world, frame.viewProjection));

    // 9. The draw inside the slot's two occlusion queries.
    const bool translucent = world && (p.translucencyState != 0 || p.translucencyFlag ||
                                       p.translucencyLevel >= 2 || s.firstChair || sittingRider);
    const float alpha = translucent ? kTranslucentCharacterAlpha : 1.0f;
    const bool ownRateAction = s.inAction && s.actionOwnRate;
    const NockedArrow arrow{s.motionTime, ownRateAction};
    const std::uint32_t slot = frame.frameSlot;
    // The results land in the buffer the fenced readers map; a renderer without the character-only
    // queries or that buffer draws without them.
    platform::gpu::Resource* readback =
        renderer.visibility != nullptr ? renderer.visibility->buffer.get() : nullptr;
    platform::gpu::QueryHeap* const queries = readback != nullptr ? renderer.queries : nullptr;

    // Decided after the motion step, so an action that begins in this frame already takes the
    // weapons off the body.
    if (model != nullptr)
        model->model.weaponsSheathed = WeaponsRestOnBody(world, s, frame.clockMs);
    // Opened and closed even without a model, because the resolve at the end copies both results
    // and needs both queries to have been ended.
    if (queries != nullptr)
        list.beginQuery(*queries, platform::gpu::QueryType::Occlusion, CharacterResultIndex(slot));
    if (model != nullptr)
        DrawCharacterModel(drawing, list, model->model, pose, slot, 0, *heap, alpha, renderer.reflections,
                           arrow);
    if (queries != nullptr)
        list.endQuery(*queries, platform::gpu::QueryType::Occlusion, CharacterResultIndex(slot));

    if (queries != nullptr)
        list.beginQuery(*queries, platform::gpu::QueryType::Occlusion, AttachmentResultIndex(slot));
    // secondChair drops the second draw in any case, while p.low drops it only outside an action
    // that runs at its own rate.
    const bool skipBlended = world && (s.secondChair || (p.low && !ownRateAction));
    if (model != nullptr && !skipBlended)
        DrawCharacterModel(drawing, list, model->model, pose, slot, 1, *heap, alpha, renderer.reflections,
                           arrow);
    // Gets the same decision about the second draw, so the reflection shows what the character
    // shows.
    if (model != nullptr && world && drawing.reflections != nullptr)
        drawing.reflections->queue(model->model, *heap, pose, alpha, !skipBlended);
    const std::uint32_t attachments = model != nullptr ? model->attachmentCount : 0;
    if (queries != nullptr)
        list.endQuery(*queries, platform::gpu::QueryType::Occlusion, AttachmentResultIndex(slot));

    if (model != nullptr)
    {
        // Taken from this frame's pose, so the recorded hands match the body just drawn.
        if (world && renderer.hands != nullptr)
            RecordHandTransforms(*renderer.hands, p.characterId, *model, pose);
        // The companion on its shoulder is as see-through as the character.
        if (world && renderer.companionOpacity != nullptr)
            *renderer.companionOpacity = alpha;
        scene.drawCharacterEquipment(list, *model, pose, frame.viewProjection, world);
        // The own cloak's cloth moves only in the world (never culled there); on the character
        // screens it hangs in its rest pose.
        std::optional<CloakEnvironment> cloakScene;
        if (world)
        {
            cloakScene = CloakEnvironment{frame.dt, frame.eye, false, true};
            // The cloth does not hang through the ground under the character.
            if (renderer.ground != nullptr && *renderer.ground)
                if (const std::optional<float> floor = (*renderer.ground)(p.position[0], p.position[2]))
                    cloakScene->groundHeight = *floor;
        }
        DrawCharacterCloak(drawing, list, *model, pose, slot, *heap, frame.viewProjection, cloakScene);
        scene.drawCharacterAttachments(list, *model, frame.dt, !(world && a.seated));
        // Set again because the equipment, cloak and attachment draws above have used the same
        // list since the transform was first set.
        SetTransform(list, MultiplyMatrices(model->model.world, frame.viewProjection));
        // In the world the creature walks after the character on the ground the mounts stand on.
        std::optional<CreatureWorldFrame> follow;
        if (world)
        {
            follow.emplace();
            follow->owner.position = p.position;
            follow->owner.heading = p.facing;
            follow->owner.level = kCreatureGaitLevel;
            follow->clockMs = frame.clockMs;
            if (renderer.ground != nullptr)
                follow->ground = *renderer.ground;
            follow->viewProjection = frame.viewProjection;
            follow->shadows = renderer.shadows;
            // Outside dungeons its creature lays its silhouette; the own model outlives the frame's
            // shadow pass, so the creature's is not kept alive here.
            if (!frame.dungeon)
                follow->projectedOwner = std::shared_ptr<UploadedCharacterModel>(std::shared_ptr<void>(), model);
        }
        DrawCharacterAttachments(drawing, list, *model, pose, slot, *heap, 1.0f, frame.dt, !(world && a.seated),
                                 follow ? &*follow : nullptr);
        // The mount takes the locomotion chosen in step 12, not the rider's own motion.
        if (riding)
            scene.drawMount(list, p.characterId, frame.viewProjection, snapshot, shadow, s.riderMotion);
        CharacterPartParameters parts;
        if (world)
        {
            parts.position = p.position;
            parts.direction = {std::sin(p.facing), 0.0f, std::cos(p.facing)};
            // Keeps the last turn when the rate drops to zero: a rate of 2 over 0.02 seconds gives
            // 0.04, and that value stays until the next turn.
            if (p.turnRate != 0)
                s.lastTurn = p.turnRate * frame.dt;
            parts.turn = s.lastTurn;
            parts.mountKind = p.mountKind;
            parts.upright = !a.seated && !s.dead;
            // A rider's jump flag survives step 14 only on mount kind 3, so for other mounts this
            // depends on moving without walking.
            parts.ridingFast = riding && ((p.moving && !p.walking) || s.jumpPlaying);
            parts.alpha = translucent ? 0.5f : 1.0f;
        }
        else
        {
            // The snapshot's player position is not used on the character screens; the place is
            // read from the translation row of the model's matrix.
            const Matrix4& m = model->model.world;
            parts.position = {m[3][0], m[3][1], m[3][2]};
            parts.direction = {-m[0][0], 0.0f, -m[0][2]};
        }
        scene.drawCharacterParts(list, *model, parts);
        if (world)
            scene.drawCharacter(list, *model, p.itemHighlight, a.seated, riding, alpha);
    }

    if (rosterShown)
        scene.drawRosterSceneExtras(list, frame.viewProjection, frame.dt);
    // Outside the model checks, since the creation screen has set the model to null and would lose
    // its extras otherwise.
    if (creationShown)
        scene.drawCreationSceneExtras(list, frame.viewProjection, frame.dt);

    if (model != nullptr)
    {
        SetTransform(list, MultiplyMatrices(model->model.world, frame.viewProjection));
        const std::uint32_t characterId = world ? p.characterId : model->characterId;
        std::uint8_t trail = p.trailColour;
        // The character screens take the colour from the focused roster slot, with 0 when no slot
        // is in focus.
        if (!world)
            trail = focus >= 0 ? snapshot.slotTrailColours[static_cast<std::size_t>(focus)] : 0;
        // Applies in the world only: seat, mount and translucency turn the effects off there,
        // while the character screens keep them on whatever the snapshot's player says.
        const bool effectsEnabled =
            !(world && (p.translucencyState != 0 || s.secondChair || riding || a.seated));
        scene.collectCharacterEffects(*model, pose, s.motionId, characterId, s.motionTime, trail,
                                      effectsEnabled);
        // The own parts' effects: swing trails, item and glow emitters, part effects. In the
        // world the glow follows the worn weapon's enhancement step; a roster record carries no
        // step, so the character screens show the items' own effects without a glow.
        if (renderer.partEffects != nullptr)
            UpdateModelPartEffects(*renderer.partEffects, model->model, model->actions.get(), pose,
                                   world ? p.enchantLevel : std::uint8_t{0}, effectsEnabled,
                                   {characterId, false}, s.motionId, s.motionTime, drawing.helmetOption);
        scene.clearTrails();
        if (world)
            scene.recordWeaponTrailSample(characterId, *model, pose);
    }

    if (queries != nullptr)
    {
        VisibilityReadback& visibility = *renderer.visibility;
        // Copies the character and attachment results together, 8 bytes each, so slot 2 starts at
        // byte 32. This relies on the attachment query lying right behind the character query in
        // the heap.
        list.resolveQueryData(*queries, platform::gpu::QueryType::Occlusion, CharacterResultIndex(slot), 2,
                              *readback, 16ull * slot);
        visibility.pending[CharacterResultIndex(slot)] = true;
        visibility.pending[AttachmentResultIndex(slot)] = true;
        // Notes whether a model was drawn at all, so a count of zero samples can be told from a
        // frame that had nothing to show.
        visibility.expected[CharacterResultIndex(slot)] = model != nullptr;
        visibility.expected[AttachmentResultIndex(slot)] = attachments != 0;
        // Keeps the highest count seen so far, not that of this frame.
        visibility.character.mostEquippedParts =
            std::max<std::uint64_t>(visibility.character.mostEquippedParts, attachments);
    }

    if (!world && frame.hasEffectRuntime)
        scene.drawCharacterSceneEffects(list);
}

void CharacterSceneHooks::uploadPendingTexture(CommandList& list, UploadedCharacterModel& model)
{
    // A model's textures are written in place and wait in the copy state: drawn before their
    // transition, they would be read in the wrong layout.
    UploadPendingTexture(list, model);
}

namespace
{

// The front-end screens answer for their scenes; everything else goes to the given hooks.
class FrontEndCharacterScene final : public CharacterSceneHooks
{
  public:
    // Holds references only, so it must not outlive the call that makes it; the outer
    // DrawLocalCharacter builds it for a single pass.
    FrontEndCharacterScene(FrontEndScreenHooks& frontEnd, CharacterSceneHooks& world,
                           const UiFrameSnapshot& snapshot, std::uint32_t frameSlot)
        : frontEnd_(frontEnd), world_(world), snapshot_(snapshot), frameSlot_(frameSlot)
    {
    }
    bool rosterSceneShown() override { return frontEnd_.shouldDrawCharacterSceneIdle(snapshot_); }
    bool creationSceneShown() override { return frontEnd_.shouldDrawCharacterScenePreview(snapshot_); }
    void updateRosterSlotMotions(float dt) override { frontEnd_.updateRosterSlotMotions(snapshot_, dt); }
    void drawRosterSceneExtras(CommandList& list, const Matrix4& viewProjection, float dt) override
    {
        frontEnd_.drawRosterSceneExtras(list, &snapshot_, viewProjection, frameSlot_, dt);
    }
    void drawCreationSceneExtras(CommandList& list, const Matrix4& viewProjection, float dt) override
    {
        frontEnd_.drawCreationSceneExtras(list, &snapshot_, viewProjection, frameSlot_, dt);
    }

    // From here on the overrides hand their arguments to world_ unchanged. A hook added to
    // CharacterSceneHooks needs the same forwarding, or calls through this adapter would stop at
    // the base class.
    void uploadPendingTexture(CommandList& list, UploadedCharacterModel& model) override
    {
        world_.uploadPendingTexture(list, model);
    }
    std::optional<Matrix4> riderTransform(const UploadedCharacterModel& model, std::uint32_t motion,
                                          bool jump) override
    {
        return world_.riderTransform(model, motion, jump);
    }
    void drawEntityShadow(CommandList& list, const ActorShadow& shadow, const UploadedCharacterModel& model,
                          const Pose& pose, bool deadOrLow) override
    {
        world_.drawEntityShadow(list, shadow, model, pose, deadOrLow);
    }
    void drawModelShadow(CommandList& list, float alpha) override { world_.drawModelShadow(list, alpha); }
    void drawCharacterEquipment(CommandList& list, UploadedCharacterModel& model, const Pose& pose,
                                const Matrix4& viewProjection, bool cloth) override
    {
        world_.drawCharacterEquipment(list, model, pose, viewProjection, cloth);
    }
    void drawCharacterAttachments(CommandList& list, UploadedCharacterModel& model, float dt,
                                  bool shown) override
    {
        world_.drawCharacterAttachments(list, model, dt, shown);
    }
    // Both forms of drawMount are forwarded; the pass above uses the longer one, which also
    // carries the snapshot and the mount's motion.
    void drawMount(CommandList& list, std::uint32_t id, const Matrix4& viewProjection,
                   const ActorShadow& shadow) override
    {
        world_.drawMount(list, id, viewProjection, shadow);
    }
    void drawMount(CommandList& list, std::uint32_t id, const Matrix4& viewProjection,
                   const UiFrameSnapshot& snapshot, const ActorShadow& shadow,
                   std::uint32_t riderMotion) override
    {
        world_.drawMount(list, id, viewProjection, snapshot, shadow, riderMotion);
    }
    void drawCharacterParts(CommandList& list, UploadedCharacterModel& model,
                            const CharacterPartParameters& parts) override
    {
        world_.drawCharacterParts(list, model, parts);
    }
    void drawCharacter(CommandList& list, UploadedCharacterModel& model, std::uint32_t itemHighlight,
                       bool seated, bool mounted, float alpha) override
    {
        world_.drawCharacter(list, model, itemHighlight, seated, mounted, alpha);
    }
    void collectCharacterEffects(UploadedCharacterModel& model, const Pose& pose, std::uint32_t motion,
                                 std::uint32_t id, float time, std::uint8_t trail, bool enabled) override
    {
        world_.collectCharacterEffects(model, pose, motion, id, time, trail, enabled);
    }
    void clearTrails() override { world_.clearTrails(); }
    void recordWeaponTrailSample(std::uint32_t id, UploadedCharacterModel& model, const Pose& pose) override
    {
        world_.recordWeaponTrailSample(id, model, pose);
    }
    void drawCharacterSceneEffects(CommandList& list) override { world_.drawCharacterSceneEffects(list); }

  private:
    FrontEndScreenHooks& frontEnd_;
    CharacterSceneHooks& world_;
    const UiFrameSnapshot& snapshot_;
    std::uint32_t frameSlot_;
};

} // namespace

void DrawLocalCharacter(SceneRenderer& renderer, CommandList& list, const UiFrameSnapshot& snapshot,
                        const LocalCharacterFrame& frame, CharacterMotionHooks& motion,
                        CharacterSceneHooks& scene)
{
    SceneDeviceResources& gpu = renderer.gpu();
    SceneFrameState& frameState = renderer.frameState();
    LocalCharacterPassState& state = renderer.localCharacterPass();
    // A local that the pass points to, so the pointer is good until this function returns.
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer);
    LocalCharacterRenderer pass;
    pass.drawing = &drawing;
    pass.motion = &state.localMotion;
    // Plain pointers, with ownership left to the resources; an empty roster slot gives null, which
    // the pass accepts.
    for (std::size_t i = 0; i < pass.rosterModels.size(); ++i)
        pass.rosterModels[i] = renderer.resources().rosterModels[i].get();
    pass.playerModel = state.characterModels[0].get();
    pass.partEffects = &renderer.actorPass().partEffects;
    // Looked up with find, so an unknown character adds no entry; its appearance pointer is then
    // left unset.
    const auto appearance = state.appearanceMap.find(snapshot.localPlayer.characterId);
    if (appearance != state.appearanceMap.end())
        pass.localAppearance = &appearance->second;
    pass.reflections = frameState.characterDrawingOptions[2] != 0;
    // Set only when a ground function exists, so the pass can skip the cloak's floor and the
    // creature's ground without one.
    if (renderer.actorPass().mounts.ground)
        pass.ground = &renderer.actorPass().mounts.ground;
    pass.shadows = &renderer.actorPass().projectedShadows;
    pass.hands = &renderer.actorPass().handTransforms;
    pass.companionOpacity = &renderer.actorPass().companions.ownOpacity;
    pass.focusSlot = &state.focusSlot;
    pass.queries = gpu.characterQueries.get();
    pass.visibility = &gpu.visibility;
    if (frameState.frontEndHooks != nullptr)
    {
        // Wraps the given hooks, so the front-end screens answer for the roster and creation
        // scenes and the rest still reaches the caller's hooks.
        FrontEndCharacterScene frontEndScene(*frameState.frontEndHooks, scene, snapshot, frame.frameSlot);
        DrawLocalCharacter(pass, list, snapshot, frame, motion, frontEndScene);
    }
    else
    {
        DrawLocalCharacter(pass, list, snapshot, frame, motion, scene);
    }
    // pass is a local, so what picking needs later is written back to the lasting state here.
    state.lastViewportWidth = pass.pickWidth;
    state.lastViewportHeight = pass.pickHeight;
    state.lastView = pass.pickView;
    state.lastProjection = pass.pickProjection;
    // Moved, not copied, since the pass is not read again.
    state.lastFocusPose = std::move(pass.pickPose);
}

// Gathers the scene flags and the frame's values into one copy for the pass. viewProjection is
// taken as given and not rebuilt from view and projection, so the caller must keep the three
// consistent.
LocalCharacterFrame LocalCharacterFrameOf(const SceneResources& scene, const ScenePassFrame& frame,
                                          bool hasEffectRuntime)
{
    LocalCharacterFrame out;
    out.world = scene.world;
    out.dungeon = scene.dungeon;
    out.dt = frame.dt;
    out.clockMs = frame.milliseconds;
    out.frameSlot = frame.frameSlot;
    out.width = frame.width;
    out.height = frame.height;
    out.view = frame.view;
    out.projection = frame.projection;
    out.viewProjection = frame.viewProjection;
    out.eye = frame.eye;
    out.hasEffectRuntime = hasEffectRuntime;
    return out;
}

} // namespace native
