/*
 * Draws one textured floor with two pixel shaders and requires identical pixels from both. One is
 * the pipeline variant that LoginSurfaceSampling picks for an anisotropy and bias; the other comes
 * from a rebuilt source that chooses its sampler inside the shader from the same two settings.
 * PerPixelChoiceSource makes that reference text, the fixture owns the GPU objects and compiles
 * the reference blobs on demand, and draw() renders and reads back one picture per pipeline. A
 * separate table test pins the sampling numbers themselves.
 */
#include "client/render/gpu_utilities.h"
#include "client/render/login_shader.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_passes.h"
#include "client/render/scene_textures.h"
#include "client/render/shader_jobs.h"
#include "client/render/static_scene_passes.h"
#include "client/render/test_picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace native
{
namespace
{

using namespace platform::gpu;

// The scene shader as it was when every pixel chose its sampler from rendererSettings: the
// pipeline variants must draw exactly what it draws under the same settings.
const char kPerPixelSurface[] = R"hlsl(
float4 SampleSurface(float2 uv)
{
    float anisotropy = rendererSettings.x;
    float bias = rendererSettings.y;
    if (bias != 0.0)
    {
        if (anisotropy == 2.0)
            return image.SampleBias(anisotropic2, uv, bias);
        if (anisotropy == 4.0)
            return image.SampleBias(anisotropic4, uv, bias);
        if (anisotropy == 8.0)
            return image.SampleBias(anisotropic8, uv, bias);
        if (anisotropy == 16.0)
            return image.SampleBias(anisotropic16, uv, bias);
        return image.SampleBias(filtering, uv, bias);
    }
    if (anisotropy == 2.0)
        return image.Sample(anisotropic2, uv);
    if (anisotropy == 4.0)
        return image.Sample(anisotropic4, uv);
    if (anisotropy == 8.0)
        return image.Sample(anisotropic8, uv);
    if (anisotropy == 16.0)
        return image.Sample(anisotropic16, uv);
    return image.Sample(filtering, uv);
}

)hlsl";

// Differs from SampleSurface in one case: anisotropy of at most 1 with no bias uses
// terrainWrapping. Anisotropy 3 with no bias goes through SampleSurface and ends at filtering, so
// 1 and 3 need different variants here. SampleSurface has to be declared earlier in the source.
const char kPerPixelDetail[] = R"hlsl(
float4 SampleDetail(float2 uv)
{
    if (rendererSettings.x <= 1.0 && rendererSettings.y == 0.0)
        return image.Sample(terrainWrapping, uv);
    return SampleSurface(uv);
}

)hlsl";

// Builds the reference shader from the present source by swapping two stretches of text, so the
// rest of the shader is shared with the variants and a difference in the pictures comes down to
// how the sampler is chosen.
std::string PerPixelChoiceSource()
{
    std::string source(kLoginShaderSource, kLoginShaderSourceLength);
    // Replaces the text from the first marker up to, but not including, the second. A missing
    // first marker makes the second search start past the end and fail too. Throwing here stops a
    // renamed function from leaving the text unreplaced, which would compare the shader with
    // itself.
    const auto cut = [&](std::string_view from, std::string_view to, std::string_view with)
    {
        const std::size_t start = source.find(from);
        const std::size_t end = source.find(to, start);
        if (start == std::string::npos || end == std::string::npos)
            throw std::logic_error("Scene shader layout changed");
        source.replace(start, end - start, with);
    };
    cut("#ifndef KORVAN_SURFACE_SAMPLER", "float VertexFog", kPerPixelSurface);
    // This search runs over the text already changed by the first cut; the inserted SampleSurface
    // does not contain this marker, so the match is the source's own SampleDetail.
    cut("float4 SampleDetail(float2 uv)", "float4 PSLightmap", kPerPixelDetail);
    return source;
}

TEST(LoginSurfaceSampling, SettingsPickTheSamplerTheShaderChoseFromThem)
{
    struct Case
    {
        float anisotropy, bias;
        std::uint32_t sampling;
    };
    // Without bias, anisotropy 0 or 1 gives 0, the steps 2, 4, 8 and 16 give 1 to 4, and an
    // unsupported value such as 3 gives 5. A bias other than zero moves to a second group: 6 for
    // anisotropy 0 or 1, 7 for 2, and 10 for 16.
    for (const Case& c :
         {Case{1, 0, 0}, Case{0, 0, 0}, Case{2, 0, 1}, Case{4, 0, 2}, Case{8, 0, 3}, Case{16, 0, 4},
          Case{3, 0, 5}, Case{1, -0.5f, 6}, Case{0, -1, 6}, Case{2, -1, 7}, Case{16, -0.5f, 10}})
        EXPECT_EQ(c.sampling, LoginSurfaceSampling(c.anisotropy, c.bias)) << c.anisotropy << " " << c.bias;
    // Only the entry points that sample a surface take the sampling's defines.
    EXPECT_EQ(LoginShaderDefines("PSOverlay", false, 9).size(),
              LoginShaderDefines("PSOverlay", false).size());
    EXPECT_GT(LoginShaderDefines("PSMain", false, 9).size(), LoginShaderDefines("PSMain", false, 5).size());
}

