/*
 * Turns map-wide event packets into plain values and keeps the small states behind their display.
 * Relic packets rewrite a map owned by the caller and can yield a portal open type; CountRelics
 * folds relic codes and such a type into counts, which RelicStatusText words as four lines. Notice
 * readers return no value for a payload they refuse, while the relic and blessing readers throw on
 * an opcode they do not handle. A parsed blessing frame goes into BlessingGauge::apply, after
 * which step runs the timers down and progress reads them, restarting the pulse as it does so.
 */
#include "client/world/world_events.h"

#include "client/data/cooked/table_records.h"
#include "client/world/world_payloads.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// Ten minutes: both the time a gauge gets when it fills and the span that progress() measures the
// remaining time against.
constexpr std::uint32_t kBlessingFullMs = 600000;
// The most one frame moves the level-reached banner on: its five seconds pass over at least twenty
// frames however slowly they come. A frame's time is the one before it, which on a software-drawn
// world takes seconds (the first frame in the world over ten): counted whole, the frame that
// applies the blessing would end the banner before any frame drew it.
constexpr float kBannerFrameStepSeconds = 0.25f;

// Indexes without a bounds check, so the caller must first make sure that the payload holds at + 4
// bytes.
std::array<std::uint8_t, 4> Four(const Payload& p, std::size_t at)
{
    return {p[at], p[at + 1], p[at + 2], p[at + 3]};
}

// Gives the place of a code in RelicCounts::counts: 0 to 2 stay as they are, 100 to 103 follow at
// 3 to 6 (102 gives 5), and other codes share the last place, so the result is a valid index for
// any byte.
std::size_t CodeSlot(std::uint8_t code)
{
    switch (code)
    {
    case 0:
    case 1:
    case 2:
        return code;
    case 100:
    case 101:
    case 102:
    case 103:
        return code - 100u + 3u;
    default:
        return 7;
    }
}

} // namespace

void UpdateRelicMap(RelicMap& relics, const WorldPacket& packet)
{
    const Payload& p = packet.payload;
    if (packet.opcode == 0x2101)
    {
        // The emplace below leaves an id that is already present alone, so without this the old
        // states would survive the new list.
        relics.clear();
        const std::uint8_t count = PayloadByteAt(p, 0);
        for (std::size_t i = 0; i < count; ++i)
        {
            // After the count byte each entry takes 13 bytes: a u32 id, a code byte and two
            // floats. The second entry therefore starts at byte 14.
            const std::size_t at = 1 + 13 * i;
            relics.emplace(
                PayloadU32At(p, at),
                RelicState{PayloadByteAt(p, at + 4), PayloadFloatAt(p, at + 5), PayloadFloatAt(p, at + 9)});
        }
        return;
    }
    if (packet.opcode == 0x2102)
    {
        // Looked up with find because operator[] would add a relic for an id that the map does not
        // hold; such a packet changes nothing.
        auto found = relics.find(PayloadU32At(p, 0));
        if (found != relics.end())
        {
            found->second.state = PayloadByteAt(p, 4);
        }
        return;
    }
    throw std::runtime_error("Unexpected portal packet opcode");
}

BlessingFrame ParseBlessingFrame(const WorldPacket& packet)
{
    if (!IsBlessingFrameOpcode(packet.opcode))
    {
        throw std::runtime_error("Not an original Vedezud' Azavezuv frame");
    }
    const Payload& p = packet.payload;
    // Only 0x0211 carries a remaining time, from byte 5 on. One present byte is enough to read it,
    // since the missing high bytes count as zero.
    return {packet.opcode, PayloadByteAt(p, 0), PayloadU32At(p, 1),
            packet.opcode == 0x0211 && p.size() >= 6 ? PayloadU32At(p, 5) : 0u};
}

bool IsBlessingFrameOpcode(std::uint16_t opcode)
{
    return opcode == 0x020F || opcode == 0x0211;
}

bool IsDebuffFrameOpcode(std::uint16_t opcode)
{
    return opcode >= 0x060B && opcode <= 0x060D;
}

bool IsRelicEventKind(std::uint32_t kind)
{
    return kind == 68 || kind == 69 || kind == 70 || kind == 75 || kind == 76 || kind == 81;
}

