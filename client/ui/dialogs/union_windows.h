#pragma once
// The union party's windows as the world's interface pass draws them from the frame's records,
// through the modern toolkit: the member cards, the setup window ("Raid Group"), the 30-slot
// window with its page buttons, the panel's group tabs and the union information panel.

#include "client/ui/snapshot/party_window_views.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class ModernToolkit;

inline constexpr std::uint32_t kRaidGroupCanvasId = 74;
inline constexpr std::uint32_t kMemberCardCanvasId = 78;
inline constexpr std::uint32_t kUnionPagesCanvasId = 197;
inline constexpr std::uint32_t kPartyInfoCanvasId = 198;

// Where the page buttons lie for a window anchored at y: above it, or below near the top.
std::int32_t UnionPageButtonsY(std::int32_t anchorY);
// The information panel's text lines' first y.
std::int32_t PartyInfoTextTop(bool showClasses);

// One member card at its own place; the tint's alpha scales the interface opacity for it.
void DrawMemberCard(ModernToolkit& toolkit, platform::gpu::CommandList& list, const MemberCardView& card,
                    std::uint32_t tint, std::uint32_t uiWidth, std::uint32_t uiHeight);
// Each returns whether it drew.
bool DrawModernRaidGroupWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const RaidGroupView& view,
                               std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth,
                               std::uint32_t uiHeight);
bool DrawUnionPartyWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const UnionPartyPagesView& view,
                          std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawUnionPartyPages(ModernToolkit& toolkit, platform::gpu::CommandList& list, const UnionPartyPagesView& view,
                         std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawUnionPanelTabs(ModernToolkit& toolkit, platform::gpu::CommandList& list, const UnionPanelView& view,
                        std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawPartyInfoPanel(ModernToolkit& toolkit, platform::gpu::CommandList& list, const PartyInfoView& view,
                        std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
