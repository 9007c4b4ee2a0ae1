/*
 * Creates a window or offscreen swap chain and sets how many frames it may queue. Creation works
 * on locals and fills the caller's struct only after its last check, so a throw leaves the struct
 * as it was. Releasing empties the struct, which allows another creation into it.
 */
#include "client/render/client_swap_chain.h"

#include "client/render/gpu_failure.h"

#include <stdexcept>

namespace native
{

using namespace platform::gpu;

void ClientSwapChain::release()
{
    // The event belongs to the swap chain, so the pointer goes before its owner is destroyed.
    latencyHandle = nullptr;
    swapChain.reset();
}

void CreateClientSwapChain(ClientSwapChain& chain, Factory* factory, CommandQueue* queue,
                           const SwapChainTarget& target, std::uint32_t width, std::uint32_t height,
                           std::uint32_t bufferCount, Format format)
{
    // A filled chain is refused, not replaced: release it first. Flip-model presentation needs at
    // least two buffers.
    if (chain.swapChain || factory == nullptr || queue == nullptr ||
        (!target.offscreen && !target.sdlWindow) || width == 0 || height == 0 || bufferCount < 2)
        throw std::runtime_error("Invalid or repeated swapchain initialization");
    bool tearing = false;
    const HRESULT query = factory->checkFeatureSupport(Feature::PresentAllowTearing, tearing);
    // These two results count as "no tearing" and creation goes on; other failures throw.
    if (query == kInvalidArg || query == kDxgiUnsupported)
        tearing = false;
    else
        ThrowIfDeviceFailed(query, "Query presentation tearing support", nullptr);
    const std::uint32_t flags =
        kSwapChainFlagFrameLatencyWaitableObject | (tearing ? kSwapChainFlagAllowTearing : 0u);

    const SwapChainDesc desc{width, height, format, bufferCount, flags};
    std::unique_ptr<SwapChain> created;
    ThrowIfDeviceFailed(target.offscreen
                            ? factory->createOffscreenSwapChain(*queue, desc, created)
                            : factory->createSwapChainForWindow(*queue, target.sdlWindow, desc, created),
                        "Create flip-discard swapchain", nullptr);
    // Starts at 3, the upper limit SetMaximumFrameLatency accepts.
    ThrowIfDeviceFailed(created->setMaximumFrameLatency(3), "Set maximum presentation latency", nullptr);
    Event* latency = created->frameLatencyWaitableObject();
    if (latency == nullptr)
        throw std::runtime_error("Cannot obtain swapchain presentation latency handle");
    // Nothing from here on can throw, so the four fields change together.
    chain.swapChain = std::move(created);
    chain.creationFlags = flags;
    chain.tearingSupported = tearing;
    chain.latencyHandle = latency;
}

void SetMaximumFrameLatency(ClientSwapChain& chain, std::uint32_t frames)
{
    if (!chain.swapChain || frames < 1 || frames > 3)
        throw std::runtime_error("Invalid swapchain maximum frame latency");
    ThrowIfDeviceFailed(chain.swapChain->setMaximumFrameLatency(frames), "Set maximum presentation latency",
                        nullptr);
}

} // namespace native
