/*
 * Builds the pipelines and images of the glow effect and records its passes. The constructor makes
 * one root signature, three pipelines that differ only in blending, and descriptor heaps with nine
 * entries; resize sets the size, and the images follow on first use. A frame draws its scene into
 * targetHandle, then apply copies it to the destination and, if blurring, runs scene to half, half
 * to blurred and blurred onto the destination. Between frames the images rest in the render-target
 * state, which apply relies on at its start and restores at its end.
 */
#include "client/render/original_glow.h"

#include "client/render/gpu_failure.h"
#include "client/render/shader_compile.h"
#include "client/render/shader_jobs.h"

#include <limits>
#include <stdexcept>

namespace native
{

using namespace platform::gpu;

namespace
{


constexpr std::uint32_t kShaderFlags = 0x40800;
// Compared with width * height * 18 bytes: each of the three slots needs 4 bytes per pixel for the
// full image and about 1 for each of its two half-size images, so 3 * (4 + 1 + 1) = 18.
constexpr std::uint64_t kImageBudgetBytes = 268435456ull;
// Alpha is masked out of the additive passes, so the destination keeps the alpha that the first
// copy wrote.
constexpr std::uint8_t kWriteRgb = 0x7;

// Weights for one blur. Four side taps and the centre add up to 105/255 of the picture at quality
// 1 and 211/255 at quality 2, so a uniform picture cannot saturate while blurring.
struct QualityConstants
{
    float sideTap;
    float centreTap;
    float composition;
};

void CheckQuality(std::uint32_t quality)
{
    if (quality > 2)
        throw std::runtime_error("Original Options Glow quality must be 0..2");
}

// Quality 0 would fall through to the row of quality 2, but apply asks only when GlowNeedsBlur has
// returned true, which rules it out.
QualityConstants ConstantsOf(std::uint32_t quality)
{
    if (quality == 1)
        return {22 / 255.0f, 17 / 255.0f, 25 / 255.0f};
    return {44 / 255.0f, 35 / 255.0f, 50 / 255.0f};
}

} // namespace

void TransitionResource(CommandList& list, Resource& resource, std::uint32_t before, std::uint32_t after)
{
    list.transition(resource, before, after);
}

bool GlowNeedsBlur(std::uint32_t quality, std::uint8_t mode)
{
    CheckQuality(quality);
    return quality != 0 && mode != 3 && mode != 4;
}

OriginalGlow::OriginalGlow(Device* device) : device_(device)
{
    if (device_ == nullptr)
        throw std::runtime_error("Original Glow requires a graphics device");
    // Parameter 0 is a table with one texture and parameter 1 holds six 32-bit constants; pass
    // sets them by these indices, and the registers must match t0, b0 and s0 in the shader.
    RootSignatureDesc root;
    RootParameter table;
    table.type = RootParameterType::DescriptorTable;
    table.ranges.push_back(DescriptorRange{DescriptorRangeType::Srv, 1, 0, 0});
    table.visibility = ShaderVisibility::Pixel;
    RootParameter constants;
    constants.type = RootParameterType::Constants32Bit;
    constants.shaderRegister = 0;
    constants.num32BitValues = 6;
    constants.visibility = ShaderVisibility::Pixel;
    root.parameters = {table, constants};
    StaticSamplerDesc sampler;
    sampler.filter = Filter::MinMagLinearMipPoint;
    sampler.addressU = sampler.addressV = sampler.addressW = AddressMode::Wrap;
    sampler.mipLodBias = 0;
    sampler.maxAnisotropy = 0;
    sampler.comparisonFunc = ComparisonFunc::Always;
    sampler.minLod = 0;
    sampler.maxLod = std::numeric_limits<float>::max();
    sampler.shaderRegister = 0;
    sampler.visibility = ShaderVisibility::Pixel;
    root.staticSamplers = {sampler};
    rootSignature_ =
        BuildRootSignature(*device_, root, "Serialize original Glow root", "Create original Glow root");

    const Blob vs = CompileShader(kOriginalGlowShaderSource, kOriginalGlowShaderSourceLength, "original-ostrel-glow", "vertex", "vs_5_0",
                                  kShaderFlags, "Compile original Glow: ");
    const Blob ps = CompileShader(kOriginalGlowShaderSource, kOriginalGlowShaderSourceLength, "original-ostrel-glow", "pixel", "ps_5_0",
                                  kShaderFlags, "Compile original Glow: ");
    GraphicsPipelineStateDesc desc;
    desc.rootSignature = rootSignature_.get();
    desc.vs = &vs;
    desc.ps = &ps;
    desc.rasterizer.cullMode = CullMode::None;
    desc.depthStencil = {false, false, ComparisonFunc::Always};
    desc.rtvFormats[0] = Format::R8G8B8A8Unorm;
    ThrowIfDeviceFailed(device_->createGraphicsPipelineState(desc, copyPipeline_),
                        "Create original Glow copy pipeline", device_);
    // This is a reference into desc, so the edits below carry over to the next pipelines. The copy
    // pipeline has to be created before blending is switched on.
    RenderTargetBlendDesc& blend = desc.blend[0];
    blend.blendEnable = true;
    blend.srcBlend = Blend::SrcAlpha;
    blend.destBlend = Blend::One;
    blend.blendOp = BlendOp::Add;
    blend.writeMask = kWriteRgb;
    ThrowIfDeviceFailed(device_->createGraphicsPipelineState(desc, accumulatePipeline_),
                        "Create original Glow accumulation pipeline", device_);
    // The source is now multiplied by itself instead of by its alpha, which gives destination +
    // colour * colour.
    blend.srcBlend = Blend::SrcColor;
    ThrowIfDeviceFailed(device_->createGraphicsPipelineState(desc, composePipeline_),
                        "Create original Glow composition pipeline", device_);
    ThrowIfDeviceFailed(device_->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 9, true}, srvHeap_),
                        "Create Glow SRVs", device_);
    ThrowIfDeviceFailed(device_->createDescriptorHeap({DescriptorHeapType::Rtv, 9, false}, rtvHeap_),
                        "Create Glow RTVs", device_);
    srvIncrement_ = device_->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
    rtvIncrement_ = device_->descriptorHandleIncrementSize(DescriptorHeapType::Rtv);
}

