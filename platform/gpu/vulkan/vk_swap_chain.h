/*
 * Declares two swap chain factories, one offscreen and one for an SDL window, which return an
 * HRESULT and take `out` for the chain.
 */
#pragma once

#include "platform/gpu/vulkan/vk_internal.h"

namespace platform::gpu::vk
{

HRESULT CreateOffscreenSwapChain(CommandQueue& queue, const SwapChainDesc& desc,
                                 std::unique_ptr<SwapChain>& out);
HRESULT CreateWindowSwapChain(VkInstance instance, CommandQueue& queue, void* sdlWindow,
                              const SwapChainDesc& desc, std::unique_ptr<SwapChain>& out);

} // namespace platform::gpu::vk
