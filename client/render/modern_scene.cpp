#include "client/render/modern_scene.h"

#include "client/render/scene_lighting_inputs.h"
#include "client/render/shader_compile.h"
#include "client/render/shader_jobs.h"
#include "client/settings/render_option_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

namespace native
{

using platform::gpu::CommandList;
using platform::gpu::CpuDescriptorHandle;
using platform::gpu::Format;
using platform::gpu::GpuDescriptorHandle;
using platform::gpu::Resource;

namespace
{

constexpr std::uint32_t kModernRtvOpaque = 0;
constexpr std::uint32_t kModernRtvLit = 1;
constexpr std::uint32_t kModernRtvMaterial = 2;
constexpr std::uint32_t kModernRtvTonemapped = 3;
constexpr std::uint32_t kModernRtvCount = 4;
constexpr std::uint32_t kModernDsvCount = 5; // depth, then the four cascades
// Shader resources: the lighting table (opaque, depth, cascades 0..3) and the finishing table
// (lit, depth, cascades again so the six-wide table reads only real views).
constexpr std::uint32_t kModernSrvLightTable = 0;
constexpr std::uint32_t kModernSrvFinishTable = 6;
constexpr std::uint32_t kModernSrvFxaaTable = 12;
constexpr std::uint32_t kModernSrvCount = 18;
constexpr std::uint64_t kModernShadowSlotBytes = 512;
constexpr std::uint32_t kModernShadowBlockFloats = 16 + 64 + 4;

void CheckModernResult(platform::gpu::HRESULT result, const std::string& step)
{
    if (result < 0)
        throw std::runtime_error(step + " failed: " + std::to_string(static_cast<std::int32_t>(result)));
}

platform::gpu::Blob CompileModernSceneShader(std::string_view entryPoint, std::string_view target)
{
    return CompileShader(kModernSceneShaderSource, kModernSceneShaderSourceLength, kModernSceneShaderName,
                         entryPoint, target, kModernSceneShaderFlags, "Compile modern scene: ");
}

void SetModernViewport(CommandList& list, std::uint32_t width, std::uint32_t height)
{
    const platform::gpu::Viewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
    const platform::gpu::Rect scissor{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    list.rsSetViewports(1, &viewport);
    list.rsSetScissorRects(1, &scissor);
}

} // namespace

ModernLightingFrame ModernLightingFrameOf(const SceneLightingInputs& inputs, std::int32_t minuteOfDay)
{
    ModernLightingFrame frame;
    frame.view = inputs.view;
    frame.projection = inputs.projection;
    if (inputs.nearPlane > 0 && inputs.farPlane > inputs.nearPlane)
    {
        frame.nearPlane = inputs.nearPlane;
        frame.farPlane = inputs.farPlane;
    }
    frame.fogStart = inputs.fogStart;
    frame.fogEnd = inputs.fogEnd;
    frame.fogEnabled = inputs.fogEnabled != 0;
    frame.fogColour = inputs.fogColour;
    frame.minuteOfDay = minuteOfDay;
    return frame;
}

std::int32_t LocalMinuteOfDay()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return -1;
    return local.tm_hour * 60 + local.tm_min;
}

ModernScene::ModernScene(platform::gpu::Device* device) : device_(device)
{
    if (device_ == nullptr)
        throw std::runtime_error("Modern scene requires a device");
    settings_ = ModernLightingPreset(2);
    daylight_ = ComputeModernDaylight(std::nullopt);
    created_ = std::chrono::steady_clock::now();

    using namespace platform::gpu;
    RootSignatureDesc root;
    RootParameter table;
    table.type = RootParameterType::DescriptorTable;
    table.ranges.push_back(DescriptorRange{DescriptorRangeType::Srv, 6, 0, 0});
    table.visibility = ShaderVisibility::Pixel;
    RootParameter constants;
    constants.type = RootParameterType::Constants32Bit;
    constants.shaderRegister = 0;
    constants.num32BitValues = 40;
    constants.visibility = ShaderVisibility::Pixel;
    RootParameter shadows;
    shadows.type = RootParameterType::Cbv;
    shadows.shaderRegister = 1;
    shadows.visibility = ShaderVisibility::Pixel;
    root.parameters = {table, constants, shadows};
    StaticSamplerDesc linear;
    linear.filter = Filter::MinMagMipLinear;
    linear.comparisonFunc = ComparisonFunc::Always;
    linear.visibility = ShaderVisibility::Pixel;
    root.staticSamplers = {linear};
    root_ = BuildRootSignature(*device_, root, "Serialize modern scene root", "Create modern scene root");

    const Blob vs = CompileModernSceneShader("vertex", "vs_5_0");
    const auto makePipeline = [&](std::string_view entry, Format target, std::unique_ptr<PipelineState>& out)
    {
        const Blob ps = CompileModernSceneShader(entry, "ps_5_0");
        GraphicsPipelineStateDesc desc;
        desc.rootSignature = root_.get();
        desc.vs = &vs;
        desc.ps = &ps;
        desc.rasterizer.cullMode = CullMode::None;
        if (target == Format::D32Float)
        {
            desc.numRenderTargets = 0;
            desc.dsvFormat = Format::D32Float;
            desc.depthStencil = {true, true, ComparisonFunc::Always};
        }
        else
            desc.rtvFormats[0] = target;
        CheckModernResult(device_->createGraphicsPipelineState(desc, out), std::string(entry));
    };
    makePipeline("light", Format::R16G16B16A16Float, lightPipeline_);
    makePipeline("tonemap", Format::R8G8B8A8Unorm, tonemapPipeline_);
    makePipeline("fxaa", Format::R8G8B8A8Unorm, fxaaPipeline_);
    makePipeline("depthCopy", Format::D32Float, depthCopyPipeline_);

    CheckModernResult(device_->createDescriptorHeap({DescriptorHeapType::Rtv, kModernRtvCount, false}, rtvHeap_),
                      "Create modern scene RTV");
    CheckModernResult(device_->createDescriptorHeap({DescriptorHeapType::Dsv, kModernDsvCount, false}, dsvHeap_),
                      "Create modern scene DSV");
    CheckModernResult(
        device_->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, kModernSrvCount, true}, srvHeap_),
        "Create modern scene SRV");
    rtvIncrement_ = device_->descriptorHandleIncrementSize(DescriptorHeapType::Rtv);
    dsvIncrement_ = device_->descriptorHandleIncrementSize(DescriptorHeapType::Dsv);
    srvIncrement_ = device_->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);

    CheckModernResult(device_->createCommittedResource(HeapType::Upload, ResourceDesc::Buffer(3 * kModernShadowSlotBytes),
                                                       kStateGenericRead, nullptr, constants_),
                      "Create modern scene constants");
    void* mapped = nullptr;
    const Range none{0, 0};
    CheckModernResult(constants_->map(0, &none, &mapped), "Map modern scene constants");
    constantsMapped_ = static_cast<std::uint8_t*>(mapped);
}

