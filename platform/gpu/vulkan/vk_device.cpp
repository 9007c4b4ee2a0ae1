// The device and the objects it creates (except command lists and swap chains).

#include "platform/gpu/bindings.h"
#include "platform/gpu/root_signature_bytes.h"
#include "platform/gpu/shader_code.h"
#include "platform/gpu/spirv_edit.h"
#include "platform/gpu/vulkan/vk_internal.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <sys/mman.h>

namespace platform::gpu
{

// Carries a Direct3D 12 style graphics interface on Vulkan: a device that makes resources,
// descriptors, root signatures, pipelines, queries, fences and command memory, and a queue that
// submits recorded lists. New images and texture writes are not submitted one by one; they gather
// on the device as set-up work, which goes to the queue ahead of the next batch of lists. Where
// locks nest, the order is batch lock, queue lock, set-up lock. Objects free their Vulkan handles
// through the device they refer to, so they must be destroyed before it.
std::unique_ptr<Event> CreateEvent()
{
    return std::make_unique<vk::VulkanEvent>();
}

namespace vk
{

// ---- states ------------------------------------------------------------------------------

StateUse StateToUse(std::uint32_t state, bool isImage, bool depth)
{
    (void)depth;
    // Common is matched by equality, not as a bit, and gets the widest stages and accesses because
    // it says nothing about the coming use. An image goes to GENERAL, the layout that permits any
    // kind of access; for a buffer the layout is just a filler.
    if (state == kStateCommon)
        return {isImage ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_UNDEFINED,
                VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT};
    // GENERAL is the starting layout and stays for a mix that no single optimal layout covers. The
    // tests below do not exclude one another: each bit found adds its stages and accesses, so copy
    // source plus pixel-shader read yields the transfer and the fragment stage with both read
    // accesses.
    StateUse use{VK_IMAGE_LAYOUT_GENERAL, 0, 0};
    if (state & kStateVertexAndConstantBuffer)
    {
        use.stages |= VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT | VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT |
                      VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
        use.access |= VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_2_UNIFORM_READ_BIT;
    }
    if (state & kStateIndexBuffer)
    {
        use.stages |= VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT;
        use.access |= VK_ACCESS_2_INDEX_READ_BIT;
    }
    if (state & kStateRenderTarget)
    {
        use.stages |= VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
        use.access |= VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    }
    // Depth tests may run before or after the fragment shader, so both stages take part. Read
    // access is given for both depth states, since a depth write also compares with the stored
    // value; write access is added for kStateDepthWrite alone.
    if (state & (kStateDepthWrite | kStateDepthRead))
    {
        use.stages |=
            VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
        use.access |= VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
        if (state & kStateDepthWrite)
            use.access |= VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    }
    if (state & kStatePixelShaderResource)
    {
        use.stages |= VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
        use.access |= VK_ACCESS_2_SHADER_READ_BIT;
    }
    if (state & kStateNonPixelShaderResource)
    {
        use.stages |= VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT;
        use.access |= VK_ACCESS_2_SHADER_READ_BIT;
    }
    if (state & (kStateCopyDest | kStateResolveDest))
    {
        use.stages |= VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
        use.access |= VK_ACCESS_2_TRANSFER_WRITE_BIT;
    }
    if (state & (kStateCopySource | kStateResolveSource))
    {
        use.stages |= VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
        use.access |= VK_ACCESS_2_TRANSFER_READ_BIT;
    }
    if (!isImage)
    {
        use.layout = VK_IMAGE_LAYOUT_UNDEFINED;
        return use;
    }
    const std::uint32_t shaderRead = kStatePixelShaderResource | kStateNonPixelShaderResource;
    // The order of the tests matters. Writable attachments win at once, the copy and resolve
    // layouts need the state to be exactly that one value, and the last two accept sets made up of
    // read bits. Pixel-shader read plus depth read fails the fifth test because of the depth bit
    // and passes the sixth, giving the read-only depth layout. Copy source plus pixel-shader read
    // passes none and stays GENERAL.
    if (state & kStateRenderTarget)
        use.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    else if (state & kStateDepthWrite)
        use.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    else if (state == kStateCopyDest || state == kStateResolveDest)
        use.layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    else if (state == kStateCopySource || state == kStateResolveSource)
        use.layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    else if ((state & ~shaderRead) == 0)
        use.layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    else if ((state & ~(shaderRead | kStateDepthRead)) == 0)
        use.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    return use;
}

// ---- device --------------------------------------------------------------------------------

VulkanDevice::VulkanDevice(std::shared_ptr<InstanceShared> shared, VkPhysicalDevice physical)
    : shared_(std::move(shared)), physical_(physical)
{
}

// A device whose create() failed early has no VkDevice and nothing to free here. Otherwise the GPU
// is idled first, then the set-up batches and staging buffers go while the VkDevice they are freed
// through still exists, then the fence and the pool, and the VkDevice last. create() may have
// stopped half way, hence the tests on the fence and the pool.
VulkanDevice::~VulkanDevice()
{
    if (device_ != VK_NULL_HANDLE)
    {
        vkDeviceWaitIdle(device_);
        {
            std::lock_guard lock(setupLock_);
            reclaimSetupLocked(true);
            setupStaging_.clear();
        }
        if (oneOffFence_)
            vkDestroyFence(device_, oneOffFence_, nullptr);
        if (oneOffPool_)
            vkDestroyCommandPool(device_, oneOffPool_, nullptr);
        vkDestroyDevice(device_, nullptr);
    }
}

// Turns a Vulkan result into an HRESULT and notes a lost device on the way. lost_ is set here and
// not cleared, so a call whose failure should mark the device as lost has to pass its result
// through this function.
HRESULT VulkanDevice::check(VkResult result)
{
    if (result == VK_ERROR_DEVICE_LOST)
        lost_ = true;
    return HresultFromVkResult(result);
}

// Checks the device, creates the VkDevice with one graphics queue, then fills the capabilities and
// makes the one-off pool and fence. A device below Vulkan 1.3, without a graphics queue, or
// without timeline semaphores, dynamic rendering or synchronization2 is refused as unsupported.
// When a late step fails, the handles already made stay in the members and the destructor frees
// them.
HRESULT VulkanDevice::create()
{
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(physical_, &props);
    if (props.apiVersion < VK_API_VERSION_1_3)
        return kDxgiUnsupported;
    limits_ = props.limits;
    vkGetPhysicalDeviceMemoryProperties(physical_, &memory_);
    // Host-written textures are considered just for a device of CPU type. The second line searches
    // memory_, so the memory properties must have been read before it; ~0u makes every memory type
    // a candidate.
    hostTextures_ = props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    hostTextures_ = hostTextures_ && hostTextureMemoryType(~0u).has_value();

    std::uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &familyCount, families.data());
    bool found = false;
    for (std::uint32_t i = 0; i < familyCount && !found; ++i)
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)
        {
            queueFamily_ = i;
            found = true;
        }
    if (!found)
        return kDxgiUnsupported;

    // The 1.3 struct hangs off the 1.2 struct, which hangs off the features2 struct, so one query
    // fills all three. What the device has goes into have; use, below, lists what is asked for.
    // They are kept apart because enabling a feature the device lacks makes device creation fail.
    VkPhysicalDeviceVulkan13Features have13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceVulkan12Features have12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &have13};
    VkPhysicalDeviceFeatures2 have{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &have12};
    vkGetPhysicalDeviceFeatures2(physical_, &have);
    if (!have12.timelineSemaphore || !have13.dynamicRendering || !have13.synchronization2)
        return kDxgiUnsupported;

    VkPhysicalDeviceVulkan13Features use13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    use13.dynamicRendering = VK_TRUE;
    use13.synchronization2 = VK_TRUE;
    VkPhysicalDeviceVulkan12Features use12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &use13};
    use12.timelineSemaphore = VK_TRUE;
    VkPhysicalDeviceFeatures2 use{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &use12};
    const VkPhysicalDeviceFeatures& f = have.features;
    // Optional features are copied as found, so the device can be created with or without them.
    // Code that depends on one has to look at caps_ or ask the physical device again, as
    // createGraphicsPipelineState does for depth clamp and wireframe.
    use.features.textureCompressionBC = f.textureCompressionBC;
    use.features.occlusionQueryPrecise = f.occlusionQueryPrecise;
    use.features.pipelineStatisticsQuery = f.pipelineStatisticsQuery;
    use.features.geometryShader = f.geometryShader;
    use.features.tessellationShader = f.tessellationShader;
    use.features.fillModeNonSolid = f.fillModeNonSolid;
    use.features.samplerAnisotropy = f.samplerAnisotropy;
    use.features.depthClamp = f.depthClamp;
    use.features.independentBlend = f.independentBlend;
    // Direct3D 12 always has SV_ClipDistance; the clip-plane shaders declare it.
    use.features.shaderClipDistance = f.shaderClipDistance;

    std::uint32_t extCount = 0;
    vkEnumerateDeviceExtensionProperties(physical_, nullptr, &extCount, nullptr);
    std::vector<VkExtensionProperties> exts(extCount);
    vkEnumerateDeviceExtensionProperties(physical_, nullptr, &extCount, exts.data());
    std::vector<const char*> enable;
    if (shared_->surfaces &&
        std::any_of(exts.begin(), exts.end(),
                    [](const VkExtensionProperties& e)
                    { return std::strcmp(e.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0; }))
        enable.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    // The adapter's video-memory figures (Adapter::queryVideoMemoryInfo) where the device has them.
    if (std::any_of(exts.begin(), exts.end(),
                    [](const VkExtensionProperties& e)
                    { return std::strcmp(e.extensionName, VK_EXT_MEMORY_BUDGET_EXTENSION_NAME) == 0; }))
        enable.push_back(VK_EXT_MEMORY_BUDGET_EXTENSION_NAME);

    // Predication (Direct3D's SetPredication) where the device can skip work on a buffer's value.
    VkPhysicalDeviceConditionalRenderingFeaturesEXT haveConditional{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_CONDITIONAL_RENDERING_FEATURES_EXT};
    VkPhysicalDeviceFeatures2 haveMore{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &haveConditional};
    VkPhysicalDeviceConditionalRenderingFeaturesEXT useConditional{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_CONDITIONAL_RENDERING_FEATURES_EXT};
    bool conditional = false;
    // The entry points are tested as well as the extension name, since they are function pointers
    // that can be null. The feature bit is then read through a query of its own, and predication
    // is enabled and reported once all of these hold.
    if (vkCmdBeginConditionalRenderingEXT && vkCmdEndConditionalRenderingEXT &&
        std::any_of(exts.begin(), exts.end(),
                    [](const VkExtensionProperties& e)
                    { return std::strcmp(e.extensionName, VK_EXT_CONDITIONAL_RENDERING_EXTENSION_NAME) == 0; }))
    {
        vkGetPhysicalDeviceFeatures2(physical_, &haveMore);
        if (haveConditional.conditionalRendering)
        {
            conditional = true;
            enable.push_back(VK_EXT_CONDITIONAL_RENDERING_EXTENSION_NAME);
            useConditional.conditionalRendering = VK_TRUE;
            // Links the struct in behind use13, so the chain given to vkCreateDevice runs use,
            // use12, use13, useConditional. The struct is declared outside this block because that
            // call reads the chain after the block has ended.
            useConditional.pNext = use13.pNext;
            use13.pNext = &useConditional;
        }
    }

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = queueFamily_;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &use};
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    info.enabledExtensionCount = static_cast<std::uint32_t>(enable.size());
    info.ppEnabledExtensionNames = enable.data();
    VkResult r = vkCreateDevice(physical_, &info, nullptr, &device_);
    if (r != VK_SUCCESS)
        return check(r);
    vkGetDeviceQueue(device_, queueFamily_, 0, &queue_);

    caps_.maxPushConstantBytes = limits_.maxPushConstantsSize;
    caps_.colorSampleCounts = limits_.framebufferColorSampleCounts;
    caps_.blockCompression = f.textureCompressionBC;
    caps_.preciseOcclusion = f.occlusionQueryPrecise;
    // createQueryHeap asks for eleven counters together, and some of them count geometry and
    // tessellation work, so the capability needs those two features besides the query feature.
    caps_.pipelineStatistics = f.pipelineStatisticsQuery && f.geometryShader && f.tessellationShader;
    // A queue family with zero valid timestamp bits cannot write timestamps, so the chosen family
    // is checked as well as the device-wide limit.
    caps_.timestamps = limits_.timestampComputeAndGraphics && families[queueFamily_].timestampValidBits > 0;
    caps_.descriptorIndexing = have12.descriptorIndexing;
    caps_.predication = conditional;
    caps_.timestampPeriodNs = limits_.timestampPeriod;
    caps_.headless = !shared_->surfaces;
    if (shared_->debug)
        infoQueue_ = std::make_unique<VulkanInfoQueue>(shared_);

    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Command buffers from this pool are short-lived and freed one at a time, by runNow and by the
    // reclaiming of set-up batches. A Vulkan command pool must not be used by two threads at once,
    // so those users share it under queueLock_.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT | VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = queueFamily_;
    if ((r = vkCreateCommandPool(device_, &poolInfo, nullptr, &oneOffPool_)) != VK_SUCCESS)
        return check(r);
    VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    if ((r = vkCreateFence(device_, &fenceInfo, nullptr, &oneOffFence_)) != VK_SUCCESS)
        return check(r);
    return kOk;
}

