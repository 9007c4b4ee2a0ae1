// The update service's install of a staged patch run: only what the signed list names, read
// from plain files of the staging folder, reaches the game folder.

#include "updater/staged_install.h"

#include "platform/fs.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/test_signing_key.h"
#include "tools/update_server/patch_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>

namespace
{

namespace fs = std::filesystem;

// Each test starts from an install at version 1 with an empty game folder, while spec_ describes
// version 2 with two files. A test stages the list, spoils or keeps parts of it, runs a verb and
// compares both the answer and what is on disk.
class StagedInstall : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The installer takes the key made for this test as its signing key. TearDown passes
        // nullopt so that the override does not outlast the test.
        updater::SetStagedPatchKeysForTesting(key_.publicKeyHex());
        spec_.version = 2;
        spec_.files = {{"Data/a.bin", std::string(5000, 'a')}, {"b.txt", "bee"}};
        ASSERT_TRUE(platform::CreateFolders(game_));
        ASSERT_TRUE(platform::CreateFolders(install_ / "State"));
        ASSERT_TRUE(platform::WriteFileAtomically(install_ / "State" / "update-state", "x\nversion=1\n"));
    }
    void TearDown() override { updater::SetStagedPatchKeysForTesting(std::nullopt); }

    // The launcher's staging of the list: the signed list and every file.
    void stage(const fixtures::TestSigningKey& signer)
    {
        // The same text is written as the list and signed below, so the signature covers the exact
        // bytes on disk. Signing with another key spoils the signature alone.
        const std::string text = update_server::WritePatchList(spec_);
        ASSERT_TRUE(platform::CreateFolders(staging_ / "launcher" / "files" / "Data"));
        ASSERT_TRUE(platform::WriteFileAtomically(staging_ / "launcher" / "manifest.txt", text));
        ASSERT_TRUE(platform::WriteFileAtomically(
            staging_ / "launcher" / "manifest.sig",
            signer.signBodyHex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))));
        for (const auto& file : spec_.files)
        {
            ASSERT_TRUE(
                platform::WriteFileAtomically(staging_ / "launcher" / "files" / file.path, file.bytes));
        }
    }

    // Joins printed output and a thrown message in one string, so a test compares a single value.
    // Output printed before a throw is kept in front of the error.
    std::string run(const char* verb)
    {
        std::string out;
        try
        {
            updater::InstallStagedPatch(game_, staging_, verb, out);
        }
        catch (const std::exception& error)
        {
            out += std::string("error: ") + error.what() + "\n";
        }
        return out;
    }

    // A file that cannot be read gives "<missing>", which lets a test assert absence with the same
    // comparison as content.
    std::string read(const fs::path& path) { return platform::ReadWholeFileText(path).value_or("<missing>"); }

    platform::TestTempFolder temp_;
    // Members are initialised in the order they are declared: install_ needs temp_ and game_ needs
    // install_, so these lines must not be reordered.
    fs::path install_ = temp_ / "Install" / "Game";
    fs::path game_ = install_ / "Runtime";
    fs::path staging_ = temp_ / "staging";
    fixtures::TestSigningKey key_;
    update_server::PatchListSpec spec_;
};

TEST_F(StagedInstall, InstallsTheSignedFilesAndRecordsTheVersion)
{
    stage(key_);
    // The first number is the version, the second the count of files put in place. The repair
    // below replaces one of the two files and so answers "files 1".
    EXPECT_EQ(run("apply"), "installed 2 files 2\n");
    EXPECT_EQ(read(game_ / "Data" / "a.bin"), spec_.files[0].bytes);
    EXPECT_EQ(read(game_ / "b.txt"), "bee");
    // The whole state file is rewritten: the "x" line from SetUp is gone.
    EXPECT_EQ(read(install_ / "State" / "update-state"), "lumaris.update-state/1\nphase=done\nversion=2\n");
    // The same list again is a repair; a file already right need not be staged.
    fs::remove(staging_ / "launcher" / "files" / "b.txt");
    ASSERT_TRUE(platform::WriteFileAtomically(game_ / "Data" / "a.bin", "damaged"));
    EXPECT_EQ(run("repair"), "installed 2 files 1\n");
    EXPECT_EQ(read(game_ / "Data" / "a.bin"), spec_.files[0].bytes);
}

