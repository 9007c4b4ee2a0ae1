// What the modern HUD costs to record on the CPU per frame: the main menu bar with its tooltip,
// three quick-slot bars and the potion cells with their hints and the GM live panel, against as
// many interface quads recorded through addUiQuad in a plain loop. The ratio counter says how
// much the windows' drawing (canvases, text lookups, hover values) costs per quad over that
// floor; and the same windows with their shapes gathered through a batch list as the game draws
// them. Every 64 passes the list is run (untimed) so that it does not grow without bound.
#include "client/render/recording_command_list.h"
#include "client/ui/modern/toolkit_bench_fixture.h"
#include "client/ui/modern/windows/gm_live_panel.h"
#include "client/ui/modern/windows/main_menu_bar.h"
#include "client/ui/modern/windows/quick_slot_frames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{

using namespace native;
using namespace platform::gpu;

constexpr std::uint32_t kHudWidth = 1280, kHudHeight = 720;

struct ModernHudBench : ToolkitBenchFixture
{
    ModernHudBench() : ToolkitBenchFixture(kHudWidth, kHudHeight)
    {
        begin();
        menu.shown = true;
        menu.experience = 1500;
        menu.levelStart = 1000;
        menu.levelEnd = 2000;
        menu.blessingFraction = 0.4f;
        menu.openFlags[2] = 1;
        menu.hoveredButton = 3;
        for (std::size_t b = 0; b < 3; ++b)
        {
            QuickBarView& bar = quickSlots.bars[b];
            bar.shown = true;
            bar.x = 417;
            bar.y = 10 + 60 * static_cast<std::int32_t>(b);
            bar.lockButton = true;
            for (std::size_t i = 0; i < kQuickBarCells; ++i)
                bar.keyLabels[i] = std::u16string(1, static_cast<char16_t>(u'0' + i));
        }
        quickSlots.potions.shown = true;
        quickSlots.potions.x = 330;
        quickSlots.potions.y = 10;
        quickSlots.potions.keyLabels = {u"F1", u"F2"};
        for (int i = 0; i < 8; ++i)
            live.liveRows.push_back({u"Row", u"a value of the row", 0xFFF4EEEC});
    }

    void pass(CommandList& list)
    {
        DrawMainMenuBar(*toolkit, renderer.get(), list, menu, 650, 650, kHudWidth, kHudHeight, trails);
        DrawQuickSlotHud(*toolkit, renderer.get(), list, quickSlots, 470, 30, kHudWidth, kHudHeight);
        DrawGmLivePanel(*toolkit, renderer.get(), list, live, kHudWidth, kHudHeight);
    }

    MainMenuBarView menu;
    MainMenuBarTrails trails;
    QuickSlotFramesView quickSlots;
    GmLivePanelView live;
};

void BM_ModernHudAgainstPlainQuads(benchmark::State& run)
{
    ModernHudBench bench;
    bench.pass(*bench.gpu.list);
    RecordingCommandList counting;
    bench.pass(counting);
    const auto draws = static_cast<std::size_t>(std::count_if(
        counting.calls.begin(), counting.calls.end(), [](const std::string& c) { return c.starts_with("draw"); }));
    UiQuad quad;
    quad.width = 40;
    quad.height = 40;
    quad.fillTop = quad.fillBottom = palette::Ink;
    quad.strokeColor = palette::RoseLine;
    double passSeconds = 0, rawSeconds = 0;
    for (auto _ : run)
    {
        const auto start = std::chrono::steady_clock::now();
        bench.pass(*bench.gpu.list);
        const auto middle = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < draws; ++i)
        {
            quad.x = 10.0f + static_cast<float>(i % 64);
            bench.toolkit->addUiQuad(*bench.gpu.list, quad, kHudWidth, kHudHeight);
        }
        const auto end = std::chrono::steady_clock::now();
        passSeconds += std::chrono::duration<double>(middle - start).count();
        rawSeconds += std::chrono::duration<double>(end - middle).count();
        bench.runEvery(run, 64);
    }
    const double iterations = static_cast<double>(std::max<std::int64_t>(run.iterations(), 1));
    run.counters["draws"] = static_cast<double>(draws);
    run.counters["pass_us"] = passSeconds * 1e6 / iterations;
    run.counters["raw_us"] = rawSeconds * 1e6 / iterations;
    run.counters["ratio"] = rawSeconds > 0 ? passSeconds / rawSeconds : 0;
}
BENCHMARK(BM_ModernHudAgainstPlainQuads);

// The same windows through a batch list, as the HUD draws them in the game: draws counts what
// reaches the list under it, shape_draws the interface shapes' share of them.
void BM_ModernHudGathered(benchmark::State& run)
{
    ModernHudBench bench;
    bench.pass(*bench.gpu.list);
    RecordingCommandList counting;
    const std::uint64_t shapeDrawsBefore = bench.toolkit->uiQuadDraws();
    {
        UiQuadBatchList batch(*bench.toolkit, counting);
        bench.pass(batch);
    }
    const double shapeDraws = static_cast<double>(bench.toolkit->uiQuadDraws() - shapeDrawsBefore);
    const auto draws = static_cast<std::size_t>(std::count_if(
        counting.calls.begin(), counting.calls.end(), [](const std::string& c) { return c.starts_with("draw"); }));
    for (auto _ : run)
    {
        {
            UiQuadBatchList batch(*bench.toolkit, *bench.gpu.list);
            bench.pass(batch);
        }
        bench.runEvery(run, 64);
    }
    run.counters["draws"] = static_cast<double>(draws);
    run.counters["shape_draws"] = shapeDraws;
}
BENCHMARK(BM_ModernHudGathered);

} // namespace
