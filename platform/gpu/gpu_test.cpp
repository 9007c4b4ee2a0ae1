#include "platform/gpu/gpu.h"
#include "platform/gpu/hlsl.h"
#include "platform/gpu/test_gpu.h"
#include "platform/gpu/vulkan/vk_memory_budget.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace platform::gpu
{
namespace
{

using ::testing::HasSubstr;

constexpr const char* kQuadShader = R"(
cbuffer Camera : register(b0)
{
    row_major float4x4 transform;
    float4 uvTransform;
    float4 material;
    float4 rendererSettings;
    float4 fogSettings;
};
cbuffer Tint : register(b1)
{
    float4 tint;
};
Texture2D image : register(t0);
SamplerState pointSampler : register(s0);
struct VsIn { float2 corner : POSITION; };
struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };
VsOut vertex(VsIn input)
{
    VsOut o;
    o.position = mul(float4(input.corner, 0, 1), transform);
    o.uv = input.corner * uvTransform.xy + uvTransform.zw;
    return o;
}
float4 pixel(VsOut input) : SV_Target
{
    return image.Sample(pointSampler, input.uv) * material * tint;
}
)";

class GpuTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    Blob compile(const char* entry, const char* target)
    {
        Blob code;
        std::string errors;
        EXPECT_EQ(
            kOk, CompileHlsl(kQuadShader, "quad", {}, entry, target, kCompileWarningsAreErrors, code, errors))
            << errors;
        return code;
    }

    // Root parameter 0: 32 root constants (b0); 1: a table of one SRV (t0); 2: four more
    // constants (b1), which do not fit beside the first and go through the spill path.
    void buildPipeline(Format target = Format::R8G8B8A8Unorm, Format depth = Format::Unknown)
    {
        RootSignatureDesc rs;
        RootParameter constants;
        constants.type = RootParameterType::Constants32Bit;
        constants.num32BitValues = 32;
        RootParameter table;
        table.type = RootParameterType::DescriptorTable;
        table.ranges.push_back({DescriptorRangeType::Srv, 1, 0, 0, 0});
        table.visibility = ShaderVisibility::Pixel;
        RootParameter tint;
        tint.type = RootParameterType::Constants32Bit;
        tint.shaderRegister = 1;
        tint.num32BitValues = 4;
        rs.parameters = {constants, table, tint};
        StaticSamplerDesc sampler;
        sampler.filter = Filter::MinMagMipPoint;
        rs.staticSamplers.push_back(sampler);
        rs.flags = kRootSignatureFlagAllowInputAssemblerInputLayout;
        Blob bytes;
        ASSERT_EQ(kOk, SerializeRootSignature(rs, bytes));
        ASSERT_EQ(kOk, gpu.device->createRootSignature(0, bytes.bytes.data(), bytes.bytes.size(), root));

        vs = compile("vertex", "vs_5_0");
        ps = compile("pixel", "ps_5_0");
        GraphicsPipelineStateDesc desc;
        desc.rootSignature = root.get();
        desc.vs = &vs;
        desc.ps = &ps;
        desc.rasterizer.cullMode = CullMode::None;
        desc.inputLayout = {{"POSITION", 0, Format::R32G32Float, 0, 0}};
        desc.rtvFormats[0] = target;
        desc.dsvFormat = depth;
        desc.depthStencil = {depth != Format::Unknown, true, ComparisonFunc::Less};
        ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(desc, pipeline));

        const float corners[] = {0, 0, 1, 0, 1, 1, 0, 1};
        const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
        vertices = upload(corners, sizeof corners);
        indexBuffer = upload(indices, sizeof indices);
    }

    std::unique_ptr<Resource> upload(const void* data, std::size_t size)
    {
        auto b = gpu.buffer(HeapType::Upload, size, kStateGenericRead);
        void* mapped = nullptr;
        Range none{};
        EXPECT_EQ(kOk, b->map(0, &none, &mapped));
        std::memcpy(mapped, data, size);
        b->unmap(0, nullptr);
        return b;
    }

    // A texture filled through an upload buffer laid out by the copyable footprints.
    std::unique_ptr<Resource> texture(std::uint32_t width, std::uint32_t height,
                                      const std::vector<std::uint32_t>& texels)
    {
        const ResourceDesc desc = ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, width, height);
        std::unique_ptr<Resource> t;
        EXPECT_EQ(kOk,
                  gpu.device->createCommittedResource(HeapType::Default, desc, kStateCopyDest, nullptr, t));
        PlacedSubresourceFootprint fp;
        std::uint64_t total = 0;
        GetCopyableFootprints(desc, 0, 1, 0, &fp, nullptr, nullptr, &total);
        std::vector<std::uint8_t> staging(total);
        for (std::uint32_t y = 0; y < height; ++y)
            std::memcpy(staging.data() + y * fp.footprint.rowPitch, texels.data() + y * width, width * 4);
        stagingBuffers.push_back(upload(staging.data(), staging.size()));
        gpu.list->copyTextureRegion(TextureCopyLocation::Subresource(t.get(), 0), 0, 0, 0,
                                    TextureCopyLocation::Placed(stagingBuffers.back().get(), fp));
        gpu.list->transition(*t, kStateCopyDest, kStatePixelShaderResource);
        return t;
    }

    void makeTarget(std::uint32_t size)
    {
        ASSERT_EQ(kOk, gpu.device->createCommittedResource(
                           HeapType::Default,
                           ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, size, size, 1,
                                                   kResourceFlagAllowRenderTarget),
                           kStateRenderTarget, nullptr, target));
        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvHeap));
        gpu.device->createRenderTargetView(target.get(), rtvHeap->cpuStart());
        targetSize = size;
    }

    // Records a quad at pixel rectangle (x, y, w, h) of the target, with the Camera block
    // laid out as the renderer's quad writes it.
    void drawQuad(float x, float y, float w, float h, const std::array<float, 4>& tint = {1, 1, 1, 1},
                  float depth = 0, const CpuDescriptorHandle* dsv = nullptr, CommandList* list = nullptr,
                  std::uint32_t imageSlot = 0)
    {
        const float vw = float(targetSize), vh = float(targetSize);
        float constants[32] = {2 * w / vw,     0,     0, 0, 0, -2 * h / vh, 0, 0, 0, 0, 1, 0, 2 * x / vw - 1,
                               1 - 2 * y / vh, depth, 1, 1, 1, 0,           0, 1, 1, 1, 1};
        CommandList& l = list != nullptr ? *list : *gpu.list;
        const CpuDescriptorHandle rtv = rtvHeap->cpuStart();
        l.omSetRenderTargets(1, &rtv, dsv);
        Viewport viewport{0, 0, vw, vh, 0, 1};
        Rect scissor{0, 0, std::int32_t(targetSize), std::int32_t(targetSize)};
        l.rsSetViewports(1, &viewport);
        l.rsSetScissorRects(1, &scissor);
        l.setGraphicsRootSignature(*root);
        l.setPipelineState(*pipeline);
        DescriptorHeap* heaps[] = {srvHeap.get()};
        l.setDescriptorHeaps(1, heaps);
        l.setGraphicsRoot32BitConstants(0, 32, constants, 0);
        l.setGraphicsRootDescriptorTable(
            1, {srvHeap->gpuStart().ptr +
                std::uint64_t(imageSlot) * gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav)});
        l.setGraphicsRoot32BitConstants(2, 4, tint.data(), 0);
        l.iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        VertexBufferView vbv{vertices->gpuVirtualAddress(), 32, 8};
        IndexBufferView ibv{indexBuffer->gpuVirtualAddress(), 24, Format::R32Uint};
        l.iaSetVertexBuffers(0, 1, &vbv);
        l.iaSetIndexBuffer(&ibv);
        l.drawIndexedInstanced(6, 1, 0, 0, 0);
    }

    void makeImage(const std::vector<std::uint32_t>& texels, std::uint32_t width, std::uint32_t height)
    {
        image = texture(width, height, texels);
        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 4, true}, srvHeap));
        gpu.device->createShaderResourceView(image.get(), nullptr, srvHeap->cpuStart());
    }

    std::uint32_t pixel(const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y) const
    {
        std::uint32_t v;
        std::memcpy(&v, pixels.data() + (y * targetSize + x) * 4, 4);
        return v;
    }

    TestGpu gpu;
    std::unique_ptr<RootSignature> root;
    std::unique_ptr<PipelineState> pipeline;
    Blob vs, ps;
    std::unique_ptr<Resource> vertices, indexBuffer, target, image;
    std::vector<std::unique_ptr<Resource>> stagingBuffers;
    std::unique_ptr<DescriptorHeap> rtvHeap, srvHeap;
    std::uint32_t targetSize = 0;
};

TEST(CopyableFootprints, MatchDirect3DLayout)
{
    struct Case
    {
        ResourceDesc desc;
        std::uint32_t subresource;
        std::uint64_t offset;
        std::uint32_t rowPitch;
        std::uint32_t rows;
        std::uint64_t rowSize;
    };
    const ResourceDesc rgba4 = ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 4, 4, 3);
    const ResourceDesc bc1 = ResourceDesc::Texture2D(Format::BC1Unorm, 10, 10, 2);
    const Case cases[] = {
        {ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 100, 100), 0, 0, 512, 100, 400},
        {rgba4, 0, 0, 256, 4, 16},
        {rgba4, 1, 1024, 256, 2, 8},
        {rgba4, 2, 1536, 256, 1, 4},
        {bc1, 0, 0, 256, 3, 24},    // 10 texels -> 3 blocks of 8 bytes
        {bc1, 1, 1024, 256, 2, 16}, // mip 1 is 5x5 -> 2x2 blocks
    };
    for (const Case& c : cases)
    {
        PlacedSubresourceFootprint fp[3];
        std::uint32_t rows[3];
        std::uint64_t sizes[3];
        GetCopyableFootprints(c.desc, 0, c.desc.mipLevels, 0, fp, rows, sizes, nullptr);
        SCOPED_TRACE(std::to_string(c.desc.width) + " subresource " + std::to_string(c.subresource));
        EXPECT_EQ(c.offset, fp[c.subresource].offset);
        EXPECT_EQ(c.rowPitch, fp[c.subresource].footprint.rowPitch);
        EXPECT_EQ(c.rows, rows[c.subresource]);
        EXPECT_EQ(c.rowSize, sizes[c.subresource]);
    }
    std::uint64_t total = 0;
    GetCopyableFootprints(rgba4, 0, 3, 0, nullptr, nullptr, nullptr, &total);
    EXPECT_EQ(1540u, total); // the last row of the last mip is not padded
    GetCopyableFootprints(ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 100, 100), 0, 1, 0, nullptr, nullptr,
                          nullptr, &total);
    EXPECT_EQ(512u * 99 + 400, total);
    GetCopyableFootprints(rgba4, 2, 2, 0, nullptr, nullptr, nullptr, &total);
    EXPECT_EQ(~0ull, total);
}

