#pragma once
// The online reward panel: the countdown to the next reward for time online with its item and
// progress bar, a glowing "Claim" once it is ready, and the list of reward steps it unfolds.

#include "client/ui/snapshot/hud_windows_view.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <string>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kOnlineRewardWindowId = 152;

// The digits of n, with a "0" in front below 10.
std::u16string TwoDigitText(std::uint32_t n);
// Minutes and seconds (seconds rounded up) as two digits each, the hours in front when there are.
std::u16string FormatRewardCountdown(std::uint32_t milliseconds);

// Where the step list lies: above the panel when it fits there, else below it when that fits
// the viewport, else at the top; its x kept inside the viewport.
struct OnlineRewardListPlace
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t height = 0;
    bool above = false;
};
OnlineRewardListPlace OnlineRewardStepListPlace(const OnlineRewardView& view, std::uint32_t width,
                                                std::uint32_t height);

// Nothing unless shown and the toolkit's pipeline is there.
void DrawModernOnlineReward(ModernToolkit& toolkit, SceneRenderer& renderer, platform::gpu::CommandList& list,
                            const OnlineRewardView& view, std::int32_t mouseX, std::int32_t mouseY,
                            std::uint32_t width, std::uint32_t height);

} // namespace native
