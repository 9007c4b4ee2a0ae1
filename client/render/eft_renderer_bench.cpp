// The effect renderer's draw of 100 000 quads on the software adapter (one batch: the upload of
// their vertices, the recording, the GPU's drawing), against a memcpy of the same vertices. The
// ratio is the draw's time over the copy's.

#include "client/render/eft_renderer.h"
#include "client/render/test_picture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <type_traits>

namespace
{

void BM_EftRendererDraw(benchmark::State& state)
{
    platform::gpu::TestGpu gpu;
    native::test::TestPicture target;
    target.create(*gpu.device, 256, 256);
    native::EftRenderer renderer(gpu.device.get(), [](const std::string&) { return std::nullopt; });
    native::EftBatch batch;
    batch.sourceBlend = 4;
    batch.destBlend = 1;
    for (int i = 0; i < 100000; ++i)
    {
        const float x = static_cast<float>(i % 317) / 160.0f - 1.0f;
        const float y = static_cast<float>(i % 211) / 106.0f - 1.0f;
        native::EftQuad q;
        q.corners = {native::EftVertex{x, y + 0.01f, 0.5f, 0x10FFFFFFu, 0, 0},
                     native::EftVertex{x + 0.01f, y + 0.01f, 0.5f, 0x10FFFFFFu, 1, 0},
                     native::EftVertex{x, y, 0.5f, 0x10FFFFFFu, 0, 1},
                     native::EftVertex{x + 0.01f, y, 0.5f, 0x10FFFFFFu, 1, 1}};
        batch.quads.push_back(q);
    }
    const std::vector<native::EftBatch> batches = {batch};
    const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<native::EftVertex> copy(batch.quads.size() * 4);
    double drawSeconds = 0, copySeconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        target.begin(*gpu.list, {0, 0, 0, 1});
        renderer.draw(*gpu.list, 0, {}, batches, {identity}, 1, nullptr);
        gpu.runAndWait();
        const auto middle = std::chrono::steady_clock::now();
        // The quads are their four corners back to back, and a vertex is plain data.
        static_assert(std::is_trivially_copyable_v<native::EftVertex> &&
                      sizeof(native::EftQuad) == 4 * sizeof(native::EftVertex));
        std::memcpy(static_cast<void*>(copy.data()), batch.quads.data(), copy.size() * sizeof(native::EftVertex));
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(copy.data());
        drawSeconds += std::chrono::duration<double>(middle - start).count();
        copySeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["draw_us"] = benchmark::Counter(drawSeconds / frames * 1e6);
    state.counters["memcpy_us"] = benchmark::Counter(copySeconds / frames * 1e6);
    state.counters["ratio"] = benchmark::Counter(copySeconds > 0 ? drawSeconds / copySeconds : 0);
}
BENCHMARK(BM_EftRendererDraw)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
