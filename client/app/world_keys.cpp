// The world's keys: the input options of world entry, the movement rows, the hotkeys with
// their window toggles and target keys, the function keys, Escape, the release of movement keys
// no longer held, and the screenshot's file.

#include "client/app/world_keys.h"
#include "client/settings/window_layout.h"
#include "client/world/world_events.h"
#include "client/render/overlay_feeds.h"
#include "client/features/skills_party/skill_bars_wiring.h"
#include "client/app/mouse_routing.h"
#include "client/audio/game_audio.h"
#include "client/features/options/key_actions.h"
#include "client/foundation/run_report.h"
#include "client/ui/window_manager.h"
#include "client/features/character/character_windows_wiring.h"
#include "client/app/feature_context.h"
#include "client/app/frame_clock.h"
#include "client/app/options_wiring.h"

#include "client/features/shop/reward_wiring.h"
#include "client/app/world_entry_flow.h"
#include "client/app/keyboard_routing.h"
#include "client/app/client_window.h"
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
#include "client/features/shop/cosmetic_loadout.h"
#include "client/features/skills_party/basic_actions_window.h"
#include "client/features/skills_party/player_card.h"
#include "client/features/skills_party/skill_tooltip.h"
#include "client/features/skills_party/skill_window.h"
#include "client/features/skills_party/social_window.h"
#include "client/features/quests/quest_tracker.h"
#include "client/ui/hud/party_map.h"
#include "client/foundation/session_log.h"
#include "client/foundation/settings_folders.h"
#include "client/settings/hotkeys.h"
#include "client/settings/original_config.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/hud/hud_positions.h"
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

// Key states the pump writes by their own virtual keys beside the movement rows: the quick
// slots' digits, F9 and F10, Page Up and Down and the arrows.
bool KeyStateByVirtualKey(std::uint32_t vk)
{
    // The last range works because the virtual keys for left, up, right and down are consecutive,
    // 0x25 to 0x28.
    return (vk >= '0' && vk <= '9') || vk == platform::VK_F9 || vk == platform::VK_F10 ||
           vk == platform::VK_PRIOR || vk == platform::VK_NEXT || (vk >= platform::VK_LEFT && vk <= platform::VK_DOWN);
}

constexpr std::uint8_t kScanF11 = 0x57, kScanF12 = 0x58;
constexpr std::uint8_t kLivePanelScanCode = 0x23;
// The chat line that names a written screenshot, and the one that tells every folder failed.
constexpr std::uint32_t kScreenshotSavedMessage = 359;
constexpr std::uint32_t kScreenshotFailedMessage = 360;
// A key is being bound in the options: the state item waits.
constexpr std::uint32_t kKeyCaptureBusyMessage = 487;

} // namespace

// Members are initialised in the order the class declares them, not in the order of this list.
// links_ takes the links by move, so it has to be declared after the members that read from them.
WorldInputParts::WorldInputParts(WorldInputLinks links)
    : world_(links.world), audio_(links.audio), windows_(links.windows), window_(links.window),
      frontEnd_(links.frontEnd), scenes_(links.scenes), features_(&links.features),
      skillBars_(&links.skillBars), characterWindows_(&links.characterWindows),
      optionsWiring_(&links.options), windowManager_(links.windowManager), inputOptions_(links.inputOptions),
      hudPositions_(links.hudPositions), report_(links.report), configPath_(links.configPath),
      livePanelOn_(links.livePanelOn), links_(std::move(links))
{
}

OptionsWindow* WorldInputParts::optionsWindow() const
{
    return &optionsWiring_->window();
}

// Until the options are loaded the interface counts as shown, since the flag cannot be read yet.
bool WorldInputParts::interfaceHidden() const
{
    return optionsWindow() && optionsWindow()->loaded() &&
           !optionsWindow()->model()->applied().user.userFlags[kShowInterfaceUserFlag];
}

