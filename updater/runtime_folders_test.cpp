// Switching game builds by renaming whole folders, including the states an interrupted switch
// leaves behind, and the "in use" test that keeps a running game's build in place.

#include "updater/runtime_folders.h"

#include "platform/fs.h"
#include "platform/process_spawn.h"
#include "platform/test_temp_folder.h"
#include "shared/launcher_helpers.h"
#include "updater/install_state.h"
#include "updater/release_record.h"
#include "updater/store_layout.h"
#include "updater/update_install.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <map>
#include <unistd.h>

#include "platform/test_fresh_process.h"

namespace
{

namespace fs = std::filesystem;

// Serves as both the user id and the group id a test run by root switches to.
constexpr unsigned kNobody = 65534;

// Drops Runtime.previous of the install named by KORVAN_TEST_DROP_ROOT, as a user without
// root's rights (the rights a player's supervisor has), and tells what is left in Staging.
const bool kDropAsPlayerRole = platform::RegisterFreshProcessRole("drop-runtime-as-player", [] {
    const fs::path root = std::getenv("KORVAN_TEST_DROP_ROOT");
    // The order matters: once setresuid has given up root, the process may no longer change its
    // groups. The real, effective and saved ids are all set, so root cannot be taken back. A run
    // that is not root skips the block and drops the folder as the user it already is.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
         setresuid(kNobody, kNobody, kNobody) != 0))
    {
        return std::string("cannot switch user");
    }
    updater::SetRetryPauseForTests(std::chrono::milliseconds(0));
    try
    {
        updater::DropRuntimeFolder(root, root / "Runtime.previous");
    }
    catch (const std::exception& error)
    {
        // The reason becomes the process output, so a failed drop shows up in the test's
        // comparison with "nothing left".
        return std::string(error.what());
    }
    std::string left;
    for (const char* name : {"Runtime.previous", "Staging/Runtime.dropped"})
    {
        // symlink_status looks at the name itself, so a dangling link left behind is still
        // reported.
        if (fs::exists(fs::symlink_status(root / name)))
        {
            left += std::string(name) + " ";
        }
    }
    return left.empty() ? std::string("nothing left") : left;
});

// Each build folder holds a game.exe whose text names the build ("A", "B", ...).
void MakeBuild(const fs::path& folder, const std::string& name)
{
    // A failed ASSERT returns from MakeBuild only; the calling test goes on and fails at a later
    // check.
    ASSERT_TRUE(platform::CreateFolders(folder));
    ASSERT_TRUE(platform::WriteFileAtomically(folder / "game.exe", name));
}

// Maps each build folder that exists to the text of its game.exe. A missing folder has no entry,
// while a folder without a readable game.exe gives "?", so the two never compare equal.
std::map<std::string, std::string> Builds(const fs::path& root)
{
    std::map<std::string, std::string> builds;
    for (const char* name : {"Runtime", "Runtime.next", "Runtime.previous", "Runtime.swap"})
    {
        if (fs::exists(root / name))
        {
            builds[name] = platform::ReadWholeFileText(root / name / "game.exe").value_or("?");
        }
    }
    return builds;
}

// A journal that was never created reads as "", the same as one without entries.
std::string Journal(const fs::path& root)
{
    return platform::ReadWholeFileText(root / "State" / "journal.log").value_or("");
}

