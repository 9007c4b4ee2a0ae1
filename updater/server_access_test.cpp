// The updater's tests run the supervisor's engine: the network access is installed for the
// whole test program before any test starts, as the supervisor's main does. Tests of the
// helper's build take it away for their own duration.

#include "updater/network/network_access.h"
#include "updater/server_access.h"

#include <gtest/gtest.h>

namespace
{

const bool g_installed = (updater::UseNetworkServerAccess(), true);

TEST(ServerAccess, TheSupervisorsEngineCanReachTheServer)
{
    EXPECT_TRUE(g_installed);
    EXPECT_TRUE(updater::HasServerAccess());
}

} // namespace