// The map is updated before the kind is checked, so any notice kind keeps it current and an
// unknown opcode throws. The answer for 0x2102 comes from the ids in the updated map, the one for
// 0x2101 from the codes in the packet itself.
std::uint8_t ApplyRelicEvent(RelicMap& relics, const WorldPacket& packet, std::uint32_t noticeKind)
{
    UpdateRelicMap(relics, packet);
    if (!IsRelicEventKind(noticeKind))
    {
        return 0;
    }
    if (packet.opcode == 0x2102)
    {
        // The highest portal code among the relic ids.
        for (std::uint32_t code : {103u, 102u, 101u})
            if (relics.count(code) != 0)
                return static_cast<std::uint8_t>(code - 100);
        return 0;
    }
    const Payload& p = packet.payload;
    std::uint8_t first = 0;
    const std::uint8_t count = PayloadByteAt(p, 0);
    for (std::size_t i = 0; i < count; ++i)
    {
        // Byte 4 of the 13-byte entry, behind the count byte. 103 wins wherever it stands; between
        // 101 and 102 the earlier entry wins, so a list of 102, 101 gives 2.
        const std::uint8_t code = PayloadByteAt(p, 5 + 13 * i);
        if (code == 103)
            return 3;
        if (first == 0 && (code == 101 || code == 102))
            first = static_cast<std::uint8_t>(code - 100);
    }
    return first;
}

std::optional<std::array<std::uint8_t, 4>> ParseRelicNotice(const WorldPacket& packet)
{
    // Only a minimum: bytes after the fourth are ignored.
    if (packet.payload.size() < 4)
        return std::nullopt;
    return Four(packet.payload, 0);
}

