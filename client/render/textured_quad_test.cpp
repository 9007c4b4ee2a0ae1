/*
 * Checks the quad transforms, pipeline table switching, real quad draws and the pixel, buffer and
 * fog helpers from the GPU utilities. The maths and table tests need no device. The drawing tests
 * share a fixture that builds a small root signature, one pipeline, a unit quad and a red and
 * green texture, then draws into an 8 x 8 target. Those tests call beginFrame before drawing,
 * because it sets the state the quad functions expect from their caller, and TearDown fails them
 * if the GPU validation layer reported anything.
 */
#include "client/render/shader_compile.h"
#include "client/render/textured_quad.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace native
{
namespace
{

using namespace platform::gpu;

TEST(TexturedQuadMath, FullViewportQuadCoversTheClipRectangle)
{
    // The sizes divide exactly, so the corners can be compared for equality without a tolerance.
    const auto m = QuadTransform(0, 0, 1280, 720, 1280, 720, 0.25f);
    // Multiplies the row vector (u, v, 0, 1) by the matrix. The input z is 0, so the depth comes
    // from m[14] alone.
    auto apply = [&](float u, float v) {
        return std::array<float, 3>{u * m[0] + v * m[4] + m[12], u * m[1] + v * m[5] + m[13], m[14]};
    };
    EXPECT_EQ((std::array<float, 3>{-1, 1, 0.25f}), apply(0, 0));
    EXPECT_EQ((std::array<float, 3>{1, -1, 0.25f}), apply(1, 1));
    // 1919 / 1.5 is 1279.33 and 1921 / 1.5 is 1280.67, so these two cover rounding down and
    // rounding up.
    EXPECT_EQ(1279u, LogicalExtent(1919, 1.5f));
    EXPECT_EQ(1281u, LogicalExtent(1921, 1.5f));
    EXPECT_EQ(2u, LogicalExtent(3, 2.0f)); // 1.5 rounds away from zero
}

// Unturned, the sprite is the upright quad of its square; a quarter turn brings the picture's
// top edge to the right side of the square.
TEST(TexturedQuadMath, RotatedSpriteTurnsAboutItsCentre)
{
    // The upright quad's corner is (40, 60) and its side is 32, so its centre is the (56, 76)
    // given to the rotated form below.
    const auto upright = QuadTransform(40, 60, 32, 32, 200, 100, 0.0f);
    const auto zero = RotatedQuadTransform(56, 76, 32, 0.0f, 200, 100);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(upright[i], zero[i], 1e-6f) << i;
    const auto m = RotatedQuadTransform(56, 76, 32, 1.5707964f, 200, 100);
    // Back to pixels: x = (clip x + 1) * 100, y = (1 - clip y) * 50.
    auto pixel = [&](float u, float v) {
        return std::array<float, 2>{(u * m[0] + v * m[4] + m[12] + 1) * 100, (1 - (u * m[1] + v * m[5] + m[13])) * 50};
    };
    // With c = 0 and s = 32, the origin is 56 + 16 = 72 across and 76 - 16 = 60 down. The u edge
    // then runs 32 pixels straight down, which puts the top right corner at (72, 92).
    const auto topLeft = pixel(0, 0), topRight = pixel(1, 0);
    EXPECT_NEAR(topLeft[0], 72, 1e-3f);
    EXPECT_NEAR(topLeft[1], 60, 1e-3f);
    EXPECT_NEAR(topRight[0], 72, 1e-3f);
    EXPECT_NEAR(topRight[1], 92, 1e-3f);
}

TEST(PipelineVariants, EachKeyIsBuiltOnceThenSwapped)
{
    std::vector<std::uint32_t> built;
    PipelineVariants variants(
        [&](const PipelineVariant& v)
        {
            // Lets the test provoke a failed build through a key whose low 16 bits are zero.
            if (v.sampleCount == 0)
                throw std::runtime_error("build failed");
            built.push_back(v.sampleCount);
            LoginPipelineTable table;
            // The slot has no maker, so this read returns the empty state for assignment.
            table[0] = std::make_unique<PipelineState>();
            return table;
        });
    variants.updatePipelines(1);
    // Moving a table moves its unique pointers but not the states they own, so this address still
    // identifies the first table after it has been to the cache and back.
    PipelineState* first = variants.current()[0].get();
    variants.updatePipelines(0x10001);
    // The first of these calls takes the table back from the cache; the second returns early
    // because the key is already current.
    variants.updatePipelines(1);
    variants.updatePipelines(1);
    // Both entries are 1 because keys 1 and 0x10001 differ only in the clip-plane bit and share
    // the sample count.
    EXPECT_EQ((std::vector<std::uint32_t>{1, 1}), built);
    EXPECT_EQ(first, variants.current()[0].get());
    // The low 16 bits are zero, so the builder throws. The checks after it show that the key and
    // the table are both unchanged.
    EXPECT_THROW(variants.updatePipelines(0x20000), std::runtime_error);
    EXPECT_EQ(1u, variants.currentKey());
    EXPECT_EQ(first, variants.current()[0].get());

    // 0x70004 is bits 16, 17 and 18 plus a sample count of 4.
    const PipelineVariant v = DecodePipelineKey(0x70004);
    EXPECT_EQ(4u, v.sampleCount);
    EXPECT_TRUE(v.clipPlane);
    EXPECT_EQ(Format::R16G16B16A16Float, v.targetFormat);
    EXPECT_TRUE(v.wireframe);
}

// The constant buffer mirrors the root constants that BindTexturedQuad writes: transform at 0-15,
// uvTransform at 16-19, material at 20-23 and fogSettings at 28-31. The shader does not read
// rendererSettings, fogSettings or the vertex colour, so the sampling flag has no effect on these
// pictures.
constexpr const char* kSceneShader = R"(
cbuffer Camera : register(b0)
{
    row_major float4x4 transform;
    float4 uvTransform;
    float4 material;
    float4 rendererSettings;
    float4 fogSettings;
};
Texture2D image : register(t0);
SamplerState pointSampler : register(s0);
struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };
VsOut vertex(float3 corner : POSITION, float2 uv : TEXCOORD0, float4 colour : COLOR0)
{
    VsOut o;
    o.position = mul(float4(corner.xy, 0, 1), transform);
    o.uv = uv * uvTransform.xy + uvTransform.zw;
    return o;
}
float4 pixel(VsOut input) : SV_Target
{
    return image.Sample(pointSampler, input.uv) * material;
}
)";

