/*
 * Creates the D3D12 factory, adapter and device, either on the calling thread or ahead of time on
 * another, and later reads the adapter's description and the debug layer's messages. DeviceWarmup
 * runs CreateDeviceAdapter in a std::async task, and its take hands the result over once or falls
 * back to a direct call. Failures travel as exceptions, also out of the task. The info queue is a
 * plain pointer into the device, so it must not be used after the device is gone.
 */
#include "client/render/client_device.h"

#include "client/render/gpu_failure.h"
#include "platform/machine.h"

#include <stdexcept>

namespace native
{

using namespace platform::gpu;

void CreateDeviceAdapter(ClientDevice& client, bool useWarp, bool enableDebugLayer)
{
    if (client.factory)
        throw std::runtime_error("D3D12 device is already initialized");
    // The driver's workers start here: they carry the driver's name, not the game's.
    const platform::DriverThreadNaming driverThreads;
    std::unique_ptr<Factory> factory;
    const HRESULT created = CreateFactory(enableDebugLayer ? kCreateFactoryDebug : 0, factory);
    if (enableDebugLayer && created == kDxgiUnsupported)
        ThrowIfDeviceFailed(created, "Enable requested D3D12 debug layer (install Graphics Tools if missing)",
                            nullptr);
    ThrowIfDeviceFailed(created, "CreateDXGIFactory2", nullptr);

    std::unique_ptr<Adapter> adapter;
    std::unique_ptr<Device> device;
    if (useWarp)
    {
        ThrowIfDeviceFailed(factory->enumWarpAdapter(adapter), "EnumWarpAdapter", nullptr);
        ThrowIfDeviceFailed(factory->createDevice(*adapter, device), "Create WARP device", nullptr);
    }
    else
    {
        // Ends in one of two ways: the enumeration runs out (kDxgiNotFound), or an adapter yields
        // a device. Any other enumeration error throws.
        for (std::uint32_t index = 0;; ++index)
        {
            std::unique_ptr<Adapter> candidate;
            const HRESULT hr =
                factory->enumAdapterByGpuPreference(index, GpuPreference::HighPerformance, candidate);
            if (hr == kDxgiNotFound)
                break;
            ThrowIfDeviceFailed(hr, "Enumerate high-performance adapters", nullptr);
            AdapterDesc desc;
            ThrowIfDeviceFailed(candidate->getDesc(desc), "Describe candidate adapter", nullptr);
            if (desc.flags & kAdapterFlagSoftware)
                continue;
            // A refusal here is not an error: the next adapter is tried, and only a list with no
            // taker throws below.
            if (!Failed(factory->createDevice(*candidate, device)))
            {
                adapter = std::move(candidate);
                break;
            }
        }
        if (!device)
            throw std::runtime_error(
                "No D3D12 hardware adapter available; --warp is an explicit software-only alternative");
    }
    InfoQueue* infoQueue = nullptr;
    if (enableDebugLayer)
    {
        infoQueue = device->infoQueue();
        // A null queue is turned into a failing HRESULT so that it is reported the same way as a
        // failed call.
        ThrowIfDeviceFailed(infoQueue ? kOk : kNoInterface, "Query D3D12 debug info queue", device.get());
        ThrowIfDeviceFailed(infoQueue->setMessageCountLimit(kDebugMessageLimit), "Bound D3D12 debug messages",
                            device.get());
    }
    // Everything was held in locals until here, so a throw above leaves client untouched and its
    // factory still null.
    client.factory = std::move(factory);
    client.adapter = std::move(adapter);
    client.device = std::move(device);
    client.infoQueue = infoQueue;
}

DeviceWarmup::DeviceWarmup(bool useWarp, bool enableDebugLayer) : warp_(useWarp), debug_(enableDebugLayer)
{
    pending_ = std::async(std::launch::async,
                          [useWarp, enableDebugLayer]
                          {
                              // The driver's libraries are loaded and relocated here; another
                              // processor takes their relocated pages meanwhile.
                              const platform::LibraryLoadWarmer warmer;
                              // Returned by move: the device object stays at its address, so
                              // infoQueue remains valid in the receiver.
                              ClientDevice client;
                              CreateDeviceAdapter(client, useWarp, enableDebugLayer);
                              return client;
                          });
}

DeviceWarmup::~DeviceWarmup()
{
    // After take has called get the future is no longer valid and must not be waited on. wait does
    // not rethrow a failed creation, so nothing escapes the destructor.
    if (pending_.valid())
        pending_.wait();
}

void DeviceWarmup::take(ClientDevice& client, bool useWarp, bool enableDebugLayer)
{
    if (!pending_.valid() || useWarp != warp_ || enableDebugLayer != debug_)
    {
        CreateDeviceAdapter(client, useWarp, enableDebugLayer);
        return;
    }
    // Checked before get, which empties the future: a refused call leaves the prepared device
    // available.
    if (client.factory)
        throw std::runtime_error("D3D12 device is already initialized");
    client = pending_.get();
}

std::string DriverVersionText(std::optional<std::uint64_t> version)
{
    if (!version)
        return "unavailable via DXGI";
    const std::uint64_t v = *version;
    // 0x001F000F000A1234 gives "31.15.10.4660". The top part needs no mask, as the shift leaves
    // only 16 bits.
    return std::to_string(v >> 48) + "." + std::to_string((v >> 32) & 0xFFFF) + "." +
           std::to_string((v >> 16) & 0xFFFF) + "." + std::to_string(v & 0xFFFF);
}

AdapterDescription DescribeAdapter(const ClientDevice& client)
{
    if (!client.adapter)
        throw std::runtime_error("Cannot describe an uninitialized D3D12 device");
    AdapterDesc desc;
    ThrowIfDeviceFailed(client.adapter->getDesc(desc), "Describe selected adapter", client.device.get());
    AdapterDescription out;
    out.name = desc.description;
    out.vendorId = desc.vendorId;
    out.deviceId = desc.deviceId;
    out.dedicatedVideoMemory = desc.dedicatedVideoMemory;
    std::uint64_t version = 0;
    // A failed version query does not throw; it only yields the "unavailable" text, while a failed
    // getDesc above does throw.
    out.driverVersion = DriverVersionText(Failed(client.adapter->userModeDriverVersion(version))
                                              ? std::nullopt
                                              : std::optional<std::uint64_t>(version));
    return out;
}

DebugMessageSummary CollectDebugMessages(const InfoQueue* queue)
{
    DebugMessageSummary summary;
    if (queue == nullptr)
        return summary;
    constexpr std::size_t kLongestMessage = 65536;
    constexpr std::size_t kKeptTexts = 32;
    summary.discardedCount = queue->numMessagesDiscardedByMessageCountLimit();
    const std::uint64_t n = queue->numStoredMessages();
    for (std::uint64_t i = 0; i < n; ++i)
    {
        DebugMessage m;
        // The added 1 counts a terminating zero, so the longest accepted text has 65535
        // characters. A message that is unreadable or longer is left out of the counts too.
        if (Failed(queue->getMessage(i, m)) || m.description.size() + 1 > kLongestMessage)
            continue;
        if (m.severity == MessageSeverity::Corruption || m.severity == MessageSeverity::Error)
            ++summary.errorCount;
        else if (m.severity == MessageSeverity::Warning)
            ++summary.warningCount;
        else
            continue;
        // Only the texts are capped: 40 errors give an errorCount of 40 and 32 messages, in stored
        // order.
        if (summary.messages.size() < kKeptTexts)
            summary.messages.push_back(m.description);
    }
    return summary;
}

} // namespace native
