/*
 * Checks patches by round trip: CreateDelta makes one, ApplyDelta rebuilds the target, and the two
 * are compared as strings. Repeatable pseudo-random sources make the patch size meaningful, since
 * such bytes hardly compress unless they are matched against the source. The last test alters the
 * source or the patch and expects no result.
 */
#include "platform/delta.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The span only views the string, so the string must outlive its use.
std::span<const std::uint8_t> DeltaBytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Text(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string Pattern(std::size_t size, unsigned seed)
{
    std::string out(size, '\0');
    unsigned state = seed;
    for (char& c : out)
    {
        // Unsigned arithmetic wraps, so a seed gives the same bytes on each run. The top byte is
        // taken because the low bits of such a generator repeat quickly.
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

TEST(Delta, RebuildsTheTargetFromItsSourceWithASmallPatch)
{
    const std::string source = Pattern(200000, 1);
    std::string target = source;
    // Five bytes replace five, so later offsets stay put. The 13 appended bytes then make the
    // target 200013 long.
    target.replace(1000, 5, "patch");
    target += "appended tail";
    const std::vector<std::uint8_t> patch = platform::CreateDelta(DeltaBytes(source), DeltaBytes(target));
    ASSERT_FALSE(patch.empty());
    EXPECT_LT(patch.size(), 1000u); // the source's bytes are not carried again
    EXPECT_EQ(platform::DeltaTargetSizeOf(patch), target.size());

    const auto rebuilt = platform::ApplyDelta(DeltaBytes(source), patch);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(Text(*rebuilt), target);
}

TEST(Delta, AgainstNothingIsPlainCompression)
{
    const std::string target = "a target without a base";
    const auto patch = platform::CreateDelta({}, DeltaBytes(target));
    const auto rebuilt = platform::ApplyDelta({}, patch);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(Text(*rebuilt), target);
}

TEST(Delta, AnotherSourceOrADamagedPatchIsRefused)
{
    const std::string source = Pattern(100000, 2);
    std::string target = source;
    // Source and target now differ in a single byte, so the patch depends almost wholly on its
    // source.
    target[50000] ^= 0x55;
    const auto patch = platform::CreateDelta(DeltaBytes(source), DeltaBytes(target));

    EXPECT_FALSE(platform::ApplyDelta(DeltaBytes(Pattern(100000, 3)), patch)); // wrong base: checksum fails
    EXPECT_FALSE(platform::ApplyDelta({}, patch));

    std::vector<std::uint8_t> damaged = patch;
    damaged[damaged.size() / 2] ^= 0xFF;
    EXPECT_FALSE(platform::ApplyDelta(DeltaBytes(source), damaged));

    std::vector<std::uint8_t> trailing = patch;
    // The frame is now one byte shorter than the patch, which DeltaTargetSizeOf refuses.
    // ApplyDelta fails through the same check.
    trailing.push_back(0);
    EXPECT_FALSE(platform::DeltaTargetSizeOf(trailing));
    EXPECT_FALSE(platform::ApplyDelta(DeltaBytes(source), trailing));

    EXPECT_FALSE(platform::DeltaTargetSizeOf(std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(platform::DeltaTargetSizeOf({}));
}

} // namespace
