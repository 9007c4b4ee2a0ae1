/*
 * Keeps the friends, blocked players and party seekers in step with incoming packets and builds
 * the requests that ask for changes. ApplyCommunityPacket decodes a payload through a cursor,
 * edits the CommunityLists it is given and hands back a message id or a friend request flag. The
 * insert methods place a record by the current sort key of its list, and the sort methods store a
 * new key and feed the old records through those same inserts. The request builders touch no list,
 * so a change shows only once a matching packet is applied.
 */
#include "client/world/community_lists.h"

#include "client/world/world_payloads.h"

#include <algorithm>
#include <cstdlib>

namespace native
{
namespace
{

constexpr std::size_t kMemoLimit = 50;

int CommunityFirstNameByte(const std::string& name)
{
    // The cast makes bytes from 0x80 up negative whatever the platform's plain char is, so such
    // names sort before ASCII ones: 0xC0 counts as -64. An empty name counts as 0.
    return name.empty() ? 0 : static_cast<int>(static_cast<signed char>(name[0]));
}

// Names are the same when their first 20 bytes match and they are equally long up to 20.
bool SameCommunityName(const std::string& a, const std::string& b)
{
    // The cap matches the 20 name bytes that CommunityNameRequest sends, so names that differ only
    // after byte 20 count as one.
    const std::size_t la = std::min<std::size_t>(a.size(), 20), lb = std::min<std::size_t>(b.size(), 20);
    return la == lb && a.compare(0, la, b, 0, lb) == 0;
}

template <typename Record, typename Goes>
void InsertCommunityRecord(std::vector<Record>& list, const Record& record, Goes goesBefore)
{
    // The record goes in front of the first entry that satisfies the predicate, or at the end when
    // none does. A predicate with >= puts it ahead of its equals, one with < puts it behind them.
    list.insert(std::find_if(list.begin(), list.end(), goesBefore), record);
}

WorldPacket CommunityNameRequest(std::uint16_t opcode, const std::string& name)
{
    // At most 20 of the 21 zeroed bytes are overwritten, so the field keeps a terminating zero.
    WorldPacket packet{opcode, std::vector<std::uint8_t>(21, 0)};
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 20), packet.payload.begin());
    return packet;
}

std::optional<WorldPacket> CommunityMemoRequest(std::uint16_t opcode, std::uint32_t id, const std::string& memo)
{
    if (memo.empty())
        return std::nullopt;
    WorldPacket packet = MakeWordRequest(opcode, id);
    // The length byte counts the terminating zero; longer memos are the window's to trim.
    const std::size_t used = std::min<std::size_t>(memo.size(), 254);
    // The cap of 254 lets the count reach 255, the most one byte holds. A memo of 10 bytes gives a
    // length of 11 and a payload of 4 + 1 + 10 + 1 = 16 bytes.
    packet.payload.push_back(static_cast<std::uint8_t>(used + 1));
    packet.payload.insert(packet.payload.end(), memo.begin(), memo.begin() + static_cast<std::ptrdiff_t>(used));
    packet.payload.push_back(0);
    return packet;
}

} // namespace

Friend* CommunityLists::findFriend(std::uint32_t id)
{
    // The result points into the vector, so adding, removing or re-sorting friends can leave it
    // dangling.
    auto found = std::find_if(friends.begin(), friends.end(), [&](const Friend& f) { return f.id == id; });
    return found == friends.end() ? nullptr : &*found;
}

void CommunityLists::putFriend(const Friend& f)
{
    auto same = std::find_if(friends.begin(), friends.end(),
                             [&](const Friend& old) { return old.id == f.id || SameCommunityName(old.name, f.name); });
    // A replaced entry keeps its place even if its new values belong elsewhere; sortFriends puts
    // it in order again.
    if (same != friends.end())
    {
        *same = f;
        return;
    }
    InsertCommunityRecord(friends, f,
                          [&](const Friend& old)
                          {
                              // Keys 1 and 2 sort ascending, with the latest of equals first. Keys
                              // 3 and 4 sort descending, longest memo or online first, with equals
                              // in order of arrival. Other keys append.
                              switch (friendSortKey)
                              {
                              case 1: return CommunityFirstNameByte(old.name) >= CommunityFirstNameByte(f.name);
                              case 2: return old.characterClass >= f.characterClass;
                              case 3: return old.memo.size() < f.memo.size();
                              case 4: return old.online < f.online;
                              default: return false;
                              }
                          });
}

