#pragma once
// The login key exchange: the client draws a secret number below 2^1023, sends it raised
// to the server's public exponent modulo its 1024-bit modulus, and both ends derive the
// session material as HMAC-SHA256 (key: the secret number, data: the modulus). The four
// AES-CTR streams of a session come from that material.

#include "client/net/login_network.h"
#include "platform/crypto.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace native
{

inline constexpr std::size_t kGreetingExponentSize = 64;
inline constexpr std::size_t kGreetingModulusSize = 128;
inline constexpr std::size_t kGreetingExponentOffset = 3;
inline constexpr std::size_t kGreetingModulusOffset = 67;
inline constexpr std::size_t kGreetingReplyLength = 133;

using PinnedDigestList = std::vector<platform::Sha256Digest>;

// The result of the exchange; wiped when destroyed.
struct LoginHandshake
{
    std::array<std::uint8_t, 32> material{};
    std::array<std::uint8_t, kGreetingModulusSize> response{};
    std::uint8_t responseLength = 0;
    bool modeOne = false;

    LoginHandshake() = default;
    ~LoginHandshake();
    LoginHandshake(const LoginHandshake&) = delete;
    LoginHandshake& operator=(const LoginHandshake&) = delete;
};

// Checks the greeting against the pinned modulus digests and runs the exchange.
std::unique_ptr<LoginHandshake> RunLoginKeyExchange(const LoginGreeting& greeting,
                                                    const PinnedDigestList& pins);

// The response's byte length rounded up to a multiple of 4, from its significant bits.
std::uint8_t LoginResponseLengthByte(std::size_t responseBits);

enum class SessionStream
{
    LoginSend,
    LoginReceive,
    CharacterSend,
    CharacterReceive,
};

// The 32-byte secret (key, then initial counter) of one stream of the session, as the client
// names the directions. Throws "Login handshake has no state" without a handshake.
std::array<std::uint8_t, 32> DeriveStreamSecret(std::span<const std::uint8_t> material, bool modeOne,
                                                SessionStream stream);
std::array<std::uint8_t, 32> DeriveStreamSecret(const LoginHandshake* handshake, SessionStream stream);

// The 133-byte plain reply to the greeting (built through SendFrame).
std::vector<std::uint8_t> BuildGreetingReply(const LoginHandshake& handshake);

} // namespace native
