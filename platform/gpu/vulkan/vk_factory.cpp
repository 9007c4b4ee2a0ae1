// Instance, adapters, device creation, the debug message store and the VkResult mapping.

#include "platform/gpu/vulkan/vk_internal.h"
#include "platform/gpu/vulkan/vk_memory_budget.h"
#include "platform/gpu/vulkan/vk_swap_chain.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace platform::gpu
{
namespace vk
{

// Brings up a Vulkan instance and exposes it through a factory and adapters with DXGI-style
// results, alongside a store for validation messages. CreateFactory loads the loader, builds the
// instance and hands an InstanceShared to the factory, which passes the same shared_ptr to its
// adapters and devices. The instance therefore lives until its last holder goes. The debug
// callback appends to the message list in that shared state and VulkanInfoQueue reads it, both
// under messagesLock. Vulkan failures leave as HRESULTs through one mapping, and formats are
// translated by one table.
HRESULT HresultFromVkResult(VkResult result)
{
    switch (result)
    {
    case VK_SUCCESS:
        return kOk;
    // These are non-negative status codes rather than errors, so they become kFalse, which keeps
    // them distinct from both full success and failure.
    case VK_NOT_READY:
    case VK_TIMEOUT:
    case VK_INCOMPLETE:
    case VK_SUBOPTIMAL_KHR:
    case VK_EVENT_SET:
    case VK_EVENT_RESET:
        return kFalse;
    case VK_ERROR_OUT_OF_HOST_MEMORY:
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
    case VK_ERROR_OUT_OF_POOL_MEMORY:
    case VK_ERROR_FRAGMENTED_POOL:
        return kOutOfMemory;
    case VK_ERROR_DEVICE_LOST:
        return kDxgiDeviceRemoved;
    case VK_ERROR_LAYER_NOT_PRESENT:
    case VK_ERROR_EXTENSION_NOT_PRESENT:
    case VK_ERROR_FEATURE_NOT_PRESENT:
    case VK_ERROR_INCOMPATIBLE_DRIVER:
    case VK_ERROR_FORMAT_NOT_SUPPORTED:
        return kDxgiUnsupported;
    case VK_ERROR_SURFACE_LOST_KHR:
    case VK_ERROR_OUT_OF_DATE_KHR:
    case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR:
        return kDxgiInvalidCall;
    // Codes not listed end here, including VK_ERROR_INITIALIZATION_FAILED, so a new code that
    // needs its own result must be given a case above.
    default:
        return kFail;
    }
}

std::string VkResultText(VkResult result)
{
    std::ostringstream text;
    // The signed code is written before std::hex takes effect, so VK_ERROR_DEVICE_LOST reads as
    // VkResult=-4. The HRESULT is cast to unsigned so that it prints as its bit pattern.
    text << "VkResult=" << static_cast<int>(result) << " HRESULT=0x" << std::hex << std::uppercase
         << static_cast<std::uint32_t>(HresultFromVkResult(result));
    return text.str();
}

bool DeviceListsExtension(VkPhysicalDevice physical, const char* name)
{
    std::uint32_t count = 0;
    // Only negative results are errors. VK_INCOMPLETE is positive and passes, so a list that grows
    // between the two calls is searched as far as it was filled. An error counts as the extension
    // being absent.
    if (vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr) < 0)
        return false;
    std::vector<VkExtensionProperties> extensions(count);
    if (vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, extensions.data()) < 0)
        return false;
    // The second call may write fewer entries than the first announced; trimming keeps the search
    // to the entries really filled.
    extensions.resize(count);
    return std::any_of(extensions.begin(), extensions.end(),
                       [name](const VkExtensionProperties& e)
                       { return std::strcmp(e.extensionName, name) == 0; });
}

