#pragma once
// The server's packed 32-bit date and time (item expiry, listing times, the server's own
// clock) and the server clock offset the world session learns from the server time reply.

#include "client/net/frames.h"

#include <cstdint>
#include <optional>

namespace native
{

// Bits 26-31 years since 2000, 22-25 month, 17-21 day, 12-16 hour, 6-11 minute, 0-5 second.
// Nothing is validated: out-of-range fields stay as unpacked until `toTime` normalises them.
struct PackedDateTime
{
    std::uint16_t year = 0; // full year; below 1900 (an all-zero record) means no time at all
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;

    PackedDateTime() = default;
    explicit PackedDateTime(std::uint32_t packed);

    // Seconds since 1970 UTC of the record read as a local date and time (mktime, summer time
    // decided by the zone); 0 for a year below 1900; mktime's -1 passes through.
    std::int64_t toTime() const;

    bool operator==(const PackedDateTime&) const = default;
};

// The local calendar time of the packed value minus `reference` (seconds since 1970).
std::int64_t PackedTimeSecondsFrom(std::uint32_t packed, std::int64_t reference);

// The packed server time of 0x0114 / 0x0115: the payload's first four bytes; nothing for a
// shorter payload or another opcode.
std::optional<std::uint32_t> ReadServerTimeReply(const WorldPacket& packet);

} // namespace native
