#pragma once
// The map radar's drawing: the category icons of the markers on the minimap and the map board,
// the tooltip of the marker under the mouse, and the map board's Filter button with the sliding
// window of the nine layers. The radar code places everything and takes the clicks; these only
// draw the frame's records.

#include "client/ui/snapshot/minimap_view.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

class ModernCanvas;
class ModernToolkit;
class SceneRenderer;
struct OriginalInterfaceTextures;

inline constexpr std::uint32_t kRadarMarkersCanvasId = 171;
inline constexpr std::uint32_t kRadarFilterButtonCanvasId = 172;
inline constexpr std::uint32_t kRadarFilterWindowCanvasId = 173;
inline constexpr std::uint32_t kRadarTooltipCanvasId = 174;
inline constexpr std::uint32_t kMinimapMarkersCanvasId = 175;
inline constexpr std::uint32_t kMinimapTooltipCanvasId = 176;

// 0 .. 1 .. 0 once a second.
float TriangleWave(float seconds);
void DrawLetterBadge(ModernCanvas& canvas, float cx, float cy, const std::array<float, 4>& colour,
                     std::u16string_view letter);
// The icon of a marker category centred on (cx, cy); other categories draw nothing.
void DrawRadarMarkerIcon(ModernCanvas& canvas, std::uint8_t type, float cx, float cy, float pulse,
                         std::optional<std::uint32_t> questStart, std::optional<std::uint32_t> questEnd);
void DrawRadarMarkers(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const std::vector<RadarScreenMarker>& markers, const OriginalInterfaceTextures& textures,
                      float opacity, std::uint32_t windowId, std::uint32_t uiWidth, std::uint32_t uiHeight);
void DrawRadarMarkerTooltip(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                            const RadarTooltip& tooltip, std::uint32_t windowId, std::uint32_t uiWidth,
                            std::uint32_t uiHeight);
void DrawRadarFilter(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                     const RadarFilterView& view, const OriginalInterfaceTextures& textures, float opacity,
                     std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
