// The least a program can do to show frames on the software adapter: plain Vulkan, no layer of
// ours: instance, the CPU device, three 1280x720 offscreen images with three frames in flight,
// and per frame one command buffer that clears the frame's image, submitted with a timeline
// signal that stands for its present. It is the yardstick the GPU layer's benchmark and the
// game's own loop (korvan-vulkan-floor, client_app_bench) are measured against. Included only by
// those two programs.
#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::gpu::vulkan_floor
{

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
// The length of the slot ring: a fourth frame has to wait until the first has finished on the
// queue.
constexpr std::uint32_t kFramesInFlight = 3;

// Throws on every result but VK_SUCCESS, so positive status codes such as VK_TIMEOUT end the run
// too.
inline void Check(VkResult result, const char* what)
{
    if (result != VK_SUCCESS)
        throw std::runtime_error(std::string(what) + " failed (" + std::to_string(result) + ")");
}

// Records a layout change that waits for all earlier commands and holds back all later ones. The
// wide stage and access masks let one helper serve both transitions of a frame.
inline void Barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to)
{
    VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    b.srcStageMask = b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.srcAccessMask = b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    // One mip level and one layer, which is the whole of each image the constructor creates.
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &b;
    vkCmdPipelineBarrier2(cb, &dependency);
}

// Owns the Vulkan objects from instance to semaphores and runs them as a ring of slots. Each slot
// has its own image, memory, view, command pool and command buffer, and slotValue holds the
// timeline value that marks its last submission as finished. There is no locking, so calls must
// come from one thread at a time.
class ClearFloor
{
  public:
    ClearFloor()
    {
        VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
        app.pApplicationName = "korvan-vulkan-floor";
        // Version 1.3 has dynamic rendering, the second synchronization commands and
        // vkQueueSubmit2 in core, so no device extensions are enabled.
        app.apiVersion = VK_API_VERSION_1_3;
        VkInstanceCreateInfo instanceInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
        instanceInfo.pApplicationInfo = &app;
        Check(vkCreateInstance(&instanceInfo, nullptr, &instance), "vkCreateInstance");

        std::uint32_t count = 0;
        vkEnumeratePhysicalDevices(instance, &count, nullptr);
        std::vector<VkPhysicalDevice> physicals(count);
        vkEnumeratePhysicalDevices(instance, &count, physicals.data());
        VkPhysicalDevice physical = VK_NULL_HANDLE;
        // With several CPU devices the last one listed is taken.
        for (VkPhysicalDevice candidate : physicals)
        {
            VkPhysicalDeviceProperties properties;
            vkGetPhysicalDeviceProperties(candidate, &properties);
            if (properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
                physical = candidate;
        }
        if (physical == VK_NULL_HANDLE)
            throw std::runtime_error("no software adapter");

        VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
        features13.dynamicRendering = VK_TRUE;
        features13.synchronization2 = VK_TRUE;
        // The feature structures form a chain: the device info points to the 1.2 features, and
        // those to the 1.3 ones.
        VkPhysicalDeviceVulkan12Features features12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES,
                                                    &features13};
        features12.timelineSemaphore = VK_TRUE;
        const float priority = 1;
        // The family index stays zero here and in the command pools, matching the family and queue
        // index passed to vkGetDeviceQueue; a pool's buffers may go only to queues of its family.
        VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        queueInfo.queueCount = 1;
        queueInfo.pQueuePriorities = &priority;
        VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &features12};
        deviceInfo.queueCreateInfoCount = 1;
        deviceInfo.pQueueCreateInfos = &queueInfo;
        Check(vkCreateDevice(physical, &deviceInfo, nullptr, &device), "vkCreateDevice");
        vkGetDeviceQueue(device, 0, 0, &queue);
        VkPhysicalDeviceMemoryProperties memory;
        vkGetPhysicalDeviceMemoryProperties(physical, &memory);

        for (std::uint32_t i = 0; i < kFramesInFlight; ++i)
        {
            // The zeroed fields mean optimal tiling and an undefined initial layout, which is why
            // a slot's first barrier starts from undefined.
            VkImageCreateInfo imageInfo{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
            imageInfo.imageType = VK_IMAGE_TYPE_2D;
            imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
            imageInfo.extent = {kWidth, kHeight, 1};
            imageInfo.mipLevels = 1;
            imageInfo.arrayLayers = 1;
            imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
            imageInfo.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
            Check(vkCreateImage(device, &imageInfo, nullptr, &images[i]), "vkCreateImage");
            VkMemoryRequirements requirements;
            vkGetImageMemoryRequirements(device, images[i], &requirements);
            VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
            allocation.allocationSize = requirements.size;
            // Takes the lowest memory type the image allows: bits 0b110 give type 1. Property
            // flags are not looked at, since the memory is never mapped here.
            for (std::uint32_t type = 0; type < memory.memoryTypeCount; ++type)
                if (requirements.memoryTypeBits & (1u << type))
                {
                    allocation.memoryTypeIndex = type;
                    break;
                }
            Check(vkAllocateMemory(device, &allocation, nullptr, &memories[i]), "vkAllocateMemory");
            Check(vkBindImageMemory(device, images[i], memories[i], 0), "vkBindImageMemory");
            VkImageViewCreateInfo viewInfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
            viewInfo.image = images[i];
            viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
            viewInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
            viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            Check(vkCreateImageView(device, &viewInfo, nullptr, &views[i]), "vkCreateImageView");
            // No flags, so a command buffer cannot be reset by itself; frame resets the slot's
            // whole pool instead.
            VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
            Check(vkCreateCommandPool(device, &poolInfo, nullptr, &pools[i]), "vkCreateCommandPool");
            VkCommandBufferAllocateInfo bufferInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
            bufferInfo.commandPool = pools[i];
            bufferInfo.commandBufferCount = 1;
            Check(vkAllocateCommandBuffers(device, &bufferInfo, &buffers[i]), "vkAllocateCommandBuffers");
        }
        // The initial value stays 0, equal to the starting slotValue entries, so the first wait on
        // each slot returns at once.
        VkSemaphoreTypeCreateInfo timelineType{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
        timelineType.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
        VkSemaphoreCreateInfo semaphoreInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &timelineType};
        Check(vkCreateSemaphore(device, &semaphoreInfo, nullptr, &completed), "vkCreateSemaphore");
        Check(vkCreateSemaphore(device, &semaphoreInfo, nullptr, &presented), "vkCreateSemaphore");
    }

