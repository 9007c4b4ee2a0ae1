/*
 * Draws the player's status panel (portrait, ring, level, name and three bars) and renders the
 * small portrait from a copy of the local character's model. DrawStatusHud runs the frame: it
 * settles the appearance and the model copy, renders the portrait into the current frame slot's
 * target if that picture is missing, points the list back at the interface, and hands everything
 * to DrawStatusWindow. StatusHudState carries the copy, a rendered flag per slot, the pulse phase,
 * the bar trails and the combat flag from frame to frame. CreateStatusPortraitTargets has to run
 * before a face can appear; until then the panel is drawn without one.
 */
#include "client/ui/dialogs/status_hud.h"

#include "client/foundation/session_log.h"
#include "client/render/character_cloak.h"
#include "client/render/character_model_drawing.h"
#include "client/render/gpu_failure.h"
#include "client/render/gpu_utilities.h"
#include "client/render/local_character_pass.h"
#include "client/render/original_glow.h"
#include "client/render/player_character_models.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/static_scene_passes.h"
#include "client/render/textured_quad.h"
#include "client/render/world_rendering_hooks.h"
#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/modern_widgets.h"
#include "client/world/actor_motion.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{

namespace
{

using platform::gpu::CpuDescriptorHandle;
using platform::gpu::DescriptorHeapType;
using platform::gpu::Format;
using platform::gpu::HeapType;
using platform::gpu::ResourceDesc;

using PortraitVector = std::array<float, 3>;

// The order of the operands sets the sign: (0,1,0) crossed with (0,0,1) gives (1,0,0), the
// right-hand axis the portrait view is built on. Swapped operands would mirror the picture.
PortraitVector PortraitCross(const PortraitVector& a, const PortraitVector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float PortraitDot(const PortraitVector& a, const PortraitVector& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A zero vector comes back as (0,0,1) instead of dividing by zero, so the view matrix never
// receives NaN from here.
PortraitVector PortraitNormal(const PortraitVector& v)
{
    const float length = std::sqrt(PortraitDot(v, v));
    return length > 0 ? PortraitVector{v[0] / length, v[1] / length, v[2] / length} : PortraitVector{0, 0, 1};
}

} // namespace

// The copy borrows the source's vertex and index views but gets palette buffers of its own, so
// posing the preview does not overwrite the pose the world draws. Because the geometry still
// belongs to the source, whoever keeps the copy must keep the source alive as long.
std::shared_ptr<CharacterModel> CopyPreviewCharacterModel(platform::gpu::Device& device, const CharacterModel& source)
{
    auto copy = std::make_shared<CharacterModel>();
    // The copy stands at the origin whatever the character's place in the world; the portrait
    // cameras are given relative to that point.
    copy->world = kIdentityMatrix4;
    copy->visibleWithHelmet = source.visibleWithHelmet;
    copy->visibleWithoutHelmet = source.visibleWithoutHelmet;
    copy->material = source.material;
    copy->dyes = source.dyes;
    copy->paletteFlag = source.paletteFlag;
    copy->meshes.reserve(source.meshes.size());
    for (const CharacterMesh& from : source.meshes)
    {
        CharacterMesh& mesh = copy->meshes.emplace_back();
        mesh.vertexView = from.vertexView;
        mesh.indexView = from.indexView;
        mesh.indexCount = from.indexCount;
        mesh.texture = from.texture;
        mesh.materialIndex = from.materialIndex;
        mesh.pass = from.pass;
        mesh.reflectionTexture = from.reflectionTexture;
        mesh.reflective = from.reflective;
        mesh.maskTexture = from.maskTexture;
        mesh.hasMask = from.hasMask;
        mesh.dyeSlot = from.dyeSlot;
        mesh.kind = from.kind;
        mesh.cloak = from.cloak;
        mesh.bones = from.bones;
        mesh.animatedVertices = from.animatedVertices;
        // Tests the bones copied just above, so it has to stay after that assignment: on a fresh
        // mesh the list is empty, and every mesh would pass for rigid.
        if (mesh.bones.bindMatrices.empty())
        {
            // A rigid mesh's palette is never written by the drawing: it stays the identity.
            for (auto& palette : mesh.paletteBuffers)
                CreateLoginBuffer(device, palette, &kIdentityMatrix4, sizeof kIdentityMatrix4);
        }
        else
        {
            CreateCharacterPaletteBuffers(device, mesh);
        }
    }
    return copy;
}

namespace
{

// Gives a hung model its own palettes through CopyPreviewCharacterModel, while its heap and
// actions are taken over from the source instead of being built again.
std::unique_ptr<UploadedCharacterModel> CopyHungModel(platform::gpu::Device& device,
                                                      const UploadedCharacterModel& source)
{
    auto copy = std::make_unique<UploadedCharacterModel>();
    // The shared pointer returned here has no other owner, so the model can be moved out of it.
    copy->model = std::move(*CopyPreviewCharacterModel(device, source.model));
    copy->heap = source.heap;
    copy->actions = source.actions;
    copy->texturesUploaded = true; // the world's draw of the source uploads them
    return copy;
}

} // namespace

// Gathers what hangs on the character in a holder apart from the body copy. Returns null when
// there is nothing to hang, which callers must test for.
std::shared_ptr<UploadedCharacterModel> CopyPreviewAttachments(platform::gpu::Device& device,
                                                               const UploadedCharacterModel& source)
{
    // Wings or a creature without actions count as absent, and so does a cloak with no indices to
    // draw.
    const bool wings = source.attachment && source.attachment->actions;
    const bool creature = source.creature && source.creature->actions;
    const bool cloak = source.cloak && source.cloak->indexCount != 0;
    if (!wings && !creature && !cloak)
        return nullptr;
    auto holder = std::make_shared<UploadedCharacterModel>();
    // The holder's own model keeps no meshes; the body itself is drawn from the portrait copy, and
    // the holder only carries the hung parts.
    holder->model.world = kIdentityMatrix4;
    if (wings)
    {
        holder->attachment = CopyHungModel(device, *source.attachment);
        holder->attachmentBone = source.attachmentBone;
        holder->attachmentOffset = source.attachmentOffset;
    }
    if (creature)
        holder->creature = CopyHungModel(device, *source.creature);
    // The cloak's cloth of its own (the world steps the source's), over the same indices, ring
    // and textures.
    if (cloak)
        holder->cloak = std::make_shared<CloakState>(*source.cloak);
    return holder;
}

namespace
{

// The portrait copy is made again for another model record; the old one (and the record its
// vertices belong to) waits for the frames that may still draw it.
void FollowPortraitSource(SceneRenderer& renderer, StatusHudState& state,
                          const std::shared_ptr<UploadedCharacterModel>& model)
{
    // Models are told apart by pointer, so a change made inside the same record does not cause a
    // new copy.
    if (state.source == model)
        return;
    SceneDeviceResources& gpu = renderer.gpu();
    // Both copies are finished before the state is touched: if a buffer cannot be made and this
    // throws, the old portrait and its source are still a matching pair.
    std::shared_ptr<CharacterModel> copy = CopyPreviewCharacterModel(*gpu.device, model->model);
    std::shared_ptr<UploadedCharacterModel> hung = CopyPreviewAttachments(*gpu.device, *model);
    if (state.portrait)
    {
        gpu.retireList.retireShared(gpu.frameNumber, state.portrait);
        gpu.retireList.retireShared(gpu.frameNumber, state.source);
    }
    // Tested apart from the portrait, since a character with nothing on its back has a portrait
    // but no holder.
    if (state.hung)
        gpu.retireList.retireShared(gpu.frameNumber, state.hung);
    state.portrait = std::move(copy);
    state.hung = std::move(hung);
    state.source = model;
    // The pictures in all the slots show the former model, so each has to be rendered again when
    // its slot comes round.
    state.rendered = {};
}

// Renders one slot's portrait. FollowPortraitSource must have set the source and the copy first.
// The list is left with the portrait's target, viewport and scissor bound, so the caller has to
// follow with RestoreInterfaceTarget before drawing any interface.
void RenderStatusPortrait(SceneRenderer& renderer, platform::gpu::CommandList& list, StatusHudState& state,
                          const StatusHudFrame& frame)
{
    const UploadedCharacterModel& source = *state.source;
    // A model without any actions passes; one that has actions must contain row 0, the row posed
    // below. The check comes before anything is recorded on the list.
    if (source.actions && !source.actions->rows.contains(0))
        throw std::runtime_error("Original status portrait requires source idle motion");
    const StatusPortraitView camera = StatusPortraitCamera(state.appearance[0], state.appearance[1], state.appearance[2]);
    PreviewTargets& targets = renderer.editResources().statusPortraits;
    SceneDeviceResources& gpu = renderer.gpu();
    platform::gpu::Resource& colour = *targets.targets[frame.frameSlot];
    const std::uint32_t rtvIncrement = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::Rtv);
    // The heap holds one view per frame slot in a row, so slot 2 lies two increments past the
    // start.
    const CpuDescriptorHandle rtv{targets.targetViews->cpuStart().ptr + std::uintptr_t{frame.frameSlot} * rtvIncrement};
    const CpuDescriptorHandle dsv = targets.depthViews->cpuStart();

    // Between renders the picture rests in the shader-readable state it was created in. The
    // matching transition at the end puts it back, as both the panel's draw and the next render
    // expect.
    TransitionResource(list, colour, platform::gpu::kStatePixelShaderResource, platform::gpu::kStateRenderTarget);
    list.clearRenderTargetView(rtv, {0, 0, 0, 0});
    list.clearDepthStencilView(dsv, 1.0f);
    list.omSetRenderTargets(1, &rtv, &dsv);
    const platform::gpu::Viewport viewport{0, 0, kStatusPortraitSize, kStatusPortraitSize, 0, 1};
    list.rsSetViewports(1, &viewport);
    const platform::gpu::Rect scissor{0, 0, kStatusPortraitSize, kStatusPortraitSize};
    list.rsSetScissorRects(1, &scissor);
    renderer.bindSceneRoot(list);
    // The same heap is bound here and passed to each draw below, so the descriptors the draws
    // refer to are found in the heap that is bound.
    platform::gpu::DescriptorHeap& heap = frame.modelHeap != nullptr ? *frame.modelHeap : *gpu.heap;
    BindSceneDescriptors(gpu.quad.descriptors, list, heap);

    // Action 0 is posed at a fixed 0, with no clock involved. That is why one render per slot
    // stays valid until the model or the appearance changes.
    const Pose pose = PoseOfAction(source.actions.get(), 0, 0.0f);
    const Matrix4 viewProjection = StatusPortraitViewProjection(camera);
    SetTransform(list, viewProjection);
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer);
    // Keeps the copy, which stands at the origin, from being recorded among the scene's shadow
    // casters.
    drawing.recordShadowCasters = false;
    drawing.shadowCasters = nullptr;
    DrawCharacterModel(drawing, list, *state.portrait, pose, frame.frameSlot, 0, heap, 1.0f, false, {});
    DrawCharacterModel(drawing, list, *state.portrait, pose, frame.frameSlot, 1, heap, 1.0f, false, {});
    // Then what it wears over its shoulders and on its back, at rest in the same pose.
    if (state.hung)
    {
        DrawCharacterCloak(drawing, list, *state.hung, pose, frame.frameSlot, heap, viewProjection,
                           std::nullopt);
        DrawCharacterAttachments(drawing, list, *state.hung, pose, frame.frameSlot, heap, 1.0f, 0.0f, false);
    }

    TransitionResource(list, colour, platform::gpu::kStateRenderTarget, platform::gpu::kStatePixelShaderResource);
    // Marks this slot only. After a change of model the slots 0, 1 and 2 each render once, in
    // their own frames, and then rest.
    state.rendered[frame.frameSlot] = true;
    ++state.renders;
}

// The current value is capped at the maximum, so 120 of 100 reads "100 / 100". The text ends at x
// 282, six short of the trough's right edge at 90 + 198 = 288. Widening char by char is enough
// because the text holds only digits, spaces and a slash.
void StatusBarText(ModernCanvas& canvas, std::uint32_t current, std::uint32_t maximum, float y, float alpha)
{
    const std::string text = std::to_string(std::min(current, maximum)) + " / " + std::to_string(maximum);
    canvas.drawText(4, std::u16string(text.begin(), text.end()), 282, y, WithAlphaOf(palette::Ivory, alpha), 'r');
}

} // namespace

