// A pipe client for the pipe server's tests that can run as another user:
//   lumaris_pipe_probe <socket> <user id or -> <request>
// Prints the answer; exit code 1 when it cannot connect or switch users. With the request
// --silent it sends nothing, waits until the server closes the connection and prints "closed".
#include "platform/ipc.h"

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        return 1;
    }
    if (std::string(argv[2]) != "-")
    {
        const auto id = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
        if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0)
        {
            return 1;
        }
    }
    std::optional<platform::LocalStream> stream = platform::ConnectLocalPipe(argv[1]);
    if (!stream)
    {
        return 1;
    }
    if (std::string(argv[3]) == "--silent")
    {
        stream->readToEnd(1 << 20, 0);
        std::fputs("closed\n", stdout);
        return 0;
    }
    stream->writeAll(argv[3], 0);
    stream->shutdownSending();
    const std::optional<std::string> answer = stream->readToEnd(1 << 20, 0);
    std::fputs(answer.value_or("").c_str(), stdout);
    return 0;
}
