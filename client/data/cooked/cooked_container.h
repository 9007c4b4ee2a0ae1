#pragma once
// The cooked container: a 16-byte header (tag, version, required reader version, table id,
// release stamp) followed by a FlatBuffers payload. Every cooked reader checks the header and
// verifies the payload before it reads a field; every cooked-data failure is a
// std::runtime_error whose text begins "NTBL ".

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace native
{

inline constexpr std::size_t kCookedHeaderSize = 16;

// A four-character tag or table id as the u32 its bytes form in file order (little-endian).
constexpr std::uint32_t CookedFourCc(const char (&text)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// The release stamp that cooked containers of this build must carry.
std::uint32_t CookedReleaseStamp();

// The same stamp under the name the release mount knows it by.
inline std::uint32_t CookedLayoutStamp()
{
    return CookedReleaseStamp();
}

// Throws std::runtime_error("NTBL " + what).
[[noreturn]] void RaiseCookedError(std::string_view what);

struct CookedBlob
{
    // True when the buffer holds at least a header and begins with the four-byte tag.
    static bool hasTag(std::span<const std::uint8_t> bytes, const char* tag) noexcept;
};

// Checks the header of a whole cooked file against the reader's tag and table id and returns
// the payload (bytes 16 to the end). Throws the container's texts; the payload itself is
// verified by VerifyCookedHeader (cooked_verify.h).
std::span<const std::uint8_t> CheckCookedHeader(std::span<const std::uint8_t> bytes, std::uint32_t tableId,
                                                const char* tag);

} // namespace native