void CommunityLists::insertBlocked(const BlockedPlayer& b)
{
    // Unlike putFriend, this does not look for an entry with the same id or name, so each call
    // adds a row.
    InsertCommunityRecord(blocked, b,
                          [&](const BlockedPlayer& old)
                          {
                              if (blockedSortKey == 1)
                                  return CommunityFirstNameByte(old.name) >= CommunityFirstNameByte(b.name);
                              if (blockedSortKey == 2)
                                  return old.memo.size() < b.memo.size();
                              return false;
                          });
}

void CommunityLists::insertSeeker(const PartySeeker& s)
{
    // The distance in levels, up or down, from the player's own. It is taken at insertion, so a
    // change of ownLevel moves no row until sortSeekers runs.
    const auto gap = [&](const PartySeeker& p) { return std::abs(ownLevel - static_cast<std::int32_t>(p.level)); };
    InsertCommunityRecord(partySeekers, s,
                          [&](const PartySeeker& old)
                          {
                              switch (seekerSortKey)
                              {
                              case 1: return old.level < s.level;
                              case 2: return CommunityFirstNameByte(old.name) >= CommunityFirstNameByte(s.name);
                              case 3: return old.characterClass >= s.characterClass;
                              // With ownLevel 30, levels 25, 31 and 40 have gaps of 5, 1 and 10
                              // and end up as 31, 25, 40.
                              case 4: return gap(old) >= gap(s);
                              default: return false;
                              }
                          });
}

void CommunityLists::sortFriends(std::int32_t key)
{
    // The key must be stored before the refill, because putFriend reads it for each record.
    friendSortKey = key;
    std::vector<Friend> old = std::move(friends);
    // A moved-from vector has unspecified contents, so it is emptied explicitly before the refill.
    friends.clear();
    // Records return in their former order, so ties under keys 1 and 2 come out reversed.
    for (const Friend& f : old)
        putFriend(f);
}

void CommunityLists::sortBlocked(std::int32_t key)
{
    blockedSortKey = key;
    std::vector<BlockedPlayer> old = std::move(blocked);
    blocked.clear();
    for (const BlockedPlayer& b : old)
        insertBlocked(b);
}

void CommunityLists::sortSeekers(std::int32_t key)
{
    seekerSortKey = key;
    std::vector<PartySeeker> old = std::move(partySeekers);
    partySeekers.clear();
    for (const PartySeeker& s : old)
        insertSeeker(s);
}

bool IsCommunityPacket(std::uint16_t opcode)
{
    // One comparison covers 0x2201 to 0x220E. A lower opcode wraps when cut to 16 bits, 0x2200
    // becoming 65535, and so fails it.
    return static_cast<std::uint16_t>(opcode - 0x2201) < 14;
}

std::string ReadMemo(PayloadCursor& cursor)
{
    const std::uint8_t length = cursor.readU8();
    // The text is read at its stated length and trimmed afterwards, so that the cursor stands at
    // the next record even after an overlong memo.
    std::string memo = cursor.readText(length);
    if (memo.size() > kMemoLimit)
        memo.resize(kMemoLimit);
    return memo;
}

