/*
 * Runs typed command lines through native::DispatchGmCommand in a small made-up world and compares
 * the packets, echo lines and chat lines that come back. WorldGm owns the name tables and gives
 * the context pointers to them, so a change to a table or to the context shows in the next run.
 * Field, F32 and Join build the expected payload bytes. The last test does without WorldGm and
 * calls native::FormatItemReport on a hand-filled record.
 */
#include "client/features/chat/gm_console.h"
#include "client/features/chat/gm_item_report.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace gm_world_commands_test
{

using Bytes = std::vector<std::uint8_t>;

// The copy stops at the shorter of the two lengths and the rest stays zero. Field("Bob", 21) is 3
// letters and 18 zeros; a text of size bytes or more leaves no closing zero.
Bytes Field(std::string_view text, std::size_t size)
{
    Bytes field(size, 0);
    std::copy_n(text.begin(), std::min(text.size(), size), field.begin());
    return field;
}

// Splitting the bit pattern by shifts puts the low byte first whatever the host's byte order.
// F32(100) has the bits 0x42C80000 and gives 00 00 C8 42.
Bytes F32(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A GM on map 7 with two monster kinds, two NPCs, two quests and two items.
struct WorldGm
{
    native::MessageTable messages{{267, u"to <p>"},       {268, u"moved"},        {269, u"map moved"},
                                  {279, u"watch <p>"},    {280, u"bring <p>"},    {281, u" here"},
                                  {294, u"<p> <b> set"},  {295, u"<b> made"},     {299, u"<b> gone"},
                                  {259, u"<b> open"},     {261, u"<p> gets <b>"}, {297, u"<p> loses <i>"},
                                  {5354, u"grade"}};
    std::vector<std::string> monsterNames{"Slime", "Wolf"};
    // Rows run parallel to monsterNames: index 1 is Wolf, level 9 with 900 HP. Both lists must
    // keep the same order.
    std::vector<native::GmMonsterKind> monsterTable{{3, 120}, {9, 900}};
    // The key holds the first typed number in the high 16 bits and the second in the low 16. /nera
    // 2 40 finds Smith, while 2 41 has no entry and is refused.
    std::map<std::uint32_t, std::string> npcNames{{2u << 16 | 40, "Smith"}, {5u << 16 | 1, "Guard"}};
    std::map<std::uint16_t, std::string> questNames{{2, "Herbs"}, {9, ""}};
    std::map<std::uint16_t, std::string> itemNames{{0x0305, "Sword"}};
    native::ItemDefinitionMap itemTable;
    native::GmCommandContext context;

    // The context points at this object's own members. A copied WorldGm would still point into the
    // original's tables, so tests build their own and keep it alive while commands run.
    WorldGm()
    {
        native::ItemRecord sword;
        sword.nameText = "*Sword";
        // Index 93 is the last byte, so the record must be 94 long before it is set.
        // /NewRandSimulate is sent for this item but refused for the Shield, whose record keeps
        // its defaults.
        sword.rawRecord.assign(94, 0);
        sword.rawRecord[93] = 1;
        itemTable.emplace(0x0305, sword);
        native::ItemRecord plain;
        plain.nameText = "Shield";
        itemTable.emplace(0x0401, plain);
        context.authority = 0;
        context.ownName = "Gm";
        context.ownNameIfKnown = "Gm";
        context.messages = &messages;
        context.worldMap = 7;
        context.monsterNames = &monsterNames;
        context.monsterTable = &monsterTable;
        context.npcNames = &npcNames;
        context.questNames = &questNames;
        context.itemNames = &itemNames;
        context.itemTable = &itemTable;
    }
    native::GmCommandResult run(std::string_view line) const { return native::DispatchGmCommand(line, context); }
};

TEST(GmWorldCommands, RequestPayloads)
{
    WorldGm gm;
    // Four different bytes make the order visible: /mera t must send 4, 3, 2, 1, low byte first.
    gm.context.targetMonsterId = 0x01020304;
    gm.context.targetMonsterIndex = 1;
    struct Case
    {
        std::string line;
        std::uint16_t opcode;
        Bytes payload;
    };
    // Many rows are about missing or odd arguments. /bmove without a map sends the context's map
    // 7, whereas /cmove, /partysummon and /gmove send 0xFFFF. /xcall 2 goes out as 1. /mmake
    // raises a count of -3 to 1, and uses index 0 and count 1 when nothing is typed. /guildrank
    // keeps the low byte, 300 - 256 = 44, and /guildpoint sends 70000 = 0x00011170 low byte first.
    // The text abc in /guildgrade2 becomes 0. Quoted names are turned into numbers, so "Guard" is
    // sent as 5, 1.
    for (const Case& c : std::vector<Case>{
             {"/amove Bob", 0xFA09, Field("Bob", 21)},
             {"/bmove 100 200", 0xFA0A, Join({F32(100), F32(200), {7, 0}})},
             {"/bmove 100 200 3", 0xFA0A, Join({F32(100), F32(200), {3, 0}})},
             {"/bmove -5 7", 0xFA0A, Join({F32(-5), F32(7), {7, 0}})},
             {"/cmove", 0xFA11, {0xFF, 0xFF}},
             {"/cmove 12", 0xFA11, {12, 0}},
             {"/xcall 2", 0xFA18, {1}},
             {"/partysummon Bob 10", 0xF90C, Join({Field("Bob", 21), F32(10), F32(0), {0xFF, 0xFF}})},
             {"/guildgrade \"Big Guild\" Bob 3", 0xFA13, Join({Field("Big Guild", 25), Field("Bob", 21), {3}})},
             {"/guildgrade2 \"G\" abc 1", 0xFA1B, Join({Field("G", 25), {0, 0, 0, 0}, {1}})},
             {"/guildgrade2 \"G\" 77 1", 0xFA1B, Join({Field("G", 25), {77, 0, 0, 0}, {1}})},
             {"/guildrank G 300", 0xFA14, Join({Field("G", 25), {44}})},
             {"/guildpoint G 70000", 0xFA15, Join({Field("G", 25), {0x70, 0x11, 0x01, 0x00}})},
             {"/gmove 1 2", 0xFA12, Join({F32(1), F32(2), {0xFF, 0xFF}, Field("", 25)})},
             {"/gmove 1 2 4 Owls", 0xFA12, Join({F32(1), F32(2), {4, 0}, Field("Owls", 25)})},
             {"/mmake 1 5", 0xF704, {1, 0, 5}},
             {"/mmake 1 -3", 0xF704, {1, 0, 1}},
             {"/mmake ", 0xF704, {0, 0, 1}},
             {"/mmakeall 1 2", 0xF70F, {1, 0, 2}},
             {"/\xB8\xF7\xBB\xE8\xC1\xA6 \"wolf\" 2", 0xF705, {1, 0, 2}}, // removal by name ignores case
             {"/mera 1", 0xF705, {1, 0, 1}},
             {"/mera t", 0xF70E, {4, 3, 2, 1}},
             {"/nmake 14 7", 0xF70C, {14, 7, 0, 1}},
             {"/nera 2 40", 0xF70D, {2, 40, 0, 1}},
             {"/NPC\xBB\xFD\xBC\xBA \"Guard\" 3", 0xF70C, {5, 1, 0, 3}},
             {"/onekillon", 0xF712, {1, 0, 0, 0}},
             {"/queston 2", 0xF809, {2, 0}},
             {"/questoff 2", 0xF80A, {2, 0}},
             {"/questadd Bob 2", 0xF80B, Join({Field("Bob", 21), {2, 0}})},
             {"/\xC4\xF9\xBD\xBA\xC6\xAE\xBB\xE8\xC1\xA6 Bob \"Herbs\"", 0xF80C, Join({Field("Bob", 21), {2, 0}})},
             {"/recallitem Bob \"sword\"", 0xF703, Join({Field("Bob", 21), {3, 5}})},
             {"/NewRandSimulate 3 5 1", 0xFA21, Join({{3, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0}, Field("Gm", 21)})},
         })
    {
        const native::GmCommandResult result = gm.run(c.line);
        ASSERT_EQ(result.packets.size(), 1u) << c.line;
        EXPECT_EQ(result.packets[0].opcode, c.opcode) << c.line;
        EXPECT_EQ(result.packets[0].payload, c.payload) << c.line;
        EXPECT_TRUE(result.handled) << c.line;
    }
    const native::GmCommandResult summon = gm.run("/asummon Bob");
    ASSERT_EQ(summon.packets.size(), 2u);
    EXPECT_EQ(summon.packets[0].opcode, 0xFA08);
    EXPECT_EQ(summon.packets[1].opcode, 0xF904);
    EXPECT_EQ(summon.echoLines, (std::vector<std::string>{"watch Bob", "bring Bob"}));
}

TEST(GmWorldCommands, EchoAndChatLines)
{
    WorldGm gm;
    // The echo shows a map only when one was typed: the packet for this line carries map 7, but
    // the text leaves it out.
    EXPECT_EQ(gm.run("/bmove 100 200").echoLines, std::vector<std::string>{"[100,200] moved"});
    EXPECT_EQ(gm.run("/bmove 100 200 3").echoLines, std::vector<std::string>{"[map3, 100,200] moved"});
    EXPECT_EQ(gm.run("/cmove").echoLines, std::vector<std::string>{"map moved"});
    EXPECT_EQ(gm.run("/cmove 12").echoLines, std::vector<std::string>{"[map12] map moved"});
    EXPECT_EQ(gm.run("/gmove ").echoLines, std::vector<std::string>{"szGuildName : [0,0] moved"});
    EXPECT_EQ(gm.run("/gmove 1 2 4 Owls").echoLines, std::vector<std::string>{"szGuildName : [map4, 1,2] moved"});
    EXPECT_EQ(gm.run("/guildgrade \"Big Guild\" Bob 3").echoLines, std::vector<std::string>{"Bob grade set"});
    EXPECT_EQ(gm.run("/mmake 1").echoLines, std::vector<std::string>{"Wolf made"});

    const native::GmCommandResult info = gm.run("/mob \"1\"");
    ASSERT_EQ(info.lines.size(), 1u);
    EXPECT_EQ(info.lines[0].channel, 34);
    EXPECT_EQ(info.lines[0].text, "[1] HP:900, LV:9");

    const native::GmCommandResult list = gm.run("/itemlist");
    ASSERT_EQ(list.lines.size(), 14u); // ten blank lines, the header, two items, the rule
    EXPECT_EQ(list.lines[10].text, "===='' \xBE\xC6\xC0\xCC\xC5\xDB \xB8\xF1\xB7\xCF 2\xB0\xB3====");
    // Type and id are split out of the key 0x0305. The star shows that the name comes from the
    // record in itemTable, since itemNames has plain Sword.
    EXPECT_EQ(list.lines[11].text, "   3    5 *Sword");
    EXPECT_EQ(list.lines[13].text, std::string(48, '='));
    EXPECT_FALSE(list.handled); // the typed line goes on as chat

    const native::GmCommandResult lost = gm.run("/\xB8\xF7\xC1\xA4\xBA\xB8 77");
    ASSERT_EQ(lost.lines.size(), 1u);
    EXPECT_EQ(lost.lines[0].channel, 39);
    EXPECT_FALSE(lost.handled);
    // Finds id 77 only. Facing and turn direction are different vectors, so swapping them in the
    // output would make the checks below fail.
    gm.context.nearbyMonster = [](std::uint32_t id) {
        native::GmMonsterRecord record;
        record.found = id == 77;
        record.id = 77;
        record.type = 1;
        record.direction = {0, 0, 1};
        if (id == 77)
            record.turnDirection = std::array<float, 3>{1, 0, 0};
        return record;
    };
    const native::GmCommandResult state = gm.run("/\xB8\xF7\xC1\xA4\xBA\xB8 77");
    ASSERT_EQ(state.lines.size(), 12u);
    // The drawn figure's facing, and the way it turns to as the predicted direction.
    EXPECT_EQ(state.lines[6].text, "\xB8\xF3\xBD\xBA\xC5\xCD \xB9\xE6\xC7\xE2 : 0.000000 0.000000 1.000000");
    EXPECT_EQ(state.lines[8].text,
              "\xB8\xF3\xBD\xBA\xC5\xCD \xBF\xA1\xC3\xF8 \xB9\xE6\xC7\xE2 : 1.000000 0.000000 0.000000");

    const native::GmCommandResult tactics = gm.run("/tacticszone");
    // clientAction can be empty, so it is asserted before its kind is read.
    ASSERT_TRUE(tactics.clientAction);
    EXPECT_EQ(tactics.clientAction->kind, 3);
}

TEST(GmWorldCommands, RefusalsSendNothing)
{
    WorldGm gm;
    struct Case
    {
        std::string line;
        std::uint32_t messageId;
        std::string first; // what replaces <b> (kept in the message line's first text)
    };
    // Some rows sit just past an accepted value: RequestPayloads sends /xcall 2 and /nera 2 40,
    // while 3 and 2 41 are refused here. /mera t is refused because this test sets no target
    // monster.
    for (const Case& c : std::vector<Case>{
             {"/xcall 3", 2022, "<b>"},
             {"/xcall", 2022, "<b>"},
             {"/mera t", 323, "<b>"},
             {"/mera 99999", 324, "99999"},
             {"/nera 2 41", 325, "2 41"},
             {"/\xB8\xF7\xBB\xFD\xBC\xBA \"Dragon\"", 298, "Dragon"},
             {"/\xC4\xF9\xBD\xBA\xC6\xAE\xBF\xC0\xC7\xC2 \"Ghosts\"", 258, "Ghosts"},
             {"/mob \"5\"", 255, ""},
             {"/item \"Axe\"", 255, ""},
         })
    {
        // WorldGm's table lacks these ids, so the text is added here. The context sees it because
        // it holds a pointer to the same table.
        gm.messages[c.messageId] = u"refused <b>";
        const native::GmCommandResult result = gm.run(c.line);
        EXPECT_TRUE(result.packets.empty()) << c.line;
        // A refusal may come as a finished line or as a message id. The filled-in text can be
        // compared only in the first form; in the second the id alone is checked.
        const bool asLine = !result.lines.empty();
        ASSERT_TRUE(asLine || !result.messageLines.empty()) << c.line;
        if (asLine)
            EXPECT_EQ(result.lines[0].text, "refused " + c.first) << c.line;
        else
            EXPECT_EQ(result.messageLines[0].messageId, c.messageId) << c.line;
    }
    // An id without a quest, and /mmake beyond the list, stay silent.
    for (const std::string_view line : {"/queston 5", "/mmake 9"})
    {
        const native::GmCommandResult quiet = gm.run(line);
        EXPECT_TRUE(quiet.packets.empty() && quiet.lines.empty() && quiet.echoLines.empty()) << line;
    }
    // The random-item test refuses with its own texts and lets the line go on as chat.
    const std::pair<std::string_view, std::string_view> refusals[] = {
        {"/newrandsimulate 3 5", "\xB7\xA3\xB4\xFD \xBE\xC6\xC0\xCC\xC5\xDB \xC1\xA4\xBA\xB8\xB0\xA1 \xC0\xDF \xB8\xF8 "
                                 "\x89\xE7\xBD\xC0\xB4\xCF\xB4\xD9. "},
        {"/newrandsimulate 4 1 1", "\xB7\xA3\xB4\xFD \xBE\xC6\xC0\xCC\xC5\xDB\xC0\xCC \xBE\xC6\xB4\xD5\xB4\xCF\xB4\xD9."},
    };
    for (const auto& [line, text] : refusals)
    {
        const native::GmCommandResult refused = gm.run(line);
        EXPECT_TRUE(refused.packets.empty() && !refused.handled) << line;
        ASSERT_EQ(refused.lines.size(), 1u) << line;
        EXPECT_EQ(refused.lines[0].channel, 41);
        EXPECT_EQ(refused.lines[0].text, text);
    }
    // Effect positions: exactly a name and a value, and no effect answers here.
    EXPECT_EQ(gm.run("/effectpos").lines[0].text, "ERROR: Bad command.");
    // Three arguments are refused like none at all. Two get as far as the name lookup, which finds
    // nothing while no effectMover is set.
    EXPECT_EQ(gm.run("/effectposx a b c").lines[0].text, "ERROR: Bad command.");
    EXPECT_EQ(gm.run("/effectposx fire 2.5").lines[0].text, "ERROR: Unknown effect name.");
    // The last letter of the command arrives as the mode, so /effectposy passes 'y'. The typed
    // value comes back as the middle coordinate, and the reply prints it with one decimal.
    gm.context.effectMover = [](std::string_view name, float value, char mode) {
        return name == "fire" && mode == 'y' ? std::optional<std::array<float, 3>>({{1, value, 3}}) : std::nullopt;
    };
    const native::GmCommandResult moved = gm.run("/effectposy fire 2.5");
    EXPECT_EQ(moved.lines[0].channel, 19);
    EXPECT_EQ(moved.lines[0].text, "Position change success. Name: fire, Pos: 1.0 2.5 3.0");
}

TEST(GmWorldCommands, ItemReport)
{
    // Job labels follow the job bytes in order: byte 7 picks 2004 and byte 9 picks 2006, while
    // byte 8 is zero and its job is left out. The text of 5201 must not appear for this weapon
    // type.
    native::MessageTable labels{{5191, u"Atk"}, {5192, u"Sword"}, {5201, u"Other"}, {5211, u"Str"},
                                {2001, u"Use"}, {5016, u"Human"}, {5017, u"Elf"},   {2002, u"Mode"},
                                {2003, u"Job"}, {2004, u"Knight"}, {2006, u"Mage"}, {5221, u"Slots"}};
    native::ItemRecord weapon;
    weapon.rawRecord.assign(48, 0);
    weapon.rawRecord[4] = 12;  // strength
    weapon.rawRecord[6] = 2;   // both races
    weapon.rawRecord[7] = 1;   // first job
    weapon.rawRecord[9] = 1;   // third job
    weapon.rawRecord[13] = 1;  // normal mode
    weapon.rawRecord[40] = 3;  // slots
    weapon.rawRecord[42] = 10; // attack 10 + 5
    weapon.rawRecord[44] = 5;
    // The line break is printed as a space, which together with the space before Slots gives the
    // double space in the expected text.
    weapon.descriptionText = "A blade.\n";
    const std::uint8_t weaponType = 45; // a one-handed sword
    EXPECT_EQ(native::FormatItemReport(weaponType, weapon, &labels),
              " Atk:10-15 SwordStr:12 Use:Human,Elf Mode:Normal Job:KnightMage A blade.  Slots:3");
    // Of the bytes set above only strength, at index 4, survives. Race 0 names Human alone, mode 0
    // gives Easy, and the job and slot parts drop out because their bytes read as zero.
    weapon.rawRecord.resize(5); // what lies past the end reads as zero
    EXPECT_EQ(native::FormatItemReport(weaponType, weapon, &labels), " Atk:0-0 SwordStr:12 Use:Human Mode:Easy A blade. ");
}

} // namespace gm_world_commands_test
