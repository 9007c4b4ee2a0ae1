/*
 * Decodes the server's GM frames, told apart by opcode, into message records, numbers, texts and
 * report lines, and applies stat changes and clearing to the player's status and inventory. The
 * readers check the opcode themselves and throw std::runtime_error for a foreign one, while the Is
 * functions let a caller ask first. Nothing is kept between calls: the decoders return values, and
 * the functions that change status or inventory work on the object passed in and raise its
 * counters after the change.
 */
#include "client/net/gm_frames.h"

#include "client/net/padded_reads.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

// u8 L, then up to L bytes ended by a NUL.
std::string GmShortText(const std::vector<std::uint8_t>& payload)
{
    // A payload of one byte has only the length and so yields an empty text, like an empty
    // payload.
    if (payload.size() < 2)
    {
        return {};
    }
    const auto first = payload.begin() + 1;
    // The length byte is only an upper limit, cut to the bytes present: for 5, 'A', 'B', 0, 'C'
    // the limit is 4 and the NUL ends the text at "AB". Without a NUL the text runs to the limit.
    const auto last = first + static_cast<std::ptrdiff_t>(std::min<std::size_t>(payload[0], payload.size() - 1));
    return std::string(first, std::find(first, last, std::uint8_t{0}));
}

// Truncated toward zero; not finite or out of the i32 range gives the i32 minimum.
std::int32_t GmPositionInteger(const std::vector<std::uint8_t>& payload, std::size_t offset)
{
    const std::uint32_t bits = PaddedU32(payload, offset);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    // The range test has to come before the cast, because converting a float outside the i32 range
    // is undefined. The upper bound is exclusive since 2147483647 has no exact float; -3.7 passes
    // and becomes -3.
    if (!std::isfinite(value) || !(value > -2147483648.0f && value < 2147483648.0f))
    {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

// Measured first, then written: a report line has no length limit of its own.
std::string GmReportLine(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    // The measuring call uses up the first argument list, so the writing call needs a copy taken
    // before it. Each list is ended on both the failing and the normal path.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length < 0)
    {
        va_end(again);
        throw std::runtime_error("GM reply format failed");
    }
    // One byte more than the measured length, because vsnprintf also writes a NUL; the resize
    // below drops it again.
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, again);
    va_end(again);
    line.resize(static_cast<std::size_t>(length));
    return line;
}

// The narrow form comes back zero-extended, so a value that is signed in two bytes has to be cast
// by the caller, as the report does for VG.
std::uint32_t GmReportValue(const std::vector<std::uint8_t>& bytes, std::size_t offset, bool wide)
{
    return wide ? PaddedU32(bytes, offset) : PaddedU16(bytes, offset);
}

} // namespace

// Accepts the same opcodes that ReadGmServerMessage decodes. An opcode added to only one of the
// two is either never announced to callers or announced and then thrown on.
bool IsGmServerMessageOpcode(const WorldPacket& packet)
{
    const std::uint16_t op = packet.opcode;
    return op == 0xF204 || op == 0xF602 || op == 0xF709 || op == 0xF804 || op == 0xF70A || op == 0xF805 ||
           op == 0xF802 || op == 0xF803 || (op >= 0xF906 && op <= 0xF90B) || op == 0xFA07 || op == 0xFA08 ||
           (op >= 0xFA0D && op <= 0xFA10);
}

