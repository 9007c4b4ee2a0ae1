/*
 * Runs typed GM lines through DispatchGmCommand and compares the result with expected opcodes,
 * payload bytes and texts; nothing reaches a server or a chat window. GmFixture supplies the
 * message table, item names and authority that the context points to, while NameField and Join
 * build the expected bytes. Other tests call the alias matching, the number and position readers,
 * the particle choice and the counted text writer directly. Most tests loop over a case table and
 * stream the typed line into the failure text, so a broken case can be found by its command.
 */
#include "client/features/chat/gm_console.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using Bytes = std::vector<std::uint8_t>;

// Builds the expected fixed name field independently of AppendGmName, so an error there cannot
// hide in the expectation. An empty name gives 21 zero bytes, and a name of 21 bytes or more fills
// the field without leaving a terminator.
Bytes NameField(std::string_view name)
{
    Bytes field(21, 0);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 21), field.begin());
    return field;
}

// Concatenates the pieces of an expected payload in wire order. A braced piece lists byte values:
// {44} is one byte holding 44, whereas Bytes(21, 'x') in parentheses means 21 copies.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The context holds pointers to the two tables of the same fixture, so a test may add or erase
// messages after construction and the next run sees it. A copied fixture would still point into
// the source object's tables; build a new one instead.
struct GmFixture
{
    // Texts carry the placeholders that echoes fill in. Two entries serve another purpose: 6607 is
    // a command alias, and 281 is the tail of the whereabouts line. Changing a text here changes
    // the echoes expected further down.
    native::MessageTable messages{{282, u"cured <p>"},      {294, u"<p> <b> set"},  {295, u"<b> made"},
                                  {329, u"<p> gets <v>"},   {270, u"warned <p>"},   {278, u"query <p>"},
                                  {6607, u"/colour"},        {281, u" here"}};
    // The key joins the item's two numbers, the first in the high byte: "/getitem 3 5" looks up
    // 0x0305. 0x0306 exists with an empty name on purpose, to tell a nameless item from an unknown
    // one.
    std::map<std::uint16_t, std::string> items{{0x0305, "Sword"}, {0x0306, ""}};
    native::GmCommandContext context;

    // The default authority of 2 is in the range up to 10 that passes every level check, so tests
    // about other matters are not refused.
    explicit GmFixture(std::uint8_t authority = 2)
    {
        context.authority = authority;
        context.ownName = "Gm";
        context.messages = &messages;
        context.itemNames = &items;
    }
    native::GmCommandResult run(std::string_view line) const { return native::DispatchGmCommand(line, context); }
};

TEST(GmConsole, FirstMatchingEntryWinsAndAliasesCompareWholeText)
{
    GmFixture gm(0);
    // "/cwatch off" sends a request only when a name is remembered. Without this line its two
    // cases would yield no packet and fail the size check below.
    gm.context.rememberedText = "Eve";
    struct Case
    {
        std::string_view line;
        std::uint16_t opcode;
    };
    // Several pairs share a prefix, so the table order decides: "/silence offa" must reach the
    // stop entry (0xFA0E) before the general one, which takes "/silence 3 Bob" (0xFA0D).
    for (const Case& c : std::vector<Case>{
             {"/server off", 0xF707},
             {"/server on", 0xF706},
             {"/cwatch off", 0xFA0C},
             {"/cwatch offender", 0xFA0C}, // the stop-watching alias is a prefix of this line
             {"/cwatch Bob", 0xFA0B},
             {"/silence offa", 0xFA0E},
             {"/silence 3 Bob", 0xFA0D},
             {"/\xC0\xCE\xBA\xA5\xC3\xBB\xBC\xD2", 0xF802}, // the Korean bag-clearing alias
             {"/cure", 0xF801},
             {"/quiry Bob", 0xF901},
         })
    {
        const native::GmCommandResult result = gm.run(c.line);
        EXPECT_TRUE(result.handled) << c.line;
        // ASSERT rather than EXPECT, since the next line indexes packets[0] and must not run on an
        // empty vector.
        ASSERT_EQ(result.packets.size(), 1u) << c.line;
        EXPECT_EQ(result.packets[0].opcode, c.opcode) << c.line;
    }
    EXPECT_FALSE(gm.run("/Cure").handled); // compared exactly
    // An alias counts only at the very start of the line; one further in leaves the line as chat.
    EXPECT_FALSE(gm.run("hello /cure").handled);
    EXPECT_FALSE(gm.run("").handled);
}

