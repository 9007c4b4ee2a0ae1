#pragma once
// The install state ("state") and the install journal ("journal.log") of a root's state folder,
// and the install's random identity for staged rollouts ("install.id").

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace updater
{

struct InstallState
{
    std::uint64_t generation = 0;
    std::string seen = "-";
    std::string active = "-";
    std::string previous = "-";
    bool held = false;
    bool confirmed = true;
    std::int32_t attempts = 0;
    std::string runtime = "-";
    std::string runtimeFrom = "-";
    std::string previousRuntime = "-";
    std::string previousRuntimeFrom = "-";
};

// The defaults when the file is missing; throws "The install state is damaged." when one of the
// seven required keys is missing (also for an empty or unreadable file).
InstallState ReadInstallState(const std::filesystem::path& root);
// The file's text: seven lines, and the four runtime lines unless runtime and previousRuntime
// are both "-".
std::string InstallStateText(const InstallState& state);
// Replaces the state file atomically; throws "Cannot write <path>".
void WriteInstallState(const std::filesystem::path& root, const InstallState& state);
// Appends the line and a LF in one write and flushes it (a new journal's name synced into its
// folder with it); throws "Cannot open the journal. <path>: <reason>" or "Cannot write the
// journal.".
void AppendInstallJournal(const std::filesystem::path& root, std::string_view line);

// The text without its trailing blanks, CRs and LFs.
std::string TrimLineEnd(std::string text);
// 0 to 9999 from the root's install.id (made when missing or invalid) and the salt.
std::uint32_t RolloutBucket(const std::filesystem::path& root, std::string_view salt);

} // namespace updater
