#include "client/net/skill_packets.h"

#include <stdexcept>

namespace native
{
namespace
{

void RequireSkillPacket(const WorldPacket& packet, std::uint16_t opcode)
{
    if (packet.opcode != opcode)
        throw std::runtime_error("Unexpected skill packet opcode");
}

// A field of `width` bytes at `at`: the bytes that are there fill the low end.
std::uint32_t SkillField(const std::vector<std::uint8_t>& p, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width && at < p.size() && i < p.size() - at; ++i)
        value |= static_cast<std::uint32_t>(p[at + i]) << (8 * i);
    return value;
}

std::uint8_t SkillU8(const std::vector<std::uint8_t>& p, std::size_t at) { return static_cast<std::uint8_t>(SkillField(p, at, 1)); }
std::uint16_t SkillU16(const std::vector<std::uint8_t>& p, std::size_t at) { return static_cast<std::uint16_t>(SkillField(p, at, 2)); }
std::uint32_t SkillU32(const std::vector<std::uint8_t>& p, std::size_t at) { return SkillField(p, at, 4); }

void SkillPutU16(std::vector<std::uint8_t>& p, std::uint16_t v)
{
    p.push_back(static_cast<std::uint8_t>(v));
    p.push_back(static_cast<std::uint8_t>(v >> 8));
}

void SkillPutU32(std::vector<std::uint8_t>& p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

template <typename Record, typename ReadOne>
std::vector<Record> ReadSkillList(const WorldPacket& packet, std::size_t entrySize, ReadOne readOne)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    const std::size_t count = SkillU8(p, 0);
    std::vector<Record> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        records.push_back(readOne(p, 1 + i * entrySize));
    return records;
}

} // namespace

SkillCastNotice ReadSkillCastNotice(const WorldPacket& packet, std::uint16_t expected)
{
    if (expected != 0x0510 && expected != 0x0516)
        throw std::runtime_error("Unexpected skill packet opcode");
    RequireSkillPacket(packet, expected);
    const auto& p = packet.payload;
    return {SkillU32(p, 0), SkillU32(p, 4), SkillU16(p, 8), SkillU8(p, 10)};
}

SkillEffectNotice ReadSkillEffectAdded(const WorldPacket& packet)
{
    RequireSkillPacket(packet, 0x050D);
    const auto& p = packet.payload;
    return {SkillU32(p, 0), SkillU16(p, 4), SkillU8(p, 6)};
}

std::uint32_t ReadSkillEffectRemoved(const WorldPacket& packet)
{
    RequireSkillPacket(packet, 0x050E);
    return SkillU32(packet.payload, 0);
}

SkillEffectValues ReadSkillEffectValues(const WorldPacket& packet, bool wide)
{
    RequireSkillPacket(packet, 0x050F);
    const auto& p = packet.payload;
    SkillEffectValues values{SkillU32(p, 0), SkillU16(p, 4), SkillU8(p, 6), {}};
    ReadSkillValueTriple(p, 7, wide, values.values);
    return values;
}

SkillLearnResult ReadSkillLearnResult(const WorldPacket& packet)
{
    RequireSkillPacket(packet, 0x0209);
    const auto& p = packet.payload;
    return {SkillU8(p, 0), SkillU8(p, 1), SkillU16(p, 2), SkillU8(p, 4)};
}

std::uint32_t ReadSkillValue(const std::vector<std::uint8_t>& payload, std::size_t& offset, bool wide)
{
    const std::size_t width = wide ? 4 : 2;
    const std::uint32_t value = SkillField(payload, offset, width);
    offset += width;
    return value;
}

void ReadSkillValueTriple(const std::vector<std::uint8_t>& payload, std::size_t offset, bool wide,
                          std::uint32_t (&values)[3])
{
    for (std::uint32_t& value : values)
        value = ReadSkillValue(payload, offset, wide);
}

SkillResult ReadSkillResultHeader(const std::vector<std::uint8_t>& p, std::size_t& offset, bool wide)
{
    SkillResult result;
    result.kind = SkillU8(p, offset);
    result.casterId = SkillU32(p, offset + 1);
    result.targetId = SkillU32(p, offset + 5);
    result.skillId = SkillU16(p, offset + 9);
    result.level = SkillU8(p, offset + 11);
    offset += 12;
    for (std::uint32_t& value : result.values)
        value = ReadSkillValue(p, offset, wide);
    return result;
}

