/*
 * Poses and draws the actors around the local player in two passes, each player group or entity
 * category inside its own occlusion query. Players come first: counters in the snapshot are
 * compared with remembered copies to start motions, the motion is stepped, and the resulting pose
 * feeds the shadow, body, equipment and effects. Entities follow in four category sub-passes;
 * their motion is not advanced here, their poses come from a memo shared by equal motion states,
 * and their batched draws are flushed before the query ends. The character drawing options and the
 * bound heap are shared by successive actors, so a step that changes them for one actor restores
 * them.
 */
#include "client/render/actor_passes.h"

#include "client/render/entity_models.h"
#include "client/render/ground_patch.h"
#include "client/render/model_part_effects.h"
#include "client/render/player_character_models.h"
#include "client/render/projected_shadows.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_pass_hooks.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/character_cloak.h"
#include "client/world/character_placement.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <typeinfo>

namespace native
{

using platform::gpu::CommandList;
using platform::gpu::QueryType;

namespace
{

// The culling sphere of a player is centred this far above its position.
constexpr float kPlayerSphereRaise = 0.1f;
constexpr float kPlayerSphereRadius = 1.0f;
constexpr float kNpcSphereRadius = 1.0f;
constexpr float kMonsterShadowRadius = 0.3f;
// The half-width of the own character's round shadow, as the other actors'.
constexpr float kLocalCharacterShadowSize = 0.3f;
constexpr float kNpcShadowRadius = 0.5f;
// Set in an entity's id to form its key in the entity motion cache: id 5 is kept under 0x80000005.
constexpr std::uint32_t kMonsterCacheBit = 0x80000000u;

// Scales a placement's three axes (not its position).
void ScaleModelAxes(Matrix4& world, float scale)
{
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t column = 0; column < 3; ++column)
            world[row][column] *= scale;
}

// Alpha values are kept to whole 1/255 steps, rounded down.
float Quantise(float alpha)
{
    // An alpha of 0.5 becomes floor(127.5) / 255 = 127/255, and anything from 1 up is exactly 1.
    if (alpha >= 1.0f)
        return 1.0f;
    // The negated test also catches NaN, which compares false with everything. A positive alpha
    // below 1/255 passes this line but floors to 0 below, so callers testing for alpha above 0
    // treat such an actor as not drawn.
    if (!(alpha > 0.0f))
        return 0.0f;
    return std::floor(alpha * 255.0f) / 255.0f;
}

float Distance(const UiVector3& a, const UiVector3& b)
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A hint that the memory at `p` is read soon (nothing where the compiler has no such hint).
inline void PrefetchForRead(const void* p)
{
#if defined(__GNUC__) || defined(__clang__)
    // The second argument asks for a read, the third for the data to stay in as many cache levels
    // as possible.
    __builtin_prefetch(p, 0, 3);
#else
    (void)p;
#endif
}

// The parts of a model the entity pass reads first: its placement and parts, its heap and body
// size, its clip table and its texture state.
void PrefetchModel(const UploadedCharacterModel& model)
{
    // These lines take addresses inside the object without reading it, so the hints cause no cache
    // miss of their own. The action table behind the pointer needs a separate fetch, which the
    // entity pass asks for one entity later.
    PrefetchForRead(&model.model.world);
    PrefetchForRead(&model.model.meshes);
    PrefetchForRead(&model.heap);
    PrefetchForRead(&model.actions);
    PrefetchForRead(&model.texturesUploaded);
}

// Makes the model's own heap current, or the scene heap when it has none, and returns the one
// chosen so that the draw calls can be given the same heap. The bind is skipped when that heap is
// already the last bound, which is common when neighbouring models share the scene heap.
platform::gpu::DescriptorHeap& BindModelHeap(CharacterDrawRenderer& drawing, CommandList& list,
                                             const UploadedCharacterModel& model)
{
    platform::gpu::DescriptorHeap& heap =
        model.heap != nullptr ? *model.heap : *drawing.descriptors->sceneHeap;
    if (drawing.descriptors->lastBoundHeap != &heap)
        BindSceneDescriptors(*drawing.descriptors, list, heap);
    return heap;
}

// The motion events of one nearby player, each compared with the copy of its counter, in their
// fixed order.
void ApplyNearbyMotionEvents(RenderedNearbyPlayerState& state, const UiNearbyPlayer& in,
                             UploadedCharacterModel& model, const std::vector<MotionEvent>& events,
                             const NearbyActorFrame& frame, CharacterMotionHooks& motion)
{
    // Each block below compares for inequality, not for order, so a counter that wraps still
    // registers, and several steps between two frames count as one event. Most blocks store the
    // new counter before testing whether the model has the motion, so an event that cannot be
    // played is dropped instead of being tried again next frame.
    LocalMotionState& s = state.motion;
    const UiLocalPlayer& p = in.state;
    const UiSeatedAction& a = p.action;
    if (!state.seenCounters)
    {
        // A player met for the first time starts from its current counters.
        state.seenCounters = true;
        // With the copies equal to the snapshot, none of the counter comparisons below fires in
        // this first frame. A player who comes into view with a jump counter of 7 is remembered at
        // 7 and does not replay that old jump.
        s.lastRepositionCounter = p.repositionCounter;
        state.lastSpecialActionCounter = in.specialActionCounter;
        state.lastHoldCounter = in.holdCounter;
        s.lastJumpCounter = p.jumpCounter;
        s.lastActionSerial = a.serial;
        s.lastActionTargetSerial = a.targetSerial;
        s.lastEmoteCounter = p.emoteCounter;
        s.sitSerial = p.sitStandCounter;
        s.mounted = p.mounted;
    }

    if (p.mounted != s.mounted)
    {
        s.mounted = p.mounted;
        if (p.mounted)
        {
            // Mounting stores the idle motion for this kind of mount if the model has it, and
            // drops whatever emote, jump or sit was in progress. Dismounting instead requests
            // motion 0 as the pending motion.
            const std::uint32_t idle = MountIdleMotion(p.mountKind);
            if (motion.hasMotion(model, idle))
                motion.storeMotion(s, idle);
            ClearEmoteJumpSitSpecial(s);
        }
        else
        {
            motion.setPendingMotion(s, 0);
        }
    }

    if (p.repositionCounter != s.lastRepositionCounter)
    {
        // A reposition restarts the character from motion 0, so what it was doing at the old place
        // does not carry on at the new one.
        s.lastRepositionCounter = p.repositionCounter;
        if (motion.hasMotion(model, 0))
            motion.storeMotion(s, 0);
        ClearEmoteJumpSitSpecial(s);
    }

    // Runs whether or not a counter changed, since hits come from the shared event list and not
    // from the snapshot's counters. That list is cleared after the player loop, so each player in
    // it sees the same events.
    ApplyHitReactions(s, model, p, p.dead, events, motion);

    if (in.specialActionCounter != state.lastSpecialActionCounter)
    {
        state.lastSpecialActionCounter = in.specialActionCounter;
        if (motion.hasMotion(model, kSpecialActionMotion))
        {
            motion.storeMotion(s, kSpecialActionMotion);
            // The sit state doubles as the marker for this motion: while it holds this value,
            // StepNearbyMotion runs actionCompletion ahead of any action, emote or locomotion.
            s.sitState = kActionCompletionState;
        }
    }

    if (a.targetSerial != s.lastActionTargetSerial)
    {
        s.lastActionTargetSerial = a.targetSerial;
        // A changed target serial takes a running action back towards motion 0. The inAction flag
        // stays set here and is cleared later, when the action timer reports that it is done.
        if (s.inAction && motion.actionStillValid(a))
            motion.setPendingMotion(s, 0);
    }

    if (in.holdCounter != state.lastHoldCounter)
    {
        state.lastHoldCounter = in.holdCounter;
        // The hold counter matters for a dead player alone; for a living one it is just noted.
        if (p.dead && motion.hasMotion(model, kDeathMotion))
            motion.storeMotion(s, kDeathMotion);
    }

    if (p.jumpCounter != s.lastJumpCounter)
    {
        s.lastJumpCounter = p.jumpCounter;
        // The jump starts only if the current action serial is the one the jump was made under,
        // and the player is not seated. Otherwise it is dropped, its counter having been noted
        // already.
        if (!a.seated && a.serial == in.jumpSerial)
        {
            // A mounted player gets the jumpPlaying flag without a jump motion of its own, so a
            // model lacking that motion is an error only on foot. The flag is later read by
            // riderTransform and for ridingFast.
            if (!p.mounted)
            {
                if (!motion.hasMotion(model, kJumpMotion))
                    throw std::runtime_error("Nearby player lacks the original source jump animation");
                motion.storeMotion(s, kJumpMotion);
            }
            s.jumpPlaying = true;
            // Marks the action serial as seen so that the next block does not start an action over
            // the jump. With a last serial of 4, and both the action and jump serials at 5, the
            // copy becomes 5 and the comparison below finds no change.
            s.lastActionSerial = a.serial;
        }
    }

    if (a.serial != s.lastActionSerial)
    {
        s.lastActionSerial = a.serial;
        if (motion.hasMotion(model, a.actionId))
        {
            // There are three ways in: the seated motion is requested as pending, a new action is
            // stored at once, and a serial equal to repeatSerial restarts the motion timer of what
            // is already playing.
            if (a.actionId == kSeatedActionMotion)
                motion.setPendingMotion(s, kSeatedActionMotion);
            else if (a.serial != a.repeatSerial)
                motion.storeMotion(s, a.actionId);
            else
                motion.startMotionTimer(s);
            StartActionTimer(s, a, frame.clockMs);
            ClearEmoteJumpSitSpecial(s);
        }
    }

    if (p.emoteCounter != s.lastEmoteCounter)
    {
        s.lastEmoteCounter = p.emoteCounter;
        // An emote or sit motion that the model lacks is an error, unlike an action, which is
        // passed over. Coming after the action block, an emote has the last word on the pending
        // motion when both arrive in one frame.
        if (!motion.hasMotion(model, p.emoteId))
            throw std::runtime_error("Nearby player lacks the original emote animation");
        motion.setPendingMotion(s, p.emoteId);
        s.emotePlaying = true;
        s.emoteStart = frame.clockMs;
    }

    if (p.sitStandCounter != s.sitSerial)
    {
        s.sitSerial = p.sitStandCounter;
        const bool sittingDown = p.sitStandTarget != 0;
        const std::uint32_t sitMotion = sittingDown ? kSitDownMotion : kStandUpMotion;
        if (!motion.hasMotion(model, sitMotion))
            throw std::runtime_error("Nearby player lacks the original sit/stand animation");
        // The sit state and the stored motion must be set together: the state makes
        // StepNearbyMotion drive the clip through sitStep until it returns to 0.
        s.sitState = sittingDown ? kSitDownState : kStandUpState;
        motion.storeMotion(s, sitMotion);
    }
}

// Advances the motion by one frame through a single branch, in order of precedence: death, special
// action or sit, action, emote, locomotion, jump. A state further down waits while one above it is
// active. Events must have been applied first, because they set the flags that choose the branch.
void StepNearbyMotion(RenderedNearbyPlayerState& state, const UiNearbyPlayer& in, const UploadedCharacterModel& model,
                      bool low, const NearbyActorFrame& frame, CharacterMotionHooks& motion)
{
    LocalMotionState& s = state.motion;
    const UiLocalPlayer& p = in.state;
    const UiSeatedAction& a = p.action;
    const float dt = frame.dt;

    if (p.dead)
    {
        // The death motion is stored once, when it is not current yet; storing it each frame would
        // keep restarting it. The early return leaves the transition and the other states
        // untouched while the player is dead.
        if (s.motionId != kDeathMotion && motion.hasMotion(model, kDeathMotion))
            motion.storeMotion(s, kDeathMotion);
        motion.deathHold(s, p.deathHoldDirection, dt);
        return;
    }
    // The transition step stands first in the condition because it has to run every frame,
    // whichever branch follows. The tests after it decide only whether the action's elapsed time
    // moves as well.
    if (motion.stepMotionTransition(s, dt) && s.inAction && motion.actionStillValid(a))
        s.actionElapsed += dt;
    // The count is raised to at least 1 before the subtraction, since 0 - 1 would wrap to a huge
    // unsigned number. A clip of 30 frames gives 29, and one of 0 or 1 frames gives 0.
    const float lastFrame =
        static_cast<float>(std::max<std::uint32_t>(motion.frameCount(model, s.motionId), 1) - 1);
    if (s.sitState == kActionCompletionState)
    {
        motion.actionCompletion(s, model, dt);
        // The call above can bring the sit state to 0, which ends the special action; motion 0 is
        // then requested once, as this branch is not entered again.
        if (s.sitState == 0)
            motion.setPendingMotion(s, 0);
    }
    else if (s.sitState != 0)
    {
        motion.sitStep(s, motion.frameCount(model, s.motionId), dt);
        // As with the special action, the frame in which the state reaches 0 is the one that
        // requests motion 0.
        if (s.sitState == 0)
            motion.setPendingMotion(s, 0);
    }
    else if (s.inAction)
    {
        // The clip runs at 30 frames per unit of dt or at the action's own speed, and stops on its
        // last frame. At the 30 rate, a time of 20 with dt 0.5 would reach 35 and is held at 29
        // for a clip of 30 frames.
        s.motionTime = std::min(lastFrame, s.motionTime + dt * (s.actionOwnRate ? 30.0f : a.speed));
        const ActionTimerResult result = motion.actionTimerStep(
            s.actionElapsed, ActionPlayDuration(a, s.actionOwnRate, lastFrame), a.hold, dt);
        if (result.decision == ActionTimerDecision::Restart)
            motion.startMotionTimer(s);
        // A seated action that is not rising stays active even when its timer is done, so the
        // player keeps sitting until the snapshot says it is getting up.
        if (result.done && (!a.seated || a.rising))
        {
            s.inAction = false;
            motion.setPendingMotion(s, 0);
        }
    }
    else if (s.emotePlaying)
    {
        StepEmoteClip(s, lastFrame, dt, motion);
    }
    else if (!s.jumpPlaying || !motion.hasMotion(model, s.motionId))
    {
        // Stays empty for a player that has not started an action, so the chooser can tell that
        // case from one that began 0 ms ago.
        std::optional<std::uint32_t> sinceAction;
        if (s.actionStart)
            sinceAction = frame.clockMs - *s.actionStart;
        const std::uint32_t weapon = in.weaponItemKinds[in.appearanceFlag != 0 ? 1 : 0];
        std::uint32_t chosen = motion.chooseLocomotionMotion(p, weapon, sinceAction, low);
        // A motion the model lacks falls back to the plain locomotion kind. That one is not
        // checked here; the player pass tests the motion that ends up current and takes the
        // model's first clip if need be.
        if (!motion.hasMotion(model, chosen))
            chosen = motion.locomotionKind(p);
        // A mounted player's motion is left to mountedMotionStep, which the player pass calls just
        // before this step. Requesting a walking motion here would work against it.
        if (!p.mounted && chosen != s.motionId)
            motion.setPendingMotion(s, chosen);
        // Playback is scaled by the speed factor only for a moving player that is not walking and
        // has the locomotion variant: with a factor of 1.5, a dt of 0.02 advances the clip by
        // 0.03.
        const bool fast = p.moving && !p.walking && p.locomotionVariant;
        // This branch also takes a jump whose current motion the model lacks, so jumpPlaying can
        // still be set here and has to be cleared.
        if (motion.advanceMotionClip(s, model, fast ? dt * p.speedFactor : dt) && s.motionId != kJumpMotion)
            s.jumpPlaying = false;
    }
    else if (motion.advanceMotionClip(s, model, dt))
    {
        // A jump holds off locomotion until its clip reports its end; from the next frame the
        // branch above chooses the motion again.
        s.jumpPlaying = false;
    }
}

ActorShadow PlayerShadow(const UiNearbyPlayer& in, const NearbyActorRenderer& renderer,
                         const NearbyActorFrame& frame)
{
    ActorShadow shadow;
    shadow.kind = 2;
    shadow.dungeon = renderer.dungeon;
    shadow.translucent = frame.translucentShadows;
    // With the option off the player's translucency is reported as 0, so it has no influence on
    // the shadow.
    shadow.translucencyState = frame.playerShadowOption ? in.state.translucencyState : 0;
    return shadow;
}

// BeginQuery and EndQuery share this test so that a begun query is always matched by an end. The
// query objects and the readback buffer must be present together, as a result needs both.
bool QueriesOn(const NearbyActorRenderer& renderer)
{
    return renderer.queries != nullptr && renderer.visibility != nullptr && renderer.visibility->buffer;
}

void BeginQuery(NearbyActorRenderer& renderer, CommandList& list, std::uint32_t index)
{
    if (QueriesOn(renderer))
        list.beginQuery(*renderer.queries, QueryType::Occlusion, index);
}

// Resolves the group's result and marks it pending, expecting samples when something was drawn.
void EndQuery(NearbyActorRenderer& renderer, CommandList& list, std::uint32_t index, bool drew)
{
    if (!QueriesOn(renderer))
        return;
    list.endQuery(*renderer.queries, QueryType::Occlusion, index);
    VisibilityReadback& visibility = *renderer.visibility;
    // Each result takes eight bytes at its own index, so index 3 is written at byte 24. The
    // resolve has to follow endQuery, and pending is set once the copy has been recorded.
    list.resolveQueryData(*renderer.queries, QueryType::Occlusion, index, 1, *visibility.buffer,
                          8ull * index);
    visibility.pending[index] = true;
    visibility.expected[index] = drew;
}

// Draws the separately held seated figures in one fixed seated pose, opaque and with shadows,
// after the ordinary players but inside their query. It sets drew through the reference, so a
// frame with figures alone still expects samples.
void DrawSeatedFigures(NearbyActorRenderer& renderer, CommandList& list, const UiFrameSnapshot& snapshot,
                       const std::map<std::uint32_t, UiNearbyPlayer>& players, const NearbyActorFrame& frame,
                       CharacterMotionHooks& motion, CharacterSceneHooks& scene, NearbyActorHooks& actors,
                       bool& drew)
{
    if (renderer.seatedFigures == nullptr)
        return;
    actors.prepareFigureEffects();
    CharacterDrawRenderer& drawing = *renderer.drawing;
    for (auto& [id, resident] : *renderer.seatedFigures)
    {
        // A figure without a model or without the seated motion is passed over rather than treated
        // as an error.
        if (!resident.model || !motion.hasMotion(*resident.model, kSeatedActionMotion))
            continue;
        UploadedCharacterModel& model = *resident.model;
        scene.uploadPendingTexture(list, model);
        platform::gpu::DescriptorHeap& heap = BindModelHeap(drawing, list, model);
        // A figure whose player is no longer in the snapshot is still drawn, with the placement
        // its model last had.
        if (const auto in = players.find(id); in != players.end())
        {
            const UiLocalPlayer& p = in->second.state;
            model.model.world = motion.characterBodyScale(
                p.position, {std::sin(p.facing), 0.0f, std::cos(p.facing)}, model.bodySize);
        }
        // A fresh motion state holding just the motion id keeps the figure's pose apart from
        // whatever the player itself is playing.
        LocalMotionState seated;
        seated.motionId = kSeatedActionMotion;
        const Pose pose = motion.findMotionClip(model, seated);
        ActorShadow shadow;
        shadow.kind = 2;
        shadow.dungeon = renderer.dungeon;
        scene.drawEntityShadow(list, shadow, model, pose, false);
        scene.drawModelShadow(list, 1.0f);
        SetTransform(list, MultiplyMatrices(model.model.world, frame.viewProjection));
        DrawCharacterModel(drawing, list, model.model, pose, frame.frameSlot, 0, heap, 1.0f, false, {});
        DrawCharacterModel(drawing, list, model.model, pose, frame.frameSlot, 1, heap, 1.0f, false, {});
        scene.drawCharacterEquipment(list, model, pose, frame.viewProjection, true);
        DrawCharacterCloak(drawing, list, model, pose, frame.frameSlot, heap, frame.viewProjection,
                           CloakEnvironment{frame.dt, snapshot.cameraEye, false, false});
        drew = true;
        (void)snapshot;
    }
}

} // namespace

