/*
 * Recognises a set of world packets by opcode and turns the payloads of some of them into notice
 * values, with helpers that split game time and format a countdown. The functions share no state:
 * a caller tests the opcode, then passes the packet to the matching reader, which does not check
 * the opcode itself. Text fields are clipped to the payload and end at the first NUL. Event text
 * is further cut into tokens at dashes.
 */
#include "client/net/notice_frames.h"

#include "client/net/padded_reads.h"

#include <algorithm>
#include <cstdio>

namespace native
{
namespace
{

constexpr std::uint32_t kSecondsPerSeason = 7257600;
constexpr std::uint32_t kSecondsPerWeek = 604800;
constexpr std::uint32_t kSecondsPerBlock = 14400;
constexpr std::size_t kNamedValueRecord = 76;
constexpr std::size_t kNamedValueRecordLimit = 64;
constexpr std::size_t kEventTextLimit = 1024;

// Up to count bytes from offset, clipped to the payload, ended by the first NUL.
std::string NoticeBytesUpToNul(const std::vector<std::uint8_t>& payload, std::size_t offset, std::size_t count)
{
    // Past this check the subtraction below cannot wrap and the iterator stays inside the payload.
    if (offset >= payload.size())
    {
        return {};
    }
    const auto first = payload.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto last = first + static_cast<std::ptrdiff_t>(std::min(count, payload.size() - offset));
    return std::string(first, std::find(first, last, std::uint8_t{0}));
}

int NoticeDecimal(const std::optional<std::string>& token)
{
    int value = 0;
    if (token)
    {
        for (char c : *token)
        {
            // The limit is tested before multiplying, so the largest result is 1000000009, which
            // fits an int. Parsing stops at the first non-digit: "12a" gives 12, and a missing
            // token gives 0.
            if (c < '0' || c > '9' || value > 100000000)
            {
                break;
            }
            value = value * 10 + (c - '0');
        }
    }
    return value;
}

} // namespace

bool IsWorldNoticeOpcode(const WorldPacket& packet)
{
    switch (packet.opcode)
    {
    case 0x0223:
    case 0x0224:
    case 0x0228:
    case 0x0229:
    case 0x0404:
    case 0x0F02:
    case 0x110B:
    case 0xB105:
    case 0xB106:
    case 0xF106: return true;
    default: return false;
    }
}

GameTime SplitGameTime(std::uint32_t seconds)
{
    GameTime time;
    time.seconds = seconds;
    time.season = static_cast<std::uint8_t>(seconds / kSecondsPerSeason);
    const std::uint32_t inSeason = seconds % kSecondsPerSeason;
    time.week = static_cast<std::uint8_t>(inSeason / kSecondsPerWeek);
    const std::uint32_t inWeek = inSeason % kSecondsPerWeek;
    // Blocks count through the week, 0 to 41, six to a day. For 700000 seconds: week 1, 95200
    // seconds into it, block 6, day 1, blockSeconds 8800.
    time.block = static_cast<std::uint8_t>(inWeek / kSecondsPerBlock);
    time.day = static_cast<std::uint8_t>(time.block / 6);
    time.blockSeconds = static_cast<std::uint16_t>(inWeek - time.block * kSecondsPerBlock);
    return time;
}

WorldPacket BuildPromptAnswer(bool accepted)
{
    // Acceptance is sent as 0 and refusal as 1.
    return {0x0224, {static_cast<std::uint8_t>(accepted ? 0 : 1)}};
}

PromptAnswerNotice ReadPromptAnswer(const WorldPacket& packet)
{
    return {PaddedU32(packet.payload, 0), PaddedU8(packet.payload, 4) != 0};
}

EntityNameNotice ReadEntityNameNotice(const WorldPacket& packet)
{
    return {PaddedU32(packet.payload, 0), NoticeBytesUpToNul(packet.payload, 4, 31)};
}

std::string FormatMinutesSeconds(std::uint32_t seconds)
{
    char text[32];
    // Minutes are not carried into hours: 125 gives "02 : 05", 3600 gives "60 : 00".
    std::snprintf(text, sizeof text, "%02u : %02u", seconds / 60, seconds % 60);
    return text;
}

std::size_t ApplyNamedValueList(std::vector<NamedValueEntry>& entries, const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    const std::size_t count = std::min<std::size_t>(PaddedU8(p, 0), kNamedValueRecordLimit);
    std::size_t updates = 0;
    for (NamedValueEntry& entry : entries)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            // A record is a 21-byte name, 51 bytes of text and a 4-byte value, 76 in all, after
            // the leading count byte.
            const std::size_t base = kNamedValueRecord * i;
            if (NoticeBytesUpToNul(p, 1 + base, 21) != entry.name)
            {
                continue;
            }
            entry.text = NoticeBytesUpToNul(p, 22 + base, 51).substr(0, 50);
            entry.value = PaddedU32(p, 73 + base);
            // The scan goes on after a match, so with duplicate names the last record wins and
            // each one counts as an update.
            ++updates;
        }
    }
    return updates;
}

std::optional<std::string> NextDashToken(std::string_view text, std::size_t& position)
{
    // Runs of dashes are skipped, so a token is never empty: "a--b" yields "a", then "b", then
    // nullopt.
    while (position < text.size() && text[position] == '-')
    {
        ++position;
    }
    if (position >= text.size())
    {
        position = text.size();
        return std::nullopt;
    }
    const std::size_t end = std::min(text.find('-', position), text.size());
    std::string token(text.substr(position, end - position));
    position = end < text.size() ? end + 1 : end;
    return token;
}

EventNotice ReadEventNotice(const WorldPacket& packet)
{
    const std::size_t length = std::min<std::size_t>(PaddedU16(packet.payload, 0), kEventTextLimit);
    const std::string text = NoticeBytesUpToNul(packet.payload, 2, length);
    EventNotice notice;
    std::size_t position = 0;
    const std::optional<std::string> first = NextDashToken(text, position);
    if (!first)
    {
        notice.text = text;
        return notice;
    }
    if (*first == "EVENTMSG")
    {
        // "EVENTMSG-12-5" gives message number 12 and value 5. The calls share position, so their
        // order matters. A missing or zero value leaves the notice's value unset.
        notice.messageNumber = NoticeDecimal(NextDashToken(text, position));
        if (const int value = NoticeDecimal(NextDashToken(text, position)); value != 0)
        {
            notice.value = value;
        }
        return notice;
    }
    // A first token exists here, so a non-dash character is found. Leading dashes stay in the
    // text: "--hello-x" becomes "--hello".
    const std::size_t start = text.find_first_not_of('-');
    notice.text = text.substr(0, std::min(text.find('-', start), text.size()));
    return notice;
}

} // namespace native
