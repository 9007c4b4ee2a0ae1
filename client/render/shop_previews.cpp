/*
 * Keeps uploaded character and entity models in the renderer's preview slots and draws them into
 * off-screen targets. Filling a slot adds the model's bytes to the actor pass's resident count,
 * and emptying one takes them off again and hands the model to the retire list. A draw checks the
 * targets and pipelines, advances the slot's clip time, sets the model and an orthographic camera
 * around the same base point and records the parts. It returns the target's heap slot and lower
 * left corner for the later composite, with the back buffer bound again so that the caller can go
 * on with the same command list.
 */
#include "client/render/shop_previews.h"

#include "client/render/actor_passes.h"
#include "client/render/bone_palette.h"
#include "client/render/character_cloak.h"
#include "client/render/character_model_drawing.h"
#include "client/render/entity_models.h"
#include "client/render/gpu_utilities.h"
#include "client/render/original_glow.h"
#include "client/render/player_character_models.h"
#include "client/render/preview_model_draws.h"
#include "client/render/preview_targets.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/textured_quad.h"
#include "client/world/actor_motion.h"
#include "client/world/entity_model.h"
#include "client/world/name_heights.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>

namespace native
{

using namespace platform::gpu;

// Maps nearZ to depth 0 and farZ to depth 1, with the translation in the last row. With the
// previews' bounds of bx - 256 to bx + 256 and by - 64 to by + 448, the base point lands at x = 0
// and y = -0.75, which is 64 of 512 pixels above the lower edge. Opposite bounds must differ,
// since each pair is a divisor.
Matrix4 OrthographicOffCenterProjection(float left, float right, float bottom, float top, float nearZ, float farZ)
{
    Matrix4 m{};
    m[0][0] = 2.0f / (right - left);
    m[1][1] = 2.0f / (top - bottom);
    m[2][2] = 1.0f / (farZ - nearZ);
    m[3][0] = -(left + right) / (right - left);
    m[3][1] = -(top + bottom) / (top - bottom);
    m[3][2] = -nearZ / (farZ - nearZ);
    m[3][3] = 1.0f;
    return m;
}

float AdvancePreviewClipTime(float time, float dt, float lastFrame)
{
    // A negative, NaN or infinite frame time counts as no step, so it can't spoil the stored clip
    // time.
    const float step = std::isfinite(dt) && dt > 0.0f ? dt * 30.0f : 0.0f;
    const float next = time + step;
    // The overshoot is dropped, not carried over: time 29.8 plus a step of 0.5 with last frame 30
    // gives 0, not 0.3. A last frame of 0 holds the clip at 0.
    return next >= lastFrame ? 0.0f : next;
}

std::uint32_t PreviewEntityHeightOffset(std::optional<float> firstBoneHeight)
{
    if (!firstBoneHeight)
        return 0;
    // Strictly above, so a height of exactly 2.0 falls to the next case and gives 1.
    if (*firstBoneHeight > 2.0f)
        return 260;
    if (*firstBoneHeight >= 1.0f)
        return 1;
    return 0;
}

float PreviewEntityOpacity(std::uint8_t kind)
{
    // Kind 0 has to be caught here, because the division below would make it fully transparent. A
    // kind of 128 gives about 0.5.
    if (kind == 0 || kind == 255)
        return 1.0f;
    return static_cast<float>(kind) / 255.0f;
}

EmblemPreviewView EmblemPreviewCamera(std::uint8_t race, std::uint8_t sex, std::int32_t x, std::int32_t y,
                                      std::int32_t screenHeight)
{
    EmblemPreviewView view;
    constexpr float kThreeQuarters = 3.0f * std::numbers::pi_v<float> / 4.0f;
    if (race == 3)
    {
        view.scale = 150.0f;
        view.yaw = kThreeQuarters;
    }
    else
    {
        view.scale = 180.0f;
        view.yaw = race == 1 && sex == 1 ? std::numbers::pi_v<float> : kThreeQuarters;
    }
    // For a window at (200, 100) on a screen 1080 high the base point is (330, 610), with y
    // counted up from the screen's bottom.
    view.bx = x + 130;
    view.by = screenHeight - y - 370;
    return view;
}

Matrix4 PreviewWorldMatrix(float scale, float yawRadians, float x, float y, float z)
{
    // At a yaw of π/2 the model's point (0, 0, 1) ends up scale units along +x from the base
    // point. Heights are only scaled, never changed by the turn.
    const float c = std::cos(yawRadians), s = std::sin(yawRadians);
    // Scale, then the turn about the vertical axis (left-handed, row vectors), then the move.
    return {{{scale * c, 0, -scale * s, 0}, {0, scale, 0, 0}, {scale * s, 0, scale * c, 0}, {x, y, z, 1}}};
}

std::optional<PreviewComposite> PreviewCompositeQuad(float left, float bottom, float screenHeight,
                                                     const std::optional<PreviewRect>& clip)
{
    const float side = static_cast<float>(kPreviewTargetSide);
    // Turns the corner's y, counted up from the bottom, into a top edge counted down from the
    // screen's top: bottom 200 on a screen 1080 high gives 1080 - 712 = 368.
    const float top = screenHeight - (bottom + side);
    PreviewComposite out;
    out.quad = {left, top, side, side};
    if (!clip)
        return out;
    const float ix = std::max(left, clip->x);
    const float iy = std::max(top, clip->y);
    const float right = std::min(left + side, clip->x + clip->width);
    const float lower = std::min(top + side, clip->y + clip->height);
    // Rectangles that only touch give no quad. The negated comparisons also turn away a NaN
    // corner, which a plain "less or equal" test would let through.
    if (!(right > ix) || !(lower > iy))
        return std::nullopt;
    out.quad = {ix, iy, right - ix, lower - iy};
    // The texture part follows the cut, so the image is cropped and not squeezed. With the target
    // at left 100, top 368 and a clip at (150, 400) of 200 x 300, u starts at 50 / 512 = 0.098 and
    // v at 32 / 512 = 0.0625; they end at about 0.488 and 0.648.
    const float u = (ix - left) / side, v = (iy - top) / side;
    out.uv = {u, v, u + (right - ix) / side, v + (lower - iy) / side};
    return out;
}

bool PreviewEntityAccepted(const EntityModel& model, float previewScale)
{
    // Infinity would pass the comparison with 0, so finiteness is tested on its own.
    return model.clips[kEntityIdleClip].has_value() && std::isfinite(previewScale) && previewScale > 0.0f;
}

namespace
{

constexpr std::uint32_t kStandMotion = 0;

// Empties a slot and undoes its share of the resident byte count; an empty slot is left as it is,
// so the release functions may be called repeatedly.
void RetireSlot(SceneRenderer& renderer, std::optional<PreviewModelSlot>& slot)
{
    if (!slot)
        return;
    NearbyActorPassState& actors = renderer.actorPass();
    // The count is unsigned, so the subtraction is capped at what is left; otherwise it could wrap
    // to a huge value.
    actors.playerResidentBytes -= std::min(actors.playerResidentBytes, slot->bytes);
    if (slot->model)
    {
        SceneDeviceResources& gpu = renderer.gpu();
        // The model goes to the retire list with the current frame number and isn't just dropped
        // here, because command lists of recent frames may still refer to its resources.
        gpu.retireList.retireShared(gpu.frameNumber, std::move(slot->model));
    }
    slot.reset();
}

// Returns null for a model without actions, an unknown action and a row without a clip alike, so
// callers need one test. The pointer reaches into the model's own table and is valid only while
// that model lives.
const CharacterActionRow* ActionRow(const UploadedCharacterModel& model, std::uint32_t action)
{
    if (!model.actions)
        return nullptr;
    const auto found = model.actions->rows.find(action);
    if (found == model.actions->rows.end() || !found->second.clip)
        return nullptr;
    return &found->second;
}

// Uploads the scene's character as a model whose smallest action is the stand motion; the slot's
// clip time carries over when it fits the new stand clip.
void ReplaceCharacterSlot(SceneRenderer& renderer, std::optional<PreviewModelSlot>& slot, const CharacterScene& scene,
                          const char* missingStand)
{
    // The new model is uploaded and checked before the old slot is touched, so an exception from
    // here or from the check below leaves the previous preview in place with its bytes still
    // counted.
    std::unique_ptr<UploadedEntityModel> uploaded = UploadPlayerCharacter(renderer, scene, 0, kIdentityMatrix4);
    if (!uploaded->actions || uploaded->actions->rows.empty() ||
        uploaded->actions->rows.begin()->first != 0)
    {
        SceneDeviceResources& gpu = renderer.gpu();
        gpu.retireList.retireShared(gpu.frameNumber, std::shared_ptr<UploadedEntityModel>(std::move(uploaded)));
        throw std::runtime_error(missingStand);
    }
    PreviewModelSlot next;
    next.action = kStandMotion;
    next.bytes = uploaded->byteSize;
    // Must run before the old slot is retired, which also discards its clip time. Keeping the time
    // lets the stand motion go on without a jump when only the clothing changes: 12.5 is kept for
    // a clip ending at frame 30 but starts again at 0 for one ending at frame 10.
    const CharacterActionRow* stand = ActionRow(*uploaded, kStandMotion);
    if (slot && stand != nullptr && !(slot->clipTime > static_cast<float>(stand->lastFrame())))
        next.clipTime = slot->clipTime;
    next.model = std::shared_ptr<UploadedEntityModel>(std::move(uploaded));
    // Takes the old bytes off before the new ones are added, so the count ends with the new model
    // alone.
    RetireSlot(renderer, slot);
    renderer.actorPass().playerResidentBytes += next.bytes;
    slot = std::move(next);
}

// The pose of the slot's action after the frame's time.
Pose AdvanceSlotPose(PreviewModelSlot& slot, float frameTime)
{
    // Changes the slot's stored time, so each call moves the motion on; a slot drawn twice in one
    // frame would play at double speed. Without a usable row the last frame is 0 and the time
    // stays at 0.
    const CharacterActionRow* row = ActionRow(*slot.model, slot.action);
    const float last = row != nullptr ? static_cast<float>(row->lastFrame()) : 0.0f;
    slot.clipTime = AdvancePreviewClipTime(slot.clipTime, frameTime, last);
    return PoseOfAction(slot.model->actions.get(), slot.action, slot.clipTime);
}

bool TargetsReady(const SceneRenderer& renderer, const PreviewTargets& targets, const PreviewFrame& frame)
{
    // The frame slot is tested first because it indexes the target array further along in the same
    // condition.
    return frame.frameSlot < 3 && frame.backBuffer.ptr != 0 && targets.targetViews && targets.depthViews &&
           targets.targets[frame.frameSlot] && renderer.gpu().device && renderer.gpu().heap;
}

bool PipelinesFitTarget(const SceneRenderer& renderer)
{
    // The previews are drawn with the scene's pipelines, and a pipeline must agree with the bound
    // target in sample count and format. With multisampling or another target format chosen for
    // the scene, the callers therefore draw no preview.
    const PipelineVariant variant = DecodePipelineKey(renderer.gpu().pipelineKey);
    return variant.sampleCount == 1 && variant.targetFormat == Format::R8G8B8A8Unorm;
}

// The back buffer over the whole interface again, the scene's root signature and descriptors.
void RestoreBackBuffer(SceneRenderer& renderer, CommandList& list, const PreviewFrame& frame)
{
    // No depth buffer is bound; what follows on this list has only the colour target.
    list.omSetRenderTargets(1, &frame.backBuffer, nullptr);
    const SceneFrameState& state = renderer.frameState();
    // With a scaled interface the viewport and scissor take the render size, else the screen size.
    // A render width of 0 means no render size is set, so the screen size is used then too.
    const bool scaled = state.interfaceScale != 1.0f && state.renderWidth != 0;
    const float width = scaled ? static_cast<float>(state.renderWidth) : static_cast<float>(frame.screenWidth);
    const float height = scaled ? static_cast<float>(state.renderHeight) : static_cast<float>(frame.screenHeight);
    const Viewport viewport{0, 0, width, height, 0, 1};
    list.rsSetViewports(1, &viewport);
    const Rect scissor{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    list.rsSetScissorRects(1, &scissor);
    // The root signature comes before the descriptors, because setting a different one discards
    // the bindings made under the old one.
    renderer.bindSceneRoot(list);
    BindSceneDescriptors(renderer.gpu().quad.descriptors, list, *renderer.gpu().heap);
}

// The off-screen pass: the frame slot's target cleared, bound with the shared depth, the
// callback run with the model's heap bound, the target readable again and the back buffer back.
std::uint32_t DrawPreviewModelParts(SceneRenderer& renderer, CommandList& list, const PreviewTargets& targets,
                                    const PreviewFrame& frame, DescriptorHeap& heap,
                                    const std::function<void(CharacterDrawRenderer&)>& draw)
{
    SceneDeviceResources& gpu = renderer.gpu();
    Resource& colour = *targets.targets[frame.frameSlot];
    const std::uint32_t rtvIncrement = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::Rtv);
    // One view per frame slot, laid out one after another: with an increment of 32, slot 2 lies 64
    // past the start. The depth view below is the same for all slots.
    const CpuDescriptorHandle rtv{targets.targetViews->cpuStart().ptr + std::uintptr_t{frame.frameSlot} * rtvIncrement};
    const CpuDescriptorHandle dsv = targets.depthViews->cpuStart();
    // Between draws the target rests in the shader-readable state, and this transition relies on
    // that. The matching one after the callback has to run as well, or the next draw would name
    // the wrong starting state.
    TransitionResource(list, colour, kStatePixelShaderResource, kStateRenderTarget);
    // Clearing to zero alpha leaves the area around the model transparent, and clearing the shared
    // depth keeps an earlier preview from hiding parts of this one.
    list.clearRenderTargetView(rtv, {0, 0, 0, 0});
    list.clearDepthStencilView(dsv, 1.0f);
    list.omSetRenderTargets(1, &rtv, &dsv);
    const Viewport viewport{0, 0, static_cast<float>(kPreviewTargetSide), static_cast<float>(kPreviewTargetSide), 0, 1};
    list.rsSetViewports(1, &viewport);
    const Rect scissor{0, 0, static_cast<std::int32_t>(kPreviewTargetSide),
                       static_cast<std::int32_t>(kPreviewTargetSide)};
    list.rsSetScissorRects(1, &scissor);
    renderer.bindSceneRoot(list);
    // The model may have a descriptor heap of its own, so that heap is bound here for the
    // callback; RestoreBackBuffer puts the scene's heap back afterwards.
    BindSceneDescriptors(gpu.quad.descriptors, list, heap);
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer);
    // Preview parts must not join the world's shadow casters, since the model stands in screen
    // pixels and not in the scene.
    drawing.recordShadowCasters = false;
    drawing.shadowCasters = nullptr;
    drawing.cloakOption = true; // the preview shows the cloak whatever the world's option
    draw(drawing);
    TransitionResource(list, colour, kStateRenderTarget, kStatePixelShaderResource);
    RestoreBackBuffer(renderer, list, frame);
    ++renderer.editResources().previewModels.renders;
    // Relies on the targets' descriptors lying side by side in frame slot order: a first slot of
    // 40 and frame slot 2 give 42.
    return targets.firstSlot + frame.frameSlot;
}

// Row by row, so the x translation in m[3][0] lands at index 12; SquareMatrix reads the same order
// back.
std::array<float, 16> FlatMatrix(const Matrix4& m)
{
    std::array<float, 16> flat{};
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column)
            flat[row * 4 + column] = m[row][column];
    return flat;
}

