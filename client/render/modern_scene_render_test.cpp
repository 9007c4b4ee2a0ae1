#include "client/render/modern_scene.h"

#include "client/render/shader_compile.h"
#include "client/render/static_scene_geometry.h"
#include "client/render/thrown_text_test_support.h"
#include "client/settings/render_option_rules.h"
#include "platform/gpu/test_gpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace native
{
namespace
{

using namespace platform::gpu;

constexpr std::uint32_t kModernTestWidth = 160;
constexpr std::uint32_t kModernTestHeight = 96;

// A wide grey ground at height 0 and a roof at height 2 over -3..3 that shades the ground
// beside it, drawn from vertex ids alone.
const char kModernTestGeometry[] = R"hlsl(
cbuffer Draw : register(b0) { row_major float4x4 viewProjection; };
static const float3 corners[12] = {
    float3(-40, 0, -40), float3(-40, 0, 40), float3(40, 0, 40),
    float3(-40, 0, -40), float3(40, 0, 40), float3(40, 0, -40),
    float3(-3, 2, -3), float3(-3, 2, 3), float3(3, 2, 3),
    float3(-3, 2, -3), float3(3, 2, 3), float3(3, 2, -3)};
float4 vertex(uint id : SV_VertexID) : SV_Position
{
    return mul(float4(corners[id], 1), viewProjection);
}
float4 pixel(float4 position : SV_Position) : SV_Target { return float4(0.6, 0.6, 0.6, 1); }
)hlsl";

Matrix4 ModernTestLookAt(std::array<float, 3> eye, std::array<float, 3> at)
{
    auto normalise = [](std::array<float, 3> v)
    {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<float, 3>{v[0] / l, v[1] / l, v[2] / l};
    };
    auto cross = [](std::array<float, 3> a, std::array<float, 3> b)
    { return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; };
    auto dot = [](std::array<float, 3> a, std::array<float, 3> b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto z = normalise({at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]});
    const auto x = normalise(cross({0, 1, 0}, z));
    const auto y = cross(z, x);
    return {{{x[0], y[0], z[0], 0}, {x[1], y[1], z[1], 0}, {x[2], y[2], z[2], 0}, {-dot(x, eye), -dot(y, eye), -dot(z, eye), 1}}};
}

ModernLightingFrame ModernTestFrame(std::int32_t minute)
{
    ModernLightingFrame frame;
    frame.view = ModernTestLookAt({0, 14, -16}, {0, 0, 2});
    const float focalY = 1.0f / std::tan(0.5f);
    const float nearPlane = 0.5f;
    const float farPlane = 120.0f;
    frame.projection = {{{focalY * kModernTestHeight / kModernTestWidth, 0, 0, 0},
                         {0, focalY, 0, 0},
                         {0, 0, farPlane / (farPlane - nearPlane), 1},
                         {0, 0, -nearPlane * farPlane / (farPlane - nearPlane), 0}}};
    frame.nearPlane = nearPlane;
    frame.farPlane = farPlane;
    frame.minuteOfDay = minute;
    return frame;
}

struct ModernTestRig
{
    TestGpu gpu;
    std::unique_ptr<RootSignature> root;
    std::unique_ptr<PipelineState> colour;
    std::unique_ptr<PipelineState> caster;
    std::unique_ptr<Resource> destination;
    std::unique_ptr<Resource> frameDepth;
    std::unique_ptr<DescriptorHeap> rtvHeap;
    std::unique_ptr<DescriptorHeap> dsvHeap;

    ModernTestRig()
    {
        RootSignatureDesc desc;
        RootParameter constants;
        constants.type = RootParameterType::Constants32Bit;
        constants.num32BitValues = 16;
        constants.visibility = ShaderVisibility::Vertex;
        desc.parameters = {constants};
        root = BuildRootSignature(*gpu.device, desc, "serialize", "create");
        Blob vs;
        Blob ps;
        std::string errors;
        if (CompileHlsl(kModernTestGeometry, "modern-test", {}, "vertex", "vs_5_0", 0, vs, errors) < 0 ||
            CompileHlsl(kModernTestGeometry, "modern-test", {}, "pixel", "ps_5_0", 0, ps, errors) < 0)
            throw std::runtime_error(errors);
        GraphicsPipelineStateDesc pipeline;
        pipeline.rootSignature = root.get();
        pipeline.vs = &vs;
        pipeline.ps = &ps;
        pipeline.rasterizer.cullMode = CullMode::None;
        pipeline.rtvFormats[0] = Format::R16G16B16A16Float;
        pipeline.dsvFormat = Format::D32Float;
        pipeline.depthStencil = {true, true, ComparisonFunc::Less};
        if (gpu.device->createGraphicsPipelineState(pipeline, colour) < 0)
            throw std::runtime_error("colour pipeline");
        pipeline.ps = nullptr;
        pipeline.numRenderTargets = 0;
        pipeline.rtvFormats[0] = Format::Unknown;
        pipeline.dsvFormat = Format::D16Unorm;
        pipeline.rasterizer.slopeScaledDepthBias = 2.0f;
        if (gpu.device->createGraphicsPipelineState(pipeline, caster) < 0)
            throw std::runtime_error("caster pipeline");
        gpu.device->createCommittedResource(HeapType::Default,
                                            ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, kModernTestWidth,
                                                                    kModernTestHeight, 1, kResourceFlagAllowRenderTarget),
                                            kStateRenderTarget, nullptr, destination);
        gpu.device->createCommittedResource(HeapType::Default,
                                            ResourceDesc::Texture2D(Format::D32Float, kModernTestWidth,
                                                                    kModernTestHeight, 1, kResourceFlagAllowDepthStencil),
                                            kStateDepthWrite, nullptr, frameDepth);
        gpu.device->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvHeap);
        gpu.device->createDescriptorHeap({DescriptorHeapType::Dsv, 1, false}, dsvHeap);
        gpu.device->createRenderTargetView(destination.get(), rtvHeap->cpuStart());
        gpu.device->createDepthStencilView(frameDepth.get(), dsvHeap->cpuStart());
    }

    void drawGeometry(PipelineState& pipeline, const Matrix4& viewProjection)
    {
        CommandList& list = *gpu.list;
        list.setGraphicsRootSignature(*root);
        list.setPipelineState(pipeline);
        const auto flat = FlattenMatrix4(viewProjection);
        list.setGraphicsRoot32BitConstants(0, 16, flat.data(), 0);
        list.iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        list.drawInstanced(12, 1, 0, 0);
    }

    // One whole modern frame; returns the tone-mapped picture (RGBA8).
    std::vector<std::uint8_t> frame(ModernScene& scene, const ModernLightingFrame& frame)
    {
        CommandList& list = *gpu.list;
        scene.beginFrame(list, {0.3f, 0.4f, 0.6f, 1});
        const Matrix4 viewProjection = MultiplyMatrices(frame.view, frame.projection);
        drawGeometry(*colour, viewProjection);
        if (scene.shadowsEnabled())
            for (std::uint32_t cascade = 0; cascade < 4; ++cascade)
            {
                const ShadowCascadeDraw draw = scene.beginShadowCascade(list, cascade, frame);
                if (draw.draw)
                    drawGeometry(*caster, draw.viewProjection);
            }
        scene.light(list, frame);
        scene.finish(list, rtvHeap->cpuStart());
        EXPECT_TRUE(scene.copyDepthTo(list, dsvHeap->cpuStart()));
        gpu.runAndWait();
        return gpu.readTexture(*destination, kStateRenderTarget);
    }

    // The picture's pixel where a world point lands.
    static std::size_t PixelOf(const ModernLightingFrame& frame, std::array<float, 3> world)
    {
        const Matrix4 m = MultiplyMatrices(frame.view, frame.projection);
        std::array<float, 4> clip{};
        for (int c = 0; c < 4; ++c)
            clip[c] = world[0] * m[0][c] + world[1] * m[1][c] + world[2] * m[2][c] + m[3][c];
        const float x = (clip[0] / clip[3] * 0.5f + 0.5f) * kModernTestWidth;
        const float y = (0.5f - clip[1] / clip[3] * 0.5f) * kModernTestHeight;
        return (static_cast<std::size_t>(y) * kModernTestWidth + static_cast<std::size_t>(x)) * 4;
    }
};

