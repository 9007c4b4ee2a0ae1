// GPU time of a world frame at 640x360 on the software adapter with the reflective water and 32
// projected shadows against the same frame with both off, measured with timestamps around each
// frame's recording. The frame: a ground quad and 32 upright skinned figures (the casters). With
// water the figures are drawn a second time into the reflection; with shadows each figure's
// silhouette is drawn and laid on its ground patch. A second pair looks up at the sky, where no
// water is in view: the occlusion test predicates the reflection's draws away (its target's
// clears still run), so that ratio shows what the water costs when none is seen.
// Counters: frame_us (both on), plain_us (both off), ratio; dry_us, dry_plain_us, dry_ratio.
//
// BM_ProjectedShadowsFrame/N: the same scene at the game's 1280x720 with the first N figures'
// projected shadows and no water, against the frame without shadows: GPU time (shadow_us,
// plain_us, ratio) and wall time of recording, running and waiting for the frame (wall_ms,
// plain_wall_ms, wall_ratio) and CPU time of the process with the rasteriser's threads (cpu_ms,
// plain_cpu_ms, cpu_ratio), medians of interleaved frames. The wall time is what the game's frame
// rate feels: on the software adapter every pass change and barrier makes the rasteriser finish
// what was queued before it.

#include "client/render/blob_shadows.h"
#include "client/render/login_pipelines.h"
#include "client/render/projected_shadow_fixture.h"
#include "client/render/projected_shadows.h"
#include "client/render/reflective_water.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_passes.h"
#include "client/render/static_scene_passes.h"
#include "client/render/test_picture.h"
#include "platform/gpu/test_gpu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include <time.h>

namespace
{

using namespace native;
using namespace platform::gpu;

constexpr std::uint32_t kShadowWaterWidth = 640;
constexpr std::uint32_t kShadowWaterHeight = 360;
constexpr std::uint32_t kShadowWaterRippleSlot = 1 + kShadowSilhouetteCount;
constexpr std::uint32_t kShadowWaterPoolSlot = kShadowWaterRippleSlot + 1;
const std::vector<std::uint16_t> kShadowWaterField(64 * 64, 10000); // height 0 over 128 x 128 units

struct ShadowWaterRig
{
    TestGpu gpu;
    LoginShaders shaders;
    std::unique_ptr<RootSignature> root;
    LoginPipelineTable pipelines, clipPipelines;
    std::unique_ptr<DescriptorHeap> heap;
    SceneDescriptorState descriptors;
    PendingTextureUpload white;
    DescriptorPool pool;
    test::TestPicture picture;
    StaticMeshBuffers ground;
    test::ShadowCasterQuad figure;
    std::vector<ProjectedShadow> casters;
    ShadowSilhouetteTargets silhouettes;
    RetireList retire;
    RendererFog fog;
    CharacterDrawRenderer drawing;
    std::unique_ptr<ReflectiveWater> water;
    std::unique_ptr<QueryHeap> stamps;
    std::unique_ptr<Resource> readback;
    std::uint64_t frequency = 0;
    std::uint32_t width = kShadowWaterWidth, height = kShadowWaterHeight;
    double lastWallMs = 0;

