#pragma once
// The reward windows in the modern look: the Reward Center, the Weapon Skins catalogue, the
// loot wheel and the reveal popup (DrawRewardWindows), the RaraViv hub (DrawRaraViv) and the
// rotation-give window. Each draws only from its record in the frame snapshot.

#include "client/ui/snapshot/reward_views.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <utility>

namespace native
{

class SceneRenderer;
class ModernToolkit;
struct UiFrameSnapshot;

inline constexpr std::uint32_t kLootWheelCanvasId = 97;
inline constexpr std::uint32_t kRevealDimmerCanvasId = 98;
inline constexpr std::uint32_t kRevealPanelCanvasId = 99;
inline constexpr std::uint32_t kRewardCenterCanvasId = 100;
inline constexpr std::uint32_t kWeaponSkinsCanvasId = 101;
inline constexpr std::uint32_t kRaraVivCanvasId = 140;
inline constexpr std::uint32_t kRotationGiveCanvasId = 141;

// One of the four, while its record is open; true when it was drawn.
enum class RewardWindowPart : std::uint8_t
{
    RewardCenter,
    WeaponSkins,
    LootWheel,
    Reveal,
};
bool DrawRewardWindow(SceneRenderer& renderer, platform::gpu::CommandList& list, const RewardWindowsView& views,
                      RewardWindowPart part, std::uint32_t viewWidth, std::uint32_t viewHeight);
// True when any of the four windows was drawn.
bool DrawRewardWindows(SceneRenderer& renderer, platform::gpu::CommandList& list, const RewardWindowsView& views,
                       std::uint32_t viewWidth, std::uint32_t viewHeight);
bool DrawRaraViv(SceneRenderer& renderer, platform::gpu::CommandList& list, const RaraVivView& view,
                 std::uint32_t viewWidth, std::uint32_t viewHeight);
bool DrawRotationGiveWindow(SceneRenderer& renderer, platform::gpu::CommandList& list, const RotationGiveView& view,
                            std::uint32_t viewWidth, std::uint32_t viewHeight);

// The hub's animation curves (times in ms); q(x) = 1 - (1 - x)^4.
std::pair<float, float> RaraVivOpenFade(std::uint32_t age, std::uint32_t delay, std::uint32_t duration,
                                        float distance);
std::pair<float, float> RaraVivRowReveal(std::uint32_t pageAge, std::int32_t row);
float RaraVivToastAlpha(std::uint32_t toastAge);
float RaraVivPulse(std::uint32_t openAge);
float RouletteFlash(std::uint32_t resultAge);
// The rarity colour of the wheel's sectors and the reveal cards (ARGB).
std::uint32_t RewardRarityColour(std::uint8_t rarity, bool revealCard);

} // namespace native
