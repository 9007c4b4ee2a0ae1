// What the toolkit's recording costs on the CPU next to its floor: a shape through addUiQuad,
// drawn alone or gathered with others through a batch list, against the same pipeline,
// constants, buffers and draw recorded straight on the GPU layer,
// and a cached DrawUiText, alone or gathered, against a plain map lookup of its atlas place and
// its block recorded.
// Every 2048 draws the list is run (untimed) so that it does not grow without bound.
#include "client/render/scene_device_resources.h"
#include "client/render/textured_quad.h"
#include "client/ui/modern/toolkit_bench_fixture.h"

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace native;
using namespace platform::gpu;

constexpr std::uint32_t kBenchWidth = 256, kBenchHeight = 256;

// The toolkit's set-up with the list open and bound, counting draws.
struct ToolkitBench : ToolkitBenchFixture
{
    ToolkitBench() : ToolkitBenchFixture(kBenchWidth, kBenchHeight) { begin(); }
    void count(benchmark::State& run) { runEvery(run, 2048); }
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

// Shapes through a batch list, 16 to a draw (a window's run of shapes between two texts).
void BM_AddUiQuadGathered(benchmark::State& run)
{
    ToolkitBench bench;
    const UiQuad quad = BenchQuad();
    std::optional<UiQuadBatchList> batch;
    std::uint64_t shapes = 0;
    for (auto _ : run)
    {
        if (shapes++ % 16 == 0)
        {
            batch.reset();
            batch.emplace(*bench.toolkit, *bench.gpu.list);
        }
        bench.toolkit->addUiQuad(*batch, quad, kBenchWidth, kBenchHeight);
        if (shapes % 2048 == 0)
            batch.reset();
        bench.count(run);
    }
    batch.reset();
}
BENCHMARK(BM_AddUiQuadGathered);

// The floor: the constants made and written to the instance data once, the same five calls and
// the draw recorded directly.
void BM_StraightQuadDraw(benchmark::State& run)
{
    ToolkitBench bench;
    const UiConstants constants = UiQuadConstants(BenchQuad(), kBenchWidth, kBenchHeight, 0, 1);
    PipelineState& pipeline = *bench.toolkit->pipeline();
    SceneDeviceResources& g = bench.renderer->gpu();
    QuadRenderer& quad = g.quad;
    GpuVirtualAddress shape = 0;
    std::uint64_t writtenFrame = ~std::uint64_t(0);
    for (auto _ : run)
    {
        if (writtenFrame != g.frameNumber)
        {
            shape = g.instanceData.write(*g.device, g.retireList, g.frameSlot, g.frameNumber, constants.data(),
                                         sizeof(constants));
            writtenFrame = g.frameNumber;
        }
        CommandList& list = *bench.gpu.list;
        list.setPipelineState(pipeline);
        list.setGraphicsRootShaderResourceView(4, shape);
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

// Cached texts through a batch list, 16 to a draw (a window's run of labels).
void BM_CachedUiTextGathered(benchmark::State& run)
{
    ToolkitBench bench;
    DrawUiText(*bench.toolkit, *bench.gpu.list, 5, u"Accept", 40, 40, palette::Ivory, kBenchWidth, kBenchHeight, 'c');
    std::optional<UiQuadBatchList> batch;
    std::uint64_t texts = 0;
    for (auto _ : run)
    {
        if (texts++ % 16 == 0)
        {
            batch.reset();
            batch.emplace(*bench.toolkit, *bench.gpu.list);
        }
        benchmark::DoNotOptimize(
            DrawUiText(*bench.toolkit, *batch, 5, u"Accept", 40, 40, palette::Ivory, kBenchWidth, kBenchHeight, 'c'));
        if (texts % 2048 == 0)
            batch.reset();
        bench.count(run);
    }
}
BENCHMARK(BM_CachedUiTextGathered);

// The floor of a cached text: a map lookup of its atlas place and its block recorded.
void BM_MapLookupAtlasText(benchmark::State& run)
{
    ToolkitBench bench;
    InterfaceTextEntry* entry = bench.toolkit->interfaceTextTexture(5, u"Accept");
    if (entry == nullptr)
    {
        run.SkipWithError("no text in the atlas");
        return;
    }
    std::map<std::u16string, InterfaceTextEntry*> entries{{u"Accept", entry}, {u"Cancel", entry}};
    for (auto _ : run)
    {
        const auto found = entries.find(u"Accept");
        bench.toolkit->addUiText(*bench.gpu.list, *found->second, 40, 40, palette::Ivory, kBenchWidth, kBenchHeight);
        bench.count(run);
    }
}
BENCHMARK(BM_MapLookupAtlasText);

// A frame of window labels: 256 cached texts a frame, asked in the order of the frame before (0)
// or each frame one place further round (1), so that no request finds its text where the same
// request found it last frame and every one searches the cache.
void BM_WindowFrameTexts(benchmark::State& run)
{
    ToolkitBench bench;
    constexpr std::size_t kLabels = 256;
    std::vector<std::u16string> labels;
    for (std::size_t i = 0; i < kLabels; ++i)
    {
        std::u16string text = u"Label ";
        for (const char c : std::to_string(i * 7919 % 10007))
            text.push_back(static_cast<char16_t>(c));
        labels.push_back(std::move(text));
        if (bench.toolkit->interfaceTextTexture(5, labels.back()) == nullptr)
        {
            run.SkipWithError("no text in the atlas");
            return;
        }
    }
    const bool moved = run.range(0) != 0;
    std::size_t frame = 0, at = 0;
    for (auto _ : run)
    {
        const std::size_t label = moved ? (at + frame) % kLabels : at;
        benchmark::DoNotOptimize(bench.toolkit->interfaceTextTexture(5, labels[label]));
        if (++at == kLabels)
        {
            at = 0;
            ++frame;
            ++bench.renderer->gpu().frameNumber;
        }
    }
}
BENCHMARK(BM_WindowFrameTexts)->Arg(0)->Arg(1);

} // namespace
