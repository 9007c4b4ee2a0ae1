#pragma once
// What the window procedure and the pump route input to: the input functions of the
// interface's windows, the front-end screens, the options code and the world, reached
// through one call by name, and the screen state that gates the routes. The application
// object implements it by forwarding each name to its own function; tests record the calls.

#include <array>
#include <cstdint>
#include <optional>

namespace platform
{
struct WindowMessage;
}

namespace native
{

// Every neighbour function the routing calls, by its own name.
enum class InputCall : std::uint16_t
{
    // Mouse move.
    pointShopMouseMove,
    npcNoticeMouseMove,
    modernWindowsMouseMove,
    chatMouseMove,
    personalMarketMouseMove,
    playerMarketMouseMove,
    playerCardMouseMove,
    raraVivMouseMove,
    noticePanelMouseMove,
    endNpcDialogScrollDrag,
    ResetInventoryModalFlag,
    npcDialogMouseMove,
    skillWindowMouseMove,
    quickSlotPagesMouseMove,
    mapBoardMouseMove,
    minimapMouseMove,
    itemInfoMouseMove,
    dragMovableWindow,
    dragManagedWindow, // flag: left button held; the window manager's title drag
    quickSlotMouseMove,
    playerMenuMouseMove,
    digitPadMouseMove,
    hudMenuMouseMove,
    dragActionsPanel,
    dragPartyList,
    optionsMouseMove,
    UpdateFactionChoiceHover,
    clickCreationHallChoice,
    // Left button down.
    optionsMouseDown,
    modalBoxMouseDown, // true while the window manager holds a modal box up: the press is the box's
    npcNoticeMouseDown,
    rewardWindowTitleMouseDown, // a press on a reward window's bare part starts the window manager's drag
    rewardCenterMouseDown,
    lootWheelMouseDown,
    rewardsMenuMouseDown,
    loginStreakMouseDown,
    travelMouseDown,
    itemAutomationMouseDown,
    ascensionMouseDown,
    welcomeBackMouseDown,
    battlefieldMouseDown,
    shoulderCompanionNoticeClick,
    centredNoticeMouseDown,
    itemInfoMouseDown,
    noticePanelMouseDown,
    raraVivMouseDown,
    pointShopMouseDown,
    windowTitleMouseDown, // a press on a managed window's title strip starts its drag
    skillWindowMouseDown,
    quickSlotPagesMouseDown,
    mapBoardMouseDown,
    minimapMouseDown,
    rotationGiveMouseDown,
    modernWindowsMouseDown,
    chatMouseDown,
    quantityPopupMouseDown,
    personalMarketMouseDown,
    playerMarketMouseDown,
    playerCardMouseDown,
    npcDialogMouseDown,
    playerMenuMouseDown,
    playerMenuRowMouseDown,
    digitPadMouseDown,
    hudMenuMouseDown,
    bagMouseDown,
    statWindowMouseDown,
    OpenPlayerMenuAtCursor,
    unionPartyBarMouseDown,
    lootModeMenuMouseDown,
    clickUnionPartyWindow,
    worldStatusMouseDown,
    actionsPanelMouseDown,
    quickSlotMouseDown,
    chatTabMouseDown,
    inventorySheetMouseDown,
    questTrackerMouseDown,
    lootModeMouseDown,
    bringWindowToFront, // value: window number, flag: the window's own result
    worldClick,
    // Left button up.
    optionsMouseUp,
    endManagedWindowDrag,
    endMovableWindowDrag,
    centredNoticeMouseUp,
    noticePanelMouseUp,
    raraVivMouseUp,
    pointShopMouseUp,
    skillWindowMouseUp,
    quickSlotPagesMouseUp,
    mapBoardMouseUp,
    minimapMouseUp,
    quickSlotMouseUp,
    npcNoticeMouseUp,
    modernWindowsMouseUp,
    chatMouseUp,
    quantityPopupMouseUp,
    personalMarketMouseUp,
    playerMarketMouseUp,
    playerCardMouseUp,
    npcDialogMouseUp,
    digitPadMouseUp,
    hudMenuMouseUp,
    itemInfoMouseUp,
    bagMouseUp,
    statWindowMouseUp,
    endPartyListDrag,
    unionPartyBarMouseUp,
    unionPartyMouseUp,
    endActionsPanelDrag,
    worldStatusMouseUp,
    // Right button.
    closePlayerMenu,
    closeTravelPanel,
    dyeRightDown,
    closeItemInfoMenus,
    mapBoardRightDown,
    skillWindowRightDown,
    bagRightDown,
    chaoticSquareRightDown,
    quickSlotRightDown,
    unionPartyBarRightDown,
    unionPartyRightDown,
    worldStatusRightDown,
    playerMenuRightDown,
    // Wheel.
    optionsWheel,
    raraVivWheel,
    itemInfoWheel,
    pointShopWheel,
    skillWindowWheel,
    npcNoticeWheel,
    npcDialogWheel,
    modernWindowsWheel,
    chatWheel,
    scrollServerListView, // value: rows
                          // Front-end screens.
    ApplyDialogResult,    // value: action
    selectCharacterSlot,  // value: slot
    ReturnToLoginScreen,
    confirmFactionChoice,
    closeFactionChoice,
    cancelServerSelection,
    ScrollLoginList, // value: rows
    focusLoginField, // value: field (0 ID, 1 password), x: pointer offset in the field
    moveLoginFocus,  // Tab between the two login fields
    loginKeyInput,   // virtualKey: an editing key for the focused login field; true when taken
    loginCharInput,  // character: typed into the focused login field; true when taken
    clearCreationHallNameFocus,
    rewindSplashStart, // at least 4 s of the splash have passed
    cancelLeaveGame,
    // Escape under a message box: the window manager closes the box first.
    escapeModalBox,
    // Keyboard.
    toggleFullscreenMode,
    pointShopCharInput,
    trackMovementKeysUnderPrompt,
    handleKeyMessage,
    gamblingHouseMessage,
    captureOptionsHotkey, // keyCode
    characterOptionsKey,  // virtualKey: a key press for the character screen's options window
    ToggleOptionsMenu,
    ToggleTravelWindow,
    universalSearchKey, // message: any key or character message, first in the world
    travelKeyDown, // virtualKey
    toggleAscensionWindow,
    // Ctrl+U: opens the Ascension window, or asks again while it is open.
    openAscensionWindow,
    toggleShoulderCompanionWindow,
    toggleDebugDisplay, // '#' outside the text fields
    runeRollKeyMessage,
    socialCharInput,
    bagCharInput,
    quantityPopupCharInput,
    personalMarketCharInput,
    playerMarketCharInput,
    marketBoardCharInput,
    chaoticSquareCharInput,
    npcTextFieldCharInput,
    chatCharInput,
    bagKeyMessage,
    socialKeyMessage,
    quantityPopupKeyMessage,
    npcTextFieldKeyMessage,
    playerMarketKeyMessage,
    marketBoardKeyMessage,
    chaoticSquareKeyMessage,
    applyMovementKey, // keyCode, flag: down
    chatKeyMessage,   // flag: repeat
    quickSlotAltKey,  // keyCode
    npcNoticeKeyDown,
    trackQuickSlotKeys, // keyCode, flag: down
    quickSlotPageKey,   // keyCode
    runHotkey,          // keyCode
                        // Window housekeeping.
    requestQuit,        // text: the reason
    syncOpenWindowOrder,
    ResetWorldInput,
    ReleaseMouseCapture,
    updateUiViewport,             // x, y: client width and height
    requestMallRefreshOnActivate, // flag: active
    openRendererOptions,
    endOptionsDrag,
    clearChatDrag,
    consumeDyeClicks,
    clearOptionsHover,
    clearCreationHallHover,
    gamblingHouseWindowMessage,
    changeDisplayModeToWindowed, // a refit failed: "Windowed" on no named monitor
    reportOptionsError,          // text: the failure
                                 // Run-report counters: value is the new value where the report keeps one.
    reportServerScroll,
    reportServerMouseSelection,
    reportWorldCameraChange,
    reportCharacterDoubleClick,
    reportCharacterKeyboardSelection,
};

struct InputArgs
{
    int x = 0;
    int y = 0;
    bool flag = false;
    int delta = 0;
    int value = 0;
    char16_t character = 0;
    std::uint8_t keyCode = 0;
    std::uint32_t virtualKey = 0;
    const platform::WindowMessage* message = nullptr;
    const char* text = nullptr;
};

enum class FrontEndRequest : std::uint8_t
{
    CharacterCreation,
    FactionChoice,
    CharacterChange,
    WorldEntry,
    Login,
    ServerSelection,
};

// The screen state the routes read; read again before every gated step, because a handler
// can change it (leave the world, close a box).
struct ScreenState
{
    bool worldActive = false;
    bool worldStateExists = false;
    bool interfaceShown = true;
    std::int32_t noticeBoxKind = 0;
    bool gamblingHouseRunning = false;
    bool splashOrLoading = false;
    bool showsLoginScene = false;
    bool characterStage = false;
    bool serverListShown = false;
    bool factionChoiceShown = false;
    bool creationHallActive = false;
    bool creationHallBusy = false;
    std::array<bool, 6> requestRunning{}; // by FrontEndRequest
    bool chatInputActive = false;
    bool modernInterface = false;
    bool optionsWindowOpen = false;
    bool optionsWaitsForHotkey = false;
    bool movableWindowDragging = false;
    bool rotationGiveDragging = false;
    bool bagSheetDragging = false;
    bool statusInfoBarShown = false;
    bool targetIsKindOneAndValid = false;
    bool sceneRendererExists = true;
    bool ostrelArtwork = false;
    bool serverThumbAvailable = false; // IsLoginActionAvailable(15)
    bool characterPreviewBeforeRoster = false;
    bool rosterArrived = false;
    bool promptAllowsMovementKeys = false;
    bool gameCodePageIsUtf8 = false;
    bool keyForNameEdit = false; // the message is addressed to the native name edit control
    std::int32_t selectedSlot = 0;
    std::array<bool, 5> occupiedSlots{};
    std::uint64_t serverRowCount = 0;
    std::uint64_t serverFirstVisible = 0;
    std::int32_t highlightedServerRow = -1;
    std::uint16_t worldCursorNumber = 174;

