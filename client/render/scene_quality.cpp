/*
 * Draws the scene into offscreen colour and depth targets and then converts them to the output
 * size. Free functions fit the requested sample count and scale to the device and a memory budget;
 * createTargets stores the fitted result and builds matching textures and views. The constructor
 * makes all that does not depend on size, so createTargets can run repeatedly on one object. In a
 * frame, beginScene clears and binds, bindScene binds again, and finish resolves, filters and
 * copies depth. Between frames the targets rest in render-target and depth-write state, which
 * finish restores and the next clear relies on.
 */
#include "client/render/scene_quality.h"

#include "client/render/shader_compile.h"
#include "client/render/shader_jobs.h"
#include "client/settings/render_option_rules.h"

#include <algorithm>
#include <stdexcept>

namespace native
{

using namespace platform::gpu;

namespace
{

// A negative HRESULT is a failure; zero and positive success codes pass. The code appears in the
// message as a signed decimal.
void CheckQualityResult(HRESULT result, const std::string& step)
{
    if (result < 0)
        throw std::runtime_error(step + " failed: " + std::to_string(static_cast<std::int32_t>(result)));
}

// Both rectangles change together because scene and output sizes differ: a scissor left over from
// a smaller target would crop the next draw.
void SetViewportAndScissor(CommandList& list, std::uint32_t width, std::uint32_t height)
{
    const Viewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
    const Rect scissor{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    list.rsSetViewports(1, &viewport);
    list.rsSetScissorRects(1, &scissor);
}

// Bytes for colour and depth: each sample takes 4 bytes of R8G8B8A8 and 4 of D32, hence the 8.
// 1920 x 1080 with 4 samples at scale 100 costs 66,355,200. The single-sample resolve texture is
// not part of the sum. 64-bit factors keep the product from wrapping at 32 bits.
std::uint64_t BudgetCost(std::uint32_t width, std::uint32_t height, std::int32_t count, std::int32_t scale)
{
    const std::uint64_t w = std::max<std::uint64_t>(std::uint64_t{width} * std::uint64_t(scale) / 100, 1);
    const std::uint64_t h = std::max<std::uint64_t>(std::uint64_t{height} * std::uint64_t(scale) / 100, 1);
    return w * h * std::uint64_t(count) * 8;
}

// Halving from the count while the device lacks it; below 2 it is 1.
std::int32_t FitToDevice(std::int32_t count, const std::function<bool(std::int32_t)>& deviceSupports)
{
    // One sample is accepted without asking the device. With support for 1 and 4 only, a count of
    // 8 ends at 4 and a count of 2 at 1.
    while (count >= 2 && !deviceSupports(count))
        count /= 2;
    // Turns a zero or negative count into 1 too, since the loop leaves those untouched.
    return std::max(count, 1);
}

} // namespace

std::uint32_t ScaledExtent(std::uint32_t size, std::int32_t scale)
{
    if (scale <= 0)
        throw std::runtime_error("Invalid scene scale");
    // Widened before multiplying, so a large size cannot overflow, and rounded down: 1366 at 75
    // gives 1024. A size of 1 at 50 would give 0, which the clamp raises to 1 because a texture
    // needs a nonzero extent.
    const std::uint64_t scaled = std::uint64_t{size} * std::uint64_t(scale) / 100;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(scaled, 1, 0xFFFFFFFFu));
}

SceneQualitySettings FitSceneQualityBudget(std::uint32_t width, std::uint32_t height, SceneQualitySettings settings)
{
    ValidateSceneQuality(settings.msaa, settings.renderScale);
    // Samples go before resolution. For 3840 x 2160 at scale 200, 8 samples cost 2,123,366,400
    // bytes, above the limit of 1,073,741,824; 4 samples cost 1,061,683,200 and fit, so the scale
    // stays at 200.
    while (settings.msaa > 1 && BudgetCost(width, height, settings.msaa, settings.renderScale) > kSceneQualityBudgetBytes)
        settings.msaa /= 2;
    // Reached over budget only when the count is already 1. A scale of 100 or less is not lowered,
    // whatever it costs.
    while (settings.renderScale > 100 &&
           BudgetCost(width, height, settings.msaa, settings.renderScale) > kSceneQualityBudgetBytes)
        settings.renderScale -= 25;
    return settings;
}

SceneQualitySettings FitSceneQuality(std::uint32_t width, std::uint32_t height, SceneQualitySettings requested,
                                     const std::function<bool(std::int32_t)>& deviceSupports)
{
    ValidateSceneQuality(requested.msaa, requested.renderScale);
    requested.msaa = FitToDevice(requested.msaa, deviceSupports);
    SceneQualitySettings fitted = FitSceneQualityBudget(width, height, requested);
    // This pass can only lower the count, so a result within the budget stays within it. The scale
    // is not given up needlessly either, as the budget step touches it only once the count is 1.
    fitted.msaa = FitToDevice(fitted.msaa, deviceSupports);
    return fitted;
}

Blob CompileSceneQualityShader(std::string_view entryPoint, std::string_view profile, std::string_view source,
                               const std::vector<ShaderMacro>& defines)
{
    Blob code;
    std::string errors;
    const HRESULT hr = CompileRendererShader(source, kSceneQualityShaderName, defines, entryPoint, profile,
                                             kSceneQualityShaderFlags, code, errors);
    // The compiler's own text is preferred; the numeric result stands in when it left none.
    if (hr < 0)
        throw std::runtime_error("Compile scene quality filter: " +
                                 (errors.empty() ? std::to_string(static_cast<std::int32_t>(hr)) : errors));
    return code;
}

SceneQuality::SceneQuality(Device* device) : device_(device)
{
    if (device_ == nullptr)
        throw std::runtime_error("Scene quality requires a device");

    // The filter and both depth pipelines share this root signature. Parameter 0 is a table with
    // one texture and parameter 1 holds two 32-bit constants; finish addresses them by these
    // indexes, so the order here and the calls there must change together.
    RootSignatureDesc root;
    RootParameter table;
    table.type = RootParameterType::DescriptorTable;
    table.ranges.push_back(DescriptorRange{DescriptorRangeType::Srv, 1, 0, 0});
    table.visibility = ShaderVisibility::Pixel;
    RootParameter extent;
    extent.type = RootParameterType::Constants32Bit;
    extent.shaderRegister = 0;
    extent.num32BitValues = 2;
    extent.visibility = ShaderVisibility::Pixel;
    root.parameters = {table, extent};
    StaticSamplerDesc linear;
    linear.filter = Filter::MinMagLinearMipPoint;
    linear.comparisonFunc = ComparisonFunc::Always;
    linear.minLod = 0;
    linear.maxLod = 0;
    linear.visibility = ShaderVisibility::Pixel;
    root.staticSamplers = {linear};
    rootSignature_ = BuildRootSignature(*device_, root, "Serialize scene quality root", "Create scene quality root");

    const std::string_view filterText(kSceneQualityFilterShaderSource, kSceneQualityFilterShaderSourceLength);
    const std::string_view depthText(kSceneQualityDepthShaderSource, kSceneQualityDepthShaderSourceLength);
    const Blob filterVertex = CompileSceneQualityShader("vertex", "vs_5_0", filterText, {});
    const Blob filterPixel = CompileSceneQualityShader("pixel", "ps_5_0", filterText, {});
    GraphicsPipelineStateDesc filter;
    filter.rootSignature = rootSignature_.get();
    filter.vs = &filterVertex;
    filter.ps = &filterPixel;
    filter.rasterizer.cullMode = CullMode::None;
    filter.rasterizer.depthClipEnable = true;
    // The destination view passed to finish must have this format, since a pipeline's target
    // format has to match the view bound to it.
    filter.rtvFormats[0] = Format::R8G8B8A8Unorm;
    CheckQualityResult(device_->createGraphicsPipelineState(filter, filterPipeline_), "Create scene quality filter");

    const Blob depthVertex = CompileSceneQualityShader("vertex", "vs_5_0", depthText, {});
    const Blob depthPixel = CompileSceneQualityShader("pixel", "ps_5_0", depthText, {});
    const Blob msaaDepthPixel = CompileSceneQualityShader("pixel", "ps_5_0", depthText, {{"MULTISAMPLED", "1"}});
    GraphicsPipelineStateDesc depth;
    depth.rootSignature = rootSignature_.get();
    depth.vs = &depthVertex;
    depth.ps = &depthPixel;
    depth.rasterizer.cullMode = CullMode::None;
    depth.rasterizer.depthClipEnable = true;
    // Writes depth alone: no colour target is bound, and the Always comparison lets the new value
    // replace whatever the destination depth held. That destination must be D32Float to match the
    // pipeline.
    depth.numRenderTargets = 0;
    depth.blend[0].writeMask = 0;
    depth.dsvFormat = Format::D32Float;
    depth.depthStencil = {true, true, ComparisonFunc::Always};
    CheckQualityResult(device_->createGraphicsPipelineState(depth, depthResolvePipeline_), "Create depth resolve");
    // The description is reused with only the pixel shader swapped. HLSL reads a multisampled
    // texture through a different type from a plain one, so each kind needs its own compiled
    // shader.
    depth.ps = &msaaDepthPixel;
    CheckQualityResult(device_->createGraphicsPipelineState(depth, msaaDepthResolvePipeline_),
                       "Create MSAA depth resolve");

    // The heaps hold a single set of views, which createTargets overwrites in place. Work still
    // queued on the GPU must therefore be finished before the targets are made again.
    CheckQualityResult(device_->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvHeap_),
                       "Create scene quality RTV");
    CheckQualityResult(device_->createDescriptorHeap({DescriptorHeapType::Dsv, 1, false}, dsvHeap_),
                       "Create scene quality DSV");
    CheckQualityResult(device_->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 2, true}, srvHeap_),
                       "Create scene quality SRV");
    // The distance between descriptors depends on the device, so it is queried once here and used
    // by srvCpu and srvGpu.
    srvIncrement_ = device_->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
}