ModernScene::~ModernScene()
{
    if (constants_ && constantsMapped_ != nullptr)
        constants_->unmap(0, nullptr);
}

CpuDescriptorHandle ModernScene::rtv(std::uint32_t slot) const
{
    return {rtvHeap_->cpuStart().ptr + static_cast<std::uintptr_t>(slot) * rtvIncrement_};
}

CpuDescriptorHandle ModernScene::dsv(std::uint32_t slot) const
{
    return {dsvHeap_->cpuStart().ptr + static_cast<std::uintptr_t>(slot) * dsvIncrement_};
}

GpuDescriptorHandle ModernScene::srv(std::uint32_t slot) const
{
    return {srvHeap_->gpuStart().ptr + static_cast<std::uint64_t>(slot) * srvIncrement_};
}

void ModernScene::createTargets(std::uint32_t destinationWidth, std::uint32_t destinationHeight,
                                std::int32_t renderScalePercent)
{
    using namespace platform::gpu;
    const std::int32_t scale = std::clamp(renderScalePercent, 1, 200);
    renderScale_ = scale;
    const auto scaled = [scale](std::uint32_t size) -> std::uint32_t
    {
        if (size == 0)
            return 0;
        return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::uint64_t{size} * scale / 100));
    };

    configured_ = false;
    opaque_.reset();
    lit_target_.reset();
    material_.reset();
    depth_.reset();
    for (auto& cascade : cascades_)
        cascade.reset();
    tonemapped_.reset();
    tonemappedReadable_ = false;
    sceneWidth_ = sceneHeight_ = destinationWidth_ = destinationHeight_ = 0;
    lit_ = cascadesWritable_ = cascadesDrawn_ = finished_ = false;
    for (auto& cache : cascadeCache_)
        cache.valid = false;
    if (destinationWidth == 0 || destinationHeight == 0)
        return;

    const std::uint32_t width = scaled(destinationWidth);
    const std::uint32_t height = scaled(destinationHeight);
    const auto colourTarget = [&](Format format, std::array<float, 4> clearColour, const char* step,
                                  std::unique_ptr<Resource>& out)
    {
        ClearValue clear;
        clear.format = format;
        clear.color = clearColour;
        CheckModernResult(device_->createCommittedResource(
                              HeapType::Default,
                              ResourceDesc::Texture2D(format, width, height, 1, kResourceFlagAllowRenderTarget),
                              kStateRenderTarget, &clear, out),
                          step);
    };
    colourTarget(Format::R16G16B16A16Float, {0, 0, 0, 1}, "Create modern opaque target", opaque_);
    colourTarget(Format::R16G16B16A16Float, {0, 0, 0, 1}, "Create modern lit target", lit_target_);
    colourTarget(Format::R10G10B10A2Unorm, {0, 0, 0, 0}, "Create modern material target", material_);
    ClearValue depthClear;
    depthClear.format = Format::D32Float;
    depthClear.depth = 1.0f;
    CheckModernResult(device_->createCommittedResource(
                          HeapType::Default,
                          ResourceDesc::Texture2D(Format::D32Float, width, height, 1, kResourceFlagAllowDepthStencil),
                          kStateDepthWrite, &depthClear, depth_),
                      "Create modern depth");
    shadowMapSize_ = ModernShadowMapSize(settings_[0]);
    ClearValue shadowClear;
    shadowClear.format = Format::D16Unorm;
    shadowClear.depth = 1.0f;
    for (auto& cascade : cascades_)
        CheckModernResult(device_->createCommittedResource(
                              HeapType::Default,
                              ResourceDesc::Texture2D(Format::D16Unorm, shadowMapSize_, shadowMapSize_, 1,
                                                      kResourceFlagAllowDepthStencil),
                              kStatePixelShaderResource, &shadowClear, cascade),
                          "Create modern shadow cascades");

    ClearValue tonemappedClear;
    tonemappedClear.format = Format::R8G8B8A8Unorm;
    CheckModernResult(device_->createCommittedResource(
                          HeapType::Default,
                          ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, destinationWidth, destinationHeight, 1,
                                                  kResourceFlagAllowRenderTarget),
                          kStateRenderTarget, &tonemappedClear, tonemapped_),
                      "Create modern tonemapped image");

    sceneWidth_ = width;
    sceneHeight_ = height;
    destinationWidth_ = destinationWidth;
    destinationHeight_ = destinationHeight;
    writeViews();
    configured_ = true;
    ++targetGenerations_;
}