// bits is the memoryTypeBits mask from a buffer's or image's requirements: bit i set means type i
// is allowed. pick takes the first allowed type that has all the wanted flags, so with bits 0b0110
// it tries types 1 and 2, in that order. An empty result means none fits, which
// VulkanResource::create reports as out of memory.
std::optional<std::uint32_t> VulkanDevice::memoryType(std::uint32_t bits, HeapType heap) const
{
    auto pick = [&](VkMemoryPropertyFlags want) -> std::optional<std::uint32_t>
    {
        for (std::uint32_t i = 0; i < memory_.memoryTypeCount; ++i)
            if ((bits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & want) == want)
                return i;
        return std::nullopt;
    };
    switch (heap)
    {
    case HeapType::Default:
        return pick(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    case HeapType::Upload:
        return pick(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    case HeapType::Readback:
        // Cached memory is preferred because CPU reads from uncached memory are slow. Coherence is
        // still demanded in both attempts, since map and unmap neither flush nor invalidate.
        if (auto cached = pick(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT |
                               VK_MEMORY_PROPERTY_HOST_CACHED_BIT))
            return cached;
        return pick(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    }
    return std::nullopt;
}

// Looks for memory that is local to the device and also visible and coherent to the host.
// writeInPlace depends on the coherent flag, because it writes through a mapping and makes no
// flush.
std::optional<std::uint32_t> VulkanDevice::hostTextureMemoryType(std::uint32_t bits) const
{
    constexpr VkMemoryPropertyFlags kWanted =
        VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    for (std::uint32_t i = 0; i < memory_.memoryTypeCount; ++i)
        if ((bits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & kWanted) == kWanted)
            return i;
    return std::nullopt;
}

// Support for linear images is often narrower than for optimal ones, so format, usage, extent, mip
// count and layer count are checked against the device's answer. A false result is no error:
// VulkanResource::create then keeps optimal tiling, and the texels arrive by a copy on the queue.
bool VulkanDevice::takesHostTexture(VkFormat format, VkImageUsageFlags usage, std::uint32_t width,
                                    std::uint32_t height, std::uint32_t mips, std::uint32_t layers) const
{
    if (!hostTextures_)
        return false;
    VkImageFormatProperties properties{};
    return vkGetPhysicalDeviceImageFormatProperties(physical_, format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_LINEAR,
                                                    usage, 0, &properties) == VK_SUCCESS &&
           properties.maxMipLevels >= mips && properties.maxArrayLayers >= layers &&
           properties.maxExtent.width >= width && properties.maxExtent.height >= height &&
           (properties.sampleCounts & VK_SAMPLE_COUNT_1_BIT) != 0;
}

// Takes the first layout change of a newly made image. The barrier waits in initialLayouts_ until
// submitSetupLocked records it, so several textures made in a row can share one submission.
void VulkanDevice::deferInitialLayout(const VkImageMemoryBarrier2& barrier)
{
    std::lock_guard lock(setupLock_);
    initialLayouts_.push_back(barrier);
}

// Called by an image's destructor before its handles go. Set-up work not yet submitted is dropped
// by comparing image handles; submitted work cannot be taken back, so the batches in flight are
// waited for. Staging buffers of dropped copies stay in setupStaging_ until a later batch carries
// them off.
void VulkanDevice::forgetImage(VkImage image)
{
    std::lock_guard queueLock(queueLock_);
    std::lock_guard lock(setupLock_);
    std::erase_if(initialLayouts_, [image](const VkImageMemoryBarrier2& b) { return b.image == image; });
    std::erase_if(setupCopies_, [image](const SetupCopy& c) { return c.image == image; });
    reclaimSetupLocked(true);
}

void VulkanDevice::reclaimSetup()
{
    std::lock_guard queueLock(queueLock_);
    std::lock_guard lock(setupLock_);
    reclaimSetupLocked(false);
}

// Frees finished batches from the oldest on. They went to a single queue in this order, so polling
// can stop at the first unfinished one. With wait set, the timeout is unlimited and the loop runs
// until the deque is empty; without it the timeout is 0 and the fence is merely polled. Callers
// hold setupLock_, and queueLock_ too while other threads may be using oneOffPool_.
void VulkanDevice::reclaimSetupLocked(bool wait)
{
    while (!setupInFlight_.empty())
    {
        SetupBatch& batch = setupInFlight_.front();
        const VkResult state = vkWaitForFences(device_, 1, &batch.done, VK_TRUE, wait ? UINT64_MAX : 0);
        if (state == VK_NOT_READY || state == VK_TIMEOUT)
            return;
        // Results other than still-running get here, errors included. A lost device is noted, and
        // the batch is freed all the same so that the loop comes to an end.
        check(state);
        vkDestroyFence(device_, batch.done, nullptr);
        vkFreeCommandBuffers(device_, oneOffPool_, 1, &batch.commandBuffer);
        // Dropping the batch destroys its staging buffers while setupLock_ is held. That works
        // because they are buffers: the destructor of an image would call forgetImage, which takes
        // the same locks.
        setupInFlight_.pop_front();
    }
}

// Records the gathered layout changes, copies and clears into one command buffer and submits it.
// The name refers to queueLock_, which the caller must already hold; setupLock_ is taken in here.
// Calling it just before another submission, under the same hold of the queue lock, is what puts
// the set-up work ahead of that submission.
HRESULT VulkanDevice::submitSetupLocked()
{
    std::lock_guard lock(setupLock_);
    reclaimSetupLocked(false);
    if (initialLayouts_.empty() && setupCopies_.empty())
        return kOk;
    SetupBatch batch;
    VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    // If the fence or the command buffer cannot be made, the function returns with the gathered
    // work still in place, so a later call can try again.
    VkResult r = vkCreateFence(device_, &fenceInfo, nullptr, &batch.done);
    if (r != VK_SUCCESS)
        return check(r);
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = oneOffPool_;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    if ((r = vkAllocateCommandBuffers(device_, &alloc, &batch.commandBuffer)) != VK_SUCCESS)
    {
        vkDestroyFence(device_, batch.done, nullptr);
        return check(r);
    }
    VkCommandBuffer cb = batch.commandBuffer;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cb, &begin);
    // Texture writes come after whatever the queue was given before, as copies recorded in a
    // list would.
    VkMemoryBarrier2 before{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    before.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    before.srcAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    before.dstStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    before.dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    // The wait on earlier queue work is needed just for copies and clears. With layout changes
    // alone the count is 0 and the image barriers go in by themselves.
    dep.memoryBarrierCount = setupCopies_.empty() ? 0 : 1;
    dep.pMemoryBarriers = &before;
    dep.imageMemoryBarrierCount = static_cast<std::uint32_t>(initialLayouts_.size());
    dep.pImageMemoryBarriers = initialLayouts_.data();
    // One barrier call carries the layout changes ahead of the copies and clears below, which name
    // TRANSFER_DST_OPTIMAL as the current layout. A texture written this way therefore has to be
    // in the copy-destination state when the batch runs.
    vkCmdPipelineBarrier2(cb, &dep);
    for (const SetupCopy& copy : setupCopies_)
    {
        // An entry with a buffer is a copy out of staging memory; a null buffer marks a clear
        // queued by zeroTexture.
        if (copy.buffer != VK_NULL_HANDLE)
        {
            vkCmdCopyBufferToImage(cb, copy.buffer, copy.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                   static_cast<std::uint32_t>(copy.regions.size()), copy.regions.data());
            continue;
        }
        const VkClearColorValue zero{};
        const VkImageSubresourceRange all{VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_REMAINING_MIP_LEVELS, 0,
                                          VK_REMAINING_ARRAY_LAYERS};
        vkCmdClearColorImage(cb, copy.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &all);
    }
    vkEndCommandBuffer(cb);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cb;
    r = vkQueueSubmit(queue_, 1, &submit, batch.done);
    // The lists are emptied whether or not the submit worked, so failed work is not sent again.
    // The staging buffers move into the batch and live there until its fence has signalled; after
    // a failed submit they are freed when batch goes out of scope.
    initialLayouts_.clear();
    setupCopies_.clear();
    batch.staging = std::move(setupStaging_);
    setupStaging_.clear();
    setupStagingBytes_ = 0;
    if (r != VK_SUCCESS)
    {
        vkFreeCommandBuffers(device_, oneOffPool_, 1, &cb);
        vkDestroyFence(device_, batch.done, nullptr);
        return check(r);
    }
    setupInFlight_.push_back(std::move(batch));
    return kOk;
}

// Runs the recorded commands and returns once the GPU has finished them. Set-up work is submitted
// first, so an image made just before already has its layout. queueLock_ is held throughout, which
// keeps other threads off the shared fence and pool; record is called under that lock and must not
// call anything that takes it again.
HRESULT VulkanDevice::runNow(const std::function<void(VkCommandBuffer)>& record)
{
    std::lock_guard lock(queueLock_);
    if (const HRESULT hr = submitSetupLocked(); Failed(hr))
        return hr;
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = oneOffPool_;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    VkResult r = vkAllocateCommandBuffers(device_, &alloc, &cb);
    if (r != VK_SUCCESS)
        return check(r);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cb, &begin);
    record(cb);
    vkEndCommandBuffer(cb);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cb;
    r = vkQueueSubmit(queue_, 1, &submit, oneOffFence_);
    if (r == VK_SUCCESS)
        r = vkWaitForFences(device_, 1, &oneOffFence_, VK_TRUE, UINT64_MAX);
    // The same fence serves each call, and it has to be unsignalled before the next submit may
    // name it.
    vkResetFences(device_, 1, &oneOffFence_);
    vkFreeCommandBuffers(device_, oneOffPool_, 1, &cb);
    return check(r);
}

// Makes up a GPU address for a buffer. The slot number plus one goes into the bits above
// kAddressShift, and the low bits are left for an offset into the buffer: slot 4 gives 5 <<
// kAddressShift. Adding one keeps address 0 free to mean no address. Freed slots are used again
// before new ones are taken.
GpuVirtualAddress VulkanDevice::registerAddress(VulkanResource* resource)
{
    std::lock_guard lock(addressLock_);
    std::size_t slot;
    if (!freeAddresses_.empty())
    {
        slot = freeAddresses_.back();
        freeAddresses_.pop_back();
    }
    else
    {
        slot = addressSlots_;
        if (slot / kAddressChunkSlots >= kAddressChunks - 1)
            return 0; // past what an address can name
        // A new chunk is filled with nulls before its pointer is stored with release order.
        // resolveAddress loads that pointer with acquire order and takes no lock, so it sees
        // either no chunk or a cleared one. Growth of ownedAddressChunks_ moves the owning
        // pointers, not the chunks, so published pointers stay good.
        if (slot % kAddressChunkSlots == 0)
        {
            ownedAddressChunks_.push_back(std::make_unique<AddressChunk>());
            for (auto& entry : *ownedAddressChunks_.back())
                entry.store(nullptr, std::memory_order_relaxed);
            addressChunks_[slot / kAddressChunkSlots].store(ownedAddressChunks_.back().get(),
                                                            std::memory_order_release);
        }
        ++addressSlots_;
    }
    addressChunks_[slot / kAddressChunkSlots]
        .load(std::memory_order_relaxed)
        ->at(slot % kAddressChunkSlots)
        .store(resource, std::memory_order_release);
    return (GpuVirtualAddress(slot) + 1) << kAddressShift;
}

// Clears the table entry first and then offers the slot to the next buffer, both under
// addressLock_. Address 0 and slots that were not handed out are ignored.
void VulkanDevice::unregisterAddress(GpuVirtualAddress address)
{
    noteDescriptorSourceChange();
    std::lock_guard lock(addressLock_);
    const std::uint64_t slot = (address >> kAddressShift) - 1;
    if (address != 0 && slot < addressSlots_)
    {
        addressChunks_[slot / kAddressChunkSlots]
            .load(std::memory_order_relaxed)
            ->at(slot % kAddressChunkSlots)
            .store(nullptr, std::memory_order_release);
        freeAddresses_.push_back(static_cast<std::uint32_t>(slot));
    }
}

// Splits an address into its buffer and an offset, without a lock. For (5 << kAddressShift) + 16
// the slot is 4 and the offset 16. A non-zero address below 1 << kAddressShift makes the slot wrap
// to a huge number, which the range test turns away. An address with no buffer behind it gives a
// null resource, so callers have to check.
std::pair<VulkanResource*, std::uint64_t> VulkanDevice::resolveAddress(GpuVirtualAddress address) const
{
    const std::uint64_t slot = (address >> kAddressShift) - 1;
    if (address == 0 || slot / kAddressChunkSlots >= kAddressChunks)
        return {nullptr, 0};
    const AddressChunk* chunk = addressChunks_[slot / kAddressChunkSlots].load(std::memory_order_acquire);
    VulkanResource* resource =
        chunk != nullptr ? (*chunk)[slot % kAddressChunkSlots].load(std::memory_order_acquire) : nullptr;
    if (resource == nullptr)
        return {nullptr, 0};
    return {resource, address & ((GpuVirtualAddress(1) << kAddressShift) - 1)};
}

// ---- resources ------------------------------------------------------------------------------

VulkanResource::VulkanResource(VulkanDevice& device, const ResourceDesc& desc, HeapType heap)
    : device_(device), desc_(desc), heap_(heap), serial_(device.nextResourceSerial())
{
}

// forgetImage comes first: it drops queued set-up work that names the image and waits for work in
// flight, so that path has finished with the image before it is destroyed. Views go before their
// image, the address before the buffer it resolves to, and the memory after the object bound to
// it. Each handle is tested because create() may have stopped half way.
VulkanResource::~VulkanResource()
{
    VkDevice d = device_.handle();
    if (image_)
        device_.forgetImage(image_);
    for (auto& [key, view] : views_)
        vkDestroyImageView(d, view, nullptr);
    if (mapped_)
        vkUnmapMemory(d, memory_);
    if (address_)
        device_.unregisterAddress(address_);
    if (buffer_)
        vkDestroyBuffer(d, buffer_, nullptr);
    if (image_)
        vkDestroyImage(d, image_, nullptr);
    if (memory_)
        vkFreeMemory(d, memory_, nullptr);
}

bool VulkanResource::isDepth() const
{
    return desc_.format == Format::D32Float || desc_.format == Format::D24UnormS8Uint ||
           desc_.format == Format::D16Unorm;
}

VkImageAspectFlags VulkanResource::aspect() const
{
    if (desc_.format == Format::D24UnormS8Uint)
        return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    if (desc_.format == Format::D32Float || desc_.format == Format::D16Unorm)
        return VK_IMAGE_ASPECT_DEPTH_BIT;
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

// Makes the buffer or image, finds memory for it and binds the two; then a buffer gets an address
// and an image has its first layout change queued. On failure the handles made so far stay in the
// members and go with the object. initialState matters for textures alone, as the buffer path does
// not look at it.
HRESULT VulkanResource::create(std::uint32_t initialState)
{
    VkDevice d = device_.handle();
    VkMemoryRequirements req{};
    if (desc_.dimension == ResourceDimension::Buffer)
    {
        if (desc_.width == 0 || desc_.height != 1 || desc_.format != Format::Unknown)
            return kInvalidArg;
        VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        info.size = desc_.width;
        // A Direct3D 12 buffer is not tied to one use when it is created, so the usages it may be
        // put to are declared up front. The conditional-rendering bit is added just when that
        // extension was enabled, since it is not valid otherwise.
        info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                     VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                     VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
        if (device_.capabilities().predication)
            info.usage |= VK_BUFFER_USAGE_CONDITIONAL_RENDERING_BIT_EXT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        VkResult r = vkCreateBuffer(d, &info, nullptr, &buffer_);
        if (r != VK_SUCCESS)
            return device_.check(r);
        vkGetBufferMemoryRequirements(d, buffer_, &req);
    }
    else if (desc_.dimension == ResourceDimension::Texture2D)
    {
        format_ = ToVkFormat(desc_.format);
        // Textures are accepted in the default heap alone, with sides from 1 to 16384 and at least
        // one mip. A depthOrArraySize of 0 is not refused; it counts as one layer below.
        if (heap_ != HeapType::Default || format_ == VK_FORMAT_UNDEFINED || desc_.width == 0 ||
            desc_.height == 0 || desc_.width > 16384 || desc_.height > 16384 || desc_.mipLevels == 0)
            return kInvalidArg;
        if (FormatIsBlockCompressed(desc_.format) && !device_.capabilities().blockCompression)
            return kDxgiUnsupported;
        VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = format_;
        info.extent = {static_cast<std::uint32_t>(desc_.width), desc_.height, 1};
        info.mipLevels = desc_.mipLevels;
        info.arrayLayers = std::max<std::uint32_t>(1, desc_.depthOrArraySize);
        info.samples = static_cast<VkSampleCountFlagBits>(desc_.sampleCount);
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage =
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
        if (desc_.flags & kResourceFlagAllowRenderTarget)
            info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        // This assigns instead of adding, so a depth texture has neither the colour-attachment nor
        // the transfer-destination usage. multisampleQualityLevels repeats the same choice and has
        // to be changed along with it.
        if (desc_.flags & kResourceFlagAllowDepthStencil)
            info.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                         VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        // A plain texture made to be written (it starts as a copy destination), on a device whose
        // memory is the CPU's: linear in host-visible memory, so that its texels are written in
        // place rather than copied again from upload memory by the queue.
        if (initialState == kStateCopyDest && info.samples == VK_SAMPLE_COUNT_1_BIT &&
            (desc_.flags & (kResourceFlagAllowRenderTarget | kResourceFlagAllowDepthStencil)) == 0 &&
            device_.takesHostTexture(format_, info.usage, info.extent.width, info.extent.height, info.mipLevels,
                                     info.arrayLayers))
        {
            info.tiling = VK_IMAGE_TILING_LINEAR;
            info.initialLayout = VK_IMAGE_LAYOUT_PREINITIALIZED;
            hostWritable_ = true;
        }
        VkResult r = vkCreateImage(d, &info, nullptr, &image_);
        if (r != VK_SUCCESS)
            return device_.check(r);
        vkGetImageMemoryRequirements(d, image_, &req);
    }
    else
        return kInvalidArg;

    // A texture marked for host writing needs memory that the host can map; other resources follow
    // their heap type.
    const auto type =
        hostWritable_ ? device_.hostTextureMemoryType(req.memoryTypeBits) : device_.memoryType(req.memoryTypeBits, heap_);
    if (!type)
        return kOutOfMemory;
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = *type;
    VkResult r = vkAllocateMemory(d, &alloc, nullptr, &memory_);
    if (r != VK_SUCCESS)
        return device_.check(r);
    if (buffer_)
    {
        if ((r = vkBindBufferMemory(d, buffer_, memory_, 0)) != VK_SUCCESS)
            return device_.check(r);
        address_ = device_.registerAddress(this);
        return kOk;
    }
    if ((r = vkBindImageMemory(d, image_, memory_, 0)) != VK_SUCCESS)
        return device_.check(r);
    // A committed texture starts in the state it was created in: the move to its layout goes
    // ahead of the next work given to the queue.
    const StateUse use = StateToUse(initialState, true, isDepth());
    VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    // No earlier work can have used a new image, so the barrier waits for nothing. It does hold
    // back later stages and accesses until the layout is in place.
    b.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
    b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    // A transition out of UNDEFINED may discard the contents. A host-writable texture may be
    // filled before the queue runs this barrier, so it starts from PREINITIALIZED, which keeps the
    // texels.
    b.oldLayout = hostWritable_ ? VK_IMAGE_LAYOUT_PREINITIALIZED : VK_IMAGE_LAYOUT_UNDEFINED;
    b.newLayout = use.layout;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image_;
    b.subresourceRange = {aspect(), 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
    device_.deferInitialLayout(b);
    return kOk;
}

// Valid for buffers in upload or readback memory, with subresource 0. The first call maps the
// whole allocation and later calls hand back the same pointer, until the destructor unmaps it. The
// range is ignored because the memory chosen for these heaps is coherent. A null data maps the
// memory without returning the pointer.
HRESULT VulkanResource::map(std::uint32_t subresource, const Range*, void** data)
{
    if (buffer_ == VK_NULL_HANDLE || heap_ == HeapType::Default || subresource != 0)
        return kInvalidArg;
    if (mapped_ == nullptr)
    {
        VkResult r = vkMapMemory(device_.handle(), memory_, 0, VK_WHOLE_SIZE, 0, &mapped_);
        if (r != VK_SUCCESS)
            return device_.check(r);
    }
    if (data)
        *data = mapped_;
    return kOk;
}

// Copies texels into the linear image through a temporary mapping. It relies on the checks in
// writeTexture: rows and rowBytes hold one entry per subresource, the source pointers are not null
// and the source pitches are large enough. The driver decides how a linear image is laid out, so
// offset and row pitch are asked for per subresource.
HRESULT VulkanResource::writeInPlace(std::uint32_t firstSubresource, std::uint32_t count, const SubresourceData* data,
                                     const std::uint32_t* rows, const std::uint64_t* rowBytes)
{
    VkDevice d = device_.handle();
    void* mapped = nullptr;
    const VkResult r = vkMapMemory(d, memory_, 0, VK_WHOLE_SIZE, 0, &mapped);
    if (r != VK_SUCCESS)
        return device_.check(r);
    const std::uint32_t mips = desc_.mipLevels;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const std::uint32_t subresource = firstSubresource + i;
        // Subresources are numbered through the mips of one layer before the next layer begins:
        // with 4 mips, subresource 6 is mip 2 of layer 1.
        const VkImageSubresource where{aspect(), subresource % mips, subresource / mips};
        VkSubresourceLayout layout{};
        vkGetImageSubresourceLayout(d, image_, &where, &layout);
        auto* out = static_cast<std::uint8_t*>(mapped) + layout.offset;
        const auto* in = static_cast<const std::uint8_t*>(data[i].data);
        // Rows of texels, or of blocks for a block-compressed format, as the footprints count them.
        for (std::uint32_t row = 0; row < rows[i]; ++row)
            std::memcpy(out + std::uint64_t(row) * layout.rowPitch, in + std::uint64_t(row) * data[i].rowPitch,
                        static_cast<std::size_t>(rowBytes[i]));
    }
    // The memory is coherent: the queue's later work sees the texels without a flush.
    vkUnmapMemory(d, memory_);
    return kOk;
}

void VulkanResource::unmap(std::uint32_t, const Range*)
{
    // Host-coherent memory stays mapped for the resource's life; D3D12 allows nested maps too.
}

// A view is made on first request and kept under the five parameters that define it. The resource
// owns it, so a caller must neither destroy it nor use it after the resource has gone. An
// arrayLayers of 0 asks for a plain 2D view of the first layer, 1 or more for an array view; a
// mipCount of ~0u means the mips from baseMip to the last. A failure is not stored, so a later
// call tries again.
VkImageView VulkanResource::view(VkFormat format, std::uint32_t baseMip, std::uint32_t mipCount,
                                 VkImageAspectFlags a, std::uint32_t arrayLayers)
{
    const auto key = std::make_tuple(format, baseMip, mipCount, a, arrayLayers);
    auto it = views_.find(key);
    if (it != views_.end())
        return it->second;
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = image_;
    info.viewType = arrayLayers == 0 ? VK_IMAGE_VIEW_TYPE_2D : VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    info.format = format;
    info.subresourceRange = {a, baseMip, mipCount == ~0u ? VK_REMAINING_MIP_LEVELS : mipCount, 0,
                             std::max<std::uint32_t>(1, arrayLayers)};
    VkImageView v = VK_NULL_HANDLE;
    if (vkCreateImageView(device_.handle(), &info, nullptr, &v) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    views_[key] = v;
    return v;
}

// out is assigned after create() has succeeded. On failure the local pointer frees the half-made
// resource and out keeps what it held. The clear value is not used.
HRESULT VulkanDevice::createCommittedResource(HeapType heap, const ResourceDesc& desc,
                                              std::uint32_t initialState, const ClearValue*,
                                              std::unique_ptr<Resource>& out)
{
    // Upload memory of texture writes the queue has made goes before more memory is taken.
    reclaimSetup();
    auto resource = std::make_unique<VulkanResource>(*this, desc, heap);
    const HRESULT hr = resource->create(initialState);
    if (Failed(hr))
        return hr;
    out = std::move(resource);
    return kOk;
}

// Writes whole subresources in one of two ways. A texture the host may still write takes the
// texels directly; any other gets a staging buffer, laid out by GetCopyableFootprints, and a
// queued copy. That copy is submitted here once enough staging memory has gathered, and otherwise
// with later queue work. The source data has been read when this returns, so the caller may free
// it.
HRESULT VulkanDevice::writeTexture(Resource& texture, std::uint32_t firstSubresource, std::uint32_t count,
                                   const SubresourceData* data)
{
    // Set-up work goes to the queue once it holds about this much upload memory: no waits,
    // and little of that memory alive at any time (the queue copies as the textures come).
    constexpr std::uint64_t kSetupBatchBytes = 1u << 20;

    auto& image = static_cast<VulkanResource&>(texture);
    const ResourceDesc& desc = image.desc();
    const std::uint32_t mips = desc.mipLevels;
    const std::uint32_t layers = std::max<std::uint32_t>(1, desc.depthOrArraySize);
    // The range test subtracts instead of adding, so a huge count cannot wrap around and pass.
    // With 4 mips and 2 layers there are 8 subresources: starting at 6, a count of 2 is accepted
    // and a count of 3 is refused because 3 > 8 - 6.
    if (!image.isImage() || image.isDepth() || count == 0 || data == nullptr ||
        firstSubresource >= mips * layers || count > mips * layers - firstSubresource)
        return kInvalidArg;
    std::vector<PlacedSubresourceFootprint> footprints(count);
    std::vector<std::uint32_t> rows(count);
    std::vector<std::uint64_t> rowBytes(count);
    std::uint64_t total = 0;
    GetCopyableFootprints(desc, firstSubresource, count, 0, footprints.data(), rows.data(), rowBytes.data(),
                          &total);
    if (total == 0 || total == ~0ull)
        return kInvalidArg;
    // A source row must hold at least the bytes that will be copied from it. A larger pitch is
    // fine; the padding is skipped.
    for (std::uint32_t i = 0; i < count; ++i)
        if (data[i].data == nullptr || data[i].rowPitch < rowBytes[i])
            return kInvalidArg;
    // A texture in the CPU's memory that the queue has not touched takes its texels in place: no
    // upload memory (each new page of it a fault) and no copy on the queue.
    if (image.hostWritable())
        return image.writeInPlace(firstSubresource, count, data, rows.data(), rowBytes.data());
    image.markQueueUse();

    auto staging = std::make_unique<VulkanResource>(*this, ResourceDesc::Buffer(total), HeapType::Upload);
    HRESULT hr = staging->create(kStateGenericRead);
    void* mapped = nullptr;
    if (Failed(hr) || Failed(hr = staging->map(0, nullptr, &mapped)))
        return hr;
    auto* out = static_cast<std::uint8_t*>(mapped);
    const bool bc = FormatIsBlockCompressed(desc.format);
    const std::uint32_t unit = FormatUnitBytes(desc.format);
    SetupCopy copy{staging->buffer(), image.image(), std::vector<VkBufferImageCopy>(count)};
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const PlacedSubresourceFootprint& fp = footprints[i];
        const auto* in = static_cast<const std::uint8_t*>(data[i].data);
        for (std::uint32_t row = 0; row < rows[i]; ++row)
            std::memcpy(out + fp.offset + std::uint64_t(row) * fp.footprint.rowPitch,
                        in + std::uint64_t(row) * data[i].rowPitch, static_cast<std::size_t>(rowBytes[i]));
        const std::uint32_t subresource = firstSubresource + i;
        const std::uint32_t mip = subresource % mips;
        VkBufferImageCopy& region = copy.regions[i];
        region.bufferOffset = fp.offset;
        // Vulkan counts the buffer's row length in texels, while the footprint gives bytes. For a
        // block format with 8-byte units and a 256-byte pitch, 256 / 8 is 32 blocks, times 4
        // texels each makes 128. For a format with 4-byte texels the same pitch gives 64.
        region.bufferRowLength = fp.footprint.rowPitch / unit * (bc ? 4 : 1);
        region.bufferImageHeight = fp.footprint.height;
        region.imageSubresource = {image.aspect(), mip, subresource / mips, 1};
        // Shifting a side can reach 0, but a mip has at least one texel each way. A 256 by 64
        // texture at mip 7 shifts to 2 and 0, and the height is raised to 1.
        region.imageExtent = {std::max<std::uint32_t>(1, static_cast<std::uint32_t>(desc.width >> mip)),
                              std::max<std::uint32_t>(1, desc.height >> mip), 1};
    }
    bool full = false;
    {
        // setupLock_ is let go before queueLock_ is taken further down. Holding it across would
        // reverse the lock order of forgetImage and reclaimSetup and could deadlock with them.
        std::lock_guard lock(setupLock_);
        setupCopies_.push_back(std::move(copy));
        setupStaging_.push_back(std::move(staging));
        setupStagingBytes_ += total;
        full = setupStagingBytes_ >= kSetupBatchBytes;
    }
    if (!full)
    {
        reclaimSetup();
        return kOk;
    }
    std::lock_guard queueLock(queueLock_);
    hr = submitSetupLocked();
    // A large texture's upload memory is waited out at once rather than left to grow the heap
    // beside what follows.
    if (!Failed(hr) && total >= 4 * kSetupBatchBytes)
    {
        // submitSetupLocked has released setupLock_ by now, so it is taken again. With a batch
        // size of 1 MiB the wait begins at 4 MiB in a single call: a 5 MiB write is waited for, a
        // 3 MiB write is submitted and left to run.
        std::lock_guard lock(setupLock_);
        reclaimSetupLocked(true);
    }
    return hr;
}

// Answers 1 when the format takes this sample count and 0 when it does not; no further quality
// levels are offered. The count has to be a power of two because Vulkan uses the count itself as
// the bit in its mask: 4 & 3 is 0 and passes, 6 & 5 is 4 and is refused. One sample is accepted
// for a known format without asking the device.
std::uint32_t VulkanDevice::multisampleQualityLevels(Format format, std::uint32_t sampleCount) const
{
    const VkFormat vkFormat = ToVkFormat(format);
    if (vkFormat == VK_FORMAT_UNDEFINED || sampleCount == 0 || (sampleCount & (sampleCount - 1)) != 0)
        return 0;
    if (sampleCount == 1)
        return 1;
    // The usage the layer gives such a texture (VulkanResource::create).
    const bool depth = format == Format::D32Float || format == Format::D16Unorm || format == Format::D24UnormS8Uint;
    const VkImageUsageFlags usage =
        depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT
              : VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                    VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    VkImageFormatProperties properties{};
    if (vkGetPhysicalDeviceImageFormatProperties(physical_, vkFormat, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
                                                 usage, 0, &properties) != VK_SUCCESS)
        return 0;
    return (properties.sampleCounts & sampleCount) != 0 ? 1 : 0;
}

// The clear is done by vkCmdClearColorImage, which takes neither depth nor block-compressed
// images, hence the refusals. It covers the mips and layers of the whole image and, like a queued
// copy, expects the texture in the copy-destination state when the batch runs.
HRESULT VulkanDevice::zeroTexture(Resource& texture)
{
    auto& image = static_cast<VulkanResource&>(texture);
    if (!image.isImage() || image.isDepth() || FormatIsBlockCompressed(image.desc().format))
        return kInvalidArg;
    // Queued with the writes, so it lands in their order and ahead of any later queue work;
    // it holds no upload memory, so it never fills a batch by itself.
    image.markQueueUse();
    std::lock_guard lock(setupLock_);
    setupCopies_.push_back(SetupCopy{VK_NULL_HANDLE, image.image(), {}});
    return kOk;
}

// ---- descriptors ----------------------------------------------------------------------------

VulkanDescriptorHeap::VulkanDescriptorHeap(const DescriptorHeapDesc& desc) : desc_(desc)
{
    // From this size on the records get pages of their own (see the class).
    constexpr std::size_t kMappedHeapBytes = std::size_t{256} << 10;
    // Both ways of getting memory yield zeroed records without running a constructor, so
    // DescriptorRecord has to stay a type for which zero bytes make a valid record. The mapping
    // begins at 256 KiB, that is 262144 bytes. The destructor tells the two apart by mappedBytes_,
    // which is set on the mapping path alone, and munmap needs that same length.
    const std::size_t bytes = std::size_t{desc.numDescriptors} * sizeof(DescriptorRecord);
    if (bytes >= kMappedHeapBytes)
    {
        void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        records_ = static_cast<DescriptorRecord*>(pages);
        mappedBytes_ = bytes;
        return;
    }
    records_ = static_cast<DescriptorRecord*>(std::calloc(desc.numDescriptors, sizeof(DescriptorRecord)));
    if (!records_)
        throw std::bad_alloc();
}

VulkanDescriptorHeap::~VulkanDescriptorHeap()
{
    if (mappedBytes_ != 0)
        munmap(records_, mappedBytes_);
    else
        std::free(records_);
}

HRESULT VulkanDevice::createDescriptorHeap(const DescriptorHeapDesc& desc,
                                           std::unique_ptr<DescriptorHeap>& out)
{
    if (desc.numDescriptors == 0 || desc.numDescriptors > 1000000 ||
        (desc.shaderVisible && desc.type != DescriptorHeapType::CbvSrvUav &&
         desc.type != DescriptorHeapType::Sampler))
        return kInvalidArg;
    out = std::make_unique<VulkanDescriptorHeap>(desc);
    return kOk;
}

// A handle is the address of a record, and a record has one size whatever the heap type, so the
// step between handles does not depend on the argument.
std::uint32_t VulkanDevice::descriptorHandleIncrementSize(DescriptorHeapType) const
{
    return sizeof(DescriptorRecord);
}

// The record is cleared first, so a null resource or a buffer leaves an empty descriptor behind.
// Without a desc the view takes the image's own format, its full mip range and the first layer.
// The record borrows the resource pointer and the view; it does not keep the texture alive.
void VulkanDevice::createShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc,
                                            CpuDescriptorHandle destination)
{
    noteDescriptorSourceChange();
    DescriptorRecord* rec = RecordAt(destination.ptr);
    *rec = {};
    auto* r = static_cast<VulkanResource*>(resource);
    if (r == nullptr || !r->isImage())
        return;
    const VkFormat format =
        desc && desc->format != Format::Unknown ? ToVkFormat(desc->format) : r->vkFormat();
    rec->kind = DescriptorRecord::Kind::Srv;
    rec->resource = r;
    rec->serial = r->serial();
    // A view that shaders sample may name just one aspect, so a depth-stencil image is read
    // through its depth part.
    const VkImageAspectFlags a = r->isDepth() ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT) : r->aspect();
    rec->view = r->view(format, desc ? desc->mostDetailedMip : 0, desc ? desc->mipLevels : ~0u, a,
                        desc ? desc->arraySize : 0);
}

// The buffer is found from the address, which may point into the middle of it; the remainder
// becomes the record's offset. An address that resolves to nothing leaves the cleared record.
void VulkanDevice::createConstantBufferView(const ConstantBufferViewDesc& desc,
                                            CpuDescriptorHandle destination)
{
    noteDescriptorSourceChange();
    DescriptorRecord* rec = RecordAt(destination.ptr);
    *rec = {};
    const auto [resource, offset] = resolveAddress(desc.bufferLocation);
    if (resource == nullptr)
        return;
    rec->kind = DescriptorRecord::Kind::Cbv;
    rec->resource = resource;
    rec->serial = resource->serial();
    rec->buffer = resource->buffer();
    rec->offset = offset;
    rec->range = desc.sizeInBytes;
}

void VulkanDevice::createRenderTargetView(Resource* resource, CpuDescriptorHandle destination)
{
    noteDescriptorSourceChange();
    DescriptorRecord* rec = RecordAt(destination.ptr);
    *rec = {};
    auto* r = static_cast<VulkanResource*>(resource);
    if (r == nullptr || !r->isImage())
        return;
    rec->kind = DescriptorRecord::Kind::Rtv;
    rec->resource = r;
    // An attachment view may cover just one mip level, so the top mip is taken and not the whole
    // chain.
    rec->view = r->view(r->vkFormat(), 0, 1, r->aspect());
}

// Unlike the view made for shader reads, this one keeps the stencil aspect where the format has
// it, since an attachment uses both. A null resource or one without a depth format leaves the
// record empty.
void VulkanDevice::createDepthStencilView(Resource* resource, CpuDescriptorHandle destination)
{
    noteDescriptorSourceChange();
    DescriptorRecord* rec = RecordAt(destination.ptr);
    *rec = {};
    auto* r = static_cast<VulkanResource*>(resource);
    if (r == nullptr || !r->isDepth())
        return;
    rec->kind = DescriptorRecord::Kind::Dsv;
    rec->resource = r;
    rec->view = r->view(r->vkFormat(), 0, 1, r->aspect());
}

// ---- root signatures ----------------------------------------------------------------------

namespace
{

// Visibilities other than vertex and pixel widen to both stages, the two that this device's
// pipelines are built from.
VkShaderStageFlags StagesOf(ShaderVisibility v)
{
    switch (v)
    {
    case ShaderVisibility::Vertex:
        return VK_SHADER_STAGE_VERTEX_BIT;
    case ShaderVisibility::Pixel:
        return VK_SHADER_STAGE_FRAGMENT_BIT;
    default:
        return VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    }
}

VkSamplerAddressMode ToAddress(AddressMode m)
{
    switch (m)
    {
    case AddressMode::Wrap:
        return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case AddressMode::Mirror:
        return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case AddressMode::Border:
        return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    default:
        return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
}

// Works by position: the functions must be numbered from 1 in Vulkan's order, whose values start
// at 0. A 4 becomes 3, which is VK_COMPARE_OP_LESS_OR_EQUAL. The value must be at least 1, as 0
// would wrap around.
VkCompareOp ToCompare(ComparisonFunc f)
{
    return static_cast<VkCompareOp>(static_cast<std::uint32_t>(f) - 1);
}

} // namespace

// Command allocators keep descriptor sets by layout handle, and Vulkan may give the same handle
// value to a later layout. The note to the device lets them see that set layouts have gone, so
// they stop reusing what they kept. A signature without set layouts has nothing in those caches
// and makes no note.
VulkanRootSignature::~VulkanRootSignature()
{
    VkDevice d = device_.handle();
    if (!setLayouts.empty())
        device_.noteRootSignatureDestroyed();
    if (layout)
        vkDestroyPipelineLayout(d, layout, nullptr);
    for (VkDescriptorSetLayout l : setLayouts)
        vkDestroyDescriptorSetLayout(d, l, nullptr);
    for (VkSampler s : samplers)
        vkDestroySampler(d, s, nullptr);
}

// Register spaces become descriptor set numbers, and each register becomes a binding of its own in
// its set. The steps build on each other: parameters and samplers are gathered, dynamic offsets
// are numbered over the sorted bindings, and then the layouts are made. On failure the object
// stays part-filled and its destructor frees what exists.
HRESULT VulkanRootSignature::create(const RootSignatureDesc& source)
{
    desc = source;
    VkDevice d = device_.handle();
    std::map<std::uint32_t, std::vector<VkDescriptorSetLayoutBinding>> spaces;
    std::set<std::pair<std::uint32_t, std::uint32_t>> used;
    // Collects one binding under its space. A second claim on the same space and binding is
    // refused whatever its type, and the callers turn that into kInvalidArg.
    auto add = [&](std::uint32_t space, std::uint32_t binding, VkDescriptorType type,
                   VkShaderStageFlags stages, const VkSampler* immutable)
    {
        if (!used.insert({space, binding}).second)
            return false;
        VkDescriptorSetLayoutBinding b{};
        b.binding = binding;
        b.descriptorType = type;
        b.descriptorCount = 1;
        b.stageFlags = stages;
        b.pImmutableSamplers = immutable;
        spaces[space].push_back(b);
        return true;
    };
    const std::uint32_t maxPush = device_.capabilities().maxPushConstantBytes;
    for (std::size_t i = 0; i < desc.parameters.size(); ++i)
    {
        const RootParameter& p = desc.parameters[i];
        Parameter param{p, false, {}};
        const VkShaderStageFlags stages = StagesOf(p.visibility);
        switch (p.type)
        {
        case RootParameterType::Constants32Bit:
            // The first set of root constants that fits is served by push constants (a stage
            // may use only one push-constant block); the others spill to a uniform buffer.
            if (pushParameter < 0 && p.num32BitValues * 4 <= maxPush)
            {
                // With a limit of 128 bytes, 16 constants take 64 and get the push block, while 40
                // constants need 160 and fall through to the uniform-buffer case. The chosen
                // parameter adds no binding to a set. Its space and register are remembered
                // because createGraphicsPipelineState rewrites the shaders to match.
                param.pushConstants = true;
                pushParameter = static_cast<std::int32_t>(i);
                pushBytes = p.num32BitValues * 4;
                pushSpace = p.registerSpace;
                pushRegister = p.shaderRegister;
                break;
            }
            [[fallthrough]];
        case RootParameterType::Cbv:
            if (!add(p.registerSpace, RegisterBinding(RegisterClass::ConstantBuffer, p.shaderRegister),
                     VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, stages, nullptr))
                return kInvalidArg;
            break;
        case RootParameterType::Srv:
            // A root SRV is a raw or structured buffer: a storage buffer the shader only reads.
            if (!add(p.registerSpace, RegisterBinding(RegisterClass::ShaderResource, p.shaderRegister),
                     VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, stages, nullptr))
                return kInvalidArg;
            break;
        case RootParameterType::DescriptorTable:
            // A range is spread into single bindings: 3 descriptors from base register 2 claim
            // registers 2, 3 and 4. Constant buffers in a table get the plain uniform-buffer type,
            // as dynamic offsets are kept for root CBVs and spilled constants.
            for (const DescriptorRange& r : p.ranges)
                for (std::uint32_t k = 0; k < r.numDescriptors; ++k)
                {
                    VkDescriptorType type;
                    RegisterClass cls;
                    if (r.type == DescriptorRangeType::Srv)
                    {
                        type = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
                        cls = RegisterClass::ShaderResource;
                    }
                    else if (r.type == DescriptorRangeType::Cbv)
                    {
                        type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
                        cls = RegisterClass::ConstantBuffer;
                    }
                    else
                        return kNotImplemented; // sampler and UAV tables are not used by the renderer
                    if (!add(r.registerSpace, RegisterBinding(cls, r.baseShaderRegister + k), type, stages,
                             nullptr))
                        return kInvalidArg;
                }
            break;
        default:
            return kInvalidArg;
        }
        parameters.push_back(std::move(param));
    }
    // The bindings hold pointers into this vector through pImmutableSamplers until the set layouts
    // are created. With the full size reserved, push_back does not move the elements and leave
    // those pointers dangling.
    samplers.reserve(desc.staticSamplers.size());
    for (const StaticSamplerDesc& s : desc.staticSamplers)
    {
        VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
        // There are three outcomes: nearest throughout for MinMagMipPoint, linear with the nearest
        // mip for MinMagLinearMipPoint, and linear throughout for the other filters, anisotropic
        // included.
        const bool linear = s.filter != Filter::MinMagMipPoint;
        info.magFilter = info.minFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
        info.mipmapMode = linear && s.filter != Filter::MinMagLinearMipPoint ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                             : VK_SAMPLER_MIPMAP_MODE_NEAREST;
        info.addressModeU = ToAddress(s.addressU);
        info.addressModeV = ToAddress(s.addressV);
        info.addressModeW = ToAddress(s.addressW);
        info.mipLodBias = s.mipLodBias;
        info.anisotropyEnable = s.filter == Filter::Anisotropic && s.maxAnisotropy > 1;
        info.maxAnisotropy = static_cast<float>(std::max<std::uint32_t>(1, s.maxAnisotropy));
        info.minLod = s.minLod;
        info.maxLod = s.maxLod;
        info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
        VkSampler sampler = VK_NULL_HANDLE;
        VkResult r = vkCreateSampler(d, &info, nullptr, &sampler);
        if (r != VK_SUCCESS)
            return device_.check(r);
        samplers.push_back(sampler);
        if (!add(s.registerSpace, RegisterBinding(RegisterClass::Sampler, s.shaderRegister),
                 VK_DESCRIPTOR_TYPE_SAMPLER, StagesOf(s.visibility), &samplers.back()))
            return kInvalidArg;
    }
    // A pipeline layout lists its sets by position, so the count follows the highest space and not
    // the number of spaces. Spaces 0 and 2 give 3 sets; set 1 gets an empty layout, because
    // looking up spaces[1] below creates an empty entry.
    const std::uint32_t setCount = spaces.empty() ? 0 : spaces.rbegin()->first + 1;
    if (setCount > 8)
        return kInvalidArg;
    // A bind takes the dynamic offsets set by set, binding by binding. Past the device's limit
    // the root CBVs are plain uniform buffers again (their sets are then written per offset).
    std::uint32_t dynamics = 0;
    for (const auto& [space, bindings] : spaces)
        dynamics += static_cast<std::uint32_t>(std::count_if(bindings.begin(), bindings.end(), [](const auto& b)
                                                             { return b.descriptorType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC; }));
    // The choice is made for the whole signature. If the total is over the limit, no root CBV is
    // dynamic and the parameters keep their default dynamicIndex.
    const bool dynamic = dynamics <= device_.limits().maxDescriptorSetUniformBuffersDynamic;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t> dynamicIndices;
    // The map already orders the sets and the sort orders the bindings within each, so a running
    // count matches the order in which a bind reads its offsets. Dynamic bindings 0 and 2 in set 0
    // and binding 0 in set 1 get the indices 0, 1 and 2.
    for (auto& [space, bindings] : spaces)
    {
        std::sort(bindings.begin(), bindings.end(), [](const auto& a, const auto& b) { return a.binding < b.binding; });
        for (VkDescriptorSetLayoutBinding& b : bindings)
        {
            if (b.descriptorType != VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC)
                continue;
            if (!dynamic)
                b.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            else
                dynamicIndices[{space, b.binding}] = static_cast<std::int32_t>(dynamicCount++);
        }
    }
    // Brings the indices back to the parameters. This cannot be done while the bindings are being
    // added, because a later parameter may claim a lower space or binding and shift the count.
    for (Parameter& param : parameters)
    {
        const RootParameter& p = param.desc;
        if ((p.type == RootParameterType::Cbv || (p.type == RootParameterType::Constants32Bit && !param.pushConstants)))
        {
            const auto found =
                dynamicIndices.find({p.registerSpace, RegisterBinding(RegisterClass::ConstantBuffer, p.shaderRegister)});
            if (found != dynamicIndices.end())
                param.dynamicIndex = found->second;
        }
    }
    for (std::uint32_t space = 0; space < setCount; ++space)
    {
        const auto& bindings = spaces[space];
        VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        info.bindingCount = static_cast<std::uint32_t>(bindings.size());
        info.pBindings = bindings.data();
        VkDescriptorSetLayout l = VK_NULL_HANDLE;
        VkResult r = vkCreateDescriptorSetLayout(d, &info, nullptr, &l);
        if (r != VK_SUCCESS)
            return device_.check(r);
        setLayouts.push_back(l);
        // Static samplers are built into the layout as immutable samplers and need no descriptor
        // write, so they are left out of the number of bindings that have to be written in a set.
        writtenBindings.push_back(static_cast<std::uint32_t>(std::count_if(
            bindings.begin(), bindings.end(),
            [](const VkDescriptorSetLayoutBinding& b) { return b.descriptorType != VK_DESCRIPTOR_TYPE_SAMPLER; })));
    }
    // The range names both stages whatever the visibility of the parameter, so commands that push
    // constants have to name both too. When no parameter was chosen the range count is 0 and this
    // struct is not read.
    VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, pushBytes};
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = static_cast<std::uint32_t>(setLayouts.size());
    info.pSetLayouts = setLayouts.data();
    info.pushConstantRangeCount = pushParameter >= 0 ? 1 : 0;
    info.pPushConstantRanges = &push;
    return device_.check(vkCreatePipelineLayout(d, &info, nullptr, &layout));
}

HRESULT VulkanDevice::createRootSignature(std::uint32_t nodeMask, const void* data, std::size_t size,
                                          std::unique_ptr<RootSignature>& out)
{
    RootSignatureDesc desc;
    if (nodeMask > 1 || !detail::ParseRootSignature(data, size, desc))
        return kInvalidArg;
    auto rs = std::make_unique<VulkanRootSignature>(*this);
    const HRESULT hr = rs->create(desc);
    if (Failed(hr))
        return hr;
    out = std::move(rs);
    return kOk;
}

// ---- pipeline states ------------------------------------------------------------------------

VulkanPipelineState::~VulkanPipelineState()
{
    if (pipeline_)
        vkDestroyPipeline(device_.handle(), pipeline_, nullptr);
}

namespace
{

VkBlendFactor ToBlend(Blend b)
{
    switch (b)
    {
    case Blend::Zero:
        return VK_BLEND_FACTOR_ZERO;
    case Blend::One:
        return VK_BLEND_FACTOR_ONE;
    case Blend::SrcColor:
        return VK_BLEND_FACTOR_SRC_COLOR;
    case Blend::InvSrcColor:
        return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha:
        return VK_BLEND_FACTOR_SRC_ALPHA;
    case Blend::InvSrcAlpha:
        return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha:
        return VK_BLEND_FACTOR_DST_ALPHA;
    case Blend::InvDestAlpha:
        return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor:
        return VK_BLEND_FACTOR_DST_COLOR;
    case Blend::InvDestColor:
        return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat:
        return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    }
    return VK_BLEND_FACTOR_ONE;
}

// The same shift by one as in ToCompare: the operations must be numbered from 1 in Vulkan's order,
// so 1 becomes 0, which is VK_BLEND_OP_ADD.
VkBlendOp ToBlendOp(BlendOp op)
{
    return static_cast<VkBlendOp>(static_cast<std::uint32_t>(op) - 1);
}

// Frees a shader module on each way out of pipelineFor. Vulkan needs the module while the pipeline
// is being created and not afterwards, so the scope serves as its lifetime. A null handle, as for
// a pipeline without a pixel shader, is skipped.
struct Module
{
    VkDevice device;
    VkShaderModule handle = VK_NULL_HANDLE;
    ~Module()
    {
        if (handle)
            vkDestroyShaderModule(device, handle, nullptr);
    }
};

} // namespace

// Checks the description and turns it into a PipelineRecipe; the Vulkan pipeline itself is made
// later, in VulkanPipelineState::pipelineFor. Bad arguments therefore show up here and driver
// failures later. The shader code is decoded into local copies, edited to fit the root signature
// and moved into the recipe. The state keeps a bare pointer to the root signature, which must
// still exist when prepare() is called.
HRESULT VulkanDevice::createGraphicsPipelineState(const GraphicsPipelineStateDesc& desc,
                                                  std::unique_ptr<PipelineState>& out)
{
    auto* root = static_cast<const VulkanRootSignature*>(desc.rootSignature);
    if (root == nullptr || desc.vs == nullptr || desc.numRenderTargets > 8)
        return kInvalidArg;
    detail::ShaderCode vs, ps;
    if (!detail::DecodeShaderCode(*desc.vs, vs) || vs.stage != detail::ShaderStage::Vertex)
        return kInvalidArg;
    const bool hasPs = desc.ps != nullptr;
    if (hasPs && (!detail::DecodeShaderCode(*desc.ps, ps) || ps.stage != detail::ShaderStage::Pixel))
        return kInvalidArg;
    // The root signature serves one set of constants by push constants and gives it no binding,
    // while the shaders come with a constant buffer at that register. Both stages are rewritten;
    // otherwise they would name a binding that the pipeline layout does not have.
    if (root->pushParameter >= 0)
    {
        const std::uint32_t binding = RegisterBinding(RegisterClass::ConstantBuffer, root->pushRegister);
        detail::MakePushConstantBlock(vs.spirv, root->pushSpace, binding);
        if (hasPs)
            detail::MakePushConstantBlock(ps.spirv, root->pushSpace, binding);
    }
    if (hasPs)
    {
        // Direct3D links the stages by semantic: give each pixel-shader input the location
        // of the vertex-shader output with the same semantic.
        std::map<std::uint32_t, std::uint32_t> remap;
        // If the vertex shader writes a semantic at location 2 and the pixel shader reads it at 0,
        // remap[0] becomes 2. Pairs that already agree are left out, as are inputs the vertex
        // shader does not write.
        for (const auto& [semantic, location] : ps.inputs)
            for (const auto& [outSemantic, outLocation] : vs.outputs)
                if (semantic == outSemantic && location != outLocation)
                    remap[location] = outLocation;
        detail::RemapInputLocations(ps.spirv, remap);
    }
    auto pso = std::make_unique<VulkanPipelineState>(*this);
    pso->rootSignature = root;
    auto recipe = std::make_unique<PipelineRecipe>();
    PipelineRecipe& r = *recipe;
    std::map<std::uint32_t, VkVertexInputBindingDescription> bindings;
    std::array<std::uint32_t, 16> nextOffset{};
    for (const InputElementDesc& e : desc.inputLayout)
    {
        if (e.inputSlot >= 16)
            return kInvalidArg;
        // An appended element starts where the previous one in its slot ended: after a 12-byte
        // element at 0 the next goes to 12, and with 8 bytes of its own it brings the slot to 20.
        // This is done before unread elements are skipped, because they take up room in the vertex
        // all the same.
        const std::uint32_t offset =
            e.alignedByteOffset == kAppendAlignedElement ? nextOffset[e.inputSlot] : e.alignedByteOffset;
        nextOffset[e.inputSlot] = offset + FormatUnitBytes(e.format);
        auto& b = bindings[e.inputSlot];
        b.binding = e.inputSlot;
        b.inputRate = e.inputSlotClass == InputClassification::PerInstance ? VK_VERTEX_INPUT_RATE_INSTANCE
                                                                           : VK_VERTEX_INPUT_RATE_VERTEX;
        const std::string semantic = detail::NormalizeSemantic(e.semanticName, e.semanticIndex);
        const auto it = std::find_if(vs.inputs.begin(), vs.inputs.end(),
                                     [&](const auto& input) { return input.first == semantic; });
        if (it == vs.inputs.end())
            continue; // an element the vertex shader does not read
        r.attributes.push_back({it->second, e.inputSlot, ToVkFormat(e.format), offset});
    }
    // Each slot in use becomes one binding, with the end of its last declared element as the
    // stride. The stride is copied into the pipeline state as well, since the recipe is dropped
    // once the pipeline exists and pipelineFor makes the stride dynamic, to be given when vertex
    // buffers are bound.
    for (auto& [slot, b] : bindings)
    {
        b.stride = nextOffset[slot];
        pso->strides[slot] = b.stride;
        pso->vertexInput = true;
        r.bindings.push_back(b);
    }
    r.topology = desc.topologyType == PrimitiveTopologyType::Line ? VK_PRIMITIVE_TOPOLOGY_LINE_LIST
                                                                   : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineRasterizationStateCreateInfo& raster = r.raster;
    VkPhysicalDeviceFeatures features{};
    vkGetPhysicalDeviceFeatures(physical_, &features);
    // Direct3D's depth clip switched off corresponds to Vulkan's depth clamp. Without that feature
    // the clamp is simply left off, whereas wireframe without its feature is refused just below.
    raster.depthClampEnable = !desc.rasterizer.depthClipEnable && features.depthClamp;
    if (desc.rasterizer.fillMode == FillMode::Wireframe && !features.fillModeNonSolid)
        return kDxgiUnsupported;
    raster.polygonMode =
        desc.rasterizer.fillMode == FillMode::Wireframe ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    raster.cullMode = desc.rasterizer.cullMode == CullMode::None    ? VK_CULL_MODE_NONE
                      : desc.rasterizer.cullMode == CullMode::Front ? VK_CULL_MODE_FRONT_BIT
                                                                    : VK_CULL_MODE_BACK_BIT;
    // The viewport is flipped (negative height) to keep Direct3D's y-down window
    // coordinates, which keeps Direct3D's winding on screen as well.
    raster.frontFace =
        desc.rasterizer.frontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    raster.depthBiasEnable = desc.rasterizer.depthBias != 0 || desc.rasterizer.slopeScaledDepthBias != 0.0f;
    raster.depthBiasConstantFactor = static_cast<float>(desc.rasterizer.depthBias);
    raster.depthBiasSlopeFactor = desc.rasterizer.slopeScaledDepthBias;
    raster.lineWidth = 1.0f;
    if (desc.sampleCount == 0 || (desc.sampleCount & caps_.colorSampleCounts) == 0)
        return kInvalidArg;
    r.multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(desc.sampleCount);
    r.multisample.alphaToCoverageEnable = desc.alphaToCoverage;
    r.depth.depthTestEnable = desc.depthStencil.depthEnable;
    r.depth.depthWriteEnable = desc.depthStencil.depthEnable && desc.depthStencil.depthWrite;
    r.depth.depthCompareOp = ToCompare(desc.depthStencil.depthFunc);
    for (std::uint32_t i = 0; i < desc.numRenderTargets; ++i)
    {
        const RenderTargetBlendDesc& b = desc.blend[i];
        r.attachments[i].blendEnable = b.blendEnable;
        r.attachments[i].srcColorBlendFactor = ToBlend(b.srcBlend);
        r.attachments[i].dstColorBlendFactor = ToBlend(b.destBlend);
        r.attachments[i].colorBlendOp = ToBlendOp(b.blendOp);
        r.attachments[i].srcAlphaBlendFactor = ToBlend(b.srcBlendAlpha);
        r.attachments[i].dstAlphaBlendFactor = ToBlend(b.destBlendAlpha);
        r.attachments[i].alphaBlendOp = ToBlendOp(b.blendOpAlpha);
        // Direct3D's mask bits for red, green, blue and alpha are 1, 2, 4 and 8, the same as
        // Vulkan's, so the mask carries over once higher bits are cut.
        r.attachments[i].colorWriteMask = b.writeMask & 0xF;
        r.colorFormats[i] = ToVkFormat(desc.rtvFormats[i]);
        if (r.colorFormats[i] == VK_FORMAT_UNDEFINED)
            return kInvalidArg;
    }
    r.colorCount = desc.numRenderTargets;
    r.depthFormat = ToVkFormat(desc.dsvFormat);
    // Dynamic rendering takes the depth and the stencil format separately, so the combined format
    // has to be named for both.
    if (desc.dsvFormat == Format::D24UnormS8Uint)
        r.stencilFormat = r.depthFormat;
    r.vertexCode = std::move(vs.spirv);
    r.vertexEntry = std::move(vs.entryPoint);
    if (hasPs)
    {
        r.pixelCode = std::move(ps.spirv);
        r.pixelEntry = std::move(ps.entryPoint);
    }
    pso->recipe = std::move(recipe);
    out = std::move(pso);
    return kOk;
}

// Builds the pipeline ahead of its first use. The result is not reported here: a failure is
// remembered in failed_ and shows as a null handle from pipelineFor.
void VulkanPipelineState::prepare()
{
    if (rootSignature != nullptr)
        pipelineFor(rootSignature->layout);
}

// Creates the pipeline on the first call and returns the same one afterwards, so layout counts
// just for the call that builds it and later callers must pass a compatible one. The fast path
// reads made_ without a lock; the slow path looks again under lock_, as another thread may have
// finished the work while this one waited.
VkPipeline VulkanPipelineState::pipelineFor(VkPipelineLayout layout)
{
    if (const VkPipeline made = made_.load(std::memory_order_acquire); made != VK_NULL_HANDLE)
        return made;
    std::lock_guard<std::mutex> guard(lock_);
    if (pipeline_ != VK_NULL_HANDLE || failed_)
        return pipeline_;
    // Set before the work starts, so that each early return below leaves it set. A failed build is
    // not tried again: later calls return null at once.
    failed_ = true; // until the pipeline exists
    const PipelineRecipe& r = *recipe;
    const VkDevice device = device_.handle();
    Module vsModule{device}, psModule{device};
    VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    moduleInfo.codeSize = r.vertexCode.size() * 4;
    moduleInfo.pCode = r.vertexCode.data();
    if (device_.check(vkCreateShaderModule(device, &moduleInfo, nullptr, &vsModule.handle)) != kOk)
        return VK_NULL_HANDLE;
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vsModule.handle;
    stages[0].pName = r.vertexEntry.c_str();
    const bool hasPs = !r.pixelCode.empty();
    if (hasPs)
    {
        moduleInfo.codeSize = r.pixelCode.size() * 4;
        moduleInfo.pCode = r.pixelCode.data();
        if (device_.check(vkCreateShaderModule(device, &moduleInfo, nullptr, &psModule.handle)) != kOk)
            return VK_NULL_HANDLE;
        stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = psModule.handle;
        stages[1].pName = r.pixelEntry.c_str();
    }
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertexInput.vertexBindingDescriptionCount = static_cast<std::uint32_t>(r.bindings.size());
    vertexInput.pVertexBindingDescriptions = r.bindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(r.attributes.size());
    vertexInput.pVertexAttributeDescriptions = r.attributes.data();
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = r.topology;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.attachmentCount = r.colorCount;
    blend.pAttachments = r.attachments.data();
    // The stride stands last so that a count of 3 leaves it out for a pipeline without vertex
    // bindings. The states in use have to be set on the command buffer before a draw; that is also
    // why the viewport struct above gives counts and no rectangles.
    const VkDynamicState dynamics[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                       VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY,
                                       VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = r.bindings.empty() ? 3 : 4;
    dynamic.pDynamicStates = dynamics;
    // Takes the place of a render pass object. The attachment formats given here have to match
    // those of the attachments in use when rendering begins.
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = r.colorCount;
    rendering.pColorAttachmentFormats = r.colorFormats.data();
    rendering.depthAttachmentFormat = r.depthFormat;
    rendering.stencilAttachmentFormat = r.stencilFormat;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering};
    info.stageCount = hasPs ? 2 : 1;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &r.raster;
    info.pMultisampleState = &r.multisample;
    info.pDepthStencilState = &r.depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = layout;
    if (device_.check(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline_)) != kOk)
    {
        pipeline_ = VK_NULL_HANDLE;
        return VK_NULL_HANDLE;
    }
    failed_ = false;
    // The recipe has served its purpose and gives back the shader code. made_ is stored last, with
    // release order, so a thread that reads the handle there can use it without taking lock_.
    recipe.reset();
    made_.store(pipeline_, std::memory_order_release);
    return pipeline_;
}

