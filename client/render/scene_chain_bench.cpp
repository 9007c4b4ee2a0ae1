// GPU time of the world's full-screen chains on the software adapter at 640x360, measured with
// timestamps in the same command list as their reference: a copy pass, one full-screen triangle
// that samples one 640x360 texture into a 640x360 target.
// BM_SceneQualityFinish: the scene quality's finish (4 samples resolved, filtered, depth handed
// over) against one copy. BM_ModernLightingChain: the modern lighting's frame without geometry
// (clears, four cascades, light, tone map and edge smoothing, depth hand-over) against as many
// copies as it has full-screen passes (4), with the Low (0) and High (2) presets. The ratio is the
// chain's time over the copies'.

#include "client/render/modern_scene.h"
#include "client/render/scene_quality.h"
#include "client/render/shader_compile.h"
#include "platform/gpu/test_gpu.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace
{

using namespace platform::gpu;

// The chain's targets and the copy pass share this size, so the ratio compares equal pixel counts.
constexpr std::uint32_t kChainWidth = 640;
constexpr std::uint32_t kChainHeight = 360;

// The corners (-1,-1), (-1,3) and (3,-1) make one triangle that covers the whole clip square,
// without a vertex buffer. Load fetches the texel at the pixel's own position, so the root
// signature needs no sampler.
const char kCopyPassShader[] = R"hlsl(
Texture2D<float4> source : register(t0);
float4 vertex(uint index : SV_VertexID) : SV_Position
{
    const float2 corner = index == 0 ? float2(-1, -1) : (index == 1 ? float2(-1, 3) : float2(3, -1));
    return float4(corner, 0, 1);
}
float4 pixel(float4 position : SV_Position) : SV_Target { return source.Load(int3(position.xy, 0)); }
)hlsl";

// Holds the colour and depth outputs a chain writes to, the reference copy pass and the timestamp
// queries. The rig records no transitions, so each texture is created in the state its use needs.
// Construction throws on the first failure, so a rig that exists is complete.
struct ChainRig
{
    // Declared first and so destroyed last, after the objects made from its device.
    TestGpu gpu;
    std::unique_ptr<Resource> destination;
    std::unique_ptr<Resource> depth;
    std::unique_ptr<Resource> copySource;
    std::unique_ptr<Resource> copyTarget;
    std::unique_ptr<DescriptorHeap> copyRtv;
    std::unique_ptr<DescriptorHeap> copySrv;
    std::unique_ptr<RootSignature> copyRoot;
    std::unique_ptr<PipelineState> copyPipeline;
    std::unique_ptr<DescriptorHeap> rtvs;
    std::unique_ptr<DescriptorHeap> dsvs;
    std::unique_ptr<QueryHeap> stamps;
    std::unique_ptr<Resource> readback;
    std::uint64_t frequency = 0;

    ChainRig()
    {
        Device& d = *gpu.device;
        // A negative HRESULT is a failure; the exception's text names the step that failed.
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
        // Nothing writes to this texture: the copy pass is timed, and its pixels are not read
        // back.
        check(d.createCommittedResource(HeapType::Default,
                                        ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, kChainWidth, kChainHeight),
                                        kStatePixelShaderResource, nullptr, copySource),
              "copy source");
        check(d.createCommittedResource(HeapType::Default,
                                        ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, kChainWidth, kChainHeight, 1,
                                                                kResourceFlagAllowRenderTarget),
                                        kStateRenderTarget, nullptr, copyTarget),
              "copy target");
        check(d.createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, copyRtv), "copy rtv");
        check(d.createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 1, true}, copySrv), "copy srv");
        d.createRenderTargetView(copyTarget.get(), copyRtv->cpuStart());
        d.createShaderResourceView(copySource.get(), nullptr, copySrv->cpuStart());
        RootSignatureDesc root;
        RootParameter table;
        table.type = RootParameterType::DescriptorTable;
        // One view starting at register 0 in space 0, which is the shader's t0.
        table.ranges.push_back(DescriptorRange{DescriptorRangeType::Srv, 1, 0, 0});
        table.visibility = ShaderVisibility::Pixel;
        root.parameters = {table};
        copyRoot = native::BuildRootSignature(d, root, "copy root", "copy root");
        Blob vs, ps;
        std::string errors;
        check(CompileHlsl(kCopyPassShader, "copy-pass", {}, "vertex", "vs_5_0", 0, vs, errors), "copy vs");
        check(CompileHlsl(kCopyPassShader, "copy-pass", {}, "pixel", "ps_5_0", 0, ps, errors), "copy ps");
        GraphicsPipelineStateDesc pipeline;
        pipeline.rootSignature = copyRoot.get();
        pipeline.vs = &vs;
        pipeline.ps = &ps;
        // Without culling, the triangle's winding does not matter.
        pipeline.rasterizer.cullMode = CullMode::None;
        pipeline.rtvFormats[0] = Format::R8G8B8A8Unorm;
        check(d.createGraphicsPipelineState(pipeline, copyPipeline), "copy pipeline");
        check(d.createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvs), "rtv");
        check(d.createDescriptorHeap({DescriptorHeapType::Dsv, 1, false}, dsvs), "dsv");
        d.createRenderTargetView(destination.get(), rtvs->cpuStart());
        d.createDepthStencilView(depth.get(), dsvs->cpuStart());
        // Three stamps bound two spans that share the middle one: 0 to 1 is the chain, 1 to 2 the
        // copies.
        check(d.createQueryHeap({QueryHeapType::Timestamp, 3}, stamps), "timestamps");
        // One 64-bit tick count per stamp, 24 bytes in all.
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
        // The chain may leave its own heaps, pipeline and targets bound, so everything the copies
        // need is set again here. This setup falls inside the copies' span.
        DescriptorHeap* heaps[] = {copySrv.get()};
        list.setDescriptorHeaps(1, heaps);
        list.setGraphicsRootSignature(*copyRoot);
        list.setPipelineState(*copyPipeline);
        list.iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        const Viewport viewport{0, 0, static_cast<float>(kChainWidth), static_cast<float>(kChainHeight), 0, 1};
        const Rect scissor{0, 0, static_cast<std::int32_t>(kChainWidth), static_cast<std::int32_t>(kChainHeight)};
        list.rsSetViewports(1, &viewport);
        list.rsSetScissorRects(1, &scissor);
        const CpuDescriptorHandle target = copyRtv->cpuStart();
        list.omSetRenderTargets(1, &target, nullptr);
        list.setGraphicsRootDescriptorTable(0, copySrv->gpuStart());
        // Each draw covers the whole target again, so the span grows by one full-screen pass per
        // copy.
        for (int n = 0; n < copies; ++n)
            list.drawInstanced(3, 1, 0, 0);
        list.endQuery(*stamps, QueryType::Timestamp, 2);
        // Recorded in the same list, after the last stamp, so one submission yields all three
        // values.
        list.resolveQueryData(*stamps, QueryType::Timestamp, 0, 3, *readback, 0);
        // The GPU must have finished before the buffer is mapped, or the ticks read would not be
        // this run's.
        gpu.runAndWait();
        void* mapped = nullptr;
        readback->map(0, nullptr, &mapped);
        std::uint64_t t[3] = {};
        std::memcpy(t, mapped, sizeof(t));
        readback->unmap(0, nullptr);
        // Microseconds per tick. At 10,000,000 ticks a second the scale is 0.1, so a span of 2,500
        // ticks is 250 microseconds.
        const double scale = 1e6 / static_cast<double>(frequency);
        return {static_cast<double>(t[1] - t[0]) * scale, static_cast<double>(t[2] - t[1]) * scale};
    }
};

