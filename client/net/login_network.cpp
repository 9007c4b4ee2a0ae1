/*
 * Moves login frames over one non-blocking TCP socket, with a deadline on the calls that wait.
 * MakeLoginDeadline turns a budget into an absolute tick, which the connect, send and receive
 * calls hand to WaitLoginSocket, so retries do not extend the time. Received bytes go through
 * ReadLoginFrameOnce into the caller's FrameReassembler, which holds a partial frame between
 * calls. ReceiveLoginFrame waits for a packet, PollLoginFrame takes only what is already there,
 * and ProbeLoginServer runs the sequence once up to the greeting. Socket failures leave as
 * LoginNetworkError with a kind.
 */
#include "client/net/login_network.h"

#include "platform/clock.h"
#include "platform/errors.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

// Codes that mean try again rather than a broken connection: nothing ready yet, or the call was
// interrupted.
bool IsTransient(std::uint32_t code)
{
    return code == platform::kWsaEwouldblock || code == platform::kWsaEintr;
}

// The separate kind lets MarkSessionFailedUnlessTimeout keep a session usable after a wait that
// merely ran out.
[[noreturn]] void ThrowTimedOut()
{
    throw LoginNetworkError(LoginNetworkError::kTimedOut, "Login network operation timed out", 0);
}

} // namespace

// Receives at most what the reassembler wants (and at most one buffer) into a zeroed
// buffer and feeds it. Returns the first completed packet, if any; sets closed when the
// peer closed the connection at a frame boundary.
std::optional<WorldPacket> ReadLoginFrameOnce(const platform::Socket& socket, FrameReassembler& reassembler,
                                              bool& closed, bool& wouldBlock)
{
    std::array<std::uint8_t, kReceiveBufferSize> buffer{};
    // With 10000 bytes still wanted this reads at most 4096; the caller has to come back for the
    // rest.
    std::size_t want = std::min(reassembler.bytesWanted(), buffer.size());
    std::uint32_t code = 0;
    std::ptrdiff_t got = platform::ReceiveSome(socket, buffer.data(), want, code);
    closed = false;
    wouldBlock = false;
    if (got < 0)
    {
        if (IsTransient(code))
        {
            wouldBlock = true;
            return std::nullopt;
        }
        throw LoginNetworkError::WithCode(LoginNetworkError::kSocketOperation, "Login receive failed", code);
    }
    if (got == 0)
    {
        // Throws if the stream ends inside a frame, so closed is set only for an end between
        // frames.
        reassembler.assertFrameBoundary();
        closed = true;
        return std::nullopt;
    }
    std::vector<WorldPacket> packets;
    try
    {
        packets = reassembler.feed(buffer.data(), static_cast<std::size_t>(got));
    }
    catch (...)
    {
        WipeBytes(buffer);
        throw;
    }
    WipeBytes(buffer);
    if (packets.empty())
    {
        return std::nullopt;
    }
    // bytesWanted never lets one read complete more than one frame.
    return std::move(packets.front());
}

LoginNetworkError LoginNetworkError::WithCode(int kind, std::string_view message, std::uint32_t code)
{
    return LoginNetworkError(kind, std::string(message) + "; Winsock=" + std::to_string(code),
                             static_cast<int>(code));
}

std::uint64_t MakeLoginDeadline(std::uint32_t budgetMs)
{
    // Since at least 1 is added, the result is not 0, the value LoginSession::sendBefore takes to
    // mean that no deadline was made yet.
    if (budgetMs < 1 || budgetMs > kMaxLoginBudgetMs)
    {
        throw std::runtime_error("Invalid login network deadline");
    }
    return platform::TickCount64() + budgetMs;
}

// When this throws, the destructor does not run, so WsaCleanup is called only after a successful
// startup.
WinsockUse::WinsockUse()
{
    std::uint32_t code = platform::WsaStartup();
    if (code != 0)
    {
        throw LoginNetworkError::WithCode(LoginNetworkError::kStartup, "WSAStartup failed", code);
    }
}

