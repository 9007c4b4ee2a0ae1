/*
 * Keeps a party's roster, leader and gauges in step with the server's frames and reports what the
 * player should be told. DispatchPartyPacket filters by opcode, handles lists, invitation answers,
 * joins, leaves, expulsions and leadership itself, and passes the remaining member updates to
 * ApplyPartyMemberUpdate. Those updates and PartyMemberGauge share one mapping from gauge number
 * to field, PartyGaugeField. Nothing here takes a lock, so the caller must hold the one that
 * guards the party.
 */
#include "client/world/party_model.h"

#include "client/world/world_payloads.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace native
{
namespace
{

// Gives a pointer into the member so that the same mapping serves reading and writing; a gauge
// above 2 gives null, which callers must check unless they bound the number themselves.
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
        // Both messages need a name, so an invited character the lookup doesn't know gives no
        // notice, not even the sound. An empty lookup function is tested first because calling one
        // throws.
        if (std::optional<std::string> name = nearbyName ? nearbyName(invited) : std::nullopt)
            out.push_back({code == 0 ? 206u : 304u, std::move(name), kPartySoundLeave});
        break;
    case 2:
    case 3:
    case 4:
    // Codes 2 to 5 map to consecutive messages: 2 gives 345 and 5 gives 348.
    case 5: out.push_back({343u + code, std::nullopt, kPartySoundLeave}); break;
    default: out.push_back({0, std::nullopt, kPartySoundLeave}); break;
    }
    return out;
}

} // namespace

// The pointer leads into the vector, so a later push, erase or clear can leave it dangling. With
// duplicate ids the first row is found.
PartyMember* Party::findMember(std::int32_t id)
{
    auto found = std::find_if(members.begin(), members.end(), [id](const PartyMember& m) { return m.id == id; });
    return found == members.end() ? nullptr : &*found;
}

