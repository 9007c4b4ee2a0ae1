#pragma once
// What reaches the update server: its HTTP requests and the delta patches it serves. The
// supervisor installs both (updater/network); a build without them (the update helper, which
// installs only from local stores) links no HTTP client and no delta interface, and every such
// request fails with "This build installs only from a local store.".

#include "platform/http.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace updater
{

struct ServerAccess
{
    platform::HttpResponse (*fetch)(const platform::HttpRequest& request) = nullptr;
    std::optional<std::uint64_t> (*deltaTargetSize)(std::span<const std::uint8_t> patch) = nullptr;
    std::optional<std::vector<std::uint8_t>> (*applyDelta)(std::span<const std::uint8_t> source,
                                                           std::span<const std::uint8_t> patch) = nullptr;
};

void InstallServerAccess(const ServerAccess& access);
const ServerAccess& CurrentServerAccess();
// True when this build can talk to the update server at all.
bool HasServerAccess();
// One request through the installed access; throws the local-store sentence without one.
platform::HttpResponse FetchFromServer(const platform::HttpRequest& request);
// Throws "This build installs only from a local store.".
[[noreturn]] void ThrowLocalStoreOnly();

} // namespace updater
