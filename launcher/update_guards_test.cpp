/*
 * Runs the update guards against real files, folders and links in temporary folders. The link
 * tests build trees with links at different depths and compare the batch pass with the
 * single-target test, then turn a folder into a link halfway. Other tests change a file's link
 * count while it is open, check the free-space sum at its exact limit, and compare permissions
 * before and after service access is granted. The transfer hold test also changes the environment
 * and the executable path, and undoes both at its end.
 */
#include "launcher/update_guards.h"

#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace launcher
{
namespace
{

TEST(UpdateGuards, LinkTestBelowTheGameFolder)
{
    platform::TestTempFolder temp;
    const std::filesystem::path game = temp / "game";
    std::filesystem::create_directories(game / "data");
    std::filesystem::create_directories(temp / "elsewhere");
    std::filesystem::create_directory_symlink(temp / "elsewhere", game / "linked");
    // Here the base itself is the link, which must be refused although everything below it is
    // plain.
    std::filesystem::create_directory_symlink(game, temp / "gamelink");

    // The folder "a" does not exist; normalising turns the path into game/b before a prefix is
    // tested.
    EXPECT_TRUE(IsSafeUpdatePath(game, game / "a" / ".." / "b"));
    EXPECT_TRUE(IsSafeUpdatePath(game, game / "data" / "new" / "file.pak"));
    EXPECT_FALSE(IsSafeUpdatePath(game, game / ".." / "x"));
    EXPECT_TRUE(IsSafeUpdatePath(game, game)); // its relative form is "."
    // The file is missing, which alone would pass; the refusal comes from the prefix "linked".
    EXPECT_FALSE(IsSafeUpdatePath(game, game / "linked" / "missing.pak"));
    EXPECT_FALSE(IsSafeUpdatePath(temp / "gamelink", temp / "gamelink" / "data" / "x"));
    EXPECT_FALSE(IsSafeUpdatePath("", game / "x"));
    // Both names begin with "game", so a plain text comparison would accept this. The check that
    // returns true for all paths leaves containment as the only reason to refuse.
    EXPECT_FALSE(IsInsideFolder(game, temp / "gameother", [](const std::filesystem::path&) { return true; }));

    std::ofstream(game / "data" / "file.pak") << "x";
    EXPECT_TRUE(IsSafeUpdateTarget(game, game / "data" / "file.pak"));
    // The target stays the same plain file that passed a moment ago, so the refusal below can only
    // come from its backup name.
    std::filesystem::create_symlink(temp / "elsewhere", game / "data" / "file.pak.lumaris-old");
    EXPECT_FALSE(IsSafeUpdateTarget(game, game / "data" / "file.pak"));
    EXPECT_EQ(OldCompanionPath(game / "a"), game / "a.lumaris-old");
}

// A pass over a folder answers as IsSafeUpdateTarget does for every kind of entry, with the
// target's times from the same call, and says so when a folder it tested became a link.
TEST(UpdateGuards, APassTestsEachTargetAsTheFullTestDoes)
{
    namespace fs = std::filesystem;
    platform::TestTempFolder temp;
    const fs::path game = temp / "game";
    const fs::path data = game / "data";
    fs::create_directories(data);
    fs::create_directories(temp / "elsewhere");
    std::ofstream(temp / "elsewhere" / "file") << "x";
    fs::create_directory_symlink(temp / "elsewhere", game / "linked");
    // The names tell which companion each target has. Those for linkpart.pak and linkold.pak are
    // added below as links, and folder.pak becomes a directory beside a plain backup.
    for (const char* name : {"plain.pak", "withpart.pak", "withpart.pak.lumaris-part", "withold.pak",
                             "withold.pak.lumaris-old", "linkpart.pak", "linkold.pak", "folder.pak.lumaris-old"})
    {
        std::ofstream(data / name) << name;
    }
    fs::create_directory(data / "folder.pak");
    fs::create_symlink(temp / "elsewhere" / "file", data / "linkpart.pak.lumaris-part");
    // The destination does not exist, so a test that followed the link would take the backup for
    // missing and let the target through.
    fs::create_symlink(temp / "missing", data / "linkold.pak.lumaris-old");
    fs::create_symlink(temp / "elsewhere" / "file", data / "linked.pak");
    fs::create_symlink(temp / "missing", data / "dangling.pak");

    // One pass serves all the targets, so those in the data folder after the first are answered
    // from its stored listing; a new pass for each would leave that path untested.
    UpdateTargetPass pass(game);
    // Covers both ways through check: paths with ".." or a trailing separator go to the full test,
    // while the others look up their folder first. "new/deep" is a folder that does not exist, and
    // "plain.pak/below" has a file where a folder is expected.
    for (const fs::path& target :
         {data / "plain.pak", data / "missing.pak", game / "new" / "deep" / "file.pak", data / "withpart.pak",
          data / "withold.pak", data / "linkpart.pak", data / "linkold.pak", data / "linked.pak",
          data / "dangling.pak", data / "folder.pak", game / "linked" / "file", game / "linked" / "missing.pak",
          data / ".." / "data" / "plain.pak", game / ".." / "outside.pak", data / "plain.pak" / "below",
          game / "top.pak", data / ""})
    {
        UpdateCompanions full;
        UpdateCompanions seen;
        std::optional<platform::FileTimes> times;
        const bool safe = IsSafeUpdateTarget(game, target, &full);
        EXPECT_EQ(pass.check(target, seen, times), safe) << target;
        if (!safe)
        {
            continue; // what was seen on the way does not matter then
        }
        EXPECT_EQ(seen.part, full.part) << target;
        EXPECT_EQ(seen.backup, full.backup) << target;
        const std::optional<platform::FileTimes> now = platform::QueryFileTimes(target);
        // Missing targets pass the link test too, and for them both sides must be empty. Stopping
        // on a mismatch keeps the comparison below from reading an empty value.
        ASSERT_EQ(times.has_value(), now.has_value()) << target;
        if (now)
        {
            EXPECT_EQ(times->lastWrite, now->lastWrite) << target;
        }
    }
    // Still true although targets under "linked" were refused, because a refused folder is not
    // recorded in the pass.
    EXPECT_TRUE(pass.foldersStillSafe());

    // The folder was tested once, when the pass first met it; its turning into a link since
    // is found when the pass closes.
    fs::rename(data, temp / "moved");
    // The link leads to the same files, so plain.pak can still be reached and only the folder's
    // kind has changed.
    fs::create_directory_symlink(temp / "moved", data);
    UpdateCompanions seen;
    std::optional<platform::FileTimes> times;
    // Accepted from the stored folder entry. The closing test then finds the link, and a new pass,
    // which meets the folder for the first time, refuses the same target at once.
    EXPECT_TRUE(pass.check(data / "plain.pak", seen, times));
    EXPECT_FALSE(pass.foldersStillSafe());
    EXPECT_FALSE(UpdateTargetPass(game).check(data / "plain.pak", seen, times));
}

TEST(UpdateGuards, PlainWritableFilesHaveOneLink)
{
    platform::TestTempFolder temp;
    std::ofstream(temp / "part") << "x";
    platform::File file = platform::OpenNoFollow(temp / "part", platform::File::Access::Write,
                                                 platform::File::Disposition::OpenExisting);
    EXPECT_TRUE(IsPlainWritableFile(file));
    // The handle stays open while the second name appears, so the changed answer shows that the
    // link count is read at each call. The last case is a file object that was never opened.
    std::filesystem::create_hard_link(temp / "part", temp / "second");
    EXPECT_FALSE(IsPlainWritableFile(file));
    EXPECT_FALSE(IsPlainWritableFile(platform::File()));
}

// In MiB the need is 64 of reserve plus 50 - 10 for the first file, and nothing for the other two
// entries: 104 in all. With 100 free, 4 are missing.
TEST(UpdateGuards, FreeSpaceCountsWhatTheParts)
{
    platform::TestTempFolder temp;
    const std::uint64_t mib = 1048576;
    std::vector<PatchWork> work(3);
    work[0].hasFile = true;
    work[0].file.size = 50 * mib;
    work[0].part = temp / "a.lumaris-part";
    {
        platform::File part = platform::File::open(work[0].part, platform::File::Access::Write,
                                                   platform::File::Disposition::CreateAlways);
        // Sets the length without writing 10 MiB of content; only the part's size enters the sum.
        ASSERT_TRUE(part.truncate(10 * mib));
    }
    work[1].hasFile = true;
    work[1].file.size = 100;
    work[1].part = temp / "b.lumaris-part";
    std::ofstream(work[1].part) << std::string(200, 'x'); // longer than expected: adds nothing
    work[2].part = temp / "removal";                          // a removal entry needs no space

    std::string message;
    EXPECT_FALSE(CheckFreeDiskSpaceWith(100 * mib, work, message));
    EXPECT_EQ(message, "The update needs 4 MB more free disk space next to the game. Nothing was changed.");
    // Cleared so that the last check on the message proves the passing calls leave it alone.
    message.clear();
    // Exactly the needed amount is enough; an unknown amount passes as well.
    EXPECT_TRUE(CheckFreeDiskSpaceWith(104 * mib, work, message));
    EXPECT_TRUE(CheckFreeDiskSpaceWith(std::nullopt, work, message));
    EXPECT_TRUE(message.empty());
    // Asks the real volume: with no work only the reserve is needed, so a known free space below
    // 64 MiB on the temporary volume would fail here.
    EXPECT_TRUE(CheckFreeDiskSpace(temp.path(), {}, message));
}

TEST(UpdateGuards, TransferHoldLivesInTheCacheFolder)
{
    platform::TestTempFolder temp;
    // Leads the cache folder into the temporary folder, so the test does not touch the user's own
    // data.
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    platform::SetExecutablePathForTesting(temp / "portable" / "LumarisLauncher");
    const std::filesystem::path hold = TransferHoldPath("https://site", "/games/korvan", "stable");
    EXPECT_EQ(hold, temp / "data" / "LumarisLauncher" /
                        ("transfer-" + StagingKey("https://site", "/games/korvan", "stable") + ".hold"));
    // No hold has been written yet, and clearing nothing must not count as success.
    EXPECT_FALSE(ClearTransferHold("https://site", "/games/korvan", "stable"));
    // A stream creates no folders, so the cache folder must exist by now; otherwise no file is
    // written and the next expectation fails.
    std::ofstream(hold) << "apply";
    EXPECT_TRUE(ClearTransferHold("https://site", "/games/korvan", "stable"));
    EXPECT_FALSE(std::filesystem::exists(hold));
    // The environment belongs to the whole process, so later tests would otherwise inherit a path
    // into a deleted folder.
    unsetenv("XDG_DATA_HOME");
    platform::SetExecutablePathForTesting(std::nullopt);
}

// The staging folder the service reads: its owner reads everything, nobody else may write
// anything; a link inside is neither followed nor changed.
TEST(UpdateGuards, ServiceAccessKeepsOthersFromChangingTheStagedFiles)
{
    namespace fs = std::filesystem;
    platform::TestTempFolder temp;
    const fs::path staging = temp / "staging";
    ASSERT_TRUE(platform::CreateFolders(staging / "launcher" / "files" / "Data"));
    ASSERT_TRUE(platform::WriteFileAtomically(staging / "launcher" / "files" / "Data" / "a.pak", "a"));
    ASSERT_TRUE(platform::WriteFileAtomically(temp / "outside", "o"));
    fs::create_symlink(temp / "outside", staging / "launcher" / "files" / "link");
    // Given write bits for group and others on purpose: if the call followed the link, it would
    // take them away and the exact comparison at the end would fail.
    fs::permissions(temp / "outside", fs::perms::owner_read | fs::perms::group_write | fs::perms::others_write);
    // The owner starts without read permission and everyone else with full access, so both
    // directions have to change: read added for the owner, write removed for the rest.
    fs::permissions(staging / "launcher" / "files" / "Data" / "a.pak",
                    fs::perms::owner_write | fs::perms::group_all | fs::perms::others_all);
    fs::permissions(staging / "launcher", fs::perms::all);

    ASSERT_TRUE(GrantServiceAccess(staging));
    const auto writableByOthers = fs::perms::group_write | fs::perms::others_write;
    // Names each level down to the file except "files", so a change that stopped at the top folder
    // would be noticed.
    for (const fs::path& path : {staging, staging / "launcher", staging / "launcher" / "files" / "Data",
                                 staging / "launcher" / "files" / "Data" / "a.pak"})
    {
        const fs::perms perms = fs::status(path).permissions();
        EXPECT_EQ(perms & writableByOthers, fs::perms::none) << path;
        EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none) << path;
    }
    EXPECT_EQ(fs::status(temp / "outside").permissions(),
              fs::perms::owner_read | fs::perms::group_write | fs::perms::others_write);
    EXPECT_FALSE(GrantServiceAccess(temp / "missing"));
}

} // namespace
} // namespace launcher
