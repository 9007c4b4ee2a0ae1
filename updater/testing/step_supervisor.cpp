// The supervisor for the interruption tests: LumarisSupervisor's command line with the test's
// keys, stopped at the n-th write, sync or rename of the file layer, either killed there (as
// a power cut would end it) or with that step failing (as a full disk would).
//
//   lumaris_step_supervisor <step or 0> <kill|fail> <channel key> <release key> <root> <verb> ...

#include "platform/fs_steps.h"
#include "updater/network/network_access.h"
#include "updater/supervisor_command.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

std::uint64_t g_stopAt = 0;

bool KillAt(platform::FileStep, std::uint64_t number)
{
    if (number == g_stopAt)
    {
        std::raise(SIGKILL);
    }
    return true;
}

bool FailAt(platform::FileStep, std::uint64_t number)
{
    return number != g_stopAt;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 7)
    {
        return 2;
    }
    g_stopAt = std::strtoull(argv[1], nullptr, 10);
    if (g_stopAt != 0)
    {
        platform::SetFileStepHook(std::string(argv[2]) == "kill" ? &KillAt : &FailAt);
    }
    updater::UseNetworkServerAccess();
    updater::SupervisorOptions options;
    options.keys.channel = argv[3];
    options.keys.release = argv[4];
    options.lockPatience = std::chrono::milliseconds(0);
    std::vector<std::string> args{"LumarisSupervisor"};
    args.insert(args.end(), argv + 5, argv + argc);
    const int code = updater::UpdaterMain(args, options);
    std::printf("steps %llu\n", static_cast<unsigned long long>(platform::FileStepsTaken()));
    return code;
}
