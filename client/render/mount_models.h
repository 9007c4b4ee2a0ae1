#pragma once
// The mounts the world renderer holds, by rider id: a monster-like model with its own clips
// that stands under its rider. Each frame the mount takes its clip from the rider's motion,
// stands where the rider stands, tilts with the ground it stands on and gives the matrix of the
// seat the rider is drawn at; then it is drawn with the rider's fade. Models count toward the
// renderer's resident entity bytes and are retired, never freed under a frame in flight.

#include "client/foundation/matrix_math.h"
#include "client/render/bone_palette.h"
#include "client/render/local_character_pass.h"
#include "client/render/scene_model_names.h"
#include "client/world/actor_motion.h"
#include "client/world/mount_rules.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace native
{

struct CharacterDrawRenderer;

inline constexpr std::size_t kMountModelLimit = 256;
inline constexpr float kMountTiltLimit = 0.6f;
// The rider's placement is its centre; the mount stands this far below it.
inline constexpr float kMountRiderLift = 0.9f;
inline constexpr float kMountShadowRadius = 0.3f;

// A seat given in place of the table's.
struct MountSeat
{
    std::uint32_t bone = 0;
    bool flip = false;
    std::array<float, 3> offset{};
    bool valid = false;
};

struct MountModelEntry
{
    std::shared_ptr<UploadedEntityModel> model;
    std::uint64_t byteSize = 0;
    std::uint8_t kindByte = 0; // 0 and 255: no opacity limit
    MountSpec description;
    std::uint8_t riderRace = 0;
    MotionState motion;
    Pose palette;
    bool clipPresent = false; // the last update found the current clip
    float halfLength = 0.0f;
    float halfWidth = 0.0f;
    MountSeat seatOverride;
    std::optional<MountModelChoice> modelChoice; // the mount model table's answer, kept unchanged
    Matrix4 world = kIdentityMatrix4;
    bool tilted = false; // the last update tilted it to the ground
};

// The renderer's mounts and the ground heights their tilt reads (none: never tilted).
struct MountModelSet
{
    std::map<std::uint32_t, MountModelEntry> entries;
    std::function<std::optional<float>(float, float)> ground;
    // The height of the first of the map's surfaces met straight down from a point; none when
    // there is none. A mount standing on such a surface (a bridge) above the ground is not
    // tilted to the ground under it.
    std::function<std::optional<float>(const std::array<float, 3>&)> surfaceBelow;
    std::uint64_t drawn = 0; // mounts drawn over the set's life
    std::uint64_t effectFrames = 0; // mount draws that moved the mount's own effects
    std::uint32_t randomState = 1;
};

// Throws "Unsupported mount model upload" for id 0 or a model without its idle clip (6); the
// upload's own texts otherwise. A 257th mount is dropped silently. A replaced mount keeps its
// running clip when the new model has it.
void UploadMountModel(SceneRenderer& renderer, std::uint32_t characterId, const EntityModel& model,
                      const MountSpec& description, std::uint8_t riderRace,
                      const std::optional<MountModelChoice>& choice = std::nullopt);
void RemoveMountModel(SceneRenderer& renderer, std::uint32_t characterId);
void SetMountSeat(MountModelSet& set, std::uint32_t characterId, const MountSeat& seat);
// Id and description of every mount, in id order.
std::vector<std::pair<std::uint32_t, MountSpec>> ListMountRecords(const MountModelSet& set);

// The half sizes of a model for the tilt probes: 0.7 x the larger end of its z (length) and x
// (width) extents, within 0.2..4, as its idle clip poses it at time 0; zero without a box.
std::pair<float, float> MountHalfExtents(const EntityModel& model);

struct MountRider
{
    std::array<float, 3> position{}; // the rider's centre
    float facing = 0.0f;             // radians, 0 facing +z
    std::uint32_t motionCode = 6;    // the rider's motion
    std::uint8_t motionState = 0;
    bool jump = false;
    bool held = false;
};

struct MountSeatTransform
{
    Matrix4 matrix = kIdentityMatrix4;
    bool valid = false;
};

// Steps the mount's clip from the rider's motion, places and tilts it and returns the seat.
// Throws "Invalid original motion step" for a bad dt.
MountSeatTransform UpdateMount(MountModelSet& set, std::uint32_t characterId, const MountRider& rider, float dt,
                               std::uint32_t clockMs);

// The fade a mount is drawn with: limited by its kind byte unless that is 0 or 255, else in
// whole 255ths.
float MountFade(std::uint8_t kindByte, float fade);

struct ProjectedShadow;
// The round shadow a mount stands on: under its placement (raised by the rider's lift), radius
// 0.3. Nothing when it has no entry or its clip was not found at the last update.
void AppendMountShadow(const MountModelSet& set, std::uint32_t characterId, std::vector<ProjectedShadow>& shadows);

// Records the mount's draw at its last placement, and its shadow into `shadows` when given;
// the effects on the mount's bones move with it into `effects` when given. Nothing when it has
// no entry or its clip was not found.
void DrawMount(CharacterDrawRenderer& drawing, platform::gpu::CommandList& list, MountModelSet& set,
               std::uint32_t characterId, const Matrix4& viewProjection, std::uint32_t frameSlot, float fade,
               std::vector<ProjectedShadow>* shadows = nullptr, PartEffectLists* effects = nullptr);

struct UiFrameSnapshot;
struct ScenePassFrame;
struct SceneFrameTargets;

// The rider's motion code of a character that rides: moving or standing on its mount.
std::uint32_t RiderMotionCode(bool moving);

// The world's character hooks for the own character: it rides on its mount's seat, its mount is
// drawn with it and its shoulder companion sits on it. On the character screens its effects are
// drawn into the frame's targets. The rest is the defaults'.
class MountedCharacterScene final : public CharacterSceneHooks
{
  public:
    MountedCharacterScene(SceneRenderer& renderer, const UiFrameSnapshot& snapshot,
                          const ScenePassFrame& frame, const SceneFrameTargets& targets);
    std::optional<Matrix4> riderTransform(const UploadedCharacterModel& model, std::uint32_t motion,
                                          bool jump) override;
    void drawMount(platform::gpu::CommandList& list, std::uint32_t id, const Matrix4& viewProjection,
                   const ActorShadow& shadow) override;
    // The character's shoulder companion, drawn with its pose (in the world only).
    void drawCharacterEquipment(platform::gpu::CommandList& list, UploadedCharacterModel& model, const Pose& pose,
                                const Matrix4& viewProjection, bool world) override;
    void drawCharacterSceneEffects(platform::gpu::CommandList& list) override;

  private:
    SceneRenderer& renderer_;
    const UiFrameSnapshot& snapshot_;
    const ScenePassFrame& frame_;
    const SceneFrameTargets& targets_;
};

} // namespace native
