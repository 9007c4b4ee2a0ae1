#pragma once
// The front end: the login screen, the server list, the character selection's entry and
// the way back, moved forward once per frame by LoginScreenUpdate. Its state is plain
// fields; every button, key and box answer reaches it as a numbered action through
// ApplyDialogResult. Network steps run as pool tasks (front_end_steps.h) holding the session
// they use, so the main thread never touches a connection a step holds.

#include "client/data/cooked/cooked_messages.h"
#include "client/ui/character_appearance.h"
#include "client/ui/character_names.h"
#include "client/ui/creation_hall.h"
#include "client/ui/front_end_layout.h"
#include "client/ui/front_end_notices.h"
#include "client/ui/front_end_steps.h"
#include "client/ui/login_input.h"

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

struct RunReport;

// Front-end actions.
enum FrontEndAction : std::int32_t
{
    kActionLogin = 1,
    kActionCancelLogin = 2,
    kActionSaveId = 3,
    kActionChooseServer = 4,
    kActionLeaveServers = 5,
    kActionStart = 6,
    kActionExit = 7,
    kActionSlot0 = 8,
    kActionSlot4 = 12,
    kActionServerRowUp = 13,
    kActionServerRowDown = 14,
    kActionServerThumb = 15,
    kActionDelete = 16,
    kActionBoxOk = 17,
    kActionBoxCancel = 18,
    kActionCreate = 19,
    kActionOptions = 20,
    kActionFactionConfirm = 30,
    kActionFactionBack = 31,
    kActionShowPassword = 38,
};

// Box kinds of the front end.
enum FrontEndBox : std::int32_t
{
    kBoxNone = 0,
    kBoxDeleteConfirm = 1,
    kBoxRestoreConfirm = 2,
    kBoxDeletionDone = 3,
    kBoxRestorationDone = 4,
    kBoxNoSelection = 5,
    kBoxClientMessage = 6,
    kBoxCreationMessage = 7,
    kBoxFactionReset = 19,
    kBoxRenameInput = 20,
    kBoxRenameConfirm = 21,
};

// Shown when the Create button finds that the realm offers no creation mode to this account (or
// the account has no faction to create in).
inline constexpr std::u16string_view kCreationUnavailableText =
    u"This server offers no way to create a character on this account.";

// What the front end needs of the application and its window.
class FrontEndHost
{
  public:
    virtual ~FrontEndHost() = default;
    // SetWindowTextW on the main window; false on failure.
    virtual bool setWindowTitle(std::u16string_view title) = 0;
    virtual void focusMainWindow() = 0;
    // The window's part of ReleaseMouseCapture: release the capture the main window holds.
    virtual void releaseWindowCapture() = 0;
    // The main window takes the mouse capture (a press whose drag the game follows outside it).
    virtual void takeWindowCapture() {}
    // A message box comes up: the world's held keys and mouse look, and a slider the options
    // window drags, are let go.
    virtual void resetInputForMessage() {}
    virtual void requestQuit(const char* reason) = 0;
    virtual bool quitRequested() const = 0;
    virtual bool windowMinimised() const = 0;
    virtual bool sessionDisconnected() const = 0;
    // A scripted sign-in asked to stop on the loading screen: the world's load is not taken up,
    // so the run ends on that screen however fast the map loads.
    virtual bool holdsLoadingScreen() const { return false; }
    // The client's own modal notice box, owned by the main window.
    virtual void showNoticeBox(std::u16string_view text, std::u16string_view caption,
                               std::uint32_t style) = 0;
    virtual std::filesystem::path playerSettingsFolder() = 0;
    virtual void setAuthorityLevel(std::uint8_t level) = 0;
    // Steady-clock nanoseconds.
    virtual std::int64_t now() = 0;
    virtual bool splashRunning() const = 0;
    virtual std::int32_t viewportWidth() const = 0;
    virtual std::int32_t viewportHeight() const = 0;