int ModernTestBrightness(const std::vector<std::uint8_t>& picture, std::size_t at)
{
    return picture[at] + picture[at + 1] + picture[at + 2];
}

double ModernTestMean(const std::vector<std::uint8_t>& picture)
{
    double sum = 0;
    for (std::size_t i = 0; i < picture.size(); i += 4)
        sum += picture[i] + picture[i + 1] + picture[i + 2];
    return sum / static_cast<double>(picture.size() / 4);
}

TEST(ModernSceneRender, RelightsWithCascadeShadowsAndDayNightChangesThePicture)
{
    ModernTestRig rig;
    ModernScene scene(rig.gpu.device.get());
    scene.createTargets(kModernTestWidth, kModernTestHeight, 100);
    ASSERT_TRUE(scene.isConfigured());
    const ModernLightingFrame frame = ModernTestFrame(-1);
    const std::vector<std::uint8_t> picture = rig.frame(scene, frame);

    // The fixed sun stands toward (-x, +y, -z): the roof's shadow falls toward +x, +z of it.
    const auto light = DefaultModernLightDirection();
    const float reach = 2.0f / light[1];
    // The shadow of the roof's point (2.5, 2, -2.5), on ground the roof does not hide.
    const std::array<float, 3> shaded = {2.5f - light[0] * reach, 0, -2.5f - light[2] * reach};
    const std::array<float, 3> open = {-10, 0, -6};
    const int shadow = ModernTestBrightness(picture, ModernTestRig::PixelOf(frame, shaded));
    const int sunlit = ModernTestBrightness(picture, ModernTestRig::PixelOf(frame, open));
    EXPECT_GT(sunlit, shadow + 120) << "sunlit " << sunlit << " shadowed " << shadow;
    EXPECT_GT(shadow, 0); // sky light still reaches the shade
    // The depth went over to the frame's buffer.
    const std::vector<std::uint8_t> depth = rig.gpu.readTexture(*rig.frameDepth, kStateDepthWrite);
    float centre = 1;
    std::memcpy(&centre, depth.data() + (kModernTestHeight / 2 * kModernTestWidth + kModernTestWidth / 2) * 4, 4);
    EXPECT_LT(centre, 1.0f);

    // Day/night on: noon and midnight differ.
    ModernSettings cycle = scene.settings();
    cycle[10] = 1;
    scene.applySettings(cycle);
    const double noon = ModernTestMean(rig.frame(scene, ModernTestFrame(720)));
    EXPECT_FALSE(scene.daylight().moon);
    const double night = ModernTestMean(rig.frame(scene, ModernTestFrame(0)));
    EXPECT_TRUE(scene.daylight().moon);
    EXPECT_GT(noon, night * 1.5) << noon << " " << night;
    EXPECT_TRUE(rig.gpu.validationMessages().empty()) << rig.gpu.validationMessages().front();
}

