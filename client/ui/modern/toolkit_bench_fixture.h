#pragma once

// The set-up the interface benchmarks share: a login renderer with the interface toolkit on the
// software device, recording into a render target of the given size.
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/world/texture_image.h"
#include "client/world/world_scene.h"
#include "platform/gpu/test_gpu.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace native
{

struct ToolkitBenchFixture
{
    ToolkitBenchFixture(std::uint32_t width, std::uint32_t height) : width(width), height(height)
    {
        WorldScene scene;
        for (const auto& [w, h] : {std::pair{4u, 4u}, {512u, 512u}, {130u, 50u}, {260u, 100u}})
            scene.textures.push_back(RgbaTextureImage(w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 128)));
        scene.loginArtwork = {0, 1, 0, 2, 3, 0};
        StaticScenePart part;
        part.vertices = {{0, -9000, 0, 0xFFFFFFFF, 0, 0}, {1, -9000, 0, 0xFFFFFFFF, 1, 0}, {0, -9001, 0, 0xFFFFFFFF, 0, 1}};
        part.indices = {0, 1, 2};
        scene.parts.push_back(part);
        scene.partTextures = {0};
        toolkit = std::make_unique<ModernToolkit>(*gpu.device);
        SceneRendererServices services;
        services.modernInterface = toolkit.get();
        renderer = SceneRenderer::create(*gpu.device, scene, nullptr, services);
        using namespace platform::gpu;
        if (gpu.device->createCommittedResource(
                HeapType::Default,
                ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, width, height, 1, kResourceFlagAllowRenderTarget),
                kStateRenderTarget, nullptr, target) != kOk ||
            gpu.device->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvs) != kOk)
            throw std::runtime_error("Benchmark target not created");
        gpu.device->createRenderTargetView(target.get(), rtvs->cpuStart());
    }
    ~ToolkitBenchFixture()
    {
        gpu.runAndWait();
        renderer->destroy();
    }
    ToolkitBenchFixture(const ToolkitBenchFixture&) = delete;
    ToolkitBenchFixture& operator=(const ToolkitBenchFixture&) = delete;

    // Binds the target, the whole-target viewport and the scene root on the open list.
    void begin()
    {
        using namespace platform::gpu;
        const CpuDescriptorHandle rtv = rtvs->cpuStart();
        gpu.list->omSetRenderTargets(1, &rtv, nullptr);
        const Viewport viewport{0, 0, float(width), float(height), 0, 1};
        const Rect scissor{0, 0, std::int32_t(width), std::int32_t(height)};
        gpu.list->rsSetViewports(1, &viewport);
        gpu.list->rsSetScissorRects(1, &scissor);
        renderer->bindSceneRoot(*gpu.list);
    }

    // Runs the list every `every` calls, outside the timing, so that it does not grow without
    // bound, and opens it again.
    void runEvery(benchmark::State& run, std::uint64_t every)
    {
        if (++calls % every != 0)
            return;
        run.PauseTiming();
        gpu.runAndWait();
        // A new frame: the instance data the shapes wrote starts over.
        ++renderer->gpu().frameNumber;
        renderer->purgeRetired();
        begin();
        run.ResumeTiming();
    }

    std::uint32_t width, height;
    platform::gpu::TestGpu gpu;
    std::unique_ptr<ModernToolkit> toolkit;
    std::unique_ptr<SceneRenderer> renderer;
    std::unique_ptr<platform::gpu::Resource> target;
    std::unique_ptr<platform::gpu::DescriptorHeap> rtvs;
    std::uint64_t calls = 0;
};

} // namespace native