    // The scene and sound side of the character screens. A host without them (a run that
    // draws no character scene) keeps these empty.
    virtual void drainGpuQueue() {}
    // The login screens give way to the character screen (also on the way back from the world):
    // the frame verification checks the last screen's captured frame and captures the next one.
    virtual void verifyScreenChange() {}
    // Builds the renderer for the background's world and scene and makes it the frames' scene;
    // throws on failure and keeps the previous one.
    virtual void installCharacterScene(const CharacterSelectBackground& background)
    {
        static_cast<void>(background);
    }
    // The slot's equipment table and the model byte of its character record, for the renderer.
    virtual void uploadSlotEquipment(std::int32_t slot, const CharacterAppearance& record)
    {
        static_cast<void>(slot);
        static_cast<void>(record);
    }
    virtual void startSelectionAudio(std::uint8_t faction) { static_cast<void>(faction); }
    virtual void fadeOutMusic() {}
    // The ambient loop queued behind the music becomes the one that plays.
    virtual void promoteAmbient() {}
    // The Character Options window the character screen opens with its Options button: whether
    // its options are there to be shown (and no world entry runs), whether it is open, open it,
    // and accept and close it (true when closed, also when it was not open; false when applying
    // the edits failed).
    virtual bool characterOptionsReady() const { return false; }
    // The world entry started from the character screen has not been collected yet; the world
    // (or its loading screen) is on screen.
    virtual bool worldEntryRunning() const { return false; }
    virtual bool worldShown() const { return false; }
    virtual bool characterOptionsOpen() const { return false; }
    virtual void openCharacterOptions() {}
    virtual bool closeCharacterOptions() { return true; }
    virtual void playUiSound(std::int32_t slot, float volume)
    {
        static_cast<void>(slot);
        static_cast<void>(volume);
    }
    // The world's rain loop, queued behind the ambient loop from the named sound file unless a
    // loop is queued (true when it started), and its rise toward the ambient level by the frame
    // time; promoteAmbient retires it.
    virtual bool queueAmbient(std::string_view soundName)
    {
        static_cast<void>(soundName);
        return false;
    }
    virtual void rampQueuedAmbient(float seconds) { static_cast<void>(seconds); }
    // An NPC's sound from the named file under its group key (its pool made at the first use),
    // at the gain of its distance from the eye; true when a voice started.
    virtual bool playNpcSound(std::uint32_t key, std::string_view soundName, float distance)
    {
        static_cast<void>(key);
        static_cast<void>(soundName);
        static_cast<void>(distance);
        return false;
    }
    virtual void setCreationPreviewModel(const CreationPreviewCharacter& character)
    {
        static_cast<void>(character);
    }
    virtual void clearCreationPreviewModel() {}
};

struct FrontEndConfig
{
    FrontEndEndpoints endpoints;
    bool liveRun = false;
    bool serverPreview = false;
    bool selectPreview = false;
    bool ostrelArtwork = false;
    // A --report path, a frame or a time limit: boxed notices are not shown.
    bool unattended = false;
    // The scripted sign-in types the account: it is never saved as the login ID.
    bool scriptedSignIn = false;
    CharacterSelectLoader loadBackground;
    // The loaded word filter; without one only the plain name characters pass and no word
    // is refused.
    std::shared_ptr<const NameWordFilter> wordFilter;
    // The offline loading preview: the roster is never refreshed.
    bool loadingPreview = false;
    // World entry for the selected slot (Start); connected by the world session.
    std::function<void(std::int32_t slot)> enterWorld;
    CreationAssets creationAssets;
};

class FrontEnd
{
  public:
    FrontEnd(FrontEndHost& host, RunReport& report, FrontEndConfig config);
    // Waits for every pending step.
    ~FrontEnd();
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // Each call, even with the same table (filled again), gives the texts a new serial.
    void setMessages(const MessageTable* messages)
    {
        messages_ = messages;
        ++messagesSerial_;
    }
    const MessageTable* messages() const { return messages_; }
    // Names the texts messages() answers: under the same serial, the same texts by id.
    std::uint64_t messagesSerial() const { return messagesSerial_; }
    // The game data's word filter, once it is loaded (null: the plain stand-in again).
    void setWordFilter(std::shared_ptr<const NameWordFilter> filter)
    {
        config_.wordFilter = std::move(filter);
    }

    // The run start-up's login connection.
    void AdoptLoginSession(LoginSession session);
    // Reads the login choices and the saved ID ahead, while the start waits for its device, for
    // createLoginControls, which takes them (or throws what reading them threw).
    void prepareLoginChoices();
    // Loads the login choices and the saved ID (those prepareLoginChoices read, if it ran) into the
    // entries and focuses one.
    void createLoginControls();
    // Stores the two choices; throws std::runtime_error.
    void saveLoginChoices();