// Maps a format to the Vulkan one with the same bit layout. The packed Vulkan names list channels
// from the highest bit down, while the names here start at the lowest, so they look reversed:
// R10G10B10A2 becomes A2B10G10R10, with red in the low ten bits both ways.
VkFormat ToVkFormat(Format format)
{
    switch (format)
    {
    case Format::R32G32B32A32Float:
        return VK_FORMAT_R32G32B32A32_SFLOAT;
    case Format::R32G32B32Float:
        return VK_FORMAT_R32G32B32_SFLOAT;
    case Format::R16G16B16A16Float:
        return VK_FORMAT_R16G16B16A16_SFLOAT;
    case Format::R32G32Float:
        return VK_FORMAT_R32G32_SFLOAT;
    case Format::R10G10B10A2Unorm:
        return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    case Format::R11G11B10Float:
        return VK_FORMAT_B10G11R11_UFLOAT_PACK32;
    case Format::D16Unorm:
        return VK_FORMAT_D16_UNORM;
    case Format::R8G8B8A8Unorm:
        return VK_FORMAT_R8G8B8A8_UNORM;
    case Format::R8G8B8A8UnormSrgb:
        return VK_FORMAT_R8G8B8A8_SRGB;
    case Format::D32Float:
        return VK_FORMAT_D32_SFLOAT;
    case Format::R32Float:
        return VK_FORMAT_R32_SFLOAT;
    case Format::R32Uint:
        return VK_FORMAT_R32_UINT;
    case Format::D24UnormS8Uint:
        return VK_FORMAT_D24_UNORM_S8_UINT;
    case Format::R16Uint:
        return VK_FORMAT_R16_UINT;
    case Format::R8G8Snorm:
        return VK_FORMAT_R8G8_SNORM;
    case Format::BC1Unorm:
        return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
    case Format::BC1UnormSrgb:
        return VK_FORMAT_BC1_RGBA_SRGB_BLOCK;
    case Format::BC2Unorm:
        return VK_FORMAT_BC2_UNORM_BLOCK;
    case Format::BC2UnormSrgb:
        return VK_FORMAT_BC2_SRGB_BLOCK;
    case Format::BC3Unorm:
        return VK_FORMAT_BC3_UNORM_BLOCK;
    case Format::BC3UnormSrgb:
        return VK_FORMAT_BC3_SRGB_BLOCK;
    case Format::BC4Unorm:
        return VK_FORMAT_BC4_UNORM_BLOCK;
    case Format::BC5Unorm:
        return VK_FORMAT_BC5_UNORM_BLOCK;
    case Format::B5G5R5A1Unorm:
        return VK_FORMAT_A1R5G5B5_UNORM_PACK16;
    case Format::B8G8R8A8Unorm:
        return VK_FORMAT_B8G8R8A8_UNORM;
    case Format::B8G8R8A8UnormSrgb:
        return VK_FORMAT_B8G8R8A8_SRGB;
    case Format::BC7Unorm:
        return VK_FORMAT_BC7_UNORM_BLOCK;
    case Format::BC7UnormSrgb:
        return VK_FORMAT_BC7_SRGB_BLOCK;
    case Format::B4G4R4A4Unorm:
        return VK_FORMAT_A4R4G4B4_UNORM_PACK16;
    // Unknown is a named case and there is no default, so compiler switch warnings can point out
    // an enumerator added without a mapping. Anything unmapped yields VK_FORMAT_UNDEFINED.
    case Format::Unknown:
        break;
    }
    return VK_FORMAT_UNDEFINED;
}

// The messenger is a child of the instance and has to go first. Messages raised during
// vkDestroyInstance can still reach StoreMessage through the create info chained at creation; the
// lock and the list are still alive then, because members are destroyed only after this body ends.
InstanceShared::~InstanceShared()
{
    if (messenger != VK_NULL_HANDLE)
    {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy)
            destroy(instance, messenger, nullptr);
    }
    if (instance != VK_NULL_HANDLE)
        vkDestroyInstance(instance, nullptr);
}

// The limit applies to later messages only. With ten stored, a limit of four removes none of them,
// but further messages are discarded until the store is cleared. A limit of zero stores nothing
// new.
HRESULT VulkanInfoQueue::setMessageCountLimit(std::uint64_t limit)
{
    std::lock_guard lock(shared_->messagesLock);
    shared_->messageLimit = limit;
    return kOk;
}

std::uint64_t VulkanInfoQueue::numMessagesDiscardedByMessageCountLimit() const
{
    std::lock_guard lock(shared_->messagesLock);
    return shared_->discarded;
}

