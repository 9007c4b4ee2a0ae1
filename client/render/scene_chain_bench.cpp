// GPU time of the world's full-screen chains on the software adapter at 640x360, measured with
// timestamps in the same command list as their reference: a plain copy of one 640x360 texture.
// BM_SceneQualityFinish: the scene quality's finish (4 samples resolved, filtered, depth handed
// over) against one copy. BM_ModernLightingChain: the modern lighting's frame without geometry
// (clears, four cascades, light, tone map and edge smoothing, depth hand-over) against as many
// copies as it has full-screen passes (4). The ratio is the chain's time over the copies'.

#include "client/render/modern_scene.h"
#include "client/render/scene_quality.h"
#include "platform/gpu/test_gpu.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace
{

using namespace platform::gpu;

constexpr std::uint32_t kChainWidth = 640;
constexpr std::uint32_t kChainHeight = 360;

struct ChainRig
{
    TestGpu gpu;
    std::unique_ptr<Resource> destination;
    std::unique_ptr<Resource> depth;
    std::unique_ptr<Resource> copySource;
    std::unique_ptr<Resource> copyTarget;
    std::unique_ptr<DescriptorHeap> rtvs;
    std::unique_ptr<DescriptorHeap> dsvs;
    std::unique_ptr<QueryHeap> stamps;
    std::unique_ptr<Resource> readback;
    std::uint64_t frequency = 0;

    ChainRig()
    {
        Device& d = *gpu.device;
        const auto check = [](HRESULT hr, const char* what)
        {
            if (hr < 0)
                throw std::runtime_error(what);
        };
        check(d.createCommittedResource(HeapType::Default,
                                        ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, kChainWidth, kChainHeight, 1,
                                                                kResourceFlagAllowRenderTarget),
                                        kStateRenderTarget, nullptr, destination),
              "destination");
        check(d.createCommittedResource(HeapType::Default,
                                        ResourceDesc::Texture2D(Format::D32Float, kChainWidth, kChainHeight, 1,
                                                                kResourceFlagAllowDepthStencil),
                                        kStateDepthWrite, nullptr, depth),
              "depth");
        check(d.createCommittedResource(HeapType::Default,
                                        ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, kChainWidth, kChainHeight),
                                        kStateCopySource, nullptr, copySource),
              "copy source");
        check(d.createCommittedResource(HeapType::Default,
                                        ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, kChainWidth, kChainHeight),
                                        kStateCopyDest, nullptr, copyTarget),
              "copy target");
        check(d.createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvs), "rtv");
        check(d.createDescriptorHeap({DescriptorHeapType::Dsv, 1, false}, dsvs), "dsv");
        d.createRenderTargetView(destination.get(), rtvs->cpuStart());
        d.createDepthStencilView(depth.get(), dsvs->cpuStart());
        check(d.createQueryHeap({QueryHeapType::Timestamp, 3}, stamps), "timestamps");
        readback = gpu.buffer(HeapType::Readback, 3 * 8, kStateCopyDest);
        check(gpu.queue->getTimestampFrequency(&frequency), "frequency");
    }

    // Runs chain, then copies copies of one texture, in one list; returns the two GPU times
    // in microseconds.
    std::pair<double, double> measure(const std::function<void(CommandList&)>& chain, int copies)
    {
        CommandList& list = *gpu.list;
        list.endQuery(*stamps, QueryType::Timestamp, 0);
        chain(list);
        list.endQuery(*stamps, QueryType::Timestamp, 1);
        for (int n = 0; n < copies; ++n)
            list.copyTextureRegion(TextureCopyLocation::Subresource(copyTarget.get(), 0), 0, 0, 0,
                                   TextureCopyLocation::Subresource(copySource.get(), 0));
        list.endQuery(*stamps, QueryType::Timestamp, 2);
        list.resolveQueryData(*stamps, QueryType::Timestamp, 0, 3, *readback, 0);
        gpu.runAndWait();
        void* mapped = nullptr;
        readback->map(0, nullptr, &mapped);
        std::uint64_t t[3] = {};
        std::memcpy(t, mapped, sizeof(t));
        readback->unmap(0, nullptr);
        const double scale = 1e6 / static_cast<double>(frequency);
        return {static_cast<double>(t[1] - t[0]) * scale, static_cast<double>(t[2] - t[1]) * scale};
    }
};

void Report(benchmark::State& state, double chain, double copies)
{
    const double frames = static_cast<double>(state.iterations());
    state.counters["chain_us"] = benchmark::Counter(chain / frames);
    state.counters["copies_us"] = benchmark::Counter(copies / frames);
    state.counters["ratio"] = benchmark::Counter(copies > 0 ? chain / copies : 0);
}

void BM_SceneQualityFinish(benchmark::State& state)
{
    ChainRig rig;
    native::SceneQuality quality(rig.gpu.device.get());
    quality.createTargets(kChainWidth, kChainHeight, {4, 100});
    double chain = 0, copies = 0;
    for (auto _ : state)
    {
        quality.beginScene(*rig.gpu.list, {0.2f, 0.3f, 0.4f, 1});
        const auto [c, r] = rig.measure(
            [&](CommandList& list) { quality.finish(list, rig.rtvs->cpuStart(), rig.dsvs->cpuStart()); }, 1);
        chain += c;
        copies += r;
    }
    Report(state, chain, copies);
}
BENCHMARK(BM_SceneQualityFinish)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ModernLightingChain(benchmark::State& state)
{
    ChainRig rig;
    native::ModernScene scene(rig.gpu.device.get());
    scene.createTargets(kChainWidth, kChainHeight, 100);
    native::ModernLightingFrame frame;
    frame.projection = {{{1.2f, 0, 0, 0}, {0, 2.1f, 0, 0}, {0, 0, 1.001f, 1}, {0, 0, -0.1f, 0}}};
    double chain = 0, copies = 0;
    for (auto _ : state)
    {
        const auto [c, r] = rig.measure(
            [&](CommandList& list)
            {
                scene.beginFrame(list, {0.2f, 0.3f, 0.4f, 1});
                if (scene.shadowsEnabled())
                    for (std::uint32_t cascade = 0; cascade < 4; ++cascade)
                        scene.beginShadowCascade(list, cascade, frame);
                scene.light(list, frame);
                scene.finish(list, rig.rtvs->cpuStart());
                scene.copyDepthTo(list, rig.dsvs->cpuStart());
            },
            4);
        chain += c;
        copies += r;
    }
    Report(state, chain, copies);
}
BENCHMARK(BM_ModernLightingChain)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