// A discrete card's two device-local heaps (one of them also host-visible) and its host heap:
// the local group is both device-local heaps, the non-local one the host heap alone.
TEST(VideoMemoryFigures, SumTheGroupsHeaps)
{
    const vk::MemoryHeapFigures heaps[] = {
        {true, 7000, 1200},
        {false, 16000, 300},
        {true, 200, 50},
    };
    const VideoMemoryInfo local = vk::SumMemoryHeaps(heaps, MemorySegmentGroup::Local);
    EXPECT_EQ(7200u, local.budget);
    EXPECT_EQ(1250u, local.currentUsage);
    const VideoMemoryInfo nonLocal = vk::SumMemoryHeaps(heaps, MemorySegmentGroup::NonLocal);
    EXPECT_EQ(16000u, nonLocal.budget);
    EXPECT_EQ(300u, nonLocal.currentUsage);
    EXPECT_EQ(0u, local.availableForReservation + local.currentReservation);
}

TEST(RootSignatureSerialization, RefusesDescriptionsDirect3DRefuses)
{
    Blob out;
    RootParameter emptyTable;
    emptyTable.type = RootParameterType::DescriptorTable;
    RootParameter farRegister;
    farRegister.type = RootParameterType::Cbv;
    farRegister.shaderRegister = 40;
    RootParameter tooManyConstants;
    tooManyConstants.num32BitValues = 65;
    RootParameter mixedTable;
    mixedTable.type = RootParameterType::DescriptorTable;
    mixedTable.ranges = {{DescriptorRangeType::Srv, 1, 0, 0, 0}, {DescriptorRangeType::Sampler, 1, 0, 0, 1}};
    RootParameter farView;
    farView.type = RootParameterType::Srv;
    farView.shaderRegister = 32;
    for (const RootParameter& p : {emptyTable, farRegister, tooManyConstants, mixedTable, farView})
    {
        RootSignatureDesc desc;
        desc.parameters = {p};
        EXPECT_EQ(kInvalidArg, SerializeRootSignature(desc, out));
    }
}

TEST(HlslCompiler, ReportsErrorsWithSourceNameLineAndColumn)
{
    Blob code;
    std::string errors;
    const char* source = "float4 pixel() : SV_Target\n{\n    return undefinedThing;\n}\n";
    EXPECT_EQ(kFail, CompileHlsl(source, "original-ostrel-glow", {}, "pixel", "ps_5_0", 0, code, errors));
    EXPECT_THAT(errors, HasSubstr("original-ostrel-glow(3,12): error: 'undefinedThing'"));
    EXPECT_TRUE(code.bytes.empty());

    EXPECT_EQ(kInvalidArg, CompileHlsl(source, "x", {}, "pixel", "cs_5_0", 0, code, errors));
}

TEST(HlslCompiler, WarningsFailOnlyWhenTheyAreErrorsAndDefinesApply)
{
    const char* source =
        "float4 pixel() : SV_Target\n{\n    float4 c = COLOUR;\n"
        "    [unknownattribute] for (int i = 0; i < 2; ++i) { c.x += 0.1; }\n    return c;\n}\n";
    const std::vector<ShaderMacro> defines = {{"COLOUR", "float4(1, 0, 0, 1)"}};
    Blob code;
    std::string errors;
    EXPECT_EQ(kOk, CompileHlsl(source, "fx", defines, "pixel", "ps_5_0", 0, code, errors)) << errors;
    EXPECT_FALSE(code.bytes.empty());
    EXPECT_EQ(kFail,
              CompileHlsl(source, "fx", defines, "pixel", "ps_5_0", kCompileWarningsAreErrors, code, errors));
    EXPECT_THAT(errors, HasSubstr("fx(4,6): warning: 'unknownattribute'"));
    EXPECT_EQ(kFail, CompileHlsl(source, "fx", {}, "pixel", "ps_5_0", 0, code, errors)); // COLOUR undefined
}

TEST_F(GpuTest, DeviceReportsLavapipeCapabilities)
{
    AdapterDesc desc;
    ASSERT_EQ(kOk, gpu.adapter->getDesc(desc));
    EXPECT_EQ(kAdapterFlagSoftware, desc.flags & kAdapterFlagSoftware);
    EXPECT_THAT(desc.description, HasSubstr("llvmpipe"));
    const Capabilities& caps = gpu.device->capabilities();
    EXPECT_EQ(128u, caps.maxPushConstantBytes);
    EXPECT_TRUE(caps.colorSampleCounts & 4);
    EXPECT_TRUE(caps.blockCompression);
    EXPECT_TRUE(caps.preciseOcclusion && caps.pipelineStatistics && caps.timestamps);
    EXPECT_EQ(kOk, gpu.device->deviceRemovedReason());
    std::uint64_t frequency = 0;
    EXPECT_EQ(kOk, gpu.queue->getTimestampFrequency(&frequency));
    EXPECT_GT(frequency, 0u);
}

// The adapter answers its video memory only where the device has the budget extension (lavapipe
// of Mesa 22.3 has not); where it answers, memory the device takes shows in the local usage.
TEST_F(GpuTest, VideoMemoryIsAnsweredOnlyWhereTheDeviceKeepsBudgets)
{
    VideoMemoryInfo info{1, 1, 1, 1};
    EXPECT_EQ(kInvalidArg, gpu.adapter->queryVideoMemoryInfo(1, MemorySegmentGroup::Local, info));
    EXPECT_EQ(0u, info.budget + info.currentUsage);
    info = {1, 1, 1, 1};
    const HRESULT hr = gpu.adapter->queryVideoMemoryInfo(0, MemorySegmentGroup::Local, info);
    if (hr == kNoInterface)
    {
        EXPECT_EQ(0u,
                  info.budget + info.currentUsage + info.availableForReservation + info.currentReservation);
        return;
    }
    ASSERT_EQ(kOk, hr);
    EXPECT_GT(info.budget, 0u);
    const std::uint64_t before = info.currentUsage;
    const std::unique_ptr<Resource> block = gpu.buffer(HeapType::Default, 64ull << 20, kStateCommon);
    ASSERT_EQ(kOk, gpu.adapter->queryVideoMemoryInfo(0, MemorySegmentGroup::Local, info));
    EXPECT_GT(info.currentUsage, before);
}

TEST_F(GpuTest, TexturedQuadThroughRootConstantsTableAndStaticSampler)
{
    makeTarget(8);
    buildPipeline();
    // Texels: red, green / blue, white. Point sampling over an 8x8 target gives 4x4 blocks.
    makeImage({0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}, 2, 2);
    gpu.list->clearRenderTargetView(rtvHeap->cpuStart(), {0, 0, 0, 1});
    drawQuad(0, 0, 8, 8, {1, 1, 0.5f, 1}); // the spilled tint halves blue
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFF0000FFu, pixel(pixels, 0, 0));
    EXPECT_EQ(0xFF0000FFu, pixel(pixels, 3, 3));
    EXPECT_EQ(0xFF00FF00u, pixel(pixels, 4, 0));
    EXPECT_EQ(0xFF00FF00u, pixel(pixels, 7, 3));
    EXPECT_EQ(0xFF800000u, pixel(pixels, 0, 4) & 0xFFFE0000u);
    EXPECT_EQ(0xFF80FFFFu, pixel(pixels, 7, 7) & 0xFFFEFFFFu);
}

// Descriptor sets are written once per distinct contents and bound again after: draws that go
// back and forth between two pictures and four tints (the tint spilled to the uniform ring, a
// dynamic offset) each show their own picture and tint. A picture destroyed after its list ran
// takes its sets with it: the next picture in its place, drawn from the same allocator before a
// reset, is shown.
TEST_F(GpuTest, DescriptorSetsAreReusedOnlyForTheSameContents)
{
    makeTarget(8);
    buildPipeline();
    makeImage({0xFFFFFFFF}, 1, 1);
    auto black = texture(1, 1, {0xFF000000});
    const CpuDescriptorHandle second{srvHeap->cpuStart().ptr +
                                     gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav)};
    gpu.device->createShaderResourceView(black.get(), nullptr, second);
    gpu.list->clearRenderTargetView(rtvHeap->cpuStart(), {0, 0, 1, 1});
    const std::array<std::array<float, 4>, 4> tints{{{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}}};
    for (std::uint32_t i = 0; i < 8; ++i)
        drawQuad(float(i), 0, 1, 4, tints[i % 4], 0, nullptr, nullptr, i / 2 % 2);
    gpu.runAndWait();
    auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    const std::array<std::uint32_t, 4> tinted{0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFF00FF00};
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(i / 2 % 2 == 0 ? tinted[i % 4] : 0xFF000000u, pixel(pixels, i, 1)) << i;
    EXPECT_EQ(0xFFFF0000u, pixel(pixels, 0, 6));

    // The list runs, its picture goes, a new one takes its place; no allocator reset between.
    drawQuad(0, 4, 8, 4, {1, 1, 1, 1}, 0, nullptr, nullptr, 1);
    ASSERT_EQ(kOk, gpu.list->close());
    CommandList* lists[] = {gpu.list.get()};
    ASSERT_EQ(kOk, gpu.queue->executeCommandLists(1, lists));
    gpu.waitIdle();
    black.reset();
    ASSERT_EQ(kOk, gpu.list->reset(*gpu.allocator, nullptr));
    auto green = texture(1, 1, {0xFF00FF00});
    gpu.device->createShaderResourceView(green.get(), nullptr, second);
    drawQuad(0, 4, 8, 4, {1, 1, 1, 1}, 0, nullptr, nullptr, 1);
    pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFF00FF00u, pixel(pixels, 3, 6));
}

