#pragma once
// The quick-slot bars and the two potion cells: a HUD panel behind each group, a slot frame
// behind every cell, the paging, turning and locking buttons, the page number and the
// key-binding hints, with the cells' skills and items (icons and cooldown sweeps) between the
// frames and the hints. The quick-slot input uses the same rectangles.

#include "client/ui/modern/ui_rect.h"
#include "client/ui/snapshot/hud_windows_view.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class ModernCanvas;
class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kQuickBarWindowIds[3] = {7, 8, 91};
inline constexpr std::uint32_t kPotionCellsWindowId = 92;
inline constexpr std::uint32_t kQuickSlotHintsWindowId = 95;
inline constexpr std::uint32_t kRevolverWindowId = 93;
inline constexpr std::uint32_t kRevolverExtensionWindowId = 94;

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
// A frame button of a quick-slot group: its number (0..7), its rectangle in viewport pixels and
// the glyph it shows.
struct QuickBarFrameButton
{
    std::uint32_t number = 0;
    UiRect rect;
    std::uint8_t glyph = 0;
};
// The group the buttons belong to: its origin and its two layout flags (upright, second layout).
struct QuickBarFrameState
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool vertical = false;
    bool secondLayout = false;
};
// The glyph of frame button 0..7 for the group's layout.
std::uint8_t QuickBarFrameButtonGlyph(std::uint32_t number, bool vertical, bool secondLayout);
// A frame button. Button 5 is the page text (the label, no box, hovered with all its edges
// inside); button 2 is lit while the group shows its second layout.
void DrawQuickBarFrameButton(ModernCanvas& canvas, const QuickBarFrameButton& button, std::int32_t originX,
                             std::int32_t originY, const QuickBarFrameState& bar, std::u16string_view label);
// The revolver's frame buttons that its layout has (6 and 7 only while expanded), in viewport
// pixels, with their glyphs; the expanded revolver is its second layout.
std::vector<QuickBarFrameButton> ListQuickBarFrameButtons(const RevolverView& revolver);
// The revolver's panel, the frames of its three shown cells (the current one lit) and, while
// expanded, of its page's cells, and its eight buttons; the cells' corners are as the input's.
UiRect RevolverShownRect(const RevolverView& revolver, std::size_t k);
UiRect RevolverPageRect(const RevolverView& revolver, std::size_t cell);
void DrawRevolverFrame(ModernToolkit& toolkit, platform::gpu::CommandList& list, const RevolverView& revolver,
                       std::int32_t mouseX, std::int32_t mouseY, std::uint32_t width, std::uint32_t height);
// One key hint: the key's name in its small box with its text's corner at (x, y).
struct QuickSlotKeyHint
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::u16string text;
};
// A skill cell's countdown, centred over the cell at (x, y) (absolute).
using QuickSlotCellText = QuickSlotKeyHint;
// The countdowns of the shown bars' and the revolver's skill cells, in drawing order.
std::vector<QuickSlotCellText> ListQuickSlotCellTexts(const QuickSlotFramesView& view);
// The revolver's previous and next cells are drawn dimmed.
inline constexpr std::array<float, 4> kRevolverSideTint{100.0f / 255, 100.0f / 255, 100.0f / 255, 1};
// The hints in drawing order: each shown bar's labelled cells, the two potion cells, then the
// revolver's "R" over its current cell and, while expanded, the page cells' numbers 1..count.
std::vector<QuickSlotKeyHint> ListQuickSlotKeyHints(const QuickSlotFramesView& view);
// The box around the expanded revolver's current page cell (two pixels out), or nothing while
// collapsed or when the current cell lies outside the page.
std::optional<UiRect> RevolverSelectionMarker(const RevolverView& revolver);
// Nothing at all when the potion cells and the revolver are hidden and no shown bar has a key
// label; the revolver's current page cell is ringed with a pulsing marker.
void DrawQuickSlotKeyHints(ModernToolkit& toolkit, platform::gpu::CommandList& list, const QuickSlotFramesView& view,
                           std::uint32_t width, std::uint32_t height);

// Everything in order: each shown bar's frame and cells, the potion frame and cells, the
// revolver's frame and cells, the hints.
// Cell contents need the renderer's icon textures (none: frames only).
void DrawQuickSlotHud(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const QuickSlotFramesView& view, std::int32_t mouseX, std::int32_t mouseY, std::uint32_t width,
                      std::uint32_t height);

} // namespace native