TEST(GmConsole, AliasLengthsOffsetsAndMessageAliases)
{
    const auto& table = native::GmCommandTable();
    ASSERT_EQ(table.size(), 106u);
    GmFixture gm;
    // Entries are numbered from 1 here, hence the subtraction; 0 would wrap around and index far
    // outside the table. As in dispatch, the first alias that matches supplies the offset. These
    // numbers are tied to the table order, so inserting an entry shifts the ones behind it.
    const auto matchAt = [&](std::size_t entry, std::string_view line) -> std::optional<std::size_t> {
        for (const native::GmAlias& alias : table[entry - 1].aliases)
            if (const auto offset = alias.match(line, gm.context))
                return offset;
        return std::nullopt;
    };
    EXPECT_EQ(matchAt(16, "/fogstart5"), 9u); // compared one byte short of the stored blank
    // The offset is that of the blank, not of the digit. The number reader skips white space, so
    // both spellings read 5.
    EXPECT_EQ(matchAt(16, "/fogstart 5"), 9u);
    EXPECT_EQ(matchAt(17, "/fogend"), 7u);
    // The literal is split before "2" because a hex escape swallows every hex digit that follows
    // it. The slash and eight bytes take 0 to 8, "2" is byte 9, and the arguments start at byte
    // 10.
    EXPECT_EQ(matchAt(38, "/\xB1\xE6\xBF\xF8\xB5\xEE\xB1\xDE" "2 7"), 10u); // arguments from the blank
    // Here offset 10 lies behind the blank at byte 9, so the argument starts directly with
    // "Guild".
    EXPECT_EQ(matchAt(19, "/\xB1\xE6\xC1\xB8\xC0\xCC\xB5\xBF Guild"), 10u);
    EXPECT_EQ(matchAt(100, "/chatcolor off"), 14u);
    // Entry 100 takes only the "off" form. It has to stand before entry 101, whose shorter
    // "/chatcolor" is also a prefix of "/chatcolor off" and would otherwise win.
    EXPECT_EQ(matchAt(100, "/chatcolor 3"), std::nullopt);
    EXPECT_EQ(matchAt(101, "/CHATCOLOR 3"), 10u); // case folded
    EXPECT_EQ(matchAt(101, "/colour 3"), 7u); // message 6607's text
    gm.messages.erase(6607);
    EXPECT_EQ(matchAt(101, "/colour 3"), std::nullopt); // a message without text never matches
    EXPECT_EQ(matchAt(3, "/anything"), std::nullopt);
}

TEST(GmConsole, LevelCheck)
{
    struct Case
    {
        std::uint8_t authority;
        std::string_view line;
        bool runs;
    };
    // Authority 11 is the first value that is compared with the command's level, so 10 and 11 mark
    // the boundary. Authority 255 runs "/pvpon" because it does not exceed a level byte of 255.
    for (const Case& c : std::vector<Case>{
             {255, "/cure", false},
             {255, "/fogstart5", false}, // refused before the handler, so the line is taken
             {255, "/pvpon", true},
             {7, "/apower 1 Bob", true}, // every authority up to 10 passes every level
             {10, "/shutdown", true},
             {11, "/quiry Bob", false},
             {4, "/quiry Bob", true},
         })
    {
        const native::GmCommandResult result = GmFixture(c.authority).run(c.line);
        EXPECT_TRUE(result.handled) << c.line;
        // Whether a command ran is judged by its packets, so a case with runs set to true needs a
        // command that sends a request; one with only a client action would fail here.
        EXPECT_EQ(!result.packets.empty(), c.runs) << c.line;
        if (!c.runs)
        {
            ASSERT_EQ(result.messageLines.size(), 1u);
            EXPECT_EQ(result.messageLines[0].messageId, 254u);
            EXPECT_EQ(result.messageLines[0].channel, 31);
        }
    }
}