SkillResult ReadSkillResult(const WorldPacket& packet, bool wide)
{
    if (!IsSkillResultOpcode(packet.opcode))
        throw std::runtime_error("Unexpected skill packet opcode");
    std::size_t offset = 0;
    SkillResult result = ReadSkillResultHeader(packet.payload, offset, wide);
    if (packet.opcode == 0x0511)
        result.trailing = SkillU8(packet.payload, offset);
    const std::size_t width = wide ? 4 : 2;
    if ((packet.opcode == 0x0512 || packet.opcode == 0x0518) && packet.payload.size() >= offset + 3 * width)
        ReadSkillValueTriple(packet.payload, offset, wide, result.drained);
    return result;
}

std::vector<LearnedSkillRecord> ReadLearnedSkills(const WorldPacket& packet)
{
    RequireSkillPacket(packet, 0x0108);
    return ReadSkillList<LearnedSkillRecord>(packet, 8, [](const auto& p, std::size_t at) {
        return LearnedSkillRecord{SkillU16(p, at), SkillU8(p, at + 2), SkillU8(p, at + 3), SkillU32(p, at + 4)};
    });
}

std::vector<LoginDebuffRecord> ReadLoginDebuffs(const WorldPacket& packet)
{
    RequireSkillPacket(packet, 0x010A);
    return ReadSkillList<LoginDebuffRecord>(packet, 11, [](const auto& p, std::size_t at) {
        return LoginDebuffRecord{SkillU32(p, at), SkillU16(p, at + 4), SkillU8(p, at + 6), SkillU32(p, at + 7)};
    });
}

std::vector<QuickSlotEntry> ReadQuickSlotEntries(const WorldPacket& packet)
{
    RequireSkillPacket(packet, 0x010B);
    return ReadSkillList<QuickSlotEntry>(packet, 5, [](const auto& p, std::size_t at) {
        return QuickSlotEntry{SkillU8(p, at), SkillU8(p, at + 1), SkillU8(p, at + 2), SkillU16(p, at + 3)};
    });
}

std::uint32_t SkillLearnMessageId(std::uint8_t result)
{
    switch (result)
    {
    case 0:
        return 59;
    case 1:
        return 318;
    case 2:
        return 319;
    default:
        return 320;
    }
}

bool IsSkillResultOpcode(std::uint16_t opcode)
{
    return opcode == 0x0511 || opcode == 0x0512 || opcode == 0x0517 || opcode == 0x0518;
}

WorldPacket BuildSkillLearnRequest(std::uint16_t skillId, std::uint8_t level)
{
    WorldPacket packet{0x0209, {}};
    SkillPutU16(packet.payload, skillId);
    packet.payload.push_back(level);
    return packet;
}

WorldPacket BuildSkillSlotRequest(std::uint16_t opcode, std::uint8_t slot, std::uint32_t target)
{
    WorldPacket packet{opcode, {slot}};
    SkillPutU32(packet.payload, target);
    return packet;
}

WorldPacket BuildSkillUseRequest(std::uint8_t slot, std::uint32_t target) { return BuildSkillSlotRequest(0x0511, slot, target); }

WorldPacket BuildSkillUseAltRequest(std::uint8_t slot, std::uint32_t target)
{
    return BuildSkillSlotRequest(0x0517, slot, target);
}

WorldPacket BuildItemSkillRequest(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint32_t target)
{
    WorldPacket packet{0x0559, {a, b, c}};
    SkillPutU32(packet.payload, target);
    return packet;
}

WorldPacket BuildQuickSlotSave(const std::vector<QuickSlotEntry>& entries)
{
    if (entries.size() > 127)
        throw std::runtime_error("Quick slots packet count must be below 128");
    WorldPacket packet{0x010B, {static_cast<std::uint8_t>(entries.size())}};
    for (const QuickSlotEntry& e : entries)
    {
        packet.payload.insert(packet.payload.end(), {e.page, e.cell, e.kind});
        SkillPutU16(packet.payload, e.id);
    }
    return packet;
}

WorldPacket BuildAttackRequest(std::uint32_t target)
{
    WorldPacket packet{0x0502, {}};
    SkillPutU32(packet.payload, target);
    return packet;
}

} // namespace native