TEST(ModernSceneRender, HalfRenderScaleFillsTheWholeDestinationEdgesAreSmoothedAndUltraDrawsAsModern)
{
    ModernTestRig rig;
    ModernScene scene(rig.gpu.device.get());
    scene.createTargets(kModernTestWidth, kModernTestHeight, 50);
    EXPECT_EQ(scene.sceneWidth(), kModernTestWidth / 2);
    EXPECT_EQ(scene.sceneHeight(), kModernTestHeight / 2);
    EXPECT_FALSE(scene.setRayTracing(true));
    EXPECT_FALSE(scene.rayTracingActive());
    const std::vector<std::uint8_t> picture = rig.frame(scene, ModernTestFrame(-1));
    // The bottom-right corner (the ground) is drawn too, not just the scene's quarter.
    const std::size_t corner = ((kModernTestHeight - 2) * kModernTestWidth + kModernTestWidth - 2) * 4;
    EXPECT_GT(ModernTestBrightness(picture, corner), 30);

    // The edge anti-aliasing (on in every preset) softens the roof's edges and nothing else.
    ModernSettings plain = scene.settings();
    plain[12] = 0;
    scene.applySettings(plain);
    const std::vector<std::uint8_t> aliased = rig.frame(scene, ModernTestFrame(-1));
    std::size_t changed = 0;
    for (std::size_t i = 0; i < picture.size(); i += 4)
        changed += picture[i] != aliased[i] || picture[i + 1] != aliased[i + 1] ? 1 : 0;
    EXPECT_GT(changed, 0u);
    EXPECT_LT(changed, picture.size() / 4 / 5);
    EXPECT_TRUE(rig.gpu.validationMessages().empty()) << rig.gpu.validationMessages().front();
}

