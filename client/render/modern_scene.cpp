/*
 * Draws the world through a high-range pipeline: surfaces fill an opaque and a material target,
 * one fullscreen pass lights them using depth, shadow cascades and terrain heights, and the
 * finishing passes apply bloom, adapted exposure, the tone curve and optional smoothing or
 * sharpening. A frame runs beginFrame, then surfaces and cascades 0 to 3, then light, then finish;
 * without light the unlit picture passes through. Boolean members record the state each image was
 * left in, and the next transitions depend on them. Settings, daylight and the validity of the
 * cascades reach the shaders through constantsFor.
 */
#include "client/render/modern_scene.h"

#include "client/render/scene_lighting_inputs.h"
#include "client/render/shader_compile.h"
#include "client/render/shader_jobs.h"
#include "client/render/world_drawing_hooks.h"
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

// Render-target views.
constexpr std::uint32_t kModernRtvOpaque = 0;
constexpr std::uint32_t kModernRtvLit = 1; // then surface light and surface in-scatter
constexpr std::uint32_t kModernRtvBloom = 4;
constexpr std::uint32_t kModernRtvTonemapped = 9;
constexpr std::uint32_t kModernRtvExposure = 10;
constexpr std::uint32_t kModernRtvMaterial = 12;
// Slots 0 to 12: opaque, three for the lighting pass, five bloom levels at 4 to 8, tonemapped, two
// exposure images at 10 and 11, material. The heap is created with exactly this many, so a new
// view needs a higher count.
constexpr std::uint32_t kModernRtvCount = 13;
constexpr std::uint32_t kModernDsvCount = 5; // depth, then the cascades' shared image
// Shader resources: eight-wide tables, one per pass source (the shader reads t0 the source,
// t1 depth, t2 the cascades' shared image, t3 the terrain heights, t6 the material or the first
// bloom level, t7 the exposure; t4 and t5 hold the depth again).
constexpr std::uint32_t kModernTableWidth = 8;
constexpr std::uint32_t kModernSrvLightTable = 0;
constexpr std::uint32_t kModernSrvLitTable = 8;     // two: exposure image 0, then 1
constexpr std::uint32_t kModernSrvBloomTable = 24;  // five: bloom level 0..4 as the source
constexpr std::uint32_t kModernSrvTonemappedTable = 64;
// Nine tables of eight: light at 0, lit at 8 and 16, bloom from 24 to 56, tonemapped at 64.
// updateTerrainHeights walks the heap in steps of the table width, so a new range must also be
// made of whole tables.
constexpr std::uint32_t kModernSrvCount = 72;
constexpr std::uint64_t kModernShadowSlotBytes = 2048;
// The Shadows block: inverse view, view, four cascades, splits, shadow, water and water colour,
// light count, 64 point-light rows, daylight.
constexpr std::size_t kModernShadowBlockFloats = 16 + 16 + 64 + 4 + 4 + 4 + 4 + 4 + 64 * 4 + 4;
// The block comes to 376 floats, or 1504 bytes. The slot size must also stay a multiple of 256,
// the alignment Direct3D 12 asks of constant buffer addresses, because slots are reached by
// offset.
static_assert(kModernShadowBlockFloats * 4 <= kModernShadowSlotBytes);
// The four tables from here on are indexed directly by a setting, with entry 0 as off.
// constantsFor reads them with at(), so an index outside a table throws instead of reading stray
// memory.
constexpr std::array<float, 4> kModernBloomStrength = {0.0f, 0.03f, 0.06f, 0.11f};
constexpr std::array<float, 4> kModernOcclusionStrength = {0.0f, 0.07f, 0.1f, 0.12f};
constexpr std::array<float, 4> kModernOcclusionSamples = {0.0f, 6.0f, 10.0f, 16.0f};
constexpr std::array<float, 3> kModernContactRays = {0.0f, 1.0f, 4.0f};

// Only negative results are failures, as usual for an HRESULT; success codes above 0 pass. The
// number is printed as signed decimal, so 0x80070057 shows up as -2147024809.
void CheckModernResult(platform::gpu::HRESULT result, const std::string& step)
{
    if (result < 0)
        throw std::runtime_error(step + " failed: " + std::to_string(static_cast<std::int32_t>(result)));
}

platform::gpu::Blob CompileModernSceneShader(std::string_view entryPoint, std::string_view target,
                                             const std::vector<platform::gpu::ShaderMacro>& defines = {})
{
    return CompileShader(kModernSceneShaderSource, kModernSceneShaderSourceLength, kModernSceneShaderName,
                         entryPoint, target, kModernSceneShaderFlags, "Compile modern scene: ", defines);
}

// Sets the scissor along with the viewport because Direct3D 12 always clips to it: a smaller
// rectangle left by an earlier pass would cut this one. The origin serves the shadow cascades,
// which draw into quarters of one image.
void SetModernViewport(CommandList& list, std::uint32_t width, std::uint32_t height, std::uint32_t x = 0,
                       std::uint32_t y = 0)
{
    const platform::gpu::Viewport viewport{static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                           static_cast<float>(height), 0, 1};
    const platform::gpu::Rect scissor{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                      static_cast<std::int32_t>(x + width), static_cast<std::int32_t>(y + height)};
    list.rsSetViewports(1, &viewport);
    list.rsSetScissorRects(1, &scissor);
}

} // namespace

// Translates the renderer's inputs into the frame that the shadow and lighting passes read, with
// defaults in place of unusable planes and null in place of unusable terrain. The terrain pointer
// is borrowed from inputs.groundHeights, so that grid has to stay alive and unchanged until
// light() has used the frame.
void FillModernLightingFrame(ModernLightingFrame& frame, const SceneLightingInputs& inputs,
                             std::int32_t minuteOfDay)
{
    frame.view = inputs.view;
    frame.projection = inputs.projection;
    // ComputeShadowCascades throws on inverted planes, so a near of 500 with a far of 400, or a
    // near of 0, falls back to the defaults. Both planes are replaced together, since one default
    // beside one input could be inverted again.
    const bool planes = inputs.nearPlane > 0 && inputs.farPlane > inputs.nearPlane;
    frame.nearPlane = planes ? inputs.nearPlane : ModernLightingFrame{}.nearPlane;
    frame.farPlane = planes ? inputs.farPlane : ModernLightingFrame{}.farPlane;
    frame.fogStart = inputs.fogStart;
    frame.fogEnd = inputs.fogEnd;
    frame.fogEnabled = inputs.fogEnabled != 0;
    frame.fogColour = inputs.fogColour;
    frame.minuteOfDay = minuteOfDay;
    // Negative time counts as 0, and the hour is wrapped off while the value is still a double:
    // 3725.5 becomes 125.5. A float has about seven digits, so converting first would make
    // long-running animation jerky.
    frame.animationSeconds = static_cast<float>(std::fmod(std::max(inputs.animationSeconds, 0.0), 3600.0));
    // Refilled in place: the list keeps its room from frame to frame.
    frame.pointLights.clear();
    // Lights are taken in input order until the limit is reached, and a skipped one uses up no
    // place. With too many lights the later ones are lost, so the order of the input decides which
    // remain.
    for (const UiSceneLight& light : inputs.lights)
    {
        if (frame.pointLights.size() == kModernPointLightLimit)
            break;
        // Written as a negation so that a NaN radius is skipped together with zero and negative
        // ones.
        if (!(light.radius > 0))
            continue;
        // An intensity that is zero, negative or NaN counts as 1. A channel of 0.5 becomes 1.0 at
        // intensity 2 and stays 0.5 at intensity 0.
        const float strength = light.intensity > 0 ? light.intensity : 1.0f;
        ModernPointLight point;
        point.position = light.position;
        for (std::size_t i = 0; i < 3; ++i)
            point.colour[i] = light.colour[i] * strength;
        point.radius = light.radius;
        frame.pointLights.push_back(point);
    }
    frame.waterEnabled = inputs.waterPresent != 0;
    frame.indoor = inputs.indoor != 0;
    frame.waterHeight = inputs.waterHeight;
    frame.deepWaterColour = ModernLightingFrame{}.deepWaterColour;
    // Only a whole square grid gives terrain normals.
    std::uint32_t side = 0;
    std::size_t samples = 0;
    const std::uint16_t* grid = inputs.groundHeights != nullptr ? inputs.groundHeights->heightGrid(side, samples) : nullptr;
    // The side is widened before squaring so that the product cannot wrap in 32 bits; a side of 3
    // must come with 9 samples. Otherwise the frame gets null and side 0, which
    // updateTerrainHeights treats as no terrain.
    const bool square = grid != nullptr && samples == std::size_t{side} * side;
    frame.terrainHeights = square ? grid : nullptr;
    frame.terrainSide = square ? side : 0;
    frame.staticWorld = inputs.sceneGeometry;
}

