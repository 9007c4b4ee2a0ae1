/*
 * Checks the community lists by building payloads byte by byte, applying them and looking at the
 * lists and outcomes that result. The first test follows friends through adding, replacing,
 * sorting and removal; the second covers messages, party seekers, blocked players and outgoing
 * requests. Steps within a test share one CommunityLists, so their order matters.
 */
#include "client/world/community_lists.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Builds a payload in field order; the appending methods return the object itself so that calls
// can be chained.
struct CommunityFrame
{
    std::vector<std::uint8_t> bytes;
    CommunityFrame& u8(std::uint32_t v) { bytes.push_back(static_cast<std::uint8_t>(v)); return *this; }
    // u8 keeps the low byte of its argument, so these shifts write the lowest byte first:
    // 0x01020304 becomes 04 03 02 01.
    CommunityFrame& u32(std::uint32_t v) { return u8(v).u8(v >> 8).u8(v >> 16).u8(v >> 24); }
    CommunityFrame& text(const std::string& t, std::size_t size)
    {
        // Writes exactly size bytes, cutting longer text and padding shorter text with zeros, as
        // the fixed 21-byte name fields need.
        for (std::size_t i = 0; i < size; ++i)
            u8(i < t.size() ? static_cast<std::uint8_t>(t[i]) : 0);
        return *this;
    }
    WorldPacket frame(std::uint16_t opcode) const { return WorldPacket{opcode, bytes}; }
};

TEST(CommunityLists, FriendsAreUpsertedByIdOrNameAndSortedByOnline)
{
    CommunityLists lists;
    ApplyCommunityPacket(lists, CommunityFrame{}.u8(2).u32(1).u8(1).u8(1).text("Fenn", 21).u8(0)
                                    .u32(2).u8(1).u8(0).text("Gale", 21).u8(3).text("hi", 3).frame(0x2201));
    ASSERT_EQ(lists.friends.size(), 2u);
    EXPECT_EQ(lists.friends[1].memo, "hi");
    // The same name under another id replaces the entry in place.
    ApplyCommunityPacket(lists, CommunityFrame{}.u8(1).u32(9).u8(4).u8(0).text("Fenn", 21).u8(0).frame(0x2201));
    ASSERT_EQ(lists.friends.size(), 2u);
    EXPECT_EQ(lists.friends[0].id, 9u);

    lists.sortFriends(4);
    ApplyCommunityPacket(lists, CommunityFrame{}.u32(3).u8(2).text("Hale", 21).frame(0x2204));
    // The repeated packet matches by id, so it replaces Hale and the count stays at 3.
    ApplyCommunityPacket(lists, CommunityFrame{}.u32(3).u8(2).text("Hale", 21).frame(0x2204));
    ASSERT_EQ(lists.friends.size(), 3u);
    EXPECT_EQ(lists.friends[0].name, "Hale"); // online before the offline ones
    ApplyCommunityPacket(lists, CommunityFrame{}.u32(2).u8(1).frame(0x2207));
    EXPECT_EQ(lists.findFriend(2)->online, 1);
    // A memo longer than 50 bytes keeps 50; a zero inside ends it.
    ApplyCommunityPacket(lists, CommunityFrame{}.u32(2).u8(80).text(std::string(80, 'm'), 80).frame(0x2206));
    EXPECT_EQ(lists.findFriend(2)->memo, std::string(50, 'm'));
    ApplyCommunityPacket(lists, CommunityFrame{}.u32(2).u8(5).text("ab", 5).frame(0x2206));
    EXPECT_EQ(lists.findFriend(2)->memo, "ab");
    ApplyCommunityPacket(lists, CommunityFrame{}.u32(2).frame(0x2205));
    EXPECT_EQ(lists.findFriend(2), nullptr);
}

TEST(CommunityLists, RequestsResultsSeekersAndBlocked)
{
    CommunityLists lists;
    CommunityOutcome out = ApplyCommunityPacket(lists, CommunityFrame{}.text("Ivo", 21).frame(0x2202));
    EXPECT_EQ(out.friendRequest, 1);
    EXPECT_EQ(lists.requesterName, "Ivo");
    // 399 + 2 gives 401, the last mapped result; 3 is out of range and yields no message.
    EXPECT_EQ(ApplyCommunityPacket(lists, WorldPacket{0x2203, {2}}).messageId, 401);
    EXPECT_EQ(ApplyCommunityPacket(lists, WorldPacket{0x2203, {3}}).messageId, 0);
    EXPECT_EQ(ApplyCommunityPacket(lists, WorldPacket{0x2301, {}}).messageId, 0);

    lists.ownLevel = 30;
    // Setting the key directly is enough while the list is empty, since insertSeeker reads it for
    // each row.
    lists.seekerSortKey = 4;
    ApplyCommunityPacket(lists, CommunityFrame{}.u8(3).u8(25).u8(1).text("a", 21).u8(31).u8(1).text("b", 21)
                                    .u8(40).u8(1).text("c", 21).frame(0x220D));
    ASSERT_EQ(lists.partySeekers.size(), 3u);
    // The gaps from level 30 are 1, 5 and 10, so the order differs from the packet's.
    EXPECT_EQ(lists.partySeekers[0].level, 31);
    EXPECT_EQ(lists.partySeekers[1].level, 25);
    EXPECT_EQ(lists.partySeekers[2].level, 40);
    EXPECT_EQ(ApplyCommunityPacket(lists, WorldPacket{0x220C, {1}}).messageId, 404);
    EXPECT_TRUE(lists.partySeekers.empty());

    ApplyCommunityPacket(lists, CommunityFrame{}.u32(7).text("Hask", 21).frame(0x2209));
    ApplyCommunityPacket(lists, CommunityFrame{}.u32(7).u8(3).text("no", 3).frame(0x220B));
    EXPECT_EQ(lists.blocked[0].memo, "no");
    ApplyCommunityPacket(lists, CommunityFrame{}.u32(7).frame(0x220A));
    EXPECT_TRUE(lists.blocked.empty());

    EXPECT_FALSE(BuildFriendMemoRequest(1, ""));
    const WorldPacket memo = *BuildFriendMemoRequest(1, std::string(10, 'x'));
    // Four id bytes, the length byte, ten characters and the terminating zero; the length at index
    // 4 counts that zero.
    EXPECT_EQ(memo.payload.size(), 16u);
    EXPECT_EQ(memo.payload[4], 11);
    EXPECT_EQ(BuildAddFriendRequest("Fenn").payload.size(), 21u);
}

} // namespace
} // namespace native
