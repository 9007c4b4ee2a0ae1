#pragma once
// Crash-report upload: with the player's consent, the game's text crash reports written
// since the last one sent go to the site, oldest first and at most five per launcher start.
// Dumps are never sent. launcher.ini remembers the last report handled and the moment of
// consent, so each report is sent once and reports from before the consent never.

#include "platform/clock.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace launcher
{

struct LauncherState;

// "crash-YYYYMMDD-HHMMSS-mmm" from a local time.
std::u16string FormatCrashReportName(const platform::LocalTime& time);
bool IsCrashReportName(std::u16string_view stem);
// The reports to send from the folders (earlier folders win a shared name): regular files
// of the user's own, not links, at most 16384 bytes, named after the mark; first five.
std::vector<std::filesystem::path> CollectCrashReports(const std::vector<std::filesystem::path>& folders,
                                                       std::u16string_view mark);
// {"report":"..."} with every byte outside 0x20..0x7E except TAB, LF and CR as "?".
std::string BuildCrashReportBody(std::string_view bytes);
// 0 accepted (200), 1 refused for good (422), 2 try again at a later start.
int ClassifyCrashUpload(std::int32_t status);

// The window run's start-up: a detached upload when [Launcher] SendCrashReports is on.
void StartCrashReportUpload(LauncherState& state);
// The upload itself, on the calling thread.
void UploadCrashReports(LauncherState& state);
// The folders the upload searches: the game executable's folder, then the temporary folder.
std::vector<std::filesystem::path> CrashReportFolders(const LauncherState& state);

// The page's consent switch (config.set "crashReports"): turning it on moves the mark to now.
void SetCrashReportConsent(LauncherState& state, bool on);

} // namespace launcher
