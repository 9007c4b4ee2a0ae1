#include "client/world/party_model.h"

#include "client/world/world_payloads.h"

#include <algorithm>
#include <bit>

namespace native
{
namespace
{

constexpr std::size_t kPartyNameBytes = 21;

float ReadPartyFloat(PayloadCursor& in)
{
    return std::bit_cast<float>(in.readU32());
}

PartyMember ReadPartyMemberRecord(PayloadCursor& in)
{
    PartyMember m;
    m.id = static_cast<std::int32_t>(in.readU32());
    m.name = in.readText(kPartyNameBytes);
    m.level = in.readU16();
    m.characterClass = in.readU8();
    m.maxHp = in.readU32();
    m.hp = in.readU32();
    m.maxSp = in.readU32();
    m.sp = in.readU32();
    m.maxMp = in.readU32();
    m.mp = in.readU32();
    m.map = in.readU16();
    m.x = ReadPartyFloat(in);
    m.y = ReadPartyFloat(in);
    m.z = ReadPartyFloat(in);
    const std::uint8_t count = in.readU8();
    m.effects.reserve(count);
    for (std::uint8_t i = 0; i < count; ++i)
    {
        PartyEffect e;
        e.skillId = in.readU16();
        e.skillLevel = in.readU8();
        e.durationMs = in.readU32();
        m.effects.push_back(e);
    }
    return m;
}

std::uint32_t* PartyGaugeField(PartyMember& m, std::uint8_t gauge, bool maximum)
{
    switch (gauge)
    {
    case 0: return maximum ? &m.maxHp : &m.hp;
    case 1: return maximum ? &m.maxSp : &m.sp;
    case 2: return maximum ? &m.maxMp : &m.mp;
    default: return nullptr;
    }
}

std::vector<PartyNotice> PartyInvitationReply(std::uint8_t code, std::uint32_t invited, const PartyNameLookup& nearbyName)
{
    std::vector<PartyNotice> out;
    switch (code)
    {
    case 0:
    case 1:
        if (std::optional<std::string> name = nearbyName ? nearbyName(invited) : std::nullopt)
            out.push_back({code == 0 ? 206u : 304u, std::move(name), kPartySoundLeave});
        break;
    case 2:
    case 3:
    case 4:
    case 5: out.push_back({343u + code, std::nullopt, kPartySoundLeave}); break;
    default: out.push_back({0, std::nullopt, kPartySoundLeave}); break;
    }
    return out;
}

} // namespace

PartyMember* Party::findMember(std::int32_t id)
{
    auto found = std::find_if(members.begin(), members.end(), [id](const PartyMember& m) { return m.id == id; });
    return found == members.end() ? nullptr : &*found;
}

const PartyMember* Party::findMember(std::int32_t id) const
{
    return const_cast<Party*>(this)->findMember(id);
}

std::vector<std::int32_t> Party::memberIds() const
{
    std::vector<std::int32_t> ids;
    ids.reserve(members.size());
    for (const PartyMember& m : members)
        ids.push_back(m.id);
    return ids;
}

void Party::clear()
{
    leaderId = 0;
    inParty = false;
    members.clear();
}

bool IsPartyPacket(const WorldPacket& packet)
{
    const std::uint16_t op = packet.opcode;
    return (op >= 0x0B01 && op <= 0x0B07) || op == 0x0B15 || (op >= 0x0C01 && op <= 0x0C03) ||
           (op >= 0x0C07 && op <= 0x0C09);
}

std::vector<PartyNotice> DispatchPartyPacket(Party& party, const WorldPacket& packet, std::uint32_t ownId,
                                             const std::string& ownName, const PartyNameLookup& nearbyName)
{
    std::vector<PartyNotice> out;
    if (!IsPartyPacket(packet) || packet.opcode == 0x0B02)
        return out;
    PayloadCursor in(packet.payload);
    const auto lookup = [&nearbyName](std::uint32_t id) { return nearbyName ? nearbyName(id) : std::nullopt; };
    switch (packet.opcode)
    {
    case 0x0B01:
    {
        const std::uint8_t leaderIndex = in.readU8();
        const std::uint8_t count = in.readU8();
        for (std::uint8_t i = 0; i < count; ++i)
            party.members.push_back(ReadPartyMemberRecord(in));
        party.inParty = true;
        PartyMember own;
        own.id = static_cast<std::int32_t>(ownId);
        own.name = ownName;
        party.members.push_back(std::move(own));
        // The index is into the whole list: on a first list the count itself names the own character.
        if (leaderIndex < party.members.size())
            party.leaderId = static_cast<std::uint32_t>(party.members[leaderIndex].id);
        if (count > 0)
            out.push_back({207, std::nullopt, kPartySoundJoin});
        break;
    }
    case 0x0B03:
    case 0x0B15:
    {
        const std::uint8_t code = in.readU8();
        out = PartyInvitationReply(code, in.readU32(), nearbyName);
        break;
    }
    case 0x0B04:
    {
        PartyMember joined = ReadPartyMemberRecord(in);
        if (party.findMember(joined.id))
            break;
        out.push_back({205, joined.name, kPartySoundJoin});
        party.members.push_back(std::move(joined));
        break;
    }
    case 0x0B05:
    {
        const std::uint32_t id = in.readU32();
        if (id == ownId)
        {
            party.clear();
            out.push_back({305, std::nullopt, kPartySoundNone});
        }
        else if (const PartyMember* m = party.findMember(static_cast<std::int32_t>(id)))
        {
            out.push_back({306, m->name, kPartySoundNone});
            const auto at = party.members.begin() + (m - party.members.data());
            party.members.erase(at);
        }
        break;
    }
    case 0x0B06:
    {
        const std::uint32_t id = in.readU32();
        if (id == ownId)
        {
            party.clear();
            out.push_back({309, std::nullopt, kPartySoundLeave});
            break;
        }
        std::erase_if(party.members, [id](const PartyMember& m) { return m.id == static_cast<std::int32_t>(id); });
        if (std::optional<std::string> name = lookup(id))
            out.push_back({310, std::move(name), kPartySoundNone});
        break;
    }
    case 0x0B07:
    {
        const std::uint32_t id = in.readU32();
        party.leaderId = id;
        if (id == 0)
            break;
        if (id == ownId)
            out.push_back({307, std::nullopt, kPartySoundNone});
        else if (const PartyMember* m = party.findMember(static_cast<std::int32_t>(id)))
            out.push_back({308, m->name, kPartySoundNone});
        break;
    }
    default:
    {
        PartyMember* m = party.findMember(static_cast<std::int32_t>(in.readU32()));
        if (!m)
            break;
        switch (packet.opcode)
        {
        case 0x0C01:
        case 0x0C02:
        {
            const std::uint8_t gauge = in.readU8();
            const std::uint32_t value = in.readU32();
            if (std::uint32_t* field = PartyGaugeField(*m, gauge, packet.opcode == 0x0C02))
                *field = value;
            break;
        }
        case 0x0C03:
        case 0x0C08:
        {
            const bool maximum = packet.opcode == 0x0C08;
            for (std::uint8_t gauge = 0; gauge < 3; ++gauge)
                *PartyGaugeField(*m, gauge, maximum) = in.readU32();
            break;
        }
        case 0x0C07:
            m->map = in.readU16();
            m->x = ReadPartyFloat(in);
            m->y = ReadPartyFloat(in);
            m->z = ReadPartyFloat(in);
            break;
        case 0x0C09: m->level = in.readU16(); break;
        default: break;
        }
        break;
    }
    }
    return out;
}

std::array<std::uint32_t, 6> PartyGaugeRow(const PartyMember& m)
{
    return {m.hp, m.mp, m.sp, m.maxHp, m.maxMp, m.maxSp};
}

std::optional<std::uint32_t> PartyMemberGauge(const PartyMember& member, std::uint8_t gauge, bool maximum)
{
    if (const std::uint32_t* field = PartyGaugeField(const_cast<PartyMember&>(member), gauge, maximum))
        return *field;
    return std::nullopt;
}

std::int32_t PartyNoticeSoundSlot(std::uint32_t sound)
{
    return sound == kPartySoundJoin ? 72 : sound == kPartySoundLeave ? 6 : 0;
}

} // namespace native
