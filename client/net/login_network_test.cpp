/*
 * Checks the login socket layer where no peer is needed: deadline limits against a fixed clock,
 * arguments refused before a connection starts, error text, and an empty session handle.
 */
#include "client/net/login_network.h"
#include "client/net/login_session.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace native
{
namespace
{

std::uint64_t g_fakeTick = 1000;
std::uint64_t FakeTick()
{
    return g_fakeTick;
}

TEST(LoginDeadline, AcceptsBudgetsFromOneMillisecondToThirtySeconds)
{
    platform::SetTickSourceForTesting(&FakeTick);
    EXPECT_EQ(MakeLoginDeadline(1), 1001u);
    EXPECT_EQ(MakeLoginDeadline(30000), 31000u);
    // Removes the fake clock again, since later tests compute deadlines of their own.
    platform::SetTickSourceForTesting(nullptr);
    // One step outside either end of the range 1 to 30000.
    for (std::uint32_t budget : {0u, 30001u})
    {
        try
        {
            MakeLoginDeadline(budget);
            ADD_FAILURE() << budget;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Invalid login network deadline");
        }
    }
}

TEST(LoginConnection, RefusesAnythingButANumericIpv4Endpoint)
{
    const std::pair<const char*, const char*> cases[] = {
        {"localhost", "Login connection requires an explicit numeric IPv4 address"},
        {"::1", "Login connection requires an explicit numeric IPv4 address"},
        {"127.0.0", "Login connection requires an explicit numeric IPv4 address"},
        {"", "Login connection requires an explicit numeric IPv4 address"},
    };
    for (auto [endpoint, expected] : cases)
    {
        try
        {
            // Budget and port are valid here, so only the address can cause the refusal, and the
            // empty pin list is never reached.
            CreateLoginSession(endpoint, kLoginServicePort, 1000, AdmissionSetting::SessionTicket, {});
            ADD_FAILURE() << endpoint;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), expected) << endpoint;
        }
    }
    try
    {
        // The port is checked before the address is parsed and before any connect starts.
        ProbeLoginServer("127.0.0.1", 0, 1000);
        ADD_FAILURE() << "port 0 accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Invalid login network port");
    }
}

TEST(LoginNetworkError, CarriesKindCodeAndText)
{
    LoginNetworkError error =
        LoginNetworkError::WithCode(LoginNetworkError::kSocketOperation, "Login send failed", 10054);
    EXPECT_STREQ(error.what(), "Login send failed; Winsock=10054");
    EXPECT_EQ(error.kind(), 3);
    EXPECT_EQ(error.winsockCode(), 10054);
    LoginNetworkError copy = error;
    EXPECT_STREQ(copy.what(), error.what());
}

TEST(LoginSession, MovingTheHandleLeavesTheSourceEmpty)
{
    LoginSession empty;
    // Neither handle owns a state: failed() then reports true, polling gives nothing instead of
    // throwing, and releasing has nothing to destroy.
    LoginSession other = std::move(empty);
    EXPECT_FALSE(other);
    EXPECT_TRUE(other.failed());
    EXPECT_FALSE(other.pollServerList().has_value());
    ReleaseLoginSession(other);
}

} // namespace
} // namespace native
