// Clear and present an offscreen 1280x720 chain on the software adapter: once through the GPU
// layer and once in plain Vulkan doing the same work, so the layer's overhead shows as the
// ratio of the two. Both run for two seconds of wall time: the driver's threads do the work, so
// the calling thread's CPU time would take minutes to reach it.

#include "platform/gpu/gpu.h"
#include "platform/gpu/vulkan_floor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <stdexcept>

namespace
{

using namespace platform::gpu;

constexpr std::uint32_t kBuffers = vulkan_floor::kFramesInFlight;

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
    std::array<std::unique_ptr<CommandAllocator>, kBuffers> allocators;
    for (auto& a : allocators)
        Check(device->createCommandAllocator(CommandListType::Direct, a));
    std::unique_ptr<CommandList> list;
    Check(device->createCommandList(CommandListType::Direct, *allocators[0], list));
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
    std::array<std::uint64_t, kBuffers> slotFence{};
    std::uint64_t value = 0;
    float shade = 0;
    for (auto _ : state)
    {
        const std::uint32_t slot = chain->currentBackBufferIndex();
        if (fence->completedValue() < slotFence[slot])
        {
            Check(fence->setEventOnCompletion(slotFence[slot], *event));
            event->wait(std::chrono::milliseconds(-1));
        }
        Check(allocators[slot]->reset());
        Check(list->reset(*allocators[slot], nullptr));
        list->transition(*buffers[slot], kStatePresent, kStateRenderTarget);
        shade = shade > 1 ? 0 : shade + 0.01f;
        list->clearRenderTargetView({rtvs->cpuStart().ptr + slot * increment}, {shade, 0.2f, 0.4f, 1});
        list->transition(*buffers[slot], kStateRenderTarget, kStatePresent);
        Check(list->close());
        CommandList* lists[] = {list.get()};
        Check(queue->executeCommandLists(1, lists));
        Check(chain->present(0, 0));
        Check(queue->signal(*fence, ++value));
        slotFence[slot] = value;
    }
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
    floor.waitIdle();
}
BENCHMARK(BM_RawVulkanClearPresent)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

} // namespace