// A usable key table is in force afterwards either way: a read that throws is caught and logged,
// and the default bindings with an unlocked skill window take its place.
void WorldKeys::loadInputOptions()
{
    try
    {
        inputOptions_ = LoadInputOptions([this](std::u16string_view section, std::u16string_view key)
                                         { return ReadOriginalConfigValue(configPath_, section, key); });
    }
    catch (const std::exception& error)
    {
        InitDefaultKeyBindings(inputOptions_.table);
        inputOptions_.skillWindowLock = false;
        SessionLogPrintf("keys: the key table was not read (%s); the default keys are in force", error.what());
    }
    // Handed over because hotkeyTable prefers the options window's bindings whenever there is such
    // a window; without this step the keys just read would not reach the handlers.
    if (optionsWindow())
        optionsWindow()->setAppliedKeyBindings(inputOptions_.table);
    SessionLogPrintf("keys: input options loaded (walk/run key %u, skill window %s)",
                     static_cast<unsigned>(inputOptions_.table[3]), inputOptions_.skillWindowLock ? "locked" : "free");
}

// The key handlers look bindings up through here and not in inputOptions_, so that they agree on
// one table.
const HotkeyTable& WorldKeys::hotkeyTable() const
{
    return optionsWindow() ? optionsWindow()->keyBindings() : inputOptions_.table;
}

bool WorldKeys::controlLost() const
{
    return world_ && world_->frame().ownSkills.movementLock.held != 0;
}

// Stores a press or release in the frame's key states and tells whether the key is bound to a
// movement row. One key may drive several rows, and each of them is set. The keys of
// KeyStateByVirtualKey are stored too but still answer false, so the caller can go on to treat
// them as hotkeys.
bool WorldKeys::applyMovementKey(const InputArgs& args)
{
    if (!world_ || !world_->inWorld() || !world_->worldState())
        return false;
    WorldFrame& frame = world_->frame();
    const std::uint32_t time = args.message != nullptr ? args.message->time : 0;
    const MovementRows rows = MovementRowsForKey(hotkeyTable(), args.keyCode);
    const bool lost = controlLost();
    for (std::size_t i = 0; i < rows.count; ++i)
    {
        const std::uint8_t index = rows.indices[i];
        // Read before setKey changes the state. A repeated press of a held key finds the state
        // already set and is not fresh, which keeps the reactions below to one for each real
        // press.
        const bool fresh = args.flag && frame.keyStates[index] == 0;
        frame.setKey(index, args.flag, time);
        // The jump press has been recorded by now, so under a movement lock the request it raised
        // is withdrawn again.
        if (fresh && index == kJumpKeyIndex && lost)
            frame.cancelJumpRequest();
        // A new movement press gives up the pending action. Jump and auto-run leave it standing,
        // and so does any press while control is lost.
        if (fresh && index != kJumpKeyIndex && index != kAutoRunKeyIndex && !lost)
            frame.endPendingAction();
    }
    // The order matters: rows.any() must hold before the first index is read. Repeats are left out
    // so that a held key does not fill the log.
    if (args.flag && rows.any() && frame.keyStates[rows.indices[0]] != 0 && !(args.message && platform::KeyIsRepeat(args.message->lParam)))
    {
        std::string states;
        for (std::size_t i = 0; i < rows.count; ++i)
            states += (i ? " " : "") + std::to_string(rows.indices[i]);
        SessionLogPrintf("keys: movement key down (states %s)", states.c_str());
    }
    // A movement binding goes first, so a digit bound to a movement row is stored under that row
    // alone. Otherwise the virtual key itself is the index: the 5 key lands in state 0x35. The
    // highest key in question is F10, 0x79, so the cast to a byte loses nothing.
    if (!rows.any() && KeyStateByVirtualKey(args.virtualKey))
        frame.setKey(static_cast<std::uint8_t>(args.virtualKey), args.flag, time);
    return rows.any();
}

bool WorldKeys::modalLetsMovementThrough() const
{
    if (!world_ || !world_->inWorld() || !world_->worldState())
        return false;
    const std::int32_t kind = state().noticeBoxKind;
    // Kinds 8 to 18 let movement through except 12 and 15: kind 11 does, kinds 7 and 12 do not.
    // Kind 0, no notice box, gives false too, as there is nothing modal to pass.
    return kind >= 8 && kind <= 18 && kind != 12 && kind != 15;
}

