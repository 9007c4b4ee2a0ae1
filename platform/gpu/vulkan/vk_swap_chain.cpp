// Swap chains: an offscreen chain whose presents keep the image for readback (headless runs
// and tests), and a VkSwapchainKHR on an SDL2 window.

#include "platform/gpu/vulkan/vk_swap_chain.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

namespace platform::gpu::vk
{
namespace
{

class LatencyEvent final : public Event
{
  public:
    explicit LatencyEvent(std::function<bool(std::chrono::milliseconds)> wait) : wait_(std::move(wait)) {}
    bool wait(std::chrono::milliseconds timeout) override { return wait_(timeout); }

  private:
    std::function<bool(std::chrono::milliseconds)> wait_;
};

// What both chains share: the present counter on a timeline semaphore, which the latency
// waitable object watches.
class ChainBase : public SwapChain
{
  public:
    ChainBase(VulkanCommandQueue& queue, const SwapChainDesc& desc)
        : queue_(queue), device_(queue.device()), desc_(desc),
          latencyEvent_([this](std::chrono::milliseconds t) { return waitLatency(t); })
    {
    }
    ~ChainBase() override
    {
        if (presented_)
            vkDestroySemaphore(device_.handle(), presented_, nullptr);
    }

    HRESULT createCounter()
    {
        VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
        type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
        VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type};
        return device_.check(vkCreateSemaphore(device_.handle(), &info, nullptr, &presented_));
    }

    std::uint32_t currentBackBufferIndex() const override { return current_; }
    HRESULT getBuffer(std::uint32_t index, Resource** buffer) override
    {
        if (buffer == nullptr || index >= buffers_.size())
            return kInvalidArg;
        *buffer = buffers_[index].get();
        return kOk;
    }
    HRESULT setMaximumFrameLatency(std::uint32_t frames) override
    {
        if (frames < 1 || frames > 16)
            return kInvalidArg;
        maxLatency_ = frames;
        return kOk;
    }
    std::uint32_t maximumFrameLatency() const override { return maxLatency_; }
    Event* frameLatencyWaitableObject() override
    {
        return (desc_.flags & kSwapChainFlagFrameLatencyWaitableObject) ? &latencyEvent_ : nullptr;
    }
    const SwapChainDesc& desc() const override { return desc_; }
    std::uint32_t lastPresentedBufferIndex() const override { return lastPresented_; }

  protected:
    static HRESULT CheckPresent(std::uint32_t syncInterval, std::uint32_t flags, const SwapChainDesc& desc)
    {
        if (syncInterval > 4)
            return kDxgiInvalidCall;
        if ((flags & kPresentAllowTearing) &&
            (syncInterval != 0 || !(desc.flags & kSwapChainFlagAllowTearing)))
            return kDxgiInvalidCall;
        return kOk;
    }

    // Counts a present once the queue has finished everything submitted before it. A window
    // present sends the batch at once; an offscreen one rides with the next submission.
    HRESULT countPresent(VkSemaphore binary)
    {
        queue_.addSignal(presented_, ++presentCount_);
        return binary ? queue_.flush(binary) : kOk;
    }

    bool waitLatency(std::chrono::milliseconds timeout)
    {
        if (presentCount_ < maxLatency_)
            return true;
        if (Failed(queue_.flush()))
            return false;
        const std::uint64_t value = presentCount_ - maxLatency_ + 1;
        VkSemaphoreWaitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        info.semaphoreCount = 1;
        info.pSemaphores = &presented_;
        info.pValues = &value;
        const std::uint64_t ns =
            timeout.count() < 0 ? UINT64_MAX : std::uint64_t(timeout.count()) * 1000000ull;
        return vkWaitSemaphores(device_.handle(), &info, ns) == VK_SUCCESS;
    }

    VulkanCommandQueue& queue_;
    VulkanDevice& device_;
    SwapChainDesc desc_;
    std::vector<std::unique_ptr<VulkanResource>> buffers_;
    std::uint32_t current_ = 0;
    std::uint32_t lastPresented_ = ~0u;
    std::uint32_t maxLatency_ = 3;
    std::uint64_t presentCount_ = 0;
    VkSemaphore presented_ = VK_NULL_HANDLE;
    LatencyEvent latencyEvent_;
};

bool ValidChainDesc(const SwapChainDesc& d)
{
    return d.width > 0 && d.height > 0 && d.width <= 16384 && d.height <= 16384 && d.bufferCount >= 2 &&
           d.bufferCount <= 16 && ToVkFormat(d.format) != VK_FORMAT_UNDEFINED &&
           !FormatIsBlockCompressed(d.format);
}

class OffscreenChain final : public ChainBase
{
  public:
    using ChainBase::ChainBase;

