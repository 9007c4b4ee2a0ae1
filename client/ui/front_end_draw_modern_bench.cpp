// The modern screens are composed on the CPU each frame: how long one roster screen with its
// stage takes at the common frame sizes, and each part alone at 1920 x 1080 (0 the stage, 1 the
// screen; with no slot or slot 0 selected).
#include "client/ui/front_end_draw_modern.h"

#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace native;

// Fonts are made once, as the drawing keeps them for the renderer's life (making one asks
// fontconfig, which costs far more than a frame).
CanvasFonts& Fonts()
{
    static CanvasFonts fonts;
    return fonts;
}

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

void BM_RosterScreenAndStage(benchmark::State& run)
{
    const auto width = static_cast<std::uint32_t>(run.range(0));
    const auto height = static_cast<std::uint32_t>(run.range(1));
    CanvasFonts& fonts = Fonts();
    CanvasHoverStore hover;
    ModernFrontEndScreenPainter painter;
    UiFrameSnapshot snapshot;
    snapshot.focusSlot = 0;
    const FrontEndDrawState state = RosterState();
    for (auto _ : run)
    {
        FrontEndCanvas stage(width, height, fonts, hover, 41, 0.016f, false);
        painter.drawRosterStage(stage, snapshot, state);
        FrontEndCanvas screen(width, height, fonts, hover, 40, 0.016f, false);
        painter.drawRoster(screen, snapshot, state);
        benchmark::DoNotOptimize(screen.pixels());
        benchmark::DoNotOptimize(stage.pixels());
    }
}
void BM_Part(benchmark::State& run)
{
    CanvasFonts& fonts = Fonts();
    CanvasHoverStore hover;
    ModernFrontEndScreenPainter painter;
    UiFrameSnapshot snapshot;
    snapshot.focusSlot = static_cast<std::int32_t>(run.range(1));
    const FrontEndDrawState state = RosterState();
    for (auto _ : run)
    {
        FrontEndCanvas canvas(1920, 1080, fonts, hover, 41, 0.016f, false);
        if (run.range(0) == 0)
            painter.drawRosterStage(canvas, snapshot, state);
        else if (run.range(0) == 1)
            painter.drawRoster(canvas, snapshot, state);
        else if (run.range(0) == 2)
            DrawFrontEndBackdrop(canvas, true, 1920, 1080);
        else
            benchmark::DoNotOptimize(canvas.pixels());
    }
}
BENCHMARK(BM_Part)->ArgsProduct({{0, 1}, {-1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RosterScreenAndStage)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

} // namespace
