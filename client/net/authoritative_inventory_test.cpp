/*
 * Feeds hand-built packets into the inventory mirror and checks the slots, the counters and the
 * texts of refused requests. The helpers lay out the payload bytes, ApplyInventoryUpdate and its
 * relatives apply them, and the tests then read the inventory directly. Most tests go on from the
 * state their earlier steps left, so expected revisions and counters add up over the calls and
 * change when a step is added or moved.
 */
#include "client/net/authoritative_inventory.h"
#include "client/net/inventory_updates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// An empty result means that no runtime_error was thrown; an exception of another type passes
// through and fails the test.
std::string InventoryFailureText(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return {};
}

// One entry of the complete inventory 0x0106 (34 bytes: count after the gems).
void AddCompleteEntry(std::vector<std::uint8_t>& p, std::uint8_t group, std::uint8_t slot, std::uint8_t type,
                      std::uint8_t id, std::uint8_t count, const char* craft = "")
{
    // Group, slot, type and id come first, then the durability low byte first (0x34, 0x12 is
    // 0x1234), six gem bytes from 6, the count at 12 and the craft code from 13. That leaves 21
    // bytes for the code, which must not be longer; the zero fill supplies its NUL.
    std::vector<std::uint8_t> e(34, 0);
    e[0] = group;
    e[1] = slot;
    e[2] = type;
    e[3] = id;
    e[4] = 0x34;
    e[5] = 0x12;
    e[6] = 7;
    e[12] = count;
    std::memcpy(e.data() + 13, craft, std::strlen(craft));
    p.insert(p.end(), e.begin(), e.end());
    // Payload byte 0 is the number of entries, so the vector must already hold it when the first
    // entry is added.
    ++p[0];
}

// Each entry is group, slot, type, id and count. An empty list still gives a well-formed packet
// whose entry number is 0.
WorldPacket CompleteInventory(std::initializer_list<std::array<std::uint8_t, 5>> entries)
{
    WorldPacket packet{kOpcodeInventoryComplete, {0}};
    for (const auto& e : entries)
    {
        AddCompleteEntry(packet.payload, e[0], e[1], e[2], e[3], e[4]);
    }
    return packet;
}

// The 32-byte item form at `at`.
void PutItemForm(std::vector<std::uint8_t>& p, std::size_t at, std::uint8_t type, std::uint8_t id, std::uint8_t count)
{
    // Here the count comes third, before the durability, unlike in the complete inventory entry.
    // Only six bytes are written, so the caller must provide a zeroed buffer with room for the
    // rest of the form.
    p[at] = type;
    p[at + 1] = id;
    p[at + 2] = count;
    p[at + 3] = 0x34;
    p[at + 4] = 0x12;
    p[at + 5] = 7;
}

WorldPacket MoveReply(std::uint8_t g1, std::uint8_t s1, std::array<std::uint8_t, 3> first, std::uint8_t g2,
                      std::uint8_t s2, std::array<std::uint8_t, 3> second)
{
    // Two halves of 34 bytes, each a group, a slot and a 32-byte form, fill bytes 0 to 67; the
    // last four stay zero. An item given as {0, 0, 0} stands for a slot that ends up empty.
    WorldPacket packet{kOpcodeInventoryMove, std::vector<std::uint8_t>(72, 0)};
    packet.payload[0] = g1;
    packet.payload[1] = s1;
    PutItemForm(packet.payload, 2, first[0], first[1], first[2]);
    packet.payload[34] = g2;
    packet.payload[35] = s2;
    PutItemForm(packet.payload, 36, second[0], second[1], second[2]);
    return packet;
}

TEST(AuthoritativeInventory, CountsGroupsAndBags)
{
    AuthoritativeInventory inventory;
    inventory.groups[0][3].occupied = true;
    inventory.groups[3][0].occupied = true;
    // The very last slot of the last group, so a loop that stops one short would miss it.
    inventory.groups[5][23].occupied = true;
    EXPECT_EQ(CountInventoryItems(inventory), 3u);
    EXPECT_EQ(CountInventoryGroupItems(inventory, 0), 1u);
    EXPECT_EQ(InventoryFailureText([&] { CountInventoryGroupItems(inventory, 6); }), "Invalid inventory group");
    for (auto [level, bags] : {std::pair{0, 2u}, {3, 5u}, {4, 5u}, {9, 5u}})
    {
        inventory.bagLevel = static_cast<std::uint8_t>(level);
        EXPECT_EQ(InventoryBagCount(inventory), bags) << level;
    }
}

