#pragma once
// A local test realm: the server side of the login protocol on a loopback address, with
// faults on demand (silence, closes inside a frame, refusals, interim statuses, malformed
// frames). Each connection is served on a thread of its own; the realm stops by itself after
// its lifetime.

#include "platform/crypto.h"
#include "platform/net_socket.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace realm
{

struct RealmAccount
{
    std::string name;
    std::string password;
    std::uint8_t status = 0; // the A102 status for a matching password
    std::uint32_t accountId = 1;
    std::uint8_t detail = 0;
};

struct RealmServer
{
    std::uint8_t id = 1;
    std::uint8_t availability = 0;
    std::uint16_t population = 0;
    std::uint16_t capacity = 1000;
    std::string name;
    platform::Ipv4Address address{127, 0, 0, 1};
    std::uint8_t selectStatus = 0; // the A202 status
};

// Where a fault strikes: instead of the greeting, of the login reply or of the selection reply.
enum class FaultStage
{
    Greeting,
    Login,
    Select,
};

enum class FaultAction
{
    Silence,       // send nothing, keep the connection open
    Close,         // close at a frame boundary
    CloseMidFrame, // send the first half of the frame, then close
    BadLength,     // a length field outside 4..16384
    WrongOpcode,   // a frame of another opcode instead
    Interim,       // (login) a reply with status 16 first
    ExtraFrame,    // an unrelated frame first
};

struct RealmFault
{
    FaultStage stage = FaultStage::Greeting;
    FaultAction action = FaultAction::Silence;
};

struct TestRealmConfig
{
    std::string address = "127.0.0.1"; // loopback only
    std::uint16_t port = 0;            // 0: chosen by the system
    std::vector<RealmAccount> accounts;
    std::vector<RealmServer> servers;
    std::vector<RealmFault> faults;
    std::uint32_t lifetimeMs = 30000;
    std::uint8_t greetingMode = 1;
    std::uint8_t exponentLength = 64;
    std::uint8_t modulusLength = 128;
    bool shortModulus = false;           // send a modulus of 1023 significant bits
    std::uint8_t loginFailureStatus = 1; // the A102 status for an unknown account or wrong password
    // The entry count the server list announces; more than it carries makes a short frame.
    std::optional<std::uint8_t> announcedServerCount;
};

// Parses the command-line forms: "name:password[:status[:accountId]]",
// "id:availability:name:a.b.c.d[:selectStatus]" and "stage:action" (greeting|login|select :
// silence|close|close-mid-frame|bad-length|wrong-opcode|interim|extra-frame).
// Throws std::invalid_argument with a clear text.
RealmAccount ParseRealmAccount(std::string_view text);
RealmServer ParseRealmServer(std::string_view text);
RealmFault ParseRealmFault(std::string_view text);

class TestRealm
{
  public:
    // Listens at once; throws std::runtime_error when the address is not loopback or the
    // socket cannot be bound.
    explicit TestRealm(TestRealmConfig config);
    ~TestRealm();
    TestRealm(const TestRealm&) = delete;
    TestRealm& operator=(const TestRealm&) = delete;

    std::uint16_t port() const { return port_; }
    const std::string& address() const { return config_.address; }
    // SHA-256 of the 128 modulus bytes the greeting carries (what a client pins).
    const platform::Sha256Digest& modulusDigest() const { return modulusDigest_; }

    void stop();
    // Blocks until the realm has stopped (by stop() or at the end of its lifetime).
    void wait();

    // Names of the requests the realm has seen ("greeting-reply", "login <name>",
    // "select <id>"), for tests.
    std::vector<std::string> events() const;

  private:
    void run();
    void serve(platform::Socket& socket);
    void record(std::string event);

    TestRealmConfig config_;
    platform::Socket listener_;
    std::uint16_t port_ = 0;
    platform::Sha256Digest modulusDigest_{};
    std::vector<std::uint8_t> modulus_;
    std::vector<std::uint8_t> publicExponent_;
    std::vector<std::uint8_t> privateExponent_;
    std::atomic<bool> stopping_{false};
    std::uint64_t endTick_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::thread> workers_; // used by the realm's own thread only
    std::thread thread_;
};

} // namespace realm
