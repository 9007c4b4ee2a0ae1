#pragma once
// The character stat window and the battlefield entry window as the world's interface pass
// draws them from the frame's records, through the modern toolkit.

#include "client/ui/snapshot/character_window_views.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

#include <optional>

namespace native
{

class ModernToolkit;

inline constexpr std::uint32_t kDossierWindowId = 21;
inline constexpr std::uint32_t kBattlefieldWindowCanvasId = 94;

// Each returns whether it drew (the window shown). The dossier is the character window of the
// modern look: header card, experience, attributes with point allocation, vitals, combat values
// and the battle counters, over the same rectangles the stat window's input hit-tests.
// The portrait is the status window's live one (its texture slot, when it has been rendered).
bool DrawDossierWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const StatWindowFrame& frame,
                       std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth,
                       std::uint32_t uiHeight, std::optional<std::uint32_t> portraitSlot = std::nullopt);
bool DrawBattlefieldWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                           const BattlefieldWindowView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
