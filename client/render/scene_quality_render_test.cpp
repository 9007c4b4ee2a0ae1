/*
 * Draws one white triangle through SceneQuality on a test GPU and checks the pixels and depths
 * that come out. QualityTestRig owns the device, the full-size destination and its depth; its
 * frame() records the scene pass and the finish, waits, and returns the picture, after which
 * depthAt() reads the depth that finish() left behind. The tests call createTargets() before
 * frame(), because the triangle's pipeline takes its sample count from the fitted settings. The
 * last test uses no picture and checks which settings are lowered and which are refused.
 */
#include "client/render/scene_quality.h"

#include "client/render/shader_compile.h"
#include "client/render/thrown_text_test_support.h"
#include "platform/gpu/test_gpu.h"

#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

using namespace platform::gpu;

constexpr std::uint32_t kQualityTestWidth = 160;
constexpr std::uint32_t kQualityTestHeight = 96;

// A white triangle with a slanted edge at depth 0.5 over the left part of the picture.
const char kQualityTestGeometry[] = R"hlsl(
static const float2 corners[3] = {float2(-0.9, -0.9), float2(-0.9, 0.9), float2(0.35, -0.9)};
float4 vertex(uint id : SV_VertexID) : SV_Position { return float4(corners[id], 0.5, 1); }
float4 pixel(float4 position : SV_Position) : SV_Target { return float4(1, 1, 1, 1); }
)hlsl";

// The gpu member is declared first and so destroyed last, after the resources, heaps and root
// signature made from its device. Both textures stay in the state they are created in as far as
// the rig is concerned, and the same states are named again when they are read back.
struct QualityTestRig
{
    TestGpu gpu;
    std::unique_ptr<RootSignature> root;
    std::unique_ptr<Resource> destination;
    std::unique_ptr<Resource> frameDepth;
    std::unique_ptr<DescriptorHeap> rtvHeap;
    std::unique_ptr<DescriptorHeap> dsvHeap;
    Blob vs;
    Blob ps;

    QualityTestRig()
    {
        root = BuildRootSignature(*gpu.device, RootSignatureDesc{}, "serialize", "create");
        std::string errors;
        // The entry points are compiled from one source text, and a negative result from either
        // throws the compiler's messages, so a broken shader shows as its own error rather than as
        // a wrong picture.
        if (CompileHlsl(kQualityTestGeometry, "quality-test", {}, "vertex", "vs_5_0", 0, vs, errors) < 0 ||
            CompileHlsl(kQualityTestGeometry, "quality-test", {}, "pixel", "ps_5_0", 0, ps, errors) < 0)
            throw std::runtime_error(errors);
        gpu.device->createCommittedResource(HeapType::Default,
                                            ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, kQualityTestWidth,
                                                                    kQualityTestHeight, 1, kResourceFlagAllowRenderTarget),
                                            kStateRenderTarget, nullptr, destination);
        gpu.device->createCommittedResource(HeapType::Default,
                                            ResourceDesc::Texture2D(Format::D32Float, kQualityTestWidth,
                                                                    kQualityTestHeight, 1, kResourceFlagAllowDepthStencil),
                                            kStateDepthWrite, nullptr, frameDepth);
        gpu.device->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvHeap);
        gpu.device->createDescriptorHeap({DescriptorHeapType::Dsv, 1, false}, dsvHeap);
        gpu.device->createRenderTargetView(destination.get(), rtvHeap->cpuStart());
        gpu.device->createDepthStencilView(frameDepth.get(), dsvHeap->cpuStart());
    }

    // One frame through the scene quality: the triangle drawn into its targets, then the finish
    // into the destination and its depth. Returns the destination's picture (RGBA8).
    std::vector<std::uint8_t> frame(SceneQuality& quality)
    {
        // The pipeline is made anew for each call because its sample count has to match the
        // targets, and a test changes those between frames by calling createTargets() again.
        GraphicsPipelineStateDesc desc;
        desc.rootSignature = root.get();
        desc.vs = &vs;
        desc.ps = &ps;
        desc.rasterizer.cullMode = CullMode::None;
        desc.rtvFormats[0] = Format::R8G8B8A8Unorm;
        desc.dsvFormat = Format::D32Float;
        desc.depthStencil = {true, true, ComparisonFunc::Less};
        // This is the count after fitting, not the one asked for: a request for 8 on a device that
        // gives 4 must build a pipeline with 4.
        desc.sampleCount = static_cast<std::uint32_t>(quality.settings().msaa);
        std::unique_ptr<PipelineState> pipeline;
        if (gpu.device->createGraphicsPipelineState(desc, pipeline) < 0)
            throw std::runtime_error("triangle pipeline");
        CommandList& list = *gpu.list;
        // Half red would be read back as about 128, so a pixel that the finish leaves out would
        // fail the checks for 0 and 255 and would also count as partly covered.
        list.clearRenderTargetView(rtvHeap->cpuStart(), {0.5f, 0, 0, 1}); // overwritten whole
        list.clearDepthStencilView(dsvHeap->cpuStart(), 1.0f);
        // This method sets no render target, viewport or scissor of its own, so the draw below
        // depends on beginScene() having been recorded first.
        quality.beginScene(list, {0, 0, 0, 1});
        list.setGraphicsRootSignature(*root);
        list.setPipelineState(*pipeline);
        list.iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        list.drawInstanced(3, 1, 0, 0);
        quality.finish(list, rtvHeap->cpuStart(), dsvHeap->cpuStart());
        // The list has to be finished on the GPU before the read, and depthAt() also relies on
        // that work being complete.
        gpu.runAndWait();
        return gpu.readTexture(*destination, kStateRenderTarget);
    }

    // Reads the whole depth texture back for each call and picks one float out of it. Rows are
    // taken as tightly packed with 4 bytes a texel, so (20, 48) lies at (48 * 160 + 20) * 4 =
    // 30800. The position must be inside 160x96, as nothing checks it.
    float depthAt(std::uint32_t x, std::uint32_t y)
    {
        const std::vector<std::uint8_t> depth = gpu.readTexture(*frameDepth, kStateDepthWrite);
        float value = 0;
        std::memcpy(&value, depth.data() + (std::size_t{y} * kQualityTestWidth + x) * 4, 4);
        return value;
    }
};