// Each case fills the whole record by position, so the initializers depend on the member order of
// GmServerMessage, and reordering the members would shift values without a change here.
GmServerMessage ReadGmServerMessage(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    GmServerMessage message;
    const std::uint16_t op = packet.opcode;
    switch (op)
    {
    case 0xF204: message = {344, 23, {}, std::to_string(PaddedU16(p, 0)), {}, false}; break;
    case 0xF602: message = {343, 43, {}, {}, {}, false}; break;
    case 0xF709:
    case 0xF804: message = {339, 43, {}, {}, {}, false}; break;
    case 0xF70A:
    // A count of zero selects a different message number and carries no text; a count of 5 gives
    // 341 with the text "5".
    case 0xF805:
        if (const std::uint16_t count = PaddedU16(p, 0); count == 0)
            message = {340, 43, {}, {}, {}, false};
        else
            message = {341, 43, {}, std::to_string(count), {}, false};
        break;
    case 0xF802: message = {337, 47, {}, {}, {}, false}; break;
    case 0xF803: message = {338, 47, {}, {}, {}, false}; break;
    case 0xFA07: message = {357, 42, GmShortText(p), {}, {}, false}; break;
    // The text is complete as built here, and the message number stays 0. The two positions are
    // floats at offsets 2 and 10, and the four bytes between them are passed over: map 1 with 12.9
    // and -3.5 reads "[Map:1, 12, -3]".
    case 0xFA08:
        message = {0, 43, {}, {},
                   "[Map:" + std::to_string(PaddedU16(p, 0)) + ", " + std::to_string(GmPositionInteger(p, 2)) + ", " +
                       std::to_string(GmPositionInteger(p, 10)) + "]",
                   false};
        break;
    case 0xFA0D: message = {332, 47, {}, {}, {}, false}; break;
    case 0xFA0E: message = {333, 46, {}, {}, {}, false}; break;
    case 0xFA0F: message = {334, 47, {}, {}, {}, false}; break;
    case 0xFA10: message = {335, 46, {}, {}, {}, false}; break;
    default:
        // The six opcodes of this range share one result, the only one whose last member is true.
        if (op >= 0xF906 && op <= 0xF90B)
        {
            message = {356, 25, GmShortText(p), {}, {}, true};
            break;
        }
        throw std::runtime_error("Not a GM server message frame");
    }
    return message;
}

std::uint16_t ReadGmResultCode(const WorldPacket& packet)
{
    if (packet.opcode != 0xF501)
    {
        throw std::runtime_error("Not a GM result frame");
    }
    return PaddedU16(packet.payload, 0);
}

std::uint8_t ReadAuthorityUpdate(const WorldPacket& packet)
{
    if (packet.opcode != 0xF601)
    {
        throw std::runtime_error("Not an authority update frame");
    }
    return PaddedU8(packet.payload, 0);
}

bool IsGmCommandTextFrame(const WorldPacket& packet)
{
    return packet.opcode == 0xF603;
}

std::string GmCommandTextOf(const WorldPacket& packet)
{
    if (!IsGmCommandTextFrame(packet))
    {
        throw std::runtime_error("Not a GM command text frame");
    }
    return GmShortText(packet.payload);
}

bool IsGmStatFieldFrame(const WorldPacket& packet)
{
    return packet.opcode == 0xF701;
}

GmStatField ReadGmStatField(const WorldPacket& packet)
{
    if (!IsGmStatFieldFrame(packet))
        throw std::runtime_error("Not a GM stat field frame");
    GmStatField stat;
    const std::vector<std::uint8_t>& p = packet.payload;
    stat.field = p.empty() ? 0 : p[0];
    // Gathers up to four bytes, low byte first, and leaves absent ones out: 3, 0x10, 0x27 gives
    // field 3 with the value 10000. The bytes are ORed in, so the value must start at zero.
    for (std::size_t i = 0; i < 4 && 1 + i < p.size(); ++i)
        stat.value |= static_cast<std::uint32_t>(p[1 + i]) << (8 * i);
    return stat;
}