// A scene-shaped root signature: 0 the Camera constants, 1-3 tables, 4 a root CBV, 5 four
// more constants; the unit quad of 24-byte vertices.
class TexturedQuadGpuTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        RootSignatureDesc rs;
        RootParameter camera;
        // Eight rows of four values, the full size of the shader's Camera buffer.
        camera.num32BitValues = 32;
        rs.parameters.push_back(camera);
        // The texture table is parameter 1, the one BindTexturedQuad sets, and its range starts at
        // register t0, where the shader reads its image.
        for (std::uint32_t t = 0; t < 3; ++t)
        {
            RootParameter table;
            table.type = RootParameterType::DescriptorTable;
            table.ranges.push_back({DescriptorRangeType::Srv, 1, t, 0, 0});
            rs.parameters.push_back(table);
        }
        RootParameter cbv;
        cbv.type = RootParameterType::Cbv;
        cbv.shaderRegister = 2;
        rs.parameters.push_back(cbv);
        RootParameter extra;
        extra.shaderRegister = 3;
        extra.num32BitValues = 4;
        rs.parameters.push_back(extra);
        StaticSamplerDesc sampler;
        sampler.filter = Filter::MinMagMipPoint;
        rs.staticSamplers.push_back(sampler);
        root = BuildRootSignature(*gpu.device, rs, "Serialize scene root signature",
                                  "Create scene root signature");

        const Blob vs =
            CompileShader(kSceneShader, std::strlen(kSceneShader), "scene", "vertex", "vs_5_0", 0x40800, "");
        const Blob ps =
            CompileShader(kSceneShader, std::strlen(kSceneShader), "scene", "pixel", "ps_5_0", 0x40800, "");
        GraphicsPipelineStateDesc desc;
        desc.rootSignature = root.get();
        desc.vs = &vs;
        desc.ps = &ps;
        // With culling off, the quad is drawn whichever way its corners wind.
        desc.rasterizer.cullMode = CullMode::None;
        // The offsets follow the Vertex struct below: 12 bytes of position, 8 of texture
        // coordinates and 4 of colour, 24 in all. A change to one needs the same change in the
        // other.
        desc.inputLayout = {{"POSITION", 0, Format::R32G32B32Float, 0, 0},
                            {"TEXCOORD", 0, Format::R32G32Float, 0, 12},
                            {"COLOR", 0, Format::R8G8B8A8Unorm, 0, 20}};
        desc.rtvFormats[0] = Format::R8G8B8A8Unorm;
        ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(desc, overlay));

        struct Vertex
        {
            float x, y, z, u, v;
            std::uint32_t colour;
        };
        const Vertex quad[] = {
            {0, 0, 0, 0, 0, ~0u}, {1, 0, 0, 1, 0, ~0u}, {1, 1, 0, 1, 1, ~0u}, {0, 1, 0, 0, 1, ~0u}};
        // Two triangles share the diagonal from corner 0 to corner 2, giving the six indices that
        // the draw call asks for.
        const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
        std::vector<std::uint8_t> v(sizeof quad), i(sizeof indices);
        std::memcpy(v.data(), quad, sizeof quad);
        std::memcpy(i.data(), indices, sizeof indices);
        mesh = CreateStaticMeshBuffers(*gpu.device, v, i);

        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 8, true}, heap));
        TextureImage image;
        image.width = 2;
        image.height = 1;
        image.format = Format::R8G8B8A8Unorm;
        // A row is 8 bytes: two pixels of four bytes each.
        image.base = {8, 1, {255, 0, 0, 255, 0, 255, 0, 255}}; // red, green
        texture = CreateSceneTexture(*gpu.device, image, heap->cpuStart());
        RecordTextureUpload(*gpu.list, texture);
        // Slot 3 holds the same texture again, for the second-heap case.
        gpu.device->createShaderResourceView(
            texture.texture.get(), nullptr,
            {heap->cpuStart().ptr +
             3 * gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav)});

        // The two fixed-sampler pipelines stay null, so draws that pass no pipeline fall back to
        // the overlay pipeline.
        renderer.descriptors.sceneHeap = heap.get();
        renderer.descriptors.descriptorIncrement =
            gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
        renderer.overlayPipeline = overlay.get();
        renderer.unitQuadVertices = mesh.vertexView;
        renderer.unitQuadIndices = mesh.indexView;

        ASSERT_EQ(kOk,
                  gpu.device->createCommittedResource(
                      HeapType::Default,
                      ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 8, 8, 1, kResourceFlagAllowRenderTarget),
                      kStateRenderTarget, nullptr, target));
        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvs));
        gpu.device->createRenderTargetView(target.get(), rtvs->cpuStart());
    }

    void TearDown() override
    {
        // Waits for the GPU before the messages are read and before the fixture's resources are
        // destroyed.
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    void beginFrame()
    {
        const CpuDescriptorHandle rtv = rtvs->cpuStart();
        // Clearing to zero, alpha included, means that any colour or alpha read back was written
        // by a draw.
        gpu.list->clearRenderTargetView(rtv, {0, 0, 0, 0});
        gpu.list->omSetRenderTargets(1, &rtv, nullptr);
        const Viewport viewport{0, 0, 8, 8, 0, 1};
        const Rect scissor{0, 0, 8, 8};
        gpu.list->rsSetViewports(1, &viewport);
        gpu.list->rsSetScissorRects(1, &scissor);
        gpu.list->setGraphicsRootSignature(*root);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        // Forces the first draw of the frame to bind its heap instead of relying on an earlier
        // binding.
        renderer.descriptors.lastBoundHeap = nullptr;
    }

    std::uint32_t pixelAt(const std::vector<std::uint8_t>& pixels, int x, int y)
    {
        // The bytes are stored as R, G, B, A, so on a little-endian machine the value reads as
        // 0xAABBGGRR and opaque green is 0xFF00FF00. The offset assumes rows of 8 pixels with no
        // padding.
        std::uint32_t p;
        std::memcpy(&p, pixels.data() + (y * 8 + x) * 4, 4);
        return p;
    }

    // Declared first so that it is destroyed last, after the resources made from its device.
    TestGpu gpu;
    std::unique_ptr<RootSignature> root;
    std::unique_ptr<PipelineState> overlay;
    StaticMeshBuffers mesh;
    std::unique_ptr<DescriptorHeap> heap, rtvs;
    PendingTextureUpload texture;
    std::unique_ptr<Resource> target;
    QuadRenderer renderer;
};

