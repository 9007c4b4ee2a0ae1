#pragma once
// The non-blocking socket operations of a login or character-service connection, with
// absolute millisecond deadlines and failures by kind.

#include "client/net/frames.h"
#include "platform/net_socket.h"

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace native
{

inline constexpr std::uint16_t kLoginServicePort = 30800;
inline constexpr std::uint32_t kMaxLoginBudgetMs = 30000;
inline constexpr std::uint32_t kProbeBudgetMs = 5000;
inline constexpr std::size_t kReceiveBufferSize = 4096;

// The failure of a socket operation.
class LoginNetworkError : public std::exception
{
  public:
    enum Kind : int
    {
        kStartup = 0,
        kConnection = 1,
        kPeerClosed = 2,
        kSocketOperation = 3,
        kTimedOut = 4,
    };

    LoginNetworkError(int kind, std::string text, int winsockCode)
        : text_(std::move(text)), kind_(kind), code_(winsockCode)
    {
    }
    // "<message>; Winsock=<code>"
    static LoginNetworkError WithCode(int kind, std::string_view message, std::uint32_t code);

    const char* what() const noexcept override { return text_.c_str(); }
    int kind() const { return kind_; }
    int winsockCode() const { return code_; }

  private:
    std::string text_;
    int kind_ = 0;
    int code_ = 0;
};

// Budgets are 1 to 30000 ms ("Invalid login network deadline" otherwise); the result is an
// absolute TickCount64 value shared by every wait of one operation.
std::uint64_t MakeLoginDeadline(std::uint32_t budgetMs);

// One WsaStartup paired with one WsaCleanup.
class WinsockUse
{
  public:
    WinsockUse(); // kind 0 "WSAStartup failed; Winsock=<code>" on failure
    ~WinsockUse();
    WinsockUse(const WinsockUse&) = delete;
    WinsockUse& operator=(const WinsockUse&) = delete;
};

platform::Socket CreateLoginSocket();
void ConnectLoginSocket(const platform::Socket& socket, std::string_view endpoint, std::uint16_t port,
                        std::uint64_t deadline);
void WaitLoginSocket(const platform::Socket& socket, bool forWrite, std::uint64_t deadline);
void SendAllOnLoginSocket(const platform::Socket& socket, const std::uint8_t* bytes, std::size_t count,
                          std::uint64_t deadline);
WorldPacket ReceiveLoginFrame(const platform::Socket& socket, FrameReassembler& reassembler,
                              std::uint64_t deadline);
// One recv of at most what the reassembler wants (and at most one buffer), fed to it: the
// completed packet, if any. closed: the peer closed at a frame boundary (a close inside a
// frame is "Truncated login stream frame"); wouldBlock: nothing was there to read.
std::optional<WorldPacket> ReadLoginFrameOnce(const platform::Socket& socket, FrameReassembler& reassembler,
                                              bool& closed, bool& wouldBlock);
// Without waiting: one complete packet or none. peerClosedText names the close
// ("Login peer closed"); pollFailedText the failing look ("Login poll failed").
std::optional<WorldPacket> PollLoginFrame(const platform::Socket& socket, FrameReassembler& reassembler,
                                          const char* pollFailedText = "Login poll failed");

// The greeting record of the login service: 195 bytes, missing bytes zero.
inline constexpr std::size_t kGreetingRecordSize = 195;
using LoginGreeting = std::array<std::uint8_t, kGreetingRecordSize>;
inline constexpr std::uint16_t kOpcodeLoginGreeting = 0xA101;

// Connects, receives the greeting without sending anything, closes.
LoginGreeting ProbeLoginServer(std::string_view endpoint, std::uint16_t port, std::uint32_t budgetMs);

} // namespace native