TEST(InventoryUpdates, CompleteInventoryFillsSlotsAccumulatesAndEmpties)
{
    AuthoritativeInventory inventory;
    WorldPacket first{kOpcodeInventoryComplete, {0}};
    AddCompleteEntry(first.payload, 0, 0, 3, 9, 1, "01020304050607080910");
    AddCompleteEntry(first.payload, 1, 4, 25, 2, 5);
    AddCompleteEntry(first.payload, 6, 0, 25, 2, 5); // beyond the inventory: skipped
    ASSERT_TRUE(ApplyInventoryUpdate(inventory, first));
    // A reference into the inventory, not a copy, so it would follow later packets.
    const InventoryItem& helmet = inventory.at(0, 0);
    EXPECT_TRUE(helmet.occupied);
    EXPECT_EQ(helmet.key(), 0x0309);
    EXPECT_EQ(helmet.durability, 0x1234);
    EXPECT_EQ(helmet.gems[0], 7);
    EXPECT_EQ(helmet.count, 1);
    // All 20 characters arrive, and the zero in the entry's last byte ends the text.
    EXPECT_EQ(CraftCodeText(helmet), "01020304050607080910");
    EXPECT_TRUE(inventory.initialized && inventory.known);
    // Three entries were sent, but the one for group 6 has no slot here.
    EXPECT_EQ(CountInventoryItems(inventory), 2u);

    // A second packet adds to the first; a count of 0 empties its slot.
    ASSERT_TRUE(ApplyInventoryUpdate(inventory, CompleteInventory({{1, 5, 25, 3, 1}, {1, 4, 25, 2, 0}})));
    EXPECT_FALSE(inventory.at(1, 4).occupied);
    EXPECT_TRUE(inventory.at(1, 5).occupied && inventory.at(0, 0).occupied);
    EXPECT_EQ(inventory.snapshots, 2u);
    EXPECT_EQ(inventory.revision, 2u);
    // The second packet names only bag slots, yet it has raised this count as well.
    EXPECT_EQ(inventory.equipmentChanges, 2u);

    // An empty one changes no slot but still counts; an entry cut short changes nothing.
    WorldPacket cut{kOpcodeInventoryComplete, {0}};
    // Read in full, this entry would empty the helmet slot, as its count is 0. The cut to 20 bytes
    // still leaves that count in place, so the entry has to be dropped for its length, not for a
    // missing count.
    AddCompleteEntry(cut.payload, 0, 0, 0, 0, 0);
    cut.payload.resize(20);
    ASSERT_TRUE(ApplyInventoryUpdate(inventory, cut));
    EXPECT_TRUE(inventory.at(0, 0).occupied);
    EXPECT_EQ(inventory.snapshots, 3u);
}

TEST(InventoryUpdates, CompleteInventoryTakesAtMost144Entries)
{
    AuthoritativeInventory inventory;
    WorldPacket packet{kOpcodeInventoryComplete, {0}};
    for (int i = 0; i < 200; ++i)
    {
        // The first 144 entries go to group 6 and are skipped, and the rest name a real slot. The
        // slot staying empty shows that skipped entries use up the limit of 6 x 24 too.
        AddCompleteEntry(packet.payload, static_cast<std::uint8_t>(i < 144 ? 6 : 1), 0, 25, 1, 1);
    }
    packet.payload[0] = 200;
    ApplyInventoryUpdate(inventory, packet);
    EXPECT_FALSE(inventory.at(1, 0).occupied); // entry 144 onwards is never read
}

