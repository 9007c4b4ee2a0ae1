/*
 * Holds the fixed tables of companion kinds and abilities, turns companion state and result codes
 * into text for the player, and converts between structs and the packed bytes exchanged with the
 * server. The readers share one pattern: check the payload size, take the fields in wire order
 * through CompanionPayloadReader, then refuse bad values with an empty optional. Lookups into the
 * tables also serve as validity checks, for the status view and for flight reports.
 */
#include "client/world/companion_messages.h"

#include "client/foundation/game_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace native
{
namespace
{

// Little-endian fields of a packed companion payload, read front to back.
struct CompanionPayloadReader
{
    // Borrowed, not copied: the payload must outlive the reader.
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;

    // Does no bounds check, so the caller must have compared the payload size with the fields it
    // is going to take. The memcpy allows fields at unaligned offsets, such as a 32-bit value at
    // offset 3, and keeps the host's byte order, which therefore has to be little-endian.
    template <typename T> T take()
    {
        T value{};
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
        offset += sizeof(T);
        return value;
    }
    std::uint8_t u8() { return take<std::uint8_t>(); }
    std::uint16_t u16() { return take<std::uint16_t>(); }
    std::uint32_t u32() { return take<std::uint32_t>(); }
    // Any bit pattern is accepted, NaN and infinity included, so callers must test the value
    // themselves.
    float f32() { return std::bit_cast<float>(u32()); }
};

const std::vector<CompanionAbility>& CompanionAbilityTable()
{
    // A %s stands for the companion's name and is filled in by CompanionAbilityMessage. Entries 3
    // and 7 have an empty text and so yield an empty message.
    static const std::vector<CompanionAbility> table = {
        {1, 0, "Your %s found a treasure and marks it for you.", 0},
        {2, 1, "Your %s spots the bosses nearby and marks them for you.", 0},
        {3, 1, "", 0},
        {4, 2, "Your %s opens its bag.", 0},
        {5, 1, "Your %s wraps you in its guardian light.", 0},
        {6, 2, "Your %s raises its shell over you.", 0},
        {7, 0, "", 1},
        {8, 1, "Your %s's flame brings you back.", 0},
    };
    return table;
}

} // namespace

const std::vector<CompanionKind>& CompanionKinds()
{
    // Distances, times and percentages in these descriptions are display text only. The rest time
    // shown in the status view comes from CompanionStatus, so a changed rest time needs its
    // sentence here edited by hand.
    static const std::vector<CompanionKind> kinds = {
        {4001, u"Dragon Hatchling", u"Dragon's Hoard",
         u"Your hatchling flies to the most valuable drop nearby that you may pick up, and marks it. It takes nothing.",
         1, u"DH"},
        {4002, u"Night Owl", u"Hunter's Sight",
         u"Your owl climbs above you, circles and marks the nearest bosses within 40 paces for 20 seconds. Only you "
         u"see the marks.",
         2, u"NO"},
        {4003, u"Spirit Fox", u"Fortune Sense",
         u"Right-click an item in your bags and ask the fox: it tells what the server knows of it (worth, level, "
         u"grade, free sockets) and its rarity.",
         3, u"SF"},
        {4004, u"Treasure Goblin", u"Field Merchant",
         u"The goblin opens its bag and buys the items you marked as junk, anywhere outside a fight. Sell only; every "
         u"5 minutes.",
         4, u"TG"},
        {4005, u"Guardian Pixie", u"Guardian Light",
         u"Works by itself: when your HP falls to 30 % the pixie wraps you in Will of the Wind (+180 evasion for 20 "
         u"s). Then it rests 10 minutes.",
         5, u"GP"},
        {4006, u"Tiny Guardian", u"Shell Guard",
         u"Your guardian raises its shell over you: Absorption Aura Lv3 (absorbs up to 155 damage a hit for 5 "
         u"minutes). Every 15 minutes.",
         6, u"TS"},
        {4007, u"Baby Wyvern", u"Fetch",
         u"The wyvern flies to the nearest drop within 25 paces that you may pick up and brings it back by the "
         u"normal pickup rules. One item, every 30 seconds.",
         7, u"BW"},
        {4008, u"Phoenix Hatchling", u"Rebirth",
         u"While you are dead, its flame brings you back where you fell with half HP, MP and SP and no lost "
         u"experience. Not in duels, guild wars or for Ultimate characters. Every 30 minutes.",
         8, u"PH"},
    };
    return kinds;
}

const CompanionKind* FindCompanionKind(std::int16_t id)
{
    // The returned pointer leads into the static table, so it stays valid and must not be freed.
    // An id outside 4001 to 4008, negative ones included, gives null.
    for (const CompanionKind& kind : CompanionKinds())
        if (static_cast<std::int32_t>(kind.id) == id)
            return &kind;
    return nullptr;
}

const CompanionAbility* FindCompanionAbility(std::uint8_t number)
{
    for (const CompanionAbility& ability : CompanionAbilityTable())
        if (ability.number == number)
            return &ability;
    return nullptr;
}

std::u16string CompanionResultText(std::uint8_t code)
{
    switch (code)
    {
    case kCompanionReady:
        return u"Ready";
    case kCompanionNone:
        return u"No companion is perched on your shoulder.";
    case kCompanionResting:
        return u"Your companion is still resting.";
    case kCompanionNothingFound:
        return u"Your companion found nothing worth showing nearby.";
    case kCompanionCannotFly:
        return u"Your companion cannot fly off right now.";
    case kCompanionTooFar:
        return u"That is too far for your companion.";
    case kCompanionNotOnMap:
        return u"Your companion will not fly off on this map.";
    default:
        return u"The server refused the request.";
    }
}

// The status line follows a fixed priority: a pending request, then the rest countdown, then the
// last result, then Ready. The time passed as now must be in milliseconds on the same clock as
// restUntil.
CompanionStatusView CompanionStatusText(const CompanionStatus& status, std::uint64_t now)
{
    CompanionStatusView view;
    const CompanionKind* kind = FindCompanionKind(status.companion);
    if (kind == nullptr || status.serverSupport == 0)
        return view;
    view.visible = 1;
    view.name = kind->name;
    view.ability = kind->ability;
    view.description = kind->description;
    view.restTotal = status.restTotal;
    // The comparison keeps the unsigned subtraction from wrapping once the rest is over, and the
    // cap keeps a very long rest from being cut down to a small 32-bit number.
    if (status.restUntil > now)
        view.restRemaining = static_cast<std::uint32_t>(std::min<std::uint64_t>(status.restUntil - now, 4294967295u));
    view.pending = status.pending;
    view.ready = status.pending == 0 && view.restRemaining == 0 ? 1 : 0;
    if (status.pending != 0)
    {
        view.status = u"Asking the server...";
    }
    else if (view.restRemaining > 0)
    {
        // Rounds up, so 61001 ms shows as 1:02 and the last millisecond still shows 0:01 rather
        // than 0:00. The sum is done in 64 bits because adding 999 could overflow 32.
        const std::uint64_t seconds = (static_cast<std::uint64_t>(view.restRemaining) + 999) / 1000;
        const std::uint64_t rest = seconds % 60;
        const std::string text = "Resting " + std::to_string(seconds / 60) + ":" + std::to_string(rest / 10) +
                                 std::to_string(rest % 10);
        view.status.assign(text.begin(), text.end());
    }
    else if (status.hasResult != 0 && status.lastResult != kCompanionReady && status.lastResult != kCompanionResting)
    {
        // A stored "resting" result is passed over by the condition above: the countdown has
        // already ended here, so that answer is out of date and the line reads Ready.
        view.status = CompanionResultText(status.lastResult);
    }
    else
    {
        view.status = u"Ready";
    }
    return view;
}

std::string CompanionAbilityMessage(const CompanionAbility& ability, const std::u16string& name)
{
    // Only the first %s is replaced, and by plain substitution, so a percent sign in the name is
    // just text.
    std::string message = ability.message;
    const std::size_t at = message.find("%s");
    if (at != std::string::npos)
        message.replace(at, 2, WideToUtf8(name));
    return message;
}

std::vector<std::uint8_t> CompanionRequestPayload(std::uint8_t action, std::optional<std::uint32_t> target)
{
    // The target follows the action byte, lowest byte first: action 2 with target 0x01020304 gives
    // 02 04 03 02 01. Action 0 drops any target, and other actions without one send a single byte.
    std::vector<std::uint8_t> payload = {action};
    if (action != 0 && target.has_value())
        for (int shift = 0; shift < 32; shift += 8)
            payload.push_back(static_cast<std::uint8_t>(*target >> shift));
    return payload;
}

std::optional<CompanionResult> ReadCompanionResult(std::span<const std::uint8_t> payload)
{
    // 1 + 2 + 4 + 4 + 4 bytes; both shorter and longer payloads are refused.
    if (payload.size() != 15)
        return std::nullopt;
    CompanionPayloadReader in{payload};
    CompanionResult record;
    record.result = in.u8();
    record.kind = in.u16();
    record.unused32 = in.u32();
    record.restRemaining = in.u32();
    record.restTotal = in.u32();
    if (record.restRemaining > record.restTotal)
        return std::nullopt;
    return record;
}

std::optional<CompanionFlightReport> ReadCompanionFlight(std::span<const std::uint8_t> payload)
{
    if (payload.size() != 27)
        return std::nullopt;
    CompanionPayloadReader in{payload};
    CompanionFlightReport record;
    record.ownerId = in.u32();
    record.companion = in.u16();
    record.reportId = in.u32();
    record.ability = in.u8();
    record.targetId = in.u32();
    record.x = in.f32();
    record.y = in.f32();
    record.z = in.f32();
    // Target id 0 is let through, while report id 0 is not. The coordinates must be finite because
    // they come as raw bits.
    if (FindCompanionAbility(record.ability) == nullptr || record.reportId == 0 || !std::isfinite(record.x) ||
        !std::isfinite(record.y) || !std::isfinite(record.z))
        return std::nullopt;
    return record;
}

std::optional<CompanionMarks> ReadCompanionMarks(std::span<const std::uint8_t> payload)
{
    // The count sits in the ninth byte, so the first nine must exist before it can be read.
    if (payload.size() < 9)
        return std::nullopt;
    CompanionPayloadReader in{payload};
    CompanionMarks record;
    record.reportId = in.u32();
    record.durationMs = in.u32();
    const std::uint8_t count = in.u8();
    // The size must match the count exactly: 3 marks need 9 + 12 = 21 bytes. This test has to
    // precede the loop, which reads without bounds checks. Ids are not tested for zero or
    // duplicates.
    if (payload.size() != 9 + 4 * static_cast<std::size_t>(count) || record.reportId == 0 || record.durationMs < 1 ||
        record.durationMs > 60000 || count < 1 || count > 16)
        return std::nullopt;
    for (std::uint8_t i = 0; i < count; ++i)
        record.ids.push_back(in.u32());
    return record;
}

std::optional<CompanionAppraisal> ReadCompanionAppraisal(std::span<const std::uint8_t> payload)
{
    if (payload.size() != 22)
        return std::nullopt;
    CompanionPayloadReader in{payload};
    CompanionAppraisal record;
    record.id = in.u32();
    record.bag = in.u8();
    record.slot = in.u8();
    record.itemType = in.u8();
    record.itemTypeId = in.u8();
    record.sellPrice = in.u32();
    record.newPrice = in.u32();
    record.requiredLevel = in.u16();
    record.dropGrade = in.u16();
    record.stackSize = in.u8();
    record.freeSockets = in.u8();
    // Slots run from 0 to 23; the bag number and the remaining fields are passed on as received.
    if (record.id == 0 || record.slot >= 24)
        return std::nullopt;
    return record;
}

std::optional<CompanionFetch> ReadCompanionFetch(std::span<const std::uint8_t> payload)
{
    if (payload.size() != 5)
        return std::nullopt;
    CompanionPayloadReader in{payload};
    CompanionFetch record;
    // The result code is handed on unchecked; only a zero id makes the record invalid.
    record.id = in.u32();
    record.result = in.u8();
    if (record.id == 0)
        return std::nullopt;
    return record;
}

} // namespace native