    void LoginScreenUpdate();
    void ConfirmLoginScreen();
    void ChooseServer();
    void LeaveServerSelection();
    // The offline server preview: the server list shown with twenty made-up rows, no session.
    void OpenServerPreview();
    void ScrollLoginList(std::int64_t delta);
    void ScrollServerListView(std::int32_t direction);
    void ReturnToLoginScreen();
    bool IsLoginActionAvailable(std::int32_t action) const;
    // What greys the character screen's buttons: a failure notice over the screen (every
    // network-failure notice and failure text of the screen comes as the client message) and a
    // world entry on its way, which changes the screen once the world loads.
    bool failureNoticeShown() const { return characterBox == kBoxClientMessage; }
    bool screenChangePending() const { return host_.worldEntryRunning(); }
    void ApplyDialogResult(std::int32_t action);
    void ReleaseMouseCapture();
    void selectCharacterSlot(std::int32_t slot);
    // The character screen again after the world, with the connection the world handed back.
    void ResumeCharacterScreen(std::shared_ptr<CharacterSelectBackground> background, LoginSession session,
                               const CharacterRoster& newRoster);
    // The rename input box for a rename-required slot.
    void OpenRenameBox(std::int32_t slot);
    // OK (true) or Cancel on the rename input or confirmation box.
    void ApplyRenameBox(bool ok);
    // The faction card under the pointer becomes the hovered one, and on a press the chosen one.
    void UpdateFactionChoiceHover(std::int32_t x, std::int32_t y, bool press);
    std::int32_t HitTestLoginScreen(std::int32_t x, std::int32_t y) const;
    // The login panel's ID (0) or password (1) field as the panel draws it; empty on other
    // screens and while the panel is not drawn.
    std::optional<FrontEndRect> LoginFieldRect(std::int32_t field) const;
    // A click in a login field: focus it and put the caret at the character edge nearest the
    // click, measured with the text measure when there is one.
    void focusLoginField(std::int32_t field, std::int32_t xInField);
    // The pixel width of a text in the login panel's font (the drawing's measure).
    void setTextMeasure(std::function<std::int32_t(std::u16string_view)> measure) { textWidth_ = std::move(measure); }
    // The server list's row under the point, or -1 while the list is not shown.
    std::int32_t HitTestServerRow(std::int32_t x, std::int32_t y) const;
    // Text entry: true when the focused entry took the key or character.
    bool loginKeyDown(std::uint32_t virtualKey, bool shift, bool control);
    bool loginCharacter(char16_t unit);
    void setClipboard(ClipboardAccess clipboard) { clipboard_ = std::move(clipboard); }

    // The default selection: the character last entered, else the first usable slot.
    void ChooseDefaultCharacterSlot(bool remember);
    // Rebuilds the scene and the slot flags after a roster change; dropped without a session or
    // a character-select world.
    void ApplyCharacterScene(std::shared_ptr<CharacterSelectBackground> scene);
    // Takes in what the character service pushed while the screen is idle.
    void RefreshRosterWhileIdle();
    // After the last live character went: offers to choose the faction again (box 19).
    bool OfferFactionReset();
    void ApplyFactionResetBox(bool ok);

    // Character creation.
    void openCharacterCreation();
    void applyCreationAction(std::int32_t action);
    // Pointer over (commit false) or click on (commit true) a class card.
    void clickCreationHallChoice(std::int32_t x, std::int32_t y, bool commit);
    void sendCreationRequest(std::int32_t operation);
    void pollCreationResult();
    void pollCreationPreview();
    void refreshCreationChoices();
    void updateCreationPreviewAppearance();
    void showCreationMessage(std::int32_t messageId);

    // Returns true when the failure was a connection failure and a notice was given.
    bool ShowNetworkFailureNotice(const std::exception_ptr& failure, std::int32_t stage);
    // The in-game client message: box 6 with the text; also logged, for runs without a
    // display.
    void showClientMessage(std::u16string_view text);

    // Whether a step's future is pending (valid) and still running.
    static bool Running(const auto& future)
    {
        return future.valid() && future.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    }

