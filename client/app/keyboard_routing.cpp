/*
 * Decides which part of the client gets a keyboard message and answers whether it was taken. Each
 * message gets its own KeyRoute, whose route() offers it in a fixed order: the fullscreen toggle,
 * the notice box, the gambling house, the options windows, the loading screens, then the world's
 * keys or the front end's. The first taker usually ends the trip, so the order of the checks is
 * the priority. The screen state is a copy and is read again after calls that may have changed it.
 * Held view keys and the screenshot and camera requests outlive the message in the context's
 * routing.
 */
#include "client/app/keyboard_routing.h"

#include "client/features/key_binding.h"
#include "client/foundation/session_log.h"

#include <algorithm>

namespace native
{
namespace
{

using namespace platform;

// System keys are left out, so Alt combinations pass the checks that hold plain keys back under a
// notice box or a loading screen.
bool IsKeyOrChar(std::uint32_t m)
{
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR;
}
// WM_CHAR is not included; callers that also want characters test for it themselves.
bool IsAnyKey(std::uint32_t m)
{
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}
// A character beyond 0xFFFF arrives as two WM_CHAR messages, such as 0xD83D then 0xDE00, and
// neither half can be converted to UTF-8 alone. The callers drop both halves when the game's code
// page is UTF-8.
bool IsSurrogate(WParam w)
{
    return w >= 0xD800 && w <= 0xDFFF;
}

// The trip of a single message. The binding code and the repeat flag are taken from lParam once,
// so they stay the same when worldKeys rewrites the message's kind.
class KeyRoute
{
  public:
    KeyRoute(KeyRouteContext& context, const WindowMessage& message)
        : c_(context), msg_(message), code_(PackKeyBinding(message.lParam)),
          repeat_(KeyIsRepeat(message.lParam))
    {
    }

    // wParam goes out both as a virtual key and as a character, because it holds the first in key
    // messages and the second in WM_CHAR; the receiver must read the one that fits. The message
    // pointer refers to this object's copy and lasts no longer than the route.
    bool call(InputCall which, bool flag = false, int value = 0)
    {
        InputArgs args;
        args.flag = flag;
        args.value = value;
        args.keyCode = code_;
        args.virtualKey = static_cast<std::uint32_t>(msg_.wParam);
        args.character = static_cast<char16_t>(msg_.wParam);
        args.message = &msg_;
        return c_.host.call(which, args);
    }

    bool matches(std::size_t action) const { return c_.host.matchesKeyAction(action, code_); }
    // A negative key state has its high bit set, which means the key is down.
    bool ctrlHeld() const { return c_.windows.keyState(VK_CONTROL) < 0; }
    void translate() { c_.windows.translateMessage(msg_); }
    // The name entries are the front end's own text entries: an editing key goes to the
    // entry, any other key is translated, and its characters reach the entry as WM_CHAR.
    void nameEdit()
    {
        if (msg_.message == WM_CHAR)
        {
            call(InputCall::loginCharInput);
        }
        else if (msg_.message == WM_KEYDOWN && !call(InputCall::loginKeyInput))
        {
            translate();
        }
    }

    bool route();

  private:
    bool noticeBox(const ScreenState& state);
    bool characterOptions();
    bool worldKeys(const ScreenState& state);
    bool frontEnd(const ScreenState& state);
    bool characterScreen(const ScreenState& state);

