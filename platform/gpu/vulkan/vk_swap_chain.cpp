// Swap chains: an offscreen chain whose presents keep the image for readback (headless runs
// and tests), and a VkSwapchainKHR on an SDL2 window.

#include "platform/gpu/vulkan/vk_swap_chain.h"

#include "platform/sdl_library.h"

namespace platform::gpu::vk
{
namespace
{

// Adapts a callable to the Event interface, so the chain can hand out a waitable object whose wait
// is computed on demand and not backed by a system event.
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
    // The latency event captures this, so it works only while the chain lives at the same address.
    // No Vulkan object is made here; createCounter does that, because it can fail and report it.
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

    // Must succeed before the first present or latency wait, since both use presented_. The type
    // structure chained into the create info makes this a timeline semaphore, and its initial
    // value is left at 0, meaning no present has finished yet.
    HRESULT createCounter()
    {
        VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
        type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
        VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type};
        return device_.check(vkCreateSemaphore(device_.handle(), &info, nullptr, &presented_));
    }

    std::uint32_t currentBackBufferIndex() const override { return current_; }
    // The chain keeps ownership of the buffer. A resize destroys the buffers and makes new ones,
    // so a pointer taken before it must not be used afterwards.
    HRESULT getBuffer(std::uint32_t index, Resource** buffer) override
    {
        if (buffer == nullptr || index >= buffers_.size())
            return kInvalidArg;
        *buffer = buffers_[index].get();
        return kOk;
    }
    HRESULT setMaximumFrameLatency(std::uint32_t frames) override
    {
        // Zero has to be refused: waitLatency would then wait for presentCount_ + 1, a value no
        // present has signalled.
        if (frames < 1 || frames > 16)
            return kInvalidArg;
        maxLatency_ = frames;
        return kOk;
    }
    std::uint32_t maximumFrameLatency() const override { return maxLatency_; }
    // Null unless the chain was described with the waitable-object flag. The event is a member of
    // the chain and goes away with it.
    Event* frameLatencyWaitableObject() override
    {
        return (desc_.flags & kSwapChainFlagFrameLatencyWaitableObject) ? &latencyEvent_ : nullptr;
    }
    const SwapChainDesc& desc() const override { return desc_; }
    std::uint32_t lastPresentedBufferIndex() const override { return lastPresented_; }

  protected:
    // The description a resize asks for: zero counts and sizes and an unknown format keep the
    // chain's own; the flags are replaced.
    SwapChainDesc resizedDesc(std::uint32_t bufferCount, std::uint32_t width, std::uint32_t height,
                              Format format, std::uint32_t flags) const
    {
        // For example, a request of 0 buffers, 1280 by 720, an unknown format and flags 0 on a
        // three-buffer chain keeps the three buffers and the format, takes the new size and clears
        // the flags.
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
        return next;
    }

    // The chain's render-target buffers at its size and format, each starting in the present state.
    HRESULT createBackBuffers()
    {
        // The old buffers go before the new ones are made, so the two sets never take up memory
        // together. On a resize the caller must have idled the device first. If a creation fails,
        // buffers_ stays shorter than desc_.bufferCount, which is why getBuffer checks against the
        // vector's size.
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
        return kOk;
    }

