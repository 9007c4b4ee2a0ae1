/*
 * Draws a finished frame from an intermediate target to a destination through a 256-entry ramp. A
 * size must be set first; asking for the target handle then creates the target, and submitting
 * requires that it exists. Ramp buffers and their cached contents are kept per frame slot, while
 * the target, views and pipeline are shared by the slots.
 */
#include "client/render/color_correction.h"

#include "client/render/gpu_failure.h"
#include "client/render/shader_compile.h"
#include "client/render/shader_jobs.h"

#include <cstring>
#include <stdexcept>
#include <system_error>

namespace native
{

using namespace platform::gpu;

namespace
{

// 256 entries of four bytes each, the size of the words array that submit copies.
constexpr std::uint64_t kRampBytes = 1024;

} // namespace

bool ColorRampIsIdentity(const ColorRamp& ramp)
{
    // Scales each 16-bit entry to 8 bits with rounding. For i = 1, an entry of 257 gives (65535 +
    // 32767) / 65535 = 1 and passes, while 400 gives (102000 + 32767) / 65535 = 2 and makes the
    // ramp count as a correction.
    for (std::uint32_t i = 0; i < 256; ++i)
        if ((static_cast<std::uint32_t>(ramp[i]) * 255u + 32767u) / 65535u != i)
            return false;
    return true;
}

ColorCorrection::ColorCorrection(Device* device) : device_(device)
{
    if (device_ == nullptr)
        throw std::runtime_error("Color correction requires a graphics device");
    // Parameter 0 is a table for the target's view and parameter 1 a root view for the ramp.
    // submit fills them by these indices, and the root view lets it pick a slot's buffer by
    // address, without a descriptor for each.
    RootSignatureDesc root;
    RootParameter table;
    table.type = RootParameterType::DescriptorTable;
    table.ranges.push_back(DescriptorRange{DescriptorRangeType::Srv, 1, 0, 0});
    table.visibility = ShaderVisibility::Pixel;
    RootParameter rampView;
    rampView.type = RootParameterType::Srv;
    rampView.shaderRegister = 1;
    rampView.visibility = ShaderVisibility::Pixel;
    root.parameters = {table, rampView};
    rootSignature_ =
        BuildRootSignature(*device_, root, "Serialize per-client color root", "Create per-client color root");

    const Blob vs = CompileShader(kColorCorrectionShaderSource, kColorCorrectionShaderSourceLength, "client-color-correction", "vertex", "vs_5_0",
                                  0x48800, "Cannot compile per-client color correction: ");
    const Blob ps = CompileShader(kColorCorrectionShaderSource, kColorCorrectionShaderSourceLength, "client-color-correction", "pixel", "ps_5_0",
                                  0x48800, "Cannot compile per-client color correction: ");
    // desc only points at vs and ps, so both blobs must live until the pipeline is created.
    GraphicsPipelineStateDesc desc;
    desc.rootSignature = rootSignature_.get();
    desc.vs = &vs;
    desc.ps = &ps;
    desc.rasterizer.cullMode = CullMode::None;
    desc.rtvFormats[0] = Format::R8G8B8A8Unorm;
    ThrowIfDeviceFailed(device_->createGraphicsPipelineState(desc, pipeline_),
                        "Create per-client color pipeline", device_);
    ThrowIfDeviceFailed(device_->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 1, true}, srvHeap_),
                        "Create color input views", device_);
    ThrowIfDeviceFailed(device_->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvHeap_),
                        "Create color target views", device_);
    // Upload heap buffers stay in the generic read state, so submit needs no transition for them.
    for (auto& buffer : rampBuffers_)
        ThrowIfDeviceFailed(device_->createCommittedResource(HeapType::Upload,
                                                             ResourceDesc::Buffer(kRampBytes),
                                                             kStateGenericRead, nullptr, buffer),
                            "Create per-frame color ramp", device_);
}

ColorCorrection::~ColorCorrection()
{
    // The worker uses a raw pointer to the pipeline, so it must finish before the members are
    // destroyed.
    if (preparation_.valid())
        preparation_.wait();
}

void ColorCorrection::preparePipeline()
{
    if (preparationStarted_)
        return;
    // Set before the launch, so a failed thread start is not tried again.
    preparationStarted_ = true;
    try
    {
        preparation_ = std::async(std::launch::async, [pipeline = pipeline_.get()] { pipeline->prepare(); });
    }
    catch (const std::system_error&)
    {
        // No thread: the pass makes the pipeline.
    }
}