// ---- queries --------------------------------------------------------------------------------

VulkanQueryHeap::~VulkanQueryHeap()
{
    if (pool)
        vkDestroyQueryPool(device_.handle(), pool, nullptr);
}

// Timestamps and pipeline statistics are refused when caps_ lacks them, before a pool is made;
// occlusion queries belong to core Vulkan and need no such test. An empty heap is refused because
// a Vulkan query pool must hold at least one query.
HRESULT VulkanDevice::createQueryHeap(const QueryHeapDesc& desc, std::unique_ptr<QueryHeap>& out)
{
    if (desc.count == 0)
        return kInvalidArg;
    VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    info.queryCount = desc.count;
    switch (desc.type)
    {
    case QueryHeapType::Occlusion:
        info.queryType = VK_QUERY_TYPE_OCCLUSION;
        break;
    case QueryHeapType::Timestamp:
        if (!caps_.timestamps)
            return kDxgiUnsupported;
        info.queryType = VK_QUERY_TYPE_TIMESTAMP;
        break;
    case QueryHeapType::PipelineStatistics:
        if (!caps_.pipelineStatistics)
            return kDxgiUnsupported;
        info.queryType = VK_QUERY_TYPE_PIPELINE_STATISTICS;
        info.pipelineStatistics = (1u << 11) - 1; // all eleven, in Direct3D's order
        break;
    default:
        return kInvalidArg;
    }
    auto heap = std::make_unique<VulkanQueryHeap>(*this);
    heap->desc = desc;
    VkResult r = vkCreateQueryPool(device_, &info, nullptr, &heap->pool);
    if (r != VK_SUCCESS)
        return check(r);
    out = std::move(heap);
    return kOk;
}