// Picks the eye and target by race and sex; the class matters only for race 0 (class 5) and race 3
// (class 3). Values out of range throw, and FollowPortraitAppearance applies the same limits
// beforehand, so the two checks must change together.
StatusPortraitView StatusPortraitCamera(std::uint8_t race, std::uint8_t characterClass, std::uint8_t sex)
{
    if (race > 3 || characterClass > 5 || sex > 1)
        throw std::runtime_error("Invalid original status portrait appearance");
    // The target's z is fixed at 0 and each eye below has a negative z, so the cameras look along
    // positive z and slightly upward: eye height 1.5 with target height 1.55, for instance.
    const auto view = [](float ex, float ey, float ez, float tx, float ty) {
        return StatusPortraitView{{ex, ey, ez}, {tx, ty, 0.0f}};
    };
    switch (race)
    {
    case 0:
        if (characterClass == 5)
            return sex == 0 ? view(-0.3f, 1.5f, -0.3f, 0.01f, 1.55f) : view(0.1f, 1.45f, -0.3f, 0.05f, 1.5f);
        return sex == 0 ? view(-0.3f, 1.55f, -0.35f, 0.01f, 1.6f) : view(-0.2f, 1.45f, -0.35f, 0.11f, 1.5f);
    case 1:
        return sex == 0 ? view(0.1f, 1.55f, -0.35f, 0.01f, 1.6f) : view(0.1f, 1.45f, -0.3f, 0.01f, 1.5f);
    case 2:
        return sex == 0 ? view(0.1f, 1.5f, -0.4f, 0.01f, 1.55f) : view(0.1f, 1.45f, -0.3f, 0.01f, 1.5f);
    // Only race 3 gets here, as the check at the top has turned away anything higher.
    default:
        if (sex == 0)
            return characterClass == 3 ? view(0.1f, 1.75f, -0.4f, -0.09f, 1.8f) : view(-0.04f, 1.8f, -0.48f, -0.04f, 1.9f);
        return characterClass == 3 ? view(0.1f, 1.68f, -0.4f, 0.01f, 1.73f) : view(0.2f, 1.68f, -0.3f, 0.1f, 1.73f);
    }
}

