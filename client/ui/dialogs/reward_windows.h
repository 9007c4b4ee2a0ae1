#pragma once
// The reward windows in the modern look: the two claim windows (welcome back and Ascension),
// the Warrior Reward window and the gambling entry window. They only read their records.

#include "client/ui/snapshot/shop_window_views.h"

#include <cstdint>

namespace platform::gpu
{
class CommandList;
}

namespace native
{

struct OriginalInterfaceTextures;

class ModernToolkit;

inline constexpr std::uint32_t kClaimWindowCanvasId = 92;
inline constexpr std::uint32_t kWarriorRewardCanvasId = 61;
inline constexpr std::uint32_t kGamblingEntryCanvasId = 57;
inline constexpr std::uint32_t kGamblingPanelCanvasId = 96;

bool DrawClaimWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const ClaimWindowView& view,
                     std::uint32_t uiWidth, std::uint32_t uiHeight);
// The grade bars show the top rows of the artwork's grade sheet (none without the artwork).
bool DrawWarriorRewardWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const PointsExchangeView& view,
                             std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight,
                             const OriginalInterfaceTextures* textures = nullptr);
// The gambling house's panel from its draw list, drawn in the modern look where the list names
// the original artwork, and the black overlay over the whole frame.
bool DrawGamblingHousePanel(ModernToolkit& toolkit, platform::gpu::CommandList& list, const GamblingPanelView& view,
                            std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawGamblingEntryWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const GamblingEntryView& view,
                             std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