void ModernScene::writeViews()
{
    device_->createRenderTargetView(opaque_.get(), rtv(kModernRtvOpaque));
    device_->createRenderTargetView(lit_target_.get(), rtv(kModernRtvLit));
    device_->createRenderTargetView(material_.get(), rtv(kModernRtvMaterial));
    device_->createDepthStencilView(depth_.get(), dsv(0));
    for (std::uint32_t i = 0; i < 4; ++i)
        device_->createDepthStencilView(cascades_[i].get(), dsv(i + 1));
    const auto view = [&](Resource* resource, std::uint32_t slot)
    { device_->createShaderResourceView(resource, nullptr, {srvHeap_->cpuStart().ptr + std::uintptr_t{slot} * srvIncrement_}); };
    device_->createRenderTargetView(tonemapped_.get(), rtv(kModernRtvTonemapped));
    for (const std::uint32_t table : {kModernSrvLightTable, kModernSrvFinishTable, kModernSrvFxaaTable})
    {
        view(table == kModernSrvLightTable ? opaque_.get()
                                           : (table == kModernSrvFinishTable ? lit_target_.get() : tonemapped_.get()),
             table);
        view(depth_.get(), table + 1);
        for (std::uint32_t i = 0; i < 4; ++i)
            view(cascades_[i].get(), table + 2 + i);
    }
}

