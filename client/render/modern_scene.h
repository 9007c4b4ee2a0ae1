#pragma once
// The modern lighting path of the world view. While the lighting mode is Modern or Ultra the
// world's opaque passes draw into the scene's own high-precision colour target and depth; the
// scene then draws the sun's (or moon's) four shadow cascades, relights the picture in screen
// space (sun with filtered cascade shadows and contact shadows, sky light with ambient
// occlusion, the effects' point lights, physical sky, fog, haze and modern water) into a lit
// target that the later passes draw over, and finishes it (bloom, adapting exposure, the filmic
// tone curve, anti-aliasing and sharpening) into the frame's image, handing the depth over so
// the interface's depth-tested overlays still meet the world. With lighting Original the object
// has no targets and the world is drawn the original way.
//
// The frame calls it in this order: beginFrame, the opaque passes, beginShadowCascade 0..3
// (while shadows are on), beginSurfaces (when modern surfaces exist), light, the passes after
// lighting, finish and copyDepthTo. Main thread only; targets are recreated only after the GPU
// queue has drained.

#include "client/foundation/matrix_math.h"
#include "client/render/modern_daylight.h"
#include "client/render/ray_traced_geometry.h"
#include "client/render/retire_list.h"
#include "client/render/shader_jobs.h"
#include "client/settings/d3d12_settings.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace native
{

struct SceneLightingInputs;
struct OpaqueStaticMesh;

struct ModernPointLight
{
    std::array<float, 3> position{};
    std::array<float, 3> colour{}; // linear
    float radius = 0;
};
inline constexpr std::size_t kModernPointLightLimit = 32;

// What the lighting calls read from the frame.
struct ModernLightingFrame
{
    Matrix4 view = kIdentityMatrix4;
    Matrix4 projection = kIdentityMatrix4; // [0][0], [1][1] focal scales; [2][2], [3][2] depth
    float nearPlane = 0.1f;
    float farPlane = 400.0f;
    float fogStart = 0;
    float fogEnd = 0;
    bool fogEnabled = false;
    std::array<float, 3> fogColour{}; // 0..1
    std::int32_t minuteOfDay = -1;    // -1: the world gives none
    // Effect point lights: position, linear colour, radius; the first 32 light the scene.
    std::vector<ModernPointLight> pointLights;
    float animationSeconds = 0; // wraps at 3600
    bool waterEnabled = false;
    bool indoor = false; // a world without a sky of its own
    float waterHeight = 0;
    std::array<float, 3> deepWaterColour{0.02f, 0.1f, 0.12f};
    // The terrain's height grid: side x side samples, row by row along z, one every 2 world
    // units, a sample s standing for s * 0.02 - 200. None (null) where the world gives none.
    const std::uint16_t* terrainHeights = nullptr;
    std::uint32_t terrainSide = 0;
    // The static world Ultra's ray-traced shadows are built from: the opaque static mesh the world
    // shares (three floats a vertex, 32-bit indices); none outside the world.
    std::shared_ptr<const OpaqueStaticMesh> staticWorld;
};

// Writes every field of frame from the scene's lighting inputs.
void FillModernLightingFrame(ModernLightingFrame& frame, const SceneLightingInputs& inputs,
                             std::int32_t minuteOfDay);

struct ShadowCascadeDraw
{
    Matrix4 viewProjection{};
    bool draw = false; // false: the cascade keeps the map an earlier frame drew
};

class ModernScene
{
  public:
    // Throws "Modern scene requires a device" without one, or the step that failed.
    explicit ModernScene(platform::gpu::Device* device);
    ~ModernScene();
    ModernScene(const ModernScene&) = delete;
    ModernScene& operator=(const ModernScene&) = delete;

    bool isConfigured() const { return configured_; }
    // The lighting calls' frame, refilled from the inputs into one record the scene keeps, so the
    // four cascades and the lighting pass of every frame share its storage.
    const ModernLightingFrame& frameFor(const SceneLightingInputs& inputs, std::int32_t minuteOfDay);
    // (Re)creates every target; a zero width or height leaves the scene unconfigured, and so
    // does a failure (the failure propagates).
    void createTargets(std::uint32_t destinationWidth, std::uint32_t destinationHeight,
                       std::int32_t renderScalePercent);
    // Validates and stores; recreates the targets only when the shadow-map size changes.
    void applySettings(const ModernSettings& settings);
    const ModernSettings& settings() const { return settings_; }

    void beginFrame(platform::gpu::CommandList& list, const std::array<float, 4>& clearColour);
    // The opaque target before the lighting pass, the lit one after it, with the depth.
    void setRenderTargets(platform::gpu::CommandList& list);
    ShadowCascadeDraw beginShadowCascade(platform::gpu::CommandList& list, std::uint32_t index,
                                         const ModernLightingFrame& frame);
    void beginSurfaces(platform::gpu::CommandList& list);
    void light(platform::gpu::CommandList& list, const ModernLightingFrame& frame);
    // Finishes the lit picture into destination (the frame's image of the destination size):
    // bloom, the adapting exposure, the tone curve, then anti-aliasing and sharpening.
    void finish(platform::gpu::CommandList& list, platform::gpu::CpuDescriptorHandle destination);
    // Writes the scene's depth into the frame's depth view (a full-screen pass, so render scale
    // and sizes may differ). False when there is nothing to hand over.
    bool copyDepthTo(platform::gpu::CommandList& list, platform::gpu::CpuDescriptorHandle depthView);

    // This GPU layer traces no rays on any device (it has no ray-tracing device or command-list
    // interface), so no tracer is ever made and Ultra draws as Modern: the request is remembered
    // and the answer is always inactive. While it is asked for, the lighting pass still checks the
    // static world each map hands over (rayTracingReport); a broken one turns ray tracing off for
    // the scene's life and the cascades are drawn anew.
    bool setRayTracing(bool requested);
    bool rayTracingActive() const { return false; }
    bool rayTracingRequested() const { return rayTracingRequested_; }
    bool rayTracingFailed() const { return rayTracingFailed_; }
    const RayTracedGeometryReport& rayTracingReport() const { return rayReport_; }

    bool shadowsEnabled() const { return settings_[0] > 0; }
    bool modernWater() const { return settings_[9] == 1; }
    bool modernFog() const { return settings_[4] > 0; }
    // What the passes after lighting read to be lit like the relit scene (readable once the
    // lighting pass ran this frame).
    platform::gpu::Resource* SurfaceLight() const { return surfaceLight_.get(); }
    platform::gpu::Resource* surfaceInScatter() const { return surfaceInScatter_.get(); }
    bool surfaceLightReadable() const { return surfaceLightReadable_; }
    // The adapted exposure's current image (index 0 or 1) and whether it has been started.
    std::uint32_t exposureIndex() const { return exposureIndex_; }
    bool exposureInitialised() const { return exposureInitialised_; }
    // Bloom level sizes (level 0 is half the scene).
    std::array<std::uint32_t, 2> bloomLevelSize(std::uint32_t level) const { return bloomSizes_.at(level); }
    bool lit() const { return lit_; }
    bool finished() const { return finished_; }
    std::uint32_t sceneWidth() const { return sceneWidth_; }
    std::uint32_t sceneHeight() const { return sceneHeight_; }
    std::int32_t renderScale() const { return renderScale_; }
    // The point lights the last lighting pass used (at most 32).
    std::size_t lastPointLightCount() const { return lastPointLights_; }
    std::uint32_t shadowMapSize() const { return shadowMapSize_; }
    // How often createTargets has built the targets (tests and the session log read it).
    std::uint32_t targetGenerations() const { return targetGenerations_; }
    const ModernDaylight& daylight() const { return daylight_; }
    void updateDaylight(const ModernLightingFrame& frame);
    // What the light pass is built with for this frame: the settings' features that this frame
    // reaches (no sky or fog indoors, cascades once all four were drawn, water and point lights
    // when the frame has them).
    ModernLightFeatures lightFeatures(const ModernLightingFrame& frame) const;
    // How many light-pass variants have been built so far.
    std::size_t lightPipelineCount() const { return lightPipelines_.size(); }
    // Uploads the frame's terrain height grid when it differs from the one uploaded last (the
    // lighting pass calls it); a grid with fewer than 3 samples a side counts as none.
    void updateTerrainHeights(platform::gpu::CommandList& list, const ModernLightingFrame& frame);
    // The side of the height grid on the GPU (0: none) and how often a grid was uploaded.
    std::uint32_t terrainGridSide() const { return terrainSide_; }
    std::uint32_t terrainUploads() const { return terrainUploads_; }
    // Restarts the free-running day cycle's clock (tests).
    void setCreationTime(std::chrono::steady_clock::time_point time) { created_ = time; }
    platform::gpu::Resource* depthResource() const { return depth_.get(); }

  private:
    void writeViews();
    void checkRayTracedScene(const ModernLightingFrame& frame);
    void createPipeline(std::string_view entry, const std::vector<platform::gpu::ShaderMacro>& defines,
                        platform::gpu::Format target, std::unique_ptr<platform::gpu::PipelineState>& out,
                        std::uint32_t targets = 1, bool additive = false);
    platform::gpu::PipelineState& lightPipeline(const ModernLightFeatures& features);
    void bindFullscreen(platform::gpu::CommandList& list, platform::gpu::PipelineState& pipeline,
                        std::uint32_t firstSlot, const std::array<float, 40>& constants);
    void drawFullscreen(platform::gpu::CommandList& list, platform::gpu::PipelineState& pipeline,
                        std::uint32_t firstSlot, platform::gpu::CpuDescriptorHandle target, std::uint32_t width,
                        std::uint32_t height, const std::array<float, 40>& constants);
    void drawBloomLevel(platform::gpu::CommandList& list, platform::gpu::PipelineState& pipeline,
                        std::uint32_t sourceSlot, std::uint32_t level, std::uint32_t sourceWidth,
                        std::uint32_t sourceHeight, std::array<float, 40> constants);
    std::array<float, 40> constantsFor(const ModernLightingFrame* frame) const;
    platform::gpu::CpuDescriptorHandle rtv(std::uint32_t slot) const;
    platform::gpu::CpuDescriptorHandle dsv(std::uint32_t slot) const;
    platform::gpu::GpuDescriptorHandle srv(std::uint32_t slot) const;

    platform::gpu::Device* device_;
    std::unique_ptr<platform::gpu::RootSignature> root_;
    platform::gpu::Blob vertexShader_;
    std::map<std::uint32_t, std::unique_ptr<platform::gpu::PipelineState>> lightPipelines_;
    std::unique_ptr<platform::gpu::PipelineState> prefilterPipeline_;
    std::unique_ptr<platform::gpu::PipelineState> downsamplePipeline_;
    std::unique_ptr<platform::gpu::PipelineState> upsamplePipeline_;
    std::unique_ptr<platform::gpu::PipelineState> tonemapPipeline_;
    std::unique_ptr<platform::gpu::PipelineState> exposurePipeline_;
    std::unique_ptr<platform::gpu::PipelineState> fxaaPipeline_;
    std::unique_ptr<platform::gpu::PipelineState> depthCopyPipeline_;
    std::unique_ptr<platform::gpu::DescriptorHeap> rtvHeap_;
    std::unique_ptr<platform::gpu::DescriptorHeap> dsvHeap_;
    std::unique_ptr<platform::gpu::DescriptorHeap> srvHeap_;
    std::uint32_t rtvIncrement_ = 0;
    std::uint32_t dsvIncrement_ = 0;
    std::uint32_t srvIncrement_ = 0;
    std::unique_ptr<platform::gpu::Resource> constants_; // three 2048-byte slots, one per frame in flight
    std::uint8_t* constantsMapped_ = nullptr;
    std::uint64_t lightingPasses_ = 0;
    std::size_t lastPointLights_ = 0;

    std::unique_ptr<platform::gpu::Resource> opaque_;
    std::unique_ptr<platform::gpu::Resource> lit_target_;
    std::unique_ptr<platform::gpu::Resource> material_;
    std::unique_ptr<platform::gpu::Resource> surfaceLight_;
    std::unique_ptr<platform::gpu::Resource> surfaceInScatter_;
    std::array<std::unique_ptr<platform::gpu::Resource>, 5> bloom_;
    std::array<std::array<std::uint32_t, 2>, 5> bloomSizes_{};
    std::array<std::unique_ptr<platform::gpu::Resource>, 2> exposure_;
    std::uint32_t exposureIndex_ = 0;
    bool exposureInitialised_ = false;
    std::unique_ptr<platform::gpu::Resource> depth_;
    // The four cascades share one depth image, cascade i in quarter (i & 1, i >> 1).
    std::unique_ptr<platform::gpu::Resource> cascades_;
    std::unique_ptr<platform::gpu::PipelineState> cascadeClearPipeline_;
    std::unique_ptr<platform::gpu::Resource> tonemapped_; // destination size, read by the FXAA pass

    // The terrain's height grid as uploaded, and the grid it came from; replaced textures wait
    // until the frames that may read them have run (counted in lighting passes).
    std::unique_ptr<platform::gpu::Resource> terrainHeights_;
    std::unique_ptr<platform::gpu::Resource> terrainStaging_;
    std::unique_ptr<platform::gpu::Resource> noTerrainHeights_; // 1 x 1, bound while there is no grid
    const std::uint16_t* terrainSource_ = nullptr;
    std::vector<std::uint16_t> terrainUploaded_;
    std::uint32_t terrainSide_ = 0;
    std::uint32_t terrainUploads_ = 0;
    RetireList retired_;

    bool configured_ = false;
    std::uint32_t sceneWidth_ = 0;
    std::uint32_t sceneHeight_ = 0;
    std::uint32_t destinationWidth_ = 0;
    std::uint32_t destinationHeight_ = 0;
    std::int32_t renderScale_ = 100;
    std::uint32_t shadowMapSize_ = 2048;
    std::uint32_t targetGenerations_ = 0;

    ModernSettings settings_{};
    ModernDaylight daylight_;
    bool daylightUpdated_ = false;
    std::chrono::steady_clock::time_point created_;
    bool rayTracingRequested_ = false;
    bool rayTracingFailed_ = false;
    std::shared_ptr<const OpaqueStaticMesh> rayGeometry_; // the arrays checked last
    RayTracedGeometryReport rayReport_;

    ModernLightingFrame frame_;
    ModernCascadeSet pending_;
    std::array<ModernCascadeCache, 4> cascadeCache_;
    std::array<Matrix4, 4> activeCascades_{};
    std::array<float, 4> splits_{};
    std::chrono::steady_clock::time_point cascadeTime_;

    // Per-frame resource-state flags.
    bool lit_ = false;
    bool cascadesWritable_ = false;
    bool cascadesDrawn_ = false;
    bool finished_ = false;
    bool tonemappedReadable_ = false;
    bool surfaceLightReadable_ = false;
    bool materialReadable_ = false;
};

} // namespace native