WinsockUse::~WinsockUse()
{
    platform::WsaCleanup();
}

platform::Socket CreateLoginSocket()
{
    std::uint32_t code = 0;
    platform::Socket socket = platform::CreateTcpSocket(code);
    if (!socket.valid())
    {
        throw LoginNetworkError::WithCode(LoginNetworkError::kConnection, "Cannot create login socket", code);
    }
    return socket;
}

// The port and address checks throw std::runtime_error before the try block, so bad arguments are
// not reported as connection failures. Past them, the connect is started without blocking and
// finished by a wait for writability.
void ConnectLoginSocket(const platform::Socket& socket, std::string_view endpoint, std::uint16_t port,
                        std::uint64_t deadline)
{
    if (port == 0)
    {
        throw std::runtime_error("Invalid login network port");
    }
    std::optional<platform::Ipv4Address> address = platform::ParseNumericIpv4(endpoint);
    if (!address)
    {
        throw std::runtime_error("Login connection requires an explicit numeric IPv4 address");
    }
    try
    {
        std::uint32_t code = platform::SetNonBlocking(socket);
        if (code != 0)
        {
            throw LoginNetworkError::WithCode(LoginNetworkError::kConnection,
                                              "Cannot make login socket nonblocking", code);
        }
        code = platform::StartConnect(socket, *address, port);
        if (code == 0)
        {
            return;
        }
        if (code != platform::kWsaEwouldblock && code != platform::kWsaEinprogress)
        {
            throw LoginNetworkError::WithCode(LoginNetworkError::kConnection, "Login connection failed",
                                              code);
        }
        // Writability alone does not tell success; a refused connect appears as the pending socket
        // error that WaitLoginSocket reads.
        WaitLoginSocket(socket, true, deadline);
    }
    catch (const LoginNetworkError& error)
    {
        // Every failure while connecting is a connection failure; text and code stay.
        throw LoginNetworkError(LoginNetworkError::kConnection, error.what(), error.winsockCode());
    }
}

// Returns once the socket is ready in the wanted direction; the other ways out throw. The tick is
// read anew on each pass, so interrupted or inconclusive waits use up the same deadline.
void WaitLoginSocket(const platform::Socket& socket, bool forWrite, std::uint64_t deadline)
{
    for (;;)
    {
        std::uint64_t now = platform::TickCount64();
        if (now >= deadline)
        {
            ThrowTimedOut();
        }
        // Deadlines from MakeLoginDeadline are at most 30000 ms away, so the cap only guards the
        // narrowing to int.
        int remaining = static_cast<int>(std::min<std::uint64_t>(deadline - now, kMaxLoginBudgetMs));
        platform::SocketReadiness readiness;
        std::uint32_t code = 0;
        int result = platform::WaitSocket(socket, forWrite, remaining, readiness, code);
        if (result < 0)
        {
            if (code == platform::kWsaEintr)
            {
                continue;
            }
            throw LoginNetworkError::WithCode(LoginNetworkError::kSocketOperation,
                                              "Login probe select failed", code);
        }
        if (result == 0)
        {
            ThrowTimedOut();
        }
        // Looked at before readiness, because a socket with an error can also count as ready.
        std::uint32_t pending = 0;
        if (!platform::PendingSocketError(socket, pending, code))
        {
            throw LoginNetworkError::WithCode(LoginNetworkError::kSocketOperation,
                                              "Cannot inspect login socket error", code);
        }
        if (pending != 0)
        {
            throw LoginNetworkError::WithCode(LoginNetworkError::kSocketOperation, "Login socket failed",
                                              pending);
        }
        if (readiness.ready)
        {
            return;
        }
    }
}

