#include "client/render/sky_layers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace native
{
namespace
{

using Draws = std::vector<SkyMeshDraw>;

constexpr SkyMesh kDome = SkyMesh::Dome;
constexpr SkyMesh kClouds = SkyMesh::FirstClouds;
constexpr SkyMesh kFar = SkyMesh::SecondClouds;
constexpr SkyPipeline kOpaque = SkyPipeline::Dome;
constexpr SkyPipeline kBlend = SkyPipeline::Cloud;

// The sky's own textures at slots 1..4; the day period 11..14, the night 21..24.
SkyTimelineEntry Period(std::uint32_t base)
{
    SkyTimelineEntry entry;
    entry.hasTable = true;
    for (std::uint32_t layer = 0; layer < kSkyLayerCount; ++layer)
        entry.textures[layer] = {base + layer, true};
    entry.overlayName = "fog.tga";
    return entry;
}

SkyLayerInputs Inputs(const SkyTimelineEntry* from, const SkyTimelineEntry* to, float t)
{
    SkyLayerInputs inputs;
    for (std::uint32_t layer = 0; layer < kSkyLayerCount; ++layer)
        inputs.defaults[layer] = {1 + layer, true};
    inputs.from = from;
    inputs.to = to;
    inputs.blend = t;
    inputs.cloudOffsets = {0.25f, 0.5f};
    return inputs;
}

TEST(SkyLayerPlan, CrossFadesOnlyTheLayersThatDiffer)
{
    const SkyTimelineEntry day = Period(10), night = Period(20);
    SkyTimelineEntry dusk = day; // the day's sky with other clouds and no far clouds
    dusk.textures[1] = {31, true};
    dusk.textures[2] = {};

    const struct
    {
        const char* name;
        const SkyTimelineEntry* from;
        const SkyTimelineEntry* to;
        float t;
        Draws draws;
    } cases[] = {
        {"finished fade: each layer once from the to period", &day, &night, 1,
         {{kDome, 20, kOpaque, 0, {0, 0, 0, -1}},
          {kDome, 23, kBlend, 0, {0, 1, 0, 0}},
          {kClouds, 21, kBlend, 0.25f, {0, 0, 0, -1}},
          {kFar, 22, kBlend, 0.5f, {0, 0, 0, -1}}}},
        {"fade begun: only the from period's dome and overlay", &day, &night, 0,
         {{kDome, 10, kOpaque, 0, {0, 0, 0, -1}},
          {kDome, 13, kBlend, 0, {0, 1, 0, 0}},
          {kClouds, 11, kBlend, 0.25f, {0, 1, 0, 0}},
          {kFar, 12, kBlend, 0.5f, {0, 1, 0, 0}}}},
        {"half way", &day, &night, 0.5f,
         {{kDome, 10, kOpaque, 0, {0, 0, 0, -1}},
          {kDome, 20, kBlend, 0, {1, 0, 0, 0.5f}},
          {kDome, 13, kBlend, 0, {0, 0.5f, 0, 0}},
          {kDome, 23, kBlend, 0, {0, 0.5f, 0, 0}},
          {kClouds, 11, kBlend, 0.25f, {0, 0.5f, 0, 0}},
          {kClouds, 21, kBlend, 0.25f, {0, 0.5f, 0, 0}},
          {kFar, 12, kBlend, 0.5f, {0, 0.5f, 0, 0}},
          {kFar, 22, kBlend, 0.5f, {0, 0.5f, 0, 0}}}},
        // The shared dome and overlay are drawn once; the far clouds the dusk lacks fade out.
        {"shared layers once, a missing texture fades out", &day, &dusk, 0.25f,
         {{kDome, 10, kOpaque, 0, {0, 0, 0, -1}},
          {kDome, 13, kBlend, 0, {0, 1, 0, 0}},
          {kClouds, 11, kBlend, 0.25f, {0, 0.75f, 0, 0}},
          {kClouds, 31, kBlend, 0.25f, {0, 0.25f, 0, 0}},
          {kFar, 12, kBlend, 0.5f, {0, 0.75f, 0, 0}}}},
        // No period: the sky's own textures; its overlay waits for the close fog.
        {"no periods", nullptr, nullptr, 0.5f,
         {{kDome, 1, kOpaque, 0, {0, 0, 0, -1}},
          {kClouds, 2, kBlend, 0.25f, {0, 0, 0, -1}},
          {kFar, 3, kBlend, 0.5f, {0, 0, 0, -1}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.draws, PlanSkyLayers(Inputs(c.from, c.to, c.t))) << c.name;
}

TEST(SkyLayerPlan, OverlayFollowsTheCloseFogAndTheEmptyName)
{
    // Without a period the default overlay shows at the fog fade's blend, in steps of 1/255.
    SkyLayerInputs inputs = Inputs(nullptr, nullptr, 1);
    inputs.fogFadeBlend = 0.5f / 255;
    EXPECT_EQ(PlanSkyLayers(inputs).size(), 3u);
    inputs.fogFadeBlend = 1.0f / 255;
    const Draws draws = PlanSkyLayers(inputs);
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[1], (SkyMeshDraw{kDome, 4, kBlend, 0, {1, 0, 0, 1.0f / 255}}));

    // A period whose overlay is named empty.tga (in any case) shows none; one without a table
    // shows the sky's own overlay at the period's weight.
    SkyTimelineEntry empty = Period(10);
    empty.overlayName = "EMPTY.TGA";
    EXPECT_EQ(PlanSkyLayers(Inputs(nullptr, &empty, 1)).size(), 3u);
    SkyTimelineEntry untabled;
    const Draws fallback = PlanSkyLayers(Inputs(nullptr, &untabled, 1));
    ASSERT_EQ(fallback.size(), 4u);
    EXPECT_EQ(fallback[1], (SkyMeshDraw{kDome, 4, kBlend, 0, {0, 1, 0, 0}}));
}

TEST(SkyLayerPlan, EntriesDifferBySlotOrByPresence)
{
    SkyTimelineEntry a = Period(10), b = Period(10);
    b.textures[1] = {};
    b.textures[2] = {99, true};
    const SkyLayerInputs inputs = Inputs(&a, &b, 0.5f);
    EXPECT_FALSE(SkyLayerEntriesDiffer(inputs, 0));
    EXPECT_TRUE(SkyLayerEntriesDiffer(inputs, 1));
    EXPECT_TRUE(SkyLayerEntriesDiffer(inputs, 2));
    // Two absent entries are alike whatever their slots say.
    a.textures[3] = {5, false};
    b.textures[3] = {6, false};
    EXPECT_FALSE(SkyLayerEntriesDiffer(inputs, 3));
    EXPECT_FALSE(SkyLayerEntriesDiffer(Inputs(&a, &b, 1), 2));
}

TEST(SkyEnvironmentFog, FinishedFadeFollowsAtOnceRunningFadeKeepsFading)
{
    DistanceFogFade fade;
    fade.current = fade.target = {100.4f, 100, 100};
    FollowTimelineFogColour(fade, false, {10, 20, 30});
    EXPECT_EQ(fade.current, (std::array<float, 3>{10, 20, 30}));
    EXPECT_EQ(fade.target, (std::array<float, 3>{10, 20, 30}));

    fade.current = {50, 20, 30};
    FollowTimelineFogColour(fade, false, {60, 60, 60});
    EXPECT_EQ(fade.current, (std::array<float, 3>{50, 20, 30}));
    EXPECT_EQ(fade.target, (std::array<float, 3>{60, 60, 60}));

    // Under the close fog the fade owns the colour.
    fade.current = fade.target;
    FollowTimelineFogColour(fade, true, {1, 2, 3});
    EXPECT_EQ(fade.current, (std::array<float, 3>{60, 60, 60}));
    EXPECT_EQ(fade.target, (std::array<float, 3>{1, 2, 3}));
}

} // namespace
} // namespace native