Pose NearbyActorHooks::findEntityMotionClip(const RenderedEntity& e)
{
    Pose pose;
    poseEntityInto(e, pose);
    return pose;
}

// Writes the pose into the caller's object so that its storage can be reused; an entity without a
// model gives an empty pose.
void NearbyActorHooks::poseEntityInto(const RenderedEntity& e, Pose& pose)
{
    if (!e.model)
        return pose.clear();
    const CharacterActionTable* actions = e.model->actions.get();
    // While a motion is pending, the current and the pending one are mixed. The weight is the
    // timer over kMotionBlendFrames, held between 0 and 1, so halfway through the blend each
    // counts for half.
    if (e.motion.pending.active)
        return BlendedPoseOfActionInto(actions, e.motion.current, e.motionTime, e.motion.pending.motion,
                                       std::clamp(e.motion.timer / kMotionBlendFrames, 0.0f, 1.0f), pose);
    PoseOfActionInto(actions, e.motion.current, e.motionTime, pose);
}

// Mixes the table's address and the key's words into one number. The slot index uses just the low
// bits, so the last step folds higher bits down into them. Equal keys must hash alike, hence the
// words here are the same ones the key stores.
std::uint64_t EntityPoseMemo::hashOf(const Key& key)
{
    std::uint64_t hash = reinterpret_cast<std::uintptr_t>(key.actions);
    for (const std::uint32_t word : {key.current, key.time, key.next, key.timer, std::uint32_t{key.blending}})
        hash = (hash ^ word) * 0x100000001B3ull;
    return hash ^ (hash >> 29);
}