// ---- fences and events ----------------------------------------------------------------------

bool VulkanEvent::wait(std::chrono::milliseconds timeout)
{
    // The event holds a semaphore and a value to wait for, not a signal of its own. The lock is
    // kept through the wait, so the condition cannot be replaced beneath it.
    std::lock_guard lock(lock_);
    // With no condition set there is nothing to wait for, and the call returns false at once
    // instead of sitting out the timeout.
    if (!armed_)
        return false;
    VkSemaphoreWaitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
    info.semaphoreCount = 1;
    info.pSemaphores = &semaphore_;
    info.pValues = &value_;
    // A negative timeout means no limit and 0 just polls; 16 ms becomes 16000000 ns.
    const std::uint64_t ns = timeout.count() < 0 ? UINT64_MAX : std::uint64_t(timeout.count()) * 1000000ull;
    // After a timeout or an error armed_ stays set, so the same condition can be waited for again.
    if (vkWaitSemaphores(device_, &info, ns) != VK_SUCCESS)
        return false;
    armed_ = false; // auto-reset, as the renderer's events are
    return true;
}

// Points the event at a semaphore value and replaces any earlier condition. The handles are
// borrowed, so the fence and the device must outlive the waits made through this event.
void VulkanEvent::setCondition(VkDevice device, VkSemaphore semaphore, std::uint64_t value)
{
    std::lock_guard lock(lock_);
    device_ = device;
    semaphore_ = semaphore;
    value_ = value;
    armed_ = true;
}

