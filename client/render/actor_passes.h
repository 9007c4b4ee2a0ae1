#pragma once
// The world's other actors after the local character: nearby players with their own motion
// state, seated player figures, and monsters and NPCs in four sub-passes, one per entity
// category. Each group is drawn inside an occlusion query of the frame slot, read back when the
// slot is recorded again. Actors fade in and out over a second at the culling frustum's far
// plane, and each drawn actor may add a projected shadow to the frame's shadow list.

#include "client/render/character_model_drawing.h"
#include "client/render/local_character_pass.h"
#include "client/render/companion_drawing.h"
#include "client/render/model_part_effects.h"
#include "client/render/mount_models.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/view_culling.h"
#include "client/render/visibility_readback.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/key_ordered_table.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace native
{

// A model held by id with its resident byte size (the retire list's eviction reads it).
struct ResidentModel
{
    std::shared_ptr<UploadedCharacterModel> model;
    std::uint64_t byteSize = 0;
    std::uint8_t flag = 0;
};

inline constexpr std::uint32_t kSpecialActionMotion = 12;
inline constexpr std::uint32_t kSitDownMotion = 10;
inline constexpr std::uint32_t kStandUpMotion = 11;
inline constexpr std::uint32_t kNpcFallbackMotion = 6;
inline constexpr std::uint32_t kDeadEntityMotion = 4;
// The entity map's kind of other players drawn as figures (0 monsters, 1 NPCs).
inline constexpr std::uint8_t kRiderEntityKind = 2;
// The bits of the hide-on-other-players option (CROWD_HIDE) the drawing follows.
inline constexpr std::uint8_t kHideWings = 1;
inline constexpr std::uint8_t kHidePets = 2;
inline constexpr std::uint8_t kHideCapes = 4;
inline constexpr std::uint8_t kSitDownState = 5;
inline constexpr std::uint8_t kStandUpState = 6;
inline constexpr std::uint8_t kActionCompletionState = 7;

// The fade of an actor at the culling frustum's far plane.
struct ActorFade
{
    float fade = 0.0f; // 0..1
    bool visible = false;
};

// classification: FrustumPlanes::classifySphere of the actor's sphere. Beyond the far plane the
// fade drops by dt and the actor stays visible until it reaches 0; otherwise it grows by dt (at
// most 1) and the actor is visible while inside.
void StepActorFade(ActorFade& fade, std::int32_t classification, float dt);

// A translucent player draws at 100/255 once its fade passes 0.4; otherwise the fade, in whole
// 1/255 steps.
float NearbyPlayerAlpha(float fade, bool translucent);
// The fade, at most alphaByte / 255 unless that byte is 0 or 255, in whole 1/255 steps.
float EntityAlpha(float fade, std::uint8_t alphaByte);

// 0 standing NPCs, 1 standing monsters, 2 moving monsters, 3 moving NPCs; an entity moves while
// its current motion is 0 or 1.
std::uint32_t EntityCategory(bool npc, std::uint32_t currentMotion);

// What the renderer keeps of a nearby player across frames.
struct RenderedNearbyPlayerState
{
    LocalMotionState motion;
    ActorFade fade;
    std::uint64_t lastSpecialActionCounter = 0;
    std::uint64_t lastHoldCounter = 0;
    bool seenCounters = false; // the first frame takes the counters without acting on them
};

// An NPC's spawn record as the NPC placement reads it.
struct NpcSpawnRecord
{
    std::uint32_t firstValue = 0; // non-zero: the two readiness bytes must be set
    std::array<std::uint8_t, 2> readiness{};
    bool moving = false; // needs its navigation placement and motions 0 and 1
    UiVector3 position{};
    float heading = 0.0f;
};

// The current and pending motion of a monster or an NPC.
struct EntityMotionState
{
    std::uint32_t current = 0;
    PendingMotion pending;
    float timer = 0.0f;
};

struct EntityPlacement
{
    UiVector3 position{};
    float facing = 0.0f;
};

// A monster (kind 0) or an NPC (any other kind) whose model the renderer holds.
struct RenderedEntity
{
    std::shared_ptr<UploadedCharacterModel> model;
    EntityMotionState motion;
    std::uint32_t displayedMotion = 0; // copied from the motion state by the placement step
    float motionTime = 0.0f;
    EntityPlacement placement;
    std::optional<EntityPlacement> navigation; // an NPC's navigation placement
    NpcSpawnRecord spawn;
    std::uint8_t alpha = 255; // 0 and 255: opaque
    float modelHeight = 0.0f;
    float nameHeight = 0.0f; // how high its name stands above its placement
    bool removed = false;
    bool hidden = false;
    std::optional<std::uint16_t> templateValue; // monsters with a template
    ActorFade fade;
    std::uint32_t missCount = 0; // NPC frames skipped for an unusable motion
    std::optional<std::uint32_t> lastUploadedMotion;
    // Another player in the air from the start of its jump until it lands: its mount leaps.
    bool riderJump = false;
};

// The dynamic world models by id, in id order: walked with the figures every frame.
using EntityModelTable = KeyOrderedTable<std::uint64_t, ResidentModel>;

// Ordered by kind, then id.
using NearbyEntityMap = std::map<std::pair<std::uint8_t, std::uint32_t>, RenderedEntity>;

// True when the model holds the current motion and, while a change is pending, the pending one.
// Otherwise requests motion 6 (unless it is current or a change is pending already), clears the
// motion timer and returns false. An empty callback throws std::logic_error.
bool NpcMotionUsable(EntityMotionState& state, const std::function<bool(std::uint32_t)>& holds);

// The readiness of an NPC for drawing: its spawn record's readiness bytes and, for a moving NPC,
// its navigation placement and motions 0 and 1.
bool NpcPlacementReady(const RenderedEntity& npc, const std::function<bool(std::uint32_t)>& holds);

// One record of the frame's projected-shadow list.
struct ProjectedShadow
{
    UiVector3 centre{};
    float radius = 0.0f;
    bool large = false;
    // Large shadows only: what the shadow pass draws the caster from.
    std::shared_ptr<UploadedCharacterModel> model;
    platform::gpu::DescriptorHeap* heap = nullptr;
    Pose palette;
    Matrix4 world{};
    UiVector3 position{};
    bool subPassVisible = false;
};

// The own character's shadow of the frame: its projected silhouette outside dungeons (when its
// assembled model carries the skin points), else a round one. None while it is translucent or
// rides (the mount's shadow stands for it), and none of the projected kind while it plays an
// emote or lies low, which `withheld` then tells.
std::optional<ProjectedShadow> OwnCharacterShadow(const UiLocalPlayer& player,
                                                  const LocalCharacterPassState& own, bool dungeon,
                                                  bool& withheld);

// A shadow caster as the renderer core decides its shadow.
struct ShadowCaster
{
    std::uint8_t kind = 0; // 0 NPC, 1 monster, 2 nearby player or seated figure, 3 local character
    float distance = 0.0f;
    bool dungeon = false;
    std::array<bool, 2> flags{};
    std::uint16_t templateValue = 0;
};

// What the actor passes ask of the world drawing code and the assets beyond the character
// drawing hooks. Defaults do the least.
class NearbyActorHooks
{
  public:
    virtual ~NearbyActorHooks() = default;
    virtual Matrix4 monsterPlacementTransform(const EntityPlacement& placement);
    virtual Matrix4 npcHeadingTransform(const UiVector3& position, float heading);
    // 0 none, 1 a small projected shadow, 2 a large one drawn from the caster's model.
    virtual std::uint8_t shadowCasterKind(const ShadowCaster&) { return 0; }
    // Hands a changed monster motion to its uploaded model (cache key: id | bit 31).
    virtual void applyEntityMotion(UploadedCharacterModel&, const Pose&, std::uint32_t /*key*/) {}
    // The entity's model posed by its current clip at its motion time, blended toward the
    // pending clip's reference pose while a change is pending; empty for models without clips.
    virtual Pose findEntityMotionClip(const RenderedEntity& entity);
    // The same into `pose`, whose room is kept (the entity pass's poses, made every frame).
    virtual void poseEntityInto(const RenderedEntity& entity, Pose& pose);
    virtual void prepareFigureEffects() {}
};

// The poses of the entity passes. Monsters and NPCs of one model often play the same clip at the
// same time (they came into the world together): entities whose action table, clip, clip time
// and blend are the same to the bit share the pose the hook made for the first of them. Many
// also hold their clip time from one frame to the next (a clip held at its end, an entity left
// standing), so a pass takes up the last pass's poses too: the hook's pose is taken to depend on
// nothing else. Each pose keeps its table alive while it is kept, so a table's address names it.
class EntityPoseMemo
{
  public:
    // Starts a pass: this pass's poses stay for the next to take up, those of the one before go.
    void clear();
    // The entity's pose: the one made this pass or the last for an entity with the same clips,
    // time and blend, else one hooks.poseEntityInto makes, kept for the next ones (in room kept
    // from the pass before). The reference holds until the next call.
    const Pose& poseOf(const RenderedEntity& entity, NearbyActorHooks& hooks);
    // The poses the hook made since the last clear.
    std::size_t made() const { return made_; }

  private:
    struct Key
    {
        const void* actions = nullptr;
        std::uint32_t current = 0;
        std::uint32_t time = 0; // the bits of the clip time
        std::uint32_t next = 0; // the pending motion and the bits of its blend timer, while blending
        std::uint32_t timer = 0;
        bool blending = false;
        bool operator==(const Key&) const = default;
    };
    struct Entry
    {
        Key key;
        Pose pose;
        std::shared_ptr<const CharacterActionTable> table; // keeps key.actions for the next pass
    };
    static std::uint64_t hashOf(const Key& key);
    // Open addressing over the first `used` entries, at most half of the slots taken.
    static std::size_t find(const std::vector<Entry>& entries, const std::vector<std::uint32_t>& slots,
                            const Key& key, std::uint64_t hash);

    std::vector<Entry> entries_; // this pass's, the first used_
    std::size_t used_ = 0;
    std::size_t made_ = 0;
    std::vector<std::uint32_t> slots_; // open addressing: entry index + 1, 0 free
    std::vector<Entry> previous_;      // the last pass's, the first previousUsed_
    std::size_t previousUsed_ = 0;
    std::vector<std::uint32_t> previousSlots_;
};

// What the passes use of the scene renderer; the renderer owns everything pointed at.
struct NearbyActorRenderer
{
    CharacterDrawRenderer* drawing = nullptr;
    std::map<std::uint32_t, ResidentModel>* playerModels = nullptr;
    std::map<std::uint32_t, ResidentModel>* seatedFigures = nullptr;
    std::map<std::uint32_t, RenderedNearbyPlayerState>* playerStates = nullptr;
    NearbyEntityMap* entities = nullptr;
    std::vector<ProjectedShadow>* shadows = nullptr;
    std::vector<MotionEvent>* motionEvents = nullptr; // the frame's, emptied after the players
    std::map<std::uint32_t, EntityAnchors>* hands = nullptr; // null: no hand transforms kept
    // The results land in the visibility record's buffer, which the fenced readers map; without
    // queries or that buffer the actors are drawn without them.
    platform::gpu::QueryHeap* queries = nullptr;
    VisibilityReadback* visibility = nullptr;
    const FrustumPlanes* cullingFrustum = nullptr; // null: every entity is visible
    std::uint64_t* drawnPlayerFrames = nullptr;
    std::array<std::uint64_t, 4>* drawnEntityFrames = nullptr;
    std::unordered_map<std::uint32_t, std::uint32_t>* entityMotionCache = nullptr;
    // The riders' mounts: another player (entity kind 2) with one sits on it.
    MountModelSet* mounts = nullptr;
    CompanionDrawing* companions = nullptr;
    // What the drawn players' parts spawn (their swing trails); none: nothing is spawned.
    PartEffectLists* partEffects = nullptr;
    // Where set, the monsters' and NPCs' opaque parts that share a mesh and material are drawn
    // together, one instanced draw per sub-pass and material; null: each model on its own.
    const InstanceDataTarget* instances = nullptr;
    // Kept from frame to frame for their room (null: the pass makes its own): the batches the
    // opaque parts are collected in and the entities of each sub-pass in the map's order.
    SkinnedInstanceBatches* instanceBatches = nullptr;
    std::array<std::vector<NearbyEntityMap::value_type*>, 4>* categoryOrder = nullptr;
    EntityPoseMemo* poses = nullptr; // null: the pass keeps its own
    bool dungeon = false;
};

struct NearbyActorFrame
{
    float dt = 0.0f;
    std::uint32_t clockMs = 0;
    std::uint32_t frameSlot = 0;
    Matrix4 viewProjection{};
    // Bits of the snapshot's other-player display options: 0 hides attachments, 1 hides parts,
    // 2 suppresses the optional parts.
    std::uint8_t otherPlayerDisplayOptions = 0;
    // What the player hides on other players: bit 0 their wings, 1 their pets (the creature
    // beside them and the companion on their shoulder), 2 their capes.
    std::uint8_t crowdHide = 0;
    bool translucentShadows = false;
    bool playerShadowOption = true;
};

// Nearby players (the snapshot's, drawn when the renderer holds their model), seated figures and
// the end of their query. Throws "Nearby player lacks the original source jump animation",
// "... emote animation" and "... sit/stand animation".
void DrawNearbyPlayers(NearbyActorRenderer& renderer, platform::gpu::CommandList& list,
                       const UiFrameSnapshot& snapshot, const NearbyActorFrame& frame,
                       CharacterMotionHooks& motion, CharacterSceneHooks& scene, NearbyActorHooks& actors);

// Monsters and NPCs in the four category sub-passes, each inside its own query.
void DrawNearbyEntities(NearbyActorRenderer& renderer, platform::gpu::CommandList& list,
                        const UiFrameSnapshot& snapshot, const NearbyActorFrame& frame,
                        NearbyActorHooks& actors, CharacterMotionHooks& motion, CharacterSceneHooks& scene);

// What the scene renderer keeps for these passes across frames: the nearby actors (what it
// keeps of each nearby player, the monsters and NPCs by kind and id), the dynamic models by id
// with their resident bytes, the frame's projected-shadow list and the draw counters.
struct NearbyActorPassState
{
    std::map<std::uint32_t, RenderedNearbyPlayerState> nearbyPlayerStates;
    NearbyEntityMap nearbyEntities;
    std::vector<ProjectedShadow> projectedShadows;
    std::unordered_map<std::uint32_t, std::uint32_t>
        entityMotionCache; // key: entity id | bit 31 for monsters
    EntityModelTable entityModels;
    std::map<std::uint32_t, ResidentModel> playerModels;
    std::map<std::uint32_t, ResidentModel> seatedPlayerModels;
    std::map<std::uint32_t, ResidentModel> objectModels; // the third model map
    std::optional<ResidentModel> previewEntityModel;
    // The riders' mounts by character id; their bytes count with the entities'.
    MountModelSet mounts;
    // The shoulder companions: their models by template id and each owner's state.
    CompanionDrawing companions;
    // The dye records of characters by id (none all zero): a player model or mount of the id
    // is dyed with it, and so is one that goes up later.
    std::map<std::uint32_t, DyeRecord> dyeRecords;
    // The frame's spawns of the drawn players' part effects (emptied when the actors are drawn).
    PartEffectLists partEffects;
    // The hand transforms of the characters drawn, by id (RecordHandTransforms); the world keeps
    // only those of characters still in view.
    std::map<std::uint32_t, EntityAnchors> handTransforms;
    std::uint64_t entityResidentBytes = 0;
    std::uint64_t playerResidentBytes = 0;
    std::uint64_t modelSerial = 0; // the last dynamic world model's serial; the first is 1
    std::uint64_t drawnNearbyPlayers = 0;
    std::array<std::uint64_t, 4> drawnEntities{};
    // The entity pass's room, kept between frames.
    SkinnedInstanceBatches entityInstanceBatches;
    std::array<std::vector<NearbyEntityMap::value_type*>, 4> entityCategoryOrder;
    EntityPoseMemo entityPoses;
};

class SceneRenderer;
struct ScenePassFrame;

// The frame values of the passes as the scene recording hands them over.
NearbyActorFrame NearbyActorFrameOf(const UiFrameSnapshot& snapshot, const ScenePassFrame& frame);

// Both passes over the scene renderer: its player, figure and entity maps, the character-only
// queries and the culling frustum of the frame.
void DrawNearbyActors(SceneRenderer& renderer, platform::gpu::CommandList& list,
                      const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                      CharacterMotionHooks& motion, CharacterSceneHooks& scene, NearbyActorHooks& actors);

} // namespace native
