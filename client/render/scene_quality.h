#pragma once
// Multisampling and render scale for the original lighting path. While either is in effect the
// world's passes draw into a colour and depth target of the scaled size with the chosen sample
// count; finish then resolves the samples, filters the picture to the window's size and hands
// the depth over, so that the interface drawn after it meets the world as if the scene had been
// drawn straight into the frame's image. With one sample at 100 % nothing of this runs.
//
// The client renderer makes one after the device, gives it targets whenever the frame's size or
// the settings change (after draining its queue), and per world frame calls beginScene before
// the scene, bindScene after a pass that bound other targets and finish before the interface.
// Main thread only.

#include "client/settings/d3d12_settings.h"
#include "client/settings/render_option_rules.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/hlsl.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// Colour plus depth of every sample of the scene targets may take at most this much memory.
inline constexpr std::uint64_t kSceneQualityBudgetBytes = 1ull << 30;

// size * scale / 100, at least 1; a scale of 0 or less throws "Invalid scene scale".
std::uint32_t ScaledExtent(std::uint32_t size, std::int32_t scale);
// Halves the count, then lowers the scale by 25 toward 100, until colour and depth of every
// sample fit kSceneQualityBudgetBytes.
SceneQualitySettings FitSceneQualityBudget(std::uint32_t width, std::uint32_t height, SceneQualitySettings settings);
// The count the device supports (halving from the requested one), then the budget, then the
// device once more: the budget halves without asking the device, and a device with 1 and 4 but
// not 2 samples would otherwise be handed 2.
SceneQualitySettings FitSceneQuality(std::uint32_t width, std::uint32_t height, SceneQualitySettings requested,
                                     const std::function<bool(std::int32_t)>& deviceSupports);

platform::gpu::Blob CompileSceneQualityShader(std::string_view entryPoint, std::string_view profile,
                                              std::string_view source,
                                              const std::vector<platform::gpu::ShaderMacro>& defines);

class SceneQuality
{
  public:
    // Throws "Scene quality requires a device" without one, or the step that failed.
    explicit SceneQuality(platform::gpu::Device* device);
    SceneQuality(const SceneQuality&) = delete;
    SceneQuality& operator=(const SceneQuality&) = delete;

    // The largest count not above the requested one, halving from it, that the device gives
    // both the colour and the depth format; 1 when none.
    static std::int32_t supportedSampleCount(const platform::gpu::Device& device, std::int32_t requested);

    // Validates, fits to the device and the budget, and (re)creates the targets; the old ones
    // go first, so a failure leaves the object unconfigured.
    void createTargets(std::uint32_t width, std::uint32_t height, SceneQualitySettings requested);
    bool isConfigured() const { return colourTarget_ != nullptr; }
    void beginScene(platform::gpu::CommandList& list, const std::array<float, 4>& clearColour);
    void bindScene(platform::gpu::CommandList& list);
    // destinationDepth.ptr == 0: no depth is handed over.
    void finish(platform::gpu::CommandList& list, platform::gpu::CpuDescriptorHandle destination,
                platform::gpu::CpuDescriptorHandle destinationDepth);

    const SceneQualitySettings& settings() const { return settings_; }
    std::uint32_t sceneWidth() const { return sceneWidth_; }
    std::uint32_t sceneHeight() const { return sceneHeight_; }
    std::uint32_t outputWidth() const { return outputWidth_; }
    std::uint32_t outputHeight() const { return outputHeight_; }

  private:
    platform::gpu::CpuDescriptorHandle srvCpu(std::uint32_t slot) const;
    platform::gpu::GpuDescriptorHandle srvGpu(std::uint32_t slot) const;

    platform::gpu::Device* device_;
    std::unique_ptr<platform::gpu::RootSignature> rootSignature_;
    std::unique_ptr<platform::gpu::PipelineState> filterPipeline_;
    std::unique_ptr<platform::gpu::PipelineState> depthResolvePipeline_;
    std::unique_ptr<platform::gpu::PipelineState> msaaDepthResolvePipeline_;
    std::unique_ptr<platform::gpu::DescriptorHeap> rtvHeap_;
    std::unique_ptr<platform::gpu::DescriptorHeap> dsvHeap_;
    std::unique_ptr<platform::gpu::DescriptorHeap> srvHeap_;
    std::uint32_t srvIncrement_ = 0;
    std::unique_ptr<platform::gpu::Resource> colourTarget_;
    std::unique_ptr<platform::gpu::Resource> depthTarget_;
    std::unique_ptr<platform::gpu::Resource> resolveTarget_;
    SceneQualitySettings settings_{1, 100};
    std::uint32_t outputWidth_ = 0;
    std::uint32_t outputHeight_ = 0;
    std::uint32_t sceneWidth_ = 0;
    std::uint32_t sceneHeight_ = 0;
};

} // namespace native
