/*
 * Checks the guild model and the guild storage by feeding them hand-built server frames.
 * GuildFrameWriter lays out the bytes of a frame, ApplyGuildPacket or ApplyGuildStorageMove
 * applies it, and the test then reads both the changed model and the returned result. The steps
 * inside a test mostly share one model, so an expectation often rests on the frames applied before
 * it and the steps cannot be reordered freely.
 */
#include "client/world/guild_model.h"

#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

constexpr std::uint32_t kOwn = 101;

// Each call appends and returns the writer, so a frame is written as one chain. The order of the
// calls is the frame's layout and nothing checks it against the reader.
struct GuildFrameWriter
{
    std::vector<std::uint8_t> bytes;
    GuildFrameWriter& u8(std::uint32_t v) { bytes.push_back(static_cast<std::uint8_t>(v)); return *this; }
    // Little-endian: u8 keeps only the low eight bits, so 0x0D21 is written as 21 0D.
    GuildFrameWriter& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    GuildFrameWriter& u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
    // Writes exactly size bytes, cutting a longer text and filling a shorter one with zeros.
    // "Dawn" in 25 bytes is four letters and 21 zeros; a text that fills the field has no closing
    // zero.
    GuildFrameWriter& text(const std::string& t, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
            u8(i < t.size() ? static_cast<std::uint8_t>(t[i]) : 0);
        return *this;
    }
    // One 29-byte record of the member list: 4 + 1 + 2 + 1 + 21. The class is fixed at 1 and there
    // is no status byte.
    GuildFrameWriter& member(std::uint32_t id, std::uint8_t rank, std::uint16_t level, const std::string& name)
    {
        return u32(id).u8(rank).u16(level).u8(1).text(name, 21);
    }
    WorldPacket frame(std::uint16_t opcode) const { return WorldPacket{opcode, bytes}; }
};

// Character 303 is in the party but neither visible nor named, so a test can tell visible party
// members from the rest.
GuildUpdateContext PartyContext()
{
    GuildUpdateContext context;
    context.ownId = kOwn;
    context.partyIds = {kOwn, 202, 303};
    context.visibleIds = {202};
    context.names = {{kOwn, "Aria"}, {202, "Brin"}};
    return context;
}

TEST(GuildModel, FoundingNamesThePlayerAndTheVisiblePartyMembers)
{
    GuildModel model;
    const GuildUpdateContext context = PartyContext();
    // A first byte of 9 refuses the founding: one message comes back and the model gets no guild
    // name.
    const WorldPacket refused = GuildFrameWriter{}.u8(9).u32(77).u8(0).text("Dawn", 25).text("", 65).frame(0x0D21);
    GuildUpdateResult result = ApplyGuildPacket(model, refused, context);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].id, 8007u);
    EXPECT_FALSE(model.ownGuildName);

    const WorldPacket founded = GuildFrameWriter{}.u8(1).u32(77).u8(0).text("Dawn", 25).text("hi", 65).frame(0x0D21);
    result = ApplyGuildPacket(model, founded, context);
    EXPECT_EQ(result.messages[0].id, 372u);
    EXPECT_EQ(model.ownGuildName, "Dawn");
    // 303 is missing although it is in the party, because it is not in visibleIds. The player is
    // labelled without being listed there.
    EXPECT_EQ(model.guildNames, (std::map<std::uint32_t, std::string>{{kOwn, "Dawn"}, {202, "Dawn"}}));
    EXPECT_EQ(result.visibleGuildIds, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{kOwn, 77}, {202, 77}}));

    // Dissolved: every character labelled with the guild's name loses it.
    result = ApplyGuildPacket(model, GuildFrameWriter{}.u8(101).u32(0).frame(0x0D0C), context);
    EXPECT_TRUE(model.guildNames.empty());
    EXPECT_EQ(model.ownRank, kNoGuildRank);
    EXPECT_EQ(result.messages[0].id, 395u);
}

