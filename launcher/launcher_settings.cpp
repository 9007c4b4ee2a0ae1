/*
 * Reads and writes the launcher's ini settings and derives the game folder, patch list mode and
 * update options from them. LoadLauncherSettings has to fill a state first: it chooses the ini
 * file by whether the launcher runs from a slot, and the other functions rely on that path, the
 * game folder and the legacy flag. The remaining settings are not kept in the state but asked for
 * again on each call.
 */
#include "launcher/launcher_settings.h"

#include "launcher/launcher_state.h"
#include "shared/launcher_helpers.h"

#include "platform/fs.h"
#include "platform/ini.h"
#include "platform/ini_write.h"

namespace launcher
{
namespace
{

constexpr std::u16string_view kSection = u"Launcher";
constexpr std::size_t kTextBufferUnits = 1024;

bool LauncherSettingsIsRegularFile(const std::filesystem::path& path)
{
    return platform::QueryEntryKind(path) == platform::EntryKind::File;
}

} // namespace

LauncherState& State()
{
    static LauncherState state;
    return state;
}

std::int32_t ReadLauncherInt(const LauncherState& state, std::u16string_view key, std::int32_t defaultValue)
{
    return platform::GetPrivateProfileInt(kSection, key, defaultValue, state.iniPath);
}

std::u16string ReadLauncherString(const LauncherState& state, std::u16string_view key, std::u16string_view defaultValue)
{
    return platform::GetPrivateProfileString(kSection, key, defaultValue, state.iniPath, kTextBufferUnits);
}

bool WriteLauncherString(const LauncherState& state, std::u16string_view key, std::optional<std::u16string_view> value)
{
    // An empty path means no settings file has been chosen yet, so the write fails instead of
    // going to an unnamed file.
    return !state.iniPath.empty() && platform::WritePrivateProfileString(kSection, key, value, state.iniPath);
}

bool WriteLauncherFlag(const LauncherState& state, std::u16string_view key, bool on)
{
    return WriteLauncherString(state, key, on ? u"1" : u"0");
}

bool IsSupportedDownloadLimit(std::int64_t kibPerSecond)
{
    return kibPerSecond == 0 || kibPerSecond == 256 || kibPerSecond == 1024 || kibPerSecond == 4096 ||
           kibPerSecond == 16384;
}

void LoadLauncherSettings(LauncherState& state)
{
    const bool slot = RunsFromLauncherSlot();
    const std::filesystem::path folder = ModuleFolder();
    // Set before the reads below, which all go through this path.
    state.iniPath = slot ? RoamingProductFolder("Config") / "launcher.ini" : folder / "launcher.ini";

    const std::int32_t limit = ReadLauncherInt(state, u"DownloadLimitKiB", 0);
    // An unsupported value such as 300 is ignored and the limit already in the state stays.
    if (IsSupportedDownloadLimit(limit))
    {
        state.transferControls.limitKiB.store(limit);
    }
    const std::u16string gameDir = ReadLauncherString(state, u"GameDir", u"");
    // From a slot the game lives in Game/Runtime under the installation root, the parent of
    // the Launcher folder.
    const std::filesystem::path defaultGame =
        slot ? folder.parent_path().parent_path() / "Game" / "Runtime" : folder;
    const std::u16string legacyDir = slot ? std::u16string() : ReadLauncherString(state, u"LegacyDir", u"");
    state.legacyDirConfigured = !legacyDir.empty();
    // LegacyDir wins over GameDir, and GameDir over the default. For root/Launcher/B the default
    // is root/Game/Runtime.
    state.gameFolder = !legacyDir.empty() ? std::filesystem::path(legacyDir)
                       : !gameDir.empty() ? std::filesystem::path(gameDir)
                                          : defaultGame;
}

bool SupervisorPresent()
{
    const std::filesystem::path folder = ModuleFolder();
    if (RunsFromLauncherSlot())
    {
        // The slots share one supervisor, in a folder beside them.
        return LauncherSettingsIsRegularFile(folder.parent_path() / "Supervisor" / "LumarisSupervisor");
    }
    return LauncherSettingsIsRegularFile(folder / "LumarisSupervisor");
}

bool ReadReleaseChannelSetting(const LauncherState& state)
{
    if (ReadLauncherString(state, u"ReleaseChannel", u"").empty())
    {
        return false;
    }
    return SupervisorPresent() || LauncherSettingsIsRegularFile(state.gameFolder / "runtime.id");
}

// A legacy folder gives 0. Otherwise a release channel in effect gives 1 whatever PatchList says,
// and without one PatchList decides between 2 and 0.
int PatchListMode(const LauncherState& state)
{
    if (state.legacyDirConfigured)
    {
        return 0;
    }
    const bool release = ReadReleaseChannelSetting(state);
    if (!release && ReadLauncherInt(state, u"PatchList", 1) != 0)
    {
        return 2;
    }
    return release ? 1 : 0;
}

bool PatchListEnabled(const LauncherState& state)
{
    if (state.legacyDirConfigured || ReadReleaseChannelSetting(state))
    {
        return false;
    }
    return ReadLauncherInt(state, u"PatchList", 1) != 0;
}

bool StageWhilePlayingEnabled(const LauncherState& state)
{
    // Off unless asked for, while AutoUpdate counts as on when absent; both are needed, and a slot
    // too.
    return ReadLauncherInt(state, u"StageWhilePlaying", 0) != 0 && ReadLauncherInt(state, u"AutoUpdate", 1) != 0 &&
           RunsFromLauncherSlot();
}

std::int32_t ReadRollbackPatchSetting(const LauncherState& state)
{
    if (RunsFromLauncherSlot() || !PatchListEnabled(state))
    {
        return 0;
    }
    const std::int32_t value = ReadLauncherInt(state, u"RollbackPatch", 0);
    // Negative numbers become 0, the same result as when no rollback applies.
    return value > 0 ? value : 0;
}

std::string ReadUpdateChannelSetting(const LauncherState& state)
{
    return Utf16ToUtf8(ReadLauncherString(state, u"Channel", u"stable"));
}

} // namespace launcher
