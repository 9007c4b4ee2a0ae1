#include "client/audio/effect_sounds.h"

#include "client/audio/audio_engine.h"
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
    EXPECT_TRUE(IsWithinSoundRange(-30.0f));
    EXPECT_TRUE(IsWithinSoundRange(30.0f));
    EXPECT_FALSE(IsWithinSoundRange(30.01f));

    // The female damage voice of race index 2 is slot 56, the one of "ch_viw_dam.wav".
    EXPECT_EQ(CharacterVoiceOffset(2, true), std::optional<std::int32_t>(7));
    EXPECT_EQ(SelectionSlotSoundName(kDamageVoiceSlotBase + 7), "ch_viw_dam.wav");
    EXPECT_EQ(CharacterVoiceOffset(4, false), std::nullopt);
    EXPECT_EQ(CharacterVoiceOffset(1, false), std::optional<std::int32_t>(2));

    EXPECT_TRUE(ShouldPlayAttackVoice(false, 12));
    EXPECT_FALSE(ShouldPlayAttackVoice(false, 13));
    EXPECT_TRUE(ShouldPlayAttackVoice(true, 13));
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
    EXPECT_EQ(SelectionSlotSoundName(23), "ui_armor007.wav");
    EXPECT_EQ(SelectionSlotSoundName(60), "ch_elw_die.wav");
    EXPECT_EQ(SelectionSlotSoundName(45), "ch_ohatm004.wav");
    EXPECT_EQ(SelectionSlotSoundName(72), "ui_party002.wav");
    EXPECT_EQ(SelectionSlotSoundName(65), ""); // the gambling house's
    EXPECT_EQ(SelectionSlotSoundName(90), ""); // an effect sound's
    const std::vector<std::int32_t>& order = SelectionSlotLoadOrder();
    ASSERT_EQ(order.size(), 69u);
    EXPECT_EQ(order[12], 72);
    EXPECT_EQ(order[17], 108);
    EXPECT_EQ((std::vector<std::int32_t>(order.end() - 3, order.end())), (std::vector<std::int32_t>{56, 48, 64}));
    EXPECT_EQ(UiSoundPoolSize(419430400), 3u);
    EXPECT_EQ(UiSoundPoolSize(419430401), 5u);
    EXPECT_THROW(UiSoundPoolSize(0), std::runtime_error);
}

} // namespace
} // namespace native