// An oblique, tiled floor whose texture has a differently coloured level per mip, so that any
// change of sampler, anisotropy or bias moves the colours.
class SurfaceSamplingPictures : public ::testing::Test
{
  protected:
    // The 4:3 shape matches the aspect ratio draw() gives to the projection.
    static constexpr std::uint32_t kWidth = 64, kHeight = 48;

    // Uploaded as raw bytes with sizeof(Vertex), 24, as the stride, so the field order and sizes
    // must agree with BaseInputLayout(), which pipeline() uses.
    struct Vertex
    {
        float position[3];
        std::uint32_t colour;
        float uv[2];
    };

    void SetUp() override
    {
        root = test::CreateUnskinnedRootSignature(*gpu.device);
        ASSERT_TRUE(root);
        perPixelSource = PerPixelChoiceSource();

        TextureImage image = test::SolidTexture(32, 32, {0, 0, 0, 255});
        // Paints a checkerboard of 4 by 4 texel squares over the black base level. Texel (5, 1)
        // gives 1 + 0, which is odd, and stays black; (5, 5) gives 1 + 1 and turns white.
        for (std::uint32_t y = 0; y < 32; ++y)
            for (std::uint32_t x = 0; x < 32; ++x)
                if (((x / 4) + (y / 4)) % 2 == 0)
                    std::memcpy(&image.base.bytes[(y * 32 + x) * 4], "\xff\xff\xff\xff", 4);
        const std::array<std::array<std::uint8_t, 4>, 5> levels{
            {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}}};
        // Sizes run 16, 8, 4, 2, 1, completing the chain below the 32 by 32 base with five levels,
        // one colour each. Halving 1 gives 0, which ends the loop.
        for (std::uint32_t level = 0, size = 16; size >= 1; ++level, size /= 2)
            image.mips.push_back(test::SolidTexture(size, size, levels[level % levels.size()]).base);
        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 1, true}, heap));
        texture = CreateSceneTexture(*gpu.device, image, heap->cpuStart());
        // Recorded into the same list that draw() uses later, so the upload comes ahead of the
        // first draw that samples the texture.
        RecordTextureUpload(*gpu.list, texture);

        const std::uint32_t white = 0xFFFFFFFFu;
        // The floor lies at height 0, 20 units wide and 79 deep. With 8 repeats across and 32
        // along, a tile is about 2.5 units square, and the far tiles shrink enough on screen to
        // reach the smaller mips.
        const Vertex corners[4] = {{{-10, 0, 1}, white, {0, 0}},
                                   {{10, 0, 1}, white, {8, 0}},
                                   {{-10, 0, 80}, white, {0, 32}},
                                   {{10, 0, 80}, white, {8, 32}}};
        const Vertex vertices[6] = {corners[0], corners[2], corners[1], corners[1], corners[2], corners[3]};
        ASSERT_EQ(kOk,
                  gpu.device->createCommittedResource(HeapType::Upload, ResourceDesc::Buffer(sizeof vertices),
                                                      kStateGenericRead, nullptr, vertexBuffer));
        void* mapped = nullptr;
        ASSERT_EQ(kOk, vertexBuffer->map(0, nullptr, &mapped));
        std::memcpy(mapped, vertices, sizeof vertices);
        vertexBuffer->unmap(0, nullptr);
        picture.create(*gpu.device, kWidth, kHeight);
    }

    // The GPU has to finish before the fixture's resources are destroyed, and before the messages
    // are read so that late ones are counted.
    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    // Both sides of a comparison get the same vertex shader and fixed state, leaving the pixel
    // shader as the one difference. Culling is off, so the winding of the floor's triangles does
    // not matter.
    std::unique_ptr<PipelineState> pipeline(const Blob& ps)
    {
        GraphicsPipelineStateDesc d;
        d.rootSignature = root.get();
        d.vs = &shaders.vertex("VSMain", false);
        d.ps = &ps;
        d.inputLayout = BaseInputLayout();
        d.rasterizer.cullMode = CullMode::None;
        d.depthStencil = {true, true, ComparisonFunc::Less};
        d.rtvFormats[0] = Format::R8G8B8A8Unorm;
        d.dsvFormat = Format::D32Float;
        std::unique_ptr<PipelineState> made;
        EXPECT_EQ(kOk, gpu.device->createGraphicsPipelineState(d, made));
        return made;
    }

    // Compiles an entry point on its first request and keeps the blob. The returned reference
    // stays valid while other entries are added, because std::map does not move its elements.
    const Blob& perPixel(std::string_view entry)
    {
        auto& blob = perPixelBlobs[std::string(entry)];
        if (blob.bytes.empty())
        {
            std::string errors;
            EXPECT_EQ(kOk, CompileHlsl(perPixelSource, kLoginShaderName, LoginShaderDefines("", false), entry,
                                       "ps_5_0", kCompileEnableStrictness, blob, errors))
                << errors;
        }
        return blob;
    }

    std::vector<std::uint8_t> draw(PipelineState& state, float anisotropy, float bias)
    {
        gpu.waitIdle();
        picture.begin(*gpu.list, {0.25f, 0.25f, 0.25f, 1});
        gpu.list->setGraphicsRootSignature(*root);
        gpu.list->setPipelineState(state);
        DescriptorHeap* heaps[] = {heap.get()};
        gpu.list->setDescriptorHeaps(1, heaps);
        // The three tables share the heap's single descriptor, so they lead to the same floor
        // texture.
        for (std::uint32_t table = 1; table <= 3; ++table)
            gpu.list->setGraphicsRootDescriptorTable(table, heap->gpuStart());
        std::array<float, 52> constants{};
        // The eye stands 2 units above the floor and looks slightly down, a grazing view that
        // stretches the texture footprint and lets anisotropy show.
        const Matrix4 view = LookToMatrix({0, 2, 0}, {0, -0.2f, 1});
        const Matrix4 transform = MultiplyMatrices(view, ScenePerspective(0.9f, 4.0f / 3.0f, 0.5f, 200));
        std::memcpy(constants.data(), transform.data(), 16 * sizeof(float));
        constants[16] = constants[17] = 1; // uv transform
        constants[20] = 2;                 // the terrain's detail scale
        // These two floats reach the reference shader as rendererSettings.x and .y. They are sent
        // for the variant as well, so both pipelines draw from identical constants.
        constants[24] = anisotropy;
        constants[25] = bias;
        gpu.list->setGraphicsRoot32BitConstants(0, 52, constants.data(), 0);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        const VertexBufferView vertices{vertexBuffer->gpuVirtualAddress(), 6 * sizeof(Vertex),
                                        sizeof(Vertex)};
        gpu.list->iaSetVertexBuffers(0, 1, &vertices);
        gpu.list->drawInstanced(6, 1, 0, 0);
        return picture.read(gpu);
    }

    // Declared first and therefore destroyed last, after the objects created from its device.
    TestGpu gpu;
    LoginShaders shaders = LoginShaders::CompileAll();
    std::unique_ptr<RootSignature> root;
    std::unique_ptr<DescriptorHeap> heap;
    PendingTextureUpload texture;
    std::unique_ptr<Resource> vertexBuffer;
    test::TestPicture picture;
    std::string perPixelSource;
    std::map<std::string, Blob> perPixelBlobs;
};