Matrix4 SquareMatrix(const std::array<float, 16>& flat)
{
    Matrix4 m{};
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column)
            m[row][column] = flat[row * 4 + column];
    return m;
}

// The renderer's character drawing of one preview model, in the order the point-shop
// callbacks give.
class PreviewSlotDrawing final : public PreviewModelDrawing
{
  public:
    // Holds references only, the pose included, so an instance may not outlive the callback that
    // creates it.
    PreviewSlotDrawing(CharacterDrawRenderer& drawing, UploadedEntityModel& model, const Pose& pose,
                       DescriptorHeap& heap)
        : drawing_(drawing), model_(model), pose_(pose), heap_(heap)
    {
    }

    // Draws with the pose passed in, while the attachments and the cloak below use the pose given
    // at construction; the two agree as long as the caller hands the same one to both.
    void drawCharacterModel(CommandList& list, const Pose& pose, std::uint32_t frameSlot, int pass,
                            float factor, bool weaponReflection) override
    {
        DrawCharacterModel(drawing_, list, model_.model, pose, frameSlot, pass, heap_, factor,
                           weaponReflection, {});
    }

    void drawCharacterAttachments(CommandList& list, std::uint32_t frameSlot, float factor, float dt,
                                  bool advanceMotion) override
    {
        DrawCharacterAttachments(drawing_, list, model_, pose_, frameSlot, heap_, factor, dt, advanceMotion);
    }