TEST_F(TexturedQuadGpuTest, UvTransformColourAndPlacement)
{
    beginFrame();
    // Left half: the right half of the texture (green); right half: the whole texture at half alpha.
    DrawTexturedQuad(renderer, *gpu.list, 0, 0, 0, 4, 8, 8, 8, {0.5f, 1, 0.5f, 0}, {1, 1, 1, 1}, nullptr,
                     nullptr, 0, true);
    // The colour reaches the target unblended: red and green stay at full strength and only the
    // stored alpha is halved.
    DrawTexturedQuad(renderer, *gpu.list, 0, 4, 0, 4, 8, 8, 8, {1, 1, 0, 0}, {1, 1, 1, 0.5f}, nullptr,
                     nullptr, 0, true);
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFF00FF00u, pixelAt(pixels, 0, 0));
    EXPECT_EQ(0xFF00FF00u, pixelAt(pixels, 3, 7));
    // Pixel 4 has its centre at u = 0.5 / 4 = 0.125, in the red texel; pixel 7 is at 0.875, in the
    // green one.
    EXPECT_EQ(0x000000FFu, pixelAt(pixels, 4, 0) & 0x00FFFFFFu);
    EXPECT_EQ(0x0000FF00u, pixelAt(pixels, 7, 7) & 0x00FFFFFFu);
    // Half of 255 is 127.5, which may be stored as 127 or 128, so alpha is checked with a
    // tolerance.
    EXPECT_NEAR(128, pixelAt(pixels, 5, 3) >> 24, 1);
}