VulkanFence::~VulkanFence()
{
    if (semaphore_)
        vkDestroySemaphore(device_.handle(), semaphore_, nullptr);
}

// A timeline semaphore carries a 64-bit counter that both the GPU and the CPU can raise, read and
// wait for, which matches a Direct3D 12 fence.
HRESULT VulkanFence::create(std::uint64_t initial)
{
    VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    type.initialValue = initial;
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type};
    return device_.check(vkCreateSemaphore(device_.handle(), &info, nullptr, &semaphore_));
}

std::uint64_t VulkanFence::completedValue() const
{
    std::uint64_t value = 0;
    if (vkGetSemaphoreCounterValue(device_.handle(), semaphore_, &value) != VK_SUCCESS)
        return UINT64_MAX; // a removed device reports every value as reached, as D3D12 does
    return value;
}

// Nothing is registered with the GPU: the event merely learns which semaphore and value to wait
// for. A value already reached therefore makes the next wait succeed without blocking. An event
// that is not a VulkanEvent, the kind CreateEvent makes, is refused.
HRESULT VulkanFence::setEventOnCompletion(std::uint64_t value, Event& event)
{
    auto* e = dynamic_cast<VulkanEvent*>(&event);
    if (e == nullptr)
        return kInvalidArg;
    e->setCondition(device_.handle(), semaphore_, value);
    return kOk;
}