    void drawCharacterEquipment(CommandList& list, std::uint32_t frameSlot,
                                const std::array<float, 16>& viewProjection) override
    {
        // Gets the camera's matrix without the model's world matrix, unlike the transform used for
        // the parts.
        DrawCharacterCloak(drawing_, list, model_, pose_, frameSlot, heap_, SquareMatrix(viewProjection),
                           std::nullopt);
    }

  private:
    CharacterDrawRenderer& drawing_;
    UploadedEntityModel& model_;
    const Pose& pose_;
    DescriptorHeap& heap_;
};

// What the character of a slot wears besides its parts: the point shop shows its wings and
// creature between the two passes, standing still; the emblem window only the cloak.
enum class SlotAttachments
{
    Shown,
    Left,
};

// The character of a slot in the standard camera: both passes (with what it wears between
// them when they are shown), then its cloak hanging in its rest pose.
std::optional<PreviewDrawn> DrawCharacterSlot(SceneRenderer& renderer, CommandList& list,
                                              PreviewModelSlot& slot, const PreviewTargets& targets,
                                              const PreviewFrame& frame, float scale, float yaw, float bx,
                                              float by, float z, float nearZ, float farZ,
                                              SlotAttachments attachments)
{
    // Tests the model before AdvanceSlotPose, which dereferences it. A slot whose action has no
    // clip draws nothing and keeps its time.
    if (!slot.model || ActionRow(*slot.model, slot.action) == nullptr)
        return std::nullopt;
    const Pose pose = AdvanceSlotPose(slot, frame.frameTime);
    UploadedEntityModel& model = *slot.model;
    const Matrix4 world = PreviewWorldMatrix(scale, yaw, bx, by, z);
    // The bounds span 512 units each way, as many as the target has pixels, so one unit is one
    // pixel. World matrix and camera share bx and by, which puts the base point 256 pixels from
    // the target's left and 64 above its lower edge wherever the window stands; moving the window
    // moves only the composite.
    const Matrix4 projection = OrthographicOffCenterProjection(bx - 256, bx + 256, by - 64, by + 448, nearZ, farZ);
    model.model.world = world;
    // Recorded ahead of the parts, because they may sample the texture it uploads.
    UploadPendingTexture(list, model);
    DescriptorHeap& heap = model.heap != nullptr ? *model.heap : *renderer.gpu().heap;
    const std::uint32_t heapSlot = DrawPreviewModelParts(
        renderer, list, targets, frame, heap,
        [&](CharacterDrawRenderer& drawing)
        {
            if (attachments == SlotAttachments::Shown)
            {
                PreviewSlotDrawing drawn(drawing, model, pose, heap);
                const std::array<float, 16> transform = FlatMatrix(MultiplyMatrices(world, projection));
                const std::array<float, 16> viewProjection = FlatMatrix(projection);
                const PreviewCharacterContext context{
                    list, transform, drawn, pose, frame.frameSlot, frame.frameTime, viewProjection};
                // The call builds a drawing function and the second pair of brackets runs it at
                // once, while the locals that the context was built from are still alive.
                DrawPointShopCharacter(context)();
                return;
            }
            // Without attachments the two passes are recorded directly, 0 before 1, and the cloak
            // follows once the body is in the depth buffer. The cloak takes the projection alone
            // and not the combined transform set here.
            SetTransform(list, MultiplyMatrices(world, projection));
            DrawCharacterModel(drawing, list, model.model, pose, frame.frameSlot, 0, heap, 1.0f, false, {});
            DrawCharacterModel(drawing, list, model.model, pose, frame.frameSlot, 1, heap, 1.0f, false, {});
            DrawCharacterCloak(drawing, list, model, pose, frame.frameSlot, heap, projection, std::nullopt);
        });
    // The same left and bottom bounds as in the projection, so a composite at this corner shows
    // the model exactly at its base point.
    return PreviewDrawn{heapSlot, bx - 256, by - 64};
}

} // namespace