// Starts a new pass by turning this pass's poses into the previous generation, from which poseOf
// can take them over. It has to run once before the first poseOf of a pass; a second call without
// poses between would leave nothing to take over.
void EntityPoseMemo::clear()
{
    // The older generation is about to be overwritten, so its hold on the action tables is
    // released now. The entries themselves stay, and with them the room in their poses.
    for (std::size_t i = 0; i < previousUsed_; ++i)
        previous_[i].table.reset();
    std::swap(entries_, previous_);
    std::swap(slots_, previousSlots_);
    previousUsed_ = used_;
    used_ = 0;
    made_ = 0;
    // A slot of 0 means free and any other value is an entry's index plus one, so zeroing the
    // slots empties the memo although the entry vector keeps its size.
    std::fill(slots_.begin(), slots_.end(), 0u);
}

// Looks a key up in either generation and returns the entry's index plus one, or 0 when it is not
// there.
std::size_t EntityPoseMemo::find(const std::vector<Entry>& entries, const std::vector<std::uint32_t>& slots,
                                 const Key& key, std::uint64_t hash)
{
    // A table that has not been used yet has no slots, and size() - 1 would wrap around.
    if (slots.empty())
        return 0;
    // The slot count is a power of two, so the mask replaces a modulo and the probe runs on from
    // the last slot to the first: with 64 slots, 63 is followed by 0.
    for (std::size_t at = hash & (slots.size() - 1); slots[at] != 0; at = (at + 1) & (slots.size() - 1))
        if (entries[slots[at] - 1].key == key)
            return slots[at];
    return 0;
}

