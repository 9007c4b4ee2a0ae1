/*
 * Decides what a click menu on a player or a union member offers and turns the chosen entry into a
 * result for the caller to carry out. A context filled in beforehand goes through
 * PlayerMenuActions or UnionMenuActions to give a list of action ids; PlayerMenu keeps such a list
 * with its position and maps the pointer back to an index in it. The id at that index then goes to
 * RunPlayerMenuAction or RunUnionMenuAction, which fill in a packet, a message number or flags.
 * Both list builders share TargetMenuFlags, so the ids 4, 5, 6, 8 and 9 follow the same rules in
 * either menu.
 */
#include "client/features/skills_party/player_menu.h"

#include "client/world/party_packets.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace native
{
namespace
{

// The payload is the id as four bytes, lowest first, whatever the byte order of the machine: id 9
// becomes 9, 0, 0, 0.
WorldPacket PlayerMenuTargetRequest(std::uint16_t opcode, std::uint32_t id)
{
    WorldPacket packet{opcode, {}};
    for (int i = 0; i < 4; ++i)
        packet.payload.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
    return packet;
}

bool PlayerMenuModeMatch(const PlayerMenuContext& c)
{
    const bool neitherStall = c.targetMarketOpen == 0 && c.ownMarketOpen == 0;
    return neitherStall && c.ownMode == 2 && c.builderValueA == 0 && c.builderValueB == 0 && c.targetMode == 0;
}

} // namespace

// Both checks come before any assignment, so a throw leaves the menu as it was. The offset of 10
// puts the pointer on the corner of the first row: opened at (110, 110), left and top are 100 and
// rowAt(110, 110) gives 0.
void PlayerMenu::open(std::int32_t x, std::int32_t y, std::uint32_t target, std::u16string name,
                      std::vector<std::int32_t> list)
{
    if (target == 0)
        throw std::runtime_error("The player menu requires a target character");
    if (list.empty())
        throw std::runtime_error("The player menu requires at least one action");
    opened = true;
    left = x - 10;
    top = y - 10;
    targetId = target;
    targetName = std::move(name);
    actions = std::move(list);
    hovered = -1;
}

// Returns an index into actions, not an action id, or -1 when closed or off the rows. The frame
// test is strict while the text band, left + 10 to left + 80, includes its ends.
std::int32_t PlayerMenu::rowAt(std::int32_t x, std::int32_t y) const
{
    if (!opened)
        return -1;
    const std::int32_t rows = static_cast<std::int32_t>(actions.size());
    if (!(left < x && x < left + kPlayerMenuWidth && top < y && y < top + 10 + kPlayerMenuRowHeight * rows))
        return -1;
    if (x < left + 10 || x > left + 80)
        return -1;
    // Neighbouring rows share an edge and the upper one wins because the loop stops at the first
    // hit. With top 100, y 125 is row 0 and 126 is row 1. The literal 15 has to stay equal to
    // kPlayerMenuRowHeight, which sizes the frame above.
    for (std::int32_t i = 0; i < rows; ++i)
        if (top + 10 + 15 * i <= y && y <= top + 25 + 15 * i)
            return i;
    return -1;
}

// The ids come out in ascending order with whisper last. Rules only mark entries in offered, so
// their order does not affect the list, except for the early return of the far guild match.
std::vector<std::int32_t> PlayerMenuActions(const PlayerMenuContext& c)
{
    const bool self = c.targetId == c.ownId;
    const bool leaderIsOwn = c.partyLeaderId == c.ownId;
    std::array<bool, 10> offered{};
    bool whisper = true;
    bool withheld = false;
    // The guild match request: between a guild officer leading the party and a stranger.
    if (!self && c.duelChallengePhase == 0 && c.duelPhase == 0 && leaderIsOwn && c.guildRank >= 1 &&
        c.guildRank <= 4 && c.targetKnown && c.targetGuildValue != c.ownGuildValue && c.targetMarketOpen == 0)
    {
        offered[7] = true;
        // Beyond 10 the match request stays, but 4, 5, 6, 8 and 9 are withheld. Without allowFar
        // the list ends here, so even the invitation is dropped: at distance 12 an invitable
        // target gives {0, 7, 100} with allowFar and {7, 100} without.
        if (c.distance > 10.0f)
        {
            withheld = true;
            if (!c.allowFar)
                return {7, kPlayerMenuWhisper};
        }
    }
    // An invitation needs room, so a party of 6 still offers it and one of 7 does not. Someone in
    // a party must lead it; someone in none may always invite.
    if (!self && c.targetKnown && c.targetFaction == c.ownFaction && c.partyCount < 7 && !c.targetInParty &&
        (leaderIsOwn || !c.inParty))
        offered[0] = true;
    if (c.inParty)
    {
        if (leaderIsOwn && c.targetInParty)
        {
            if (self)
                offered[3] = true;
            else
                offered[1] = offered[2] = true;
        }
        else if (self)
            offered[3] = true;
        // Entry 3 is only offered on the player's own character, and it replaces whisper there.
        // Outside a party the own character still gets whisper as its single entry, so the list is
        // not empty and open accepts it.
        if (offered[3])
            whisper = false;
    }
    if (!withheld && c.targetKnown && !self)
    {
        const std::array<bool, 10> flags = TargetMenuFlags(c);
        for (const int i : {4, 5, 6, 8, 9})
            offered[i] = offered[i] || flags[i];
    }
    std::vector<std::int32_t> list;
    for (std::int32_t i = 0; i < 10; ++i)
        if (offered[i])
            list.push_back(i);
    if (whisper)
        list.push_back(kPlayerMenuWhisper);
    return list;
}

// Does not test whether the target is the player; both callers rule that out first. An open stall
// on the target turns on 4 and turns off 5, 6, 8 and 9.
std::array<bool, 10> TargetMenuFlags(const PlayerMenuContext& c)
{
    std::array<bool, 10> flags{};
    const bool targetStall = c.targetMarketOpen != 0;
    flags[4] = targetStall;
    flags[5] = !targetStall && c.ownMarketOpen == 0;
    flags[6] = c.duelChallengePhase == 0 && c.duelPhase == 0 && !targetStall;
    flags[8] = PlayerMenuModeMatch(c);
    flags[9] = !targetStall;
    return flags;
}

// Ids 0 to 9 index the table, while union ids are their own label numbers. 6511 and 6512 fall
// between the accepted ranges and throw.
std::int32_t PlayerMenuActionLabel(std::int32_t action)
{
    static constexpr std::int32_t kLabels[10] = {5002, 5003, 5004, 5005, 5090, 5091, 5008, 5339, 5366, 5421};
    if (action >= 0 && action <= 9)
        return kLabels[action];
    if (action == kPlayerMenuWhisper)
        return 5007;
    if ((action >= 6500 && action <= 6510) || action == 6513)
        return action;
    throw std::runtime_error("Unknown original player menu action");
}

// An action whose conditions fail returns an empty result instead of throwing; only a zero target
// or an unknown id throws. For 0, 1, 2 and 5 the packet is built even when the target is unseen or
// on another side, and just the message stays 0.
PlayerMenuResult RunPlayerMenuAction(std::int32_t action, const PlayerMenuActionInput& in)
{
    if (in.targetId == 0)
        throw std::runtime_error("A player menu action requires a target character");
    PlayerMenuResult r;
    const bool seenSameSide = in.targetSeen && in.sameFaction;
    switch (action)
    {
    case 0:
        r.packet = BuildPartyInvitation(in.targetId);
        r.messageId = seenSameSide ? 203 : 0;
        break;
    case 1:
        r.packet = BuildPartyExpel(in.targetId);
        r.messageId = seenSameSide ? 301 : 0;
        break;
    case 2:
        r.packet = BuildPartyLeaderChange(in.targetId);
        r.messageId = seenSameSide ? 302 : 0;
        break;
    case 3:
        r.packet = BuildPartyLeave();
        r.messageId = 358;
        break;
    case 4:
        if (in.marketAllowed)
            r.packet = PlayerMenuTargetRequest(0x2309, in.targetId);
        break;
    case 5:
        r.packet = PlayerMenuTargetRequest(0x0A01, in.targetId);
        r.messageId = seenSameSide ? 209 : 0;
        break;
    case 6:
        if (in.targetSeen)
            r.packet = PlayerMenuTargetRequest(0x2401, in.targetId);
        break;
    case 7:
        if (seenSameSide)
            r.packet = PlayerMenuTargetRequest(0x2501, in.targetId);
        break;
    case 8:
        if (seenSameSide && in.selectedId && in.reachable)
            r.packet = PlayerMenuTargetRequest(0x021D, in.targetId);
        break;
    case 9:
        r.card = true;
        // The card is asked for even with no selection. The request goes to the selected id, not
        // to targetId, and only up to and including distance 3; at 3.5 message 233 takes its
        // place.
        if (in.selectedId)
        {
            r.cardId = in.selectedId;
            if (in.distance > 3.0f)
            {
                r.messageId = 233;
                r.messageKind = 31;
            }
            else
                r.packet = PlayerMenuTargetRequest(0x0307, *in.selectedId);
        }
        break;
    case kPlayerMenuWhisper: r.whisper = true; break;
    default: throw std::runtime_error("Unknown original player menu action");
    }
    return r;
}

// The limit itself counts as within: points 5 apart pass a limit of 5. The finite test matters for
// an infinite limit, which an infinite distance would otherwise meet.
bool IsWithinDistance(const std::array<float, 3>& a, const std::array<float, 3>& b, float limit)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    return std::isfinite(distance) && distance <= limit;
}

