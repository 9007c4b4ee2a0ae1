/*
 * Checks the weather from frame bytes to effect placement, using small made-up templates instead
 * of renderer data. The tests go through the same order as real use: parse a frame, build the
 * effects, apply frames, then step with a viewer position and direction. Calls within a test build
 * on each other, since apply keeps its flags between frames.
 */
#include "client/world/weather.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

// Two emitters per template show that the build changes the first and leaves the second. The 9 in
// secondField gives the extra rain's reset to 0 something to overwrite.
std::vector<WeatherEffectTemplate> Templates(std::size_t count)
{
    std::vector<WeatherEffectTemplate> templates(count);
    for (WeatherEffectTemplate& t : templates)
    {
        t.present = true;
        t.emitters.resize(2);
        t.emitters[0].secondField = 9;
    }
    return templates;
}

// A row without a list counts as not shown.
std::vector<bool> Shown(const WeatherEffects& effects)
{
    std::vector<bool> shown;
    for (const auto& list : effects.lists)
        shown.push_back(list && !list->hidden);
    return shown;
}

TEST(WeatherTest, FrameReadsThreeSeparateBytes)
{
    // The fourth byte, 99, is ignored; in the next case the absent level reads as 0.
    EXPECT_EQ(ParseWeatherFrame({0x0451, {7, 2, 3, 99}}), (WeatherFrame{7, 2, 3}));
    EXPECT_EQ(ParseWeatherFrame({0x0451, {7, 1}}), (WeatherFrame{7, 1, 0}));
    EXPECT_THROW(ParseWeatherFrame({0x0452, {}}), std::runtime_error);
    EXPECT_TRUE(IsWeatherFrame({0x0451, {}}));
}

TEST(WeatherTest, BuildCopiesTheTableIntoTheFirstEmitter)
{
    const WeatherEffects effects = BuildWeatherEffects(Templates(4));
    ASSERT_TRUE(effects.lists[1]);
    const WeatherEmitterDefinition& snow = effects.lists[1]->emitters[0];
    EXPECT_EQ(snow.rate, 80u);
    EXPECT_EQ(snow.secondInteger, 7000u);
    EXPECT_EQ(snow.colour, (std::array<std::uint8_t, 3>{255, 255, 255}));
    // Row 1 of the table: 4000 / 10 = 400 and -250 x 0.1 = -25.
    EXPECT_FLOAT_EQ(snow.firstFloat, 400.0f);
    EXPECT_FLOAT_EQ(snow.secondFloat, -25.0f);
    EXPECT_EQ(snow.texture, "snow2008_2.bmp");
    EXPECT_FLOAT_EQ(snow.furtherFloat, 1.5686275f);
    EXPECT_EQ(effects.lists[1]->instanceByte, 2);
    EXPECT_TRUE(effects.lists[1]->hidden);
    const WeatherEmitterDefinition& rain = effects.lists[5]->emitters[0];
    EXPECT_EQ(rain.rate, 480u);
    EXPECT_EQ(rain.colour[0], 128);
    EXPECT_FLOAT_EQ(rain.secondFloat, -500.0f);
    EXPECT_EQ(effects.lists[5]->emitters[1].rate, 0u) << "only the first definition changes";
    ASSERT_TRUE(effects.extraRain);
    EXPECT_FLOAT_EQ(effects.extraRain->emitters[0].firstFloat, 100.0f);
    EXPECT_EQ(effects.extraRain->emitters[0].secondField, 0u);
    EXPECT_EQ(effects.extraRain->instanceByte, 4);

    // Three templates end at index 2. Snow uses template 1 and is built, rain needs the absent
    // template 2, and the extra rain needs a template 3.
    std::vector<WeatherEffectTemplate> missing = Templates(3);
    missing[2].present = false;
    const WeatherEffects partial = BuildWeatherEffects(missing);
    EXPECT_TRUE(partial.lists[0]);
    EXPECT_FALSE(partial.lists[3]);
    EXPECT_FALSE(partial.extraRain);
}

TEST(WeatherTest, ApplyShowsTheMatchingStrengthOnly)
{
    WeatherEffects effects = BuildWeatherEffects(Templates(4));
    EXPECT_TRUE(effects.apply({0, 2, 3}));
    EXPECT_EQ(Shown(effects), (std::vector<bool>{false, false, true, false, false, false}));
    EXPECT_TRUE(effects.snowing);
    EXPECT_TRUE(effects.extraRain->hidden);

    // Rain level 1 selects row 3 and hides the snow row shown before.
    EXPECT_TRUE(effects.apply({0, 1, 1}));
    EXPECT_EQ(Shown(effects), (std::vector<bool>{false, false, false, true, false, false}));
    EXPECT_FALSE(effects.extraRain->hidden);

    EXPECT_FALSE(effects.apply({0, 3, 1}));
    EXPECT_TRUE(effects.raining) << "kind 3 changes nothing";

    // Stopping with kind 0 leaves the extra rain as it is; kind 1 level 0 hides it.
    EXPECT_TRUE(effects.apply({0, 0, 0}));
    EXPECT_EQ(Shown(effects), std::vector<bool>(6, false));
    EXPECT_FALSE(effects.extraRain->hidden);
    effects.apply({0, 1, 0});
    EXPECT_TRUE(effects.extraRain->hidden);

    // Rain level 9 computes row 11, past the six rows, so nothing is selected.
    effects.apply({0, 1, 9});
    EXPECT_EQ(Shown(effects), std::vector<bool>(6, false)) << "a level past the table shows nothing";
}

TEST(WeatherTest, StepPlacesTheListsAheadOfTheViewer)
{
    WeatherEffects effects = BuildWeatherEffects(Templates(4));
    effects.apply({0, 1, 2});
    // The vertical -5 is ignored and the horizontal part (0, 2) becomes (0, 1). The lists stand 20
    // ahead, z = 10 + 20 = 30, the extra rain 5 ahead, z = 15, and both 15 up, y = 16. List 0 is
    // hidden snow and moves all the same.
    effects.step({10.0f, 1.0f, 10.0f}, {0.0f, -5.0f, 2.0f});
    EXPECT_EQ(effects.lists[0]->placement, (std::array<float, 3>{10.0f, 16.0f, 30.0f}));
    EXPECT_EQ(effects.extraRain->placement, (std::array<float, 3>{10.0f, 16.0f, 15.0f}));
    // A purely vertical direction leaves no way ahead, so the lists stand directly above the
    // viewer.
    effects.step({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(effects.lists[4]->placement, (std::array<float, 3>{0.0f, 15.0f, 0.0f}));

    // Templates 0 and 1 allow only the snow lists, so raining is set while no rain list exists;
    // apply and step must cope with that.
    WeatherEffects noExtra = BuildWeatherEffects(Templates(2));
    noExtra.apply({0, 1, 1});
    noExtra.step({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    EXPECT_FALSE(noExtra.extraRain);
}

} // namespace
} // namespace native
