/*
 * Runs the pipe server in a console or as a service that ends itself when idle. In service mode a
 * watcher thread runs beside the serving loop, and both share ServerState: the stop flag, the
 * connection count and the last activity tick. A control request, the idle limit or the end of the
 * loop all lead to RequestStop.
 */
#include "updater/update_service.h"

#include "platform/clock.h"
#include "platform/service.h"
#include "updater/pipe_server.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace updater
{
namespace
{

std::mutex gIdleMutex;
std::condition_variable gIdleWake;

void ReportStatus(platform::ServiceState state)
{
    platform::ReportServiceStatus(kUpdateServiceName, state);
}

void RequestStop()
{
    HelperServerState& state = ServerState();
    // The exchange lets only the first caller through, so StopPending is reported once.
    if (state.stopRequested.exchange(true))
    {
        return;
    }
    ReportStatus(platform::ServiceState::StopPending);
    // Waking the loop directly (not by a connection) also reaches it between two clients.
    WakeUpdatePipe();
    gIdleWake.notify_all();
}

// With the default timings the tick is checked every 10 seconds, so the stop comes up to about 10
// seconds after the 300-second limit. An open connection holds it off however old the tick is.
void WatchServiceIdle(const ServiceTimings timings)
{
    HelperServerState& state = ServerState();
    std::unique_lock lock(gIdleMutex);
    while (!state.stopRequested)
    {
        gIdleWake.wait_for(lock, std::chrono::milliseconds(timings.idleCheckMilliseconds));
        if (state.stopRequested || state.activeConnections > 0)
        {
            continue;
        }
        if (platform::TickCount64() - state.lastActivityTick < timings.idleLimitMilliseconds)
        {
            continue;
        }
        lock.unlock();
        RequestStop();
        lock.lock();
    }
}

bool InstallRootUsable(const std::string& root)
{
    const std::filesystem::path path(root);
    std::error_code ignored;
    return path.is_absolute() && std::filesystem::is_directory(path / "Game", ignored) &&
           std::filesystem::is_directory(path / "Launcher", ignored);
}

} // namespace

void UpdateServiceControlStop()
{
    RequestStop();
}

void UpdateServiceMain(const PipeServerSettings& settings, const ServiceTimings& timings)
{
    HelperServerState& state = ServerState();
    // Set before the watcher starts, so the first client gets the full idle limit to connect.
    state.lastActivityTick = platform::TickCount64();
    std::thread watcher(WatchServiceIdle, timings);
    ReportStatus(platform::ServiceState::Running);
    ServeUpdatePipe(settings);
    // If the server loop ended by itself, the stop flag is still unset; without this call the
    // watcher would keep looping and join would wait for it.
    RequestStop();
    watcher.join();
    ReportStatus(platform::ServiceState::Stopped);
}

int RunHelperServer(std::string_view switchName, const std::string& installRoot, std::string& out)
{
    if (!InstallRootUsable(installRoot))
    {
        out += "error: the install folder must be absolute and hold Game and Launcher\n";
        return 2;
    }
    ServerState().servedInstallRoot = installRoot;
    const PipeServerSettings settings = PipeServerSettingsFromEnvironment();
    if (switchName == "--serve")
    {
        return ServeUpdatePipe(settings);
    }
    const bool dispatched = platform::RunServiceDispatcher(
        kUpdateServiceName, [&] { UpdateServiceMain(settings, ServiceTimings{}); },
        [](platform::ServiceControl) { UpdateServiceControlStop(); });
    return dispatched ? 0 : 1;
}

} // namespace updater
