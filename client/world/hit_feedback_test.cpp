// The own equipment's wear, the character voices with their range and the monster hit sounds
// with their pools, through the recording audio engine.

#include "client/audio/audio_test_support.h"
#include "client/world/combat_test_support.h"
#include "client/world/hit_feedback.h"

#include <gtest/gtest.h>

#include <tuple>

namespace native
{
namespace
{

using combat_test::CombatWorld;
using combat_test::kOwnId;

// Puts one usable item into a cell of group 0, the equipment group that the wear code works on.
// Calling it again on a filled cell simply overwrites the durability, which is how a test breaks a
// piece halfway through.
void Equip(WorldState& state, std::uint8_t cell, std::uint16_t durability)
{
    InventoryItem& item = state.inventory.groups[0][cell];
    item.type = 3;
    item.count = 1;
    item.durability = durability;
    item.occupied = true;
}

std::uint16_t Durability(const WorldState& state, std::uint8_t cell)
{
    return ItemDurability(state.inventory.groups[0][cell]);
}

// The cursor runs through kArmorWearOrder, that is cells 6, 0, 1, 3, 2, 4, and goes on from where
// the last worn cell left it. A search that reaches the end without finding an unbroken cell sets
// it back to 0 and wears nothing on that hit.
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
    // The counter grows by one per worn cell, so two hits that each wore a cell make 2.
    EXPECT_EQ(feedback.inventoryChanges, 2u);

    // Result 3 shows the hit reaction but wears nothing.
    EXPECT_EQ(feedback.WearArmorOnHit(w.view, 3, kOwnId), std::nullopt);
    // Three calls have been made and each added a mark, the one with result 3 included: the mark
    // does not depend on anything wearing.
    EXPECT_EQ(feedback.hitMarks.size(), 3u);

    // Only broken cells from the cursor on: nothing wears, and the next hit starts at cell 6.
    for (const std::uint8_t cell : {1, 3, 2, 4})
    {
        Equip(*w.state, cell, 0);
    }
    // Cells 6 and 0 still have 9 left, but they lie before the cursor. The search runs off the end
    // of the order instead of wrapping round to them, so the hit costs nothing.
    EXPECT_EQ(feedback.WearArmorOnHit(w.view, 0, kOwnId), std::nullopt);
    EXPECT_EQ(feedback.armorWearCursor, 0u);
    EXPECT_EQ(feedback.WearArmorOnHit(w.view, 0, kOwnId), 6);