TEST_F(TexturedQuadGpuTest, HeapIsReboundOnlyWhenItChanges)
{
    std::unique_ptr<DescriptorHeap> other;
    ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 8, true}, other));
    gpu.device->createShaderResourceView(texture.texture.get(), nullptr, other->cpuStart());
    beginFrame();
    DrawTexturedQuad(renderer, *gpu.list, 0, 0, 0, 8, 8, 8, 8, {1, 1, 0, 0}, {1, 1, 1, 1}, nullptr, nullptr,
                     0, true);
    EXPECT_EQ(heap.get(), renderer.descriptors.lastBoundHeap);
    // The heap is already bound here, so this checks the slot arithmetic: three increments past
    // the heap's start.
    const GpuDescriptorHandle h = SceneDescriptorHandle(renderer, *gpu.list, *heap, 3);
    EXPECT_EQ(heap->gpuStart().ptr + 3 * renderer.descriptors.descriptorIncrement, h.ptr);
    DrawTexturedQuad(renderer, *gpu.list, 0, 0, 0, 8, 8, 8, 8, {1, 1, 0, 0}, {1, 1, 1, 1}, nullptr,
                     other.get(), 0, true);
    EXPECT_EQ(other.get(), renderer.descriptors.lastBoundHeap);
    // The recorded commands refer to the local heap, so they must finish before it goes out of
    // scope.
    gpu.runAndWait();
}