// A buffer let go after its list ran gives its address to the next one made: a draw naming that
// address (the same view as before) takes the new buffer's vertices, here a quad over the left
// half instead of the whole target.
TEST_F(GpuTest, ABufferMadeAtTheAddressOfOneLetGoIsTheOneDrawn)
{
    makeTarget(8);
    buildPipeline();
    makeImage({0xFFFFFFFF}, 1, 1);
    gpu.list->clearRenderTargetView(rtvHeap->cpuStart(), {0, 0, 0, 1});
    drawQuad(0, 0, 8, 8, {1, 0, 0, 1});
    drawQuad(0, 0, 8, 8, {1, 0, 0, 1});
    gpu.runAndWait();
    const GpuVirtualAddress address = vertices->gpuVirtualAddress();
    vertices.reset();
    const float left[] = {0, 0, 0.5f, 0, 0.5f, 1, 0, 1};
    vertices = upload(left, sizeof left);
    ASSERT_EQ(address, vertices->gpuVirtualAddress());
    drawQuad(0, 0, 8, 8, {0, 1, 0, 1});
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFF00FF00u, pixel(pixels, 1, 4));
    EXPECT_EQ(0xFF0000FFu, pixel(pixels, 6, 4));
}

// Addresses are given in chunks of slots: buffers made after more than a thousand others (past
// the first chunk) are drawn from as the first ones are.
TEST_F(GpuTest, BuffersMadeAfterAThousandOthersAreDrawnFrom)
{
    std::vector<std::unique_ptr<Resource>> crowd;
    for (int i = 0; i < 1100; ++i)
        crowd.push_back(gpu.buffer(HeapType::Upload, 256, kStateGenericRead));
    makeTarget(8);
    buildPipeline();
    makeImage({0xFFFFFFFF}, 1, 1);
    gpu.list->clearRenderTargetView(rtvHeap->cpuStart(), {0, 0, 0, 1});
    drawQuad(0, 0, 4, 8, {0, 0, 1, 1});
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFFFF0000u, pixel(pixels, 1, 4));
    EXPECT_EQ(0xFF000000u, pixel(pixels, 6, 4));
}

// Constants set again to the values they hold leave the draw as it was; a change taken back
// before the next draw shows the values taken back, and one part of a parameter changes alone.
TEST_F(GpuTest, RootConstantsSetAgainDrawWhatTheyHold)
{
    makeTarget(8);
    buildPipeline();
    makeImage({0xFFFFFFFF}, 1, 1);
    gpu.list->clearRenderTargetView(rtvHeap->cpuStart(), {0, 0, 0, 1});
    const std::array<float, 4> red{1, 0, 0, 1}, green{0, 1, 0, 1};
    drawQuad(0, 0, 1, 8, red);
    drawQuad(1, 0, 1, 8, red);
    gpu.list->setGraphicsRoot32BitConstants(2, 4, green.data(), 0);
    drawQuad(2, 0, 1, 8, red);
    drawQuad(3, 0, 1, 8, green);
    drawQuad(4, 0, 1, 8, green);
    const float one = 1;
    gpu.list->setGraphicsRoot32BitConstants(2, 1, &one, 0); // green to yellow
    gpu.list->drawIndexedInstanced(6, 1, 0, 0, 0);
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    const std::array<std::uint32_t, 5> shown{0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF};
    for (std::uint32_t x = 0; x < shown.size(); ++x)
        EXPECT_EQ(shown[x], pixel(pixels, x, 4)) << x;
}

// Draws that differ only in their spilled tint keep their sets and take new offsets; a view
// written again into the record they name shows at the next draw, and the tints stay right once
// the uniform ring moves on to another buffer (a buffer holds about a thousand draws' tints).
TEST_F(GpuTest, DrawsThatChangeOnlyTheirTintShowEachTintAndEachPictureWrittenForThem)
{
    makeTarget(8);
    buildPipeline();
    makeImage({0xFFFFFFFF}, 1, 1);
    const CpuDescriptorHandle slot{srvHeap->cpuStart().ptr +
                                   gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav)};
    auto red = texture(1, 1, {0xFF0000FF});
    auto green = texture(1, 1, {0xFF00FF00});
    gpu.device->createShaderResourceView(red.get(), nullptr, slot);
    gpu.list->clearRenderTargetView(rtvHeap->cpuStart(), {0, 0, 0, 1});
    drawQuad(0, 0, 1, 8, {1, 1, 1, 1}, 0, nullptr, nullptr, 1);
    drawQuad(1, 0, 1, 8, {1, 1, 0, 1}, 0, nullptr, nullptr, 1);
    gpu.device->createShaderResourceView(green.get(), nullptr, slot);
    drawQuad(2, 0, 1, 8, {1, 1, 1, 1}, 0, nullptr, nullptr, 1);
    drawQuad(3, 0, 1, 8, {0, 1, 1, 1}, 0, nullptr, nullptr, 1);
    // Then white, tinted anew at every draw across a change of ring buffer.
    const std::array<std::array<float, 4>, 3> tints{{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}};
    for (std::uint32_t i = 0; i < 1200; ++i)
        drawQuad(float(4 + i % 4), 0, 1, 8, tints[i % 3]);
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    const std::array<std::uint32_t, 3> tinted{0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    const std::array<std::uint32_t, 8> shown{0xFF0000FF,       0xFF0000FF,       0xFF00FF00,
                                             0xFF00FF00,       tinted[1196 % 3], tinted[1197 % 3],
                                             tinted[1198 % 3], tinted[1199 % 3]};
    for (std::uint32_t x = 0; x < shown.size(); ++x)
        EXPECT_EQ(shown[x], pixel(pixels, x, 4)) << x;
}

// Descriptor sets outlive the allocator's resets: a set a frame did not use is written again for
// other contents, and no set is found for contents it no longer holds. Frame by frame: red; green;
// blue (into red's set) and green again; a new yellow picture in green's slot, and red again.
TEST_F(GpuTest, DescriptorSetsKeptOverResetsShowWhatEachDrawNames)
{
    makeTarget(8);
    buildPipeline();
    makeImage({0xFFFFFFFF}, 1, 1);
    const std::uint32_t increment = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
    const auto slot = [&](std::uint32_t i) { return CpuDescriptorHandle{srvHeap->cpuStart().ptr + i * increment}; };
    auto red = texture(1, 1, {0xFF0000FF});
    auto green = texture(1, 1, {0xFF00FF00});
    auto blue = texture(1, 1, {0xFFFF0000});
    gpu.device->createShaderResourceView(red.get(), nullptr, slot(1));
    gpu.device->createShaderResourceView(green.get(), nullptr, slot(2));
    gpu.device->createShaderResourceView(blue.get(), nullptr, slot(3));
    gpu.list->clearRenderTargetView(rtvHeap->cpuStart(), {0, 0, 0, 1});
    drawQuad(0, 0, 1, 8, {1, 1, 1, 1}, 0, nullptr, nullptr, 1);
    gpu.runAndWait();
    drawQuad(1, 0, 1, 8, {1, 1, 1, 1}, 0, nullptr, nullptr, 2);
    gpu.runAndWait();
    drawQuad(2, 0, 1, 8, {1, 1, 1, 1}, 0, nullptr, nullptr, 3);
    drawQuad(3, 0, 1, 8, {1, 1, 1, 1}, 0, nullptr, nullptr, 2);
    gpu.runAndWait();
    green.reset();
    auto yellow = texture(1, 1, {0xFF00FFFF});
    gpu.device->createShaderResourceView(yellow.get(), nullptr, slot(2));
    drawQuad(4, 0, 1, 8, {1, 1, 1, 1}, 0, nullptr, nullptr, 2);
    drawQuad(5, 0, 1, 8, {1, 1, 1, 1}, 0, nullptr, nullptr, 1);
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    const std::array<std::uint32_t, 6> shown{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00, 0xFF00FFFF, 0xFF0000FF};
    for (std::uint32_t x = 0; x < shown.size(); ++x)
        EXPECT_EQ(shown[x], pixel(pixels, x, 4)) << x;
}

// A pipeline state's Vulkan pipeline is made by the first draw that uses it; two lists that
// first draw with it at the same time on two threads both get the one pipeline. The queue counts
// the lists' draws and pipeline changes.
TEST_F(GpuTest, APipelineFirstUsedByTwoListsAtOnceDrawsInBoth)
{
    makeTarget(8);
    buildPipeline();
    makeImage({0xFFFFFFFF}, 1, 1);
    std::unique_ptr<CommandAllocator> otherAllocator;
    std::unique_ptr<CommandList> other;
    ASSERT_EQ(kOk, gpu.device->createCommandAllocator(CommandListType::Direct, otherAllocator));
    ASSERT_EQ(kOk, gpu.device->createCommandList(CommandListType::Direct, *otherAllocator, other));
    gpu.list->clearRenderTargetView(rtvHeap->cpuStart(), {0, 0, 0, 1});
    std::thread left([&] { drawQuad(0, 0, 4, 8, {1, 0, 0, 1}); });
    std::thread right([&] { drawQuad(4, 0, 4, 8, {0, 1, 0, 1}, 0, nullptr, other.get()); });
    left.join();
    right.join();
    // A second draw with the pipeline already bound changes no pipeline.
    drawQuad(0, 0, 1, 1, {1, 0, 0, 1});
    ASSERT_EQ(kOk, gpu.list->close());
    ASSERT_EQ(kOk, other->close());
    CommandList* lists[] = {gpu.list.get(), other.get()};
    const RecordedWork before = gpu.queue->executedWork();
    ASSERT_EQ(kOk, gpu.queue->executeCommandLists(2, lists));
    const RecordedWork after = gpu.queue->executedWork();
    EXPECT_EQ(3u, after.drawCalls - before.drawCalls);
    EXPECT_EQ(2u, after.pipelineChanges - before.pipelineChanges);
    gpu.waitIdle();
    ASSERT_EQ(kOk, gpu.allocator->reset());
    ASSERT_EQ(kOk, gpu.list->reset(*gpu.allocator, nullptr));
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFF0000FFu, pixel(pixels, 1, 4));
    EXPECT_EQ(0xFF00FF00u, pixel(pixels, 6, 4));
}

