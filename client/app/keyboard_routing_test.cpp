#include "client/app/keyboard_routing.h"

#include "client/app/display_modes.h"
#include "client/app/window_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

using namespace platform;
using testing::HeadlessMainWindow;

// Keys reach the pump through the headless backend, as typed.
class KeyboardRoutingTest : public ::testing::Test, public HeadlessMainWindow
{
  protected:
    void SetUp() override
    {
        host.quiet.insert(InputCall::ResetInventoryModalFlag);
        host.quiet.insert(InputCall::ReleaseMouseCapture);
        host.quiet.insert(InputCall::ResetWorldInput);
    }
    // The window procedure's view: which key messages were dispatched to it.
    std::vector<std::uint32_t> dispatched;
};

TEST_F(KeyboardRoutingTest, AltEnterTogglesOnceAndIsNeverDispatched)
{
    key(VK_MENU, 0x38, true);
    key(VK_RETURN, 0x1C, true);
    key(VK_RETURN, 0x1C, true); // auto-repeat
    key(VK_RETURN, 0x1C, false);
    key(VK_MENU, 0x38, false);
    main->pumpMessages();
    EXPECT_EQ(host.order(), std::vector<InputCall>{InputCall::toggleFullscreenMode});
}

TEST_F(KeyboardRoutingTest, AltEnterSwitchesBetweenWindowedAndTheChosenFullScreenMode)
{
    bool choiceFullscreen = false;
    std::string error;
    host.hook = [&](InputCall which, const InputArgs&)
    {
        if (which == InputCall::toggleFullscreenMode)
        {
            main->toggleFullscreenMode(choiceFullscreen, error);
        }
    };
    auto altEnter = [this]
    {
        key(VK_MENU, 0x38, true);
        press(VK_RETURN, 0x1C);
        key(VK_MENU, 0x38, false);
        main->pumpMessages();
    };
    const WindowRect windowed = *windows.system->windowRect(window);
    altEnter();
    EXPECT_EQ(main->currentDisplay.mode, WindowMode::BorderlessFullscreen);
    EXPECT_EQ(main->currentDisplay.monitor, u"\\\\.\\DISPLAY1");
    EXPECT_EQ(*windows.system->windowRect(window), (WindowRect{0, 0, 1920, 1080}));
    EXPECT_FALSE(windows.system->isExclusiveFullscreen(window));
    altEnter();
    EXPECT_EQ(main->currentDisplay.mode, WindowMode::Windowed);
    EXPECT_EQ(*windows.system->windowRect(window), windowed);

    choiceFullscreen = true;
    windows.backend->modeLists = {{u"\\\\.\\DISPLAY1", {{1280, 720, 60, 1}, {1920, 1080, 60, 1}}}};
    altEnter();
    EXPECT_EQ(main->currentDisplay.mode, WindowMode::Fullscreen);
    EXPECT_TRUE(windows.system->isExclusiveFullscreen(window));
    EXPECT_EQ(main->currentDisplay.fullscreenWidth, 1920u);
    altEnter();
    EXPECT_FALSE(windows.system->isExclusiveFullscreen(window));
    EXPECT_EQ(main->currentDisplay.mode, WindowMode::Windowed);

    // An output without modes: the switch fails and the window stays windowed.
    windows.backend->modeLists.clear();
    altEnter();
    EXPECT_EQ(error, "Fullscreen failed at find the monitor's DXGI output; HRESULT=0x887A0002");
    EXPECT_EQ(main->currentDisplay.mode, WindowMode::Windowed);
    EXPECT_FALSE(main->display.fitted);
    EXPECT_EQ(*windows.system->windowRect(window), windowed);

    // A monitor too small for the window: the fit fails with its step.
    windows.backend->minimumClientWidth = 4000;
    choiceFullscreen = false;
    altEnter();
    EXPECT_EQ(error, "Display mode change failed at cover monitor; Win32=0");
    EXPECT_EQ(main->currentDisplay.mode, WindowMode::Windowed);
}

