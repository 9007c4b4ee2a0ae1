#pragma once
// The skill window, the own effect bar and the cast bar as the world's interface pass draws
// them from the frame's records: frames and texts through the modern toolkit, the skill icons
// from the skill icon pages (none without the skill artwork).

#include "client/ui/snapshot/skill_window_views.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kSkillWindowCanvasId = 140;
inline constexpr std::uint32_t kEffectBarCanvasId = 141;
inline constexpr std::uint32_t kCastBarCanvasId = 142;
inline constexpr std::uint32_t kSkillTooltipCanvasId = 146;

// Each returns whether it drew (the window open, any icon, a cast in progress).
bool DrawSkillWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                     const SkillWindowView& view, std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth,
                     std::uint32_t uiHeight);
// The tooltip of a skill level (drawn over the skill window by `DrawSkillWindow`).
bool DrawSkillTooltip(ModernToolkit& toolkit, platform::gpu::CommandList& list, const SkillTooltipView& tooltip,
                      std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawEffectBar(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                   const EffectBarView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawCastBar(ModernToolkit& toolkit, platform::gpu::CommandList& list, const EffectBarView& view,
                 std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