// Builds a look-at matrix for row vectors: the axes stand in the columns and the translation in
// the last row, so the view comes first in the product with the projection.
std::array<std::array<float, 4>, 4> StatusPortraitViewProjection(const StatusPortraitView& view)
{
    const PortraitVector z = PortraitNormal(
        {view.target[0] - view.eye[0], view.target[1] - view.eye[1], view.target[2] - view.eye[2]});
    const PortraitVector x = PortraitNormal(PortraitCross({0, 1, 0}, z));
    // Needs no normalising, because z and x are already of unit length and at right angles.
    const PortraitVector y = PortraitCross(z, x);
    const Matrix4 look{{{x[0], y[0], z[0], 0},
                        {x[1], y[1], z[1], 0},
                        {x[2], y[2], z[2], 0},
                        {-PortraitDot(x, view.eye), -PortraitDot(y, view.eye), -PortraitDot(z, view.eye), 1}}};
    // 0.7853982 is a quarter of pi, an angle of 45 degrees, and the aspect of 1 fits the square
    // target.
    return MultiplyMatrices(look, ScenePerspective(0.7853982f, 1.0f, 0.1f, 400.0f));
}

void CreateStatusPortraitTargets(SceneRenderer& renderer)
{
    SceneDeviceResources& gpu = renderer.gpu();
    platform::gpu::Device& device = *gpu.device;
    PreviewTargets& targets = renderer.editResources().statusPortraits;
    ThrowIfDeviceFailed(device.createDescriptorHeap({DescriptorHeapType::Rtv, 3, false}, targets.targetViews),
                        "Create original status portrait RTV descriptors", &device);
    ThrowIfDeviceFailed(device.createDescriptorHeap({DescriptorHeapType::Dsv, 1, false}, targets.depthViews),
                        "Create original status portrait depth descriptor", &device);
    const std::uint32_t rtvIncrement = device.descriptorHandleIncrementSize(DescriptorHeapType::Rtv);
    platform::gpu::ClearValue clear;
    clear.format = Format::R8G8B8A8Unorm;
    for (std::uint32_t slot = 0; slot < 3; ++slot)
    {
        ThrowIfDeviceFailed(device.createCommittedResource(
                                HeapType::Default,
                                ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, kStatusPortraitSize, kStatusPortraitSize,
                                                        1, platform::gpu::kResourceFlagAllowRenderTarget),
                                platform::gpu::kStatePixelShaderResource, &clear, targets.targets[slot]),
                            "Create original 64x64 status portrait", &device);
        device.createRenderTargetView(targets.targets[slot].get(),
                                      {targets.targetViews->cpuStart().ptr + std::uintptr_t{slot} * rtvIncrement});
        // DrawStatusHud finds the picture by the same sum, firstSlot + slot: with firstSlot 40,
        // slot 2 is read through descriptor 42. Both places have to agree.
        device.createShaderResourceView(
            targets.targets[slot].get(), nullptr,
            {gpu.heapCpuStart.ptr + std::uintptr_t{targets.firstSlot + slot} * gpu.descriptorIncrement});
    }
    // The depth named here is the 1.0 that RenderStatusPortrait clears to; a clear that matches
    // the value given at creation is the fast one.
    platform::gpu::ClearValue depthClear;
    depthClear.format = Format::D32Float;
    depthClear.depth = 1.0f;
    // One depth surface serves all three slots, because it is cleared at the start of each render
    // and nothing in it is needed afterwards.
    ThrowIfDeviceFailed(device.createCommittedResource(
                            HeapType::Default,
                            ResourceDesc::Texture2D(Format::D32Float, kStatusPortraitSize, kStatusPortraitSize, 1,
                                                    platform::gpu::kResourceFlagAllowDepthStencil),
                            platform::gpu::kStateDepthWrite, &depthClear, targets.depth[0]),
                        "Create original status portrait depth surface", &device);
    device.createDepthStencilView(targets.depth[0].get(), targets.depthViews->cpuStart());
}