// Raises the fence from the CPU. Vulkan requires the new value to be greater than the semaphore's
// current one.
HRESULT VulkanFence::signal(std::uint64_t value)
{
    VkSemaphoreSignalInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
    info.semaphore = semaphore_;
    info.value = value;
    return device_.check(vkSignalSemaphore(device_.handle(), &info));
}

HRESULT VulkanDevice::createFence(std::uint64_t initialValue, std::unique_ptr<Fence>& out)
{
    auto fence = std::make_unique<VulkanFence>(*this);
    const HRESULT hr = fence->create(initialValue);
    if (Failed(hr))
        return hr;
    out = std::move(fence);
    return kOk;
}

// ---- queue ----------------------------------------------------------------------------------

HRESULT VulkanDevice::createCommandQueue(CommandListType type, std::unique_ptr<CommandQueue>& out)
{
    if (type != CommandListType::Direct)
        return kInvalidArg;
    out = std::make_unique<VulkanCommandQueue>(*this);
    return kOk;
}

// The fence value travels in the same submission as the lists gathered so far, so it is reached
// after they have finished. The flush sends it even when no list is waiting.
HRESULT VulkanCommandQueue::signal(Fence& fence, std::uint64_t value)
{
    auto* f = dynamic_cast<VulkanFence*>(&fence);
    if (f == nullptr)
        return kInvalidArg;
    addSignal(f->semaphore(), value);
    return flush();
}