    // Another target's hit wears nothing of the own equipment; an unknown one gets no mark.
    EXPECT_EQ(feedback.WearArmorOnHit(w.view, 0, 77), std::nullopt);
    // Had the hit on 77 left a mark it would be the last one; the last is still the own
    // character's from the call before.
    EXPECT_EQ(feedback.hitMarks.back(), (std::pair<std::uint32_t, std::uint32_t>{kOwnId, 0}));
}

// The weapon starts with a single point of durability, so a refused call that wore it by mistake
// would make the later EXPECT_TRUE fail. The order of the calls matters for that reason.
TEST(HitFeedback, TheWeaponWearsOnlyOnTheOwnResultOneAttack)
{
    CombatWorld w;
    Equip(*w.state, kWeaponCell, 1);
    HitFeedback feedback;
    EXPECT_FALSE(feedback.WearWeaponOnAttack(w.view, 0, kOwnId));
    // The right result, but attacker 30 is not the own character, so the own weapon is left alone.
    EXPECT_FALSE(feedback.WearWeaponOnAttack(w.view, 1, 30));
    // The warehouse's storage mode 2 and a marked skill state each keep it whole.
    w.state->warehouse.pageAccess = 2;
    EXPECT_FALSE(feedback.WearWeaponOnAttack(w.view, 1, kOwnId));
    // Mode 4 does not protect the weapon: it stays set through the successful wear below.
    // Protection is therefore tested here through the flag by itself.
    w.state->warehouse.pageAccess = 4;
    feedback.wearProtection = true;
    EXPECT_FALSE(feedback.WearWeaponOnAttack(w.view, 1, kOwnId));
    feedback.wearProtection = false;
    EXPECT_TRUE(feedback.WearWeaponOnAttack(w.view, 1, kOwnId));
    EXPECT_FALSE(feedback.WearWeaponOnAttack(w.view, 1, kOwnId)); // broken now
    EXPECT_EQ(Durability(*w.state, kWeaponCell), 0);
}

// The lookup must match both skill and level. One level record of one skill carries the '$', so a
// state of the same skill at another level does not count.
TEST(HitFeedback, AStateOfASkillWhoseFirstAbilityIsDollarStopsTheWear)
{
    SkillTables tables;
    tables.playerSkills.resize(2);
    for (std::uint16_t id = 1; id <= 2; ++id)
    {
        // Ids and levels count from 1 and the arrays from 0, so skill 2 at level 3 sits at
        // playerSkills[1].levels[2]. Each record also carries its own id and level, in step with
        // its position.
        tables.playerSkills[id - 1].skillId = id;
        for (std::uint8_t level = 1; level <= 15; ++level)
        {
            tables.playerSkills[id - 1].levels[level - 1].skillId = id;
            tables.playerSkills[id - 1].levels[level - 1].level = level;
        }
    }
    tables.playerSkills[1].levels[2].abilityTypes[0] = '$'; // skill 2, level 3 only
    struct State
    {
        std::uint16_t skillId;
        std::uint8_t level;
    };
    // HasMarkedSkillState reads just the second half of each entry, so a vector of pairs stands in
    // for the map of active effects and the keys have no influence.
    const auto marked = [&](std::vector<std::pair<std::uint32_t, State>> states)
    { return HasMarkedSkillState(states, tables); };
    EXPECT_FALSE(marked({}));
    EXPECT_FALSE(marked({{1, {1, 3}}, {2, {2, 4}}, {3, {9, 3}}})); // other skill, level, none
    // One marked state is enough, whatever unmarked states come before it.
    EXPECT_TRUE(marked({{1, {1, 3}}, {2, {2, 3}}}));
}

// Every slot's plays, as (slot, volume) pairs of the voices still playing.
std::vector<std::pair<std::int32_t, float>> PlayingSlots(const AudioEngine& audio)
{
    // A slot is listed once per voice still playing, so two overlapping plays of the same cry give
    // two entries.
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

// The range check includes its limit: at exactly 30 units the cry still plays, at 30.01 it does
// not. The death cry is tied to the change of the dead flag, not to the number of calls.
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
    // Puts character 32 into the world, so that its race 4 is what silences it and not its
    // absence.
    w.player(32);
    feedback.PlayCharacterVoice(w.view, 30, kHitVoiceBase, true);
    feedback.PlayCharacterVoice(w.view, 31, kHitVoiceBase, true);
    feedback.PlayCharacterVoice(w.view, 32, kHitVoiceBase, true); // no voice for that race
    auto playing = PlayingSlots(*audio);
    ASSERT_EQ(playing.size(), 1u);
    // Race 2 with body 1 has voice offset 7, so the hit cry is slot 49 + 7 = 56 and the death cry
    // slot 57 + 7 = 64.
    EXPECT_EQ(playing[0].first, kHitVoiceBase + 7);
    EXPECT_FLOAT_EQ(playing[0].second, 1.0f / 6.0f);

    w.state->nearbyCharacters.characters[31].dead = true;
    feedback.UpdateCombatStateSound(w.view, 31); // beyond 30: the death cry has no range check
    // The dead flag has not changed since the call before, so this one adds no voice.
    feedback.UpdateCombatStateSound(w.view, 31);
    w.state->nearbyCharacters.characters[31].dead = false;
    // Seeing the character alive again rearms the cry; without this call the next death would be
    // taken for the one already heard.
    feedback.UpdateCombatStateSound(w.view, 31);
    w.state->nearbyCharacters.characters[31].dead = true;
    feedback.UpdateCombatStateSound(w.view, 31);
    // Four updates, two deaths, two cries. With the hit cry from the first half that makes three
    // voices in all.
    EXPECT_EQ(audio->uiSlotPlayingVolumes(kDeathCryBase + 7).size(), 2u);
    EXPECT_EQ(PlayingSlots(*audio).size(), 3u);
}

// The first hit within range loads the file and makes a pool of voices under the sound's key;
// later hits draw on that pool without loading again. The memory limit itself still counts as a
// small machine, hence the cases at the limit and one byte above it.
TEST(HitFeedback, MonsterHitSoundsMakeTheirPoolOnceBySizeOfMemory)
{
    struct Case
    {
        std::uint64_t memory;
        std::uint32_t voices;
    };
    const DecodedSound tone = testing::TestToneSound();
    // Kind 1 plays sound 15, which gives the key 15 * 65536 + 16 = 983056.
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
        // The camera stands at x 10, so x 50 is 40 units off and past the range of 30.
        feedback.PlayMonsterHitSound(w.view, 1, {50.0f, 0.0f, 10.0f}); // too far
        feedback.PlayMonsterHitSound(w.view, 7, {12.0f, 0.0f, 10.0f}); // no sound of its own
        EXPECT_EQ(loaded, std::vector<std::string>{"mob_hit003.wav"});
        EXPECT_EQ(audio->groupVoices(kKey), c.voices);
        // Two hits sound at once from one pool; the one too far away and the one of kind 7 added
        // nothing.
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
    // No pool may be left behind by a failed load, since an existing one would be taken as loaded
    // and the file not asked for again.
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
    // The flags read weapon wear, armour wear, armour result, skill mark. The first two rows
    // differ in the hit type alone: 3 wears the armour and 2 does not, yet both carry result 2
    // along. The rows for 0x0515 and 0x0518 keep an armour result of 0 whatever the frame's result
    // is.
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
    // The same frame as the fifth row but for the skill: 193 gets no mark where skill 7 does.
    EXPECT_EQ(SkillHitFlagsOf(0x0513, 1, true, true, 193, 100, std::nullopt), SkillHitFlags{});
    // With the target unknown nothing is flagged, not even wear on the known attacker's weapon.
    EXPECT_EQ(SkillHitFlagsOf(0x0512, 1, true, false, 7, 1, std::nullopt), SkillHitFlags{});

    // 0x0514 at level 100 on a known target: the hit reaction, then the skill's mark.
    CombatWorld w;
    w.player(30);
    HitFeedback feedback;
    feedback.PresentSkillHit(w.view, 0x0514, 0, kOwnId, 30, 7, 100, std::nullopt);
    EXPECT_EQ(feedback.hitMarks, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{30, 0}, {30, 1}}));
}

