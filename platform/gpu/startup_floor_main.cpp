// korvan-startup-floor FRAMES: the least a program must do to show frames on the software
// adapter. It opens Vulkan, creates the device, an offscreen chain of three 1280x720 images
// with three frames in flight, and clears, submits and "presents" FRAMES frames. The start-up
// benchmark runs it beside the game: its time to the first presented frame and its peak
// memory are the floor the game's are measured against.
//
// On standard output it prints one line, "first-present-to-exit-ms <ms>", the time from the
// first frame's submission to the end of main, so that the benchmark can subtract the part of
// the process's life that is not start-up.

#include <vulkan/vulkan.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
// Sets both the number of images and the frames in flight: each slot owns an image, a command pool
// and a command buffer.
constexpr std::uint32_t kBuffers = 3;

// Anything but VK_SUCCESS ends the process with code 1, and nothing is destroyed first.
void Check(VkResult r, const char* step)
{
    if (r != VK_SUCCESS)
    {
        std::fprintf(stderr, "%s failed: VkResult %d\n", step, static_cast<int>(r));
        std::exit(1);
    }
}

// Moves mip 0 of layer 0 between layouts. Waiting on all stages and all memory access on both
// sides fits any use before and after, so callers only name the layouts.
void Barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to)
{
    VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    b.srcStageMask = b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.srcAccessMask = b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dep.imageMemoryBarrierCount = 1;
    dep.pImageMemoryBarriers = &b;
    vkCmdPipelineBarrier2(cb, &dep);
}

} // namespace