std::int32_t SceneQuality::supportedSampleCount(const Device& device, std::int32_t requested)
{
    MsaaSampleCountIndex(requested);
    return FitToDevice(requested,
                       [&device](std::int32_t count)
                       {
                           // Zero quality levels means the count is unsupported. Both formats must
                           // pass because colour and depth bound together need the same sample
                           // count.
                           const auto samples = static_cast<std::uint32_t>(count);
                           return device.multisampleQualityLevels(Format::R8G8B8A8Unorm, samples) > 0 &&
                                  device.multisampleQualityLevels(Format::D32Float, samples) > 0;
                       });
}

CpuDescriptorHandle SceneQuality::srvCpu(std::uint32_t slot) const
{
    return {srvHeap_->cpuStart().ptr + static_cast<std::uintptr_t>(slot) * srvIncrement_};
}

// The shader-visible address of the same slot that srvCpu gives for writing the view. The heap has
// two slots, and the index is not checked.
GpuDescriptorHandle SceneQuality::srvGpu(std::uint32_t slot) const
{
    return {srvHeap_->gpuStart().ptr + static_cast<std::uint64_t>(slot) * srvIncrement_};
}

void SceneQuality::createTargets(std::uint32_t width, std::uint32_t height, SceneQualitySettings requested)
{
    // Bad settings or a zero size throw before anything is released, so the previous targets
    // survive such a call.
    ValidateSceneQuality(requested.msaa, requested.renderScale);
    if (width == 0 || height == 0)
        throw std::runtime_error("Scene quality requires a nonzero target");
    const Device& device = *device_;
    const SceneQualitySettings fitted =
        FitSceneQuality(width, height, requested,
                        [&device](std::int32_t count) { return supportedSampleCount(device, count) == count; });

    colourTarget_.reset();
    depthTarget_.reset();
    resolveTarget_.reset();
    // Stored before the textures exist: if a creation below throws, settings() and the output size
    // already describe the new request while isConfigured() is false and the scene size is 0.
    settings_ = fitted;
    outputWidth_ = width;
    outputHeight_ = height;
    sceneWidth_ = 0;
    sceneHeight_ = 0;
    // The plain case keeps no targets, so beginScene, bindScene and finish would throw; callers
    // have to test isConfigured() first. One sample at a scale other than 100 still gets targets.
    if (fitted.msaa == 1 && fitted.renderScale == 100)
        return;

    const std::uint32_t sceneWidth = ScaledExtent(width, fitted.renderScale);
    const std::uint32_t sceneHeight = ScaledExtent(height, fitted.renderScale);
    const auto samples = static_cast<std::uint32_t>(fitted.msaa);
    // Held in locals until every creation has succeeded, so an exception frees them and no
    // half-built set reaches the members.
    std::unique_ptr<Resource> colour;
    std::unique_ptr<Resource> resolve;
    std::unique_ptr<Resource> depth;
    // The optimized clear value. Clearing to another colour in beginScene still works but may be
    // slower; the depth value below matches the 1.0 that beginScene uses.
    ClearValue colourClear;
    colourClear.format = Format::R8G8B8A8Unorm;
    colourClear.color = {0, 0, 0, 1};
    CheckQualityResult(device_->createCommittedResource(
                           HeapType::Default,
                           ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, sceneWidth, sceneHeight, 1,
                                                   kResourceFlagAllowRenderTarget, samples),
                           kStateRenderTarget, &colourClear, colour),
                       "Create scene quality color");
    // Made only for more than one sample. Its presence is what later selects the resolve path in
    // finish, and it rests in the shader-readable state between frames.
    if (samples > 1)
        CheckQualityResult(device_->createCommittedResource(
                               HeapType::Default,
                               ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, sceneWidth, sceneHeight, 1),
                               kStatePixelShaderResource, nullptr, resolve),
                           "Create scene quality resolve");
    ClearValue depthClear;
    depthClear.format = Format::D32Float;
    depthClear.depth = 1.0f;
    CheckQualityResult(device_->createCommittedResource(
                           HeapType::Default,
                           ResourceDesc::Texture2D(Format::D32Float, sceneWidth, sceneHeight, 1,
                                                   kResourceFlagAllowDepthStencil, samples),
                           kStateDepthWrite, &depthClear, depth),
                       "Create scene quality depth");

    device_->createRenderTargetView(colour.get(), rtvHeap_->cpuStart());
    device_->createDepthStencilView(depth.get(), dsvHeap_->cpuStart());
    // Slot 1: the depth as depth values (R32_FLOAT of the typeless depth); slot 0 the picture.
    device_->createShaderResourceView(depth.get(), nullptr, srvCpu(1));
    ShaderResourceViewDesc picture;
    picture.format = Format::R8G8B8A8Unorm;
    picture.mipLevels = 1;
    // Slot 0 shows the resolved texture if there is one and otherwise the colour target itself, so
    // the filter draw binds the same slot in both cases.
    device_->createShaderResourceView(resolve ? resolve.get() : colour.get(), &picture, srvCpu(0));

    colourTarget_ = std::move(colour);
    resolveTarget_ = std::move(resolve);
    depthTarget_ = std::move(depth);
    sceneWidth_ = sceneWidth;
    sceneHeight_ = sceneHeight;
}