TEST(GuildModel, MembersSortByLevelAndCodesChangeThem)
{
    GuildModel model;
    // Set before the list arrives, so the frame itself leaves the members sorted: level 55 first,
    // then the two of level 40 in the order of the frame.
    model.memberSortKey = 1;
    const GuildUpdateContext context = PartyContext();
    const WorldPacket list = GuildFrameWriter{}
                                 .u8(3)
                                 .member(1, 3, 40, "One")
                                 .member(kOwn, 2, 55, "Aria")
                                 .member(3, 3, 40, "Three")
                                 .frame(0x0D12);
    ApplyGuildPacket(model, list, context);
    ASSERT_EQ(model.members.size(), 3u);
    EXPECT_EQ(model.members[0].id, kOwn);
    EXPECT_EQ(model.members[1].id, 1u);
    EXPECT_EQ(model.members[2].id, 3u);
    EXPECT_EQ(model.members[0].status, 1);
    // The player's rank comes from the list entry whose id equals context.ownId.
    EXPECT_EQ(model.ownRank, 2);

    ApplyGuildPacket(model, GuildFrameWriter{}.u8(230).u32(kOwn).frame(0x0D0C), context);
    EXPECT_EQ(model.ownRank, 30);
    // Index 1 is member 1 because of the sort above. It was listed with rank 3 and still has it
    // after this code.
    ApplyGuildPacket(model, GuildFrameWriter{}.u8(150).u32(1).frame(0x0D0C), context);
    EXPECT_EQ(model.members[1].rank, 3);
    // A cut frame reads zeros and never fails.
    ApplyGuildPacket(model, WorldPacket{0x0D12, {5}}, context);
    // The count byte promises five members and no data follows, so five zero records join the
    // three already there: 3 + 5 = 8. The list frame adds to the members and does not clear them
    // first.
    EXPECT_EQ(model.members.size(), 8u);
    // Five members are now identical, and sorting by another key must neither drop nor merge them.
    model.sortMembers(2);
    EXPECT_EQ(model.members.size(), 8u);
}

TEST(GuildModel, ProfilesSortAndTheRankingReordersThem)
{
    GuildModel model;
    for (auto [number, name] : {std::pair{1u, "b"}, std::pair{2u, "a"}, std::pair{3u, "a"}})
        model.addProfile(GuildProfile{number, name, "m", "", 31, 0});
    // Key 2 orders by name. The two guilds called "a" tie, and number 3 comes out ahead of number
    // 2 although it was added later.
    model.sortProfiles(2);
    ASSERT_EQ(model.profileList.size(), 3u);
    EXPECT_EQ(model.profileList[0].number, 3u);
    EXPECT_EQ(model.profileList[1].number, 2u);
    EXPECT_EQ(model.profileList[2].number, 1u);

    // A count, then nine bytes for each guild: its number, a 32-bit value and its rank. Guild 2 is
    // not in the frame and so stays at 31, not ranked.
    const WorldPacket ranking = GuildFrameWriter{}.u8(2).u32(1).u32(500).u8(1).u32(3).u32(400).u8(2).frame(0x0D37);
    const GuildUpdateResult result = ApplyGuildPacket(model, ranking, PartyContext());
    EXPECT_EQ(model.rankedGuildCount, 2);
    EXPECT_EQ(model.profileList[0].number, 1u);
    EXPECT_EQ(model.profileList[1].number, 3u);
    EXPECT_EQ(model.profiles[2].ranking, 31);
    EXPECT_EQ(result.messages[0].id, 8054u);
}