// Keeps the character movable while one of the permitted notice boxes is up. Of the hotkeys only
// walk/run, sit/stand and standing up are served here; window toggles and target keys stay shut
// out. The result says only whether the key is a movement key, so a walk/run key without a
// movement row does its work and still returns false.
bool WorldKeys::handleModalMovementKey(const InputArgs& args)
{
    if (args.message == nullptr || !modalLetsMovementThrough())
        return false;
    const std::uint32_t message = args.message->message;
    const bool down = message == platform::WM_KEYDOWN || message == platform::WM_SYSKEYDOWN;
    if (!down && message != platform::WM_KEYUP && message != platform::WM_SYSKEYUP)
        return false;
    // The copy takes its press or release from the window message itself, whatever flag the caller
    // had set.
    InputArgs key = args;
    key.flag = down;
    const bool movement = applyMovementKey(key);
    // Only a first press goes on. Without the repeat test, holding the walk/run key would queue a
    // toggle for each repeat, and key code 0 would match any table entry that is 0.
    if (!down || platform::KeyIsRepeat(args.message->lParam) || controlLost() || args.keyCode == 0)
        return movement;
    const HotkeyTable& table = hotkeyTable();
    WorldState& worldState = *world_->worldState();
    if (table[3] == args.keyCode)
        queueToggleCommand();
    else if (table[4] == args.keyCode)
        world_->frame().ToggleSitStand(worldState);
    else if (movement)
        world_->frame().RequestStandIfSitting(worldState);
    return movement;
}

bool WorldKeys::keyboardBlocked() const
{
    const ScreenState screen = state();
    return screen.chatInputActive || screen.noticeBoxKind != 0;
}

// Catches releases whose message did not arrive, such as a key let go while another window had the
// focus; its state would otherwise stay set and the character would keep moving. The key's live
// state is asked for instead of relying on messages.
void WorldKeys::releaseUnheldMovementKeys()
{
    if (!world_ || !world_->inWorld() || !windows_ || !window_)
        return;
    const bool blocked = keyboardBlocked() || !isForeground();
    // The bindings are scan codes while the system call wants virtual keys, hence the conversion.
    // A negative answer has the high bit set, which means the key is down at this moment.
    const std::vector<std::uint8_t> cleared = ReleaseUnheldMovementKeys(
        hotkeyTable(), world_->frame().keyStates, blocked, [this](std::uint8_t code)
        { return windows_->asyncKeyState(platform::VirtualKeyForScanCode(code)) < 0; });
    if (!cleared.empty())
        SessionLogPrintf("keys: %zu movement key state(s) released (%s)", cleared.size(),
                         blocked ? "keyboard elsewhere" : "no longer held");
}

// Adds one to a count that the worker takes up later; nothing is sent from here. False comes back
// without a world state, for a dead character and when the count is full. The key handlers ignore
// the result, so the press counts as handled even if no toggle was queued.
bool WorldKeys::queueToggleCommand()
{
    WorldState* worldState = world_ ? world_->worldState() : nullptr;
    if (!worldState)
        return false;
    {
        // One lock covers the death check, the bound and the increment, so no other thread holding
        // the mutex can change the count between the test and the addition.
        std::lock_guard lock(worldState->mutex);
        if (worldState->ownStatus.dead)
            return false;
        // The worker sends one toggle per press; a press beyond its bound is dropped here
        // rather than thrown out of the key handler.
        if (worldState->walkRunTogglesPending >= kWalkRunTogglesBound)
        {
            SessionLogPrintf("keys: walk/run toggle dropped, %u already wait for the server",
                             static_cast<unsigned>(kWalkRunTogglesBound));
            return false;
        }
        ++worldState->walkRunTogglesPending;
    }
    SessionLogPrintf("keys: walk/run toggle queued");
    return true;
}

