/*
 * Checks reading and removal of environment variables, including that a removed value no longer
 * shows in /proc/self/environ. That check runs in a fresh process, because the block there is laid
 * out at process start and a variable added later with setenv is not part of it. The child sends
 * its findings back as one line of words, which the parent compares whole. The other test works on
 * the test process's own environment.
 */
#include "platform/environment.h"

#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/test_fresh_process.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace platform
{
namespace
{

std::string EnvironBlock()
{
    return ReadWholeFileText("/proc/self/environ").value_or("<unreadable>");
}

// In a fresh process whose initial environment holds the secret twice under its name (the
// kernel keeps duplicates; the C library sees the first).
const bool kScrubRole = RegisterFreshProcessRole(
    "environment-scrub",
    []
    {
        // The secret has to be seen before the removal, or its absence afterwards would prove
        // nothing.
        std::string report;
        report +=
            EnvironBlock().find("s3cret-value") != std::string::npos ? "before:present " : "before:absent ";
        report += RemoveEnvironmentVariable("KORVAN_SCRUB_ME") ? "removed " : "refused ";
        report += std::getenv("KORVAN_SCRUB_ME") == nullptr ? "unset " : "still-set ";
        const std::string block = EnvironBlock();
        // The second value, s3cret-value-again, contains the first, so one search finds either
        // copy. The search for the name also catches an entry whose value alone was wiped.
        report += block.find("s3cret-value") == std::string::npos &&
                          block.find("KORVAN_SCRUB_ME") == std::string::npos
                      ? "block:clean "
                      : "block:leaks ";
        report +=
            block.find("KORVAN_KEEP_ME=kept") != std::string::npos && std::getenv("KORVAN_KEEP_ME") != nullptr
                ? "others:kept"
                : "others:lost";
        return report;
    });

TEST(Environment, RemovingAVariableWipesItFromTheInitialBlock)
{
    const FreshProcessResult child =
        RunFreshProcess("environment-scrub", {"KORVAN_KEEP_ME=kept", "KORVAN_SCRUB_ME=s3cret-value",
                                              "KORVAN_SCRUB_ME=s3cret-value-again"});
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "before:present removed unset block:clean others:kept");
}

TEST(Environment, ReadsUtf16WithWindowsBufferRules)
{
    ASSERT_EQ(setenv("KORVAN_ENV_TEST", "h\xC3\xA9llo \xF0\x9F\x98\x80", 1), 0);
    char16_t buffer[16] = {};
    // 'h', U+00E9, "llo ", one surrogate pair: 8 units.
    EXPECT_EQ(GetEnvironmentVariableW("KORVAN_ENV_TEST", buffer, 16), 8u);
    EXPECT_EQ(std::u16string(buffer), u"h\u00E9llo \U0001F600");
    char16_t small[8];
    small[0] = u'x';
    // Eight units of text need nine with the NUL, so this buffer is one short and must keep its
    // 'x'.
    EXPECT_EQ(GetEnvironmentVariableW("KORVAN_ENV_TEST", small, 8), 9u);
    EXPECT_EQ(small[0], u'x');

    // The literal is split because \xFF directly followed by b would be read as one longer hex
    // escape.
    ASSERT_EQ(setenv("KORVAN_ENV_TEST",
                     "a\xFF"
                     "b",
                     1),
              0);
    EXPECT_EQ(GetEnvironmentVariableW("KORVAN_ENV_TEST", buffer, 16), 3u);
    EXPECT_EQ(std::u16string(buffer), u"a\uFFFDb");

    EXPECT_TRUE(RemoveEnvironmentVariable("KORVAN_ENV_TEST"));
    EXPECT_EQ(GetEnvironmentVariableW("KORVAN_ENV_TEST", buffer, 16), 0u);
    EXPECT_EQ(GetLastError(), kErrorEnvvarNotFound);
    EXPECT_TRUE(RemoveEnvironmentVariable("KORVAN_ENV_TEST")) << "removing a missing variable succeeds";
    EXPECT_FALSE(RemoveEnvironmentVariable("BAD=NAME"));
    EXPECT_FALSE(RemoveEnvironmentVariable(""));
}

} // namespace
} // namespace platform