// Ultra checks each static world handed over once; a stray index turns ray tracing off for the
// scene's life while the frame still draws with its cascades.
TEST(ModernSceneRender, UltraChecksEachStaticWorldOnceAndAStrayIndexTurnsRayTracingOffForGood)
{
    ModernTestRig rig;
    ModernScene scene(rig.gpu.device.get());
    scene.createTargets(kModernTestWidth, kModernTestHeight, 100);
    auto whole = std::make_shared<OpaqueStaticMesh>();
    whole->positions = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    whole->indices = {0, 1, 2};
    ModernLightingFrame frame = ModernTestFrame(-1);
    frame.staticWorld = whole;

    // Modern asks for no ray tracing: nothing is checked.
    EXPECT_FALSE(scene.setRayTracing(false));
    rig.frame(scene, frame);
    EXPECT_EQ(scene.rayTracingReport().checks, 0u);

    EXPECT_FALSE(scene.setRayTracing(true));
    rig.frame(scene, frame);
    rig.frame(scene, frame);
    EXPECT_EQ(scene.rayTracingReport().checks, 1u);
    EXPECT_TRUE(scene.rayTracingReport().traceable);
    EXPECT_EQ(scene.rayTracingReport().triangles, 1u);

    auto stray = std::make_shared<OpaqueStaticMesh>(*whole);
    stray->indices = {0, 1, 3};
    frame.staticWorld = stray;
    rig.frame(scene, frame);
    EXPECT_EQ(scene.rayTracingReport().checks, 2u);
    EXPECT_EQ(scene.rayTracingReport().failure, "Modern ray tracing index outside its vertices");
    EXPECT_TRUE(scene.rayTracingFailed());
    EXPECT_FALSE(scene.setRayTracing(true));
    // Off for good: another map's arrays are no longer checked.
    frame.staticWorld = whole;
    rig.frame(scene, frame);
    EXPECT_EQ(scene.rayTracingReport().checks, 2u);
    EXPECT_TRUE(rig.gpu.validationMessages().empty()) << rig.gpu.validationMessages().front();
}

