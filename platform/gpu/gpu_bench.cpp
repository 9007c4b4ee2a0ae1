// Clear and present an offscreen 1280x720 chain on the software adapter: once through the GPU
// layer and once in plain Vulkan doing the same work, so the layer's overhead shows as the
// ratio of the two. Both run for two seconds of wall time: the driver's threads do the work, so
// the calling thread's CPU time would take minutes to reach it.

#include "platform/gpu/gpu.h"
#include "platform/gpu/hlsl.h"
#include "platform/gpu/vulkan/vk_written_sets.h"
#include "platform/gpu/vulkan_floor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using namespace platform::gpu;

// Sizes the layer's chain, its allocators, its render target views and its fence slots alike, so
// the current back buffer index can be used directly as an index into all of them.
constexpr std::uint32_t kBuffers = vulkan_floor::kFramesInFlight;

// Turns a failed result into an exception that nothing here catches, so a benchmark stops at the
// first failed call instead of timing a half-built setup.
void Check(HRESULT hr)
{
    if (Failed(hr))
        throw std::runtime_error("GPU call failed");
}

void BM_LayerClearPresent(benchmark::State& state)
{
    std::unique_ptr<Factory> factory;
    std::unique_ptr<Adapter> adapter;
    std::unique_ptr<Device> device;
    std::unique_ptr<CommandQueue> queue;
    Check(CreateFactory(0, factory));
    Check(factory->enumWarpAdapter(adapter));
    Check(factory->createDevice(*adapter, device));
    Check(device->createCommandQueue(CommandListType::Direct, queue));
    std::unique_ptr<SwapChain> chain;
    const SwapChainDesc desc{vulkan_floor::kWidth, vulkan_floor::kHeight, Format::R8G8B8A8Unorm, kBuffers, 0};
    Check(factory->createOffscreenSwapChain(*queue, desc, chain));
    // One allocator per back buffer: an allocator's memory may not be reset while the GPU can
    // still be reading commands recorded from it, and frames overlap.
    std::array<std::unique_ptr<CommandAllocator>, kBuffers> allocators;
    for (auto& a : allocators)
        Check(device->createCommandAllocator(CommandListType::Direct, a));
    std::unique_ptr<CommandList> list;
    Check(device->createCommandList(CommandListType::Direct, *allocators[0], list));
    // A new list starts out open for recording. Closing it here lets every pass of the loop, the
    // first included, begin with the same reset.
    Check(list->close());
    std::unique_ptr<Fence> fence;
    Check(device->createFence(0, fence));
    auto event = CreateEvent();
    std::unique_ptr<DescriptorHeap> rtvs;
    Check(device->createDescriptorHeap({DescriptorHeapType::Rtv, kBuffers, false}, rtvs));
    const std::uint32_t increment = device->descriptorHandleIncrementSize(DescriptorHeapType::Rtv);
    std::array<Resource*, kBuffers> buffers{};
    for (std::uint32_t i = 0; i < kBuffers; ++i)
    {
        Check(chain->getBuffer(i, &buffers[i]));
        device->createRenderTargetView(buffers[i], {rtvs->cpuStart().ptr + i * increment});
    }
    // Holds, per slot, the fence value signalled after that slot's latest frame. Zero equals the
    // fence's starting value, so the first use of a slot does not wait.
    std::array<std::uint64_t, kBuffers> slotFence{};
    std::uint64_t value = 0;
    float shade = 0;
    for (auto _ : state)
    {
        const std::uint32_t slot = chain->currentBackBufferIndex();
        // Blocks only if the GPU has not finished the last frame that used this slot. If that
        // frame signalled 5 and the fence stands at 4, the thread waits; at 5 or more it goes
        // straight on. The allocator reset below depends on this.
        if (fence->completedValue() < slotFence[slot])
        {
            Check(fence->setEventOnCompletion(slotFence[slot], *event));
            event->wait(std::chrono::milliseconds(-1));
        }
        Check(allocators[slot]->reset());
        Check(list->reset(*allocators[slot], nullptr));
        list->transition(*buffers[slot], kStatePresent, kStateRenderTarget);
        // Climbs by 0.01 a frame, starting at 0.01, and drops to 0 on the frame after it passes 1.
        // The raw Vulkan loop uses the same formula, so both clear to the same sequence of
        // colours.
        shade = shade > 1 ? 0 : shade + 0.01f;
        list->clearRenderTargetView({rtvs->cpuStart().ptr + slot * increment}, {shade, 0.2f, 0.4f, 1});
        list->transition(*buffers[slot], kStateRenderTarget, kStatePresent);
        Check(list->close());
        CommandList* lists[] = {list.get()};
        Check(queue->executeCommandLists(1, lists));
        Check(chain->present(0, 0));
        // Queued after the frame's commands and its present, so once the fence reaches this value
        // the slot's allocator is free again. The first frame signals 1.
        Check(queue->signal(*fence, ++value));
        slotFence[slot] = value;
    }
    // One last signal follows all submitted frames. Waiting for it keeps the allocators, buffers
    // and chain from being destroyed while the GPU still uses them, and it falls outside the timed
    // loop.
    Check(queue->signal(*fence, ++value));
    Check(fence->setEventOnCompletion(value, *event));
    event->wait(std::chrono::milliseconds(-1));
}
BENCHMARK(BM_LayerClearPresent)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