void SetPreviewEntityModel(SceneRenderer& renderer, const EntityModel& model, float previewScale)
{
    ShopPreviewModels& slots = renderer.editResources().previewModels;
    // Unlike the character slots, the old entity goes first, so a refused model or a failed upload
    // leaves the slot empty and not showing the previous vehicle.
    RetireSlot(renderer, slots.entity);
    if (!PreviewEntityAccepted(model, previewScale))
        return;
    std::unique_ptr<UploadedEntityModel> uploaded = UploadDynamicWorldModel(renderer, EntityModelDataOf(model));
    PreviewModelSlot slot;
    slot.action = kEntityIdleClip;
    slot.bytes = uploaded->byteSize;
    slot.kind = model.kind;
    slot.previewScale = previewScale;
    // Kept apart from the preview scale and multiplied with it at drawing time; models without a
    // monster entry use 1. The height offset stays unset here, since it needs a pose.
    slot.sizeScale = model.monster ? ModelSizeScale(model.monster->sizeClass) : 1.0f;
    slot.model = std::shared_ptr<UploadedEntityModel>(std::move(uploaded));
    renderer.actorPass().playerResidentBytes += slot.bytes;
    slots.entity = std::move(slot);
}

void ReleasePreviewEntityModel(SceneRenderer& renderer)
{
    RetireSlot(renderer, renderer.editResources().previewModels.entity);
}