    explicit ShadowWaterRig(std::uint32_t pictureWidth = kShadowWaterWidth,
                            std::uint32_t pictureHeight = kShadowWaterHeight)
        : width(pictureWidth), height(pictureHeight)
    {
        test::CreateScenePipelines(*gpu.device, shaders, root, pipelines, &clipPipelines);
        gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, kShadowWaterPoolSlot + 4, true},
                                         heap);
        descriptors.sceneHeap = heap.get();
        descriptors.descriptorIncrement =
            gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
        white =
            CreateSceneTexture(*gpu.device, test::SolidTexture(1, 1, {255, 255, 255, 255}), heap->cpuStart());
        RecordTextureUpload(*gpu.list, white);
        gpu.runAndWait();
        pool.fill(kShadowWaterPoolSlot, 4, 1);
        picture.create(*gpu.device, width, height);
        ground = CreateBlobShadowQuad(*gpu.device);
        figure = test::CreateShadowCasterQuad(*gpu.device, *heap, 3);
        for (int i = 0; i < 32; ++i)
            casters.push_back(figure.at(48.0f + 4.0f * static_cast<float>(i % 8),
                                        56.0f + 4.0f * static_cast<float>(i / 8)));
        CreateShadowTargets(*gpu.device, silhouettes,
                            {heap->cpuStart().ptr + std::uintptr_t{descriptors.descriptorIncrement}},
                            descriptors.descriptorIncrement, 1);
        drawing.descriptors = &descriptors;
        drawing.pipelines = &pipelines;
        drawing.fog = &fog;
        water = std::make_unique<ReflectiveWater>(*gpu.device, descriptors, kShadowWaterRippleSlot, pool);
        gpu.device->createQueryHeap({QueryHeapType::Timestamp, 2}, stamps);
        readback = gpu.buffer(HeapType::Readback, 2 * 8, kStateCopyDest);
        gpu.queue->getTimestampFrequency(&frequency);
    }

    void restore(CommandList& list) const
    {
        const CpuDescriptorHandle rtv = picture.rtvs->cpuStart(), dsv = picture.dsvs->cpuStart();
        list.omSetRenderTargets(1, &rtv, &dsv);
        const Viewport viewport{0, 0, float(width), float(height), 0, 1};
        const Rect scissor{0, 0, std::int32_t(width), std::int32_t(height)};
        list.rsSetViewports(1, &viewport);
        list.rsSetScissorRects(1, &scissor);
    }

    // The ground (60 units around the figures, under the water) and the figures.
    void drawScene(CommandList& list, LoginPipelineTable& table, const Matrix4& viewProjection)
    {
        const Matrix4 place{{{60, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 60, 0}, {64, -0.5f, 64, 1}}};
        SetTransform(list, MultiplyMatrices(place, viewProjection));
        DrawTexturedMesh(descriptors, list, {ground.vertexView, ground.indexView, ground.indexCount},
                         {0, true}, *table[kAlphaTestedWorldObjectPipeline], 0, 1);
        drawing.pipelines = &table;
        for (const ProjectedShadow& caster : casters)
        {
            SetTransform(list, MultiplyMatrices(caster.world, viewProjection));
            DrawCharacterModel(drawing, list, figure.model->model, caster.palette, 0, 0, *heap, 1.0f, false,
                               {});
        }
        drawing.pipelines = &pipelines;
    }

    // GPU microseconds of one frame seen from eye along direction, with or without the water,
    // and with the first `shadowCasters` figures' projected shadows; lastWallMs keeps its wall time.
    double frame(const std::array<float, 3>& eye, const std::array<float, 3>& direction, bool withWater,
                 std::size_t shadowCasters)
    {
        const auto wallStart = std::chrono::steady_clock::now();
        WaterFrame view;
        view.eye = eye;
        view.target = {eye[0] + direction[0], eye[1] + direction[1], eye[2] + direction[2]};
        view.view = LookToMatrix({eye[0], eye[1], eye[2]}, {direction[0], direction[1], direction[2]});
        view.projection =
            ScenePerspective(0.9f, float(width) / float(height), 0.5f, 200);
        view.renderWidth = width;
        view.renderHeight = height;
        view.waterPipeline = pipelines[kReflectiveWaterPipeline].get();
        view.occlusionPipeline = pipelines[kWaterOcclusionPipeline].get();
        const Matrix4 viewProjection = MultiplyMatrices(view.view, view.projection);

        CommandList& list = *gpu.list;
        list.endQuery(*stamps, QueryType::Timestamp, 0);
        picture.begin(list, {0.4f, 0.5f, 0.7f, 1});
        list.setGraphicsRootSignature(*root);
        list.iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        BindSceneDescriptors(descriptors, list, *heap);
        drawScene(list, pipelines, viewProjection);
        if (shadowCasters != 0)
        {
            ProjectedShadowFrame shadows;
            shadows.viewProjection = viewProjection;
            shadows.viewDistance = 200;
            shadows.ground = {kShadowWaterField.data(), 64,
                              static_cast<std::uint32_t>(kShadowWaterField.size())};
            shadows.sceneRebind = [this](CommandList& target) { restore(target); };
            const std::vector<ProjectedShadow> shown(
                casters.begin(), casters.begin() + static_cast<std::ptrdiff_t>(std::min(shadowCasters, casters.size())));
            DrawProjectedShadows(drawing, *gpu.device, retire, silhouettes, list, shown, shadows);
        }
        if (withWater)
        {
            WaterReflectionHooks hooks;
            hooks.switchPipelines = [](CommandList&, bool) {};
            hooks.drawScene = [&](CommandList& target, const Matrix4&, const Matrix4& reflected)
            { drawScene(target, clipPipelines, reflected); };
            hooks.restoreScene = [this](CommandList& target) { restore(target); };
            water->draw(list, view, hooks);
        }
        list.endQuery(*stamps, QueryType::Timestamp, 1);
        list.resolveQueryData(*stamps, QueryType::Timestamp, 0, 2, *readback, 0);
        gpu.runAndWait();
        lastWallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
        water->takeRetired();
        void* mapped = nullptr;
        readback->map(0, nullptr, &mapped);
        std::uint64_t t[2] = {};
        std::memcpy(t, mapped, sizeof(t));
        readback->unmap(0, nullptr);
        return static_cast<double>(t[1] - t[0]) * 1e6 / static_cast<double>(frequency);
    }
};

