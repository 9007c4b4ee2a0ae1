#pragma once
// The command line of LumarisSupervisor: checks the arguments, prepares the root, takes the
// store lock, runs one verb and turns its outcome into an exit code (0 success, 1 failure with
// an "error: " line, 2 command line not accepted).

#include "updater/signed_fields.h"

#include <chrono>
#include <string>
#include <string>
#include <vector>

namespace updater
{

struct SupervisorOptions
{
    RecordKeys keys;                                              // the keys records must verify with
    std::chrono::milliseconds lockPatience = std::chrono::seconds(30); // how long to wait for the store lock
    std::string launcherKeys; // the launcher lists' keys (comma-separated) install-launcher checks with
};

// args[0] is the program name.
int UpdaterMain(const std::vector<std::string>& args, const SupervisorOptions& options);

} // namespace updater