// Returns the pose for an entity's motion state, computing it at most once per pass for equal
// keys. It looks among this pass's entries, then takes over the last pass's pose, and only then
// has the hooks build one. A standing crowd with the same table and times therefore costs a single
// pose.
const Pose& EntityPoseMemo::poseOf(const RenderedEntity& e, NearbyActorHooks& hooks)
{
    Key key;
    key.actions = e.model ? e.model->actions.get() : nullptr;
    key.current = e.motion.current;
    // Times are compared by their bits, so only exactly equal times share a pose and a NaN still
    // matches itself.
    key.time = std::bit_cast<std::uint32_t>(e.motionTime);
    key.blending = e.motion.pending.active;
    // The pending motion and the timer enter the key only during a blend. Outside one they do not
    // affect the pose, and leftover values would split entities that look the same.
    if (key.blending)
    {
        key.next = e.motion.pending.motion;
        key.timer = std::bit_cast<std::uint32_t>(e.motion.timer);
    }
    // A power of two of slots, at most half of them taken, so a probe always ends at a free one.
    if (slots_.size() < 2 * (used_ + 1))
    {
        // With 64 slots, the table holds 32 entries; adding the 33rd needs 66, so it grows to
        // bit_ceil(132) = 256. The first use gives 64.
        slots_.assign(std::bit_ceil(std::max<std::size_t>(64, 4 * (used_ + 1))), 0u);
        for (std::size_t i = 0; i < used_; ++i)
        {
            // The mask has changed with the size, so each entry is placed anew from its hash; the
            // entries themselves do not move.
            std::size_t at = hashOf(entries_[i].key) & (slots_.size() - 1);
            while (slots_[at] != 0)
                at = (at + 1) & (slots_.size() - 1);
            slots_[at] = static_cast<std::uint32_t>(i + 1);
        }
    }
    const std::uint64_t hash = hashOf(key);
    // If the key is not found, the loop stops on a free slot, and that is where the new entry is
    // registered at the end. Nothing in between may change the slots.
    std::size_t at = hash & (slots_.size() - 1);
    for (; slots_[at] != 0; at = (at + 1) & (slots_.size() - 1))
        if (entries_[slots_[at] - 1].key == key)
            return entries_[slots_[at] - 1].pose;
    // Entries beyond used_ are left from earlier passes and are refilled, so the vector grows only
    // when a pass needs more poses than it has held.
    if (used_ == entries_.size())
        entries_.emplace_back();
    Entry& entry = entries_[used_];
    // The last pass's pose of the key moves over (each key is taken once: this pass finds it
    // among its own from now on), its room going back to the last pass's entry.
    if (const std::size_t last = find(previous_, previousSlots_, key, hash); last != 0)
    {
        Entry& kept = previous_[last - 1];
        entry.pose.swap(kept.pose);
        entry.table = std::move(kept.table);
    }
    else
    {
        hooks.poseEntityInto(e, entry.pose);
        // Sharing ownership of the table keeps its address, which is part of the key, from being
        // reused by another table while the entry can still be found.
        entry.table = e.model ? e.model->actions : nullptr;
        // Counts the poses built in this pass, not those taken over or shared.
        ++made_;
    }
    entry.key = key;
    slots_[at] = static_cast<std::uint32_t>(++used_);
    return entry.pose;
}

Matrix4 NearbyActorHooks::monsterPlacementTransform(const EntityPlacement& placement)
{
    // The world's placement of a model standing there: its own z axis points away from where it
    // faces (facing 0 looks along +z).
    return MonsterPlacementTransform(placement.position,
                                     {std::sin(placement.facing), 0.0f, std::cos(placement.facing)});
}

Matrix4 NearbyActorHooks::npcHeadingTransform(const UiVector3& position, float heading)
{
    return monsterPlacementTransform({position, heading});
}

// Moves the fade by dt towards the state the frustum class asks for. Class 1 fades out and leaves
// visible as it was until 0 is reached: from 1 with dt 0.25 that takes four steps. Any other class
// fades in, but only a negative one makes the actor visible, so class 0 hides it at once.
void StepActorFade(ActorFade& fade, std::int32_t classification, float dt)
{
    if (classification == 1)
    {
        fade.fade -= dt;
        if (fade.fade <= 0.0f)
        {
            fade.fade = 0.0f;
            fade.visible = false;
        }
        return;
    }
    fade.fade = std::min(1.0f, fade.fade + dt);
    fade.visible = classification < 0;
}

float NearbyPlayerAlpha(float fade, bool translucent)
{
    // A translucent player keeps its fixed alpha until the fade has dropped to 0.4, then follows
    // the fade down, so it still disappears smoothly. A fade of 0.3 gives 76/255.
    if (translucent && fade > 0.4f)
        return kTranslucentCharacterAlpha;
    return Quantise(fade);
}

float EntityAlpha(float fade, std::uint8_t alphaByte)
{
    float alpha = fade;
    // An alpha byte of 0 or 255 sets no limit. Any other value caps the fade: byte 51 holds a
    // fully faded-in entity at about 0.2, while a fade of 0.1 stays below the cap and wins.
    if (alphaByte != 0 && alphaByte != 255)
        alpha = std::min(alpha, static_cast<float>(alphaByte) / 255.0f);
    return Quantise(alpha);
}

// The result picks both the sub-pass and its query, so it has to stay below
// kVisibilityEntityKinds. Motions 0 and 1 count as moving. The order is standing NPCs, standing
// monsters, moving monsters, moving NPCs, where NPC means any entity whose key kind is not 0.
std::uint32_t EntityCategory(bool npc, std::uint32_t currentMotion)
{
    const bool moving = currentMotion == 0 || currentMotion == 1;
    if (npc)
        return moving ? 3 : 0;
    return moving ? 2 : 1;
}

