#pragma once
// The store and announcement panels of the frame in their least form: a window frame with its
// title, texts, buttons and item cells.

#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/snapshot/quest_windows_view.h"

#include <cstdint>
#include <string>
#include <vector>

namespace native
{

// Draws every panel in order; returns the names of those drawn.
std::vector<std::string> DrawQuestPanels(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                                         const QuestWindowsView& view, std::int32_t mouseX, std::int32_t mouseY,
                                         std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