    // Accepts sync intervals 0 to 4. Tearing needs both interval 0 and a chain described with the
    // tearing flag, so interval 1 with the tearing flag is refused even on a chain that allows
    // tearing.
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
        // The count goes up before it is used, so the first present signals 1. A timeline
        // semaphore starts at 0 and each signal must raise its value.
        queue_.addSignal(presented_, ++presentCount_);
        return binary ? queue_.flush(binary) : kOk;
    }

    // Waits until fewer than maxLatency_ presents are unfinished. With a limit of 3 and 5 presents
    // counted, it waits for value 3, which leaves at most presents 4 and 5 outstanding.
    bool waitLatency(std::chrono::milliseconds timeout)
    {
        // Too few presents have been made to reach the limit. Returning here also keeps the
        // unsigned subtraction below from wrapping.
        if (presentCount_ < maxLatency_)
            return true;
        // The signal of an offscreen present may still be queued for the next submission. Without
        // this flush the wait could be for a signal that was never sent to the GPU.
        if (Failed(queue_.flush()))
            return false;
        const std::uint64_t value = presentCount_ - maxLatency_ + 1;
        VkSemaphoreWaitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        info.semaphoreCount = 1;
        info.pSemaphores = &presented_;
        info.pValues = &value;
        // A negative timeout waits without limit; 16 ms becomes 16,000,000 ns. A timeout and a
        // device error both come back as false.
        const std::uint64_t ns =
            timeout.count() < 0 ? UINT64_MAX : std::uint64_t(timeout.count()) * 1000000ull;
        return vkWaitSemaphores(device_.handle(), &info, ns) == VK_SUCCESS;
    }

    VulkanCommandQueue& queue_;
    VulkanDevice& device_;
    SwapChainDesc desc_;
    std::vector<std::unique_ptr<VulkanResource>> buffers_;
    std::uint32_t current_ = 0;
    // The value ~0u means that nothing has been presented since the buffers were last made.
    std::uint32_t lastPresented_ = ~0u;
    std::uint32_t maxLatency_ = 3;
    std::uint64_t presentCount_ = 0;
    VkSemaphore presented_ = VK_NULL_HANDLE;
    LatencyEvent latencyEvent_;
};

// Checked both at creation and on the merged description of a resize. The lower bound of two
// buffers also keeps the modulo in present from dividing by zero.
bool ValidChainDesc(const SwapChainDesc& d)
{
    return d.width > 0 && d.height > 0 && d.width <= 16384 && d.height <= 16384 && d.bufferCount >= 2 &&
           d.bufferCount <= 16 && ToVkFormat(d.format) != VK_FORMAT_UNDEFINED &&
           !FormatIsBlockCompressed(d.format);
}

// Presenting here only counts the frame and moves the ring index on. The sync interval is
// validated but paces nothing, and the presented image stays in its back buffer until the
// application draws to that buffer again.
class OffscreenChain final : public ChainBase
{
  public:
    using ChainBase::ChainBase;

    HRESULT createBuffers()
    {
        const HRESULT hr = createBackBuffers();
        if (Failed(hr))
            return hr;
        current_ = 0;
        lastPresented_ = ~0u;
        return kOk;
    }

    HRESULT present(std::uint32_t syncInterval, std::uint32_t flags) override
    {
        HRESULT hr = CheckPresent(syncInterval, flags, desc_);
        if (Failed(hr))
            return hr;
        queue_.framePresented();
        if (Failed(hr = countPresent(VK_NULL_HANDLE)))
            return hr;
        // The indices move only after the count succeeded, so a failed present leaves the same
        // buffer current. With three buffers the current index runs 0, 1, 2, 0.
        lastPresented_ = current_;
        current_ = (current_ + 1) % desc_.bufferCount;
        return kOk;
    }

    HRESULT resizeBuffers(std::uint32_t bufferCount, std::uint32_t width, std::uint32_t height, Format format,
                          std::uint32_t flags) override
    {
        // The exclusive-or leaves the flag bits that differ. A resize may change other flags but
        // not the waitable-object one, so frameLatencyWaitableObject gives the same answer for the
        // chain's whole life.
        const SwapChainDesc next = resizedDesc(bufferCount, width, height, format, flags);
        if (!ValidChainDesc(next) || (flags ^ desc_.flags) & kSwapChainFlagFrameLatencyWaitableObject)
            return kDxgiInvalidCall;
        // Submitted work may still use the old images, which createBuffers destroys. The new
        // description is stored before that call because the buffers are built from desc_.
        vkDeviceWaitIdle(device_.handle());
        desc_ = next;
        return createBuffers();
    }
};

