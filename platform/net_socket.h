#pragma once
// Winsock stand-in: IPv4 TCP sockets over POSIX, non-blocking, waited on with poll. Every
// failing call returns the Winsock code its Windows counterpart would report (errno mapped
// through WinsockCodeFromErrno), so callers can print "; Winsock=<code>" texts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform
{

using Ipv4Address = std::array<std::uint8_t, 4>; // first octet first

// WSAStartup / WSACleanup. There is nothing to start on Linux; the calls keep the pairing
// that callers rely on (every start is released once) and report the active count.
std::uint32_t WsaStartup(); // 0 on success, else a Winsock code
void WsaCleanup();
int WsaActiveCount();

// inet_pton for AF_INET: only the dotted form with four decimal parts; names and IPv6 fail.
std::optional<Ipv4Address> ParseNumericIpv4(std::string_view text);

// One socket handle; closed by its destructor.
class Socket
{
  public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();

  private:
    int fd_ = -1;
};

// socket(AF_INET, SOCK_STREAM, IPPROTO_TCP). An invalid socket and the code on failure.
Socket CreateTcpSocket(std::uint32_t& code);

// ioctlsocket(FIONBIO, 1). 0 or a Winsock code.
std::uint32_t SetNonBlocking(const Socket& socket);

// connect. 0 when connected at once, else the Winsock code (kWsaEwouldblock or
// kWsaEinprogress while the connection is under way).
std::uint32_t StartConnect(const Socket& socket, const Ipv4Address& address, std::uint16_t port);

// select on one socket: its read or write set and its exception set, with a timeout in
// milliseconds (0 = just look). Returns -1 with code set on failure, 0 on time-out, else 1
// with the readiness flags set.
struct SocketReadiness
{
    bool ready = false;     // in the read or write set
    bool exception = false; // in the exception set (error or hang-up)
};
int WaitSocket(const Socket& socket, bool forWrite, int timeoutMs, SocketReadiness& readiness,
               std::uint32_t& code);

// getsockopt(SO_ERROR): returns false with code set when the query fails; otherwise pending
// holds the socket's pending error as a Winsock code (0 for none).
bool PendingSocketError(const Socket& socket, std::uint32_t& pending, std::uint32_t& code);

// send / recv: the byte count, 0 (recv: the peer closed; send: nothing went out) or -1 with
// code set (kWsaEwouldblock when nothing can move right now). send never raises SIGPIPE.
std::ptrdiff_t SendSome(const Socket& socket, const std::uint8_t* bytes, std::size_t count,
                        std::uint32_t& code);
std::ptrdiff_t ReceiveSome(const Socket& socket, std::uint8_t* bytes, std::size_t count, std::uint32_t& code);

// WSAIoctl(SIO_TCP_INFO): the smoothed round-trip time in microseconds, none on failure.
std::optional<std::uint32_t> TcpRoundTripMicroseconds(const Socket& socket);

// Server side, for local test peers: bind and listen on an address and port (0 = chosen by
// the system), and accept one waiting connection (non-blocking listener: kWsaEwouldblock
// when none waits).
Socket ListenTcp(const Ipv4Address& address, std::uint16_t port, int backlog, std::uint32_t& code);
std::optional<std::uint16_t> LocalPort(const Socket& socket);
Socket AcceptConnection(const Socket& listener, std::uint32_t& code);
// shutdown(SD_SEND): ends the sending direction (the peer reads the end of the stream) while
// this side can still read what the peer sends; test peers close this way so that bytes the
// peer sent last are not answered with a reset.
void ShutdownSend(const Socket& socket);
// shutdown(SD_BOTH) from another thread: a wait on the socket there returns at once and its
// read sees the end of the stream (the descriptor stays open until the socket is closed).
void ShutdownBoth(const Socket& socket);

} // namespace platform
