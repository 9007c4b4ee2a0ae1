#include "client/render/login_shader.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_passes.h"
#include "client/render/scene_textures.h"
#include "client/render/test_picture.h"
#include "client/render/world_marker_pass.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

using namespace platform::gpu;

// A red marker seen from above and in front on the software device: the ring's middle line in
// the marker's colour on the ground, the symbol in its lighter colour on the disc, the disc's
// pale inside between them, and nothing beyond the ring.
TEST(WorldMarkerPicture, RingDiscAndSymbol)
{
    TestGpu gpu;
    const LoginShaders shaders = LoginShaders::CompileAll();
    const std::unique_ptr<RootSignature> root = test::CreateUnskinnedRootSignature(*gpu.device);
    GraphicsPipelineStateDesc d;
    d.rootSignature = root.get();
    d.vs = &shaders.vertex("VSMain", false);
    d.ps = &shaders.pixel("PSBlend");
    d.inputLayout = BaseInputLayout();
    d.rasterizer.cullMode = CullMode::None;
    d.depthStencil = {true, false, ComparisonFunc::Less};
    d.rtvFormats[0] = Format::R8G8B8A8Unorm;
    d.dsvFormat = Format::D32Float;
    d.blend[0].blendEnable = true;
    d.blend[0].srcBlend = Blend::SrcAlpha;
    d.blend[0].destBlend = Blend::InvSrcAlpha;
    std::unique_ptr<PipelineState> blended;
    ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(d, blended));
    std::unique_ptr<DescriptorHeap> heap;
    ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 1, true}, heap));
    SceneDescriptorState descriptors;
    descriptors.sceneHeap = heap.get();
    descriptors.descriptorIncrement = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
    const PendingTextureUpload white =
        CreateSceneTexture(*gpu.device, test::SolidTexture(1, 1, {255, 255, 255, 255}), heap->cpuStart());
    RecordTextureUpload(*gpu.list, white);

    const UiVector3 eye{0, 4, -5};
    const UiVector3 look{0, -3, 5};
    const Matrix4 view = LookToMatrix(eye, look);
    const Matrix4 viewProjection = MultiplyMatrices(view, ScenePerspective(0.9f, 1, 0.5f, 100));
    WorldMarker marker;
    marker.ringRadius = 2;
    marker.fixedHeight = true;
    marker.heightOffset = 1;
    marker.colour = 0xFF0000;
    marker.symbol = 0;
    // The camera's right and up axes are the view matrix's first two columns.
    const MarkerCamera camera{{view[0][0], view[1][0], view[2][0]}, {view[0][1], view[1][1], view[2][1]}, eye};
    const MarkerMesh mesh = BuildWorldMarkerMesh(marker, camera, {});
    const std::optional<StaticMeshBuffers> buffers = BuildWorldMarkerBuffers(*gpu.device, {mesh});
    ASSERT_TRUE(buffers.has_value());
    EXPECT_FALSE(BuildWorldMarkerBuffers(*gpu.device, {}).has_value());

    constexpr std::uint32_t kSize = 192;
    test::TestPicture picture;
    picture.create(*gpu.device, kSize, kSize);
    picture.begin(*gpu.list, {0, 0, 0, 1});
    gpu.list->setGraphicsRootSignature(*root);
    gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
    DrawWorldMarkers(descriptors, *gpu.list, *buffers, {0, true}, *blended, viewProjection);
    const std::vector<std::uint8_t> pixels = picture.read(gpu);

    const auto pixel = [&](std::array<float, 3> p) {
        std::array<float, 4> clip{};
        for (int c = 0; c < 4; ++c)
            clip[c] = p[0] * viewProjection[0][c] + p[1] * viewProjection[1][c] + p[2] * viewProjection[2][c] +
                      viewProjection[3][c];
        const auto x = std::uint32_t((clip[0] / clip[3] * 0.5f + 0.5f) * kSize);
        const auto y = std::uint32_t((0.5f - clip[1] / clip[3] * 0.5f) * kSize);
        const std::uint32_t value = picture.pixelAt(pixels, x, y);
        return std::array<int, 3>{int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF)};
    };
    // The ring's middle at its near side and its two flanks: red up to 230/255, the line being
    // only a few pixels wide (the far side lies behind the disc).
    for (const std::array<float, 3> point : {std::array<float, 3>{0, 0.05f, -2}, {2, 0.05f, 0}, {-2, 0.05f, 0}})
    {
        const auto ring = pixel(point);
        EXPECT_GT(ring[0], 180) << point[0] << " " << point[2];
        EXPECT_LE(ring[0], 231) << point[0] << " " << point[2];
        EXPECT_LT(ring[1], 10) << point[0] << " " << point[2];
    }
    // The symbol centre: the shaft of the arrow in the lightened colour (255, 191, 191) at 242.
    const float distance = std::sqrt(5.0f * 5.0f + 3.0f * 3.0f);
    const float scale = std::max(0.02f * distance, 0.42f);
    const std::array<float, 3> centre{0, 1 + scale + 0.02f * distance, 0};
    const auto at = [&](float a, float b) {
        std::array<float, 3> p = centre;
        for (int c = 0; c < 3; ++c)
            p[c] += (camera.right[c] * a + camera.up[c] * b) * scale;
        return p;
    };
    const auto shaft = pixel(at(0, 0.3f));
    EXPECT_GT(shaft[0], 230);
    EXPECT_NEAR(shaft[1], 180, 15);
    // Inside the disc but off the symbol: red at a quarter.
    const auto inside = pixel(at(-0.6f, 0.3f));
    EXPECT_NEAR(inside[0], 64, 12);
    EXPECT_LT(inside[1], 10);
    // Beyond the ring, nothing.
    EXPECT_EQ(pixel({3.2f, 0, 0}), (std::array<int, 3>{0, 0, 0}));
    gpu.waitIdle();
    EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
}

// The indicators become draw items in their order; one that follows the ground without the
// world's heights lies at its own height instead of failing.
TEST(WorldMarkerPicture, IndicatorsBecomeDrawItemsInOrder)
{
    UiWorldMarker first;
    first.position = {1, 4, 2};
    first.colour = 0xFF4034;
    UiWorldMarker second = first;
    second.position = {8, 6, 9};
    second.colour = 0x38C8FF;
    second.beam = true;
    const MarkerCamera camera{{1, 0, 0}, {0, 1, 0}, {0, 10, -10}};
    std::vector<MarkerMesh> items(1);
    CollectMarkerIndicatorDrawItems({first, second}, camera, {}, items);
    ASSERT_EQ(items.size(), 3u) << "appended after what the list held";
    for (std::size_t i : {1u, 2u})
    {
        ASSERT_FALSE(items[i].vertices.vertices().empty());
        EXPECT_EQ(items[i].vertices.vertices().front().colour & 0xFFFFFF, i == 1 ? 0xFF4034u : 0x38C8FFu);
    }
    EXPECT_GT(items[2].vertices.vertices().size(), items[1].vertices.vertices().size()) << "the beam";
}

} // namespace
} // namespace native
