// Build step: makes the Setup program, the launcher carrying the other programs.
//   lumaris-setup-pack <launcher> <output> <id>=<file> ...

#include "launcher/setup_payload.h"

#include <charconv>
#include <cstdio>
#include <string>

// Exits with 2 for arguments it cannot use and with 1 when the Setup could not be written. A
// launcher and an output are enough: without further arguments the output carries an index of no
// rows.
int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fputs("usage: lumaris-setup-pack <launcher> <output> <id>=<file> ...\n", stderr);
        return 2;
    }
    std::vector<std::pair<std::uint16_t, std::filesystem::path>> files;
    for (int i = 3; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const std::size_t equals = argument.find('=');
        std::uint16_t id = 0;
        // The id must be all of the text before the first '=' and fit 16 bits: "90=a=b" gives id
        // 90 and the path "a=b", while "=a", "9x=a" and "70000=a" are refused.
        const auto [end, error] = std::from_chars(argument.data(), argument.data() + (equals == std::string::npos ? 0 : equals), id);
        if (equals == std::string::npos || error != std::errc{} || end != argument.data() + equals)
        {
            std::fprintf(stderr, "lumaris-setup-pack: not <id>=<file>: %s\n", argument.c_str());
            return 2;
        }
        files.emplace_back(id, argument.substr(equals + 1));
    }
    std::string reason;
    if (!launcher::install::WriteSetupProgram(argv[1], files, argv[2], reason))
    {
        std::fprintf(stderr, "lumaris-setup-pack: %s\n", reason.c_str());
        return 1;
    }
    return 0;
}
