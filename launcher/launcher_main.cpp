/*
 * Converts the arguments after the program name to UTF-16 and returns LauncherMain's exit code.
 */
#include "launcher/launcher_entry.h"
#include "shared/launcher_helpers.h"

int main(int argc, char** argv)
{
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i)
    {
        arguments.push_back(launcher::Utf8ToUtf16(argv[i]));
    }
    return launcher::LauncherMain(arguments);
}
