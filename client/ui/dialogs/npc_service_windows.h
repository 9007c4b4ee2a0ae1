#pragma once
// The NPC service windows with their own records: the repair window with its service buttons,
// the gatekeeper with its three destinations and travel confirmation box and the quest offer,
// drawn in the modern look in that order, each only while open; and the quest journal, which
// is drawn in its own turn among the player's windows.

#include "client/ui/snapshot/quest_windows_view.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <string>
#include <vector>

namespace native
{

class ModernToolkit;
class SceneRenderer;
struct OriginalInterfaceTextures;

// The names of the windows drawn ("blacksmith", "gatekeeper", "gatekeeper-confirm", "quest"); none without the interface pipeline. The renderer and textures may be null (no NPC
// picture then).
std::vector<std::string> DrawModernNpcServiceWindows(ModernToolkit& toolkit, SceneRenderer* renderer,
                                                     const OriginalInterfaceTextures* textures,
                                                     platform::gpu::CommandList& list, const QuestWindowsView& view,
                                                     std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth,
                                                     std::uint32_t uiHeight);

// The quest journal while it is open; false when nothing was drawn.
bool DrawModernQuestJournal(ModernToolkit& toolkit, platform::gpu::CommandList& list, const QuestJournalView& view,
                            std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
