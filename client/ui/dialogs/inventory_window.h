#pragma once
// The bag window in the modern look: the equipment slots around the preview panel, the five bag
// tabs, the 24 cells of the shown bag with icons, counts and the player's marks, the gold, and
// the item under the cursor (its tooltip) or the item carried by the mouse. Drawn only from the
// frame's inventory view; the item windows' input hit-tests the same rectangles.

#include "client/ui/modern/modern_canvas.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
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
std::u16string FormatThousands(std::uint32_t value);

// The cell box shared by equipment slots and bag cells: hover-animated fill and stroke.
void DrawInventoryCellBox(ModernCanvas& canvas, const UiRect& rect, bool filled, std::uint32_t widgetId);

// Nothing unless the view is open and the toolkit holds the interface pipeline; true when drawn.
bool DrawModernInventory(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                         const UiFrameSnapshot& snapshot, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