TEST(ToggleFullscreenTarget, FollowsTheOptionsChoiceOnlyFromWindowed)
{
    EXPECT_EQ(ToggleFullscreenTarget(WindowMode::Windowed, false), WindowMode::BorderlessFullscreen);
    EXPECT_EQ(ToggleFullscreenTarget(WindowMode::Windowed, true), WindowMode::Fullscreen);
    EXPECT_EQ(ToggleFullscreenTarget(WindowMode::Fullscreen, true), WindowMode::Windowed);
    EXPECT_EQ(ToggleFullscreenTarget(WindowMode::BorderlessFullscreen, true), WindowMode::Windowed);
}

TEST_F(KeyboardRoutingTest, WorldKeysDriveMovementHotkeysAndCameraAndAreNeverDispatched)
{
    host.screen.worldActive = true;
    host.screen.worldStateExists = true;
    key(VK_LEFT, 0x4B, true, true);
    key(VK_HOME, 0x47, true, true);
    key(VK_SNAPSHOT, 0x37, true, true);
    key(VK_SNAPSHOT, 0x37, false, true);
    key(VK_F10, 0x44, true); // a system key that counts as a plain key here
    main->pumpMessages();
    EXPECT_TRUE(main->routing.keyDown[VK_LEFT]);
    EXPECT_TRUE(main->routing.keyDown[VK_F10]);
    EXPECT_TRUE(main->routing.cameraResetRequested);
    EXPECT_TRUE(main->routing.screenshotRequested);
    // The hotkeys see the packed key code: scan code plus 0x80 for an extended key.
    const auto hotkeys = [this]
    {
        std::vector<int> codes;
        for (const auto& call : host.calls)
        {
            if (call.call == InputCall::runHotkey)
            {
                codes.push_back(call.args.keyCode);
            }
        }
        return codes;
    }();
    EXPECT_EQ(hotkeys, (std::vector<int>{0xCB, 0xC7, 0xB7, 0x44}));
    EXPECT_FALSE(host.called(InputCall::handleKeyMessage));

    host.calls.clear();
    key(VK_LEFT, 0x4B, false, true);
    key(VK_CONTROL, 0x1D, true);
    key('T', 0x14, true);
    main->pumpMessages();
    EXPECT_FALSE(main->routing.keyDown[VK_LEFT]);
    EXPECT_TRUE(host.called(InputCall::ToggleTravelWindow));
}

TEST_F(KeyboardRoutingTest, WorldCharactersGoToTheFirstTextFieldThatTakesThem)
{
    host.screen.worldActive = true;
    host.screen.worldStateExists = true;
    host.screen.chatInputActive = true;
    host.answerTrue = {InputCall::chatKeyMessage};
    InputEvent a;
    a.kind = InputEvent::Kind::Key;
    a.virtualKey = 'A';
    a.scanCode = 0x1E;
    a.down = true;
    a.text = u"a";
    inject(a);
    main->pumpMessages();
    // The chat took the key, so it was translated: its character follows through the fields.
    EXPECT_THAT(host.order(),
                ::testing::ElementsAre(
                    InputCall::universalSearchKey, InputCall::travelKeyDown, InputCall::runeRollKeyMessage,
                    InputCall::bagKeyMessage, InputCall::socialKeyMessage, InputCall::quantityPopupKeyMessage,
                    InputCall::npcTextFieldKeyMessage, InputCall::playerMarketKeyMessage,
                    InputCall::marketBoardKeyMessage, InputCall::chaoticSquareKeyMessage,
                    InputCall::chatKeyMessage, InputCall::handleKeyMessage, InputCall::universalSearchKey,
                    InputCall::runeRollKeyMessage,
                    InputCall::socialCharInput, InputCall::bagCharInput, InputCall::quantityPopupCharInput,
                    InputCall::personalMarketCharInput, InputCall::playerMarketCharInput,
                    InputCall::marketBoardCharInput, InputCall::chaoticSquareCharInput,
                    InputCall::npcTextFieldCharInput, InputCall::chatCharInput));
    EXPECT_EQ(host.calls.back().args.character, u'a');

    // Under the UTF-8 code page a lone surrogate never reaches a field.
    host.calls.clear();
    host.screen.gameCodePageIsUtf8 = true;
    windows.system->postMessage(window, WM_CHAR, 0xD83D, 1);
    main->pumpMessages();
    EXPECT_EQ(host.order(), (std::vector<InputCall>{InputCall::universalSearchKey, InputCall::runeRollKeyMessage}));
}

