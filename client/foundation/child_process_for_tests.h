#pragma once
// Runs a piece of a test in a forked child, for state that lives once per process (the
// session log opens once and stays open). The child's text result comes back through a
// pipe; the child ends with exit(), so exit handlers run as in a real process end.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace native
{

struct ChildResult
{
    pid_t pid = -1;
    int exitCode = -1; // -1 when the child did not end normally
    std::string output;
};

inline ChildResult RunInChild(const std::function<std::string()>& body)
{
    ChildResult result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
    {
        return result;
    }
    std::fflush(nullptr);
    result.pid = fork();
    if (result.pid == 0)
    {
        close(pipeEnds[0]);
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
            const ssize_t put = write(pipeEnds[1], data, left);
            if (put <= 0)
            {
                break;
            }
            data += put;
            left -= static_cast<std::size_t>(put);
        }
        close(pipeEnds[1]);
        std::exit(code);
    }
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
    {
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(result.pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace native
