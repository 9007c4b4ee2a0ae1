/*
 * Checks the section-and-key interface against real files in a temporary folder. Values are
 * written through it and then read either through it, which includes pending batch edits, or
 * straight from the TOML files, which shows what has really been saved. The difference between the
 * two views proves when a batch holds its edits back and when it lets them go. The remaining tests
 * cover failed saves and refused paths, names and values.
 */
#include "client/settings/original_config.h"

#include "client/settings/settings_test_support.h"
#include "platform/test_temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace native
{
namespace
{

namespace fs = std::filesystem;
using testing::FixedTicks;
using testing::WriteText;

// Each test gets its own folder, declared before config because config is built from it. The
// folder's path is absolute, as the interface demands, and game.toml does not exist until
// something is saved.
class OriginalConfig : public ::testing::Test
{
  protected:
    platform::TestTempFolder folder;
    fs::path config = folder / "game.toml";

    std::optional<std::u16string> read(std::u16string_view section, std::u16string_view key)
    {
        return ReadOriginalConfigValue(config, section, key);
    }
};

// Requires both the exception and its exact text; a call that returns normally is reported as a
// failure too.
void ExpectRuntimeError(const std::function<void()>& call, const char* text)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception, expected " << text;
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), text);
    }
}

TEST_F(OriginalConfig, ValuesLandInTheirFilesAndSurviveARestart)
{
    // One call is spread over four files by section: VIDEO and D3D12 share graphics.toml, SOUND
    // goes to audio.toml, OPTION to input.toml, and other sections such as LOGIN to game.toml.
    WriteOriginalConfigValues(config, {{u"VIDEO", u"GAMMA", u"3"},
                                       {u"D3D12", u"VSYNC", u"0"},
                                       {u"SOUND", u"VOL_BGM", u"4"},
                                       {u"OPTION", u"KEY0", u"30"},
                                       {u"LOGIN", u"ID", u"player"}});
    // Nothing is cached: a read is what a restarted client would see.
    EXPECT_EQ(ReadTomlSettingText(folder / "graphics.toml", u"VIDEO", u"GAMMA"), u"3");
    EXPECT_EQ(ReadTomlSettingText(folder / "graphics.toml", u"D3D12", u"VSYNC"), u"0");
    EXPECT_EQ(ReadTomlSettingText(folder / "audio.toml", u"SOUND", u"VOL_BGM"), u"4");
    EXPECT_EQ(ReadTomlSettingText(folder / "input.toml", u"OPTION", u"KEY0"), u"30");
    EXPECT_EQ(ReadTomlSettingText(folder / "game.toml", u"LOGIN", u"ID"), u"player");
    EXPECT_EQ(read(u"login", u"id"), u"player");

    // An edit without a value erases the key, and the values in the other files stay.
    WriteOriginalConfigValues(config, {{u"LOGIN", u"ID", std::nullopt}});
    EXPECT_EQ(read(u"LOGIN", u"ID"), std::nullopt);
    EXPECT_EQ(read(u"VIDEO", u"GAMMA"), u"3");
}