TEST_F(KeyboardRoutingTest, SplashAndLoadingDropKeys)
{
    host.screen.splashOrLoading = true;
    host.screen.showsLoginScene = true;
    press(VK_RETURN, 0x1C);
    main->pumpMessages();
    EXPECT_TRUE(host.calls.empty());
    WindowMessage left;
    EXPECT_FALSE(windows.system->peekMessage(left, 0, 0, false)); // dropped, not queued
}

TEST_F(KeyboardRoutingTest, NoticeBoxConfirmsWithEnterAndCancelsTheLeaveCountdown)
{
    host.screen.noticeBoxKind = 2;
    press(VK_RETURN, 0x1C);
    main->pumpMessages();
    EXPECT_EQ(host.values(InputCall::ApplyDialogResult), std::vector<int>{17});

    host.calls.clear();
    host.screen.noticeBoxKind = 12;
    press(VK_RETURN, 0x1C);
    press(VK_ESCAPE, 0x01);
    main->pumpMessages();
    EXPECT_TRUE(host.values(InputCall::ApplyDialogResult).empty());
    EXPECT_TRUE(host.called(InputCall::cancelLeaveGame));
    EXPECT_FALSE(host.called(InputCall::escapeModalBox));

    // Another box: Escape goes to the window manager, which closes the box before any window;
    // the hotkeys behind the box hear nothing of it.
    host.calls.clear();
    host.screen.noticeBoxKind = 2;
    press(VK_ESCAPE, 0x01);
    main->pumpMessages();
    EXPECT_TRUE(host.called(InputCall::escapeModalBox));
    EXPECT_FALSE(host.called(InputCall::cancelLeaveGame));
    EXPECT_FALSE(host.called(InputCall::runHotkey));
}

// A key held as a box opens and let go under it: the box keeps the presses, the key-up goes on
// to the world's key states, so nothing stays held once the box is gone.
TEST_F(KeyboardRoutingTest, BoxTakesPressesAndGivesKeyUpsBack)
{
    host.screen.worldActive = true;
    host.screen.worldStateExists = true;
    key(VK_LEFT, 0x4B, true, true);
    main->pumpMessages();
    ASSERT_TRUE(main->routing.keyDown[VK_LEFT]);

    host.calls.clear();
    host.screen.noticeBoxKind = 2;
    key(VK_UP, 0x48, true, true); // a press under the box reaches nothing behind it
    key(VK_LEFT, 0x4B, false, true);
    main->pumpMessages();
    EXPECT_FALSE(main->routing.keyDown[VK_LEFT]);
    EXPECT_FALSE(main->routing.keyDown[VK_UP]);
    EXPECT_FALSE(host.called(InputCall::runHotkey));
    std::vector<bool> movement;
    for (const auto& call : host.calls)
    {
        if (call.call == InputCall::applyMovementKey)
        {
            movement.push_back(call.args.flag);
        }
    }
    EXPECT_EQ(movement, std::vector<bool>{false});

    // On the front end the key-up goes on to the window procedure rather than being dropped.
    host.screen = {};
    host.screen.showsLoginScene = true;
    host.screen.characterStage = true;
    host.screen.noticeBoxKind = 1;
    KeyRouteContext context{main->routing, host, *windows.system};
    WindowMessage up{window, WM_KEYUP, VK_RETURN, 0xC01C0001, {}, 0};
    WindowMessage down{window, WM_KEYDOWN, VK_RETURN, 0x001C0001, {}, 0};
    EXPECT_TRUE(RouteKeyboardMessage(context, down));
    EXPECT_FALSE(RouteKeyboardMessage(context, up));
}

