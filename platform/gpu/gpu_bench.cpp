// Clear and present an offscreen 1280x720 chain on the software adapter: once through the GPU
// layer and once in plain Vulkan doing the same work, so the layer's overhead shows as the
// ratio of the two.

#include "platform/gpu/gpu.h"

#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <array>
#include <stdexcept>

namespace
{

using namespace platform::gpu;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
constexpr std::uint32_t kBuffers = 3;

void Check(HRESULT hr)
{
    if (Failed(hr))
        throw std::runtime_error("GPU call failed");
}

void Check(VkResult r)
{
    if (r != VK_SUCCESS)
        throw std::runtime_error("Vulkan call failed");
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
    Check(factory->createOffscreenSwapChain(*queue, {kWidth, kHeight, Format::R8G8B8A8Unorm, kBuffers, 0},
                                            chain));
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
BENCHMARK(BM_LayerClearPresent)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_RawVulkanClearPresent(benchmark::State& state)
{
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo ii{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ii.pApplicationInfo = &app;
    VkInstance instance;
    Check(vkCreateInstance(&ii, nullptr, &instance));
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> physicals(count);
    vkEnumeratePhysicalDevices(instance, &count, physicals.data());
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    for (VkPhysicalDevice p : physicals)
    {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(p, &props);
        if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
            physical = p;
    }
    if (physical == VK_NULL_HANDLE)
        throw std::runtime_error("no software adapter");
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    f13.dynamicRendering = VK_TRUE;
    f13.synchronization2 = VK_TRUE;
    VkPhysicalDeviceVulkan12Features f12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &f13};
    f12.timelineSemaphore = VK_TRUE;
    const float priority = 1;
    VkDeviceQueueCreateInfo qi{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qi.queueCount = 1;
    qi.pQueuePriorities = &priority;
    VkDeviceCreateInfo di{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &f12};
    di.queueCreateInfoCount = 1;
    di.pQueueCreateInfos = &qi;
    VkDevice device;
    Check(vkCreateDevice(physical, &di, nullptr, &device));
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
        VkImageCreateInfo ic{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        ic.imageType = VK_IMAGE_TYPE_2D;
        ic.format = VK_FORMAT_R8G8B8A8_UNORM;
        ic.extent = {kWidth, kHeight, 1};
        ic.mipLevels = 1;
        ic.arrayLayers = 1;
        ic.samples = VK_SAMPLE_COUNT_1_BIT;
        ic.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        Check(vkCreateImage(device, &ic, nullptr, &images[i]));
        VkMemoryRequirements req;
        vkGetImageMemoryRequirements(device, images[i], &req);
        VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        ai.allocationSize = req.size;
        for (std::uint32_t t = 0; t < memory.memoryTypeCount; ++t)
            if (req.memoryTypeBits & (1u << t))
            {
                ai.memoryTypeIndex = t;
                break;
            }
        Check(vkAllocateMemory(device, &ai, nullptr, &memories[i]));
        Check(vkBindImageMemory(device, images[i], memories[i], 0));
        VkImageViewCreateInfo vi{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        vi.image = images[i];
        vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vi.format = VK_FORMAT_R8G8B8A8_UNORM;
        vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        Check(vkCreateImageView(device, &vi, nullptr, &views[i]));
        VkCommandPoolCreateInfo pi{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        Check(vkCreateCommandPool(device, &pi, nullptr, &pools[i]));
        VkCommandBufferAllocateInfo cbi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        cbi.commandPool = pools[i];
        cbi.commandBufferCount = 1;
        Check(vkAllocateCommandBuffers(device, &cbi, &buffers[i]));
    }
    VkSemaphoreTypeCreateInfo ti{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    ti.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo si{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &ti};
    VkSemaphore timeline, presented;
    Check(vkCreateSemaphore(device, &si, nullptr, &timeline));
    Check(vkCreateSemaphore(device, &si, nullptr, &presented));

    std::array<std::uint64_t, kBuffers> slotValue{};
    std::uint64_t value = 0, presents = 0;
    std::array<bool, kBuffers> initialised{};
    std::uint32_t slot = 0;
    float shade = 0;
    auto barrier = [](VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to)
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
    };
    for (auto _ : state)
    {
        VkSemaphoreWaitInfo wi{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        wi.semaphoreCount = 1;
        wi.pSemaphores = &timeline;
        wi.pValues = &slotValue[slot];
        Check(vkWaitSemaphores(device, &wi, UINT64_MAX));
        Check(vkResetCommandPool(device, pools[slot], 0));
        VkCommandBuffer cb = buffers[slot];
        VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        Check(vkBeginCommandBuffer(cb, &bi));
        barrier(cb, images[slot], initialised[slot] ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_UNDEFINED,
                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        initialised[slot] = true;
        shade = shade > 1 ? 0 : shade + 0.01f;
        VkRenderingAttachmentInfo a{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        a.imageView = views[slot];
        a.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        a.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.clearValue.color = {{shade, 0.2f, 0.4f, 1}};
        VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
        ri.renderArea.extent = {kWidth, kHeight};
        ri.layerCount = 1;
        ri.colorAttachmentCount = 1;
        ri.pColorAttachments = &a;
        vkCmdBeginRendering(cb, &ri);
        vkCmdEndRendering(cb);
        barrier(cb, images[slot], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL);
        Check(vkEndCommandBuffer(cb));
        VkCommandBufferSubmitInfo cbs{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
        cbs.commandBuffer = cb;
        VkSemaphoreSubmitInfo signals[2] = {{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO},
                                            {VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO}};
        signals[0].semaphore = presented;
        signals[0].value = ++presents;
        signals[0].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        signals[1].semaphore = timeline;
        signals[1].value = ++value;
        signals[1].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
        submit.commandBufferInfoCount = 1;
        submit.pCommandBufferInfos = &cbs;
        submit.signalSemaphoreInfoCount = 2;
        submit.pSignalSemaphoreInfos = signals;
        Check(vkQueueSubmit2(queue, 1, &submit, VK_NULL_HANDLE));
        slotValue[slot] = value;
        slot = (slot + 1) % kBuffers;
    }
    vkDeviceWaitIdle(device);
    vkDestroySemaphore(device, timeline, nullptr);
    vkDestroySemaphore(device, presented, nullptr);
    for (std::uint32_t i = 0; i < kBuffers; ++i)
    {
        vkDestroyCommandPool(device, pools[i], nullptr);
        vkDestroyImageView(device, views[i], nullptr);
        vkDestroyImage(device, images[i], nullptr);
        vkFreeMemory(device, memories[i], nullptr);
    }
    vkDestroyDevice(device, nullptr);
    vkDestroyInstance(instance, nullptr);
}
BENCHMARK(BM_RawVulkanClearPresent)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