// Pixels neither black nor white: the slanted edge's coverage.
std::size_t PartlyCovered(const std::vector<std::uint8_t>& picture)
{
    // Red stands for all three colours here, since the picture is white on black. With four
    // samples an edge pixel comes to roughly 64, 128 or 191, well inside the limits of 8 and 247,
    // which leave some room for rounding at both ends.
    std::size_t count = 0;
    for (std::size_t i = 0; i < picture.size(); i += 4)
        count += picture[i] > 8 && picture[i] < 247 ? 1 : 0;
    return count;
}

TEST(SceneQualityRender, FourSamplesResolveIntoTheFrameWithTheirDepth)
{
    QualityTestRig rig;
    SceneQuality quality(rig.gpu.device.get());
    // An ASSERT, because the settings and the softened edge checked below mean nothing on a device
    // without 4 samples.
    ASSERT_EQ(SceneQuality::supportedSampleCount(*rig.gpu.device, 4), 4);
    quality.createTargets(kQualityTestWidth, kQualityTestHeight, {4, 100});
    ASSERT_TRUE(quality.isConfigured());
    EXPECT_EQ(quality.settings(), (SceneQualitySettings{4, 100}));
    const std::vector<std::uint8_t> smooth = rig.frame(quality);
    // Inside white, outside black, and the slanted edge shaded by its coverage.
    EXPECT_EQ(smooth[(48 * kQualityTestWidth + 20) * 4], 255);
    // The corners land at x 8 and 108 and at y 4.8 and 91.2, so in row 48 the slanted edge lies
    // near x = 58. Column 20 is therefore well inside and column 150 well outside.
    EXPECT_EQ(smooth[(48 * kQualityTestWidth + 150) * 4], 0);
    EXPECT_EQ(smooth[(48 * kQualityTestWidth + 150) * 4 + 3], 255);
    const std::size_t softened = PartlyCovered(smooth);
    // The edge runs through about 86 rows, so even with one softened pixel in every second row the
    // count passes 40, while a hard edge gives none.
    EXPECT_GT(softened, 40u);
    EXPECT_NEAR(rig.depthAt(20, 48), 0.5f, 1e-4f);
    EXPECT_EQ(rig.depthAt(150, 48), 1.0f);

    // One sample at the full size draws the same edge hard (nothing of this runs at all).
    quality.createTargets(kQualityTestWidth, kQualityTestHeight, {1, 100});
    // With one sample at 100 % there is nothing to resolve or stretch, so the object reports
    // itself as not configured, and both drawing calls must then refuse to run.
    EXPECT_FALSE(quality.isConfigured());
    EXPECT_EQ(test::ThrownText([&] { quality.beginScene(*rig.gpu.list, {0, 0, 0, 1}); }),
              "Scene quality target is not configured");
    EXPECT_EQ(test::ThrownText([&] { quality.finish(*rig.gpu.list, rig.rtvHeap->cpuStart(), {}); }),
              "Scene quality finish requires a configured target and destination");
    // The streamed front() is evaluated only if the check fails, which means the list holds a
    // message, so it is not called on an empty list.
    EXPECT_TRUE(rig.gpu.validationMessages().empty()) << rig.gpu.validationMessages().front();
}

