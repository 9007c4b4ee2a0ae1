#pragma once
// The turning models of the point shop and the cape window. The renderer keeps three preview
// slots: the character wearing the chosen costume, the entity (a vehicle or creature model,
// playing its idle clip) and the character wearing the cape being designed. Each slot is drawn
// into a 512 x 512 off-screen target of the frame slot with its own orthographic camera in
// screen pixels (y up from the bottom of the screen), so the preview never mixes with the
// scene's depth or light; the window then lays the target into its panel. Slots are replaced
// between frames and drawn while the frame is recorded, both on the main thread.

#include "client/foundation/matrix_math.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace native
{

class SceneRenderer;
class UploadedEntityModel;
struct EntityModel;
struct CharacterScene;
struct PreviewTargets;

// The standard left-handed off-centre orthographic projection for row vectors.
Matrix4 OrthographicOffCenterProjection(float left, float right, float bottom, float top, float nearZ, float farZ);

// A preview's clip time after dt seconds at 30 frames a second: back to 0 once it reaches the
// clip's last frame.
float AdvancePreviewClipTime(float time, float dt, float lastFrame);

// How far an entity preview is lowered, from the height of its first bone: 260 above 2.0, 1
// from 1.0 to 2.0, 0 below (and for a model without bones).
std::uint32_t PreviewEntityHeightOffset(std::optional<float> firstBoneHeight);

// The opacity a kind byte gives: 1 for 0 and 255, else kind / 255.
float PreviewEntityOpacity(std::uint8_t kind);

// Race 3: scale 150, yaw 3π/4; other races scale 180, yaw π for race 1 with sex 1, else 3π/4.
// The base point lies 130 pixels right of the window's left and 370 above the screen's bottom
// minus the window's top; depth 100 between 1 and 200.
struct EmblemPreviewView
{
    float yaw = 0.0f;
    float scale = 0.0f;
    std::int32_t bx = 0;
    std::int32_t by = 0;
    float z = 100.0f;
    float nearZ = 1.0f;
    float farZ = 200.0f;
};
EmblemPreviewView EmblemPreviewCamera(std::uint8_t race, std::uint8_t sex, std::int32_t x, std::int32_t y,
                                      std::int32_t screenHeight);

// uniform scale x rotation about the vertical axis by yaw (radians) x translation.
Matrix4 PreviewWorldMatrix(float scale, float yawRadians, float x, float y, float z);

// Screen rectangle (origin top left).
struct PreviewRect
{
    float x = 0, y = 0, width = 0, height = 0;
};
// Where the 512 x 512 target whose lower left corner lies at (left, bottom) (y up from the
// screen's bottom) is laid, and the part of the texture shown: with a clip rectangle only the
// intersection, with the texture's matching part; none when the intersection is empty.
struct PreviewComposite
{
    PreviewRect quad;
    std::array<float, 4> uv{0, 0, 1, 1}; // left, top, right, bottom
};
std::optional<PreviewComposite> PreviewCompositeQuad(float left, float bottom, float screenHeight,
                                                     const std::optional<PreviewRect>& clip);

struct PreviewModelSlot
{
    std::shared_ptr<UploadedEntityModel> model;
    std::uint64_t bytes = 0;
    float clipTime = 0.0f;
    std::uint32_t action = 0; // the stand motion (0) or the idle clip (6)
    // The entity preview's own values.
    float previewScale = 80.0f;
    float sizeScale = 1.0f;
    std::optional<std::uint32_t> heightOffset;
    std::uint8_t kind = 0;
};

// The renderer's three preview slots.
struct ShopPreviewModels
{
    std::optional<PreviewModelSlot> character;
    std::optional<PreviewModelSlot> entity;
    std::optional<PreviewModelSlot> emblem;
    std::uint64_t renders = 0; // previews drawn over the renderer's life
};

// Whether an entity preview may be set: the idle clip is there and the scale is finite and
// above 0.
bool PreviewEntityAccepted(const EntityModel& model, float previewScale);

// The entity preview: the old one released first; a model without its idle clip or with a bad
// scale leaves the slot empty without an error. Upload failures throw their texts.
void SetPreviewEntityModel(SceneRenderer& renderer, const EntityModel& model, float previewScale);
void ReleasePreviewEntityModel(SceneRenderer& renderer);
// The costume preview: throws "Point shop preview model lacks the stand motion" when the
// character has no action 0 (the old model stays). A clip time that fits the new stand clip
// carries over.
void UploadShopPreviewModel(SceneRenderer& renderer, const CharacterScene& scene);
void ReleaseShopPreviewModel(SceneRenderer& renderer);
// The cape window's model: "Emblem window preview model lacks the stand motion" likewise.
void SetEmblemPreviewModel(SceneRenderer& renderer, const CharacterScene& scene);
void ReleaseEmblemPreviewModel(SceneRenderer& renderer);

// The window's request for a frame.
struct PreviewRequest
{
    std::int32_t x = 0; // the window's position, screen pixels from the top left
    std::int32_t y = 0;
    bool showCharacter = false;
    bool showEntity = false;
    float yawDegrees = 0.0f;
    // Scale, base point (x, and y from the bottom), depth, near and far.
    std::array<float, 6> viewport{};
};

struct PreviewFrame
{
    std::uint32_t frameSlot = 0;
    std::uint32_t screenWidth = 0;
    std::uint32_t screenHeight = 0;
    platform::gpu::CpuDescriptorHandle backBuffer{};
    float frameTime = 0.0f; // seconds
};

// A drawn preview: the heap slot of the target it went into and where its lower left corner
// lies (left, bottom: screen pixels, y up from the bottom).
struct PreviewDrawn
{
    std::uint32_t heapSlot = 0;
    float left = 0.0f;
    float bottom = 0.0f;
};

// The entity preview when showEntity is set, else the character preview when showCharacter is
// set and one is there; nothing without targets, at frame slot 3 or more, or with pipelines that
// do not fit the target. The back buffer is bound again afterwards.
std::optional<PreviewDrawn> DrawPointShopPreview(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                                 const PreviewRequest& request, const PreviewFrame& frame);
std::optional<PreviewDrawn> DrawPreviewEntityModel(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                                   const PreviewRequest& request, const PreviewFrame& frame);
// The cape window's model at the emblem camera of the window at (x, y).
std::optional<PreviewDrawn> DrawEmblemPreviewModel(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                                   std::uint8_t race, std::uint8_t sex, std::int32_t x,
                                                   std::int32_t y, const PreviewFrame& frame);

} // namespace native