// Fills the scene's own frame so that its light list can reuse memory. The next call overwrites
// what the returned reference shows, so it must not be kept from one frame to the next.
const ModernLightingFrame& ModernScene::frameFor(const SceneLightingInputs& inputs, std::int32_t minuteOfDay)
{
    FillModernLightingFrame(frame_, inputs, minuteOfDay);
    return frame_;
}

// Creates what does not depend on the picture's size; the images come from createTargets, and
// until that has run with a non-zero size beginFrame throws. The order matters: createPipeline
// uses root_ and vertexShader_, and writeViews later needs the heaps, the increments and the
// one-texel terrain texture made here.
ModernScene::ModernScene(platform::gpu::Device* device) : device_(device)
{
    if (device_ == nullptr)
        throw std::runtime_error("Modern scene requires a device");
    settings_ = ModernLightingPreset(2);
    daylight_ = ComputeModernDaylight(std::nullopt);
    created_ = std::chrono::steady_clock::now();

    using namespace platform::gpu;
    // The order of the parameters is the index bindFullscreen binds them by: 0 the table, 1 the 40
    // constants, 2 the Shadows block. They cost 1 + 40 + 2 = 43 of the 64 words a Direct3D 12 root
    // signature may hold, which limits how far the constants can grow.
    RootSignatureDesc root;
    RootParameter table;
    table.type = RootParameterType::DescriptorTable;
    table.ranges.push_back(DescriptorRange{DescriptorRangeType::Srv, kModernTableWidth, 0, 0});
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

    vertexShader_ = CompileModernSceneShader("vertex", "vs_5_0");
    // The light pass is built per feature set at its first use (lightPipeline).
    createPipeline("prefilter", {}, Format::R11G11B10Float, prefilterPipeline_);
    createPipeline("downsample", {}, Format::R11G11B10Float, downsamplePipeline_);
    createPipeline("upsample", {}, Format::R11G11B10Float, upsamplePipeline_, 1, true);
    createPipeline("tonemap", {}, Format::R8G8B8A8Unorm, tonemapPipeline_);
    createPipeline("fxaa", {}, Format::R8G8B8A8Unorm, fxaaPipeline_);
    createPipeline("exposure", {}, Format::R32Float, exposurePipeline_);
    createPipeline("depthCopy", {}, Format::D32Float, depthCopyPipeline_);
    createPipeline("depthClear", {}, Format::D16Unorm, cascadeClearPipeline_);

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

    // Three slots used in turn, one per lighting pass. Pass n overwrites the slot of pass n - 3,
    // so the GPU must have finished that pass by then, while the two passes in between may still
    // be running.
    CheckModernResult(device_->createCommittedResource(HeapType::Upload, ResourceDesc::Buffer(3 * kModernShadowSlotBytes),
                                                       kStateGenericRead, nullptr, constants_),
                      "Create modern scene constants");
    void* mapped = nullptr;
    // An empty read range tells the driver that the CPU will not read this memory. The buffer then
    // stays mapped until the destructor, so light() can copy into it without mapping again.
    const Range none{0, 0};
    CheckModernResult(constants_->map(0, &none, &mapped), "Map modern scene constants");
    constantsMapped_ = static_cast<std::uint8_t*>(mapped);
    // Never read (the lighting pass is told there is no grid), but a view of the grid's kind.
    CheckModernResult(device_->createCommittedResource(HeapType::Default, ResourceDesc::Texture2D(Format::R16Uint, 1, 1),
                                                       kStatePixelShaderResource, nullptr, noTerrainHeights_),
                      "Create modern terrain heights");
}

// Builds one fullscreen pipeline on the shared vertex shader. A depth format as target gives a
// pipeline with no colour output that writes depth; a colour format gives one target, or the three
// of the lighting pass. No input layout is set, because these passes draw three vertices without a
// vertex buffer.
void ModernScene::createPipeline(std::string_view entry, const std::vector<platform::gpu::ShaderMacro>& defines,
                                 Format target, std::unique_ptr<platform::gpu::PipelineState>& out,
                                 std::uint32_t targets, bool additive)
{
    using namespace platform::gpu;
    const Blob ps = CompileModernSceneShader(entry, "ps_5_0", defines);
    GraphicsPipelineStateDesc desc;
    desc.rootSignature = root_.get();
    desc.vs = &vertexShader_;
    desc.ps = &ps;
    desc.rasterizer.cullMode = CullMode::None;
    if (target == Format::D32Float || target == Format::D16Unorm)
    {
        desc.numRenderTargets = 0;
        desc.dsvFormat = target;
        // Direct3D writes depth only while the depth test is on, so the test is enabled with
        // Always: the depth drawn replaces whatever was there.
        desc.depthStencil = {true, true, ComparisonFunc::Always};
    }
    else
    {
        desc.numRenderTargets = targets;
        desc.rtvFormats[0] = target;
        // These formats must equal those createTargets gives to surface light and surface
        // in-scatter, in the order of the views that follow kModernRtvLit.
        if (targets == 3)
        {
            desc.rtvFormats[1] = Format::R16G16B16A16Float;
            desc.rtvFormats[2] = Format::R11G11B10Float;
        }
    }
    // With both weights at One, the upsampled smaller level is added to what the larger level
    // already holds. Without blending, each step up would erase the detail of the level it draws
    // into.
    if (additive)
    {
        desc.blend[0].blendEnable = true;
        desc.blend[0].srcBlend = Blend::One;
        desc.blend[0].destBlend = Blend::One;
        desc.blend[0].blendOp = BlendOp::Add;
        desc.blend[0].srcBlendAlpha = Blend::One;
        desc.blend[0].destBlendAlpha = Blend::One;
        desc.blend[0].blendOpAlpha = BlendOp::Add;
    }
    CheckModernResult(device_->createGraphicsPipelineState(desc, out), std::string(entry));
}