TEST(SceneQualityRender, FourSamplesAtHalfScaleFillTheWholeFrame)
{
    QualityTestRig rig;
    SceneQuality quality(rig.gpu.device.get());
    quality.createTargets(kQualityTestWidth, kQualityTestHeight, {4, 50});
    // 160x96 at 50 % gives an 80x48 scene, which the finish then has to stretch over the full
    // destination.
    EXPECT_EQ(quality.sceneWidth(), kQualityTestWidth / 2);
    EXPECT_EQ(quality.sceneHeight(), kQualityTestHeight / 2);
    const std::vector<std::uint8_t> picture = rig.frame(quality);
    // The triangle's corners land where the full-size frame has them: stretched, not a quarter.
    EXPECT_EQ(picture[((kQualityTestHeight - 8) * kQualityTestWidth + 12) * 4], 255);
    // Row 30 meets the slanted edge near x = 38, so column 20 is inside. The point in row 88 above
    // is the telling one: a scene copied without stretching would end at row 48 and leave it
    // uncovered.
    EXPECT_EQ(picture[(30 * kQualityTestWidth + 20) * 4], 255);
    EXPECT_EQ(picture[((kQualityTestHeight - 8) * kQualityTestWidth + 150) * 4], 0);
    // The depth has to be stretched along with the colour, or this point would lie outside the
    // 80x48 scene depth.
    EXPECT_NEAR(rig.depthAt(12, kQualityTestHeight - 8), 0.5f, 1e-4f);
    EXPECT_EQ(rig.depthAt(150, 8), 1.0f);

    // One sample at half size: no resolve, the same stretch.
    quality.createTargets(kQualityTestWidth, kQualityTestHeight, {1, 50});
    // Unlike one sample at 100 %, a scaled scene still needs its own targets, so one sample alone
    // does not switch the feature off.
    EXPECT_TRUE(quality.isConfigured());
    const std::vector<std::uint8_t> single = rig.frame(quality);
    EXPECT_EQ(single[((kQualityTestHeight - 8) * kQualityTestWidth + 12) * 4], 255);
    EXPECT_NEAR(rig.depthAt(12, kQualityTestHeight - 8), 0.5f, 1e-4f);
    EXPECT_TRUE(rig.gpu.validationMessages().empty()) << rig.gpu.validationMessages().front();
}

TEST(SceneQualityRender, DeviceFitAndRefusals)
{
    TestGpu gpu;
    // The software rasteriser gives 1 and 4 samples: 8 falls to 4, 2 to 1.
    EXPECT_EQ(SceneQuality::supportedSampleCount(*gpu.device, 8), 4);
    EXPECT_EQ(SceneQuality::supportedSampleCount(*gpu.device, 2), 1);
    // A count that is no valid setting is refused, whereas 8 and 2 above are valid and merely
    // lowered to what the device has.
    EXPECT_EQ(test::ThrownText([&] { SceneQuality::supportedSampleCount(*gpu.device, 3); }),
              "Invalid MSAA sample count");
    EXPECT_EQ(test::ThrownText([] { SceneQuality quality(nullptr); }), "Scene quality requires a device");
    SceneQuality quality(gpu.device.get());
    quality.createTargets(64, 32, {8, 75});
    // The sample count was lowered from 8 to 4 while the scale stayed at 75, and settings()
    // reports the result, not the request.
    EXPECT_EQ(quality.settings(), (SceneQualitySettings{4, 75}));
    EXPECT_EQ(test::ThrownText([&] { quality.createTargets(0, 32, {4, 100}); }),
              "Scene quality requires a nonzero target");
    EXPECT_EQ(test::ThrownText([&] { quality.createTargets(64, 32, {4, 110}); }),
              "Invalid D3D12 scene quality settings");
    EXPECT_TRUE(quality.isConfigured()); // refused settings keep the targets
}

} // namespace
} // namespace native