bool SameSideForMenu(std::uint8_t ownFaction, std::uint8_t targetFaction, std::int32_t mapKind)
{
    return ownFaction == targetFaction || mapKind == 40 || mapKind == 42;
}

// Two empty optionals compare equal, so the stored names must be tested for presence before the
// comparison means anything.
bool IsMenuPairCurrent(const MenuPair& p)
{
    return p.firstId != 0 && p.secondId != 0 && p.firstId != p.secondId && p.firstName && p.secondName &&
           p.firstName == p.currentFirstName && p.secondName == p.currentSecondName;
}

std::optional<std::string> PickWhisperName(const std::optional<std::string>& first,
                                           const std::optional<std::string>& second)
{
    return second ? second : first;
}

// The order of the tests decides. State 0 with a set keeps going even when b is 0; after that b at
// 0 ends it in any state. Only state 1 can end through c, d or time, and an elapsed value of
// exactly 100 still continues.
bool FollowDone(const FollowRecord& f)
{
    if (f.state == 0 && f.a != 0)
        return false;
    if (f.b == 0)
        return true;
    if (f.state != 1)
        return false;
    if (f.c != 0 || f.d != 0)
        return true;
    return f.elapsed > 100.0;
}

// The range also takes in 6511 and 6512, for which RunUnionMenuAction returns an empty result.
bool IsUnionMenuAction(std::int32_t id)
{
    return id >= 6500 && id <= 6513;
}

