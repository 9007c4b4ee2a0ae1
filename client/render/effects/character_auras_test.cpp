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

} // namespace
} // namespace native
