/*
 * Runs the import on real temporary folders and compares whole folder listings, so a leftover
 * marker, staging folder or temporary file fails a test as surely as a missing one. The first
 * tests cover the plain INI import and the staged copy; later ones break an import, by a blocked
 * name, a refusing hook or a child process killed in the middle, and check the next start.
 * PlayerSettingsLocation repeats both routes through PlayerSettingsFolder with a redirected
 * environment.
 */
#include "client/settings/settings_import.h"

#include "client/foundation/child_process_for_tests.h"

#include "client/settings/player_settings.h"
#include "client/settings/player_settings_folder.h"
#include "client/settings/settings_test_support.h"
#include "platform/folders.h"
#include "platform/test_temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace native
{
namespace
{

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::FixedTicks;
using testing::FolderNames;
using ::testing::IsEmpty;
using testing::ReadText;
using testing::SavingTempFile;
using testing::WriteText;

// Covers a quoted value with blanks around the equals sign, a line without one, and an empty
// value. VIDEO ends up in graphics.toml and LOGIN in game.toml.
constexpr std::string_view kIni = "[VIDEO]\nGAMMA=3\n[LOGIN]\nID = \"abc\"\nno equals sign here\nEMPTY=\n";

// Gives each test three existing, empty folders. root is declared first because the three paths
// are built from it.
class SettingsImport : public ::testing::Test
{
  protected:
    platform::TestTempFolder root;
    fs::path target = root / "target";
    fs::path legacy = root / "legacy";
    fs::path source = root / "source";

    void SetUp() override
    {
        fs::create_directories(target);
        fs::create_directories(legacy);
        fs::create_directories(source);
    }
    std::optional<std::u16string> value(const fs::path& folder, const char* file, std::u16string_view section,
                                        std::u16string_view key)
    {
        return ReadTomlSettingText(folder / file, section, key);
    }
};

// An empty value must arrive as an empty setting, while the line without an equals sign must not
// become a key. The exact listing also proves that the pending marker is gone.
TEST_F(SettingsImport, IniIsImportedIntoTheTomlFilesAndRenamed)
{
    WriteText(target / "CONFIG.INI", kIni);
    EXPECT_EQ(PreparePlayerSettingsFolder(target, legacy, {}), target / "game.toml");
    EXPECT_EQ(value(target, "graphics.toml", u"VIDEO", u"GAMMA"), u"3");
    EXPECT_EQ(value(target, "game.toml", u"LOGIN", u"ID"), u"abc");
    EXPECT_EQ(value(target, "game.toml", u"LOGIN", u"EMPTY"), u"");
    EXPECT_EQ(value(target, "game.toml", u"LOGIN", u"no equals sign here"), std::nullopt);
    EXPECT_THAT(FolderNames(target), ElementsAre("CONFIG.INI.migrated", "game.toml", "graphics.toml"));

    // The next start finds settings and imports nothing.
    WriteText(target / "CONFIG.INI", "[VIDEO]\nGAMMA=1\n");
    // GAMMA stays 3 although the new INI says 1, and that INI keeps its name because it was never
    // read.
    PreparePlayerSettingsFolder(target, legacy, {});
    EXPECT_EQ(value(target, "graphics.toml", u"VIDEO", u"GAMMA"), u"3");
    EXPECT_TRUE(fs::exists(target / "CONFIG.INI"));
}

// Even an empty file counts as existing settings, and the INI is then neither imported nor
// renamed.
TEST_F(SettingsImport, AnyExistingSettingsFileStopsTheImport)
{
    WriteText(target / "input.toml", "");
    WriteText(target / "CONFIG.INI", kIni);
    PreparePlayerSettingsFolder(target, legacy, {});
    EXPECT_THAT(FolderNames(target), ElementsAre("CONFIG.INI", "input.toml"));
}

// The INI is renamed where it was found, in the legacy folder.
TEST_F(SettingsImport, IniBesideTheGameIsImportedWhenTheTargetHasNone)
{
    WriteText(legacy / "CONFIG.INI", kIni);
    PreparePlayerSettingsFolder(target, legacy, {});
    EXPECT_EQ(value(target, "graphics.toml", u"VIDEO", u"GAMMA"), u"3");
    EXPECT_THAT(FolderNames(legacy), ElementsAre("CONFIG.INI.migrated"));
}

// Text outside any section yields no edits, so the save creates no file. The rename still happens,
// which is what lets the second call get past this INI to the legacy one.
TEST_F(SettingsImport, IniWithoutSectionsMakesNoFileButIsRenamed)
{
    WriteText(target / "CONFIG.INI", "just text\n");
    WriteText(legacy / "CONFIG.INI", kIni);
    PreparePlayerSettingsFolder(target, legacy, {});
    EXPECT_THAT(FolderNames(target), ElementsAre("CONFIG.INI.migrated"));
    EXPECT_TRUE(fs::exists(legacy / "CONFIG.INI"));
    // The next call looks beside the game.
    PreparePlayerSettingsFolder(target, legacy, {});
    EXPECT_EQ(value(target, "game.toml", u"LOGIN", u"ID"), u"abc");
    EXPECT_THAT(FolderNames(legacy), ElementsAre("CONFIG.INI.migrated"));
}

TEST_F(SettingsImport, FailedImportChangesNoFileAndKeepsTheIni)
{
    WriteText(target / "CONFIG.INI", "[SOUND]\nVOL_BGM=2\n" + std::string(kIni));
    // Holds the tick count still, so the temporary name the save will pick can be computed in
    // advance.
    FixedTicks ticks;
    // A file already sitting at the temporary name for graphics.toml makes the save fail. The INI
    // also has a section for audio.toml, so the listing shows that no other file was published
    // either.
    const fs::path blocker = SavingTempFile(target / "graphics.toml");
    WriteText(blocker, "");
    EXPECT_THROW(ImportConfigIni(target / "CONFIG.INI", target / "game.toml"), std::system_error);
    EXPECT_THAT(FolderNames(target), ElementsAre("CONFIG.INI", blocker.filename().string()));
}

TEST_F(SettingsImport, StagedCopyBringsOnlyMissingFilesAndIsMarkedDone)
{
    WriteText(target / "game.toml", "[LOGIN]\nID = 'kept'\n");
    WriteText(source / "game.toml", "[LOGIN]\nID = 'source'\n");
    WriteText(source / "audio.toml", "[SOUND]\nVOL_BGM = '2'\n");
    // The read-only source checks that the published copy is made writable.
    fs::permissions(source / "audio.toml", fs::perms::owner_read);
    WriteText(legacy / "CONFIG.INI", kIni);

    PreparePlayerSettingsFolder(target, legacy, source);
    EXPECT_THAT(FolderNames(target), ElementsAre("audio.toml", "flat-settings.imported", "game.toml"));
    // Both folders have game.toml; the target's own one must win.
    EXPECT_EQ(value(target, "game.toml", u"LOGIN", u"ID"), u"kept");
    EXPECT_EQ(value(target, "audio.toml", u"SOUND", u"VOL_BGM"), u"2");
    EXPECT_TRUE((fs::status(target / "audio.toml").permissions() & fs::perms::owner_write) !=
                fs::perms::none);
    EXPECT_TRUE(fs::is_empty(target / "flat-settings.imported"));
    EXPECT_TRUE(fs::exists(legacy / "CONFIG.INI")); // the source had TOML settings

    // A second start stops at the marker.
    fs::remove(target / "audio.toml");
    // audio.toml is still in the source, so only the marker keeps it from being copied a second
    // time.
    PreparePlayerSettingsFolder(target, legacy, source);
    EXPECT_THAT(FolderNames(target), ElementsAre("flat-settings.imported", "game.toml"));
}

TEST_F(SettingsImport, StagedCopyImportsAnIniWhenTheSourceHasNoToml)
{
    WriteText(source / "CONFIG.INI", "[VIDEO]\nGAMMA=1\n");
    // A competing INI with GAMMA=3: reading 1 below proves that the source folder is searched
    // before the legacy one.
    WriteText(legacy / "CONFIG.INI", kIni);
    PreparePlayerSettingsFolder(target, legacy, source);
    EXPECT_EQ(value(target, "graphics.toml", u"VIDEO", u"GAMMA"), u"1");
    EXPECT_THAT(FolderNames(target), ElementsAre("flat-settings.imported", "graphics.toml"));
    // Only the staged copy was renamed.
    EXPECT_TRUE(fs::exists(source / "CONFIG.INI"));
    EXPECT_TRUE(fs::exists(legacy / "CONFIG.INI"));
}

TEST_F(SettingsImport, SameSourceAndTargetSkipTheCopy)
{
    WriteText(target / "CONFIG.INI", kIni);
    // The same folder spelled with a trailing dot. The result is that of the plain import: a
    // renamed INI and no flat-settings.imported.
    PreparePlayerSettingsFolder(target, legacy, root / "target" / ".");
    EXPECT_THAT(FolderNames(target), ElementsAre("CONFIG.INI.migrated", "game.toml", "graphics.toml"));
}

TEST_F(SettingsImport, FailedStagedCopyRemovesTheStagingFolder)
{
    WriteText(source / "game.toml", "[LOGIN]\nID = 'source'\n");
    // A folder where the marker should go: the copy cannot be marked done, so the next start
    // tries again.
    fs::create_directory(target / "flat-settings.imported");
    // Caught by hand instead of with EXPECT_THROW so that the message can be compared.
    try
    {
        PreparePlayerSettingsFolder(target, legacy, source);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Cannot publish migrated player settings");
    }
    // game.toml was published before the marker failed and stays; the staging folder is gone.
    EXPECT_THAT(FolderNames(target), ElementsAre("flat-settings.imported", "game.toml"));
}

// The kill of a run between two renames of the import, in a forked child that ends at the
// Nth rename without any clean-up; the next start must finish the import.
int g_renames = 0;
// Which rename ends the process, counted from 1. Both counters are set inside the child, so the
// parent's copies stay 0.
int g_killAtRename = 0;
bool KillAtRename(const fs::path&)
{
    // The hook runs before each rename. _Exit skips destructors and exit handlers, so the pending
    // marker and the temporary files stay behind as after a real kill.
    if (++g_renames == g_killAtRename)
    {
        std::_Exit(9);
    }
    return true;
}

// One section for each of the four settings files, so a complete import makes four renames and can
// be killed at each of them.
constexpr std::string_view kFourFileIni =
    "[SOUND]\nVOL_BGM=2\n[LOGIN]\nID=abc\n[VIDEO]\nGAMMA=3\n[OPTION]\nKEY0=30\n";

TEST_F(SettingsImport, AnImportKilledBetweenRenamesIsDoneAgainAtTheNextStart)
{
    for (int killAt = 1; killAt <= 4; ++killAt)
    {
        // Each round starts from a folder that holds nothing but the INI.
        fs::remove_all(target);
        fs::create_directories(target);
        WriteText(target / "CONFIG.INI", kFourFileIni);
        const ChildResult child = RunInChild(
            [this, killAt]
            {
                g_renames = 0;
                g_killAtRename = killAt;
                // Set only in the child, so the parent's later import runs without it.
                SetSettingsPublishHookForTesting(&KillAtRename);
                PreparePlayerSettingsFolder(target, legacy, {});
                return std::string();
            });
        // Code 9 comes from the hook alone; a child that finished the import would not return it.
        ASSERT_EQ(child.exitCode, 9) << killAt;
        // Killed before rename killAt: the renames before it happened.
        ASSERT_EQ(fs::exists(target / "audio.toml"), killAt > 1) << killAt;

        // Resuming has to delete what the first run published, import all four files and clear the
        // dead child's temporaries.
        PreparePlayerSettingsFolder(target, legacy, {});
        EXPECT_EQ(value(target, "audio.toml", u"SOUND", u"VOL_BGM"), u"2") << killAt;
        EXPECT_EQ(value(target, "game.toml", u"LOGIN", u"ID"), u"abc") << killAt;
        EXPECT_EQ(value(target, "graphics.toml", u"VIDEO", u"GAMMA"), u"3") << killAt;
        EXPECT_EQ(value(target, "input.toml", u"OPTION", u"KEY0"), u"30") << killAt;
        // No marker and no temporary file of the killed save is left.
        EXPECT_THAT(FolderNames(target), ElementsAre("CONFIG.INI.migrated", "audio.toml", "game.toml",
                                                     "graphics.toml", "input.toml"))
            << killAt;
    }
}

// A failed (not killed) import leaves no file, keeps the INI and stays pending, so settings
// saved by the run that goes on with defaults do not stop the import at the next start.
TEST_F(SettingsImport, AFailedImportStaysPendingUntilItSucceeds)
{
    WriteText(target / "CONFIG.INI", kFourFileIni);
    // Returning false makes the save fail as if the rename had been refused, while the process
    // lives on to clean up.
    SetSettingsPublishHookForTesting([](const fs::path&) { return false; });
    try
    {
        PreparePlayerSettingsFolder(target, legacy, {});
        ADD_FAILURE() << "no exception";
    }
    catch (const std::system_error& error)
    {
        // The reason at the end is the text of the system error.
        EXPECT_STREQ(error.what(), "Cannot publish original client configuration: Access is denied.");
    }
    // The hook is global; left in place it would also refuse the renames of the retry below and of
    // later tests.
    SetSettingsPublishHookForTesting(nullptr);
    EXPECT_THAT(FolderNames(target), ElementsAre("CONFIG.INI", "settings-import.pending"));

    // Stands for a save made while the import was pending. The marker makes the next start discard
    // this file, so ID comes from the INI.
    WriteText(target / "game.toml", "[LOGIN]\nID = 'typed while the import was pending'\n");
    PreparePlayerSettingsFolder(target, legacy, {});
    EXPECT_EQ(value(target, "game.toml", u"LOGIN", u"ID"), u"abc");
    EXPECT_FALSE(fs::exists(target / "settings-import.pending"));
}

TEST_F(SettingsImport, TemporariesOfEndedSavesAreRemoved)
{
    // A child that has already exited supplies a process number that no longer runs.
    const ChildResult ended = RunInChild([] { return std::string(); });
    ASSERT_EQ(ended.exitCode, 0);
    const std::string gone = std::to_string(ended.pid);
    // This process's own number stands for a save still in progress, whose files must stay.
    const std::string live = std::to_string(platform::CurrentProcessId());
    for (const std::string& name :
         {"game.toml.client-saving-" + gone + "-77", "audio.toml.client-saving-" + gone + "-77.previous",
          "game.toml.client-saving-" + live + "-77", std::string("game.toml.client-saving-x-77"),
          std::string("notes.txt")})
    {
        // Of the five names only the two with the ended process go. "x" is not a number and
        // notes.txt has no infix, so neither is taken for a save's temporary.
        WriteText(target / name, "");
    }
    fs::create_directory(target / ".settings-import-{OLD}");
    WriteText(target / ".settings-import-{OLD}" / "game.toml", "");

    // Without a source folder the plain route runs, and that one leaves staging folders alone.
    PreparePlayerSettingsFolder(target, legacy, {});
    EXPECT_THAT(FolderNames(target),
                ElementsAre(".settings-import-{OLD}", "game.toml.client-saving-" + live + "-77",
                            "game.toml.client-saving-x-77", "notes.txt"));
    // The staged copy also clears staging folders that an ended copy left.
    WriteText(source / "input.toml", "[OPTION]\nKEY0 = '30'\n");
    // The copy route removes the old staging folder and must not publish the game.toml inside it.
    PreparePlayerSettingsFolder(target, legacy, source);
    EXPECT_THAT(FolderNames(target),
                ElementsAre("flat-settings.imported", "game.toml.client-saving-" + live + "-77",
                            "game.toml.client-saving-x-77", "input.toml", "notes.txt"));
}

// Points the data and configuration folders into the test's own root, so PlayerSettingsFolder
// never touches the real settings of the user running the test.
class PlayerSettingsLocation : public SettingsImport
{
  protected:
    void SetUp() override
    {
        SettingsImport::SetUp();
        saveEnv("XDG_DATA_HOME", root / "data");
        saveEnv("XDG_CONFIG_HOME", root / "config");
    }
    void TearDown() override
    {
        // The path override and the environment belong to the whole process, so both are put back
        // for the tests that follow.
        platform::SetExecutablePathForTesting(std::nullopt);
        for (const auto& [name, value] : savedEnv)
        {
            // A variable that was not set before is removed again, not set to an empty text.
            if (value)
            {
                ::setenv(name.c_str(), value->c_str(), 1);
            }
            else
            {
                ::unsetenv(name.c_str());
            }
        }
    }
    void saveEnv(const std::string& name, const fs::path& value)
    {
        // Copied into savedEnv before setenv runs, because the returned pointer may not survive
        // the change.
        const char* old = std::getenv(name.c_str());
        savedEnv.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv;
};

TEST_F(PlayerSettingsLocation, PlainInstallImportsTheIniBesideTheGame)
{
    // With the executable in the legacy folder, the INI there is the one beside the game.
    platform::SetExecutablePathForTesting(legacy / "game.exe");
    WriteText(legacy / "CONFIG.INI", kIni);
    const fs::path config = PlayerSettingsFolder();
    EXPECT_EQ(config, root / "data" / "Quillmere" / "game.toml");
    EXPECT_EQ(ReadTomlSettingText(config, u"LOGIN", u"ID"), u"abc");
    EXPECT_THAT(FolderNames(legacy), ElementsAre("CONFIG.INI.migrated"));
}

TEST_F(PlayerSettingsLocation, ManagedInstallCopiesTheLocalSettingsOnce)
{
    // This folder layout makes the settings go under the configuration folder, with the data
    // folder as the source of the copy.
    const fs::path runtime = root / "Game" / "Runtime";
    fs::create_directories(runtime);
    platform::SetExecutablePathForTesting(runtime / "game.exe");
    fs::create_directories(root / "data" / "Quillmere");
    WriteText(root / "data" / "Quillmere" / "input.toml", "[OPTION]\nKEY0 = '30'\n");

    const fs::path config = PlayerSettingsFolder();
    EXPECT_EQ(config, root / "config" / "Quillmere" / "Config" / "game.toml");
    EXPECT_EQ(ReadTomlSettingText(config.parent_path() / "input.toml", u"OPTION", u"KEY0"), u"30");
    EXPECT_TRUE(fs::is_regular_file(config.parent_path() / "flat-settings.imported"));
    // A second call finds the marker and returns the same path.
    EXPECT_EQ(PlayerSettingsFolder(), config);
}

} // namespace
} // namespace native
