#pragma once
// One TCP connection of the client to the login service: key exchange, login, server list
// and server selection. The handle owns the connection; moving it moves the connection.

#include "client/net/login_handshake.h"
#include "client/net/login_network.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodeLogin = 0xA102;
inline constexpr std::uint16_t kOpcodeServerList = 0xA201;
inline constexpr std::uint16_t kOpcodeServerSelect = 0xA202;
inline constexpr std::size_t kServerListEntrySize = 38;

enum class AdmissionSetting : std::uint32_t
{
    SessionTicket = 0,
    OriginalClient = 1,
};

// The A102 payload: account name (32 bytes) and password (16 bytes) in the ANSI code page,
// zero-filled. Moving leaves the source zeroed; destruction wipes.
class LoginCredentials
{
  public:
    LoginCredentials() = default;
    ~LoginCredentials();
    LoginCredentials(LoginCredentials&& other) noexcept;
    LoginCredentials& operator=(LoginCredentials&& other) noexcept;
    LoginCredentials(const LoginCredentials&) = delete;
    LoginCredentials& operator=(const LoginCredentials&) = delete;

    std::array<std::uint8_t, 48>& bytes() { return bytes_; }
    const std::array<std::uint8_t, 48>& bytes() const { return bytes_; }

  private:
    std::array<std::uint8_t, 48> bytes_{};
};

LoginCredentials MakeLoginCredentials(std::u16string_view accountName, std::u16string_view password);

// The deployment's pinned SHA-256 digests of the login server modulus (a build setting,
// KORVAN_LOGIN_KEY_DIGESTS: hexadecimal digests separated by commas).
PinnedDigestList PinnedLoginKeyDigests();
// Parses that setting's text; throws "Invalid pinned login key digest setting".
PinnedDigestList ParseLoginKeyDigests(std::string_view text);

struct LoginReply
{
    std::uint8_t status = 0;
    std::uint32_t accountId = 0;
    std::uint8_t detail = 0;
};

struct ServerListEntry
{
    std::uint8_t id = 0;
    std::uint8_t availability = 0;
    std::uint16_t population = 0;
    std::uint16_t capacity = 0;
    std::string name; // ANSI code page bytes
};

struct ServerSelection
{
    std::uint8_t status = 0;
    platform::Ipv4Address address{};
};

struct LoginSessionState;

class LoginSession
{
  public:
    LoginSession();
    explicit LoginSession(std::unique_ptr<LoginSessionState> state);
    ~LoginSession();
    LoginSession(LoginSession&& other) noexcept;
    LoginSession& operator=(LoginSession&& other) noexcept;
    LoginSession(const LoginSession&) = delete;
    LoginSession& operator=(const LoginSession&) = delete;

    explicit operator bool() const { return state_ != nullptr; }

    LoginReply login(LoginCredentials credentials, std::uint32_t budgetMs);
    std::optional<std::vector<ServerListEntry>> pollServerList();
    ServerSelection selectServer(std::uint8_t serverId, std::uint32_t budgetMs);
    void sendLoginRequest(WorldPacket& packet, std::uint32_t budgetMs);
    WorldPacket receiveExpected(std::uint64_t deadline, std::initializer_list<std::uint16_t> opcodes);
    std::optional<std::uint32_t> roundTripMicroseconds() const;

    bool failed() const;
    bool loggedIn() const;
    bool serverListReceived() const;
    bool serverSelected() const;
    std::uint32_t accountId() const;
    const std::vector<ServerListEntry>& serverList() const;
    platform::Ipv4Address selectedAddress() const;
    bool admissionKeyPresent() const;

    LoginSessionState* state() { return state_.get(); }

  private:
    LoginSessionState& live() const;
    // sendLoginRequest within an operation's deadline (0: make one from the budget).
    void sendBefore(WorldPacket& packet, std::uint64_t deadline, std::uint32_t budgetMs);
    // Frames that arrive out of turn; a login connection consumes none of them.
    bool handleOutOfBand(const WorldPacket& packet);

    std::unique_ptr<LoginSessionState> state_;
};

LoginSession CreateLoginSession(std::string_view endpoint, std::uint16_t port, std::uint32_t budgetMs,
                                AdmissionSetting admission, const PinnedDigestList& pins);
void ReleaseLoginSession(LoginSession& session);

// The failure rule of the login and character-screen requests: a time-out leaves the session
// usable, every other failure marks it failed.
void MarkSessionFailedUnlessTimeout(LoginSession& session, const std::exception& failure);

} // namespace native
