#include "client/render/eft_renderer.h"
#include "client/render/test_picture.h"
#include "client/render/world_drawing_hooks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

using namespace platform::gpu;

// A quad over clip space from (x0, y0) to (x1, y1) in one packed colour (0xAARRGGBB).
EftBatch EftTestQuad(float x0, float y0, float x1, float y1, std::uint32_t colour, std::int32_t source,
                     std::int32_t dest, const char* texture = "")
{
    EftBatch batch;
    batch.textureName = texture;
    batch.sourceBlend = source;
    batch.destBlend = dest;
    EftQuad quad;
    quad.corners = {EftVertex{x0, y1, 0.5f, colour, 0, 0}, EftVertex{x1, y1, 0.5f, colour, 1, 0},
                    EftVertex{x0, y0, 0.5f, colour, 0, 1}, EftVertex{x1, y0, 0.5f, colour, 1, 1}};
    batch.quads.push_back(quad);
    return batch;
}

struct FlatGround final : GroundHeightSource
{
    bool ready() const override { return true; }
    float heightAt(float, float) const override { return 0.0f; }
};

class EftRendererRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        target.create(*gpu.device, 8, 8);
        renderer = std::make_unique<EftRenderer>(
            gpu.device.get(),
            [this](const std::string& name) -> std::optional<TextureImage>
            {
                ++loads[name];
                if (name == "blue.dds")
                    return test::SolidTexture(2, 2, {0, 0, 255, 255});
                if (name == "broken.dds")
                {
                    TextureImage image = test::SolidTexture(2, 2, {0, 0, 255, 255});
                    image.base.bytes.resize(3); // short of its footprint
                    return image;
                }
                return std::nullopt;
            },
            [this](const std::string& line) { diagnostics.push_back(line); });
        identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    std::vector<std::uint8_t> drawn(const std::vector<EftBatch>& batches, const std::array<float, 4>& clear,
                                    const std::array<float, 16>& viewProjection, const EffectProjectionScene* scene = nullptr)
    {
        target.begin(*gpu.list, clear);
        renderer->draw(*gpu.list, 0, {}, batches, {viewProjection}, 1, scene);
        gpu.runAndWait();
        return target.read(gpu);
    }

    TestGpu gpu;
    test::TestPicture target;
    std::unique_ptr<EftRenderer> renderer;
    std::map<std::string, int> loads;
    std::vector<std::string> diagnostics;
    std::array<float, 16> identity{};
};

TEST_F(EftRendererRenderTest, AdditiveBlendedTestedAndFallbackBatchesDrawAsPredicted)
{
    const std::vector<EftBatch> batches = {
        EftTestQuad(-1, 0, 0, 1, 0xFFFF0000u, 1, 1),             // additive red, top left
        EftTestQuad(0, 0, 1, 1, 0x8000FF00u, 4, 5),              // half green blended, top right
        EftTestQuad(-1, -1, 0, 0, 0x40FFFFFFu, 4, 5),            // alpha 0x40: kept without the test
        EftTestQuad(0, -1, 1, 0, 0xFFFFFFFFu, 11, 0, "blue.dds"), // code 11 ignores the destination
    };
    std::vector<EftBatch> tested = batches;
    tested[2].alphaTested = true;
    const auto pixels = drawn(tested, {0.25f, 0.25f, 0.25f, 1}, identity);
    target.expectRgb(pixels, 1, 1, {255, 64, 64});
    target.expectRgb(pixels, 6, 1, {32, 160, 32});
    target.expectRgb(pixels, 1, 6, {64, 64, 64}); // 0x40 < 0x50: discarded
    target.expectRgb(pixels, 6, 6, {0, 0, 255});
    EXPECT_EQ(loads["blue.dds"], 1);

    const auto untested = drawn({batches[2]}, {0, 0, 0, 1}, identity);
    target.expectRgb(untested, 1, 6, {64, 64, 64}); // white * 0.25 over black
    EXPECT_EQ(loads[""], 0);                         // an empty name is white without a look-up
}

