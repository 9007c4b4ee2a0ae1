#pragma once
// The game's device: factory, chosen adapter, device and, with --debug, the validation
// message store; the adapter's description for the run report; the debug messages summary.

#include "platform/gpu/gpu.h"

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct ClientDevice
{
    std::unique_ptr<platform::gpu::Factory> factory; // set: already initialised
    std::unique_ptr<platform::gpu::Adapter> adapter;
    std::unique_ptr<platform::gpu::Device> device;
    platform::gpu::InfoQueue* infoQueue = nullptr; // owned by the device; null without --debug
};

struct AdapterDescription
{
    std::string name; // UTF-8
    std::string driverVersion;
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    std::uint64_t dedicatedVideoMemory = 0;
};

struct DebugMessageSummary
{
    std::uint64_t errorCount = 0;
    std::uint64_t warningCount = 0;
    std::uint64_t discardedCount = 0;
    std::vector<std::string> messages; // the first 32 error or warning texts
};

inline constexpr std::uint64_t kDebugMessageLimit = 1024;

// useWarp is --warp (the software adapter only), enableDebugLayer is --debug. Without --warp
// software adapters are skipped and the first adapter, in high-performance order, that takes a
// device is chosen. Throws on every failure.
void CreateDeviceAdapter(ClientDevice& device, bool useWarp, bool enableDebugLayer);

// Creates the device (as CreateDeviceAdapter does) on a thread of its own from construction on,
// so that a start does its other work meanwhile: on the software adapter creating the device is
// much of a start's time, as the driver loads and relocates its shader compiler (whose relocated
// pages a platform::LibraryLoadWarmer takes ahead on another thread meanwhile).
class DeviceWarmup
{
  public:
    DeviceWarmup(bool useWarp, bool enableDebugLayer);
    ~DeviceWarmup(); // waits for the thread
    DeviceWarmup(const DeviceWarmup&) = delete;
    DeviceWarmup& operator=(const DeviceWarmup&) = delete;

    // Waits for the device and moves it into client, or throws what creating it threw. A later
    // call, or one with other switches, creates the device here with CreateDeviceAdapter.
    void take(ClientDevice& client, bool useWarp, bool enableDebugLayer);

  private:
    bool warp_;
    bool debug_;
    std::future<ClientDevice> pending_;
};

AdapterDescription DescribeAdapter(const ClientDevice& device);

// Four 16-bit parts, most significant first, in decimal joined by "."; no version gives
// "unavailable via DXGI".
std::string DriverVersionText(std::optional<std::uint64_t> version);

DebugMessageSummary CollectDebugMessages(const platform::gpu::InfoQueue* queue);

} // namespace native
