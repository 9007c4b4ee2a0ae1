// What the world's original-layout HUD costs to record on the CPU: one interface pass of the
// status window, a target bar and six item tooltips, against as many textured quads recorded
// through DrawTexturedQuad in a plain loop. The ratio counter says how much the windows' drawing
// (canvases, text lookups, shape constants) costs per quad over that floor. Every 64 passes the
// list is run (untimed) so that it does not grow without bound.
#include "client/render/recording_command_list.h"
#include "client/render/scene_device_resources.h"
#include "client/render/textured_quad.h"
#include "client/ui/dialogs/status_hud.h"
#include "client/ui/dialogs/target_bar.h"
#include "client/ui/dialogs/tooltip_panels.h"
#include "client/ui/modern/toolkit_bench_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{

using namespace native;
using namespace platform::gpu;

constexpr std::uint32_t kHudBenchWidth = 1280, kHudBenchHeight = 720;

UiFrameSnapshot HudBenchSnapshot()
{
    UiFrameSnapshot s;
    s.ownName = u"Aria";
    s.statusLevel = 12;
    s.statusLevelKnown = s.statusValuesKnown = true;
    s.statusValues = {400, 120, 90};
    s.statusMaxima = {500, 200, 100};
    s.targetSelected = true;
    s.targetKind = 1;
    s.targetName = u"Forest Wolf";
    s.targetHp = 60;
    s.targetMaxHp = 100;
    s.targetHpKnown = s.targetMaxHpKnown = true;
    for (std::size_t i = 0; i < s.itemTooltips.size(); ++i)
    {
        TooltipPanel& panel = s.itemTooltips[i].item;
        panel.visible = 1;
        const std::int32_t x = 40 + static_cast<std::int32_t>(i) * 200;
        TooltipElement frame;
        frame.x = x;
        frame.y = 300;
        frame.width = 180;
        frame.height = 120;
        panel.elements.push_back(frame);
        for (int line = 0; line < 4; ++line)
        {
            TooltipElement text;
            text.kind = 3;
            text.x = x + 10;
            text.y = 310 + line * 20;
            text.colour = 0xFFFFFFFF;
            text.text = line == 0 ? "Iron Longsword" : "Attack 12 - 18";
            panel.elements.push_back(text);
        }
    }
    return s;
}

struct HudBench : ToolkitBenchFixture
{
    HudBench() : ToolkitBenchFixture(kHudBenchWidth, kHudBenchHeight) { begin(); }

    // The HUD's part of one interface pass.
    void pass(CommandList& list)
    {
        DrawStatusWindow(*toolkit, renderer.get(), list, snapshot, std::nullopt, status, kHudBenchWidth,
                         kHudBenchHeight, 0.016f);
        if (const std::optional<TargetBarDraw> draw = ResolveTargetBar(snapshot, target_, 0.016f))
            DrawTargetWindow(*toolkit, renderer.get(), list, snapshot, *draw, kHudBenchWidth, kHudBenchHeight);
        for (const ItemTooltipView& view : snapshot.itemTooltips)
            DrawTooltipPanels(*toolkit, renderer.get(), list, view, {}, kHudBenchWidth, kHudBenchHeight);
    }

    void count(benchmark::State& run) { runEvery(run, 64); }

    UiFrameSnapshot snapshot = HudBenchSnapshot();
    StatusHudState status;
    TargetBarState target_;
};

void BM_HudPassAgainstRawQuads(benchmark::State& run)
{
    HudBench bench;
    // The pass's draws, counted once on a list that only records the calls (texts cached first).
    bench.pass(*bench.gpu.list);
    RecordingCommandList counting;
    bench.pass(counting);
    const auto draws = static_cast<std::size_t>(std::count_if(
        counting.calls.begin(), counting.calls.end(), [](const std::string& c) { return c.starts_with("draw"); }));
    SceneDeviceResources& g = bench.renderer->gpu();
    double passSeconds = 0, rawSeconds = 0;
    for (auto _ : run)
    {
        const auto start = std::chrono::steady_clock::now();
        bench.pass(*bench.gpu.list);
        const auto middle = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < draws; ++i)
            DrawTexturedQuad(g.quad, *bench.gpu.list, 0, 10.0f + float(i % 64), 10, 32, 32, kHudBenchWidth,
                             kHudBenchHeight, {1, 1, 0, 0}, {1, 1, 1, 1}, g.quad.overlayPipeline, g.heap.get(), 0,
                             false);
        const auto end = std::chrono::steady_clock::now();
        passSeconds += std::chrono::duration<double>(middle - start).count();
        rawSeconds += std::chrono::duration<double>(end - middle).count();
        bench.count(run);
    }
    run.counters["draws"] = static_cast<double>(draws);
    run.counters["pass_us"] = passSeconds * 1e6 / static_cast<double>(std::max<std::int64_t>(run.iterations(), 1));
    run.counters["raw_us"] = rawSeconds * 1e6 / static_cast<double>(std::max<std::int64_t>(run.iterations(), 1));
    run.counters["ratio"] = rawSeconds > 0 ? passSeconds / rawSeconds : 0;
}
BENCHMARK(BM_HudPassAgainstRawQuads);

} // namespace