    ~ClearFloor()
    {
        // Nothing may be destroyed while the queue still uses it. After the wait, children go
        // before their parents: the view before its image, the image before its memory, the device
        // before the instance. Destroying a pool also frees its command buffer.
        vkDeviceWaitIdle(device);
        vkDestroySemaphore(device, completed, nullptr);
        vkDestroySemaphore(device, presented, nullptr);
        for (std::uint32_t i = 0; i < kFramesInFlight; ++i)
        {
            vkDestroyCommandPool(device, pools[i], nullptr);
            vkDestroyImageView(device, views[i], nullptr);
            vkDestroyImage(device, images[i], nullptr);
            vkFreeMemory(device, memories[i], nullptr);
        }
        vkDestroyDevice(device, nullptr);
        vkDestroyInstance(instance, nullptr);
    }

    // The members are raw handles, and a copy would destroy them a second time.
    ClearFloor(const ClearFloor&) = delete;
    ClearFloor& operator=(const ClearFloor&) = delete;

    // One frame: wait for the slot's last use, clear its image in the given shade, submit.
    void frame(float shade)
    {
        VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        wait.semaphoreCount = 1;
        wait.pSemaphores = &completed;
        // Frames one to three signal 1, 2 and 3 from slots 0, 1 and 2; the fourth returns to slot
        // 0 and waits for 1, so two frames may still be running.
        wait.pValues = &slotValue[slot];
        Check(vkWaitSemaphores(device, &wait, UINT64_MAX), "vkWaitSemaphores");
        // Allowed only after the wait, because a pool must not be reset while its command buffer
        // is pending.
        Check(vkResetCommandPool(device, pools[slot], 0), "vkResetCommandPool");
        VkCommandBuffer cb = buffers[slot];
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        Check(vkBeginCommandBuffer(cb, &begin), "vkBeginCommandBuffer");
        // The second barrier of a slot's previous frame left the image in the general layout.
        // Before the first frame there is no such layout, and undefined is right because the clear
        // needs no old contents.
        Barrier(cb, images[slot], drawnBefore[slot] ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_UNDEFINED,
                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        drawnBefore[slot] = true;
        VkRenderingAttachmentInfo attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        attachment.imageView = views[slot];
        attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // The load operation does the clearing, so the rendering scope below needs no draw and no
        // pipeline.
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.clearValue.color = {{shade, 0.2f, 0.4f, 1.0f}};
        VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
        rendering.renderArea.extent = {kWidth, kHeight};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &attachment;
        vkCmdBeginRendering(cb, &rendering);
        vkCmdEndRendering(cb);
        Barrier(cb, images[slot], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL);
        Check(vkEndCommandBuffer(cb), "vkEndCommandBuffer");

        VkCommandBufferSubmitInfo commands{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
        commands.commandBuffer = cb;
        // One submission signals both timelines once its commands are done, and their counters
        // rise together from 1.
        VkSemaphoreSubmitInfo signals[2] = {{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO},
                                            {VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO}};
        signals[0].semaphore = presented;
        // A timeline semaphore may only be signalled with a value above its current one, hence the
        // increment before use.
        signals[0].value = ++presents;
        signals[0].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        signals[1].semaphore = completed;
        signals[1].value = ++value;
        signals[1].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
        submit.commandBufferInfoCount = 1;
        submit.pCommandBufferInfos = &commands;
        submit.signalSemaphoreInfoCount = 2;
        submit.pSignalSemaphoreInfos = signals;
        // No fence is passed, as the completed timeline tells when the slot is free again.
        Check(vkQueueSubmit2(queue, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit2");
        // Stored after the submission succeeded; waiting for a value that was never submitted
        // would not end.
        slotValue[slot] = value;
        slot = (slot + 1) % kFramesInFlight;
    }

    // frame returns once its work is submitted, so a caller timing the whole run needs this to
    // include the last frames.
    void waitIdle() { Check(vkDeviceWaitIdle(device), "vkDeviceWaitIdle"); }

  private:
    VkInstance instance = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::array<VkImage, kFramesInFlight> images{};
    std::array<VkDeviceMemory, kFramesInFlight> memories{};
    std::array<VkImageView, kFramesInFlight> views{};
    std::array<VkCommandPool, kFramesInFlight> pools{};
    std::array<VkCommandBuffer, kFramesInFlight> buffers{};
    // The timeline frame waits on before it reuses a slot.
    VkSemaphore completed = VK_NULL_HANDLE;
    VkSemaphore presented = VK_NULL_HANDLE;
    std::array<std::uint64_t, kFramesInFlight> slotValue{};
    // Whether the slot's image has left the undefined layout.
    std::array<bool, kFramesInFlight> drawnBefore{};
    // The last value given to the completed timeline, counted over all slots.
    std::uint64_t value = 0;
    std::uint64_t presents = 0;
    std::uint32_t slot = 0;
};

} // namespace platform::gpu::vulkan_floor