// Each press undoes one thing, and the first candidate that applies ends the search: the market,
// the player card, the relic status window, then whatever EscapeKeyAction picks from the NPC
// dialog, the window order and the target. In the world the result is true even when nothing
// changed, so Escape does not fall through to other keys.
bool WorldKeys::runEscapeAction()
{
    if (!world_ || !world_->inWorld() || !world_->worldState())
        return false;
    // The windows that take Escape themselves.
    if (world_->market().escape())
        return true;
    // The player menu, then a ready player card.
    if (features_->playerCard.escape())
        return true;
    if (features_->maps.closeRelicStatusWindow())
        return true;
    // Some windows open and close without going through the manager, as the options do below, so
    // it is synced before escapeTarget is asked and once more after the action.
    windowManager_.sync();
    const bool targetSelected = world_->frame().selectedTarget().has_value();
    const EscapeDecision decision =
        EscapeKeyAction(false, world_->trade().dialogOpen(), windowManager_.escapeTarget(), targetSelected);
    switch (decision.choice)
    {
    // The player menu was dealt with by playerCard.escape above and is passed to the decision as
    // false, so nothing is left to do here.
    case EscapeChoice::ClosePlayerMenu:
        break;
    case EscapeChoice::CloseNpcDialog:
        world_->trade().closeNpcDialog();
        if (audio_)
            audio_->playUiSound(1, 1.0f);
        SessionLogPrintf("keys: Escape closed the NPC dialog");
        break;
    case EscapeChoice::CloseWindow:
        // The stat window's and the bag's closes by Escape are counted in the run report.
        if (decision.window == Id(WorldWindow::Stat))
            ++report_.player.player_sheet_escape_closes;
        else if (decision.window == Id(WorldWindow::Inventory))
            ++report_.inventory.inventory_escape_closes;
        windowManager_.close(decision.window);
        SessionLogPrintf("keys: Escape closed window %u (the %s)", static_cast<unsigned>(decision.window),
                         windowManager_.find(decision.window)->name.c_str());
        break;
    // The clearing itself is done after the switch, where clearsTarget is asked for every choice.
    case EscapeChoice::ClearTarget:
        break;
    case EscapeChoice::OpenOptions:
        if (world_->optionsShown())
            cancelWorldLeave();
        optionsWiring_->open();
        break;
    }
    // clearTarget runs only if the decision asks for it, and the report counts only the presses
    // for which it says a target was cleared.
    if (decision.clearsTarget() && world_->frame().clearTarget())
    {
        ++report_.world.escape_cleared_targets;
        SessionLogPrintf("keys: Escape cleared the target");
    }
    windowManager_.sync();
    return true;
}

// F11 and F12 are settled before the world is looked at, so they do not depend on one. The member
// keys need both the world and its state; dispatchHotkey has checked both before it calls.
void WorldKeys::handleFunctionKey(std::uint8_t code)
{
    if (code == kScanF12)
    {
        // Only a request is raised; no picture is taken inside the key handler.
        routing().screenshotRequested = true;
        return;
    }
    if (code == kScanF11)
    {
        // The interface on and off (the SHOW_INTERFACE option, in both of the options' copies;
        // not saved): while it is off the world is drawn alone and the windows take no pointer
        // input.
        if (optionsWindow() && optionsWindow()->loaded())
        {
            optionsWindow()->model()->toggleShowInterface();
            SessionLogPrintf("keys: interface %s", interfaceHidden() ? "hidden" : "shown");
        }
        return;
    }
    if (const std::optional<std::uint32_t> member = FunctionKeyIndex(code); member && world_ && world_->inWorld())
        world_->frame().targetFunctionKeyMember(*world_->worldState(), *member,
                                                features_->unionWindows.state().currentGroup);
}