TEST_F(OriginalConfig, BatchIsSeenByReadsAtOnceAndSavedOnce)
{
    // Saved before the batch starts, so that there is an old value on disk for the batch to hide.
    WriteOriginalConfigValues(config, {{u"VIDEO", u"SHADOW", u"TRUE"}});
    // SavePlayerSettings asks for the tick count once per file, for the temporary name, so the
    // count stands for the number of files saved.
    FixedTicks ticks;
    {
        OriginalConfigBatch batch(config);
        ASSERT_TRUE(batch.isCurrent);
        WriteOriginalConfigValues(config, {{u"VIDEO", u"GAMMA", u"3"}});
        WriteOriginalConfigValues(config, {{u"VIDEO", u"SHADOW", std::nullopt}});
        WriteOriginalConfigValues(config, {{u"video", u"gamma", u"4"}});
        EXPECT_EQ(read(u"Video", u"Gamma"), u"4");
        // The pending removal must hide the TRUE that is still in the file, as the direct read
        // below shows.
        EXPECT_EQ(read(u"VIDEO", u"SHADOW"), std::nullopt);
        EXPECT_EQ(ReadTomlSettingText(folder / "graphics.toml", u"VIDEO", u"SHADOW"), u"TRUE");
        EXPECT_EQ(ReadTomlSettingText(folder / "graphics.toml", u"VIDEO", u"GAMMA"), std::nullopt);

        // Other threads go to the files.
        std::optional<std::u16string> seen = u"unset";
        // The current batch is thread-local, so this thread finds none and reads the file, which
        // has no GAMMA yet. The join makes seen safe to read afterwards.
        std::thread([&] { seen = ReadOriginalConfigValue(config, u"VIDEO", u"GAMMA"); }).join();
        EXPECT_EQ(seen, std::nullopt);

        // Three edits are handed over, but only two reach the file, since gamma 4 overrides GAMMA
        // 3.
        EXPECT_EQ(batch.commit(), 3u);
        EXPECT_FALSE(batch.isCurrent);
        EXPECT_EQ(ticks.count(), 1); // one file, one save
        // After the commit writes are saved at once; the destructor writes nothing more.
        WriteOriginalConfigValues(config, {{u"VIDEO", u"COLOR", u"16"}});
        EXPECT_EQ(ticks.count(), 2);
    }
    // The batch has now been destroyed, and the unchanged count shows that its destructor did not
    // save again.
    EXPECT_EQ(ticks.count(), 2);
    EXPECT_EQ(read(u"VIDEO", u"GAMMA"), u"4");
    EXPECT_EQ(read(u"VIDEO", u"SHADOW"), std::nullopt);
    EXPECT_EQ(read(u"VIDEO", u"COLOR"), u"16");
}

TEST_F(OriginalConfig, WithoutABatchEveryWriteIsASave)
{
    FixedTicks ticks;
    for (const char16_t* value : {u"1", u"2", u"3"})
    {
        WriteOriginalConfigValues(config, {{u"VIDEO", u"GAMMA", value}});
    }
    EXPECT_EQ(ticks.count(), 3);
}

TEST_F(OriginalConfig, NestedBatchIsInertAndOuterCommitsEverything)
{
    OriginalConfigBatch outer(config);
    {
        OriginalConfigBatch inner(config);
        EXPECT_FALSE(inner.isCurrent);
        // The inner batch never became current, so this edit goes to the outer one even though the
        // inner is the nearer scope.
        WriteOriginalConfigValues(config, {{u"USER", u"A", u"1"}});
        EXPECT_EQ(inner.commit(), 0u);
    }
    // Neither the inner commit nor the inner destructor may have saved the outer batch's edit.
    EXPECT_FALSE(fs::exists(config));
    EXPECT_EQ(outer.commit(), 1u);
    EXPECT_EQ(read(u"USER", u"A"), u"1");
}

TEST_F(OriginalConfig, BatchForAnotherPathDoesNotGatherThisPathsWrites)
{
    platform::TestTempFolder other;
    OriginalConfigBatch batch(other / "game.toml");
    WriteOriginalConfigValues(config, {{u"USER", u"A", u"1"}});
    // The paths differ, so the write skips the batch and is on disk before any commit.
    EXPECT_EQ(ReadTomlSettingText(config, u"USER", u"A"), u"1");
    EXPECT_EQ(batch.commit(), 0u);
}

TEST_F(OriginalConfig, DestructorCommitsAndSwallowsFailures)
{
    {
        OriginalConfigBatch batch(config);
        WriteOriginalConfigValues(config, {{u"USER", u"A", u"1"}});
    }
    EXPECT_EQ(read(u"USER", u"A"), u"1");

    // Loading treats a directory as an empty table, so the save fails only in the publishing
    // phase, after its temporary file was written and verified.
    fs::create_directory(folder / "audio.toml"); // a save of audio.toml cannot publish
    {
        OriginalConfigBatch batch(config);
        WriteOriginalConfigValues(config, {{u"SOUND", u"VOL_BGM", u"1"}});
    }
    // The failed commit left no current batch behind.
    WriteOriginalConfigValues(config, {{u"USER", u"A", u"2"}});
    // Had the failed commit left its pointer behind, this write would have gone into a destroyed
    // batch.
    EXPECT_EQ(read(u"USER", u"A"), u"2");
}

