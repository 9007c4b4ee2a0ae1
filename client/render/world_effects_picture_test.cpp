// The world's effects as the player sees them, drawn on the software adapter from the demo
// folder's effect files the way the world frame draws them: a character running over dry ground
// leaves its dust behind, and a spell's bolt flies from it at another player. The picture is
// compared with a small reference made by this build (client/render/front_end_references;
// KORVAN_UPDATE_REFERENCES=1 rewrites it), and the dust and the bolt are looked for where they
// must stand, so that a picture that lost either fails even when the reference is rewritten.

#include "client/render/world_effects.h"
#include "client/render/front_end_reference_picture.h"
#include "client/render/scene_passes.h"
#include "client/render/static_scene_passes.h"
#include "client/render/test_picture.h"
#include "client/world/effect_files.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/motion_cues.h"
#include "client/world/skill_effects.h"
#include "client/world/world_state.h"
#include "tools/fixtures/demo_effects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <cstdint>
#include <memory>
#include <vector>

namespace native
{
namespace
{

using namespace platform::gpu;

constexpr std::uint32_t kPictureWidth = 160;
constexpr std::uint32_t kPictureHeight = 96;

std::array<float, 16> Flat(const Matrix4& m)
{
    std::array<float, 16> out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = m[r][c];
    return out;
}

// The screen column and row of a world point.
std::array<int, 2> ScreenOf(const Matrix4& viewProjection, const std::array<float, 3>& p)
{
    float clip[4];
    for (int c = 0; c < 4; ++c)
        clip[c] = p[0] * viewProjection[0][c] + p[1] * viewProjection[1][c] + p[2] * viewProjection[2][c] +
                  viewProjection[3][c];
    return {static_cast<int>((clip[0] / clip[3] * 0.5f + 0.5f) * kPictureWidth),
            static_cast<int>((0.5f - clip[1] / clip[3] * 0.5f) * kPictureHeight)};
}

// How many pixels of the box around a point the test takes for its colour.
int CountAround(const std::vector<std::uint8_t>& rgba, std::array<int, 2> at, int radius,
                bool (*colour)(int r, int g, int b))
{
    int count = 0;
    for (int y = at[1] - radius; y <= at[1] + radius; ++y)
        for (int x = at[0] - radius; x <= at[0] + radius; ++x)
        {
            if (x < 0 || y < 0 || x >= int(kPictureWidth) || y >= int(kPictureHeight))
                continue;
            const std::size_t i = (std::size_t(y) * kPictureWidth + std::size_t(x)) * 4;
            count += colour(rgba[i], rgba[i + 1], rgba[i + 2]) ? 1 : 0;
        }
    return count;
}

// The demo dust is a warm sand colour, the bolt a cold blue; the ground is a dark grey.
bool Dusty(int r, int g, int b)
{
    return r > 45 && r > b + 12 && g > b;
}
bool Bluish(int r, int, int b)
{
    return b > 60 && b > r + 20;
}

TEST(WorldEffectsPicture, RunningDustAndASkillBoltAreDrawnWhereTheyStand)
{
    // The device outlives the effects, whose renderer draws on it.
    TestGpu gpu;
    const std::shared_ptr<GameData> data = test::MakeGameData(fixtures::DemoEffectFiles());
    WorldEffects effects(
        data, [data](const AssetSource&, std::u16string_view path) { return LoadEftEffect(*data, path); });
    effects.reset();

    constexpr std::uint32_t kOwn = 101;
    constexpr std::uint32_t kTarget = 9001;
    WorldState state{kOwn, PlayerStatus{}, AuthoritativeInventory{}};
    NearbyPlayer target;
    target.id = kTarget;
    target.x = 6.0f;
    target.y = 1.0f;
    target.z = 6.0f;
    state.nearbyCharacters.characters[kTarget] = target;
    EffectAnchorSources sources;
    sources.state = &state;

    // The character runs along x over dry ground (kind 3; it stands 0.9 over the ground at 0.1,
    // above the shallows), a frame every 50 ms; late in its run the spell's bolt leaves it for
    // the other player.
    MotionCues cues;
    std::array<float, 3> at{-3.0f, 1.0f, 0.0f};
    std::optional<std::array<float, 3>> launchedFrom;
    for (std::uint32_t frame = 0; frame < 200; ++frame)
    {
        const std::uint32_t now = 1000 + frame * 25;
        at[0] += 0.1f;
        sources.ownPosition = at;
        sources.ownHeading = 1.5707964f; // facing +x
        MotionCueRecord record;
        record.owner = kOwn;
        record.state = 1;
        record.running = true;
        record.groundKind = 3;
        record.position = {at[0], at[1], at[2]};
        record.direction = {1.0f, 0.0f, 0.0f};
        std::vector<RaisedMotionCue> raised;
        for (const auto& [owner, output] : cues.update({record}, now))
            raised.push_back({owner, record.position, record.direction, output});
        effects.playMotionCues(raised, sources);
        if (frame == 40)
        {
            StartedSkillEffect bolt;
            bolt.opcode = 0x0511;
            bolt.type = 4;
            bolt.effect = 104;
            bolt.missileKind = 2;
            bolt.missileEffect = 56;
            bolt.missileMode = 1;
            bolt.caster = kOwn;
            bolt.target = kTarget;
            bolt.owner = kTarget;
            bolt.skillId = 29;
            effects.playSkillEffects({bolt}, sources);
            launchedFrom = at;
        }
        effects.update(0.025f, sources, {});
        // The picture is taken while the bolt is on its way, a good way from where it left.
        if (launchedFrom && !effects.missiles()->missiles().empty())
        {
            const MissileFlight& flight = effects.missiles()->missiles().front().flight;
            const float dx = flight.position[0] - (*launchedFrom)[0], dz = flight.position[2] - (*launchedFrom)[2];
            if (!flight.arrived && dx * dx + dz * dz > 4.0f)
                break;
        }
    }
    ASSERT_GE(cues.dustCues, 1u);
    ASSERT_GE(cues.quickDustCues, 10u);
    ASSERT_EQ(effects.missiles()->missiles().size(), 1u);
    const MissileFlight& flight = effects.missiles()->missiles().front().flight;
    ASSERT_FALSE(flight.arrived) << "the bolt is still on its way";

    // The camera stands behind and above the runway, looking down at it.
    const UiVector3 eye{1.5f, 3.5f, -5.0f};
    const UiVector3 direction{0.0f, -3.0f, 8.0f};
    const Matrix4 view = LookToMatrix(eye, direction);
    const Matrix4 viewProjection =
        MultiplyMatrices(view, ScenePerspective(0.9f, float(kPictureWidth) / kPictureHeight, 0.1f, 100.0f));
    const EftBillboardFrames frames = BuildEftBillboardFrames(
        Flat(view), eye, {eye[0] + direction[0], eye[1] + direction[1], eye[2] + direction[2]});
    const std::vector<EftBatch> batches = effects.buildDrawList(frames, {});
    ASSERT_FALSE(batches.empty());

    test::TestPicture picture;
    picture.create(*gpu.device, kPictureWidth, kPictureHeight);
    EftRenderer* renderer = effects.renderer(gpu.device.get());
    ASSERT_NE(renderer, nullptr);
    picture.begin(*gpu.list, {0.12f, 0.12f, 0.12f, 1.0f});
    EffectDrawParameters parameters;
    parameters.viewProjection = Flat(viewProjection);
    renderer->draw(*gpu.list, 0, {}, batches, parameters, 1, nullptr);
    gpu.runAndWait();
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    gpu.waitIdle();
    EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());

    // Dust lies behind the runner, on the ground it ran over; the bolt stands between the runner
    // and its target, and nothing was drawn far off to the side.
    EXPECT_GE(CountAround(rgba, ScreenOf(viewProjection, {at[0] - 1.0f, 0.2f, 0.0f}), 6, Dusty), 4);
    EXPECT_GE(CountAround(rgba, ScreenOf(viewProjection, flight.position), 8, Bluish), 2);
    EXPECT_EQ(CountAround(rgba, ScreenOf(viewProjection, {-4.0f, 0.2f, 8.0f}), 5, Dusty), 0);
    test::ExpectMatchesReference("world_effects_dust_and_bolt", rgba, kPictureWidth, kPictureHeight);
}

} // namespace
} // namespace native
