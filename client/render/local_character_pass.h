#pragma once
// The pass that draws the one character a screen is about: the roster character of the focused
// slot on the character screen, the player's own character in the world. It also runs that
// character's motion state: the changes the snapshot reports (mounting, placement, reactions,
// jumps, actions, sitting, emotes, death) become motion changes, the motion advances by the
// frame time and the bone palette of the frame is built before drawing inside the slot's
// occlusion queries.

#include "client/render/character_model_drawing.h"
#include "client/render/visibility_readback.h"
#include "client/render/world_rendering_hooks.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/actor_motion.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <functional>
#include <optional>
#include <vector>

namespace native
{

struct CombatMotionRequest;
struct ProjectedShadow;
struct EntityAnchors;

inline constexpr std::uint32_t kIdleMotion = 19;
inline constexpr std::uint32_t kJumpMotion = 8;
inline constexpr std::uint32_t kSeatedActionMotion = 9;
inline constexpr std::uint32_t kDeathMotion = 18;
inline constexpr std::uint32_t kClimbMotion = 18; // the same clip, stepped by the climb
inline constexpr std::uint32_t kReactionMotion = 114;
inline constexpr float kTranslucentCharacterAlpha = 0.39215687f; // 100 / 255

// The own character's sit or stand: the sit sub-state it enters (5 sitting down, 6 standing up)
// and the clip that plays (10 or 11) from its start.
struct OwnPosture
{
    std::uint8_t motionId = 0;
    std::uint32_t argument = 0;
    float time = 0;
};
// Posture 1 sits down; any other value stands up.
OwnPosture OwnPostureMotion(std::uint8_t posture);

// The own character's last posture as the frame recorder took it (motion 19 until one comes).
struct OwnMotionValues
{
    std::uint32_t motionId = 19;
    std::uint32_t argument = 0;
    std::uint32_t third = 0;
    bool changed = false;
    std::uint64_t stamp = 0;
};

// A motion change being blended in.
// The motion being blended in over the current one: frames of the blend so far (30 a second,
// done past 5).
struct PendingMotion
{
    bool active = false;
    std::uint32_t motion = 0;
    float ticks = 0;
};

struct MotionEvent
{
    std::uint32_t characterId = 0;
    std::uint32_t kind = 0; // 0 ends a reaction
};

// The local character's motion state, kept by the renderer across frames.
struct LocalMotionState
{
    std::int32_t lastFocusSlot = -1;
    float motionTime = 0;
    std::uint32_t motionId = 0;
    PendingMotion pending;
    std::uint32_t emoteStart = 0;
    std::optional<std::uint32_t> actionStart;
    std::uint64_t animationLoops = 0;
    std::uint64_t lastActionSerial = 0;
    std::uint64_t lastActionTargetSerial = 0;
    bool inAction = false;
    bool actionOwnRate = false;
    float actionElapsed = 0;
    bool actionSeen = false;
    std::uint64_t lastEmoteCounter = 0;
    bool emotePlaying = false;
    std::uint8_t reactionState = 0; // kHitReactionPlaying while the hit reaction plays
    bool dead = false;
    bool climbing = false; // on a ladder: the climbing motion, stepped by the climb direction
    bool mounted = false;
    bool firstChair = false;  // a seat was taken after a sitting action: drawn translucent
    bool secondChair = false; // the seat pose is kept
    UiVector3 seatPosition{};
    float seatFacing = 0;
    bool emotesSeen = false;
    // The emote asked for until it is the current motion: the session log names one that gives
    // way before it showed.
    std::optional<std::uint32_t> emoteAwaited;
    bool jumpPlaying = false;
    std::array<bool, 2> actionFlags{};
    std::uint8_t sitState = 0; // 0 none, 1..6 sitting or standing, 7 action completion
    std::uint64_t sitSerial = 0;
    std::uint64_t lastJumpCounter = 0;
    std::uint64_t lastRepositionCounter = 0;
    std::vector<MotionEvent> motionEvents; // of this frame; emptied after the nearby actors
    float lastTurn = 0;                    // kept while the turn rate is 0
    std::uint32_t riderMotion = 0;         // the locomotion motion kept for the mount draw
    std::optional<std::uint32_t> baseMotion; // the locomotion motion chosen last (in the world)
    OwnMotionValues own;                   // the local character's posture record
    std::uint32_t sitSavedMotion = kIdleMotion; // the motion sitting down replaced
    FidgetTimer fidget;                         // how long the character has stood idle
};

// What the action timer decides for a playing action.
enum class ActionTimerDecision
{
    Keep,
    Restart,
    FollowUp,
};

struct ActionTimerResult
{
    ActionTimerDecision decision = ActionTimerDecision::Keep;
    std::uint32_t followUpMotion = 0;
    bool done = false;
};

// The motion primitives of the world session and the helpers of the simulation, the character
// assets and the action timer that decide how a motion changes. Defaults do the least: they
// store what they are told and complete nothing, except that a model carrying its clips
// (UploadedCharacterModel::actions) answers which motions it has and how long they are, steps
// its clip by its action table and is posed by sampling the clip.
class CharacterMotionHooks
{
  public:
    virtual ~CharacterMotionHooks() = default;
    virtual bool hasMotion(const UploadedCharacterModel& model, std::uint32_t motion);
    virtual std::optional<std::uint32_t> firstClip(const UploadedCharacterModel& model);
    // The clip's lastFrame + 1; 1 without a clip.
    virtual std::uint32_t frameCount(const UploadedCharacterModel& model, std::uint32_t motion);
    virtual void resetToIdleMotion(LocalMotionState& s, std::uint32_t motion)
    {
        s.motionId = motion;
        s.motionTime = 0;
        s.pending = {};
    }
    // Blends towards the motion from now on; a motion already blending in keeps its progress, and
    // asking for the current motion drops a blend still under way (the later ask wins).
    virtual void setPendingMotion(LocalMotionState& s, std::uint32_t motion);
    // Cuts to the motion: a blend under way is dropped.
    virtual void storeMotion(LocalMotionState& s, std::uint32_t motion)
    {
        s.motionId = motion;
        s.motionTime = 0;
        s.pending = {};
    }
    virtual void startMotionTimer(LocalMotionState& s) { s.motionTime = 0; }
    // Moves a pending blend on by dt; past 5 frames the pending motion becomes current at frame
    // 0. True while a blend was under way (also on the step that ends it).
    virtual bool stepMotionTransition(LocalMotionState& s, float dt);
    // The selection screen's step: a pending blend first (dropped when the model lacks its
    // motion), else the clip as advanceMotionClip.
    virtual void advanceMotionBlend(LocalMotionState& s, const UploadedCharacterModel& model, float dt);
    // AdvanceMotionClip over the model's action table; an action that continues with another
    // leaves that one pending.
    virtual bool advanceMotionClip(LocalMotionState& s, const UploadedCharacterModel& model, float dt);
    // The idle fidget (16 or 17) due now, once the character has stood idle (may fidget) for
    // more than ten seconds; `mounted` keeps the idle clock near the present. The caller plays
    // it when the model has it.
    virtual std::optional<std::uint32_t> updateCharacterFidget(LocalMotionState& s, bool idle,
                                                               std::uint32_t clockMs, bool mounted);
    // What the character shows when nothing else plays (CharacterBaseMotion): riding 7 on the
    // move and 6 standing; afoot the weapon kind's run motion running ahead, the locomotion kind
    // walking or stepping aside or back, and standing its combat stance within 10 s of the action
    // start, else 0. Takes the weapon kind (0..15), ms since the action start and the low flag.
    virtual std::uint32_t chooseLocomotionMotion(const UiLocalPlayer& p, std::uint32_t weaponKind,
                                                 std::optional<std::uint32_t> sinceAction, bool low);
    // The locomotion kind of the step (LocomotionKind): 0 standing, 1 walking ahead, 2 running
    // ahead, 3 backward, 4 and 5 strafing left and right.
    virtual std::uint32_t locomotionKind(const UiLocalPlayer& p);
    // The current clip's pose, blended towards the pending motion's by the blend's progress.
    virtual Pose findMotionClip(const UploadedCharacterModel& model, const LocalMotionState& s);
    virtual void mountedMotionStep(LocalMotionState&, std::uint8_t, float, float) {}
    virtual bool actionStillValid(const UiSeatedAction&) { return true; }
    virtual void deathHold(LocalMotionState&, std::int8_t, float) {}
    virtual Matrix4 characterBodyScale(const UiVector3& position, const UiVector3& facing,
                                       std::uint8_t bodySize);
    virtual void actionCompletion(LocalMotionState&, const UploadedCharacterModel&, float) {}
    // Plays the sit or stand clip (frame count given) at 30 frames a second: sitting down holds
    // its last frame while the character stays seated, standing up ends the sit state.
    virtual void sitStep(LocalMotionState& s, std::uint32_t frames, float dt);
    // Turns the target state into the sit or stand motion (OwnPostureMotion), enters its sit
    // state and records the posture in the own motion values; the motion it replaces is kept
    // for when the character has stood up again.
    virtual std::uint32_t sitStandMotion(LocalMotionState& s, std::uint8_t target);
    // Steps the action's clock (elapsed seconds, in place) by dt through AdvanceAnimationClock:
    // a one-shot action is done past its duration, a held one plays until it is ended.
    virtual ActionTimerResult actionTimerStep(float& elapsed, float duration, bool hold, float dt);
    // Kind, seated, unblocked, low; returns whether the reaction started (StartHitReaction): the
    // reaction motion is stored and plays once like an emote.
    virtual bool startReactionMotion(LocalMotionState& s, std::uint32_t kind, bool seated, bool unblocked, bool low);
    // Ends a reaction still playing (EndHitReaction) and blends back to standing.
    virtual void endReactionMotion(LocalMotionState& s);

