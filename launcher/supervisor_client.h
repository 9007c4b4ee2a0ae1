#pragma once
// The launcher drives the release programs as child processes: their verbs on an argument
// vector, their standard output read line by line ("progress <done> <total>" lines become
// progress calls, every other line is the run's output) and the exit code as the verdict.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher
{

struct SupervisorRun
{
    std::int32_t exitCode = -1; // -1: not started
    std::string output;         // every line but the progress lines, with its line end
};

using SupervisorProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;
using PhaseProgress = std::function<void(std::string_view phase, std::uint64_t done, std::uint64_t total)>;

// Runs program with root and then the list as its arguments. With track, the run is the
// background run that StopBackgroundSupervisor ends.
SupervisorRun RunSupervisorProcess(const std::filesystem::path& program, const std::u16string& root,
                                   const std::vector<std::u16string>& list, const SupervisorProgress& progress,
                                   bool track);

// The verb through the update service, or the update helper when the service cannot be asked.
SupervisorRun RunLocalVerb(const std::vector<std::u16string>& list, const std::filesystem::path& updateHelper,
                           const std::filesystem::path& installRoot, const PhaseProgress& progress);

SupervisorRun RunReleaseCheck(const std::filesystem::path& gameFolder, const std::u16string& address,
                              const std::u16string& channelName);
SupervisorRun StageReleaseInBackground(const std::filesystem::path& gameFolder, const std::u16string& address,
                                       const std::u16string& channelName, std::uint64_t limitBytesPerSecond);
// Ends the background run; its runner sees exit code 1.
void StopBackgroundSupervisor();
// While refused (the launcher is closing), the background run is ended and so is every one
// that starts, as it starts.
void RefuseBackgroundSupervisorRuns(bool refuse);
// Rewrites the installation's supervisor and update helper from the carried payload, once
// per process.
void RefreshSupervisorProgramsOnce();

std::string SupervisorErrorText(const SupervisorRun& run);

std::filesystem::path SupervisorFolder();
bool SupervisorProgramPresent();
std::filesystem::path ReleaseInstallRoot(const std::filesystem::path& gameFolder);
std::uint64_t ReadInstalledGeneration(const std::filesystem::path& gameFolder);

} // namespace launcher
