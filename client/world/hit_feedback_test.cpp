// The own equipment's wear, the character voices with their range and the monster hit sounds
// with their pools, through the recording audio engine.

#include "client/audio/audio_test_support.h"
#include "client/world/combat_test_support.h"
#include "client/world/hit_feedback.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using combat_test::CombatWorld;
using combat_test::kOwnId;

void Equip(WorldState& state, std::uint8_t cell, std::uint16_t durability)
{
    InventoryItem& item = state.inventory.groups[0][cell];
    item.bytes[0] = 3;
    item.bytes[4] = static_cast<std::uint8_t>(durability);
    item.bytes[5] = static_cast<std::uint8_t>(durability >> 8);
    item.bytes[InventoryItem::kOccupiedFlagOffset] = 1;
}

std::uint16_t Durability(const WorldState& state, std::uint8_t cell)
{
    return ItemDurability(state.inventory.groups[0][cell].bytes);
}

TEST(HitFeedback, ArmourWearsInItsOrderFromTheCursorWithoutWrapping)
{
    CombatWorld w;
    for (const std::uint8_t cell : kArmorWearOrder)
    {
        Equip(*w.state, cell, 10);
    }
    HitFeedback feedback;
    EXPECT_EQ(feedback.WearArmorOnHit(w.view, 0, kOwnId), 6);
    EXPECT_EQ(feedback.WearArmorOnHit(w.view, 0, kOwnId), 0);
    EXPECT_EQ(Durability(*w.state, 6), 9);
    EXPECT_EQ(Durability(*w.state, 0), 9);
    EXPECT_EQ(feedback.inventoryChanges, 2u);

    // Result 3 shows the hit reaction but wears nothing.
    EXPECT_EQ(feedback.WearArmorOnHit(w.view, 3, kOwnId), std::nullopt);
    EXPECT_EQ(feedback.hitMarks.size(), 3u);

    // Only broken cells from the cursor on: nothing wears, and the next hit starts at cell 6.
    for (const std::uint8_t cell : {1, 3, 2, 4})
    {
        Equip(*w.state, cell, 0);
    }
    EXPECT_EQ(feedback.WearArmorOnHit(w.view, 0, kOwnId), std::nullopt);
    EXPECT_EQ(feedback.armorWearCursor, 0u);
    EXPECT_EQ(feedback.WearArmorOnHit(w.view, 0, kOwnId), 6);

    // Another target's hit wears nothing of the own equipment; an unknown one gets no mark.
    EXPECT_EQ(feedback.WearArmorOnHit(w.view, 0, 77), std::nullopt);
    EXPECT_EQ(feedback.hitMarks.back(), (std::pair<std::uint32_t, std::uint32_t>{kOwnId, 0}));
}

TEST(HitFeedback, TheWeaponWearsOnlyOnTheOwnResultOneAttack)
{
    CombatWorld w;
    Equip(*w.state, kWeaponCell, 1);
    HitFeedback feedback;
    EXPECT_FALSE(feedback.WearWeaponOnAttack(w.view, 0, kOwnId));
    EXPECT_FALSE(feedback.WearWeaponOnAttack(w.view, 1, 30));
    feedback.storageMode = 2;
    EXPECT_FALSE(feedback.WearWeaponOnAttack(w.view, 1, kOwnId));
    feedback.storageMode = 0;
    EXPECT_TRUE(feedback.WearWeaponOnAttack(w.view, 1, kOwnId));
    EXPECT_FALSE(feedback.WearWeaponOnAttack(w.view, 1, kOwnId)); // broken now
    EXPECT_EQ(Durability(*w.state, kWeaponCell), 0);
}

// Every slot's plays, as (slot, volume) pairs of the voices still playing.
std::vector<std::pair<std::int32_t, float>> PlayingSlots(const AudioEngine& audio)
{
    std::vector<std::pair<std::int32_t, float>> playing;
    for (std::int32_t slot = 0; slot < kUiSoundSlotCount; ++slot)
    {
        for (const float volume : audio.uiSlotPlayingVolumes(slot))
        {
            playing.emplace_back(slot, volume);
        }
    }
    return playing;
}

TEST(HitFeedback, VoicesPlayByRaceAndBodyWithinRangeAndTheDeathCryOnce)
{
    CombatWorld w;
    std::unique_ptr<AudioEngine> audio = testing::NullSinkEngineWithSlots();
    HitFeedback feedback(audio.get());
    w.player(30).x = 40.0f; // 30 units from the camera
    w.player(31).x = 40.01f;
    w.view.voiceIdentity = [](std::uint32_t id) -> std::optional<VoiceIdentity>
    {
        return id == 32 ? VoiceIdentity{4, 0} : VoiceIdentity{2, 1};
    };
    w.player(32);
    feedback.PlayCharacterVoice(w.view, 30, kHitVoiceBase, true);
    feedback.PlayCharacterVoice(w.view, 31, kHitVoiceBase, true);
    feedback.PlayCharacterVoice(w.view, 32, kHitVoiceBase, true); // no voice for that race
    auto playing = PlayingSlots(*audio);
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing[0].first, kHitVoiceBase + 7);
    EXPECT_FLOAT_EQ(playing[0].second, 1.0f / 6.0f);

    w.state->nearbyCharacters.characters[31].dead = true;
    feedback.UpdateCombatStateSound(w.view, 31); // beyond 30: the death cry has no range check
    feedback.UpdateCombatStateSound(w.view, 31);
    w.state->nearbyCharacters.characters[31].dead = false;
    feedback.UpdateCombatStateSound(w.view, 31);
    w.state->nearbyCharacters.characters[31].dead = true;
    feedback.UpdateCombatStateSound(w.view, 31);
    EXPECT_EQ(audio->uiSlotPlayingVolumes(kDeathCryBase + 7).size(), 2u);
    EXPECT_EQ(PlayingSlots(*audio).size(), 3u);
}