// Tells whether the model holds the current motion and, during a blend, the pending one too. If
// not, it queues the fallback motion, unless that is already current or another is pending, and
// resets the blend timer. The caller then leaves the entity out for this frame.
bool NpcMotionUsable(EntityMotionState& state, const std::function<bool(std::uint32_t)>& holds)
{
    if (!holds)
        throw std::logic_error("NPC motion check without a motion table");
    if (holds(state.current) && (!state.pending.active || holds(state.pending.motion)))
        return true;
    if (state.current != kNpcFallbackMotion && !state.pending.active)
        state.pending = {true, kNpcFallbackMotion};
    state.timer = 0.0f;
    return false;
}

// An NPC with a nonzero firstValue waits for both readiness values. One that spawns moving also
// needs its navigation and both moving motions, as it could be neither placed nor animated without
// them.
bool NpcPlacementReady(const RenderedEntity& npc, const std::function<bool(std::uint32_t)>& holds)
{
    if (npc.spawn.firstValue != 0 && (npc.spawn.readiness[0] == 0 || npc.spawn.readiness[1] == 0))
        return false;
    if (npc.spawn.moving && (!npc.navigation || !holds(0) || !holds(1)))
        return false;
    return true;
}

// Walks the loaded models rather than the snapshot, so a player appears only when it has both.
// Motion, fade and effect state advance even for players faded out of sight, which lets them
// return in the right state. The whole group shares one query.
void DrawNearbyPlayers(NearbyActorRenderer& renderer, CommandList& list, const UiFrameSnapshot& snapshot,
                       const NearbyActorFrame& frame, CharacterMotionHooks& motion,
                       CharacterSceneHooks& scene, NearbyActorHooks& actors)
{
    const std::map<std::uint32_t, UiNearbyPlayer>& players = snapshot.nearbyPlayers;
    const std::uint32_t index = PlayerResultIndex(frame.frameSlot);
    BeginQuery(renderer, list, index);
    CharacterDrawRenderer& drawing = *renderer.drawing;
    // Stands in when no event list was given, so the code below can hold a plain reference.
    static const std::vector<MotionEvent> kNoEvents;
    const std::vector<MotionEvent>& events = renderer.motionEvents ? *renderer.motionEvents : kNoEvents;
    bool drew = false;

    for (auto& [id, resident] : *renderer.playerModels)
    {
        const auto found = players.find(id);
        if (found == players.end() || found->second.hidden || !resident.model)
            continue;
        const UiNearbyPlayer& in = found->second;
        const UiLocalPlayer& p = in.state;
        UploadedCharacterModel& model = *resident.model;
        // The lookup creates an empty state for a new player, which the motion events below
        // recognise and fill from the current counters.
        RenderedNearbyPlayerState& state = (*renderer.playerStates)[id];
        LocalMotionState& s = state.motion;

        // 1. The query has drawn; the model's textures and heap.
        drew = true;
        scene.uploadPendingTexture(list, model);
        platform::gpu::DescriptorHeap& heap = BindModelHeap(drawing, list, model);
        // A player this far down is given to the locomotion chooser as low, and may also lose its
        // second model draw.
        const bool low = p.position[1] <= -0.4f;

        // 2. Motion events; 3. fidgets, seated actions, the mount; 4. the motion step.
        ApplyNearbyMotionEvents(state, in, model, events, frame, motion);
        // Fidgets are allowed only to a player that is standing idle; any running motion or a seat
        // rules them out.
        const bool mayFidget = !p.dead && s.sitState == 0 && !s.jumpPlaying && !s.inAction && !p.moving &&
                               !in.seatedOnChair && !p.mounted;
        if (const auto fidget = motion.updateCharacterFidget(s, mayFidget, frame.clockMs, p.mounted))
            if (motion.hasMotion(model, *fidget))
            {
                motion.setPendingMotion(s, *fidget);
                // A fidget borrows the emote state, so StepNearbyMotion plays it through its emote
                // branch, timed from this frame.
                s.emotePlaying = true;
                s.emoteStart = frame.clockMs;
            }
        // Repeated each frame while the player sits, which brings the seated motion back if
        // something else replaced it.
        if (p.action.seated && !p.action.rising && s.inAction && motion.hasMotion(model, kSeatedActionMotion))
            motion.setPendingMotion(s, kSeatedActionMotion);
        if (p.mounted)
            motion.mountedMotionStep(s, p.mountKind, p.mountSpeed, frame.dt);
        StepNearbyMotion(state, in, model, low, frame, motion);

        // 6. The palette.
        if (!motion.hasMotion(model, s.motionId))
            if (const auto clip = motion.firstClip(model))
                motion.storeMotion(s, *clip);
        // The pose is taken after the step and the first-clip fallback, and the shadow, body,
        // equipment, cloak and effects of this player are all given this one so that they agree.
        const Pose pose = motion.findMotionClip(model, s);
        // The highlight is held back for 10000 ms after an action starts.
        const bool recentAction = s.actionStart && frame.clockMs - *s.actionStart <= 10000;
        model.highlight = p.modelHighlight && !recentAction;

        // 7. Placement, on the mount while riding.
        model.model.world = motion.characterBodyScale(
            p.position, {std::sin(p.facing), 0.0f, std::cos(p.facing)}, model.bodySize);
        if (p.mounted)
        {
            // The ground placement was set first, so it remains in use when riderTransform has no
            // answer.
            const std::uint32_t riding = p.action.seated ? kSeatedActionMotion : s.motionId;
            if (const auto rider = scene.riderTransform(model, riding, s.jumpPlaying))
                model.model.world = *rider;
            // Cleared after riderTransform has read it. For mount kind 3 the flag lasts on into
            // ridingFast below and the next frame.
            if (p.mountKind != 3)
                s.jumpPlaying = false;
        }

        // 8. The fade at the culling frustum's far plane.
        const std::int32_t classification =
            renderer.cullingFrustum != nullptr
                ? renderer.cullingFrustum->classifySphere(p.position[0], p.position[1] + kPlayerSphereRaise,
                                                          p.position[2], kPlayerSphereRadius)
                : -1;
        // Without a frustum the class is -1, so the player fades in and counts as visible.
        StepActorFade(state.fade, classification, frame.dt);

        // 9. Alpha.
        const bool translucent = p.translucencyFlag || p.translucencyState != 0 || p.translucencyLevel >= 2 ||
                                 in.seatedOnChair || (p.mounted && p.action.seated);
        const float alpha = NearbyPlayerAlpha(state.fade.fade, translucent);
        // The fade can leave a small positive value that rounds down to alpha 0, so visibility
        // alone does not decide the drawing.
        const bool drawn = state.fade.visible && alpha > 0.0f;

        // 10. The shadow.
        const ActorShadow shadow = PlayerShadow(in, renderer, frame);
        if (drawn)
        {
            // A rider gets no shadow of its own here; its shadow settings are handed to drawMount
            // instead.
            if (!p.mounted)
                scene.drawEntityShadow(list, shadow, model, pose, p.dead || low);
            scene.drawModelShadow(list, alpha);
        }

        // 11. The draws.
        SetTransform(list, MultiplyMatrices(model.model.world, frame.viewProjection));
        // Has to be set before the model is drawn, as it is part of the model passed to the draws
        // below.
        model.model.weaponsSheathed = WeaponsRestOnBody(true, s, frame.clockMs);
        if (drawn)
        {
            DrawCharacterModel(drawing, list, model.model, pose, frame.frameSlot, 0, heap, alpha, false, {});
            const bool ownRateAction = s.inAction && s.actionOwnRate;
            // The second model draw is left out for a single-pass player, and for a low one unless
            // it is in an action running at its own rate.
            if (!in.singlePass && !(low && !ownRateAction))
            {
                // The drawing settings are shared with the players after this one, so the helmet
                // option is saved, switched off if display bit 4 is set, and put back after the
                // draw.
                const bool optionalParts = drawing.helmetOption;
                if (frame.otherPlayerDisplayOptions & 4)
                    drawing.helmetOption = false;
                DrawCharacterModel(drawing, list, model.model, pose, frame.frameSlot, 1, heap, alpha, false,
                                   {});
                drawing.helmetOption = optionalParts;
            }
            scene.drawCharacterEquipment(list, model, pose, frame.viewProjection, true);
            DrawCharacterCloak(drawing, list, model, pose, frame.frameSlot, heap, frame.viewProjection,
                               CloakEnvironment{frame.dt, snapshot.cameraEye, false, false});
        }
        // Display bit 1 hides attachments through alpha 0 rather than by skipping the call, which
        // therefore still happens each frame.
        const float attachmentAlpha = (frame.otherPlayerDisplayOptions & 1) ? 0.0f : state.fade.fade;
        scene.drawCharacterAttachments(list, model, attachmentAlpha, !p.action.seated);
        scene.collectCharacterEffects(model, pose, s.motionId, p.characterId, s.motionTime, p.trailColour,
                                      drawn);
        scene.recordWeaponTrailSample(p.characterId, model, pose);
        if (drawn && p.mounted)
            scene.drawMount(list, p.characterId, frame.viewProjection, shadow);
        CharacterPartParameters parts;
        parts.position = p.position;
        parts.direction = {std::sin(p.facing), 0.0f, std::cos(p.facing)};
        parts.mountKind = p.mountKind;
        parts.upright = !p.action.seated && !p.dead;
        // On a mount, jumping counts as riding fast even when the player is walking or standing
        // still.
        parts.ridingFast = p.mounted && ((p.moving && !p.walking) || s.jumpPlaying);
        // Display bit 2 hides the parts. A translucent player's parts stay at 0.5 whatever its
        // fade, and others follow the raw fade.
        parts.alpha = (frame.otherPlayerDisplayOptions & 2) ? 0.0f : (translucent ? 0.5f : state.fade.fade);
        scene.drawCharacterParts(list, model, parts);
        scene.drawCharacter(list, model, p.itemHighlight, p.action.seated || in.seatedOnChair, p.mounted,
                            parts.alpha);
    }

    DrawSeatedFigures(renderer, list, snapshot, players, frame, motion, scene, actors, drew);

    // The events can go only now, when each player has compared them with its own state; clearing
    // inside the loop would keep later players from reacting.
    if (renderer.motionEvents)
        renderer.motionEvents->clear();
    EndQuery(renderer, list, index, drew);
    // Counts frames in which the group drew, not players.
    if (drew && renderer.drawnPlayerFrames)
        ++*renderer.drawnPlayerFrames;
}