// Batches in a row with the same pipeline and texture go as one draw, blended in the same order
// as draws of their own: overlapping half-blended quads give the same pixels either way. A batch
// of another texture between them splits the run and keeps its place in the order.
TEST_F(EftRendererRenderTest, BatchesInARowWithTheSameStateDrawAsOneInTheSameOrder)
{
    const std::vector<EftBatch> sameState = {
        EftTestQuad(-1, -1, 0.5f, 1, 0x80FF0000u, 4, 5), // half red, left three quarters
        EftTestQuad(-0.5f, -1, 1, 1, 0x8000FF00u, 4, 5), // half green over it, right three quarters
        EftTestQuad(-1, -1, 1, 0, 0x800000FFu, 4, 5),    // half blue over the bottom
    };
    std::vector<EftBatch> split = sameState;
    split[1].textureName = "blue.dds";
    // The middle quad as a triangle list: from it on the batches draw without culling, and the
    // triangles and the quad after them go as one run.
    std::vector<EftBatch> mixed = sameState;
    {
        const auto& corners = mixed[1].quads.front().corners;
        for (const int corner : {0, 1, 2, 2, 1, 3})
            mixed[1].vertices.push_back(corners[static_cast<std::size_t>(corner)]);
        mixed[1].quads.clear();
    }
    for (const std::vector<EftBatch>* batches :
         std::array<const std::vector<EftBatch>*, 3>{&sameState, &split, &mixed})
    {
        const auto draws = [&] { return gpu.queue->executedWork().drawCalls; };
        target.begin(*gpu.list, {0, 0, 0, 1});
        // One frame slot each: a slot's vertices are written anew by each call.
        for (std::uint32_t slot = 0; slot < 3; ++slot)
            renderer->draw(*gpu.list, slot, {}, {(*batches)[slot]}, {identity}, 1, nullptr);
        std::uint64_t before = draws();
        gpu.runAndWait();
        const std::uint64_t separateDraws = draws() - before;
        const auto separate = target.read(gpu);
        before = draws();
        const auto together = drawn(*batches, {0, 0, 0, 1}, identity);
        const std::uint64_t togetherDraws = draws() - before;
        EXPECT_EQ(separateDraws, 3u);
        EXPECT_EQ(together, separate);
        EXPECT_EQ(togetherDraws, batches == &sameState ? 1u : batches == &mixed ? 2u : 3u);
    }
}

// The quads a view volume leaves out lie wholly outside the picture: half-blended quads across
// its edges, spun and plain, draw the same pixels with them left out as with every one built.
TEST_F(EftRendererRenderTest, QuadsLeftOutOfTheViewChangeNoPixel)
{
    std::vector<EftParticle> particles;
    for (float x = -3.6f; x <= 3.6f; x += 0.3f)
    {
        EftParticle& p = particles.emplace_back();
        p.position = {x, 0.3f * x - 0.4f, 0.5f};
        p.size = 1.3f + 0.1f * x;
        p.spinAngle = x;
        p.colour = {0.1f + 0.1f * (x + 3.6f), 0.8f, 0.4f, 0.5f};
    }
    EftBillboardFrames frames;
    frames.frames = {identity, identity, identity};
    const ParticleClipVolume clip = MakeParticleClipVolume(identity);
    for (const std::int32_t spinAxis : {0, 3})
    {
        EftDefinition d;
        d.spinEnabled = spinAxis != 0 ? 1 : 0;
        d.spinAxis = spinAxis;
        EftBatch all = EftTestQuad(0, 0, 0, 0, 0, 4, 5);
        all.quads.clear();
        EftBatch clipped = all;
        AppendEftQuads(d, particles, identity, frames, std::nullopt, identity, all.quads);
        AppendEftQuads(d, particles, identity, frames, std::nullopt, identity, clipped.quads, &clip);
        ASSERT_LT(clipped.quads.size(), all.quads.size());
        EXPECT_EQ(drawn({clipped}, {0, 0, 0, 1}, identity), drawn({all}, {0, 0, 0, 1}, identity)) << spinAxis;
    }
}

TEST_F(EftRendererRenderTest, RejectedCodesAndBrokenTexturesAreLeftOutOrWhite)
{
    const auto pixels = drawn({EftTestQuad(-1, -1, 1, 1, 0xFFFF0000u, 13, 1), EftTestQuad(-1, -1, 1, 1, 0xFFFFFFFFu, 1, 0, "broken.dds"),
                               EftTestQuad(-1, -1, 0, 1, 0xFFFFFFFFu, 1, 0, "missing.dds")},
                              {0, 0, 0, 1}, identity);
    target.expectRgb(pixels, 6, 3, {255, 255, 255});
    target.expectRgb(pixels, 1, 3, {255, 255, 255});
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_THAT(diagnostics[0], ::testing::StartsWith("EFT texture broken.dds does not match its GPU footprint"));
    drawn({EftTestQuad(-1, -1, 1, 1, 0xFFFFFFFFu, 1, 0, "broken.dds")}, {0, 0, 0, 1}, identity);
    EXPECT_EQ(loads["broken.dds"], 1);
    EXPECT_EQ(diagnostics.size(), 1u);
    EXPECT_THROW(renderer->draw(*gpu.list, 3, {}, {}, {identity}, 1, nullptr), std::runtime_error);
}