TEST(SwitchRuntime, MovesWholeBuildsAndFinishesInterruptedSwitches)
{
    struct Case
    {
        const char* what;
        std::map<std::string, std::string> before;
        std::string wanted; // "" for "-"
        std::map<std::string, std::string> after;
        // True in the rows where Runtime ends up with another build than it began with; finishing
        // only the move of Runtime.swap expects no entry.
        bool journaled;
    };
    // Keys are folders, letters are builds. In "next wins over previous" both spare folders hold
    // B: the result {Runtime B, previous A} shows that Runtime.next was used, as a switch from
    // previous would leave it behind. In the interrupted back rows Runtime.swap holds the build
    // that was running, so {previous A, swap B} with A wanted must end as {Runtime A, previous B}.
    const std::vector<Case> cases = {
        {"forward",
         {{"Runtime", "A"}, {"Runtime.next", "B"}, {"Runtime.previous", "Z"}},
         "B",
         {{"Runtime", "B"}, {"Runtime.previous", "A"}},
         true},
        {"back",
         {{"Runtime", "B"}, {"Runtime.previous", "A"}},
         "A",
         {{"Runtime", "A"}, {"Runtime.previous", "B"}},
         true},
        {"next wins over previous",
         {{"Runtime", "A"}, {"Runtime.next", "B"}, {"Runtime.previous", "B"}},
         "B",
         {{"Runtime", "B"}, {"Runtime.previous", "A"}},
         true},
        {"already running",
         {{"Runtime", "A"}, {"Runtime.next", "B"}},
         "A",
         {{"Runtime", "A"}, {"Runtime.next", "B"}},
         false},
        {"nowhere",
         {{"Runtime", "A"}, {"Runtime.next", "B"}},
         "C",
         {{"Runtime", "A"}, {"Runtime.next", "B"}},
         false},
        {"interrupted forward",
         {{"Runtime.next", "B"}, {"Runtime.previous", "A"}},
         "B",
         {{"Runtime", "B"}, {"Runtime.previous", "A"}},
         true},
        {"interrupted back, after Runtime went",
         {{"Runtime.previous", "A"}, {"Runtime.swap", "B"}},
         "A",
         {{"Runtime", "A"}, {"Runtime.previous", "B"}},
         true},
        {"interrupted back, at the end",
         {{"Runtime", "A"}, {"Runtime.swap", "B"}},
         "A",
         {{"Runtime", "A"}, {"Runtime.previous", "B"}},
         false},
        {"no identity still finishes a swap",
         {{"Runtime", "A"}, {"Runtime.swap", "B"}},
         "",
         {{"Runtime", "A"}, {"Runtime.previous", "B"}},
         false},
        {"a swap beside a previous stays",
         {{"Runtime", "A"}, {"Runtime.swap", "B"}, {"Runtime.previous", "C"}},
         "",
         {{"Runtime", "A"}, {"Runtime.swap", "B"}, {"Runtime.previous", "C"}},
         false},
    };
    for (const Case& c : cases)
    {
        // A new root for each case keeps folders and journal lines of one row out of the next.
        platform::TestTempFolder temp;
        const fs::path root = temp.path();
        updater::PrepareRoot(root);
        for (const auto& [folder, build] : c.before)
        {
            MakeBuild(root / folder, build);
        }
        updater::InstallState state;
        // A build's identity is the SHA-256 of its game.exe, so hashing the letter gives the
        // identity of the build MakeBuild wrote for it.
        state.runtime = c.wanted.empty() ? "-" : launcher::Sha256HexOfText(c.wanted);
        updater::SwitchRuntime(root, state);
        // Comparing whole maps also catches a folder too many, such as a Runtime.swap that should
        // have been moved on.
        EXPECT_EQ(Builds(root), c.after) << c.what;
        EXPECT_EQ(Journal(root), c.journaled ? "runtime " + state.runtime + "\n" : "") << c.what;
        // A replaced previous build, like Z in "forward", must not be left over in Staging.
        EXPECT_FALSE(fs::exists(root / "Staging" / "Runtime.dropped")) << c.what;
    }
}

TEST(SwitchRuntime, ARunningGameKeepsItsBuild)
{
    platform::TestTempFolder temp;
    const fs::path root = temp.path();
    updater::PrepareRoot(root);
    MakeBuild(root / "Runtime", "A");
    MakeBuild(root / "Runtime.next", "B");
    EXPECT_FALSE(updater::IsFileInUse(root / "missing.exe"));
    EXPECT_FALSE(updater::IsFileInUse(root / "Runtime" / "game.exe"));
    {
        // The inner scope bounds the time the game counts as running: when this handle closes, the
        // same file must be free again, which the last line of the test checks.
        const platform::File game =
            platform::File::open(root / "Runtime" / "game.exe", platform::File::Access::Read,
                                 platform::File::Disposition::OpenExisting);
        ASSERT_TRUE(platform::MarkExecutableInUse(game));
        EXPECT_TRUE(updater::IsFileInUse(root / "Runtime" / "game.exe"));

        updater::InstallState state;
        state.runtime = launcher::Sha256HexOfText("A"); // already running: no error
        EXPECT_NO_THROW(updater::SwitchRuntime(root, state));
        state.runtime = launcher::Sha256HexOfText("B");
        try
        {
            updater::SwitchRuntime(root, state);
            // Reached only when nothing was thrown. ADD_FAILURE records the failure without
            // throwing, so the catch below cannot hide it.
            ADD_FAILURE() << "switched under a running game";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(),
                         "Close the game to finish switching to the game build of this release.");
        }
        // The refusal must come before the first rename, leaving both folders as they were.
        EXPECT_EQ(Builds(root),
                  (std::map<std::string, std::string>{{"Runtime", "A"}, {"Runtime.next", "B"}}));
    }
    EXPECT_FALSE(updater::IsFileInUse(root / "Runtime" / "game.exe"));
}

