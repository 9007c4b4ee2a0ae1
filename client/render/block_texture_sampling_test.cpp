// The software GPU as a second decoder: block-compressed levels uploaded the way the scene's
// textures are, sampled point-wise texel by texel, must give exactly what DecodeBlockLevel gives.
#include "client/render/scene_textures.h"
#include "client/render/shader_compile.h"
#include "client/world/block_compression.h"
#include "client/world/texture_operations.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

namespace native
{
namespace
{

using namespace platform::gpu;

// One level of the texture over the whole target: the pixel centre is the texel centre, and
// the point sampler reads that one texel of the chosen level.
constexpr const char* kLevelSamplingShader = R"(
cbuffer Level : register(b0)
{
    float2 levelSize;
    float level;
    float unused;
};
Texture2D image : register(t0);
SamplerState pointSampler : register(s0);
float4 vertex(uint id : SV_VertexID) : SV_Position
{
    return float4(id == 1 ? 3 : -1, id == 2 ? -3 : 1, 0, 1);
}
float4 pixel(float4 position : SV_Position) : SV_Target
{
    return image.SampleLevel(pointSampler, position.xy / levelSize, level);
}
)";

std::uint32_t LevelSide(std::uint32_t side, std::uint32_t level)
{
    for (std::uint32_t i = 0; i < level; ++i)
        side = side > 3 ? side / 2 : 1;
    return side;
}

// Random blocks for BC1-3 (every colour mode and index); for BC7 block b has mode b % 8 and
// partition (b / 8) % 64 over random remaining bits, so a level of 512 blocks or more shows
// every partition of every mode.
std::vector<std::uint8_t> RandomBlockLevel(Format format, std::uint32_t width, std::uint32_t height,
                                           std::mt19937& random)
{
    const std::uint32_t blockBytes = BlockFormatBytes(format);
    const std::uint32_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
    std::vector<std::uint8_t> level(std::size_t{blocks} * blockBytes);
    for (std::uint8_t& byte : level)
        byte = static_cast<std::uint8_t>(random());
    if (format != Format::BC7Unorm)
        return level;
    static constexpr std::uint8_t kPartitionBits[8] = {4, 6, 6, 6, 0, 0, 0, 6};
    for (std::uint32_t b = 0; b < blocks; ++b)
    {
        std::uint8_t* block = level.data() + std::size_t{b} * 16;
        const std::uint32_t mode = b % 8;
        const std::uint32_t partition = (b / 8) % (1u << kPartitionBits[mode]);
        // Mode bits, then the partition bits, least significant first over bytes 0 and 1.
        std::uint32_t head = block[0] | block[1] << 8;
        const std::uint32_t fieldBits = mode + 1 + kPartitionBits[mode];
        head &= ~((1u << fieldBits) - 1);
        head |= (1u << mode) | partition << (mode + 1);
        block[0] = static_cast<std::uint8_t>(head);
        block[1] = static_cast<std::uint8_t>(head >> 8);
    }
    return level;
}

class BlockTextureSamplingTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        RootParameter constants;
        constants.type = RootParameterType::Constants32Bit;
        constants.num32BitValues = 4;
        RootParameter table;
        table.type = RootParameterType::DescriptorTable;
        table.ranges.push_back({DescriptorRangeType::Srv, 1, 0, 0, 0});
        table.visibility = ShaderVisibility::Pixel;
        RootSignatureDesc rs;
        rs.parameters = {constants, table};
        StaticSamplerDesc sampler;
        sampler.filter = Filter::MinMagMipPoint;
        rs.staticSamplers.push_back(sampler);
        root = BuildRootSignature(*gpu.device, rs, "Serialize", "Create");
        const Blob vs = CompileShader(kLevelSamplingShader, std::strlen(kLevelSamplingShader), "sampling", "vertex",
                                      "vs_5_0", 0, "Compile ");
        const Blob ps = CompileShader(kLevelSamplingShader, std::strlen(kLevelSamplingShader), "sampling", "pixel",
                                      "ps_5_0", 0, "Compile ");
        GraphicsPipelineStateDesc desc;
        desc.rootSignature = root.get();
        desc.vs = &vs;
        desc.ps = &ps;
        desc.rasterizer.cullMode = CullMode::None;
        desc.rtvFormats[0] = Format::R8G8B8A8Unorm;
        ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(desc, pipeline));
        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 1, true}, srvHeap));
        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvHeap));
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    // Level `level` of the uploaded texture as the GPU samples it, as RGBA rows.
    std::vector<std::uint8_t> sampleLevel(std::uint32_t level, std::uint32_t width,
                                          std::uint32_t height)
    {
        std::unique_ptr<Resource> target;
        EXPECT_EQ(kOk, gpu.device->createCommittedResource(
                           HeapType::Default,
                           ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, width, height, 1, kResourceFlagAllowRenderTarget),
                           kStateRenderTarget, nullptr, target));
        gpu.device->createRenderTargetView(target.get(), rtvHeap->cpuStart());
        const CpuDescriptorHandle rtv = rtvHeap->cpuStart();
        CommandList& list = *gpu.list;
        list.omSetRenderTargets(1, &rtv, nullptr);
        const Viewport viewport{0, 0, float(width), float(height), 0, 1};
        const Rect scissor{0, 0, std::int32_t(width), std::int32_t(height)};
        list.rsSetViewports(1, &viewport);
        list.rsSetScissorRects(1, &scissor);
        list.setGraphicsRootSignature(*root);
        list.setPipelineState(*pipeline);
        DescriptorHeap* heaps[] = {srvHeap.get()};
        list.setDescriptorHeaps(1, heaps);
        const float constants[4] = {float(width), float(height), float(level), 0};
        list.setGraphicsRoot32BitConstants(0, 4, constants, 0);
        list.setGraphicsRootDescriptorTable(1, srvHeap->gpuStart());
        list.iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        list.drawInstanced(3, 1, 0, 0);
        return gpu.readTexture(*target, kStateRenderTarget);
    }

    // Uploads the image through the scene texture path and compares every level with the CPU
    // decoder: every channel of every texel equal, or at most `tolerance` apart.
    void expectGpuDecodesAsTheCpu(const TextureImage& image, int tolerance)
    {
        PendingTextureUpload upload = CreateSceneTexture(*gpu.device, image, srvHeap->cpuStart());
        gpu.list->transition(*upload.texture, kStateCopyDest, kStatePixelShaderResource);
        for (std::uint32_t level = 0; level <= image.mips.size(); ++level)
        {
            const std::uint32_t w = LevelSide(image.width, level);
            const std::uint32_t h = LevelSide(image.height, level);
            const TextureMip& mip = level == 0 ? image.base : image.mips[level - 1];
            const std::vector<std::uint8_t> cpu = DecodeBlockLevel(image.format, w, h, mip.bytes);
            const std::vector<std::uint8_t> sampled = sampleLevel(level, w, h);
            ASSERT_EQ(sampled.size(), cpu.size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < cpu.size(); i += 4)
            {
                bool close = true;
                for (std::size_t c = 0; c < 4; ++c)
                {
                    close = close && std::abs(int{cpu[i + c]} - int{sampled[i + c]}) <= tolerance;
                }
                if (close)
                    continue;
                if (differing++ < 8)
                {
                    const std::size_t texel = i / 4;
                    ADD_FAILURE() << "format " << static_cast<int>(image.format) << " level " << level << " texel ("
                                  << texel % w << ", " << texel / w << ") block "
                                  << (texel / w / 4) * ((w + 3) / 4) + (texel % w) / 4 << ": cpu "
                                  << int(cpu[i]) << "," << int(cpu[i + 1]) << "," << int(cpu[i + 2]) << ","
                                  << int(cpu[i + 3]) << " gpu " << int(sampled[i]) << "," << int(sampled[i + 1])
                                  << "," << int(sampled[i + 2]) << "," << int(sampled[i + 3]);
                }
            }
            EXPECT_EQ(differing, 0u) << "format " << static_cast<int>(image.format) << " level " << level;
        }
        gpu.list->transition(*upload.texture, kStatePixelShaderResource, kStateCopyDest);
        gpu.runAndWait();
    }

    TestGpu gpu;
    std::unique_ptr<RootSignature> root;
    std::unique_ptr<PipelineState> pipeline;
    std::unique_ptr<DescriptorHeap> srvHeap, rtvHeap;
};

