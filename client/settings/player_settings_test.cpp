/*
 * Checks the settings files by saving edits into a temporary folder and looking at the result both
 * as raw text and through the reading functions. The first tests cover the mapping of sections to
 * files, the written layout and the reading of hand-edited or malformed TOML. The later ones make
 * a save fail at verification, while preparing a file or while replacing one, and compare the old
 * content and the exact folder listing afterwards. Raw text matters because the layout is shared
 * with the launcher, so a change that still reads back correctly can break it.
 */
#include "client/settings/player_settings.h"

#include "client/foundation/child_process_for_tests.h"
#include "client/foundation/session_log.h"
#include "client/settings/settings_test_support.h"
#include "platform/test_temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <system_error>

namespace native
{
namespace
{

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::FixedTicks;
using testing::FolderNames;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ReadText;
using testing::SavingTempFile;
using ::testing::StartsWith;
using testing::WriteText;

// Spelled out again instead of built from kPlayerSettingsHeader, so that a change to the shared
// constant fails the layout test. It also includes the line feed that ends the header.
constexpr std::string_view kHeaderLine =
    "# Quillmere player settings (docs/settings-toml.md). Values are the client's own option strings.\n";

class PlayerSettingsFiles : public ::testing::Test
{
  protected:
    // Must stay declared before config, whose initializer uses it: members are initialized in
    // declaration order.
    platform::TestTempFolder folder;
    fs::path config = folder / "game.toml";
};

TEST_F(PlayerSettingsFiles, SectionsMapToTheirFilesWithoutRegardToCase)
{
    // VIDEOS shows that the whole name is compared, not a prefix: it goes to game.toml although
    // VIDEO goes to graphics.toml. Names with no file of their own, such as USER, land there too.
    const std::pair<std::u16string_view, const char*> cases[] = {
        {u"VIDEO", "graphics.toml"}, {u"video", "graphics.toml"},
        {u"D3D12", "graphics.toml"}, {u"d3d12", "graphics.toml"},
        {u"Sound", "audio.toml"},    {u"OPTION", "input.toml"},
        {u"USER", "game.toml"},      {u"INTERFACE_1024X768", "game.toml"},
        {u"VIDEOS", "game.toml"},
    };
    for (const auto& [section, file] : cases)
    {
        EXPECT_EQ(SettingsFileForSection(config, section), folder / file) << file;
    }
}

TEST_F(PlayerSettingsFiles, NamesKeepTheirFirstSpelling)
{
    SavePlayerSettings(config, {{u"video", u"GAMMA", u"3"}});
    SavePlayerSettings(config, {{u"VIDEO", u"gamma", u"4"}});

    const std::string text = ReadText(folder / "graphics.toml");
    EXPECT_THAT(text, HasSubstr("[video]\nGAMMA = '4'\n"));
    EXPECT_THAT(text, Not(HasSubstr("VIDEO")));
    EXPECT_THAT(text, Not(HasSubstr("gamma")));
    EXPECT_EQ(ReadTomlSettingText(folder / "graphics.toml", u"Video", u"Gamma"), u"4");
    // The configuration path only supplies the folder here: no edit belongs to game.toml, so the
    // save must not create it.
    EXPECT_FALSE(fs::exists(folder / "game.toml"));
}

TEST_F(PlayerSettingsFiles, FileIsHeaderThenSortedTablesOfStrings)
{
    // The edits are deliberately out of order, with LOGIN before AAA and b before Z before a, so
    // the expected text can only come from sorting. Z (0x5A) precedes a (0x61) in byte order.
    SavePlayerSettings(config, {{u"LOGIN", u"b", u"2"},
                                {u"LOGIN", u"Z", u"x"},
                                {u"LOGIN", u"a", u"1"},
                                {u"AAA", u"K", u"v"},
                                {u"LOGIN", u"gone", std::nullopt}});
    const std::string text = ReadText(config);
    EXPECT_THAT(text, StartsWith(kHeaderLine));
    // Keys in byte order (upper case first); a removal of a missing key leaves nothing; the
    // document is followed by one line feed.
    EXPECT_EQ(text.substr(kHeaderLine.size()), "[AAA]\nK = 'v'\n\n[LOGIN]\nZ = 'x'\na = '1'\nb = '2'\n");
}

TEST_F(PlayerSettingsFiles, HandEditedValuesReadAsText)
{
    // TOML assigns each line to the latest table header, so PLAIN belongs to SOUND.SUB and not to
    // SOUND.
    WriteText(config, "[SOUND]\n"
                      "VOL_BGM = 5\nNEG = -7\nON = true\nOFF = false\nWHOLE = 2.0\nHALF = 2.5\nINF = inf\n"
                      "DAY = 1979-05-27\nLIST = [1]\nTEXT = \"caf\u00e9\"\n"
                      "[SOUND.SUB]\nX = '1'\n"
                      "PLAIN = 'not a table'\n");
    // A float reads as text only when it is whole: 2.0 gives 2, while 2.5 and inf give nothing.
    // SUB exists but is a table, so it has no text either.
    const std::pair<std::u16string_view, std::optional<std::u16string>> cases[] = {
        {u"VOL_BGM", u"5"},      {u"NEG", u"-7"},         {u"ON", u"1"},           {u"OFF", u"0"},
        {u"WHOLE", u"2"},        {u"HALF", std::nullopt}, {u"INF", std::nullopt},  {u"DAY", std::nullopt},
        {u"LIST", std::nullopt}, {u"SUB", std::nullopt},  {u"TEXT", u"caf\u00e9"}, {u"MISSING", std::nullopt},
    };
    for (const auto& [key, expected] : cases)
    {
        EXPECT_EQ(ReadTomlSettingText(config, u"sound", key), expected)
            << std::string(key.begin(), key.end());
    }
    EXPECT_THAT(ListSettingsSections(config), ElementsAre(u"SOUND"));
    // A section name is one top-level table name, not a dotted path, so the nested table cannot be
    // reached this way.
    EXPECT_EQ(ReadTomlSettingText(config, u"SOUND.SUB", u"X"), std::nullopt);
    EXPECT_EQ(ReadTomlSettingText(folder / "missing.toml", u"SOUND", u"VOL_BGM"), std::nullopt);
}

// Code points such as U+00E9, U+2D00 and U+FDBF where the TOML parser tests for whitespace would
// make that test undefined; such a file is refused as not TOML. In strings and comments they are
// ordinary text.
TEST_F(PlayerSettingsFiles, CharactersWhereOnlyWhitespaceMayStandMakeTheFileDamaged)
{
    // Nothing as the expected value means the whole file was refused: in the first row K is well
    // formed and the stray character comes only after it. In a multi-line basic string, a
    // backslash at the end of a line skips the whitespace that follows, so a special character
    // directly after that gap is refused. Where b comes first, the gap has already ended and the
    // text reads as usual. The ''' form has no escapes and keeps its backslash and line feed.
    const std::pair<std::string_view, std::optional<std::u16string>> cases[] = {
        {"[A]\nK = \"v\"\n\u00e9\n", std::nullopt},
        {"[A]\nK = \"v\" \u2d00\n", std::nullopt},
        {"\ufdbf[A]\nK = \"v\"\n", std::nullopt},
        {"[A]\nK = 1\u00e9\n", std::nullopt},
        {"[A]\nK = 1\"\u00e9\"\n", std::nullopt},
        {"[A]\nL = [\n \"\u00e9\", {x = '\u00e9'}]\nK = \"x\"\n", u"x"},
        {"A.\"K\" = \"\u00e9\"\n", u"\u00e9"},
        {"[A]\nK = \"\"\"x\\\n  \u00e9\"\"\"\n", std::nullopt},
        {"[A]\nK = \"\"\"x\\\u00e9\"\"\"\n", std::nullopt},
        {"[A]\nK = \"caf\u00e9 \ufdbf\" # \u00e9\u2d00\n", u"caf\u00e9 \ufdbf"},
        {"[A]\nK = 'caf\u00e9'\n", u"caf\u00e9"},
        {"[A]\nK = \"\"\"a\\\n  b\u00e9\\\\\u00e9\"\"\"\n", u"ab\u00e9\\\u00e9"},
        {"[A]\nK = '''\u00e9\\\n\u00e9'''\n", u"\u00e9\\\n\u00e9"},
        {"[A]\nK = \"\u3000\"\n", u"\u3000"},
    };
    for (const auto& [text, expected] : cases)
    {
        WriteText(config, std::string(text));
        EXPECT_EQ(ReadTomlSettingText(config, u"A", u"K"), expected) << text;
    }
}

TEST_F(PlayerSettingsFiles, SaveTurnsAHandEditedValueIntoAStringAndKeepsTheRest)
{
    WriteText(config, "[SOUND]\nVOL_BGM = 5\nKEEP = 'k'\n[OTHER]\nX = 1\n");
    WriteText(folder / "audio.toml", "[SOUND]\nVOL_BGM = 5\nKEEP = 'k'\n");
    // SOUND is saved to audio.toml, so the same section in game.toml is not the one being edited.
    // The new text equals what the integer already reads as, yet the file must change from 5 to
    // '5'.
    SavePlayerSettings(config, {{u"SOUND", u"VOL_BGM", u"5"}});
    EXPECT_THAT(ReadText(folder / "audio.toml"), HasSubstr("KEEP = 'k'\nVOL_BGM = '5'\n"));
    EXPECT_EQ(ReadTomlSettingText(folder / "audio.toml", u"SOUND", u"VOL_BGM"), u"5");
}

TEST_F(PlayerSettingsFiles, APlainValueUnderASectionNameGivesWayToTheSection)
{
    // LOGIN is a top-level string here, so it has no keys to read. The edit needs a table of that
    // name and replaces the string, while the USER table beside it must survive.
    WriteText(config, "LOGIN = 'x'\n[USER]\nA = '1'\n");
    EXPECT_EQ(ReadTomlSettingText(config, u"LOGIN", u"ID"), std::nullopt);
    SavePlayerSettings(config, {{u"LOGIN", u"ID", u"abc"}});
    EXPECT_EQ(ReadTomlSettingText(config, u"LOGIN", u"ID"), u"abc");
    EXPECT_EQ(ReadTomlSettingText(config, u"USER", u"A"), u"1");
}

TEST_F(PlayerSettingsFiles, FailedVerificationLeavesTargetAndItsTemporaryFile)
{
    WriteText(config, "[LOGIN]\nID = 'old'\n");
    const std::string before = ReadText(config);
    FixedTicks ticks;
    // Two edits of one key in one list: the first cannot read back as written.
    try
    {
        // Names match without regard to case, so both edits hit the same key and the later one
        // wins. The file then holds 'second', and checking the first edit finds a value other than
        // 'first'.
        SavePlayerSettings(config, {{u"LOGIN", u"ID", u"first"}, {u"login", u"id", u"second"}});
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Original client configuration persistence verification failed");
    }
    EXPECT_EQ(ReadText(config), before);
    EXPECT_TRUE(fs::is_regular_file(SavingTempFile(config)));
}

TEST_F(PlayerSettingsFiles, DamagedFileIsKeptAsideBeforeItIsRewritten)
{
    const std::string damaged = "[LOGIN\nID = 'lost?'\n";
    WriteText(config, damaged);
    EXPECT_EQ(ReadTomlSettingText(config, u"LOGIN", u"ID"), std::nullopt);

    // In a child process: the session log opens once per process.
    platform::TestTempFolder logFolder;
    const ChildResult child = RunInChild(
        [&]
        {
            OpenSessionLog(logFolder.path());
            SavePlayerSettings(config, {{u"USER", u"A", u"1"}});
            return std::string("saved");
        });
    ASSERT_EQ(child.output, "saved");
    EXPECT_EQ(ReadText(folder / "game.toml.damaged"), damaged);
    EXPECT_EQ(ReadTomlSettingText(config, u"USER", u"A"), u"1");
    const auto logs = FolderNames(logFolder.path());
    // Stops the test here if there is not exactly one log, since the next check indexes the list.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(ReadText(logFolder / logs[0]),
                HasSubstr("player settings: " + config.string() + " could not be read as TOML; kept as " +
                          (folder / "game.toml.damaged").string()));

