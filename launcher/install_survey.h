#pragma once
// The facts of an installation: where it is, whether it is complete and registered, and
// whether the running launcher is newer; and the description of one install request.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace launcher::install
{

struct InstallationFacts
{
    // 0 not installed, 1 installed and current, 2 installed but older than the running
    // program, 3 present but in need of repair.
    std::uint32_t state = 0;
    std::filesystem::path folder;
    bool native = false;
    std::u16string versionText;
};

struct SetupJob
{
    bool desktop = false;
    bool startup = false;
    std::u16string site;
    std::u16string folder; // the native install folder, or the engine-port game folder
    bool native = false;
    std::u16string channel;
    std::u16string channelName;
};

// Called once per step, on the thread that runs the transaction.
using SetupProgressCallback = std::function<void(std::string_view step, std::int32_t percent)>;

// folder/Bootstrap/LumarisBootstrap when that is a regular file, else folder/LumarisLauncher.
std::filesystem::path LaunchTarget(const std::filesystem::path& folder);
// The active slot's launcher when its hash matches the slot state; empty on any failure.
std::filesystem::path ActiveLauncherPath(const std::filesystem::path& folder);

InstallationFacts InspectInstallation(bool native);

// The window launcher's single-instance name is held by another process.
bool LauncherIsRunning();

// Writes [Launcher] key=value only when the value is not empty and the key has none yet.
void SetLauncherIniIfAbsent(const std::filesystem::path& ini, std::u16string_view key, std::u16string_view value);

} // namespace launcher::install