// A worker may make a pipeline ahead of its first draw; a draw that meets it still being made
// waits for it, and preparing a made pipeline again makes nothing new.
TEST_F(GpuTest, APipelinePreparedOnAWorkerDrawsAsOneMadeByItsFirstDraw)
{
    makeTarget(8);
    buildPipeline();
    makeImage({0xFFFFFFFF}, 1, 1);
    std::thread worker([&] { pipeline->prepare(); });
    gpu.list->clearRenderTargetView(rtvHeap->cpuStart(), {0, 0, 0, 1});
    drawQuad(0, 0, 8, 4, {0, 1, 0, 1});
    worker.join();
    pipeline->prepare();
    drawQuad(0, 4, 8, 4, {1, 0, 0, 1});
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFF00FF00u, pixel(pixels, 3, 1));
    EXPECT_EQ(0xFF0000FFu, pixel(pixels, 3, 6));
}

TEST_F(GpuTest, QueriesCountExactSamplesStatisticsAndTime)
{
    makeTarget(8);
    buildPipeline();
    makeImage({0xFFFFFFFF}, 1, 1);
    std::unique_ptr<QueryHeap> occlusion, stats, stamps;
    ASSERT_EQ(kOk, gpu.device->createQueryHeap({QueryHeapType::Occlusion, 2}, occlusion));
    ASSERT_EQ(kOk, gpu.device->createQueryHeap({QueryHeapType::PipelineStatistics, 1}, stats));
    ASSERT_EQ(kOk, gpu.device->createQueryHeap({QueryHeapType::Timestamp, 2}, stamps));
    auto readback = gpu.buffer(HeapType::Readback, 16 + 88 + 16, kStateCopyDest);

    gpu.list->clearRenderTargetView(rtvHeap->cpuStart(), {0, 0, 0, 1});
    gpu.list->endQuery(*stamps, QueryType::Timestamp, 0);
    gpu.list->beginQuery(*occlusion, QueryType::Occlusion, 0);
    gpu.list->beginQuery(*stats, QueryType::PipelineStatistics, 0);
    drawQuad(1, 2, 3, 2); // covers exactly 3 x 2 pixel centres
    gpu.list->endQuery(*stats, QueryType::PipelineStatistics, 0);
    gpu.list->endQuery(*occlusion, QueryType::Occlusion, 0);
    gpu.list->beginQuery(*occlusion, QueryType::Occlusion, 1);
    gpu.list->endQuery(*occlusion, QueryType::Occlusion, 1);
    gpu.list->endQuery(*stamps, QueryType::Timestamp, 1);
    gpu.list->resolveQueryData(*occlusion, QueryType::Occlusion, 0, 2, *readback, 0);
    gpu.list->resolveQueryData(*stats, QueryType::PipelineStatistics, 0, 1, *readback, 16);
    gpu.list->resolveQueryData(*stamps, QueryType::Timestamp, 0, 2, *readback, 104);
    gpu.runAndWait();

    void* data = nullptr;
    ASSERT_EQ(kOk, readback->map(0, nullptr, &data));
    std::uint64_t samples[2], stamp[2];
    PipelineStatistics s;
    std::memcpy(samples, data, 16);
    std::memcpy(&s, static_cast<char*>(data) + 16, 88);
    std::memcpy(stamp, static_cast<char*>(data) + 104, 16);
    readback->unmap(0, nullptr);
    EXPECT_EQ(6u, samples[0]);
    EXPECT_EQ(0u, samples[1]);
    EXPECT_EQ(2u, s.iaPrimitives);
    EXPECT_GE(s.vsInvocations, 4u);
    EXPECT_GE(s.psInvocations, 6u);
    EXPECT_GE(stamp[1], stamp[0]);
}

// An occlusion query that saw nothing predicates the next draw away; one that saw samples lets
// it through. Lavapipe has conditional rendering, so the skip is the device's own.
TEST_F(GpuTest, PredicationOnAnEmptyOcclusionQuerySkipsTheDraw)
{
    makeTarget(8);
    buildPipeline();
    makeImage({0xFFFFFFFF}, 1, 1);
    ASSERT_TRUE(gpu.device->capabilities().predication);
    std::unique_ptr<QueryHeap> occlusion;
    ASSERT_EQ(kOk, gpu.device->createQueryHeap({QueryHeapType::Occlusion, 2}, occlusion));
    auto results = gpu.buffer(HeapType::Default, 16, kStateCopyDest);

    gpu.list->clearRenderTargetView(rtvHeap->cpuStart(), {0, 0, 0, 1});
    gpu.list->beginQuery(*occlusion, QueryType::BinaryOcclusion, 0);
    gpu.list->endQuery(*occlusion, QueryType::BinaryOcclusion, 0); // nothing drawn
    gpu.list->beginQuery(*occlusion, QueryType::BinaryOcclusion, 1);
    drawQuad(0, 0, 1, 1);
    gpu.list->endQuery(*occlusion, QueryType::BinaryOcclusion, 1);
    gpu.list->resolveQueryData(*occlusion, QueryType::BinaryOcclusion, 0, 2, *results, 0);
    EXPECT_TRUE(gpu.list->setPredication(results.get(), 0, PredicationOp::EqualZero));
    drawQuad(0, 4, 4, 4, {1, 0, 0, 1}); // skipped
    gpu.list->setPredication(results.get(), 8, PredicationOp::EqualZero);
    drawQuad(4, 4, 4, 4, {0, 1, 0, 1}); // drawn
    gpu.list->setPredication(results.get(), 0, PredicationOp::NotEqualZero);
    drawQuad(4, 0, 4, 4, {0, 0, 1, 1}); // drawn: the inverted test on the empty query
    gpu.list->setPredication(nullptr, 0, PredicationOp::EqualZero);
    gpu.runAndWait();
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFF000000u, pixel(pixels, 1, 6));
    EXPECT_EQ(0xFF00FF00u, pixel(pixels, 6, 6));
    EXPECT_EQ(0xFFFF0000u, pixel(pixels, 6, 1));
}

TEST_F(GpuTest, DepthTestKeepsTheNearerQuad)
{
    makeTarget(8);
    buildPipeline(Format::R8G8B8A8Unorm, Format::D32Float);
    makeImage({0xFFFFFFFF}, 1, 1);
    std::unique_ptr<Resource> depth;
    ASSERT_EQ(kOk, gpu.device->createCommittedResource(
                       HeapType::Default,
                       ResourceDesc::Texture2D(Format::D32Float, 8, 8, 1, kResourceFlagAllowDepthStencil),
                       kStateDepthWrite, nullptr, depth));
    std::unique_ptr<DescriptorHeap> dsvHeap;
    ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::Dsv, 1, false}, dsvHeap));
    gpu.device->createDepthStencilView(depth.get(), dsvHeap->cpuStart());
    const CpuDescriptorHandle dsv = dsvHeap->cpuStart();
    std::unique_ptr<QueryHeap> occlusion;
    ASSERT_EQ(kOk, gpu.device->createQueryHeap({QueryHeapType::Occlusion, 2}, occlusion));
    auto readback = gpu.buffer(HeapType::Readback, 16, kStateCopyDest);

    gpu.list->clearRenderTargetView(rtvHeap->cpuStart(), {0, 0, 0, 1});
    gpu.list->clearDepthStencilView(dsv, 0.5f);
    gpu.list->beginQuery(*occlusion, QueryType::Occlusion, 0);
    drawQuad(0, 0, 4, 8, {1, 0, 0, 1}, 0.25f, &dsv); // in front of the cleared depth: drawn
    gpu.list->endQuery(*occlusion, QueryType::Occlusion, 0);
    gpu.list->beginQuery(*occlusion, QueryType::Occlusion, 1);
    drawQuad(0, 0, 8, 8, {0, 1, 0, 1}, 0.75f, &dsv); // behind everything: never drawn
    gpu.list->endQuery(*occlusion, QueryType::Occlusion, 1);
    gpu.list->resolveQueryData(*occlusion, QueryType::Occlusion, 0, 2, *readback, 0);
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    void* data = nullptr;
    ASSERT_EQ(kOk, readback->map(0, nullptr, &data));
    std::uint64_t samples[2];
    std::memcpy(samples, data, 16);
    EXPECT_EQ(32u, samples[0]);
    EXPECT_EQ(0u, samples[1]);
    EXPECT_EQ(0xFF0000FFu, pixel(pixels, 0, 0)); // red over the left half
    EXPECT_EQ(0xFF000000u, pixel(pixels, 7, 7)); // right half keeps the clear colour
}