// The conversion runs four pixels at a time with single pixels around the text/image boundary
// and at the end: every split must give each pixel what its own kind's rule gives.
TEST(GpuUtilities, GdiPixelsAgreeWithThePerPixelRuleAtEverySplit)
{
    // Text becomes white with its strongest channel as alpha: 0x00405060 gives 0x60FFFFFF.
    const auto text = [](std::uint32_t p)
    { return 0x00FFFFFFu | (std::max({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF}) << 24); };
    // Image pixels swap red and blue and become opaque unless all three channels are zero; the top
    // byte of the input is ignored. For example, 0x00112233 gives 0xFF332211.
    const auto image = [](std::uint32_t p)
    {
        p &= 0x00FFFFFFu;
        return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF) | (p != 0 ? 0xFF000000u : 0u);
    };
    std::vector<std::uint32_t> source(19);
    // A fixed seed with wrapping unsigned arithmetic gives the same pixels on every run.
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < source.size(); ++i)
    {
        seed = seed * 1103515245u + 12345u;
        // Every third pixel black (with junk in the unused byte), the rest of every channel order.
        source[i] = i % 3 == 0 ? (seed & 0xFF000000u) : seed;
    }
    // The counts cover no pixels, less than one group of four, two whole groups, and four groups
    // with three left over. The splits fall on group edges (4, 8) and inside groups (1, 6, 17); a
    // split beyond the count makes all the pixels text.
    for (const std::size_t count : {std::size_t{0}, std::size_t{3}, std::size_t{8}, std::size_t{19}})
        for (const std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{6},
                                        std::size_t{8}, std::size_t{17}, std::size_t{40}})
        {
            // The conversion works in place, so each case takes a fresh copy and the source stays
            // available for the expected values.
            std::vector<std::uint32_t> pixels(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(count));
            ConvertGdiPixels(pixels.data(), count, split);
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(i < split ? text(source[i]) : image(source[i]), pixels[i])
                    << "pixel " << i << " of " << count << ", " << split << " text pixels";
        }
}

TEST(GpuUtilities, LoginBufferSizesAndGdiPixels)
{
    TestGpu gpu;
    std::unique_ptr<Resource> buffer;
    const std::uint8_t bytes[10] = {};
    try
    {
        // The data pointer is valid and only the size is zero, so the size alone must cause the
        // exception. Returning normally is recorded as a failure.
        CreateLoginBuffer(*gpu.device, buffer, bytes, 0);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ("Invalid login GPU buffer size", e.what());
    }
    const StaticMeshBuffers mesh =
        CreateStaticMeshBuffers(*gpu.device, std::vector<std::uint8_t>(48), std::vector<std::uint8_t>(10));
    // Ten bytes hold two whole 32-bit indices; the view covers those 8 bytes and leaves out the
    // remaining two.
    EXPECT_EQ(2u, mesh.indexCount);
    EXPECT_EQ(8u, mesh.indexView.sizeInBytes);
    EXPECT_EQ(48u, mesh.vertexView.sizeInBytes);

    std::uint32_t pixels[] = {0x00102030, 0x00000000, 0x00000001, 0x00AABBCC};
    ConvertGdiPixels(pixels, 4, 1);
    EXPECT_EQ(0x30FFFFFFu, pixels[0]); // text: white, alpha the largest channel
    EXPECT_EQ(0x00000000u, pixels[1]); // pure black image pixel: transparent
    EXPECT_EQ(0xFF010000u, pixels[2]); // blue 1 becomes red 1, opaque
    EXPECT_EQ(0xFFCCBBAAu, pixels[3]);
    std::uint32_t all[] = {0x00010203};
    ConvertGdiPixels(all, 1, 5); // more text pixels than pixels
    EXPECT_EQ(0x03FFFFFFu, all[0]);

    RendererFog fog;
    fog.start = 10;
    fog.end = 20;
    fog.enabled = true;
    fog.colour = 0x00FF8000;
    // The first four values are start, end, the enabled flag and zero. The colour follows as red,
    // green, blue and alpha: 0x00FF8000 has red 255, green 128 and blue 0, which gives 1, 128 /
    // 255, 0 and 1.
    EXPECT_EQ((std::array<float, 8>{10, 20, 1, 0, 1, 128.0f / 255, 0, 1}), RendererSettingsConstants(fog));
    fog.suppressedThisFrame = true;
    // Suppression clears the enabled flag in the constants although fog.enabled is still true.
    EXPECT_EQ(0.0f, RendererSettingsConstants(fog)[2]);
}

} // namespace
} // namespace native