void ColorCorrection::resize(std::uint32_t width, std::uint32_t height)
{
    // The budget is 12 bytes per pixel against 256 MiB: 3840 x 2160 needs 99532800 bytes and
    // passes, 5000 x 5000 needs 300000000 and throws.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
        static_cast<std::uint64_t>(width) * height * 12 > 268435456ull)
        throw std::runtime_error("Per-client color targets exceed the render budget");
    // Nothing to remake until a frame has corrected colour: the first targetHandle makes it.
    if (targetsAllocated())
        createTarget(width, height);
    // Stored after createTarget, so if that throws the old size still matches the old target.
    width_ = width;
    height_ = height;
}

void ColorCorrection::createTarget(std::uint32_t width, std::uint32_t height)
{
    ClearValue clear;
    clear.format = Format::R8G8B8A8Unorm;
    clear.color = {0, 0, 0, 1};
    // Made before it replaces the previous one, so a failure keeps the old target.
    std::unique_ptr<Resource> created;
    ThrowIfDeviceFailed(
        device_->createCommittedResource(
            HeapType::Default,
            ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, width, height, 1, kResourceFlagAllowRenderTarget),
            kStateRenderTarget, &clear, created),
        "Create per-client color target", device_);
    target_ = std::move(created);
    // Both views are rewritten in place in their one-entry heaps. The handle keeps its value
    // across a resize, but the GPU must no longer be using the old views or target.
    device_->createRenderTargetView(target_.get(), rtvHeap_->cpuStart());
    device_->createShaderResourceView(target_.get(), nullptr, srvHeap_->cpuStart());
}

CpuDescriptorHandle ColorCorrection::targetHandle(std::uint32_t slot)
{
    // A zero width means that no resize has succeeded yet. The slot is only range-checked, as the
    // same handle is returned for each.
    if (slot >= 3 || width_ == 0)
        throw std::runtime_error("Invalid per-client color frame");
    // A new target is in no frame in flight, so it can be made while a frame is recorded.
    if (!targetsAllocated())
        createTarget(width_, height_);
    return rtvHeap_->cpuStart();
}

void ColorCorrection::submit(CommandList* list, std::uint32_t slot, CpuDescriptorHandle destination,
                             const ColorRamp& ramp)
{
    if (list == nullptr || slot >= 3 || !target_)
        throw std::runtime_error("Invalid per-client color submission");
    RampCache& cache = rampCache_[slot];
    // Each slot compares with what it last uploaded, so a changed ramp is written once per slot as
    // the slots come round. The valid flag forces the first upload even if the ramp equals the
    // zeroed cache. The slot's earlier frame must have finished on the GPU before its buffer is
    // rewritten.
    if (!cache.valid || cache.entries != ramp)
    {
        // An empty read range says that the processor will not read the mapped memory.
        const Range none{0, 0};
        void* data = nullptr;
        ThrowIfDeviceFailed(rampBuffers_[slot]->map(0, &none, &data), "Map per-frame color ramp", device_);
        std::uint32_t words[256];
        for (std::size_t i = 0; i < 256; ++i)
            words[i] = ramp[i];
        std::memcpy(data, words, sizeof words);
        rampBuffers_[slot]->unmap(0, nullptr);
        // Recorded only after the copy, so a failed map leaves the upload to be tried again.
        cache.entries = ramp;
        cache.valid = true;
        ++rampUploads_[slot];
    }
    Resource& target = *target_;
    list->transition(target, kStateRenderTarget, kStatePixelShaderResource);
    // This replaces the descriptor heaps bound on the list, so later draws that use others must
    // bind them again.
    DescriptorHeap* heaps[] = {srvHeap_.get()};
    list->setDescriptorHeaps(1, heaps);
    list->setGraphicsRootSignature(*rootSignature_);
    list->setPipelineState(*pipeline_);
    list->setGraphicsRootDescriptorTable(0, srvHeap_->gpuStart());
    list->setGraphicsRootShaderResourceView(1, rampBuffers_[slot]->gpuVirtualAddress());
    list->omSetRenderTargets(1, &destination, nullptr);
    list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
    list->drawInstanced(3, 1, 0, 0);
    list->transition(target, kStatePixelShaderResource, kStateRenderTarget);
}

} // namespace native
