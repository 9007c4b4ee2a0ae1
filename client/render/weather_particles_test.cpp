#include "client/render/weather_particles.h"

#include "client/render/effects/eft_emitter.h"

#include <gtest/gtest.h>

namespace
{

using native::EntityEmitterGroupTable;
using native::WeatherFrame;
using native::WeatherParticles;

// Groups 1-3 of a weather set: snow, rain and the fine rain, each one flat-area emitter.
EntityEmitterGroupTable WeatherGroups()
{
    EntityEmitterGroupTable groups(4);
    for (std::size_t g = 1; g < 4; ++g)
    {
        native::EntityEmitterDefinition fall;
        fall.shape = 9;
        fall.startAlpha = 0.9f;
        fall.size = 0.1f;
        fall.texture = u"template.dds";
        groups[g] = {true, {fall}};
    }
    return groups;
}

std::size_t Vertices(const std::vector<native::EftBatch>& batches)
{
    std::size_t n = 0;
    for (const auto& batch : batches)
        n += batch.vertices.size();
    return n;
}

TEST(WeatherParticles, TheFrameShowsItsListAndTheTableSetsItsEmitters)
{
    WeatherParticles weather;
    weather.build(WeatherGroups());
    EXPECT_EQ(weather.listCount(), 7u);
    EXPECT_EQ(weather.shownCount(), 0u);
    // Rain at level 2: its list and the fine rain; told again, nothing changes.
    EXPECT_TRUE(weather.show(WeatherFrame{0, 1, 2}));
    EXPECT_FALSE(weather.show(WeatherFrame{7, 1, 2}));
    EXPECT_EQ(weather.shownCount(), 2u);
    EXPECT_FALSE(weather.effects().lists[4]->hidden);
    const native::WeatherEmitterDefinition& rain = weather.effects().lists[4]->emitters.at(0);
    EXPECT_EQ(rain.rate, 240u);
    EXPECT_EQ(rain.secondInteger, 1500u);
    EXPECT_EQ(rain.texture, "rain.tga");
    // Kind 3 changes nothing; snow hides the rain (the fine rain stays as the rain leaves it
    // only on a frame of kind 1 or 2) and shows its own.
    EXPECT_FALSE(weather.show(WeatherFrame{0, 3, 1}));
    EXPECT_TRUE(weather.show(WeatherFrame{0, 2, 3}));
    EXPECT_TRUE(weather.effects().lists[4]->hidden);
    EXPECT_FALSE(weather.effects().lists[2]->hidden);
    EXPECT_TRUE(weather.effects().extraRain->hidden);
    EXPECT_EQ(weather.shownCount(), 1u);
    // A rebuild keeps the weather shown.
    weather.build(WeatherGroups());
    EXPECT_FALSE(weather.effects().lists[2]->hidden);
}

TEST(WeatherParticles, ShownListsFallInFrontOfTheEyeAndHiddenOnesLetTheirsDie)
{
    const native::EftRandomSource random = native::MakeCrtRandomSource();
    WeatherParticles weather;
    weather.build(WeatherGroups());
    const std::array<float, 3> eye{100.0f, 10.0f, 50.0f};
    std::vector<native::EftBatch> batches;
    // Nothing shown: nothing spawns, nothing is drawn.
    weather.step(0.5f, 500, eye, {0.0f, -1.0f, 1.0f}, random);
    weather.emit(0.5f, 500, {}, batches);
    EXPECT_EQ(weather.liveParticles(), 0u);
    EXPECT_EQ(Vertices(batches), 0u);

    weather.show(WeatherFrame{0, 1, 3});
    std::uint32_t now = 500;
    for (int frame = 0; frame < 10; ++frame)
    {
        now += 50;
        weather.step(0.05f, now, eye, {0.0f, -1.0f, 1.0f}, random);
    }
    // 480 drops a second for half a second, and the fine rain beside them.
    EXPECT_GT(weather.liveParticles(), 200u);
    EXPECT_FLOAT_EQ(weather.effects().lists[5]->placement[2], 70.0f);
    EXPECT_FLOAT_EQ(weather.effects().extraRain->placement[1], 25.0f);
    batches.clear();
    weather.emit(0.05f, now, {}, batches);
    ASSERT_FALSE(batches.empty());
    EXPECT_GT(Vertices(batches), 0u);
    // Drops fall: every vertex lies below the highest spawn (15 above the eye, 2.5 up the
    // area's thin side) plus a quad's half size, and around the point 20 ahead.
    for (const auto& batch : batches)
        for (const auto& v : batch.vertices)
        {
            EXPECT_LT(v.y, 28.0f);
            EXPECT_LT(std::abs(v.z - 70.0f), 30.0f);
        }

    // Clear skies: no new drops, and the ones in the air die within their 1.5 s.
    weather.show(WeatherFrame{0, 0, 0});
    weather.show(WeatherFrame{0, 1, 0});
    EXPECT_EQ(weather.shownCount(), 0u);
    for (int frame = 0; frame < 60; ++frame)
    {
        now += 50;
        weather.step(0.05f, now, eye, {0.0f, 0.0f, 1.0f}, random);
        batches.clear();
        weather.emit(0.05f, now, {}, batches);
    }
    EXPECT_EQ(weather.liveParticles(), 0u);
}

TEST(WeatherParticles, MissingTemplatesGiveNoLists)
{
    WeatherParticles weather;
    weather.build({});
    EXPECT_EQ(weather.listCount(), 0u);
    EXPECT_TRUE(weather.show(WeatherFrame{0, 1, 1}));
    std::vector<native::EftBatch> batches;
    weather.step(0.1f, 100, {}, {0.0f, 0.0f, 1.0f}, native::MakeCrtRandomSource());
    weather.emit(0.1f, 100, {}, batches);
    EXPECT_TRUE(batches.empty());
    // Only snow's template: three lists, no fine rain.
    EntityEmitterGroupTable snowOnly = WeatherGroups();
    snowOnly.resize(2);
    weather.build(snowOnly);
    EXPECT_EQ(weather.listCount(), 3u);
}

} // namespace