    // A second damaged file does not replace the first one kept aside.
    WriteText(config, "= broken");
    SavePlayerSettings(config, {{u"USER", u"A", u"2"}});
    EXPECT_EQ(ReadText(folder / "game.toml.damaged"), damaged);
    EXPECT_EQ(ReadText(folder / "game.toml.1.damaged"), "= broken");

    // A valid file is not copied anywhere.
    SavePlayerSettings(config, {{u"USER", u"A", u"3"}});
    // ElementsAre fixes the count and the order, so an extra .damaged copy or a leftover temporary
    // file would fail the test.
    EXPECT_THAT(FolderNames(folder.path()),
                ElementsAre("game.toml", "game.toml.1.damaged", "game.toml.damaged"));
}

// A settings file far larger than any the game writes is not read into memory: it reads as
// damaged, and the next save keeps it aside rather than replacing it.
TEST_F(PlayerSettingsFiles, OversizedFileIsNotReadAndIsKeptAside)
{
    // Valid TOML apart from its size: the bulk is one comment of 5 * 2^20 = 5,242,880 characters.
    // A refusal can therefore come only from the size, not from the syntax.
    const std::string oversized = "[LOGIN]\nID = 'x'\n#" + std::string(5u << 20, 'x') + "\n";
    WriteText(config, oversized);
    EXPECT_EQ(ReadTomlSettingText(config, u"LOGIN", u"ID"), std::nullopt);
    SavePlayerSettings(config, {{u"USER", u"A", u"1"}});
    EXPECT_EQ(ReadTomlSettingText(config, u"USER", u"A"), u"1");
    EXPECT_EQ(fs::file_size(folder / "game.toml.damaged"), oversized.size());
}

// Three edits that belong to three different files, of which only audio.toml exists beforehand. A
// failed save must therefore both restore an existing file and leave no trace of new ones.
// graphics.toml comes last in the edit list and by name, and the failure tests put their obstacle
// there so that the other files are handled first.
class MultiFileSave : public PlayerSettingsFiles
{
  protected:
    void SetUp() override
    {
        WriteText(folder / "audio.toml", "[SOUND]\nVOL_BGM = '1'\n");
        audioBefore = ReadText(folder / "audio.toml");
    }
    const std::vector<OriginalConfigEdit> edits = {
        {u"SOUND", u"VOL_BGM", u"2"}, {u"LOGIN", u"ID", u"new"}, {u"VIDEO", u"GAMMA", u"3"}};
    std::string audioBefore;
};

TEST_F(MultiFileSave, SucceedsForAllFilesTogether)
{
    SavePlayerSettings(config, edits);
    EXPECT_EQ(ReadTomlSettingText(folder / "audio.toml", u"SOUND", u"VOL_BGM"), u"2");
    EXPECT_EQ(ReadTomlSettingText(folder / "game.toml", u"LOGIN", u"ID"), u"new");
    EXPECT_EQ(ReadTomlSettingText(folder / "graphics.toml", u"VIDEO", u"GAMMA"), u"3");
    EXPECT_THAT(FolderNames(folder.path()), ElementsAre("audio.toml", "game.toml", "graphics.toml"));
}

TEST_F(MultiFileSave, FailureWhilePreparingTheLastFileChangesNoFile)
{
    FixedTicks ticks;
    // Occupies the name the save will want for its temporary file, which is predictable because
    // the ticks are fixed.
    const fs::path blocker = SavingTempFile(folder / "graphics.toml");
    WriteText(blocker, "someone else's");
    try
    {
        SavePlayerSettings(config, edits);
        FAIL() << "no exception";
    }
    catch (const std::system_error& error)
    {
        // system_error appends the text of its error code to the message, and that text differs
        // between platforms, so only the beginning is compared.
        EXPECT_THAT(error.what(), StartsWith("Cannot create original client configuration transaction"));
    }
    EXPECT_EQ(ReadText(folder / "audio.toml"), audioBefore);
    // The obstacle must still be there, because the save did not create it, and the temporary
    // files already prepared for the other targets must be gone.
    EXPECT_THAT(FolderNames(folder.path()), ElementsAre("audio.toml", blocker.filename().string()));
}

TEST_F(MultiFileSave, FailureWhilePublishingPutsBackTheFilesAlreadyReplaced)
{
    // A folder where graphics.toml should be: its new file is prepared, but cannot replace it.
    fs::create_directory(folder / "graphics.toml");
    try
    {
        SavePlayerSettings(config, edits);
        FAIL() << "no exception";
    }
    catch (const std::system_error& error)
    {
        EXPECT_THAT(error.what(), StartsWith("Cannot publish original client configuration"));
    }
    EXPECT_EQ(ReadText(folder / "audio.toml"), audioBefore);
    // game.toml did not exist before, so putting things back means that it is absent again. The
    // graphics.toml listed here is the folder made above, neither replaced nor set aside as
    // damaged.
    EXPECT_THAT(FolderNames(folder.path()), ElementsAre("audio.toml", "graphics.toml"));
}

} // namespace
} // namespace native
