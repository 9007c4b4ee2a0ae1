#pragma once
// The bag window in the modern look: the equipment slots around the preview panel, the five bag
// tabs, the 24 cells of the shown bag with icons, counts and the player's marks, the gold, and
// the item under the cursor (its tooltip) or the item carried by the mouse. Drawn only from the
// frame's inventory view; the item windows' input hit-tests the same rectangles.

#include "client/ui/dialogs/status_hud.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace native
{

class SceneRenderer;
class ModernToolkit;

inline constexpr std::uint32_t kInventoryWindowId = 14;

// An equipment slot's rectangle (relative to the window) and the label shown while it is empty.
UiRect InventoryEquipSlotRect(std::uint8_t slot);
std::u16string_view InventoryEquipSlotLabel(std::uint8_t slot);
UiRect InventoryBagCellRect(std::uint8_t cell);
// The tint of a cell's icon: dimmed by a search, held by an item window, or plain.
std::uint32_t InventoryCellTint(bool dimmed, bool busy);
// The gold with "," between groups of three digits.

// The cell box shared by equipment slots and bag cells: hover-animated fill and stroke.
void DrawInventoryCellBox(ModernCanvas& canvas, const UiRect& rect, bool filled, std::uint32_t widgetId);

// The live character of the preview panel: the renderer's local model, copied once per model
// with palettes of its own, playing its first action (30 frames a second) in a 512 x 512 target
// per frame slot. The clock runs only while the bags are open.
struct InventoryPreviewState
{
    std::shared_ptr<UploadedCharacterModel> source; // compared by identity
    std::shared_ptr<CharacterModel> copy;
    std::shared_ptr<UploadedCharacterModel> hung; // copies of its wings and creature (none without)
    float clock = 0;        // animation frames
    std::uint64_t renders = 0;
};

// Model space to the preview target: pixelsPerUnit pixels a model unit, the model's origin 256
// pixels from the target's left edge and 64 above its bottom edge; depth 0.5025 + z / 199 in
// pixels.
std::array<std::array<float, 4>, 4> InventoryPreviewProjection(float pixelsPerUnit);
// 96 pixels a model unit, 80 for the larger body (race 3).
float InventoryPreviewScale(std::uint8_t bodyType);
// Where the target lies relative to the window: the model's origin falls on (206, 262).
inline constexpr std::int32_t kInventoryPreviewLeft = 206 - 256;
inline constexpr std::int32_t kInventoryPreviewTop = 262 + 64 - 512;

// Renders the character into the frame slot's preview target and puts the interface target
// back; the heap slot of the target to draw, none when there is nothing to draw (no model, no
// first action, no targets, a frame slot of 3 or more, or pipelines that do not fit).
std::optional<std::uint32_t> RenderInventoryPreview(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                                    const UiFrameSnapshot& snapshot, const StatusHudFrame& frame,
                                                    InventoryPreviewState& state, std::uint32_t uiWidth,
                                                    std::uint32_t uiHeight);

// Nothing unless the view is open and the toolkit holds the interface pipeline; true when drawn.
// previewSlot: the character preview's target, laid into the preview panel.
bool DrawModernInventory(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                         const UiFrameSnapshot& snapshot, std::uint32_t uiWidth, std::uint32_t uiHeight,
                         std::optional<std::uint32_t> previewSlot = std::nullopt);

} // namespace native
