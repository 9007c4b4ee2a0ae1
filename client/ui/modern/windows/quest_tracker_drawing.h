#pragma once
// The quest tracker's panel: the title with the count, the fold button, and unfolded the quests
// with a bullet each and their objective lines.

#include "client/ui/snapshot/hud_windows_view.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <string>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kQuestTrackerWindowId = 196;

// " - ", the text, " : ", min(current, required), "/" and required.
std::u16string FormatObjectiveLine(const QuestTrackerLine& line);

// Nothing unless shown and the toolkit's pipeline is there.
void DrawQuestTracker(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const QuestTrackerView& view, std::uint32_t width, std::uint32_t height);

} // namespace native