// Offers the key to one group after another: Escape, function keys, window toggles, the
// character's keys, target keys and last the live panel. The first group that takes it ends the
// search, so a key bound to both a window and a target action only works the window. False means
// the key was not used up. Code 0 is refused at once because it would match any table entry that
// is 0.
bool WorldKeys::dispatchHotkey(std::uint8_t code)
{
    if (!world_ || !world_->inWorld() || !world_->worldState() || code == 0)
        return false;
    const HotkeyTable& table = hotkeyTable();
    const auto bound = [&](std::size_t position) { return table[position] == code; };
    WorldFrame& frame = world_->frame();
    WorldState& worldState = *world_->worldState();
    if (bound(kEscapeKeyAction))
        return runEscapeAction();
    // Taken before the point shop is asked, so function keys go on working while it is busy. They
    // also end here, so a window toggle bound to one of them is not reached.
    if (IsFunctionKey(code))
    {
        handleFunctionKey(code);
        return true;
    }
    // While the point shop is busy the hotkeys other than Escape rest.
    if (features_->shop.pointShop().busy())
        return false;
    // The window toggles (the table's own order decides a key bound twice): each opens or closes
    // its window through the window manager, which keeps the order Escape and the pointer follow.
    switch (WindowToggleForKey(table, code))
    {
    case 1:
        ++report_.player.player_sheet_toggles;
        windowManager_.toggle(Id(WorldWindow::Stat));
        return true;
    case 2:
        // Asked before the toggle changes anything, so only presses that find the bag sheet open
        // are counted.
        if (world_->items().sheetOpen())
            world_->items().countToggle();
        windowManager_.toggle(Id(WorldWindow::Inventory));
        return true;
    case 3:
        windowManager_.toggle(Id(WorldWindow::Skill));
        return true;
    case 4:
        windowManager_.toggle(Id(WorldWindow::QuickSlotPages));
        return true;
    case 5:
        windowManager_.toggle(Id(WorldWindow::QuestJournal));
        return true;
    case 6:
        windowManager_.toggle(Id(WorldWindow::Social));
        return true;
    case 7:
        // The minimap shown or hidden (V); a hidden one ends its drag.
        if (audio_)
            audio_->playUiSound(0, 1.0f);
        features_->maps.toggleMinimap();
        return true;
    case 8:
        windowManager_.toggle(Id(WorldWindow::MapBoard));
        return true;
    case 11:
        optionsWiring_->open();
        return true;
    default:
        // Toggles 9 and 10 (P and N) name a display flag and a status-bar action that nothing
        // in this game shows; the keys fall through to the character's own keys.
        break;
    }
    // Lost control skips walk/run, sit/stand and standing up, but the key still goes on to the
    // target keys below.
    if (!controlLost())
    {
        if (bound(3))
        {
            queueToggleCommand();
            return true;
        }
        if (bound(4))
        {
            frame.ToggleSitStand(worldState);
            return true;
        }
        // No return here: standing up is a side effect of the movement key, whose state
        // applyMovementKey sets, and the same key may still serve a target action.
        if (IsMovementKey(table, code))
            frame.RequestStandIfSitting(worldState);
    }
    // Actions below 6 go to the frame, whose own answer is returned, so a target key that achieves
    // nothing can report false. Action 6 uses the state item, and 7 upwards place a map marker
    // under the unchanged number: action 8 calls place(8).
    if (const std::optional<std::uint32_t> target = TargetKeyIndex(table, code))
    {
        const std::uint32_t action = *target;
        if (action == 6)
        {
            // The worn charm; a key being bound in the options takes none.
            if (optionsWindow() && optionsWindow()->waitsForHotkey())
                world_->addChatLine(31, kKeyCaptureBusyMessage);
            else
                world_->items().useCharacterStateItem(false);
            return true;
        }
        if (action >= 7)
        {
            features_->mapMarkers.place(action);
            return true;
        }
        return frame.runTargetAction(worldState, action);
    }
    // H (by its scan code, whatever the layout): the live panel on and off; it shows for a GM.
    if (code == kLivePanelScanCode)
    {
        // Reached only if no binding above took the key; a player who binds H to a window gives up
        // this toggle.
        livePanelOn_ = !livePanelOn_;
        SessionLogPrintf("gm: live panel %s", livePanelOn_ ? "on" : "off");
        return true;
    }
    return false;
}

// Collects the candidate folders, leaves the choice and the numbering to SaveNumberedScreenshot
// and reports the outcome in the log and, when there is a world, in the chat. A folder that cannot
// be found stays an empty path and does not stop the saving.
void WorldKeys::saveScreenshot(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& bgr)
{
    const bool managed = IsLauncherManagedInstall();
    std::filesystem::path exeFolder;
    if (const std::optional<std::filesystem::path> exe = platform::ExecutablePath())
        exeFolder = exe->parent_path();
    const std::filesystem::path pictures = managed ? ManagedScreenshotFolder() : std::filesystem::path();
    std::filesystem::path service = LocalServiceFolderPath();
    // Only an install without the launcher falls back on the working folder; a managed one keeps
    // the empty path.
    if (service.empty() && !managed)
    {
        // With an error code passed in, current_path returns an empty path on failure instead of
        // throwing.
        std::error_code ignored;
        service = std::filesystem::current_path(ignored);
    }
    std::filesystem::path written;
    // Two results come back: the bare file name for the chat line and, through written, the path
    // for the log. An empty name means that no folder took the picture.
    const std::u16string name = SaveNumberedScreenshot(managed, exeFolder, pictures, service, width, height, bgr, &written);
    if (name.empty())
    {
        SessionLogPrintf("screenshot: no folder took the %ux%u picture", width, height);
        if (world_)
            world_->reportChat(31, kScreenshotFailedMessage, {});
        return;
    }
    ++report_.world.screenshots_saved;
    SessionLogPrintf("screenshot: %ux%u written to %s", width, height, written.string().c_str());
    if (world_)
        world_->reportChat(22, kScreenshotSavedMessage, {{"<b>", platform::Utf16ToUtf8(name)}});
}

} // namespace native
