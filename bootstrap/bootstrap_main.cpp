/*
 * Runs the bootstrap on the Launcher folder derived from its own executable's path, then prints
 * the collected console text and returns the code.
 */
#include "bootstrap/bootstrap.h"

#include "platform/console.h"
#include "shared/launcher_helpers.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    std::string console;
    const int code =
        bootstrap::BootstrapMain(args, bootstrap::LauncherRootOf(launcher::ModulePath()), console);
    platform::WriteConsoleText(console);
    return code;
}
