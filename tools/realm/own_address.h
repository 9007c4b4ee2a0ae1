#pragma once
// Loopback addresses for test programs that run side by side. The game's login and character
// ports are fixed, so two realms (or a realm and a probe meant to find nothing) must never share
// an address: each process takes one of its own.

#include <cstdint>
#include <string>

namespace realm
{

// 127.64.0.0-127.127.255.255 by the calling process's id, one address for every process id the
// system can give: no two processes that live at the same moment share it.
std::string OwnLoopbackAddress();

// OwnLoopbackAddress() with `port` bound, not listening, for as long as this lives: a connection
// there is refused and nothing else can listen on it meanwhile.
class HeldLoopbackPort
{
  public:
    explicit HeldLoopbackPort(std::uint16_t port); // throws std::runtime_error when it cannot bind
    ~HeldLoopbackPort();
    HeldLoopbackPort(const HeldLoopbackPort&) = delete;
    HeldLoopbackPort& operator=(const HeldLoopbackPort&) = delete;

    const std::string& address() const { return address_; }

  private:
    int socket_ = -1;
    std::string address_;
};

} // namespace realm