TEST(ModernSceneRender, OnlyAShadowSizeChangeRecreatesTargetsAndOrderIsEnforced)
{
    ModernTestRig rig;
    ModernScene scene(rig.gpu.device.get());
    EXPECT_EQ(test::ThrownText([&] { scene.beginFrame(*rig.gpu.list, {0, 0, 0, 1}); }), "Modern scene is not configured");
    scene.createTargets(0, 10, 100);
    EXPECT_FALSE(scene.isConfigured());
    scene.createTargets(64, 32, 250);
    EXPECT_EQ(scene.sceneWidth(), 128u); // 250 % is 200 %
    const std::uint32_t built = scene.targetGenerations();

    ModernSettings settings = ModernLightingPreset(0); // shadows Low: 1024
    scene.applySettings(settings);
    EXPECT_EQ(scene.targetGenerations(), built + 1);
    settings[0] = 0; // Off keeps the 1024 map
    settings[5] = 3;
    scene.applySettings(settings);
    EXPECT_EQ(scene.targetGenerations(), built + 1);
    settings[0] = 3; // High: 4096
    scene.applySettings(settings);
    EXPECT_EQ(scene.targetGenerations(), built + 2);
    EXPECT_EQ(scene.shadowMapSize(), 4096u);
    settings[6] = 9;
    EXPECT_EQ(test::ThrownText([&] { scene.applySettings(settings); }), "Invalid D3D12 MODERN_EXPOSURE");

    CommandList& list = *rig.gpu.list;
    const ModernLightingFrame frame = ModernTestFrame(-1);
    scene.beginFrame(list, {0, 0, 0, 1});
    EXPECT_EQ(test::ThrownText([&] { scene.beginShadowCascade(list, 1, frame); }), "Shadow cascade drawn before cascade 0");
    scene.light(list, frame);
    EXPECT_EQ(test::ThrownText([&] { scene.light(list, frame); }),
              "Modern scene lighting needs a configured scene and runs once per frame");
    EXPECT_EQ(test::ThrownText([&] { scene.beginSurfaces(list); }), "Modern surfaces draw between Begin and Light");
    EXPECT_EQ(test::ThrownText([&] { scene.beginShadowCascade(list, 0, frame); }),
              "Shadow cascades are drawn once per frame, in order, before the lighting pass");
    EXPECT_EQ(test::ThrownText([&] { scene.finish(list, {}); }),
              "Modern scene finish requires a configured scene and destination");
    rig.gpu.runAndWait();
    EXPECT_EQ(test::ThrownText([] { ModernScene none(nullptr); }), "Modern scene requires a device");
}

