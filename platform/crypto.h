#pragma once
// CNG stand-ins over OpenSSL libcrypto: SHA-256, HMAC-SHA256, AES, ECDSA P-256 verify,
// random bytes; and zlib's CRC-32.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::span<const std::uint8_t> data);
Sha256Digest Sha256(std::string_view data);

// The SHA-256 digests of two messages in one pass: with the processor's SHA instructions both
// messages' rounds run interleaved on this thread, for little more than the time of the longer
// one alone (a single message's rounds wait on each other); elsewhere one after the other.
std::array<Sha256Digest, 2> Sha256Pair(std::span<const std::uint8_t> first,
                                       std::span<const std::uint8_t> second);

// The same two digests, for a large first message with a helper thread: this thread hashes the
// two side by side, as the pair does, until the helper gets a core and takes the first message
// over; then each goes on alone on its own core, for about the time of the longer one alone.
// A helper that starts late costs nothing but its start: what this thread has hashed by then
// stays done. Smaller messages, or no SHA instructions, go to Sha256Pair. secondHashed, when
// given, is called on this thread with how many bytes of the second message are hashed so far,
// after each run of its blocks (a few KiB) and at the end with its size: a caller copying those
// bytes out then reads them while they are still in the cache. Should it throw, the call waits
// for the helper to stop and passes the exception on.
std::array<Sha256Digest, 2> Sha256PairWithHelper(std::span<const std::uint8_t> first,
                                                 std::span<const std::uint8_t> second,
                                                 const std::function<void(std::size_t)>& secondHashed = {});

// Incremental SHA-256 (BCryptHashData / BCryptFinishHash).
class Sha256Hasher
{
  public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;
    void update(std::span<const std::uint8_t> data);
    void update(std::string_view data);
    // Returns the digest and starts over.
    Sha256Digest finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// SHA-256 in plain code over the object's own state: nothing to set up before the first use and
// nothing allocated by it, so a crash can take the executable's digest with a hasher kept in
// static storage (OpenSSL's needs a set-up of a few milliseconds at start and allocates).
// Far slower than Sha256Hasher on large inputs; meant for that one use.
class PlainSha256
{
  public:
    void update(std::span<const std::uint8_t> data);
    // Returns the digest and starts over.
    Sha256Digest finish();

  private:
    void compress(const std::uint8_t* block);

    std::uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::uint8_t block_[64] = {};
    std::size_t used_ = 0;
    std::uint64_t length_ = 0;
};

// CRC-32 (the reflected 0xEDB88320 polynomial, initial and final value all ones), through
// zlib's sliced implementation. Pass a previous result as `crc` to continue a sum.
std::uint32_t Crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

Sha256Digest HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

// HMAC-SHA256 under one key for many messages: the key's padded inner and outer digest states
// are made once, and each message continues copies of them (the one-shot call looks the MAC and
// the digest up and keys them again each time). Safe to share between threads.
class HmacSha256Key
{
  public:
    explicit HmacSha256Key(std::span<const std::uint8_t> key);
    ~HmacSha256Key();
    HmacSha256Key(const HmacSha256Key&) = delete;
    HmacSha256Key& operator=(const HmacSha256Key&) = delete;
    Sha256Digest digest(std::span<const std::uint8_t> data) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Lower-case hexadecimal text of bytes.
std::string HexLower(std::span<const std::uint8_t> bytes);
// The bytes of lower-case hexadecimal text; nullopt for an odd length or any other
// character (capitals included: one spelling per value).
std::optional<std::vector<std::uint8_t>> DecodeHexLower(std::string_view text);

// ECDSA P-256 verification of a 32-byte digest. publicKey is X then Y (64 bytes, big endian),
// signature is r then s (64 bytes, big endian). False for a bad key, bad signature or mismatch.
bool EcdsaP256VerifyDigest(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> digest,
                           std::span<const std::uint8_t> signature);

// BCryptGenRandom: cryptographically strong random bytes. False only when the system fails.
bool RandomBytes(std::span<std::uint8_t> out);

// One AES key (16, 24 or 32 bytes) for single-block operations (ECB blocks), the building
// block of the counter modes the protocol defines.
class AesKey
{
  public:
    // Throws std::runtime_error for a key of another length.
    explicit AesKey(std::span<const std::uint8_t> key);
    ~AesKey();
    AesKey(const AesKey&) = delete;
    AesKey& operator=(const AesKey&) = delete;
    AesKey(AesKey&&) noexcept;
    AesKey& operator=(AesKey&&) noexcept;

    // Encrypts whole 16-byte blocks in place or out of place (ECB; size a multiple of 16).
    void encryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t size) const;
    void decryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t size) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
