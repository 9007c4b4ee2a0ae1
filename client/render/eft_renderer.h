#pragma once
// The effect renderer: draws the frame's effect batches (camera-facing quads and mesh triangles
// the effect runtime gathered) with the older game's fixed-function blending and alpha test,
// projects marked batches onto the ground through a small target, lights them with the modern
// lighting path when that path drew the scene, and hands that path a point light per bright
// additive batch.

#include "client/render/effects/eft_geometry.h"
#include "client/render/effects/effect_system.h"
#include "client/render/gpu_utilities.h"
#include "client/world/texture_image.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace native
{

class GroundHeightSource;

// The batches drawn before and after each owner's own effects, by owner id (Part of the frame's
// draw list; filled by the world's passes that draw around an owner).
using EntityEffectMap = std::map<std::uint32_t, OwnerBatches>;

struct EffectDrawParameters
{
    std::array<float, 16> viewProjection{};
};

// What projected effects need of the world scene.
struct EffectProjectionScene
{
    std::function<void(platform::gpu::CommandList&)> restoreMainTarget; // empty: none
    const GroundHeightSource* groundHeights = nullptr;
    RendererFog fog;
    std::array<float, 16> view{};
    float nearPlane = 0.1f;
    float farPlane = 0.0f;
};

struct EffectLight
{
    std::array<float, 3> position{};
    std::array<float, 3> colour{}; // linear, intensity included
    float radius = 0.0f;
};

// The light a bright additive batch casts, if any.
std::optional<EffectLight> MakeEffectLight(const EftBatch& batch);

// Blend factors of an effect blend-code pair; none for a code outside 0..12.
struct EftBlendFactors
{
    platform::gpu::Blend source;
    platform::gpu::Blend destination;
    platform::gpu::Blend sourceAlpha;
    platform::gpu::Blend destinationAlpha;
};
std::optional<EftBlendFactors> MapEftBlend(std::int32_t sourceBlend, std::int32_t destBlend);

class EftRenderer
{
  public:
    using TextureLoader = std::function<std::optional<TextureImage>(const std::string&)>;
    using Diagnostic = std::function<void(const std::string&)>;

    // Throws "EFT renderer requires a device and a texture loader" without either.
    EftRenderer(platform::gpu::Device* device, TextureLoader loader, Diagnostic diagnostic = {});
    virtual ~EftRenderer();
    EftRenderer(const EftRenderer&) = delete;
    EftRenderer& operator=(const EftRenderer&) = delete;

    // Writes (both present) or clears the two scene textures of the modern lighting path.
    virtual void bindSceneTextures(platform::gpu::Resource* surfaceLight, platform::gpu::Resource* inScatter);
    // Draws sceneBatches then passBatches; projection is null outside the world (projected
    // batches are left out then). pipelineKey is the scene renderer's (sample count, target).
    virtual void draw(platform::gpu::CommandList& list, std::uint32_t frameSlot,
                      const std::vector<EftBatch>& sceneBatches, const std::vector<EftBatch>& passBatches,
                      const EffectDrawParameters& parameters, std::uint32_t pipelineKey,
                      const EffectProjectionScene* projection);
    // The lights of the draws since the last call, the 32 brightest first.
    virtual std::vector<EffectLight> takeEffectLights();

    // Whether the draws light the scene, and so every quad's light counts (set by
    // bindSceneTextures).
    bool lightsEffects() const { return lightingBound_; }
    std::uint64_t drawCount() const { return drawCounter_; }
    std::size_t textureCount() const { return textures_.size(); }

  protected:
    // A renderer that draws nothing (stand-ins and tests of the passes around it).
    EftRenderer();

  private:
    struct Texture;
    struct Projection;
    struct Item
    {
        const EftBatch* batch;
        Texture* texture;
        platform::gpu::PipelineState* pipeline;
        std::size_t projection;
        bool projected;
        std::uint32_t vertexCount;
    };
    struct PipelineKey
    {
        std::array<std::uint32_t, 7> values{}; // kind, depthWrite, cullNone, tested, target, dest, source
        auto operator<=>(const PipelineKey&) const = default;
    };

    Texture& texture(platform::gpu::CommandList& list, const std::string& name);
    platform::gpu::PipelineState* pipeline(std::int32_t sourceBlend, std::int32_t destBlend, std::uint32_t targetKey,
                                           bool alphaTested, bool cullNone, bool depthWrite, std::uint32_t kind);
    std::uint32_t takeSlot();
    platform::gpu::CpuDescriptorHandle cpuSlot(std::uint32_t slot) const;
    platform::gpu::GpuDescriptorHandle gpuSlot(std::uint32_t slot) const;

    platform::gpu::Device* device_ = nullptr;
    TextureLoader loader_;
    Diagnostic diagnostic_;
    std::unique_ptr<platform::gpu::RootSignature> root_;
    platform::gpu::Blob vertex_, pixel_, pixelTested_, projectedVertex_, projectedPixel_, pixelModern_,
        pixelTestedModern_;
    bool lightingBound_ = false;
    std::vector<EffectLight> lights_;
    std::map<PipelineKey, std::unique_ptr<platform::gpu::PipelineState>> pipelines_;
    std::unique_ptr<platform::gpu::Resource> projectionTarget_;
    std::unique_ptr<platform::gpu::DescriptorHeap> projectionRtv_;
    std::uint32_t projectionSlot_ = 1;
    std::unique_ptr<platform::gpu::DescriptorHeap> heap_;
    std::uint32_t increment_ = 0;
    std::uint32_t nextSlot_ = 0;
    std::unordered_map<std::string, std::unique_ptr<Texture>> textures_; // null: failed
    std::unique_ptr<Texture> fallback_;
    std::vector<std::pair<std::uint64_t, std::unique_ptr<platform::gpu::Resource>>> retired_;
    std::uint64_t drawCounter_ = 0;
    std::array<std::unique_ptr<platform::gpu::Resource>, 3> vertexBuffers_;
    std::array<std::uint64_t, 3> vertexCapacities_{};
    std::vector<Item> items_;
    std::vector<Projection> projections_;
};

} // namespace native