// A point light at night brightens the ground around it and nothing far away; the water plane
// above the ground turns the open ground into water; the physical sky replaces the
// painted clear colour; each of these reaches the picture through the lighting pass alone.
TEST(ModernSceneRender, PointLightsWaterAndThePhysicalSkyRelightTheScene)
{
    ModernTestRig rig;
    ModernScene scene(rig.gpu.device.get());
    scene.createTargets(kModernTestWidth, kModernTestHeight, 100);
    ModernSettings settings = scene.settings();
    settings[10] = 1; // day/night from the minute
    settings[4] = 0;  // no atmosphere: the light alone
    scene.applySettings(settings);
    ModernLightingFrame night = ModernTestFrame(0);
    const std::size_t lamp = ModernTestRig::PixelOf(night, {-10, 0, -6});
    const std::size_t far = ModernTestRig::PixelOf(night, {10, 0, 10});
    const std::vector<std::uint8_t> dark = rig.frame(scene, night);
    night.pointLights.push_back({{-10, 1.5f, -6}, {6, 4, 2}, 6});
    const std::vector<std::uint8_t> lamplit = rig.frame(scene, night);
    EXPECT_TRUE(scene.surfaceLightReadable());
    EXPECT_GT(ModernTestBrightness(lamplit, lamp), ModernTestBrightness(dark, lamp) + 150);
    EXPECT_NEAR(ModernTestBrightness(lamplit, far), ModernTestBrightness(dark, far), 3);

    ModernLightingFrame noon = ModernTestFrame(720);
    const std::vector<std::uint8_t> dry = rig.frame(scene, noon);
    noon.waterEnabled = true;
    noon.waterHeight = 0.5f;
    const std::vector<std::uint8_t> flooded = rig.frame(scene, noon);
    const std::size_t open = ModernTestRig::PixelOf(noon, {-10, 0, -6});
    // Under the water the sunlit grey ground becomes the darker water, more green than red.
    EXPECT_LT(ModernTestBrightness(flooded, open), ModernTestBrightness(dry, open) - 60)
        << ModernTestBrightness(flooded, open) << " " << ModernTestBrightness(dry, open);
    EXPECT_GT(flooded[open + 1] - flooded[open], dry[open + 1] - dry[open]);
    settings[9] = 0; // Original water: the lighting pass draws none
    scene.applySettings(settings);
    EXPECT_FALSE(scene.modernWater());
    const std::vector<std::uint8_t> original = rig.frame(scene, noon);
    EXPECT_EQ(original[open + 2], dry[open + 2]);

    // The top row looks past the ground into the sky: painted, it keeps the clear colour's
    // proportions (more blue than red); physical, it is the brighter blue of the sky model.
    const std::size_t sky = (2 * kModernTestWidth + kModernTestWidth / 2) * 4;
    settings[8] = 0;
    scene.applySettings(settings);
    const std::vector<std::uint8_t> painted = rig.frame(scene, ModernTestFrame(720));
    settings[8] = 1;
    scene.applySettings(settings);
    const std::vector<std::uint8_t> physical = rig.frame(scene, ModernTestFrame(720));
    EXPECT_GT(painted[sky + 2], painted[sky]);
    EXPECT_NE(ModernTestBrightness(physical, sky), ModernTestBrightness(painted, sky));
    EXPECT_GT(physical[sky + 2], physical[sky] + 20);
    EXPECT_TRUE(rig.gpu.validationMessages().empty()) << rig.gpu.validationMessages().front();
}

// The terrain's height grid turns the ground's normals where the ground lies on it; a flat grid
// keeps the picture, a grid far from the drawn surface is ignored, and a grid is uploaded once
// until it changes (also when the new grid comes at the old one's address).
TEST(ModernSceneRender, TerrainHeightsTurnTheGroundNormalsWhereTheGroundLiesOnThem)
{
    ModernTestRig rig;
    ModernScene scene(rig.gpu.device.get());
    scene.createTargets(kModernTestWidth, kModernTestHeight, 100);
    ModernSettings settings = scene.settings();
    settings[7] = 0; // a fixed exposure, so that frames compare
    scene.applySettings(settings);
    constexpr std::uint32_t side = 64;
    const auto sample = [](float height) { return static_cast<std::uint16_t>(std::lround((height + 200.0f) / 0.02f)); };
    const auto grid = [&](auto height)
    {
        std::vector<std::uint16_t> samples(side * side);
        for (std::uint32_t z = 0; z < side; ++z)
            for (std::uint32_t x = 0; x < side; ++x)
                samples[z * side + x] = sample(height(x));
        return samples;
    };
    const std::vector<std::uint16_t> flat = grid([](std::uint32_t) { return 0.0f; });
    // Ripples along x within 0.4 of the ground: slopes of up to 0.8 in 4 units (they turn the
    // ground where it lies on the grid, a corner of the view: more than 2 % of the picture).
    const std::vector<std::uint16_t> rippled =
        grid([](std::uint32_t x) { return 0.4f * std::sin(static_cast<float>(x) * 1.5707964f); });
    const std::vector<std::uint16_t> high = grid([](std::uint32_t) { return 5.0f; });

    const ModernLightingFrame plain = ModernTestFrame(-1);
    rig.frame(scene, plain); // the cascades settle
    const std::vector<std::uint8_t> reference = rig.frame(scene, plain);
    EXPECT_EQ(scene.terrainGridSide(), 0u);
    const auto changedPixels = [&](const std::vector<std::uint8_t>& picture)
    {
        std::size_t changed = 0;
        for (std::size_t i = 0; i < picture.size(); i += 4)
            changed += std::abs(ModernTestBrightness(picture, i) - ModernTestBrightness(reference, i)) > 9 ? 1 : 0;
        return changed;
    };
    struct Case
    {
        const char* name;
        const std::vector<std::uint16_t>* samples;
        bool turns;
    };
    for (const Case& c : {Case{"flat", &flat, false}, Case{"rippled", &rippled, true}, Case{"high", &high, false}})
    {
        SCOPED_TRACE(c.name);
        ModernLightingFrame frame = plain;
        frame.terrainHeights = c.samples->data();
        frame.terrainSide = side;
        const std::size_t changed = changedPixels(rig.frame(scene, frame));
        EXPECT_EQ(scene.terrainGridSide(), side);
        if (c.turns)
            EXPECT_GT(changed, reference.size() / 4 / 50);
        else
            EXPECT_LT(changed, reference.size() / 4 / 200);
    }

    const std::uint32_t uploads = scene.terrainUploads();
    std::vector<std::uint16_t> samples = flat;
    ModernLightingFrame frame = plain;
    frame.terrainHeights = samples.data();
    frame.terrainSide = side;
    rig.frame(scene, frame);
    rig.frame(scene, frame);
    EXPECT_EQ(scene.terrainUploads(), uploads + 1);
    samples = rippled; // the same storage, new heights
    ASSERT_EQ(frame.terrainHeights, samples.data());
    EXPECT_GT(changedPixels(rig.frame(scene, frame)), reference.size() / 4 / 50);
    EXPECT_EQ(scene.terrainUploads(), uploads + 2);
    frame.terrainSide = 2; // too small a grid counts as none
    EXPECT_LT(changedPixels(rig.frame(scene, frame)), reference.size() / 4 / 200);
    EXPECT_EQ(scene.terrainGridSide(), 0u);
    EXPECT_TRUE(rig.gpu.validationMessages().empty()) << rig.gpu.validationMessages().front();
}

