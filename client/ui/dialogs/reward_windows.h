#pragma once
// The reward windows in the modern look: the two claim windows (welcome back and Ascension),
// the Warrior Reward window and the gambling entry window. They only read their records.

#include "client/ui/snapshot/shop_window_views.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gpu
{
class CommandList;
}

namespace native
{

class ModernToolkit;
class SceneRenderer;
struct OriginalInterfaceTextures;

inline constexpr std::uint32_t kClaimWindowCanvasId = 92;
inline constexpr std::uint32_t kWarriorRewardCanvasId = 61;
inline constexpr std::uint32_t kGamblingEntryCanvasId = 57;
inline constexpr std::uint32_t kGamblingPanelCanvasId = 96;

bool DrawClaimWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const ClaimWindowView& view,
                     std::uint32_t uiWidth, std::uint32_t uiHeight);
// The grade columns show the top rows of the grade sheet (grade3.tga) when its slot is given.
// Both NPC windows show the NPC's picture when the renderer and the interface artwork are given.
bool DrawWarriorRewardWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                             const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                             const PointsExchangeView& view, std::int32_t mouseX, std::int32_t mouseY,
                             std::uint32_t uiWidth, std::uint32_t uiHeight,
                             std::optional<std::uint32_t> gradeSheet = std::nullopt);
// The texture slot of each picture of the gambling panel's artwork (GamblingArt), if loaded.
using GamblingArtSlots = std::array<std::optional<std::uint32_t>, kArtCount>;
// A paragraph as lines no wider than the width in the font (words that fit are kept whole, a
// longer word is broken between characters).
std::vector<std::u16string> WrapToWidth(ModernToolkit& toolkit, std::uint8_t font, std::u16string_view text,
                                        float width);
// The gambling house's panel from its draw list, its quads from the panel artwork, and the
// black overlay over the whole frame.
bool DrawGamblingHousePanel(ModernToolkit& toolkit, platform::gpu::CommandList& list, const GamblingPanelView& view,
                            const GamblingArtSlots& art, std::int32_t mouseX, std::int32_t mouseY,
                            std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawGamblingEntryWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                             const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                             const GamblingEntryView& view, std::int32_t mouseX, std::int32_t mouseY,
                             std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
