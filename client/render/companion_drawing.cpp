/*
 * Keeps one measured GPU model per template id and draws it for each owner that carries a
 * companion. UploadCompanionModel fills the models map; DrawShoulderCompanion gathers the owner's
 * settings and bones, lets the companion scene choose the template, clip and transform, then poses
 * and draws the shared model. DrawCompanionMarkers takes the scene's point markers and uses the
 * camera stored in the same CompanionDrawing, so both must be up to date before it runs. The
 * marker sprites go through the quad drawing, not the character path.
 */
#include "client/render/companion_drawing.h"

#include "client/foundation/session_log.h"
#include "client/render/actor_passes.h"
#include "client/render/character_model_drawing.h"
#include "client/render/entity_models.h"
#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_renderer.h"
#include "client/render/textured_quad.h"
#include "client/world/entity_model.h"
#include "client/world/model_pose_bounds.h"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace native
{

CompanionModelInfo CompanionModelInfoOf(const EntityModel& model)
{
    // Checked first because both boxes below, and the search for the narrowest frame, sample this
    // clip.
    if (!model.clips[kEntityIdleClip])
        throw std::runtime_error("Companion model has no idle clip");
    CompanionModelInfo info;
    // The rest box is the idle clip's first frame; the tight box its narrowest frame.
    const PartPoseBounds rest = SampleModelPartPose(model, kEntityIdleClip, 0.0f);
    if (!rest.valid)
        throw std::runtime_error("Companion model has no vertices");
    const auto boxOf = [](const PartPoseBounds& bounds)
    {
        CompanionBox box = {};
        box.min = {bounds.minX, bounds.minY, bounds.minZ};
        box.max = {bounds.maxX, bounds.maxY, bounds.maxZ};
        return box;
    };
    info.rest = boxOf(rest);
    info.tight = info.rest;
    // A result of 0 is the frame already measured as the rest box, so the tight box stays equal to
    // it. Any other time is sampled again and replaces the box and its time together, and only
    // when that sample is valid.
    const float tightest = FindNarrowestPoseFrame(model, static_cast<std::uint32_t>(kEntityIdleClip));
    if (tightest != 0.0f)
        if (const PartPoseBounds tight = SampleModelPartPose(model, kEntityIdleClip, tightest); tight.valid)
        {
            info.tight = boxOf(tight);
            info.tightFrameTime = tightest;
        }
    info.kind = model.kind;
    // Empty slots get no entry. The slot number is both the key and the stored clip id, so slot 3
    // with a last frame of 40 becomes clips[3] = {3, 40.0}.
    for (std::size_t slot = 0; slot < model.clips.size(); ++slot)
        if (model.clips[slot])
            info.clips[static_cast<std::uint32_t>(slot)] = {static_cast<std::int32_t>(slot),
                                                            static_cast<float>(model.clips[slot]->lastFrame)};
    return info;
}

void UploadCompanionModel(SceneRenderer& renderer, std::uint16_t templateId, const EntityModel& model)
{
    // Id 0 is refused before anything is measured or uploaded, with the same text as a missing
    // idle clip.
    if (templateId == 0)
        throw std::runtime_error("Companion model has no idle clip");
    CompanionGpuModel entry;
    // Measuring comes before the upload, so a model that cannot be measured throws while the byte
    // count and the earlier entry are still untouched.
    entry.info = CompanionModelInfoOf(model);
    std::unique_ptr<UploadedEntityModel> uploaded = UploadDynamicWorldModel(renderer, EntityModelDataOf(model));
    NearbyActorPassState& actors = renderer.actorPass();
    actors.entityResidentBytes += uploaded->byteSize;
    entry.model = std::shared_ptr<UploadedEntityModel>(std::move(uploaded));
    CompanionDrawing& companions = actors.companions;
    const auto earlier = companions.models.find(templateId);
    if (earlier != companions.models.end() && earlier->second.model)
    {
        // The count is unsigned, so the subtraction is capped at what is there: a total of 100 and
        // a model of 150 give 0 instead of wrapping round to a huge number.
        actors.entityResidentBytes -= std::min(actors.entityResidentBytes, earlier->second.model->byteSize);
        SceneDeviceResources& gpu = renderer.gpu();
        // Frames already recorded may still use the old buffers, so the model goes to the retire
        // list under the current frame number instead of being destroyed here. The move leaves a
        // null model in the map until the assignment below fills it.
        gpu.retireList.retireShared(gpu.frameNumber, std::move(earlier->second.model));
    }
    companions.models[templateId] = std::move(entry);
    // Told last, when the map already holds the new model and its boxes.
    companions.scene.modelReplaced(templateId);
}

CompanionOwnerSettings CompanionSettingsOf(const CompanionDrawing& companions, std::uint32_t ownerId,
                                           bool mounted, float opacity)
{
    CompanionOwnerSettings settings;
    settings.mounted = mounted ? 1 : 0;
    settings.opacity = opacity;
    // The own character is settled before the map is searched, so an entry under its id in others
    // has no effect, and its hide and concealed settings keep their defaults.
    if (ownerId == companions.ownId)
    {
        settings.companion = companions.ownCompanion;
        return settings;
    }
    const auto found = companions.others.find(ownerId);
    if (found == companions.others.end())
        return settings;
    settings.companion = found->second.companion;
    settings.hideCompanion = found->second.hide ? 1 : 0;
    settings.concealed = found->second.concealed ? 1 : 0;
    return settings;
}

// Order matters here: the scene is asked first and gets this frame's dt even when the model turns
// out not to be uploaded. Every early return comes before a heap is bound, so only a finished draw
// has to restore the owner's heap.
void DrawShoulderCompanion(CharacterDrawRenderer& drawing, platform::gpu::CommandList& list,
                           CompanionDrawing& companions, const UploadedCharacterModel& owner, const Pose& bones,
                           const Matrix4& viewProjection, std::uint32_t frameSlot, float dt, bool mounted,
                           float opacity)
{
    if (!companions.templates)
        return;
    // Race, sex, serial and perches exist only on an assembled model. For another kind of owner
    // the cast gives null and those fields keep their defaults, while bones and world are still
    // filled in.
    const auto* assembled = dynamic_cast<const UploadedEntityModel*>(&owner);
    const CompanionOwnerSettings settings =
        CompanionSettingsOf(companions, owner.characterId, mounted, opacity);
    CompanionOwnerModel ownerModel;
    if (assembled != nullptr)
    {
        ownerModel.race = assembled->race;
        ownerModel.sex = assembled->sex;
        ownerModel.serial = assembled->serial;
        ownerModel.perchesOk = assembled->perchUsable;
        ownerModel.perches = assembled->perches;
    }
    // A view of the caller's matrices, not a copy, so it must not be kept beyond this call.
    ownerModel.bones = std::span<const Matrix4>(bones);
    ownerModel.world = owner.model.world;
    CompanionFrame frame;
    frame.ownId = companions.ownId;
    frame.mapId = companions.mapId;
    frame.templates = companions.templates.get();
    frame.flights = companions.flights;
    frame.marks = companions.marks;
    frame.groundItemIds = companions.groundItemIds;
    frame.time = companions.time;
    // Gives the scene the measured info of a template, or null when none was uploaded. The pointer
    // leads into the map and lasts as long as that entry does.
    const auto lookup = [&companions](std::uint16_t templateId) -> const CompanionModelInfo*
    {
        const auto found = companions.models.find(templateId);
        return found == companions.models.end() ? nullptr : &found->second.info;
    };
    const std::optional<CompanionDraw> draw =
        companions.scene.drawOwner(owner.characterId, settings, ownerModel, frame, lookup, dt);
    if (!draw)
        return;
    const auto found = companions.models.find(draw->templateId);
    // Written as a negated comparison so that a NaN opacity is skipped along with zero and
    // negative ones.
    if (found == companions.models.end() || !found->second.model || !(draw->opacity > 0.0f))
        return;
    UploadedEntityModel& model = *found->second.model;
    const Pose pose = PoseOfAction(model.actions.get(), static_cast<std::uint32_t>(draw->clipId), draw->clipTime);
    if (pose.empty())
        return;
    UploadPendingTexture(list, model);
    platform::gpu::DescriptorHeap& heap = model.heap != nullptr ? *model.heap : *drawing.descriptors->sceneHeap;
    if (drawing.descriptors->lastBoundHeap != &heap)
        BindSceneDescriptors(*drawing.descriptors, list, heap);
    // The model is shared by every owner with this template, so its world matrix is overwritten at
    // each draw and holds the last companion drawn.
    model.model.world = draw->transform;
    SetTransform(list, MultiplyMatrices(draw->transform, viewProjection));
    DrawCharacterModel(drawing, list, model.model, pose, frameSlot, 0, heap, draw->opacity, false, {});
    ++companions.drawn;
    // The insert succeeds only the first time an id is seen, which keeps the log to one line per
    // owner instead of one per frame.
    if (companions.ownersShown.insert(owner.characterId).second)
        SessionLogPrintf("world: companion %u drawn on character %u (template %u)",
                         static_cast<unsigned>(settings.companion), static_cast<unsigned>(owner.characterId),
                         static_cast<unsigned>(draw->templateId));
    // The caller may go on drawing the owner, whose textures are in its own heap, or in the scene
    // heap when it has none.
    platform::gpu::DescriptorHeap& ownerHeap = owner.heap != nullptr ? *owner.heap : *drawing.descriptors->sceneHeap;
    if (drawing.descriptors->lastBoundHeap != &ownerHeap)
        BindSceneDescriptors(*drawing.descriptors, list, ownerHeap);
}

bool DrawWorldPointMarker(SceneRenderer& renderer, platform::gpu::CommandList& list, const CompanionVec3& point,
                          std::uint32_t colour, const Matrix4& view, const Matrix4& projection, std::uint32_t width,
                          std::uint32_t height)
{
    const std::optional<CompanionScreenPoint> at = ProjectCompanionPoint(
        point, view, projection, static_cast<float>(width), static_cast<float>(height));
    if (!at)
        return false;
    // Picks one byte of the ARGB colour and scales it to 0..1: for 0xFFF2C14E, shift 16 gives 0xF2
    // = 242, so red is about 0.949. The sprite takes red, green, blue, alpha, hence the order 16,
    // 8, 0, 24 below.
    const auto channel = [colour](int shift) { return static_cast<float>((colour >> shift) & 0xFF) / 255.0f; };
    SceneDeviceResources& gpu = renderer.gpu();
    // 0.7853982 radians is an eighth of a turn, which stands the white square on its corner as a
    // diamond.
    DrawRotatedSprite(gpu.quad, list, gpu.layout.white, at->x, at->y, 10.0f, 0.7853982f, width, height,
                      {channel(16), channel(8), channel(0), channel(24)});
    return true;
}

void DrawCompanionMarkers(SceneRenderer& renderer, platform::gpu::CommandList& list, std::uint32_t width,
                          std::uint32_t height)
{
    NearbyActorPassState& actors = renderer.actorPass();
    CompanionDrawing& companions = actors.companions;
    for (const CompanionVec3& point : companions.scene.takePointMarkers())
        if (DrawWorldPointMarker(renderer, list, point, 0xFFF2C14E, companions.view, companions.projection, width,
                                 height))
            ++companions.pointMarkersDrawn;

    // A marked monster shows while its record is placed and in view.
    const auto monsters = [&actors](std::uint32_t id) -> std::optional<CompanionMarkedMonster>
    {
        const auto found = actors.nearbyEntities.find({std::uint8_t{0}, id});
        if (found == actors.nearbyEntities.end())
            return std::nullopt;
        const RenderedEntity& monster = found->second;
        if (!monster.model || monster.removed || monster.hidden || !monster.fade.visible)
            return std::nullopt;
        return CompanionMarkedMonster{monster.placement.position, monster.nameHeight};
    };
    const std::vector<CompanionMarkerSprite> sprites =
        companions.scene.markerSprites(companions.time, monsters, companions.view, companions.projection,
                                       static_cast<float>(width), static_cast<float>(height));
    SceneDeviceResources& gpu = renderer.gpu();
    const std::uint32_t texture = gpu.layout.white;
    for (const CompanionMarkerSprite& sprite : sprites)
    {
        // The bright diamond goes first and the dark one over its middle, leaving a bright rim: a
        // size of 20 gets a core of 9. Only the bright one follows the pulse, so alpha 1 and pulse
        // 0.5 give it 0.425 while the core stays at 0.9.
        DrawRotatedSprite(gpu.quad, list, texture, sprite.x, sprite.y, sprite.size, 0.7853982f, width, height,
                          {0.95f, 0.72f, 0.25f, sprite.alpha * 0.85f * sprite.pulse});
        DrawRotatedSprite(gpu.quad, list, texture, sprite.x, sprite.y, 0.45f * sprite.size, 0.7853982f, width,
                          height, {0.1f, 0.06f, 0.02f, sprite.alpha * 0.9f});
        ++companions.monsterMarkersDrawn;
        // Overwritten by each sprite, so the last one drawn remains; a frame without sprites keeps
        // the earlier values.
        companions.lastMarkerReport = sprite.reportId;
        companions.lastMarkedMonster = sprite.monsterId;
    }
}

void SweepCompanions(CompanionDrawing& companions)
{
    // The companions share their template's model: no copy of an owner's to let go.
    companions.scene.sweep([](std::uint32_t) {});
}

} // namespace native
