// The world's windows as the window procedure's routing calls them: the keys given to the world
// (movement, hotkeys, the chat's and the search box's), the bag and the item services, the trade
// and market windows, the skill and quick-slot windows, the reward, party, union, map and player
// windows, the NPC windows and the window manager's drags and Escape step.

#include "client/app/world_window_calls.h"
#include "client/features/character/character_windows_wiring.h"
#include "client/app/feature_context.h"
#include "client/app/frame_clock.h"
#include "client/app/item_window_input.h"
#include "client/app/mouse_routing.h"
#include "client/app/options_wiring.h"
#include "client/features/shop/claim_windows.h"
#include "client/app/scene_renderers.h"
#include "client/features/skills_party/skill_bars_wiring.h"
#include "client/features/trade/world_item_services.h"
#include "client/app/world_windows_wiring.h"
#include "client/audio/game_audio.h"
#include "client/features/options/key_actions.h"
#include "client/foundation/run_report.h"
#include "client/render/overlay_feeds.h"
#include "client/render/world_picking.h"
#include "client/settings/window_layout.h"
#include "client/ui/window_manager.h"
#include "client/world/world_events.h"

#include "client/app/client_window.h"
#include "client/app/keyboard_routing.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/features/trade/world_market_desk.h"
#include "client/app/world_windows.h"
#include "client/features/character/stat_window.h"
#include "client/features/items/bag_window.h"
#include "client/features/items/dye_window.h"
#include "client/features/key_binding.h"
#include "client/features/options/options_window.h"
#include "client/features/options/screenshots.h"
#include "client/features/quests/quest_services.h"
#include "client/features/quests/quest_tracker.h"
#include "client/features/shop/cosmetic_loadout.h"
#include "client/features/shop/reward_wiring.h"
#include "client/features/skills_party/basic_actions_window.h"
#include "client/features/skills_party/player_card.h"
#include "client/features/skills_party/skill_tooltip.h"
#include "client/features/skills_party/skill_window.h"
#include "client/features/skills_party/social_window.h"
#include "client/foundation/session_log.h"
#include "client/foundation/settings_folders.h"
#include "client/settings/hotkeys.h"
#include "client/settings/original_config.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/hud/hud_positions.h"
#include "client/ui/hud/party_map.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/window.h"

#include <filesystem>
#include <mutex>

