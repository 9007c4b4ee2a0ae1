#pragma once
// The shared popup menu drawn over every window: title, header rows, notes and the highlight.

#include "client/ui/snapshot/popup_menu_view.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class ModernToolkit;

inline constexpr std::uint32_t kPopupMenuCanvasId = 97;

// False when the menu is closed (nothing drawn).
bool DrawPopupMenu(ModernToolkit& toolkit, platform::gpu::CommandList& list, const PopupMenuView& view,
                   std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