// Queues a signal without submitting it; it leaves with the next flush. The stage mask covers all
// commands, so the value is not reached before the whole batch is done.
void VulkanCommandQueue::addSignal(VkSemaphore semaphore, std::uint64_t value)
{
    std::lock_guard lock(batchLock_);
    VkSemaphoreSubmitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    info.semaphore = semaphore;
    info.value = value;
    info.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    pendingSignals_.push_back(info);
}

HRESULT VulkanCommandQueue::flush(VkSemaphore binary)
{
    std::lock_guard lock(batchLock_);
    return flushLocked(binary);
}

// Adds the list and submits under one hold of batchLock_, so no other thread can add to the batch
// or send it in between. The list goes last, after those already gathered.
HRESULT VulkanCommandQueue::submitWithBatch(VkCommandBuffer commandBuffer, VkSemaphore binary, VkFence fence)
{
    std::lock_guard lock(batchLock_);
    VkCommandBufferSubmitInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    info.commandBuffer = commandBuffer;
    pendingLists_.push_back(info);
    return flushLocked(binary, fence);
}

// Sends what has gathered in one vkQueueSubmit2. The caller holds batchLock_; queueLock_ is taken
// inside it and covers both the set-up submission and the batch, so nothing else gets between the
// two. With nothing gathered and no fence it returns early and set-up work stays queued. A fence
// forces a submission even then, because otherwise it would not signal.
HRESULT VulkanCommandQueue::flushLocked(VkSemaphore binary, VkFence fence)
{
    if (binary)
    {
        VkSemaphoreSubmitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
        info.semaphore = binary;
        info.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        pendingSignals_.push_back(info);
    }
    if (pendingLists_.empty() && pendingSignals_.empty() && fence == VK_NULL_HANDLE)
        return kOk;
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.commandBufferInfoCount = static_cast<std::uint32_t>(pendingLists_.size());
    submit.pCommandBufferInfos = pendingLists_.data();
    submit.signalSemaphoreInfoCount = static_cast<std::uint32_t>(pendingSignals_.size());
    submit.pSignalSemaphoreInfos = pendingSignals_.data();
    VkResult r;
    {
        std::lock_guard queueLock(device_.queueLock());
        // Images made and textures written since the last submission are ready before this
        // batch uses them.
        if (const HRESULT setup = device_.submitSetupLocked(); Failed(setup))
        {
            // Without its set-up work the batch could use images that are not in the expected
            // layout, so it is dropped, signals included, and the error is returned.
            pendingLists_.clear();
            pendingSignals_.clear();
            return setup;
        }
        r = vkQueueSubmit2(device_.queue(), 1, &submit, fence);
    }
    pendingLists_.clear();
    pendingSignals_.clear();
    return device_.check(r);
}

// Replay needs both halves: the device is told to keep lists replayable, and framePresented begins
// to save frames. A frame presented before this call is not available to replayLastFrame.
HRESULT VulkanCommandQueue::keepFramesForReplay()
{
    device_.keepListsReplayable();
    std::lock_guard lock(batchLock_);
    keepingFrames_ = true;
    return kOk;
}

// Makes the frame just presented the one to replay and starts an empty one. Before
// keepFramesForReplay has been called this does nothing.
void VulkanCommandQueue::framePresented()
{
    std::lock_guard lock(batchLock_);
    if (!keepingFrames_)
        return;
    lastFrame_ = std::move(currentFrame_);
    currentFrame_.clear();
}

