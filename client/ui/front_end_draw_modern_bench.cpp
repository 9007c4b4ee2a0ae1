// The modern roster screen's frame on the software device: its stage and screen recorded through
// the interface toolkit and run to the end, at the common frame sizes, next to the floor of an
// empty frame (the same target bound and run with nothing drawn).
#include "client/ui/front_end_draw_modern.h"
#include "client/ui/modern/toolkit_bench_fixture.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace native;
using namespace platform::gpu;

FrontEndDrawState RosterState()
{
    FrontEndDrawState state;
    state.liveRoster = true;
    state.canEnter = state.canCreate = state.canDelete = state.canSettings = true;
    for (std::size_t i = 0; i < 3; ++i)
    {
        state.roster[i].occupied = true;
        state.roster[i].name = u"Quill";
        state.roster[i].level = 40;
        state.roster[i].className = u"Pagan";
    }
    return state;
}

// Argument 2: 1 draws the roster's stage and screen, 0 only runs the empty frame.
void BM_RosterFrameOnTheSoftwareDevice(benchmark::State& run)
{
    ToolkitBenchFixture bench(static_cast<std::uint32_t>(run.range(0)), static_cast<std::uint32_t>(run.range(1)));
    const bool draw = run.range(2) != 0;
    CanvasHoverStore hover;
    ModernFrontEndScreenPainter painter;
    UiFrameSnapshot snapshot;
    snapshot.focusSlot = 0;
    const FrontEndDrawState state = RosterState();
    for (auto _ : run)
    {
        bench.begin();
        if (draw)
        {
            painter.drawRosterStage({*bench.renderer, *bench.gpu.list, bench.width, bench.height, 41, hover, 0.016f, false},
                                    snapshot, state);
            painter.drawRoster({*bench.renderer, *bench.gpu.list, bench.width, bench.height, 40, hover, 0.016f, false},
                               snapshot, state);
        }
        bench.gpu.runAndWait();
    }
}
BENCHMARK(BM_RosterFrameOnTheSoftwareDevice)
    ->ArgsProduct({{1280}, {720}, {0, 1}})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