TEST(HitFeedback, CombatMessagesPerValueAndFlag)
{
    const auto values = [](const std::vector<CombatMessage>& messages)
    {
        std::vector<std::int32_t> out;
        for (const CombatMessage& m : messages)
            out.push_back(m.value);
        return out;
    };
    // Sets the own attack flag alone, so the outcome depends on the three values.
    const auto own = [](std::array<std::int32_t, 3> v)
    { return BuildHitCombatMessages(0, v, true, false, false, false, "A", "T"); };
    // A hit whose values are all 0 still gives one line with 0, while a single 0 beside other
    // values is skipped, as the next cases show.
    EXPECT_EQ(values(own({0, 0, 0})), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(values(own({5, 0, 7})), (std::vector<std::int32_t>{5, 7}));
    EXPECT_EQ(values(own({0, 3, 0})), (std::vector<std::int32_t>{3}));
    // The third value comes before the second.
    EXPECT_EQ(values(own({1, 2, 3})), (std::vector<std::int32_t>{1, 3, 2}));
    EXPECT_EQ(own({4, 0, 0})[0], (CombatMessage{1000, 15, "A", "T", 4}));
    // Type 4 has no message ids, so nothing is written even with all four flags set.
    EXPECT_TRUE(BuildHitCombatMessages(4, {1, 0, 0}, true, true, true, true, "A", "T").empty());
    EXPECT_TRUE(BuildHitCombatMessages(0, {1, 0, 0}, false, false, false, false, "A", "T").empty());
    // The flags in their order: the own character hurt names the attacker twice; a hurt party
    // member comes first.
    EXPECT_EQ(BuildHitCombatMessages(1, {9, 0, 0}, false, true, true, true, "A", "T")[0],
              (CombatMessage{1003, 16, "A", "A", 9}));
    EXPECT_EQ(BuildHitCombatMessages(3, {9, 0, 0}, false, false, false, true, "A", "T")[0],
              (CombatMessage{1010, 16, "T", "A", 9}));
    // Type 2's party attack and type 3's party hurt both use message 1010; the chat kind, 15 or
    // 16, and the name order tell them apart.
    EXPECT_EQ(BuildHitCombatMessages(2, {9, 0, 0}, false, false, true, false, "A", "T")[0],
              (CombatMessage{1010, 15, "A", "T", 9}));

    // The two functions differ in their names only: for the own character A puts Q first and B
    // leaves the first name empty, and for a party member each has the order the other lacks.
    EXPECT_EQ(TargetHitMessageA(0, 6, true, false, "P", "Q"), (CombatMessage{1001, 16, "Q", "P", 6}));
    EXPECT_EQ(TargetHitMessageB(0, 6, true, false, "P", "Q"), (CombatMessage{1001, 16, "", "P", 6}));
    EXPECT_EQ(TargetHitMessageA(2, 6, false, true, "P", "Q"), (CombatMessage{1010, 16, "P", "Q", 6}));
    EXPECT_EQ(TargetHitMessageB(2, 6, false, true, "P", "Q"), (CombatMessage{1010, 16, "Q", "P", 6}));
    EXPECT_EQ(TargetHitMessageA(1, 6, false, false, "P", "Q"), std::nullopt);
    EXPECT_EQ(TargetHitMessageB(4, 6, true, false, "P", "Q"), std::nullopt);
}

TEST(HitFeedback, MonsterHitSoundsAndPoints)
{
    EXPECT_EQ(MonsterHitSoundId(0, 7), std::optional<std::uint32_t>(14));
    EXPECT_EQ(MonsterHitSoundId(0, 8), std::optional<std::uint32_t>(13));
    // Kind 1 has a single sound, so the draw that gave 13 for kind 0 changes nothing here.
    EXPECT_EQ(MonsterHitSoundId(1, 8), std::optional<std::uint32_t>(15));
    EXPECT_EQ(MonsterHitSoundId(2, 8), std::nullopt);
    EXPECT_STREQ(MonsterHitSoundFile(15), "mob_hit003.wav");
    EXPECT_EQ(MonsterHitSoundFile(16), nullptr);
    // 3 - 0.3 * 1 = 2.7 along z; the other axes have no facing part and stay.
    EXPECT_EQ(RecoilPoint({1, 2, 3}, {0, 0, 1}), (Vec3{1, 2, 2.7f}));
    // The height is 2 + 1 + 0.9 = 3.9; x and z are plain sums.
    EXPECT_EQ(LiftedSum({1, 2, 3}, {1, 1, 1}), (Vec3{2, 3.9f, 4}));
    // A blow's effect: short of a character target, else short of a monster by its size and
    // lifted, else ahead of the attacker.
    const Vec3 a{1, 0, 1}, facing{0, 0, 1}, d{1, 0, 0};
    // The character wins when both targets are given: 5 - 0.3 = 4.7 along d, with no lift.
    EXPECT_EQ(EffectOriginOffset(a, facing, d, Vec3{5, 0, 5}, SizedPoint{{9, 0, 9}, 2}), (Vec3{4.7f, 0, 5}));
    // The monster's scale is the distance: 9 - 2 * 1 = 7 along d, and the height goes up by 0.9.
    EXPECT_EQ(EffectOriginOffset(a, facing, d, std::nullopt, SizedPoint{{9, 0, 9}, 2}), (Vec3{7, 0.9f, 9}));
    EXPECT_EQ(EffectOriginOffset(a, facing, d, std::nullopt, std::nullopt), (Vec3{1, 0, 2}));
    // The low byte of 0x101 is 1, so the higher bits do not count.
    EXPECT_TRUE(IsLowEffectKind(0x101));
    EXPECT_FALSE(IsLowEffectKind(2));
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// Of the three inputs only "requested" has to be true; either of the others stops the reaction by
// itself.
TEST(HitReaction, StartsOnlyWhenAskedAndFreeAndEndsOnlyWhilePlaying)
{
    // blocked, requested, busy -> starts
    const std::tuple<bool, bool, bool, bool> cases[] = {
        {false, true, false, true}, {true, true, false, false}, {false, false, false, false}, {false, true, true, false}};
    for (const auto& [blocked, requested, busy, starts] : cases)
        EXPECT_EQ(starts, StartHitReaction(blocked, requested, busy)) << blocked << requested << busy;
    std::uint8_t state = kHitReactionPlaying;
    EXPECT_TRUE(EndHitReaction(state));
    EXPECT_EQ(0, state);
    // The first call has already put the state back to 0, so a second one reports nothing to end
    // and the caller does not blend twice.
    EXPECT_FALSE(EndHitReaction(state));
    state = 3;
    EXPECT_FALSE(EndHitReaction(state));
    // States other than 7 belong to something else and must come back untouched.
    EXPECT_EQ(3, state);
}

} // namespace
} // namespace native