// A sawtooth: the phase climbs by twice the time step and drops to 0 once past 1, losing the
// remainder. From 0.9 a step of 0.1 would give 1.1, so the result is 0; exactly 1 is kept.
float AdvanceHudPulse(float phase, float timeStep)
{
    const float next = phase + 2 * timeStep;
    return next > 1 ? 0.0f : next;
}

// Cut, not rounded: a phase of 0.5 gives 127. The clamp keeps the conversion within 0 to 255.
std::uint32_t HudPulseLevel(float phase)
{
    return static_cast<std::uint32_t>(std::clamp(phase, 0.0f, 1.0f) * 255);
}

// Out of combat the look is constant and ignores the phase, with the ring's movement left to the
// pulse depth. In combat the phase drives both alphas and the pulse depth is 0: at phase 0.5, n is
// 127/255, giving a stroke alpha of about 0.70 and a glow alpha of about 0.45.
StatusRingLook StatusRing(bool inCombat, float phase)
{
    if (!inCombat)
        return {0.55f, 0.35f, 3, 0.18f};
    const float n = static_cast<float>(HudPulseLevel(phase)) / 255;
    return {0.4f + 0.6f * n, 0.9f * n, 5, 0};
}

// Draws the panel with or without a renderer or a portrait. Each call moves the pulse phase and
// the bar trails on by frameTime, so it belongs once in a frame; a second call would run both at
// double speed.
void DrawStatusWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const UiFrameSnapshot& snapshot, std::optional<std::uint32_t> portraitSlot,
                      StatusHudState& state, std::uint32_t uiWidth, std::uint32_t uiHeight, float frameTime,
                      bool inCombat)
{
    ModernCanvas canvas(toolkit, list, snapshot.playerStatusPanelPosition[0], snapshot.playerStatusPanelPosition[1],
                        snapshot.mousePosition[0], snapshot.mousePosition[1], uiWidth, uiHeight, 2);
    canvas.drawWindowFrame(300, 84, 260);
    canvas.drawPortraitRing(44, 42, 0);
    if (renderer != nullptr && portraitSlot)
    {
        // The face fills the square inside the ring.
        canvas.drawTexture(*portraitSlot, 44 - 24, 42 - 24, 48, 48, {0, 0, 1, 1}, {1, 1, 1, 1});
    }
    // Shares its centre with the portrait: 10 + 68 / 2 = 44 and 8 + 68 / 2 = 42.
    UiQuad ring;
    ring.x = 10;
    ring.y = 8;
    ring.width = ring.height = 68;
    ring.kind = UiQuadKind::Ellipse;
    ring.strokeWidth = 1.5f;
    // The phase runs on out of combat too, so a fight picks up the pulse wherever it happens to
    // be.
    state.pulsePhase = AdvanceHudPulse(state.pulsePhase, frameTime);
    const StatusRingLook look = StatusRing(inCombat, state.pulsePhase);
    ring.strokeColor = WithAlphaOf(palette::Ember, look.strokeAlpha);
    ring.glowColor = WithAlphaOf(palette::Crimson, look.glowAlpha);
    ring.glowRadius = look.glowRadius;
    ring.pulseDepth = look.pulseDepth;
    canvas.addQuad(ring);

    if (snapshot.statusLevelKnown)
    {
        const std::string digits = std::to_string(snapshot.statusLevel);
        const std::u16string level(digits.begin(), digits.end());
        // Seven pixels of margin on either side, but never under 30 wide: a text of 10 gives 30,
        // one of 24 gives 38. Half the width is then taken from 44 to keep the badge centred below
        // the portrait.
        const float w = std::max(static_cast<float>(canvas.measureText(7, level)) + 14, 30.0f);
        UiQuad badge;
        badge.x = 44 - w / 2;
        badge.y = 69;
        badge.width = w;
        badge.height = 15;
        badge.cuts = {4, 0, 4, 0};
        badge.fillTop = WithAlphaOf(palette::InkDeep, 0.95f);
        badge.fillBottom = WithAlphaOf(palette::Ink, 0.95f);
        badge.strokeColor = palette::Ember;
        canvas.addQuad(badge);
        canvas.drawText(7, level, 44, 72, palette::Ivory, 'c');
    }
    if (!snapshot.ownName.empty())
        canvas.drawText(5, canvas.elideText(5, snapshot.ownName, 196), 90, 11, palette::Ivory);

    struct BarRow
    {
        const char16_t* label;
        float y, h;
        UiColour top, bottom;
    };
    // The rows follow the order of statusValues, statusMaxima and barTrails, which the loop reads
    // by the same index. Moving a row would put its label on another bar's figures, and index 0 is
    // also taken as health further down.
    const BarRow rows[3] = {{u"HP", 30, 14, palette::Ember, ArgbColour(0xFF8F0D1D)},
                            {u"MP", 49, 10, ArgbColour(0xFF78B9FF), ArgbColour(0xFF1A4FA0)},
                            {u"SP", 64, 10, palette::Amber, ArgbColour(0xFFA86414)}};
    const bool values = snapshot.statusLevelKnown && snapshot.statusValuesKnown;
    for (std::size_t i = 0; i < 3; ++i)
    {
        const BarRow& row = rows[i];
        UiQuad trough;
        trough.x = 90;
        trough.y = row.y;
        trough.width = 198;
        trough.height = row.h;
        trough.fillTop = trough.fillBottom = palette::Abyss;
        trough.strokeColor = palette::RoseFaint;
        canvas.addQuad(trough);
        // Until the figures are known the panel shows empty troughs, and the trails are not
        // stepped.
        if (!values)
            continue;
        const OriginalStatusBarStep step = StepOriginalStatusBar(snapshot.statusValues[i], snapshot.statusMaxima[i],
                                                                 state.barTrails[i], frameTime);
        UiQuad trail;
        trail.x = 91;
        trail.y = row.y + 1;
        // Fill and trail count in 128ths of the 196 pixels inside the trough's one-pixel border. A
        // fill of 64 with a trail of 96 gives 98 and 147 pixels, leaving 49 of the paler trail in
        // view. Taking the larger of the two keeps the trail from being shorter than the fill,
        // which is drawn over it.
        trail.width = static_cast<float>(std::max(step.trail, step.fill)) / 128.0f * 196;
        trail.height = row.h - 2;
        trail.fillTop = trail.fillBottom = WithAlphaOf(row.top, 0.3f);
        canvas.addQuad(trail);
        UiQuad fill;
        fill.x = 91;
        fill.y = row.y + 1;
        fill.width = 196;
        fill.height = row.h - 2;
        // The quad keeps its full width and only the progress value shortens the visible part,
        // unlike the trail, whose width itself changes.
        fill.kind = UiQuadKind::Progress;
        fill.progress = std::clamp(static_cast<float>(step.fill) / 128.0f, 0.0f, 1.0f);
        fill.fillTop = row.top;
        fill.fillBottom = row.bottom;
        canvas.addQuad(fill);
        const float ty = row.y + std::round(row.h / 2) - 4;
        // Health on its way (announced, not yet landed) shows past the fill, with its amount.
        const std::uint32_t maximum = snapshot.statusMaxima[0];
        // The zero test on the maximum guards the divisions below. With 200 of 1000 health and 100
        // on its way, the strip starts at 91 + 39.2 = 130.2 and is 19.6 wide.
        if (i == 0 && snapshot.ownPendingHp != 0 && maximum != 0)
        {
            const float m = static_cast<float>(maximum);
            UiQuad coming;
            coming.x = 91 + static_cast<float>(snapshot.statusValues[0]) / m * 196;
            coming.y = row.y + 1;
            coming.width = static_cast<float>(snapshot.ownPendingHp) / m * 196;
            coming.height = row.h - 2;
            coming.fillTop = coming.fillBottom = ArgbColour(0x8C5FE3C0);
            canvas.addQuad(coming);
            const std::string amount = "+" + std::to_string(snapshot.ownPendingHp);
            canvas.drawText(4, std::u16string(amount.begin(), amount.end()), 189, ty, ArgbColour(0xFF5FE3C0),
                            'c');
        }
        StatusBarText(canvas, snapshot.statusValues[i], snapshot.statusMaxima[i], ty, i == 0 ? 0.95f : 0.8f);
        canvas.drawText(4, row.label, 96, ty, WithAlphaOf(palette::Ivory, 0.9f));
    }
    // Binds the scene's descriptors again for whatever is recorded on the list after the panel.
    if (renderer != nullptr && renderer->gpu().heap)
        BindSceneDescriptors(renderer->gpu().quad.descriptors, list, *renderer->gpu().heap);
}