// A clear waits to become the load operation of the pass that draws into its view; whatever
// else touches the image before that pass must still see it in the recorded order.
TEST_F(GpuTest, WaitingClearsKeepTheRecordedOrder)
{
    makeTarget(8);
    buildPipeline(Format::R8G8B8A8Unorm, Format::D32Float);
    makeImage({0xFFFFFFFF}, 1, 1);
    const CpuDescriptorHandle rtv = rtvHeap->cpuStart();
    std::unique_ptr<Resource> copy, depth;
    ASSERT_EQ(kOk, gpu.device->createCommittedResource(HeapType::Default,
                                                       ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 8, 8),
                                                       kStateCopyDest, nullptr, copy));
    // A depth buffer smaller than the target: a pass with both covers only its 4x4 corner.
    ASSERT_EQ(kOk, gpu.device->createCommittedResource(
                       HeapType::Default,
                       ResourceDesc::Texture2D(Format::D32Float, 4, 4, 1, kResourceFlagAllowDepthStencil),
                       kStateDepthWrite, nullptr, depth));
    std::unique_ptr<DescriptorHeap> dsvHeap;
    ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::Dsv, 1, false}, dsvHeap));
    gpu.device->createDepthStencilView(depth.get(), dsvHeap->cpuStart());
    const CpuDescriptorHandle dsv = dsvHeap->cpuStart();

    // A copy taken before any draw sees the clear.
    gpu.list->clearRenderTargetView(rtv, {1, 0, 0, 1});
    gpu.list->transition(*target, kStateRenderTarget, kStateCopySource);
    gpu.list->copyTextureRegion(TextureCopyLocation::Subresource(copy.get(), 0), 0, 0, 0,
                                TextureCopyLocation::Subresource(target.get(), 0), nullptr);
    gpu.list->transition(*target, kStateCopySource, kStateRenderTarget);
    // The later of two clears of a view wins; a clear nothing draws over still happens by the
    // list's end.
    gpu.list->clearRenderTargetView(rtv, {0, 1, 0, 1});
    gpu.list->clearRenderTargetView(rtv, {0, 0, 1, 1});
    gpu.runAndWait();
    EXPECT_EQ(0xFFFF0000u, pixel(gpu.readTexture(*target, kStateRenderTarget), 5, 6));
    EXPECT_EQ(0xFF0000FFu, pixel(gpu.readTexture(*copy, kStateCopyDest), 5, 6));

    // The target's clear covers the whole target although the pass covers a corner; the depth
    // clear goes with the pass and keeps the quad behind it out.
    gpu.list->clearRenderTargetView(rtv, {0, 1, 0, 1});
    gpu.list->clearDepthStencilView(dsv, 0.5f);
    drawQuad(0, 0, 2, 2, {1, 1, 1, 1}, 0.25f, &dsv);
    drawQuad(0, 0, 4, 4, {1, 0, 0, 1}, 0.75f, &dsv);
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFFFFFFFFu, pixel(pixels, 1, 1));
    EXPECT_EQ(0xFF00FF00u, pixel(pixels, 3, 3));
    EXPECT_EQ(0xFF00FF00u, pixel(pixels, 7, 7));
}

// A cleared target moved to the copy-destination state keeps its clear back: a copy over all of
// it replaces the clear, a copy over part of it lands on the clear, and a target that goes back
// to drawing without a copy still shows the clear.
TEST_F(GpuTest, ACopyOverTheWholeTargetReplacesItsClear)
{
    makeTarget(4);
    const CpuDescriptorHandle rtv = rtvHeap->cpuStart();
    auto picture = texture(4, 4, std::vector<std::uint32_t>(16, 0xFF00FF00u));
    auto corner = texture(2, 2, std::vector<std::uint32_t>(4, 0xFF0000FFu));
    gpu.list->transition(*picture, kStatePixelShaderResource, kStateCopySource);
    gpu.list->transition(*corner, kStatePixelShaderResource, kStateCopySource);
    auto copyInto = [&](Resource& source, std::uint32_t x)
    {
        gpu.list->transition(*target, kStateRenderTarget, kStateCopyDest);
        gpu.list->copyTextureRegion(TextureCopyLocation::Subresource(target.get(), 0), x, 0, 0,
                                    TextureCopyLocation::Subresource(&source, 0), nullptr);
        gpu.list->transition(*target, kStateCopyDest, kStateRenderTarget);
    };

    gpu.list->clearRenderTargetView(rtv, {1, 0, 0, 1});
    copyInto(*picture, 0);
    gpu.runAndWait();
    auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFF00FF00u, pixel(pixels, 0, 0));
    EXPECT_EQ(0xFF00FF00u, pixel(pixels, 3, 3));

    gpu.list->clearRenderTargetView(rtv, {0, 0, 1, 1});
    copyInto(*corner, 2);
    gpu.runAndWait();
    pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFFFF0000u, pixel(pixels, 0, 0));
    EXPECT_EQ(0xFF0000FFu, pixel(pixels, 2, 0));
    EXPECT_EQ(0xFFFF0000u, pixel(pixels, 1, 3));

    gpu.list->clearRenderTargetView(rtv, {1, 1, 1, 1});
    gpu.list->transition(*target, kStateRenderTarget, kStateCopyDest);
    gpu.list->transition(*target, kStateCopyDest, kStateRenderTarget);
    gpu.runAndWait();
    EXPECT_EQ(0xFFFFFFFFu, pixel(gpu.readTexture(*target, kStateRenderTarget), 2, 2));
    EXPECT_TRUE(gpu.validationMessages().empty());
}

TEST_F(GpuTest, OffscreenChainPresentsKeepsImagesAndResizes)
{
    std::unique_ptr<SwapChain> chain;
    SwapChainDesc desc{16, 8, Format::R8G8B8A8Unorm, 3, kSwapChainFlagFrameLatencyWaitableObject};
    ASSERT_EQ(kOk, gpu.factory->createOffscreenSwapChain(*gpu.queue, desc, chain));
    ASSERT_EQ(kOk, chain->setMaximumFrameLatency(2));
    std::unique_ptr<DescriptorHeap> rtvs;
    ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::Rtv, 3, false}, rtvs));
    const std::uint32_t increment = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::Rtv);
    for (std::uint32_t frame = 0; frame < 5; ++frame)
    {
        ASSERT_TRUE(chain->frameLatencyWaitableObject()->wait(std::chrono::milliseconds(-1)));
        const std::uint32_t index = chain->currentBackBufferIndex();
        EXPECT_EQ(frame % 3, index);
        Resource* buffer = nullptr;
        ASSERT_EQ(kOk, chain->getBuffer(index, &buffer));
        const CpuDescriptorHandle rtv{rtvs->cpuStart().ptr + index * increment};
        gpu.device->createRenderTargetView(buffer, rtv);
        gpu.list->transition(*buffer, kStatePresent, kStateRenderTarget);
        gpu.list->clearRenderTargetView(rtv, {float(frame) / 4.0f, 0, 0, 1});
        gpu.list->transition(*buffer, kStateRenderTarget, kStatePresent);
        ASSERT_EQ(kOk, gpu.list->close());
        CommandList* lists[] = {gpu.list.get()};
        ASSERT_EQ(kOk, gpu.queue->executeCommandLists(1, lists));
        ASSERT_EQ(kOk, chain->present(1, 0));
        gpu.waitIdle();
        ASSERT_EQ(kOk, gpu.allocator->reset());
        ASSERT_EQ(kOk, gpu.list->reset(*gpu.allocator, nullptr));
    }
    EXPECT_EQ(kDxgiInvalidCall, chain->present(0, kPresentAllowTearing)); // chain made without tearing

    Resource* shown = nullptr;
    ASSERT_EQ(kOk, chain->getBuffer(chain->lastPresentedBufferIndex(), &shown));
    const auto pixels = gpu.readTexture(*shown, kStatePresent);
    EXPECT_EQ(0xFF0000FFu, *reinterpret_cast<const std::uint32_t*>(pixels.data())); // frame 4: red 1.0

    ASSERT_EQ(kOk, chain->resizeBuffers(3, 32, 24, Format::R8G8B8A8Unorm, desc.flags));
    ASSERT_EQ(kOk, chain->getBuffer(0, &shown));
    EXPECT_EQ(32u, shown->desc().width);
    EXPECT_EQ(24u, shown->desc().height);
    EXPECT_EQ(0u, chain->currentBackBufferIndex());
    EXPECT_EQ(kDxgiInvalidCall, chain->resizeBuffers(1, 32, 24, Format::R8G8B8A8Unorm, desc.flags));
}

// A kept frame is replayed as recorded: its list, submitted three times more long after it was
// recorded, two at a time, draws the frame's pixels over whatever the target held, with its
// descriptor set and spilled constants still in place (the validation layer would fail a list
// begun for one submission, or one pending twice without being meant for it).
TEST_F(GpuTest, AKeptFrameReplaysItsListsAndDrawsTheSamePixels)
{
    makeTarget(8);
    buildPipeline();
    makeImage({0xFFFFFFFF}, 1, 1);
    gpu.runAndWait();
    std::unique_ptr<SwapChain> chain;
    ASSERT_EQ(kOk, gpu.factory->createOffscreenSwapChain(*gpu.queue, {8, 8, Format::R8G8B8A8Unorm, 2, 0}, chain));

    ASSERT_EQ(kOk, gpu.queue->keepFramesForReplay());
    std::unique_ptr<CommandAllocator> frameAllocator;
    std::unique_ptr<CommandList> frame;
    ASSERT_EQ(kOk, gpu.device->createCommandAllocator(CommandListType::Direct, frameAllocator));
    ASSERT_EQ(kOk, gpu.device->createCommandList(CommandListType::Direct, *frameAllocator, frame));
    frame->clearRenderTargetView(rtvHeap->cpuStart(), {0, 0, 0, 1});
    drawQuad(2, 2, 4, 4, {0, 1, 0, 1}, 0, nullptr, frame.get());
    ASSERT_EQ(kOk, frame->close());
    CommandList* lists[] = {frame.get()};
    ASSERT_EQ(kOk, gpu.queue->executeCommandLists(1, lists));
    ASSERT_EQ(kOk, chain->present(0, 0));
    gpu.waitIdle();
    const auto drawn = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFF000000u, pixel(drawn, 0, 0));
    EXPECT_EQ(0xFF00FF00u, pixel(drawn, 3, 3));

    // Work after the present, not presented itself, is not part of the kept frame.
    gpu.list->clearRenderTargetView(rtvHeap->cpuStart(), {1, 0, 0, 1});
    gpu.runAndWait();
    EXPECT_EQ(0xFF0000FFu, pixel(gpu.readTexture(*target, kStateRenderTarget), 3, 3));

    ASSERT_EQ(kOk, gpu.queue->replayLastFrame(3, 2));
    EXPECT_EQ(drawn, gpu.readTexture(*target, kStateRenderTarget));
    // The replay counts as no executed work.
    EXPECT_EQ(1u, gpu.queue->executedWork().drawCalls);

    // Once its allocator is reset the frame's list is gone.
    ASSERT_EQ(kOk, frameAllocator->reset());
    EXPECT_EQ(kDxgiInvalidCall, gpu.queue->replayLastFrame(1, 1));
}

