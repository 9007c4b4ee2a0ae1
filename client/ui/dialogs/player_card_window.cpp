/*
 * Shows another character's equipment window with a live figure, and a separate text panel.
 * RenderInspectPreview draws the figure into an off-screen target and returns that target's
 * texture slot, which DrawInspectWindow takes as previewSlot and lays over its frame, so the
 * render has to come first. Both take their placement from InspectFigureSquareOf, which keeps the
 * figure's scale and its position on screen in step. The animation clock and a private model copy
 * live in the caller's InspectPreviewState between frames. The text panel depends only on its rows
 * and is independent of the figure.
 */
#include "client/ui/dialogs/player_card_window.h"

#include "client/render/actor_passes.h"
#include "client/render/bone_palette.h"
#include "client/render/character_model_drawing.h"
#include "client/render/gpu_utilities.h"
#include "client/render/original_glow.h"
#include "client/render/preview_targets.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/static_scene_passes.h"
#include "client/render/world_rendering_hooks.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/dialogs/dialog_layout.h"
#include "client/ui/dialogs/inventory_window.h"
#include "client/ui/dialogs/tooltip_panels.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>

namespace native
{
namespace
{

// Left and top of each slot from the window's corner, indexed by place - 1. DrawInspectWindow
// picks the slot's style by the same numbering, so reordering entries would also change which
// places get the small squares.
constexpr std::array<std::array<std::int32_t, 2>, 16> kPlaces{{{16, 61},
                                                               {16, 103},
                                                               {16, 145},
                                                               {16, 187},
                                                               {16, 229},
                                                               {207, 145},
                                                               {207, 187},
                                                               {207, 229},
                                                               {200, 61},
                                                               {200, 86},
                                                               {224, 86},
                                                               {200, 111},
                                                               {224, 111},
                                                               {224, 61},
                                                               {176, 61},
                                                               {167, 229}}};

} // namespace

// The placement gives a scale and a foot point whose height is measured upwards from the bottom of
// the interface, while the result's top is measured downwards. With a height of 768 and a foot
// point of 400, 200, the square starts at 144, 120, and its row 448 falls on 568, which is 768 -
// 200.
InspectFigureSquare InspectFigureSquareOf(const InspectView& view, std::int32_t uiHeight)
{
    const std::array<float, 6> place = InspectPreviewPlacement(view.previewKind, view.x, view.y, uiHeight);
    const std::int32_t cx = static_cast<std::int32_t>(place[1]), cy = static_cast<std::int32_t>(place[2]);
    return {place[0], cx - 256, uiHeight - (cy + 448)};
}

// Places count from 1. Anything outside 1 to 16 gives 0, 0, the window's corner, instead of
// reading past the table.
std::array<std::int32_t, 2> InspectSlotPlace(std::int32_t place)
{
    return place >= 1 && place <= 16 ? kPlaces[static_cast<std::size_t>(place - 1)] : std::array<std::int32_t, 2>{};
}

// The clock counts animation frames at 30 per second. On reaching the end it restarts at 0 and
// drops the excess: 39.5 plus 0.05 seconds is 41, which with 40 frames becomes 0. With 0 frames it
// stays at 0.
float AdvanceInspectClock(float clock, float seconds, float frames)
{
    clock += seconds * 30.0f;
    return clock < frames ? clock : 0.0f;
}

// Returns the slot to sample, or nothing when the figure cannot be drawn. Every such return comes
// before any command is recorded, so the target is never left half way through its state changes.
std::optional<std::uint32_t> RenderInspectPreview(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                                  const InspectView& view, const StatusHudFrame& frame,
                                                  InspectPreviewState& state, std::uint32_t uiWidth,
                                                  std::uint32_t uiHeight)
{
    const PreviewTargets& targets = renderer.resources().inspectPreviews;
    // The frame slot is checked against 3 before it is used to index the targets, so the order of
    // these tests matters.
    if (!view.open || !view.previewShown || frame.frameSlot >= 3 || frame.backBuffer.ptr == 0 ||
        !targets.targetViews || !targets.depthViews || !targets.targets[frame.frameSlot] ||
        !PreviewPipelinesFit(renderer))
        return std::nullopt;
    // The character's figure as the world draws it.
    const NearbyEntityMap& entities = renderer.actorPass().nearbyEntities;
    const auto found = entities.find({kRiderEntityKind, view.characterId});
    if (found == entities.end() || !found->second.model)
        return std::nullopt;
    const std::shared_ptr<UploadedCharacterModel>& model = found->second.model;
    // Its first action must be action 0; a figure without an action table stands unposed.
    const CharacterActionRow* first = nullptr;
    if (model->actions)
    {
        if (model->actions->rows.empty() || model->actions->rows.begin()->first != 0 ||
            !model->actions->rows.begin()->second.clip)
            return std::nullopt;
        first = &model->actions->rows.begin()->second;
    }
    SceneDeviceResources& gpu = renderer.gpu();
    // A new copy is needed only when the character's model object changes. The state holds a
    // shared pointer to the source, so its address cannot be reused by another model while it is
    // being compared.
    if (state.source != model || !state.copy)
    {
        std::shared_ptr<CharacterModel> copy = CopyPreviewCharacterModel(*gpu.device, model->model);
        if (state.copy)
        {
            // The old copy and its source go to the retire list with the current frame number
            // instead of being released here, as commands from earlier frames may still use their
            // resources.
            gpu.retireList.retireShared(gpu.frameNumber, state.copy);
            gpu.retireList.retireShared(gpu.frameNumber, state.source);
        }
        state.copy = std::move(copy);
        state.source = model;
    }
    // Dyes are taken over on every call, so a colour change shows without building a new copy.
    state.copy->dyes = model->model.dyes;
    const float frames = first != nullptr ? static_cast<float>(first->lastFrame()) : 0.0f;
    // The clamp limits a long stall to 0.1 seconds, at most 3 animation frames, and keeps a
    // negative frame time from running the clock backwards.
    state.clock = AdvanceInspectClock(state.clock, std::clamp(frame.frameTime, 0.0f, 0.1f), frames);

    platform::gpu::Resource& colour = *targets.targets[frame.frameSlot];
    const std::uint32_t rtvIncrement = gpu.device->descriptorHandleIncrementSize(platform::gpu::DescriptorHeapType::Rtv);
    // Each frame slot has its own colour target, found by stepping through the view heap. The
    // single depth view is shared by all of them, which works because it is cleared before each
    // use.
    const platform::gpu::CpuDescriptorHandle rtv{targets.targetViews->cpuStart().ptr +
                                                 std::uintptr_t{frame.frameSlot} * rtvIncrement};
    const platform::gpu::CpuDescriptorHandle dsv = targets.depthViews->cpuStart();
    // Between calls the target rests in the shader resource state; the matching transition after
    // the draws returns it there so that the window can sample it.
    TransitionResource(list, colour, platform::gpu::kStatePixelShaderResource, platform::gpu::kStateRenderTarget);
    list.clearRenderTargetView(rtv, {0, 0, 0, 0});
    list.clearDepthStencilView(dsv, 1.0f);
    list.omSetRenderTargets(1, &rtv, &dsv);
    const platform::gpu::Viewport viewport{0, 0, static_cast<float>(kPreviewTargetSide),
                                           static_cast<float>(kPreviewTargetSide), 0, 1};
    list.rsSetViewports(1, &viewport);
    const platform::gpu::Rect scissor{0, 0, static_cast<std::int32_t>(kPreviewTargetSide),
                                      static_cast<std::int32_t>(kPreviewTargetSide)};
    list.rsSetScissorRects(1, &scissor);
    renderer.bindSceneRoot(list);
    // The figure's textures live in its own heap when it has one.
    platform::gpu::DescriptorHeap& heap = model->heap != nullptr ? *model->heap : *gpu.heap;
    BindSceneDescriptors(gpu.quad.descriptors, list, heap);

    // The figure's feet in the middle of the square's width, 64 pixels above its bottom edge.
    const Pose pose = PoseOfAction(model->actions.get(), 0, state.clock);
    SetTransform(list, InventoryPreviewProjection(InspectFigureSquareOf(view, static_cast<std::int32_t>(uiHeight)).scale));
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer);
    // The preview borrows the world's character drawing, so shadow recording is turned off to keep
    // this figure from being recorded as a caster.
    drawing.recordShadowCasters = false;
    drawing.shadowCasters = nullptr;
    DrawCharacterModel(drawing, list, *state.copy, pose, frame.frameSlot, 0, heap, 1.0f, false, {});
    DrawCharacterModel(drawing, list, *state.copy, pose, frame.frameSlot, 1, heap, 1.0f, false, {});
    TransitionResource(list, colour, platform::gpu::kStateRenderTarget, platform::gpu::kStatePixelShaderResource);
    ++state.renders;

