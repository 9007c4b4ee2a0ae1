#include "client/ui/modern/windows/world_motion_hooks.h"

#include "client/render/scene_frame_state.h"
#include "client/render/scene_passes.h"
#include "client/render/scene_renderer.h"
#include "client/render/test_picture.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/scene_builder.h"
#include "tools/fixtures/world_motion_scene_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

using namespace platform::gpu;

// The motion hooks with a model clock the test sets, in nanoseconds.
class ClockedHooks : public WorldMotionHooks
{
  public:
    std::uint64_t modelClock(SceneRenderer&) override { return clock; }
    std::uint64_t clock = 1;
};

// The world renderer with the motion hooks, on the software device, over the moving sample
// world: a water sheet, a day and a night period and a rising prop in front of the camera,
// drawn as a world object.
class WorldMotionHooksRenderTest : public ::testing::Test
{
  protected:
    static constexpr std::uint32_t kWidth = 64, kHeight = 36;

    void SetUp() override
    {
        const WorldFile world = fixtures::SampleMotionWorld();
        const auto data = test::MakeGameData(fixtures::SampleMotionSceneAssets(world, u"world\\7.wld"));
        WorldDescription description;
        description.world = world;
        scene = BuildWorldScene(*data, u"world\\7.wld", description, true, {512, 0, 512}, {});
        scene.statusHud.emplace(); // as the world entry gives it
        renderer = SceneRenderer::create(*gpu.device, scene, nullptr);
        renderer->frameState().passHooks = &hooks;
        hooks.follow(*renderer, scene);
        picture.create(*gpu.device, kWidth, kHeight);
        snapshot.worldFrame = true;
        snapshot.worldPresent = true;
        snapshot.focusSlot = 0;
        snapshot.cameraEye = {512, 60, 420};
        snapshot.cameraTarget = {512, 45, 480};
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
        renderer->destroy();
    }

    std::vector<std::uint8_t> draw(std::int32_t minute)
    {
        gpu.waitIdle();
        snapshot.minutesOfDay = minute;
        picture.begin(*gpu.list, {0, 0, 0, 1});
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        SceneFrameTargets targets;
        DrawScene(*renderer, *gpu.list, kWidth, kHeight, false, snapshot, 0, targets);
        return picture.read(gpu);
    }

    WorldScene scene;
    TestGpu gpu;
    ClockedHooks hooks;
    std::unique_ptr<SceneRenderer> renderer;
    test::TestPicture picture;
    UiFrameSnapshot snapshot;
};

int Distance(std::uint32_t a, std::uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

std::size_t ChangedPixels(const test::TestPicture& picture, const std::vector<std::uint8_t>& a,
                          const std::vector<std::uint8_t>& b, std::uint32_t width, std::uint32_t height)
{
    std::size_t changed = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            changed += Distance(picture.pixelAt(a, x, y), picture.pixelAt(b, x, y)) > 24;
    return changed;
}

TEST_F(WorldMotionHooksRenderTest, TheTimeOfDayAndTheFramesChangeTheWorldPicture)
{
    // A frame steps the timeline; the sky and the lights of the next show the period.
    draw(12 * 60);
    const auto noon = draw(12 * 60);
    const WorldMotionHooks::Motion* motion = hooks.motionOf(*renderer);
    ASSERT_NE(motion, nullptr);
    draw(23 * 60);
    const auto night = draw(23 * 60);
    EXPECT_GT(ChangedPixels(picture, noon, night, kWidth, kHeight), kWidth * kHeight / 2);

    // The prop fades in over half a second of the model clock; 100 ms later at noon it shows
    // its next frame, in its own pixels only.
    hooks.clock += 1'000'000'000;
    draw(12 * 60);
    const auto before = draw(12 * 60);
    hooks.clock += 100'000'000;
    const auto after = draw(12 * 60);
    const std::size_t moved = ChangedPixels(picture, before, after, kWidth, kHeight);
    EXPECT_GT(moved, 4u);
    EXPECT_LT(moved, kWidth * kHeight / 4);

    // A renderer it no longer follows is drawn without the motion.
    hooks.forget(*renderer);
    EXPECT_EQ(hooks.motionOf(*renderer), nullptr);
    draw(12 * 60);
}

} // namespace
} // namespace native