TEST(InventoryUpdates, MoveReplyExchangesItemsWithTheirPeriods)
{
    AuthoritativeInventory inventory;
    ApplyInventoryUpdate(inventory, CompleteInventory({{1, 0, 25, 1, 3}, {1, 1, 25, 2, 4}}));
    Warehouse warehouse;
    // After group and slot come three 32-bit values, low byte first: period start, period end and
    // required amount, here 1, 2 and 3.
    ApplyItemPeriodUpdate(inventory, warehouse, ParseItemPeriodUpdate({kOpcodeItemPeriod, {1, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}}));
    ApplyItemPeriodUpdate(inventory, warehouse, ParseItemPeriodUpdate({kOpcodeItemPeriod, {1, 1, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}}));
    // One step for the complete inventory and one for each of the two period updates.
    ASSERT_EQ(inventory.revision, 3u);

    // The server swapped the two slots.
    ASSERT_TRUE(ApplyInventoryUpdate(inventory, MoveReply(1, 0, {25, 2, 4}, 1, 1, {25, 1, 3})));
    EXPECT_EQ(inventory.at(1, 0).typeId, 2);
    // The reply built here holds zeros behind the gems, so the 4 can only have come from the other
    // slot's old record: the periods travel with the items.
    EXPECT_EQ(inventory.at(1, 0).periodStart, 4u);
    EXPECT_EQ(inventory.at(1, 0).requiredAmount, 6u);
    EXPECT_EQ(inventory.at(1, 1).typeId, 1);
    EXPECT_EQ(inventory.at(1, 1).periodEnd, 2u);
    EXPECT_EQ(inventory.movesConfirmed, 1u);
    EXPECT_EQ(inventory.movesRejected, 0u);
    EXPECT_EQ(inventory.lastMove, (std::array<std::uint8_t, 4>{1, 0, 1, 1}));

    // A reply repeating what the slots hold is confirmed and rejected; when the two periods
    // differ the same reply still exchanges them and is not a rejection.
    AuthoritativeInventory plain;
    ApplyInventoryUpdate(plain, CompleteInventory({{1, 0, 25, 1, 3}, {1, 1, 25, 2, 4}}));
    // Neither slot has a period, so this reply leaves nothing to exchange and counts as a
    // rejection besides being confirmed.
    ApplyInventoryUpdate(plain, MoveReply(1, 0, {25, 1, 3}, 1, 1, {25, 2, 4}));
    EXPECT_EQ(plain.movesConfirmed, 1u);
    EXPECT_EQ(plain.movesRejected, 1u);
    ApplyInventoryUpdate(inventory, MoveReply(1, 0, {25, 2, 4}, 1, 1, {25, 1, 3}));
    EXPECT_EQ(inventory.movesRejected, 0u);
    // Slot 0 held the period 4, 5, 6 after the first swap; the repeated reply has brought 1, 2, 3
    // back.
    EXPECT_EQ(inventory.at(1, 0).periodStart, 1u);

    // Moving into the equipment counts an equipment change.
    ApplyInventoryUpdate(plain, MoveReply(1, 0, {0, 0, 0}, 0, 5, {25, 1, 3}));
    EXPECT_FALSE(plain.at(1, 0).occupied);
    EXPECT_TRUE(plain.at(0, 5).occupied);
    // One from the complete inventory and one from this move; the earlier reply between two bag
    // slots added none.
    EXPECT_EQ(plain.equipmentChanges, 2u);
}

TEST(InventoryUpdates, MoveReplyNamingAnotherContainerStopsMoves)
{
    AuthoritativeInventory inventory;
    ApplyInventoryUpdate(inventory, CompleteInventory({{1, 0, 25, 1, 3}}));
    // Source group and slot, destination group and slot, then a 32-bit value that the request
    // sends last.
    const InventoryMoveRequest move{1, 0, 1, 1, 0};
    EXPECT_NO_THROW(ValidateInventoryMove(inventory, move));
    ApplyInventoryUpdate(inventory, MoveReply(1, 0, {0, 0, 0}, 255, 3, {25, 1, 3}));
    // The first half of the reply says this slot is empty, but a reply naming an unmirrored group
    // is not applied even in part.
    EXPECT_TRUE(inventory.at(1, 0).occupied);
    EXPECT_FALSE(inventory.known);
    EXPECT_EQ(inventory.unsupportedUpdates, 1u);
    EXPECT_EQ(inventory.lastUnsupportedOpcode, kOpcodeInventoryMove);
    EXPECT_EQ(InventoryFailureText([&] { ValidateInventoryMove(inventory, move); }),
              "Inventory move requires a complete authoritative inventory");
    // Even a complete inventory without entries makes the mirror known again, and as it clears no
    // slot, the item to be moved is still there.
    ApplyInventoryUpdate(inventory, CompleteInventory({}));
    EXPECT_NO_THROW(ValidateInventoryMove(inventory, move));
}

