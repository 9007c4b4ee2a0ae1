// What the test realm keeps over a long run: a thread per connection only while the
// connection lives (an idle one ends at its deadline), a bounded number of connections at
// once, and the newest events only.

#include "client/net/login_session.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

realm::TestRealmConfig Config()
{
    realm::TestRealmConfig config;
    config.lifetimeMs = 20000;
    config.accounts = {{"alice", "wonder", 0, 4242, 7}};
    config.servers = {{1, 0, 120, 1000, "Ashfall", {127, 0, 0, 9}, 0}};
    return config;
}

platform::Socket Dial(std::uint16_t port)
{
    std::uint32_t code = 0;
    platform::Socket socket = platform::CreateTcpSocket(code);
    EXPECT_EQ(platform::StartConnect(socket, {127, 0, 0, 1}, port), 0u);
    return socket;
}

// The first bytes the realm sends on a connection: a count, or 0 when it closed it first.
std::ptrdiff_t FirstRead(const platform::Socket& socket)
{
    platform::SocketReadiness readiness;
    std::uint32_t code = 0;
    if (platform::WaitSocket(socket, false, 5000, readiness, code) != 1)
    {
        return -1;
    }
    std::uint8_t buffer[512];
    return platform::ReceiveSome(socket, buffer, sizeof buffer, code);
}

// Waits (bounded) until the realm holds no connection thread.
bool AwaitNoConnectionThreads(const realm::TestRealm& realm)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (realm.connectionThreads() != 0 && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return realm.connectionThreads() == 0;
}

TEST(RealmConnections, ThreadsEndWithTheirConnectionsAndIdleOnesAtTheirDeadline)
{
    realm::TestRealmConfig config = Config();
    config.idleMs = 100;
    realm::TestRealm realm(config);

    // Connections that close at once leave nothing behind (fewer than the listener's backlog,
    // so that no connect waits for a retry).
    for (int i = 0; i < 12; ++i)
    {
        platform::Socket socket = Dial(realm.characterPort());
    }
    EXPECT_TRUE(AwaitNoConnectionThreads(realm)) << realm.connectionThreads();

    // Connections that stay open and say nothing are closed at their idle deadline, well
    // before the realm's lifetime.
    platform::Socket silent = Dial(realm.characterPort());
    native::LoginSession session =
        native::CreateLoginSession(realm.address(), realm.port(), 5000, native::AdmissionSetting::SessionTicket,
                                   {realm.modulusDigest()});
    EXPECT_EQ(FirstRead(silent), 0);
    EXPECT_TRUE(AwaitNoConnectionThreads(realm)) << realm.connectionThreads();
    EXPECT_ANY_THROW(session.login(native::MakeLoginCredentials(u"alice", u"wonder"), 5000));
}

TEST(RealmConnections, ConnectionsPastTheBoundAreClosedAtOnce)
{
    realm::TestRealmConfig config = Config();
    config.maxConnections = 2;
    realm::TestRealm realm(config);
    platform::Socket first = Dial(realm.port());
    EXPECT_GT(FirstRead(first), 0); // the greeting
    platform::Socket second = Dial(realm.port());
    EXPECT_GT(FirstRead(second), 0);
    platform::Socket third = Dial(realm.port());
    EXPECT_EQ(FirstRead(third), 0);
    // A place that frees up is served again.
    second.close();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::ptrdiff_t got = 0;
    while (got <= 0 && std::chrono::steady_clock::now() < end)
    {
        platform::Socket again = Dial(realm.port());
        got = FirstRead(again);
    }
    EXPECT_GT(got, 0);
}

TEST(RealmConnections, EventsKeepTheNewestUpToTheLimit)
{
    realm::TestRealmConfig config = Config();
    config.historyLimit = 3;
    realm::TestRealm realm(config);
    for (int i = 0; i < 4; ++i)
    {
        native::LoginSession session =
            native::CreateLoginSession(realm.address(), realm.port(), 5000,
                                       native::AdmissionSetting::SessionTicket, {realm.modulusDigest()});
        EXPECT_EQ(session.login(native::MakeLoginCredentials(u"alice", u"wonder"), 5000).status, 0);
    }
    EXPECT_EQ(realm.events(), (std::vector<std::string>{"login alice", "greeting-reply", "login alice"}));
}

} // namespace
