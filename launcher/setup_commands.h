#pragma once
// The launcher as its own Setup: whether it runs as Setup at all, the page's "setup."
// commands (begin, cancel, choose, remove, finish) with the install job on a worker and its
// "setup" messages, the start of the installed launcher afterwards, and the removal of the
// registration with the uninstall finisher.

#include "launcher/install_survey.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace launcher
{
struct LauncherState;
}

namespace launcher::install
{

// What the setup commands work with; the window fills it once its setup mode is known.
struct SetupContext
{
    std::string mode;                 // "install", "update", "repair", "uninstall"; empty: no Setup
    InstallationFacts facts;          // the installation the setup works on
    const LauncherState* launcher = nullptr; // --site=, --native-channel-name=, the site address
    std::u16string siteAddress;       // the launcher's site address
    std::u16string nativeDirOverride; // --native-dir= or the folder chosen by the page
    std::u16string gameDirOverride;   // the engine-port game folder chosen by the page
    bool nativeOffered = false;       // the page may choose the native kind
    std::function<void(const std::string& json)> post;
    // Sets the exiting flag and closes the window.
    std::function<void()> closeWindow;
    // The folder choice of the page ("setup.choose" with its field "native").
    std::function<void(bool native)> chooseFolder;
    // The pause after each progress message, so the page can show every step.
    std::chrono::milliseconds stepPause{140};
};

// True from the moment a job is accepted until its worker ends.
std::atomic<bool>& SetupBusy();

// A "setup." command from the page, on the window thread. The context is copied into the
// worker of "setup.begin".
void OnSetupCommand(const SetupContext& context, std::string_view command,
                    const std::map<std::string, std::string>& fields);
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
