/*
 * Builds the player's status record from a roster slot and keeps it current as server frames
 * arrive. BuildSlotSummary and BuildPlayerStatus give the starting values, and applyPacket then
 * handles one frame at a time, with reads that give zeros past the end of a payload. Other
 * functions store a whole block, set the money or add and subtract gauge changes. Each accepted
 * update raises revision, so a reader can tell that the record changed by comparing that number.
 * The functions at the end build requests or read a speed and leave the record alone.
 */
#include "client/net/player_status.h"
#include "client/net/padded_reads.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace native
{
namespace
{

// Writes the value low byte first: 0x01020304 becomes 04 03 02 01.
WorldPacket U32Request(std::uint16_t opcode, std::uint32_t value)
{
    return WorldPacket{opcode,
                       {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

// Subtracts but stops at 0, since unsigned values would wrap: 30 less 50 gives 0, not a huge
// gauge.
std::uint32_t Saturating(std::uint32_t value, std::uint32_t amount)
{
    return value > amount ? value - amount : 0;
}

// Which base stat a level gained raises, by class.
constexpr std::array<std::size_t, 6> kLevelStatByClass = {0, 2, 1, 5, 3, 4};

} // namespace

CharacterSummary BuildSlotSummary(const CharacterSlot& slot)
{
    // An empty slot has id 0. The class limit of 5 also keeps later lookups within the six entries
    // of kLevelStatByClass.
    if (slot.characterId == 0 || slot.level == 0 || slot.classId() > 5)
    {
        throw std::runtime_error("Player status requires an occupied valid roster character");
    }
    CharacterSummary summary;
    summary.level = slot.level;
    summary.classId = slot.classId();
    summary.mode = slot.mode();
    for (std::size_t i = 0; i < summary.values.size(); ++i)
    {
        summary.values[i] = slot.values[i];
    }
    summary.placeholder = 0;
    return summary;
}

PlayerStatus BuildPlayerStatus(std::uint32_t characterId, const CharacterSummary& summary)
{
    if (characterId == 0)
    {
        throw std::runtime_error("Player status requires the selected character identity");
    }
    PlayerStatus status;
    status.characterId = characterId;
    status.summary = summary;
    status.level = summary.level;
    status.classId = summary.classId;
    status.identity = summary.mode;
    // The summary's values start with the base stats; 6, 7 and 8 are HP, MP and SP. The maxima are
    // not in the summary and wait for a server frame.
    for (std::size_t i = 0; i < status.baseStats.size(); ++i)
    {
        status.baseStats[i] = summary.values[i];
    }
    status.hp = summary.values[6];
    status.mp = summary.values[7];
    status.sp = summary.values[8];
    status.accumulate = true;
    status.extraFlag = true;
    status.extraCurrent = status.extraValues[0];
    return status;
}

// Returns false for an unknown opcode or a refused frame, and revision then stays as it was. The
// wide layout changes only the fields read through word from two bytes to four; the others have
// one width in both layouts.
bool PlayerStatus::applyPacket(const WorldPacket& packet, bool wide)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    const std::size_t w = wide ? 4 : 2;
    auto word = [&](std::size_t offset) { return wide ? PaddedU32(p, offset) : PaddedU16(p, offset); };
    // In the narrow layout these counters wrap at 16 bits, as their fields do: 65530 plus 10 gives
    // 4.
    auto wrap16 = [&](std::uint32_t value) { return wide ? value : (value & 0xFFFFu); };
    // A frame without an id reads as 0, which BuildPlayerStatus refuses as a character id, so it
    // does not match.
    auto own = [&](std::size_t offset) { return PaddedU32(p, offset) == characterId; };
    // Every case refuses a frame before it writes anything, so the record is changed in place.
    PlayerStatus& s = *this;
    switch (packet.opcode)
    {
    case 0x0105:
    {
        s.freeStatPoints = word(0);
        s.freeSkillPoints = word(w);
        // The two point counters in front take four bytes in the narrow layout and eight in the
        // wide one, so all later fields move by 4: maxHp is at 4 or at 8.
        const std::size_t a = wide ? 4 : 0;
        s.maxHp = PaddedU32(p, a + 4);
        s.maxMp = PaddedU32(p, a + 8);
        s.maxSp = PaddedU32(p, a + 12);
        s.experienceFloor = PaddedU32(p, a + 18);
        s.experienceCeiling = PaddedU32(p, a + 22);
        s.experience = PaddedU32(p, a + 26);
        s.money = PaddedU32(p, a + 30);
        for (std::size_t i = 0; i < 4; ++i)
            s.extraValues[i] = PaddedU32(p, a + 46 + 4 * i);
        // Until initialised is set, the gauges keep their values. Later frames cut them to the new
        // maxima: HP 500 with a maximum of 400 becomes 400.
        if (s.initialised)
        {
            s.hp = std::min(s.hp, s.maxHp);
            s.mp = std::min(s.mp, s.maxMp);
            s.sp = std::min(s.sp, s.maxSp);
        }
        s.initialised = true;
        break;
    }
    case 0x0116:
        for (std::size_t i = 0; i < s.valueTable.size(); ++i)
            s.valueTable[i] = PaddedU16(p, 2 * i);
        s.valueTablePresent = true;
        break;
    case 0x0207:
    {
        s.experience += PaddedU32(p, 0);
        // The bonus counts only from 1 to 64999. A gain of 100 with a bonus of 20 adds 120, but
        // with a bonus of 65000 it adds 100; a missing bonus reads as 0.
        std::uint32_t bonus = PaddedU32(p, 4);
        if (bonus >= 1 && bonus <= 64999)
            s.experience += bonus;
        break;
    }
    case 0x0208:
    {
        // The points added to the stats are taken from the free ones: 2 and 1 added with 5 free
        // leave 2.
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < 6; ++i)
        {
            std::uint32_t value = word(i * w);
            s.baseStats[i] = wrap16(s.baseStats[i] + value);
            sum += value;
        }
        s.freeStatPoints = wrap16(s.freeStatPoints - sum);
        break;
    }
    case 0x020E:
        // The first byte is an index into the four extra values and must be checked before it is
        // used.
        if (PaddedU8(p, 0) > 3)
            return false;
        s.extraValues[PaddedU8(p, 0)] = PaddedU32(p, 1);
        break;
    case 0x0210:
        s.extraFlag = PaddedU8(p, 0) != 0;
        break;
    case 0x0213:
        s.money = PaddedU32(p, 0);
        break;
    case 0x0301:
        if (!own(0))
            return false;
        s.maxHp = PaddedU32(p, 4);
        s.hp = PaddedU32(p, 8);
        s.actionSpeed = PaddedU8(p, 12);
        s.moveSpeed = PaddedU8(p, 13);
        break;
    case 0x0504:
        if (!own(0))
            return false;
        // Here only 0x0551 clears dead again; frames that set HP, such as 0x0505 and 0x0521, leave
        // it as it is.
        s.dead = true;
        s.hp = 0;
        break;
    case 0x0505:
        if (!own(0))
            return false;
        s.hp = PaddedU32(p, 4);
        s.mp = PaddedU32(p, 8);
        s.sp = PaddedU32(p, 12);
        break;
    case 0x051F:
        if (!own(0))
            return false;
        s.maxHp = PaddedU32(p, 4);
        s.maxMp = PaddedU32(p, 8);
        s.maxSp = PaddedU32(p, 12);
        break;
    case 0x0508:
    case 0x051E:
    {
        if (!own(0))
            return false;
        std::uint16_t newLevel = PaddedU16(p, 4);
        if (s.classId < 6)
        {
            std::uint32_t& stat = s.baseStats[kLevelStatByClass[s.classId]];
            // The stat moves by the difference in levels, so this must run before level is
            // overwritten. From 10 to 12 adds 2; from 12 to 10 the unsigned sum wraps back and
            // takes 2 away.
            stat = wrap16(stat + static_cast<std::uint32_t>(newLevel) - s.level);
        }
        s.level = newLevel;
        // Servers also send the short form (id and level only) for the own
        // character; fields it leaves out keep their values instead of
        // reading as zero, which would wipe the unspent points.
        auto present = [&](std::size_t offset, std::size_t width) { return p.size() >= offset + width; };
        // The fields start at 6, 8, 10 and 14 in the narrow layout and at 6, 10, 14 and 18 in the
        // wide one.
        if (present(6, w))
            s.freeStatPoints = word(6);
        if (present(6 + w, w))
            s.freeSkillPoints = word(6 + w);
        if (present(6 + 2 * w, 4))
            s.experienceFloor = PaddedU32(p, 6 + 2 * w);
        if (present(10 + 2 * w, 4))
            s.experienceCeiling = PaddedU32(p, 10 + 2 * w);
        // Experience is brought into the range of the new level, or of the old bounds if the frame
        // left them out. With a floor of 1000, 950 becomes 1000.
        if (s.experience < s.experienceFloor)
            s.experience = s.experienceFloor;
        else if (s.experience > s.experienceCeiling)
            s.experience = s.experienceCeiling;
        break;
    }
    case 0x050B:
    {
        std::uint8_t kind = PaddedU8(p, 4);
        // Kind indexes the three pointers below, so larger values are refused first.
        if (!own(0) || kind > 2)
            return false;
        // Kinds count HP, SP, MP in the order damage frames list them.
        std::uint32_t* maxima[] = {&s.maxHp, &s.maxSp, &s.maxMp};
        *maxima[kind] = PaddedU32(p, 5);
        break;
    }
    case 0x050C:
        // SP comes before MP here, and the frame has no id to check.
        s.sp = Saturating(s.sp, PaddedU32(p, 0));
        s.mp = Saturating(s.mp, PaddedU32(p, 4));
        break;
    case 0x0514:
    case 0x0515:
    {
        // The own id is at 4 in both frames, not at 0. For 0x0514 a 100 at byte 10 also refuses
        // the frame.
        if (!own(4) || (packet.opcode == 0x0514 && PaddedU8(p, 10) == 100))
            return false;
        // Three losses follow in the order HP, SP, MP. In the narrow layout 0x0514 has them at 11,
        // 13 and 15, and 0x0515 at 8, 10 and 12.
        const std::size_t o = packet.opcode == 0x0514 ? 11 : 8;
        s.hp = Saturating(s.hp, word(o));
        s.sp = Saturating(s.sp, word(o + w));
        s.mp = Saturating(s.mp, word(o + 2 * w));
        break;
    }
    case 0x051C:
        if (!own(0))
            return false;
        s.actionSpeed = PaddedU8(p, 4);
        s.moveSpeed = PaddedU8(p, 5);
        break;
    case 0x0520:
        if (!own(0))
            return false;
        s.extraByte = PaddedU8(p, 4);
        break;
    case 0x0521:
        s.hp = PaddedU32(p, 0);
        s.mp = PaddedU32(p, 4);
        s.sp = PaddedU32(p, 8);
        // Counted apart from revision, so a reader can tell gauges that were set anew from
        // ordinary changes.
        ++s.resets;
        s.accumulate = true;
        break;
    case 0x0522:
        if (!own(0))
            return false;
        s.extraCurrent = PaddedU32(p, 4);
        break;
    case 0x0526:
    {
        // The second value comes from offset 16 and pushes those at 4, 8 and 12 back by one place;
        // from index 5 on, the order is that of the frame.
        constexpr std::size_t kOffsets[12] = {0, 16, 4, 8, 12, 20, 24, 28, 32, 36, 40, 44};
        for (std::size_t i = 0; i < 12; ++i)
            s.valueBlock[i] = PaddedU32(p, kOffsets[i]);
        s.valueBlockPresent = true;
        break;
    }
    case 0x0551:
        // The resurrection record: id at 0, experience at 5.
        if (!own(0))
            return false;
        s.experience = PaddedU32(p, 5);
        s.dead = false;
        break;
    default:
        return false;
    }
    ++s.revision;
    return true;
}

// Puts extraCurrent back to the first extra value, the same start that BuildPlayerStatus gives it.
void PlayerStatus::restoreAfterTransfer()
{
    extraCurrent = extraValues[0];
    extraByte = 0;
    ++revision;
}

bool ApplyPlayerStatusPacket(PlayerStatus& status, const WorldPacket& packet, std::uint8_t extendedLayout)
{
    return status.applyPacket(packet, extendedLayout != 0);
}

void StoreCharacterStats(PlayerStatus& status, const PlayerStatus& block)
{
    // The assignment below replaces the whole record, so these three are saved first. Taking the
    // block's revision could move the number backwards or leave it unchanged, and a reader would
    // miss the update.
    const std::uint32_t id = status.characterId;
    const std::uint64_t revision = status.revision, resets = status.resets;
    status = block;
    status.characterId = id;
    status.revision = revision + 1;
    status.resets = resets;
}

void StampRevision(PlayerStatus& status, std::uint32_t money)
{
    status.money = money;
    ++status.revision;
}

void AccumulateStatDelta(PlayerStatus& status, std::int32_t hp, std::int32_t mp, std::int32_t sp)
{
    if (!status.accumulate)
        return;
    // A gauge never passes its maximum (while the maximum is known) nor drops below 0: a heal
    // on a full gauge showed more than the maximum until the next status frame.
    const auto add = [](std::uint32_t value, std::int32_t delta, std::uint32_t maximum)
    {
        // Summed in 64 bits, because a negative delta added to an unsigned value would wrap: 30
        // and -50 give -20, which is clamped to 0.
        const std::int64_t sum = static_cast<std::int64_t>(value) + delta;
        const std::int64_t top = maximum != 0 ? maximum : std::numeric_limits<std::uint32_t>::max();
        // A value already above its maximum is not cut by a heal: 120 of 100 plus 10 stays 120,
        // while minus 30 gives 90. A maximum of 0 means not known and leaves only the 32-bit
        // limit.
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(sum, 0, std::max<std::int64_t>(top, value)));
    };
    status.hp = add(status.hp, hp, status.maxHp);
    status.mp = add(status.mp, mp, status.maxMp);
    status.sp = add(status.sp, sp, status.maxSp);
    ++status.revision;
}

// The amounts are unsigned and can only lower a gauge, so the maxima play no part.
void SubtractStatDelta(PlayerStatus& status, std::uint32_t hp, std::uint32_t mp, std::uint32_t sp)
{
    if (!status.accumulate)
        return;
    status.hp = Saturating(status.hp, hp);
    status.mp = Saturating(status.mp, mp);
    status.sp = Saturating(status.sp, sp);
    ++status.revision;
}

std::optional<std::uint8_t> ParseActorSpeedPacket(const WorldPacket& packet, std::uint32_t ownCharacterId)
{
    // These are the offsets at which applyPacket reads moveSpeed for 0x0301 and 0x051C. Another
    // opcode also gets 5 here but is refused by the next test.
    std::size_t speedAt = packet.opcode == kOpcodeActorSpeed ? 13 : 5;
    // Unlike the padded reads, a short frame is refused. A payload that reaches the speed byte
    // also holds the four id bytes.
    if ((packet.opcode != kOpcodeActorSpeed && packet.opcode != kOpcodeActorSpeedShort) ||
        packet.payload.size() <= speedAt)
    {
        return std::nullopt;
    }
    const auto& p = packet.payload;
    // The top byte is widened first, since shifting a promoted int by 24 could reach its sign bit.
    std::uint32_t id = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    if (id != ownCharacterId)
    {
        return std::nullopt;
    }
    return p[speedAt];
}

WorldPacket BuildMonsterSelectionRequest(std::uint32_t monsterId)
{
    return U32Request(kOpcodeMonsterSelect, monsterId);
}

WorldPacket BuildNearbyAppearanceRequest(std::uint32_t characterId)
{
    // Zero stands for no character, so it is refused before a request is built; the monster
    // request above sends its id unchecked.
    if (characterId == 0)
    {
        throw std::runtime_error("Zero nearby player identity");
    }
    return U32Request(kOpcodeNearbyAppearance, characterId);
}

} // namespace native