void SendAllOnLoginSocket(const platform::Socket& socket, const std::uint8_t* bytes, std::size_t count,
                          std::uint64_t deadline)
{
    std::size_t done = 0;
    while (done < count)
    {
        // A send may take only part: of 133 bytes, 100 may go first, and the next pass waits again
        // and sends 33 from offset 100. A transient failure leaves done as it was.
        WaitLoginSocket(socket, true, deadline);
        std::uint32_t code = 0;
        std::ptrdiff_t sent = platform::SendSome(socket, bytes + done, count - done, code);
        if (sent == 0)
        {
            throw LoginNetworkError(LoginNetworkError::kPeerClosed, "Login peer closed during send", 0);
        }
        if (sent < 0)
        {
            if (IsTransient(code))
            {
                continue;
            }
            throw LoginNetworkError::WithCode(LoginNetworkError::kSocketOperation, "Login send failed", code);
        }
        done += static_cast<std::size_t>(sent);
    }
}

WorldPacket ReceiveLoginFrame(const platform::Socket& socket, FrameReassembler& reassembler,
                              std::uint64_t deadline)
{
    for (;;)
    {
        // A partial frame or a read that would block returns neither packet nor close; the loop
        // then waits again with the partial bytes kept in the reassembler.
        WaitLoginSocket(socket, false, deadline);
        bool closed = false;
        bool wouldBlock = false;
        std::optional<WorldPacket> packet = ReadLoginFrameOnce(socket, reassembler, closed, wouldBlock);
        if (closed)
        {
            throw LoginNetworkError(LoginNetworkError::kPeerClosed,
                                    "Login peer closed before the expected frame", 0);
        }
        if (packet)
        {
            return std::move(*packet);
        }
    }
}

std::optional<WorldPacket> PollLoginFrame(const platform::Socket& socket, FrameReassembler& reassembler,
                                          const char* pollFailedText)
{
    for (;;)
    {
        platform::SocketReadiness readiness;
        std::uint32_t code = 0;
        // A timeout of 0 makes this a look, not a wait.
        int result = platform::WaitSocket(socket, false, 0, readiness, code);
        if (result < 0)
        {
            if (code == platform::kWsaEintr)
            {
                continue;
            }
            throw LoginNetworkError::WithCode(LoginNetworkError::kSocketOperation, pollFailedText, code);
        }
        if (result == 0 || !readiness.ready)
        {
            return std::nullopt;
        }
        bool closed = false;
        bool wouldBlock = false;
        std::optional<WorldPacket> packet = ReadLoginFrameOnce(socket, reassembler, closed, wouldBlock);
        if (closed)
        {
            throw LoginNetworkError(LoginNetworkError::kPeerClosed, "Login peer closed", 0);
        }
        if (packet)
        {
            return packet;
        }
        if (wouldBlock)
        {
            return std::nullopt;
        }
        // A partial read: look again whether the rest of the frame is already waiting.
    }
}

LoginGreeting ProbeLoginServer(std::string_view endpoint, std::uint16_t port, std::uint32_t budgetMs)
{
    std::uint64_t deadline = MakeLoginDeadline(budgetMs);
    // Declared before the socket, so on an exception the socket is destroyed first and WsaCleanup
    // runs after it.
    WinsockUse winsock;
    platform::Socket socket = CreateLoginSocket();
    ConnectLoginSocket(socket, endpoint, port, deadline);
    // The null argument means no cipher: the greeting comes before any key exists.
    FrameReassembler reassembler(nullptr);
    WorldPacket packet = ReceiveLoginFrame(socket, reassembler, deadline);
    if (packet.opcode != kOpcodeLoginGreeting)
    {
        WipeBytes(packet.payload);
        throw std::runtime_error("Expected original A101 login greeting");
    }
    LoginGreeting greeting{};
    // A payload of 100 bytes fills the first 100 and leaves 95 zeros; one beyond 195 is cut.
    std::copy_n(packet.payload.begin(), std::min(packet.payload.size(), greeting.size()), greeting.begin());
    socket.close();
    return greeting;
}

} // namespace native