// An unknown field returns false and leaves the status and its revision untouched, so a caller can
// tell whether anything was applied.
bool ApplyGmStatField(PlayerStatus& status, const GmStatField& stat, bool wide)
{
    // The six stats in the set command's order (STR, DEX, REC, INT, LUC, WIS) land in the status'
    // base stat slots as the stat reset's values do.
    static constexpr std::size_t kBaseStatSlot[6] = {0, 2, 3, 4, 1, 5};
    // In the narrow form only the low 16 bits count for the points and base stats. Money,
    // experience, kills and deaths take all 32 bits in either form.
    const std::uint32_t v = wide ? stat.value : stat.value & 0xFFFF;
    switch (stat.field)
    {
    case 0: status.identity = static_cast<std::uint8_t>(stat.value & 0xFF); break;
    case 1: status.level = static_cast<std::uint16_t>(stat.value & 0xFFFF); break;
    case 2: status.money = stat.value; break;
    case 3: status.freeStatPoints = v; break;
    case 4: status.freeSkillPoints = v; break;
    // Field 6 (DEX) goes to slot 2 and field 9 (LUC) to slot 1; the table index is the field minus
    // 5.
    case 5: case 6: case 7: case 8: case 9: case 10: status.baseStats[kBaseStatSlot[stat.field - 5]] = v; break;
    case 16: status.experience = stat.value; break;
    case 17: status.kills = stat.value; break;
    case 18: status.deaths = stat.value; break;
    default: return false;
    }
    ++status.revision;
    return true;
}

void ClearInventoryBags(AuthoritativeInventory& inventory)
{
    const unsigned bags = InventoryBagCount(inventory);
    // Starts at 1 because group 0 holds the equipment, which ClearEquipment handles. The second
    // condition keeps the index inside the array whatever the bag count says.
    for (unsigned group = 1; group <= bags && group < AuthoritativeInventory::kGroupCount; ++group)
    {
        inventory.groups[group].fill(InventoryItem{});
    }
    ++inventory.updates;
    ++inventory.revision;
}

void ClearEquipment(AuthoritativeInventory& inventory)
{
    constexpr std::size_t kEquipmentSlots = 17;
    for (std::size_t slot = 0; slot < kEquipmentSlots; ++slot)
    {
        // Only the flag is dropped; the other fields of the slot keep their old contents, unlike
        // the bags, which are overwritten with fresh items.
        inventory.groups[0][slot].occupied = false;
    }
    ++inventory.updates;
    ++inventory.revision;
    // Raised here but not when bags are cleared, so a change of worn items can be told from other
    // inventory changes.
    ++inventory.equipmentChanges;
}