    // The preview has replaced the render target, viewport and scissor, so the interface's own
    // must be put back before anything else is drawn on this list.
    RestoreInterfaceTarget(renderer, list, frame.backBuffer, uiWidth, uiHeight);
    return targets.firstSlot + frame.frameSlot;
}

bool DrawInspectWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                       const InspectView& view, std::optional<std::uint32_t> previewSlot, std::int32_t mouseX,
                       std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    {
        // The canvas lives only inside this block and is gone before the descriptors are bound
        // again for the item icons.
        ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kInspectWindowId);
        canvas.drawWindowFrame(256, 287, 200);
        DrawModernDialogHeader(canvas, 256, u"Inspect", u"", DialogRect{213, 16, 22, 22}, view.closeState, 34768);
        for (std::int32_t i = 1; i <= 16; ++i)
        {
            const std::array<std::int32_t, 2> at = InspectSlotPlace(i);
            const float px = static_cast<float>(at[0]), py = static_cast<float>(at[1]);
            // Places 1 to 8 and 16 are ordinary item slots with a widget id each. Places 9 to 15
            // are plain 24-pixel squares that start one pixel outside their position, so
            // neighbours at x 200 and 224 meet without overlapping.
            if (i <= 8 || i == 16)
                DrawDialogItemSlot(canvas, px, py, false, 34768u + static_cast<std::uint32_t>(i));
            else
                canvas.fillGradientRect(px - 1, py - 1, 24, 24, dialog_palette::DeepLight, dialog_palette::SlotBottom,
                                        dialog_palette::RuleStrong, {3, 0, 3, 0});
        }
        // The figure's square overlaps the window's surroundings; its clear colour keeps them.
        if (previewSlot)
        {
            const InspectFigureSquare place = InspectFigureSquareOf(view, static_cast<std::int32_t>(uiHeight));
            canvas.drawTexture(*previewSlot, static_cast<float>(place.left - view.x),
                               static_cast<float>(place.top - view.y), kPreviewTargetSide, kPreviewTargetSide,
                               {0, 0, 1, 1}, {1, 1, 1, 1});
        }
    }
    RebindSceneDescriptors(renderer, list);
    if (renderer != nullptr)
    {
        // Item positions are passed on without taking off the window's corner, because the icons
        // are drawn by the renderer and not through the canvas.
        for (const InspectPlacedItem& placed : view.items)
            DrawItemIcon(*renderer, list, placed.item, placed.x, placed.y, placed.size, 0x99FFFFFF, uiWidth, uiHeight,
                         false);
        RebindSceneDescriptors(renderer, list);
    }
    // Drawn last so that the tooltip covers the slots, the figure and the icons.
    DrawTooltipPanels(toolkit, renderer, list, view.tooltip, {mouseX, mouseY}, uiWidth, uiHeight);
    return true;
}

// Whether it shows depends on the rows alone; view.open is not consulted.
bool DrawPlayerCardTextPanel(ModernToolkit& toolkit, platform::gpu::CommandList& list, const InspectView& view,
                             std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (view.textRows.empty() || toolkit.pipeline() == nullptr)
        return false;
    constexpr float kWidth = 220, kRowPitch = 18;
    // The panel grows with its rows: three give 40 + 54 = 94, with the last one starting at 70.
    // Text is cut to 192 pixels, which keeps a margin of 14 on both sides.
    const float height = 40 + kRowPitch * static_cast<float>(view.textRows.size());
    ModernCanvas canvas(toolkit, list, view.textX, view.textY, mouseX, mouseY, uiWidth, uiHeight,
                        kPlayerCardTextWindowId);
    canvas.drawWindowFrame(kWidth, height, 180);
    canvas.drawText(5, u"Player Card", 14, 10, dialog_palette::Gold);
    for (std::size_t i = 0; i < view.textRows.size(); ++i)
        canvas.drawText(4, canvas.elideText(4, view.textRows[i], kWidth - 28), 14,
                        34 + kRowPitch * static_cast<float>(i), dialog_palette::White);
    return true;
}

} // namespace native
