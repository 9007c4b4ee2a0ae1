#include "launcher/patch_journal.h"

#include "launcher/patch_test_site.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace launcher
{
namespace
{

using testing::NoiseBytes;
using testing::PatchSite;
using update_server::PatchListSpec;

PatchWork Entry(const std::filesystem::path& game, const std::string& relative, bool withPart)
{
    PatchWork entry;
    entry.hasFile = withPart;
    entry.target = game / relative;
    entry.part = withPart ? std::filesystem::path(entry.target.string() + ".lumaris-part") : std::filesystem::path{};
    entry.relativePath = relative;
    return entry;
}

TEST(ApplyJournal, RecoveryUndoesOnlyACompleteJournal)
{
    PatchSite site;
    const std::filesystem::path game = site.game();
    // Never completed: deleted, nothing moved.
    site.write("a.bin", "new a");
    site.write("launcher-apply.txt", "0\ta.bin\n");
    std::string message;
    EXPECT_TRUE(RecoverInterruptedApply(game, message));
    EXPECT_EQ(site.read("a.bin"), "new a");
    EXPECT_EQ(site.read("launcher-apply.txt"), "<missing>");

    // Complete: a new file goes back to its part file, a backup whose target is missing moves
    // back, protected and unsafe lines are ignored.
    site.write("b.bin.lumaris-old", "old b");
    site.write("launcher.ini", "keep");
    site.write("launcher-apply.txt", "0\ta.bin\n1\tb.bin\n1\tlauncher.ini\n1\t../x\nend\n");
    EXPECT_TRUE(RecoverInterruptedApply(game, message));
    EXPECT_EQ(site.read("a.bin"), "<missing>");
    EXPECT_EQ(site.read("a.bin.lumaris-part"), "new a");
    EXPECT_EQ(site.read("b.bin"), "old b");
    EXPECT_EQ(site.read("launcher.ini"), "keep");
    EXPECT_EQ(site.read("launcher-apply.txt"), "<missing>");
}

TEST(ApplyJournal, SwapsWorkAndRemovalsAndCleansBackups)
{
    PatchSite site;
    const std::filesystem::path game = site.game();
    site.write("a.bin", "old a");
    site.write("a.bin.lumaris-part", "new a");
    site.write("c.bin.lumaris-part", "new c");
    site.write("gone.bin", "old gone");
    site.write("a.bin.lumaris-old", "stale");
    std::string message;
    ASSERT_TRUE(ApplyPreparedFiles(game, {Entry(game, "a.bin", true), Entry(game, "c.bin", true), Entry(game, "gone.bin", false)},
                                   message, {}))
        << message;
    EXPECT_EQ(site.read("a.bin"), "new a");
    EXPECT_EQ(site.read("c.bin"), "new c");
    for (const char* name : {"gone.bin", "a.bin.lumaris-old", "gone.bin.lumaris-old", "a.bin.lumaris-part",
                             "launcher-apply.txt"})
    {
        EXPECT_EQ(site.read(name), "<missing>") << name;
    }

    // A part file that cannot be moved: the entries already swapped are put back at once.
    site.write("a.bin.lumaris-part", "newer a");
    std::vector<std::string> phases;
    EXPECT_FALSE(ApplyPreparedFiles(game, {Entry(game, "a.bin", true), Entry(game, "missing.bin", true)}, message,
                                    [&](const PatchProgress& event) { phases.push_back(event.phase); }));
    EXPECT_EQ(message, "missing.bin could not be replaced. The previous version was kept.");
    EXPECT_EQ(phases, std::vector<std::string>{"rollback"});
    EXPECT_EQ(site.read("a.bin"), "new a");
    EXPECT_EQ(site.read("a.bin.lumaris-part"), "newer a");
}

// A kill cannot lose what the disk has not written yet, so the order is read from the steps:
// the journal and the game folder that names it are synced before the first file moves (the
// files here are in a folder of their own, whose syncs come only after the renames).
TEST(ApplyJournal, TheJournalIsOnTheDiskBeforeTheFirstRename)
{
    PatchSite site;
    const std::filesystem::path game = site.game();
    site.write("Sub/a.bin", "old a");
    site.write("Sub/a.bin.lumaris-part", "new a");
    std::vector<std::string> steps;
    SetPatchFileStepHook([&](std::string_view name) { steps.emplace_back(name); });
    std::string message;
    const bool applied = ApplyPreparedFiles(game, {Entry(game, "Sub/a.bin", true)}, message, {});
    SetPatchFileStepHook({});
    ASSERT_TRUE(applied) << message;
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 3),
              (std::vector<std::string>{"journal", "sync", "rename"}));
    EXPECT_EQ(site.read("Sub/a.bin"), "new a");
}