int main(int argc, char** argv)
{
    // No argument means one frame. Text that isn't a number parses as 0 and is turned away by the
    // check below.
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
    if (frames < 1)
    {
        std::fprintf(stderr, "usage: korvan-startup-floor FRAMES (at least 1)\n");
        return 2;
    }

    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo ii{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ii.pApplicationInfo = &app;
    VkInstance instance;
    Check(vkCreateInstance(&ii, nullptr, &instance), "vkCreateInstance");
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> physicals(count);
    vkEnumeratePhysicalDevices(instance, &count, physicals.data());
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    // There is no early exit, so the last CPU device listed is taken if there are several.
    for (VkPhysicalDevice p : physicals)
    {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(p, &props);
        if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
            physical = p;
    }
    if (physical == VK_NULL_HANDLE)
    {
        std::fprintf(stderr, "no software adapter\n");
        return 1;
    }
    // The feature structs hang on each other, device info to 1.2 to 1.3, and must live until
    // vkCreateDevice returns. Dynamic rendering serves vkCmdBeginRendering, synchronization2
    // serves Barrier and vkQueueSubmit2, and the timeline semaphore paces the slots.
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    f13.dynamicRendering = VK_TRUE;
    f13.synchronization2 = VK_TRUE;
    VkPhysicalDeviceVulkan12Features f12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &f13};
    f12.timelineSemaphore = VK_TRUE;
    const float priority = 1;
    // The family index is left at 0, matching the vkGetDeviceQueue call and the command pools
    // below; a change of family has to be made in all three.
    VkDeviceQueueCreateInfo qi{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qi.queueCount = 1;
    qi.pQueuePriorities = &priority;
    VkDeviceCreateInfo di{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &f12};
    di.queueCreateInfoCount = 1;
    di.pQueueCreateInfos = &qi;
    VkDevice device;
    Check(vkCreateDevice(physical, &di, nullptr, &device), "vkCreateDevice");
    VkQueue queue;
    vkGetDeviceQueue(device, 0, 0, &queue);
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(physical, &memory);

    std::array<VkImage, kBuffers> images{};
    std::array<VkDeviceMemory, kBuffers> memories{};
    std::array<VkImageView, kBuffers> views{};
    std::array<VkCommandPool, kBuffers> pools{};
    std::array<VkCommandBuffer, kBuffers> buffers{};
    for (std::uint32_t i = 0; i < kBuffers; ++i)
    {
        // Fields not set here are zero, which gives optimal tiling and an undefined initial
        // layout. That is why a slot's first barrier starts from UNDEFINED.
        VkImageCreateInfo ic{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        ic.imageType = VK_IMAGE_TYPE_2D;
        ic.format = VK_FORMAT_R8G8B8A8_UNORM;
        ic.extent = {kWidth, kHeight, 1};
        ic.mipLevels = 1;
        ic.arrayLayers = 1;
        ic.samples = VK_SAMPLE_COUNT_1_BIT;
        ic.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        Check(vkCreateImage(device, &ic, nullptr, &images[i]), "vkCreateImage");
        VkMemoryRequirements req;
        vkGetImageMemoryRequirements(device, images[i], &req);
        VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        ai.allocationSize = req.size;
        // Takes the lowest memory type the image allows: bits 0110 give type 1. No property is
        // asked for, because the image is never mapped.
        for (std::uint32_t t = 0; t < memory.memoryTypeCount; ++t)
            if (req.memoryTypeBits & (1u << t))
            {
                ai.memoryTypeIndex = t;
                break;
            }
        Check(vkAllocateMemory(device, &ai, nullptr, &memories[i]), "vkAllocateMemory");
        // The memory has to be bound before a view of the image can be created.
        Check(vkBindImageMemory(device, images[i], memories[i], 0), "vkBindImageMemory");
        VkImageViewCreateInfo vi{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        vi.image = images[i];
        vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vi.format = VK_FORMAT_R8G8B8A8_UNORM;
        vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        Check(vkCreateImageView(device, &vi, nullptr, &views[i]), "vkCreateImageView");
        // One pool per slot lets a slot's commands be recycled while the other slots' are still
        // running. The pool has no flag for resetting single buffers, so the loop resets it whole.
        VkCommandPoolCreateInfo pi{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        Check(vkCreateCommandPool(device, &pi, nullptr, &pools[i]), "vkCreateCommandPool");
        VkCommandBufferAllocateInfo cbi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        cbi.commandPool = pools[i];
        cbi.commandBufferCount = 1;
        Check(vkAllocateCommandBuffers(device, &cbi, &buffers[i]), "vkAllocateCommandBuffers");
    }
    // The initial value is left at 0, which the zeroes in `slotValue` count on.
    VkSemaphoreTypeCreateInfo ti{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    ti.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo si{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &ti};
    VkSemaphore timeline;
    Check(vkCreateSemaphore(device, &si, nullptr, &timeline), "vkCreateSemaphore");

    // Holds the timeline value that each slot's latest submission signals. Frames 0, 1 and 2 wait
    // for 0 and pass at once; frame 3 returns to slot 0 and waits for 1, which frame 0 signals.
    std::array<std::uint64_t, kBuffers> slotValue{};
    std::array<bool, kBuffers> initialised{};
    std::uint64_t value = 0;
    std::chrono::steady_clock::time_point firstPresent;
    for (long frame = 0; frame < frames; ++frame)
    {
        const std::uint32_t slot = static_cast<std::uint32_t>(frame % kBuffers);
        VkSemaphoreWaitInfo wi{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        wi.semaphoreCount = 1;
        wi.pSemaphores = &timeline;
        wi.pValues = &slotValue[slot];
        // The wait must come before the pool reset, as a pool may not be reset while its command
        // buffer is still pending.
        Check(vkWaitSemaphores(device, &wi, UINT64_MAX), "vkWaitSemaphores");
        Check(vkResetCommandPool(device, pools[slot], 0), "vkResetCommandPool");
        VkCommandBuffer cb = buffers[slot];
        VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        Check(vkBeginCommandBuffer(cb, &bi), "vkBeginCommandBuffer");
        // After its first use a slot's image rests in GENERAL, where the barrier at the end of the
        // frame leaves it.
        Barrier(cb, images[slot], initialised[slot] ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_UNDEFINED,
                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        initialised[slot] = true;
        VkRenderingAttachmentInfo a{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        a.imageView = views[slot];
        a.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        a.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // Red climbs by 0.01 a frame and starts over every 100 frames: frame 250 clears with 0.5.
        a.clearValue.color = {{static_cast<float>(frame % 100) / 100.0f, 0.2f, 0.4f, 1}};
        VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
        ri.renderArea.extent = {kWidth, kHeight};
        ri.layerCount = 1;
        ri.colorAttachmentCount = 1;
        ri.pColorAttachments = &a;
        // The pass holds no draws; its load operation does the clear and its store operation keeps
        // the result.
        vkCmdBeginRendering(cb, &ri);
        vkCmdEndRendering(cb);
        Barrier(cb, images[slot], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL);
        Check(vkEndCommandBuffer(cb), "vkEndCommandBuffer");
        VkCommandBufferSubmitInfo cbs{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
        cbs.commandBuffer = cb;
        VkSemaphoreSubmitInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
        signal.semaphore = timeline;
        // Counting up before use makes the first signal 1, above the semaphore's initial 0. A
        // timeline value must rise with every signal.
        signal.value = ++value;
        signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
        submit.commandBufferInfoCount = 1;
        submit.pCommandBufferInfos = &cbs;
        submit.signalSemaphoreInfoCount = 1;
        submit.pSignalSemaphoreInfos = &signal;
        Check(vkQueueSubmit2(queue, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit2");
        // Stored only after the submission succeeded, for the wait when this slot comes round
        // again.
        slotValue[slot] = value;
        // The clock is read when the submit call returns, without waiting for the device to finish
        // the frame.
        if (frame == 0)
            firstPresent = std::chrono::steady_clock::now();
    }
    // Up to three frames may still be running, and nothing they use may be destroyed before they
    // end.
    vkDeviceWaitIdle(device);
    vkDestroySemaphore(device, timeline, nullptr);
    // Views go before their images and images before their memory. Destroying a pool frees its
    // command buffer too.
    for (std::uint32_t i = 0; i < kBuffers; ++i)
    {
        vkDestroyCommandPool(device, pools[i], nullptr);
        vkDestroyImageView(device, views[i], nullptr);
        vkDestroyImage(device, images[i], nullptr);
        vkFreeMemory(device, memories[i], nullptr);
    }
    vkDestroyDevice(device, nullptr);
    vkDestroyInstance(instance, nullptr);
    // Read after the teardown, so the final wait and the destruction count towards the printed
    // time.
    std::printf("first-present-to-exit-ms %.3f\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - firstPresent).count());
    return 0;
}
