// A stand-in for the helper program in the pipe server's tests: prints its arguments and ends
// with an exit code the verb chooses (verify 3, as when damage is found; start prints more
// than one read's worth; rollback takes a moment). With a file "hang" in the folder it works
// on, start never ends: it leaves a process of its own that holds the output, writes that
// process's id to "hang.pid" and waits for ever.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <fstream>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::string line = "args:";
    for (int i = 1; i < argc; ++i)
    {
        line += (i == 1 ? " " : "|");
        // A folder passed as a descriptor is shown as the folder it is.
        const std::string arg = argv[i];
        line += arg.rfind("/proc/self/fd/", 0) == 0 ? std::filesystem::canonical(arg).string() + " (passed)"
                                                    : arg;
    }
    std::printf("%s\n", line.c_str());
    const std::string verb = argc > 2 ? argv[2] : "";
    if (verb == "start" && argc > 1 && std::filesystem::exists(std::filesystem::path(argv[1]) / "hang"))
    {
        std::printf("hanging\n");
        std::fflush(stdout);
        const pid_t left = fork();
        if (left == 0)
        {
            for (;;)
            {
                pause();
            }
        }
        {
            std::ofstream(std::filesystem::path(argv[1]) / "hang.pid.tmp") << left << "\n";
        }
        std::filesystem::rename(std::filesystem::path(argv[1]) / "hang.pid.tmp",
                                std::filesystem::path(argv[1]) / "hang.pid");
        for (;;)
        {
            pause();
        }
    }
    if (verb == "start")
    {
        std::printf("%s\n", std::string(6000, 'x').c_str());
    }
    if (verb == "repair-from")
    {
        const char* caller = std::getenv("LUMARIS_UPDATE_CALLER");
        std::printf("caller %s\n", caller ? caller : "none");
    }
    if (verb == "rollback")
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::fflush(stdout);
    std::fprintf(stderr, "done\n");
    return verb == "verify" ? 3 : 0;
}
