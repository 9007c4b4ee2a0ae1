#pragma once
// launcher.ini: the launcher's settings in the one section [Launcher], read at the moment of
// use through the profile rules and written one writer at a time with an atomic replace, so
// the page, the workers and a second program never see half a file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace launcher
{

struct LauncherState;

// GetPrivateProfileIntW of [Launcher] key in state.iniPath.
std::int32_t ReadLauncherInt(const LauncherState& state, std::u16string_view key, std::int32_t defaultValue);
// GetPrivateProfileStringW of [Launcher] key, cut at 1023 characters.
std::u16string ReadLauncherString(const LauncherState& state, std::u16string_view key, std::u16string_view defaultValue);
// WritePrivateProfileStringW: without a value the key is removed. False when the write failed.
bool WriteLauncherString(const LauncherState& state, std::u16string_view key, std::optional<std::u16string_view> value);
// Flags are stored as "1" and "0".
bool WriteLauncherFlag(const LauncherState& state, std::u16string_view key, bool on);

// Start-up: sets iniPath, the download limit, gameFolder and legacyDirConfigured.
void LoadLauncherSettings(LauncherState& state);

// 0, 256, 1024, 4096 or 16384 KiB per second.
bool IsSupportedDownloadLimit(std::int64_t kibPerSecond);

// The release supervisor program is a regular file at its place.
bool SupervisorPresent();
bool ReadReleaseChannelSetting(const LauncherState& state);
// 0 off, 1 launcher only, 2 enabled.
int PatchListMode(const LauncherState& state);
bool PatchListEnabled(const LauncherState& state);
bool StageWhilePlayingEnabled(const LauncherState& state);
// 0 when there is no hold.
std::int32_t ReadRollbackPatchSetting(const LauncherState& state);
// Channel as UTF-8, "stable" when absent.
std::string ReadUpdateChannelSetting(const LauncherState& state);

} // namespace launcher
