/*
 * Holds the uploaded dealer models in catalog order and draws the one a request names by index.
 * ReplaceDealerModels rebuilds the list and DrawDealer reads it, both through the renderer's
 * resources. The models' bytes are counted in the same total as the nearby actors' models, so each
 * upload and removal must adjust it.
 */
#include "client/render/dealer_models.h"

#include "client/foundation/session_log.h"
#include "client/render/actor_passes.h"
#include "client/render/bone_palette.h"
#include "client/render/character_model_drawing.h"
#include "client/render/entity_models.h"
#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/world/character_placement.h"
#include "client/world/entity_model.h"

#include <algorithm>
#include <exception>

namespace native
{

Matrix4 DealerPlacement()
{
    return MonsterPlacementTransformAt(std::array<float, 3>{14.35f, 0.45f, 13.4f}, std::array<float, 3>{0, 0, -1});
}

void ReplaceDealerModels(SceneRenderer& renderer, const std::vector<std::optional<EntityModel>>& models)
{
    DealerModelList& list = renderer.editResources().dealers;
    NearbyActorPassState& actors = renderer.actorPass();
    SceneDeviceResources& gpu = renderer.gpu();
    for (std::optional<DealerModelEntry>& entry : list.entries)
    {
        if (!entry)
            continue;
        // Takes off the size noted at upload, capped at the current total so that the unsigned
        // count cannot wrap.
        actors.entityResidentBytes -= std::min(actors.entityResidentBytes, entry->bytes);
        if (entry->model)
            gpu.retireList.retireShared(gpu.frameNumber, std::move(entry->model));
    }
    list.entries.clear();
    for (const std::optional<EntityModel>& model : models)
    {
        std::optional<DealerModelEntry> entry;
        // A missing model or one without parts skips the upload but still gets an empty place
        // below. If model 1 of 0..2 is missing, model 2 is still found at index 2.
        if (model && !model->parts.empty())
        {
            try
            {
                std::unique_ptr<UploadedEntityModel> uploaded = UploadDynamicWorldModel(renderer, EntityModelDataOf(*model));
                entry.emplace();
                entry->bytes = uploaded->byteSize;
                entry->kind = model->kind;
                entry->model = std::shared_ptr<UploadedEntityModel>(std::move(uploaded));
                // Added after the steps that can throw, so a failed upload leaves the total as it
                // was.
                actors.entityResidentBytes += entry->bytes;
            }
            catch (const std::exception& failure)
            {
                // The place is not pushed yet, so the list's size is the index of the model that
                // failed.
                SessionLogPrintf("gambling: dealer model %zu not uploaded: %s", list.entries.size(), failure.what());
                entry.reset();
            }
        }
        list.entries.push_back(std::move(entry));
    }
}

bool DrawDealer(SceneRenderer& renderer, platform::gpu::CommandList& list, const DealerDrawRequest& request,
                const Matrix4& viewProjection, std::uint32_t frameSlot, std::int32_t pass)
{
    DealerModelList& dealers = renderer.editResources().dealers;
    if (!request.enabled || !request.visible || request.index >= dealers.entries.size() ||
        !dealers.entries[request.index] || !dealers.entries[request.index]->model)
        return false;
    DealerModelEntry& entry = *dealers.entries[request.index];
    UploadedEntityModel& model = *entry.model;
    // Blending needs both the flag and a second clip of 0 or more; the test also keeps -1 from
    // being cast to a huge unsigned clip number. The weight is clamped, so 1.3 counts as 1.0.
    const Pose pose = request.blend && request.secondClip >= 0
                          ? BlendedPoseOfAction(model.actions.get(), request.clip, request.clipTime,
                                                static_cast<std::uint32_t>(request.secondClip),
                                                std::clamp(request.blendTime, 0.0f, 1.0f))
                          : PoseOfAction(model.actions.get(), request.clip, request.clipTime);
    if (pose.empty())
        return false;
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer);
    UploadPendingTexture(list, model);
    platform::gpu::DescriptorHeap& heap = model.heap != nullptr ? *model.heap : *drawing.descriptors->sceneHeap;
    if (drawing.descriptors->lastBoundHeap != &heap)
        BindSceneDescriptors(*drawing.descriptors, list, heap);
    const Matrix4 world = DealerPlacement();
    model.model.world = world;
    SetTransform(list, MultiplyMatrices(world, viewProjection));
    // Kinds 0 and 255 both draw at full factor; others scale, so 128 gives about 0.502.
    const float factor = entry.kind == 0 || entry.kind == 255 ? 1.0f : static_cast<float>(entry.kind) / 255.0f;
    DrawCharacterModel(drawing, list, model.model, pose, frameSlot, pass, heap, factor, false, {});
    ++dealers.drawn;
    return true;
}

} // namespace native