void SceneQuality::beginScene(CommandList& list, const std::array<float, 4>& clearColour)
{
    if (!isConfigured())
        throw std::runtime_error("Scene quality target is not configured");
    // Clears go through the descriptor handles and need no bound target, so they can precede
    // bindScene. They cover the whole target.
    list.clearRenderTargetView(rtvHeap_->cpuStart(), clearColour);
    list.clearDepthStencilView(dsvHeap_->cpuStart(), 1.0f);
    bindScene(list);
}

// Binds without clearing, so what the scene has drawn so far is kept when a pass in between used
// other targets.
void SceneQuality::bindScene(CommandList& list)
{
    if (!isConfigured())
        throw std::runtime_error("Scene quality target is not configured");
    const CpuDescriptorHandle rtv = rtvHeap_->cpuStart();
    const CpuDescriptorHandle dsv = dsvHeap_->cpuStart();
    list.omSetRenderTargets(1, &rtv, &dsv);
    SetViewportAndScissor(list, sceneWidth_, sceneHeight_);
}

// Expects the destination views' images to be in render-target and depth-write state already, as
// only the object's own textures get barriers here. It replaces the list's descriptor heap, root
// signature, pipeline, topology, viewport and scissor, so later passes must set their own.
void SceneQuality::finish(CommandList& list, CpuDescriptorHandle destination, CpuDescriptorHandle destinationDepth)
{
    if (!isConfigured() || destination.ptr == 0)
        throw std::runtime_error("Scene quality finish requires a configured target and destination");
    if (resolveTarget_)
    {
        // A resolve needs its two textures in the source and destination states. Both return right
        // afterwards, since the filter draw samples the resolved one.
        const TransitionBarrier toResolve[] = {
            {colourTarget_.get(), kAllSubresources, kStateRenderTarget, kStateResolveSource},
            {resolveTarget_.get(), kAllSubresources, kStatePixelShaderResource, kStateResolveDest}};
        list.resourceBarrier(toResolve, 2);
        list.resolveSubresource(*resolveTarget_, 0, *colourTarget_, 0, Format::R8G8B8A8Unorm);
        const TransitionBarrier back[] = {
            {colourTarget_.get(), kAllSubresources, kStateResolveSource, kStateRenderTarget},
            {resolveTarget_.get(), kAllSubresources, kStateResolveDest, kStatePixelShaderResource}};
        list.resourceBarrier(back, 2);
    }
    else
        list.transition(*colourTarget_, kStateRenderTarget, kStatePixelShaderResource);

    // The heap has to be set before a root table can point into it.
    DescriptorHeap* heaps[] = {srvHeap_.get()};
    list.setDescriptorHeaps(1, heaps);
    list.setGraphicsRootSignature(*rootSignature_);
    list.setPipelineState(*filterPipeline_);
    list.iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
    SetViewportAndScissor(list, outputWidth_, outputHeight_);
    list.omSetRenderTargets(1, &destination, nullptr);
    list.setGraphicsRootDescriptorTable(0, srvGpu(0));
    // The root constants are raw 32-bit values, so the two floats are passed bit for bit.
    const float extent[2] = {static_cast<float>(outputWidth_), static_cast<float>(outputHeight_)};
    list.setGraphicsRoot32BitConstants(1, 2, extent, 0);
    list.drawInstanced(3, 1, 0, 0);

    if (destinationDepth.ptr != 0)
    {
        // The depth texture cannot be written and sampled in one state, so it is readable just for
        // this draw. The root signature, topology, viewport and constants set for the filter still
        // apply.
        list.transition(*depthTarget_, kStateDepthWrite, kStatePixelShaderResource);
        list.omSetRenderTargets(0, nullptr, &destinationDepth);
        // The pipeline must match the view in slot 1, whose texture has settings_.msaa samples.
        list.setPipelineState(settings_.msaa == 1 ? *depthResolvePipeline_ : *msaaDepthResolvePipeline_);
        list.setGraphicsRootDescriptorTable(0, srvGpu(1));
        list.drawInstanced(3, 1, 0, 0);
        list.transition(*depthTarget_, kStatePixelShaderResource, kStateDepthWrite);
        // Leaves the same binding as when depth is skipped: the destination colour with no depth.
        // A later pass that tests depth has to bind it itself.
        list.omSetRenderTargets(1, &destination, nullptr);
    }
    // Undoes the single-sample transition above; the resolve path has already put the colour
    // target back.
    if (!resolveTarget_)
        list.transition(*colourTarget_, kStatePixelShaderResource, kStateRenderTarget);
}

} // namespace native
