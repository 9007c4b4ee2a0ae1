#include "platform/net_socket.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace platform
{
namespace
{

TEST(NetSocket, ParsesOnlyDottedNumericIpv4)
{
    EXPECT_EQ(ParseNumericIpv4("127.0.0.1"), (Ipv4Address{127, 0, 0, 1}));
    EXPECT_EQ(ParseNumericIpv4("10.20.30.255"), (Ipv4Address{10, 20, 30, 255}));
    for (const char* bad :
         {"", "localhost", "::1", "127.1", "127.0.0.256", "127.0.0.1 ", "1.2.3.4.5", "0x7f.0.0.1"})
    {
        EXPECT_FALSE(ParseNumericIpv4(bad).has_value()) << bad;
    }
}

TEST(NetSocket, LoopbackConnectionCarriesBytesAndReportsClose)
{
    std::uint32_t code = 0;
    Socket listener = ListenTcp({127, 0, 0, 1}, 0, 4, code);
    ASSERT_TRUE(listener.valid()) << code;
    std::uint16_t port = LocalPort(listener).value_or(0);
    ASSERT_NE(port, 0);

    Socket client = CreateTcpSocket(code);
    ASSERT_EQ(SetNonBlocking(client), 0u);
    std::uint32_t started = StartConnect(client, {127, 0, 0, 1}, port);
    EXPECT_TRUE(started == 0 || started == kWsaEinprogress || started == kWsaEwouldblock) << started;
    SocketReadiness readiness;
    ASSERT_EQ(WaitSocket(client, true, 5000, readiness, code), 1);
    EXPECT_TRUE(readiness.ready);
    std::uint32_t pending = 1;
    ASSERT_TRUE(PendingSocketError(client, pending, code));
    EXPECT_EQ(pending, 0u);

    ASSERT_EQ(WaitSocket(listener, false, 5000, readiness, code), 1);
    Socket server = AcceptConnection(listener, code);
    ASSERT_TRUE(server.valid());
    ASSERT_EQ(SetNonBlocking(server), 0u);

    std::uint8_t buffer[4] = {};
    EXPECT_EQ(ReceiveSome(server, buffer, sizeof buffer, code), -1);
    EXPECT_EQ(code, kWsaEwouldblock);
    const std::uint8_t hello[3] = {1, 2, 3};
    EXPECT_EQ(SendSome(client, hello, 3, code), 3);
    ASSERT_EQ(WaitSocket(server, false, 5000, readiness, code), 1);
    EXPECT_EQ(ReceiveSome(server, buffer, sizeof buffer, code), 3);
    EXPECT_TRUE(TcpRoundTripMicroseconds(client).has_value());

    client.close();
    ASSERT_EQ(WaitSocket(server, false, 5000, readiness, code), 1);
    EXPECT_TRUE(readiness.ready);
    EXPECT_EQ(ReceiveSome(server, buffer, sizeof buffer, code), 0);
}

// A connected pair on loopback: the first end and the accepted one.
struct LoopbackPair
{
    Socket client;
    Socket server;
};

LoopbackPair ConnectLoopback()
{
    LoopbackPair pair;
    std::uint32_t code = 0;
    Socket listener = ListenTcp({127, 0, 0, 1}, 0, 4, code);
    EXPECT_TRUE(listener.valid()) << code;
    pair.client = CreateTcpSocket(code);
    EXPECT_EQ(SetNonBlocking(pair.client), 0u);
    StartConnect(pair.client, {127, 0, 0, 1}, LocalPort(listener).value_or(0));
    SocketReadiness readiness;
    EXPECT_EQ(WaitSocket(listener, false, 5000, readiness, code), 1);
    pair.server = AcceptConnection(listener, code);
    EXPECT_TRUE(pair.server.valid());
    return pair;
}

// The wait ends for the peer's bytes, for a wake set before it or during it (taken once), and
// otherwise only at its time.
TEST(NetSocket, AWakeEndsAReadWaitOnceAndDataStillCounts)
{
    LoopbackPair pair = ConnectLoopback();
    SocketWake wake;
    SocketReadiness readiness;
    std::uint32_t code = 0;
    bool woken = true;

    EXPECT_EQ(WaitSocketOrWake(pair.server, wake, 0, readiness, woken, code), 0);
    EXPECT_FALSE(woken);

    wake.set();
    wake.set();
    EXPECT_EQ(WaitSocketOrWake(pair.server, wake, 5000, readiness, woken, code), 1);
    EXPECT_TRUE(woken);
    EXPECT_FALSE(readiness.ready);
    // Two sets before the wait were taken by it.
    EXPECT_EQ(WaitSocketOrWake(pair.server, wake, 0, readiness, woken, code), 0);

    std::thread setter([&] { wake.set(); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitSocketOrWake(pair.server, wake, 30000, readiness, woken, code), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(woken);
    setter.join();

    const std::uint8_t byte = 7;
    EXPECT_EQ(SendSome(pair.client, &byte, 1, code), 1);
    wake.set();
    EXPECT_EQ(WaitSocketOrWake(pair.server, wake, 5000, readiness, woken, code), 1);
    EXPECT_TRUE(readiness.ready);
    EXPECT_TRUE(woken);
    pair.client.close();
    EXPECT_EQ(WaitSocketOrWake(pair.server, wake, 5000, readiness, woken, code), 1);
    EXPECT_TRUE(readiness.ready);
    EXPECT_FALSE(woken);
}

} // namespace
} // namespace platform