    HRESULT createBuffers()
    {
        buffers_.clear();
        for (std::uint32_t i = 0; i < desc_.bufferCount; ++i)
        {
            auto buffer = std::make_unique<VulkanResource>(
                device_,
                ResourceDesc::Texture2D(desc_.format, desc_.width, desc_.height, 1,
                                        kResourceFlagAllowRenderTarget),
                HeapType::Default);
            const HRESULT hr = buffer->create(kStatePresent);
            if (Failed(hr))
                return hr;
            buffers_.push_back(std::move(buffer));
        }
        current_ = 0;
        lastPresented_ = ~0u;
        return kOk;
    }

    HRESULT present(std::uint32_t syncInterval, std::uint32_t flags) override
    {
        HRESULT hr = CheckPresent(syncInterval, flags, desc_);
        if (Failed(hr))
            return hr;
        if (Failed(hr = countPresent(VK_NULL_HANDLE)))
            return hr;
        lastPresented_ = current_;
        current_ = (current_ + 1) % desc_.bufferCount;
        return kOk;
    }

    HRESULT resizeBuffers(std::uint32_t bufferCount, std::uint32_t width, std::uint32_t height, Format format,
                          std::uint32_t flags) override
    {
        SwapChainDesc next = desc_;
        if (bufferCount != 0)
            next.bufferCount = bufferCount;
        if (width != 0)
            next.width = width;
        if (height != 0)
            next.height = height;
        if (format != Format::Unknown)
            next.format = format;
        next.flags = flags;
        if (!ValidChainDesc(next) || (flags ^ desc_.flags) & kSwapChainFlagFrameLatencyWaitableObject)
            return kDxgiInvalidCall;
        vkDeviceWaitIdle(device_.handle());
        desc_ = next;
        return createBuffers();
    }
};

class WindowChain final : public ChainBase
{
  public:
    WindowChain(VkInstance instance, VulkanCommandQueue& queue, const SwapChainDesc& desc)
        : ChainBase(queue, desc), instance_(instance)
    {
    }
    ~WindowChain() override
    {
        VkDevice d = device_.handle();
        vkDeviceWaitIdle(d);
        buffers_.clear();
        if (swapchain_)
            vkDestroySwapchainKHR(d, swapchain_, nullptr);
        if (acquired_)
            vkDestroyFence(d, acquired_, nullptr);
        for (VkSemaphore s : renderDone_)
            vkDestroySemaphore(d, s, nullptr);
        if (surface_)
            vkDestroySurfaceKHR(instance_, surface_, nullptr);
    }

    HRESULT create(void* window)
    {
        if (!SDL_Vulkan_CreateSurface(static_cast<SDL_Window*>(window), instance_, &surface_))
            return kDxgiInvalidCall;
        VkBool32 supported = VK_FALSE;
        vkGetPhysicalDeviceSurfaceSupportKHR(device_.physical(), device_.queueFamily(), surface_, &supported);
        if (!supported)
            return kDxgiUnsupported;
        VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        HRESULT hr = device_.check(vkCreateFence(device_.handle(), &fenceInfo, nullptr, &acquired_));
        if (Failed(hr))
            return hr;
        return build();
    }

    HRESULT build()
    {
        VkDevice d = device_.handle();
        VkSurfaceCapabilitiesKHR caps{};
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device_.physical(), surface_, &caps);
        std::uint32_t modeCount = 0;
        vkGetPhysicalDeviceSurfacePresentModesKHR(device_.physical(), surface_, &modeCount, nullptr);
        std::vector<VkPresentModeKHR> modes(modeCount);
        vkGetPhysicalDeviceSurfacePresentModesKHR(device_.physical(), surface_, &modeCount, modes.data());
        VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
        if ((desc_.flags & kSwapChainFlagAllowTearing) &&
            std::find(modes.begin(), modes.end(), VK_PRESENT_MODE_IMMEDIATE_KHR) != modes.end())
            mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
        VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
        info.surface = surface_;
        info.minImageCount = std::max(desc_.bufferCount, caps.minImageCount);
        if (caps.maxImageCount != 0)
            info.minImageCount = std::min(info.minImageCount, caps.maxImageCount);
        info.imageFormat = ToVkFormat(desc_.format);
        info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
        info.imageExtent = {desc_.width, desc_.height};
        info.imageArrayLayers = 1;
        info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                          VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
        info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        info.presentMode = mode;
        info.clipped = VK_TRUE;
        info.oldSwapchain = swapchain_;
        VkSwapchainKHR next = VK_NULL_HANDLE;
        VkResult r = vkCreateSwapchainKHR(d, &info, nullptr, &next);
        if (swapchain_)
            vkDestroySwapchainKHR(d, swapchain_, nullptr);
        swapchain_ = next;
        if (r != VK_SUCCESS)
            return device_.check(r);
        std::uint32_t count = 0;
        vkGetSwapchainImagesKHR(d, swapchain_, &count, nullptr);
        std::vector<VkImage> images(count);
        vkGetSwapchainImagesKHR(d, swapchain_, &count, images.data());
        buffers_.clear();
        for (VkImage image : images)
        {
            auto buffer = std::make_unique<VulkanResource>(
                device_,
                ResourceDesc::Texture2D(desc_.format, desc_.width, desc_.height, 1,
                                        kResourceFlagAllowRenderTarget),
                HeapType::Default);
            buffer->adoptSwapchainImage(image);
            buffers_.push_back(std::move(buffer));
        }
        while (renderDone_.size() < count)
        {
            VkSemaphoreCreateInfo semInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
            VkSemaphore s = VK_NULL_HANDLE;
            if ((r = vkCreateSemaphore(d, &semInfo, nullptr, &s)) != VK_SUCCESS)
                return device_.check(r);
            renderDone_.push_back(s);
        }
        // Swap chain images start undefined; the callers expect them in the PRESENT state.
        HRESULT hr = device_.runNow(
            [&](VkCommandBuffer cb)
            {
                std::vector<VkImageMemoryBarrier2> barriers;
                for (VkImage image : images)
                {
                    VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
                    b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
                    b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
                    b.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
                    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                    b.image = image;
                    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                    barriers.push_back(b);
                }
                VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
                dep.imageMemoryBarrierCount = static_cast<std::uint32_t>(barriers.size());
                dep.pImageMemoryBarriers = barriers.data();
                vkCmdPipelineBarrier2(cb, &dep);
            });
        if (Failed(hr))
            return hr;
        return acquire();
    }

