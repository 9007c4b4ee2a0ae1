/*
 * Checks the sound decisions and the slot tables as plain functions, then runs WorldEffectSounds
 * against an engine on the null sink. The expected values sit mostly on both sides of a limit, so
 * an off-by-one in a range, table or slot base shows up here. The last test depends on the order
 * of its calls, because the first play with an engine loads the sets.
 */
#include "client/audio/effect_sounds.h"

#include "client/audio/audio_engine.h"
#include "client/audio/audio_test_support.h"
#include "client/audio/game_audio.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(EffectSounds, RangeGainAndVoiceDecisions)
{
    EXPECT_FLOAT_EQ(SoundDistanceGain(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(SoundDistanceGain(30.0f), 1.0f / 6.0f);
    // The range takes the absolute distance and includes 30 itself.
    EXPECT_TRUE(IsWithinSoundRange(-30.0f));
    EXPECT_TRUE(IsWithinSoundRange(30.0f));
    EXPECT_FALSE(IsWithinSoundRange(30.01f));

    // The female damage voice of race index 2 is slot 56, the one of "ch_viw_dam.wav".
    EXPECT_EQ(CharacterVoiceOffset(2, true), std::optional<std::int32_t>(7));
    EXPECT_EQ(SelectionSlotSoundName(kDamageVoiceSlotBase + 7), "ch_viw_dam.wav");
    // Race index 4 is the first without a voice.
    EXPECT_EQ(CharacterVoiceOffset(4, false), std::nullopt);
    EXPECT_EQ(CharacterVoiceOffset(1, false), std::optional<std::int32_t>(2));

    // 12 % 10 is 2, the last remainder that shouts; 13 leaves 3 and is silent unless forced.
    EXPECT_TRUE(ShouldPlayAttackVoice(false, 12));
    EXPECT_FALSE(ShouldPlayAttackVoice(false, 13));
    EXPECT_TRUE(ShouldPlayAttackVoice(true, 13));
    // 9 is divisible by 3 and cries out; 10 leaves 1 and needs hit kind 1.
    EXPECT_TRUE(ShouldPlayDamageVoice(0, 9));
    EXPECT_FALSE(ShouldPlayDamageVoice(0, 10));
    EXPECT_TRUE(ShouldPlayDamageVoice(1, 10));
    EXPECT_TRUE(IsVoicedHitKind(false, 100));
    EXPECT_FALSE(IsVoicedHitKind(true, 100));
    EXPECT_TRUE(IsVoicedHitKind(true, 1));
    EXPECT_FALSE(IsVoicedHitKind(false, 2));
}

TEST(EffectSounds, SelectionSlotsHoldTheirFilesInTheirLoadingOrder)
{
    // 23 - 16 = 7 gives the armor number.
    EXPECT_EQ(SelectionSlotSoundName(23), "ui_armor007.wav");
    EXPECT_EQ(SelectionSlotSoundName(60), "ch_elw_die.wav");
    // Entry 45 - 41 = 4 belongs to race index 3, whose offset is 4 and not 6.
    EXPECT_EQ(SelectionSlotSoundName(45), "ch_ohatm004.wav");
    EXPECT_EQ(SelectionSlotSoundName(72), "ui_party002.wav");
    EXPECT_EQ(SelectionSlotSoundName(65), ""); // the gambling house's
    EXPECT_EQ(SelectionSlotSoundName(90), ""); // an effect sound's
    const std::vector<std::int32_t>& order = SelectionSlotLoadOrder();
    // 12 + 1 + 4 + 3 + 25 + 24 slots.
    ASSERT_EQ(order.size(), 69u);
    EXPECT_EQ(order[12], 72);
    // Index 12 holds slot 72 and indices 13 to 16 hold slots 12 to 15, so 108 comes next.
    EXPECT_EQ(order[17], 108);
    // The last round of voices, n = 7: damage 56, attack 48, death 64.
    EXPECT_EQ((std::vector<std::int32_t>(order.end() - 3, order.end())), (std::vector<std::int32_t>{56, 48, 64}));
    // Exactly 400 MiB still counts as the small tier; one byte more gives five voices.
    EXPECT_EQ(UiSoundPoolSize(419430400), 3u);
    EXPECT_EQ(UiSoundPoolSize(419430401), 5u);
    EXPECT_THROW(UiSoundPoolSize(0), std::runtime_error);
}

TEST(EffectSounds, NameTablesAndSlots)
{
    EXPECT_EQ(EffectSoundName(1, 96), std::optional<std::string_view>("ef_dmg_water01"));
    EXPECT_EQ(EffectSoundName(0, 96), std::nullopt);
    EXPECT_EQ(EffectSoundName(1, 85), std::nullopt);
    EXPECT_EQ(EffectSoundName(0, 85), std::optional<std::string_view>("ef_dmg_earth01.wav"));
    // Any table number other than 1 reads the area table.
    EXPECT_EQ(EffectSoundName(7, 244), std::optional<std::string_view>("ef_dmg_blizzard01.wav"));
    EXPECT_EQ(EffectCueSoundName(32), std::nullopt);
    EXPECT_EQ(EffectCueSoundName(49), std::nullopt);
    EXPECT_EQ(EffectCueSoundName(33), std::optional<std::string_view>("ch_maready01.wav"));
    EXPECT_EQ(EffectCueSoundName(48), std::optional<std::string_view>("ef_dmg_hit01.wav"));
    EXPECT_EQ(EffectDamageSoundIndex("ch_hit_bow003.wav"), std::optional<std::size_t>(18));
    EXPECT_EQ(EffectDamageSoundIndex("ef_dmg_water01.wav"), std::nullopt);
    EXPECT_EQ(EffectDamageSoundIndex(std::nullopt), std::nullopt);
    EXPECT_EQ(EffectSoundSlot(0, "ef_dmg_transf01.wav"), std::optional<std::int32_t>(95));
    EXPECT_EQ(EffectSoundSlot(40, std::nullopt), std::optional<std::int32_t>(80));
    EXPECT_EQ(EffectSoundSlot(49, std::nullopt), std::nullopt);
    EXPECT_EQ(EffectSoundSlot(40, "unknown.wav"), std::nullopt);
}

TEST(EffectSounds, FirstSoundRegistersBothSetsOnceAndPlaysAtItsDistance)
{
    std::unique_ptr<AudioEngine> engine;
    AudioEngine::create(engine, platform::AudioSink::Null);
    const DecodedSound tone = testing::TestToneSound();
    std::vector<std::string> asked;
    WorldEffectSounds sounds;
    // Records each request and supplies the tone for just one damage sound and one cue sound, so
    // the other slots stay empty.
    sounds.loadSound = [&](const std::string& name) -> const DecodedSound*
    {
        asked.push_back(name);
        return name == "ef_in_spin01.wav" || name == "ch_skill003.wav" ? &tone : nullptr;
    };
    EXPECT_FALSE(sounds.play(nullptr, 40, std::nullopt, 0.0f));
    // Without an engine nothing is loaded, and the one registration is not used up.
    EXPECT_TRUE(asked.empty());
    // Nothing to play for cue 49, but the sets register all the same.
    EXPECT_FALSE(sounds.play(engine.get(), 49, std::nullopt, 0.0f));
    // 16 cue sounds and then 19 damage sounds.
    ASSERT_EQ(asked.size(), 35u);
    EXPECT_EQ(asked.front(), "ch_maready01.wav");
    EXPECT_EQ(asked.back(), "ch_hit_bow003.wav");
    // Cue 40 is entry 7, "ch_skill003.wav". It starts at distance 100, far past the 30 of
    // IsWithinSoundRange.
    EXPECT_TRUE(sounds.play(engine.get(), 40, std::nullopt, 100.0f));
    EXPECT_TRUE(sounds.play(engine.get(), 0, "ef_in_spin01.wav", 3.0f));
    EXPECT_FALSE(sounds.play(engine.get(), 0, "ef_dmg_boom01.wav", 3.0f)); // its file was missing
    // The missing file was not asked for a second time.
    EXPECT_EQ(asked.size(), 35u);
    EXPECT_EQ(engine->voicesStarted(), 2u);
}

} // namespace
} // namespace native
