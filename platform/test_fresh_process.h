#pragma once
// Runs a piece of a test in a freshly executed copy of the test program, for state that only
// a new process has (the environment block the kernel builds at exec). The piece registers
// itself by name at static initialisation; in the copy started for it, it runs before main,
// writes its text result to standard output and ends the process.

#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform
{

inline constexpr const char* kFreshProcessRoleVariable = "KORVAN_TEST_FRESH_PROCESS";

struct FreshProcessResult
{
    int exitCode = -1; // -1 when the process did not end normally
    std::string output;
};

// Call from a namespace-scope initialiser: returns normally except in the copy started for
// this role.
inline bool RegisterFreshProcessRole(const char* role, const std::function<std::string()>& body)
{
    const char* wanted = std::getenv(kFreshProcessRoleVariable);
    if (wanted == nullptr || std::string(wanted) != role)
    {
        return false;
    }
    int code = 0;
    std::string output;
    try
    {
        output = body();
    }
    catch (...)
    {
        code = 2;
    }
    const char* data = output.data();
    std::size_t left = output.size();
    while (left > 0)
    {
        const ssize_t put = write(STDOUT_FILENO, data, left);
        if (put <= 0)
        {
            break;
        }
        data += put;
        left -= static_cast<std::size_t>(put);
    }
    _exit(code);
}

// Starts this program again with the role and the extra "NAME=value" entries in its initial
// environment, and collects its standard output.
inline FreshProcessResult RunFreshProcess(const char* role, const std::vector<std::string>& extraEnvironment)
{
    FreshProcessResult result;
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        entries.emplace_back(*entry);
    }
    entries.insert(entries.end(), extraEnvironment.begin(), extraEnvironment.end());
    entries.push_back(std::string(kFreshProcessRoleVariable) + "=" + role);
    std::vector<char*> envp;
    for (std::string& entry : entries)
    {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    char* argv[] = {program.data(), nullptr};

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
    {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0)
    {
        close(pipeEnds[0]);
        return result;
    }
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
    {
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace platform
