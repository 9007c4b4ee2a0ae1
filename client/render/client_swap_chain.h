#pragma once
// The game window's swap chain: flip model with a frame-latency waitable object, tearing when
// the system allows it; offscreen (presents kept for readback) in headless runs.

#include "platform/gpu/gpu.h"

#include <memory>

namespace native
{

// Where the chain presents: an SDL window, or nowhere (headless runs, tests, --capture).
struct SwapChainTarget
{
    void* sdlWindow = nullptr;
    bool offscreen = false;
};

struct ClientSwapChain
{
    std::unique_ptr<platform::gpu::SwapChain> swapChain; // set: created
    std::uint32_t creationFlags = 0;
    bool tearingSupported = false;
    platform::gpu::Event* latencyHandle = nullptr; // owned by the swap chain

    // Never throws. Exclusive fullscreen is the window layer's; nothing to leave here.
    void release();
};

void CreateClientSwapChain(ClientSwapChain& chain, platform::gpu::Factory* factory,
                           platform::gpu::CommandQueue* queue, const SwapChainTarget& target,
                           std::uint32_t width, std::uint32_t height, std::uint32_t bufferCount,
                           platform::gpu::Format format);

// frames: 1..3.
void SetMaximumFrameLatency(ClientSwapChain& chain, std::uint32_t frames);

} // namespace native