// Sorts the entities by category, then poses and draws each category inside its own query. Each
// optional pointer in the renderer adds a feature or reusable storage, and a null one leaves the
// feature out or falls back to a local object. Shadows are collected in a list here rather than
// drawn.
void DrawNearbyEntities(NearbyActorRenderer& renderer, CommandList& list, const UiFrameSnapshot& snapshot,
                        const NearbyActorFrame& frame, NearbyActorHooks& actors, CharacterMotionHooks& motion,
                        CharacterSceneHooks& scene)
{
    CharacterDrawRenderer& drawing = *renderer.drawing;
    SkinnedInstanceBatches ownBatches;
    SkinnedInstanceBatches& batches = renderer.instanceBatches != nullptr ? *renderer.instanceBatches : ownBatches;
    batches.live = 0;
    batches.copies = 0;
    batches.draws = 0;
    batches.viewProjection = frame.viewProjection;
    batches.instances = renderer.instances;
    batches.sharedPoses = false;
    // The drawing collects into the batches only for this pass, whichever way it ends.
    struct Collecting
    {
        CharacterDrawRenderer& drawing;
        SkinnedInstanceBatches* const before;
        // The destructor also runs when an exception leaves the pass, so the drawing does not keep
        // a pointer to a local batch object.
        ~Collecting() { drawing.instanceBatches = before; }
    } collecting{drawing, drawing.instanceBatches};
    if (renderer.instances != nullptr)
        drawing.instanceBatches = &batches;
    EntityPoseMemo ownPoses;
    EntityPoseMemo& poses = renderer.poses != nullptr ? *renderer.poses : ownPoses;
    poses.clear();
    // Each sub-pass's entities in the map's order, sorted out in one walk of the map (nothing in
    // the sub-passes changes an entity's current motion, which decides its category).
    static_assert(kVisibilityEntityKinds == 4);
    std::array<std::vector<NearbyEntityMap::value_type*>, 4> ownOrder;
    auto& order = renderer.categoryOrder != nullptr ? *renderer.categoryOrder : ownOrder;
    for (auto& entities : order)
        entities.clear();
    for (auto& entry : *renderer.entities)
    {
        const RenderedEntity& e = entry.second;
        // Entities without a model are dropped here, which is why the sub-passes and the
        // prefetches can dereference it without a test.
        if (!e.removed && !e.hidden && e.model)
            order[EntityCategory(entry.first.first != 0, e.motion.current)].push_back(&entry);
    }
    for (std::uint32_t category = 0; category < kVisibilityEntityKinds; ++category)
    {
        const std::uint32_t index = EntityResultIndex(category, frame.frameSlot);
        BeginQuery(renderer, list, index);
        bool drew = false;
        const std::vector<NearbyEntityMap::value_type*>& entities = order[category];
        for (std::size_t at = 0; at < entities.size(); ++at)
        {
            NearbyEntityMap::value_type* const entry = entities[at];
            // The models lie apart and the frame's rasterising leaves none in the caches: what the
            // pass reads of the model after next is fetched while this one is drawn, and the next
            // one's clip table.
            if (at + 2 < entities.size())
                PrefetchModel(*entities[at + 2]->second.model);
            if (at + 1 < entities.size())
                PrefetchForRead(entities[at + 1]->second.model->actions.get());
            const auto& key = entry->first;
            RenderedEntity& e = entry->second;
            const bool npc = key.first != 0;
            UploadedCharacterModel& model = *e.model;
            const std::function<bool(std::uint32_t)> holds = [&](std::uint32_t id)
            { return motion.hasMotion(model, id); };
            // A monster lacking its current motion is skipped for the frame, whereas an NPC is
            // given a fallback motion below.
            if (!npc && !holds(e.motion.current))
                continue;
            if (npc)
            {
                if (!NpcPlacementReady(e, holds))
                    continue;
                if (!NpcMotionUsable(e.motion, holds))
                {
                    ++e.missCount;
                    continue;
                }
            }

            drew = true;
            scene.uploadPendingTexture(list, model);
            platform::gpu::DescriptorHeap& heap = BindModelHeap(drawing, list, model);

            // An NPC stands where its navigation puts it, or at its spawn point as long as it has
            // none.
            const EntityPlacement placement =
                npc ? (e.navigation ? *e.navigation : EntityPlacement{e.spawn.position, e.spawn.heading})
                    : e.placement;
            if (!npc || e.navigation)
                model.model.world = actors.monsterPlacementTransform(placement);
            else
                model.model.world = actors.npcHeadingTransform(e.spawn.position, e.spawn.heading);
            // Another player stands at its body size, as the own character does.
            if (key.first == kRiderEntityKind)
                ScaleModelAxes(model.model.world, CharacterBodyScale(model.bodySize));
            // Another player on its mount sits on the mount's seat.
            const bool rider = key.first == kRiderEntityKind && renderer.mounts != nullptr &&
                               renderer.mounts->entries.contains(key.second);
            if (rider)
            {
                MountRider seatOf;
                seatOf.position = placement.position;
                seatOf.facing = placement.facing;
                const bool moving = e.motion.current == 0 || e.motion.current == 1;
                seatOf.motionCode = RiderMotionCode(moving);
                seatOf.motionState = moving ? 1 : 0;
                seatOf.jump = e.riderJump;
                const MountSeatTransform seat =
                    UpdateMount(*renderer.mounts, key.second, seatOf, frame.dt, frame.clockMs);
                // A valid seat replaces the whole matrix, including the body scale applied above.
                // An invalid one leaves the player standing at its placement.
                if (seat.valid)
                    model.model.world = seat.matrix;
            }
            // The sphere is raised by its own radius so that it rests on the ground: a monster 1.8
            // high gets radius 0.9 centred 0.9 up, reaching from foot to top.
            const float r = npc ? kNpcSphereRadius : e.modelHeight * 0.5f;
            const UiVector3& position = placement.position;
            const std::int32_t classification =
                renderer.cullingFrustum != nullptr
                    ? renderer.cullingFrustum->classifySphere(position[0], position[1] + r, position[2], r)
                    : -1;
            StepActorFade(e.fade, classification, frame.dt);
            if (renderer.cullingFrustum == nullptr)
                e.fade.visible = true;
            const float alpha = EntityAlpha(e.fade.fade, e.alpha);
            // Leaving before the pose is looked up spares the work for entities out of sight.
            if (!e.fade.visible)
                continue;

            const Pose& pose = poses.poseOf(e, actors);
            // A monster's motion is applied only when it differs from the last one applied. This
            // comes before the alpha test, so a monster still too faint to draw is already
            // prepared.
            if (!npc && e.lastUploadedMotion != e.motion.current)
            {
                const std::uint32_t cacheKey = key.second | kMonsterCacheBit;
                actors.applyEntityMotion(model, pose, cacheKey);
                if (renderer.entityMotionCache)
                    (*renderer.entityMotionCache)[cacheKey] = e.motion.current;
                e.lastUploadedMotion = e.motion.current;
            }
            if (!(alpha > 0.0f))
                continue;
            SetTransform(list, MultiplyMatrices(model.model.world, frame.viewProjection));
            // A player's parts carry their effects (its weapons' swing trails) just before it is drawn.
            if (key.first == kRiderEntityKind && renderer.partEffects != nullptr)
                UpdateModelPartEffects(*renderer.partEffects, model.model, model.actions.get(), pose, 0, true,
                                       {key.second, false}, e.motion.current, e.motionTime, drawing.helmetOption);
            // Other players' capes, wings and pets may be hidden by the player's choice.
            const std::uint8_t hides = key.first == kRiderEntityKind ? frame.crowdHide : 0;
            // Saved because the option is shared with the next entity, and restored once body,
            // reflection and cloth are done.
            const bool cloaks = drawing.cloakOption;
            if (hides & kHideCapes)
                drawing.cloakOption = false;
            {
                // The pose is the memo's, alive and unchanged until the pass ends: copies posed
                // alike share their palettes.
                struct Sharing
                {
                    SkinnedInstanceBatches& batches;
                    ~Sharing() { batches.sharedPoses = false; }
                } sharing{batches};
                batches.sharedPoses = true;
                DrawCharacterModel(drawing, list, model.model, pose, frame.frameSlot, 0, heap, alpha, false,
                                   {});
            }
            if (drawing.reflections != nullptr)
                if (ReflectionModel* mirrored =
                        drawing.reflections->queue(model.model, heap, pose, alpha, false))
                    mirrored->hideCloak = (hides & kHideCapes) != 0;
            // Another player's cloth cape hangs from its shoulders (a hidden one starts again
            // from its rest when it is shown), on the ground under it.
            if (key.first == kRiderEntityKind && model.cloak)
            {
                CloakEnvironment cloth{frame.dt, snapshot.cameraEye, false, false};
                if (renderer.mounts != nullptr && renderer.mounts->ground)
                    if (const std::optional<float> floor = renderer.mounts->ground(position[0], position[2]))
                        cloth.groundHeight = *floor;
                DrawCharacterCloak(drawing, list, model, pose, frame.frameSlot, heap, frame.viewProjection,
                                   cloth);
                // The draws after the cloth expect the body's transform, so it is set once more.
                SetTransform(list, MultiplyMatrices(model.model.world, frame.viewProjection));
            }
            drawing.cloakOption = cloaks;
            if (key.first == kRiderEntityKind && renderer.hands != nullptr)
                RecordHandTransforms(*renderer.hands, key.second, model, pose);
            // A monster's, an NPC's or a player's model carries the effects on its bones (the
            // entity model's class is final: its type alone tells it, with no cast's search).
            if (renderer.partEffects != nullptr && typeid(model) == typeid(UploadedEntityModel))
                UpdateModelBoneEffects(*renderer.partEffects,
                                       static_cast<UploadedEntityModel&>(model).boneEffects, pose,
                                       model.model.world);
            // The shadow it casts: none when dead, else round or (kind 2) its projected silhouette,
            // which an emote takes away altogether.
            std::uint8_t shadowKind = 0;
            if (e.motion.current != kDeadEntityMotion && renderer.shadows != nullptr)
            {
                ShadowCaster caster;
                // The caster kinds are 2 for a player, 0 for an NPC and 1 for a monster.
                caster.kind = key.first == kRiderEntityKind ? 2 : (npc ? 0 : 1);
                caster.distance = Distance(snapshot.localPlayer.position, position);
                caster.dungeon = renderer.dungeon;
                caster.templateValue = !npc && e.templateValue ? *e.templateValue : 0;
                shadowKind = actors.shadowCasterKind(caster);
                if (CastsNoShadow(shadowKind, e.motion.current, false))
                    shadowKind = 0;
            }
            // A player drawn here brings its wings and its creature, which casts its silhouette
            // outside dungeons (what the creature follows is made for players alone).
            std::optional<CreatureWorldFrame> follow;
            if (key.first == kRiderEntityKind)
            {
                follow.emplace();
                follow->owner.position = placement.position;
                follow->owner.heading = placement.facing;
                follow->owner.level = kCreatureGaitLevel;
                follow->clockMs = frame.clockMs;
                if (renderer.mounts != nullptr)
                    follow->ground = renderer.mounts->ground;
                follow->viewProjection = frame.viewProjection;
                if (alpha > 0.0f)
                {
                    follow->shadows = renderer.shadows;
                    if (!renderer.dungeon)
                        follow->projectedOwner = e.model;
                }
            }
            DrawCharacterAttachments(drawing, list, model, pose, frame.frameSlot, heap, alpha, frame.dt, true,
                                     follow ? &*follow : nullptr,
                                     {(hides & kHideWings) != 0, (hides & kHidePets) != 0});
            if (rider)
            {
                DrawMount(drawing, list, *renderer.mounts, key.second, frame.viewProjection, frame.frameSlot, alpha,
                          renderer.shadows, renderer.partEffects);
                // Drawing the mount can leave its heap bound, while the companion and shadow draws
                // that follow belong to the player's model.
                BindModelHeap(drawing, list, model);
            }
            if (key.first == kRiderEntityKind && renderer.companions != nullptr)
                DrawShoulderCompanion(drawing, list, *renderer.companions, model, pose, frame.viewProjection,
                                      frame.frameSlot, frame.dt, rider, alpha);
            scene.drawModelShadow(list, alpha);
            const std::uint8_t kind = shadowKind;
            if (kind == 0)
                continue;
            ProjectedShadow shadow;
            shadow.centre = position;
            shadow.radius = npc ? kNpcShadowRadius : kMonsterShadowRadius;
            if (kind == 2)
            {
                shadow.large = true;
                shadow.model = e.model;
                shadow.heap = &heap;
                shadow.palette = pose;
                shadow.world = model.model.world;
                shadow.position = position;
                shadow.subPassVisible = e.fade.visible;
            }
            // The list is certain to exist here: shadowKind becomes nonzero only inside the block
            // that tested the pointer.
            renderer.shadows->push_back(std::move(shadow));
        }
        // The sub-pass's opaque parts still collected, inside its query.
        if (renderer.instances != nullptr && !FlushSkinnedInstances(drawing, list, *renderer.instances))
            throw std::runtime_error("Write instanced character data failed");
        // The query ends after the flush; otherwise the collected parts would be drawn outside it
        // and not be counted.
        EndQuery(renderer, list, index, drew);
        if (drew && renderer.drawnEntityFrames)
            ++(*renderer.drawnEntityFrames)[category];
    }
}

