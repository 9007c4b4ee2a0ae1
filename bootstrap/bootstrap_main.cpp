#include "bootstrap/bootstrap.h"

#include "shared/launcher_helpers.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    return bootstrap::BootstrapMain(args, bootstrap::LauncherRootOf(launcher::ModulePath()));
}