// Finds the variant by its feature key and compiles it on first use, so the first frame with a new
// combination of features pays for a shader build.
platform::gpu::PipelineState& ModernScene::lightPipeline(const ModernLightFeatures& features)
{
    std::unique_ptr<platform::gpu::PipelineState>& pipeline = lightPipelines_[ModernLightVariantKey(features)];
    if (!pipeline)
    {
        // Built into a local so that a throw leaves the cached entry empty and the next call tries
        // again.
        std::unique_ptr<platform::gpu::PipelineState> built;
        createPipeline("light", ModernLightDefines(features), Format::R16G16B16A16Float, built, 3);
        pipeline = std::move(built);
    }
    return *pipeline;
}

// Reads the switches from constantsFor by index instead of from the settings, so that rules such
// as "no sky and no fog indoors" are written only once. Whoever moves a constant there must move
// its index here as well.
ModernLightFeatures ModernScene::lightFeatures(const ModernLightingFrame& frame) const
{
    const std::array<float, 40> c = constantsFor(&frame);
    ModernLightFeatures features;
    features.cascades = c[26] > 0.5f;
    features.sky = c[28] > 0.5f;
    features.water = frame.waterEnabled && c[29] > 0.0f;
    features.occlusion = c[37] > 0.0f;
    features.contact = c[38] > 0.0f;
    // The fog setting is a whole number held in a float, so the thresholds sit halfway between: 0
    // gives 0, 1 gives 1, and 2 or more gives 2.
    features.fog = c[39] >= 1.5f ? 2 : (c[39] > 0.5f ? 1 : 0);
    features.points = !frame.pointLights.empty();
    return features;
}

// Ends the mapping the constructor opened, while the buffer still exists; the members are released
// after this body.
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

// The GPU address, used when a table is bound. Views are written to the same slot through cpuStart
// instead, so the two must use the same increment.
GpuDescriptorHandle ModernScene::srv(std::uint32_t slot) const
{
    return {srvHeap_->gpuStart().ptr + static_cast<std::uint64_t>(slot) * srvIncrement_};
}

// Rebuilds the images and their views for a new size. configured_ drops first and rises last, so a
// throw on the way leaves a scene that beginFrame refuses. A zero width or height stops early in
// that same state. The old images are dropped at once, not through retired_ as terrain grids are,
// so the GPU must be done with them before this is called.
void ModernScene::createTargets(std::uint32_t destinationWidth, std::uint32_t destinationHeight,
                                std::int32_t renderScalePercent)
{
    using namespace platform::gpu;
    const std::int32_t scale = std::clamp(renderScalePercent, 1, 200);
    renderScale_ = scale;
    // 1920 at 75 percent gives 1440; 1 at 50 percent would round down to 0 and is raised to 1,
    // since a texture needs a size. The product is formed in 64 bits so that a large size cannot
    // overflow.
    const auto scaled = [scale](std::uint32_t size) -> std::uint32_t
    {
        if (size == 0)
            return 0;
        return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::uint64_t{size} * scale / 100));
    };

    configured_ = false;
    opaque_.reset();
    lit_target_.reset();
    surfaceLight_.reset();
    surfaceInScatter_.reset();
    depth_.reset();
    cascades_.reset();
    for (auto& level : bloom_)
        level.reset();
    tonemapped_.reset();
    tonemappedReadable_ = false;
    sceneWidth_ = sceneHeight_ = destinationWidth_ = destinationHeight_ = 0;
    lit_ = cascadesWritable_ = cascadesDrawn_ = finished_ = surfaceLightReadable_ = false;
    // The new shadow image holds no maps yet, so each cascade has to be drawn again before it may
    // be reused or sampled.
    for (auto& cache : cascadeCache_)
        cache.valid = false;
    if (destinationWidth == 0 || destinationHeight == 0)
        return;

    const std::uint32_t width = scaled(destinationWidth);
    const std::uint32_t height = scaled(destinationHeight);
    // The state passed in has to be the one the passes later transition from: bloom and exposure
    // images start out readable, the other colour images start as render targets. A change here
    // needs the matching change in beginFrame, light or finish.
    const auto colourTarget = [&](Format format, std::uint32_t w, std::uint32_t h, const std::array<float, 4>* clearColour,
                                  std::uint32_t state, const char* step, std::unique_ptr<Resource>& out)
    {
        ClearValue clear;
        clear.format = format;
        if (clearColour != nullptr)
            clear.color = *clearColour;
        CheckModernResult(device_->createCommittedResource(
                              HeapType::Default, ResourceDesc::Texture2D(format, w, h, 1, kResourceFlagAllowRenderTarget),
                              state, clearColour != nullptr ? &clear : nullptr, out),
                          step);
    };
    static constexpr std::array<float, 4> kOpaqueBlack = {0, 0, 0, 1};
    static constexpr std::array<float, 4> kClearBlack = {0, 0, 0, 0};
    colourTarget(Format::R16G16B16A16Float, width, height, &kOpaqueBlack, kStateRenderTarget,
                 "Create modern opaque target", opaque_);
    colourTarget(Format::R16G16B16A16Float, width, height, &kOpaqueBlack, kStateRenderTarget,
                 "Create modern lit target", lit_target_);
    colourTarget(Format::R10G10B10A2Unorm, width, height, &kClearBlack, kStateRenderTarget,
                 "Create modern material target", material_);
    materialReadable_ = false;
    colourTarget(Format::R16G16B16A16Float, width, height, &kOpaqueBlack, kStateRenderTarget,
                 "Create modern surface light", surfaceLight_);
    colourTarget(Format::R11G11B10Float, width, height, &kOpaqueBlack, kStateRenderTarget,
                 "Create modern surface in-scatter", surfaceInScatter_);
    ClearValue depthClear;
    depthClear.format = Format::D32Float;
    depthClear.depth = 1.0f;
    CheckModernResult(device_->createCommittedResource(
                          HeapType::Default,
                          ResourceDesc::Texture2D(Format::D32Float, width, height, 1, kResourceFlagAllowDepthStencil),
                          kStateDepthWrite, &depthClear, depth_),
                      "Create modern depth");
    // The four cascades share one image, two by two, so a map size of 2048 makes a 4096 by 4096
    // texture. The size is remembered so that applySettings can tell whether a new option needs a
    // rebuild.
    shadowMapSize_ = ModernShadowMapSize(settings_[0]);
    ClearValue shadowClear;
    shadowClear.format = Format::D16Unorm;
    shadowClear.depth = 1.0f;
    CheckModernResult(device_->createCommittedResource(HeapType::Default,
                                                       ResourceDesc::Texture2D(Format::D16Unorm, 2 * shadowMapSize_,
                                                                               2 * shadowMapSize_, 1,
                                                                               kResourceFlagAllowDepthStencil),
                                                       kStatePixelShaderResource, &shadowClear, cascades_),
                      "Create modern shadow cascades");
    for (std::uint32_t level = 0; level < bloom_.size(); ++level)
    {
        // Each level halves the one before: 1920 by 1080 gives 960 by 540, 480 by 270, 240 by 135,
        // 120 by 67 and 60 by 33. The minimum of 1 matters for tiny pictures, where the shift
        // reaches 0.
        bloomSizes_[level] = {std::max<std::uint32_t>(1, width >> (level + 1)),
                              std::max<std::uint32_t>(1, height >> (level + 1))};
        colourTarget(Format::R11G11B10Float, bloomSizes_[level][0], bloomSizes_[level][1], nullptr,
                     kStatePixelShaderResource, "Create modern bloom level", bloom_[level]);
    }
    colourTarget(Format::R8G8B8A8Unorm, destinationWidth, destinationHeight, nullptr, kStateRenderTarget,
                 "Create modern tonemapped image", tonemapped_);
    for (auto& image : exposure_)
        colourTarget(Format::R32Float, 1, 1, nullptr, kStatePixelShaderResource, "Create modern adapted exposure",
                     image);
    // The new pair holds no adapted value yet; the flag makes finish fill the current image before
    // it is first read.
    exposureIndex_ = 0;
    exposureInitialised_ = false;

    sceneWidth_ = width;
    sceneHeight_ = height;
    destinationWidth_ = destinationWidth;
    destinationHeight_ = destinationHeight;
    writeViews();
    configured_ = true;
    ++targetGenerations_;
}