std::uint64_t VulkanInfoQueue::numStoredMessages() const
{
    std::lock_guard lock(shared_->messagesLock);
    return shared_->messages.size();
}

// Copies the message out under the lock, so the caller's copy survives a later clear. The store
// can change between asking for the count and reading an index; an index past the end returns
// kInvalidArg and leaves the output untouched.
HRESULT VulkanInfoQueue::getMessage(std::uint64_t index, DebugMessage& message) const
{
    std::lock_guard lock(shared_->messagesLock);
    if (index >= shared_->messages.size())
        return kInvalidArg;
    message = shared_->messages[index];
    return kOk;
}

// Starts the discard count afresh together with the list, while the limit stays as it was set.
void VulkanInfoQueue::clearStoredMessages()
{
    std::lock_guard lock(shared_->messagesLock);
    shared_->messages.clear();
    shared_->discarded = 0;
}

namespace
{

// Runs on whichever thread made the Vulkan call that raised the message, hence the lock around the
// store. The user pointer is the InstanceShared that CreateFactory registered, which must outlive
// the instance.
VKAPI_ATTR VkBool32 VKAPI_CALL StoreMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                            VkDebugUtilsMessageTypeFlagsEXT,
                                            const VkDebugUtilsMessengerCallbackDataEXT* data, void* user)
{
    auto* shared = static_cast<InstanceShared*>(user);
    DebugMessage m;
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)
        m.severity = MessageSeverity::Error;
    else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)
        m.severity = MessageSeverity::Warning;
    else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT)
        m.severity = MessageSeverity::Info;
    else
        m.severity = MessageSeverity::Message;
    // The text is copied because the callback data is valid only during the call. Doing so before
    // taking the lock keeps the locked section short.
    m.description = data && data->pMessage ? data->pMessage : "";
    std::lock_guard lock(shared->messagesLock);
    // When the store is full the newest message is dropped and counted, and the earlier ones stay.
    // With a limit of two, the third message raises discarded to one.
    if (shared->messages.size() >= shared->messageLimit)
        ++shared->discarded;
    else
        shared->messages.push_back(std::move(m));
    // VK_FALSE lets the Vulkan call that triggered the message carry on; VK_TRUE would ask the
    // layer to abort it.
    return VK_FALSE;
}

// One physical device of the shared instance. Holding the shared state keeps the instance alive,
// and with it the handle, even after the factory is gone. Budget support is looked up once, at
// construction.
class VulkanAdapter final : public Adapter
{
  public:
    VulkanAdapter(std::shared_ptr<InstanceShared> shared, VkPhysicalDevice physical)
        : shared_(std::move(shared)), physical_(physical),
          memoryBudget_(DeviceListsExtension(physical, VK_EXT_MEMORY_BUDGET_EXTENSION_NAME))
    {
    }

