#pragma once
// The guild keepers' windows in the modern look: the service manager, the guild house (ranking
// list, house services, house purchase) and the service rows both draw with their artwork
// pieces, icons and coloured boxes.

#include "client/ui/snapshot/guild_house_views.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <vector>

namespace native
{

class ModernToolkit;
class SceneRenderer;
struct OriginalInterfaceTextures;

inline constexpr std::uint32_t kServiceManagerCanvasId = 66;
inline constexpr std::uint32_t kGuildHouseCanvasId = 67;
inline constexpr std::uint32_t kGuildListCanvasId = 64;
inline constexpr std::uint32_t kGuildListBoxCanvasId = 65;

// The quads of a section's pieces: artwork from (uLeft, vTop) over the piece's texture span
// (an icon's u from the fractional part of uLeft), a box in its colour with alpha min(2a^2, 1).
std::vector<ServiceQuad> ServiceSectionQuads(const ServiceSection& section);
// The sections in order: each one's pieces, then its texts.
void DrawServiceIconSections(SceneRenderer& renderer, platform::gpu::CommandList& list,
                             const std::vector<ServiceSection>& sections, std::uint32_t uiWidth,
                             std::uint32_t uiHeight);
// Nothing for a closed record or without the interface pipeline; true when drawn.
bool DrawModernServiceManagerWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                                    const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                                    const ServiceManagerView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawModernGuildHouseWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                                const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                                const GuildHouseView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);

// The guild list with its ranking columns, its five buttons and the creation or message box
// over it (only the creation box when both are open).
bool DrawModernGuildListWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                               const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                               const GuildListView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