// Old and new versions of a game; the swap is killed before each of its file steps in turn.
// After the kill the recovery leaves every file wholly at the old list or wholly at the new
// one, and a rerun of the patch run brings the folder to the new list.
TEST(ApplyJournal, AKillAtEveryFileStepRecovers)
{
    PatchListSpec oldList;
    oldList.version = 1;
    oldList.files = {{"a.pak", NoiseBytes(150000, 1)}, {"b.pak", NoiseBytes(80000, 2)}, {"gone.pak", "old only"}};
    PatchListSpec newList = oldList;
    newList.version = 2;
    newList.files[0].bytes.replace(1000, 50, "changed");
    newList.files[1].bytes = NoiseBytes(60000, 3);
    newList.files.pop_back();
    newList.files.push_back({"Sub/new.pak", NoiseBytes(70000, 4)});

    int completedAt = 0;
    for (int killAt = 1; killAt < 64 && completedAt == 0; ++killAt)
    {
        PatchSite site;
        const std::filesystem::path game = site.game();
        site.install(oldList);
        site.publish(newList);
        std::vector<PatchWork> entries;
        for (const auto& file : newList.files)
        {
            if (file.bytes != (file.path == "a.pak" ? oldList.files[0].bytes : std::string{}))
            {
                site.write(file.path + ".lumaris-part", file.bytes);
                entries.push_back(Entry(game, file.path, true));
            }
        }
        entries.push_back(Entry(game, "gone.pak", false));

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            int steps = 0;
            SetPatchFileStepHook([&](std::string_view) {
                if (++steps == killAt)
                {
                    _exit(3);
                }
            });
            std::string message;
            _exit(ApplyPreparedFiles(game, entries, message, {}) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 0)
        {
            completedAt = killAt;
            EXPECT_TRUE(site.matches(newList));
            break;
        }
        ASSERT_EQ(WEXITSTATUS(status), 3) << "kill at step " << killAt;

        std::string message;
        ASSERT_TRUE(RecoverInterruptedApply(game, message)) << "kill at step " << killAt;
        const bool old = site.matches(oldList);
        const bool current = site.matches(newList) && site.read("gone.pak") == "<missing>";
        EXPECT_TRUE(old || current) << "kill at step " << killAt;
        for (const auto& file : newList.files)
        {
            const std::string bytes = site.read(file.path);
            EXPECT_TRUE(bytes == file.bytes || bytes == "<missing>" ||
                        (file.path == "a.pak" && bytes == oldList.files[0].bytes) ||
                        (file.path == "b.pak" && bytes == oldList.files[1].bytes))
                << file.path << " mixed after a kill at step " << killAt;
        }

        const PatchResult rerun = site.run();
        ASSERT_TRUE(rerun.ok) << "kill at step " << killAt << ": " << rerun.error;
        EXPECT_TRUE(site.matches(newList)) << "kill at step " << killAt;
        EXPECT_EQ(site.read("gone.pak"), "<missing>") << "kill at step " << killAt;
        EXPECT_EQ(rerun.downloaded, 0u) << "the rerun reuses the part files, kill at step " << killAt;
    }
    EXPECT_GT(completedAt, 5);
}

} // namespace
} // namespace launcher