// Bloom spreads a bright light into its dark surroundings; the adapted exposure starts at 1
// after the targets are made and, with auto exposure on, a dark scene brightens over frames.
TEST(ModernSceneRender, BloomSpreadsBrightLightAndAutoExposureAdaptsFromNeutral)
{
    ModernTestRig rig;
    ModernScene scene(rig.gpu.device.get());
    scene.createTargets(kModernTestWidth, kModernTestHeight, 100);
    EXPECT_EQ(scene.bloomLevelSize(0), (std::array<std::uint32_t, 2>{kModernTestWidth / 2, kModernTestHeight / 2}));
    EXPECT_EQ(scene.bloomLevelSize(4), (std::array<std::uint32_t, 2>{kModernTestWidth / 32, kModernTestHeight / 32}));
    ModernSettings settings = scene.settings();
    settings[10] = 1;
    settings[4] = 0;
    settings[5] = 0; // bloom off
    settings[12] = 0;
    settings[13] = 0; // no anti-aliasing or sharpening: the tone curve writes the frame
    scene.applySettings(settings);
    ModernLightingFrame night = ModernTestFrame(0);
    night.pointLights.push_back({{-10, 1.0f, -6}, {40, 40, 40}, 2.5f});
    // Just outside the light's reach.
    const std::size_t beside = ModernTestRig::PixelOf(night, {-10, 0, -2.2f});
    const std::vector<std::uint8_t> plain = rig.frame(scene, night);
    settings[5] = 3; // bloom High
    scene.applySettings(settings);
    const std::vector<std::uint8_t> bloomed = rig.frame(scene, night);
    EXPECT_GT(ModernTestBrightness(bloomed, beside), ModernTestBrightness(plain, beside) + 6)
        << ModernTestBrightness(bloomed, beside) << " " << ModernTestBrightness(plain, beside);

    settings[5] = 0;
    scene.applySettings(settings);
    const double fixed = ModernTestMean(rig.frame(scene, ModernTestFrame(0)));
    EXPECT_TRUE(scene.exposureInitialised());
    settings[7] = 1; // auto exposure
    scene.applySettings(settings);
    scene.createTargets(kModernTestWidth, kModernTestHeight, 100); // starts again from 1.0
    EXPECT_FALSE(scene.exposureInitialised());
    const double first = ModernTestMean(rig.frame(scene, ModernTestFrame(0)));
    EXPECT_NEAR(first, fixed, fixed * 0.03 + 1); // one step of 5 % from neutral
    double adapted = first;
    for (int i = 0; i < 20; ++i)
        adapted = ModernTestMean(rig.frame(scene, ModernTestFrame(0)));
    EXPECT_GT(adapted, first * 1.04) << first << " " << adapted;
    EXPECT_TRUE(rig.gpu.validationMessages().empty()) << rig.gpu.validationMessages().front();
}

