#pragma once
// One TCP connection of the client: to the login service (key exchange, login, server list
// and server selection), then, after the hand-off, to the character service, which also
// carries the world. The handle owns the connection; moving it moves the connection.

#include "client/net/character_requests.h"
#include "client/net/character_roster.h"
#include "client/net/login_handshake.h"
#include "client/net/login_network.h"
#include "client/net/world_packets.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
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
inline constexpr std::uint16_t kOpcodeAdmission = 0xA301;
inline constexpr std::uint16_t kCharacterServicePort = 30810;
inline constexpr std::uint16_t kOpcodeCharacterExtras = 0xFE55;
inline constexpr std::uint16_t kOpcodeCharacterRecord = 0xFE57;
inline constexpr std::uint32_t kKeepAliveIntervalMs = 120000;
inline constexpr std::uint32_t kMaxWorldPollWaitMs = 1000;
inline constexpr std::uint32_t kPartialFrameLimitMs = 5000;

// What a peer can make a session keep or spend. A server id is one byte, so a longer server
// list names no further server; the first burst of a world fits many times over in the kept
// frames and bytes; a poll that never waits still stops reading after its budget while
// frames keep arriving, and leaves the rest to the next call.
inline constexpr std::size_t kMaxServerListEntries = 256;
inline constexpr std::size_t kMaxKeptWorldFrames = 4096;
inline constexpr std::size_t kMaxKeptWorldBytes = std::size_t{8} << 20;
inline constexpr std::size_t kMaxBurstListEntries = 65536;
inline constexpr std::uint32_t kPollBudgetMs = 10;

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

struct AdmissionResult
{
    std::uint8_t status = 0;
    std::uint8_t mode = 0; // the receive mode that applies in the world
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

    // The character service (the login session is failed and closed by the hand-off).
    LoginSession handOffToCharacterService(std::uint16_t port, std::uint32_t budgetMs);
    AdmissionResult awaitAdmission(std::uint32_t budgetMs);

    // Roster and per-character data that arrive at any time on the character service.
    bool handleOutOfBandFrame(const WorldPacket& packet);
    CharacterRoster readRoster(std::uint32_t budgetMs);
    bool pollCharacterScreen();
    void applyRosterFrame(const WorldPacket& packet);
    const CharacterRoster& roster() const;
    const std::map<std::uint32_t, std::vector<std::uint8_t>>& characterRecords() const;
    const std::optional<std::map<std::uint32_t, std::uint16_t>>& characterExtras() const;

    // Character-screen requests.
    bool checkName(std::string_view name, std::uint32_t budgetMs);
    std::uint8_t createCharacter(const CharacterCreation& creation, std::uint32_t budgetMs);
    MutationReply deleteCharacter(std::size_t slot, std::uint32_t budgetMs);
    std::uint8_t renameCharacter(std::size_t slot, std::string_view name, std::uint32_t budgetMs);
    MutationReply restoreCharacter(std::size_t slot, std::uint32_t budgetMs);
    CharacterRoster selectFaction(std::uint8_t faction, std::uint32_t budgetMs);
    void reopenFactionSelection();
    void enterWorld(std::size_t slot, std::uint32_t budgetMs);

    // The world's first burst, world ready and the way back to the character screen.
    InitialWorldState initializeWorld(std::uint32_t budgetMs);
    void sendWorldReady(std::uint32_t budgetMs);
    CharacterRoster returnToCharacterScreen(std::uint32_t budgetMs);
    std::uint32_t characterIdentity() const;
    std::uint32_t worldIdentity() const;

    // World requests of a ready world session.
    void sendMovement(const MovementSnapshot& snapshot, std::uint32_t budgetMs);
    void sendJump(const MovementSnapshot& snapshot, std::uint32_t budgetMs);
    void sendSitStand(std::uint8_t action, std::uint32_t budgetMs);
    void sendWalkRun(std::uint32_t budgetMs);
    void selectMonster(std::uint32_t monsterId, std::uint32_t budgetMs);
    void requestNearbyAppearance(std::uint32_t characterId, std::uint32_t budgetMs);
    void sendWorldRequest(const WorldPacket& packet, std::uint32_t budgetMs);
    bool answerSocialRequest(const WorldPacket& packet, const SocialRequestSettings& settings, bool flag,
                             std::uint32_t budgetMs);
    std::optional<std::uint8_t> parseOwnSpeedUpdate(const WorldPacket& packet) const;
    bool sendKeepAlive(std::uint32_t budgetMs);
    // From another thread: ends the connection in both directions, so that a request waiting
    // for the service's answer returns now (as a closed connection) rather than at its budget.
    void interrupt() const;
    std::optional<WorldPacket> pollWorld(std::uint32_t waitMs);

    bool characterService() const;
    bool admitted() const;
    bool onCharacterScreen() const;
    bool enteredWorld() const;
    bool worldReady() const;

    LoginSessionState* state() { return state_.get(); }

  private:
    LoginSessionState& live() const;
    // sendLoginRequest within an operation's deadline (0: make one from the budget).
    void sendBefore(WorldPacket& packet, std::uint64_t deadline, std::uint32_t budgetMs);
    // Enciphers and sends one request of the character service or the world. Any failure,
    // a time-out included, fails the session: the frame has consumed keystream, so the
    // stream no longer matches the peer's.
    void sendCharacterFrame(const WorldPacket& packet, std::uint64_t deadline);
    // The state of a session that is live, on the character screen and not in the world.
    LoginSessionState& characterScreen(const char* preconditionText) const;
    LoginSessionState& readyWorld(const char* preconditionText) const;
    void publishRoster();
    MutationReply mutateCharacter(std::size_t slot, std::uint32_t budgetMs, bool deletion);
    void sendWorldPacket(const WorldPacket& packet, std::uint32_t budgetMs, const char* preconditionText);

    std::unique_ptr<LoginSessionState> state_;
};

LoginSession CreateLoginSession(std::string_view endpoint, std::uint16_t port, std::uint32_t budgetMs,
                                AdmissionSetting admission, const PinnedDigestList& pins);
void ReleaseLoginSession(LoginSession& session);

// The failure rule of the login and character-screen requests: a time-out leaves the session
// usable, every other failure marks it failed.
void MarkSessionFailedUnlessTimeout(LoginSession& session, const std::exception& failure);

} // namespace native