const PartyMember* Party::findMember(std::int32_t id) const
{
    // Casting const away is sound here because the other overload only searches.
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
    // 0x0B02 counts as a party opcode but changes neither the party nor the notices here.
    if (!IsPartyPacket(packet) || packet.opcode == 0x0B02)
        return out;
    const auto lookup = [&nearbyName](std::uint32_t id) { return nearbyName ? nearbyName(id) : std::nullopt; };
    switch (packet.opcode)
    {
    case 0x0B01:
    {
        // Rows are added to what the roster already holds; a second list doesn't replace the
        // first, and the own character is appended again.
        PartyListPacket list = ParsePartyList(packet);
        for (const PartyMemberRecord& record : list.members)
            party.members.push_back(MakePartyMember(record));
        party.inParty = true;
        // The own row gets an id and a name only; its level, gauges and position stay zero until
        // updates arrive for the own id.
        PartyMember own;
        own.id = static_cast<std::int32_t>(ownId);
        own.name = ownName;
        party.members.push_back(std::move(own));
        // The index is into the whole list: on a first list the count itself names the own character.
        if (list.leaderIndex < party.members.size())
            party.leaderId = static_cast<std::uint32_t>(party.members[list.leaderIndex].id);
        // Asks the frame's list, not the roster, which by now holds at least the own character.
        if (!list.members.empty())
            out.push_back({207, std::nullopt, kPartySoundJoin});
        break;
    }
    case 0x0B03:
    case 0x0B15:
    {
        const PartyResponse response = ParsePartyResponse(packet);
        out = PartyInvitationReply(response.answer, response.characterId, nearbyName);
        break;
    }
    case 0x0B04:
    {
        PartyMember joined = MakePartyMember(ParsePartyJoin(packet));
        if (party.findMember(joined.id))
            break;
        // The name is copied into the notice before the next line moves the member away.
        out.push_back({205, joined.name, kPartySoundJoin});
        party.members.push_back(std::move(joined));
        break;
    }
    case 0x0B05:
    {
        const std::uint32_t id = PartyPacketMemberId(packet);
        if (id == ownId)
        {
            party.clear();
            out.push_back({305, std::nullopt, kPartySoundNone});
        }
        else if (const PartyMember* m = party.findMember(static_cast<std::int32_t>(id)))
        {
            // The notice must copy the name before the erase, after which m no longer points at
            // this member. The vector is contiguous, so the pointer difference is the row's index.
            out.push_back({306, m->name, kPartySoundNone});
            const auto at = party.members.begin() + (m - party.members.data());
            party.members.erase(at);
        }
        break;
    }
    case 0x0B06:
    {
        const std::uint32_t id = PartyPacketMemberId(packet);
        if (id == ownId)
        {
            party.clear();
            out.push_back({309, std::nullopt, kPartySoundLeave});
            break;
        }
        // Unlike a leave, an expulsion takes the name from the nearby lookup, not from the roster:
        // a member who isn't nearby is removed without a notice, and a nearby stranger gives one
        // with no row removed.
        std::erase_if(party.members, [id](const PartyMember& m) { return m.id == static_cast<std::int32_t>(id); });
        if (std::optional<std::string> name = lookup(id))
            out.push_back({310, std::move(name), kPartySoundNone});
        break;
    }
    case 0x0B07:
    {
        const std::uint32_t id = PartyPacketMemberId(packet);
        // Stored before the checks, so 0 clears the leader silently, and an id missing from the
        // roster is kept without a notice.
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
        ApplyPartyMemberUpdate(packet, [&party](std::int32_t id) { return party.findMember(id); });
        break;
    }
    return out;
}

PartyMember MakePartyMember(const PartyMemberRecord& r)
{
    PartyMember m;
    m.id = static_cast<std::int32_t>(r.id);
    m.name = NameFieldText(r.name);
    m.level = r.level;
    m.characterClass = r.characterClass;
    // The record's stats come in pairs, maximum before current, for HP, SP and MP in turn.
    m.maxHp = r.stats[0];
    m.hp = r.stats[1];
    m.maxSp = r.stats[2];
    m.sp = r.stats[3];
    m.maxMp = r.stats[4];
    m.mp = r.stats[5];
    m.map = r.map;
    m.x = r.x;
    m.y = r.y;
    m.z = r.z;
    m.effects = r.effects;
    return m;
}

void ApplyPartyMemberUpdate(const WorldPacket& packet, const std::function<PartyMember*(std::int32_t id)>& findMember)
{
    // The member's id is read from the first four bytes whatever the opcode, so the member is
    // found before the rest is parsed.
    PartyMember* m = findMember(static_cast<std::int32_t>(PayloadU32At(packet.payload, 0)));
    if (!m)
        return;
    switch (packet.opcode)
    {
    case 0x0C01:
    case 0x0C02:
    {
        const PartyStatUpdate update = ParsePartyStatUpdate(packet);
        // 0x0C02 writes the maximum and 0x0C01 the current value; neither is clamped to the other.
        if (std::uint32_t* field = PartyGaugeField(*m, update.statIndex, packet.opcode == 0x0C02))
            *field = update.value;
        break;
    }
    case 0x0C03:
    case 0x0C08:
    {
        const PartyStatsUpdate update = ParsePartyStatsUpdate(packet);
        // The pointer can be used unchecked because the loop keeps the gauge within 0 to 2.
        for (std::uint8_t gauge = 0; gauge < 3; ++gauge)
            *PartyGaugeField(*m, gauge, packet.opcode == 0x0C08) = update.values[gauge];
        break;
    }
    case 0x0C07:
    {
        const PartyPositionUpdate update = ParsePartyPositionUpdate(packet);
        m->map = update.map;
        m->x = update.x;
        m->y = update.y;
        m->z = update.z;
        break;
    }
    case 0x0C09: m->level = ParsePartyLevelUpdate(packet).level; break;
    default: break;
    }
}

std::array<std::uint32_t, 6> PartyGaugeRow(const PartyMember& m)
{
    return {m.hp, m.mp, m.sp, m.maxHp, m.maxMp, m.maxSp};
}

std::optional<std::uint32_t> PartyMemberGauge(const PartyMember& member, std::uint8_t gauge, bool maximum)
{
    // The cast only lets the shared mapping be used; the field is read, never written.
    if (const std::uint32_t* field = PartyGaugeField(const_cast<PartyMember&>(member), gauge, maximum))
        return *field;
    return std::nullopt;
}

std::int32_t PartyNoticeSoundSlot(std::uint32_t sound)
{
    return sound == kPartySoundJoin ? 72 : sound == kPartySoundLeave ? 6 : 0;
}

} // namespace native