// A chain on an SDL window. Its back buffers are the layer's own images, exactly as many as
// asked for and in the asked-for format, as a DXGI flip-model chain has them; each present
// copies the buffer into an image of the window's VkSwapchainKHR, which may have another count
// of images and another format (lavapipe's X11 surfaces offer only BGRA), and the copy converts.
class WindowChain final : public ChainBase
{
  public:
    WindowChain(VkInstance instance, VulkanCommandQueue& queue, const SwapChainDesc& desc)
        : ChainBase(queue, desc), instance_(instance)
    {
    }
    // The order matters: pending work is sent and finished before anything it uses is destroyed,
    // and the swapchain goes before the surface it was made on. The handles are tested because
    // create may have stopped at any step. Destroying the pool frees the copies' command buffers,
    // and the base destructor then destroys the present counter.
    ~WindowChain() override
    {
        VkDevice d = device_.handle();
        queue_.flush();
        vkDeviceWaitIdle(d);
        buffers_.clear();
        dropSwapchain();
        if (acquired_)
            vkDestroyFence(d, acquired_, nullptr);
        for (Copy& copy : copies_)
            if (copy.done)
                vkDestroyFence(d, copy.done, nullptr);
        if (pool_)
            vkDestroyCommandPool(d, pool_, nullptr);
        if (surface_)
            vkDestroySurfaceKHR(instance_, surface_, nullptr);
    }

    // Each step needs the ones before it: the surface for the support query, the pool for the
    // command buffers made in createBuffers, and the surface again for the swapchain. On failure
    // it just returns, and the destructor cleans up what exists.
    HRESULT create(void* window)
    {
        if (!sdl::Load() || !sdl::Sdl().Vulkan_CreateSurface(static_cast<SDL_Window*>(window), instance_, &surface_))
            return kDxgiInvalidCall;
        // One queue both runs the copy and presents the image, so its family must be able to
        // present to this particular surface.
        VkBool32 supported = VK_FALSE;
        vkGetPhysicalDeviceSurfaceSupportKHR(device_.physical(), device_.queueFamily(), surface_, &supported);
        if (!supported)
            return kDxgiUnsupported;
        VkDevice d = device_.handle();
        // Made unsignalled, because vkAcquireNextImageKHR must be given an unsignalled fence.
        VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        HRESULT hr = device_.check(vkCreateFence(d, &fenceInfo, nullptr, &acquired_));
        if (Failed(hr))
            return hr;
        VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        // Lets each command buffer be reset on its own; beginning it again in recordCopy resets it
        // implicitly.
        poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        poolInfo.queueFamilyIndex = device_.queueFamily();
        if (Failed(hr = device_.check(vkCreateCommandPool(d, &poolInfo, nullptr, &pool_))))
            return hr;
        if (Failed(hr = createBuffers()))
            return hr;
        return buildSwapchain();
    }

