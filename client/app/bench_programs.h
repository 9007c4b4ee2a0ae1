// Running a program whole for the benchmarks that measure the game next to a plain Vulkan floor:
// the process is timed from its start to its exit and what the kernel counted of it (context
// switches, peak memory) is read when it is reaped, so every thread the driver starts counts.
#pragma once

#include "platform/gpu/gpu.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace native::bench
{

struct ProgramRun
{
    double wallMilliseconds = 0; // process start to exit
    double voluntarySwitches = 0;
    double involuntarySwitches = 0;
    double peakMiB = 0;          // peak resident set
    std::string output;          // standard output
    long pid = 0;
    // The steady clock (CLOCK_MONOTONIC) in microseconds just before the process was started; a
    // program that prints its own moments on that clock can be timed from its start with it.
    double startMicroseconds = 0;
};

// The kernel carries the peak resident set of the memory a process replaces by exec into its own
// peak; a spawned child starts in this process's memory, so its peak as wait4 reports it is at
// least this process's peak (the demo folder written here takes more than the floor itself). So
// this process's free heap is given back and its peak lowered to what is resident now, before
// each start, to keep the child's figure its own.
inline void LowerOwnPeakResidentSet()
{
    malloc_trim(0);
    if (std::FILE* file = std::fopen("/proc/self/clear_refs", "w"))
    {
        std::fputs("5", file);
        std::fclose(file);
    }
}

// Runs program with arguments in folder under exactly the given environment, its standard output
// kept in folder/stdout.txt, and waits for it; a failed start or a failing exit throws.
inline ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                             const std::filesystem::path& folder, std::vector<std::string> environment)
{
    const std::filesystem::path outputPath = folder / "stdout.txt";
    std::vector<std::string> argvText{program.string()};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argvText)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    LowerOwnPeakResidentSet();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program.string());
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        throw std::runtime_error("cannot wait for " + program.string());
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program.filename().string() + " failed");
    ProgramRun run;
    run.wallMilliseconds = std::chrono::duration<double, std::milli>(end - start).count();
    run.pid = static_cast<long>(child);
    run.startMicroseconds = std::chrono::duration<double, std::micro>(start.time_since_epoch()).count();
    run.voluntarySwitches = static_cast<double>(usage.ru_nvcsw);
    run.involuntarySwitches = static_cast<double>(usage.ru_nivcsw);
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
    std::ifstream in(outputPath);
    std::ostringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

// Milliseconds from the program's start to the moment it names after marker ("<marker><us>", its
// steady clock in microseconds) on the last line of text that has it; nullopt without one. The
// floor prints that moment on its standard output, the game in its session log, both right after
// the call that presents their first frame returns.
inline std::optional<double> MillisecondsToMoment(const ProgramRun& run, const std::string& text,
                                                  const std::string& marker)
{
    const auto at = text.rfind(marker);
    if (at == std::string::npos)
        return std::nullopt;
    return (std::strtod(text.c_str() + at + marker.size(), nullptr) - run.startMicroseconds) / 1000.0;
}

// The game's first presented frame, from its session logs in folder (the lines of its own pid).
inline std::optional<double> GameFirstPresentMilliseconds(const ProgramRun& run, const std::filesystem::path& folder)
{
    const std::string tag = "[" + std::to_string(run.pid) + "] ";
    std::string lines;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path().filename().string().rfind("session-", 0) != 0)
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (line.find(tag) != std::string::npos && line.find("startup: first frame presented") != std::string::npos)
                lines += line + "\n";
    }
    return MillisecondsToMoment(run, lines, "steady clock ");
}

// The floor's environment: the given one, with the loader limited to the software rasteriser's
// driver as the game limits itself under --warp (unless the environment already chooses drivers),
// so that neither side is charged for starting drivers the other never loads.
inline std::vector<std::string> FloorEnvironment(std::vector<std::string> environment)
{
    const std::string manifest = platform::gpu::SoftwareDriverManifest();
    bool chosen = false;
    for (const std::string& entry : environment)
        chosen = chosen || entry.starts_with("VK_DRIVER_FILES=") || entry.starts_with("VK_ICD_FILENAMES=");
    if (!chosen && !manifest.empty())
        environment.push_back("VK_DRIVER_FILES=" + manifest);
    return environment;
}

} // namespace native::bench