// Builds the own character's shadow, or none. The withheld flag separates the two empty results:
// it is true only when a shadow would be cast but the current motion or a low position takes it
// away.
std::optional<ProjectedShadow> OwnCharacterShadow(const UiLocalPlayer& p, const LocalCharacterPassState& own,
                                                  bool dungeon, bool& withheld)
{
    withheld = false;
    const LocalMotionState& motion = own.localMotion;
    if (p.dead || motion.mounted)
        return std::nullopt;
    ShadowCasterDescription description;
    description.casterKind = 3;
    description.simpleShadows = dungeon;
    description.suppressedOne = p.translucencyLevel >= 2 || motion.firstChair || p.translucencyFlag;
    description.suppressedTwo = p.translucencyState != 0;
    const int kind = ShadowCasterKind(description);
    if (kind == 0)
        return std::nullopt;
    if (CastsNoShadow(kind, motion.motionId, p.low))
    {
        withheld = true;
        return std::nullopt;
    }
    ProjectedShadow shadow;
    shadow.centre = p.position;
    shadow.radius = kLocalCharacterShadowSize;
    const std::shared_ptr<UploadedCharacterModel>& model = own.characterModels[0];
    // The projected silhouette needs a suitable model and a stored pose. When one is missing, the
    // shadow stays the round one set up above, even for kind 2.
    if (kind == 2 && model && CanProjectShadow(model.get()) && !own.lastFocusPose.empty())
    {
        shadow.large = true;
        shadow.model = model;
        shadow.heap = model->heap;
        shadow.palette = own.lastFocusPose;
        shadow.world = model->model.world;
        shadow.position = p.position;
        shadow.subPassVisible = true;
    }
    return shadow;
}