TEST(HitFeedback, MonsterHitSoundsMakeTheirPoolOnceBySizeOfMemory)
{
    struct Case
    {
        std::uint64_t memory;
        std::uint32_t voices;
    };
    const DecodedSound tone = testing::TestToneSound();
    constexpr std::uint32_t kKey = 15 * 65536 + 16;
    for (const Case c : {Case{kSmallMachineMemory, 3}, Case{kSmallMachineMemory + 1, 5}})
    {
        CombatWorld w;
        std::unique_ptr<AudioEngine> audio;
        AudioEngine::create(audio, platform::AudioSink::Null);
        HitFeedback feedback(audio.get(), c.memory);
        std::vector<std::string> loaded;
        feedback.loadSound = [&](const std::string& name)
        {
            loaded.push_back(name);
            return &tone;
        };
        feedback.PlayMonsterHitSound(w.view, 1, {12.0f, 0.0f, 10.0f});
        feedback.PlayMonsterHitSound(w.view, 1, {12.0f, 0.0f, 10.0f});
        feedback.PlayMonsterHitSound(w.view, 1, {50.0f, 0.0f, 10.0f}); // too far
        feedback.PlayMonsterHitSound(w.view, 7, {12.0f, 0.0f, 10.0f}); // no sound of its own
        EXPECT_EQ(loaded, std::vector<std::string>{"mob_hit003.wav"});
        EXPECT_EQ(audio->groupVoices(kKey), c.voices);
        EXPECT_EQ(audio->groupPlayingVolumes(kKey), (std::vector<float>{1.0f, 1.0f}));
    }
    // A sound file that does not load plays nothing and is asked for again next time.
    CombatWorld w;
    std::unique_ptr<AudioEngine> audio;
    AudioEngine::create(audio, platform::AudioSink::Null);
    HitFeedback feedback(audio.get());
    int asked = 0;
    feedback.loadSound = [&](const std::string&) -> const DecodedSound*
    {
        ++asked;
        return nullptr;
    };
    feedback.PlayMonsterHitSound(w.view, 1, {12.0f, 0.0f, 10.0f});
    feedback.PlayMonsterHitSound(w.view, 1, {12.0f, 0.0f, 10.0f});
    EXPECT_FALSE(audio->hasGroupSound(kKey));
    EXPECT_EQ(asked, 2);
}

TEST(HitFeedback, SkillHitsWearAndMarkByTheirFrame)
{
    struct Case
    {
        std::uint16_t opcode;
        std::uint8_t result;
        std::uint8_t level;
        std::optional<std::uint8_t> hitType;
        SkillHitFlags flags;
    };
    const Case cases[] = {
        {0x0511, 2, 3, 3, {true, true, 2, false}},
        {0x0511, 2, 3, 2, {true, false, 2, false}},
        {0x0511, 5, 3, 1, {}},
        {0x0512, 4, 3, std::nullopt, {true, true, 4, false}},
        {0x0513, 1, 100, std::nullopt, {false, false, 0, true}},
        {0x0513, 2, 100, std::nullopt, {}},
        {0x0513, 3, 4, 1, {false, true, 3, false}},
        {0x0514, 0, 100, std::nullopt, {false, true, 0, true}},
        {0x0515, 9, 1, std::nullopt, {false, true, 0, false}},
        {0x0517, 4, 100, std::nullopt, {}},
        {0x0518, 4, 100, std::nullopt, {true, false, 0, false}},
        {0x0516, 0, 1, 1, {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SkillHitFlagsOf(c.opcode, c.result, true, true, 7, c.level, c.hitType), c.flags)
            << std::hex << c.opcode << " result " << int(c.result);
    }
    EXPECT_EQ(SkillHitFlagsOf(0x0513, 1, true, true, 193, 100, std::nullopt), SkillHitFlags{});
    EXPECT_EQ(SkillHitFlagsOf(0x0512, 1, true, false, 7, 1, std::nullopt), SkillHitFlags{});

    // 0x0514 at level 100 on a known target: the hit reaction, then the skill's mark.
    CombatWorld w;
    w.player(30);
    HitFeedback feedback;
    feedback.PresentSkillHit(w.view, 0x0514, 0, kOwnId, 30, 7, 100, std::nullopt);
    EXPECT_EQ(feedback.hitMarks, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{30, 0}, {30, 1}}));
}

} // namespace
} // namespace native
