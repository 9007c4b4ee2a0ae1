#pragma once
// The world session's claim windows (welcome back, Ascension), the mode badges, the NPCs' Warrior
// Reward and opponent choice windows and the gambling house's panel, as the frame shows them and
// the routed input reaches them.

#include <cstdint>
#include <functional>

namespace platform
{
struct WindowMessage;
}

namespace native
{

class FeatureContext;
class RewardDesk;
struct GamblingPanelView;
struct UiFrameSnapshot;

// What the claim windows reach of the world session; the world entry flow makes it over its
// reward desk and its gambling house's visit.
struct ClaimWindowsWorld
{
    RewardDesk& rewards;
    std::function<bool()> inWorld;
    // The gambling house's panel under the pointer, and a key or a mouse message while a visit runs.
    std::function<GamblingPanelView(std::int32_t x, std::int32_t y)> gamblingPanel;
    std::function<bool(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)> gamblingKey;
    std::function<bool(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)> gamblingMouse;
};

// The routed calls the claim windows answer.
enum class ClaimWindowCall : std::uint8_t
{
    welcomeBackMouseDown,
    ascensionMouseDown,
    gamblingHouseMessage,
    gamblingHouseWindowMessage,
    toggleAscensionWindow,
    openAscensionWindow,
};

struct ClaimWindowEvent
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    const platform::WindowMessage* message = nullptr;
};

// The pointer and the client area are the feature context's.
void FillClaimWindows(ClaimWindowsWorld& world, FeatureContext& context, UiFrameSnapshot& snapshot);
bool ClaimWindowInput(ClaimWindowsWorld& world, FeatureContext& context, ClaimWindowCall which,
                      const ClaimWindowEvent& args);

} // namespace native