TEST(GmConsole, RequestPayloads)
{
    // Longer than the 21-byte name field, to show where names are cut.
    const std::string longName(25, 'x');
    struct Case
    {
        // The case owns its line because some lines are built by concatenation, and a view of such
        // a temporary could dangle.
        std::string line;
        std::uint16_t opcode;
        Bytes payload;
    };
    // "/set" sends a kind byte, a 32-bit little-endian value and the name; a missing value is 0
    // and -1 becomes four 0xFF bytes. An item count that is missing or negative becomes 1.
    // "/apower 300" keeps the low byte, 300 - 256 = 44. In quoted text a doubled quote stands for
    // one, so the warning text has nine bytes and its count is 10, the zero byte included. Without
    // a name, "/cure" uses the context's own name.
    for (const Case& c : std::vector<Case>{
             {"/set Bob level 10", 0xF701, Join({{1, 10, 0, 0, 0}, NameField("Bob")})},
             {"/set Bob LEVEL", 0xF701, Join({{1, 0, 0, 0, 0}, NameField("Bob")})},
             {"/set Bob \xB5\xB7 -1", 0xF701, Join({{2, 0xFF, 0xFF, 0xFF, 0xFF}, NameField("Bob")})},
             {"/getitem 3 5", 0xF702, {3, 5, 1}},
             {"/getitem 3 5 -2", 0xF702, {3, 5, 1}},
             {"/getitem 3 5 7", 0xF702, {3, 5, 7}},
             {"/imake \"sword\" 4", 0xF702, {3, 5, 4}},
             {"/apower 300 Bob", 0xF601, Join({{44}, NameField("Bob")})},
             {"/cure", 0xF801, NameField("Gm")},
             {"/kick " + longName, 0xF804, Bytes(21, 'x')}, // a full field has no terminator
             {"/silence 12 Bob", 0xFA0D, Join({{12, 0}, NameField("Bob")})},
             {"/silence Bob", 0xFA0D, Join({{0, 0}, NameField("Bob")})},
             {"/warning Bob \"be \"\"nice\"\"\"", 0xFA07,
              Join({NameField("Bob"), {10, 'b', 'e', ' ', '"', 'n', 'i', 'c', 'e', '"', 0}})},
             {"/warning Bob", 0xFA07, Join({NameField("Bob"), {1, 0}})},
             {"/cmd reload all", 0xF603, {11, 'r', 'e', 'l', 'o', 'a', 'd', ' ', 'a', 'l', 'l', 0}},
             {"/notice 3 \"Hi\"", 0xF90B, {3, 0, 3, 'H', 'i', 0}},
             {"/notice \"Hi\"", 0xF90B, {0, 0, 3, 'H', 'i', 0}},
             {"/cnotice \"a\"\"b\"", 0xF907, {0, 0, 4, 'a', '"', 'b', 0}},
             {"/wnotice Bob 2 \"Hi\"", 0xF908, Join({NameField("Bob"), {2, 0, 3, 'H', 'i', 0}})},
             {"/gmnotice \"Hi\"", 0xF906, {3, 'H', 'i', 0}},
             {"/\xB1\xD3\xB0\xF8\xC1\xF6\xC7\xD8\xC1\xA6", 0xF908, Join({NameField("dump"), {0, 0, 0}})},
             {"/\xB0\xF8\xC1\xF6\xC7\xD8\xC1\xA6", 0xF90B, {0, 0, 0}},
             {"/\xC1\xBE\xC1\xB7\xB0\xF8\xC1\xF6\xC7\xD8\xC1\xA6", 0xF90A, {0, 0, 0, 0}},
             {"/event on \"" + longName + "\"", 0xF80D, Bytes(21, 'x')},
             {"/eventadd harvest", 0xF80F, Join({NameField("harvest"), NameField("")})},
             {"/eventrem harvest \"night\"", 0xF810, Join({NameField("harvest"), NameField("night")})},
         })
    {
        const native::GmCommandResult result = GmFixture(1).run(c.line);
        ASSERT_EQ(result.packets.size(), 1u) << c.line;
        EXPECT_EQ(result.packets[0].opcode, c.opcode) << c.line;
        // Comparing whole vectors also checks the length, so a stray or missing trailing byte
        // fails the case.
        EXPECT_EQ(result.packets[0].payload, c.payload) << c.line;
    }
}