// Appends to list without clearing it, so the caller can add further entries. Role 0 gets 6508
// only on a member who is not already the sub-leader.
bool UnionMemberActions(const RaidRoster& roster, const UnionMemberInfo& info, std::vector<std::int32_t>& list)
{
    const std::uint32_t m = info.memberId;
    if (m == 0)
    {
        list.push_back(6506);
        return true;
    }
    switch (roster.ownRole)
    {
    case 0:
        list.push_back(6506);
        if (m == info.ownId)
            return false;
        list.push_back(6507);
        if (m != roster.subLeaderId)
            list.push_back(6508);
        list.push_back(6509);
        list.push_back(6510);
        return true;
    case 1:
        list.push_back(6506);
        if (m == info.ownId)
            return false;
        list.push_back(6510);
        return true;
    case 2: list.push_back(6510); return true;
    default: return true;
    }
}

std::vector<std::int32_t> UnionMenuActions(std::int32_t kind, const RaidRoster& roster, const UnionMemberInfo& info)
{
    std::vector<std::int32_t> list;
    if (kind == 1)
    {
        if (roster.active == 0)
            list.push_back(6500);
        else if (roster.ownRole == 0)
            list = {6501, 6502, 6503};
        else if (roster.ownRole == 1 || roster.ownRole == 2)
            list = {6501, 6503};
        else
            return list;
        list.push_back(roster.windowOpen == 0 ? 6504 : 6505);
    }
    else if (kind == 2)
        UnionMemberActions(roster, info, list);
    else if (kind == 3 && info.hasTarget)
    {
        const std::uint32_t target = info.target.targetId;
        if (roster.findMember(target))
        {
            UnionMemberInfo member = info;
            // The second test is needed because role 2 gets true back even for the player's own
            // id. Without it the target entries below would be offered on oneself.
            member.memberId = target;
            if (!UnionMemberActions(roster, member, list) || target == info.ownId)
                return list;
        }
        else
        {
            if (target == info.ownId)
                return list;
            if (roster.ownRole == 0 || roster.ownRole == 1)
                list.push_back(6513);
        }
        const std::array<bool, 10> flags = TargetMenuFlags(info.target);
        for (const int i : {4, 5, 6, 8, 9})
            if (flags[i])
                list.push_back(i);
    }
    return list;
}

// The slot is looked up in the roster at the moment of the choice, so a member who has left since
// the menu opened yields no packet and no name. 6513 ignores the slot and uses targetId. Other
// ids, such as the 4 to 9 a target menu may list, return an empty result.
UnionMenuResult RunUnionMenuAction(std::int32_t action, const RaidRoster& roster, std::uint32_t slot,
                                   std::uint32_t targetId, std::uint32_t value)
{
    UnionMenuResult r;
    const auto member = roster.roster.find(slot);
    const bool present = member != roster.roster.end();
    const std::uint32_t memberId = present ? static_cast<std::uint32_t>(member->second.id) : 0;
    switch (action)
    {
    case 6500: r.createUnion = true; break;
    case 6501: r.packet = WorldPacket{0x0B0D, {}}; break;
    case 6502: r.packet = WorldPacket{0x0B16, {}}; break;
    case 6503: r.openSettings = true; break;
    case 6504:
    case 6505:
        // Hiding is a valid request too, so this flag tells a false windowShowValue apart from no
        // request at all.
        r.windowShowSet = true;
        r.windowShowValue = action == 6504;
        break;
    case 6506: r.memberDetails = true; break;
    case 6507:
    case 6508:
    case 6509:
        if (present)
            r.packet = BuildRaidIdRequest(action == 6507 ? 0x0B17 : action == 6508 ? 0x0B13 : 0x0B1A, memberId);
        break;
    case 6510:
        if (present)
            r.whisperName = member->second.name;
        break;
    case 6513:
        r.packet = BuildRaidIdRequest(0x0B14, targetId);
        r.extra = value;
        break;
    default: break;
    }
    return r;
}

} // namespace native