// Rewrites every view, as must happen after each rebuild, because the old ones refer to images
// that are gone. An uploaded terrain grid does not depend on the picture's size, so it survives a
// rebuild and is entered into the new tables.
void ModernScene::writeViews()
{
    device_->createRenderTargetView(opaque_.get(), rtv(kModernRtvOpaque));
    device_->createRenderTargetView(lit_target_.get(), rtv(kModernRtvLit));
    device_->createRenderTargetView(surfaceLight_.get(), rtv(kModernRtvLit + 1));
    device_->createRenderTargetView(surfaceInScatter_.get(), rtv(kModernRtvLit + 2));
    for (std::uint32_t level = 0; level < bloom_.size(); ++level)
        device_->createRenderTargetView(bloom_[level].get(), rtv(kModernRtvBloom + level));
    device_->createRenderTargetView(tonemapped_.get(), rtv(kModernRtvTonemapped));
    device_->createRenderTargetView(exposure_[0].get(), rtv(kModernRtvExposure));
    device_->createRenderTargetView(exposure_[1].get(), rtv(kModernRtvExposure + 1));
    device_->createRenderTargetView(material_.get(), rtv(kModernRtvMaterial));
    device_->createDepthStencilView(depth_.get(), dsv(0));
    device_->createDepthStencilView(cascades_.get(), dsv(1));
    const auto view = [&](Resource* resource, std::uint32_t slot)
    { device_->createShaderResourceView(resource, nullptr, {srvHeap_->cpuStart().ptr + std::uintptr_t{slot} * srvIncrement_}); };
    // Every table holds real views in all eight places; each pass reads only its own.
    const auto table = [&](std::uint32_t start, Resource* first, Resource* sixth, Resource* exposure)
    {
        view(first, start);
        view(depth_.get(), start + 1);
        view(cascades_.get(), start + 2);
        view(terrainHeights_ ? terrainHeights_.get() : noTerrainHeights_.get(), start + 3);
        view(depth_.get(), start + 4);
        view(depth_.get(), start + 5);
        view(sixth, start + 6);
        view(exposure, start + 7);
    };
    table(kModernSrvLightTable, opaque_.get(), material_.get(), exposure_[0].get());
    table(kModernSrvLitTable, lit_target_.get(), bloom_[0].get(), exposure_[0].get());
    // This table differs from the one before only in its exposure image. finish can thus choose
    // which exposure to read by table offset, without rewriting a view that recorded commands may
    // still use.
    table(kModernSrvLitTable + kModernTableWidth, lit_target_.get(), bloom_[0].get(), exposure_[1].get());
    for (std::uint32_t level = 0; level < bloom_.size(); ++level)
        table(kModernSrvBloomTable + level * kModernTableWidth, bloom_[level].get(), bloom_[0].get(),
              exposure_[0].get());
    table(kModernSrvTonemappedTable, tonemapped_.get(), bloom_[0].get(), exposure_[0].get());
}

// The check comes before the assignment, so settings that make it throw never replace the current
// ones. Only a new shadow-map size needs new images; the passes read the other settings afresh
// each frame. While unconfigured there is nothing to rebuild, and the next createTargets reads the
// size itself.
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

// Checks a static mesh once per new handle and keeps counts, verdict or failure text in
// rayReport_. Three indices make a triangle and three floats a vertex, so 36 indices and 24 floats
// report 12 triangles and 8 vertices. The test for a zero count lets the very first call report
// even when there is no mesh.
void ModernScene::checkRayTracedScene(const ModernLightingFrame& frame)
{
    // The same shared arrays as last time: nothing new to check (held, so never reused).
    if (frame.staticWorld == rayGeometry_ && rayReport_.checks != 0)
        return;
    rayGeometry_ = frame.staticWorld;
    RayTracedGeometryReport report;
    report.checks = rayReport_.checks + 1;
    if (const OpaqueStaticMesh* mesh = rayGeometry_.get())
    {
        report.indexCount = mesh->indices.size();
        report.vertexFloats = mesh->positions.size();
        report.triangles = mesh->indices.size() / 3;
        report.vertices = mesh->positions.size() / 3;
    }
    try
    {
        report.traceable = CheckRayTracedGeometry(rayGeometry_.get());
    }
    catch (const std::runtime_error& failure)
    {
        // Off for the rest of this scene's life; the cascades take over at once.
        report.failure = failure.what();
        rayTracingFailed_ = true;
        for (auto& cache : cascadeCache_)
            cache.valid = false;
    }
    rayReport_ = std::move(report);
}

// Settles the light once per frame: the first caller, cascade 0 or light(), computes it, and later
// calls return at once until beginFrame clears the flag. The shadows and the shading therefore
// agree on one direction even though the clock moves on between them.
void ModernScene::updateDaylight(const ModernLightingFrame& frame)
{
    if (daylightUpdated_)
        return;
    ValidateModernSettings(settings_);
    // Counted from the scene's construction. It drives the free cycle, which applies only when
    // day/night is on and the frame's minute lies outside 0..1439.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - created_).count();
    daylight_ = ComputeModernDaylight(ModernDayFraction(settings_[10] == 1, frame.minuteOfDay, elapsed,
                                                        ModernDayLengthSeconds(settings_[11])));
    daylightUpdated_ = true;
}

