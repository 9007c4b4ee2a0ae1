#pragma once
// The player's friends, blocked players and party finder list as the server keeps them, in
// display order. The community frames change them on the main thread.

#include "client/net/frames.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

class PayloadCursor;

struct Friend
{
    std::uint32_t id = 0;
    std::uint8_t characterClass = 0;
    std::uint8_t online = 0; // 1 = online
    std::string name;
    std::string memo;
};

struct BlockedPlayer
{
    std::uint32_t id = 0;
    std::string name;
    std::string memo;
};

struct PartySeeker
{
    std::uint8_t level = 0;
    std::uint8_t characterClass = 0;
    std::string name;
};

struct CommunityOutcome
{
    std::int32_t messageId = 0;
    std::uint8_t friendRequest = 0;
};

struct CommunityLists
{
    std::vector<Friend> friends;
    std::vector<BlockedPlayer> blocked;
    std::int32_t friendSortKey = 0;
    std::int32_t blockedSortKey = 0;
    std::vector<PartySeeker> partySeekers;
    std::int32_t seekerSortKey = 0;
    std::int32_t ownLevel = 0;
    std::string requesterName;

    Friend* findFriend(std::uint32_t id);
    void putFriend(const Friend& f);
    void insertBlocked(const BlockedPlayer& b);
    void insertSeeker(const PartySeeker& s);
    void sortFriends(std::int32_t key);
    void sortBlocked(std::int32_t key);
    void sortSeekers(std::int32_t key);
};

bool IsCommunityPacket(std::uint16_t opcode);
CommunityOutcome ApplyCommunityPacket(CommunityLists& lists, const WorldPacket& packet);
// A length byte, then that many bytes as text, cut to 50 bytes.
std::string ReadMemo(PayloadCursor& cursor);

WorldPacket BuildAddFriendRequest(const std::string& name);
WorldPacket BuildFriendRequestAnswer(std::uint8_t answer);
WorldPacket BuildRemoveFriendRequest(std::uint32_t id);
// No packet for an empty memo: there is nothing to send.
std::optional<WorldPacket> BuildFriendMemoRequest(std::uint32_t id, const std::string& memo);
WorldPacket BuildBlockRequest(const std::string& name);
WorldPacket BuildUnblockRequest(std::uint32_t id);
std::optional<WorldPacket> BuildBlockedMemoRequest(std::uint32_t id, const std::string& memo);
WorldPacket BuildPartyFinderRefresh();

} // namespace native
