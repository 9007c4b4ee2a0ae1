/*
 * Draws the bag window from one frame's snapshot, and renders the live character figure shown
 * inside it. The work runs in two steps: RenderInventoryPreview draws the figure off screen and
 * returns a heap slot, which DrawModernInventory then takes as previewSlot and lays into its
 * panel. The slot and cell rectangles are pure functions of an index, relative to the window's
 * corner. Drawing goes back to front on one command list, mixing canvas calls with renderer calls,
 * so descriptors are bound again between them.
 */
#include "client/ui/dialogs/inventory_window.h"

#include "client/foundation/grouped_number.h"

#include "client/render/bone_palette.h"
#include "client/render/character_cloak.h"
#include "client/render/character_model_drawing.h"
#include "client/render/gpu_utilities.h"
#include "client/render/original_glow.h"
#include "client/render/player_character_models.h"
#include "client/render/preview_targets.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_resources.h"
#include "client/render/static_scene_passes.h"
#include "client/render/world_rendering_hooks.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/tooltip_panels.h"
#include "client/ui/modern/cooldown_sweep.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace native
{
namespace
{

// Indexed by equipment slot number. The array's size also sets how many slots DrawModernInventory
// draws, so an added entry needs a rectangle of its own in InventoryEquipSlotRect.
constexpr std::array<std::u16string_view, 18> kEquipLabels{
    u"Head", u"Body", u"Legs", u"Hands", u"Feet", u"Weapon", u"Shield", u"Cloak", u"Neck",
    u"Ring", u"Ring", u"Wrist", u"Wrist", u"Mount", u"Pet", u"Style", u"Wings", u"Skin"};

// Canvas, toolkit and item draws share one command list and may each leave other bindings behind,
// so this runs after a group of them to put the scene heap back for the next. Without a renderer
// or a heap it does nothing.
void RebindInventoryDescriptors(SceneRenderer* renderer, platform::gpu::CommandList& list)
{
    if (renderer == nullptr)
        return;
    SceneDeviceResources& gpu = renderer->gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
}

// The icon centred in its box, then the cell's marks on the same 32-pixel square.
void DrawInventoryCellItem(SceneRenderer* renderer, platform::gpu::CommandList& list, const InventoryWindowView& view,
                           std::uint8_t group, std::uint8_t slot, const UiRect& box, float originX, float originY,
                           std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (renderer == nullptr)
        return;
    // Item draws take screen positions while boxes are relative to the window, hence the added
    // origin. The margin is half of what the 32-pixel icon leaves: 10 in a 52-pixel bag cell, 4 in
    // a 40-pixel slot, 1 in a 34-pixel one.
    const std::int32_t x = static_cast<std::int32_t>(originX) + box.x + (box.width - 32) / 2;
    const std::int32_t y = static_cast<std::int32_t>(originY) + box.y + (box.height - 32) / 2;
    const bool complete = view.inventory.initialized;
    const InventoryItem& item = view.inventory.at(group, slot);
    if (complete && item.occupied)
        DrawItemIcon(*renderer, list, item, x, y, 32,
                     InventoryCellTint(view.dimmed[group][slot] != 0, view.busy[group][slot] != 0), uiWidth, uiHeight,
                     true);
    if (complete && item.occupied)
    {
        // Cooldowns lie in one flat list, group after group. With 24 slots a group, slot 5 of
        // group 2 is entry 2 * 24 + 5 = 53.
        const std::array<std::uint32_t, 2>& cooling = view.cooldowns[group * AuthoritativeInventory::kSlotsPerGroup + slot];
        DrawCooldownSweep(*renderer, list, x, y, cooling[0], cooling[1], uiWidth, uiHeight);
    }
    // Outside the occupied test, so an empty bag cell still gets its marks.
    DrawSlotMarks(*renderer, list, view.marks, group, slot, x, y, 32, uiWidth, uiHeight);
    RebindInventoryDescriptors(renderer, list);
}

} // namespace

// Slots 0 to 4 run down the left edge, 5 to 7 down the right, and 8 to 14 along the row under the
// preview. Slots 15 and 16 carry on the right column, whose next step after slot 7 is 52 + 44 * 3
// = 184. Any higher number gets the rectangle of slot 17.
UiRect InventoryEquipSlotRect(std::uint8_t slot)
{
    if (slot <= 4)
        return {16, 52 + 44 * slot, 40, 40};
    if (slot <= 7)
        return {396, 52 + 44 * (slot - 5), 40, 40};
    if (slot <= 14)
        return {95 + 38 * (slot - 8), 280, 34, 34};
    if (slot <= 16)
        return {396, 184 + 44 * (slot - 15), 40, 40};
    return {400, 280, 34, 34};
}

// Gives an empty label, not a read past the array, for slot 18 and above.
std::u16string_view InventoryEquipSlotLabel(std::uint8_t slot)
{
    return slot < kEquipLabels.size() ? kEquipLabels[slot] : std::u16string_view();
}

UiRect InventoryBagCellRect(std::uint8_t cell)
{
    // Six cells a row, 58 pixels apart, which leaves a 6-pixel gap. Cell 23 is column 5, row 3, so
    // it lies at (345, 534) and ends at y 586, where the footer rule begins.
    return {55 + 58 * (cell % 6), 360 + 58 * (cell / 6), 52, 52};
}

std::uint32_t InventoryCellTint(bool dimmed, bool busy)
{
    // Dimming wins when a cell is both dimmed and busy. The tints differ only in brightness; alpha
    // stays full.
    return dimmed ? 0xFF2C2C2C : busy ? 0xFF555555 : 0xFFFFFFFF;
}

void DrawInventoryCellBox(ModernCanvas& canvas, const UiRect& rect, bool filled, std::uint32_t widgetId)
{
    // The hover amount is looked up by widget id, so each box on the canvas needs its own. This
    // window uses 0x100 up for equipment, 0x200 for tabs, 0x300 for bag cells and 0x400 for tools.
    const float hover = canvas.hoverAmount(widgetId, canvas.isMouseOver(rect));
    const UiColour bottom = MixColour(palette::InkRaised, palette::Garnet, 0.6f * hover);
    const UiColour stroke = MixColour(filled ? palette::RoseLine : palette::RoseFaint, palette::Ember, hover);
    canvas.fillGradientRect(static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
                            static_cast<float>(rect.height), ArgbColour(0xF2120A0C), bottom, stroke, {5, 0, 5, 0});
}

std::array<std::array<float, 4>, 4> InventoryPreviewProjection(float pixelsPerUnit)
{
    // Target pixels (x from the left, y up from the bottom) to clip space: x / 256 - 1 and
    // y / 256 - 1, with the origin at (256, 64).
    const float s = pixelsPerUnit / 256.0f;
    // Row vectors, with the translation in the last row. X needs none, as 256 / 256 - 1 is 0; y
    // gets 64 / 256 - 1 = -0.75. At 96 pixels a unit s is 0.375, and z from about -1.04 to 1.03
    // stays within depth 0 to 1.
    return {{{s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, pixelsPerUnit / 199.0f, 0}, {0, 64.0f / 256.0f - 1.0f, 0.5025f, 1}}};
}

float InventoryPreviewScale(std::uint8_t bodyType)
{
    return bodyType == 3 ? 80.0f : 96.0f;
}

std::optional<std::uint32_t> RenderInventoryPreview(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                                    const UiFrameSnapshot& snapshot, const StatusHudFrame& frame,
                                                    InventoryPreviewState& state, std::uint32_t uiWidth,
                                                    std::uint32_t uiHeight)
{
    const PreviewTargets& targets = renderer.resources().modelPreviews;
    // The frame slot is checked before it indexes the targets, so the order of these tests
    // matters. This return and the one for a missing first clip come before any state or command
    // list change, so a caller given no slot still has its own render target bound.
    if (!frame.localModel || frame.frameSlot >= 3 || frame.backBuffer.ptr == 0 || !targets.targetViews ||
        !targets.depthViews || !targets.targets[frame.frameSlot] || !PreviewPipelinesFit(renderer))
        return std::nullopt;
    // A figure without an action table (the roster's stand-in) stands unposed; a table without
    // its first action shows nothing.
    const UploadedCharacterModel& source = *frame.localModel;
    const CharacterActionRow* first = nullptr;
    if (source.actions)
    {
        const auto found = source.actions->rows.find(0);
        if (found == source.actions->rows.end() || !found->second.clip)
            return std::nullopt;
        first = &found->second;
    }
    SceneDeviceResources& gpu = renderer.gpu();
    // Copies are remade only when the local model is a different object. The clock is not reset
    // here; it wraps below if the new action is shorter.
    if (state.source != frame.localModel || !state.copy)
    {
        std::shared_ptr<CharacterModel> copy = CopyPreviewCharacterModel(*gpu.device, source.model);
        std::shared_ptr<UploadedCharacterModel> hung = CopyPreviewAttachments(*gpu.device, source);
        if (state.copy)
        {
            // Frames already submitted may still read the old buffers, so the old objects go to
            // the retire list under the current frame number instead of being dropped here.
            gpu.retireList.retireShared(gpu.frameNumber, state.copy);
            gpu.retireList.retireShared(gpu.frameNumber, state.source);
        }
        if (state.hung)
            gpu.retireList.retireShared(gpu.frameNumber, state.hung);
        state.copy = std::move(copy);
        state.hung = std::move(hung);
        state.source = frame.localModel;
    }
    const float frames = first != nullptr ? static_cast<float>(first->lastFrame()) : 0.0f;
    // A long stall counts as at most 0.1 seconds, so the figure moves on by no more than 3
    // animation frames in one call.
    const float dt = std::clamp(frame.frameTime, 0.0f, 0.1f);
    state.clock += dt * 30.0f;
    // Written as a negated less-than so that a length of 0 (no action table) and a NaN clock also
    // end at 0. With a last frame of 40, a clock of 39.5 plus half a frame reaches 40 and restarts
    // at 0; the remainder is not carried over.
    if (!(state.clock < frames))
        state.clock = 0;

    platform::gpu::Resource& colour = *targets.targets[frame.frameSlot];
    const std::uint32_t rtvIncrement = gpu.device->descriptorHandleIncrementSize(platform::gpu::DescriptorHeapType::Rtv);
    // Each frame slot has its own colour view, found by stepping through the heap. The depth view
    // is the same for all slots and is cleared on each render.
    const platform::gpu::CpuDescriptorHandle rtv{targets.targetViews->cpuStart().ptr +
                                                 std::uintptr_t{frame.frameSlot} * rtvIncrement};
    const platform::gpu::CpuDescriptorHandle dsv = targets.depthViews->cpuStart();
    // Between renders the target rests as a shader resource. This barrier and the opposite one
    // after the last draw must stay paired, or the next frame using this slot starts from the
    // wrong state.
    TransitionResource(list, colour, platform::gpu::kStatePixelShaderResource, platform::gpu::kStateRenderTarget);
    // Cleared to full transparency, so the panel shows through around the figure when the target
    // is laid over it.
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
    platform::gpu::DescriptorHeap& heap = frame.modelHeap != nullptr ? *frame.modelHeap : *gpu.heap;
    BindSceneDescriptors(gpu.quad.descriptors, list, heap);

    const Pose pose = PoseOfAction(source.actions.get(), 0, state.clock);
    const Matrix4 projection = InventoryPreviewProjection(InventoryPreviewScale(snapshot.ownAppearance[0]));
    // The projection alone is the transform: there is no camera, and model space maps straight to
    // the target.
    SetTransform(list, projection);
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer);
    // The figure exists only in the interface, so it must not be recorded among the casters of the
    // world's shadows.
    drawing.recordShadowCasters = false;
    drawing.shadowCasters = nullptr;
    DrawCharacterModel(drawing, list, *state.copy, pose, frame.frameSlot, 0, heap, 1.0f, false, {});
    DrawCharacterModel(drawing, list, *state.copy, pose, frame.frameSlot, 1, heap, 1.0f, false, {});
    // Then what hangs on it: the cloak following the pose at rest, the wings on their bone, the
    // creature standing beside it.
    if (state.hung)
    {
        DrawCharacterCloak(drawing, list, *state.hung, pose, frame.frameSlot, heap, projection, std::nullopt);
        DrawCharacterAttachments(drawing, list, *state.hung, pose, frame.frameSlot, heap, 1.0f, dt, true);
    }
    TransitionResource(list, colour, platform::gpu::kStateRenderTarget, platform::gpu::kStatePixelShaderResource);
    ++state.renders;

    // The caller goes on drawing the interface on this list, so the back buffer has to be the
    // target again before returning.
    RestoreInterfaceTarget(renderer, list, frame.backBuffer, uiWidth, uiHeight);
    return targets.firstSlot + frame.frameSlot;
}