// Nothing is replayed that may not be: no kept frame, a present without lists, a list begun
// before keeping started, or a list whose allocator is gone.
TEST_F(GpuTest, ReplayRefusesFramesItCannotSubmitAgain)
{
    std::unique_ptr<SwapChain> chain;
    ASSERT_EQ(kOk, gpu.factory->createOffscreenSwapChain(*gpu.queue, {8, 8, Format::R8G8B8A8Unorm, 2, 0}, chain));
    // Two lists begun before keeping starts and one after; each its own allocator.
    std::unique_ptr<CommandAllocator> allocators[3];
    std::unique_ptr<CommandList> lists[3];
    auto makeList = [&](int i)
    {
        ASSERT_EQ(kOk, gpu.device->createCommandAllocator(CommandListType::Direct, allocators[i]));
        ASSERT_EQ(kOk, gpu.device->createCommandList(CommandListType::Direct, *allocators[i], lists[i]));
        ASSERT_EQ(kOk, lists[i]->close());
    };
    auto presentFrameOf = [&](int i)
    {
        CommandList* frame[] = {lists[i].get()};
        ASSERT_EQ(kOk, gpu.queue->executeCommandLists(1, frame));
        ASSERT_EQ(kOk, chain->present(0, 0));
        gpu.waitIdle();
    };
    makeList(0);
    makeList(1);
    presentFrameOf(0);
    EXPECT_EQ(kDxgiInvalidCall, gpu.queue->replayLastFrame(1, 1)); // not keeping

    ASSERT_EQ(kOk, gpu.queue->keepFramesForReplay());
    ASSERT_EQ(kOk, chain->present(0, 0));
    EXPECT_EQ(kDxgiInvalidCall, gpu.queue->replayLastFrame(1, 1)); // a frame without lists

    presentFrameOf(1);
    EXPECT_EQ(kDxgiInvalidCall, gpu.queue->replayLastFrame(1, 1)); // begun before keeping

    makeList(2);
    presentFrameOf(2);
    EXPECT_EQ(kInvalidArg, gpu.queue->replayLastFrame(1, 0)); // nothing may be in flight
    ASSERT_EQ(kOk, gpu.queue->replayLastFrame(1, 1));
    lists[2].reset();
    allocators[2].reset();
    EXPECT_EQ(kDxgiInvalidCall, gpu.queue->replayLastFrame(1, 1)); // its allocator is gone
}

TEST_F(GpuTest, TexturesAreWrittenAheadOfLaterQueueWorkAndCanBeWrittenAgain)
{
    // Source rows 24 bytes apart for 16-byte texel rows: the padding must not reach the texture.
    const ResourceDesc desc = ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 4, 2);
    std::unique_ptr<Resource> t;
    ASSERT_EQ(kOk, gpu.device->createCommittedResource(HeapType::Default, desc, kStateCopyDest, nullptr, t));
    auto write = [&](std::uint32_t first)
    {
        std::vector<std::uint32_t> rows(12, 0xDEADBEEFu);
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 4; ++x)
                rows[y * 6 + x] = first + y * 4 + x;
        const SubresourceData data{rows.data(), 24};
        return gpu.device->writeTexture(*t, 0, 1, &data);
    };
    auto expected = [](std::uint32_t first)
    {
        std::vector<std::uint8_t> bytes(32);
        for (std::uint32_t i = 0; i < 8; ++i)
        {
            const std::uint32_t v = first + i;
            std::memcpy(bytes.data() + i * 4, &v, 4);
        }
        return bytes;
    };
    ASSERT_EQ(kOk, write(0xFF000010u));
    EXPECT_EQ(expected(0xFF000010u), gpu.readTexture(*t, kStateCopyDest));
    // Again over the same texture, after it was read: the newer texels replace the older.
    ASSERT_EQ(kOk, write(0xFF000020u));
    EXPECT_EQ(expected(0xFF000020u), gpu.readTexture(*t, kStateCopyDest));

    // Refused: no texels, rows shorter than the texture's, subresources past its mips, a buffer.
    const std::uint32_t texels[8] = {};
    const SubresourceData none{nullptr, 16};
    const SubresourceData shortRows{texels, 12};
    const SubresourceData fine{texels, 16};
    EXPECT_EQ(kInvalidArg, gpu.device->writeTexture(*t, 0, 1, &none));
    EXPECT_EQ(kInvalidArg, gpu.device->writeTexture(*t, 0, 1, &shortRows));
    EXPECT_EQ(kInvalidArg, gpu.device->writeTexture(*t, 1, 1, &fine));
    EXPECT_EQ(kInvalidArg, gpu.device->writeTexture(*t, 0, 0, &fine));
    EXPECT_EQ(kInvalidArg, gpu.device->writeTexture(*upload(texels, sizeof texels), 0, 1, &fine));
    EXPECT_EQ(expected(0xFF000020u), gpu.readTexture(*t, kStateCopyDest));
}

TEST_F(GpuTest, TextureWritesLargerThanABatchAndTexturesGoneBeforeTheirWrite)
{
    // A texture dropped with its write still waiting takes the write with it.
    std::unique_ptr<Resource> gone;
    ASSERT_EQ(kOk, gpu.device->createCommittedResource(
                       HeapType::Default, ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 4, 4), kStateCopyDest,
                       nullptr, gone));
    const std::vector<std::uint32_t> small(16, 0xFF0000FFu);
    const SubresourceData smallData{small.data(), 16};
    ASSERT_EQ(kOk, gpu.device->writeTexture(*gone, 0, 1, &smallData));
    gone.reset();

    // 1024 x 1024 texels: more than the device stages before it hands the work to the queue.
    constexpr std::uint32_t side = 1024;
    std::unique_ptr<Resource> big;
    ASSERT_EQ(kOk, gpu.device->createCommittedResource(
                       HeapType::Default, ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, side, side),
                       kStateCopyDest, nullptr, big));
    std::vector<std::uint32_t> texels(side * side);
    for (std::uint32_t i = 0; i < texels.size(); ++i)
        texels[i] = 0xFF000000u | i;
    const SubresourceData bigData{texels.data(), side * 4};
    ASSERT_EQ(kOk, gpu.device->writeTexture(*big, 0, 1, &bigData));
    texels.clear(); // the CPU copy may go once the call returns
    const std::vector<std::uint8_t> read = gpu.readTexture(*big, kStateCopyDest);
    ASSERT_EQ(std::size_t(side) * side * 4, read.size());
    for (const std::uint32_t i : {0u, 1u, side, side * side / 2 + 7, side * side - 1})
    {
        std::uint32_t v = 0;
        std::memcpy(&v, read.data() + std::size_t(i) * 4, 4);
        EXPECT_EQ(0xFF000000u | i, v) << "texel " << i;
    }
}

// Every mip of a texture written in one call, with rows of the CPU copy wider than the texture's,
// reads back byte for byte: odd sizes down to one texel, and block-compressed rows of blocks.
TEST_F(GpuTest, WrittenMipChainsReadBackByteForByte)
{
    struct Case
    {
        Format format;
        std::uint32_t width, height, mips;
    };
    for (const Case c : {Case{Format::R8G8B8A8Unorm, 5, 3, 3}, Case{Format::BC3Unorm, 16, 8, 3},
                         Case{Format::BC1Unorm, 8, 8, 2}})
    {
        SCOPED_TRACE(static_cast<int>(c.format));
        const ResourceDesc desc = ResourceDesc::Texture2D(c.format, c.width, c.height, c.mips);
        std::unique_ptr<Resource> t;
        ASSERT_EQ(kOk, gpu.device->createCommittedResource(HeapType::Default, desc, kStateCopyDest, nullptr, t));
        std::vector<PlacedSubresourceFootprint> footprints(c.mips);
        std::vector<std::uint32_t> rows(c.mips);
        std::vector<std::uint64_t> rowBytes(c.mips);
        std::uint64_t total = 0;
        GetCopyableFootprints(desc, 0, c.mips, 0, footprints.data(), rows.data(), rowBytes.data(), &total);
        std::vector<std::vector<std::uint8_t>> mips(c.mips);
        std::vector<SubresourceData> data(c.mips);
        for (std::uint32_t m = 0; m < c.mips; ++m)
        {
            const std::uint64_t pitch = rowBytes[m] + 8; // padding that must not reach the texture
            mips[m].resize(pitch * rows[m]);
            for (std::size_t i = 0; i < mips[m].size(); ++i)
                mips[m][i] = static_cast<std::uint8_t>(i * 7 + m * 31 + 1);
            data[m] = {mips[m].data(), pitch};
        }
        ASSERT_EQ(kOk, gpu.device->writeTexture(*t, 0, c.mips, data.data()));
        for (std::uint32_t m = 0; m < c.mips; ++m)
        {
            std::vector<std::uint8_t> expected;
            for (std::uint32_t y = 0; y < rows[m]; ++y)
                expected.insert(expected.end(), mips[m].begin() + y * data[m].rowPitch,
                                mips[m].begin() + y * data[m].rowPitch + rowBytes[m]);
            EXPECT_EQ(expected, gpu.readTexture(*t, kStateCopyDest, m)) << "mip " << m;
        }
    }
}