void ModernScene::applySettings(const ModernSettings& settings)
{
    ValidateModernSettings(settings);
    settings_ = settings;
    if (configured_ && ModernShadowMapSize(settings_[0]) != shadowMapSize_)
        createTargets(destinationWidth_, destinationHeight_, renderScale_);
}

bool ModernScene::setRayTracing(bool requested)
{
    rayTracingRequested_ = requested;
    return false;
}

void ModernScene::updateDaylight(const ModernLightingFrame& frame)
{
    if (daylightUpdated_)
        return;
    ValidateModernSettings(settings_);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - created_).count();
    daylight_ = ComputeModernDaylight(ModernDayFraction(settings_[10] == 1, frame.minuteOfDay, elapsed,
                                                        ModernDayLengthSeconds(settings_[11])));
    daylightUpdated_ = true;
}

void ModernScene::beginFrame(CommandList& list, const std::array<float, 4>& clearColour)
{
    using namespace platform::gpu;
    if (!configured_)
        throw std::runtime_error("Modern scene is not configured");
    if (lit_)
        list.transition(*opaque_, kStatePixelShaderResource, kStateRenderTarget);
    if (finished_)
        list.transition(*lit_target_, kStatePixelShaderResource, kStateRenderTarget);
    if (tonemappedReadable_)
        list.transition(*tonemapped_, kStatePixelShaderResource, kStateRenderTarget);
    tonemappedReadable_ = false;
    if (cascadesWritable_)
        for (auto& cascade : cascades_)
            list.transition(*cascade, kStateDepthWrite, kStatePixelShaderResource);
    lit_ = finished_ = cascadesWritable_ = cascadesDrawn_ = false;
    daylightUpdated_ = false;
    list.clearRenderTargetView(rtv(kModernRtvOpaque), clearColour);
    list.clearRenderTargetView(rtv(kModernRtvLit), {0, 0, 0, 1});
    list.clearRenderTargetView(rtv(kModernRtvMaterial), {0, 0, 0, 0});
    list.clearDepthStencilView(dsv(0), 1.0f);
    setRenderTargets(list);
}

void ModernScene::setRenderTargets(CommandList& list)
{
    if (!configured_)
        throw std::runtime_error("Modern scene is not configured");
    const CpuDescriptorHandle target = rtv(lit_ ? kModernRtvLit : kModernRtvOpaque);
    const CpuDescriptorHandle depth = dsv(0);
    list.omSetRenderTargets(1, &target, &depth);
    SetModernViewport(list, sceneWidth_, sceneHeight_);
}

void ModernScene::beginSurfaces(CommandList& list)
{
    if (!configured_ || lit_)
        throw std::runtime_error("Modern surfaces draw between Begin and Light");
    const CpuDescriptorHandle targets[2] = {rtv(kModernRtvOpaque), rtv(kModernRtvMaterial)};
    const CpuDescriptorHandle depth = dsv(0);
    list.omSetRenderTargets(2, targets, &depth);
    SetModernViewport(list, sceneWidth_, sceneHeight_);
}

ShadowCascadeDraw ModernScene::beginShadowCascade(CommandList& list, std::uint32_t index,
                                                  const ModernLightingFrame& frame)
{
    using namespace platform::gpu;
    if (!configured_ || lit_ || index > 3)
        throw std::runtime_error("Shadow cascades are drawn once per frame, in order, before the lighting pass");
    if (index > 0 && !cascadesWritable_)
        throw std::runtime_error("Shadow cascade drawn before cascade 0");
    if (index == 0)
    {
        updateDaylight(frame);
        ModernCascadeFrame cascadeFrame;
        cascadeFrame.view = frame.view;
        cascadeFrame.projection = frame.projection;
        cascadeFrame.nearPlane = frame.nearPlane;
        cascadeFrame.farPlane = frame.farPlane;
        pending_ = ComputeShadowCascades(cascadeFrame, shadowMapSize_, ModernShadowDistance(settings_[1]),
                                         daylight_.direction);
        splits_ = pending_.splits;
        cascadeTime_ = std::chrono::steady_clock::now();
        if (!cascadesWritable_)
        {
            for (auto& cascade : cascades_)
                list.transition(*cascade, kStatePixelShaderResource, kStateDepthWrite);
            cascadesWritable_ = true;
        }
    }
    ModernCascadeCache& cache = cascadeCache_[index];
    if (ModernCascadeReusable(cache, index, pending_.spheres[index], daylight_.direction, cascadeTime_))
        return {activeCascades_[index], false};
    activeCascades_[index] = pending_.viewProjection[index];
    cache.active = activeCascades_[index];
    cache.sphere = pending_.spheres[index];
    cache.light = daylight_.direction;
    cache.drawn = cascadeTime_;
    cache.valid = true;
    const CpuDescriptorHandle target = dsv(index + 1);
    list.clearDepthStencilView(target, 1.0f);
    list.omSetRenderTargets(0, nullptr, &target);
    SetModernViewport(list, shadowMapSize_, shadowMapSize_);
    cascadesDrawn_ = true;
    return {activeCascades_[index], true};
}

