#include "client/app/run_client.h"
#include "client/foundation/game_text.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

// The login server's address as 16 bytes of NUL-terminated dotted text. It is exported by
// name and kept in writable data so that a hex editor can change it in the executable
// file; nothing in the program writes it.
extern "C"
{
    __attribute__((visibility("default"), used)) char KorvanLoginIPv4[native::kLoginAddressFieldSize] =
        "127.0.0.1";
}

int main(int argc, char** argv)
{
    std::vector<std::u16string> arguments;
    try
    {
        for (int i = 1; i < argc; ++i)
        {
            arguments.push_back(native::Utf8ToWideText(argv[i]));
        }
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return native::RunClient(arguments,
                             std::span<const char, native::kLoginAddressFieldSize>(KorvanLoginIPv4));
}