namespace native
{
namespace
{

// The leave countdown's box and the display keep-or-revert prompt's.
constexpr std::int32_t kLeaveCountdownBox = 12;
// answerDialog compares this number with the front end's characterBox to learn which question an
// OK or Cancel belongs to, so it has to differ from the countdown's 12 and from the 0 used there
// when no front end exists.
constexpr std::int32_t kDisplayRevertPromptBox = 13;

// Z and X: the potion cells' keys.
constexpr std::array<std::uint8_t, 2> kPotionScanCodes{0x2C, 0x2D};

// A routed call to the skill and quick-slot windows as those windows take it.
SkillBarsInput ToSkillBarsInput(InputCall which)
{
    // The press, release, right press, wheel and key calls are listed one by one; the pointer
    // moves of the HUD menu, the quick slots and the quick-slot pages are left to the default. A
    // new call routed through here without its own case would therefore reach the windows as a
    // mouse move.
    switch (which)
    {
    case InputCall::hudMenuMouseDown:
    case InputCall::skillWindowMouseDown:
    case InputCall::quickSlotMouseDown:
    case InputCall::quickSlotPagesMouseDown:
        return SkillBarsInput::mouseDown;
    case InputCall::hudMenuMouseUp:
    case InputCall::skillWindowMouseUp:
    case InputCall::quickSlotMouseUp:
    case InputCall::quickSlotPagesMouseUp:
        return SkillBarsInput::mouseUp;
    case InputCall::skillWindowRightDown:
    case InputCall::quickSlotRightDown:
        return SkillBarsInput::rightDown;
    case InputCall::skillWindowWheel:
        return SkillBarsInput::wheel;
    case InputCall::quickSlotPageKey:
        return SkillBarsInput::pageKey;
    case InputCall::quickSlotAltKey:
        return SkillBarsInput::altKey;
    default:
        return SkillBarsInput::mouseMove;
    }
}

// A routed call to the claim windows as they take it.
ClaimWindowCall ToClaimWindowCall(InputCall which)
{
    // welcomeBackMouseDown has no case of its own and comes out of the default. A claim window
    // call added to the routing but not listed here would be answered as a press on that window.
    switch (which)
    {
    case InputCall::ascensionMouseDown:
        return ClaimWindowCall::ascensionMouseDown;
    case InputCall::toggleAscensionWindow:
        return ClaimWindowCall::toggleAscensionWindow;
    case InputCall::openAscensionWindow:
        return ClaimWindowCall::openAscensionWindow;
    case InputCall::gamblingHouseMessage:
        return ClaimWindowCall::gamblingHouseMessage;
    case InputCall::gamblingHouseWindowMessage:
        return ClaimWindowCall::gamblingHouseWindowMessage;
    default:
        return ClaimWindowCall::welcomeBackMouseDown;
    }
}

// Carries over only the position, the wheel delta and the key code. The flag, the character, the
// value and the window message stay behind, so a skill or quick-slot call that needs one of them
// needs a further field here.
SkillBarsEvent ToSkillBarsEvent(const InputArgs& args)
{
    return SkillBarsEvent{args.x, args.y, args.delta, args.keyCode};
}

} // namespace

WorldWindowCalls::WorldWindowCalls(WorldInputLinks links, WorldKeys& keys, WorldWindowsWiring& worldWindows)
    : WorldInputParts(std::move(links)), keys_(keys), worldWindows_(worldWindows)
{
}

// The result has three meanings. No value says that the call is not handled here, or that a dialog
// answer belongs to none of the world's boxes; false says that it was looked at and left for
// others; true says that it was taken. A new case has to choose between the last two with care,
// because true withholds the input from whatever is asked next.
std::optional<bool> WorldWindowCalls::call(InputCall which, const InputArgs& args)
{
    // Many cases chain their tests as world_, then inWorld(), then the window itself. The order
    // matters: the && stops at a null world_ before anything is read through it, and the case then
    // answers false. Cases that go straight to features_ have no such test and also run outside
    // the world.
    switch (which)
    {
    case InputCall::applyMovementKey:
        return keys_.applyMovementKey(args);
    // Only brings the window order up to date, so it answers false and the input that led to it is
    // not counted as taken.
    case InputCall::syncOpenWindowOrder:
        worldWindows_.syncOpenWindowOrder();
        return false;
    case InputCall::runHotkey:
        // The hotkey passes down a chain, and the first taker ends it: the item mall, the potion
        // cells, pickup, the warning window, the RaraViv hub, the quest windows and last the
        // hotkey table. Moving a step changes which action wins when one key is bound to two of
        // them.
        if (!world_ || !world_->inWorld())
            return false;
        // An open item mall takes Escape first and keeps the other hotkeys while it is up.
        if (world_ && world_->inWorld() && features_->shop.pointShop().busy())
        {
            // While the mall is busy, a key that is not bound to the Escape action is reported as
            // taken without doing anything, which is what keeps potions, pickup and the table's
            // hotkeys from firing behind the mall.
            if (!MatchesKeyChar(keys_.hotkeyTable(), kEscapeKeyAction, args.keyCode))
                return true;
            // The effects are applied whether or not the mall used the key. If closed.used is
            // false, Escape runs on through the rest of the chain and can still close something
            // else.
            const PointShopEffects closed = features_->shop.pointShop().closeByKey();
            features_->shop.applyPointShopEffects(closed);
            if (closed.used)
            {
                SessionLogPrintf("shop: item mall closed by Escape");
                return true;
            }
        }
        // Z and X drink the potion cells; an empty cell leaves the key to what else it is bound to.
        if (world_->worldState() != nullptr &&
            (args.keyCode == kPotionScanCodes[0] || args.keyCode == kPotionScanCodes[1]) &&
            world_->frame().ownSkills.movementLock.held == 0 &&
            !(windows_ && windows_->keyState(platform::VK_LCONTROL) < 0))
        {
            // Reached only with no movement lock held and left Ctrl up; otherwise Z and X go on to
            // their other bindings. Scan code 0x2C (Z) gives cell 0 and 0x2D (X) gives cell 1,
            // matching the order of kPotionScanCodes.
            const std::size_t cell = args.keyCode == kPotionScanCodes[0] ? 0 : 1;
            // The time is handed over in milliseconds: 5,000,000,000 ns divided by 1,000,000 gives
            // 5000. Cut to 32 bits it wraps to zero after about 49.7 days, so times taken from it
            // should be compared by unsigned difference and not by size.
            if (world_->frame().usePotionKey(*world_->worldState(), cell,
                                             static_cast<std::uint32_t>(MonotonicNanoseconds() / 1'000'000)))
                return true;
        }
        // The test against zero keeps a call without a key code from matching a pickupKeyCode that
        // is itself zero, which would start a walk to a drop with no key behind it.
        if (args.keyCode != 0 && args.keyCode == world_->frame().pickupKeyCode)
        {
            // The key counts as taken whether or not there is a drop to walk to, so a hotkey bound
            // to the same key in the table does not run as well.
            world_->frame().approachNearestDrop();
            return true;
        }
        // Has the same guard against a zero code. Pickup is tested first, so if both codes are
        // equal the key picks up and the warning window does not toggle.
        if (args.keyCode != 0 && args.keyCode == world_->frame().warningKeyCode)
        {
            features_->partyWindows.toggleWarningWindow();
            return true;
        }
        // Escape closes the RaraViv hub before anything else.
        if (world_ && world_->inWorld() &&
            MatchesKeyChar(keys_.hotkeyTable(), kEscapeKeyAction, args.keyCode) &&
            features_->rewards.closeRaraViv())
            return true;
        // The announcement takes its own close key first (Escape unless the key table says other).
        if (world_->quests().keyDown(args.keyCode))
            return true;
        // The end of the chain: the key gets here only when none of the special takers above
        // wanted it, and the table's own answer becomes the result.
        return keys_.dispatchHotkey(args.keyCode);
    case InputCall::chatKeyMessage:
    {
        // The message is read through its pointer below, so a call without one is turned away here
        // together with calls made outside the world.
        if (!world_ || !world_->inWorld() || !args.message)
            return false;
        const std::uint32_t m = args.message->message;
        // Windows sends the SYS pair for keys pressed while Alt is held, so Alt combinations reach
        // the chat as ordinary downs and ups. Messages other than these four are left alone.
        const bool down = m == platform::WM_KEYDOWN || m == platform::WM_SYSKEYDOWN;
        if (!down && m != platform::WM_KEYUP && m != platform::WM_SYSKEYUP)
            return false;
        // Only the plain key messages are checked against the guild registry. A SYS key message
        // passes by this test and still goes to the chat while the registry is capturing.
        if ((m == platform::WM_KEYDOWN || m == platform::WM_KEYUP) &&
            world_->quests().guildRegistryCapturesKey())
            return true;
        // The modifiers as they stood when this message was taken from the queue.
        const auto held = [this](std::uint32_t key) { return windows_ && windows_->keyState(key) < 0; };
        // A negative key state means that the key is down, since its top bit is the sign. Without
        // a window layer all four modifiers read as released. The values are positional (left
        // Ctrl, left Alt, left Shift, right Shift), and swapping two of them would compile without
        // complaint.
        const ChatKeyModifiers modifiers{held(platform::VK_LCONTROL), held(platform::VK_LMENU),
                                         held(platform::VK_LSHIFT), held(platform::VK_RSHIFT)};
        // Everything that is not a down message is an up at this point, because other messages
        // have already been turned away above.
        return world_->chatLine().chatKey(down ? ChatKeyKind::Down : ChatKeyKind::Up, args.virtualKey,
                                          args.flag, modifiers);
    }
    case InputCall::chatMouseDown:
    case InputCall::chatTabMouseDown:
    case InputCall::chatMouseUp:
    case InputCall::chatMouseMove:
    case InputCall::chatWheel:
    {
        // Needs the world object but not inWorld(), unlike most mouse cases here: the chat takes
        // the pointer as soon as the object exists.
        if (!world_)
            return false;
        using M = WorldChat::ChatMouse;
        // The last arm has no test of its own, so Wheel stands for whatever is left over. A sixth
        // chat call added to the labels above must get its own arm or it will scroll the chat.
        const M kind = which == InputCall::chatMouseDown      ? M::Down
                       : which == InputCall::chatTabMouseDown ? M::TabDown
                       : which == InputCall::chatMouseUp      ? M::Up
                       : which == InputCall::chatMouseMove    ? M::Move
                                                              : M::Wheel;
        // The chat gets the extent of the interface along with the point, and not the render size
        // that worldClick uses further down.
        const auto [width, height] = interfaceExtent();
        return world_->chatLine().chatMouse(kind, args.x, args.y, args.delta, width, height);
    }
    case InputCall::chatCharInput:
        if (!world_)
            return false;
        // The guild registry's founding form takes the keyboard while it is shown.
        if (world_->inWorld() && world_->quests().guildRegistryChar(args.character))
            return true;
        // The character counts as taken whatever the chat does with it, so nothing asked after
        // this case sees typed characters while a world object exists.
        world_->chatLine().chatCharacter(args.character);
        return true;
    case InputCall::ascensionMouseDown:
    case InputCall::welcomeBackMouseDown:
    case InputCall::toggleAscensionWindow:
    case InputCall::openAscensionWindow:
    case InputCall::gamblingHouseMessage:
    case InputCall::gamblingHouseWindowMessage:
        // Six calls share this line and ToClaimWindowCall tells them apart. As with the chat's
        // mouse, a world object is enough and inWorld() is not asked.
        return world_ && ClaimWindowInput(world_->claimWindows(), features_->context, ToClaimWindowCall(which),
                                          {args.x, args.y, args.message});
    case InputCall::travelMouseDown:
    {
        if (!world_ || !world_->inWorld())
            return false;
        const auto [width, height] = interfaceExtent();
        return world_->itemMenu().popupMenuMouseDown(args.x, args.y, width, height);
    }
    case InputCall::closeItemInfoMenus:
        // Left Ctrl and a right press describe the item under the pointer in the windows that
        // show other characters' or stored items; the press goes on to the other windows.
        if (world_ && world_->inWorld() && windows_ && windows_->keyState(platform::VK_LCONTROL) < 0)
            OpenItemInfoUnderCursor(world_->items(),
                                    {&world_->market().stall(), &world_->market().auction(),
                                     &features_->playerCard, &world_->quests()},
                                    args.x, args.y);
        return false;
    case InputCall::closeTravelPanel:
        if (world_)
            world_->itemMenu().closePopupMenu();
        // Closing the popup does not use up the input: false lets the same press go on to what
        // lies under it.
        return false;
    case InputCall::travelKeyDown:
        return world_ && world_->inWorld() && world_->itemMenu().popupMenuKeyDown(args.virtualKey);
    case InputCall::ToggleTravelWindow:
        if (!world_ || !world_->inWorld())
            return false;
        // When the map board has no travel target, 0 is passed in its place, so the travel window
        // is toggled either way. The pointer comes from the routing state because this call is
        // treated as a key and not as a press at a point.
        world_->itemMenu().toggleTravelWindow(MapBoardTravelTarget(features_->maps.board()).value_or(0),
                                              routing().pointer);
        return true;
    case InputCall::universalSearchKey:
    {
        if (!world_ || !world_->inWorld() || args.message == nullptr)
            return false;
        // An output of universalSearchKey, separate from its result: it asks for the key message
        // to be turned into a character message. It starts as false so that a path that leaves it
        // alone translates nothing.
        bool translate = false;
        // VK_CONTROL covers both Ctrl keys, whereas the item and potion cases in this switch look
        // at the left one only.
        const bool control = windows_ && windows_->keyState(platform::VK_CONTROL) < 0;
        const bool consumed = world_->itemMenu().universalSearchKey(
            args.message->message, static_cast<std::uint32_t>(args.message->wParam),
            static_cast<std::uint32_t>(args.message->lParam), control, translate);
        // Done whether or not the key was consumed. A consumed key may still have to yield its
        // character, and if the translation hung on the result, typing into the search box could
        // lose letters.
        if (translate && windows_)
            windows_->translateMessage(*args.message);
        return consumed;
    }
    case InputCall::toggleShoulderCompanionWindow:
        // The companion window does not exist yet: its hotkey uses the companion's ability.
        if (!world_ || !world_->inWorld())
            return false;
        // The hotkey is taken whatever comes of the request, as askCompanion's outcome is not
        // looked at here.
        world_->askCompanion();
        return true;
    case InputCall::hudMenuMouseMove:
    case InputCall::hudMenuMouseDown:
    case InputCall::hudMenuMouseUp:
        return world_ && world_->inWorld() &&
               skillBars_->hudMenuInput(ToSkillBarsInput(which), ToSkillBarsEvent(args));
    case InputCall::pointShopMouseDown:
    case InputCall::pointShopMouseUp:
    case InputCall::pointShopMouseMove:
    case InputCall::pointShopWheel:
    case InputCall::pointShopCharInput:
        // The five mall calls share one entry. ToFeatureInput gets both the call and its
        // arguments, so the mall can tell a press from a move, a wheel turn or a typed character.
        return world_ && world_->inWorld() && features_->shop.pointShopInput(ToFeatureInput(which, args));
    case InputCall::requestMallRefreshOnActivate:
        // Runs without any world test and reports the call as taken whatever the flag says; the
        // flag is only passed on to the balance request.
        features_->shop.requestItemMallBalance(args.flag);
        return true;
    case InputCall::bringWindowToFront:
        // The window's number is cut to eight bits, so a value of 256 would arrive as 0 and raise
        // a different window. Window ids passed this way have to stay within 0 to 255.
        return worldWindows_.bringWindowToFront(static_cast<std::uint8_t>(args.value), args.flag);
    case InputCall::modalBoxMouseDown:
    case InputCall::rewardWindowTitleMouseDown:
    case InputCall::windowTitleMouseDown:
    case InputCall::dragManagedWindow:
    case InputCall::endManagedWindowDrag:
    case InputCall::escapeModalBox:
        return worldWindows_.windowManagerInput(which, args);
    // The services are asked in the order of the || chain and the first to accept ends it, so the
    // cube and the square are used only when no open service window took the item. Cells of group
    // 0, a closed sheet, an item already on the pointer or a held left Ctrl skip the chain, and
    // the press goes to the bag windows below.
    case InputCall::bagRightDown:
        // A right click on a bag cell lays its item into the open service window: the Enhance
        // window first, then the remake or creation window.
        // With Control held the bag window's own item menu comes first.
        if (world_ && world_->inWorld() && !world_->items().holding() &&
            !(windows_ && windows_->keyState(platform::VK_LCONTROL) < 0))
            if (const std::optional<InventoryAddress> cell = world_->items().hitTestSlots(args.x, args.y))
                if (InventoryAddressGroup(*cell) != 0 && world_->items().sheetOpen() &&
                    (world_->itemServices().placeFromBag(*cell) ||
                     world_->trade().placeItemInNpcWindow(InventoryAddressGroup(*cell),
                                                          InventoryAddressSlot(*cell)) ||
                     world_->itemServices().useVarudezCube(*cell) ||
                     world_->itemServices().useChaoticSquare(*cell)))
                    return true;
        return world_ && world_->inWorld() && ItemWindowInput(world_->items(), which, args);
    case InputCall::personalMarketMouseDown:
        return world_ && world_->inWorld() && world_->trade().tradeWindow().mouseDown(args.x, args.y);
    case InputCall::personalMarketMouseUp:
    {
        if (!world_ || !world_->inWorld())
            return false;
        // A bag item carried onto the trade window is offered there instead of dropped.
        ItemWindows& items = world_->items();
        // Both conditions are needed: without a held item, or with the release outside the window,
        // this is an ordinary mouse up that the trade window needs in order to finish its own
        // press.
        if (items.holding() && world_->trade().tradeWindow().contains(args.x, args.y))
        {
            // The address is copied out before releaseHeld ends the hold. Letting go comes before
            // the offer, so an offer that the trade window refuses does not leave the item hanging
            // on the pointer.
            const InventoryAddress held = items.heldAddress();
            items.releaseHeld();
            return world_->trade().dropItemOnTradeWindow(held, args.x, args.y);
        }
        return world_->trade().tradeWindow().mouseUp(args.x, args.y);
    }
    case InputCall::personalMarketMouseMove:
        return world_ && world_->inWorld() && world_->trade().tradeWindow().mouseMove(args.x, args.y);
    case InputCall::chaoticSquareRightDown:
        return world_ && world_->inWorld() && world_->itemServices().chaoticSquareRightClick(args.x, args.y);
    case InputCall::chaoticSquareCharInput:
        // The service kind is tested first, so typed characters reach the gold box only while this
        // service is the current one; in other services they are left for the next taker.
        return world_ && world_->inWorld() && world_->trade().serviceKind() == kServiceRizudivAdaduv &&
               world_->itemServices().rizudivAdaduv().key(static_cast<std::int32_t>(args.character));
    // Answers only whether the key is to be held back; the digit itself arrives as a character
    // through chaoticSquareCharInput. Virtual key 27 is Escape. With the chat input open the keys
    // belong to the chat, so this case stands aside even if the gold box is in typing mode.
    case InputCall::chaoticSquareKeyMessage:
        // Typed digits of the gold box do not reach the hotkeys; Escape still does.
        return world_ && world_->inWorld() && world_->trade().serviceKind() == kServiceRizudivAdaduv &&
               world_->itemServices().rizudivAdaduv().typingGold() && args.virtualKey != 27 &&
               !world_->chatInputOpen();
    case InputCall::personalMarketCharInput:
        return world_ && world_->inWorld() && world_->trade().tradeWindow().key(args.character);
    case InputCall::playerMarketMouseDown:
        return world_ && world_->inWorld() && world_->market().stall().mouseDown(args.x, args.y);
    case InputCall::playerMarketMouseUp:
    {
        if (!world_ || !world_->inWorld())
            return false;
        // A bag item carried onto the own stall is placed there (after its price).
        ItemWindows& items = world_->items();
        PlayerMarketWindow& stall = world_->market().stall();
        // A selected stall slot (an index of 0 or more) blocks the drop: the release then goes to
        // the stall's mouseUp and the item stays on the pointer. Only a negative index lets a new
        // item be placed.
        if (items.holding() && stall.contains(args.x, args.y) && stall.state().selectedStallSlot < 0)
        {
            // Follows the same order as the trade window above: copy the address, let go, then
            // drop, with the stall's answer as the result.
            const InventoryAddress held = items.heldAddress();
            items.releaseHeld();
            return stall.dropItem(held, args.x, args.y);
        }
        return stall.mouseUp(args.x, args.y);
    }
    case InputCall::playerMarketMouseMove:
        return world_ && world_->inWorld() && world_->market().stall().mouseMove(args.x, args.y);
    case InputCall::playerMarketCharInput:
        return world_ && world_->inWorld() && world_->market().stall().character(args.character);
    case InputCall::playerMarketKeyMessage:
        // Holds keys back from the hotkeys while the stall's text entry is active, with Escape
        // (27) let through so that it keeps working as a close key. The text itself comes in
        // through playerMarketCharInput.
        return world_ && world_->inWorld() && world_->market().stall().textEntryActive() &&
               args.virtualKey != 27;
    case InputCall::marketBoardCharInput:
        // The auction board's price entry takes the typing; its name field only while the chat's
        // input line is closed.
        return world_ && world_->inWorld() &&
               world_->market().character(args.character, world_->chatInputOpen());
    // The null test on args.message has to stay in front of the call that reads the message, since
    // && evaluates from left to right.
    case InputCall::marketBoardKeyMessage:
        // Keys typed into the name field do not reach the hotkeys; Escape still does.
        return world_ && world_->inWorld() && !world_->chatInputOpen() && args.message != nullptr &&
               world_->market().key(args.message->message, args.virtualKey);
    // VK_SHIFT stands for either Shift key. When linkBagItem makes no link, for instance because
    // the press does not hit a bag item, the press goes on as an ordinary one to the bag windows.
    case InputCall::bagMouseDown:
        // Shift and a press on a bag item puts the item's link into the chat input.
        if (world_ && world_->inWorld() && windows_ && windows_->keyState(platform::VK_SHIFT) < 0 &&
            world_->chatLine().linkBagItem(args.x, args.y))
            return true;
        return world_ && world_->inWorld() && ItemWindowInput(world_->items(), which, args);
    case InputCall::bagMouseUp:
    case InputCall::itemInfoMouseDown:
    case InputCall::itemInfoMouseUp:
    case InputCall::itemInfoWheel:
    case InputCall::bagKeyMessage:
    case InputCall::bagCharInput:
    case InputCall::ResetInventoryModalFlag:
        return world_ && world_->inWorld() && ItemWindowInput(world_->items(), which, args);
    case InputCall::quantityPopupKeyMessage:
    case InputCall::quantityPopupCharInput:
        // The bag's drop prompts first, then the shared quantity popup.
        if (!world_ || !world_->inWorld())
            return false;
        // The drop prompts get both kinds of call first, so a key or character they accept never
        // reaches the shared popup.
        if (ItemWindowInput(world_->items(), which, args))
            return true;
        // The two calls differ here: a character is entered into the popup, while a key message
        // only asks whether a text entry is capturing the keyboard, which keeps the key away from
        // the hotkeys.
        return which == InputCall::quantityPopupCharInput ? world_->trade().quantityPopupChar(args.character)
                                                          : world_->trade().textEntryCapturesKey();
    case InputCall::quantityPopupMouseDown:
        return world_ && world_->inWorld() && world_->trade().quantityPopupMouseDown(args.x, args.y);
    case InputCall::quantityPopupMouseUp:
        return world_ && world_->inWorld() && world_->trade().quantityPopupMouseUp(args.x, args.y);
    case InputCall::skillWindowMouseDown:
    case InputCall::skillWindowMouseUp:
    case InputCall::skillWindowWheel:
    case InputCall::skillWindowRightDown:
        return world_ && world_->inWorld() &&
               skillBars_->skillWindowInput(ToSkillBarsInput(which), ToSkillBarsEvent(args));
    case InputCall::modernWindowsMouseMove:
    case InputCall::modernWindowsMouseDown:
    case InputCall::modernWindowsMouseUp:
        // An answer that holds false still ends the case. Only an empty one, meaning that no
        // window was picked by the stacking order, falls through to the fixed order below.
        if (const std::optional<bool> taken = worldWindows_.pressTopModernWindow(which, args))
            return *taken;
        // The atelier lies over the identity window, which lies over the community window.
        if (features_->dye.input(ToFeatureInput(which, args)))
            return true;
        // Only the identity window needs the world; the atelier before it and the community window
        // after it are asked even outside it.
        if (world_ && world_->inWorld() && features_->shop.identityWindowInput(ToFeatureInput(which, args)))
            return true;
        return features_->community.input(ToFeatureInput(which, args));
    case InputCall::dyeRightDown:
        return features_->dye.rightPress(args.x, args.y);
    case InputCall::consumeDyeClicks:
        return features_->dye.consumeClicks();
    case InputCall::modernWindowsWheel:
        // The wheel goes to the atelier and then to the community window; the identity window is
        // not asked, unlike for moves and presses.
        if (features_->dye.input(ToFeatureInput(which, args)))
            return true;
        return features_->community.input(ToFeatureInput(which, args));
    case InputCall::socialCharInput:
        return features_->community.input(ToFeatureInput(which, args));
    case InputCall::socialKeyMessage:
        // The second argument is true for WM_KEYDOWN alone. A key release, a key pressed with Alt
        // (WM_SYSKEYDOWN) and a call without a message are all passed as false.
        return features_->community.key(args.virtualKey, args.message != nullptr &&
                                                             args.message->message == platform::WM_KEYDOWN);
    case InputCall::quickSlotMouseDown:
    case InputCall::quickSlotMouseUp:
    case InputCall::quickSlotMouseMove:
    case InputCall::quickSlotRightDown:
    case InputCall::quickSlotPageKey:
    case InputCall::quickSlotAltKey:
        // Besides inWorld(), the world state itself is tested, because the quick slots must not be
        // asked while the pointer to it is still null.
        return world_ && world_->inWorld() && world_->worldState() != nullptr &&
               skillBars_->quickSlotInput(ToSkillBarsInput(which), ToSkillBarsEvent(args));
    case InputCall::quickSlotPagesMouseDown:
    case InputCall::quickSlotPagesMouseUp:
    case InputCall::quickSlotPagesMouseMove:
        // Despite the calls' names, the quick-slot page calls are answered by the basic actions
        // entry and not by quickSlotInput.
        return world_ && world_->inWorld() && world_->worldState() != nullptr &&
               skillBars_->basicActionsInput(ToSkillBarsInput(which), ToSkillBarsEvent(args));
    case InputCall::rewardCenterMouseDown:
    case InputCall::lootWheelMouseDown:
    case InputCall::raraVivMouseDown:
    case InputCall::raraVivMouseUp:
    case InputCall::raraVivMouseMove:
    case InputCall::raraVivWheel:
    case InputCall::rotationGiveMouseDown:
        return RewardWindowInput(features_->rewards, which, args);
    case InputCall::endMovableWindowDrag:
        return RewardWindowInput(features_->rewards, which, args);
    case InputCall::dragMovableWindow:
        // The warning window follows the pointer and never takes the move.
        features_->partyWindows.dragWarningWindow(args.x, args.y);
        return RewardWindowInput(features_->rewards, which, args);
    case InputCall::questTrackerMouseDown:
        return features_->questTracker.mouseDown(args.x, args.y);
    case InputCall::trackMovementKeysUnderPrompt:
        return keys_.handleModalMovementKey(args);
    case InputCall::statWindowMouseDown:
        return world_ && world_->inWorld() && characterWindows_->statWindowMouseDown(args.x, args.y);
    case InputCall::statWindowMouseUp:
        return world_ && world_->inWorld() && characterWindows_->statWindowMouseUp(args.x, args.y);
    case InputCall::battlefieldMouseDown:
        return world_ && world_->inWorld() && characterWindows_->battlefieldMouseDown(args.x, args.y);
    // The || stops at the first taker, so a press on a party row does not also open the menu of a
    // target behind it. Only the party bar receives the flag.
    case InputCall::OpenPlayerMenuAtCursor:
        // The party mini-bar's rows first, then the current target under the pointer.
        return features_->partyWindows.barPress(args.x, args.y, args.flag) ||
               features_->playerCard.openMenuOnTarget(args.x, args.y);
    case InputCall::closePlayerMenu:
        features_->playerCard.closeMenu();
        // False leaves the press that closed the menu free for the window or the world under it.
        return false;
    case InputCall::playerMenuMouseMove:
        return features_->playerCard.menuMouseMove(args.x, args.y);
    case InputCall::playerMenuMouseDown:
        return features_->playerCard.menuMouseDown(args.x, args.y);
    case InputCall::playerMenuRowMouseDown:
        return features_->playerCard.menuRowMouseDown(args.x, args.y);
    case InputCall::playerCardMouseDown:
        return features_->playerCard.cardMouseDown(args.x, args.y);
    case InputCall::playerCardMouseUp:
        return features_->playerCard.cardMouseUp(args.x, args.y);
    case InputCall::playerCardMouseMove:
        features_->playerCard.cardMouseMove(args.x, args.y);
        // The card follows the pointer but does not claim the move, so other windows keep
        // receiving it.
        return false;
    case InputCall::mapBoardMouseDown:
        return features_->maps.mapBoardMouseDown(args.x, args.y);
    case InputCall::mapBoardMouseUp:
        return features_->maps.mapBoardMouseUp(args.x, args.y);
    case InputCall::mapBoardMouseMove:
        // The map board does nothing on a move; the case exists so that the call counts as handled
        // instead of falling to the default's empty answer.
        return false;
    case InputCall::mapBoardRightDown:
        return features_->maps.mapBoardRightDown(args.x, args.y);
    case InputCall::minimapMouseDown:
        return features_->maps.minimapMouseDown(args.x, args.y);
    case InputCall::minimapMouseUp:
        return features_->maps.minimapMouseUp(args.x, args.y);
    case InputCall::minimapMouseMove:
        return features_->maps.minimapMouseMove(args.x, args.y, args.flag);
    case InputCall::unionPartyBarMouseDown:
        // The party map's tab and panel first, then the union information panel.
        return features_->maps.partyMapMouseDown(args.x, args.y) ||
               features_->unionWindows.informationPress(args.x, args.y);
    case InputCall::unionPartyBarRightDown:
        // The party map's ping, then the union commands from the status window.
        return features_->maps.partyMapRightDown(args.x, args.y) ||
               features_->unionWindows.statusRightPress(args.x, args.y);
    case InputCall::unionPartyBarMouseUp:
        // Only the party map hears this release. The union windows get theirs through
        // unionPartyMouseUp, so a drag of theirs must not rely on this call to end.
        return features_->maps.partyMapMouseUp(args.x, args.y);
    case InputCall::dragPartyList:
    {
        // The party bar's drag, then the union windows' drags and slider.
        const bool party = features_->partyWindows.barDrag(args.x, args.y, args.flag);
        // Both drags have to run on every move. The party bar's result is stored first and stands
        // on the right of the ||, so neither call can be skipped; written as one || of two calls,
        // a taken party drag would starve the union windows.
        return features_->unionWindows.drag(args.x, args.y, args.flag) || party;
    }
    case InputCall::clickUnionPartyWindow:
        return features_->unionWindows.press(args.x, args.y, args.flag);
    case InputCall::unionPartyMouseUp:
        return features_->unionWindows.release(args.x, args.y);
    case InputCall::endPartyListDrag:
        return features_->partyWindows.endBarDrag();
    case InputCall::centredNoticeMouseDown:
        return features_->partyWindows.centredNoticeDown(args.x, args.y);
    case InputCall::centredNoticeMouseUp:
        return features_->partyWindows.centredNoticeUp(args.x, args.y);
    case InputCall::npcDialogMouseDown:
    {
        // An NPC window under another window at the point leaves the press to that window.
        if (!world_ || !world_->inWorld())
            return false;
        // The press is given up only if some other window is on top at the point and the NPC
        // windows cover it too. The announcement does not count as such a window. With no window
        // on top, or at a point outside the NPC windows, the press still goes to
        // npcWindowsMouseDown, which decides for itself.
        const std::optional<WindowId> top = windowManager_.topAt(args.x, args.y);
        if (top && *top != Id(WorldWindow::NpcWindows) && *top != Id(WorldWindow::Announcement) &&
            world_->trade().npcWindowsCover(args.x, args.y))
            return false;
        return world_->trade().npcWindowsMouseDown(args.x, args.y);
    }
    case InputCall::npcDialogMouseUp:
        // Unlike the press, the release is not tested against the window on top, so a press begun
        // in an NPC window gets its end even if another window has come to lie over it.
        return world_ && world_->inWorld() && world_->trade().npcWindowsMouseUp(args.x, args.y);
    case InputCall::npcDialogMouseMove:
        return world_ && world_->inWorld() && world_->trade().npcWindowsMouseMove(args.x, args.y);
    case InputCall::npcDialogWheel:
        return world_ && world_->inWorld() &&
               world_->trade().npcWindowsMouseWheel(args.x, args.y, args.delta);
    case InputCall::ApplyDialogResult:
        // May come back empty, in which case the answer is not for one of the world's boxes and
        // this class leaves it to the front end.
        return answerDialog(args);
    case InputCall::worldClick:
    case InputCall::ResetWorldInput:
        // ResetWorldInput shares the code below but must not take the camera input, so the call is
        // checked again here and in the camera test.
        if (which == InputCall::worldClick && world_)
        {
            // A click that follows the right button's release in the same pass of the queue
            // sees the mouse look already ended.
            TakeWorldCameraInput(*world_, routing());
        }
        {
            // Stays empty for a reset or when there is no scene renderer, and WorldFrameInput then
            // gets a null pointer. Otherwise the pointer leads into this local, so it is good only
            // for the length of that call and must not be kept.
            std::optional<PickCamera> camera;
            if (which == InputCall::worldClick && scenes_ && scenes_->sceneRenderer)
            {
                camera = PickCameraOf(*scenes_->sceneRenderer);
            }
            // Width and height are those of the render report, which belong with the renderer's
            // camera when a point on the screen is turned into a pick in the world.
            return world_ &&
                   WorldFrameInput(*world_, which, args, static_cast<int>(report_.render.width),
                                   static_cast<int>(report_.render.height), camera ? &*camera : nullptr);
        }
    case InputCall::ToggleOptionsMenu:
        if (!world_ || !world_->inWorld())
        {
            return false;
        }
        // One key steps through three states: an open options window is closed first, then a leave
        // menu that is showing is cancelled, and only with neither up is the leave menu opened.
        // Were the order turned round, the key could act on the menu while the options window
        // stayed open.
        if (optionsWindow() && optionsWindow()->isOpen())
        {
            optionsWindow()->closeCharacterOptions();
            SessionLogPrintf("options: window closed");
            return true;
        }
        if (world_->optionsShown())
        {
            cancelWorldLeave();
        }
        else
        {
            openWorldLeave();
        }
        return true;
    case InputCall::cancelLeaveGame:
        cancelWorldLeave();
        // Runs without a test of world_ and counts as taken even if no leave was under way.
        return true;
    default:
        // No value, as opposed to false, marks a call that this switch does not know, so the
        // caller can tell it from one that was refused.
        return std::nullopt;
    }
}

// The world's boxes take their OK and Cancel; any other answer goes to the front end's box.
std::optional<bool> WorldWindowCalls::answerDialog(const InputArgs& args)
{
    // Without a front end the number is 0, which matches neither the countdown's 12 nor the
    // display prompt's 13. The box number settles who gets the answer for some prompts below,
    // while others go by their own open state, so the order of the tests decides whenever two
    // could apply.
    const std::int32_t box = frontEnd_ ? frontEnd_->characterBox : 0;
    // The display keep-or-revert prompt: OK keeps, Cancel reverts.
    if (optionsWiring_->displayPromptShown() && box == kDisplayRevertPromptBox && optionsWiring_->display() &&
        (args.value == kActionBoxOk || args.value == kActionBoxCancel))
    {
        // The condition lets only OK and Cancel through, so a false here is a real Cancel. An
        // answer with any other value falls past all these tests to the empty result.
        optionsWiring_->answerDisplayPrompt(args.value == kActionBoxOk);
        return true;
    }
    // The item mall's purchase and gift questions.
    if (world_ && (args.value == kActionBoxOk || args.value == kActionBoxCancel) &&
        features_->shop.answerPointShopDialog(args.value == kActionBoxOk))
        return true;
    // The skill window's learn prompt answers with its box's OK and Cancel.
    if (world_ && box == kSkillLearnPromptBox &&
        (args.value == kActionBoxOk || args.value == kActionBoxCancel))
    {
        // Tied to the box number and not to an open flag, so an OK meant for another box cannot
        // teach a skill.
        skillBars_->answerSkillLearnPrompt(args.value == kActionBoxOk);
        return true;
    }
    // The NPC services' prompt answers with its box's OK and Cancel.
    if (world_ && world_->servicePromptOpen() &&
        (args.value == kActionBoxOk || args.value == kActionBoxCancel))
    {
        // This test looks at whether the prompt is open and not at the box number, and it comes
        // before the confirm prompt: if both were open, the service prompt would take the answer
        // and the confirm prompt would go on waiting.
        world_->answerServicePrompt(args.value == kActionBoxOk);
        return true;
    }
    // The world's confirm prompt answers with its box's OK and Cancel.
    if (world_ && world_->confirmPromptOpen() &&
        (args.value == kActionBoxOk || args.value == kActionBoxCancel))
    {
        world_->answerConfirmPrompt(args.value == kActionBoxOk);
        return true;
    }
    // The countdown box's Cancel ends the countdown, not only the box.
    if (box == kLeaveCountdownBox && args.value == kActionBoxCancel && world_)
    {
        // Only Cancel is caught. An OK on the countdown box is not handled by this branch and
        // falls through to the empty result.
        cancelWorldLeave();
        return true;
    }
    return std::nullopt;
}

} // namespace native