// Returns each image to the state drawing starts from, whatever the last frame did or left out. A
// transition must name the state the image is really in, so the flags decide which ones are due; a
// pass that leaves an image in another state has to set a flag that is handled here.
void ModernScene::beginFrame(CommandList& list, const std::array<float, 4>& clearColour)
{
    using namespace platform::gpu;
    if (!configured_)
        throw std::runtime_error("Modern scene is not configured");
    if (lit_)
        list.transition(*opaque_, kStatePixelShaderResource, kStateRenderTarget);
    if (finished_)
        list.transition(*lit_target_, kStatePixelShaderResource, kStateRenderTarget);
    if (surfaceLightReadable_)
    {
        list.transition(*surfaceLight_, kStatePixelShaderResource, kStateRenderTarget);
        list.transition(*surfaceInScatter_, kStatePixelShaderResource, kStateRenderTarget);
    }
    if (materialReadable_)
        list.transition(*material_, kStatePixelShaderResource, kStateRenderTarget);
    if (tonemappedReadable_)
        list.transition(*tonemapped_, kStatePixelShaderResource, kStateRenderTarget);
    tonemappedReadable_ = surfaceLightReadable_ = materialReadable_ = false;
    // light() normally hands the cascades back. This covers a frame that opened them for writing
    // and then never ran the lighting pass.
    if (cascadesWritable_)
        list.transition(*cascades_, kStateDepthWrite, kStatePixelShaderResource);
    lit_ = finished_ = cascadesWritable_ = cascadesDrawn_ = false;
    daylightUpdated_ = false;
    list.clearRenderTargetView(rtv(kModernRtvOpaque), clearColour);
    list.clearRenderTargetView(rtv(kModernRtvLit), {0, 0, 0, 1});
    list.clearRenderTargetView(rtv(kModernRtvMaterial), {0, 0, 0, 0});
    list.clearDepthStencilView(dsv(0), 1.0f);
    setRenderTargets(list);
}

// Chooses the target by lit_: before the lighting pass drawing goes into the opaque image,
// afterwards on top of the lit one. Both use the same depth, so what is drawn after lighting is
// still hidden by the surfaces. Call it again after any pass that bound targets of its own.
void ModernScene::setRenderTargets(CommandList& list)
{
    if (!configured_)
        throw std::runtime_error("Modern scene is not configured");
    const CpuDescriptorHandle target = rtv(lit_ ? kModernRtvLit : kModernRtvOpaque);
    const CpuDescriptorHandle depth = dsv(0);
    list.omSetRenderTargets(1, &target, &depth);
    SetModernViewport(list, sceneWidth_, sceneHeight_);
}

// Adds the material target beside the opaque one, for pipelines that write both. Refused after
// light(), which has turned both images into shader inputs; setRenderTargets goes back to a single
// target.
void ModernScene::beginSurfaces(CommandList& list)
{
    if (!configured_ || lit_)
        throw std::runtime_error("Modern surfaces draw between Begin and Light");
    const CpuDescriptorHandle targets[2] = {rtv(kModernRtvOpaque), rtv(kModernRtvMaterial)};
    const CpuDescriptorHandle depth = dsv(0);
    list.omSetRenderTargets(2, targets, &depth);
    SetModernViewport(list, sceneWidth_, sceneHeight_);
}

// Prepares one cascade and reports whether its casters must be drawn. Cascade 0 has to come first,
// since it settles the light, the splits, the four candidate matrices and the time the others use.
// On true the depth target and the viewport of the cascade's quarter stay bound for the casters,
// but so do the fullscreen root signature and pipeline, so the caller must bind its own.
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
        // Computed into pending_ and not straight into activeCascades_: a cascade that keeps its
        // map must go on being sampled with the matrix it was drawn with, although the camera may
        // have moved since.
        pending_ = ComputeShadowCascades(cascadeFrame, shadowMapSize_, ModernShadowDistance(settings_[1]),
                                         daylight_.direction);
        splits_ = pending_.splits;
        cascadeTime_ = std::chrono::steady_clock::now();
        // Guarded so that asking for cascade 0 twice in a frame does not transition the image out
        // of a state it has already left.
        if (!cascadesWritable_)
        {
            list.transition(*cascades_, kStatePixelShaderResource, kStateDepthWrite);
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
    // Marked valid before any caster is drawn, so a caller that is told true has to draw them;
    // later frames may reuse the map on the strength of this flag.
    cache.valid = true;
    // The cascade's quarter of the shared image is cleared by drawing the far depth over it (the
    // others may keep maps of earlier frames); the casters then draw into the same quarter.
    const CpuDescriptorHandle target = dsv(1);
    bindFullscreen(list, *cascadeClearPipeline_, kModernSrvLightTable, constantsFor(nullptr));
    list.omSetRenderTargets(0, nullptr, &target);
    // Bit 0 of the index picks the column and bit 1 the row: at size 2048, cascade 1 starts at
    // (2048, 0), cascade 2 at (0, 2048) and cascade 3 at (2048, 2048).
    SetModernViewport(list, shadowMapSize_, shadowMapSize_, (index & 1) * shadowMapSize_, (index >> 1) * shadowMapSize_);
    list.drawInstanced(3, 1, 0, 0);
    // Cascades 0 and 1 are never reused, so this becomes true in each frame that gets past cascade
    // 0.
    cascadesDrawn_ = true;
    return {activeCascades_[index], true};
}

// Packs the 40 constants by position. With a frame they describe the lighting pass; with null, as
// for cascade clears and the finishing passes, camera and fog stay 0 and slot 16 holds the bloom
// strength where the fog's red would be. Since that slot has two meanings, a pass must be given
// the kind its shader expects.
std::array<float, 40> ModernScene::constantsFor(const ModernLightingFrame* frame) const
{
    static constexpr std::array<float, 5> saturation = {0.65f, 0.78f, 0.88f, 1.0f, 1.12f};
    static constexpr std::array<float, 3> sharpen = {0.0f, 0.25f, 0.5f};
    const auto at = [](const auto& table, std::int32_t index) { return table.at(static_cast<std::size_t>(index)); };
    std::array<float, 40> c{};
    c[0] = static_cast<float>(sceneWidth_);
    c[1] = static_cast<float>(sceneHeight_);
    c[2] = 1.0f / static_cast<float>(std::max<std::uint32_t>(sceneWidth_, 1));
    c[3] = 1.0f / static_cast<float>(std::max<std::uint32_t>(sceneHeight_, 1));
    const bool indoor = frame != nullptr && frame->indoor;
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
    else
        c[16] = at(kModernBloomStrength, settings_[5]); // the finishing passes' bloom strength
    // Indoors the directional light turns black and the ambient term below becomes 1, so the hour
    // outside does not change how a room is lit. The direction is passed on either way.
    for (int i = 0; i < 3; ++i)
    {
        c[8 + i] = daylight_.direction[static_cast<std::size_t>(i)];
        c[12 + i] = indoor ? 0.0f : daylight_.colour[static_cast<std::size_t>(i)];
    }
    c[11] = indoor ? 1.0f : daylight_.ambient;
    c[15] = daylight_.day;
    // Two steps of the setting double the value, with 4 as the middle: 2 gives 0.18, 4 gives 0.36
    // and 6 gives 0.72.
    c[22] = 0.36f * std::exp2((static_cast<float>(settings_[6]) - 4.0f) / 2.0f);
    c[23] = at(saturation, settings_[14]);
    c[24] = settings_[15] == 1 ? 0.35f : 0.0f;
    c[25] = at(sharpen, settings_[13]);
    // All four caches must be valid. After a rebuild this stays off until each quarter has been
    // drawn, which keeps the lighting from sampling a part of the image that holds no map.
    bool shadowMaps = shadowsEnabled();
    for (const ModernCascadeCache& cache : cascadeCache_)
        shadowMaps = shadowMaps && cache.valid;
    c[26] = shadowMaps ? 1.0f : 0.0f;
    c[27] = static_cast<float>(shadowMapSize_);
    c[28] = indoor ? 0.0f : static_cast<float>(settings_[8]);
    c[29] = static_cast<float>(settings_[9]);
    c[30] = static_cast<float>(settings_[7]);
    c[31] = 0.05f;
    // Slots 32 to 35 hold the size of the source, 0 to 3 the size of the target. They start out
    // equal, and SetExtent changes them separately for passes that read one size and write
    // another.
    c[32] = static_cast<float>(sceneWidth_);
    c[33] = static_cast<float>(sceneHeight_);
    c[34] = c[2];
    c[35] = c[3];
    c[36] = at(kModernOcclusionStrength, settings_[2]);
    c[37] = at(kModernOcclusionSamples, settings_[2]);
    c[38] = at(kModernContactRays, settings_[3]);
    c[39] = indoor ? 0.0f : static_cast<float>(settings_[4]);
    return c;
}

