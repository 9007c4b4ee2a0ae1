/*
 * Fills a ServerAccess with the platform layer's HTTP fetch and delta functions and installs it
 * for the update engine.
 */
#include "updater/network/network_access.h"

#include "platform/delta.h"
#include "platform/http.h"
#include "updater/server_access.h"

namespace updater
{

void UseNetworkServerAccess()
{
    ServerAccess access;
    access.fetch = &platform::HttpFetch;
    access.deltaTargetSize = &platform::DeltaTargetSizeOf;
    access.applyDelta = &platform::ApplyDelta;
    InstallServerAccess(access);
}

} // namespace updater
