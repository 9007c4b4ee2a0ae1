#include "platform/gpu/vulkan/vk_loader.h"

#include <dlfcn.h>

#include <mutex>

namespace platform::gpu::vk
{

#define VK_GLOBAL_ENTRY(name) PFN_##name name = nullptr;
#define VK_ENTRY(name, required) PFN_##name name = nullptr;
#include "platform/gpu/vulkan/vk_entry_points.inl"
#undef VK_GLOBAL_ENTRY
#undef VK_ENTRY
PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;

bool LoadVulkanLoader()
{
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once,
                   []
                   {
                       void* library = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
                       if (library == nullptr)
                           return;
                       vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(
                           dlsym(library, "vkGetInstanceProcAddr"));
                       if (vkGetInstanceProcAddr == nullptr)
                           return;
                       bool ok = true;
#define VK_GLOBAL_ENTRY(name)                                                                                \
    name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(VK_NULL_HANDLE, #name));                       \
    ok = ok && name != nullptr;
#define VK_ENTRY(name, required)
#include "platform/gpu/vulkan/vk_entry_points.inl"
#undef VK_GLOBAL_ENTRY
#undef VK_ENTRY
                       loaded = ok;
                   });
    return loaded;
}

bool LoadInstanceEntryPoints(VkInstance instance)
{
    // The loader's entry points dispatch on the handles they are given, so the pointers taken
    // from the first instance serve every later one.
    static std::mutex lock;
    static bool loaded = false;
    std::lock_guard guard(lock);
    if (loaded)
        return true;
    bool ok = true;
#define VK_GLOBAL_ENTRY(name)
#define VK_ENTRY(name, required)                                                                             \
    name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(instance, #name));                             \
    ok = ok && (name != nullptr || !(required));
#include "platform/gpu/vulkan/vk_entry_points.inl"
#undef VK_GLOBAL_ENTRY
#undef VK_ENTRY
    loaded = ok;
    return ok;
}

} // namespace platform::gpu::vk
