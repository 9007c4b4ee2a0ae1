#include "client/foundation/perf_overlay.h"
#include "client/foundation/perf_recorder.h"
#include "platform/test_temp_folder.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

// One recorded frame: a row formatted and appended, rows written in 64 KiB pieces.
void BM_PerfRecorderAddFrame(benchmark::State& state)
{
    platform::TestTempFolder temp;
    native::PerfRecorder recorder(temp / "bench.csv", 0.0, 1.0e12, "");
    native::PerfFrameSample sample;
    sample.frameMs = 16.6667;
    sample.gpuMs = 4.25;
    sample.iaPrimitives = 2500000;
    sample.psInvocations = 1843200;
    sample.width = 1280;
    sample.height = 720;
    double seconds = 0.0;
    for (auto _ : state)
    {
        ++sample.frame;
        seconds += 0.016;
        benchmark::DoNotOptimize(recorder.addFrame(sample, seconds));
    }
}
BENCHMARK(BM_PerfRecorderAddFrame);

// The summary's percentiles over a long run (one hour at 144 frames per second).
void BM_BenchmarkSummaryPercentiles(benchmark::State& state)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> frameTime(5.0, 40.0);
    std::vector<double> frames(static_cast<std::size_t>(state.range(0)));
    for (double& value : frames)
    {
        value = frameTime(random);
    }
    for (auto _ : state)
    {
        std::vector<double> work = frames;
        std::vector<double> gpu = frames;
        benchmark::DoNotOptimize(native::BuildBenchmarkSummaryText(work, gpu, 3600.0, {}));
    }
}
BENCHMARK(BM_BenchmarkSummaryPercentiles)->Arg(144 * 3600);

// The per-frame counters of the overlay, including the once-a-second publication.
void BM_FrameCountersTick(benchmark::State& state)
{
    native::FpsCounter fps;
    native::FrameTimeWindow window;
    std::int64_t now = 0;
    for (auto _ : state)
    {
        now += 6944444; // 144 frames per second
        fps.tick(now);
        window.addFrame(now);
    }
    benchmark::DoNotOptimize(window.mean);
}
BENCHMARK(BM_FrameCountersTick);

} // namespace
