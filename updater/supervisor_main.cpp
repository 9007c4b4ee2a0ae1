// LumarisSupervisor: the release updater's console program, run by the launcher.

#include "shared/built_in_keys.h"
#include "updater/network/network_access.h"
#include "updater/supervisor_command.h"

#include <string>
#include <vector>

// Hands the command line to UpdaterMain and exits with its result, after selecting network server
// access and filling the options with the built-in record and patch list keys.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv, argv + argc);
    updater::UseNetworkServerAccess();
    updater::SupervisorOptions options;
    options.keys = updater::BuiltInRecordKeys();
    options.launcherKeys = std::string(launcher::BuiltInPatchListKeys());
    return updater::UpdaterMain(args, options);
}
