#pragma once
// The launcher slot state (Launcher/State/slots) and its journal (Launcher/State/journal.log):
// which of the two slots A and B holds the known-good launcher, the candidate on trial and
// its unconfirmed starts. Every launcher-side program links this one definition. Failures
// are exceptions with fixed English texts.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher
{

struct LauncherSlots
{
    std::uint64_t generation = 0;
    char active = 'A';
    std::string activeSha256;
    char candidate = '-';
    std::uint64_t candidateGeneration = 0;
    std::string candidateSha256;
    std::int32_t attempts = 0;
};

std::filesystem::path LauncherStateFolder(const std::filesystem::path& launcherFolder);

// Raises "No launcher is installed." when the file is absent and "The launcher state is
// damaged." for any broken rule.
LauncherSlots ReadLauncherSlots(const std::filesystem::path& launcherFolder);
// Creates the State folder and replaces the file atomically; does not validate the record.
void WriteLauncherSlots(const std::filesystem::path& launcherFolder, const LauncherSlots& slots);
// <path>.tmp written, flushed and moved over path with write-through. Raises "Cannot write
// the launcher state."; the previous file then stays as it was.
void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// Appends the line and a line feed, flushed; a new journal's name is synced into its folder
// with its first line. A link, FIFO or second name at State/journal.log is replaced by a new
// journal. Raises "Cannot open the launcher journal. <path>: <reason>" (its folder is missing,
// access is denied, it is a folder, another program is writing it) or "Cannot write the
// launcher journal.".
void AppendLauncherJournal(const std::filesystem::path& launcherFolder, std::string_view line);
// <launcher folder>/<slot>/LumarisLauncher, or the legacy QuillmereLauncher when only that
// exists.
std::filesystem::path LauncherExecutableName(const std::filesystem::path& launcherFolder, char slot);

// The unsigned 64-bit rule of the state file; raises "The launcher state is damaged.".
std::uint64_t ParseSlotNumber(std::string_view text);

// Test seam: called at each step of ReplaceFileAtomically ("created", "written", "flushed",
// "moved"), so a test can end the process at a chosen moment of the write.
void SetReplaceStepHookForTesting(void (*hook)(std::string_view step));

} // namespace launcher