    // Screen state.
    LoginInputs inputs;
    LoginChoices choices;
    // What prepareLoginChoices read, or the failure it met, until createLoginControls takes it.
    std::optional<LoginChoices> preparedChoices;
    std::exception_ptr preparedChoicesFailure;
    LoginSession loginSession;
    LoginSession characterSession;
    std::future<LoginStepResult> loginTask;
    std::future<LoginSession> reconnectTask;
    std::future<ServerStepResult> serverTask;
    std::future<FactionStepResult> factionTask;
    std::future<CharacterStepResult> characterActionTask;
    std::future<CharacterStepResult> renameTask;
    std::future<CreationResult> creationTask;
    std::future<std::shared_ptr<const CreationPreviewCharacter>> previewTask;
    bool reconnectRequested = false;
    bool serverSelectionActive = false;
    bool exitAfterMessage = false;
    std::vector<ServerListEntry> serverList;
    std::int32_t highlightedServerRow = -1;
    std::uint64_t firstVisibleServerRow = 0;
    bool characterScreenActive = false;
    bool characterInterfaceEp64 = false;
    // The character screen is drawn in the modern look: clicks go through the roster layout.
    bool modernCharacterScreen = false;
    bool factionScreenOpen = false;
    bool factionStepRunning = false;
    std::int32_t chosenFaction = -1;
    std::int32_t hoveredFaction = -1;
    std::int32_t characterBox = kBoxNone;
    std::u16string boxText;
    // The name typed into the item mall's gift recipient prompt (box kind 15).
    std::u16string pointShopRecipient;
    std::int32_t selectedSlot = -1;
    std::array<bool, kRosterSlots> slotOccupied{};
    std::array<bool, kRosterSlots> slotPendingDeletion{};
    std::array<bool, kRosterSlots> slotRenameRequired{};
    bool selectionUsable = false;
    bool reselectPending = false;
    std::int32_t rememberedSlot = -1;
    // The character last used to enter the world.
    std::uint32_t reselectCharacterId = 0;
    std::int32_t pendingCharacterSlot = -1;
    std::int32_t renameSlot = -1;
    std::u16string renameText;
    std::u16string renameConfirmText;
    // Privilege level 10 or less from the login result.
    bool gmAccount = false;
    bool stayOnCharacterScreen = false;
    CharacterRoster roster;
    std::shared_ptr<CharacterSelectBackground> characterWorld;
    CreationState creation;
    // Faces and hair styles of each class (0-5) and body (0-1), read when creation opens.
    std::array<std::array<CreationChoiceLists, 2>, 6> creationChoices{};
    CreationAppearance previewAppearance{};
    CreationAppearance previewRequested{};
    bool previewRebuildWanted = false;
    std::int32_t lastAction = 0;
    std::int64_t pressFlashUntil = 0;
    std::int32_t hoveredButton = 0;
    std::int32_t pressedButton = 0;
    std::int64_t loginScreenShownAt = 0;
    std::uint64_t exitActions = 0;

  private:
    void keepAlive();
    void UpdateLoginReconnect();
    void UpdateServerList();
    void CollectServerStep();
    void CollectFactionStep();
    void collectLoginStep();
    bool collectable(const auto& future) const
    {
        return future.valid() && !host_.windowMinimised() && !host_.sessionDisconnected() &&
               future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    void StartFactionStep();
    void StartCharacterAction();
    void CollectCharacterAction();
    void CollectRenameStep();
    void reopenRenameBox();
    void enterCharacterScreen(std::shared_ptr<CharacterSelectBackground> background, LoginSession session);
    void takeSlotFlags();
    // Hands the renderer the equipment table of every occupied slot whose record parses.
    void uploadRosterEquipment();
    // The character screen's interface profile is its scene's (the game data's own character
    // screen artwork decides it), not the login screen's; a background without a roster scene
    // follows the login screen.
    bool characterLayoutOf(const CharacterSelectBackground& background) const;
    void rebuildCharacterScene();
    void leaveCharacterCreation();
    void syncCreationName();
    // The loaded word filter, or the plain name characters without one.
    const NameWordFilter& nameFilter() const;
    // A refused name's message with "<b>" replaced by the check's detail text.
    std::u16string nameRefusalText(const NameCheckResult& check) const;
    void closeBoxAfterOk();
    void closeBoxAfterCancel();
    void setTitleOrThrow(const char* failureText);
    void emptyServerList();
    void waitForSteps();

    FrontEndHost& host_;
    RunReport& report_;
    FrontEndConfig config_;
    const MessageTable* messages_ = nullptr;
    std::uint64_t messagesSerial_ = 1;
    ClipboardAccess clipboard_;
    std::function<std::int32_t(std::u16string_view)> textWidth_;
};

// The login statuses 1 to 15 and their message ids; 0 for any other status.
std::uint32_t LoginStatusMessageId(std::uint8_t status);

} // namespace native