// The light pass is built with the features a frame reaches: none of what the settings or the
// frame leave out. Every preset's frames outdoors and indoors, with and without water and point
// lights, find their pass among the shaders the build compiled.
TEST(ModernSceneRender, TheLightPassLeavesOutWhatTheFrameDoesNotUseAndThePresetsAreCarried)
{
    ModernTestRig rig;
    ModernScene scene(rig.gpu.device.get());
    std::vector<std::vector<ShaderMacro>> carried;
    for (const ShaderJob& job : RendererShaderJobs())
        if (job.sourceName == kModernSceneShaderName && job.entryPoint == "light")
            carried.push_back(job.defines);
    const auto same = [](const std::vector<ShaderMacro>& a, const std::vector<ShaderMacro>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ShaderMacro& x, const ShaderMacro& y)
                          { return x.name == y.name && x.definition == y.definition; });
    };
    for (std::size_t row = 0; row < 4; ++row)
    {
        scene.applySettings(ModernLightingPreset(row));
        for (const bool indoor : {false, true})
            for (const bool water : {false, true})
                for (const bool lights : {false, true})
                {
                    ModernLightingFrame frame = ModernTestFrame(600);
                    frame.indoor = indoor;
                    frame.waterEnabled = water;
                    if (lights)
                        frame.pointLights.push_back({{0, 1, 0}, {1, 0.5f, 0.2f}, 6});
                    const ModernLightFeatures features = scene.lightFeatures(frame);
                    SCOPED_TRACE(testing::Message() << "preset " << row << " indoor " << indoor << " water " << water
                                                    << " lights " << lights);
                    EXPECT_FALSE(features.cascades); // no cascade drawn yet
                    EXPECT_EQ(features.water, water);
                    EXPECT_EQ(features.points, lights);
                    EXPECT_EQ(features.sky, !indoor);
                    EXPECT_EQ(features.fog, indoor ? 0 : 1);
                    EXPECT_EQ(features.contact, row > 0);
                    EXPECT_EQ(features.occlusion, row > 0);
                    const std::vector<ShaderMacro> defines = ModernLightDefines(features);
                    EXPECT_TRUE(std::any_of(carried.begin(), carried.end(),
                                            [&](const std::vector<ShaderMacro>& d) { return same(d, defines); }));
                }
    }
    // Distinct feature sets are distinct passes.
    ModernLightFeatures all;
    ModernLightFeatures volumetric = all;
    all.fog = 1;
    EXPECT_NE(ModernLightVariantKey(all), ModernLightVariantKey(volumetric));
    for (int bit = 0; bit < 6; ++bit)
    {
        ModernLightFeatures one = all;
        bool* flags[] = {&one.cascades, &one.contact, &one.occlusion, &one.points, &one.sky, &one.water};
        *flags[bit] = false;
        EXPECT_NE(ModernLightVariantKey(one), ModernLightVariantKey(all)) << bit;
    }
}

} // namespace
} // namespace native
