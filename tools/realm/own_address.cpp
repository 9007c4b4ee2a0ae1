/*
 * Spreads the low 22 bits of the process id over a loopback address, and holds a port there with a
 * socket that is bound but never listens.
 */
#include "tools/realm/own_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace realm
{

std::string OwnLoopbackAddress()
{
    // Process ids stay below 2^22 (the kernel's largest pid_max).
    const auto id = static_cast<std::uint32_t>(getpid());
    // Id 70000 is 0x11170: 64 + 1, 0x11 and 0x70 give 127.65.17.112.
    return "127." + std::to_string(64 + ((id >> 16) & 63)) + "." + std::to_string((id >> 8) & 255) + "." +
           std::to_string(id & 255);
}

HeldLoopbackPort::HeldLoopbackPort(std::uint16_t port) : address_(OwnLoopbackAddress())
{
    sockaddr_in place{};
    place.sin_family = AF_INET;
    place.sin_port = htons(port);
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0 || inet_pton(AF_INET, address_.c_str(), &place.sin_addr) != 1 ||
        ::bind(socket_, reinterpret_cast<const sockaddr*>(&place), sizeof place) != 0)
    {
        // Saved first because close may change errno. The close is needed here, as a constructor
        // that throws never reaches its destructor.
        const std::string reason = std::strerror(errno);
        if (socket_ >= 0)
            ::close(socket_);
        throw std::runtime_error("Cannot hold " + address_ + ":" + std::to_string(port) + ": " + reason);
    }
}

HeldLoopbackPort::~HeldLoopbackPort()
{
    ::close(socket_);
}

} // namespace realm
