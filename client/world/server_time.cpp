/*
 * Unpacks the server's 32-bit time with shifts and masks and converts it to seconds through the
 * platform's local calendar. The packed value itself comes from ReadServerTimeReply.
 */
#include "client/world/server_time.h"

#include "platform/clock.h"

namespace native
{

PackedDateTime::PackedDateTime(std::uint32_t packed)
    : year(static_cast<std::uint16_t>(2000 + (packed >> 26))),
      month(static_cast<std::uint16_t>((packed >> 22) & 0xF)),
      day(static_cast<std::uint16_t>((packed >> 17) & 0x1F)),
      hour(static_cast<std::uint16_t>((packed >> 12) & 0x1F)),
      minute(static_cast<std::uint16_t>((packed >> 6) & 0x3F)),
      second(static_cast<std::uint16_t>(packed & 0x3F))
{
}

std::int64_t PackedDateTime::toTime() const
{
    // A value built from packed bits has a year from 2000 to 2063, so this catches
    // default-constructed or hand-filled records.
    if (year < 1900)
        return 0;
    return platform::NormalisedLocalCalendarToSeconds(year - 1900, month - 1, day, hour, minute, second);
}

std::int64_t PackedTimeSecondsFrom(std::uint32_t packed, std::int64_t reference)
{
    // Years count from 1900 and months from 0 here: a packed year of 26 becomes 126.
    const std::int64_t at = platform::NormalisedLocalCalendarToSeconds(
        static_cast<int>(packed >> 26) + 100, static_cast<int>((packed >> 22) & 0xF) - 1,
        static_cast<int>((packed >> 17) & 0x1F), static_cast<int>((packed >> 12) & 0x1F),
        static_cast<int>((packed >> 6) & 0x3F), static_cast<int>(packed & 0x3F));
    return at - reference;
}

std::optional<std::uint32_t> ReadServerTimeReply(const WorldPacket& packet)
{
    if ((packet.opcode != 0x0114 && packet.opcode != 0x0115) || packet.payload.size() < 4)
        return std::nullopt;
    const auto& p = packet.payload;
    // The top byte is widened to unsigned first, since 128 or more shifted by 24 would reach an
    // int's sign bit.
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace native
