/*
 * Checks the socket layer against the real loopback interface, with no mocks. One test covers the
 * address parser; the other takes a listener, a client and the accepted server socket through
 * connect, accept, transfer and close. Its steps depend on each other, so the ones that later
 * steps need use ASSERT.
 */
#include "platform/net_socket.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

namespace platform
{
namespace
{

TEST(NetSocket, ParsesOnlyDottedNumericIpv4)
{
    EXPECT_EQ(ParseNumericIpv4("127.0.0.1"), (Ipv4Address{127, 0, 0, 1}));
    EXPECT_EQ(ParseNumericIpv4("10.20.30.255"), (Ipv4Address{10, 20, 30, 255}));
    // Shortened, hexadecimal and padded forms are listed because looser parsers accept some of
    // them, such as "127.1" for 127.0.0.1.
    for (const char* bad :
         {"", "localhost", "::1", "127.1", "127.0.0.256", "127.0.0.1 ", "1.2.3.4.5", "0x7f.0.0.1"})
    {
        EXPECT_FALSE(ParseNumericIpv4(bad).has_value()) << bad;
    }
}

TEST(NetSocket, LoopbackConnectionCarriesBytesAndReportsClose)
{
    std::uint32_t code = 0;
    // Port 0 lets the system pick a free port, so parallel runs do not collide.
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
    // Starts at 1 so that the 0 expected below must have been written by the query.
    std::uint32_t pending = 1;
    ASSERT_TRUE(PendingSocketError(client, pending, code));
    EXPECT_EQ(pending, 0u);

    ASSERT_EQ(WaitSocket(listener, false, 5000, readiness, code), 1);
    Socket server = AcceptConnection(listener, code);
    ASSERT_TRUE(server.valid());
    ASSERT_EQ(SetNonBlocking(server), 0u);

    std::uint8_t buffer[4] = {};
    // Nothing has been sent yet, so an empty non-blocking socket must report would-block, not 0,
    // which means end of stream.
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

} // namespace
} // namespace platform
