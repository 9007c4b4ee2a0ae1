#pragma once
// The scripted sign-in of --auto-login: the account taken from the environment and kept
// encrypted in memory, and the driver that walks the front-end screens like a player would
// (login, server, character slot, Enter World, an optional short walk), reporting each stage.

#include "client/net/roster_slots.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace native
{

struct RunReport;

inline constexpr std::size_t kAutoLoginTextUnits = 33; // 32 characters and a NUL
inline constexpr std::size_t kAutoLoginPasswordOffset = 66;
inline constexpr std::size_t kAutoLoginBlockSize = 144;

// Account (bytes 0-65) and password (66-131) as UTF-16, zero-padded to 144 bytes and
// encrypted in place for its whole life; byte 144 is the protected flag. Wiped on
// destruction.
struct AutoLoginCredentials
{
    alignas(16) std::array<std::uint8_t, kAutoLoginBlockSize + 1> bytes{};

    AutoLoginCredentials() = default;
    ~AutoLoginCredentials();
    AutoLoginCredentials(const AutoLoginCredentials&) = delete;
    AutoLoginCredentials& operator=(const AutoLoginCredentials&) = delete;
};

// Plain copies for the typing step only; kept off the stack (crash dumps copy stack bytes)
// and wiped as soon as the edit controls hold them.
struct RevealedCredentials
{
    char16_t account[kAutoLoginTextUnits] = {};
    char16_t password[kAutoLoginTextUnits] = {};
};

// Reads KORVAN_TEST_USER and KORVAN_TEST_PASSWORD, removes both from the environment in
// every case, and returns them protected. Throws std::runtime_error.
std::unique_ptr<AutoLoginCredentials> ReadAutoLoginCredentials();
void WipeAutoLoginCredentials(AutoLoginCredentials& credentials);
// True only for protected credentials that decrypt to two non-empty texts.
bool RevealAutoLoginCredentials(const AutoLoginCredentials& credentials, RevealedCredentials& revealed);
void WipeRevealedCredentials(RevealedCredentials& revealed);

struct AutoLoginOptions
{
    std::int32_t slot = 0; // 0 to 4
    bool slotGiven = false;
    std::uint8_t server = 0;
    bool serverGiven = false;
    bool autoWalk = false;
    bool autoRoster = false;
    // With autoRoster: open character creation once the character screen is reached.
    bool openCreation = false;
    // With autoRoster: open the Character Options once the character screen is reached.
    bool openOptions = false;
    // With autoRoster: stop on the server list once its rows are in, the choice left to the
    // player (a capture of the list as the realm sent it).
    bool stopAtServers = false;
    // Without autoRoster: stop once Enter World has brought up the loading screen (a capture of
    // the loading screen as the world entry shows it).
    bool stopAtLoading = false;
};

enum AutoLoginState : std::uint8_t
{
    kAutoLoginWaitLogin = 0,
    kAutoLoginWaitServers = 1,
    kAutoLoginWaitRoster = 2,
    kAutoLoginWaitWorld = 3,
    kAutoLoginWalk = 4,
    kAutoLoginDone = 5,
    kAutoLoginFailed = 6,
};

const char* AutoLoginStateName(std::uint8_t state);
bool IsFinalAutoLoginState(std::uint8_t state);

struct AutoLoginDriver
{
    AutoLoginOptions options;
    std::uint8_t state = kAutoLoginWaitLogin;
    std::string message = "waiting for the login screen";
    bool changed = true;
    double stateStart = -1.0;
    double rosterSeen = -1.0;
    double refusalStart = -1.0;
    std::uint64_t walkStep = 0;
    bool keyHeld = false;
    bool worldReached = false; // the run's character stood in the world once

    void enter(std::uint8_t newState, std::string newMessage, double now);
    void fail(std::string reason, double now);
    // While the condition holds: true once it has held for 3 seconds. False clears it.
    bool refusalHeld(bool condition, double now);
};

enum AutoLoginActionKind : std::uint8_t
{
    kAutoLoginActionNone = 0,
    kAutoLoginActionLogin = 1,
    kAutoLoginActionChooseServer = 2,
    kAutoLoginActionEnterWorld = 3,
    kAutoLoginActionKeyDown = 4,
    kAutoLoginActionKeyUp = 5,
    kAutoLoginActionCreate = 6,
    kAutoLoginActionOptions = 7,
};

struct AutoLoginAction
{
    std::uint8_t kind = kAutoLoginActionNone;
    std::int32_t index = -1;
    std::uint8_t virtualKey = 0;
    std::uint8_t scanCode = 0;
};

struct AutoLoginServerEntry
{
    std::uint8_t id = 0;
    std::uint8_t status = 0; // 0 = available
};

struct AutoLoginObservation
{
    bool loginReady = false;
    bool loginBusy = false;
    bool serverScreen = false;
    bool serverBusy = false;
    std::vector<AutoLoginServerEntry> servers;
    bool charScreen = false;
    bool charBusy = false;
    std::array<bool, kRosterSlots> occupied{};
    std::array<bool, kRosterSlots> deleted{};
    std::array<bool, kRosterSlots> mustRename{};
    bool boxOpen = false;
    bool inWorld = false;
    bool worldLoading = false;  // the world entry's loading screen is up
    bool factionChoice = false; // a new account's faction choice stands in for the roster
    bool serverConnectionLost = false; // the server list shows no servers and its connection is gone
};

// The front-end screen state the observation is built from (filled by the application).
struct AutoLoginScreenState
{
    bool loginScreenShown = false;
    bool serverListShown = false;
    bool characterScreenShown = false;
    bool rosterReady = false;
    bool worldUp = false;
    bool worldLoadingShown = false;
    bool mainWindowExists = false;
    bool mainWindowEnabled = false;
    bool loginBlockedForRun = false;
    bool signInTaskRunning = false;
    bool loginProgressBoxOpen = false;
    bool serverSelectionBoxOpen = false;
    bool characterRequestRunning = false;
    std::vector<AutoLoginServerEntry> servers;
    std::array<bool, kRosterSlots> occupied{};
    std::array<bool, kRosterSlots> deleted{};
    std::array<bool, kRosterSlots> mustRename{};
    bool characterBoxOpen = false;
    bool factionChoiceShown = false;
    bool loginConnectionOpen = false; // the login connection the server list came on
};

AutoLoginObservation BuildAutoLoginObservation(const AutoLoginScreenState& screens,
                                               bool loginActionAvailable);

// One step of the driver; pure apart from the driver.
AutoLoginAction AutoLoginStep(AutoLoginDriver& driver, const AutoLoginObservation& observation, double now);

inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uint32_t kWmKeyUp = 0x0101;
inline constexpr int kServerListRows = 13;

// What the scripted sign-in needs from the front-end screens and the application; the
// screens implement it.
class AutoLoginFrontEnd
{
  public:
    virtual ~AutoLoginFrontEnd() = default;

    virtual AutoLoginScreenState screenState() = 0;
    // IsLoginActionAvailable(application, action).
    virtual bool isLoginActionAvailable(int action) = 0;
    // ApplyDialogResult(application, code): 1 login, 4 connect to the selected server,
    // 6 Enter World with the selected slot.
    virtual void applyDialogResult(int code) = 0;
    // SetWindowTextW on the login screen's account and password edit controls.
    virtual bool setAccountText(const char16_t* text) = 0;
    virtual bool setPasswordText(const char16_t* text) = 0;
    // Shows (SW_SHOWNA) or hides both edit controls.
    virtual void showLoginEditControls(bool shown) = 0;
    virtual int firstVisibleServerRow() = 0;
    virtual void selectServer(int index, int firstVisibleRow) = 0;
    // ReleaseMouseCapture(application).
    virtual void releaseMouseCapture() = 0;
    // ClientApplication::selectCharacterSlot and the slot selected afterwards.
    virtual void selectCharacterSlot(int slot) = 0;
    virtual int selectedCharacterSlot() = 0;
    // PostMessageW to the main window.
    virtual void postKeyMessage(std::uint32_t message, std::uint32_t virtualKey, std::uint32_t lParam) = 0;
};

// The screen cover of the per-frame interface snapshot.
struct ScreenCover
{
    bool on = false;
    float opacity = 0.0f;
};

// The application's part of the scripted sign-in: the credentials and the driver.
class AutoLoginSession
{
  public:
    // secondsSinceStart: seconds since the application's start on the steady clock. The
    // stages and the server choice are recorded in the run's report.
    AutoLoginSession(AutoLoginFrontEnd& frontEnd, RunReport& report,
                     std::function<double()> secondsSinceStart);

    void setAutoLogin(std::unique_ptr<AutoLoginCredentials> credentials, const AutoLoginOptions& options);
    void driveAutoLogin();
    void applyAutoLoginAction(const AutoLoginAction& action);
    void coverLoginDuringAutoLogin(ScreenCover& cover);

    const AutoLoginDriver* driver() const { return driver_.get(); }
    bool holdsCredentials() const { return credentials_ != nullptr; }

  private:
    void dropCredentials();

    void reportStage();

    AutoLoginFrontEnd& frontEnd_;
    RunReport& report_;
    std::function<double()> secondsSinceStart_;
    std::unique_ptr<AutoLoginCredentials> credentials_;
    std::unique_ptr<AutoLoginDriver> driver_;
    bool covered_ = false;
};

} // namespace native