    // Sends the frame's work, makes sure a swapchain of the right mode exists, acquires an image,
    // records and submits the copy, then queues the image for display. A frame that has no image
    // to go to skips the copy but is still counted.
    HRESULT present(std::uint32_t syncInterval, std::uint32_t flags) override
    {
        HRESULT hr = CheckPresent(syncInterval, flags, desc_);
        if (Failed(hr))
            return hr;
        // The frame's own work goes first; the copy to the screen follows it on the queue (and
        // is not part of a kept frame).
        queue_.framePresented();
        if (Failed(hr = queue_.flush()))
            return hr;
        // The window's chain presents in the way this present asks for; another way is a new chain.
        const PresentWait wait = syncInterval != 0                ? PresentWait::VerticalBlank
                                 : (flags & kPresentAllowTearing) ? PresentWait::Immediate
                                                                  : PresentWait::NewestFrame;
        // The present mode is fixed when a VkSwapchainKHR is created, so a changed mode means
        // dropping the chain once the device is idle. buildSwapchain below reads wait_, which is
        // therefore set before it runs.
        if (wait != wait_ && swapchain_ != VK_NULL_HANDLE)
        {
            vkDeviceWaitIdle(device_.handle());
            dropSwapchain();
        }
        wait_ = wait;
        // The slot is remembered because the indices move on before the window's chain is touched.
        // The buffers thus keep rotating while the window is minimised.
        const std::uint32_t slot = current_;
        lastPresented_ = slot;
        current_ = (current_ + 1) % desc_.bufferCount;
        if (swapchain_ == VK_NULL_HANDLE && Failed(hr = buildSwapchain()))
            return hr;
        std::uint32_t image = 0;
        // buildSwapchain succeeds without making a chain when the window has no area, so the
        // handle has to be tested again before acquiring.
        if (swapchain_ == VK_NULL_HANDLE || !acquire(image))
        {
            // No window area to show (minimised, or the chain is being replaced): the frame
            // still counts as presented.
            return countPresent(VK_NULL_HANDLE);
        }
        // The command buffer and fence belong to the back buffer's slot and not to the acquired
        // image; the two indices are independent and may have different ranges.
        Copy& copy = copies_[slot];
        if (Failed(hr = recordCopy(copy, *buffers_[slot], image)))
            return hr;
        // Queued before the copy is submitted, so that the new count goes out with that submission
        // and needs no later one to carry it.
        queue_.addSignal(presented_, ++presentCount_);
        // Chosen by image, not by slot. Getting the same image from the swapchain again shows that
        // its previous present has consumed the semaphore, which finishing the copy alone would
        // not show.
        VkSemaphore done = renderDone_[image];
        if (Failed(hr = queue_.submitWithBatch(copy.commandBuffer, done, copy.done)))
            return hr;
        VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &done;
        info.swapchainCount = 1;
        info.pSwapchains = &swapchain_;
        info.pImageIndices = &image;
        VkResult r;
        {
            // Vulkan requires access to a queue to be externally synchronised, and other code may
            // submit to the same one.
            std::lock_guard lock(device_.queueLock());
            r = vkQueuePresentKHR(device_.queue(), &info);
        }
        // Neither result is passed on as an error, since the frame is already counted. Dropping
        // the chain leaves a null handle, which makes the next present call buildSwapchain.
        if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_SUBOPTIMAL_KHR)
        {
            // The window changed size; the next present builds a chain that fits it.
            vkDeviceWaitIdle(device_.handle());
            dropSwapchain();
            return kOk;
        }
        return r == VK_SUCCESS ? kOk : device_.check(r);
    }

    HRESULT resizeBuffers(std::uint32_t bufferCount, std::uint32_t width, std::uint32_t height, Format format,
                          std::uint32_t flags) override
    {
        const SwapChainDesc next = resizedDesc(bufferCount, width, height, format, flags);
        if (!ValidChainDesc(next))
            return kDxgiInvalidCall;
        // Waiting for idle covers only submitted work, so the pending batch is sent first; it may
        // still refer to the buffers about to be destroyed.
        queue_.flush();
        vkDeviceWaitIdle(device_.handle());
        desc_ = next;
        dropSwapchain();
        const HRESULT hr = createBuffers();
        return Failed(hr) ? hr : buildSwapchain();
    }

  private:
    // What one back buffer needs to be copied to the window; entries in copies_ share the index of
    // the buffer they serve.
    struct Copy
    {
        VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
        VkFence done = VK_NULL_HANDLE; // signalled once the copy has run; starts signalled
    };

    HRESULT createBuffers()
    {
        if (const HRESULT hr = createBackBuffers(); Failed(hr))
            return hr;
        VkDevice d = device_.handle();
        // The list only grows. Going from four buffers to two leaves four entries, of which the
        // first two are used, and a later return to four allocates nothing.
        while (copies_.size() < desc_.bufferCount)
        {
            Copy copy;
            VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
            info.commandPool = pool_;
            info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
            info.commandBufferCount = 1;
            HRESULT hr = device_.check(vkAllocateCommandBuffers(d, &info, &copy.commandBuffer));
            if (Failed(hr))
                return hr;
            VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
            // recordCopy waits on this fence before every recording. Were it unsignalled, the
            // first wait on a slot would never end, as no copy has been submitted for it yet.
            fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
            if (Failed(hr = device_.check(vkCreateFence(d, &fenceInfo, nullptr, &copy.done))))
            {
                // The entry has not joined copies_ yet, so its command buffer is given back here.
                // Only complete entries are added.
                vkFreeCommandBuffers(d, pool_, 1, &copy.commandBuffer);
                return hr;
            }
            copies_.push_back(copy);
        }
        current_ = 0;
        lastPresented_ = ~0u;
        return kOk;
    }

    // A chain the size of the window's client area in a format the surface offers (the
    // buffers' own format when it can). A window without an area gets none for now.
    HRESULT buildSwapchain()
    {
        VkDevice d = device_.handle();
        VkSurfaceCapabilitiesKHR caps{};
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device_.physical(), surface_, &caps);
        VkExtent2D extent = caps.currentExtent;
        // By Vulkan's convention this width means the surface takes its size from the swapchain,
        // as on Wayland, so the chain's own size is used.
        if (extent.width == UINT32_MAX)
            extent = {desc_.width, desc_.height};
        // Success with swapchain_ still null: present treats the frame as counted but not shown,
        // and tries again next time.
        if (extent.width == 0 || extent.height == 0)
            return kOk;
        std::uint32_t formatCount = 0;
        vkGetPhysicalDeviceSurfaceFormatsKHR(device_.physical(), surface_, &formatCount, nullptr);
        std::vector<VkSurfaceFormatKHR> formats(formatCount);
        vkGetPhysicalDeviceSurfaceFormatsKHR(device_.physical(), surface_, &formatCount, formats.data());
        if (formats.empty())
            return kDxgiUnsupported;
        // The surface's first format is the fallback if none of the wanted ones is offered. For an
        // RGBA chain on a surface with only BGRA, the first candidate fails, the second matches,
        // and the blit reorders the channels.
        VkSurfaceFormatKHR chosen = formats.front();
        for (VkFormat wanted : {ToVkFormat(desc_.format), VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM})
        {
            const auto it =
                std::find_if(formats.begin(), formats.end(),
                             [wanted](const VkSurfaceFormatKHR& f) { return f.format == wanted; });
            if (it != formats.end())
            {
                chosen = *it;
                break;
            }
        }
        std::uint32_t modeCount = 0;
        vkGetPhysicalDeviceSurfacePresentModesKHR(device_.physical(), surface_, &modeCount, nullptr);
        std::vector<VkPresentModeKHR> modes(modeCount);
        vkGetPhysicalDeviceSurfacePresentModesKHR(device_.physical(), surface_, &modeCount, modes.data());
        // A sync interval waits for the vertical blank (FIFO); without one a DXGI flip-model
        // chain shows the newest frame at the next blank, dropping one still queued (MAILBOX),
        // and with the tearing flag at once (IMMEDIATE). FIFO, which every surface offers,
        // stands in for a mode the surface lacks.
        const auto offered = [&modes](VkPresentModeKHR wanted)
        { return std::find(modes.begin(), modes.end(), wanted) != modes.end(); };
        // Immediate falls back to mailbox when the surface lacks it, and to FIFO only when mailbox
        // is missing too.
        VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
        if (wait_ == PresentWait::Immediate && (desc_.flags & kSwapChainFlagAllowTearing) &&
            offered(VK_PRESENT_MODE_IMMEDIATE_KHR))
            mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
        else if (wait_ != PresentWait::VerticalBlank && offered(VK_PRESENT_MODE_MAILBOX_KHR))
            mode = VK_PRESENT_MODE_MAILBOX_KHR;
        VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
        info.surface = surface_;
        // At least two images, or more if the surface demands it: a minimum of 3 gives 3, a
        // minimum of 1 gives 2. A maximum of 0 means no upper limit, so the clamp is skipped then.
        info.minImageCount = std::max(2u, caps.minImageCount);
        if (caps.maxImageCount != 0)
            info.minImageCount = std::min(info.minImageCount, caps.maxImageCount);
        info.imageFormat = chosen.format;
        info.imageColorSpace = chosen.colorSpace;
        info.imageExtent = extent;
        info.imageArrayLayers = 1;
        // The images are only ever written by the blit, never rendered to, so transfer destination
        // is the one usage they need.
        info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.preTransform = caps.currentTransform;
        info.compositeAlpha = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                                  ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                                  : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
        info.presentMode = mode;
        info.clipped = VK_TRUE;
        VkResult r = vkCreateSwapchainKHR(d, &info, nullptr, &swapchain_);
        if (r != VK_SUCCESS)
        {
            // Other methods take a non-null handle to mean a usable chain, so a failed creation
            // must leave it null.
            swapchain_ = VK_NULL_HANDLE;
            return device_.check(r);
        }
        extent_ = extent;
        // The driver may create more images than the minimum asked for, so the real count is read
        // back and sizes both images_ and renderDone_.
        std::uint32_t count = 0;
        vkGetSwapchainImagesKHR(d, swapchain_, &count, nullptr);
        images_.resize(count);
        vkGetSwapchainImagesKHR(d, swapchain_, &count, images_.data());
        while (renderDone_.size() < count)
        {
            VkSemaphoreCreateInfo semInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
            VkSemaphore s = VK_NULL_HANDLE;
            if ((r = vkCreateSemaphore(d, &semInfo, nullptr, &s)) != VK_SUCCESS)
                return device_.check(r);
            renderDone_.push_back(s);
        }
        return kOk;
    }

    // The device must be idle, as each caller ensures, because the semaphores and images may
    // otherwise be in use. The images belong to the swapchain, so their handles are merely
    // forgotten. Calling this without a chain does no harm.
    void dropSwapchain()
    {
        VkDevice d = device_.handle();
        for (VkSemaphore s : renderDone_)
            vkDestroySemaphore(d, s, nullptr);
        renderDone_.clear();
        images_.clear();
        if (swapchain_)
            vkDestroySwapchainKHR(d, swapchain_, nullptr);
        swapchain_ = VK_NULL_HANDLE;
    }

    // The next image of the window's chain, waited for on the CPU (FIFO paces here).
    bool acquire(std::uint32_t& image)
    {
        VkDevice d = device_.handle();
        // A fence is used in place of a semaphore, so the CPU itself waits until the image is free
        // and the copy's submission has no acquire semaphore to wait on.
        const VkResult r =
            vkAcquireNextImageKHR(d, swapchain_, UINT64_MAX, VK_NULL_HANDLE, acquired_, &image);
        // A suboptimal chain still delivers an image, so the frame goes on. Any other result drops
        // the chain, and a later present builds a new one.
        if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR)
        {
            vkDeviceWaitIdle(d);
            dropSwapchain();
            return false;
        }
        vkWaitForFences(d, 1, &acquired_, VK_TRUE, UINT64_MAX);
        // Reset at once, so the next acquire gets the unsignalled fence it requires.
        vkResetFences(d, 1, &acquired_);
        return true;
    }

    // Copies back buffer into the chain's image, converting the format and scaling to the
    // window's area, and leaves both in their presenting layouts.
    HRESULT recordCopy(Copy& copy, VulkanResource& buffer, std::uint32_t image)
    {
        VkDevice d = device_.handle();
        // The slot's command buffer may still be running from its last use. With three buffers,
        // slot 0 waits for the copy made three presents earlier, which has usually finished.
        vkWaitForFences(d, 1, &copy.done, VK_TRUE, UINT64_MAX);
        vkResetFences(d, 1, &copy.done);
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        HRESULT hr = device_.check(vkBeginCommandBuffer(copy.commandBuffer, &begin));
        if (Failed(hr))
            return hr;
        // The layout a back buffer has in the present state. The copy starts from it and must
        // return to it, since later work on the buffer expects to find it there.
        const VkImageLayout bufferLayout = StateToUse(kStatePresent, true, false).layout;
        auto barrier = [](VkImage target, VkImageLayout from, VkImageLayout to, VkAccessFlags2 srcAccess,
                          VkAccessFlags2 dstAccess)
        {
            VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
            b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            b.srcAccessMask = srcAccess;
            b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            b.dstAccessMask = dstAccess;
            b.oldLayout = from;
            b.newLayout = to;
            b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = target;
            b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            return b;
        };
        auto record = [&](std::initializer_list<VkImageMemoryBarrier2> barriers)
        {
            VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
            dep.imageMemoryBarrierCount = static_cast<std::uint32_t>(barriers.size());
            dep.pImageMemoryBarriers = barriers.begin();
            vkCmdPipelineBarrier2(copy.commandBuffer, &dep);
        };
        // The buffer's earlier writes are made visible to the blit's read. The window image comes
        // from an undefined layout, which discards its old contents; nothing is lost, because the
        // blit covers the whole image.
        record({barrier(buffer.image(), bufferLayout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        VK_ACCESS_2_MEMORY_WRITE_BIT, VK_ACCESS_2_TRANSFER_READ_BIT),
                barrier(images_[image], VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                        VK_ACCESS_2_TRANSFER_WRITE_BIT)});
        // The first corner of each side stays zero from the initialisation, so the region runs
        // from the origin to the full size of both images.
        VkImageBlit region{};
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.srcOffsets[1] = {static_cast<std::int32_t>(desc_.width),
                                static_cast<std::int32_t>(desc_.height), 1};
        region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.dstOffsets[1] = {static_cast<std::int32_t>(extent_.width),
                                static_cast<std::int32_t>(extent_.height), 1};
        // At equal sizes each pixel maps onto exactly one other, so nearest filtering keeps the
        // values; linear filtering smooths the result when the window differs in size.
        const bool sameSize = extent_.width == desc_.width && extent_.height == desc_.height;
        vkCmdBlitImage(copy.commandBuffer, buffer.image(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       images_[image], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region,
                       sameSize ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);
        // The buffer was only read, so it has no writes to flush. The window image must be in the
        // present layout before vkQueuePresentKHR; the semaphore orders the presentation, so no
        // destination access is given.
        record({barrier(buffer.image(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, bufferLayout, 0,
                        VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT),
                barrier(images_[image], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                        VK_ACCESS_2_TRANSFER_WRITE_BIT, 0)});
        return device_.check(vkEndCommandBuffer(copy.commandBuffer));
    }

    // What a present asks for, kept apart from the Vulkan mode actually chosen, so a fallback to
    // FIFO does not cause a rebuild on every present.
    enum class PresentWait
    {
        VerticalBlank,
        NewestFrame,
        Immediate,
    };

    VkInstance instance_;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    PresentWait wait_ = PresentWait::VerticalBlank; // how the chain in place presents
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    VkExtent2D extent_{};
    std::vector<VkImage> images_;
    VkFence acquired_ = VK_NULL_HANDLE;
    std::vector<VkSemaphore> renderDone_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    std::vector<Copy> copies_;
};

} // namespace

// Refuses a queue that is not this backend's own. The counter is made first, then the buffers, and
// out is written only when both succeed, so a failure leaves the caller's pointer as it was.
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

// Works like the offscreen version but also needs a window. If a step fails, the local pointer
// destroys the half-built chain, whose destructor copes with handles that were never made.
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