TEST(GuildModel, PromptsMoneyCurrencyAndProposals)
{
    GuildModel model;
    GuildUpdateContext context = PartyContext();
    GuildUpdateResult r = ApplyGuildPacket(model, GuildFrameWriter{}.u32(0).text("Dusk", 25).frame(0x0D02), context);
    EXPECT_EQ(r.promptSubKind, 1);
    EXPECT_EQ(model.invitingGuildName, "Dusk");

    r = ApplyGuildPacket(model, GuildFrameWriter{}.u8(0).u32(1000).frame(0x0D34), context);
    EXPECT_EQ(r.money, 1000u);
    EXPECT_TRUE(r.playSound10);
    EXPECT_EQ(r.messages[0].id, 8035u);
    // With a first byte of 5 the amount is still in the frame, but neither money nor a message may
    // come out of it.
    r = ApplyGuildPacket(model, GuildFrameWriter{}.u8(5).u32(1000).frame(0x0D34), context);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_FALSE(r.money);

    // A count of 2, then pairs of group and slot. Group 1, slot 3 becomes 1 | 3 << 8 = 0x0301, and
    // group 6, slot 0 becomes 0x0006.
    r = ApplyGuildPacket(model, GuildFrameWriter{}.u8(2).u8(1).u8(3).u8(6).u8(0).frame(0x0D35), context);
    EXPECT_EQ(r.consumedCells, (std::vector<std::uint16_t>{0x0301, 0x0006}));
    AuthoritativeInventory inventory;
    inventory.groups[1][3] = InventoryItem{};
    inventory.groups[1][3].typeId = 3; // worth 100 each
    inventory.groups[1][3].count = 2;
    inventory.groups[1][3].occupied = true;
    // Only the first address holds an item, so the worth is 2 * 100 = 200; the empty cell of group
    // 6 adds nothing.
    EXPECT_EQ(ConsumeCurrencyItems(inventory, r.consumedCells), 200u);
    EXPECT_FALSE(inventory.groups[1][3].occupied);

    // A proposal to the player while the player is marked, or a prompt is pending, is ignored.
    const WorldPacket proposal = GuildFrameWriter{}.u32(202).u32(kOwn).frame(0x2501);
    context.markedIds = {kOwn};
    EXPECT_EQ(ApplyGuildPacket(model, proposal, context).promptSubKind, 0);
    EXPECT_FALSE(ApplyGuildPacket(model, proposal, context).playSound11);
    context.markedIds.clear();
    context.activePromptSubKind = 1;
    EXPECT_FALSE(ApplyGuildPacket(model, proposal, context).playSound11);
    context.activePromptSubKind = 0;
    r = ApplyGuildPacket(model, proposal, context);
    EXPECT_EQ(r.promptSubKind, 8);
    // The names follow the order of the ids in the frame, 202 and then the player, and are looked
    // up in context.names.
    EXPECT_EQ(r.proposalNames, (std::pair<std::string, std::string>{"Brin", "Aria"}));

    // Id 999 has no name in the context, yet the prompt must still close and a message appear.
    r = ApplyGuildPacket(model, GuildFrameWriter{}.u8(0).u32(999).frame(0x2502), context);
    EXPECT_TRUE(r.closeProposalPrompt);
    EXPECT_EQ(r.messages[0].id, 5342u);
    EXPECT_EQ(BuildGuildPromptAnswer(1, 1).opcode, 0x0D22);
    EXPECT_EQ(BuildGuildPromptAnswer(8, 0).opcode, 0x2502);
}

// Two item records of 34 bytes, source then target, followed by a 32-bit amount. The type and
// count passed in go into the target record; the source record always has type 7 and count 1.
WorldPacket StorageMove(std::uint8_t g1, std::uint8_t s1, std::uint8_t g2, std::uint8_t s2, std::uint8_t type,
                        std::uint8_t count)
{
    GuildFrameWriter w;
    w.u8(g1).u8(s1).u8(7).u8(1).u8(1).u16(0).text("", 6).text("", 21);
    w.u8(g2).u8(s2).u8(type).u8(2).u8(count).u16(5).text("", 6).text("sword", 21);
    w.u32(4321);
    return w.frame(0x0204);
}

