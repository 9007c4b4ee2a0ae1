// What the world's original-layout HUD costs to record on the CPU: one interface pass of the
// status window, a target bar and six item tooltips, against as many textured quads recorded
// through DrawTexturedQuad in a plain loop. The ratio counter says how much the windows' drawing
// (canvases, text lookups, shape constants) costs per quad over that floor. Every 64 passes the
// list is run (untimed) so that it does not grow without bound.
#include "client/render/recording_command_list.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/textured_quad.h"
#include "client/ui/dialogs/status_hud.h"
#include "client/ui/dialogs/target_bar.h"
#include "client/ui/dialogs/tooltip_panels.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/world/texture_image.h"
#include "client/world/world_scene.h"
#include "platform/gpu/test_gpu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace
{

using namespace native;
using namespace platform::gpu;

// Shared by the render target, the viewport, the scissor and the size handed to each draw, so a
// change here keeps them in step.
constexpr std::uint32_t kHudBenchWidth = 1280, kHudBenchHeight = 720;

// Every channel of every pixel is 128, alpha included. The cast widens the product before it is
// formed: 4 x 4 gives 16 pixels and 64 bytes, four for each RGBA pixel.
TextureImage HudBenchSolid(std::uint32_t width, std::uint32_t height)
{
    return RgbaTextureImage(width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 128));
}

// Fixed input for each pass, so that runs can be compared. Both the values and their known flags
// are set, for the player as well as for the target.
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
    // Panels stand side by side, 180 wide at a step of 200: the first spans x 40 to 220, and a
    // sixth would span 1040 to 1220, still inside the 1280 wide target.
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
        // The frame goes in ahead of its texts and keeps the default kind, while the texts set
        // theirs to 3. The four lines start at y 310, 330, 350 and 370, within the frame's 300 to
        // 420.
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

// Member order matters: members are destroyed in reverse, so the renderer goes before the toolkit
// it was given as a raw pointer, and the gpu, whose device made them both, goes last.
struct HudBench
{
    HudBench()
    {
        WorldScene scene;
        scene.textures.push_back(HudBenchSolid(4, 4));
        scene.textures.push_back(HudBenchSolid(512, 512));
        scene.textures.push_back(HudBenchSolid(130, 50));
        scene.textures.push_back(HudBenchSolid(260, 100));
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
        // The descriptor heap is only tried once the texture exists, and either failure throws, so
        // no benchmark runs without a target.
        if (gpu.device->createCommittedResource(HeapType::Default,
                                                ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, kHudBenchWidth,
                                                                        kHudBenchHeight, 1, kResourceFlagAllowRenderTarget),
                                                kStateRenderTarget, nullptr, target) != kOk ||
            gpu.device->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvs) != kOk)
            throw std::runtime_error("Benchmark target not created");
        gpu.device->createRenderTargetView(target.get(), rtvs->cpuStart());
        // Comes last because it binds the view made just above and calls into the renderer.
        begin();
    }
    ~HudBench()
    {
        // Waits for the recorded work before the renderer is destroyed, since the list may still
        // refer to its resources.
        gpu.runAndWait();
        renderer->destroy();
    }

    // Puts the list into the state the draws rely on: target without depth, full-size viewport and
    // scissor, scene root. The constructor calls it for the first recording and count() after each
    // run of the list.
    void begin()
    {
        const CpuDescriptorHandle rtv = rtvs->cpuStart();
        gpu.list->omSetRenderTargets(1, &rtv, nullptr);
        const Viewport viewport{0, 0, float(kHudBenchWidth), float(kHudBenchHeight), 0, 1};
        const Rect scissor{0, 0, std::int32_t(kHudBenchWidth), std::int32_t(kHudBenchHeight)};
        gpu.list->rsSetViewports(1, &viewport);
        gpu.list->rsSetScissorRects(1, &scissor);
        renderer->bindSceneRoot(*gpu.list);
    }

    // The HUD's part of one interface pass.
    void pass(CommandList& list)
    {
        // The status and target states carry over from pass to pass, with a fixed step of 0.016 s
        // instead of the real time, so the machine's speed does not change what is drawn.
        DrawStatusWindow(*toolkit, renderer.get(), list, snapshot, std::nullopt, status, kHudBenchWidth,
                         kHudBenchHeight, 0.016f);
        if (const std::optional<TargetBarDraw> draw = ResolveTargetBar(snapshot, target_, 0.016f))
            DrawTargetWindow(*toolkit, renderer.get(), list, snapshot, *draw, kHudBenchWidth, kHudBenchHeight);
        for (const ItemTooltipView& view : snapshot.itemTooltips)
            DrawTooltipPanels(*toolkit, renderer.get(), list, view, {}, kHudBenchWidth, kHudBenchHeight);
    }

    // Called once per iteration, after that iteration's clocks are read, so the wait enters
    // neither sum; pausing keeps it out of the library's own time too. Passes 1 to 63 return at
    // once and pass 64 runs the list.
    void count(benchmark::State& run)
    {
        if (++passes % 64 != 0)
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
    UiFrameSnapshot snapshot = HudBenchSnapshot();
    StatusHudState status;
    TargetBarState target_;
    std::uint64_t passes = 0;
};

void BM_HudPassAgainstRawQuads(benchmark::State& run)
{
    HudBench bench;
    // The pass's draws, counted once on a list that only records the calls (texts cached first).
    bench.pass(*bench.gpu.list);
    RecordingCommandList counting;
    bench.pass(counting);
    // Counts the recorded calls whose text starts with "draw"; this number sets how many raw quads
    // each iteration records.
    const auto draws = static_cast<std::size_t>(std::count_if(
        counting.calls.begin(), counting.calls.end(), [](const std::string& c) { return c.starts_with("draw"); }));
    SceneDeviceResources& g = bench.renderer->gpu();
    // Kept apart from the library's timing, which covers both halves of an iteration together.
    double passSeconds = 0, rawSeconds = 0;
    for (auto _ : run)
    {
        const auto start = std::chrono::steady_clock::now();
        bench.pass(*bench.gpu.list);
        const auto middle = std::chrono::steady_clock::now();
        // x runs from 10 to 73 and then starts over, so quad 64 lands on quad 0's place. Pipeline,
        // heap and the other arguments stay the same throughout.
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
    // Mean microseconds per iteration: 0.002 s over 100 iterations gives 20. The lower bound of 1
    // avoids a division by zero.
    run.counters["pass_us"] = passSeconds * 1e6 / static_cast<double>(std::max<std::int64_t>(run.iterations(), 1));
    run.counters["raw_us"] = rawSeconds * 1e6 / static_cast<double>(std::max<std::int64_t>(run.iterations(), 1));
    // Taken from the sums, as the iteration count would cancel out: 0.006 s against 0.002 s gives
    // 3. It reports 0 when no raw time was measured.
    run.counters["ratio"] = rawSeconds > 0 ? passSeconds / rawSeconds : 0;
}
BENCHMARK(BM_HudPassAgainstRawQuads);

} // namespace