void BM_RawVulkanClearPresent(benchmark::State& state)
{
    vulkan_floor::ClearFloor floor;
    float shade = 0;
    for (auto _ : state)
    {
        shade = shade > 1 ? 0 : shade + 0.01f;
        floor.frame(shade);
    }
    // Comes after the timed loop, as the layer benchmark's closing fence wait does, so neither
    // figure includes it.
    floor.waitIdle();
}
BENCHMARK(BM_RawVulkanClearPresent)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// Recording draws as a figure pass does: each draw moves its root view (a palette) and its
// material constants, every second one its texture table; the frame and dye constants stay.
// Only the recording is timed (the list is never run): what the calling thread spends per draw.
void BM_RecordDrawsMovingTheirRootView(benchmark::State& state)
{
    // Between them the two stages read all four root parameters and the static sampler. The vertex
    // stage reads rows[5], the part of the frame constants that each draw rewrites.
    const char* source = R"(
cbuffer Frame : register(b0) { float4 rows[12]; };
cbuffer Dye : register(b5) { float4 dye; };
Texture2D picture : register(t0);
SamplerState pointSampler : register(s0);
StructuredBuffer<float4> palette : register(t3);
float4 vertex(uint id : SV_VertexID) : SV_Position
{
    return float4(id == 1 ? 3 : -1, id == 2 ? -3 : 1, 0, 1) * palette[id].x + rows[5];
}
float4 pixel() : SV_Target { return picture.Sample(pointSampler, float2(0.5, 0.5)) + dye + rows[6]; }
)";
    std::unique_ptr<Factory> factory;
    std::unique_ptr<Adapter> adapter;
    std::unique_ptr<Device> device;
    Check(CreateFactory(0, factory));
    Check(factory->enumWarpAdapter(adapter));
    Check(factory->createDevice(*adapter, device));
    Blob vs, ps, bytes;
    std::string errors;
    Check(CompileHlsl(source, "bench", {}, "vertex", "vs_5_0", 0, vs, errors));
    Check(CompileHlsl(source, "bench", {}, "pixel", "ps_5_0", 0, ps, errors));
    RootSignatureDesc rs;
    RootParameter frame;
    // Twelve rows of four floats make 48 values. Type and register stay at their defaults, which
    // have to match register b0 in the shader.
    frame.num32BitValues = 48;
    RootParameter table;
    table.type = RootParameterType::DescriptorTable;
    table.ranges.push_back({DescriptorRangeType::Srv, 1, 0, 0, 0});
    RootParameter view;
    view.type = RootParameterType::Srv;
    view.shaderRegister = 3;
    RootParameter dyeConstants;
    dyeConstants.shaderRegister = 5;
    dyeConstants.num32BitValues = 4;
    // The order here fixes the indices used while recording: 0 frame constants, 1 texture table, 2
    // palette view, 3 dye constants. These are not the shader registers: the palette is index 2
    // but t3, the dye index 3 but b5.
    rs.parameters = {frame, table, view, dyeConstants};
    rs.staticSamplers.push_back({});
    Check(SerializeRootSignature(rs, bytes));
    std::unique_ptr<RootSignature> root;
    Check(device->createRootSignature(0, bytes.bytes.data(), bytes.bytes.size(), root));
    GraphicsPipelineStateDesc desc;
    desc.rootSignature = root.get();
    desc.vs = &vs;
    desc.ps = &ps;
    desc.rtvFormats[0] = Format::R8G8B8A8Unorm;
    std::unique_ptr<PipelineState> pipeline;
    Check(device->createGraphicsPipelineState(desc, pipeline));

    std::unique_ptr<Resource> target, palettes;
    Check(device->createCommittedResource(
        HeapType::Default,
        ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 64, 64, 1, kResourceFlagAllowRenderTarget),
        kStateRenderTarget, nullptr, target));
    std::unique_ptr<DescriptorHeap> rtvs, views;
    Check(device->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvs));
    device->createRenderTargetView(target.get(), rtvs->cpuStart());
    constexpr std::uint32_t kDraws = 200;
    constexpr std::uint64_t kPaletteBytes = 256;
    // One 256-byte palette per draw, 51200 bytes in all. The contents are never filled in, since
    // the draws are recorded but not executed.
    Check(device->createCommittedResource(HeapType::Upload, ResourceDesc::Buffer(kDraws * kPaletteBytes),
                                          kStateGenericRead, nullptr, palettes));
    const std::uint32_t increment = device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
    Check(device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 2, true}, views));
    std::array<std::unique_ptr<Resource>, 2> pictures;
    // Two textures, so that switching the table between draws really selects a different
    // descriptor.
    for (std::uint32_t i = 0; i < pictures.size(); ++i)
    {
        Check(device->createCommittedResource(HeapType::Default,
                                              ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 4, 4),
                                              kStatePixelShaderResource, nullptr, pictures[i]));
        device->createShaderResourceView(pictures[i].get(), nullptr, {views->cpuStart().ptr + i * increment});
    }
    std::unique_ptr<CommandAllocator> allocator;
    Check(device->createCommandAllocator(CommandListType::Direct, allocator));
    std::unique_ptr<CommandList> list;
    Check(device->createCommandList(CommandListType::Direct, *allocator, list));
    Check(list->close());
    const std::array<float, 48> rows{};
    const std::array<float, 4> dye{};
    const Viewport viewport{0, 0, 64, 64, 0, 1};
    const Rect scissor{0, 0, 1, 1};
    for (auto _ : state)
    {
        // No fence wait is needed before this reset, because the list is never submitted and the
        // GPU never holds the allocator's memory.
        Check(allocator->reset());
        Check(list->reset(*allocator, nullptr));
        const CpuDescriptorHandle rtv = rtvs->cpuStart();
        // A reset list carries no bindings over, so targets, root signature, pipeline, heaps and
        // constants are set again each pass. Their cost is part of the measured time, spread over
        // the 200 draws.
        list->omSetRenderTargets(1, &rtv, nullptr);
        list->rsSetViewports(1, &viewport);
        list->rsSetScissorRects(1, &scissor);
        list->setGraphicsRootSignature(*root);
        list->setPipelineState(*pipeline);
        list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        DescriptorHeap* heaps[] = {views.get()};
        list->setDescriptorHeaps(1, heaps);
        list->setGraphicsRoot32BitConstants(0, 48, rows.data(), 0);
        list->setGraphicsRoot32BitConstants(3, 4, dye.data(), 0);
        for (std::uint32_t i = 0; i < kDraws; ++i)
        {
            const std::array<float, 4> material{float(i), 0.5f, 0, 0};
            // Offset 20 counts 32-bit values, so this overwrites rows[5] (values 20 to 23) and
            // leaves the other rows as set before the loop. The first value is the draw number, so
            // the constants differ from draw to draw.
            list->setGraphicsRoot32BitConstants(0, 4, material.data(), 20);
            // The table is set on every draw but its value changes on every second one: draws 0
            // and 1 use descriptor 0, draws 2 and 3 descriptor 1, draws 4 and 5 descriptor 0
            // again.
            list->setGraphicsRootDescriptorTable(1, {views->gpuStart().ptr + (i / 2 % 2) * increment});
            // Draw 3 reads from byte 768; the last, 199, starts at 50944 and ends exactly at the
            // buffer's end.
            list->setGraphicsRootShaderResourceView(2, palettes->gpuVirtualAddress() + i * kPaletteBytes);
            list->drawInstanced(3, 1, 0, 0);
        }
        Check(list->close());
    }
    // The reported time covers a whole list; divide it by this counter for the cost per draw.
    state.counters["draws"] = kDraws;
}
BENCHMARK(BM_RecordDrawsMovingTheirRootView)->Unit(benchmark::kMicrosecond);

