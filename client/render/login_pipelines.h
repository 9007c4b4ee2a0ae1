#pragma once
// The scene renderer's pipeline table: the shared root signature and the pipeline states of
// one key (sample count, clip-plane variant, target format, fill mode).

#include "client/render/textured_quad.h"
#include "platform/gpu/gpu.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// Slots of LoginPipelineTable, in creation order.
enum LoginPipelineSlot : std::size_t
{
    kLoginScenePipeline = 0,
    kCulledScenePipeline,
    kDiffuseScenePipeline,
    kCulledDiffuseScenePipeline,
    kLightmapScenePipeline,
    kCulledLightmapScenePipeline,
    kFirstTerrainLayerPipeline,
    kBlendedTerrainLayerPipeline,
    kLoginOverlayPipeline,
    kAdditiveOverlayPipeline,
    kSkyCloudPipeline,
    kSkyDomePipeline,
    kProjectedActorNamePipeline,
    kPortraitOverlayPipeline,
    kMinimapPipeline,
    kCharacterSkinPipeline,
    kWeaponReflectionSkinPipeline,
    kInvisibleSkinPipeline,
    kInvisibleWeaponReflectionSkinPipeline,
    kAnimatedWorldBlendPipeline,
    kAlphaTestedWorldObjectPipeline,
    kCulledWorldObjectPipeline,
    kLitWorldObjectPipeline,
    kCulledLitWorldObjectPipeline,
    kLitAnimatedWorldBlendPipeline,
    kCloakClothPipeline,
    kProjectedShadowPipeline,
    kReflectiveWaterPipeline,
    kWaterOcclusionPipeline,
    kShadowSilhouettePipeline,
    kSmoothOverlayPipeline, // the overlay pipeline with its sampler fixed: filtered
    kPointOverlayPipeline,  // and point sampled
    // The animated world blend pipeline drawing many copies of one mesh at once, each copy's
    // transform a row of the t3 buffer (VSMainInstanced).
    kInstancedWorldBlendPipeline,
    // The character skin pipeline drawing many copies of one mesh at once (VSSkinInstanced).
    kCharacterSkinInstancedPipeline,
    kInterfacePipeline,
};
static_assert(kInterfacePipeline + 1 == kLoginPipelineCount);

// The compiled entry points of the main scene shader.
class LoginShaders
{
  public:
    // Compiles (or takes from the process-wide cache) every entry point in the renderer's order,
    // then the clip-plane variants; the first failure is the one thrown.
    static LoginShaders CompileAll();
    const platform::gpu::Blob& vertex(std::string_view entry, bool clipPlane) const;
    // The pixel entry point as the surface sampling picks it (see LoginSurfaceSampling); the
    // variants other than the first are compiled on first use.
    const platform::gpu::Blob& pixel(std::string_view entry, std::uint32_t surfaceSampling = 0) const;
    // The same blobs, shared with whoever keeps them.
    std::shared_ptr<const platform::gpu::Blob> sharedVertex(std::string_view entry, bool clipPlane) const;
    std::shared_ptr<const platform::gpu::Blob> sharedPixel(std::string_view entry,
                                                           std::uint32_t surfaceSampling = 0) const;

  private:
    std::map<std::string, std::shared_ptr<const platform::gpu::Blob>, std::less<>> blobs_;
};

platform::gpu::RootSignatureDesc LoginRootSignatureDesc();
std::unique_ptr<platform::gpu::RootSignature> CreateLoginRootSignature(platform::gpu::Device& device);

std::vector<platform::gpu::InputElementDesc> BaseInputLayout();
std::vector<platform::gpu::InputElementDesc> LightmapInputLayout();
std::vector<platform::gpu::InputElementDesc> LitInputLayout();
std::vector<platform::gpu::InputElementDesc> SkinInputLayout();

// The modern interface builds its pipeline from a copy of the overlay description (its own
// shaders go into the copy). A failed result ends the build with "Create Quillmere interface pipeline".
using InterfacePipelineFactory =
    std::function<platform::gpu::HRESULT(const platform::gpu::GraphicsPipelineStateDesc& overlay,
                                         std::unique_ptr<platform::gpu::PipelineState>& out)>;

struct LoginPipelineContext
{
    platform::gpu::Device* device = nullptr;
    platform::gpu::RootSignature* rootSignature = nullptr;
    const LoginShaders* shaders = nullptr;
    InterfacePipelineFactory interfacePipeline; // empty: the interface slot stays empty
    // Told of each state of the table as soon as it is made (empty: none).
    std::function<void(std::size_t slot, platform::gpu::PipelineState& state)> created;
};

// Releases every state of table and defers each pipeline of the variant to its first read
// (LoginPipelineTable), which makes it with the context's device (which, like the root
// signature, the interface factory and the callback, must outlive the table's deferred slots).
// A refusal throws "<creation text> failed; HRESULT=<n>" from that read, the interface's
// "Create Quillmere interface pipeline"; a refused water occlusion pipeline reads as empty. The
// interface slot stays empty without a factory.
void CreateLoginPipelines(const LoginPipelineContext& context, const PipelineVariant& variant,
                          LoginPipelineTable& table);

} // namespace native