void UploadShopPreviewModel(SceneRenderer& renderer, const CharacterScene& scene)
{
    ReplaceCharacterSlot(renderer, renderer.editResources().previewModels.character, scene,
                         "Point shop preview model lacks the stand motion");
}

void ReleaseShopPreviewModel(SceneRenderer& renderer)
{
    RetireSlot(renderer, renderer.editResources().previewModels.character);
}

void SetEmblemPreviewModel(SceneRenderer& renderer, const CharacterScene& scene)
{
    ReplaceCharacterSlot(renderer, renderer.editResources().previewModels.emblem, scene,
                         "Emblem window preview model lacks the stand motion");
}

void ReleaseEmblemPreviewModel(SceneRenderer& renderer)
{
    RetireSlot(renderer, renderer.editResources().previewModels.emblem);
}

std::optional<PreviewDrawn> DrawPreviewEntityModel(SceneRenderer& renderer, CommandList& list,
                                                   const PreviewRequest& request, const PreviewFrame& frame)
{
    const PreviewTargets& targets = renderer.resources().modelPreviews;
    std::optional<PreviewModelSlot>& entity = renderer.editResources().previewModels.entity;
    // The order matters: the slot and its model are tested before ActionRow dereferences the
    // model.
    if (!entity || !entity->model || !TargetsReady(renderer, targets, frame) || !PipelinesFitTarget(renderer) ||
        ActionRow(*entity->model, kEntityIdleClip) == nullptr)
        return std::nullopt;
    PreviewModelSlot& slot = *entity;
    const Pose pose = AdvanceSlotPose(slot, frame.frameTime);
    // Measured once, from the first pose drawn, and then kept. Taken anew each frame, a bone
    // moving across 1.0 or 2.0 during the idle clip would make the whole model jump by up to 260
    // pixels.
    if (!slot.heightOffset)
        slot.heightOffset = PreviewEntityHeightOffset(pose.empty() ? std::nullopt : std::optional<float>(pose[0][3][1]));
    const float bx = static_cast<float>(request.x + 107);
    // The subtraction is done in signed 64 bits, as the unsigned screen height would wrap for a
    // window below the screen's bottom. With height 1080, y = 100 and an offset of 1 the base
    // point lies at 980 - 1 - 410 = 569.
    const float by = static_cast<float>(static_cast<std::int64_t>(frame.screenHeight) - request.y) -
                     static_cast<float>(*slot.heightOffset) - 410.0f;
    const float yaw = request.yawDegrees * std::numbers::pi_v<float> / 180.0f;
    const Matrix4 world = PreviewWorldMatrix(slot.sizeScale * slot.previewScale, yaw, bx, by, 100.0f);
    const Matrix4 projection = OrthographicOffCenterProjection(bx - 256, bx + 256, by - 64, by + 448, 1.0f, 500.0f);
    UploadedEntityModel& model = *slot.model;
    model.model.world = world;
    const float opacity = PreviewEntityOpacity(slot.kind);
    if (!(opacity > 0.0f))
        return std::nullopt;
    UploadPendingTexture(list, model);
    DescriptorHeap& heap = model.heap != nullptr ? *model.heap : *renderer.gpu().heap;
    const std::uint32_t heapSlot = DrawPreviewModelParts(
        renderer, list, targets, frame, heap,
        [&](CharacterDrawRenderer& drawing)
        {
            PreviewSlotDrawing drawn(drawing, model, pose, heap);
            const std::array<float, 16> transform = FlatMatrix(MultiplyMatrices(world, projection));
            const PreviewVehicleContext context{list, transform, drawn, pose, frame.frameSlot, opacity};
            DrawPointShopVehicle(context)();
        });
    return PreviewDrawn{heapSlot, bx - 256, by - 64};
}