namespace
{

// Writes a size and its reciprocals, at 0 for the target or at 32 for the source. The divisors are
// at least 1, so a size of 0 gives 1 and not infinity, and the sign of the width does not reach
// its reciprocal.
void SetExtent(std::array<float, 40>& c, std::size_t at, float width, float height)
{
    c[at] = width;
    c[at + 1] = height;
    c[at + 2] = 1.0f / std::max(std::abs(width), 1.0f);
    c[at + 3] = 1.0f / std::max(height, 1.0f);
}

} // namespace

// Binds everything a fullscreen pass needs except targets and viewport, which the caller sets
// before it draws.
void ModernScene::bindFullscreen(CommandList& list, platform::gpu::PipelineState& pipeline, std::uint32_t firstSlot,
                                 const std::array<float, 40>& constants)
{
    // The heap has to be bound before the table, whose address lies inside it, and the root
    // signature before its parameters, because a change of signature discards them.
    platform::gpu::DescriptorHeap* heaps[] = {srvHeap_.get()};
    list.setDescriptorHeaps(1, heaps);
    list.setGraphicsRootSignature(*root_);
    list.setPipelineState(pipeline);
    list.setGraphicsRootDescriptorTable(0, srv(firstSlot));
    list.setGraphicsRoot32BitConstants(1, 40, constants.data(), 0);
    // light() writes slot n % 3 and then raises the count, so adding 2 leads back to the slot just
    // written: pass 4 uses slot 1, the count becomes 5, and (5 + 2) % 3 is 1 again.
    list.setGraphicsRootConstantBufferView(
        2, constants_->gpuVirtualAddress() + ((lightingPasses_ + 2) % 3) * kModernShadowSlotBytes);
    list.iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology::TriangleList);
}

// Runs one pass into one colour target, without depth. The target must already be in the
// render-target state; callers do the transitions around this.
void ModernScene::drawFullscreen(CommandList& list, platform::gpu::PipelineState& pipeline, std::uint32_t firstSlot,
                                 CpuDescriptorHandle target, std::uint32_t width, std::uint32_t height,
                                 const std::array<float, 40>& constants)
{
    bindFullscreen(list, pipeline, firstSlot, constants);
    list.omSetRenderTargets(1, &target, nullptr);
    SetModernViewport(list, width, height);
    list.drawInstanced(3, 1, 0, 0);
}

// Lights the surfaces once per frame. The daylight comes first because the constants contain it,
// and the terrain upload precedes the block because the block carries terrainSide_. Afterwards the
// depth is writable again and the lit target is bound, so that further draws can go on top of the
// lit picture.
void ModernScene::light(CommandList& list, const ModernLightingFrame& frame)
{
    using namespace platform::gpu;
    if (!configured_ || lit_)
        throw std::runtime_error("Modern scene lighting needs a configured scene and runs once per frame");
    updateDaylight(frame);
    const std::array<float, 40> constants = constantsFor(&frame);
    // Lets go of terrain textures and staging buffers that earlier passes retired, before this
    // pass retires more.
    retired_.releaseCompleted(lightingPasses_);
    updateTerrainHeights(list, frame);
    if (rayTracingRequested_ && !rayTracingFailed_)
        checkRayTracedScene(frame);

    std::array<float, kModernShadowBlockFloats> block{};
    std::size_t at = 0;
    const auto put = [&](const Matrix4& m)
    {
        for (const auto& row : m)
            for (const float value : row)
                block[at++] = value;
    };
    // A view that cannot be inverted gives the identity rather than failing the frame. From here
    // on the order of writes is the layout the shader reads, so a new value has to be added in
    // both places and counted in kModernShadowBlockFloats.
    put(InvertMatrix(frame.view).value_or(kIdentityMatrix4));
    put(frame.view);
    for (const Matrix4& cascade : activeCascades_)
        put(cascade);
    for (const float split : splits_)
        block[at++] = split;
    // shadowInfo
    block[at++] = 1.0f / static_cast<float>(shadowMapSize_);
    block[at++] = cascadesDrawn_ ? 1.0f : 0.0f;
    block[at++] = static_cast<float>(terrainSide_);
    block[at++] = terrainSide_ > 0 ? 1.0f : 0.0f;
    // waterInfo, waterColour
    block[at++] = frame.waterEnabled ? 1.0f : 0.0f;
    block[at++] = frame.waterHeight;
    // Skips the unused floats so that the next group starts on a row of four, the unit in which
    // constant buffers are laid out. The block starts zeroed, so skipped places read 0.
    at += 2;
    for (const float channel : frame.deepWaterColour)
        block[at++] = channel;
    at += 1;
    // lightInfo and the point lights
    const std::size_t lights = std::min(frame.pointLights.size(), kModernPointLightLimit);
    lastPointLights_ = lights;
    block[at] = static_cast<float>(lights);
    at += 4;
    // A light takes two rows of four: position and radius, then colour and an unused float. The 64
    // rows therefore hold 32 lights, and light 3 starts 24 floats in. A higher
    // kModernPointLightLimit would need more rows.
    for (std::size_t k = 0; k < lights; ++k)
    {
        const ModernPointLight& light = frame.pointLights[k];
        std::size_t row = at + k * 8;
        for (const float value : light.position)
            block[row++] = value;
        block[row++] = light.radius;
        for (const float value : light.colour)
            block[row++] = value;
    }
    // Steps over all 64 rows, filled or not, so that the daylight row stays at float 372 however
    // many lights there are.
    at += 64 * 4;
    // daylight
    block[at++] = daylight_.day;
    block[at++] = daylight_.stars;
    block[at++] = daylight_.moon ? 1.0f : 0.0f;
    block[at++] = frame.animationSeconds;
    std::memcpy(constantsMapped_ + (lightingPasses_ % 3) * kModernShadowSlotBytes, block.data(), sizeof block);
    ++lightingPasses_;

    list.transition(*material_, kStateRenderTarget, kStatePixelShaderResource);
    materialReadable_ = true;
    list.transition(*opaque_, kStateRenderTarget, kStatePixelShaderResource);
    list.transition(*depth_, kStateDepthWrite, kStatePixelShaderResource);
    if (cascadesWritable_)
    {
        list.transition(*cascades_, kStateDepthWrite, kStatePixelShaderResource);
        cascadesWritable_ = false;
    }
    bindFullscreen(list, lightPipeline(lightFeatures(frame)), kModernSrvLightTable, constants);
    // The lit target, surface light and surface in-scatter: three consecutive views.
    const CpuDescriptorHandle targets[3] = {rtv(kModernRtvLit), rtv(kModernRtvLit + 1), rtv(kModernRtvLit + 2)};
    list.omSetRenderTargets(3, targets, nullptr);
    SetModernViewport(list, sceneWidth_, sceneHeight_);
    list.drawInstanced(3, 1, 0, 0);
    // The pass sampled the depth, which is why it drew without a depth target. It goes back now
    // because setRenderTargets binds it for writing, and because beginFrame clears it without a
    // transition.
    list.transition(*depth_, kStatePixelShaderResource, kStateDepthWrite);
    list.transition(*surfaceLight_, kStateRenderTarget, kStatePixelShaderResource);
    list.transition(*surfaceInScatter_, kStateRenderTarget, kStatePixelShaderResource);
    surfaceLightReadable_ = true;
    lit_ = true;
    setRenderTargets(list);
}

