#pragma once
// The Vulkan loader, opened at run time: the library is built without Vulkan prototypes and
// calls every entry point through the pointers declared here from vk_entry_points.inl, so a
// machine without a Vulkan loader gets a clear failure instead of a program that won't start.

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

#include <filesystem>
#include <string_view>
#include <vector>

namespace platform::gpu::vk
{

#define VK_GLOBAL_ENTRY(name) extern PFN_##name name;
#define VK_ENTRY(name, required) extern PFN_##name name;
#include "platform/gpu/vulkan/vk_entry_points.inl"
#undef VK_GLOBAL_ENTRY
#undef VK_ENTRY
extern PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr;

// Opens libvulkan and loads the global entry points; false when there is no loader.
bool LoadVulkanLoader();
// Loads the other entry points from the first instance (once); false when a required one is missing.
bool LoadInstanceEntryPoints(VkInstance instance);

// The first "lvp_icd.<machine>.json" (the software rasteriser's driver manifest) in the
// folders, in their order; empty when there is none.
std::filesystem::path FindSoftwareDriverManifest(const std::vector<std::filesystem::path>& folders,
                                                 std::string_view machine);
// The folders the loader reads driver manifests from, in its order, for this environment.
std::vector<std::filesystem::path> DriverManifestFolders();

} // namespace platform::gpu::vk
