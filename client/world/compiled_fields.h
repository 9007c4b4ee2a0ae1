#pragma once
// The bounded reader of the converted world formats (the world registry, NWORLD and its
// sections, NMESH, MOBJ, NTX1): a cursor over bytes it does not own, labelled with what it
// reads. Values are little-endian and unaligned; every read is tested against the end, and
// every failure throws "NWORLD: " + label + a fixed suffix.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace native
{

// Throws std::runtime_error("NWORLD: " + text).
[[noreturn]] void RaiseNworldError(std::string_view text);

// CRC-32 of IEEE 802.3 (the zlib CRC) of the registry and the NWORLD header.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

// SHA-256 of world content, and as 64 lower-case hexadecimal digits (the form a world records
// for the files it names). Ranges above 4 GiB - 1 fail with "NWORLD: SHA-256 failed".
std::array<std::uint8_t, 32> ComputeSha256(std::span<const std::uint8_t> bytes);
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

class FieldReader
{
  public:
    FieldReader(std::span<const std::uint8_t> bytes, std::string label);

    std::uint8_t readU8();
    std::uint16_t readU16();
    std::uint32_t readU32();
    std::uint64_t readU64();
    // Refuses NaN and the infinities (": non-finite number"); zero and subnormals pass.
    float readF32();
    // Fails unless n bytes remain.
    void require(std::uint64_t n);
    // A u32 count of at most `max` whose records (each at least elementSize bytes; 0 skips
    // the test) fit in the bytes after it.
    std::uint32_t readCount(std::uint32_t max, std::uint64_t elementSize);
    // A u32 length of at most maxLength, then that many bytes holding no zero byte.
    std::string readString(std::uint32_t maxLength);
    // The next n bytes, viewed in place.
    std::span<const std::uint8_t> readBytes(std::uint64_t n);
    // Fails unless every byte was consumed.
    void expectEnd() const;

    std::uint64_t position() const { return position_; }
    std::uint64_t remaining() const { return bytes_.size() - position_; }
    const std::string& label() const { return label_; }

    // Throws "NWORLD: " + label + suffix.
    [[noreturn]] void fail(std::string_view suffix) const;

  private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
    std::string label_;
};

} // namespace native