// Uploads the height grid when it has changed and points every table at it; the copy is recorded
// into the same list ahead of the lighting draw. A grid with fewer than 3 samples a side counts as
// none. The samples last uploaded are kept on the CPU for the comparison.
void ModernScene::updateTerrainHeights(CommandList& list, const ModernLightingFrame& frame)
{
    using namespace platform::gpu;
    const std::uint32_t side = frame.terrainHeights != nullptr && frame.terrainSide >= 3 ? frame.terrainSide : 0;
    const std::size_t samples = std::size_t{side} * side;
    // The same grid again: nothing to do. A new grid may come at the old one's address, so the
    // samples are compared too.
    if (frame.terrainHeights == terrainSource_ && side == terrainSide_ &&
        (side == 0 || std::equal(terrainUploaded_.begin(), terrainUploaded_.end(), frame.terrainHeights)))
        return;
    terrainSource_ = frame.terrainHeights;
    // Lists recorded for earlier passes may still read the old texture, and a staging buffer must
    // outlive the copy recorded from it. Both are therefore retired under the current pass number
    // instead of being destroyed here.
    if (terrainHeights_)
        retired_.retire(lightingPasses_, std::move(terrainHeights_));
    if (terrainStaging_)
        retired_.retire(lightingPasses_, std::move(terrainStaging_));
    // The side stays 0 until the new upload is recorded. If a creation step throws, the next call
    // sees a side that differs from the wanted one and tries again.
    terrainSide_ = 0;
    terrainUploaded_.clear();
    // Every table's fourth place: none may keep a view of a grid that goes.
    const auto writeView = [&]
    {
        // Starting at 3 and stepping by 8, this touches slots 3, 11, 19 and so on up to 67, one in
        // each of the nine tables.
        for (std::uint32_t start = 0; start < kModernSrvCount; start += kModernTableWidth)
            device_->createShaderResourceView(terrainHeights_ ? terrainHeights_.get() : noTerrainHeights_.get(), nullptr,
                                              {srvHeap_->cpuStart().ptr + std::uintptr_t{start + 3} * srvIncrement_});
    };
    if (side == 0)
    {
        writeView();
        return;
    }
    const ResourceDesc desc = ResourceDesc::Texture2D(Format::R16Uint, side, side);
    std::unique_ptr<Resource> texture;
    CheckModernResult(device_->createCommittedResource(HeapType::Default, desc, kStateCopyDest, nullptr, texture),
                      "Create modern terrain heights");
    PlacedSubresourceFootprint footprint;
    std::uint64_t total = 0;
    GetCopyableFootprints(desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    std::unique_ptr<Resource> staging;
    CheckModernResult(device_->createCommittedResource(HeapType::Upload, ResourceDesc::Buffer(total), kStateGenericRead,
                                                       nullptr, staging),
                      "Create modern terrain staging");
    void* mapped = nullptr;
    CheckModernResult(staging->map(0, nullptr, &mapped), "Map modern terrain staging");
    // Copied row by row because upload rows are padded: Direct3D 12 aligns the row pitch to 256
    // bytes, so a grid 100 samples wide puts 200 bytes into each 256-byte row. A single copy of
    // the whole grid would shear the terrain.
    for (std::uint32_t row = 0; row < side; ++row)
        std::memcpy(static_cast<std::uint8_t*>(mapped) + footprint.offset + std::uint64_t{row} * footprint.footprint.rowPitch,
                    frame.terrainHeights + std::size_t{row} * side, std::size_t{side} * 2);
    staging->unmap(0, nullptr);
    list.copyTextureRegion(TextureCopyLocation::Subresource(texture.get(), 0), 0, 0, 0,
                           TextureCopyLocation::Placed(staging.get(), footprint));
    list.transition(*texture, kStateCopyDest, kStatePixelShaderResource);
    terrainHeights_ = std::move(texture);
    terrainStaging_ = std::move(staging);
    terrainUploaded_.assign(frame.terrainHeights, frame.terrainHeights + samples);
    terrainSide_ = side;
    ++terrainUploads_;
    writeView();
}

// Draws one bloom level from a source of another size. The constants are taken by value, so the
// sizes set here do not leak into later passes. The level is a render target only for this draw
// and ends readable, ready to be the source of the next.
void ModernScene::drawBloomLevel(CommandList& list, platform::gpu::PipelineState& pipeline, std::uint32_t sourceSlot,
                                 std::uint32_t level, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                                 std::array<float, 40> constants)
{
    using namespace platform::gpu;
    const auto [width, height] = bloomSizes_[level];
    SetExtent(constants, 0, static_cast<float>(width), static_cast<float>(height));
    SetExtent(constants, 32, static_cast<float>(sourceWidth), static_cast<float>(sourceHeight));
    list.transition(*bloom_[level], kStatePixelShaderResource, kStateRenderTarget);
    drawFullscreen(list, pipeline, sourceSlot, rtv(kModernRtvBloom + level), width, height, constants);
    list.transition(*bloom_[level], kStateRenderTarget, kStatePixelShaderResource);
}

// Carries the lit picture to the destination: bloom down and back up, exposure, tone curve, then
// smoothing or sharpening if set. It runs at most once between two calls of beginFrame. The
// destination gets no transition here, so it must already be a render target, of the destination
// size given to createTargets.
void ModernScene::finish(CommandList& list, CpuDescriptorHandle destination)
{
    using namespace platform::gpu;
    if (!configured_ || destination.ptr == 0 || finished_)
        throw std::runtime_error("Modern scene finish requires a configured scene and destination");
    if (!lit_)
    {
        // No lighting pass this frame: the unlit picture passes through.
        list.transition(*opaque_, kStateRenderTarget, kStateCopySource);
        // The whole image can be copied because createTargets gives both the same size and format.
        list.transition(*lit_target_, kStateRenderTarget, kStateCopyDest);
        list.copyTextureRegion(TextureCopyLocation::Subresource(lit_target_.get(), 0), 0, 0, 0,
                               TextureCopyLocation::Subresource(opaque_.get(), 0));
        list.transition(*opaque_, kStateCopySource, kStatePixelShaderResource);
        list.transition(*lit_target_, kStateCopyDest, kStateRenderTarget);
        // Set although nothing was lit: the opaque image is now readable, and beginFrame relies on
        // this flag to turn it back into a render target.
        lit_ = true;
    }
    list.transition(*lit_target_, kStateRenderTarget, kStatePixelShaderResource);
    finished_ = true;
    std::array<float, 40> constants = constantsFor(nullptr);

    // At setting 0 the levels keep whatever they held before; the strength in slot 16 is then 0 as
    // well.
    if (settings_[5] > 0)
    {
        drawBloomLevel(list, *prefilterPipeline_, kModernSrvLitTable, 0, sceneWidth_, sceneHeight_, constants);
        // Each level reads the one before it: for a 1920 by 1080 scene, level 1 reads 960 by 540
        // and draws 480 by 270.
        for (std::uint32_t level = 1; level < bloom_.size(); ++level)
            drawBloomLevel(list, *downsamplePipeline_, kModernSrvBloomTable + (level - 1) * kModernTableWidth, level,
                           bloomSizes_[level - 1][0], bloomSizes_[level - 1][1], constants);
        // Adds each level to the next larger one, smallest first, so that level 0 ends up holding
        // the sum of them all. The loop ends at 1 because level - 1 is the target and the counter
        // is unsigned.
        for (std::uint32_t level = static_cast<std::uint32_t>(bloom_.size()) - 1; level >= 1; --level)
        {
            const auto [width, height] = bloomSizes_[level - 1];
            std::array<float, 40> up = constants;
            SetExtent(up, 0, static_cast<float>(width), static_cast<float>(height));
            SetExtent(up, 32, static_cast<float>(bloomSizes_[level][0]), static_cast<float>(bloomSizes_[level][1]));
            list.transition(*bloom_[level - 1], kStatePixelShaderResource, kStateRenderTarget);
            drawFullscreen(list, *upsamplePipeline_, kModernSrvBloomTable + level * kModernTableWidth,
                           rtv(kModernRtvBloom + level - 1), width, height, up);
            list.transition(*bloom_[level - 1], kStateRenderTarget, kStatePixelShaderResource);
        }
    }

    // The adapted exposure moves every frame, whether or not the tone curve uses it.
    const std::uint32_t next = 1 - exposureIndex_;
    // Only after a rebuild: the current image is filled with 1, so the first adaptation starts
    // from a known value.
    if (!exposureInitialised_)
    {
        list.transition(*exposure_[exposureIndex_], kStatePixelShaderResource, kStateRenderTarget);
        list.clearRenderTargetView(rtv(kModernRtvExposure + exposureIndex_), {1, 1, 1, 1});
        list.transition(*exposure_[exposureIndex_], kStateRenderTarget, kStatePixelShaderResource);
        exposureInitialised_ = true;
    }
    list.transition(*exposure_[next], kStatePixelShaderResource, kStateRenderTarget);
    std::array<float, 40> adapt = constants;
    SetExtent(adapt, 0, 1, 1);
    // An image cannot be read and drawn to in one pass, so the pair takes turns. With index 0 this
    // reads the table at 8 and writes image 1; the index then becomes 1, and the tone curve reads
    // the new value through the table at 16.
    drawFullscreen(list, *exposurePipeline_, kModernSrvLitTable + exposureIndex_ * kModernTableWidth,
                   rtv(kModernRtvExposure + next), 1, 1, adapt);
    list.transition(*exposure_[next], kStateRenderTarget, kStatePixelShaderResource);
    exposureIndex_ = next;

    const auto width = static_cast<float>(destinationWidth_);
    const auto height = static_cast<float>(destinationHeight_);
    SetExtent(constants, 0, width, height);
    SetExtent(constants, 32, static_cast<float>(sceneWidth_), static_cast<float>(sceneHeight_));
    const std::uint32_t litTable = kModernSrvLitTable + exposureIndex_ * kModernTableWidth;
    const bool antiAliased = settings_[12] == 1;
    // With neither smoothing nor sharpening the tone curve draws straight into the destination.
    // The tonemapped image then stays a render target, and tonemappedReadable_ correctly stays
    // false for beginFrame.
    if (!antiAliased && settings_[13] == 0)
    {
        drawFullscreen(list, *tonemapPipeline_, litTable, destination, destinationWidth_, destinationHeight_,
                       constants);
        return;
    }
    drawFullscreen(list, *tonemapPipeline_, litTable, rtv(kModernRtvTonemapped), destinationWidth_,
                   destinationHeight_, constants);
    list.transition(*tonemapped_, kStateRenderTarget, kStatePixelShaderResource);
    tonemappedReadable_ = true;
    // The negative width is the signal to the shader. Only slot 0 changes, so the reciprocal in
    // slot 2 stays positive.
    if (!antiAliased)
        constants[0] = -width; // sharpening only
    drawFullscreen(list, *fxaaPipeline_, kModernSrvTonemappedTable, destination, destinationWidth_,
                   destinationHeight_, constants);
}

// Draws the scene's depth into a depth view of the destination's size, so that later draws at that
// size can be tested against the scene. It records nothing and returns false while unconfigured or
// for a null view. That view and the fullscreen state stay bound afterwards, so the caller must
// set its own targets and pipeline.
bool ModernScene::copyDepthTo(CommandList& list, CpuDescriptorHandle depthView)
{
    using namespace platform::gpu;
    if (!configured_ || !depthCopyPipeline_ || depthView.ptr == 0)
        return false;
    list.transition(*depth_, kStateDepthWrite, kStatePixelShaderResource);
    std::array<float, 40> constants{};
    // Slots 0 and 1 hold the scene's size but 2 and 3 the reciprocals of the destination's.
    // Together they scale a destination position to a scene one: 1440 / 1920 takes x 960 to 720.
    constants[0] = static_cast<float>(sceneWidth_);
    constants[1] = static_cast<float>(sceneHeight_);
    constants[2] = 1.0f / static_cast<float>(destinationWidth_);
    constants[3] = 1.0f / static_cast<float>(destinationHeight_);
    bindFullscreen(list, *depthCopyPipeline_, kModernSrvLitTable, constants);
    list.omSetRenderTargets(0, nullptr, &depthView);
    SetModernViewport(list, destinationWidth_, destinationHeight_);
    list.drawInstanced(3, 1, 0, 0);
    list.transition(*depth_, kStatePixelShaderResource, kStateDepthWrite);
    return true;
}

} // namespace native