TEST_F(GpuTest, ZeroedTexturesClearEveryMipInWriteOrder)
{
    // Written, then zeroed, then written again in part: the queue must keep that order.
    std::unique_ptr<Resource> t;
    ASSERT_EQ(kOk, gpu.device->createCommittedResource(
                       HeapType::Default, ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 4, 4, 3), kStateCopyDest,
                       nullptr, t));
    const std::vector<std::uint32_t> full(16, 0xFF00FF00u);
    const std::vector<std::uint32_t> smallMip(4, 0xFF00FF00u);
    const SubresourceData before[] = {{full.data(), 16}, {smallMip.data(), 8}, {smallMip.data(), 4}};
    ASSERT_EQ(kOk, gpu.device->writeTexture(*t, 0, 3, before));
    ASSERT_EQ(kOk, gpu.device->zeroTexture(*t));
    const std::uint32_t last = 0x11223344u;
    const SubresourceData after{&last, 4};
    ASSERT_EQ(kOk, gpu.device->writeTexture(*t, 2, 1, &after));
    EXPECT_EQ(std::vector<std::uint8_t>(64, 0), gpu.readTexture(*t, kStateCopyDest));
    EXPECT_EQ(std::vector<std::uint8_t>(16, 0), gpu.readTexture(*t, kStateCopyDest, 1));
    EXPECT_EQ((std::vector<std::uint8_t>{0x44, 0x33, 0x22, 0x11}), gpu.readTexture(*t, kStateCopyDest, 2));

    std::unique_ptr<Resource> compressed;
    ASSERT_EQ(kOk, gpu.device->createCommittedResource(HeapType::Default,
                                                       ResourceDesc::Texture2D(Format::BC3Unorm, 4, 4),
                                                       kStateCopyDest, nullptr, compressed));
    EXPECT_EQ(kInvalidArg, gpu.device->zeroTexture(*compressed));
    std::unique_ptr<Resource> buffer;
    ASSERT_EQ(kOk, gpu.device->createCommittedResource(HeapType::Default, ResourceDesc::Buffer(64), kStateCopyDest,
                                                       nullptr, buffer));
    EXPECT_EQ(kInvalidArg, gpu.device->zeroTexture(*buffer));
}

TEST_F(GpuTest, FenceEventWaitsForTheQueue)
{
    EXPECT_EQ(0u, gpu.fence->completedValue());
    ASSERT_EQ(kOk, gpu.queue->signal(*gpu.fence, 7));
    ASSERT_EQ(kOk, gpu.fence->setEventOnCompletion(7, *gpu.event));
    EXPECT_TRUE(gpu.event->wait(std::chrono::milliseconds(-1)));
    EXPECT_EQ(7u, gpu.fence->completedValue());
    ASSERT_EQ(kOk, gpu.fence->setEventOnCompletion(8, *gpu.event));
    EXPECT_FALSE(gpu.event->wait(std::chrono::milliseconds(0)));
    gpu.fenceValue = 8;
}

TEST_F(GpuTest, ValidationMessagesReachTheInfoQueue)
{
    // A barrier whose "before" state is not the resource's state is the kind of fault the
    // validation layers must catch and the tests must see.
    makeTarget(8);
    gpu.list->transition(*target, kStateCopyDest, kStateCopySource);
    gpu.runAndWait();
    EXPECT_THAT(gpu.validationMessages(), ::testing::Not(::testing::IsEmpty()));
    gpu.device->infoQueue()->clearStoredMessages();
}

} // namespace
} // namespace platform::gpu

namespace platform::gpu
{
namespace
{

// A pipeline over the given source ("vertex" and "pixel") drawing one full-window triangle into
// a 4x4 target, with the root signature of the test.
class ViewTest : public GpuTest
{
  protected:
    void build(const char* source, const RootSignatureDesc& rs)
    {
        std::string errors;
        ASSERT_EQ(kOk, CompileHlsl(source, "views", {}, "vertex", "vs_5_0", 0, vs, errors)) << errors;
        ASSERT_EQ(kOk, CompileHlsl(source, "views", {}, "pixel", "ps_5_0", 0, ps, errors)) << errors;
        Blob bytes;
        ASSERT_EQ(kOk, SerializeRootSignature(rs, bytes));
        ASSERT_EQ(kOk, gpu.device->createRootSignature(0, bytes.bytes.data(), bytes.bytes.size(), root));
        GraphicsPipelineStateDesc desc;
        desc.rootSignature = root.get();
        desc.vs = &vs;
        desc.ps = &ps;
        desc.rasterizer.cullMode = CullMode::None;
        desc.rtvFormats[0] = Format::R8G8B8A8Unorm;
        ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(desc, pipeline));
        makeTarget(4);
        gpu.list->clearRenderTargetView(rtvHeap->cpuStart(), {0, 0, 0, 1});
        const CpuDescriptorHandle rtv = rtvHeap->cpuStart();
        gpu.list->omSetRenderTargets(1, &rtv, nullptr);
        const Viewport viewport{0, 0, 4, 4, 0, 1};
        const Rect scissor{0, 0, 4, 4};
        gpu.list->rsSetViewports(1, &viewport);
        gpu.list->rsSetScissorRects(1, &scissor);
        gpu.list->setGraphicsRootSignature(*root);
        gpu.list->setPipelineState(*pipeline);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
    }
};

TEST_F(ViewTest, StagesAreLinkedBySemanticNotByDeclarationOrder)
{
    const char* source = R"(
struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD0; float4 colour : COLOR0; };
VsOut vertex(uint id : SV_VertexID)
{
    VsOut o;
    o.position = float4(id == 1 ? 3 : -1, id == 2 ? -3 : 1, 0, 1);
    o.uv = float2(0.25, 0.5);
    o.colour = float4(0, 0, 1, 1);
    return o;
}
float4 pixel(float4 position : SV_Position, float4 colour : COLOR0, float2 uv : TEXCOORD0) : SV_Target
{
    return colour + float4(uv.x * 0, 0, 0, 0);
}
)";
    build(source, {});
    gpu.list->drawInstanced(3, 1, 0, 0);
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFFFF0000u, pixel(pixels, 2, 2)); // blue, from COLOR0
}

} // namespace
} // namespace platform::gpu

namespace platform::gpu
{
namespace
{

TEST_F(ViewTest, RootConstantBufferViewAndConstantBufferTable)
{
    const char* source = R"(
cbuffer Red : register(b1) { float4 red; };
cbuffer Green : register(b2) { float4 green; };
float4 vertex(uint id : SV_VertexID) : SV_Position
{
    return float4(id == 1 ? 3 : -1, id == 2 ? -3 : 1, 0, 1);
}
float4 pixel() : SV_Target { return red + green; }
)";
    RootSignatureDesc rs;
    RootParameter rootCbv;
    rootCbv.type = RootParameterType::Cbv;
    rootCbv.shaderRegister = 1;
    RootParameter table;
    table.type = RootParameterType::DescriptorTable;
    table.ranges.push_back({DescriptorRangeType::Cbv, 1, 2, 0, 0});
    rs.parameters = {rootCbv, table};
    build(source, rs);

    // Red at offset 256 of one buffer (a root view into the middle), green at 512 through a table.
    std::vector<float> data(192, 0.0f);
    data[64] = 1;
    data[64 + 3] = 1;
    data[128 + 1] = 1;
    auto constants = upload(data.data(), data.size() * sizeof(float));
    std::unique_ptr<DescriptorHeap> cbvHeap;
    ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 1, true}, cbvHeap));
    gpu.device->createConstantBufferView({constants->gpuVirtualAddress() + 512, 256}, cbvHeap->cpuStart());

    DescriptorHeap* heaps[] = {cbvHeap.get()};
    gpu.list->setDescriptorHeaps(1, heaps);
    gpu.list->setGraphicsRootConstantBufferView(0, constants->gpuVirtualAddress() + 256);
    gpu.list->setGraphicsRootDescriptorTable(1, cbvHeap->gpuStart());
    gpu.list->drawInstanced(3, 1, 0, 0);
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFF00FFFFu, pixel(pixels, 1, 1)); // red + green
}

TEST_F(ViewTest, RootShaderResourceViewsReachStructuredAndRawBuffersInBothStages)
{
    // The vertex shader takes its colour from a structured buffer at t3 (as a bone palette
    // is read); the pixel shader scales it by a word of a raw buffer at t1, space 1.
    const char* source = R"(
struct Entry { float4 colour; };
StructuredBuffer<Entry> entries : register(t3);
ByteAddressBuffer scale : register(t1, space1);
struct VsOut { float4 position : SV_Position; float4 colour : COLOR0; };
VsOut vertex(uint id : SV_VertexID)
{
    VsOut o;
    o.position = float4(id == 1 ? 3 : -1, id == 2 ? -3 : 1, 0, 1);
    o.colour = entries[1].colour;
    return o;
}
float4 pixel(VsOut input) : SV_Target
{
    return input.colour * float4(asfloat(scale.Load(8)).xxx, 1);
}
)";
    RootSignatureDesc rs;
    RootParameter entries;
    entries.type = RootParameterType::Srv;
    entries.shaderRegister = 3;
    entries.visibility = ShaderVisibility::Vertex;
    RootParameter scale;
    scale.type = RootParameterType::Srv;
    scale.shaderRegister = 1;
    scale.registerSpace = 1;
    scale.visibility = ShaderVisibility::Pixel;
    rs.parameters = {entries, scale};
    build(source, rs);

    // Entries start 256 bytes into the buffer: entry 1 is green + blue. The scale word sits
    // at byte 8 of a view that starts at 512.
    std::vector<float> data(192, 0.0f);
    data[64 + 4 + 1] = 1;
    data[64 + 4 + 2] = 1;
    data[64 + 4 + 3] = 1;
    data[128 + 2] = 0.5f;
    auto buffer = upload(data.data(), data.size() * sizeof(float));
    gpu.list->setGraphicsRootShaderResourceView(0, buffer->gpuVirtualAddress() + 256);
    gpu.list->setGraphicsRootShaderResourceView(1, buffer->gpuVirtualAddress() + 512);
    gpu.list->drawInstanced(3, 1, 0, 0);
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFF808000u, pixel(pixels, 1, 1) & 0xFFFEFEFFu); // half green, half blue
}