// Submits the last saved frame's command buffers again, as many times as frames says, with at most
// framesInFlight of them unfinished at once. Nothing is recorded anew. With frames at 0 it still
// checks the lists and idles the device, and then reports success.
HRESULT VulkanCommandQueue::replayLastFrame(std::uint32_t frames, std::uint32_t framesInFlight)
{
    if (framesInFlight == 0)
        return kInvalidArg;
    std::vector<VkCommandBufferSubmitInfo> lists;
    {
        std::lock_guard lock(batchLock_);
        for (const KeptList& kept : lastFrame_)
        {
            // A command buffer can be used again just while its allocator lives and has not been
            // reset. The weak pointer no longer locks once the counter is gone, and
            // VulkanCommandAllocator::reset raises the counter, so it then differs from the number
            // saved at execution. One stale list is enough to refuse the replay.
            const auto resets = kept.allocatorResets.lock();
            if (!kept.replayable || resets == nullptr || resets->load() != kept.resetsWhenExecuted)
                return kDxgiInvalidCall;
            VkCommandBufferSubmitInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
            info.commandBuffer = kept.commandBuffer;
            lists.push_back(info);
        }
    }
    if (lists.empty())
        return kDxgiInvalidCall;
    // The replay starts on an idle queue: the frame's own submission, and all else given to
    // the queue, has finished.
    HRESULT hr = flush();
    if (Failed(hr))
        return hr;
    {
        // Vulkan forbids other use of the device's queues during vkDeviceWaitIdle, so the queue
        // lock is held across it.
        std::lock_guard queueLock(device_.queueLock());
        if (Failed(hr = device_.check(vkDeviceWaitIdle(device_.handle()))))
            return hr;
    }
    VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo semaphoreInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type};
    VkSemaphore done = VK_NULL_HANDLE;
    if (Failed(hr = device_.check(vkCreateSemaphore(device_.handle(), &semaphoreInfo, nullptr, &done))))
        return hr;
    auto waitFor = [&](std::uint64_t value)
    {
        VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        wait.semaphoreCount = 1;
        wait.pSemaphores = &done;
        wait.pValues = &value;
        return device_.check(vkWaitSemaphores(device_.handle(), &wait, UINT64_MAX));
    };
    std::uint64_t submitted = 0;
    for (std::uint64_t frame = 1; frame <= frames && !Failed(hr); ++frame)
    {
        // Frame n signals the value n. With 2 frames in flight, frame 3 first waits for value 1
        // and frame 4 for value 2, so there are never more than 2 unfinished.
        if (frame > framesInFlight && Failed(hr = waitFor(frame - framesInFlight)))
            break;
        VkSemaphoreSubmitInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
        signal.semaphore = done;
        signal.value = frame;
        signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
        submit.commandBufferInfoCount = static_cast<std::uint32_t>(lists.size());
        submit.pCommandBufferInfos = lists.data();
        submit.signalSemaphoreInfoCount = 1;
        submit.pSignalSemaphoreInfos = &signal;
        {
            std::lock_guard queueLock(device_.queueLock());
            hr = device_.check(vkQueueSubmit2(device_.queue(), 1, &submit, VK_NULL_HANDLE));
        }
        if (!Failed(hr))
            submitted = frame;
    }
    if (!Failed(hr) && submitted != 0)
        hr = waitFor(submitted);
    // A failed submission may still be waiting on the queue when the semaphore goes.
    if (Failed(hr))
        vkDeviceWaitIdle(device_.handle());
    vkDestroySemaphore(device_.handle(), done, nullptr);
    return hr;
}

// Vulkan gives nanoseconds per tick and the caller wants ticks per second; adding 0.5 rounds to
// the nearest whole number. A period of 40 ns gives 1e9 / 40, or 25000000. A period of 0 is
// refused before the division.
HRESULT VulkanCommandQueue::getTimestampFrequency(std::uint64_t* frequency) const
{
    if (frequency == nullptr)
        return kInvalidArg;
    const double period = device_.capabilities().timestampPeriodNs;
    if (!device_.capabilities().timestamps || period <= 0.0)
        return kDxgiUnsupported;
    *frequency = static_cast<std::uint64_t>(1.0e9 / period + 0.5);
    return kOk;
}

// ---- command allocators ---------------------------------------------------------------------

HRESULT VulkanDevice::createCommandAllocator(CommandListType type, std::unique_ptr<CommandAllocator>& out)
{
    if (type != CommandListType::Direct)
        return kInvalidArg;
    auto allocator = std::make_unique<VulkanCommandAllocator>(*this);
    const HRESULT hr = allocator->create();
    if (Failed(hr))
        return hr;
    out = std::move(allocator);
    return kOk;
}

// Command buffers and descriptor sets go with their pools. The command pool has to be destroyed
// with the callbacks it was created with, and while memory_ still exists, because freeing calls
// back into it.
VulkanCommandAllocator::~VulkanCommandAllocator()
{
    VkDevice d = device_.handle();
    rings_.clear();
    for (VkDescriptorPool p : descriptorPools_)
        vkDestroyDescriptorPool(d, p, nullptr);
    if (pool_)
        vkDestroyCommandPool(d, pool_, &callbacks_);
}

namespace
{

// This function and the two after it pass Vulkan's host allocations on to the CommandMemory handed
// over as user data. The allocation scope is ignored.
void* AllocateCommandMemory(void* memory, std::size_t size, std::size_t alignment, VkSystemAllocationScope)
{
    return static_cast<CommandMemory*>(memory)->allocate(size, alignment);
}

void* ReallocateCommandMemory(void* memory, void* original, std::size_t size, std::size_t alignment,
                              VkSystemAllocationScope)
{
    return static_cast<CommandMemory*>(memory)->reallocate(original, size, alignment);
}

void FreeCommandMemory(void* memory, void* allocation)
{
    static_cast<CommandMemory*>(memory)->release(allocation);
}

} // namespace

// callbacks_ stores the address of memory_, so the allocator must not be moved after this.
// longLived is set around the pool's creation because the pool outlasts reset(), which rewinds
// memory_; acquireCommandBuffer does the same for the command buffers.
HRESULT VulkanCommandAllocator::create()
{
    callbacks_ = {&memory_, &AllocateCommandMemory, &ReallocateCommandMemory, &FreeCommandMemory, nullptr, nullptr};
    VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    info.queueFamilyIndex = device_.queueFamily();
    memory_.longLived = true;
    const VkResult r = vkCreateCommandPool(device_.handle(), &info, &callbacks_, &pool_);
    memory_.longLived = false;
    return device_.check(r);
}

// Makes the command buffers, descriptor sets and uniform memory usable again while keeping the
// objects themselves. The GPU must have finished with the lists recorded from this allocator,
// because their memory is about to be written over.
HRESULT VulkanCommandAllocator::reset()
{
    // Raised before the pool reset and so even when that fails, which lets replayLastFrame see
    // that lists executed earlier may no longer be submitted.
    resets_->fetch_add(1);
    VkResult r = vkResetCommandPool(device_.handle(), pool_, 0);
    if (r != VK_SUCCESS)
        return device_.check(r);
    memory_.rewind();
    nextBuffer_ = 0;
    // No list of this allocator is pending any more: every set may be written again.
    if (rootsGeneration_ != device_.destroyedRootSignatures())
    {
        // A root signature has gone since the last reset, and its set layouts with it. The kept
        // sets are filed by layout handles that may now stand for something else, so they are
        // given up together, the pools are emptied and allocation starts again from the first
        // pool.
        writtenSets_.clear();
        freeSets_.clear();
        for (VkDescriptorPool p : descriptorPools_)
            vkResetDescriptorPool(device_.handle(), p, 0);
        currentPool_ = 0;
        rootsGeneration_ = device_.destroyedRootSignatures();
    }
    else
    {
        // The usual path keeps the sets. Those the cache lets go are filed by layout in freeSets_
        // for allocateSet to write over. cycle_ is still the number that findSet and keepSet used
        // during the recording just ended, so it is raised after this step. currentPool_ stays
        // where it is, because sets from the pools are still held.
        droppedSets_.clear();
        writtenSets_.keepUsedSince(cycle_, droppedSets_);
        for (const auto& [layoutWord, setWord] : droppedSets_)
        {
            const auto layout = reinterpret_cast<VkDescriptorSetLayout>(layoutWord);
            auto found = std::find_if(freeSets_.begin(), freeSets_.end(),
                                      [&](const auto& entry) { return entry.first == layout; });
            if (found == freeSets_.end())
            {
                freeSets_.emplace_back(layout, std::vector<VkDescriptorSet>{});
                found = std::prev(freeSets_.end());
            }
            found->second.push_back(reinterpret_cast<VkDescriptorSet>(setWord));
        }
    }
    ++cycle_;
    // The rings keep their buffers and mappings; writing simply starts over at the beginning of
    // the first.
    for (RingBuffer& ring : rings_)
        ring.used = 0;
    currentRing_ = 0;
    return kOk;
}

// Hands out the buffers in order and allocates another when those made so far are in use. reset()
// sets the index back to 0, after which the same buffers are handed out again. Null means that the
// allocation failed.
VkCommandBuffer VulkanCommandAllocator::acquireCommandBuffer()
{
    if (nextBuffer_ == buffers_.size())
    {
        VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        info.commandPool = pool_;
        info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        info.commandBufferCount = 1;
        VkCommandBuffer cb = VK_NULL_HANDLE;
        memory_.longLived = true;
        const VkResult r = vkAllocateCommandBuffers(device_.handle(), &info, &cb);
        memory_.longLived = false;
        if (device_.check(r) < 0)
            return VK_NULL_HANDLE;
        buffers_.push_back(cb);
    }
    return buffers_[nextBuffer_++];
}

// Turns false when a root signature with set layouts is destroyed and true again at the next
// reset(), which gives up the old sets. In between, findSet finds nothing, keepSet stores nothing
// and allocateSet takes fresh sets from the pools.
bool VulkanCommandAllocator::setsReusable() const
{
    return rootsGeneration_ == device_.destroyedRootSignatures();
}

VkDescriptorSet VulkanCommandAllocator::allocateSet(VkDescriptorSetLayout layout, bool whole)
{
    // A set let go is written again only whole: a binding left out would still name what an
    // earlier frame wrote there, which may be gone.
    if (whole && setsReusable())
        for (auto& [kept, sets] : freeSets_)
            if (kept == layout && !sets.empty())
            {
                const VkDescriptorSet set = sets.back();
                sets.pop_back();
                return set;
            }
    // Tries the current pool and moves on when it is full, making a new pool once the index has
    // passed the last one. Other errors end the search with a null set.
    for (;;)
    {
        if (currentPool_ == descriptorPools_.size())
        {
            const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4096},
                                                  {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2048},
                                                  {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 2048},
                                                  {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1024},
                                                  {VK_DESCRIPTOR_TYPE_SAMPLER, 1024}};
            VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
            info.maxSets = 1024;
            info.poolSizeCount = static_cast<std::uint32_t>(std::size(sizes));
            info.pPoolSizes = sizes;
            VkDescriptorPool pool = VK_NULL_HANDLE;
            if (vkCreateDescriptorPool(device_.handle(), &info, nullptr, &pool) != VK_SUCCESS)
                return VK_NULL_HANDLE;
            descriptorPools_.push_back(pool);
        }
        VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        info.descriptorPool = descriptorPools_[currentPool_];
        info.descriptorSetCount = 1;
        info.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        const VkResult r = vkAllocateDescriptorSets(device_.handle(), &info, &set);
        if (r == VK_SUCCESS)
            return set;
        if (r != VK_ERROR_OUT_OF_POOL_MEMORY && r != VK_ERROR_FRAGMENTED_POOL)
            return VK_NULL_HANDLE;
        ++currentPool_;
    }
}

// Looks for a set already written with these contents, so that it can be bound again without new
// descriptor writes. The cycle number goes along because reset() later sorts the sets by the cycle
// they were last used in.
VkDescriptorSet VulkanCommandAllocator::findSet(const std::vector<std::uint64_t>& contents)
{
    if (!setsReusable())
        return VK_NULL_HANDLE;
    return reinterpret_cast<VkDescriptorSet>(writtenSets_.find(contents, cycle_));
}

void VulkanCommandAllocator::keepSet(const std::vector<std::uint64_t>& contents, VkDescriptorSet set)
{
    if (setsReusable())
        writtenSets_.keep(contents, reinterpret_cast<std::uint64_t>(set), cycle_);
}

// Copies a block of constants into mapped upload memory and returns where it lies. The place is
// good until reset(), which lets the rings be written from the start again. An empty result means
// that a new ring buffer could not be made.
VulkanCommandAllocator::UniformData VulkanCommandAllocator::pushUniformData(const void* data, std::uint32_t bytes)
{
    constexpr VkDeviceSize kRingBytes = 256 * 1024;
    const VkDeviceSize align = std::max<VkDeviceSize>(256, device_.limits().minUniformBufferOffsetAlignment);
    for (;;)
    {
        if (currentRing_ == rings_.size())
        {
            RingBuffer ring;
            ring.resource =
                std::make_unique<VulkanResource>(device_, ResourceDesc::Buffer(kRingBytes), HeapType::Upload);
            void* mapped = nullptr;
            if (Failed(ring.resource->create(kStateGenericRead)) ||
                Failed(ring.resource->map(0, nullptr, &mapped)))
                return {};
            ring.mapped = static_cast<std::uint8_t*>(mapped);
            rings_.push_back(std::move(ring));
        }
        RingBuffer& ring = rings_[currentRing_];
        // Rounds the start up to the alignment: with 300 bytes used and an alignment of 256, (300
        // + 255) / 256 is 2, so the data goes to 512. If the block does not fit behind that point,
        // the rest of the ring is left unused and the next one is tried.
        const VkDeviceSize at = (ring.used + align - 1) / align * align;
        if (at + bytes <= kRingBytes)
        {
            std::memcpy(ring.mapped + at, data, bytes);
            ring.used = at + bytes;
            return {ring.resource->buffer(), at, ring.resource->serial()};
        }
        ++currentRing_;
    }
}

} // namespace vk
} // namespace platform::gpu