void BM_ShadowsAndWaterFrame(benchmark::State& state)
{
    ShadowWaterRig rig;
    const std::array<float, 3> eye{62, 10, 44}, down{0, -0.5f, 1}, up{0, 1, 0.3f};
    double on = 0, off = 0, dry = 0, dryOff = 0;
    for (auto _ : state)
    {
        on += rig.frame(eye, down, true, 32);
        off += rig.frame(eye, down, false, 0);
        dry += rig.frame(eye, up, true, 32);
        dryOff += rig.frame(eye, up, false, 0);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["frame_us"] = benchmark::Counter(on / frames);
    state.counters["plain_us"] = benchmark::Counter(off / frames);
    state.counters["ratio"] = benchmark::Counter(off > 0 ? on / off : 0);
    state.counters["dry_us"] = benchmark::Counter(dry / frames);
    state.counters["dry_plain_us"] = benchmark::Counter(dryOff / frames);
    state.counters["dry_ratio"] = benchmark::Counter(dryOff > 0 ? dry / dryOff : 0);
}
BENCHMARK(BM_ShadowsAndWaterFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

double MedianOfRuns(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_ProjectedShadowsFrame(benchmark::State& state)
{
    ShadowWaterRig rig(1280, 720);
    const std::array<float, 3> eye{62, 10, 44}, down{0, -0.5f, 1};
    const std::size_t shadows = static_cast<std::size_t>(state.range(0));
    rig.frame(eye, down, false, shadows); // the first frame grows the patch rings
    std::vector<double> gpuOn, gpuOff, wallOn, wallOff, cpuOn, cpuOff;
    for (auto _ : state)
    {
        for (const bool on : {true, false})
        {
            const double cpuStart = ProcessCpuMs();
            const double gpu = rig.frame(eye, down, false, on ? shadows : 0);
            (on ? cpuOn : cpuOff).push_back(ProcessCpuMs() - cpuStart);
            (on ? gpuOn : gpuOff).push_back(gpu);
            (on ? wallOn : wallOff).push_back(rig.lastWallMs);
        }
    }
    // Medians: the software rasteriser shares the machine, and a busy moment lengthens single frames.
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    state.counters["shadow_us"] = benchmark::Counter(MedianOfRuns(gpuOn));
    state.counters["plain_us"] = benchmark::Counter(MedianOfRuns(gpuOff));
    state.counters["ratio"] = benchmark::Counter(ratio(MedianOfRuns(gpuOn), MedianOfRuns(gpuOff)));
    state.counters["wall_ms"] = benchmark::Counter(MedianOfRuns(wallOn));
    state.counters["plain_wall_ms"] = benchmark::Counter(MedianOfRuns(wallOff));
    state.counters["wall_ratio"] = benchmark::Counter(ratio(MedianOfRuns(wallOn), MedianOfRuns(wallOff)));
    state.counters["cpu_ms"] = benchmark::Counter(MedianOfRuns(cpuOn));
    state.counters["plain_cpu_ms"] = benchmark::Counter(MedianOfRuns(cpuOff));
    state.counters["cpu_ratio"] = benchmark::Counter(ratio(MedianOfRuns(cpuOn), MedianOfRuns(cpuOff)));
}
BENCHMARK(BM_ProjectedShadowsFrame)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(25);

} // namespace
