#pragma once
// What a frame hands to the scene recording: where the finished scene image goes, the depth
// view, the pipeline-key flag word, the Glow hand-over and the callbacks the scene passes call
// at fixed points. One per frame, moved, never copied.

#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace native
{

class OriginalGlow;
class EftRenderer;
struct EftBatch;
struct EftBillboardFrames;
struct OwnerBatches;
struct SceneLightingInputs;
struct ModernShadowResult;

inline constexpr std::uint32_t kSceneFlagSampleCountMask = 0xFFFFu;
inline constexpr std::uint32_t kSceneFlagModernLighting = 0x20000u;
inline constexpr std::uint32_t kSceneFlagWireframe = 0x40000u;

struct SceneFrameTargets
{
    OriginalGlow* glow = nullptr;
    platform::gpu::CpuDescriptorHandle outputTarget;
    // The resource behind outputTarget when the frame loop has cleared it to opaque black
    // (kClearedTargetColour) and bound it, and nothing is drawn into it yet; null otherwise. A
    // background picture is then copied in whole instead of drawn.
    platform::gpu::Resource* clearedOutput = nullptr;
    std::uint32_t glowQuality = 0;
    std::uint8_t glowScreenKind = 0;
    EftRenderer* eftRenderer = nullptr;
    // The world's effect list for the frame's billboard frames and owner batches; empty: none.
    std::function<std::vector<EftBatch>(const EftBillboardFrames&, const std::map<std::uint32_t, OwnerBatches>&)>
        effectListProducer;
    std::uint32_t flags = 1;
    std::function<void(platform::gpu::CommandList&)> finish;
    std::function<void(platform::gpu::CommandList&)> restoreMainTarget;
    std::function<void(platform::gpu::CommandList&, const SceneLightingInputs&)> modernLighting;
    std::function<void(platform::gpu::CommandList&, platform::gpu::CpuDescriptorHandle,
                       platform::gpu::CpuDescriptorHandle)>
        modernSurfaces;
    std::function<void(ModernShadowResult&, platform::gpu::CommandList&, std::uint32_t,
                       const SceneLightingInputs&)>
        modernShadows;
    std::uint32_t shadowCascadeCount = 0;
    bool modernOption = false;
    // The modern lighting draws the water itself (MODERN_WATER Modern): the water passes stand aside.
    bool modernWater = false;
    // The modern lighting lays a fog of its own over the relit picture (MODERN_FOG Light haze or
    // Volumetric): the scene shader then draws without its vertex fog.
    bool modernFog = false;
    // The finish runs before the world's overlays (names, anchored texts): they are interface,
    // drawn with the interface's own pipelines onto the frame's image.
    bool finishBeforeOverlays = false;
    platform::gpu::Resource* surfaceLightTarget = nullptr;
    platform::gpu::Resource* surfaceInScatterTarget = nullptr;
    std::array<float, 3> sunDirection{}; // the modern light's, toward it; zero on the original path
    std::uint8_t rayTracingActive = 0;
    platform::gpu::CpuDescriptorHandle depthView;
    std::uint8_t depthShared = 0;

    SceneFrameTargets() = default;
    SceneFrameTargets(SceneFrameTargets&&) = default;
    SceneFrameTargets& operator=(SceneFrameTargets&&) = default;
    SceneFrameTargets(const SceneFrameTargets&) = delete;
    SceneFrameTargets& operator=(const SceneFrameTargets&) = delete;
};

// The callback that binds one render target with one depth view and sets the one viewport and
// scissor of a width x height frame.
std::function<void(platform::gpu::CommandList&)>
MakeRestoreMainTarget(platform::gpu::CpuDescriptorHandle target, platform::gpu::CpuDescriptorHandle depth,
                      std::uint32_t width, std::uint32_t height);

// Gamma ramp of the colour correction: 256 entries of 16 bits.
struct GammaRamp
{
    std::uint16_t entries[256] = {};
    bool identity = false;
};

// gamma must be finite and positive ("Invalid original options gamma").
GammaRamp BuildGammaRamp(double gamma);

// Recomputes the ramp only when the option changes.
struct GammaCache
{
    std::int32_t option = 0;
    bool valid = false;
    GammaRamp ramp;

    // gammaOfOption converts the stored option to the float gamma.
    const GammaRamp& rampFor(std::int32_t optionValue, double gamma);
};

// Colour correction runs for a non-identity ramp, except while modern lighting runs with
// option 2.
bool ColourCorrectionRuns(const GammaRamp& ramp, bool modernLighting, std::int32_t gammaOption);

// GLOW_LEVEL 0..2; anything else throws "Original Options Glow quality must be 0..2".
bool GlowRuns(std::int32_t glowLevel);

} // namespace native