TEST_F(EftRendererRenderTest, ProjectedBatchesLandOnTheGroundPatch)
{
    // Looking straight down: world x to the right, world z up the picture, 12 units a half.
    const std::array<float, 16> topDown = {1 / 12.0f, 0, 0, 0, 0, 0, 0.5f / 100, 0, 0, 1 / 12.0f, 0, 0, 0, 0, 0.5f, 1};
    EftBatch decal = EftTestQuad(-50, -50, 50, 50, 0xFFFF0000u, 1, 0);
    for (EftVertex& v : decal.quads[0].corners)
    {
        v.z = v.y + 4.0f;
        v.y = 0.0f;
        v.x += 4.0f;
    }
    decal.projected = true;
    decal.projector = EftProjector{{4, 0, 4}, 20.0f, 0.01f, false, false};

    FlatGround ground;
    int rebinds = 0;
    EffectProjectionScene scene;
    scene.groundHeights = &ground;
    scene.restoreMainTarget = [&](CommandList& list)
    {
        ++rebinds;
        target.begin(list, {0, 0, 0, 1});
    };
    scene.view = identity;
    scene.nearPlane = 0.1f;
    scene.farPlane = 300.0f;

    EXPECT_EQ(drawn({decal}, {0, 0, 0, 1}, topDown)[0], 0); // no scene: left out
    const auto pixels = drawn({decal}, {0, 0, 0, 1}, topDown, &scene);
    EXPECT_EQ(rebinds, 1);
    target.expectRgb(pixels, 5, 2, {255, 0, 0});
    target.expectRgb(pixels, 0, 7, {0, 0, 0}); // beyond the patch
}

TEST(EftRendererLightTest, BrightAdditiveBatchesCastOneLight)
{
    EftBatch batch;
    batch.sourceBlend = 4;
    batch.destBlend = 1;
    EftQuad quad;
    quad.corners = {EftVertex{-1, 0, -1, 0xFFFFFFFFu, 0, 0}, EftVertex{1, 0, -1, 0xFFFFFFFFu, 0, 0},
                    EftVertex{-1, 0, 1, 0xFFFFFFFFu, 0, 0}, EftVertex{1, 0, 1, 0xFFFFFFFFu, 0, 0}};
    batch.quads.push_back(quad);
    const auto light = MakeEffectLight(batch);
    ASSERT_TRUE(light);
    EXPECT_NEAR(light->position[0], 0.0f, 1e-6f);
    EXPECT_NEAR(light->colour[0], 0.75f, 1e-6f);
    EXPECT_NEAR(light->radius, 1.5f * std::sqrt(2.0f) + 3.0f, 1e-5f);
    batch.destBlend = 5;
    EXPECT_FALSE(MakeEffectLight(batch));

    // Quads that stand for their triangles light as that triangle list does, the shared corners
    // counted twice.
    EftBatch list;
    list.destBlend = 1;
    EftBatch quads = list;
    quads.triangleQuads = true;
    quad.corners = {EftVertex{-1, 0, -1, 0xFFFF0000u, 0, 0}, EftVertex{1, 0, -1, 0x8000FF00u, 0, 0},
                    EftVertex{-1, 2, 1, 0xFF0000FFu, 0, 0}, EftVertex{3, 0, 1, 0x40FFFFFFu, 0, 0}};
    quads.quads.push_back(quad);
    for (const int corner : {0, 1, 2, 2, 1, 3})
        list.vertices.push_back(quad.corners[static_cast<std::size_t>(corner)]);
    const auto fromList = MakeEffectLight(list);
    const auto fromQuads = MakeEffectLight(quads);
    ASSERT_TRUE(fromList && fromQuads);
    EXPECT_EQ(fromQuads->position, fromList->position);
    EXPECT_EQ(fromQuads->colour, fromList->colour);
    EXPECT_EQ(fromQuads->radius, fromList->radius);

    EXPECT_FALSE(MapEftBlend(13, 1));
    EXPECT_FALSE(MapEftBlend(1, -1));
    EXPECT_EQ(MapEftBlend(12, 3)->destination, Blend::SrcAlpha);
    EXPECT_EQ(MapEftBlend(2, 10)->destination, Blend::SrcAlphaSat);
    EXPECT_EQ(MapEftBlend(2, 10)->sourceAlpha, Blend::SrcAlpha);
}

} // namespace
} // namespace native