OriginalGlow::~OriginalGlow() = default;

CpuDescriptorHandle OriginalGlow::rtv(std::uint32_t j) const
{
    return {rtvHeap_->cpuStart().ptr + static_cast<std::uintptr_t>(j) * rtvIncrement_};
}

void OriginalGlow::resize(std::uint32_t width, std::uint32_t height)
{
    // A side below 2 would make a half-size image of zero. The product is taken in 64 bits because
    // 16384 * 16384 * 18 does not fit in 32.
    if (width < 2 || height < 2 || width > 16384 || height > 16384 ||
        static_cast<std::uint64_t>(width) * height * 18 > kImageBudgetBytes)
        throw std::runtime_error("Original Glow targets exceed the render budget");
    // Nothing to remake until a frame has used the effect: the first targetHandle makes them.
    if (imagesAllocated())
        createImages(width, height);
    // Stored last, so if createImages throws, the old size still matches the old images.
    width_ = width;
    height_ = height;
}

void OriginalGlow::createImages(std::uint32_t width, std::uint32_t height)
{
    ClearValue clear;
    clear.format = Format::R8G8B8A8Unorm;
    clear.color = {0, 0, 0, 1};
    // All nine exist before any replaces the previous ones, so a failure keeps the old set.
    std::array<std::unique_ptr<Resource>, 9> created;
    for (std::uint32_t j = 0; j < 9; ++j)
    {
        // Images 0, 3 and 6 are the full-size ones; the two after each belong to the same slot and
        // are half-size, rounded down.
        const bool full = j % 3 == 0;
        ThrowIfDeviceFailed(
            device_->createCommittedResource(
                HeapType::Default,
                ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, full ? width : width / 2,
                                        full ? height : height / 2, 1, kResourceFlagAllowRenderTarget),
                kStateRenderTarget, &clear, created[j]),
            "Create original Glow image", device_);
    }
    // The previous images move into created and are released when this function returns, so the
    // GPU must have finished with them. The views below overwrite the same heap entries.
    images_.swap(created);
    for (std::uint32_t j = 0; j < 9; ++j)
    {
        device_->createRenderTargetView(images_[j].get(), rtv(j));
        device_->createShaderResourceView(
            images_[j].get(), nullptr,
            {srvHeap_->cpuStart().ptr + static_cast<std::uintptr_t>(j) * srvIncrement_});
    }
}

void OriginalGlow::requireImages()
{
    // New images are in no frame in flight, so they can be made while a frame is recorded.
    if (!imagesAllocated())
        createImages(width_, height_);
}

ResourceDesc OriginalGlow::imageDesc(std::uint32_t j) const
{
    if (!imagesAllocated())
        throw std::runtime_error("Invalid original Glow frame");
    return images_.at(j)->desc();
}

CpuDescriptorHandle OriginalGlow::targetHandle(std::uint32_t slot)
{
    if (!usable(slot))
        throw std::runtime_error("Invalid original Glow frame");
    requireImages();
    return rtv(3 * slot);
}

