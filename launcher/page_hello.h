#pragma once
// "hello", the answer to the page's "ready": everything the page needs to draw itself, built
// fresh for every "ready" from the launcher state, launcher.ini and the file system.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace launcher
{

struct LauncherState;

// The members of a setup run, in the order the page reads them.
struct HelloSetupFacts
{
    std::string setupDir;
    std::string setupGameDir;
    bool setupCanChoose = false;
    std::string setupInstalled;
    std::string setupVersion;
    bool setupNative = false;
    bool setupNativeOffer = false;
    std::string setupNativeDir;
    std::string setupUnrealGameDir;
    bool setupCanChooseNative = false;
    bool setupCanChooseUnreal = false;
    std::string setupUnrealDir;
    bool setupNativeInstalled = false;
    bool setupUnrealInstalled = false;
};

// What the installer and the client settings know; an unset source gives the member's
// empty or false value.
struct HelloSources
{
    std::function<std::string()> installationId;      // 64 lower-case hexadecimal digits
    std::function<bool()> isInstalledLauncher;
    std::function<bool()> startWithWindows;
    std::function<std::string()> displayModes;
    std::function<std::string()> graphicsApi;          // preferred graphics interface
    std::function<std::string()> graphicsRunning;      // the one the client last ran with
    std::function<HelloSetupFacts()> setupFacts;       // a setup run only
    std::function<bool()> fromLauncherSlot;            // default: RunsFromLauncherSlot
};

// The hello message (UTF-8 JSON).
std::string SendHello(LauncherState& state, const HelloSources& sources);

} // namespace launcher