// Takes times summed over all iterations and publishes means per frame. The ratio comes from the
// sums, so longer frames weigh more than in a mean of ratios. Sums of 6,000 and 2,000 over 20
// iterations give 300, 100 and 3.
void Report(benchmark::State& state, double chain, double copies)
{
    const double frames = static_cast<double>(state.iterations());
    state.counters["chain_us"] = benchmark::Counter(chain / frames);
    state.counters["copies_us"] = benchmark::Counter(copies / frames);
    // A copy time of zero reports a ratio of 0 instead of dividing by it.
    state.counters["ratio"] = benchmark::Counter(copies > 0 ? chain / copies : 0);
}

// Each iteration submits twice: once for the scene's clears, then once for the timed list holding
// finish and a single copy.
void BM_SceneQualityFinish(benchmark::State& state)
{
    ChainRig rig;
    // Declared after the rig, so it is destroyed while the device still exists.
    native::SceneQuality quality(rig.gpu.device.get());
    quality.createTargets(kChainWidth, kChainHeight, {4, 100});
    double chain = 0, copies = 0;
    for (auto _ : state)
    {
        quality.beginScene(*rig.gpu.list, {0.2f, 0.3f, 0.4f, 1});
        rig.gpu.runAndWait(); // the clears stay out of the measured work
        const auto [c, r] = rig.measure(
            [&](CommandList& list) { quality.finish(list, rig.rtvs->cpuStart(), rig.dsvs->cpuStart()); }, 1);
        chain += c;
        copies += r;
    }
    Report(state, chain, copies);
}
// The library's own time is taken on the CPU and includes submitting and waiting; the GPU figures
// are in the counters, in microseconds. The fixed count keeps every run at 20 frames.
BENCHMARK(BM_SceneQualityFinish)->Unit(benchmark::kMillisecond)->Iterations(20);

// The benchmark argument picks the preset. Unlike the finish benchmark, the whole frame from
// beginFrame on is recorded between the first two stamps, so its clears count towards the chain.
void BM_ModernLightingChain(benchmark::State& state)
{
    ChainRig rig;
    native::ModernScene scene(rig.gpu.device.get());
    scene.applySettings(native::ModernLightingPreset(static_cast<std::size_t>(state.range(0))));
    scene.createTargets(kChainWidth, kChainHeight, 100);
    native::ModernLightingFrame frame;
    // Read with row vectors, w becomes the view depth z and the stored depth is 1.001 - 0.1 / z:
    // about 0 at z = 0.1 and 1 at z = 100. The other fields keep their defaults.
    frame.projection = {{{1.2f, 0, 0, 0}, {0, 2.1f, 0, 0}, {0, 0, 1.001f, 1}, {0, 0, -0.1f, 0}}};
    double chain = 0, copies = 0;
    for (auto _ : state)
    {
        const auto [c, r] = rig.measure(
            [&](CommandList& list)
            {
                scene.beginFrame(list, {0.2f, 0.3f, 0.4f, 1});
                // A preset without shadows skips the cascades, yet is still compared with four
                // copies, so its ratio reflects the smaller amount of work. No mesh is drawn after
                // a cascade begins, so only the cost of beginning it is measured.
                if (scene.shadowsEnabled())
                    for (std::uint32_t cascade = 0; cascade < 4; ++cascade)
                        scene.beginShadowCascade(list, cascade, frame);
                scene.light(list, frame);
                scene.finish(list, rig.rtvs->cpuStart());
                scene.copyDepthTo(list, rig.dsvs->cpuStart());
            },
            4);
        // Only sums are kept; Report divides them by the iteration count.
        chain += c;
        copies += r;
    }
    Report(state, chain, copies);
}
// Each argument is a separate run with its own rig, scene and 20 iterations.
BENCHMARK(BM_ModernLightingChain)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
