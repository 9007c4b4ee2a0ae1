#pragma once
// The linking and enchant dialogs of the NPC item services and the enchant result banner,
// drawn in the modern look from their view records: a 505-wide window with the NPC's picture
// and description on the left and the item slots with their captions on the right.

#include "client/ui/snapshot/npc_window_views.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <string>
#include <utility>

namespace native
{

class ModernToolkit;
class SceneRenderer;
struct OriginalInterfaceTextures;

inline constexpr std::uint32_t kLinkWindowCanvasId = 50;
inline constexpr std::uint32_t kEnchantWindowCanvasId = 51;
inline constexpr std::uint32_t kEnchantBannerCanvasId = 61;

// Nothing for a closed record or without the interface pipeline; true when drawn. The renderer
// and textures may be null (no item icons, NPC picture or banner artwork then).
bool DrawModernLinkWindow(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                          platform::gpu::CommandList& list, const LinkWindowView& view, std::uint32_t uiWidth,
                          std::uint32_t uiHeight);
bool DrawModernEnchantWindow(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                             platform::gpu::CommandList& list, const EnchantWindowView& view, std::uint32_t uiWidth,
                             std::uint32_t uiHeight);

inline constexpr std::uint32_t kChaoticSquareCanvasId = 72;

// The synthesis window: the list, the 5 x 5 grid with cell 0 in the centre, the result cell, the
// label rows, the success overlay, the item pictures and the success or failure banner.
bool DrawModernChaoticSquareWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                                   const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                                   const ChaoticSquareView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);

inline constexpr std::uint32_t kTesseraWindowCanvasId = 52;
inline constexpr std::uint32_t kRenewWindowCanvasId = 55;
inline constexpr std::uint32_t kVarudezCubeCanvasId = 56;

bool DrawModernVarudezCubeWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                                 const VarudezCubeView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);
// The Tessera window when `renew` is false, else the renew window.
bool DrawModernItemCraftWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                               const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                               const ItemCraftWindowView& view, bool renew, std::uint32_t uiWidth,
                               std::uint32_t uiHeight);

// The banner's two lines: "Enchant Successful!" and nothing, or "Enchant Failed" and "Level -"
// with the levels lost; empty for any other result.
std::pair<std::u16string, std::u16string> EnchantResultLines(std::uint8_t result, std::int32_t levelsLost);
// The outcome of the record centred on the screen: the original artwork (with the lost levels'
// digit) when loaded, else a text banner. False when the record holds no outcome.
bool DrawEnchantResult(ModernToolkit& toolkit, const OriginalInterfaceTextures* textures,
                       platform::gpu::CommandList& list, const EnchantWindowView& view, std::uint32_t uiWidth,
                       std::uint32_t uiHeight);

} // namespace native