TEST(GmConsole, RefusalsAndLookupsThatSendNothing)
{
    GmFixture gm(0);
    const native::GmCommandResult unknownKeyword = gm.run("/set Bob gold 5");
    EXPECT_TRUE(unknownKeyword.packets.empty());
    ASSERT_EQ(unknownKeyword.messageLines.size(), 1u);
    EXPECT_EQ(unknownKeyword.messageLines[0].messageId, 293u);

    const native::GmCommandResult unknownItem = gm.run("/getitem 9 9");
    // An item number absent from the table is dropped without any message, unlike the nameless
    // item below, which reports 461.
    EXPECT_TRUE(unknownItem.packets.empty() && unknownItem.messageLines.empty() && unknownItem.echoLines.empty());
    const native::GmCommandResult namelessItem = gm.run("/getitem 3 6");
    EXPECT_TRUE(namelessItem.packets.empty());
    ASSERT_EQ(namelessItem.messageLines.size(), 1u);
    EXPECT_EQ(namelessItem.messageLines[0].messageId, 461u);

    const native::GmCommandResult unknownName = gm.run("/imake \"Axe\"");
    EXPECT_TRUE(unknownName.packets.empty());
    ASSERT_EQ(unknownName.messageLines.size(), 1u);
    EXPECT_EQ(unknownName.messageLines[0].messageId, 296u);
    // The name that was not found travels in the second slot, the one that replaces "<i>".
    EXPECT_EQ(unknownName.messageLines[0].second, "Axe");

    // A notice or event without its quoted text, or a whisper notice without a name, is not sent.
    for (const std::string_view line : {"/notice 3", "/cnotice 4 ", "/gmnotice Hi", "/wnotice  ", "/event on x"})
    {
        const native::GmCommandResult nothing = gm.run(line);
        EXPECT_TRUE(nothing.handled && nothing.packets.empty() && nothing.echoLines.empty()) << line;
    }

    // Nothing watched: stopping the watch does nothing at all.
    const native::GmCommandResult idle = gm.run("/cwatch off");
    EXPECT_TRUE(idle.handled && idle.packets.empty() && idle.echoLines.empty() && !idle.watchedName);
    const native::GmCommandResult cleared = gm.run("/cwatch  ");
    ASSERT_EQ(cleared.packets.size(), 1u);
    EXPECT_EQ(cleared.packets[0].payload, NameField(""));
    // An engaged but empty name differs from no value: here the watch is set to nobody, while the
    // idle stop above leaves watchedName unset.
    EXPECT_EQ(cleared.watchedName, std::optional<std::string>(""));
}

TEST(GmConsole, EchoLinesAndClientAction)
{
    GmFixture gm(0);
    const native::GmCommandResult made = gm.run("/getitem 3 5");
    EXPECT_EQ(made.echoLines, std::vector<std::string>{"Sword made"});
    const native::GmCommandResult set = gm.run("/set Bob level 10");
    EXPECT_EQ(set.echoLines, std::vector<std::string>{"Bob level set"});
    const native::GmCommandResult granted = gm.run("/apower 300 Bob");
    // The echo shows the number as typed, 300, although the request byte carries 44.
    EXPECT_EQ(granted.echoLines, std::vector<std::string>{"Bob gets 300"});
    const native::GmCommandResult cured = gm.run("/cure Bob");
    EXPECT_EQ(cured.echoLines, std::vector<std::string>{"cured Bob"});
    // A cure yields a client action besides its request, so both parts of the result must be
    // carried out.
    ASSERT_TRUE(cured.clientAction);
    EXPECT_EQ(cured.clientAction->kind, 10);

    gm.messages.erase(295); // an echo without text is dropped, its request still goes
    const native::GmCommandResult silent = gm.run("/getitem 3 5");
    EXPECT_TRUE(silent.echoLines.empty());
    EXPECT_EQ(silent.packets.size(), 1u);
    // The raw command line sends its request but has no echo.
    EXPECT_TRUE(gm.run("/cmd x").echoLines.empty());
}