std::array<float, 40> ModernScene::constantsFor(const ModernLightingFrame* frame) const
{
    static constexpr std::array<float, 5> saturation = {0.65f, 0.78f, 0.88f, 1.0f, 1.12f};
    static constexpr std::array<float, 3> sharpen = {0.0f, 0.25f, 0.5f};
    std::array<float, 40> c{};
    c[0] = static_cast<float>(sceneWidth_);
    c[1] = static_cast<float>(sceneHeight_);
    c[2] = 1.0f / static_cast<float>(std::max<std::uint32_t>(sceneWidth_, 1));
    c[3] = 1.0f / static_cast<float>(std::max<std::uint32_t>(sceneHeight_, 1));
    if (frame != nullptr)
    {
        c[4] = frame->projection[0][0];
        c[5] = frame->projection[1][1];
        c[6] = frame->projection[2][2];
        c[7] = frame->projection[3][2];
        c[16] = frame->fogColour[0];
        c[17] = frame->fogColour[1];
        c[18] = frame->fogColour[2];
        c[19] = frame->fogEnabled && settings_[4] > 0 ? 1.0f : 0.0f;
        c[20] = frame->fogStart;
        c[21] = frame->fogEnd;
    }
    for (int i = 0; i < 3; ++i)
    {
        c[8 + i] = daylight_.direction[static_cast<std::size_t>(i)];
        c[12 + i] = daylight_.colour[static_cast<std::size_t>(i)];
    }
    c[11] = daylight_.ambient;
    c[15] = daylight_.day;
    c[22] = 0.36f * std::exp2((static_cast<float>(settings_[6]) - 4.0f) / 2.0f);
    c[23] = saturation.at(static_cast<std::size_t>(settings_[14]));
    c[24] = settings_[15] == 1 ? 0.35f : 0.0f;
    c[25] = sharpen.at(static_cast<std::size_t>(settings_[13]));
    bool shadowMaps = shadowsEnabled();
    for (const ModernCascadeCache& cache : cascadeCache_)
        shadowMaps = shadowMaps && cache.valid;
    c[26] = shadowMaps ? 1.0f : 0.0f;
    c[27] = static_cast<float>(shadowMapSize_);
    // Sky light: blue by day, a dim cold blue by night.
    const float day = daylight_.day;
    c[28] = 0.35f + (0.75f - 0.35f) * day;
    c[29] = 0.40f + (0.82f - 0.40f) * day;
    c[30] = 0.60f + (1.0f - 0.60f) * day;
    c[31] = daylight_.stars;
    c[32] = static_cast<float>(destinationWidth_);
    c[33] = static_cast<float>(destinationHeight_);
    c[34] = 1.0f / static_cast<float>(std::max<std::uint32_t>(destinationWidth_, 1));
    c[35] = 1.0f / static_cast<float>(std::max<std::uint32_t>(destinationHeight_, 1));
    return c;
}

void ModernScene::bindFullscreen(CommandList& list, platform::gpu::PipelineState& pipeline, std::uint32_t firstSlot,
                                 const std::array<float, 40>& constants)
{
    platform::gpu::DescriptorHeap* heaps[] = {srvHeap_.get()};
    list.setDescriptorHeaps(1, heaps);
    list.setGraphicsRootSignature(*root_);
    list.setPipelineState(pipeline);
    list.setGraphicsRootDescriptorTable(0, srv(firstSlot));
    list.setGraphicsRoot32BitConstants(1, 40, constants.data(), 0);
    list.setGraphicsRootConstantBufferView(
        2, constants_->gpuVirtualAddress() + ((lightingPasses_ + 2) % 3) * kModernShadowSlotBytes);
    list.iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology::TriangleList);
}