    // The renderer knows its back buffer before it records, so the next image is acquired
    // (and waited for) right after each present.
    HRESULT acquire()
    {
        VkDevice d = device_.handle();
        VkResult r = vkAcquireNextImageKHR(d, swapchain_, UINT64_MAX, VK_NULL_HANDLE, acquired_, &current_);
        if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR)
            return device_.check(r);
        vkWaitForFences(d, 1, &acquired_, VK_TRUE, UINT64_MAX);
        vkResetFences(d, 1, &acquired_);
        return kOk;
    }

    HRESULT present(std::uint32_t syncInterval, std::uint32_t flags) override
    {
        HRESULT hr = CheckPresent(syncInterval, flags, desc_);
        if (Failed(hr))
            return hr;
        VkSemaphore done = renderDone_[current_];
        if (Failed(hr = countPresent(done)))
            return hr;
        VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &done;
        info.swapchainCount = 1;
        info.pSwapchains = &swapchain_;
        info.pImageIndices = &current_;
        VkResult r;
        {
            std::lock_guard lock(device_.queueLock());
            r = vkQueuePresentKHR(device_.queue(), &info);
        }
        lastPresented_ = current_;
        if (r == VK_ERROR_OUT_OF_DATE_KHR)
            return kOk; // the owner resizes on the window's size message
        if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR)
            return device_.check(r);
        return acquire();
    }

    HRESULT resizeBuffers(std::uint32_t bufferCount, std::uint32_t width, std::uint32_t height, Format format,
                          std::uint32_t flags) override
    {
        SwapChainDesc next = desc_;
        if (bufferCount != 0)
            next.bufferCount = bufferCount;
        if (width != 0)
            next.width = width;
        if (height != 0)
            next.height = height;
        if (format != Format::Unknown)
            next.format = format;
        next.flags = flags;
        if (!ValidChainDesc(next))
            return kDxgiInvalidCall;
        vkDeviceWaitIdle(device_.handle());
        desc_ = next;
        return build();
    }

  private:
    VkInstance instance_;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    VkFence acquired_ = VK_NULL_HANDLE;
    std::vector<VkSemaphore> renderDone_;
};

} // namespace

HRESULT CreateOffscreenSwapChain(CommandQueue& queue, const SwapChainDesc& desc,
                                 std::unique_ptr<SwapChain>& out)
{
    auto* q = dynamic_cast<VulkanCommandQueue*>(&queue);
    if (q == nullptr || !ValidChainDesc(desc))
        return kDxgiInvalidCall;
    auto chain = std::make_unique<OffscreenChain>(*q, desc);
    HRESULT hr = chain->createCounter();
    if (!Failed(hr))
        hr = chain->createBuffers();
    if (Failed(hr))
        return hr;
    out = std::move(chain);
    return kOk;
}

HRESULT CreateWindowSwapChain(VkInstance instance, CommandQueue& queue, void* sdlWindow,
                              const SwapChainDesc& desc, std::unique_ptr<SwapChain>& out)
{
    auto* q = dynamic_cast<VulkanCommandQueue*>(&queue);
    if (q == nullptr || sdlWindow == nullptr || !ValidChainDesc(desc))
        return kDxgiInvalidCall;
    auto chain = std::make_unique<WindowChain>(instance, *q, desc);
    HRESULT hr = chain->createCounter();
    if (!Failed(hr))
        hr = chain->create(sdlWindow);
    if (Failed(hr))
        return hr;
    out = std::move(chain);
    return kOk;
}

} // namespace platform::gpu::vk