NearbyActorFrame NearbyActorFrameOf(const UiFrameSnapshot& snapshot, const ScenePassFrame& frame)
{
    NearbyActorFrame out;
    out.dt = frame.dt;
    out.clockMs = frame.milliseconds;
    out.frameSlot = frame.frameSlot;
    out.viewProjection = frame.viewProjection;
    out.otherPlayerDisplayOptions = snapshot.otherPlayerDisplayOptions;
    out.crowdHide = snapshot.crowdHide;
    out.translucentShadows = snapshot.characterDrawingOptions[1] != 0;
    return out;
}

void DrawNearbyActors(SceneRenderer& renderer, CommandList& list, const UiFrameSnapshot& snapshot,
                      const ScenePassFrame& frame, CharacterMotionHooks& motion, CharacterSceneHooks& scene,
                      NearbyActorHooks& actors)
{
    SceneDeviceResources& gpu = renderer.gpu();
    NearbyActorPassState& state = renderer.actorPass();
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer);
    // Filled with pointers to the renderer's state and to locals of this call, so it must not
    // outlive the call.
    NearbyActorRenderer pass;
    pass.drawing = &drawing;
    pass.playerModels = &state.playerModels;
    pass.seatedFigures = &state.seatedPlayerModels;
    pass.playerStates = &state.nearbyPlayerStates;
    pass.entities = &state.nearbyEntities;
    pass.shadows = &state.projectedShadows;
    // The list belongs to the own character's pass, and the player pass empties it; code that
    // needs these events has to run before that.
    pass.motionEvents = &renderer.localCharacterPass().localMotion.motionEvents;
    pass.hands = &state.handTransforms;
    pass.queries = gpu.characterQueries.get();
    pass.visibility = &gpu.visibility;
    pass.cullingFrustum = &renderer.frameState().cullingFrustum; // always set in the world
    pass.drawnPlayerFrames = &state.drawnNearbyPlayers;
    pass.drawnEntityFrames = &state.drawnEntities;
    pass.entityMotionCache = &state.entityMotionCache;
    pass.mounts = &state.mounts;
    pass.companions = &state.companions;
    pass.partEffects = &state.partEffects;
    pass.dungeon = renderer.resources().dungeon;
    const InstanceDataTarget instances{gpu.device, &gpu.instanceData, &gpu.retireList, frame.frameSlot,
                                       gpu.frameNumber};
    pass.instances = &instances;
    pass.instanceBatches = &state.entityInstanceBatches;
    pass.categoryOrder = &state.entityCategoryOrder;
    pass.poses = &state.entityPoses;
    const NearbyActorFrame actorFrame = NearbyActorFrameOf(snapshot, frame);
    // Players go first, then entities. Both use the same drawing object, so the last bound heap
    // carries over from one pass to the next.
    DrawNearbyPlayers(pass, list, snapshot, actorFrame, motion, scene, actors);
    DrawNearbyEntities(pass, list, snapshot, actorFrame, actors, motion, scene);
    // Every owner has been drawn (the own character before these passes); the marker pass over the
    // finished world sees them with this camera.
    state.companions.view = frame.view;
    state.companions.projection = frame.projection;
    SweepCompanions(state.companions);
    // What their parts emitted is drawn with the frame's character effects.
    state.partEffects.appendBatches(renderer.frameState().characterEffects);
}

} // namespace native
