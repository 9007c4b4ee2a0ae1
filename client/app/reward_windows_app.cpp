// The claim windows, the mode badges, the NPCs' Warrior Reward and opponent choice windows and
// the gambling house's panel: their records for the frame and their input.

#include "client/app/reward_windows_app.h"

#include "client/app/world_entry_flow.h"
#include "client/features/shop/world_reward_desk.h"
#include "client/features/shop/gambling_panel.h"
#include "platform/window.h"
#include "client/foundation/session_log.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/app/mouse_routing.h"

namespace native
{

// The reward desk supplies each record except the gambling panel, which the world itself gives.
// The two claim windows take the viewport and scale along with the pointer, the later windows the
// pointer alone and the badges nothing.
void FillClaimWindows(WorldEntryFlow& world, const WindowRouting& pointer, UiFrameSnapshot& snapshot)
{
    // Outside the world the snapshot is left untouched, so these fields keep whatever the caller
    // put in them.
    if (!world.inWorld())
        return;
    RewardDesk& rewards = world.rewards();
    const float scale = 1.0f; // the viewport is in interface units already
    snapshot.welcomeBackWindow = rewards.welcomeBackSnapshot(pointer.viewportWidth, pointer.viewportHeight, scale,
                                                             pointer.pointer[0], pointer.pointer[1]);
    snapshot.ascensionWindow = rewards.ascensionSnapshot(pointer.viewportWidth, pointer.viewportHeight, scale,
                                                         pointer.pointer[0], pointer.pointer[1]);
    snapshot.modeBadges = rewards.modeBadges();
    snapshot.warriorReward = rewards.warriorReward().view(pointer.pointer[0], pointer.pointer[1]);
    snapshot.gamblingEntry = rewards.opponents().view(pointer.pointer[0], pointer.pointer[1]);
    snapshot.gamblingPanel = world.gamblingHousePanel(pointer.pointer[0], pointer.pointer[1]);
}

// Returns whether the call was taken: the window's own answer for clicks and messages, and a plain
// true for opening or toggling. Clicks use the position in args, not the pointer position the
// snapshots are built from.
bool ClaimWindowInput(WorldEntryFlow& world, const WindowRouting& pointer, InputCall which, const InputArgs& args)
{
    if (!world.inWorld())
        return false;
    RewardDesk& rewards = world.rewards();
    // Must stay equal to the scale in FillClaimWindows, or clicks would be tested against a
    // different layout from the one drawn.
    const float scale = 1.0f; // the viewport is in interface units already
    switch (which)
    {
    case InputCall::welcomeBackMouseDown:
        return rewards.welcomeBackMouseDown(args.x, args.y, pointer.viewportWidth, pointer.viewportHeight, scale);
    case InputCall::ascensionMouseDown:
        return rewards.ascensionMouseDown(args.x, args.y, pointer.viewportWidth, pointer.viewportHeight, scale);
    // A call without a message gives false before the gambling house is asked.
    case InputCall::gamblingHouseMessage:
        // Keys stay inside the gambling house while a visit runs.
        return args.message != nullptr &&
               world.gamblingHouseKey(args.message->message, static_cast<std::uintptr_t>(args.message->wParam),
                                        static_cast<std::intptr_t>(args.message->lParam));
    case InputCall::gamblingHouseWindowMessage:
        return args.message != nullptr &&
               world.gamblingHouseMouse(args.message->message, static_cast<std::uintptr_t>(args.message->wParam),
                                          static_cast<std::intptr_t>(args.message->lParam));
    // True means the toggle was carried out, whether the window ends up open or closed.
    case InputCall::toggleAscensionWindow:
        rewards.toggleAscensionWindow();
        SessionLogPrintf("rewards: ascension window toggled");
        return true;
    case InputCall::openAscensionWindow:
        rewards.openAscensionWindow();
        return true;
    // Any other InputCall is reported as not taken.
    default:
        return false;
    }
}

} // namespace native