TEST(GmConsole, ReadersAndParticle)
{
    struct DecimalCase
    {
        std::string_view text;
        bool ok;
        std::int32_t value;
        std::size_t position;
    };
    // The position must end right behind the last digit used. A lone "-" leaves it at 0, since a
    // sign without a digit is not consumed. 4294967297 is 2^32 + 1, so 1 remains; twenty nines
    // exceed 64 bits, and the low 32 bits of the 64-bit maximum read as -1.
    for (const DecimalCase& c : std::vector<DecimalCase>{{"  42 x", true, 42, 4},
                                                         {"-7", true, -7, 2},
                                                         {"+3", true, 3, 2},
                                                         {"  x", false, 0, 2},
                                                         {"-", false, 0, 0},
                                                         {"4294967297", true, 1, 10}, // low 32 bits
                                                         {"99999999999999999999", true, -1, 20}})
    {
        std::size_t position = 0;
        std::int32_t value = 0;
        EXPECT_EQ(native::ReadDecimalAt(c.text, position, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
    const native::GmNameAndPosition full = native::ParseNameAndPosition("Bob 10 20 3");
    EXPECT_EQ(full.name, "Bob");
    EXPECT_EQ(full.x, 10);
    EXPECT_EQ(full.y, 20);
    EXPECT_EQ(full.map, 3);
    // Reading stops at the first part that is no number: x is 10, "y" leaves y at 0, and the 3
    // behind it is never taken as the map.
    const native::GmNameAndPosition partial = native::ParseNameAndPosition("Bob 10 y 3");
    EXPECT_EQ(partial.x, 10);
    EXPECT_EQ(partial.y, 0);
    EXPECT_EQ(partial.map, -1);

    // No callback is set at first, so the particle is chosen from the name itself: "Tom" and "R"
    // take the final-consonant form, "Bob" and an empty name the other.
    native::GmCommandContext context;
    EXPECT_EQ(native::KoreanParticleFor(context, "Tom"), "\xC0\xBB");
    EXPECT_EQ(native::KoreanParticleFor(context, "Bob"), "\xB8\xA6");
    EXPECT_EQ(native::KoreanParticleFor(context, "R"), "\xC0\xBB");
    EXPECT_EQ(native::KoreanParticleFor(context, ""), "\xB8\xA6");
    // Once set, the callback decides, and "Bob" changes its form.
    context.endsWithFinalConsonant = [](std::string_view) { return true; };
    EXPECT_EQ(native::KoreanParticleFor(context, "Bob"), "\xC0\xBB");

    native::WorldPacket packet;
    native::AppendGmCountedText(packet, std::string(300, 'a')); // (301 mod 256) = 45 bytes kept
    EXPECT_EQ(packet.payload.size(), 46u);
    EXPECT_EQ(packet.payload[0], 45);
    // Index 45 is the last byte kept and is still text: the zero byte follows all 300 letters and
    // so lies beyond the 45 bytes written.
    EXPECT_EQ(packet.payload[45], 'a');
}

} // namespace

namespace
{

// The table's own commands: bans with and without a count, the account commands, the build
// version line, the auction lines and the client actions of the camera, fog, cure mode and
// shown item level.
TEST(GmConsole, BansAccountsAuctionsAndClientActions)
{
    GmFixture gm(0);
    // Echoes without a text are dropped, so the messages used by these commands must be added
    // first. 7141 is left out deliberately for the search case below.
    gm.messages[289] = u"kicked <p>";
    gm.messages[290] = u"banned <p>";
    gm.messages[291] = u"banned <p> for <v>";
    gm.messages[292] = u"unbanned <p>";
    gm.messages[218] = u"<p> shown as <v>";
    gm.messages[5289] = u"Weapon";
    gm.messages[7140] = u"recall <p> <v>";
    gm.context.buildVersion = 0x11122200;
    struct Case
    {
        std::string_view line;
        std::uint16_t opcode;
        Bytes payload;
        std::string echo;
    };
    // A ban without a number sends a zero word and uses the text without "<v>". The account ban
    // cuts its number to 16 bits before both uses: 70000 - 65536 = 4464 = 0x1170, sent as 0x70,
    // 0x11 and echoed as 4464.
    for (const Case& c : std::vector<Case>{
             {"/ban Bob", 0xF805, Join({{0, 0}, NameField("Bob")}), "banned Bob"},
             {"/ban 7 Bob", 0xF805, Join({{7, 0}, NameField("Bob")}), "banned Bob for 7"},
             {"/bancan Bob", 0xF806, NameField("Bob"), "unbanned Bob"},
             {"/aban 70000 Eve", 0xF70A, Join({{0x70, 0x11}, NameField("Eve")}), "banned Eve for 4464"},
             {"/akick Eve", 0xF709, NameField("Eve"), "kicked Eve"},
             {"/abancan Eve", 0xF70B, NameField("Eve"), "unbanned Eve"},
         })
    {
        const native::GmCommandResult result = gm.run(c.line);
        ASSERT_EQ(result.packets.size(), 1u) << c.line;
        EXPECT_EQ(result.packets[0].opcode, c.opcode) << c.line;
        EXPECT_EQ(result.packets[0].payload, c.payload) << c.line;
        ASSERT_EQ(result.echoLines.size(), 1u) << c.line;
        EXPECT_EQ(result.echoLines[0], c.echo) << c.line;
    }

    const native::GmCommandResult version = gm.run("/CheckBuildVersion");
    ASSERT_EQ(version.lines.size(), 1u);
    EXPECT_EQ(version.lines[0].text, "BuildVersion: 0x11122200");
    EXPECT_TRUE(gm.run("/CheckBuildVersion").packets.empty());

    const native::GmCommandResult recall = gm.run("/auctionrecall Bob 12");
    // The recall text is in lines, shown at once, not in echoLines, which wait for the server's
    // confirmation.
    ASSERT_EQ(recall.lines.size(), 1u);
    EXPECT_EQ(recall.lines[0].channel, 31);
    EXPECT_EQ(recall.lines[0].text, "recall Bob 12");
    Bytes recallField = NameField("Bob");
    // The number follows the 21-byte name as a 32-bit little-endian value.
    recallField.insert(recallField.end(), {12, 0, 0, 0});
    EXPECT_EQ(recall.packets.at(0).payload, recallField);
    // A name of 21 bytes keeps 20, then the zero byte.
    const native::GmCommandResult search = gm.run("/auctionsearch ABCDEFGHIJKLMNOPQRSTU");
    EXPECT_EQ(search.packets.at(0).opcode, 0xFA1A);
    EXPECT_EQ(search.packets.at(0).payload, NameField("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_TRUE(search.lines.empty()); // message 7141 is missing

    struct Action
    {
        std::string_view line;
        // The order here is kind, flag, number, whereas setClientAction takes the value before the
        // flag.
        std::uint8_t kind, flag;
        std::int32_t number;
    };
    // Switches use the flag and leave the number at 0; the fog and item level commands do the
    // reverse. A missing fog distance counts as 0 and still yields an action, unlike a missing
    // item level.
    for (const Action& a : std::vector<Action>{{"/camlimit on", 5, 1, 0},
                                               {"/CAMLIMIT OFF", 5, 0, 0},
                                               {"/fogstart 120", 6, 0, 120},
                                               {"/fogstart", 6, 0, 0},
                                               {"/fogend 300", 7, 0, 300},
                                               {"/autocure", 9, 1, 0},
                                               {"/noautocure", 9, 0, 0},
                                               {"/itemlv 60", 2, 0, 60}})
    {
        const native::GmCommandResult result = gm.run(a.line);
        ASSERT_TRUE(result.clientAction) << a.line;
        EXPECT_EQ(result.clientAction->kind, a.kind) << a.line;
        EXPECT_EQ(result.clientAction->flag, a.flag) << a.line;
        EXPECT_EQ(result.clientAction->number, a.number) << a.line;
        EXPECT_TRUE(result.packets.empty()) << a.line;
    }
    const native::GmCommandResult shown = gm.run("/itemlv 7");
    ASSERT_EQ(shown.lines.size(), 1u);
    EXPECT_EQ(shown.lines[0].channel, 34);
    // "Weapon" is the text of message 5289, placed in the "<p>" of message 218.
    EXPECT_EQ(shown.lines[0].text, "Weapon shown as 7");
    // A missing or negative level does nothing.
    for (std::string_view line : {"/itemlv", "/itemlv -3", "/itemlv x"})
    {
        const native::GmCommandResult none = gm.run(line);
        EXPECT_TRUE(none.handled) << line;
        EXPECT_FALSE(none.clientAction) << line;
        EXPECT_TRUE(none.lines.empty()) << line;
    }
}

// The character move sends the watch request and then the move; the faction notice takes its
// faction word, an optional number and the quoted text, under either alias.
TEST(GmConsole, CharacterMoveAndFactionNotice)
{
    GmFixture gm(0);
    gm.messages[279] = u"moving <p>";
    gm.messages[257] = u"notice sent";
    // Gives the expected wire form of a coordinate: the float's bit pattern, lowest byte first.
    // memcpy reads the bits without breaking aliasing rules, and the shifts fix the order on any
    // host. 100.0f is 0x42C80000, so it yields 00 00 C8 42.
    const auto floatBytes = [](float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return Bytes{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                     static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    };
    struct Move
    {
        std::string_view line;
        Bytes payload;
        std::string where;
    };
    // A missing map stays -1 and goes out as the word 0xFFFF, and the echo then omits the map.
    // With map 3 the word is {3, 0} and "map3, " appears before the coordinates. Missing
    // coordinates are sent as 0.
    for (const Move& m : std::vector<Move>{
             {"/bsummon Bob 100 200", Join({NameField("Bob"), floatBytes(100), floatBytes(200), {0xFF, 0xFF}}),
              "[Bob]\xB8\xA6 [100, 200] here"},
             {"/bsummon Bob -5 7 3", Join({NameField("Bob"), floatBytes(-5), floatBytes(7), {3, 0}}),
              "[Bob]\xB8\xA6 [map3, -5, 7] here"},
             {"/\xC4\xB3\xB8\xAF\xC1\xB8\xC0\xCC\xB5\xBF Bob", Join({NameField("Bob"), floatBytes(0), floatBytes(0), {0xFF, 0xFF}}),
              "[Bob]\xB8\xA6 [0, 0] here"},
         })
    {
        const native::GmCommandResult result = gm.run(m.line);
        ASSERT_EQ(result.packets.size(), 2u) << m.line;
        EXPECT_EQ(result.packets[0].opcode, 0xFA08) << m.line;
        EXPECT_EQ(result.packets[0].payload, NameField("Bob")) << m.line;
        EXPECT_EQ(result.packets[1].opcode, 0xF905) << m.line;
        EXPECT_EQ(result.packets[1].payload, m.payload) << m.line;
        // Two requests go with two echo lines in the same order, because one line is shown per
        // confirming result.
        EXPECT_EQ(result.echoLines, (std::vector<std::string>{"moving Bob", m.where})) << m.line;
    }

    // The faction word selects the first payload byte: this one gives 0, the next gives 1.
    const std::string light = "\xBA\xFB";
    const std::string dark = "\xBE\xEE\xB5\xD2";
    struct Notice
    {
        std::string line;
        Bytes payload;
    };
    // Behind the faction byte come a 16-bit number and the counted text: 300 is 0x012C, sent as
    // 0x2C, 0x01, and "hello" counts 5 + 1 = 6. A number left out is sent as 0.
    for (const Notice& n : std::vector<Notice>{
             {"/bnotice " + light + " 5 \"hello\"", {0, 5, 0, 6, 'h', 'e', 'l', 'l', 'o', 0}},
             {"/bnotice " + light + " \"hello\"", {0, 0, 0, 6, 'h', 'e', 'l', 'l', 'o', 0}},
             {"/\xC1\xBE\xC1\xB7\xB0\xF8\xC1\xF6 " + dark + " 300 \"Hi\"", {1, 0x2C, 0x01, 3, 'H', 'i', 0}},
         })
    {
        const native::GmCommandResult result = gm.run(n.line);
        ASSERT_EQ(result.packets.size(), 1u) << n.line;
        EXPECT_EQ(result.packets[0].opcode, 0xF90A) << n.line;
        EXPECT_EQ(result.packets[0].payload, n.payload) << n.line;
        EXPECT_EQ(result.echoLines, std::vector<std::string>{"notice sent"}) << n.line;
    }
    const native::GmCommandResult unknownFaction = gm.run("/bnotice sun 5 \"hello\"");
    EXPECT_TRUE(unknownFaction.packets.empty() && unknownFaction.echoLines.empty());
    ASSERT_EQ(unknownFaction.messageLines.size(), 1u);
    // An unknown faction word is reported with message 256, while a known one without quoted text,
    // as below, ends silently.
    EXPECT_EQ(unknownFaction.messageLines[0].messageId, 256u);
    EXPECT_EQ(unknownFaction.messageLines[0].channel, 31);
    const native::GmCommandResult noText = gm.run("/bnotice " + light + " 5");
    EXPECT_TRUE(noText.handled && noText.packets.empty() && noText.echoLines.empty() && noText.messageLines.empty());
}

} // namespace
