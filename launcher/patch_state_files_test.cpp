/*
 * Exercises the fence, history index, update-state and in-place writer helpers against real files
 * in a temporary folder and a local update server. Each test builds its own PatchSite, so nothing
 * carries over between tests. Within a test the steps build on each other: a fence or file left by
 * one call is the starting point of the next, so reordering them changes what is proved. An absent
 * file reads back as "<missing>", which tells it apart from an empty one.
 */
#include "launcher/patch_state_files.h"

#include "launcher/patch_test_site.h"

#include <gtest/gtest.h>

namespace launcher
{
namespace
{

using testing::PatchSite;

TEST(UpdateFence, RefusesOlderListsAndRaisesOnlyWhenSaving)
{
    PatchSite site;
    const std::filesystem::path game = site.game();
    std::string error;
    // Version 0 passes but leaves no fence behind, even with save set.
    EXPECT_TRUE(CheckPatchListFence(game, 0, "stable", true, &error));
    EXPECT_EQ(site.read("LumarisLauncher.fence"), "<missing>");
    EXPECT_TRUE(CheckPatchListFence(game, 5, "stable", false, &error));
    EXPECT_EQ(site.read("LumarisLauncher.fence"), "<missing>");
    EXPECT_TRUE(CheckPatchListFence(game, 5, "", true, &error));
    EXPECT_EQ(site.read("LumarisLauncher.fence"), "5\n");
    // The fence now holds 5, so 4 is refused even without save, while 6 below passes and leaves
    // the 5 in place.
    EXPECT_FALSE(CheckPatchListFence(game, 4, "stable", false, &error));
    EXPECT_EQ(error, "The patch list is older than one this launcher already installed. Nothing was changed.");
    EXPECT_TRUE(CheckPatchListFence(game, 6, "stable", false, &error));
    EXPECT_EQ(site.read("LumarisLauncher.fence"), "5\n");
    // Channels keep their own fences.
    EXPECT_TRUE(CheckPatchListFence(game, 1, "beta", true, &error));
    EXPECT_EQ(site.read("LumarisLauncher-beta.fence"), "1\n");

    site.write("QuillmereLauncher-staff.fence", "7\r\n");
    EXPECT_FALSE(CheckPatchListFence(game, 6, "staff", false, &error));
    EXPECT_EQ(site.read("LumarisLauncher-staff.fence"), "7\r\n");

    // A fence that does not parse refuses the list instead of counting as no fence. The last value
    // is one above the largest 32-bit signed integer.
    for (const char* content : {"7 ", "+7", "abc", "-1", "", "2147483648"})
    {
        site.write("LumarisLauncher-dev.fence", content);
        error.clear();
        EXPECT_FALSE(CheckPatchListFence(game, 9, "dev", false, &error)) << content;
        EXPECT_EQ(error, "The saved update history cannot be read. Check access to the installation folder or "
                         "repair it with Setup.")
            << content;
    }
}

TEST(PatchHistory, IndexIsCleanedForThePage)
{
    // A bare number gains an empty label, while a ten-digit or non-digit number drops its line. A
    // carriage return spoils the bare 9 but becomes a space inside a label.
    EXPECT_EQ(CleanHistoryIndex("7\n8\tSummer patch\n1234567890\tlong\nx1\tletters\n9\r\n10\tend\r\n"),
              "7\t\n8\tSummer patch\n10\tend \n");
    EXPECT_EQ(CleanHistoryIndex("3\t" + std::string(100, 'L') + "\n"), "3\t" + std::string(64, 'L') + "\n");
    std::string big;
    for (int i = 0; i < 200; ++i)
    {
        big += "1\t" + std::string(40, 'x') + "\n";
    }
    // Each line is 43 bytes, so the limit is crossed by the 96th line, at 4128 bytes, and that
    // line is kept whole.
    const std::string cleaned = CleanHistoryIndex(big);
    EXPECT_GE(cleaned.size(), 4096u);
    EXPECT_LT(cleaned.size(), 4096u + 44u);

    PatchSite site;
    site.server().put("launcher/beta/history/index.txt", "4\tBeta four\n");
    EXPECT_EQ(FetchHistoryIndex(site.site(), "beta"), "4\tBeta four\n");
    EXPECT_EQ(FetchHistoryIndex(site.site(), "stable"), "");
    EXPECT_EQ(FetchHistoryIndex(site.site(), "nightly"), "");
}

TEST(UpdateState, VersionLineAndApplyingPhase)
{
    PatchSite site;
    const std::filesystem::path game = site.temp() / "Game" / "Runtime";
    const std::filesystem::path state = site.temp() / "Game" / "State" / "update-state";
    EXPECT_EQ(UpdateStatePath(game), state);
    EXPECT_EQ(UpdateStateVersion(game), 0);
    platform::CreateFolders(state.parent_path());
    platform::CreateFolders(game);
    // The version sits on the first line here, which is not searched, so the result stays 0.
    std::ofstream(state) << "version=9\nphase=done\n";
    EXPECT_EQ(UpdateStateVersion(game), 0);
    EXPECT_FALSE(UpdateStateApplying(game));
    // Reopening truncates the old text, and the temporary stream closes at the semicolon, before
    // the reads. Digits count up to the first other character, giving 12.
    std::ofstream(state) << "phase=applying\nversion=12x\n";
    EXPECT_EQ(UpdateStateVersion(game), 12);
    EXPECT_TRUE(UpdateStateApplying(game));
    // A writable game folder is never service-managed, and outside a slot nothing stages.
    EXPECT_FALSE(ServiceManagedInstallFrom(true, game));
    EXPECT_FALSE(ServiceManagedInstallFrom(false, site.temp() / "Game" / "Missing"));
    // The missing folder cannot be written, yet its parent is still Game, so the same update-state
    // file is found.
    EXPECT_TRUE(ServiceManagedInstallFrom(true, site.temp() / "Game" / "Missing"));
}

TEST(WriteFileInPlace, WritesPlainFilesOnly)
{
    PatchSite site;
    const std::filesystem::path file = site.game() / "x.txt";
    EXPECT_TRUE(WriteFileInPlace(file, "longer text"));
    // Five bytes over eleven: leftover text would show if the end were not cut.
    EXPECT_TRUE(WriteFileInPlace(file, "short"));
    EXPECT_EQ(site.read("x.txt"), "short");
    // The second name raises the link count to two, so writing through either is refused.
    std::filesystem::create_hard_link(file, site.game() / "y.txt");
    EXPECT_FALSE(WriteFileInPlace(file, "nope"));
    std::filesystem::create_symlink(file, site.game() / "z.txt");
    EXPECT_FALSE(WriteFileInPlace(site.game() / "z.txt", "nope"));
    EXPECT_FALSE(WriteFileInPlace(site.game(), "nope"));
    EXPECT_EQ(site.read("x.txt"), "short");
}

} // namespace
} // namespace launcher
