#pragma once
// The gambling house's dealers: the renderer keeps one GPU model per record of the dealer
// catalog the house loaded (an empty place for a record that did not load), and draws the one
// the card game asks for, in its clip and time, standing at the table's fixed spot.

#include "client/foundation/matrix_math.h"
#include "client/render/scene_model_names.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace native
{

struct DealerModelEntry
{
    std::shared_ptr<UploadedEntityModel> model;
    std::uint64_t bytes = 0;
    std::uint8_t kind = 0;
};

// Position i: the upload of the house's model i, or nothing.
struct DealerModelList
{
    std::vector<std::optional<DealerModelEntry>> entries;
    std::uint64_t drawn = 0; // dealer draws over the renderer's life
};

// The card game's ask for a frame.
struct DealerDrawRequest
{
    bool enabled = false;
    std::uint64_t index = 0;
    std::uint32_t clip = 6;
    float clipTime = 0.0f;
    bool blend = false;
    std::int32_t secondClip = -1;
    float blendTime = 0.0f; // the weight of the second clip, 0..1
    bool visible = false;
};

// Where every dealer stands: (14.35, 0.45, 13.4), facing -z.
Matrix4 DealerPlacement();

// Retires every model of the list, then uploads each loaded model with parts in order (an empty
// place for the others). A model whose upload fails leaves its place empty and is logged.
void ReplaceDealerModels(SceneRenderer& renderer, const std::vector<std::optional<EntityModel>>& models);
// Nothing unless the request is enabled and visible, its index holds a model and the clip gives
// a pose. True when drawn.
bool DrawDealer(SceneRenderer& renderer, platform::gpu::CommandList& list, const DealerDrawRequest& request,
                const Matrix4& viewProjection, std::uint32_t frameSlot, std::int32_t pass);

} // namespace native