    KeyRouteContext& c_;
    WindowMessage msg_; // F10 is turned into a plain key message on its way
    std::uint8_t code_;
    bool repeat_;
};

bool KeyRoute::route()
{
    // Alt+Enter comes as a system key with the Alt bit set. Its repeats are taken without
    // toggling, or holding the keys would flip the mode again and again.
    if (msg_.message == WM_SYSKEYDOWN && msg_.wParam == VK_RETURN && KeyAltContext(msg_.lParam))
    {
        if (!repeat_)
        {
            call(InputCall::toggleFullscreenMode);
        }
        return true;
    }
    ScreenState state = c_.host.state();
    if (state.noticeBoxKind != 0 && IsKeyOrChar(msg_.message))
    {
        noticeBox(state);
        // The box takes presses and characters but gives key-ups back: a key held as the box
        // opened and let go under it must not still count as held once the box is gone.
        if (msg_.message != WM_KEYUP)
        {
            return true;
        }
        // Answering the box may have closed it or changed the screen, so the key-up goes on with
        // fresh state.
        state = c_.host.state();
    }
    if (state.gamblingHouseRunning && call(InputCall::gamblingHouseMessage))
    {
        return true;
    }
    state = c_.host.state();
    if (state.worldActive && state.optionsWindowOpen && IsAnyKey(msg_.message))
    {
        const bool down = msg_.message == WM_KEYDOWN || msg_.message == WM_SYSKEYDOWN;
        if (down && !repeat_)
        {
            // The capture is asked before the closing keys, so a row waiting for its key can be
            // given Escape instead of the window closing.
            if (call(InputCall::captureOptionsHotkey))
            {
                return true;
            }
            if (matches(kEscapeKeyAction) || matches(kOptionsKeyAction))
            {
                call(InputCall::ToggleOptionsMenu);
                return true;
            }
        }
        state = c_.host.state();
        // While a row still waits for its key, the message must not also move the character or run
        // a hotkey.
        if (state.optionsWaitsForHotkey || !state.worldStateExists)
        {
            return true;
        }
    }
    if (!state.worldActive && state.characterStage && state.optionsWindowOpen &&
        (msg_.message == WM_KEYDOWN || msg_.message == WM_CHAR))
    {
        return characterOptions();
    }
    if (state.splashOrLoading && IsKeyOrChar(msg_.message))
    {
        return true;
    }
    if (state.worldActive)
    {
        return worldKeys(state);
    }
    // Only key presses go to the front end's handlers, so they need not check the message kind;
    // key-ups end at the false below.
    if (msg_.message == WM_KEYDOWN && state.showsLoginScene)
    {
        return frontEnd(state);
    }
    // The login panel's text entries take the characters a key typed.
    if (msg_.message == WM_CHAR && state.showsLoginScene && !state.characterStage && !state.serverListShown)
    {
        return call(InputCall::loginCharInput);
    }
    // So does the creation hall's name entry.
    if (msg_.message == WM_CHAR && state.characterStage && state.creationHallActive && state.keyForNameEdit &&
        !state.creationHallBusy)
    {
        nameEdit();
        return true;
    }
    return false;
}

// The steps here are not exclusive: one message may feed a text entry and also reach the movement
// tracking at the end.
bool KeyRoute::noticeBox(const ScreenState& state)
{
    const std::int32_t kind = state.noticeBoxKind;
    if (kind == 15)
    {
        if (msg_.message == WM_KEYDOWN)
        {
            translate();
        }
        else if (msg_.message == WM_CHAR && !(IsSurrogate(msg_.wParam) && state.gameCodePageIsUtf8))
        {
            call(InputCall::pointShopCharInput);
        }
    }
    // Tab, Enter and Escape have the same codes as virtual keys and as characters (9, 13 and 27),
    // so this test keeps both their presses and their characters out of the name.
    if (kind == 20 && state.keyForNameEdit && msg_.wParam != VK_TAB && msg_.wParam != VK_RETURN &&
        msg_.wParam != VK_ESCAPE)
    {
        nameEdit();
    }
    // Enter confirms the kinds not listed here: kind 11 gives true, kind 12 false.
    const bool confirmsByEnter = !(kind == 1 || (kind >= 8 && kind <= 10) || (kind >= 12 && kind <= 21));
    // A repeat does not count, so an Enter still held from before the box appeared cannot answer
    // it.
    if (msg_.message == WM_KEYDOWN && msg_.wParam == VK_RETURN && !repeat_ && confirmsByEnter &&
        !state.running(FrontEndRequest::CharacterChange) &&
        !state.running(FrontEndRequest::CharacterCreation))
    {
        call(InputCall::ApplyDialogResult, false, 17);
    }
    // This kind must come before the general Escape branch, since it has its own cancel and also
    // accepts the options key.
    if (kind == 12 && msg_.message == WM_KEYDOWN && !repeat_ &&
        (matches(kEscapeKeyAction) || matches(kOptionsKeyAction)))
    {
        call(InputCall::cancelLeaveGame);
    }
    else if (msg_.message == WM_KEYDOWN && !repeat_ && matches(kEscapeKeyAction))
    {
        // The box is the top window: Escape answers it as its Cancel does, before any window.
        call(InputCall::escapeModalBox);
    }
    call(InputCall::trackMovementKeysUnderPrompt);
    // The state is read anew because the calls above may have closed the box or replaced it.
    if (c_.host.state().promptAllowsMovementKeys)
    {
        call(InputCall::handleKeyMessage);
    }
    return true;
}

// The character screen's options window is the screen's top window while it is up: its keys
// are its own (Escape closes it, Enter is its OK, a binding row waits for its key) and none
// reaches the roster under it. Key-ups and system keys go on as usual.
bool KeyRoute::characterOptions()
{
    // A waiting binding row gets the key first; only a key it refuses acts on the window. Repeats
    // and characters are taken without effect.
    if (msg_.message == WM_KEYDOWN && !repeat_ && !call(InputCall::captureOptionsHotkey))
    {
        call(InputCall::characterOptionsKey);
    }
    return true;
}

bool KeyRoute::worldKeys(const ScreenState& first)
{
    // Windows sends F10 as a system key even without Alt. It is made a plain key here, before the
    // kind is read into m, so that it gets past the later filter and works as a view key.
    if (msg_.wParam == VK_F10 && (msg_.message == WM_SYSKEYDOWN || msg_.message == WM_SYSKEYUP))
    {
        msg_.message = msg_.message == WM_SYSKEYDOWN ? WM_KEYDOWN : WM_KEYUP;
    }
    const std::uint32_t m = msg_.message;
    const auto vk = static_cast<std::uint32_t>(msg_.wParam);
    // The universal search box sees every key and character first while the world has a state.
    if ((IsAnyKey(m) || m == WM_CHAR) && first.worldStateExists && call(InputCall::universalSearchKey))
    {
        return true;
    }
    // Asked before the travel window's own key handling, which could otherwise take the T.
    if (m == WM_KEYDOWN && vk == 'T' && ctrlHeld())
    {
        call(InputCall::ToggleTravelWindow);
        return true;
    }
    if (m == WM_KEYDOWN && call(InputCall::travelKeyDown))
    {
        return true;
    }
    if (m == WM_KEYDOWN && vk == 'U' && ctrlHeld())
    {
        call(InputCall::openAscensionWindow);
        return true;
    }
    if (m == WM_KEYDOWN && vk == 'H' && ctrlHeld())
    {
        call(InputCall::toggleShoulderCompanionWindow);
        return true;
    }
    // The calls above may have opened or closed windows, so the state passed in may be out of
    // date.
    ScreenState state = c_.host.state();
    if (state.worldStateExists && (IsAnyKey(m) || m == WM_CHAR))
    {
        if (call(InputCall::runeRollKeyMessage))
        {
            return true;
        }
        if (m == WM_CHAR)
        {
            if (IsSurrogate(msg_.wParam) && state.gameCodePageIsUtf8)
            {
                return true;
            }
            // The order of the list is the priority: the first field that takes the character ends
            // the search.
            for (const InputCall input :
                 {InputCall::socialCharInput, InputCall::bagCharInput, InputCall::quantityPopupCharInput,
                  InputCall::personalMarketCharInput, InputCall::playerMarketCharInput,
                  InputCall::marketBoardCharInput, InputCall::chaoticSquareCharInput,
                  InputCall::npcTextFieldCharInput})
            {
                if (call(input))
                {
                    return true;
                }
            }
            // The number sign toggles the debug display only when no field took it and the chat is
            // not being typed in.
            if (c_.host.state().chatInputActive)
            {
                call(InputCall::chatCharInput);
            }
            else if (msg_.wParam == '#')
            {
                call(InputCall::toggleDebugDisplay);
            }
            // Characters end here even when unused; nothing further down handles them.
            return true;
        }
        if (call(InputCall::bagKeyMessage))
        {
            // The press is taken, so it is translated here to let its character come back as
            // WM_CHAR for the search text. Unlike the fields below, the bag does not pass the key
            // to handleKeyMessage.
            if (m == WM_KEYDOWN)
            {
                translate();
            }
            return true;
        }
        for (const InputCall input : {InputCall::socialKeyMessage, InputCall::quantityPopupKeyMessage,
                                      InputCall::npcTextFieldKeyMessage, InputCall::playerMarketKeyMessage,
                                      InputCall::marketBoardKeyMessage, InputCall::chaoticSquareKeyMessage})
        {
            if (call(input))
            {
                if (m == WM_KEYDOWN)
                {
                    translate();
                }
                call(InputCall::handleKeyMessage);
                return true;
            }
        }
        // A movement key let go while Alt is down arrives as a system key-up, which the filter
        // below turns away before the usual movement call. Without this step the key would still
        // count as held.
        if (m == WM_SYSKEYUP)
        {
            call(InputCall::applyMovementKey, false);
        }
        if (call(InputCall::chatKeyMessage, repeat_))
        {
            // Checked after the call, since this very key may have opened or closed the chat
            // input.
            if (m == WM_KEYDOWN && c_.host.state().chatInputActive)
            {
                translate();
            }
            call(InputCall::handleKeyMessage);
            return true;
        }
        if (m == WM_SYSKEYDOWN && !repeat_ && call(InputCall::quickSlotAltKey))
        {
            return true;
        }
    }
    // Remaining system keys, such as Alt+F4, are left to the caller as not taken.
    if (m != WM_KEYDOWN && m != WM_KEYUP)
    {
        return false;
    }
    const bool down = m == WM_KEYDOWN;
    const bool fresh = down && !repeat_;
    if (fresh && call(InputCall::npcNoticeKeyDown))
    {
        return true;
    }
    // Windows reports Print Screen only by its key-up, so the request is made on release.
    if (m == WM_KEYUP && vk == VK_SNAPSHOT)
    {
        c_.routing.screenshotRequested = true;
    }
    call(InputCall::applyMovementKey, down);
    call(InputCall::trackQuickSlotKeys, down);
    if (fresh)
    {
        // A key that changes the quick slot page does nothing else. A key that runs a hotkey still
        // goes on to the view keys below.
        if (!call(InputCall::quickSlotPageKey))
        {
            call(InputCall::runHotkey);
        }
        else
        {
            return true;
        }
    }
    switch (vk)
    {
    case VK_F9:
    case VK_F10:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        // Said when it changes: a key that stays held past its release turns the view on.
        if (c_.routing.keyDown[vk] != down)
        {
            SessionLogPrintf("keys: view key 0x%02X %s", vk, down ? "held" : "let go");
        }
        c_.routing.keyDown[vk] = down;
        break;
    case VK_HOME:
        if (fresh)
        {
            c_.routing.cameraResetRequested = true;
        }
        break;
    default:
        break;
    }
    return true;
}

bool KeyRoute::frontEnd(const ScreenState& state)
{
    const auto vk = static_cast<std::uint32_t>(msg_.wParam);
    if (state.characterStage)
    {
        return characterScreen(state);
    }
    if (state.serverListShown)
    {
        switch (vk)
        {
        case VK_ESCAPE:
            call(InputCall::cancelServerSelection);
            return true;
        case VK_UP:
        case VK_DOWN:
            call(InputCall::ScrollLoginList, false, vk == VK_UP ? -1 : 1);
            return true;
        case VK_PRIOR:
        case VK_NEXT:
            // A page is 13 rows, negative for up.
            call(InputCall::ScrollLoginList, false, vk == VK_PRIOR ? -13 : 13);
            return true;
        case VK_HOME:
        case VK_END:
        {
            // Home and End move by the whole row count, so 20 rows give -20 or 20. With no row
            // highlighted, the first one is set as the starting point. The cap keeps the count and
            // its negative within an int.
            if (state.highlightedServerRow < 0)
            {
                c_.host.setHighlightedServerRow(0);
            }
            const int rows = static_cast<int>(std::min<std::uint64_t>(state.serverRowCount, 0x7FFFFFFF));
            call(InputCall::ScrollLoginList, false, vk == VK_HOME ? -rows : rows);
            return true;
        }
        case VK_RETURN:
            call(InputCall::ApplyDialogResult, false, 4);
            return true;
        case VK_TAB:
            return true;
        default:
            return false;
        }
    }
    switch (vk)
    {
    case VK_TAB:
        call(InputCall::moveLoginFocus);
        return true;
    case VK_RETURN:
        call(InputCall::ApplyDialogResult, false, 1);
        return true;
    case VK_ESCAPE:
        call(InputCall::rewindSplashStart);
        return true;
    default:
        // Editing keys go to the focused entry; the others are translated into characters.
        return call(InputCall::loginKeyInput);
    }
}

// Takes every key press it gets, used or not. The checks run from the most pressing state down to
// the plain roster.
bool KeyRoute::characterScreen(const ScreenState& state)
{
    const auto vk = static_cast<std::uint32_t>(msg_.wParam);
    // While one of these requests runs, even Escape is dropped, so the screen cannot be left in
    // the middle of it.
    if (state.running(FrontEndRequest::CharacterChange) ||
        state.running(FrontEndRequest::CharacterCreation) || state.running(FrontEndRequest::FactionChoice))
    {
        return true;
    }
    if (state.factionChoiceShown)
    {
        if (vk == VK_ESCAPE)
        {
            call(InputCall::closeFactionChoice);
            call(InputCall::ReturnToLoginScreen);
        }
        else if (vk == VK_RETURN)
        {
            call(InputCall::confirmFactionChoice);
        }
        return true;
    }
    if (state.creationHallActive)
    {
        // Only the presses come this way; the typed characters reach the name entry from the end
        // of route().
        if (state.keyForNameEdit && !state.creationHallBusy && vk != VK_TAB && vk != VK_RETURN &&
            vk != VK_ESCAPE)
        {
            nameEdit();
        }
        return true;
    }
    // Placed before the world entry check, so Escape still leads back to the login screen while
    // that request runs.
    if (vk == VK_ESCAPE)
    {
        call(InputCall::ReturnToLoginScreen);
        return true;
    }
    if (state.characterPreviewBeforeRoster || state.running(FrontEndRequest::WorldEntry))
    {
        return true;
    }
    // A repeated Enter falls through with the selected slot unchanged and so does nothing.
    if (vk == VK_RETURN && !repeat_)
    {
        call(InputCall::ApplyDialogResult, false, 6);
        return true;
    }
    std::int32_t candidate = state.selectedSlot;
    if (vk >= '1' && vk <= '5')
    {
        candidate = static_cast<std::int32_t>(vk - '1');
    }
    else if (vk == VK_UP || vk == VK_DOWN)
    {
        // Up and Down move one place, stop at the ends and do not skip empty slots: from slot 1
        // with slot 2 empty, Down aims at 2 and the check below keeps the selection at 1.
        candidate = std::clamp(candidate + (vk == VK_UP ? -1 : 1), 0, 4);
    }
    else if ((vk == VK_LEFT || vk == VK_RIGHT) && state.rosterArrived)
    {
        candidate = NextOccupiedSlot(candidate, vk == VK_LEFT ? -1 : 1, state.occupiedSlots);
    }
    else if (vk == VK_HOME)
    {
        const auto first = std::find(state.occupiedSlots.begin(), state.occupiedSlots.end(), true);
        // With no slot occupied, 0 is chosen and then refused below as empty.
        candidate = first == state.occupiedSlots.end()
                        ? 0
                        : static_cast<std::int32_t>(first - state.occupiedSlots.begin());
    }
    // The range is tested first because it guards the array index.
    if (candidate >= 0 && candidate <= 4 && state.occupiedSlots[static_cast<std::size_t>(candidate)] &&
        candidate != state.selectedSlot)
    {
        call(InputCall::ReleaseMouseCapture);
        call(InputCall::selectCharacterSlot, false, candidate);
        call(InputCall::reportCharacterKeyboardSelection);
    }
    return true;
}

} // namespace

// The route works on its own copy, so the caller's message keeps its kind even when F10 is
// rewritten.
bool RouteKeyboardMessage(KeyRouteContext& context, const platform::WindowMessage& message)
{
    KeyRoute route(context, message);
    return route.route();
}

// Walks the five slots as a ring and returns the next occupied one. With slots 0 and 4 occupied, a
// step of 1 from slot 4 gives 0. When no other slot is occupied, the slot comes back as it was
// given, even if out of range.
std::int32_t NextOccupiedSlot(std::int32_t slot, std::int32_t step, const std::array<bool, 5>& occupied)
{
    std::int32_t index = std::clamp(slot, 0, 4);
    // With a step of 1 or -1, four tries reach every slot but the starting one.
    for (int i = 0; i < 4; ++i)
    {
        // The remainder of a negative number is negative in C++, so 5 is added: from slot 0 a step
        // of -1 gives -1, then 4.
        index = ((index + step) % 5 + 5) % 5;
        if (occupied[static_cast<std::size_t>(index)])
        {
            return index;
        }
    }
    return slot;
}

} // namespace native
