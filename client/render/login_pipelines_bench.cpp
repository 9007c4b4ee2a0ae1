// Processor time of making the scene renderer's pipeline table for the login screen on the
// software adapter: CreateLoginPipelines followed by the reads that make the states the login
// screen's first frame draws with (the start-up artwork, the scene and the screen's artwork),
// against the same build reading every state of the table. Only the states are made: compiling
// their Vulkan pipelines (PipelineState::prepare) is left out of both.
// BM_LoginPipelineTable/0: the first frame's states; /1: every state.

#include "client/render/login_pipelines.h"
#include "platform/gpu/test_gpu.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{

using namespace native;
using namespace platform::gpu;

void BM_LoginPipelineTable(benchmark::State& state)
{
    static const LoginShaders shaders = LoginShaders::CompileAll();
    TestGpu gpu;
    const std::unique_ptr<RootSignature> root = CreateLoginRootSignature(*gpu.device);
    LoginPipelineContext context;
    context.device = gpu.device.get();
    context.rootSignature = root.get();
    context.shaders = &shaders;
    const bool every = state.range(0) != 0;
    constexpr std::array<std::size_t, 3> kFirstFrame = {kSmoothOverlayPipeline, kLoginScenePipeline,
                                                        kLoginOverlayPipeline};
    for (auto _ : state)
    {
        LoginPipelineTable table;
        CreateLoginPipelines(context, PipelineVariant{}, table);
        if (every)
        {
            for (std::size_t slot = 0; slot < kLoginPipelineCount; ++slot)
                benchmark::DoNotOptimize(table[slot].get());
        }
        else
        {
            for (const std::size_t slot : kFirstFrame)
                benchmark::DoNotOptimize(table[slot].get());
        }
    }
}
BENCHMARK(BM_LoginPipelineTable)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
