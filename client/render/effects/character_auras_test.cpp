/*
 * Checks the decoration rules at their edges: text lengths and grade limits, the swap of glows on
 * a real effect system fed from in-memory files, the cut and tie-break of the aura list, and the
 * options, distance and crowd limits of skill skins. The skin cases are built by copying one base
 * choice and changing a field or two, so each expectation points at the condition that decides it.
 */
#include "client/render/effects/character_auras.h"

#include "client/render/effects/effect_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace native
{
namespace
{

std::array<char, 21> OptionText(const std::string& text)
{
    // Zero-filled first, so a shorter text ends in zeros, while 21 characters fill the array and
    // leave no terminator.
    std::array<char, 21> out{};
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), out.size()), out.begin());
    return out;
}

TEST(CharacterAuras, GradesComeFromTwentyCharacterOptionTextsAndGiveTheirTier)
{
    EXPECT_EQ(ArmorGradeOfOptionText(OptionText("ABCDEFGHIJKLMNOPQR70")), 70u);
    EXPECT_EQ(ArmorGradeOfOptionText(OptionText("ABCDEFGHIJKLMNOPQ70")), 0u) << "19 characters";
    EXPECT_EQ(ArmorGradeOfOptionText(OptionText("ABCDEFGHIJKLMNOPQRS70")), 0u) << "21 characters";
    EXPECT_EQ(ArmorGradeOfOptionText(OptionText("ABCDEFGHIJKLMNOPQR7X")), 0u) << "a digit and a letter";

    const struct
    {
        std::array<std::uint32_t, 5> grades;
        // One grade of 64 among four of 70 drops tier 3 to 2, and a single 99 is enough for tier 2
        // by itself.
        std::uint8_t tier;
    } cases[] = {{{70, 70, 70, 70, 70}, 3}, {{70, 70, 70, 70, 64}, 2}, {{69, 65, 0, 0, 0}, 1},
                 {{64, 64, 64, 64, 64}, 0}, {{0, 0, 0, 0, 99}, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(ArmorEnchantTier(c.grades), c.tier) << c.grades[0] << " " << c.grades[4];
}

TEST(CharacterAuras, AnOwnerCarriesExactlyItsTiersGlowOfItsFactionsSet)
{
    effect_testing::EffectFiles files;
    for (const std::string_view name : kArmorEnchantFiles)
        files.files[u"Effect\\" + std::u16string(name.begin(), name.end())] =
            effect_testing::GroupLibrary({effect_testing::SteadyDefinition(4, 1, true)});
    EffectFileCache cache(std::make_shared<effect_testing::EmptyEffectData>(), files.loader());
    // The file list runs in the order of the ids, first faction then second, so index 4 becomes
    // 303, the second faction's tier 2. These ids have no row in the name table, hence loadAs
    // rather than get.
    for (std::size_t i = 0; i < kArmorEnchantFiles.size(); ++i)
        cache.loadAs(kArmorEnchantFiles[i], 299 + static_cast<std::int32_t>(i));
    EffectSystem system(cache, MakeCrtRandomSource());
    const EffectAnchor anchor;

    ApplyArmorEnchantTier(system, 7, 2, true, anchor);
    EXPECT_TRUE(system.isWearing(7, 303));
    const std::size_t worn = system.attached().at(7).size();
    ApplyArmorEnchantTier(system, 7, 2, true, anchor); // kept, not attached again
    EXPECT_EQ(system.attached().at(7).size(), worn);
    ApplyArmorEnchantTier(system, 7, 3, true, anchor);
    EXPECT_FALSE(system.isWearing(7, 303));
    EXPECT_TRUE(system.isWearing(7, 304));
    ApplyArmorEnchantTier(system, 7, 0, true, anchor);
    EXPECT_FALSE(system.isWearing(7, 304));
    ApplyArmorEnchantTier(system, 8, 1, false, anchor);
    EXPECT_TRUE(system.isWearing(8, 299));
}

TEST(CharacterAuras, TheNearestSixteenRunicWearersCarryTheAura)
{
    std::vector<RunicAuraCandidate> candidates;
    // Squared distances run 0, 1, 4 and so on, giving owner 115 a value of 225 and owner 116 a
    // value of 256. Owners 100 to 114 fill fifteen places, which leaves one for the tie at 225.
    for (std::uint32_t i = 0; i < 17; ++i) // seventeen wearers, the farthest last
        candidates.push_back({100 + i, 1001, false, static_cast<float>(i * i)});
    candidates.push_back({1, 1001, true, 0.0f});    // dead
    candidates.push_back({2, 2001, false, 0.0f});   // a skill skin, not a ground aura
    candidates.push_back({3, 1001, false, 225.0f}); // ties with 115 for the last place: the lower id wins
    const std::set<std::uint32_t> bearers = SelectRunicAuraBearers(candidates);
    EXPECT_EQ(bearers.size(), 16u);
    EXPECT_FALSE(bearers.contains(1));
    EXPECT_FALSE(bearers.contains(2));
    EXPECT_TRUE(bearers.contains(3));
    EXPECT_TRUE(bearers.contains(114));
    EXPECT_FALSE(bearers.contains(115));
    EXPECT_FALSE(bearers.contains(116));
}

TEST(CharacterAuras, SkillSkinsFollowTheOptionsDistanceAndCrowd)
{
    EXPECT_EQ(SkillSkinVariantKey(37, 1), 0x4E010025);
    // Variant 0 stands for no skin here, since the real skins are numbered from 1.
    const auto skin = [](SkillSkinChoice c) { return ChooseSkillSkin(c).value_or(SkillSkin{}).variant; };
    // 31 squared is 961, just past the limit of 900.
    const SkillSkinChoice other{.effect = 40, .cosmetic = 2002, .own = false, .otherSkins = 1,
                                .nearbyCharacters = 3, .distanceSquared = 31.0f * 31.0f};
    EXPECT_EQ(skin(other), 0) << "31 units with option 1";
    SkillSkinChoice near = other;
    near.distanceSquared = 900.0f;
    EXPECT_EQ(skin(near), 2);
    SkillSkinChoice always = other;
    always.otherSkins = 2;
    EXPECT_EQ(skin(always), 2);
    always.nearbyCharacters = 48;
    EXPECT_EQ(skin(always), 0) << "a crowd of 48";
    // Copied from the case in range, so the option alone turns the skin off.
    SkillSkinChoice never = near;
    never.otherSkins = 0;
    EXPECT_EQ(skin(never), 0);

    // The crowd, the distance and the option for others would each reject another character; the
    // own character's branch returns before they are looked at.
    SkillSkinChoice own{.effect = 40, .cosmetic = 2003, .own = true, .ownSkinsShown = true, .otherSkins = 0,
                        .nearbyCharacters = 60, .distanceSquared = 1e6f};
    EXPECT_EQ(skin(own), 3);
    own.ownSkinsShown = false;
    EXPECT_EQ(skin(own), 0);
    own.ownSkinsShown = true;
    // The ids on either side of the tintable range and both ends of the revenge marks; 261 below
    // is the last id before the marks.
    for (const std::int32_t untinted : {1, 65536, 262, 272, -1})
    {
        own.effect = untinted;
        EXPECT_EQ(skin(own), 0) << untinted;
    }
    own.effect = 261;
    EXPECT_EQ(skin(own), 3);
    own.cosmetic = 1001;
    EXPECT_EQ(skin(own), 0) << "not a skin";
}

} // namespace
} // namespace native