// A swap that fails part way puts back the files it had replaced and leaves the state at the
// installed version, so the game is not held back by "phase=applying".
TEST_F(StagedInstall, AFailedSwapKeepsThePreviousVersion)
{
    ASSERT_TRUE(platform::CreateFolders(game_ / "Data"));
    ASSERT_TRUE(platform::WriteFileAtomically(game_ / "Data" / "a.bin", "old a"));
    ASSERT_TRUE(platform::WriteFileAtomically(game_ / "b.txt", "old b"));
    stage(key_);
    // Makes the swap of b.txt fail. The run below is checked with EXPECT, which does not leave the
    // test, so the seam is cleared even when the answer is wrong.
    updater::SetStagedSwapFailureForTesting("b.txt");
    EXPECT_EQ(run("apply"), "error: Cannot install b.txt. The previous version was kept.\n");
    updater::SetStagedSwapFailureForTesting("");
    EXPECT_EQ(read(game_ / "Data" / "a.bin"), "old a");
    EXPECT_EQ(read(game_ / "b.txt"), "old b");
    EXPECT_EQ(read(install_ / "State" / "update-state"), "lumaris.update-state/1\nphase=done\nversion=1\n");
    // Two entries are Data and b.txt, and one entry in Data is a.bin, so the failed swap left no
    // backup or temporary file beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(game_), fs::directory_iterator()), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(game_ / "Data"), fs::directory_iterator()), 1);

    // Nothing is staged again: the failed attempt must leave the staging folder complete enough
    // for a second apply.
    EXPECT_EQ(run("apply"), "installed 2 files 2\n");
    EXPECT_EQ(read(game_ / "b.txt"), "bee");
    EXPECT_EQ(std::distance(fs::directory_iterator(game_), fs::directory_iterator()), 2) << "no backup left";
}

TEST_F(StagedInstall, RefusesWhatTheSignedListDoesNotVouchFor)
{
    const fs::path outside = temp_ / "outside";
    ASSERT_TRUE(platform::CreateFolders(outside));
    // The outside file has exactly the bytes the list asks for, so the two cases that link to it
    // can only be refused for the link, not for the content.
    ASSERT_TRUE(platform::WriteFileAtomically(outside / "a.bin", spec_.files[0].bytes));
    fixtures::TestSigningKey stranger;
    const std::string nothing = " Nothing was changed.\n";
    // Every case starts from a good staging and changes one thing. "older list" raises the
    // installed version to 3 against the signed 2; "repair of another version" leaves it at 1,
    // which is also not 2.
    const struct
    {
        const char* what;
        const char* verb;
        std::function<void()> change;
        std::string answer;
    } cases[] = {
        {"another key", "apply", [&] { stage(stranger); },
         "error: The staged patch list is not signed by Lumaris." + nothing},
        {"no list", "apply", [&] { fs::remove(staging_ / "launcher" / "manifest.txt"); },
         "error: The staged update has no signed patch list." + nothing},
        {"changed file", "apply",
         [&] { platform::WriteFileAtomically(staging_ / "launcher" / "files" / "b.txt", "wasp"); },
         "error: The staged file b.txt does not match the signed patch list." + nothing},
        {"staged file is a link", "apply",
         [&]
         {
             fs::remove(staging_ / "launcher" / "files" / "Data" / "a.bin");
             fs::create_symlink(outside / "a.bin", staging_ / "launcher" / "files" / "Data" / "a.bin");
         },
         "error: The staged update lacks Data/a.bin." + nothing},
        {"staged folder is a link", "apply",
         [&]
         {
             // Here a.bin itself is a plain file and the link is one level up, so checking only
             // the last part of the path would miss it.
             fs::remove_all(staging_ / "launcher" / "files" / "Data");
             fs::create_symlink(outside, staging_ / "launcher" / "files" / "Data");
         },
         "error: The staged update lacks Data/a.bin." + nothing},
        {"older list", "apply",
         [&] { platform::WriteFileAtomically(install_ / "State" / "update-state", "x\nversion=3\n"); },
         "error: Refused an older patch list." + nothing},
        {"repair of another version", "repair", [] {},
         "error: The staged patch list is not the installed one." + nothing},
        {"link in the game folder", "apply", [&] { fs::create_symlink(outside, game_ / "Data"); },
         "error: create_directories: " + (game_ / "Data").string() + " is a link\n"},
    };
    for (const auto& c : cases)
    {
        // Undoes the case before: links in either tree are removed without touching their targets,
        // and the version goes back to 1. The change comes after stage because it edits what was
        // staged.
        fs::remove_all(staging_);
        fs::remove_all(game_);
        ASSERT_TRUE(platform::CreateFolders(game_));
        ASSERT_TRUE(platform::WriteFileAtomically(install_ / "State" / "update-state", "x\nversion=1\n"));
        stage(key_);
        c.change();
        EXPECT_EQ(run(c.verb), c.answer) << c.what;
        // b.txt must stay out even where only a.bin was spoiled, so one bad file stops the whole
        // list.
        EXPECT_EQ(read(game_ / "b.txt"), "<missing>") << c.what;
        EXPECT_EQ(read(outside / "a.bin"), spec_.files[0].bytes) << c.what;
        // A count of one shows that nothing was created in the outside folder through the link at
        // Data.
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << c.what;
    }
}

} // namespace
