#pragma once
// The options window in the modern look, drawn from the frame's options draw list.

#include "client/ui/snapshot/options_window_view.h"

#include <cstdint>

namespace platform::gpu
{
class CommandList;
}

namespace native
{

class ModernToolkit;

inline constexpr std::uint32_t kSettingsWindowId = 61;

// False when the window is not shown or the toolkit has no pipeline.
bool DrawSettingsWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const OptionsWindowView& view,
                        std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
