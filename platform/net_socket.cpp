/*
 * Wraps IPv4 TCP sockets in a Winsock-like interface over POSIX calls. Failures come back as
 * Winsock codes translated from errno, with 0 for success, and Socket owns the descriptor and
 * closes it once. A client creates a socket, may make it non-blocking, starts the connect, waits
 * for writability and then asks for the pending error, while a server goes through ListenTcp and
 * AcceptConnection. The startup count is the only state shared between calls, and no socket
 * function here consults it.
 */
#include "platform/net_socket.h"

#include "platform/errors.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace platform
{
namespace
{

std::atomic<int> g_wsaActive{0};

std::uint32_t CodeFromErrno(int err)
{
    return WinsockCodeFromErrno(err);
}

sockaddr_in MakeAddress(const Ipv4Address& address, std::uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // The address bytes are already in network order, so they are copied as they are; only the
    // port needs htons.
    std::memcpy(&addr.sin_addr.s_addr, address.data(), 4);
    return addr;
}

} // namespace

std::uint32_t WsaStartup()
{
    g_wsaActive.fetch_add(1);
    return 0;
}

void WsaCleanup()
{
    int current = g_wsaActive.load();
    // A failed exchange reloads current, so the test for zero is repeated on the fresh value. A
    // plain decrement could take the count below zero when cleanups outnumber startups.
    while (current > 0 && !g_wsaActive.compare_exchange_weak(current, current - 1))
    {
    }
}

int WsaActiveCount()
{
    return g_wsaActive.load();
}

std::optional<Ipv4Address> ParseNumericIpv4(std::string_view text)
{
    if (text.empty() || text.size() > 15)
    {
        return std::nullopt;
    }
    // inet_pton needs a terminated string, which a string_view does not promise.
    std::string copy(text);
    in_addr addr{};
    if (inet_pton(AF_INET, copy.c_str(), &addr) != 1)
    {
        return std::nullopt;
    }
    Ipv4Address out{};
    std::memcpy(out.data(), &addr.s_addr, 4);
    return out;
}

Socket::~Socket()
{
    close();
}

Socket::Socket(Socket&& other) noexcept : fd_(other.fd_)
{
    // -1 marks a Socket that owns nothing, so the moved-from object's destructor leaves the
    // descriptor alone.
    other.fd_ = -1;
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other)
    {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void Socket::close()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
        fd_ = -1;
    }
}

Socket CreateTcpSocket(std::uint32_t& code)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
    {
        code = CodeFromErrno(errno);
        return Socket();
    }
    code = 0;
    return Socket(fd);
}

std::uint32_t SetNonBlocking(const Socket& socket)
{
    int flags = ::fcntl(socket.fd(), F_GETFL, 0);
    if (flags < 0 || ::fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK) < 0)
    {
        return CodeFromErrno(errno);
    }
    return 0;
}

// On a non-blocking socket a nonzero result need not be a failure: connect normally reports
// EINPROGRESS, and the outcome is read later with WaitSocket and PendingSocketError.
std::uint32_t StartConnect(const Socket& socket, const Ipv4Address& address, std::uint16_t port)
{
    sockaddr_in addr = MakeAddress(address, port);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
    {
        return 0;
    }
    return CodeFromErrno(errno);
}

// Returns -1 on failure with code set, 0 on timeout and 1 when poll reported something, which may
// be only an exception.
int WaitSocket(const Socket& socket, bool forWrite, int timeoutMs, SocketReadiness& readiness,
               std::uint32_t& code)
{
    readiness = SocketReadiness{};
    pollfd entry{};
    entry.fd = socket.fd();
    entry.events = forWrite ? POLLOUT : POLLIN;
    // poll would wait forever on a negative timeout; here it becomes an immediate check.
    int result = ::poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (result < 0)
    {
        code = CodeFromErrno(errno);
        return -1;
    }
    code = 0;
    if (result == 0)
    {
        return 0;
    }
    readiness.ready = (entry.revents & (forWrite ? POLLOUT : POLLIN)) != 0;
    readiness.exception = (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    // A hung-up or failed socket is readable on Windows: recv then reports the close or the
    // error.
    if (!forWrite && (entry.revents & (POLLHUP | POLLERR)) != 0)
    {
        readiness.ready = true;
    }
    return 1;
}

bool PendingSocketError(const Socket& socket, std::uint32_t& pending, std::uint32_t& code)
{
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &value, &length) != 0)
    {
        code = CodeFromErrno(errno);
        return false;
    }
    code = 0;
    // Reading SO_ERROR also clears it, so a second call does not see the same error again. On a
    // failed query pending is left untouched.
    pending = value == 0 ? 0 : CodeFromErrno(value);
    return true;
}

std::ptrdiff_t SendSome(const Socket& socket, const std::uint8_t* bytes, std::size_t count,
                        std::uint32_t& code)
{
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default. The count sent may be less than asked, and the caller sends the
    // rest.
    ssize_t sent = ::send(socket.fd(), bytes, count, MSG_NOSIGNAL);
    if (sent < 0)
    {
        code = CodeFromErrno(errno);
        return -1;
    }
    code = 0;
    return sent;
}

std::ptrdiff_t ReceiveSome(const Socket& socket, std::uint8_t* bytes, std::size_t count, std::uint32_t& code)
{
    ssize_t received = ::recv(socket.fd(), bytes, count, 0);
    if (received < 0)
    {
        code = CodeFromErrno(errno);
        return -1;
    }
    code = 0;
    // For a nonzero count, 0 means the peer has finished sending, not an error.
    return received;
}

std::optional<std::uint32_t> TcpRoundTripMicroseconds(const Socket& socket)
{
    if (!socket.valid())
    {
        return std::nullopt;
    }
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket.fd(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
    {
        return std::nullopt;
    }
    // The kernel's smoothed estimate, already in microseconds.
    return info.tcpi_rtt;
}

Socket ListenTcp(const Ipv4Address& address, std::uint16_t port, int backlog, std::uint32_t& code)
{
    Socket socket = CreateTcpSocket(code);
    if (!socket.valid())
    {
        return socket;
    }
    // Lets a restarted listener bind its port while old connections linger in TIME_WAIT.
    int one = 1;
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr = MakeAddress(address, port);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(socket.fd(), backlog) != 0)
    {
        // errno is saved before the return destroys the local socket, whose close could overwrite
        // it.
        code = CodeFromErrno(errno);
        return Socket();
    }
    if ((code = SetNonBlocking(socket)) != 0)
    {
        return Socket();
    }
    return socket;
}

std::optional<std::uint16_t> LocalPort(const Socket& socket)
{
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    {
        return std::nullopt;
    }
    // After binding to port 0 this is the port the system picked.
    return ntohs(addr.sin_port);
}

Socket AcceptConnection(const Socket& listener, std::uint32_t& code)
{
    // On Linux the accepted socket does not inherit the listener's non-blocking mode, so a caller
    // that wants it calls SetNonBlocking.
    int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
    {
        code = CodeFromErrno(errno);
        return Socket();
    }
    code = 0;
    return Socket(fd);
}

// The peer reads end of stream once the sent data has arrived, while this side can still receive.
void ShutdownSend(const Socket& socket)
{
    ::shutdown(socket.fd(), SHUT_WR);
}

// The descriptor itself stays open until the Socket closes it.
void ShutdownBoth(const Socket& socket)
{
    ::shutdown(socket.fd(), SHUT_RDWR);
}

} // namespace platform