TEST(GuildStorage, MovesFollowTheServersWordAndStayOutOfTheInventorysFrames)
{
    EXPECT_FALSE(IsGuildStorageMove(StorageMove(3, 5, 1, 2, 1, 1)));
    EXPECT_TRUE(IsGuildStorageMove(StorageMove(3, 5, 255, 2, 1, 1)));
    // A source group of 255 is not enough by itself: target group 100 is turned down, while 200 is
    // accepted.
    EXPECT_FALSE(IsGuildStorageMove(StorageMove(255, 5, 100, 2, 1, 1)));
    EXPECT_TRUE(IsGuildStorageMove(StorageMove(255, 5, 200, 2, 1, 1)));

    GuildModel model;
    AuthoritativeInventory inventory;
    // Withdrawal into an occupied slot swaps: the count ends where it was.
    model.storageCount = 4;
    inventory.groups[1][2].type = 9;
    inventory.groups[1][2].occupied = true;
    GuildUpdateResult r = ApplyGuildStorageMove(model, inventory, StorageMove(255, 5, 1, 2, 3, 1));
    EXPECT_EQ(model.storageCount, 4);
    // The item that lay in the slot moves to cell 5, while the slot takes type 3 from the frame's
    // target record.
    EXPECT_EQ(model.storage[5].type, 9);
    EXPECT_EQ(inventory.groups[1][2].type, 3);
    EXPECT_EQ(r.money, 4321u);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].id, 235u);
    // The type is in the high byte: 3 * 256 + 2 = 770.
    EXPECT_EQ(r.messages[0].item, 3 * 256 + 2);

    // A deposit onto an occupied cell by an ordinary member changes nothing.
    model.ownRank = 3;
    // Cell 5 is occupied since the swap above, so a full copy of the model is kept to show that
    // the deposit left it alone.
    const GuildModel before = model;
    r = ApplyGuildStorageMove(model, inventory, StorageMove(1, 2, 255, 5, 4, 1));
    EXPECT_TRUE(r.messages.empty());
    EXPECT_TRUE(InventoryItemEquals(model.storage[5], before.storage[5]));
    EXPECT_EQ(model.storage[5].type, before.storage[5].type);
    // Inside the storage a target of count 0 leaves the cell all zero.
    ApplyGuildStorageMove(model, inventory, StorageMove(255, 5, 255, 6, 4, 0));
    EXPECT_EQ(model.storage[6].type, 0);
    EXPECT_FALSE(model.storage[6].occupied);
    EXPECT_EQ(CraftCodeText(model.storage[6]), "");

    EXPECT_TRUE(GuildStorageCapacityAllows(model, 39));
    EXPECT_FALSE(GuildStorageCapacityAllows(model, 40));
    // The fourth default upgrade, id 6, sets the capacity. At level 0 cells 0 to 39 are open, at
    // level 2 cells 0 to 119.
    model.upgrades[3].level = 2;
    EXPECT_TRUE(GuildStorageCapacityAllows(model, 119));
    EXPECT_FALSE(GuildStorageCapacityAllows(model, 120));
    // Pages count from 1 and have 40 cells, so page 2 begins at cell 40. The 240 cells make six
    // pages, and page 7 yields nothing.
    EXPECT_EQ(FirstFreeStorageCell(model, 2), 40u);
    EXPECT_FALSE(FirstFreeStorageCell(model, 7));
    // The fee is a twentieth of the price, rounded down, so prices below 20 cost nothing.
    EXPECT_EQ(StorageWithdrawFee(19), 0u);
    EXPECT_EQ(StorageWithdrawFee(20), 1u);
    EXPECT_EQ(StorageWithdrawFee(100), 5u);
}

TEST(GuildStorage, StorageFramesWriteCellsBelow240Only)
{
    GuildModel model;
    GuildFrameWriter w;
    w.u8(2);
    w.u8(239).u8(7).u8(1).u16(0).text("", 6).u8(1).text("last", 21);
    // A cell number is one byte and can exceed the array. Cell 240 would lie just past its end, so
    // this record must be skipped.
    w.u8(240).u8(7).u8(1).u16(0).text("", 6).u8(1).text("none", 21);
    ApplyGuildPacket(model, w.frame(0x0D29), GuildUpdateContext{});
    EXPECT_EQ(model.storage[239].type, 7);
    EXPECT_EQ(CraftCodeText(model.storage[239]), "last");
}

} // namespace
} // namespace native