std::optional<std::uint16_t> ParsePortalNotice(const WorldPacket& packet)
{
    const Payload& p = packet.payload;
    if (p.size() < 4)
        return std::nullopt;
    // The map id is little-endian, so 24 04 reads as 0x0424. Byte 2 is not looked at, and a map or
    // letter outside the pairs below gives no message.
    const std::uint16_t map = PayloadU16At(p, 0);
    const char letter = static_cast<char>(p[3]);
    if (map == 0x0424 || map == 0x0425)
    {
        if (letter == 'e')
            return 5514;
        if (letter == 'f')
            return 5515;
    }
    else if (map == 0x0429 || map == 0x042A)
    {
        if (letter == 'e')
            return 5546;
        if (letter == 'f')
            return 5547;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> ParseNoticeId(const WorldPacket& packet)
{
    if (packet.payload.size() < 2)
        return std::nullopt;
    return PayloadU16At(packet.payload, 0);
}

std::optional<EventList> ParseEventList(const WorldPacket& packet)
{
    const Payload& p = packet.payload;
    // The length test comes first because p[4] is read right after it. The size must then match
    // exactly: two entries need 5 + 2 * 2 = 9 bytes, neither more nor fewer.
    if (p.size() < 5 || p[4] > 16 || p.size() != 5 + 2 * static_cast<std::size_t>(p[4]))
        return std::nullopt;
    EventList out{p[0], p[1], PayloadU16At(p, 2), {}};
    for (std::size_t i = 0; i < p[4]; ++i)
        out.entries.push_back(PayloadU16At(p, 5 + 2 * i));
    return out;
}

std::optional<std::pair<std::uint32_t, std::array<std::uint8_t, 4>>>
ParsePlayerEventPair(const WorldPacket& packet)
{
    const Payload& p = packet.payload;
    if (p.size() != 8)
        return std::nullopt;
    // The middle two bytes change places: 4, 5, 6, 7 on the wire become 4, 6, 5, 7. ParseEventPair
    // does the same without the leading u32.
    return std::make_pair(PayloadU32At(p, 0), std::array<std::uint8_t, 4>{p[4], p[6], p[5], p[7]});
}

std::optional<std::array<std::uint8_t, 4>> ParseEventPair(const WorldPacket& packet)
{
    const Payload& p = packet.payload;
    if (p.size() != 4)
        return std::nullopt;
    return std::array<std::uint8_t, 4>{p[0], p[2], p[1], p[3]};
}

std::uint16_t ChooseBroadcastOpcode(std::uint32_t noticeKind)
{
    return IsRelicEventKind(noticeKind) ? 0x2101 : 0x2100;
}

// Kinds 1 and 2 do not compare the value with themselves: kind 1 wants value 1, kind 2 wants value
// 0. Unknown kinds match nobody.
bool MatchesAudience(std::uint8_t audienceKind, std::uint8_t value)
{
    switch (audienceKind)
    {
    case 3:
        return true;
    case 1:
        return value == 1;
    case 2:
        return value == 0;
    default:
        return false;
    }
}

RelicCounts CountRelics(const std::vector<std::uint8_t>& codes, std::uint8_t portalOpenType)
{
    RelicCounts out;
    bool anyPortal = false;
    for (std::uint8_t code : codes)
    {
        ++out.counts[CodeSlot(code)];
        anyPortal = anyPortal || (code >= 100 && code <= 103);
    }
    // An open type of 1 to 3 outranks the listed codes and becomes status 2 to 4. Otherwise a code
    // from 100 to 103 only proves that a portal is listed, which is status 1.
    if (portalOpenType >= 1 && portalOpenType <= 3)
        out.portalStatus = static_cast<std::uint8_t>(portalOpenType + 1);
    else
        out.portalStatus = anyPortal ? 1 : 0;
    return out;
}

std::vector<RelicStatusLine> RelicStatusText(const RelicCounts& counts, std::uint32_t /*windowId*/)
{
    std::vector<RelicStatusLine> lines = {
        {"Ruruvivu za Revav relics", std::to_string(counts.counts[1]), ""},
        {"Rovov ez Ozur relics", std::to_string(counts.counts[2]), ""},
        {"Neutral relics", std::to_string(counts.counts[0]), ""},
    };
    // Needed only for the wording of the default case. Portal codes and unknown codes are left out
    // of the sum.
    const bool anyRelic = counts.counts[0] + counts.counts[1] + counts.counts[2] != 0;
    switch (counts.portalStatus)
    {
    case 1:
        lines.push_back({"Portal", "Closed", "No invasion portal is open."});
        break;
    case 2:
        lines.push_back(
            {"Portal", "Open: Ruruvivu za Revav", "The invasion portal is open for the Ruruvivu za Revav."});
        break;
    case 3:
        lines.push_back(
            {"Portal", "Open: Rovov ez Ozur", "The invasion portal is open for the Rovov ez Ozur."});
        break;
    case 4:
        lines.push_back({"Portal", "Open: both factions", "The invasion portal is open for both factions."});
        break;
    default:
        lines.push_back({"Portal", "None listed",
                         anyRelic ? "The server has listed no invasion portal for this map."
                                  : "The server has sent no relic or portal for this map."});
        break;
    }
    return lines;
}

std::uint8_t NoticeAlpha(float fraction)
{
    const float f = std::min(fraction, 1.0f);
    // The sign is tested before the cast because converting a negative float to an unsigned byte
    // is undefined. The cast truncates: 0.5 gives 127.5 and so 127.
    return f > 0.0f ? static_cast<std::uint8_t>(f * 255.0f) : 0;
}

// Rises over the first second, holds at 1 until second 4 and falls to 0 at second 5; at 4.5 it is
// 0.5.
float NoticeFade(float t)
{
    if (t <= 0.0f)
        return 0.0f;
    if (t < 1.0f)
        return t;
    if (t <= 4.0f)
        return 1.0f;
    return std::max(0.0f, 1.0f - (t - 4.0f));
}

// Flag 0 goes with state 1 and flag 1 with state 2. The side named by the second state gets 463;
// the side named by the first gets 462 when the two states are 1 and 2 in either order. Other
// combinations, such as equal states, give no message. The kind affects only the colour.
std::optional<std::pair<std::uint16_t, std::uint8_t>>
ChooseRelicMessage(std::array<std::uint8_t, 2> state, std::uint8_t flag, std::uint32_t kind)
{
    const std::uint8_t colour = (kind == 0 || kind == 18 || kind == 30 || kind == 70 || kind == 81) ? 23 : 22;
    std::optional<std::uint16_t> message;
    const auto [a, b] = state;
    if (a == 0)
    {
        if (b == 1 && flag == 0)
            message = 463;
        else if (b == 2 && flag == 1)
            message = 463;
    }
    else if (a == 1 && b == 2)
    {
        if (flag == 0)
            message = 462;
        else if (flag == 1)
            message = 463;
    }
    else if (a == 2 && b == 1)
    {
        if (flag == 0)
            message = 463;
        else if (flag == 1)
            message = 462;
    }
    if (!message)
        return std::nullopt;
    return std::make_pair(*message, colour);
}

// The first value is the state to keep using, the second a message to show. An override adopts
// show silently; without one the current state stays and a nonzero show only picks a message.
std::pair<std::uint8_t, std::optional<std::uint16_t>>
ChooseRelicReply(std::uint8_t current, std::uint8_t show, std::uint8_t overrideFlag, std::uint32_t noticeKind)
{
    if (overrideFlag != 0)
        return {show, std::nullopt};
    if (show != 0)
        return {current, static_cast<std::uint16_t>(IsRelicEventKind(noticeKind) ? 491 : 489)};
    return {current, std::nullopt};
}

float CountdownStep(float& timer, float dt)
{
    if (timer == 0.0f)
        return timer;
    const float next = timer - dt;
    timer = std::max(next, 0.0f);
    // Returned before clamping, so the caller can see the overshoot: 0.3 less 0.5 returns -0.2 but
    // stores 0. The next call returns 0.
    return next;
}

bool BlessingGauge::apply(const BlessingFrame& frame, const std::array<std::uint32_t, 2>& limits)
{
    // Refused before any array is touched, since both hold just two gauges.
    if (frame.index >= 2)
        return false;
    values[frame.index] = frame.value;
    // This frame states the remaining time outright, so it neither starts the banner nor reports a
    // filled gauge, whatever its value.
    if (frame.opcode == 0x0211)
    {
        remainingMs[frame.index] = frame.remainingMs;
        return false;
    }
    if (frame.value >= limits[frame.index])
    {
        remainingMs[frame.index] = kBlessingFullMs;
        flash = 5.0f;
        return true;
    }
    return false;
}

float BlessingGauge::step(std::uint8_t index, std::uint32_t elapsedMs, float dt)
{
    if (index < 2 && remainingMs[index] != 0)
        remainingMs[index] = remainingMs[index] > elapsedMs ? remainingMs[index] - elapsedMs : 0;
    // The pulse runs from 2 to 0 in one second. It and the banner timer are shared by both gauges,
    // so they move on even for an index out of range.
    pulse = std::max(0.0f, pulse - 2.0f * dt);
    if (flash == 0.0f)
        return flash;
    const float next = flash - std::min(dt, kBannerFrameStepSeconds);
    flash = next > 0.0f ? next : 0.0f;
    return next;
}

// Not a pure read: while time remains it restarts a pulse that has run out, and step() then has to
// move it on. The fill is the share of the ten minutes left, or the value against its limit when
// no time is running.
std::pair<float, float> BlessingGauge::progress(std::uint8_t index,
                                                const std::array<std::uint32_t, 2>& limits)
{
    if (index > 1)
        return {0.0f, 0.0f};
    float fill = 0.0f;
    if (remainingMs[index] != 0)
    {
        fill = static_cast<float>(remainingMs[index]) / static_cast<float>(kBlessingFullMs);
        if (pulse == 0.0f)
            pulse = 2.0f;
    }
    else
    {
        fill =
            limits[index] == 0 ? 0.0f : static_cast<float>(values[index]) / static_cast<float>(limits[index]);
        pulse = 0.0f;
    }
    // The pulse is shown as a triangle: 2 gives 0, 1.5 gives 0.5, 1 gives 1, and then it falls
    // back to 0. The fill is capped because a value can exceed its limit.
    return {std::min(fill, 1.0f), pulse <= 1.0f ? pulse : std::fabs(pulse - 2.0f)};
}

std::vector<std::uint32_t> BlessingGauge::activeBonuses(std::uint8_t index,
                                                        const KillStatusTable& table) const
{
    std::vector<std::uint32_t> slots;
    if (index > 1)
        return slots;
    const KillStatusLevel* row = table.find(index, values[index]);
    if (row == nullptr)
        return slots;
    // Collects the positions of the nonzero bonuses, not their amounts, in ascending order.
    for (std::uint32_t slot = 0; slot < row->bonuses.size(); ++slot)
        if (row->bonuses[slot] != 0)
            slots.push_back(slot);
    return slots;
}

} // namespace native
