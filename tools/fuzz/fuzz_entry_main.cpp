// The libFuzzer driver of one target (its name is a compile definition).
#include "tools/fuzz/fuzz_targets.h"

#include <cstdio>
#include <cstdlib>

namespace
{
const fuzz::FuzzTarget& Target()
{
    static const fuzz::FuzzTarget* target = fuzz::FindFuzzTarget(KORVAN_FUZZ_TARGET);
    if (target == nullptr)
    {
        std::fprintf(stderr, "unknown fuzz target %s\n", KORVAN_FUZZ_TARGET);
        std::abort();
    }
    return *target;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::RunGuarded(Target(), std::span<const std::uint8_t>(data, size));
    return 0;
}