  private:
    std::uint32_t fidgetRandom_ = 0x5eed; // which of the two fidgets plays
};

// A world character carries its weapons on its body (where it has sheath placements) unless it
// is playing an action or acted within the combat stance window (10 s); on the character
// screens they stay in its hands.
bool WeaponsRestOnBody(bool world, const LocalMotionState& s, std::uint32_t clockMs);

// The mounted idle motion of a mount kind.
std::uint32_t MountIdleMotion(std::uint8_t mountKind);

// The own character's action as the passes play it, following the world's motion requests
// (attacks, the item cast): each new request is a new action, one run of its motion long unless
// the request's timer gives it a length or holds it. An attack motion (the options 1, 0, 1 of a
// blow) plays at the character's attack rate, every other one at the own 30 frames a second.
// Death is no action here (the dead flag plays it), so a death request is passed over.
struct OwnActionFollower
{
    std::uint64_t seenRevision = 0;
    UiSeatedAction action;

    void follow(const CombatMotionRequest& request, std::uint32_t attackRate = 30);
};

// How long an action plays: its record's duration, else one run of its motion at its rate.
float ActionPlayDuration(const UiSeatedAction& a, bool ownRate, float lastFrame);

// Marks a new action as running from its first frame, with the start time when the action asks
// for it to be remembered, its own-rate flag and its first two flags.
void StartActionTimer(LocalMotionState& s, const UiSeatedAction& a, std::uint32_t clockMs);

// A new action ends a playing emote or jump and any sitting.
void ClearEmoteJumpSitSpecial(LocalMotionState& s);

// Runs a playing emote (or fidget or reaction) at 30 frames a second up to `lastFrame`, the
// current clip's, and ends it there with pending motion 0. While the motion it asked for still
// blends in, the current clip is the one before it, so its clock waits for the blend.
void StepEmoteClip(LocalMotionState& s, float lastFrame, float dt, CharacterMotionHooks& motion);

// Plays or ends the hit reactions the frame's motion events raise for one character. A reaction
// starts only where the model has the reaction motion; the hooks learn whether the character is
// free of sitting, actions, jumps and death.
void ApplyHitReactions(LocalMotionState& s, const UploadedCharacterModel& model, const UiLocalPlayer& p,
                       bool dead, const std::vector<MotionEvent>& events, CharacterMotionHooks& motion);

// The shadow record of an actor.
struct ActorShadow
{
    std::uint8_t kind = 3;
    bool dungeon = false;
    bool translucent = false;
    std::uint8_t translucencyState = 0;
};

struct CharacterPartParameters
{
    UiVector3 position{};
    UiVector3 direction{};
    float turn = 0;
    std::uint8_t mountKind = 0;
    bool upright = false; // neither seated nor dead
    bool ridingFast = false;
    float alpha = 1;
};

// The drawing around the character that belongs to the world renderer, the character screens and
// the effects. Defaults draw nothing; the default upload records the model's texture copies, which
// every draw of it needs first.
class CharacterSceneHooks
{
  public:
    virtual ~CharacterSceneHooks() = default;
    virtual bool rosterSceneShown() { return false; }
    virtual bool creationSceneShown() { return false; }
    virtual void updateRosterSlotMotions(float) {}
    virtual void drawRosterSceneExtras(platform::gpu::CommandList&, const Matrix4&, float) {}
    virtual void drawCreationSceneExtras(platform::gpu::CommandList&, const Matrix4&, float) {}
    virtual void uploadPendingTexture(platform::gpu::CommandList& list, UploadedCharacterModel& model);
    // The rider's matrix on its mount, given the motion it rides in and whether its jump starts
    // this frame.
    virtual std::optional<Matrix4> riderTransform(const UploadedCharacterModel&, std::uint32_t /*motion*/,
                                                  bool /*jump*/)
    {
        return std::nullopt;
    }
    virtual void drawEntityShadow(platform::gpu::CommandList&, const ActorShadow&,
                                  const UploadedCharacterModel&, const Pose&, bool)
    {
    }
    virtual void drawModelShadow(platform::gpu::CommandList&, float) {}
    virtual void drawCharacterEquipment(platform::gpu::CommandList&, UploadedCharacterModel&, const Pose&,
                                        const Matrix4&, bool)
    {
    }
    virtual void drawCharacterAttachments(platform::gpu::CommandList&, UploadedCharacterModel&, float, bool)
    {
    }
    // The mount of a riding character: its id, the frame view-projection and the kept shadow
    // record; the local character's form adds the snapshot and the locomotion motion kept for it.
    virtual void drawMount(platform::gpu::CommandList&, std::uint32_t, const Matrix4&, const ActorShadow&) {}
    virtual void drawMount(platform::gpu::CommandList& list, std::uint32_t id, const Matrix4& viewProjection,
                           const UiFrameSnapshot&, const ActorShadow& shadow, std::uint32_t)
    {
        drawMount(list, id, viewProjection, shadow);
    }
    virtual void drawCharacterParts(platform::gpu::CommandList&, UploadedCharacterModel&,
                                    const CharacterPartParameters&)
    {
    }
    virtual void drawCharacter(platform::gpu::CommandList&, UploadedCharacterModel&, std::uint32_t, bool,
                               bool, float)
    {
    }
    // Appends the effect emitters of the model to the frame's character-effect list (model, pose,
    // motion, character id, motion time, trail colour, enabled).
    virtual void collectCharacterEffects(UploadedCharacterModel&, const Pose&, std::uint32_t, std::uint32_t,
                                         float, std::uint8_t, bool)
    {
    }
    virtual void clearTrails() {}
    virtual void recordWeaponTrailSample(std::uint32_t, UploadedCharacterModel&, const Pose&) {}
    // The character-effect pass of the character screens (frames with an effect runtime); it
    // draws nothing while the frame's character-effect list is empty.
    virtual void drawCharacterSceneEffects(platform::gpu::CommandList&) {}
};

// What the pass uses of the scene renderer.
struct PartEffectLists;

struct LocalCharacterRenderer
{
    CharacterDrawRenderer* drawing = nullptr;
    // The frame's model part effects; none: the own parts carry no effects.
    PartEffectLists* partEffects = nullptr;
    LocalMotionState* motion = nullptr;
    std::array<UploadedCharacterModel*, 5> rosterModels{}; // null: not loaded
    UploadedCharacterModel* playerModel = nullptr;         // null: not loaded
    // The local character's equipment from the appearance map, when it has an entry.
    const std::array<std::uint32_t, 16>* localAppearance = nullptr;
    bool reflections = false; // the third character-drawing option
    // The world's ground heights (the creature beside the character walks on them); null: none.
    const std::function<std::optional<float>(float, float)>* ground = nullptr;
    // The frame's round shadows (the creature's among them); null: none are cast.
    std::vector<ProjectedShadow>* shadows = nullptr;
    // Where the own see-through opacity goes for its companion's draw; null: nowhere.
    float* companionOpacity = nullptr;
    // Where the character's hand transforms are kept in the world; null: nowhere.
    std::map<std::uint32_t, EntityAnchors>* hands = nullptr;
    std::int32_t* focusSlot = nullptr;
    platform::gpu::QueryHeap* queries = nullptr;
    VisibilityReadback* visibility = nullptr;
    // For picking: the last drawn viewport and matrices.
    std::uint32_t pickWidth = 0, pickHeight = 0;
    Matrix4 pickView{}, pickProjection{};
    Pose pickPose; // the drawn model's pose; empty without a model
};

struct LocalCharacterFrame
{
    bool world = false;
    bool dungeon = false;
    float dt = 0;
    std::uint32_t clockMs = 0;
    std::uint32_t frameSlot = 0;
    std::uint32_t width = 0, height = 0;
    Matrix4 view{}, projection{}, viewProjection{};
    UiVector3 eye{};
    bool hasEffectRuntime = false;
};

// Throws "Character focus outside roster", "Player source lacks the original jump animation",
// "... sit/stand animation" and "... emote animation".
void DrawLocalCharacter(LocalCharacterRenderer& renderer, platform::gpu::CommandList& list,
                        const UiFrameSnapshot& snapshot, const LocalCharacterFrame& frame,
                        CharacterMotionHooks& motion, CharacterSceneHooks& scene);

// What the scene renderer keeps for this pass across frames and screens.
struct LocalCharacterPassState
{
    // The local character's motion state.
    LocalMotionState localMotion;
    // The local character's equipment record by character id.
    std::map<std::uint32_t, std::array<std::uint32_t, 16>> appearanceMap;
    // Character model records: [0] is the local player's.
    std::array<std::shared_ptr<UploadedCharacterModel>, 3> characterModels;
    // The character screens' focus and the viewport size recorded for picking.
    std::int32_t focusSlot = -1;
    std::int32_t lastFocusSlot = -1;
    std::uint32_t lastViewportWidth = 0;
    std::uint32_t lastViewportHeight = 0;
    // The last frame's camera and the focused model's pose, for picking it on the character screen.
    Matrix4 lastView{}, lastProjection{};
    Pose lastFocusPose;
    // The focused slot whose character's effects were last written to the session log; -1: none.
    std::int32_t effectsLoggedSlot = -1;
};

class SceneRenderer;
struct SceneResources;
struct ScenePassFrame;

// The frame values of the pass as the scene recording hands them over.
LocalCharacterFrame LocalCharacterFrameOf(const SceneResources& scene, const ScenePassFrame& frame,
                                          bool hasEffectRuntime);

// The pass over the scene renderer: its roster models, the local player's model
// (characterModels[0]), the appearance map, the motion state, the options and the
// character-only queries. The renderer's front-end hooks (when set) answer for the roster and
// creation scenes; the given scene hooks draw the rest. Records the viewport size for picking.
void DrawLocalCharacter(SceneRenderer& renderer, platform::gpu::CommandList& list,
                        const UiFrameSnapshot& snapshot, const LocalCharacterFrame& frame,
                        CharacterMotionHooks& motion, CharacterSceneHooks& scene);

} // namespace native