bool DrawModernInventory(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                         const UiFrameSnapshot& snapshot, std::uint32_t uiWidth, std::uint32_t uiHeight,
                         std::optional<std::uint32_t> previewSlot)
{
    const InventoryWindowView& view = snapshot.inventory;
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, snapshot.mousePosition[0], snapshot.mousePosition[1], uiWidth,
                        uiHeight, kInventoryWindowId);
    canvas.drawWindowFrame(452, 662, 320);

    // Header.
    canvas.fillRect(1, 43, 450, 1, palette::RoseFaint);
    // The returned width places the next text: it starts 10 pixels after the title's end, whatever
    // the font measures.
    const std::int32_t title = canvas.drawText(2, u"Inventory", 22, 17, palette::Ivory);
    canvas.drawText(4, u"// Vessel", 32 + static_cast<float>(title), 18, palette::Ash);
    canvas.drawLabelButton(386, 12, u"I");
    canvas.drawButton({418, 11, 22, 22}, u"", 7, true, false, -1, view.closePressed, 1);

    // The preview panel with the character standing on its floor rule.
    canvas.fillGradientRect(64, 50, 324, 222, WithAlphaOf(palette::InkDeep, 0.55f),
                            WithAlphaOf(ArgbColour(0xFF3A0A14), 0.3f), palette::RoseFaint, {6, 0, 6, 0});
    canvas.fillRect(94, 264, 264, 1, WithAlphaOf(palette::Rose, 0.18f));
    // Drawn at its full 512 pixels, from (-50, -186) to (462, 326), so it reaches past the panel
    // and the window. It comes before the slots so that their boxes and icons lie over the figure.
    if (previewSlot)
        canvas.drawTexture(*previewSlot, kInventoryPreviewLeft, kInventoryPreviewTop, kPreviewTargetSide,
                           kPreviewTargetSide, {0, 0, 1, 1}, {1, 1, 1, 1});
    RebindInventoryDescriptors(renderer, list);

    // Until the inventory is initialized, every equipment slot shows its label and all bag cells
    // are drawn as empty boxes.
    const bool complete = view.inventory.initialized;
    for (std::uint8_t slot = 0; slot < kEquipLabels.size(); ++slot)
    {
        const UiRect rect = InventoryEquipSlotRect(slot);
        const bool filled = complete && view.inventory.at(0, slot).occupied;
        DrawInventoryCellBox(canvas, rect, filled, 0x100u + slot);
        if (filled)
            DrawInventoryCellItem(renderer, list, view, 0, slot, rect, canvas.originX(), canvas.originY(), uiWidth,
                                  uiHeight);
        else
            canvas.drawText(4, InventoryEquipSlotLabel(slot), static_cast<float>(rect.x) + rect.width / 2.0f,
                            static_cast<float>(rect.y) + rect.height / 2.0f - 4, palette::Smoke, 'c');
    }

    static constexpr std::array<std::u16string_view, 5> kTabs{u"I", u"II", u"III", u"IV", u"V"};
    const unsigned usable = InventoryBagCount(view.inventory);
    // Group 0 holds the equipment, so bags count from 1. A bag beyond the usable count keeps its
    // tab, drawn disabled.
    for (std::uint8_t bag = 1; bag <= 5; ++bag)
        canvas.drawButton({26 + 80 * (bag - 1), 324, 80, 26}, kTabs[bag - 1], 5, bag <= usable, bag == view.currentBag,
                          -1, false, 0x200u + bag);

    // Keeps a current bag of 0 from showing equipment as bag cells, and one above 5 from being
    // looked up at all.
    const bool bagShown = complete && view.currentBag >= 1 && view.currentBag <= 5;
    for (std::uint8_t cell = 0; cell < AuthoritativeInventory::kSlotsPerGroup; ++cell)
    {
        const UiRect rect = InventoryBagCellRect(cell);
        const bool filled = bagShown && view.inventory.at(view.currentBag, cell).occupied;
        DrawInventoryCellBox(canvas, rect, filled, 0x300u + cell);
        // Called for empty cells too, because DrawInventoryCellItem also draws the marks.
        // Equipment slots call it only when filled and otherwise show a label.
        if (bagShown)
            DrawInventoryCellItem(renderer, list, view, view.currentBag, cell, rect, canvas.originX(),
                                  canvas.originY(), uiWidth, uiHeight);
    }

    // Footer.
    canvas.fillRect(16, 586, 420, 1, palette::RoseFaint);
    canvas.drawText(4, u"Gold", 22, 602, palette::Ash);
    canvas.drawText(6, FormatGroupedNumber(view.gold), 430, 596, palette::Gold, 'r');

    // Tool buttons: the pointed one's title and line are shown after everything else.
    struct ToolButton
    {
        bool shown;
        std::int32_t x;
        std::uint8_t icon;
        std::uint32_t widget;
        std::u16string_view title, line;
    };
    // Positions are fixed, so a hidden tool leaves a gap and the others do not move.
    const std::array<ToolButton, 7> tools{{
        {view.marks.valid, 54, 15, 0x400, u"Organize", u"Stack and sort the bags"},
        {view.marks.valid, 104, 16, 0x401, u"Organize full", u"Also group the items by kind"},
        {view.canCraft, 154, 17, 0x415, u"Craft", u"Recipe browser"},
        {view.canEnhance, 204, 18, 0x410, u"Enhance", u""},
        {view.canEnhance, 254, 19, 0x411, u"Link tessera", u""},
        {view.canEnhance, 304, 20, 0x412, u"Recreate", u"Shift: limited Reconstruction"},
        {view.canSellJunk, 354, 21, 0x414, u"Sell junk", u""},
    }};
    // Points into the local array above. The buttons are 44 wide and 50 apart, so the mouse is
    // over one at most.
    const ToolButton* pointed = nullptr;
    for (const ToolButton& tool : tools)
    {
        if (!tool.shown)
            continue;
        const UiRect rect{tool.x, 618, 44, 32};
        canvas.drawIconButton(rect, tool.icon, true, false, false, tool.widget);
        if (canvas.isMouseOver(rect))
            pointed = &tool;
    }
    RebindInventoryDescriptors(renderer, list);

    if (view.searchShown)
    {
        canvas.fillGradientRect(196, 11, 184, 22, palette::Abyss, palette::Abyss,
                                view.searchFocused ? palette::Ember : palette::RoseFaint, {3, 0, 3, 0});
        // The placeholder needs an empty, unfocused field. A focused empty field shows just the
        // "_" that stands for the caret.
        if (view.searchText.empty() && !view.searchFocused)
            canvas.drawText(4, u"Search", 204, 17, palette::Smoke);
        else
            canvas.drawText(4, view.searchFocused ? view.searchText + u"_" : view.searchText, 204, 17, palette::Ivory);
        RebindInventoryDescriptors(renderer, list);
    }

    // The drag indices are checked here because both the tooltip choice and the inventory lookup
    // below rely on them. A drag with an index out of range counts as carrying nothing, so
    // tooltips still appear.
    const bool carried = view.dragging && view.dragGroup < AuthoritativeInventory::kGroupCount &&
                         view.dragSlot < AuthoritativeInventory::kSlotsPerGroup;
    if (!carried && pointed != nullptr)
    {
        std::vector<std::u16string> lines;
        if (!pointed->line.empty())
            lines.emplace_back(pointed->line);
        toolkit.drawTooltipBox(list, snapshot.mousePosition[0], snapshot.mousePosition[1], pointed->title, lines,
                               uiWidth, uiHeight);
        RebindInventoryDescriptors(renderer, list);
    }
    if (!carried)
    {
        // Drawn after the window's contents so that the panels cover them. A carried item replaces
        // all tooltips.
        DrawTooltipPanels(toolkit, renderer, list, view.tooltip, {snapshot.mousePosition[0], snapshot.mousePosition[1]},
                          uiWidth, uiHeight);
    }
    else if (renderer != nullptr && view.inventory.at(view.dragGroup, view.dragSlot).occupied)
    {
        // The mouse position is already in screen coordinates, so no origin is added. Taking off
        // 16 centres the 32-pixel icon on the cursor, and alpha 0x7F makes it about half
        // transparent.
        DrawItemIcon(*renderer, list, view.inventory.at(view.dragGroup, view.dragSlot), snapshot.mousePosition[0] - 16,
                     snapshot.mousePosition[1] - 16, 32, 0x7FFFFFFF, uiWidth, uiHeight, false);
        RebindInventoryDescriptors(renderer, list);
    }
    return true;
}

} // namespace native
