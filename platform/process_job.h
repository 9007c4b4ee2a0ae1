#pragma once
// A program run as a job (a job object whose processes end when it closes): the program and
// everything it starts are ended when the wait is over, whether it finished or not. The
// program runs from the very descriptor the caller opened (fexecve), so the bytes a caller
// checked through it are the bytes that run.

#include "platform/fs.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform
{

// The user a job runs as instead of the caller's (only a process running as root can).
struct JobUser
{
    std::uint32_t userId = 0;
    std::uint32_t groupId = 0;
};

// Runs the executable open at `program` with argv (argv[0] included), without standard
// streams (all three on /dev/null), in workingFolder, in a process group of its own, and
// waits up to `limit`. The exit code when it ended in time; nothing when it could not start,
// was ended by a signal or overran the limit. Either way every process left in its group is
// ended before this returns. With a user, the program runs with that user's ids and no
// supplementary groups; failing to take them is failing to start.
std::optional<int> RunInJob(const File& program, const std::vector<std::string>& argv,
                            const std::filesystem::path& workingFolder, std::chrono::milliseconds limit,
                            const std::optional<JobUser>& user = std::nullopt);

// True when this process may run a job as another user (it runs as root).
bool CanRunJobsAsOtherUsers();
// Makes the user the owner of the entry (not of a link's target), so a job running as that
// user can write it; false on failure.
bool GiveToJobUser(const std::filesystem::path& path, const JobUser& user);

} // namespace platform