// Frames shorter than their form would read as empty items and empty the slots they name.
TEST(InventoryUpdates, CutShortFramesChangeNoSlot)
{
    AuthoritativeInventory inventory;
    ApplyInventoryUpdate(inventory, CompleteInventory({{0, 0, 16, 1, 1}, {1, 0, 25, 1, 3}}));
    const AuthoritativeInventory before = inventory;
    for (std::uint16_t opcode : {kOpcodeInventoryMove, kOpcodeInventoryPlaced, kOpcodeInventoryCount})
    {
        // True means that the opcode belongs to the inventory, not that anything changed; the
        // foreign opcode at the end of this test returns false.
        EXPECT_TRUE(ApplyInventoryUpdate(inventory, {opcode, {0, 0}})) << opcode;
    }
    WorldPacket move = MoveReply(0, 0, {0, 0, 0}, 1, 0, {0, 0, 0});
    // The two halves need 68 bytes, so this is one short. Its forms are all zero and would empty
    // both slots if they were read.
    move.payload.resize(67);
    ApplyInventoryUpdate(inventory, move);
    EXPECT_TRUE(inventory.at(0, 0).occupied);
    EXPECT_TRUE(inventory.at(1, 0).occupied);
    EXPECT_EQ(inventory.updates, before.updates);
    EXPECT_FALSE(ApplyInventoryUpdate(inventory, {0x0207, {}}));
}

TEST(InventoryUpdates, PlacedAndCountFrames)
{
    AuthoritativeInventory inventory;
    ApplyInventoryUpdate(inventory, CompleteInventory({{0, 2, 18, 1, 1}, {1, 0, 25, 1, 3}}));
    WorldPacket placed{kOpcodeInventoryPlaced, std::vector<std::uint8_t>(34, 0)};
    placed.payload[0] = 2;
    placed.payload[1] = 7;
    PutItemForm(placed.payload, 2, 25, 9, 2);
    ApplyInventoryUpdate(inventory, placed);
    // Type 25 is 0x19, so the key is 0x19 << 8 | 9.
    EXPECT_EQ(inventory.at(2, 7).key(), 0x1909);
    EXPECT_EQ(inventory.at(2, 7).count, 2);

    // Group 0 and type 26 change no slot but still advance the revision.
    placed.payload[1] = 8;
    // Byte 2 is where the item form begins, so this replaces the type. The group is still 2, which
    // leaves the type as the reason slot 8 stays empty.
    placed.payload[2] = 26;
    const std::uint64_t revision = inventory.revision;
    ApplyInventoryUpdate(inventory, placed);
    EXPECT_FALSE(inventory.at(2, 8).occupied);
    EXPECT_EQ(inventory.revision, revision + 1);

    // A count on an empty slot starts a fresh record; 0 empties an equipment slot.
    ApplyInventoryUpdate(inventory, {kOpcodeInventoryCount, {3, 1, 25, 4, 9}});
    EXPECT_EQ(inventory.at(3, 1).count, 9);
    // The count frame carries only group, slot, type, id and count, so a new record has no
    // durability.
    EXPECT_EQ(inventory.at(3, 1).durability, 0);
    ApplyInventoryUpdate(inventory, {kOpcodeInventoryCount, {1, 0, 25, 1, 2}});
    EXPECT_EQ(inventory.at(1, 0).durability, 0x1234); // an occupied slot keeps its other fields
    const std::uint64_t equipment = inventory.equipmentChanges;
    ApplyInventoryUpdate(inventory, {kOpcodeInventoryCount, {0, 2, 18, 1, 0}});
    EXPECT_FALSE(inventory.at(0, 2).occupied);
    EXPECT_EQ(inventory.equipmentChanges, equipment + 1);
    const std::uint64_t updates = inventory.updates;
    ApplyInventoryUpdate(inventory, {kOpcodeInventoryCount, {6, 0, 25, 1, 1}});
    // Group 6 lies outside the inventory, so the frame is not counted as an update.
    EXPECT_EQ(inventory.updates, updates);
}

