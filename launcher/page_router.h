#pragma once
// The page's commands: one JSON object per message with the command in "cmd". The router
// runs on the window thread, never blocks, and answers through PostToPage. Work that belongs
// to other parts of the launcher (sign-in, play, setup, diagnostics, client settings, the
// patch runs) goes through PageCommandActions; a command whose action is not set is ignored
// like an unknown one.

#include "launcher/page_hello.h"
#include "launcher/patch_records.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace launcher
{

struct LauncherState;

using PageFields = std::map<std::string, std::string>;

struct ClientConfiguration
{
    std::string data;
    std::string status; // "ready", "defaults" or another status word
    std::string defaults;
};

// The folder and client choices the window carries out ("installation.locate" 0,
// "installation.choose" 1, "client.legacy" 2, "client.current" 3).
enum class FolderChoice : std::int32_t
{
    LocateGame = 0,
    ChooseInstall = 1,
    UseLegacyClient = 2,
    UseCurrentClient = 3,
};

struct PageCommandActions
{
    std::function<void(bool remember)> signIn;
    // "auth.code": the code is read from the native code field, never taken from the page.
    std::function<void()> submitTwoFactorCode;
    // "auth.fields" with visible "1": place and show the native fields from the geometry.
    std::function<void(const PageFields& geometry)> showSignInFields;
    std::function<void()> hideSignInFields;
    std::function<void(bool show)> revealPassword;
    // "auth.focus": the field, and the count of the player's own moves between the fields that
    // the page had heard of when it asked ("seen", empty when it names none).
    std::function<void(std::string_view field, std::string_view seen)> focusSignInField;
    // The whole sign-out, when the account code does it; otherwise the router drops the
    // session itself with the two below.
    std::function<void()> signOut;
    // Sign-out: the logout request, run on its own thread; called only while a token is held,
    // before it is dropped, so the request still carries it.
    std::function<void()> sendLogout;
    std::function<void()> deleteRememberedSession;
    std::function<void()> confirmBootstrapSlot;
    // Posts its own window.error when the restart is refused.
    std::function<void(bool safeMode)> restartThroughBootstrap;
    std::function<void(const std::string& command, const PageFields& fields)> setupCommand;
    std::function<void()> saveDiagnostics;
    std::function<void(FolderChoice choice)> chooseFolder;
    // Opens the system's page of installed programs; false when it could not.
    std::function<bool()> manageApps;
    std::function<ClientConfiguration()> readClientConfiguration;
    // The engine-port client's preferred graphics interface in the game folder.
    std::function<std::string()> readGraphicsApi;
    std::function<bool(std::string_view data, std::string_view graphicsApi)> writeClientSettings;
    std::function<bool()> isInstalledLauncher;
    std::function<bool(bool on)> setStartWithWindows;
    // The crash-report stamp of the present moment; reports older than it are never sent.
    std::function<std::string()> crashReportStamp;
    std::function<void(PatchMode mode, bool resume)> startPatch;
    // "patch.pause", "patch.resume", "patch.cancel", "patch.bandwidth": the patch control's.
    std::function<void(const std::string& command, const PageFields& fields)> transferCommand;
    std::function<void()> listRollbackPatches;
    std::function<void()> closeRunningGame;
    std::function<void(std::int32_t slot)> play;
    HelloSources hello;
};

// What the router asks of the launcher window.
struct WindowControls
{
    std::function<void()> minimize;
    std::function<void()> toggleMaximize;
    std::function<void(bool atPointer)> showWindowMenu;
    std::function<void()> close;
    std::function<void()> beginDrag;
    // Adds the tray icon and hides the window; false when the icon could not be added.
    std::function<bool()> hideToTray;
    std::function<void()> sendWindowState;
    // The deferred update run (after the window thread had its turn).
    std::function<void()> runDeferredUpdate;
    std::function<void(const std::string& url)> openExternalLink;
    std::function<void(const std::filesystem::path& folder)> openFolder;
};

class PageRouter
{
public:
    PageRouter(LauncherState& state, WindowControls window, PageCommandActions actions, bool fromLauncherSlot);

    // One message from the page (already accepted by its source).
    void onPageCommand(std::string_view json);
    // The same for the page host's own copy of the text, which is wiped afterwards: a message
    // may carry a two-factor code.
    void onPageMessage(std::string& json);

    PageCommandActions& actions() { return actions_; }

private:
    void signOut();
    void configSet(const PageFields& fields);
    void rollback(const std::string& command, const PageFields& fields);
    void devSkip(const PageFields& fields);
    bool idle() const;

    LauncherState& state_;
    WindowControls window_;
    PageCommandActions actions_;
    bool fromLauncherSlot_;
};

// The slot of "play": the field's leading decimal value (as atol reads it), clamped to 0..5.
std::int32_t PlaySlotFromField(std::string_view text);

} // namespace launcher
