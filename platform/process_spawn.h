#pragma once
// Starting other programs (CreateProcessW): an argument vector, never a shell and never a
// joined command line; only the descriptors named here reach the child, everything else is
// closed at the exec. Also the start of an already opened executable (fexecve), so the bytes
// a caller checked through that descriptor are the bytes that run.

#include "platform/fs.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

// The exit code a child reports when a signal ended it (a Windows process has no such
// ending; callers see one fixed code).
inline constexpr int kSignalExitCode = 255;

struct SpawnOptions
{
    std::filesystem::path workingFolder; // empty: the caller's
    bool nullStandardInput = false;      // standard input from /dev/null
    int standardOutput = -1; // descriptor for the child's 1 (and 2 with errorToOutput); -1 keeps the caller's
    bool errorToOutput = false;
    int passedDescriptor = -1; // handed to the child as its descriptor 3
    // "NAME=value" entries the child gets besides (or instead of the same names in) the
    // caller's environment.
    std::vector<std::string> environment;
    // Inherited entries whose name begins with this text (ASCII case ignored) are left out;
    // empty leaves them all.
    std::string removedNamePrefix;
    int standardInput = -1; // descriptor for the child's 0; -1 keeps the caller's
    // The child leads a process group of its own (a job object of its own), so that it can be
    // ended together with everything it started.
    bool newProcessGroup = false;
};

// The descriptor a child receives as SpawnOptions::passedDescriptor.
inline constexpr int kPassedDescriptor = 3;

// posix_spawn of program with argv (argv[0] included) and the caller's environment. The
// child's process id, or nullopt with the last error set to the Win32 code of the failure.
std::optional<int> SpawnProcess(const std::filesystem::path& program, const std::vector<std::string>& argv,
                                const SpawnOptions& options = {});

// Starts the executable open at fd (fexecve) in a new process with argv and the caller's
// environment, in workingFolder. Returns the child's id once the exec has succeeded, or
// nullopt with the last error set from the exec's failure.
std::optional<int> SpawnOpenExecutable(int fd, const std::vector<std::string>& argv,
                                       const std::filesystem::path& workingFolder);

// Runs the program with standard input from /dev/null and its standard output and error into
// one pipe, collects everything written until the child and all it started have closed that
// pipe, then waits for it. The exit code, or nullopt (last error set) when no child ran;
// captureFailed is set when the pipe itself could not be made.
std::optional<int> RunAndCapture(const std::filesystem::path& program, const std::vector<std::string>& argv,
                                 std::string& output, bool& captureFailed, int passedDescriptor = -1,
                                 const std::vector<std::string>& environment = {});

// RunAndCapture with a time limit (a job object whose wait runs out): the child runs in a
// process group of its own, and when it has not ended and closed its output within
// timeLimitMilliseconds, the whole group is ended (TerminateJobObject) and timedOut is set.
// What it wrote until then stays in output; the exit code is kSignalExitCode then.
std::optional<int> RunAndCaptureWithin(const std::filesystem::path& program, const std::vector<std::string>& argv,
                                       std::string& output, bool& captureFailed, bool& timedOut,
                                       std::uint32_t timeLimitMilliseconds, int passedDescriptor = -1,
                                       const std::vector<std::string>& environment = {});

// Takes a shared lock on an open executable: the running-program mark that the updaters'
// "in use" test looks for. Held until the descriptor is closed; false when it cannot be taken.
bool MarkExecutableInUse(const File& file);
// True only when a running program holds the mark on the file; a missing file, or one that
// cannot be opened or tested, is not in use.
bool IsExecutableInUse(const std::filesystem::path& file);

// Waits for a child of this process; its exit code, kSignalExitCode after a signal, -1 when
// it cannot be waited for.
int WaitForChild(int processId);

// An anonymous pipe (CreatePipe): both ends close-on-exec, so only a descriptor handed to one
// child (SpawnOptions::standardInput) reaches it. nullopt with the last error set.
struct AnonymousPipe
{
    File readEnd;
    File writeEnd;
};
std::optional<AnonymousPipe> CreateAnonymousPipe();
// WriteFile on a pipe: every byte or false (last error set); a reader that went away is a
// failure, not a signal.
bool WriteAllToPipe(const File& writeEnd, std::string_view bytes);

// ReadFile on a pipe: the bytes of one read (0 at its end), or nullopt (last error set).
std::optional<std::size_t> ReadFromPipe(const File& readEnd, void* buffer, std::size_t size);

// TerminateProcess on a child of this process without waiting for it: whoever waits for the
// child sees it end.
void KillChild(int processId);
// KillChild, then waits for it so nothing is left behind.
void EndChild(int processId);
// WM_CLOSE to a child's visible top-level windows: the close request (SIGTERM) that the
// programs of this system take as their window being closed (close_request.h), so the child
// ends the way it does when its user closes it. False (last error set) when it is gone.
bool AskChildToClose(int processId);

} // namespace platform