// A leftover Runtime.next that a program runs from stays; the preparation says why it stops.
TEST(SwitchRuntime, ARunningLeftoverBuildIsNotCleared)
{
    platform::TestTempFolder temp;
    const fs::path root = temp.path();
    updater::PrepareRoot(root);
    MakeBuild(root / "Runtime.next", "B");
    // Stays open to the end of the test, so the leftover is in use throughout.
    const platform::File game =
        platform::File::open(root / "Runtime.next" / "game.exe", platform::File::Access::Read,
                             platform::File::Disposition::OpenExisting);
    ASSERT_TRUE(platform::MarkExecutableInUse(game));
    try
    {
        // An empty build record is enough, as the expected error comes from clearing the leftover
        // folder.
        updater::StageRuntimeNext(root, updater::ReleaseRuntime{});
        ADD_FAILURE() << "cleared under a running program";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Cannot clear Runtime.next (a file in it is in use).");
    }
    EXPECT_EQ(Builds(root), (std::map<std::string, std::string>{{"Runtime.next", "B"}}));
}

// A build shipped with read-only folders, and the remains of an earlier drop that stopped
// halfway, are removed entry by entry; neither blocks the next drop.
TEST(DropRuntimeFolder, RemovesReadOnlyFoldersAndEarlierRemains)
{
    platform::TestTempFolder temp;
    // The install sits one level below the temporary folder, so that the link made below has a
    // target outside the install.
    const fs::path root = temp / "Game";
    updater::PrepareRoot(root);
    MakeBuild(root / "Runtime.previous", "A");
    MakeBuild(root / "Runtime.previous" / "data" / "deep", "A");
    MakeBuild(root / "Staging" / "Runtime.dropped" / "locked", "Z");
    // Following this link would delete the folder that holds the whole install.
    fs::create_symlink(temp.path(), root / "Runtime.previous" / "data" / "outside");
    if (geteuid() == 0)
    {
        // Lets the other user pass through the temporary folder, which stays root's, to reach the
        // install.
        fs::permissions(temp.path(), fs::perms::others_exec, fs::perm_options::add);
        // The iterator does not descend into linked folders by default, and lchown changes a link
        // rather than its target, so nothing outside the install changes owner.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        {
            ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
        }
        // The iteration does not yield root itself, yet moving or removing its direct entries
        // needs write access to it.
        ASSERT_EQ(lchown(root.c_str(), kNobody, kNobody), 0);
    }
    // Without the write bit an ordinary owner cannot remove entries from a folder until the bit is
    // added back. It is taken away last, because a test run without root could not fill the
    // folders afterwards.
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec;
    fs::permissions(root / "Runtime.previous" / "data", readOnly);
    fs::permissions(root / "Runtime.previous" / "data" / "deep", readOnly);
    fs::permissions(root / "Staging" / "Runtime.dropped" / "locked", readOnly);

    // Root ignores these permission bits, so a drop with root's rights would prove nothing. A
    // separate process is used because giving up root cannot be undone, and this one goes on with
    // its own rights.
    const platform::FreshProcessResult result = platform::RunFreshProcess(
        "drop-runtime-as-player", {"KORVAN_TEST_DROP_ROOT=" + root.string()});
    EXPECT_EQ(result.output, "nothing left");
    // The link was removed, not followed.
    EXPECT_TRUE(fs::is_directory(temp.path()));
}

} // namespace
