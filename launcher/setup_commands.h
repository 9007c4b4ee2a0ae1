#pragma once
// The launcher as its own Setup: whether it runs as Setup at all, the page's "setup."
// commands (begin, cancel, choose, remove, finish) with the install job on a worker and its
// "setup" messages, the start of the installed launcher afterwards, and the removal of the
// registration with the uninstall finisher.

#include "launcher/install_survey.h"
#include "launcher/page_hello.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher
{
struct LauncherState;
}

namespace launcher::install
{

// The launcher window's modal folder dialog: the folder picked, or nothing when the player
// cancelled or the dialog failed (the window reports a failure itself).
using FolderPicker =
    std::function<std::optional<std::filesystem::path>(std::u16string_view title, std::u16string_view button)>;

// What the setup commands work with; the window fills it once its setup mode is known.
struct SetupContext
{
    std::string mode;                 // "install", "update", "repair", "uninstall"; empty: no Setup
    InstallationFacts facts;          // the installation the setup works on
    const LauncherState* launcher = nullptr; // --site=, --native-channel-name=, the site address
    std::u16string siteAddress;       // the launcher's site address
    std::u16string nativeDirOverride; // --native-dir= or the folder chosen by the page
    std::u16string gameDirOverride;   // the engine-port game folder chosen by the page
    std::function<void(const std::string& json)> post;
    // Sets the exiting flag and closes the window.
    std::function<void()> closeWindow;
    FolderPicker pickFolder;
    // The pause after each progress message, so the page can show every step.
    std::chrono::milliseconds stepPause{140};
};

// True from the moment a job is accepted until its worker ends.
std::atomic<bool>& SetupBusy();

// A "setup." command from the page, on the window thread. The context is copied into the
// worker of "setup.begin".
void OnSetupCommand(SetupContext& context, std::string_view command,
                    const std::map<std::string, std::string>& fields);

// The setup's folder facts the page shows.
bool NativeInstallOffered(const SetupContext& context);
bool FolderChoiceAllowed(const SetupContext& context, bool native);
std::filesystem::path SetupNativeFolder(const SetupContext& context);
std::filesystem::path SetupUnrealGameFolder(const SetupContext& context);
// The setup members of the hello for this run, each from the installation it inspects, the
// folders chosen so far and the running program's own version.
HelloSetupFacts SetupHelloFacts(const SetupContext& context);
// "setup.choose": the picked folder, validated, becomes the override of its kind; answered by
// the "game" message.
void ChooseSetupFolder(SetupContext& context, const std::map<std::string, std::string>& fields);

// The launcher's own folder commands ("installation.choose", "installation.locate",
// "client.legacy", "client.current"): the choice goes into launcher.ini and the launcher
// restarts through the bootstrap.
struct FolderCommandContext
{
    const LauncherState* launcher = nullptr;
    std::function<bool()> idle;   // no run, no game start or game, no site request, not exiting
    FolderPicker pickFolder;
    std::function<void(const std::string& json)> post;
    std::function<bool()> restart; // through the bootstrap, keeping the safe mode
};
void ChooseInstallFolder(const FolderCommandContext& context);
void LocateGameFolder(const FolderCommandContext& context);
void ChooseLegacyClient(const FolderCommandContext& context, bool pick);
// The job of "setup.begin", on its worker: the transaction with its progress, then the start
// of the installed launcher (the window closes) or the error message.
void RunSetupJob(const SetupJob& job, const SetupContext& context);

// The running launcher is a Setup download rather than an installed or portable launcher.
bool ShouldRunAsSetup();
// Starts the installation's entry program in its folder and waits (at most ten seconds) until
// it has ended or a launcher holds the single-instance name; false when it did not start.
bool StartInstalledLauncher(const std::filesystem::path& folder, const std::vector<std::string>& arguments);
// The running launcher is the launcher of the registered installation of its kind.
bool IsInstalledLauncher();
// Removes the menu and desktop entries that start this installation, the autostart entry and
// the installed-apps entry; false with the failure text when the entry stays.
bool RemoveRegistration(std::string& failure);
// Copies the running program to the temporary folder and starts it as the uninstall
// finisher of this installation; false when the copy was not made or not started.
bool StartUninstallFinisher();

} // namespace launcher::install