// A 128 x 64 chain of random levels (512 blocks at the base, partial blocks from 2 x 1 down).
// With endpointsOnly, BC1-3 indices pick only the two endpoints of their palettes.
TextureImage RandomBlockChain(Format format, std::mt19937& random, bool endpointsOnly)
{
    TextureImage image;
    image.width = 128;
    image.height = 64;
    image.format = format;
    for (std::uint32_t level = 0; level < 8; ++level)
    {
        const std::uint32_t w = LevelSide(image.width, level);
        const std::uint32_t h = LevelSide(image.height, level);
        TextureMip mip{BlockFormatBytes(format) * ((w + 3) / 4), (h + 3) / 4, RandomBlockLevel(format, w, h, random)};
        const std::uint32_t blockBytes = BlockFormatBytes(format);
        for (std::size_t at = 0; endpointsOnly && at < mip.bytes.size(); at += blockBytes)
        {
            std::uint8_t* colour = mip.bytes.data() + at + blockBytes - 8;
            for (int k = 4; k < 8; ++k)
                colour[k] &= 0x55; // 2-bit indices 0 or 1
            if (format == Format::BC3Unorm)
                for (int k = 0; k < 6; ++k) // 3-bit indices 0 or 1
                    mip.bytes[at + 2 + k] &= static_cast<std::uint8_t>(0x249249249249ull >> (8 * k));
        }
        (level == 0 ? image.base : image.mips.emplace_back()) = std::move(mip);
    }
    return image;
}

