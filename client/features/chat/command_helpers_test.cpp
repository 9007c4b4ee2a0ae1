/*
 * Checks the command helpers against exact bytes, positions and table keys. The packets' own text
 * writers and the bounded formatter are covered here too, and the lookups run first without tables
 * and then with tables whose names differ only in case.
 */
#include "client/features/chat/command_helpers.h"

#include <gtest/gtest.h>

TEST(CommandHelpers, QuotedArgumentEndsWhereACountCanFollow)
{
    struct Case
    {
        std::string_view text;
        std::string argument;
        std::size_t end;
    };
    for (const Case& c : std::vector<Case>{
             {"\"Bob\" 5", "Bob", 5},
             {"\"B\" 5", "B", 3},
             {"\"\"", "\"", 2},           // a quote right after the opening one does not close
             {"/x \"a\"\"b\" 2", "a\"b", 9}, // a doubled quote stands for one
             {"\"open", "open", 5},
             {"\"Bob\"", "Bob", 5}, // a quote at the end closes
             {"\"a\"\"\"", "a\"", 5},
             {"none", "", 0},
             {"", "", 0},
         })
    {
        // Starts at a value no case expects, so the rows that end at 0 prove that the position is
        // written even when there is no quote.
        std::size_t end = 99;
        EXPECT_EQ(native::QuotedArgument(c.text, &end), c.argument) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
}

TEST(CommandHelpers, RequestsAndFields)
{
    EXPECT_EQ(native::BuildMonsterKillRequest(0x01020304).payload, (std::vector<std::uint8_t>{4, 3, 2, 1}));
    const native::WorldPacket move = native::BuildGmMapMoveRequest(1.0f, -2.0f, 0x0203);
    EXPECT_EQ(move.opcode, 0xFA0A);
    // 1.0f is 0x3F800000 and -2.0f is 0xC0000000, each sent low byte first, as is the map number
    // 0x0203.
    EXPECT_EQ(move.payload, (std::vector<std::uint8_t>{0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 3, 2}));

    native::WorldPacket packet;
    packet.appendShortText("abc");
    // The length byte counts the closing zero, so three letters give 4.
    EXPECT_EQ(packet.payload, (std::vector<std::uint8_t>{4, 'a', 'b', 'c', 0}));
    packet.payload.clear();
    packet.appendFixedText("abcdef", 4);
    packet.appendFixedText("ab", 4);
    // A fixed field is cut at its width with no closing zero, or filled up with zeros when the
    // text is shorter.
    EXPECT_EQ(packet.payload, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'a', 'b', 0, 0}));
    packet.payload.clear();
    packet.appendShortText(std::string(255, 'x')); // the length byte wraps: nothing follows it
    // 255 letters and the closing zero make 256, which is 0 in one byte.
    EXPECT_EQ(packet.payload, (std::vector<std::uint8_t>{0}));

    EXPECT_EQ(native::FormatGmPositionLine("> ", "Here", 1.5f, 0, -2), "> Here : 1.500000 0.000000 -2.000000");
    EXPECT_EQ(native::FormatText("%s", std::string(2000, 'y').c_str()).size(), 1023u);
}

TEST(CommandHelpers, GmNameLookups)
{
    // Key 5 is listed first, but the map sorts by key, so a search that ignores case meets key 2
    // first.
    const std::map<std::uint16_t, std::string> items{{5, "Long Sword"}, {2, "long sword"}, {9, "Shield"}};
    const std::vector<std::string> monsters{"Slime", "Wolf", "wolf"};
    const std::map<std::uint16_t, std::string> quests{{4, "Find"}, {3, "find"}};
    const std::map<std::uint32_t, std::string> npcs{{2u * 65536u + 7u, "Keeper"}};
    native::GmCommandContext context;
    EXPECT_FALSE(context.findItemCode("Shield").found); // no tables: nothing found
    EXPECT_EQ(context.findMonsterIndex("Wolf"), -1);
    EXPECT_EQ(context.findQuestId("Find"), 0xFFFF);
    EXPECT_EQ(context.findNpcName(2, 7), std::nullopt);
    context.itemNames = &items;
    context.monsterNames = &monsters;
    context.questNames = &quests;
    context.npcNames = &npcs;
    EXPECT_EQ(context.findItemCode("LONG SWORD").code, 2); // key order, case ignored
    EXPECT_FALSE(context.findItemCode("Long").found);
    EXPECT_EQ(context.findMonsterIndex("WOLF"), 1);
    EXPECT_EQ(context.findMonsterIndex(""), -1);
    // Key 3 comes first and differs only in its first letter; a search that ignored case would
    // return 3.
    EXPECT_EQ(context.findQuestId("Find"), 4); // byte for byte
    EXPECT_EQ(context.findNpcName(2, 7), "Keeper");
    // Type and id are not interchangeable: the key is type * 65536 + id, so 7 and 2 form another
    // key than 2 and 7.
    EXPECT_EQ(context.findNpcName(7, 2), std::nullopt);
}
