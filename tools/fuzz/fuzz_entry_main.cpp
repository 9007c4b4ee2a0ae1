// The libFuzzer driver of every target. The fuzz build links the targets into this one program
// and makes a link fuzz_<target> to it for each; the program runs the target its own name names.
#include "tools/fuzz/fuzz_targets.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace
{
const fuzz::FuzzTarget* chosenTarget = nullptr;

// "build-fuzz/tools/fuzz/fuzz_world_routing" -> "world_routing"; empty when the name is not a
// target's link.
std::string_view TargetNameOf(std::string_view program)
{
    const std::size_t slash = program.find_last_of('/');
    if (slash != std::string_view::npos)
        program.remove_prefix(slash + 1);
    constexpr std::string_view prefix = "fuzz_";
    if (program.substr(0, prefix.size()) != prefix)
        return {};
    return program.substr(prefix.size());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::string_view program = *argc > 0 ? (*argv)[0] : "";
    chosenTarget = fuzz::FindFuzzTarget(TargetNameOf(program));
    if (chosenTarget == nullptr)
    {
        std::fprintf(stderr, "%.*s: no fuzz target by this name; run it through its link fuzz_<target>\n",
                     static_cast<int>(program.size()), program.data());
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::RunGuarded(*chosenTarget, std::span<const std::uint8_t>(data, size));
    return 0;
}
