// What the toolkit's recording costs on the CPU next to its floor: a shape through addUiQuad
// against the same pipeline, constants, buffers and draw recorded straight on the GPU layer,
// and a cached DrawUiText against a plain map lookup of a texture slot and DrawTexturedQuad.
// Every 2048 draws the list is run (untimed) so that it does not grow without bound.
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/textured_quad.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/world/texture_image.h"
#include "client/world/world_scene.h"
#include "platform/gpu/test_gpu.h"

#include <benchmark/benchmark.h>

#include <map>
#include <stdexcept>
#include <string>

namespace
{

using namespace native;
using namespace platform::gpu;

constexpr std::uint32_t kBenchWidth = 256, kBenchHeight = 256;

TextureImage BenchSolid(std::uint32_t width, std::uint32_t height)
{
    return RgbaTextureImage(width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 128));
}

// A login renderer with the toolkit on the software device, recording into a bound target.
struct ToolkitBench
{
    ToolkitBench()
    {
        WorldScene scene;
        scene.textures.push_back(BenchSolid(4, 4));
        scene.textures.push_back(BenchSolid(512, 512));
        scene.textures.push_back(BenchSolid(130, 50));
        scene.textures.push_back(BenchSolid(260, 100));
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
        if (gpu.device->createCommittedResource(HeapType::Default,
                                                ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, kBenchWidth,
                                                                        kBenchHeight, 1, kResourceFlagAllowRenderTarget),
                                                kStateRenderTarget, nullptr, target) != kOk ||
            gpu.device->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvs) != kOk)
            throw std::runtime_error("Benchmark target not created");
        gpu.device->createRenderTargetView(target.get(), rtvs->cpuStart());
        begin();
    }
    ~ToolkitBench()
    {
        gpu.runAndWait();
        renderer->destroy();
    }

    void begin()
    {
        const CpuDescriptorHandle rtv = rtvs->cpuStart();
        gpu.list->omSetRenderTargets(1, &rtv, nullptr);
        const Viewport viewport{0, 0, float(kBenchWidth), float(kBenchHeight), 0, 1};
        const Rect scissor{0, 0, std::int32_t(kBenchWidth), std::int32_t(kBenchHeight)};
        gpu.list->rsSetViewports(1, &viewport);
        gpu.list->rsSetScissorRects(1, &scissor);
        renderer->bindSceneRoot(*gpu.list);
    }

    // Runs the list every 2048 draws, outside the timing.
    void count(benchmark::State& run)
    {
        if (++draws % 2048 != 0)
            return;
        run.PauseTiming();
        gpu.runAndWait();
        begin();
        run.ResumeTiming();
    }

    TestGpu gpu;
    std::unique_ptr<ModernToolkit> toolkit;
    std::unique_ptr<SceneRenderer> renderer;
    std::unique_ptr<Resource> target;
    std::unique_ptr<DescriptorHeap> rtvs;
    std::uint64_t draws = 0;
};

UiQuad BenchQuad()
{
    UiQuad quad;
    quad.x = 20;
    quad.y = 30;
    quad.width = 120;
    quad.height = 26;
    quad.cuts = {5, 0, 5, 0};
    quad.fillTop = palette::Ink;
    quad.fillBottom = palette::InkRaised;
    quad.strokeColor = palette::RoseLine;
    return quad;
}

void BM_AddUiQuad(benchmark::State& run)
{
    ToolkitBench bench;
    const UiQuad quad = BenchQuad();
    for (auto _ : run)
    {
        bench.toolkit->addUiQuad(*bench.gpu.list, quad, kBenchWidth, kBenchHeight);
        bench.count(run);
    }
}
BENCHMARK(BM_AddUiQuad);

// The floor: the constants made once, the same four calls and the draw recorded directly.
void BM_StraightQuadDraw(benchmark::State& run)
{
    ToolkitBench bench;
    const UiConstants constants = UiQuadConstants(BenchQuad(), kBenchWidth, kBenchHeight, 0, 1);
    PipelineState& pipeline = *bench.toolkit->pipeline();
    QuadRenderer& quad = bench.renderer->gpu().quad;
    for (auto _ : run)
    {
        CommandList& list = *bench.gpu.list;
        list.setPipelineState(pipeline);
        list.setGraphicsRoot32BitConstants(0, kUiConstantCount, constants.data(), 0);
        list.iaSetVertexBuffers(0, 1, &quad.unitQuadVertices);
        list.iaSetIndexBuffer(&quad.unitQuadIndices);
        list.drawIndexedInstanced(6, 1, 0, 0, 0);
        bench.count(run);
    }
}
BENCHMARK(BM_StraightQuadDraw);

void BM_CachedUiText(benchmark::State& run)
{
    ToolkitBench bench;
    DrawUiText(*bench.toolkit, *bench.gpu.list, 5, u"Accept", 40, 40, palette::Ivory, kBenchWidth, kBenchHeight, 'c');
    for (auto _ : run)
    {
        benchmark::DoNotOptimize(DrawUiText(*bench.toolkit, *bench.gpu.list, 5, u"Accept", 40, 40, palette::Ivory,
                                            kBenchWidth, kBenchHeight, 'c'));
        bench.count(run);
    }
}
BENCHMARK(BM_CachedUiText);

// The floor of a cached text: a map lookup of its slot and the textured quad.
void BM_MapLookupTexturedQuad(benchmark::State& run)
{
    ToolkitBench bench;
    InterfaceTextEntry* entry = bench.toolkit->interfaceTextTexture(5, u"Accept");
    if (entry == nullptr)
    {
        run.SkipWithError("no text texture");
        return;
    }
    bench.toolkit->uploadText(*bench.gpu.list, *entry);
    std::map<std::u16string, std::uint32_t> slots{{u"Accept", entry->slot}, {u"Cancel", entry->slot}};
    SceneDeviceResources& g = bench.renderer->gpu();
    for (auto _ : run)
    {
        const auto found = slots.find(u"Accept");
        DrawTexturedQuad(g.quad, *bench.gpu.list, found->second, 40, 40, float(entry->width), float(entry->height),
                         kBenchWidth, kBenchHeight, {1, 1, 0, 0}, {1, 1, 1, 1}, g.quad.overlayPipeline, g.heap.get(),
                         0, false);
        bench.count(run);
    }
}
BENCHMARK(BM_MapLookupTexturedQuad);

} // namespace