void ModernScene::light(CommandList& list, const ModernLightingFrame& frame)
{
    using namespace platform::gpu;
    if (!configured_ || lit_)
        throw std::runtime_error("Modern scene lighting needs a configured scene and runs once per frame");
    updateDaylight(frame);
    const std::array<float, 40> constants = constantsFor(&frame);

    std::array<float, kModernShadowBlockFloats> block{};
    const Matrix4 inverseView = InvertMatrix(frame.view).value_or(kIdentityMatrix4);
    std::size_t at = 0;
    for (const auto& row : inverseView)
        for (const float value : row)
            block[at++] = value;
    for (const Matrix4& cascade : activeCascades_)
        for (const auto& row : cascade)
            for (const float value : row)
                block[at++] = value;
    for (const float split : splits_)
        block[at++] = split;
    std::memcpy(constantsMapped_ + (lightingPasses_ % 3) * kModernShadowSlotBytes, block.data(), sizeof block);
    ++lightingPasses_;

    list.transition(*opaque_, kStateRenderTarget, kStatePixelShaderResource);
    list.transition(*depth_, kStateDepthWrite, kStatePixelShaderResource);
    if (cascadesWritable_)
    {
        for (auto& cascade : cascades_)
            list.transition(*cascade, kStateDepthWrite, kStatePixelShaderResource);
        cascadesWritable_ = false;
    }
    bindFullscreen(list, *lightPipeline_, kModernSrvLightTable, constants);
    const CpuDescriptorHandle target = rtv(kModernRtvLit);
    list.omSetRenderTargets(1, &target, nullptr);
    SetModernViewport(list, sceneWidth_, sceneHeight_);
    list.drawInstanced(3, 1, 0, 0);
    list.transition(*depth_, kStatePixelShaderResource, kStateDepthWrite);
    lit_ = true;
    setRenderTargets(list);
}

void ModernScene::finish(CommandList& list, CpuDescriptorHandle destination)
{
    using namespace platform::gpu;
    if (!configured_ || destination.ptr == 0 || finished_)
        throw std::runtime_error("Modern scene finish requires a configured scene and destination");
    // Without a lighting pass the opaque picture goes through the tone curve unlit.
    std::uint32_t table = kModernSrvFinishTable;
    if (lit_)
        list.transition(*lit_target_, kStateRenderTarget, kStatePixelShaderResource);
    else
    {
        list.transition(*opaque_, kStateRenderTarget, kStatePixelShaderResource);
        table = kModernSrvLightTable;
        lit_ = true;
    }
    if (table == kModernSrvLightTable)
        list.transition(*lit_target_, kStateRenderTarget, kStatePixelShaderResource);
    finished_ = true;
    const std::array<float, 40> constants = constantsFor(nullptr);
    const bool antiAliased = settings_[12] == 1;
    const CpuDescriptorHandle tonemapTarget = antiAliased ? rtv(kModernRtvTonemapped) : destination;
    bindFullscreen(list, *tonemapPipeline_, table, constants);
    list.omSetRenderTargets(1, &tonemapTarget, nullptr);
    SetModernViewport(list, destinationWidth_, destinationHeight_);
    list.drawInstanced(3, 1, 0, 0);
    if (!antiAliased)
        return;
    list.transition(*tonemapped_, kStateRenderTarget, kStatePixelShaderResource);
    tonemappedReadable_ = true;
    bindFullscreen(list, *fxaaPipeline_, kModernSrvFxaaTable, constants);
    list.omSetRenderTargets(1, &destination, nullptr);
    list.drawInstanced(3, 1, 0, 0);
}

bool ModernScene::copyDepthTo(CommandList& list, CpuDescriptorHandle depthView)
{
    using namespace platform::gpu;
    if (!configured_ || depthView.ptr == 0)
        return false;
    list.transition(*depth_, kStateDepthWrite, kStatePixelShaderResource);
    bindFullscreen(list, *depthCopyPipeline_, kModernSrvFinishTable, constantsFor(nullptr));
    list.omSetRenderTargets(0, nullptr, &depthView);
    SetModernViewport(list, destinationWidth_, destinationHeight_);
    list.drawInstanced(3, 1, 0, 0);
    list.transition(*depth_, kStatePixelShaderResource, kStateDepthWrite);
    return true;
}

} // namespace native
