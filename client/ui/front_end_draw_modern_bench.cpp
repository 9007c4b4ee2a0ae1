// The modern roster screen's frame on the software device: its stage and screen recorded through
// the interface toolkit and run to the end, at the common frame sizes, next to the floor of an
// empty frame (the same target bound and run with nothing drawn).
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/front_end_draw_modern.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/texture_image.h"
#include "client/world/world_scene.h"
#include "platform/gpu/test_gpu.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace
{

using namespace native;
using namespace platform::gpu;

TextureImage RosterBenchSolid(std::uint32_t width, std::uint32_t height)
{
    return RgbaTextureImage(width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 128));
}

// A login renderer with the toolkit on the software device, recording into a target of the size.
struct RosterBench
{
    RosterBench(std::uint32_t width, std::uint32_t height) : width(width), height(height)
    {
        WorldScene scene;
        scene.textures.push_back(RosterBenchSolid(4, 4));
        scene.textures.push_back(RosterBenchSolid(512, 512));
        scene.textures.push_back(RosterBenchSolid(130, 50));
        scene.textures.push_back(RosterBenchSolid(260, 100));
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
        if (gpu.device->createCommittedResource(
                HeapType::Default,
                ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, width, height, 1, kResourceFlagAllowRenderTarget),
                kStateRenderTarget, nullptr, target) != kOk ||
            gpu.device->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvs) != kOk)
            throw std::runtime_error("Benchmark target not created");
        gpu.device->createRenderTargetView(target.get(), rtvs->cpuStart());
    }
    ~RosterBench()
    {
        gpu.runAndWait();
        renderer->destroy();
    }

    void begin()
    {
        const CpuDescriptorHandle rtv = rtvs->cpuStart();
        gpu.list->omSetRenderTargets(1, &rtv, nullptr);
        const Viewport viewport{0, 0, float(width), float(height), 0, 1};
        const Rect scissor{0, 0, std::int32_t(width), std::int32_t(height)};
        gpu.list->rsSetViewports(1, &viewport);
        gpu.list->rsSetScissorRects(1, &scissor);
        renderer->bindSceneRoot(*gpu.list);
    }

    std::uint32_t width, height;
    TestGpu gpu;
    std::unique_ptr<ModernToolkit> toolkit;
    std::unique_ptr<SceneRenderer> renderer;
    std::unique_ptr<Resource> target;
    std::unique_ptr<DescriptorHeap> rtvs;
};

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
    RosterBench bench(static_cast<std::uint32_t>(run.range(0)), static_cast<std::uint32_t>(run.range(1)));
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