// Finding written descriptor sets by their contents as draws do: a layout word and five words
// for each of four bindings, 2000 sets kept, every one looked up once per iteration.
void BM_WrittenSetLookup(benchmark::State& state)
{
    constexpr std::uint64_t kSets = 2000;
    std::vector<std::vector<std::uint64_t>> contents(kSets);
    vk::WrittenSetTable table;
    for (std::uint64_t i = 0; i < kSets; ++i)
    {
        contents[i].push_back(0x5A5A0000ull);
        for (std::uint64_t binding = 0; binding < 4; ++binding)
        {
            // Only binding 2's fourth word depends on the set (set 3 has 768 there), so any two
            // sets agree in 20 of their 21 words. A lookup has to take that one word into account
            // to tell them apart.
            const std::uint64_t words[] = {binding << 32 | 7, 0x7F0000001000ull + binding * 0x400,
                                           100 + binding, binding == 2 ? i * 256 : 0, 256};
            contents[i].insert(contents[i].end(), std::begin(words), std::end(words));
        }
        // Kept values run from 1 to 2000, so no set is stored under zero.
        table.keep(contents[i], i + 1);
    }
    // Looks up only contents that were kept, so misses are not measured. DoNotOptimize stops the
    // compiler from discarding the unused results.
    for (auto _ : state)
        for (const auto& c : contents)
            benchmark::DoNotOptimize(table.find(c));
    // Counts lookups, not passes, for the items-per-second figure. The time shown is still per
    // pass: 200 microseconds would mean 0.1 per lookup.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSets));
}
BENCHMARK(BM_WrittenSetLookup)->Unit(benchmark::kMicrosecond);

} // namespace
