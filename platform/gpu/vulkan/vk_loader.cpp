#include "platform/gpu/vulkan/vk_loader.h"

#include "platform/gpu/gpu.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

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

std::filesystem::path FindSoftwareDriverManifest(const std::vector<std::filesystem::path>& folders,
                                                 std::string_view machine)
{
    const std::string name = "lvp_icd." + std::string(machine) + ".json";
    for (const std::filesystem::path& folder : folders)
    {
        std::error_code error;
        const std::filesystem::path manifest = folder / name;
        if (std::filesystem::is_regular_file(manifest, error))
            return manifest;
    }
    return {};
}

std::vector<std::filesystem::path> DriverManifestFolders()
{
    // The loader's search order: the configuration folders before the data folders, each
    // with the XDG defaults when unset.
    auto value = [](const char* name, const std::string& fallback)
    {
        const char* text = std::getenv(name);
        return text != nullptr && *text != '\0' ? std::string(text) : fallback;
    };
    const std::string home = value("HOME", "");
    std::vector<std::filesystem::path> folders;
    auto add = [&folders](const std::string& list)
    {
        for (std::size_t start = 0; start <= list.size();)
        {
            const std::size_t end = std::min(list.find(':', start), list.size());
            const std::string base = list.substr(start, end - start);
            if (!base.empty() && base.front() == '/')
                folders.push_back(std::filesystem::path(base) / "vulkan" / "icd.d");
            start = end + 1;
        }
    };
    add(value("XDG_CONFIG_HOME", home.empty() ? "" : home + "/.config"));
    add(value("XDG_CONFIG_DIRS", "/etc/xdg"));
    add("/etc");
    add(value("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share"));
    add(value("XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
    return folders;
}

} // namespace platform::gpu::vk

namespace platform::gpu
{

bool LimitToSoftwareDriver()
{
    // Drivers the user or a test harness chose stay chosen.
    for (const char* name : {"VK_DRIVER_FILES", "VK_ICD_FILENAMES", "VK_ADD_DRIVER_FILES", "VK_LOADER_DRIVERS_SELECT",
                             "VK_LOADER_DRIVERS_DISABLE"})
    {
        if (std::getenv(name) != nullptr)
            return false;
    }
    const std::string manifest = SoftwareDriverManifest();
    if (manifest.empty() || setenv("VK_DRIVER_FILES", manifest.c_str(), 0) != 0)
        return false;
    // With one driver there is no device to choose. Mesa's device-selection layer would still
    // look for the display's default GPU, opening a connection to the X server (and trying the
    // Wayland compositor) from the thread that makes the device, at the moment the window opens
    // its own connection; now and then the window's connection then failed, and SDL went on to its
    // offscreen driver. The layer's own switch turns it off.
    setenv("NODEVICE_SELECT", "1", 0);
    return true;
}

std::string SoftwareDriverManifest()
{
    utsname system{};
    if (uname(&system) != 0)
        return {};
    return vk::FindSoftwareDriverManifest(vk::DriverManifestFolders(), system.machine).string();
}

} // namespace platform::gpu