void OriginalGlow::pass(CommandList& list, std::uint32_t source, CpuDescriptorHandle target, std::uint32_t w,
                        std::uint32_t h, PipelineState& pipeline, float alpha, std::int32_t offsetX,
                        std::int32_t offsetY)
{
    const Viewport viewport{0, 0, static_cast<float>(w), static_cast<float>(h), 0, 1};
    const Rect scissor{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    list.rsSetViewports(1, &viewport);
    list.rsSetScissorRects(1, &scissor);
    list.omSetRenderTargets(1, &target, nullptr);
    list.setPipelineState(pipeline);
    // The source image must already be in the pixel-shader-resource state; apply makes that
    // transition before calling.
    list.setGraphicsRootDescriptorTable(0,
                                        {srvHeap_->gpuStart().ptr + std::uint64_t(source) * srvIncrement_});
    // Mirrors GlowParameters in the shader byte for byte. The unused float puts offset at byte 16,
    // where the shader's packing rules start it.
    struct
    {
        float extent[2];
        float alpha;
        float unused;
        std::int32_t offset[2];
    } constants{{static_cast<float>(w), static_cast<float>(h)}, alpha, 0.0f, {offsetX, offsetY}};
    static_assert(sizeof constants == 24);
    list.setGraphicsRoot32BitConstants(1, 6, &constants, 0);
    // No vertex buffer is bound: the vertex shader derives one screen-covering triangle from the
    // ids 0 to 2.
    list.drawInstanced(3, 1, 0, 0);
}

void OriginalGlow::apply(CommandList* list, std::uint32_t slot, CpuDescriptorHandle destination,
                         std::uint32_t quality, std::uint8_t mode)
{
    // Arguments, slot and quality are checked and the images made before the first command is
    // recorded, so a throw from these steps leaves the list untouched.
    if (list == nullptr || destination.ptr == 0)
        throw std::runtime_error("Original Glow requires commands and a destination");
    if (!usable(slot))
        throw std::runtime_error("Invalid original Glow frame");
    const bool blur = GlowNeedsBlur(quality, mode);
    requireImages();

    DescriptorHeap* heaps[] = {srvHeap_.get()};
    list->setDescriptorHeaps(1, heaps);
    list->setGraphicsRootSignature(*rootSignature_);
    list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
    const std::uint32_t b = 3 * slot;
    const std::uint32_t halfWidth = width_ / 2;
    const std::uint32_t halfHeight = height_ / 2;
    Resource& scene = *images_[b];
    Resource& half = *images_[b + 1];
    Resource& blurred = *images_[b + 2];

    TransitionResource(*list, scene, kStateRenderTarget, kStatePixelShaderResource);
    // Runs without blur too, since the world was drawn into the image and not into the
    // destination. A negative alpha tells the shader to keep the image's own.
    pass(*list, b, destination, width_, height_, *copyPipeline_, -1.0f, 0, 0);
    if (blur)
    {
        const QualityConstants k = ConstantsOf(quality);
        // With even sizes linear filtering averages 2 x 2 pixels: at 16 to 8, target centre 0.5
        // maps to 0.5 / 8 * 16 = 1.0, the border between source pixels 0 and 1.
        pass(*list, b, rtv(b + 1), halfWidth, halfHeight, *copyPipeline_, -1.0f, 0, 0);
        TransitionResource(*list, half, kStateRenderTarget, kStatePixelShaderResource);
        // The taps add to what is already there, so the previous use of this slot must be wiped
        // first.
        list->clearRenderTargetView(rtv(b + 2), {0.0f, 0.0f, 0.0f, 1.0f});
        // Offsets are in half-size pixels. The shader discards what a shifted picture does not
        // cover, so borders gather fewer taps and come out darker.
        constexpr std::int32_t kTaps[4][2] = {{-2, 0}, {2, 0}, {0, 2}, {0, -2}};
        for (const auto& tap : kTaps)
            pass(*list, b + 1, rtv(b + 2), halfWidth, halfHeight, *accumulatePipeline_, k.sideTap, tap[0],
                 tap[1]);
        pass(*list, b + 1, rtv(b + 2), halfWidth, halfHeight, *accumulatePipeline_, k.centreTap, 0, 0);
        TransitionResource(*list, blurred, kStateRenderTarget, kStatePixelShaderResource);
        // At quality 1 a uniform channel of 102 accumulates 9, 18, 27, 36 and, with the centre, 43
        // after rounding; its square adds 43 * 43 / 255, about 7, giving 109.
        pass(*list, b + 2, destination, width_, height_, *composePipeline_, k.composition, 0, 0);
        TransitionResource(*list, blurred, kStatePixelShaderResource, kStateRenderTarget);
        TransitionResource(*list, half, kStatePixelShaderResource, kStateRenderTarget);
    }
    TransitionResource(*list, scene, kStatePixelShaderResource, kStateRenderTarget);
}

} // namespace native