// The options window on the character screen is its top window: Escape and Enter are its own,
// and nothing reaches the roster under it.
TEST_F(KeyboardRoutingTest, CharacterScreenOptionsWindowTakesTheKeys)
{
    host.screen.showsLoginScene = true;
    host.screen.characterStage = true;
    host.screen.rosterArrived = true;
    host.screen.selectedSlot = 0;
    host.screen.occupiedSlots = {true, true, false, false, false};
    host.screen.optionsWindowOpen = true;
    press(VK_ESCAPE, 0x01);
    press(VK_RETURN, 0x1C);
    press('2', 0x03);
    key(VK_RETURN, 0x1C, true);
    key(VK_RETURN, 0x1C, true); // auto-repeat
    key(VK_RETURN, 0x1C, false);
    main->pumpMessages();
    std::vector<std::uint32_t> keys;
    for (const auto& call : host.calls)
    {
        if (call.call == InputCall::characterOptionsKey)
        {
            keys.push_back(call.args.virtualKey);
        }
    }
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{VK_ESCAPE, VK_RETURN, '2', VK_RETURN}));
    EXPECT_FALSE(host.called(InputCall::ReturnToLoginScreen));
    EXPECT_FALSE(host.called(InputCall::ApplyDialogResult));
    EXPECT_FALSE(host.called(InputCall::selectCharacterSlot));

    // A binding row waiting for its key takes the key first.
    host.calls.clear();
    host.answerTrue = {InputCall::captureOptionsHotkey};
    press(VK_ESCAPE, 0x01);
    main->pumpMessages();
    EXPECT_TRUE(host.called(InputCall::captureOptionsHotkey));
    EXPECT_FALSE(host.called(InputCall::characterOptionsKey));

    // Closed, the roster has its keys again.
    host.calls.clear();
    host.answerTrue.clear();
    host.screen.optionsWindowOpen = false;
    press(VK_RETURN, 0x1C);
    main->pumpMessages();
    EXPECT_EQ(host.values(InputCall::ApplyDialogResult), std::vector<int>{6});
}

TEST_F(KeyboardRoutingTest, CharacterScreenSelectsOccupiedSlotsOnly)
{
    host.screen.showsLoginScene = true;
    host.screen.characterStage = true;
    host.screen.rosterArrived = true;
    host.screen.selectedSlot = 1;
    host.screen.occupiedSlots = {false, true, false, true, false};
    press('4', 0x05);
    press(VK_RIGHT, 0x4D, true);
    press('3', 0x04); // empty slot
    main->pumpMessages();
    EXPECT_EQ(host.values(InputCall::selectCharacterSlot), (std::vector<int>{3, 3}));

    // Nothing else occupied: Home and the arrows change nothing.
    host.calls.clear();
    host.screen.occupiedSlots = {false, true, false, false, false};
    press(VK_HOME, 0x47, true);
    press(VK_LEFT, 0x4B, true);
    press(VK_RIGHT, 0x4D, true);
    main->pumpMessages();
    EXPECT_FALSE(host.called(InputCall::selectCharacterSlot));

    host.calls.clear();
    press(VK_RETURN, 0x1C);
    press(VK_ESCAPE, 0x01);
    main->pumpMessages();
    EXPECT_EQ(host.values(InputCall::ApplyDialogResult), std::vector<int>{6});
    EXPECT_TRUE(host.called(InputCall::ReturnToLoginScreen));
}

TEST(NextOccupiedSlot, StepsAroundTheFiveSlots)
{
    const std::array<bool, 5> some = {true, false, false, true, false};
    EXPECT_EQ(NextOccupiedSlot(0, 1, some), 3);
    EXPECT_EQ(NextOccupiedSlot(3, 1, some), 0);
    EXPECT_EQ(NextOccupiedSlot(0, -1, some), 3);
    EXPECT_EQ(NextOccupiedSlot(9, 1, some), 0); // clamped to 4 first
    EXPECT_EQ(NextOccupiedSlot(9, 1, {}), 9);   // none: unchanged, not clamped
}

TEST_F(KeyboardRoutingTest, ServerListAndLoginFormKeys)
{
    host.screen.showsLoginScene = true;
    host.screen.serverListShown = true;
    host.screen.serverRowCount = 30;
    press(VK_NEXT, 0x51, true);
    press(VK_END, 0x4F, true);
    press(VK_RETURN, 0x1C);
    main->pumpMessages();
    EXPECT_EQ(host.values(InputCall::ScrollLoginList), (std::vector<int>{13, 30}));
    EXPECT_EQ(host.screen.highlightedServerRow, 0);
    EXPECT_EQ(host.values(InputCall::ApplyDialogResult), std::vector<int>{4});

    host.calls.clear();
    host.screen.serverListShown = false;
    press(VK_TAB, 0x0F);
    press(VK_ESCAPE, 0x01);
    main->pumpMessages();
    EXPECT_TRUE(host.called(InputCall::moveLoginFocus));
    EXPECT_TRUE(host.called(InputCall::rewindSplashStart));
}