TEST_F(BlockTextureSamplingTest, EveryLevelOfEveryFormatMatchesTheCpuDecoderTexelForTexel)
{
    // BC7 and the endpoints of BC1-3 (with BC2's explicit alpha) decode exactly alike: every mode
    // and partition of BC7, both BC1 colour modes and both BC3 alpha modes.
    std::mt19937 random(20261214);
    for (const Format format : {Format::BC1Unorm, Format::BC2Unorm, Format::BC3Unorm, Format::BC7Unorm})
        expectGpuDecodesAsTheCpu(RandomBlockChain(format, random, true), 0);
}

TEST_F(BlockTextureSamplingTest, InterpolatedPaletteEntriesDifferOnlyByTheSoftwareGpusRounding)
{
    // The software GPU interpolates BC1-3 palettes in 8-bit fixed point with approximate weights
    // (4/5 as 204/256, thirds truncated), so its in-between colours and alphas may be up to 2 off
    // the exactly rounded ones; layout, endpoints and index order must still agree.
    std::mt19937 random(7);
    for (const Format format : {Format::BC1Unorm, Format::BC2Unorm, Format::BC3Unorm})
        expectGpuDecodesAsTheCpu(RandomBlockChain(format, random, false), 2);
}

TEST_F(BlockTextureSamplingTest, GeneratedChainsOfOddSizesMatchToo)
{
    // Levels the mip generation encoded, over a size whose blocks are partial at every level.
    std::vector<std::uint8_t> rgba(std::size_t{21} * 11 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<std::uint8_t>((i * 97) ^ (i >> 3));
    for (const Format format : {Format::BC1Unorm, Format::BC2Unorm, Format::BC3Unorm})
    {
        TextureImage image;
        image.width = 21;
        image.height = 11;
        image.format = format;
        image.base = {BlockFormatBytes(format) * 6, 3, EncodeBlockLevel(format, 21, 11, rgba)};
        expectGpuDecodesAsTheCpu(BuildMipChain(std::move(image)), 2);
    }
}

} // namespace
} // namespace native
