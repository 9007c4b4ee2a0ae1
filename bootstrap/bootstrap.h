#pragma once
// LumarisBootstrap: starts the launcher from its slots. It picks the known-good slot or the
// candidate on trial, refuses any slot executable whose bytes differ from the recorded hash,
// counts the candidate's unconfirmed starts and promotes it when the running candidate
// confirms itself. Everything it decides goes to the launcher journal, one line each.

#include "platform/fs.h"
#include "shared/launcher_slots.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bootstrap
{

// Exit codes of the program.
inline constexpr int kExitStarted = 0;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitError = 3;
inline constexpr int kExitImageRefused = 4;
inline constexpr int kExitConfirmRefused = 5;
inline constexpr int kExitStartFailed = 6;

// A candidate is started at most this often without confirming itself.
inline constexpr std::int32_t kCandidateStartLimit = 2;

// The Launcher folder beside the folder that holds the bootstrap's own folder.
std::filesystem::path LauncherRootOf(const std::filesystem::path& bootstrapExecutable);

// The program entry: args[0] is the program path. Shows the failure box for codes 3, 4 and 6
// outside confirmation mode. What is for the console (the usage of --help) is added to console.
int BootstrapMain(const std::vector<std::string>& args, const std::filesystem::path& launcherRoot,
                  std::string& console);

struct LaunchPlan
{
    char slot = 'A';
    bool candidate = false;
    bool abandoned = false;
};

LaunchPlan PlanLauncherStart(launcher::LauncherSlots& slots);

// args[0] is the program path and is not passed on. Returns 0, 4 or 6; a slot state that
// cannot be read is thrown.
int ChooseLauncherSlot(const std::filesystem::path& launcherRoot, const std::vector<std::string>& args);

int StartLauncherSlot(const std::filesystem::path& launcherRoot, const launcher::LauncherSlots& slots,
                      bool candidate, const std::vector<std::string>& args);

// An open executable whose bytes hashed to the recorded digest. The descriptor stays open
// (and is what gets executed), so the hashed bytes are the started bytes.
// A shared lock on it marks the file in use, which the updaters respect.
struct CheckedImage
{
    platform::File file;
};

// Whether the file's SHA-256 equals the recorded digest (false when it cannot be opened or
// read, or the digest is empty); the open file is handed to the caller.
bool FileMatchesSha256(const std::filesystem::path& path, std::string_view expected, CheckedImage& image);

// The --confirm form: returns 0, 2 or 5.
int ConfirmLauncherSlot(const std::filesystem::path& launcherRoot, std::string_view slotText,
                        std::string_view generationText);

bool PromoteCandidate(launcher::LauncherSlots& slots, char slot, std::uint64_t generation);

// The path of the file that received the line, or empty when it was lost.
std::filesystem::path WriteBootstrapJournal(const std::filesystem::path& launcherRoot, std::string_view line);

void ShowBootstrapFailure(const std::filesystem::path& launcherRoot);

} // namespace bootstrap