TEST_F(KeyboardRoutingTest, LoginPanelTypingReachesTheFocusedEntry)
{
    host.screen.showsLoginScene = true;
    platform::InputEvent typed;
    typed.kind = platform::InputEvent::Kind::Key;
    typed.virtualKey = 'A';
    typed.scanCode = 0x1E;
    typed.down = true;
    typed.text = u"a";
    inject(typed);
    press(VK_BACK, 0x0E);
    main->pumpMessages();
    std::vector<std::pair<InputCall, char16_t>> entries;
    for (const auto& c : host.calls)
    {
        if (c.call == InputCall::loginKeyInput || c.call == InputCall::loginCharInput)
        {
            entries.emplace_back(c.call, c.call == InputCall::loginCharInput ? c.args.character : u'\0');
        }
    }
    const std::vector<std::pair<InputCall, char16_t>> expected{{InputCall::loginKeyInput, u'\0'},
                                                               {InputCall::loginCharInput, u'a'},
                                                               {InputCall::loginKeyInput, u'\0'},
                                                               {InputCall::loginCharInput, u'\b'}};
    EXPECT_EQ(entries, expected);

    // The server list takes no typing.
    host.calls.clear();
    host.screen.serverListShown = true;
    inject(typed);
    main->pumpMessages();
    EXPECT_FALSE(host.called(InputCall::loginCharInput));
    EXPECT_FALSE(host.called(InputCall::loginKeyInput));
}

// The rename box and the creation hall's focused name take typed keys: an editing key and the
// characters a key types go to the front end's name entry (they used to be dispatched to a
// native edit control this program does not have, and nothing arrived).
TEST_F(KeyboardRoutingTest, NameEntriesTakeTypedKeys)
{
    platform::InputEvent typed;
    typed.kind = platform::InputEvent::Kind::Key;
    typed.virtualKey = 'B';
    typed.scanCode = 0x30;
    typed.down = true;
    typed.text = u"b";
    const auto entries = [this]
    {
        std::vector<std::pair<InputCall, char16_t>> seen;
        for (const auto& c : host.calls)
        {
            if (c.call == InputCall::loginKeyInput || c.call == InputCall::loginCharInput)
            {
                seen.emplace_back(c.call, c.call == InputCall::loginCharInput ? c.args.character : u'\0');
            }
        }
        return seen;
    };
    const std::vector<std::pair<InputCall, char16_t>> typedB{{InputCall::loginKeyInput, u'\0'},
                                                             {InputCall::loginCharInput, u'b'}};
    for (const bool renameBox : {true, false})
    {
        SCOPED_TRACE(renameBox ? "rename box" : "creation hall");
        host.calls.clear();
        host.screen = {};
        host.screen.showsLoginScene = true;
        host.screen.characterStage = true;
        host.screen.keyForNameEdit = true;
        if (renameBox)
        {
            host.screen.noticeBoxKind = 20;
        }
        else
        {
            host.screen.creationHallActive = true;
        }
        inject(typed);
        main->pumpMessages();
        EXPECT_EQ(entries(), typedB);
    }
    // Without the name entry's focus the creation hall takes no typing.
    host.calls.clear();
    host.screen.keyForNameEdit = false;
    inject(typed);
    main->pumpMessages();
    EXPECT_TRUE(entries().empty());
}

// Escape in the world goes to the hotkeys (the leave countdown); with the countdown's window
// open, Escape closes it.
TEST_F(KeyboardRoutingTest, EscapeInTheWorldOpensAndClosesTheLeaveCountdown)
{
    host.screen.worldActive = true;
    host.screen.worldStateExists = true;
    host.screen.characterStage = true; // the character screen stays set under the world
    host.screen.showsLoginScene = true;
    press(VK_ESCAPE, 0x01);
    main->pumpMessages();
    EXPECT_TRUE(host.called(InputCall::runHotkey));
    EXPECT_FALSE(host.called(InputCall::ReturnToLoginScreen));

    host.calls.clear();
    host.screen.optionsWindowOpen = true;
    press(VK_ESCAPE, 0x01);
    main->pumpMessages();
    EXPECT_TRUE(host.called(InputCall::ToggleOptionsMenu));
    EXPECT_FALSE(host.called(InputCall::runHotkey));
}

} // namespace
} // namespace native