TEST_F(OriginalConfig, DuplicatesInOneCallAreRefusedButAcrossCallsTheNewestWins)
{
    ExpectRuntimeError(
        [&] {
            // Names that differ only in case are the same setting, so this list contradicts
            // itself.
            WriteOriginalConfigValues(config, {{u"VIDEO", u"GAMMA", u"1"}, {u"video", u"gamma", u"2"}});
        },
        "Duplicate original client configuration value");
    EXPECT_FALSE(fs::exists(folder / "graphics.toml"));

    OriginalConfigBatch batch(config);
    WriteOriginalConfigValues(config, {{u"VIDEO", u"GAMMA", u"1"}});
    WriteOriginalConfigValues(config, {{u"video", u"gamma", u"2"}});
    // Duplicates are refused only within one call; both edits are gathered and counted, and the
    // later one is saved.
    EXPECT_EQ(batch.commit(), 2u);
    EXPECT_EQ(read(u"VIDEO", u"GAMMA"), u"2");
}

TEST_F(OriginalConfig, InvalidEditsAreRefusedAndNothingOfTheListIsWritten)
{
    // Exactly at the limit and therefore accepted; the first refused value is one unit longer.
    const std::u16string longest(510, u'x');
    WriteOriginalConfigValues(config, {{u"USER", u"LONG", longest}});
    EXPECT_EQ(read(u"USER", u"LONG"), longest);

    // The NUL case gives its length, or the text would end at "a". The last list starts with a
    // valid edit, to show that one bad edit stops the whole list.
    const std::vector<OriginalConfigEdit> refused[] = {
        {{u"USER", u"LONG", std::u16string(511, u'x')}},
        {{u"USER", u"LF", u"a\nb"}},
        {{u"USER", u"CR", u"a\rb"}},
        {{u"USER", u"NUL", std::u16string(u"a\0b", 3)}},
        {{u"[VIDEO]", u"GAMMA", u"1"}},
        {{u"USER", u"A=B", u"1"}},
        {{u"USER", u"A]", u"1"}},
        {{u"", u"K", u"1"}},
        {{u"USER", u"", u"1"}},
        {{u"USER", u"OK", u"1"}, {u"USER", u"BAD\n", u"1"}},
    };
    for (const auto& edits : refused)
    {
        ExpectRuntimeError([&] { WriteOriginalConfigValues(config, edits); },
                           "Invalid original client configuration value");
    }
    // The valid edit next to the bad one must not have been saved, because validation finishes
    // before any writing starts.
    EXPECT_EQ(read(u"USER", u"OK"), std::nullopt);
    WriteOriginalConfigValues(config, {}); // an empty list passes
}

TEST_F(OriginalConfig, PathsMustBeAbsoluteFiles)
{
    ExpectRuntimeError(
        [] {
            WriteOriginalConfigValues("relative/game.toml", {{u"USER", u"A", u"1"}});
        },
        "Original client configuration requires an absolute file path");
    ExpectRuntimeError([] { ReadOriginalConfigValue("relative/game.toml", u"USER", u"A"); },
                       "Client configuration requires an absolute file path and profile keys");
    // Appending an empty name leaves a trailing separator, so the path is absolute but names no
    // file.
    ExpectRuntimeError([&] { ReadOriginalConfigValue(folder.path() / "", u"USER", u"A"); },
                       "Client configuration requires an absolute file path and profile keys");
}

TEST_F(OriginalConfig, OverlongStoredValueIsRefusedOnRead)
{
    // Written directly, because WriteOriginalConfigValues would refuse 511 characters itself.
    WriteText(config, "[USER]\nLONG = '" + std::string(511, 'x') + "'\n");
    ExpectRuntimeError([&] { read(u"USER", u"LONG"); },
                       "Original client configuration value exceeds its supported size");
}

} // namespace
} // namespace native