CommunityOutcome ApplyCommunityPacket(CommunityLists& lists, const WorldPacket& packet)
{
    CommunityOutcome outcome;
    PayloadCursor c(packet.payload);
    switch (packet.opcode)
    {
    case 0x2201:
    {
        // Records merge into the list through putFriend, so friends the packet does not mention
        // stay.
        const std::uint32_t n = c.readU8();
        for (std::uint32_t i = 0; i < n; ++i)
        {
            Friend f;
            f.id = c.readU32();
            f.characterClass = c.readU8();
            f.online = c.readU8();
            f.name = c.readText(21);
            f.memo = ReadMemo(c);
            lists.putFriend(f);
        }
        break;
    }
    case 0x2202:
        lists.requesterName = c.readText(21);
        outcome.friendRequest = 1;
        break;
    case 0x2203:
    {
        const std::uint8_t result = c.readU8();
        // Results 0 to 2 give messages 399 to 401; a higher one leaves messageId at 0.
        if (result <= 2)
            outcome.messageId = 399 + result;
        break;
    }
    case 0x2204:
    {
        Friend f;
        f.id = c.readU32();
        f.characterClass = c.readU8();
        // This record has no online byte, so the friend is entered as online.
        f.online = 1;
        f.name = c.readText(21);
        lists.putFriend(f);
        break;
    }
    case 0x2205:
    {
        const std::uint32_t id = c.readU32();
        auto found = std::find_if(lists.friends.begin(), lists.friends.end(), [&](const Friend& f) { return f.id == id; });
        if (found != lists.friends.end())
            lists.friends.erase(found);
        break;
    }
    case 0x2206:
    {
        const std::uint32_t id = c.readU32();
        const std::string memo = ReadMemo(c);
        if (Friend* f = lists.findFriend(id))
            f->memo = memo;
        break;
    }
    case 0x2207:
    {
        const std::uint32_t id = c.readU32();
        const std::uint8_t online = c.readU8();
        // The flag changes in place: under sort key 4 the row stays where it is until the next
        // sort. An unknown id is ignored.
        if (Friend* f = lists.findFriend(id))
            f->online = online;
        break;
    }
    case 0x2208:
    {
        const std::uint32_t n = c.readU8();
        for (std::uint32_t i = 0; i < n; ++i)
        {
            BlockedPlayer b;
            b.id = c.readU32();
            b.name = c.readText(21);
            b.memo = ReadMemo(c);
            lists.insertBlocked(b);
        }
        break;
    }
    case 0x2209:
    {
        BlockedPlayer b;
        b.id = c.readU32();
        b.name = c.readText(21);
        lists.insertBlocked(b);
        break;
    }
    case 0x220A:
    case 0x220B:
    {
        const std::uint32_t id = c.readU32();
        auto found = std::find_if(lists.blocked.begin(), lists.blocked.end(),
                                  [&](const BlockedPlayer& b) { return b.id == id; });
        if (found == lists.blocked.end())
            break;
        if (packet.opcode == 0x220A)
            lists.blocked.erase(found);
        else
            found->memo = ReadMemo(c);
        break;
    }
    case 0x220C:
        if (c.readU8() != 0)
        {
            // insertSeeker adds rows without a duplicate check, so the old rows have to go before
            // 0x220D brings new ones.
            lists.partySeekers.clear();
            outcome.messageId = 404;
        }
        else
        {
            outcome.messageId = 405;
        }
        break;
    case 0x220D:
    {
        const std::uint32_t n = c.readU8();
        for (std::uint32_t i = 0; i < n; ++i)
        {
            PartySeeker s;
            s.level = c.readU8();
            s.characterClass = c.readU8();
            s.name = c.readText(21);
            lists.insertSeeker(s);
        }
        break;
    }
    case 0x220E: outcome.messageId = c.readU8() != 0 ? 402 : 403; break;
    default: break;
    }
    return outcome;
}

WorldPacket BuildAddFriendRequest(const std::string& name)
{
    return CommunityNameRequest(0x2202, name);
}

WorldPacket BuildFriendRequestAnswer(std::uint8_t answer)
{
    return WorldPacket{0x2203, {answer}};
}

WorldPacket BuildRemoveFriendRequest(std::uint32_t id)
{
    return MakeWordRequest(0x2205, id);
}

std::optional<WorldPacket> BuildFriendMemoRequest(std::uint32_t id, const std::string& memo)
{
    return CommunityMemoRequest(0x2206, id, memo);
}

WorldPacket BuildBlockRequest(const std::string& name)
{
    return CommunityNameRequest(0x2209, name);
}

WorldPacket BuildUnblockRequest(std::uint32_t id)
{
    return MakeWordRequest(0x220A, id);
}

std::optional<WorldPacket> BuildBlockedMemoRequest(std::uint32_t id, const std::string& memo)
{
    return CommunityMemoRequest(0x220B, id, memo);
}

WorldPacket BuildPartyFinderRefresh()
{
    // The request has no body, while an incoming packet with this opcode carries a result byte.
    return WorldPacket{0x220C, {}};
}

} // namespace native
