#pragma once
// Services (the service control manager: StartServiceCtrlDispatcherW,
// RegisterServiceCtrlHandlerExW, SetServiceStatus, OpenServiceW, StartServiceW,
// QueryServiceStatusEx): a daemon process with its own control verbs. A running service
// keeps a status record <service folder>/<name>.status ("<state> <pid>"), written
// atomically, which is what QueryServiceStatus reads; the stop control is SIGTERM (what
// systemd and kill send). A service is registered either as a systemd unit (system-wide
// installs) or by a record <name>.argv in the service folder (its argument vector, one
// NUL-terminated argument each), which StartService runs.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

inline constexpr std::uint32_t kErrorServiceDoesNotExist = 1060;
inline constexpr std::uint32_t kErrorServiceAlreadyRunning = 1056;
inline constexpr std::uint32_t kErrorFailedServiceControllerConnect = 1063;

enum class ServiceState
{
    Running,
    StopPending,
    Stopped,
};

struct ServiceStatus
{
    ServiceState state = ServiceState::Stopped;
    std::int32_t processId = 0;
    std::uint32_t ownerUserId = 0; // who wrote the record: only that user's process is the service
};

// SERVICE_QUERY_STATUS and QueryServiceStatusEx. nullopt with kErrorServiceDoesNotExist when
// the service is neither registered nor has run.
std::optional<ServiceStatus> QueryServiceStatus(std::string_view name);

// StartServiceW: runs the registration's argument vector as a detached process that knows it
// was started as the service. kErrorServiceAlreadyRunning when its record says running;
// kErrorServiceDoesNotExist without a registration.
bool StartService(std::string_view name);

// Registers a service by its argument vector (the record StartService runs).
bool RegisterService(std::string_view name, const std::vector<std::string>& argv);

// SetServiceStatus for this process.
bool ReportServiceStatus(std::string_view name, ServiceState state);

enum class ServiceControl
{
    Stop,
};

// StartServiceCtrlDispatcherW with one service: false (kErrorFailedServiceControllerConnect)
// at once when the process was not started as a service (by StartService or systemd).
// Otherwise runs serviceMain on its own thread while this thread turns the stop signals
// (SIGTERM, SIGINT) into control(Stop), and returns true when serviceMain has returned.
bool RunServiceDispatcher(std::string_view name, const std::function<void()>& serviceMain,
                          const std::function<void(ServiceControl)>& control);

} // namespace platform
