#pragma once
// The quick-slot bars and the two potion cells: a HUD panel behind each group, a slot frame
// behind every cell, the paging, turning and locking buttons, the page number and the
// key-binding hints, with the cells' skills and items (icons and cooldown sweeps) between the
// frames and the hints. The quick-slot input uses the same rectangles.

#include "client/ui/modern/ui_rect.h"
#include "client/ui/snapshot/hud_windows_view.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kQuickBarWindowIds[3] = {7, 8, 91};
inline constexpr std::uint32_t kPotionCellsWindowId = 92;
inline constexpr std::uint32_t kQuickSlotHintsWindowId = 95;
inline constexpr std::uint32_t kRevolverWindowId = 93;

// A cell's top-left corner relative to its group: bar cell (30 + 40 i, 10), vertical
// (13, 30 + 40 i); potion cell (10 + 40 i, 12).
UiRect QuickBarCellRect(std::size_t cell, bool vertical);
UiRect PotionCellRect(std::size_t cell);
// The hover of a cell counts 33 pixels from its corner (one more than the cell).
bool QuickSlotCellHovered(const UiRect& cell, std::int32_t x, std::int32_t y);

void DrawQuickBarFrame(ModernToolkit& toolkit, platform::gpu::CommandList& list, const QuickBarView& bar,
                       std::size_t barIndex, std::int32_t mouseX, std::int32_t mouseY, std::uint32_t width,
                       std::uint32_t height);
void DrawPotionCellsFrame(ModernToolkit& toolkit, platform::gpu::CommandList& list, const PotionCellsView& potions,
                          std::int32_t mouseX, std::int32_t mouseY, std::uint32_t width, std::uint32_t height);
// The revolver's panel, the frames of its three shown cells (the current one lit) and, while
// expanded, of its page's cells, and its eight buttons; the cells' corners are as the input's.
UiRect RevolverShownRect(const RevolverView& revolver, std::size_t k);
UiRect RevolverPageRect(const RevolverView& revolver, std::size_t cell);
void DrawRevolverFrame(ModernToolkit& toolkit, platform::gpu::CommandList& list, const RevolverView& revolver,
                       std::int32_t mouseX, std::int32_t mouseY, std::uint32_t width, std::uint32_t height);
// Nothing at all when the potion cells are hidden and no shown bar has a key label.
void DrawQuickSlotKeyHints(ModernToolkit& toolkit, platform::gpu::CommandList& list, const QuickSlotFramesView& view,
                           std::uint32_t width, std::uint32_t height);

// Everything in order: each shown bar's frame and cells, the potion frame and cells, the
// revolver's frame and cells, the hints.
// Cell contents need the renderer's icon textures (none: frames only).
void DrawQuickSlotHud(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const QuickSlotFramesView& view, std::int32_t mouseX, std::int32_t mouseY, std::uint32_t width,
                      std::uint32_t height);

} // namespace native
