#pragma once
// The crafting and automation panels of the modern look: the auto reroll panel under the
// Recreate window, the recipe list beside the Rizudiv Adaduv window and the Item Automation
// window. Each draws its record of the frame snapshot and returns whether it drew.

#include "client/ui/snapshot/craft_window_views.h"

#include <cstdint>

namespace platform::gpu
{
class CommandList;
}

namespace native
{

class ModernToolkit;

inline constexpr std::uint32_t kRecipeListCanvasId = 90;
inline constexpr std::uint32_t kAutoRerollCanvasId = 91;
inline constexpr std::uint32_t kItemAutomationCanvasId = 95;

bool DrawAutoRerollPanel(ModernToolkit& toolkit, platform::gpu::CommandList& list, const AutoRerollView& view,
                         std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawRecipeList(ModernToolkit& toolkit, platform::gpu::CommandList& list, const RecipeListView& view,
                    std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawItemAutomationWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                              const ItemAutomationView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