TEST(InventoryUpdates, BagLevelAndPeriods)
{
    AuthoritativeInventory inventory;
    // The first byte is the status, with 0 for success, and the last is the new level.
    EXPECT_TRUE(ApplyBagLevelPacket(inventory, {0x0209, {0, 0, 4, 0, 3}}));
    EXPECT_EQ(inventory.bagLevel, 3);
    ApplyBagLevelPacket(inventory, {0x0209, {1, 0, 4, 0, 1}}); // a failed status changes nothing
    EXPECT_EQ(inventory.bagLevel, 3);
    EXPECT_TRUE(ApplyBagLevelPacket(inventory, {0x0108, {2, 4, 0, 1, 0, 0, 0, 0, 0, 4, 0, 2}}));
    EXPECT_EQ(inventory.bagLevel, 2);
    EXPECT_FALSE(ApplyBagLevelPacket(inventory, {0x0207, {}}));

    Warehouse warehouse;
    warehouse.items[200].occupied = true;
    warehouse.items[200].requiredAmount = 9;
    ApplyItemPeriodUpdate(inventory, warehouse, ParseItemPeriodUpdate({kOpcodeItemPeriod, {100, 200, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}}));
    EXPECT_EQ(warehouse.items[200].periodEnd, 2u);
    // For a warehouse cell only the period is taken over; the 3 in the frame leaves the amount of
    // 9 alone.
    EXPECT_EQ(warehouse.items[200].requiredAmount, 9u);
    EXPECT_EQ(warehouse.updates, 1u);
    ApplyItemPeriodUpdate(inventory, warehouse, ParseItemPeriodUpdate({kOpcodeItemPeriod, {1, 3, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}}));
    // The bag level changes above have not stepped the revision either.
    EXPECT_EQ(inventory.revision, 0u); // an empty slot
    EXPECT_FALSE(ParseItemPeriodUpdate({kOpcodeItemPeriod, {1, 3, 1}}).valid);
}

TEST(InventoryRequests, MoveAndDropChecks)
{
    AuthoritativeInventory inventory;
    ApplyInventoryUpdate(inventory, CompleteInventory({{1, 0, 25, 1, 3}}));
    const WorldPacket move = BuildInventoryMoveRequest({1, 0, 0, 9, 0x01020304});
    EXPECT_EQ(move.opcode, 0x0204);
    // The 32-bit value is sent low byte first, so 0x01020304 becomes 4, 3, 2, 1.
    EXPECT_EQ(move.payload, (std::vector<std::uint8_t>{1, 0, 0, 9, 4, 3, 2, 1}));
    // Each request is refused with one text, so the order of the checks shows: the fourth has both
    // an empty source and equipment slot 18 as its destination, and the empty source is reported
    // first. The last has a filled source and so reaches the equipment check.
    const std::pair<InventoryMoveRequest, std::string> refusals[] = {
        {{6, 0, 1, 1, 0}, "DO5 inventory address exceeds six groups of 24 slots"},
        {{1, 0, 1, 24, 0}, "DO5 inventory address exceeds six groups of 24 slots"},
        {{1, 0, 1, 0, 0}, "Choose a different destination inventory slot"},
        {{1, 1, 0, 18, 0}, "The selected source inventory slot is empty"},
        {{1, 0, 0, 18, 0}, "The destination is not an equipment slot"},
    };
    for (const auto& [request, text] : refusals)
    {
        // The init-capture gives the lambda an ordinary reference, since capturing a structured
        // binding by name is not allowed before C++20.
        EXPECT_EQ(InventoryFailureText([&, &move = request] { ValidateInventoryMove(inventory, move); }), text);
    }
    EXPECT_EQ(InventoryFailureText([] { ValidateInventoryMove(AuthoritativeInventory{}, {1, 0, 1, 1, 0}); }),
              "Inventory move requires a complete authoritative inventory");

    EXPECT_EQ(BuildInventoryDropRequest(MakeInventoryAddress(2, 5), 3).payload, (std::vector<std::uint8_t>{2, 5, 3}));
    // Slot 24 makes the address 24 * 256 + 2 = 6146, past the limit of 6144.
    EXPECT_EQ(InventoryFailureText([] { BuildInventoryDropRequest(MakeInventoryAddress(2, 24), 3); }),
              "DO5 inventory address exceeds six groups of 24 slots");
    EXPECT_EQ(InventoryFailureText([] { BuildInventoryDropRequest(MakeInventoryAddress(2, 5), 0); }),
              "An inventory drop needs a quantity");
}

} // namespace
} // namespace native
