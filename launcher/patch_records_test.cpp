/*
 * Checks the rules shared by patch runs through their edges rather than their ordinary use:
 * requests made in the wrong state, path spellings that must or must not count as protected, the
 * inputs a staging key depends on, and channel names outside the table. Each test stands alone and
 * touches neither disk nor network.
 */
#include "launcher/patch_records.h"

#include <gtest/gtest.h>

namespace launcher
{
namespace
{

TEST(TryClaimBusyState, PausesAndCancelsOnlyWhileDownloading)
{
    std::atomic<std::int32_t> word{kTransferDownloading};
    EXPECT_TRUE(TryClaimBusyState(word, kTransferPauseRequested));
    EXPECT_EQ(word.load(), kTransferPauseRequested);
    // Idle, paused and cancelled each refuse a cancel and keep their value, so the first request
    // stands.
    for (const std::int32_t held : {0, 2, 3})
    {
        word = held;
        EXPECT_FALSE(TryClaimBusyState(word, kTransferCancelRequested));
        EXPECT_EQ(word.load(), held);
    }
    // While downloading, the word itself is at fault: 1 and 4 are no requests and must leave the
    // state alone.
    word = kTransferDownloading;
    EXPECT_FALSE(TryClaimBusyState(word, 1));
    EXPECT_FALSE(TryClaimBusyState(word, 4));
    EXPECT_EQ(word.load(), kTransferDownloading);
    EXPECT_TRUE(TryClaimBusyState(word, kTransferCancelRequested));

    PatchControl controls;
    EXPECT_FALSE(SetTransferLimit(controls, 300));
    EXPECT_TRUE(SetTransferLimit(controls, 1024));
    EXPECT_EQ(controls.limitKiB.load(), 1024);
}

TEST(ProtectedPath, KeepsPlayerFilesAndTheLaunchersOwn)
{
    // Includes other spellings of protected names: a short name, a trailing dot or space, device
    // names and different letter case.
    for (const char* path : {"QuillmereClient/Saved/x.ini", "LAUNCH~1.INI", "launcher.ini.", "con.txt", "a/COM1",
                             "lumarislauncher-beta.fence", "data/file.lumaris-old", "Config.ini", "x/launcher-cache.txt",
                             "QuillmereLauncher.fence", "a.quillmere-part", "saved /x"})
    {
        EXPECT_TRUE(IsProtectedPath(path)) << path;
    }
    // Near misses that must stay patchable: console.dll only begins like a device name, and com10
    // has one digit too many.
    for (const char* path : {"QuillmereClient/Binaries/Win64/console.dll", "com10.txt", "data/saved.pak",
                             "lumarislauncher.exe", "config.ini.bak"})
    {
        EXPECT_FALSE(IsProtectedPath(path)) << path;
    }
}

TEST(StagingKey, DependsOnChannelButNotOnLetterCase)
{
    const std::string stable = StagingKey("https://site", "/Games/Korvan", "stable");
    EXPECT_EQ(stable.size(), 64u);
    EXPECT_NE(stable, StagingKey("https://site", "/Games/Korvan", "beta"));
    EXPECT_EQ(stable, StagingKey("https://site", "/games/KORVAN", "stable"));
    EXPECT_NE(stable, StagingKey("https://other", "/Games/Korvan", "stable"));
}

TEST(LauncherChannelPath, MapsTheThreeChannels)
{
    std::string path = "untouched";
    std::vector<std::string> names;
    ASSERT_TRUE(LauncherChannelPath("stable", path, names));
    EXPECT_EQ(path, "/launcher");
    EXPECT_EQ(names, (std::vector<std::string>{"", "live"}));
    ASSERT_TRUE(LauncherChannelPath("", path, names));
    EXPECT_EQ(path, "/launcher");
    ASSERT_TRUE(LauncherChannelPath("beta", path, names));
    EXPECT_EQ(path, "/launcher/beta");
    ASSERT_TRUE(LauncherChannelPath("internal", path, names));
    EXPECT_EQ(path, "/launcher/internal");
    EXPECT_EQ(names, (std::vector<std::string>{"staff", "dev"}));
    EXPECT_FALSE(LauncherChannelPath("Beta", path, names));
    EXPECT_FALSE(LauncherChannelPath("nightly", path, names));
    // Still the path of the last success, so a refused name wrote nothing.
    EXPECT_EQ(path, "/launcher/internal");
}

} // namespace
} // namespace launcher
