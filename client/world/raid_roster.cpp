/*
 * Keeps the raid roster, a map from slot to member, in step with the server's frames and builds
 * the raid requests. ApplyRaidPacket dispatches on the opcode to one helper per kind of change;
 * each edits the roster and adds notices, released ids or change flags to the RaidUpdate that the
 * caller receives. Frames may name people by slot or by id, so the helpers translate between the
 * two. The own role is 0 for the leader, 1 for the sub-leader, 2 for a plain member and -1 outside
 * a raid.
 */
#include "client/world/raid_roster.h"

#include "client/world/world_payloads.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace native
{
namespace
{

// Guards only the two Parse functions at the end; ApplyRaidPacket ignores an opcode it does not
// know and does not throw.
void RequireRaidOpcode(const WorldPacket& packet, std::initializer_list<std::uint16_t> opcodes)
{
    if (std::find(opcodes.begin(), opcodes.end(), packet.opcode) == opcodes.end())
        throw std::runtime_error("Unexpected raid packet opcode");
}

void AppendRaidU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Returns a copy of the name, so a notice can keep it after the member has been erased.
std::optional<std::string> RaidMemberName(const RaidRoster& roster, std::uint32_t id)
{
    if (const PartyMember* m = roster.findMember(id))
        return m->name;
    return std::nullopt;
}

void ResetRaid(RaidRoster& roster, RaidUpdate& update, bool release)
{
    if (release)
    {
        // The ids have to be collected before the roster is cleared below. They and notice 6531
        // belong to a disbanded raid; a player's own departure passes release as false and gets
        // neither.
        for (const auto& [slot, member] : roster.roster)
            update.releasedIds.push_back(static_cast<std::uint32_t>(member.id));
        update.notices.push_back({6531, std::nullopt, 0});
    }
    // Taken before the next line sets windowVisible to 0, so the update tells whether the window
    // was showing.
    update.visibility = roster.windowVisible != 0;
    roster.active = roster.windowOpen = roster.windowVisible = 0;
    roster.ownRole = roster.ownGroup = -1;
    roster.leaderId = roster.subLeaderId = 0;
    roster.lootRule = roster.option = 0;
    roster.roster.clear();
}

void ApplyRaidRole(RaidRoster& roster, RaidUpdate& update, std::int32_t role, std::uint32_t id, std::uint32_t ownId)
{
    (role == 0 ? roster.leaderId : roster.subLeaderId) = id;
    // Whoever held the role steps down to plain member first, and the check below restores it if
    // the frame names the own id. An own leader with role 0 becomes 2 when another id arrives, and
    // ends at 0 again when it is their own.
    if (roster.ownRole == role)
        roster.ownRole = 2;
    if (id == ownId)
    {
        roster.ownRole = role;
        update.notices.push_back({role == 0 ? 307 : 6514, std::nullopt, 0});
    }
    else if (std::optional<std::string> name = RaidMemberName(roster, id))
        update.notices.push_back({role == 0 ? 308 : 6515, std::move(name), 0});
}

// Shared by two frames that differ only in their notices. The own departure wipes the whole
// roster, another member's removes one slot, and an id that is not in the roster changes nothing.
void ApplyRaidDeparture(RaidRoster& roster, RaidUpdate& update, std::uint32_t id, std::uint32_t ownId,
                        std::int32_t ownNotice, std::int32_t ownKind, std::int32_t otherNotice)
{
    if (id == ownId)
    {
        ResetRaid(roster, update, false);
        // Added after the reset, which is called without release and so adds no notice of its own.
        update.notices.push_back({ownNotice, std::nullopt, ownKind});
        return;
    }
    std::optional<std::string> name = RaidMemberName(roster, id);
    if (!name)
        return;
    update.notices.push_back({otherNotice, std::move(name), 0});
    if (std::optional<std::uint32_t> slot = roster.slotOf(id))
        roster.roster.erase(*slot);
}

void NoteOwnSlot(RaidRoster& roster, RaidUpdate& update, std::uint32_t slot)
{
    // Groups are consecutive runs of slots, numbered from 0, so the whole-number quotient is the
    // group.
    roster.ownGroup = static_cast<std::int32_t>(slot / kRaidGroupSize);
    update.groupChanged = true;
}

void ApplyRaidRosterFrame(RaidRoster& roster, const WorldPacket& packet, RaidUpdate& update, std::uint32_t ownId)
{
    const Payload& p = packet.payload;
    const std::uint8_t leaderSlot = PayloadByteAt(p, 1);
    const std::uint8_t subLeaderSlot = PayloadByteAt(p, 2);
    const std::uint16_t lootRule = PayloadU16At(p, 3);
    const std::uint8_t option = PayloadByteAt(p, 6);
    const std::uint8_t count = PayloadByteAt(p, 7);
    // The header takes 8 bytes. Each record after it is a 16-bit slot followed by a party member
    // record of varying length.
    PayloadCursor in(p, 8);
    std::optional<std::uint32_t> ownSlot;
    for (std::uint8_t i = 0; i < count; ++i)
    {
        const std::uint16_t slot = in.readU16();
        // Read before the slot is checked, because the cursor must pass the whole record even when
        // it is dropped; otherwise the next slot would be read from the middle of this one.
        PartyMember member = MakePartyMember(ReadPartyMemberRecord(in));
        if (slot >= kRaidSlots)
            continue; // the window has thirty places; a record beyond them would name a sixth group
        if (static_cast<std::uint32_t>(member.id) == ownId)
            ownSlot = slot;
        roster.insertMember(slot, std::move(member));
    }
    // The header names the leaders by slot, so their ids can be looked up only once the members
    // are in. A slot nobody holds leaves the previous id in place.
    if (auto leader = roster.roster.find(leaderSlot); leader != roster.roster.end())
        roster.leaderId = static_cast<std::uint32_t>(leader->second.id);
    if (auto sub = roster.roster.find(subLeaderSlot); sub != roster.roster.end())
        roster.subLeaderId = static_cast<std::uint32_t>(sub->second.id);
    roster.option = option;
    roster.lootRule = lootRule;
    if (ownSlot)
        NoteOwnSlot(roster, update, *ownSlot);
}

void ApplyRaidJoin(RaidRoster& roster, const WorldPacket& packet, RaidUpdate& update, const RaidIdentity& identity)
{
    PayloadCursor in(packet.payload);
    const std::uint16_t slot = in.readU16();
    PartyMember member = MakePartyMember(ReadPartyMemberRecord(in));
    if (slot >= kRaidSlots)
        return;
    const bool own = static_cast<std::uint32_t>(member.id) == identity.ownId;
    // Copied now, because the member is moved into the roster before the notice needs the name.
    std::string name = member.name;
    roster.insertMember(slot, std::move(member));
    // The own join is what opens the raid on this client: it becomes active, the window opens and
    // the role starts as plain member.
    if (own)
    {
        roster.active = 1;
        roster.windowOpen = 1;
        roster.windowVisible = RaidWindowVisibleSetting(identity) ? 1 : 0;
        roster.ownRole = 2;
        update.notices.push_back({207, std::nullopt, 1});
    }
    else
        update.notices.push_back({205, std::move(name), 1});
}

// Turns the current party into a raid. The frame carries no member records, only the settings and
// two leader slots; the members are copied from the party, whose order becomes slots 0, 1, 2 and
// so on.
void ApplyRaidForm(RaidRoster& roster, Party& party, const WorldPacket& packet, RaidUpdate& update,
                   const RaidIdentity& identity)
{
    const Payload& p = packet.payload;
    const std::uint8_t option = PayloadByteAt(p, 1);
    const std::uint32_t lootRule = PayloadU32At(p, 2);
    const std::uint32_t leaderSlot = PayloadU32At(p, 6);
    const std::uint32_t subLeaderSlot = PayloadU32At(p, 10);
    roster.roster.clear();
    std::optional<std::uint32_t> ownSlot;
    for (std::size_t i = 0; i < party.members.size() && i < kRaidSlots; ++i)
    {
        if (static_cast<std::uint32_t>(party.members[i].id) == identity.ownId)
            ownSlot = static_cast<std::uint32_t>(i);
        roster.insertMember(static_cast<std::uint32_t>(i), party.members[i]);
    }
    const auto leader = roster.roster.find(leaderSlot);
    const auto sub = roster.roster.find(subLeaderSlot);
    // Both leader slots must hold a member. If one does not, the function ends before the raid is
    // made active and before the party is cleared.
    if (leader == roster.roster.end() || sub == roster.roster.end())
        return;
    roster.leaderId = static_cast<std::uint32_t>(leader->second.id);
    roster.subLeaderId = static_cast<std::uint32_t>(sub->second.id);
    roster.option = option;
    roster.lootRule = static_cast<std::int32_t>(lootRule);
    // Leader is tested first, so one person in both places counts as leader. In a party of three
    // with leader slot 0 and sub-leader slot 2, the member in slot 1 gets role 2.
    roster.ownRole = roster.leaderId == identity.ownId ? 0 : roster.subLeaderId == identity.ownId ? 1 : 2;
    // The visibility setting is not applied for the leader, whose windowVisible keeps its value.
    if (roster.ownRole != 0)
        roster.windowVisible = RaidWindowVisibleSetting(identity) ? 1 : 0;
    if (ownSlot)
        NoteOwnSlot(roster, update, *ownSlot);
    else
        update.groupChanged = true;
    // Must come after the copy loop, which reads the members from this party.
    party.clear();
    roster.active = 1;
    roster.windowOpen = 1;
    update.notices.push_back({6532, std::nullopt, 0});
}

void ApplyRaidSlotSwap(RaidRoster& roster, const WorldPacket& packet, RaidUpdate& update, std::uint32_t ownId)
{
    const std::uint32_t a = PayloadU32At(packet.payload, 0);
    const std::uint32_t b = PayloadU32At(packet.payload, 4);
    // Both members are copied out and both slots erased before either is put back, because
    // insertMember does not replace an occupant. If only one slot is filled, the swap is a plain
    // move. If a equals b, the second insert is refused and the member stays where it was.
    std::optional<PartyMember> atA, atB;
    if (auto found = roster.roster.find(a); found != roster.roster.end())
        atA = found->second;
    if (auto found = roster.roster.find(b); found != roster.roster.end())
        atB = found->second;
    roster.roster.erase(a);
    roster.roster.erase(b);
    ++roster.changes;
    if (atB)
        roster.insertMember(a, std::move(*atB));
    if (atA)
        roster.insertMember(b, std::move(*atA));
    // The own player may have been in either slot, so both are looked at again after the swap.
    for (const std::uint32_t slot : {a, b})
    {
        auto found = roster.roster.find(slot);
        if (found != roster.roster.end() && static_cast<std::uint32_t>(found->second.id) == ownId)
            NoteOwnSlot(roster, update, slot);
    }
}

// Codes outside this table give no value, and the caller then shows no notice.
std::optional<std::int32_t> RaidNoticeForCode(std::uint32_t code)
{
    switch (code)
    {
    case 3: return 346;
    case 4: return 347;
    case 5: return 348;
    case 10: return 6522;
    case 11: return 6523;
    case 12: return 6535;
    case 13: return 6536;
    case 14: return 6538;
    default: return std::nullopt;
    }
}

// The union party's member updates take the party's own update rules.
std::optional<std::uint16_t> PartyUpdateOpcode(std::uint16_t opcode)
{
    switch (opcode)
    {
    case 0x0C0A: return 0x0C01;
    case 0x0C0B: return 0x0C02;
    case 0x0C0C: return 0x0C03;
    case 0x0C0D: return 0x0C08;
    case 0x0C12: return 0x0C07;
    case 0x0C13: return 0x0C09;
    default: return std::nullopt;
    }
}

} // namespace

// The map is keyed by slot, so finding an id takes a walk through the members. The pointer is
// valid only until that member is erased.
PartyMember* RaidRoster::findMember(std::uint32_t id)
{
    for (auto& [slot, member] : roster)
        if (static_cast<std::uint32_t>(member.id) == id)
            return &member;
    return nullptr;
}

const PartyMember* RaidRoster::findMember(std::uint32_t id) const
{
    // Casting const away is sound here, because the other overload only reads and the result is
    // const again.
    return const_cast<RaidRoster*>(this)->findMember(id);
}

std::optional<std::uint32_t> RaidRoster::slotOf(std::uint32_t id) const
{
    for (const auto& [slot, member] : roster)
        if (static_cast<std::uint32_t>(member.id) == id)
            return slot;
    return std::nullopt;
}

void RaidRoster::insertMember(std::uint32_t slot, PartyMember member)
{
    if (slot >= kRaidSlots)
        return;
    // try_emplace leaves an occupied slot as it is, so a caller that wants to replace a member has
    // to erase it first, as the slot swap does.
    roster.try_emplace(slot, std::move(member));
}

// Must list the opcodes ApplyRaidPacket handles. The gaps are deliberate boundaries: 0x0B15 is a
// party response, while 0x0B14 and 0x0B18 are read by ParseRaidWord and ParseRaidName.
bool IsRaidPacket(std::uint16_t op)
{
    return (op >= 0x0B0B && op <= 0x0B10) || op == 0x0B12 || op == 0x0B13 || op == 0x0B16 || op == 0x0B17 ||
           op == 0x0B19 || op == 0x0B1A || (op >= 0x0C0A && op <= 0x0C0D) || op == 0x0C12 || op == 0x0C13;
}

bool RaidWindowVisibleSetting(const RaidIdentity& identity)
{
    // Only the exact text FALSE hides the window; any other value, lower case included, shows it.
    return identity.windowVisibleText != std::optional<std::string>("FALSE");
}

RaidUpdate ApplyRaidPacket(RaidRoster& roster, Party& party, const WorldPacket& packet, const RaidIdentity& identity)
{
    RaidUpdate update;
    const Payload& p = packet.payload;
    const std::uint32_t own = identity.ownId;
    switch (packet.opcode)
    {
    case 0x0B0B: ApplyRaidRosterFrame(roster, packet, update, own); break;
    case 0x0B0C: ApplyRaidJoin(roster, packet, update, identity); break;
    case 0x0B0D: ApplyRaidDeparture(roster, update, PayloadU32At(p, 0), own, 305, 0, 306); break;
    case 0x0B0E: ApplyRaidForm(roster, party, packet, update, identity); break;
    case 0x0B0F:
    {
        roster.lootRule = static_cast<std::int32_t>(PayloadU32At(p, 0));
        const std::int32_t rule = roster.lootRule;
        // Rules 1, 2 and 4 have a message; any other value is stored without one.
        if (rule == 1 || rule == 2 || rule == 4)
            update.notices.push_back({rule == 1 ? 6516 : rule == 2 ? 6517 : 6518, std::nullopt, 0});
        break;
    }
    case 0x0B10:
        roster.option = PayloadByteAt(p, 0);
        update.notices.push_back({roster.option != 0 ? 6520 : 6521, std::nullopt, 0});
        break;
    case 0x0B12: ApplyRaidSlotSwap(roster, packet, update, own); break;
    case 0x0B13: ApplyRaidRole(roster, update, 1, PayloadU32At(p, 0), own); break;
    case 0x0B16: ResetRaid(roster, update, true); break;
    case 0x0B17: ApplyRaidRole(roster, update, 0, PayloadU32At(p, 0), own); break;
    case 0x0B19:
        if (std::optional<std::int32_t> notice = RaidNoticeForCode(PayloadU32At(p, 0)))
            update.notices.push_back({*notice, std::nullopt, 0});
        break;
    case 0x0B1A: ApplyRaidDeparture(roster, update, PayloadU32At(p, 0), own, 6533, 2, 6534); break;
    default:
        if (std::optional<std::uint16_t> partyOpcode = PartyUpdateOpcode(packet.opcode))
        {
            // The payload is passed on unchanged under the party's opcode, so both frames of a
            // pair share one layout. The lookup searches the raid roster, which is how the party's
            // rules come to update raid members.
            const WorldPacket mapped{*partyOpcode, packet.payload};
            ApplyPartyMemberUpdate(mapped, [&roster](std::int32_t id)
                                   { return roster.findMember(static_cast<std::uint32_t>(id)); });
        }
        break;
    }
    return update;
}

bool IsNotGroupLeader(const Party& party, const RaidRoster& roster, std::uint32_t id)
{
    // Each group counts only while the player is in it, so the result is false for someone in
    // neither a party nor a raid.
    return (party.inParty && party.leaderId != id) || (roster.active != 0 && roster.leaderId != id);
}

WorldPacket BuildRaidNameRequest(std::uint16_t opcode, const std::string& name)
{
    WorldPacket packet{opcode, std::vector<std::uint8_t>(kPartyNameFieldBytes, 0)};
    // The field is always 21 bytes. A shorter name is padded with zeros, and one of 21 or more
    // fills it with no NUL, which NameFieldText allows for.
    std::copy_n(name.begin(), std::min(name.size(), kPartyNameFieldBytes), packet.payload.begin());
    return packet;
}

WorldPacket BuildRaidFormRequest(std::uint8_t option, std::uint32_t lootRule)
{
    // The option at byte 1 and the loot rule at byte 2 are where ApplyRaidForm reads them in the
    // server's frame.
    WorldPacket packet{0x0B0E, {1, option}};
    AppendRaidU32(packet.payload, lootRule);
    return packet;
}

WorldPacket BuildRaidIdRequest(std::uint16_t opcode, std::uint32_t value)
{
    WorldPacket packet{opcode, {}};
    AppendRaidU32(packet.payload, value);
    return packet;
}

WorldPacket BuildRaidOptionRequest(std::uint8_t option)
{
    return {0x0B10, {option}};
}

WorldPacket BuildRaidSlotSwapRequest(std::uint32_t slotA, std::uint32_t slotB)
{
    WorldPacket packet{0x0B12, {}};
    AppendRaidU32(packet.payload, slotA);
    AppendRaidU32(packet.payload, slotB);
    return packet;
}

WorldPacket BuildRaidEchoRequest(std::uint32_t value, std::uint8_t flag)
{
    WorldPacket packet{0x0B1B, {}};
    packet.payload.reserve(5); // one allocation: the worker answers every check it receives
    AppendRaidU32(packet.payload, value);
    packet.payload.push_back(flag);
    return packet;
}

WorldPacket BuildMapBoardPointRequest(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    WorldPacket packet{0x0B1C, {}};
    AppendRaidU32(packet.payload, a);
    AppendRaidU32(packet.payload, b);
    AppendRaidU32(packet.payload, c);
    return packet;
}

std::string ParseRaidName(const WorldPacket& packet)
{
    RequireRaidOpcode(packet, {0x0B09, 0x0B18});
    std::array<char, kPartyNameFieldBytes> field{};
    // Bytes past the end of the payload read as zero, so the name of a short frame simply ends
    // there.
    for (std::size_t i = 0; i < field.size(); ++i)
        field[i] = static_cast<char>(PayloadByteAt(packet.payload, i));
    return NameFieldText(field);
}

// These seven frames all begin with one 32-bit value; whether it is an id, a loot rule or a notice
// code depends on the opcode, which the caller has to keep track of.
std::uint32_t ParseRaidWord(const WorldPacket& packet)
{
    RequireRaidOpcode(packet, {0x0B0D, 0x0B0F, 0x0B13, 0x0B14, 0x0B17, 0x0B19, 0x0B1A});
    return PayloadU32At(packet.payload, 0);
}

} // namespace native
