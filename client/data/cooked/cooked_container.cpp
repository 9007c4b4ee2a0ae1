/*
 * Guards the entrance to cooked data: it checks the fixed header and hands back the bytes behind
 * it. The checks run from tag to version, table id, release stamp and payload size, and the first
 * that fails throws through RaiseCookedError. Because of that order, a file of another kind is
 * reported as such before its stamp is compared.
 */
#include "client/data/cooked/cooked_container.h"

#include <cstring>
#include <stdexcept>
#include <string>

#ifndef KORVAN_COOKED_RELEASE_STAMP
#error "KORVAN_COOKED_RELEASE_STAMP must be set by the build"
#endif

namespace native
{
namespace
{

std::uint16_t ReadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t ReadU32(const std::uint8_t* p)
{
    // Each byte is widened to unsigned before the shift; as an int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// FlatBuffers offsets are signed 32-bit: a payload must stay below 2 GiB.
constexpr std::size_t kMaxPayloadSize = 0x7FFFFFFF;

} // namespace

std::uint32_t CookedReleaseStamp()
{
    return static_cast<std::uint32_t>(KORVAN_COOKED_RELEASE_STAMP);
}

void RaiseCookedError(std::string_view what)
{
    throw std::runtime_error("NTBL " + std::string(what));
}

bool CookedBlob::hasTag(std::span<const std::uint8_t> bytes, const char* tag) noexcept
{
    // The size is tested before memcmp, so a short or empty buffer is never read.
    return tag != nullptr && bytes.size() >= kCookedHeaderSize && std::memcmp(bytes.data(), tag, 4) == 0;
}

std::span<const std::uint8_t> CheckCookedHeader(std::span<const std::uint8_t> bytes, std::uint32_t tableId,
                                                const char* tag)
{
    if (!CookedBlob::hasTag(bytes, tag))
    {
        RaiseCookedError("signature missing");
    }
    const std::uint8_t* header = bytes.data();
    // A higher version alone is no obstacle: version 7 passes as long as its required reader
    // version is 0 or 1.
    if (ReadU16(header + 4) == 0 || ReadU16(header + 6) > 1)
    {
        RaiseCookedError("version not supported");
    }
    if (ReadU32(header + 8) != tableId)
    {
        RaiseCookedError("holds a different table");
    }
    if (ReadU32(header + 12) != CookedReleaseStamp())
    {
        RaiseCookedError("was cooked for a different client release (recook the pack with this build)");
    }
    const std::span<const std::uint8_t> payload = bytes.subspan(kCookedHeaderSize);
    // A payload of exactly 0x7FFFFFFF bytes is refused too.
    if (payload.size() >= kMaxPayloadSize)
    {
        RaiseCookedError("payload failed verification");
    }
    return payload;
}

} // namespace native
