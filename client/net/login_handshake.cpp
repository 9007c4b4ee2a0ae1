/*
 * Performs the client's half of the login key exchange and derives the stream secrets from it.
 * RunLoginKeyExchange checks the greeting's modulus against the pinned digests, raises a random
 * number to the public exponent, and keeps the response and 32 bytes of session material in a
 * LoginHandshake. BuildGreetingReply then packs the response for the server, while
 * DeriveStreamSecret makes a separate secret for a stream from the material. Temporary secrets are
 * wiped once they have been used.
 */
#include "client/net/login_handshake.h"

#include "client/net/frames.h"

#include "platform/bignum.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

const char* const kIdentityText = "The login server's identity could not be verified.";

bool IsZeroOrOne(std::span<const std::uint8_t> number)
{
    return platform::LittleEndianBitLength(number) <= 1;
}

} // namespace

LoginHandshake::~LoginHandshake()
{
    WipeBytes(material);
    WipeBytes(response);
    responseLength = 0;
}

// Rounds bits up to bytes and bytes up to a multiple of four: 33 bits need 5 bytes and give 8, and
// 0 bits give 0.
std::uint8_t LoginResponseLengthByte(std::size_t responseBits)
{
    return static_cast<std::uint8_t>((((responseBits + 7) / 8) + 3) & ~std::size_t{3});
}

std::unique_ptr<LoginHandshake> RunLoginKeyExchange(const LoginGreeting& greeting,
                                                    const PinnedDigestList& pins)
{
    const std::uint8_t mode = greeting[0];
    std::span<const std::uint8_t> exponent(greeting.data() + kGreetingExponentOffset, kGreetingExponentSize);
    std::span<const std::uint8_t> modulus(greeting.data() + kGreetingModulusOffset, kGreetingModulusSize);

    // Without a pinned digest the server cannot be told from anyone in the middle, so an
    // empty list refuses instead of skipping the check. Only mode 1 keeps the two
    // directions' keystreams apart.
    platform::Sha256Digest digest{};
    try
    {
        digest = platform::Sha256(modulus);
    }
    catch (const std::exception&)
    {
        ThrowUnsuccessfulStatus("Login key pin digest");
    }
    bool pinned = std::find(pins.begin(), pins.end(), digest) != pins.end();
    if (!pinned || mode != 1)
    {
        throw std::runtime_error(kIdentityText);
    }
    // The spans above use fixed sizes, so the lengths announced in the greeting must agree with
    // them.
    if (mode > 1 || greeting[1] != kGreetingExponentSize || greeting[2] != kGreetingModulusSize)
    {
        throw std::runtime_error("Unsupported original login cipher mode or public parameter lengths");
    }

    std::array<std::uint8_t, kGreetingModulusSize> random{};
    // Wipes the random number on every way out, exceptions included, since it goes into the
    // session material.
    struct Wipe
    {
        std::array<std::uint8_t, kGreetingModulusSize>& bytes;
        ~Wipe() { WipeBytes(bytes); }
    } wipeRandom{random};
    if (!platform::RandomBytes(random))
    {
        ThrowUnsuccessfulStatus("Login random generation");
    }
    // The last byte is the highest one. With its top bit cleared the number is below the modulus,
    // which the next check requires to have its top bit set.
    random[kGreetingModulusSize - 1] &= 0x7F;

    if (IsZeroOrOne(random) || IsZeroOrOne(exponent) || (modulus[0] & 1) == 0 ||
        platform::LittleEndianBitLength(modulus) != kGreetingModulusSize * 8)
    {
        throw std::runtime_error("Invalid legacy login public parameters or random material");
    }

    // From here on a throw destroys the handshake, and its destructor wipes what was already
    // stored.
    auto handshake = std::make_unique<LoginHandshake>();
    handshake->modeOne = mode == 1;
    switch (platform::ModExpLittleEndian(random, exponent, modulus, handshake->response))
    {
    case platform::BigNumberStatus::Ok:
        break;
    case platform::BigNumberStatus::ImportFailed:
        throw std::runtime_error("Cannot import legacy login integer");
    case platform::BigNumberStatus::OperationFailed:
        throw std::runtime_error("Legacy login public operation failed");
    }
    handshake->responseLength = LoginResponseLengthByte(platform::LittleEndianBitLength(handshake->response));
    // The length byte is 0 only when the response has no bits set.
    if (handshake->responseLength == 0)
    {
        throw std::runtime_error("Legacy login public operation produced a zero response");
    }
    try
    {
        platform::Sha256Digest material = platform::HmacSha256(random, modulus);
        std::copy(material.begin(), material.end(), handshake->material.begin());
        // The handshake holds its own copy by now, so the local one is cleared.
        WipeBytes(material);
    }
    catch (const std::exception&)
    {
        ThrowUnsuccessfulStatus("Login session derivation");
    }
    return handshake;
}

// The first 16 bytes are the same for all streams. The second 16 come straight from the material
// for the login streams, and from the SHA-256 of that half for the character streams, which keeps
// the two channels apart.
std::array<std::uint8_t, 32> DeriveStreamSecret(std::span<const std::uint8_t> material, bool modeOne,
                                                SessionStream stream)
{
    // The copies and the subspan below need all 32 bytes.
    if (material.size() != 32)
    {
        throw std::runtime_error("Login handshake has no state");
    }
    std::array<std::uint8_t, 32> secret{};
    std::copy_n(material.begin(), 16, secret.begin());
    if (stream == SessionStream::LoginSend || stream == SessionStream::LoginReceive)
    {
        std::copy_n(material.begin() + 16, 16, secret.begin() + 16);
    }
    else
    {
        platform::Sha256Digest counter{};
        try
        {
            counter = platform::Sha256(material.subspan(16, 16));
        }
        catch (const std::exception&)
        {
            ThrowUnsuccessfulStatus("Character-channel counter derivation");
        }
        std::copy_n(counter.begin(), 16, secret.begin() + 16);
        WipeBytes(counter);
    }
    if (modeOne && (stream == SessionStream::LoginSend || stream == SessionStream::CharacterSend))
    {
        // Flipping the top bit of the last byte separates sending from receiving: 0x05 becomes
        // 0x85. Without it both directions of a channel would share one secret.
        secret[31] ^= 0x80;
    }
    return secret;
}

std::array<std::uint8_t, 32> DeriveStreamSecret(const LoginHandshake* handshake, SessionStream stream)
{
    if (handshake == nullptr)
    {
        throw std::runtime_error("Login handshake has no state");
    }
    return DeriveStreamSecret(handshake->material, handshake->modeOne, stream);
}

std::vector<std::uint8_t> BuildGreetingReply(const LoginHandshake& handshake)
{
    WorldPacket packet;
    packet.opcode = kOpcodeLoginGreeting;
    // The response field has the full modulus size whatever the length byte says; a shorter
    // response has zeros in its high bytes.
    packet.payload.resize(1 + kGreetingModulusSize);
    packet.payload[0] = handshake.responseLength;
    std::copy(handshake.response.begin(), handshake.response.end(), packet.payload.begin() + 1);
    std::vector<std::uint8_t> frame = SendFrame(packet, nullptr);
    WipeBytes(packet.payload);
    return frame;
}

} // namespace native
