#pragma once
// The update service: the pipe server run under the service manager for one install, which
// stops by itself after five minutes without a connection; or, with --serve, the same server
// in a console without the idle rule.

#include <cstdint>
#include <string>
#include <string_view>

namespace updater
{

struct PipeServerSettings;

inline constexpr std::uint64_t kServiceIdleLimitMilliseconds = 300000;
inline constexpr std::uint64_t kServiceIdleCheckMilliseconds = 10000;

// switchName is "--serve" or "--service". Messages for the console go to out (the caller
// prints them as they come: in --serve mode the server runs until the process ends).
int RunHelperServer(std::string_view switchName, const std::string& installRoot, std::string& out);

// The service's parts, also used by the tests with short idle times.
struct ServiceTimings
{
    std::uint64_t idleLimitMilliseconds = kServiceIdleLimitMilliseconds;
    std::uint64_t idleCheckMilliseconds = kServiceIdleCheckMilliseconds;
};
void UpdateServiceMain(const PipeServerSettings& settings, const ServiceTimings& timings);
void UpdateServiceControlStop();

} // namespace updater
