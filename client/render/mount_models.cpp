/*
 * Keeps each rider's mount from upload to draw, in a map keyed by the rider's id. An upload fills
 * an entry; UpdateMount then steps its clip and leaves the pose, the placement and a flag for a
 * found clip in it. DrawMount and AppendMountShadow only read those results, so the update has to
 * come first in a frame. MountedCharacterScene does this for the local player: riderTransform
 * updates the mount and returns the seat, drawMount draws what was left there. The set also
 * carries one random state that all its mounts share.
 */
#include "client/render/mount_models.h"

#include "client/render/actor_passes.h"
#include "client/render/character_model_drawing.h"
#include "client/render/entity_models.h"
#include "client/render/gpu_utilities.h"
#include "client/render/model_part_effects.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_pass_hooks.h"
#include "client/render/scene_renderer.h"
#include "client/render/world_overlays.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/back_weapons.h"
#include "client/world/character_placement.h"
#include "client/world/entity_model.h"
#include "client/world/model_pose_bounds.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace native
{

namespace
{

// False also for an entry without a model or action table, so callers can ask without checking
// those first.
bool MountHasClip(const MountModelEntry& entry, std::int32_t clip)
{
    return entry.model && entry.model->actions && entry.model->actions->rows.contains(clip);
}

// The rand() sequence of the C runtime, kept per set so that a run replays.
int NextMountRandom(MountModelSet& set)
{
    // The unsigned arithmetic wraps at 32 bits, which the sequence relies on. From the starting
    // state 1 the new state is 2745024, and its upper half gives 41; results lie in 0..32767.
    set.randomState = set.randomState * 214013u + 2531011u;
    return static_cast<int>((set.randomState >> 16) & 0x7FFFu);
}

// Leaves the entry in the map with its model moved out, so the caller must erase or overwrite it
// at once.
void RetireMountEntry(SceneRenderer& renderer, MountModelEntry& entry)
{
    NearbyActorPassState& actors = renderer.actorPass();
    // Subtracts no more than is there, because the unsigned total would otherwise wrap to a huge
    // number: 100 less an entry of 150 gives 0.
    actors.entityResidentBytes -= std::min(actors.entityResidentBytes, entry.byteSize);
    if (entry.model)
    {
        SceneDeviceResources& gpu = renderer.gpu();
        gpu.retireList.retireShared(gpu.frameNumber, std::move(entry.model));
    }
}

} // namespace

std::pair<float, float> MountHalfExtents(const EntityModel& model)
{
    // Measured on the idle clip's first frame, as the mount stands.
    const PartPoseBounds bounds = SampleModelPartPose(model, kEntityIdleClip, 0.0f);
    // Zero sizes make UpdateMount leave the mount upright, as it tilts only when the half length
    // is above zero.
    if (!bounds.valid)
        return {0.0f, 0.0f};
    return {ExtentRadius(bounds.minZ, bounds.maxZ), ExtentRadius(bounds.minX, bounds.maxX)};
}

void UploadMountModel(SceneRenderer& renderer, std::uint32_t characterId, const EntityModel& model,
                      const MountSpec& description, std::uint8_t riderRace,
                      const std::optional<MountModelChoice>& choice)
{
    if (characterId == 0 || !model.clips[kEntityIdleClip])
        throw std::runtime_error("Unsupported mount model upload");
    MountModelSet& set = renderer.actorPass().mounts;
    const auto earlier = set.entries.find(characterId);
    // The limit stops only new ids. With 256 entries a rider who already has one can still get a
    // new model.
    if (earlier == set.entries.end() && set.entries.size() >= kMountModelLimit)
        return;

    EntityModelData data = EntityModelDataOf(model);
    // The mount's parts take the mounts' dye slot.
    for (EntityMeshData& mesh : data.meshes)
        mesh.equipmentIndex = 13;
    // The upload may throw, so it runs before the old entry is touched; on failure the earlier
    // mount and the byte total stay as they were.
    std::unique_ptr<UploadedEntityModel> uploaded = UploadDynamicWorldModel(renderer, data);
    uploaded->characterId = characterId;

    MountModelEntry entry;
    // Read before the next statement moves the pointer away and leaves it null.
    entry.byteSize = uploaded->byteSize;
    entry.model = std::shared_ptr<UploadedEntityModel>(std::move(uploaded));
    entry.kindByte = model.kind;
    entry.description = description;
    entry.riderRace = riderRace;
    entry.modelChoice = choice;
    entry.motion.motion = kMonsterMotionIdle;
    std::tie(entry.halfLength, entry.halfWidth) = MountHalfExtents(model);

    if (earlier != set.entries.end())
    {
        MountModelEntry& old = earlier->second;
        // Carrying the motion over keeps the clip from starting again when the model changes. If
        // the new model lacks the clip, the fresh idle state set above stays.
        if (MountHasClip(entry, old.motion.motion))
        {
            entry.motion = old.motion;
            // A blend toward a clip the new model lacks is dropped, while the running clip goes
            // on.
            if (entry.motion.transition.pending && !MountHasClip(entry, entry.motion.transition.target))
                entry.motion.transition = {};
        }
        entry.seatOverride = old.seatOverride;
        // Runs after the motion and seat were copied, and takes the old bytes off before the new
        // ones are added: 10 resident, an old 4 and a new 6 make 12.
        RetireMountEntry(renderer, old);
    }
    renderer.actorPass().entityResidentBytes += entry.byteSize;
    set.entries[characterId] = std::move(entry);
}

void RemoveMountModel(SceneRenderer& renderer, std::uint32_t characterId)
{
    MountModelSet& set = renderer.actorPass().mounts;
    const auto found = set.entries.find(characterId);
    if (found == set.entries.end())
        return;
    // The model must go to the retire list before the erase, which would destroy the entry's
    // reference to it.
    RetireMountEntry(renderer, found->second);
    set.entries.erase(found);
}

// Needs an existing entry: a seat given before the upload is lost, but one set on an entry
// survives a model change. A seat whose valid is false brings back the table's.
void SetMountSeat(MountModelSet& set, std::uint32_t characterId, const MountSeat& seat)
{
    const auto found = set.entries.find(characterId);
    if (found != set.entries.end())
        found->second.seatOverride = seat;
}

std::vector<std::pair<std::uint32_t, MountSpec>> ListMountRecords(const MountModelSet& set)
{
    std::vector<std::pair<std::uint32_t, MountSpec>> out;
    for (const auto& [id, entry] : set.entries)
        out.emplace_back(id, entry.description);
    return out;
}

// Each call moves the clip on by dt, so call it once per mount and frame. The result is invalid
// only when the id has no entry or the current clip is missing from the model.
MountSeatTransform UpdateMount(MountModelSet& set, std::uint32_t characterId, const MountRider& rider, float dt,
                               std::uint32_t clockMs)
{
    const auto found = set.entries.find(characterId);
    if (found == set.entries.end())
        return {};
    MountModelEntry& entry = found->second;
    MotionState& motion = entry.motion;
    const auto hasClip = [&entry](std::int32_t clip) { return MountHasClip(entry, clip); };

    // The clip: a jump plays the mount's leap, otherwise the rider's motion picks one.
    if (rider.jump && !rider.held && hasClip(kMonsterMotionActionA))
    {
        motion.mode = 3;
        // The leap starts from its first frame once; later updates of the same jump find it
        // running and do not reset its time. A pending transition is left to finish first.
        if (motion.motion != kMonsterMotionActionA && !motion.transition.pending)
        {
            motion.motion = kMonsterMotionActionA;
            motion.clipTime = 0.0f;
        }
    }
    else
    {
        // One random number is drawn on each update that does not leap, whichever clip results, so
        // the number of draws does not depend on the choice.
        const std::int32_t clip = MountMotionForCode(rider.motionCode, NextMountRandom(set), hasClip);
        // If the model lacks the chosen clip, the mount stays with its present motion.
        if (hasClip(clip))
            SetPendingMotion(motion.motion, motion.transition, clip);
        motion.mode = rider.held ? static_cast<std::int32_t>(kMotionModeDead) : static_cast<std::int32_t>(rider.motionState);
    }
    // A mount never fidgets on its own.
    motion.previousMode = 255;
    // Borrowed from the entry's model and valid only while the entry holds it, so nothing below
    // may replace the model.
    const CharacterActionTable* actions = entry.model ? entry.model->actions.get() : nullptr;
    const ClipLengthLookup length = [actions](std::int32_t clip) -> std::optional<std::uint32_t>
    {
        if (actions == nullptr)
            return std::nullopt;
        const auto row = actions->rows.find(clip);
        if (row == actions->rows.end())
            return std::nullopt;
        return row->second.lastFrame();
    };
    // The callback draws from the set's shared state, so a replay must update the mounts in the
    // same order too.
    StepMonsterMotion(motion, length, 30.0f, dt, clockMs, [&set] { return NextMountRandom(set); });

    // The pose of the frame.
    if (actions == nullptr || !actions->rows.contains(motion.motion))
    {
        // The flag hides the mount and its shadow, while the pose and placement keep their last
        // values.
        entry.clipPresent = false;
        return {};
    }
    const auto current = actions->rows.find(motion.motion);
    entry.clipPresent = true;
    // Capped so that the pose is not read past the clip: with a last frame of 20, a time of 20.6
    // reads 20.
    const float t = std::min(static_cast<float>(current->second.lastFrame()), motion.clipTime);
    if (motion.transition.pending && hasClip(motion.transition.target))
        BlendedPoseOfActionInto(actions, static_cast<std::uint32_t>(motion.motion), t,
                                static_cast<std::uint32_t>(motion.transition.target),
                                std::clamp(motion.transition.ticks / kMotionBlendFrames, 0.0f, 1.0f),
                                entry.palette);
    else
        PoseOfActionInto(actions, static_cast<std::uint32_t>(motion.motion), t, entry.palette);

    // Where it stands, tilted with the ground under it.
    const std::array<float, 3> facing{std::sin(rider.facing), 0.0f, std::cos(rider.facing)};
    const std::array<float, 3> position{rider.position[0], rider.position[1] - kMountRiderLift, rider.position[2]};
    // The upright placement is set first and stands whenever no ground is known, the probes fail
    // or the mount is on a bridge.
    entry.world = MonsterPlacementTransform(position, facing);
    entry.tilted = false;
    if (set.ground && entry.halfLength > 0.0f)
    {
        const GroundAlignment tilt = AlignToGround(position, facing, entry.halfLength, entry.halfWidth, set.ground,
                                                   rider.jump, kMountTiltLimit);
        bool onBridge = false;
        if (tilt.valid && set.surfaceBelow)
        {
            // The search starts 0.5 above the feet so that a surface at foot height is still met.
            // With feet and surface at 5 and ground at 2, 2.1 is below 5 and the mount stays
            // upright; with a surface at 5.05 over ground at 5 it tilts. If either height is
            // missing, it does not count as a bridge.
            const std::optional<float> surface = set.surfaceBelow({position[0], position[1] + 0.5f, position[2]});
            const std::optional<float> ground = set.ground(position[0], position[2]);
            onBridge = surface && ground && *ground + 0.1f < *surface;
        }
        if (tilt.valid && !onBridge)
        {
            entry.world = GroundAlignmentMatrix(tilt);
            entry.tilted = true;
        }
    }

    // The rider's seat on its bone.
    std::optional<MountAttachment> seat =
        MountAttachEntry(entry.description.family, entry.description.entry, entry.riderRace);
    // The override replaces bone, flip and offset together; none of the table's values are mixed
    // in.
    if (entry.seatOverride.valid)
        seat = MountAttachment{entry.seatOverride.bone, entry.seatOverride.flip, entry.seatOverride.offset};
    // With no seat, or a bone index beyond the pose, the rider is placed at the mount's own matrix
    // and the result still counts as valid.
    if (!seat || seat->bone >= entry.palette.size())
        return {entry.world, true};
    // Row vectors apply from the left: first the seat's offset on the bone, then the bone's pose,
    // then the mount's placement. Another order would swing the seat around the wrong origin.
    return {MultiplyMatrices(MultiplyMatrices(AttachTransform(*seat), entry.palette[seat->bone]), entry.world), true};
}

// The kind byte is tested first, so it also limits a full fade: byte 128 with fade 1 gives
// 128/255, about 0.50. Below the limit the fade is cut down to a whole step: 0.3 becomes 76/255.
// Zero, negative and NaN fades end as 0.
float MountFade(std::uint8_t kindByte, float fade)
{
    if (kindByte != 255 && kindByte != 0 && fade > static_cast<float>(kindByte) / 255.0f)
        return static_cast<float>(kindByte) / 255.0f;
    if (fade >= 1.0f)
        return 1.0f;
    if (!(fade > 0.0f))
        return 0.0f;
    return static_cast<float>(static_cast<std::uint8_t>(fade * 255.0f)) / 255.0f;
}

void AppendMountShadow(const MountModelSet& set, std::uint32_t characterId, std::vector<ProjectedShadow>& shadows)
{
    const auto found = set.entries.find(characterId);
    if (found == set.entries.end() || !found->second.clipPresent)
        return;
    const Matrix4& world = found->second.world;
    ProjectedShadow shadow;
    // Row 3 of the matrix is its translation. UpdateMount lowered the placement by the lift, so
    // adding it here goes back up toward the rider's centre.
    shadow.centre = {world[3][0], world[3][1] + kMountRiderLift, world[3][2]};
    shadow.radius = kMountShadowRadius;
    shadows.push_back(std::move(shadow));
}

void DrawMount(CharacterDrawRenderer& drawing, platform::gpu::CommandList& list, MountModelSet& set,
               std::uint32_t characterId, const Matrix4& viewProjection, std::uint32_t frameSlot, float fade,
               std::vector<ProjectedShadow>* shadows, PartEffectLists* effects)
{
    const auto found = set.entries.find(characterId);
    if (found == set.entries.end() || !found->second.clipPresent || !found->second.model)
        return;
    // Comes before the fade is looked at, so a mount faded to nothing still adds its shadow.
    if (shadows != nullptr)
        AppendMountShadow(set, characterId, *shadows);
    MountModelEntry& entry = found->second;
    UploadedEntityModel& model = *entry.model;
    // Recorded ahead of the draw in the same list, so that the draw finds the texture's contents
    // in place.
    UploadPendingTexture(list, model);
    platform::gpu::DescriptorHeap& heap = model.heap != nullptr ? *model.heap : *drawing.descriptors->sceneHeap;
    // Binds only on a change and leaves the mount's heap bound afterwards; a caller that goes on
    // with another heap has to bind it again, as drawMount does.
    if (drawing.descriptors->lastBoundHeap != &heap)
        BindSceneDescriptors(*drawing.descriptors, list, heap);
    model.model.world = entry.world;
    SetTransform(list, MultiplyMatrices(entry.world, viewProjection));
    const float v = MountFade(entry.kindByte, fade);
    if (v > 0.0f)
    {
        DrawCharacterModel(drawing, list, model.model, entry.palette, frameSlot, 0, heap, v, false, {});
        // Queued with the same pose and opacity as the direct draw, so the reflection matches it.
        if (drawing.reflections != nullptr)
            drawing.reflections->queue(model.model, heap, entry.palette, v, false);
        ++set.drawn;
    }
    // The mount's own effects run at its bones, also while it has faded out.
    if (effects != nullptr && effects->boneEffectLibrary && !model.boneEffects.attachments.empty())
    {
        UpdateModelBoneEffects(*effects, model.boneEffects, entry.palette, entry.world);
        ++set.effectFrames;
    }
}

std::uint32_t RiderMotionCode(bool moving)
{
    // A rider's base motion: 7 while its mount moves, 6 while it stands.
    return moving ? 7u : 6u;
}

// Keeps references only, so the renderer, snapshot, frame and targets must outlive this object.
MountedCharacterScene::MountedCharacterScene(SceneRenderer& renderer, const UiFrameSnapshot& snapshot,
                                             const ScenePassFrame& frame, const SceneFrameTargets& targets)
    : renderer_(renderer), snapshot_(snapshot), frame_(frame), targets_(targets)
{
}

void MountedCharacterScene::drawCharacterSceneEffects(platform::gpu::CommandList& list)
{
    DrawCharacterSceneEffects(renderer_, list, frame_.frameSlot, targets_);
}

// More than a query: it steps the mount's clip, so a second call in one frame would run the clip
// too fast. It gives nothing when there is no mount or its clip is missing.
std::optional<Matrix4> MountedCharacterScene::riderTransform(const UploadedCharacterModel&, std::uint32_t,
                                                             bool jump)
{
    const UiLocalPlayer& p = snapshot_.localPlayer;
    MountRider rider;
    rider.position = {p.position[0], p.position[1], p.position[2]};
    rider.facing = p.facing;
    rider.motionCode = RiderMotionCode(p.moving);
    rider.motionState = p.moving ? 1 : 0;
    // The mount leaps with its rider from the frame the rider's jump starts.
    rider.jump = jump;
    const MountSeatTransform seat =
        UpdateMount(renderer_.actorPass().mounts, p.characterId, rider, frame_.dt, frame_.milliseconds);
    if (!seat.valid)
        return std::nullopt;
    return seat.matrix;
}

void MountedCharacterScene::drawMount(platform::gpu::CommandList& list, std::uint32_t id,
                                      const Matrix4& viewProjection, const ActorShadow&)
{
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer_);
    // Noted before the draw, which may bind the mount's heap; the rider's later descriptors would
    // otherwise be looked up in the wrong one.
    platform::gpu::DescriptorHeap* const bound = drawing.descriptors->lastBoundHeap;
    DrawMount(drawing, list, renderer_.actorPass().mounts, id, viewProjection, frame_.frameSlot, 1.0f,
              &renderer_.actorPass().projectedShadows, &renderer_.actorPass().partEffects);
    // The rider's own draws go on with its heap.
    if (bound != nullptr && drawing.descriptors->lastBoundHeap != bound)
        BindSceneDescriptors(*drawing.descriptors, list, *bound);
}

// Each world call adds the frame's real seconds to the companions' clock, so calling it twice in a
// frame would make marks run out early. Other screens return before the clock moves. The companion
// itself is stepped with the frame's dt instead.
void MountedCharacterScene::drawCharacterEquipment(platform::gpu::CommandList& list, UploadedCharacterModel& model,
                                                   const Pose& pose, const Matrix4& viewProjection, bool world)
{
    if (!world)
        return;
    CompanionDrawing& companions = renderer_.actorPass().companions;
    // Marks last as long as the server said in real seconds, however slowly frames come.
    companions.time += renderer_.frameState().realFrameSeconds;
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer_);
    DrawShoulderCompanion(drawing, list, companions, model, pose, viewProjection, frame_.frameSlot, frame_.dt,
                          snapshot_.localPlayer.mounted, companions.ownOpacity);
}

} // namespace native