    bool running(FrontEndRequest request) const { return requestRunning[static_cast<std::size_t>(request)]; }
};

struct FieldRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class InputHost
{
  public:
    virtual ~InputHost() = default;
    // Calls the named function; its bool result where it has one, else false.
    virtual bool call(InputCall which, const InputArgs& args) = 0;
    virtual ScreenState state() const = 0;
    // Front-end hit tests.
    virtual std::int32_t HitTestLoginScreen(int x, int y) = 0;
    virtual bool HitTestCharacterModel(int x, int y) = 0;
    virtual std::int32_t HitTestServerRow(int x, int y) = 0;
    virtual FieldRect LoginFieldRect(int field) = 0;
    // Stores the first visible and the highlighted server row.
    virtual void setServerFirstVisible(std::uint64_t row) = 0;
    virtual void setHighlightedServerRow(std::int32_t row) = 0;
    // The options window's display choice is "Fullscreen" (Alt+Enter's target).
    virtual bool optionsChoiceIsFullscreen() const { return false; }
    // The window manager's topmost open window under the point (its id), if any: a press there
    // is offered to that window's handler and not to the windows it covers.
    virtual std::optional<int> topWindowAt(int /*x*/, int /*y*/) const { return std::nullopt; }
    // The HOTKEY table's key action test (MatchesKeyChar with the application's table).
    virtual bool matchesKeyAction(std::size_t action, std::uint8_t keyCode) const = 0;
};

} // namespace native