    HRESULT getDesc(AdapterDesc& desc) const override
    {
        VkPhysicalDeviceProperties p{};
        vkGetPhysicalDeviceProperties(physical_, &p);
        VkPhysicalDeviceMemoryProperties m{};
        vkGetPhysicalDeviceMemoryProperties(physical_, &m);
        // Clearing first matters because the heap sizes below are added onto dedicatedVideoMemory.
        desc = {};
        desc.description = p.deviceName;
        desc.vendorId = p.vendorID;
        desc.deviceId = p.deviceID;
        // A CPU device is flagged as software and reports no dedicated memory. For others the
        // device-local heaps are summed: heaps of 8 GiB and 256 MiB that are device-local, beside
        // 16 GiB that is not, give 8.25 GiB.
        if (p.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
            desc.flags = kAdapterFlagSoftware;
        else
            for (std::uint32_t i = 0; i < m.memoryHeapCount; ++i)
                if (m.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
                    desc.dedicatedVideoMemory += m.memoryHeaps[i].size;
        return kOk;
    }

    HRESULT userModeDriverVersion(std::uint64_t& version) const override
    {
        VkPhysicalDeviceProperties p{};
        vkGetPhysicalDeviceProperties(physical_, &p);
        // Each part is widened to 64 bits before shifting, since a shift by 48 is undefined on a
        // 32-bit value. The result holds four 16-bit fields with the lowest zero: parts 1, 2 and 3
        // give 0x0001000200030000.
        const std::uint64_t major = VK_API_VERSION_MAJOR(p.driverVersion);
        const std::uint64_t minor = VK_API_VERSION_MINOR(p.driverVersion);
        const std::uint64_t patch = VK_API_VERSION_PATCH(p.driverVersion);
        version = (major << 48) | (minor << 32) | (patch << 16);
        return kOk;
    }

    // The budgets and usages of VK_EXT_memory_budget, which the physical device answers when it
    // lists the extension; without it the adapter cannot tell, as one without IDXGIAdapter3.
    HRESULT queryVideoMemoryInfo(std::uint32_t node, MemorySegmentGroup group,
                                 VideoMemoryInfo& info) const override
    {
        // Cleared before the checks, so callers see zeros on each failure path. Node 0 is the only
        // one accepted.
        info = {};
        if (node != 0)
            return kInvalidArg;
        if (!memoryBudget_)
            return kNoInterface;
        VkPhysicalDeviceMemoryBudgetPropertiesEXT budget{
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT};
        // The budget structure hangs off pNext, so one query fills both the heap flags and the
        // budget arrays, and index i means the same heap in each.
        VkPhysicalDeviceMemoryProperties2 memory{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2,
                                                 &budget};
        vkGetPhysicalDeviceMemoryProperties2(physical_, &memory);
        const VkPhysicalDeviceMemoryProperties& heaps = memory.memoryProperties;
        std::array<MemoryHeapFigures, VK_MAX_MEMORY_HEAPS> figures{};
        const std::uint32_t count = std::min<std::uint32_t>(heaps.memoryHeapCount, VK_MAX_MEMORY_HEAPS);
        for (std::uint32_t i = 0; i < count; ++i)
            figures[i] = {(heaps.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) != 0,
                          budget.heapBudget[i], budget.heapUsage[i]};
        // The span covers just the heaps reported, leaving out the zeroed tail of the fixed-size
        // array. The group decides which heaps go into the sum.
        info = SumMemoryHeaps(std::span(figures.data(), count), group);
        return kOk;
    }

    VkPhysicalDevice physical() const { return physical_; }

  private:
    std::shared_ptr<InstanceShared> shared_;
    VkPhysicalDevice physical_;
    bool memoryBudget_;
};

// Gives a sort key where lower comes first. For minimum power a discrete, an integrated and a CPU
// device rank 1, 0 and 4, so the integrated one leads. Any other preference puts discrete first,
// and CPU devices come last in both cases.
int PreferenceRank(VkPhysicalDeviceType type, GpuPreference preference)
{
    const bool power = preference == GpuPreference::MinimumPower;
    switch (type)
    {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
        return power ? 1 : 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
        return power ? 0 : 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
        return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
        return 4;
    default:
        return 3;
    }
}

// Hands out adapters, devices and swap chains for one instance. It keeps no device list: each
// adapter request enumerates again.
class VulkanFactory final : public Factory
{
  public:
    explicit VulkanFactory(std::shared_ptr<InstanceShared> shared) : shared_(std::move(shared)) {}

    // The instance's devices; a driver that cannot bring its device up fails the enumeration,
    // which is its failure, not a machine without adapters.
    VkResult physicalDevices(std::vector<VkPhysicalDevice>& devices) const
    {
        std::uint32_t count = 0;
        VkResult result = vkEnumeratePhysicalDevices(shared_->instance, &count, nullptr);
        devices.assign(result < 0 ? 0 : count, VK_NULL_HANDLE);
        // Skips the second call when there is nothing to fetch. On failure the list ends up empty;
        // on success it is cut to the number actually written.
        if (result >= 0 && count != 0)
            result = vkEnumeratePhysicalDevices(shared_->instance, &count, devices.data());
        devices.resize(result < 0 ? 0 : count);
        return result;
    }

    // The index refers to the list after sorting, so callers can count up from zero until
    // kDxgiNotFound. A machine without devices gives that answer at index zero.
    HRESULT enumAdapterByGpuPreference(std::uint32_t index, GpuPreference preference,
                                       std::unique_ptr<Adapter>& out) override
    {
        std::vector<VkPhysicalDevice> devices;
        if (const VkResult result = physicalDevices(devices); result < 0)
            return HresultFromVkResult(result);
        // The stable sort keeps devices of equal rank in the driver's order, so indices do not
        // shuffle between calls. Unspecified leaves that order alone entirely.
        if (preference != GpuPreference::Unspecified)
            std::stable_sort(devices.begin(), devices.end(),
                             [&](VkPhysicalDevice a, VkPhysicalDevice b)
                             {
                                 VkPhysicalDeviceProperties pa{}, pb{};
                                 vkGetPhysicalDeviceProperties(a, &pa);
                                 vkGetPhysicalDeviceProperties(b, &pb);
                                 return PreferenceRank(pa.deviceType, preference) <
                                        PreferenceRank(pb.deviceType, preference);
                             });
        if (index >= devices.size())
            return kDxgiNotFound;
        out = std::make_unique<VulkanAdapter>(shared_, devices[index]);
        return kOk;
    }

    // Vulkan's counterpart to a software adapter is a device of CPU type; the first one listed is
    // taken.
    HRESULT enumWarpAdapter(std::unique_ptr<Adapter>& out) override
    {
        std::vector<VkPhysicalDevice> devices;
        if (const VkResult result = physicalDevices(devices); result < 0)
            return HresultFromVkResult(result);
        for (VkPhysicalDevice d : devices)
        {
            VkPhysicalDeviceProperties p{};
            vkGetPhysicalDeviceProperties(d, &p);
            if (p.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
            {
                out = std::make_unique<VulkanAdapter>(shared_, d);
                return kOk;
            }
        }
        return kDxgiNotFound;
    }

    HRESULT createDevice(Adapter& adapter, std::unique_ptr<Device>& out) override
    {
        // The device needs the physical handle, which only this backend's adapter has; an adapter
        // of another class is refused. The handle is used with this factory's instance, so the
        // adapter should stem from the same shared state.
        auto* a = dynamic_cast<VulkanAdapter*>(&adapter);
        if (a == nullptr)
            return kInvalidArg;
        auto device = std::make_unique<VulkanDevice>(shared_, a->physical());
        const HRESULT hr = device->create();
        // The output is assigned only after create succeeds; on failure the half-built device is
        // destroyed here and the caller's pointer is unchanged.
        if (Failed(hr))
            return hr;
        out = std::move(device);
        return kOk;
    }

    HRESULT checkFeatureSupport(Feature feature, bool& supported) override
    {
        // Tearing is a property of a window's presentation modes; without a window
        // nothing can be promised.
        supported = false;
        return feature == Feature::PresentAllowTearing ? kOk : kInvalidArg;
    }

    HRESULT createSwapChainForWindow(CommandQueue& queue, void* nativeWindow, const SwapChainDesc& desc,
                                     std::unique_ptr<SwapChain>& out) override
    {
        // The flag is set only when VK_KHR_surface was enabled on the instance, without which no
        // window surface can be made. Offscreen chains do not need it.
        if (!shared_->surfaces)
            return kDxgiUnsupported;
        return CreateWindowSwapChain(shared_->instance, queue, nativeWindow, desc, out);
    }

    HRESULT createOffscreenSwapChain(CommandQueue& queue, const SwapChainDesc& desc,
                                     std::unique_ptr<SwapChain>& out) override
    {
        return CreateOffscreenSwapChain(queue, desc, out);
    }

  private:
    std::shared_ptr<InstanceShared> shared_;
};

bool HasLayer(const char* name)
{
    std::uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::any_of(layers.begin(), layers.end(),
                       [&](const VkLayerProperties& l) { return std::strcmp(l.layerName, name) == 0; });
}

// In an AddressSanitizer build every library the Vulkan loader opened for an instance (the
// drivers and layers) stays loaded for the life of the process. The loader unloads them when
// the instance goes; a block a driver keeps for as long as it is loaded then shows as a leak
// of an unknown module that no suppression can name. Kept loaded, its globals still reach it.
void KeepLoadedLibrariesForLeakReports()
{
#if defined(__SANITIZE_ADDRESS__)
    // Names are collected first and opened after the walk, so dlopen does not run inside the
    // callback while the library list is being traversed.
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* library, std::size_t, void* out) -> int
        {
            // The main program is listed with an empty name and is skipped. The name is copied
            // into a string, as the pointer belongs to the dynamic linker.
            if (library->dlpi_name != nullptr && library->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(out)->push_back(library->dlpi_name);
            return 0;
        },
        &names);
    // RTLD_NOLOAD touches only libraries already in memory, and RTLD_NODELETE marks them as not to
    // be unloaded. The returned handle can be dropped, since the mark does not depend on it.
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

} // namespace

} // namespace vk

// Sets the output only on full success. Earlier returns release the shared state, whose destructor
// takes down whatever was created so far.
HRESULT CreateFactory(std::uint32_t flags, std::unique_ptr<Factory>& out)
{
    using namespace vk;
    if (!LoadVulkanLoader())
        return kDxgiUnsupported;
    auto shared = std::make_shared<InstanceShared>();
    shared->debug = (flags & kCreateFactoryDebug) != 0;
    constexpr const char* kValidation = "VK_LAYER_KHRONOS_validation";
    // A debug request fails outright when the validation layer is not installed, rather than
    // giving a factory that reports nothing.
    if (shared->debug && !HasLayer(kValidation))
        return kDxgiUnsupported;

    std::uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> available(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data());
    auto has = [&](const char* name)
    {
        return std::any_of(available.begin(), available.end(),
                           [&](const VkExtensionProperties& e)
                           { return std::strcmp(e.extensionName, name) == 0; });
    };
    std::vector<const char*> extensions;
    // The platform surface extensions depend on VK_KHR_surface, so they are considered only when
    // it is present. Each one available is enabled, because the window system in use is not known
    // yet.
    if (has(VK_KHR_SURFACE_EXTENSION_NAME))
    {
        extensions.push_back(VK_KHR_SURFACE_EXTENSION_NAME);
        shared->surfaces = true;
        for (const char* platformSurface :
             {"VK_KHR_xlib_surface", "VK_KHR_xcb_surface", "VK_KHR_wayland_surface"})
            if (has(platformSurface))
                extensions.push_back(platformSurface);
    }
    // Added without a lookup: if it cannot be enabled, vkCreateInstance returns
    // VK_ERROR_EXTENSION_NOT_PRESENT, which maps to kDxgiUnsupported.
    if (shared->debug)
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);

    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "Korvan";
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messenger.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messenger.pfnUserCallback = StoreMessage;
    // A raw pointer, so the messenger does not itself keep the state alive; the state owns the
    // messenger and destroys it first.
    messenger.pUserData = shared.get();
    if (shared->debug)
    {
        info.enabledLayerCount = 1;
        info.ppEnabledLayerNames = &kValidation;
        // A messenger object cannot exist before its instance, so chaining the same create info
        // here catches messages from vkCreateInstance and vkDestroyInstance. The object created
        // further down covers the calls in between.
        info.pNext = &messenger;
    }
    VkResult r = vkCreateInstance(&info, nullptr, &shared->instance);
    if (r != VK_SUCCESS)
        return HresultFromVkResult(r);
    // Has to follow instance creation, because the loader must have opened the drivers and layers
    // before they can be found and pinned.
    KeepLoadedLibrariesForLeakReports();
    if (!LoadInstanceEntryPoints(shared->instance))
        return kDxgiUnsupported;
    if (shared->debug)
    {
        // This is an extension function, so its address is asked of the instance and may be null.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(shared->instance, "vkCreateDebugUtilsMessengerEXT"));
        if (create == nullptr ||
            create(shared->instance, &messenger, nullptr, &shared->messenger) != VK_SUCCESS)
            return kDxgiUnsupported;
    }
    // Moving the shared_ptr does not move the object it points to, so the address given to the
    // messenger stays valid.
    out = std::make_unique<VulkanFactory>(std::move(shared));
    return kOk;
}

} // namespace platform::gpu
