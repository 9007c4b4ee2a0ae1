#pragma once
// Gives the update engine its way to the update server (HTTP and delta patches through the
// platform layer). The supervisor and its tests call it once at start.

namespace updater
{

void UseNetworkServerAccess();

} // namespace updater
