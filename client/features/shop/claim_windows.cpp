// The claim windows, the mode badges, the NPCs' Warrior Reward and opponent choice windows and
// the gambling house's panel: their records for the frame and their input.

#include "client/features/shop/claim_windows.h"

#include "client/features/shop/gambling_panel.h"
#include "client/features/shop/world_reward_desk.h"
#include "client/features/world_feature.h"
#include "client/foundation/session_log.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "platform/window.h"

#include <array>

namespace native
{
namespace
{

// The client area the pointer is routed over and the pointer on it.
struct ClaimWindowsPointer
{
    std::int32_t viewportWidth = 0;
    std::int32_t viewportHeight = 0;
    std::array<std::int32_t, 2> pointer{};
};

ClaimWindowsPointer PointerOf(FeatureContext& context)
{
    const auto [width, height] = context.viewport();
    return ClaimWindowsPointer{width, height, context.pointer()};
}

} // namespace

void FillClaimWindows(ClaimWindowsWorld& world, FeatureContext& context, UiFrameSnapshot& snapshot)
{
    if (!world.inWorld())
        return;
    const ClaimWindowsPointer pointer = PointerOf(context);
    RewardDesk& rewards = world.rewards;
    const float scale = 1.0f; // the viewport is in interface units already
    snapshot.welcomeBackWindow = rewards.welcomeBackSnapshot(pointer.viewportWidth, pointer.viewportHeight, scale,
                                                             pointer.pointer[0], pointer.pointer[1]);
    snapshot.ascensionWindow = rewards.ascensionSnapshot(pointer.viewportWidth, pointer.viewportHeight, scale,
                                                         pointer.pointer[0], pointer.pointer[1]);
    snapshot.modeBadges = rewards.modeBadges();
    snapshot.warriorReward = rewards.warriorReward().view(pointer.pointer[0], pointer.pointer[1]);
    snapshot.gamblingEntry = rewards.opponents().view(pointer.pointer[0], pointer.pointer[1]);
    snapshot.gamblingPanel = world.gamblingPanel(pointer.pointer[0], pointer.pointer[1]);
}

bool ClaimWindowInput(ClaimWindowsWorld& world, FeatureContext& context, ClaimWindowCall which,
                      const ClaimWindowEvent& args)
{
    if (!world.inWorld())
        return false;
    const ClaimWindowsPointer pointer = PointerOf(context);
    RewardDesk& rewards = world.rewards;
    const float scale = 1.0f; // the viewport is in interface units already
    switch (which)
    {
    case ClaimWindowCall::welcomeBackMouseDown:
        return rewards.welcomeBackMouseDown(args.x, args.y, pointer.viewportWidth, pointer.viewportHeight, scale);
    case ClaimWindowCall::ascensionMouseDown:
        return rewards.ascensionMouseDown(args.x, args.y, pointer.viewportWidth, pointer.viewportHeight, scale);
    case ClaimWindowCall::gamblingHouseMessage:
        // Keys stay inside the gambling house while a visit runs.
        return args.message != nullptr &&
               world.gamblingKey(args.message->message, static_cast<std::uintptr_t>(args.message->wParam),
                                        static_cast<std::intptr_t>(args.message->lParam));
    case ClaimWindowCall::gamblingHouseWindowMessage:
        return args.message != nullptr &&
               world.gamblingMouse(args.message->message, static_cast<std::uintptr_t>(args.message->wParam),
                                          static_cast<std::intptr_t>(args.message->lParam));
    case ClaimWindowCall::toggleAscensionWindow:
        rewards.toggleAscensionWindow();
        SessionLogPrintf("rewards: ascension window toggled");
        return true;
    case ClaimWindowCall::openAscensionWindow:
        rewards.openAscensionWindow();
        return true;
    }
    return false;
}

} // namespace native
