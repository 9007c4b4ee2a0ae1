#pragma once
// The party mini-bar's member cards and the resurrection dialog as the world's interface pass
// draws them from the frame's records, through the modern toolkit.

#include "client/ui/snapshot/party_window_views.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <string_view>

namespace native
{

class SceneRenderer;

class ModernToolkit;

inline constexpr std::uint32_t kPartyCardCanvasId = 12;
inline constexpr std::uint32_t kResurrectDialogCanvasId = 45;
inline constexpr std::uint32_t kResurrectFirstButtonWidget = 0x8401;
inline constexpr std::uint32_t kWarningDialogCanvasId = 60;

// The width of a gauge's fill for current of maximum, in steps of 1/120 of the 112-pixel track;
// 0 when the maximum is 0.
float PartyGaugeFill(std::uint32_t current, std::uint32_t maximum);
// A resurrection button's width and fixed label by its look (an empty label: the text over it).
struct ResurrectButtonLook
{
    std::int32_t width = 65;
    std::u16string_view label;
};
ResurrectButtonLook ResurrectButtonLookOf(std::int32_t artId);

// Each returns whether it drew.
// The effects' icons come from the skill icon pages through the renderer; without one only
// their slots are drawn.
bool DrawPartyWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                     const PartyWindowView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);
void DrawPartyRows(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                   const PartyWindowView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);
// The warning window: a 244 x 131 frame titled "Warning!" with its labelled figures.
bool DrawWarningDialog(ModernToolkit& toolkit, platform::gpu::CommandList& list, const WarningWindowView& view,
                       std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawResurrectDialog(ModernToolkit& toolkit, platform::gpu::CommandList& list, const ResurrectionDialogView& view,
                         std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