std::optional<PreviewDrawn> DrawPointShopPreview(SceneRenderer& renderer, CommandList& list,
                                                 const PreviewRequest& request, const PreviewFrame& frame)
{
    const PreviewTargets& targets = renderer.resources().modelPreviews;
    if (!TargetsReady(renderer, targets, frame) || !PipelinesFitTarget(renderer))
        return std::nullopt;
    // The entity wins when both are asked for, and an empty entity slot doesn't fall back to the
    // character.
    if (request.showEntity)
        return DrawPreviewEntityModel(renderer, list, request, frame);
    std::optional<PreviewModelSlot>& character = renderer.editResources().previewModels.character;
    if (!request.showCharacter || !character)
        return std::nullopt;
    const std::array<float, 6>& v = request.viewport;
    const float yaw = request.yawDegrees * std::numbers::pi_v<float> / 180.0f;
    return DrawCharacterSlot(renderer, list, *character, targets, frame, v[0], yaw, v[1], v[2], v[3], v[4],
                             v[5], SlotAttachments::Shown);
}

std::optional<PreviewDrawn> DrawEmblemPreviewModel(SceneRenderer& renderer, CommandList& list, std::uint8_t race,
                                                   std::uint8_t sex, std::int32_t x, std::int32_t y,
                                                   const PreviewFrame& frame)
{
    // Uses targets of its own, so drawing it doesn't overwrite a point shop preview recorded in
    // the same frame.
    const PreviewTargets& targets = renderer.resources().emblemPreviews;
    std::optional<PreviewModelSlot>& emblem = renderer.editResources().previewModels.emblem;
    if (!emblem || !TargetsReady(renderer, targets, frame) || !PipelinesFitTarget(renderer))
        return std::nullopt;
    const EmblemPreviewView view =
        EmblemPreviewCamera(race, sex, x, y, static_cast<std::int32_t>(frame.screenHeight));
    return DrawCharacterSlot(renderer, list, *emblem, targets, frame, view.scale, view.yaw,
                             static_cast<float>(view.bx), static_cast<float>(view.by), view.z, view.nearZ,
                             view.farZ, SlotAttachments::Left);
}

} // namespace native
