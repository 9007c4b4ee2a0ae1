/*
 * Builds world server GM frames byte by byte and checks what the readers, the character report and
 * the appliers make of them. The first test runs a table of message frames through one reader,
 * then the result and authority codes and the refusal texts. The report test depends on a reply
 * builder whose value width must match the width passed to the formatter. The later tests change
 * an inventory mirror and a player status in place, so their expectations on counters and kept
 * values depend on the order of the calls.
 */
#include "client/net/gm_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{

// Lays out the 14 bytes of a position frame: the map in two bytes, low byte first, x at offset 2
// and z at offset 10. Bytes 6 to 9 stay zero, as the expected text shows only x and z.
std::vector<std::uint8_t> GmPositionPayload(std::uint16_t map, float x, float z)
{
    std::vector<std::uint8_t> payload(14, 0);
    payload[0] = static_cast<std::uint8_t>(map);
    payload[1] = static_cast<std::uint8_t>(map >> 8);
    std::memcpy(payload.data() + 2, &x, 4);
    std::memcpy(payload.data() + 10, &z, 4);
    return payload;
}

} // namespace

TEST(GmFrames, ServerMessagesResultsAndAuthority)
{
    struct Case
    {
        std::uint16_t opcode;
        std::vector<std::uint8_t> payload;
        native::GmServerMessage expected;
    };
    // Two-byte numbers come low byte first, so {7, 1} is 1 * 256 + 7 = 263. Coordinates lose their
    // fraction toward zero, 100.7 giving 100 and -5.2 giving -5. NAN and 3e9 do not fit a 32-bit
    // integer, and both must print as -2147483648.
    const Case cases[] = {
        {0xF204, {7, 1}, {344, 23, "", "263", "", false}},
        {0xF602, {}, {343, 43, "", "", "", false}},
        {0xF804, {}, {339, 43, "", "", "", false}},
        {0xF70A, {0, 0}, {340, 43, "", "", "", false}},
        {0xF805, {30, 0}, {341, 43, "", "30", "", false}},
        {0xF803, {}, {338, 47, "", "", "", false}},
        {0xF906, {4, 'H', 'i', 0, 0}, {356, 25, "Hi", "", "", true}},
        {0xF90B, {9, 'c', 'u', 't'}, {356, 25, "cut", "", "", true}}, // the bytes that are there
        {0xFA07, {3, 'N', 'o', 0}, {357, 42, "No", "", "", false}},
        {0xFA08, GmPositionPayload(3, 100.7f, -5.2f), {0, 43, "", "", "[Map:3, 100, -5]", false}},
        {0xFA08, GmPositionPayload(65535, NAN, 3e9f), {0, 43, "", "", "[Map:65535, -2147483648, -2147483648]", false}},
        {0xFA0E, {}, {333, 46, "", "", "", false}},
        {0xFA10, {}, {335, 46, "", "", "", false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opcode);
        // An ASSERT, because reading a frame whose opcode is not recognised would throw and end
        // the loop with a less useful failure.
        ASSERT_TRUE(native::IsGmServerMessageOpcode({c.opcode, {}}));
        const native::GmServerMessage message = native::ReadGmServerMessage({c.opcode, c.payload});
        EXPECT_EQ(message.messageNumber, c.expected.messageNumber);
        EXPECT_EQ(message.channel, c.expected.channel);
        EXPECT_EQ(message.bText, c.expected.bText);
        EXPECT_EQ(message.vText, c.expected.vText);
        EXPECT_EQ(message.rawText, c.expected.rawText);
        EXPECT_EQ(message.sound, c.expected.sound);
    }
    // The low byte comes first, giving 0xFA05. With one byte present the high half reads as 0, so
    // {7} is 7 and not 7 * 256.
    EXPECT_EQ(native::ReadGmResultCode({0xF501, {0x05, 0xFA}}), 0xFA05);
    EXPECT_EQ(native::ReadGmResultCode({0xF501, {7}}), 7);
    EXPECT_EQ(native::ReadGmResultCode({0xF501, {}}), 0);
    EXPECT_EQ(native::ReadAuthorityUpdate({0xF601, {0x32}}), 50);
    EXPECT_EQ(native::ReadAuthorityUpdate({0xF601, {}}), 0);

    const std::pair<std::function<void()>, const char*> refusals[] = {
        {[] { native::ReadGmServerMessage({0xF501, {}}); }, "Not a GM server message frame"},
        {[] { native::ReadGmResultCode({0xF601, {}}); }, "Not a GM result frame"},
        {[] { native::ReadAuthorityUpdate({0xF501, {}}); }, "Not an authority update frame"}};
    // The exact text is compared, so rewording an exception breaks this test. A call that returns
    // normally reaches ADD_FAILURE, which names the text that was expected.
    for (const auto& [call, text] : refusals)
    {
        try
        {
            call();
            ADD_FAILURE() << text;
        }
        catch (const std::runtime_error& failure)
        {
            EXPECT_STREQ(failure.what(), text);
        }
    }
}

namespace
{

// A 0xF901 reply: difficulty, level 42, experience 70000, money 5, the ten values 1..10 (VG -2
// when narrow), CG 11, OG 12, IG 13, and the given item records.
native::WorldPacket GmQueryReply(bool wide, std::uint8_t difficulty, std::vector<std::vector<std::uint8_t>> records)
{
    // The width moves what follows the ten values: they start at offset 11, and CG sits at 10 * w
    // + 11, which is 31 when narrow and 51 when wide. With no records the payload is 35 or 55
    // bytes.
    const std::size_t w = wide ? 4 : 2;
    std::vector<std::uint8_t> p(10 * w + 15, 0);
    p[0] = difficulty;
    p[1] = 42;
    p[3] = 0x70;
    p[4] = 0x11;
    p[5] = 0x01; // 70000
    p[7] = 5;
    for (std::size_t i = 0; i < 10; ++i)
        p[11 + i * w] = static_cast<std::uint8_t>(i + 1);
    if (!wide)
    {
        // Overwrites the tenth value with 0xFFFE, which is -2 as a signed 16-bit number. This
        // shows that narrow values are read with their sign; the wide reply keeps 10.
        p[11 + 9 * w] = 0xFE;
        p[12 + 9 * w] = 0xFF;
    }
    p[10 * w + 11] = 11;
    p[10 * w + 12] = 12;
    p[10 * w + 13] = 13;
    p[10 * w + 14] = static_cast<std::uint8_t>(records.size());
    for (std::vector<std::uint8_t>& record : records)
    {
        // Records have a fixed size of 32 bytes, so the short ones in the test are filled up with
        // zeros. Without this the second record would start at the wrong offset.
        record.resize(32, 0);
        p.insert(p.end(), record.begin(), record.end());
    }
    return native::WorldPacket{0xF901, p};
}

TEST(GmReplyFrames, CharacterReportInBothWidths)
{
    // The label is the message id itself, so the expected lines show which id the formatter asked
    // for at each place.
    const native::GmReportMessageLookup labels = [](std::uint32_t id) { return "L" + std::to_string(id); };
    // Socket bytes are looked up as items of type 30, so socket byte 4 finds Ruby while 9 finds
    // nothing and leaves no trace in the line.
    const native::GmReportItemLookup items = [](std::uint8_t type, std::uint8_t number) -> std::optional<native::GmReportItem>
    {
        if (type == 1 && number == 2)
            return native::GmReportItem{"Sword", 900, 3};
        if (type == 30 && number == 4)
            return native::GmReportItem{"Ruby", 0, 7};
        return std::nullopt;
    };
    const std::string rule(53, '-');
    // Durability 500, sockets 4 (known) and 9 (unknown) in slots 1 and 2, craft text "AB".
    const std::vector<std::uint8_t> sword{0, 1, 2, 0xF4, 0x01, 4, 9, 0, 0, 0, 0, 'A', 'B'};
    // Type 5, number 5 is not in the lookup above, so this record stands for an item the table
    // does not know.
    const std::vector<std::uint8_t> unknown{0, 5, 5};
    for (const bool wide : {false, true})
    {
        const std::vector<std::string> lines =
            native::FormatGmCharacterReport(GmQueryReply(wide, 1, {sword, unknown}), labels, items, wide);
        ASSERT_EQ(lines.size(), 5u) << wide; // the unknown item adds nothing, not even its rule
        EXPECT_EQ(lines[0], rule);
        EXPECT_EQ(lines[1], std::string("[Type:NORMAL, Level:42, Exp:70000, Money:5, StatPoint:1, SkillPoint:2, Str:3, "
                                        "Dex:4, Rec:5, Int:6, Luc:7, Wis:8, HG:9, VG:") +
                                (wide ? "10" : "-2") + ", CG:11, OG:12, IG:13]");
        EXPECT_EQ(lines[2], rule);
        // Durability is the record's 0x01F4 = 500 over the table's 900. The 3 after L2042 and the
        // 7 in Slot7 are the value fields of Sword and Ruby, not positions in the record.
        EXPECT_EQ(lines[3], "[L20391:Sword, L2040:AB, L2041:500/900, L2042:3][L20431:Ruby:Slot7]");
        EXPECT_EQ(lines[4], rule);
    }
    // Difficulty 7 has no name and prints as (null). Without items the report is just the rule and
    // the values, with no closing rule.
    const std::vector<std::string> bare = native::FormatGmCharacterReport(GmQueryReply(false, 7, {}), labels, items, false);
    ASSERT_EQ(bare.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(bare[1].rfind("[Type:(null), ", 0), 0u);
    // A short reply reads as zeros.
    const std::vector<std::string> empty =
        native::FormatGmCharacterReport(native::WorldPacket{0xF901, {}}, labels, items, true);
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[1].rfind("[Type:EASY, Level:0, Exp:0,", 0), 0u);
    EXPECT_THROW(native::FormatGmCharacterReport(native::WorldPacket{0xF902, {}}, labels, items, true),
                 std::runtime_error);
}

TEST(GmReplyFrames, CommandTextAndClearingTheMirror)
{
    // The length byte counts six letters, and the zero after them is not part of the text. In the
    // next case the length 9 exceeds the three bytes present, and the zero after 'a' ends the text
    // before 'b'.
    EXPECT_EQ(native::GmCommandTextOf(native::WorldPacket{0xF603, {6, 'r', 'e', 'l', 'o', 'a', 'd', 0}}), "reload");
    EXPECT_EQ(native::GmCommandTextOf(native::WorldPacket{0xF603, {9, 'a', 0, 'b'}}), "a");
    EXPECT_EQ(native::GmCommandTextOf(native::WorldPacket{0xF603, {}}), "");
    EXPECT_THROW(native::GmCommandTextOf(native::WorldPacket{0xF604, {}}), std::runtime_error);

    native::AuthoritativeInventory inventory;
    inventory.bagLevel = 0; // two bags: groups 1 and 2
    // Fills the groups on both sides of the bag range, so that a clear reaching too far shows up
    // as well as one that stops short.
    for (std::size_t group = 0; group < native::AuthoritativeInventory::kGroupCount; ++group)
        for (native::InventoryItem& item : inventory.groups[group])
        {
            item.occupied = true;
            item.type = 1;
        }
    native::ClearInventoryBags(inventory);
    EXPECT_FALSE(inventory.at(1, 0).occupied);
    EXPECT_FALSE(inventory.at(2, 23).occupied);
    EXPECT_EQ(inventory.at(2, 23).type, 0);
    EXPECT_TRUE(inventory.at(3, 0).occupied); // past the bag count
    EXPECT_TRUE(inventory.at(0, 0).occupied); // the equipment stays
    // The counters rise once per call, not once per emptied slot.
    EXPECT_EQ(inventory.revision, 1u);
    EXPECT_EQ(inventory.updates, 1u);

    native::ClearEquipment(inventory);
    EXPECT_FALSE(inventory.at(0, 16).occupied);
    EXPECT_EQ(inventory.at(0, 16).type, 1); // only the occupancy goes
    EXPECT_TRUE(inventory.at(0, 17).occupied);
    // Clearing the equipment has a counter of its own, while the revision is shared with the bag
    // clear and so reaches 2 here.
    EXPECT_EQ(inventory.equipmentChanges, 1u);
    EXPECT_EQ(inventory.revision, 2u);
}

} // namespace

TEST(GmReplyFrames, StatFieldSetsTheOwnValues)
{
    const auto frame = [](std::vector<std::uint8_t> payload) { return native::WorldPacket{0xF701, std::move(payload)}; };
    // A short frame fills what is missing with zeros.
    EXPECT_EQ(native::ReadGmStatField(frame({1})).value, 0u);
    // Three of the four value bytes are present, low byte first; the missing top byte counts as
    // zero.
    EXPECT_EQ(native::ReadGmStatField(frame({1, 0x34, 0x12, 0x56})).value, 0x561234u);
    EXPECT_THROW(native::ReadGmStatField(native::WorldPacket{0xF702, {}}), std::runtime_error);

    // One record is used for the whole test, so each check sees what the earlier calls left
    // behind. The bytes in big read as 0x12345678, whose low half is 0x5678.
    native::PlayerStatus status;
    const std::vector<std::uint8_t> big{0x78, 0x56, 0x34, 0x12};
    const auto apply = [&](std::uint8_t field, bool wide) {
        std::vector<std::uint8_t> payload{field};
        payload.insert(payload.end(), big.begin(), big.end());
        return native::ApplyGmStatField(status, native::ReadGmStatField(frame(payload)), wide);
    };
    EXPECT_TRUE(apply(3, false));
    EXPECT_EQ(status.freeStatPoints, 0x5678u); // two-byte values keep their low half
    EXPECT_TRUE(apply(3, true));
    EXPECT_EQ(status.freeStatPoints, 0x12345678u);
    EXPECT_TRUE(apply(2, false));
    EXPECT_EQ(status.money, 0x12345678u); // money, experience, kills and deaths keep all 32 bits
    EXPECT_TRUE(apply(18, false));
    EXPECT_EQ(status.deaths, 0x12345678u);
    // The level keeps only 16 bits even when wide is set, unlike the stat points above.
    EXPECT_TRUE(apply(1, true));
    EXPECT_EQ(status.level, 0x5678u);
    EXPECT_TRUE(apply(6, false));
    // Field 6 lands at index 2, not at 1 as counting from field 5 would give: the record orders
    // its stats differently from the GM fields.
    EXPECT_EQ(status.baseStats[2], 0x5678u);
    // A refused field must leave the revision alone. 12 is a known field that is not kept, 19 lies
    // past the last one.
    const std::uint64_t revision = status.revision;
    EXPECT_FALSE(apply(12, true)); // the faction values are not kept here
    EXPECT_FALSE(apply(19, true));
    EXPECT_EQ(status.revision, revision);
}