TEST_F(SurfaceSamplingPictures, EachVariantDrawsWhatThePerPixelChoiceDrew)
{
    // Holds the PSMain picture for anisotropy 0 and bias 0, the first combination of the loops.
    // Later PSMain pictures are compared with it, since matching pairs would prove little if the
    // settings never changed a pixel.
    std::vector<std::uint8_t> first;
    bool settingsMatter = false;
    for (const float anisotropy : {0.0f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f})
        for (const float bias : {0.0f, -0.5f, -1.0f})
            for (const std::string_view entry : {"PSMain", "PSTerrain"})
            {
                SCOPED_TRACE(std::string(entry) + " anisotropy " + std::to_string(anisotropy) + " bias " +
                             std::to_string(bias));
                const std::uint32_t sampling = LoginSurfaceSampling(anisotropy, bias);
                const auto variant = pipeline(shaders.pixel(entry, sampling));
                const auto reference = pipeline(perPixel(entry));
                ASSERT_TRUE(variant && reference);
                const std::vector<std::uint8_t> drawn = draw(*variant, anisotropy, bias);
                // Compared byte for byte with no tolerance, so a single channel off by one fails.
                EXPECT_EQ(drawn, draw(*reference, anisotropy, bias));
                if (entry == "PSMain" && first.empty())
                    first = drawn;
                else if (entry == "PSMain" && drawn != first)
                    settingsMatter = true;
            }
    EXPECT_TRUE(settingsMatter); // the floor shows the sampler's choice at all
}

} // namespace
} // namespace native