// Undoes the bindings RenderStatusPortrait leaves behind. When the interface is scaled, the
// viewport and scissor take the render size instead of the interface's own: an interface of 1280 x
// 720 shown at 1920 x 1080 needs the latter. A render width of 0 falls back to the interface size.
void RestoreInterfaceTarget(SceneRenderer& renderer, platform::gpu::CommandList& list,
                            platform::gpu::CpuDescriptorHandle backBuffer, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    list.omSetRenderTargets(1, &backBuffer, nullptr);
    const SceneFrameState& frameState = renderer.frameState();
    const bool scaled = frameState.interfaceScale != 1.0f && frameState.renderWidth != 0;
    const float width = scaled ? static_cast<float>(frameState.renderWidth) : static_cast<float>(uiWidth);
    const float height = scaled ? static_cast<float>(frameState.renderHeight) : static_cast<float>(uiHeight);
    const platform::gpu::Viewport viewport{0, 0, width, height, 0, 1};
    list.rsSetViewports(1, &viewport);
    const platform::gpu::Rect scissor{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    list.rsSetScissorRects(1, &scissor);
    renderer.bindSceneRoot(list);
    if (renderer.gpu().heap)
        BindSceneDescriptors(renderer.gpu().quad.descriptors, list, *renderer.gpu().heap);
}

// A pipeline can only draw into a target of its own format and sample count, and the portraits are
// single-sampled R8G8B8A8. Under any other variant DrawStatusHud skips the render and leaves the
// slot unmarked, so it is tried again in later frames.
bool PreviewPipelinesFit(const SceneRenderer& renderer)
{
    const PipelineVariant variant = DecodePipelineKey(renderer.gpu().pipelineKey);
    return variant.sampleCount == 1 && variant.targetFormat == Format::R8G8B8A8Unorm;
}

// Returns true only when a new, valid appearance was taken over. One out of range is ignored and
// the former appearance stays, with its pictures, so StatusPortraitCamera is not handed a value it
// would throw on.
bool FollowPortraitAppearance(StatusHudState& state, const std::array<std::uint8_t, 3>& appearance)
{
    if (appearance == state.appearance || appearance[0] > 3 || appearance[1] > 5 || appearance[2] > 1)
        return false;
    state.appearance = appearance;
    // Another appearance may mean another camera, so no slot's picture can be kept.
    state.rendered = {};
    return true;
}

void DrawStatusHud(ModernToolkit& toolkit, SceneRenderer& renderer, platform::gpu::CommandList& list,
                   const OriginalInterfaceTextures& textures, const UiFrameSnapshot& snapshot,
                   const StatusHudFrame& frame, StatusHudState& state, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    // The slot indexes arrays of three targets and flags below, so it is checked before any use.
    if (!textures.loaded || frame.backBuffer.ptr == 0 || frame.frameSlot >= 3)
        throw std::runtime_error("Invalid original status HUD render target/frame");
    const PreviewTargets& targets = renderer.resources().statusPortraits;
    const bool targetsMade = targets.targetViews && targets.depthViews && targets.targets[frame.frameSlot];
    std::optional<std::uint32_t> portraitSlot;
    // Comes before the render, which picks its camera from the stored appearance.
    FollowPortraitAppearance(state, snapshot.ownAppearance);
    if (targetsMade && frame.localModel)
    {
        FollowPortraitSource(renderer, state, frame.localModel);
        // A slot is rendered only while its flag is down, so in most frames the earlier picture is
        // simply reused.
        if (!state.rendered[frame.frameSlot] && PreviewPipelinesFit(renderer))
        {
            RenderStatusPortrait(renderer, list, state, frame);
            // Without this the panel would be drawn into the small portrait target instead of the
            // back buffer.
            RestoreInterfaceTarget(renderer, list, frame.backBuffer, uiWidth, uiHeight);
        }
        // Tested afresh, because the picture may come from an earlier frame or from the render
        // just above. Otherwise portraitSlot stays empty and the panel shows its ring without a
        // face.
        if (state.rendered[frame.frameSlot])
            portraitSlot = targets.firstSlot + frame.frameSlot;
    }
    // In combat while the character's weapons are out: an action that counts as a fight began
    // within the stance window, or one is playing.
    const bool inCombat = !WeaponsRestOnBody(true, renderer.localCharacterPass().localMotion,
                                             renderer.frameState().frameMilliseconds);
    // Only a change of state is logged, not each frame.
    if (inCombat != state.inCombat)
    {
        state.inCombat = inCombat;
        SessionLogPrintf(inCombat ? "hud: status ring pulses (in combat)" : "hud: status ring calm again");
    }
    DrawStatusWindow(toolkit, &renderer, list, snapshot, portraitSlot, state, uiWidth, uiHeight,
                     frame.frameTime, inCombat);
}

} // namespace native