std::vector<std::string> FormatGmCharacterReport(const WorldPacket& packet, const GmReportMessageLookup& messages,
                                                 const GmReportItemLookup& items, bool wide)
{
    if (packet.opcode != 0xF901)
    {
        throw std::runtime_error("Not a GM character query frame");
    }
    const std::size_t w = wide ? 4 : 2;
    // The fixed part is 11 bytes, ten values of w bytes and four single bytes, the last being the
    // item count: 35 bytes narrow with the count at 34, 55 wide with the count at 54.
    const std::size_t head = 10 * w + 15;
    std::vector<std::uint8_t> reply(head, 0);
    // Copying into a zeroed buffer lets a short payload read as zeros, the item count included.
    std::copy_n(packet.payload.begin(), std::min(packet.payload.size(), head), reply.begin());
    const std::uint8_t count = reply[10 * w + 14];
    // The count must be read before this resize, which makes room for that many 32-byte records.
    // Two items in the narrow form give 35 + 64 = 99 bytes, and records the payload lacks stay
    // zero.
    reply.resize(head + 32u * count, 0);
    // Without this test the subtraction below would wrap for a payload shorter than the head.
    // Bytes beyond the announced records are ignored.
    if (packet.payload.size() > head)
    {
        std::copy_n(packet.payload.begin() + static_cast<std::ptrdiff_t>(head),
                    std::min(packet.payload.size(), reply.size()) - head, reply.begin() + static_cast<std::ptrdiff_t>(head));
    }

    static constexpr const char* kDifficulty[] = {"EASY", "NORMAL", "HARD", "ULTIMATE"};
    const std::string rule(53, '-');
    std::vector<std::string> lines{rule};
    std::uint32_t v[10];
    for (std::size_t i = 0; i < 10; ++i)
    {
        v[i] = GmReportValue(reply, 11 + i * w, wide);
    }
    // Every value goes at the width its format reads; VG is signed when two bytes wide.
    const int vg = wide ? static_cast<int>(v[9]) : static_cast<std::int16_t>(v[9]);
    lines.push_back(GmReportLine(
        "[Type:%s, Level:%d, Exp:%lu, Money:%lu, StatPoint:%d, SkillPoint:%d, Str:%d, Dex:%d, Rec:%d, Int:%d, "
        "Luc:%d, Wis:%d, HG:%d, VG:%d, CG:%d, OG:%d, IG:%d]",
        reply[0] < 4 ? kDifficulty[reply[0]] : "(null)", static_cast<int>(PaddedU16(reply, 1)),
        static_cast<unsigned long>(PaddedU32(reply, 3)), static_cast<unsigned long>(PaddedU32(reply, 7)),
        static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]),
        static_cast<int>(v[4]), static_cast<int>(v[5]), static_cast<int>(v[6]), static_cast<int>(v[7]),
        static_cast<int>(v[8]), vg, static_cast<int>(reply[10 * w + 11]), static_cast<int>(reply[10 * w + 12]),
        static_cast<int>(reply[10 * w + 13])));

    const std::string itemLabel = messages ? messages(2039) : std::string();
    const std::string craftLabel = messages ? messages(2040) : std::string();
    const std::string durabilityLabel = messages ? messages(2041) : std::string();
    const std::string valueLabel = messages ? messages(2042) : std::string();
    const std::string socketLabel = messages ? messages(2043) : std::string();
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t at = head + 32 * i;
        const std::optional<GmReportItem> item = items ? items(reply[at + 1], reply[at + 2]) : std::nullopt;
        if (!item)
        {
            // A record the lookup does not know leaves out its line and its rule, but numbering
            // follows the record index, so the items shown may read 1 and 3.
            continue;
        }
        const auto craftBegin = reply.begin() + static_cast<std::ptrdiff_t>(at + 11);
        const auto craftEnd = reply.begin() + static_cast<std::ptrdiff_t>(at + 32);
        // The text fills bytes 11 to 31 of the record and may use all 21 without a NUL; the search
        // then stops at the record's end.
        const std::string craft(craftBegin, std::find(craftBegin, craftEnd, std::uint8_t{0}));
        const int durability = PaddedU16(reply, at + 3);
        std::string line =
            craft.empty()
                ? GmReportLine("[%s%d:%s, %s:%d/%d, %s:%d]", itemLabel.c_str(), static_cast<int>(i + 1),
                               item->name.c_str(), durabilityLabel.c_str(), durability,
                               static_cast<int>(item->maxDurability), valueLabel.c_str(), static_cast<int>(item->value))
                : GmReportLine("[%s%d:%s, %s:%s, %s:%d/%d, %s:%d]", itemLabel.c_str(), static_cast<int>(i + 1),
                               item->name.c_str(), craftLabel.c_str(), craft.c_str(), durabilityLabel.c_str(),
                               durability, static_cast<int>(item->maxDurability), valueLabel.c_str(),
                               static_cast<int>(item->value));
        for (int slot = 1; slot <= 6; ++slot)
        {
            // The six socket bytes are bytes 5 to 10 of the record, just before the craft text,
            // and zero marks an empty one.
            const std::uint8_t socket = reply[at + 4 + static_cast<std::size_t>(slot)];
            if (socket == 0)
            {
                continue;
            }
            // The lookup can be called without a test here, since a missing one has already
            // skipped the record above.
            if (const std::optional<GmReportItem> gem = items(30, socket))
            {
                line += GmReportLine("[%s%d:%s:Slot%d]", socketLabel.c_str(), slot, gem->name.c_str(),
                                     static_cast<int>(gem->value));
            }
        }
        lines.push_back(rule);
        lines.push_back(std::move(line));
    }
    // The closing rule depends on the announced count, not on the lines written, so it appears
    // even if every record was skipped.
    if (count != 0)
    {
        lines.push_back(rule);
    }
    return lines;
}

} // namespace native
