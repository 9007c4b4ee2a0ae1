/*
 * Tests the option list, the text conversions and the options window's model against real settings
 * files in a temporary folder. The fixture tests store texts, read them back through the public
 * functions and compare the results; the plain tests need no files. Refusals are checked by
 * message as well as by exception type, which also pins down the order of the checks.
 */
#include "client/settings/character_option_state.h"
#include "client/settings/character_options.h"
#include "client/settings/original_config.h"

#include "platform/test_temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace native
{
namespace
{

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so stored values do not pass from one test
// to the next through its members.
class CharacterOptions : public ::testing::Test
{
  protected:
    // Must be declared before config, whose initializer uses it.
    platform::TestTempFolder folder;
    fs::path config = folder / "game.toml";

    void store(std::u16string section, std::u16string key, std::u16string value)
    {
        WriteOriginalConfigValues(config, {{std::move(section), std::move(key), std::move(value)}});
    }
};

TEST_F(CharacterOptions, EmptySettingsGiveAllKeysWithoutValuesAndDefaultSound)
{
    const auto list = ReadCharacterOptions(config);
    // 18 VIDEO, 6 SOUND and 17 USER keys. The indexes below sit on the section borders, 17/18 and
    // 23/24, and on both REJECT_FIGHT entries.
    ASSERT_EQ(list.size(), 41u);
    EXPECT_EQ(list[0].key, u"SIZE_X");
    EXPECT_EQ(list[17].key, u"REJECT_FIGHT");
    EXPECT_EQ(list[17].section, kVideoSection);
    EXPECT_EQ(list[18].key, u"VOL_BGM");
    EXPECT_EQ(list[23].key, u"DANGER_DETECT");
    EXPECT_EQ(list[24].key, u"USE_MOUSE");
    EXPECT_EQ(list[33].key, u"REJECT_FIGHT");
    EXPECT_EQ(list[33].section, kUserSection);
    EXPECT_EQ(list[40].key, u"HIDE_DAMAGE");
    for (const auto& entry : list)
    {
        EXPECT_FALSE(entry.value.has_value());
    }
    // With no values stored, these results come from the defaults in ReadSoundOptions.
    const SoundOptions sound = ReadSoundOptions(list);
    EXPECT_EQ(sound.bgmVolume, 6);
    EXPECT_EQ(sound.effectVolume, 6);
    EXPECT_EQ(sound.worldVolume, 6);
    EXPECT_TRUE(sound.voiceChar && sound.voiceNpc && sound.dangerDetect);
}

TEST_F(CharacterOptions, StoredValuesAreReadFromTheirSections)
{
    store(u"VIDEO", u"GAMMA", u"3");
    store(u"USER", u"HIDE_DAMAGE", u"TRUE");
    // Above the top level, so it must come back as 6.
    store(u"SOUND", u"VOL_BGM", u"9");
    store(u"SOUND", u"VOICE_NPC", u"FALSE");
    const auto list = ReadCharacterOptions(config);
    EXPECT_EQ(FindCharacterOption(list, kVideoSection, u"GAMMA"), u"3");
    EXPECT_EQ(FindCharacterOption(list, kUserSection, u"HIDE_DAMAGE"), u"TRUE");
    // Keys are case-sensitive, and in the next check a VIDEO key is not found under USER.
    EXPECT_EQ(FindCharacterOption(list, kSoundSection, u"vol_bgm"), std::nullopt);
    EXPECT_EQ(FindCharacterOption(list, kUserSection, u"GAMMA"), std::nullopt);
    const SoundOptions sound = ReadSoundOptions(list);
    EXPECT_EQ(sound.bgmVolume, 6);
    EXPECT_FALSE(sound.voiceNpc);
    EXPECT_TRUE(sound.voiceChar);
}

TEST_F(CharacterOptions, RelativePathIsRefused)
{
    // The inner catch checks the message and rethrows, so EXPECT_THROW can still check the type.
    // If nothing is thrown, EXPECT_THROW fails.
    EXPECT_THROW(
        {
            try
            {
                ReadCharacterOptions("game.toml");
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(),
                             "Original character-options configuration requires an absolute path");
                throw;
            }
        },
        std::runtime_error);
}

TEST(CharacterOptionTexts, IntegersFollowTheCLibraryRulesAndVolumesClamp)
{
    // Each text passes through parsing and then the clamp to 0..6. "3abc" stops at the letter and
    // gives 3, "abc" gives 0 and not the default, and "99999999999" saturates at the largest
    // 32-bit number before the clamp makes it 6.
    const std::pair<std::optional<std::u16string>, std::int32_t> cases[] = {
        {u"9", 6}, {u"-2", 0},        {u"3abc", 3}, {u"abc", 0},
        {u"", 6},  {std::nullopt, 6}, {u"  +4", 4}, {u"99999999999", 6},
    };
    for (const auto& [text, volume] : cases)
    {
        // The list is built by hand with a single entry, so no settings file is involved.
        std::vector<CharacterOptionEntry> list = {{kSoundSection, u"VOL_EFFECT", text}};
        EXPECT_EQ(ReadSoundOptions(list).effectVolume, volume);
    }
    // Without the volume clamp, the saturation at both ends of the 32-bit range becomes visible.
    EXPECT_EQ(ConfigValueToInt(u"99999999999", 0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ConfigValueToInt(u"-99999999999", 0), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(ConfigValueToInt(u"", 7), 7);
}

TEST(CharacterOptionTexts, OnlyExactFalseIsOff)
{
    // "FALSE " with a trailing space counts as on, because the text is not trimmed before it is
    // compared.
    const std::pair<std::optional<std::u16string>, bool> cases[] = {
        {u"FALSE", false}, {u"false", true},     {u"0", true},      {u"TRUE", true},
        {u"", true},       {std::nullopt, true}, {u"FALSE ", true},
    };
    for (const auto& [text, on] : cases)
    {
        EXPECT_EQ(ConfigValueToBool(text, true), on);
    }
    // Shows that missing text returns the caller's default and not simply true.
    EXPECT_FALSE(ConfigValueToBool(std::nullopt, false));
}

TEST(CharacterOptionTexts, SoundLevelsMapToAttenuation)
{
    // Fractions are cut toward zero: level 5 is 4166.67 - 5000 = -833.33, which gives -833.
    const std::int32_t expected[] = {-5000, -4166, -3333, -2500, -1666, -833, 0};
    for (std::int32_t level = 0; level <= 6; ++level)
    {
        EXPECT_EQ(SoundLevelToAttenuation(level), expected[level]);
    }
    // The nearest values outside each end of the range.
    for (std::int32_t level : {7, -1})
    {
        try
        {
            SoundLevelToAttenuation(level);
            // Reached only when the call did not throw.
            ADD_FAILURE() << level;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Original sound volume must be between zero and six");
        }
    }
}

TEST_F(CharacterOptions, WritingAcceptsOnlyTheListedKeys)
{
    SoundOptions sound;
    sound.bgmVolume = 2;
    sound.dangerDetect = false;
    WriteCharacterOptions(config, SoundOptionEntries(sound));
    // The path given is game.toml, yet the SOUND values are found in audio.toml beside it. Below,
    // VIDEO values are found in graphics.toml and USER values in game.toml.
    EXPECT_EQ(ReadTomlSettingText(folder / "audio.toml", u"SOUND", u"VOL_BGM"), u"2");
    EXPECT_EQ(ReadTomlSettingText(folder / "audio.toml", u"SOUND", u"DANGER_DETECT"), u"FALSE");
    const SoundOptions back = ReadSoundOptions(ReadCharacterOptions(config));
    EXPECT_EQ(back.bgmVolume, 2);
    EXPECT_FALSE(back.dangerDetect);

    // One key in two sections must keep two separate values. The text "x" is accepted because the
    // writer checks keys, not values.
    WriteCharacterOptions(config,
                          {{kVideoSection, u"REJECT_FIGHT", u"x"}, {kUserSection, u"REJECT_FIGHT", u"TRUE"}});
    EXPECT_EQ(ReadTomlSettingText(folder / "graphics.toml", u"VIDEO", u"REJECT_FIGHT"), u"x");
    EXPECT_EQ(ReadTomlSettingText(folder / "game.toml", u"USER", u"REJECT_FIGHT"), u"TRUE");

    // The first group puts a valid entry before a key from the wrong section, the second uses the
    // wrong case, and the third names a section that does not exist.
    const std::vector<CharacterOptionEntry> refused[] = {
        {{kUserSection, u"HIDE_DAMAGE", u"TRUE"}, {kSoundSection, u"GAMMA", u"1"}},
        {{kVideoSection, u"gamma", u"1"}},
        {{3, u"GAMMA", u"1"}},
    };
    for (const auto& entries : refused)
    {
        try
        {
            WriteCharacterOptions(config, entries);
            ADD_FAILURE();
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Invalid original character-options configuration key");
        }
    }
    // The valid HIDE_DAMAGE entry of the first refused group must not have been stored, which
    // shows that all entries are checked before writing starts.
    EXPECT_EQ(ReadOriginalConfigValue(config, u"USER", u"HIDE_DAMAGE"), std::nullopt);
}

TEST_F(CharacterOptions, ResolutionIsStandardCustomOrTheFallback)
{
    struct Case
    {
        const char16_t* width;
        const char16_t* height;
        std::int32_t id;
        std::int32_t customWidth;
        std::int32_t customHeight;
        std::int32_t tableId; // what the interface section chooser reads
    };
    // The order matters: the cases share one folder, so the case with nothing stored must run
    // before any size is written.
    const Case cases[] = {
        {nullptr, nullptr, 2, 0, 0, 2},     // 1280 x 1024 when nothing is stored
        {u"1920", u"1080", 11, 0, 0, 11},   // a table size
        {u"1366", u"768", 100, 1366, 768, 1}, // a valid custom size
        {u"600", u"400", 1, 0, 0, 1},        // neither: the fallback, without a custom size
    };
    for (const Case& c : cases)
    {
        if (c.width)
        {
            store(u"VIDEO", u"SIZE_X", c.width);
            store(u"VIDEO", u"SIZE_Y", c.height);
        }
        const CharacterOptionValues values = ReadCharacterOptionValues(config);
        EXPECT_EQ(values.graphic.resolutionId, c.id);
        EXPECT_EQ(values.graphic.customWidth, c.customWidth);
        EXPECT_EQ(values.graphic.customHeight, c.customHeight);
        // This reader knows only table sizes, so 1366x768 gives id 1 here while the full values
        // report the custom id 100.
        EXPECT_EQ(ReadCharacterResolution(config).id, c.tableId);
    }
}

TEST_F(CharacterOptions, ValuesAreReadLenientlyAndClamped)
{
    // Neither 16 nor 32, so it reads as 32.
    store(u"VIDEO", u"COLOR", u"24");
    store(u"VIDEO", u"GAMMA", u"9");
    store(u"VIDEO", u"GLOW_LEVEL", u"-3");
    // Lower case is not a known quality word, so it gives 0 and not the default 2. RANGE below
    // uses the exact word and gets 2.
    store(u"VIDEO", u"TEXTURE", u"high");
    store(u"VIDEO", u"RANGE", u"HIGH");
    store(u"VIDEO", u"SHADOW", u"FALSE");
    store(u"USER", u"USE_MOUSE", u"false");   // only the exact word turns a flag off
    store(u"USER", u"REJECT_FIGHT", u"yes");  // any other text turns it on
    store(u"USER", u"MOUSE_SENSITIVITY", u"12");
    store(u"SOUND", u"VOL_BGM", u"-2");
    const CharacterOptionValues values = ReadCharacterOptionValues(config);
    EXPECT_EQ(values.graphic.colorDepth, 32);
    EXPECT_EQ(values.graphic.gamma, 4);
    EXPECT_EQ(values.graphic.glowLevel, 0);
    EXPECT_EQ(values.graphic.texture, 0);
    EXPECT_EQ(values.graphic.range, 2);
    EXPECT_FALSE(values.graphic.graphicFlags[0]);
    EXPECT_TRUE(values.graphic.graphicFlags[2]); // CLOAK keeps its default
    EXPECT_TRUE(values.user.userFlags[0]);
    // REJECT_FIGHT is off by default, so being on here must come from the stored "yes".
    EXPECT_TRUE(values.user.userFlags[8]);
    EXPECT_EQ(values.user.mouseSensitivity, 6);
    EXPECT_EQ(values.sound.soundLevels[0], 0);
}

TEST(CharacterOptionRules, ValidationNamesTheFirstBrokenRule)
{
    struct Case
    {
        // A lambda without captures converts to a plain function pointer, so each case can carry
        // its own small change.
        void (*change)(CharacterOptionValues&);
        const char* text;
    };
    // Id 100 fails because the default custom sides are 0, and 14 is one above the highest table
    // id. The last case breaks two rules and must report the color depth, which is checked before
    // gamma.
    const Case cases[] = {
        {[](CharacterOptionValues& v) { v.graphic.resolutionId = 100; }, "Custom client size is out of range"},
        {[](CharacterOptionValues& v) { v.graphic.resolutionId = 14; }, "Invalid original character resolution ID"},
        {[](CharacterOptionValues& v) { v.graphic.colorDepth = 24; }, "Original character color depth must be 16 or 32"},
        {[](CharacterOptionValues& v) { v.graphic.gamma = -1; }, "Original character option is outside its slider range"},
        {[](CharacterOptionValues& v) { v.sound.soundLevels[2] = 7; }, "Original character option is outside its slider range"},
        {[](CharacterOptionValues& v) { v.user.mouseSensitivity = 7; }, "Original character option is outside its slider range"},
        {[](CharacterOptionValues& v) { v.graphic.colorDepth = 8; v.graphic.gamma = 9; }, "Original character color depth must be 16 or 32"},
    };
    for (const Case& c : cases)
    {
        // Starts from valid defaults each time, so only the change under test can break a rule.
        CharacterOptionValues values;
        c.change(values);
        try
        {
            ValidateCharacterOptionValues(values);
            ADD_FAILURE() << c.text;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    EXPECT_NO_THROW(ValidateCharacterOptionValues(CharacterOptionValues{}));
}

TEST(CharacterOptionRules, GammaAndTextureTables)
{
    // Step 2 adds exactly zero, so an exact comparison holds; the outer steps carry rounding and
    // need a tolerance.
    EXPECT_EQ(GammaFactor(2), 1.0f);
    EXPECT_NEAR(GammaFactor(0), 0.70f, 1e-6);
    EXPECT_NEAR(GammaFactor(4), 1.30f, 1e-6);
    EXPECT_THROW(GammaFactor(5), std::runtime_error);
    EXPECT_EQ(TextureLimitForQuality(0), 64);
    EXPECT_EQ(TextureLimitForQuality(1), 128);
    EXPECT_EQ(TextureLimitForQuality(2), -1);
    EXPECT_THROW(TextureLimitForQuality(3), std::runtime_error);
    // 15 is the last valid index of the 16 flags, and 16 is the first one refused.
    EXPECT_TRUE(IsUserCheckboxEditable(15));
    EXPECT_THROW(IsUserCheckboxEditable(16), std::runtime_error);
}

TEST_F(CharacterOptions, PagesEditCommitAndDrop)
{
    CharacterOptionState model{CharacterOptionValues{}};
    // Validation comes before the page check.
    SoundOptionValues loud;
    loud.soundLevels[0] = 7;
    // Page 1 is open while sound values are set, so both the range rule and the page rule are
    // broken. The message shows which one is reported.
    model.selectPage(1);
    EXPECT_THROW(
        try { model.setSoundValues(loud); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Original character option is outside its slider range");
            throw;
        },
        std::runtime_error);
    // These values are valid, so only the page check can throw.
    EXPECT_THROW(model.setSoundValues(SoundOptionValues{}), std::runtime_error); // wrong page

    GraphicOptionValues graphic = model.edited().graphic;
    graphic.gamma = 4;
    graphic.resolutionId = 100;
    graphic.customWidth = 1366;
    graphic.customHeight = 768;
    model.setGraphicValues(graphic);
    model.selectPage(1); // selecting the open page again closes it and drops the edits
    EXPECT_EQ(model.page(), 0);
    EXPECT_EQ(model.edited(), model.applied());
    // The page was closed just above, so there is nothing to commit and the call must throw before
    // writing.
    try
    {
        model.commitPage(config);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Categories have no original settings to commit");
    }
    // Neither the dropped edit nor the refused commit may have left a value in the settings.
    EXPECT_EQ(ReadOriginalConfigValue(config, u"VIDEO", u"GAMMA"), std::nullopt);

    model.selectPage(1);
    model.setGraphicValues(graphic);
    model.commitPage(config);
    EXPECT_EQ(model.page(), 0);
    EXPECT_EQ(model.applied().graphic.gamma, 4);
    EXPECT_EQ(ReadOriginalConfigValue(config, u"VIDEO", u"SIZE_X"), u"1366");
    EXPECT_EQ(ReadOriginalConfigValue(config, u"VIDEO", u"TEXTURE"), u"HIGH");
    EXPECT_EQ(ReadOriginalConfigValue(config, u"VIDEO", u"CLOAK"), u"TRUE");
    // The full round trip: the custom size is recognized again from its stored sides, and the
    // sections that were not written read back as the defaults the model began with.
    EXPECT_EQ(ReadCharacterOptionValues(config), model.applied());

    model.selectPage(1);
    model.resetPageDefaults();
    // The reset changes the edited copy while the page is still open; the gamma of 4 committed
    // above stays applied.
    EXPECT_EQ(model.edited().graphic, GraphicOptionValues{});
    model.discardEdits();
    // Discarding closed the page, so the reset no longer has one to work on.
    EXPECT_THROW(model.resetPageDefaults(), std::runtime_error);

    // Works with no page open. The flag is on by default, so one switch turns it off, and both
    // copies must agree afterwards.
    model.toggleShowInterface();
    EXPECT_FALSE(model.applied().user.userFlags[kShowInterfaceUserFlag]);
    EXPECT_EQ(model.edited(), model.applied());
}

} // namespace
} // namespace native