TEST_F(ViewTest, DrawsThatMoveOneRootViewAtATimeReadWhereEachPoints)
{
    // Each draw fills one column: the colour of entry 1 at the first view (t3), scaled by the
    // word at byte 8 of the second (t1, space 1: another set). Between draws only one of the
    // views moves, and the last draw moves the first back.
    const char* source = R"(
struct Entry { float4 colour; };
StructuredBuffer<Entry> entries : register(t3);
ByteAddressBuffer scale : register(t1, space1);
float4 vertex(uint id : SV_VertexID) : SV_Position
{
    return float4(id == 1 ? 3 : -1, id == 2 ? -3 : 1, 0, 1);
}
float4 pixel() : SV_Target { return entries[1].colour * float4(asfloat(scale.Load(8)).xxx, 1); }
)";
    RootSignatureDesc rs;
    RootParameter entries;
    entries.type = RootParameterType::Srv;
    entries.shaderRegister = 3;
    RootParameter scale;
    scale.type = RootParameterType::Srv;
    scale.shaderRegister = 1;
    scale.registerSpace = 1;
    rs.parameters = {entries, scale};
    build(source, rs);

    std::vector<float> data(256, 0.0f);
    data[4 + 1] = data[4 + 3] = 1;   // at 0: green
    data[68 + 0] = data[68 + 3] = 1; // at 256: red
    data[128 + 2] = 1.0f;            // at 512: full
    data[192 + 2] = 0.5f;            // at 768: half
    auto buffer = upload(data.data(), data.size() * sizeof(float));
    const GpuVirtualAddress base = buffer->gpuVirtualAddress();
    // In a fresh cycle of the allocator (no root signature let go since), where written sets are
    // kept and taken again.
    gpu.runAndWait();
    const CpuDescriptorHandle rtv = rtvHeap->cpuStart();
    gpu.list->omSetRenderTargets(1, &rtv, nullptr);
    const Viewport viewport{0, 0, 4, 4, 0, 1};
    gpu.list->rsSetViewports(1, &viewport);
    gpu.list->setGraphicsRootSignature(*root);
    gpu.list->setPipelineState(*pipeline);
    gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
    const std::array<std::pair<std::uint64_t, std::uint64_t>, 4> views{
        {{256, 512}, {0, 512}, {0, 768}, {256, 768}}};
    for (std::size_t i = 0; i < views.size(); ++i)
    {
        const Rect column{std::int32_t(i), 0, std::int32_t(i) + 1, 4};
        gpu.list->rsSetScissorRects(1, &column);
        gpu.list->setGraphicsRootShaderResourceView(0, base + views[i].first);
        gpu.list->setGraphicsRootShaderResourceView(1, base + views[i].second);
        gpu.list->drawInstanced(3, 1, 0, 0);
    }
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    const std::array<std::uint32_t, 4> expected{0xFF0000FFu, 0xFF00FF00u, 0xFF008000u, 0xFF000080u};
    for (std::uint32_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i] & 0xFFFEFEFEu, pixel(pixels, i, 2) & 0xFFFEFEFEu) << i;
}

TEST_F(ViewTest, RootViewsOnAParameterOfAnotherKindOrOffTheAlignmentFailTheList)
{
    RootSignatureDesc rs;
    RootParameter constants;
    constants.num32BitValues = 4;
    rs.parameters = {constants};
    Blob bytes;
    ASSERT_EQ(kOk, SerializeRootSignature(rs, bytes));
    ASSERT_EQ(kOk, gpu.device->createRootSignature(0, bytes.bytes.data(), bytes.bytes.size(), root));
    auto buffer = gpu.buffer(HeapType::Upload, 256, kStateGenericRead);
    gpu.list->setGraphicsRootSignature(*root);
    gpu.list->setGraphicsRootShaderResourceView(0, buffer->gpuVirtualAddress());
    EXPECT_EQ(kInvalidArg, gpu.list->close());
    ASSERT_EQ(kOk, gpu.list->reset(*gpu.allocator, nullptr));

    // A view must start on the device's storage-buffer alignment (16 bytes on lavapipe).
    RootParameter view;
    view.type = RootParameterType::Srv;
    rs.parameters = {view};
    ASSERT_EQ(kOk, SerializeRootSignature(rs, bytes));
    ASSERT_EQ(kOk, gpu.device->createRootSignature(0, bytes.bytes.data(), bytes.bytes.size(), root));
    gpu.list->setGraphicsRootSignature(*root);
    gpu.list->setGraphicsRootShaderResourceView(0, buffer->gpuVirtualAddress() + 4);
    EXPECT_EQ(kInvalidArg, gpu.list->close());
    ASSERT_EQ(kOk, gpu.list->reset(*gpu.allocator, nullptr));
}

TEST_F(ViewTest, ClipDistancesCutTheTriangle)
{
    // The distance is x in clip space: the left half of the target is clipped away.
    const char* source = R"(
struct VsOut { float4 position : SV_Position; float clip : SV_ClipDistance0; };
VsOut vertex(uint id : SV_VertexID)
{
    VsOut o;
    o.position = float4(id == 1 ? 3 : -1, id == 2 ? -3 : 1, 0, 1);
    o.clip = o.position.x;
    return o;
}
float4 pixel(VsOut input) : SV_Target { return float4(1, 0, 0, 1); }
)";
    build(source, {});
    gpu.list->drawInstanced(3, 1, 0, 0);
    const auto pixels = gpu.readTexture(*target, kStateRenderTarget);
    EXPECT_EQ(0xFF000000u, pixel(pixels, 0, 2));
    EXPECT_EQ(0xFF000000u, pixel(pixels, 1, 0));
    EXPECT_EQ(0xFF0000FFu, pixel(pixels, 2, 2));
    EXPECT_EQ(0xFF0000FFu, pixel(pixels, 3, 3));
}

TEST_F(GpuTest, CopiesTakeTheSourceBox)
{
    // A 4x4 texture whose texel (x, y) is 0xFF0000yx.
    std::vector<std::uint32_t> texels;
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            texels.push_back(0xFF000000u | (y << 4) | x);
    auto source = texture(4, 4, texels);
    gpu.list->transition(*source, kStatePixelShaderResource, kStateCopySource);

    // Texture box (1, 2)-(3, 4) into a readback buffer.
    const ResourceDesc cropDesc = ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 2, 2);
    PlacedSubresourceFootprint crop;
    std::uint64_t cropBytes = 0;
    GetCopyableFootprints(cropDesc, 0, 1, 0, &crop, nullptr, nullptr, &cropBytes);
    auto readback = gpu.buffer(HeapType::Readback, cropBytes, kStateCopyDest);
    const Box box{1, 2, 0, 3, 4, 1};
    gpu.list->copyTextureRegion(TextureCopyLocation::Placed(readback.get(), crop), 0, 0, 0,
                                TextureCopyLocation::Subresource(source.get(), 0), &box);

    // Texture box (2, 0)-(4, 1) to texture position (0, 3), and footprint box (0, 1)-(1, 3)
    // of the staging buffer (the texels of column 0, rows 1-2) to texture position (3, 0).
    std::unique_ptr<Resource> copy;
    ASSERT_EQ(kOk, gpu.device->createCommittedResource(HeapType::Default,
                                                       ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 4, 4),
                                                       kStateCopyDest, nullptr, copy));
    const Box row{2, 0, 0, 4, 1, 1};
    gpu.list->copyTextureRegion(TextureCopyLocation::Subresource(copy.get(), 0), 0, 3, 0,
                                TextureCopyLocation::Subresource(source.get(), 0), &row);
    PlacedSubresourceFootprint whole;
    GetCopyableFootprints(source->desc(), 0, 1, 0, &whole, nullptr, nullptr, nullptr);
    const Box column{0, 1, 0, 1, 3, 1};
    gpu.list->copyTextureRegion(TextureCopyLocation::Subresource(copy.get(), 0), 3, 0, 0,
                                TextureCopyLocation::Placed(stagingBuffers.back().get(), whole), &column);
    gpu.list->transition(*copy, kStateCopyDest, kStateCopySource);
    gpu.runAndWait();

    void* data = nullptr;
    ASSERT_EQ(kOk, readback->map(0, nullptr, &data));
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    auto at = [&](std::uint32_t x, std::uint32_t y)
    {
        std::uint32_t v;
        std::memcpy(&v, bytes + y * crop.footprint.rowPitch + x * 4, 4);
        return v;
    };
    EXPECT_EQ(0xFF000021u, at(0, 0));
    EXPECT_EQ(0xFF000022u, at(1, 0));
    EXPECT_EQ(0xFF000031u, at(0, 1));
    EXPECT_EQ(0xFF000032u, at(1, 1));
    readback->unmap(0, nullptr);

    targetSize = 4;
    const auto pixels = gpu.readTexture(*copy, kStateCopySource);
    EXPECT_EQ(0xFF000002u, pixel(pixels, 0, 3));
    EXPECT_EQ(0xFF000003u, pixel(pixels, 1, 3));
    EXPECT_EQ(0xFF000010u, pixel(pixels, 3, 0));
    EXPECT_EQ(0xFF000020u, pixel(pixels, 3, 1));
}

TEST_F(GpuTest, AnEmptySourceBoxFailsTheList)
{
    auto source = texture(2, 2, {1, 2, 3, 4});
    gpu.list->transition(*source, kStatePixelShaderResource, kStateCopySource);
    auto readback = gpu.buffer(HeapType::Readback, 512, kStateCopyDest);
    PlacedSubresourceFootprint fp;
    GetCopyableFootprints(ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 1, 1), 0, 1, 0, &fp, nullptr,
                          nullptr, nullptr);
    const Box empty{1, 1, 0, 1, 2, 1};
    gpu.list->copyTextureRegion(TextureCopyLocation::Placed(readback.get(), fp), 0, 0, 0,
                                TextureCopyLocation::Subresource(source.get(), 0), &empty);
    EXPECT_EQ(kInvalidArg, gpu.list->close());
    ASSERT_EQ(kOk, gpu.list->reset(*gpu.allocator, nullptr));
}

} // namespace
} // namespace platform::gpu
