#pragma once
// Support for the GPU tests that draw into a small picture and read it back: an RGBA8 colour
// target with an optional 32-bit depth buffer and their views, solid test textures, pixel checks,
// the scene's shaders, root signature and pipelines, and the scene root signature for tests that
// draw only unskinned geometry.

#include "client/render/login_pipelines.h"
#include "client/world/texture_image.h"
#include "platform/gpu/test_gpu.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace native::test
{

class TestPicture
{
  public:
    // Creates the target (and the depth buffer when asked) with their views.
    void create(platform::gpu::Device& device, std::uint32_t width, std::uint32_t height,
                bool withDepth = true)
    {
        using namespace platform::gpu;
        width_ = width;
        height_ = height;
        dsvs.reset();
        depth.reset();
        if (device.createCommittedResource(HeapType::Default,
                                           ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, width, height, 1,
                                                                   kResourceFlagAllowRenderTarget),
                                           kStateRenderTarget, nullptr, target) != kOk ||
            device.createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvs) != kOk)
            throw std::runtime_error("Test picture target not created");
        device.createRenderTargetView(target.get(), rtvs->cpuStart());
        if (!withDepth)
            return;
        if (device.createCommittedResource(
                HeapType::Default,
                ResourceDesc::Texture2D(Format::D32Float, width, height, 1, kResourceFlagAllowDepthStencil),
                kStateDepthWrite, nullptr, depth) != kOk ||
            device.createDescriptorHeap({DescriptorHeapType::Dsv, 1, false}, dsvs) != kOk)
            throw std::runtime_error("Test picture depth buffer not created");
        device.createDepthStencilView(depth.get(), dsvs->cpuStart());
    }

    // Clears the target to the colour (and the depth to 1), binds them and sets a viewport and
    // scissor over the whole picture.
    void begin(platform::gpu::CommandList& list, const std::array<float, 4>& clearColour) const
    {
        using namespace platform::gpu;
        const CpuDescriptorHandle rtv = rtvs->cpuStart();
        list.clearRenderTargetView(rtv, clearColour);
        if (dsvs)
        {
            const CpuDescriptorHandle dsv = dsvs->cpuStart();
            list.clearDepthStencilView(dsv, 1.0f);
            list.omSetRenderTargets(1, &rtv, &dsv);
        }
        else
        {
            list.omSetRenderTargets(1, &rtv, nullptr);
        }
        const Viewport viewport{0, 0, float(width_), float(height_), 0, 1};
        const Rect scissor{0, 0, std::int32_t(width_), std::int32_t(height_)};
        list.rsSetViewports(1, &viewport);
        list.rsSetScissorRects(1, &scissor);
    }

    std::vector<std::uint8_t> read(platform::gpu::TestGpu& gpu) const
    {
        return gpu.readTexture(*target, platform::gpu::kStateRenderTarget);
    }

    // The pixel as 0xAABBGGRR.
    std::uint32_t pixelAt(const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y) const
    {
        std::uint32_t p;
        std::memcpy(&p, pixels.data() + (std::size_t(y) * width_ + x) * 4, 4);
        return p;
    }

    // Red, green and blue of one pixel, each within one step of rounding.
    void expectRgb(const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y,
                   std::array<int, 3> expected) const
    {
        const std::uint8_t* p = pixels.data() + (std::size_t(y) * width_ + x) * 4;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(expected[c], p[c], 1) << "pixel " << x << "," << y << " channel " << c;
    }

    std::unique_ptr<platform::gpu::Resource> target, depth;
    std::unique_ptr<platform::gpu::DescriptorHeap> rtvs, dsvs;

  private:
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

// An RGBA8 texture of one colour.
inline TextureImage SolidTexture(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> texel)
{
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (std::size_t n = 0; n < rgba.size(); ++n)
        rgba[n] = texel[n % 4];
    return RgbaTextureImage(width, height, std::move(rgba));
}

// The scene root signature with a constant-buffer view in place of the bone palette: the
// unskinned entry points never read it, so no palette buffer is needed.
inline std::unique_ptr<platform::gpu::RootSignature>
CreateUnskinnedRootSignature(platform::gpu::Device& device)
{
    using namespace platform::gpu;
    RootSignatureDesc desc = LoginRootSignatureDesc();
    desc.parameters[4].type = RootParameterType::Cbv;
    desc.parameters[4].shaderRegister = 2;
    Blob bytes;
    std::unique_ptr<RootSignature> root;
    if (SerializeRootSignature(desc, bytes) != kOk ||
        device.createRootSignature(0, bytes.bytes.data(), bytes.bytes.size(), root) != kOk)
        throw std::runtime_error("Test root signature not created");
    return root;
}

// The scene's shaders compiled, its root signature and its pipeline set (and the clip-plane set
// when a table is given for it), as the picture tests draw with them.
inline void CreateScenePipelines(platform::gpu::Device& device, LoginShaders& shaders,
                                 std::unique_ptr<platform::gpu::RootSignature>& root, LoginPipelineTable& pipelines,
                                 LoginPipelineTable* clipPipelines = nullptr)
{
    shaders = LoginShaders::CompileAll();
    root = CreateLoginRootSignature(device);
    LoginPipelineContext context;
    context.device = &device;
    context.rootSignature = root.get();
    context.shaders = &shaders;
    CreateLoginPipelines(context, PipelineVariant{}, pipelines);
    if (clipPipelines == nullptr)
        return;
    PipelineVariant clipped;
    clipped.clipPlane = true;
    CreateLoginPipelines(context, clipped, *clipPipelines);
}

} // namespace native::test
