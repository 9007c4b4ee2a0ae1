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

class CharacterOptions : public ::testing::Test
{
  protected:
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
    store(u"SOUND", u"VOL_BGM", u"9");
    store(u"SOUND", u"VOICE_NPC", u"FALSE");
    const auto list = ReadCharacterOptions(config);
    EXPECT_EQ(FindCharacterOption(list, kVideoSection, u"GAMMA"), u"3");
    EXPECT_EQ(FindCharacterOption(list, kUserSection, u"HIDE_DAMAGE"), u"TRUE");
    EXPECT_EQ(FindCharacterOption(list, kSoundSection, u"vol_bgm"), std::nullopt);
    EXPECT_EQ(FindCharacterOption(list, kUserSection, u"GAMMA"), std::nullopt);
    const SoundOptions sound = ReadSoundOptions(list);
    EXPECT_EQ(sound.bgmVolume, 6);
    EXPECT_FALSE(sound.voiceNpc);
    EXPECT_TRUE(sound.voiceChar);
}

TEST_F(CharacterOptions, RelativePathIsRefused)
{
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
    const std::pair<std::optional<std::u16string>, std::int32_t> cases[] = {
        {u"9", 6}, {u"-2", 0},        {u"3abc", 3}, {u"abc", 0},
        {u"", 6},  {std::nullopt, 6}, {u"  +4", 4}, {u"99999999999", 6},
    };
    for (const auto& [text, volume] : cases)
    {
        std::vector<CharacterOptionEntry> list = {{kSoundSection, u"VOL_EFFECT", text}};
        EXPECT_EQ(ReadSoundOptions(list).effectVolume, volume);
    }
    EXPECT_EQ(ConfigValueToInt(u"99999999999", 0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ConfigValueToInt(u"-99999999999", 0), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(ConfigValueToInt(u"", 7), 7);
}

TEST(CharacterOptionTexts, OnlyExactFalseIsOff)
{
    const std::pair<std::optional<std::u16string>, bool> cases[] = {
        {u"FALSE", false}, {u"false", true},     {u"0", true},      {u"TRUE", true},
        {u"", true},       {std::nullopt, true}, {u"FALSE ", true},
    };
    for (const auto& [text, on] : cases)
    {
        EXPECT_EQ(ConfigValueToBool(text, true), on);
    }
    EXPECT_FALSE(ConfigValueToBool(std::nullopt, false));
}

TEST(CharacterOptionTexts, SoundLevelsMapToAttenuation)
{
    const std::int32_t expected[] = {-5000, -4166, -3333, -2500, -1666, -833, 0};
    for (std::int32_t level = 0; level <= 6; ++level)
    {
        EXPECT_EQ(SoundLevelToAttenuation(level), expected[level]);
    }
    for (std::int32_t level : {7, -1})
    {
        try
        {
            SoundLevelToAttenuation(level);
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
    EXPECT_EQ(ReadTomlSettingText(folder / "audio.toml", u"SOUND", u"VOL_BGM"), u"2");
    EXPECT_EQ(ReadTomlSettingText(folder / "audio.toml", u"SOUND", u"DANGER_DETECT"), u"FALSE");
    const SoundOptions back = ReadSoundOptions(ReadCharacterOptions(config));
    EXPECT_EQ(back.bgmVolume, 2);
    EXPECT_FALSE(back.dangerDetect);

    WriteCharacterOptions(config,
                          {{kVideoSection, u"REJECT_FIGHT", u"x"}, {kUserSection, u"REJECT_FIGHT", u"TRUE"}});
    EXPECT_EQ(ReadTomlSettingText(folder / "graphics.toml", u"VIDEO", u"REJECT_FIGHT"), u"x");
    EXPECT_EQ(ReadTomlSettingText(folder / "game.toml", u"USER", u"REJECT_FIGHT"), u"TRUE");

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
    EXPECT_EQ(ReadOriginalConfigValue(config, u"USER", u"HIDE_DAMAGE"), std::nullopt);
}

TEST_F(CharacterOptions, ResolutionIsStandardCustomOrTheFallback)
{
    EXPECT_EQ(ReadCharacterOptionState(config).resolutionId, 2); // 1280 x 1024 by default
    store(u"VIDEO", u"SIZE_X", u"1920");
    store(u"VIDEO", u"SIZE_Y", u"1080");
    EXPECT_EQ(ReadCharacterOptionState(config).resolutionId, 11);
    EXPECT_EQ(CurrentOriginalResolution(config).width, 1920);

    store(u"VIDEO", u"SIZE_X", u"1700");
    store(u"VIDEO", u"SIZE_Y", u"950");
    const CharacterOptionState custom = ReadCharacterOptionState(config);
    EXPECT_EQ(custom.resolutionId, kCustomResolutionId);
    EXPECT_EQ(custom.customWidth, 1700);
    EXPECT_EQ(custom.customHeight, 950);
    EXPECT_EQ(CurrentOriginalResolution(config).id, 1);

    store(u"VIDEO", u"SIZE_X", u"320");
    EXPECT_EQ(ReadCharacterOptionState(config).resolutionId, 1);
}

} // namespace
} // namespace native
