/*
 * Carries out GM chat commands about movement, guilds, monsters, NPCs, quests and items. A handler
 * reads its arguments from the typed line, looks names or numbers up in the tables and callbacks
 * of the command's context, and leaves its outcome in the command's result as chat lines, echo
 * lines and packets. Most public handlers are thin: they choose an opcode, message ids or a flag
 * and pass them to a shared helper above them. Lookups come before the packet is built, so a
 * failed one usually ends in a notice and no packet. A few handlers clear the handled flag, which
 * lets the line go on as chat.
 */
#include "client/features/chat/gm_command_handlers.h"

#include "client/features/chat/chat_commands.h"
#include "client/features/chat/command_helpers.h"
#include "client/features/chat/gm_item_report.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace native
{
namespace
{

constexpr std::size_t kGuildNameBytes = 25;
// A closing quote this far into the line or beyond is not taken as the end of a guild name.
constexpr std::size_t kQuotedGuildLimit = 200;

void AppendU16(WorldPacket& packet, std::uint16_t value)
{
    // Low byte first: 300, which is 0x012C, goes out as 2C 01.
    packet.payload.push_back(static_cast<std::uint8_t>(value & 0xFF));
    packet.payload.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendF32(WorldPacket& packet, float value)
{
    std::uint32_t bits = 0;
    // Copies the bit pattern, so 1.5 is sent as 0x3FC00000; a cast to an integer would send 1.
    std::memcpy(&bits, &value, sizeof bits);
    packet.appendU32(bits);
}

void AppendGuildName(WorldPacket& packet, std::string_view name)
{
    // The field has a constant width so that whatever follows starts at a known offset. A 6-byte
    // name is followed by 19 zeros, while a longer name is cut at 25 bytes. A name of 25 bytes or
    // more leaves no room for a closing zero.
    std::array<std::uint8_t, kGuildNameBytes> field{};
    std::memcpy(field.data(), name.data(), std::min(name.size(), field.size()));
    packet.payload.insert(packet.payload.end(), field.begin(), field.end());
}

std::string MessageText(const GmCommand& command, std::uint32_t messageId)
{
    return ChatCommandWord(command.context().messages, messageId);
}

// The position right behind the command word of the whole typed line and the blanks after it.
std::size_t AfterCommandWord(std::string_view line)
{
    std::size_t position = 0;
    // The word itself is dropped; the call is made for the position it moves forward.
    NextWord(line, position);
    return position;
}

// ---- guilds ----

void SendGuildGrade(GmCommand& command, bool byId, bool english)
{
    // The flag named english tries the quoted form first, which allows blanks in the guild name;
    // otherwise the guild is a single word. byId does not change the parsing, only how the member
    // text is put in the packet and which opcode is used.
    std::string guild, member;
    std::int32_t grade = 0;
    bool read = false;
    if (english)
    {
        const std::string& line = command.line();
        const std::size_t open = line.find('"');
        // The search starts behind the opening quote, as it would otherwise find that same quote
        // again.
        const std::size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
        if (close != std::string::npos && close < kQuotedGuildLimit)
        {
            guild = line.substr(open + 1, close - open - 1);
            // Skips the closing quote and one separator. In /g "Iron Wolves" Bob 3 the quotes are
            // at 3 and 15, so the guild is the 11 bytes from 4 and the rest starts at 17. The size
            // test matters when the quote ends the line, because substr throws for a start beyond
            // the end.
            const std::string rest = close + 2 < line.size() ? line.substr(close + 2) : std::string();
            std::size_t position = 0;
            member = NextWord(rest, position);
            if (!member.empty() && !ReadDecimalAt(rest, position, grade))
                grade = 0;
            // Set once a usable pair of quotes is found, even when no member follows, so the plain
            // form does not read the line again.
            read = true;
        }
    }
    // Also the fallback for the quoted form when a quote is missing or the closing one lies too
    // far into the line.
    if (!read)
    {
        const std::string& arguments = command.arguments();
        std::size_t position = 0;
        guild = NextWord(arguments, position);
        if (!guild.empty())
        {
            member = NextWord(arguments, position);
            if (!member.empty() && !ReadDecimalAt(arguments, position, grade))
                grade = 0;
        }
    }
    command.echo3(294, member, MessageText(command, 5354), {});
    WorldPacket packet{static_cast<std::uint16_t>(byId ? 0xFA1B : 0xFA13), {}};
    AppendGuildName(packet, guild);
    // By id the member text becomes a 32-bit number, and text that is no number gives 0. By name
    // it is written as a name field. The two layouts differ, so opcode and member format must
    // change together.
    if (byId)
        packet.appendU32(static_cast<std::uint32_t>(std::atoi(member.c_str())));
    else
        AppendGmName(packet, member);
    packet.payload.push_back(static_cast<std::uint8_t>(grade));
    command.result().packets.push_back(std::move(packet));
}

// Shared by guild rank and guild points. wide has to fit the opcode: points travel as four bytes,
// rank as one. A missing guild or number does not stop the packet; it goes out with an empty name
// or a value of 0.
void SendGuildValue(GmCommand& command, std::uint16_t opcode, bool wide)
{
    const std::string& arguments = command.arguments();
    std::size_t position = 0;
    const std::string guild = NextWord(arguments, position);
    std::int32_t value = 0;
    if (guild.empty() || !ReadDecimalAt(arguments, position, value))
        value = 0;
    command.addLine(31, 294, {{"<p>", guild}, {"<b>", MessageText(command, 5354)}});
    WorldPacket packet{opcode, {}};
    AppendGuildName(packet, guild);
    if (wide)
        packet.appendU32(static_cast<std::uint32_t>(value));
    else
        packet.payload.push_back(static_cast<std::uint8_t>(value));
    command.result().packets.push_back(std::move(packet));
}

// ---- monsters and NPCs ----

// Kind and count from the whole line; the count is at least 1.
std::pair<std::int32_t, std::int32_t> KindAndCountFromLine(std::string_view line)
{
    std::size_t position = AfterCommandWord(line);
    std::int32_t kind = 0, count = 1;
    if (ReadDecimalAt(line, position, kind))
    {
        std::int32_t read = 0;
        // A count that is missing, zero or negative becomes 1, so "12 0" gives kind 12, count 1.
        count = ReadDecimalAt(line, position, read) && read > 0 ? read : 1;
    }
    return {kind, count};
}

void SpawnByKind(GmCommand& command, std::uint16_t opcode)
{
    const auto [kind, count] = KindAndCountFromLine(command.line());
    const std::vector<std::string>* names = command.context().monsterNames;
    // The kind is an index into the name list. One outside it ends the command without a line or a
    // packet, unlike the lookup by name, which reports the failure.
    if (names == nullptr || kind < 0 || static_cast<std::size_t>(kind) >= names->size())
        return;
    command.sendWordAndByte(opcode, 295, (*names)[static_cast<std::size_t>(kind)], static_cast<std::uint16_t>(kind),
                            static_cast<std::uint8_t>(count));
}

// spawn chooses the wording alone: 295 and 298 for spawning, 299 and 324 for removing. What is
// asked of the server depends on the opcode, so callers must pass a matching pair.
void MonsterByName(GmCommand& command, std::uint16_t opcode, bool spawn)
{
    const GmCommand::QuotedCount named = command.quotedTextAndCount();
    const std::int32_t kind = command.context().findMonsterIndex(named.text);
    // A negative index means that no monster has this name. It has to be caught before the cast
    // below, which would turn -1 into kind 65535.
    if (kind < 0)
    {
        if (spawn)
            command.addLine(41, 298, {{"<b>", named.text}});
        else
            command.addLine(41, 324, {});
        return;
    }
    command.sendWordAndByte(opcode, spawn ? 295 : 299, named.text, static_cast<std::uint16_t>(kind),
                            static_cast<std::uint8_t>(named.count));
}

void MonsterInfo(GmCommand& command, bool byKind)
{
    const std::string text = QuotedArgument(command.arguments());
    const GmCommandContext& context = command.context();
    std::optional<std::size_t> index;
    if (byKind)
    {
        std::size_t position = 0;
        std::int32_t number = 0;
        if (!ReadDecimalAt(text, position, number))
            number = 0;
        // Narrowed before the bounds check, so -1 is tested as 65535 and fails unless the name
        // list is that long.
        const auto kind = static_cast<std::uint16_t>(number);
        if (context.monsterNames != nullptr && kind < context.monsterNames->size())
            index = kind;
    }
    else if (const std::int32_t found = context.findMonsterIndex(text); found >= 0)
        index = static_cast<std::size_t>(found);
    // The index was checked against the names, but the record comes from a separate table that may
    // be shorter, so it is checked again here.
    if (!index || context.monsterTable == nullptr || *index >= context.monsterTable->size())
    {
        command.postMessage(255);
        return;
    }
    const GmMonsterKind& record = (*context.monsterTable)[*index];
    // The brackets repeat the typed text, so a query by kind shows the number and not the
    // monster's name.
    command.result().lines.push_back(GmChatLine{
        34, FormatText("[%s] HP:%d, LV:%d", text.c_str(), static_cast<int>(record.hitPoints),
                       static_cast<int>(record.level))});
}

// The first NPC, in key order, whose name is exactly the text.
std::optional<std::uint32_t> NpcKeyByName(const GmCommandContext& context, std::string_view name)
{
    // An empty text is turned away first, as it would otherwise match an NPC stored without a
    // name.
    if (name.empty() || context.npcNames == nullptr)
        return std::nullopt;
    for (const auto& [key, npcName] : *context.npcNames)
    {
        if (npcName == name)
            return key;
    }
    return std::nullopt;
}

// kind is 0 from the create handler and 1 from the remove handler; the lookup and the failure
// notice are the same for both.
void NpcByName(GmCommand& command, std::uint8_t kind)
{
    const GmCommand::QuotedCount named = command.quotedTextAndCount();
    const std::optional<std::uint32_t> key = NpcKeyByName(command.context(), named.text);
    if (!key)
    {
        command.addLine(41, 325, {{"<b>", named.text}});
        return;
    }
    // The key holds the map above bit 16 and the NPC's id below it: 0x00030105 splits into map 3
    // and id 261.
    command.sendNpcCommand(kind, named.text, static_cast<std::uint8_t>(*key >> 16),
                           static_cast<std::uint16_t>(*key & 0xFFFF), static_cast<std::uint8_t>(named.count));
}

// ---- quests ----

// The quest id read from the whole line behind the command word (0 when none).
std::uint16_t QuestIdFromLine(std::string_view line)
{
    std::size_t position = AfterCommandWord(line);
    std::int32_t id = 0;
    if (!ReadDecimalAt(line, position, id))
        id = 0;
    return static_cast<std::uint16_t>(id);
}

// The pointer leads into the context's quest map and is good only as long as that entry stays.
// Null stands for both a missing map and an unknown id.
const std::string* QuestName(const GmCommandContext& context, std::uint16_t id)
{
    if (context.questNames == nullptr)
        return nullptr;
    const auto found = context.questNames->find(id);
    return found == context.questNames->end() ? nullptr : &found->second;
}

void QuestById(GmCommand& command, std::uint16_t opcode, std::uint32_t messageId)
{
    const std::uint16_t id = QuestIdFromLine(command.line());
    // An unknown id ends here without any notice, whereas the lookup by name answers with message
    // 258.
    if (const std::string* name = QuestName(command.context(), id))
        command.sendWord(opcode, messageId, *name, id);
}

void QuestByName(GmCommand& command, std::uint16_t opcode, std::uint32_t messageId)
{
    const std::string name = QuotedArgument(command.arguments());
    const std::uint16_t id = command.context().findQuestId(name);
    // findQuestId reports an unknown name as 0xFFFF, so that value must not reach the packet as an
    // id.
    if (id == 0xFFFF)
    {
        command.addLine(31, 258, {{"<b>", name}});
        return;
    }
    command.sendWord(opcode, messageId, name, id);
}

void CharacterQuestById(GmCommand& command, bool add)
{
    const std::string& line = command.line();
    std::size_t position = AfterCommandWord(line);
    const std::string character = NextWord(line, position);
    std::int32_t id = 0;
    // Without a character name the number is not read at all and the id is 0. Whether anything is
    // sent then depends on quest 0 having a name.
    if (character.empty() || !ReadDecimalAt(line, position, id))
        id = 0;
    const auto quest = static_cast<std::uint16_t>(id);
    if (const std::string* name = QuestName(command.context(), quest))
        command.sendNameAndWord(add, character, *name, quest);
}

void CharacterQuestByName(GmCommand& command, bool add)
{
    std::size_t position = 0;
    const std::string character = NextWord(command.arguments(), position);
    // The character has to be read first, because the quoted quest name is looked for behind it.
    const std::string questName = command.quotedTextAfter(character);
    const std::uint16_t id = command.context().findQuestId(questName);
    if (id == 0xFFFF)
    {
        command.addLine(31, 258, {{"<b>", character}});
        return;
    }
    command.sendNameAndWord(add, character, questName, id);
}

} // namespace

void GmMoveToCharacter(GmCommand& command)
{
    command.sendName(267, 0xFA09);
}

// Takes x, z and an optional map, with a missing coordinate counting as 0. "100 200 3" is echoed
// as [map3, 100,200] and "100 200" as [100,200], each followed by message 268.
void GmMoveToPosition(GmCommand& command)
{
    const std::string& arguments = command.arguments();
    std::size_t position = 0;
    std::int32_t x = 0, z = 0, map = 0;
    if (!ReadDecimalAt(arguments, position, x))
        x = 0;
    if (!ReadDecimalAt(arguments, position, z))
        z = 0;
    // Kept as a flag and not as a special number, so that map 0 can still be typed.
    const bool mapGiven = ReadDecimalAt(arguments, position, map);
    const std::string tail = MessageText(command, 268);
    command.result().echoLines.push_back(mapGiven ? FormatText("[map%d, %d,%d] %s", map, x, z, tail.c_str())
                                                  : FormatText("[%d,%d] %s", x, z, tail.c_str()));
    command.result().packets.push_back(BuildGmMapMoveRequest(
        static_cast<float>(x), static_cast<float>(z),
        mapGiven ? static_cast<std::uint16_t>(map) : command.context().worldMap));
}

void GmMoveToMap(GmCommand& command)
{
    std::size_t position = 0;
    std::int32_t map = 0;
    const bool given = ReadDecimalAt(command.arguments(), position, map);
    const std::string text = MessageText(command, 269);
    command.result().echoLines.push_back(given ? FormatText("[map%d] %s", map, text.c_str()) : text);
    WorldPacket packet{0xFA11, {}};
    // Here a missing map is sent as 0xFFFF and not replaced by the context's map, as the move to a
    // position does.
    AppendU16(packet, given ? static_cast<std::uint16_t>(map) : std::uint16_t{0xFFFF});
    command.result().packets.push_back(std::move(packet));
}

void GmCallFaction(GmCommand& command)
{
    std::size_t position = 0;
    std::int32_t faction = 0;
    // The first test fails on a missing number, the second on anything but 1 or 2; both lead to
    // message 2022 and no packet.
    if (!ReadDecimalAt(command.arguments(), position, faction) || (faction != 1 && faction != 2))
    {
        command.addLine(34, 2022, {});
        return;
    }
    command.addLine(34, 336, {});
    // Typed as 1 or 2 but sent as 0 or 1.
    command.result().packets.push_back(WorldPacket{0xFA18, {static_cast<std::uint8_t>(faction - 1)}});
}

void GmTacticsZone(GmCommand& command)
{
    // No packet is built here; the command is passed on as client action 3, with both values 0.
    command.setClientAction(3, 0, 0);
}

void GmSummonCharacter(GmCommand& command)
{
    std::size_t position = 0;
    const std::string name = NextWord(command.arguments(), position);
    // One command makes two requests for the same name, each with its own echo: first 279 with
    // 0xFA08, then 280 with 0xF904.
    for (const auto& [messageId, opcode] : {std::pair<std::uint32_t, std::uint16_t>{279, 0xFA08}, {280, 0xF904}})
    {
        command.echo(messageId, name, {});
        WorldPacket packet{opcode, {}};
        AppendGmName(packet, name);
        command.result().packets.push_back(std::move(packet));
    }
}

void GmSummonParty(GmCommand& command)
{
    const GmNameAndPosition target = ParseNameAndPosition(command.arguments());
    command.echoWhereabouts(target);
    WorldPacket packet{0xF90C, {}};
    AppendGmName(packet, target.name);
    AppendF32(packet, static_cast<float>(target.x));
    AppendF32(packet, static_cast<float>(target.y));
    // A map of -1 in the parsed target stands for none given and is sent as 0xFFFF.
    AppendU16(packet, target.map == -1 ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(target.map));
    command.result().packets.push_back(std::move(packet));
}

// Works on the whole line: the byte right behind the command word is the mode, the rest begins
// one byte later and must hold exactly a name and a value.
void GmEffectPosition(GmCommand& command)
{
    const std::string& line = command.line();
    // The fixed index expects the command word to take up the first 10 bytes of the line. A
    // shorter line gives mode 0 and an empty rest, which then fails the token count below.
    const char mode = line.size() >= 11 ? line[10] : '\0';
    const std::string_view rest = line.size() >= 12 ? std::string_view(line).substr(11) : std::string_view{};
    std::vector<std::string> tokens;
    // Splits at blanks and drops the empty pieces between neighbouring ones. For "fire  2.5" the
    // steps are: "fire" up to 4, nothing at 5, then "2.5" from 6 to the end at 9. Position 10 is
    // past the size and ends the loop. Limiting the find result to the size is what makes the last
    // token end properly.
    for (std::size_t at = 0; at <= rest.size();)
    {
        const std::size_t blank = std::min(rest.find(' ', at), rest.size());
        if (blank > at)
            tokens.emplace_back(rest.substr(at, blank - at));
        at = blank + 1;
    }
    if (tokens.size() != 2)
    {
        command.result().lines.push_back(GmChatLine{31, "ERROR: Bad command."});
        return;
    }
    const float value = static_cast<float>(std::atof(tokens[1].c_str()));
    const auto& mover = command.context().effectMover;
    // The mover is an optional callback. When it is not set the result is empty, which gives the
    // same answer as an effect name it does not know.
    const std::optional<std::array<float, 3>> moved =
        mover ? mover(tokens[0], value, mode) : std::optional<std::array<float, 3>>{};
    if (!moved)
    {
        command.result().lines.push_back(GmChatLine{31, "ERROR: Unknown effect name."});
        return;
    }
    command.result().lines.push_back(
        GmChatLine{19, FormatText("Position change success. Name: %s, Pos: %.1f %.1f %.1f", tokens[0].c_str(),
                                  (*moved)[0], (*moved)[1], (*moved)[2])});
}

// First of four entry points to one helper: by member name or by member id, each with a plain and
// a quoted form.
void GmGuildGradeTokens(GmCommand& command)
{
    SendGuildGrade(command, false, false);
}

void GmGuildGradeQuoted(GmCommand& command)
{
    SendGuildGrade(command, false, true);
}

void GmGuildGradeByIdTokens(GmCommand& command)
{
    SendGuildGrade(command, true, false);
}

void GmGuildGradeByIdQuoted(GmCommand& command)
{
    SendGuildGrade(command, true, true);
}

void GmGuildRank(GmCommand& command)
{
    SendGuildValue(command, 0xFA14, false);
}

void GmGuildPoints(GmCommand& command)
{
    SendGuildValue(command, 0xFA15, true);
}

void GmGuildMove(GmCommand& command)
{
    const std::string& arguments = command.arguments();
    std::size_t position = 0;
    std::int32_t x = 0, y = 0, map = -1;
    std::string guild;
    // The order is x, y, map, guild. The chain stops at the first number that cannot be read, so
    // the guild then stays empty and its field goes out as 25 zeros. The packet is queued either
    // way.
    if (ReadDecimalAt(arguments, position, x) && ReadDecimalAt(arguments, position, y) &&
        ReadDecimalAt(arguments, position, map))
        guild = NextWord(arguments, position);
    const std::string text = MessageText(command, 268);
    // An empty message text suppresses the echo but not the packet.
    if (!text.empty())
        command.result().echoLines.push_back(
            map == -1 ? FormatText("szGuildName : [%d,%d] %s", x, y, text.c_str())
                      : FormatText("szGuildName : [map%d, %d,%d] %s", map, x, y, text.c_str()));
    WorldPacket packet{0xFA12, {}};
    AppendF32(packet, static_cast<float>(x));
    AppendF32(packet, static_cast<float>(y));
    // -1 is the starting value, so a typed -1 also counts as no map.
    AppendU16(packet, map == -1 ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(map));
    AppendGuildName(packet, guild);
    command.result().packets.push_back(std::move(packet));
}

void GmKillArea(GmCommand& command)
{
    // The leading number goes along as the first value of client action 13; no packet is built
    // here.
    command.setClientAction(13, command.leadingNumber(), 0);
}

// Prints what the world knows of one monster in view; the line then goes on as chat.
void GmMonsterState(GmCommand& command)
{
    const std::string& line = command.line();
    std::size_t position = AfterCommandWord(line);
    std::int32_t id = 0;
    const bool read = ReadDecimalAt(line, position, id);
    const auto& lookup = command.context().nearbyMonster;
    // The callback is asked only when it is set and an id was read. Otherwise an empty record
    // stands in, so its found flag must start out false for the branch below to work.
    const GmMonsterRecord monster = read && lookup ? lookup(static_cast<std::uint32_t>(id)) : GmMonsterRecord{};
    std::vector<GmChatLine>& lines = command.result().lines;
    if (!monster.found)
        lines.push_back(GmChatLine{39, "\xC7\xD8\xB4\xE7 \xB8\xF7\xC0\xBB \xC3\xA3\xC0\xBB \xBC\xF6 "
                                       "\xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9."}); // no such monster
    else
    {
        const char* prefix = "\xB8\xF3\xBD\xBA\xC5\xCD "; // "monster "
        // A monster without a move target or turn direction has its current values shown as the
        // predicted ones.
        const std::array<float, 3> predicted = monster.moveTarget.value_or(monster.position);
        const std::array<float, 3> turning = monster.turnDirection.value_or(monster.direction);
        lines.push_back(GmChatLine{39, "----\xB8\xF3\xBD\xBA\xC5\xCD \xC1\xA4\xBA\xB8----"});
        lines.push_back(GmChatLine{39, FormatText("%s\xBE\xC6\xC0\xCC\xB5\xF0 : %d", prefix, monster.type)});
        lines.push_back(GmChatLine{39, FormatText("%s\xBF\xF9\xB5\xE5 \xBE\xC6\xC0\xCC\xB5\xF0 : %u", prefix,
                                                  monster.id)});
        lines.push_back(GmChatLine{39, FormatText("%s\xC7\xF6\xC0\xE7 \xBF\xA1\xB3\xCA\xC1\xF6 : %d", prefix,
                                                  static_cast<int>(monster.hitPoints))});
        lines.push_back(GmChatLine{39, FormatText("%s\xC3\xD6\xB4\xEB \xBF\xA1\xB3\xCA\xC1\xF6 : %d", prefix,
                                                  static_cast<int>(monster.maximumHitPoints))});
        // The pointers refer to monster and the two local arrays, which outlive the loop below.
        // The order here is the order of the printed lines.
        const std::pair<const char*, const std::array<float, 3>*> vectors[] = {
            {"\xC0\xA7\xC4\xA1", &monster.position},           // position
            {"\xB9\xE6\xC7\xE2", &monster.direction},          // direction
            {"\xBF\xB9\xC3\xF8 \xC0\xA7\xC4\xA1", &predicted}, // predicted position
            {"\xBF\xA1\xC3\xF8 \xB9\xE6\xC7\xE2", &turning}};  // predicted direction
        for (const auto& [label, value] : vectors)
            lines.push_back(GmChatLine{39, FormatGmPositionLine(prefix, label, (*value)[0], (*value)[1], (*value)[2])});
        lines.push_back(GmChatLine{39, FormatText("\xB8\xF3\xBD\xBA\xC5\xCD\xB0\xA1 \xC5\xB8\xB0\xD9\xC6\xC3\xC7\xD1 "
                                                  "\xC0\xAF\xC0\xFA : %d",
                                                  0)});
        lines.push_back(GmChatLine{39, FormatText("%s\xBE\xD7\xBC\xC7 : %d", prefix, static_cast<int>(monster.action))});
        lines.push_back(GmChatLine{39, std::string(19, '-')});
    }
    command.result().handled = false;
}

void GmMonsterInfoByName(GmCommand& command)
{
    MonsterInfo(command, false);
}

void GmMonsterInfoByKind(GmCommand& command)
{
    MonsterInfo(command, true);
}

void GmOneKillOn(GmCommand& command)
{
    // The four bytes are the number 1 with its low byte first. Switching off uses the same opcode
    // with 0.
    command.result().packets.push_back(WorldPacket{0xF712, {1, 0, 0, 0}});
}

void GmOneKillOff(GmCommand& command)
{
    command.result().packets.push_back(WorldPacket{0xF712, {0, 0, 0, 0}});
}

void GmSpawnByKind(GmCommand& command)
{
    SpawnByKind(command, 0xF704);
}

// Differs from the plain spawn by opcode alone, 0xF70F in place of 0xF704; the pair of handlers by
// name uses the same two.
void GmSpawnAllByKind(GmCommand& command)
{
    SpawnByKind(command, 0xF70F);
}

void GmSpawnByName(GmCommand& command)
{
    MonsterByName(command, 0xF704, true);
}

void GmSpawnAllByName(GmCommand& command)
{
    MonsterByName(command, 0xF70F, true);
}

void GmRemoveTarget(GmCommand& command)
{
    const GmCommandContext& context = command.context();
    // The target needs an id, an index and a listed name. Both optionals are tested before they
    // are read, and any gap leads to message 323.
    if (!context.targetMonsterId || !context.targetMonsterIndex || context.monsterNames == nullptr ||
        *context.targetMonsterIndex >= context.monsterNames->size())
    {
        command.addLine(41, 323, {});
        return;
    }
    command.echo3(299, {}, {}, {});
    WorldPacket packet{0xF70E, {}};
    // Sends the id of the one targeted monster, whereas the removals by name and by kind send a
    // kind and a count.
    packet.appendU32(*context.targetMonsterId);
    command.result().packets.push_back(std::move(packet));
}

void GmRemoveByName(GmCommand& command)
{
    MonsterByName(command, 0xF705, false);
}

void GmRemoveByKind(GmCommand& command)
{
    const std::string text = command.textArgument();
    std::size_t position = 0;
    std::int32_t kind = 0, count = 1;
    if (ReadDecimalAt(text, position, kind))
    {
        // The count falls back to 1 only when it cannot be read. A typed 0 is passed on as 0,
        // while the spawn commands raise it to 1.
        if (!ReadDecimalAt(text, position, count))
            count = 1;
    }
    else
        kind = 0;
    const std::vector<std::string>* names = command.context().monsterNames;
    const auto index = static_cast<std::uint16_t>(kind);
    if (names != nullptr && index < names->size())
    {
        command.sendWordAndByte(0xF705, 299, (*names)[index], index, static_cast<std::uint8_t>(count));
        return;
    }
    // Shows the number as typed, not the 16-bit index that was checked: -1 is looked up as 65535
    // but reported as -1.
    command.addLine(41, 324, {{"<b>", std::to_string(kind)}});
}

void GmNpcCreateByName(GmCommand& command)
{
    NpcByName(command, 0);
}

void GmNpcRemoveByName(GmCommand& command)
{
    NpcByName(command, 1);
}

void GmNpcCreate(GmCommand& command)
{
    const std::string& line = command.line();
    std::size_t position = AfterCommandWord(line);
    std::int32_t map = 0, id = 0;
    if (ReadDecimalAt(line, position, map))
    {
        if (!ReadDecimalAt(line, position, id))
            id = 0;
    }
    else
        map = 0;
    std::optional<std::string> name;
    // The name is looked up only for maps 1 to 13. It serves the command's text and is no
    // condition: with no name found, the request still goes out with an empty one.
    if (map >= 1 && map <= 13)
        name = command.context().findNpcName(static_cast<std::uint8_t>(map), static_cast<std::uint16_t>(id));
    command.sendNpcCommand(0, name.value_or(std::string()), static_cast<std::uint8_t>(map),
                           static_cast<std::uint16_t>(id), 1);
}

void GmNpcRemove(GmCommand& command)
{
    const std::string text = command.textArgument();
    std::size_t position = 0;
    std::int32_t map = 0, id = 0;
    if (!ReadDecimalAt(text, position, map))
        map = 0;
    if (!ReadDecimalAt(text, position, id))
        id = 0;
    const std::optional<std::string> name =
        command.context().findNpcName(static_cast<std::uint8_t>(map), static_cast<std::uint16_t>(id));
    // Unlike creating, removing needs a known NPC. A failed lookup answers with message 325 and
    // both numbers, such as "3 261".
    if (!name)
    {
        command.addLine(41, 325, {{"<b>", std::to_string(map) + " " + std::to_string(id)}});
        return;
    }
    command.sendNpcCommand(1, *name, static_cast<std::uint8_t>(map), static_cast<std::uint16_t>(id), 1);
}

// Every item whose name holds the typed bytes; the line then goes on as chat.
void GmItemList(GmCommand& command)
{
    const std::string pattern = QuotedArgument(command.arguments());
    std::vector<std::pair<std::uint16_t, const ItemRecord*>> matches;
    if (const ItemDefinitionMap* table = command.context().itemTable)
    {
        for (const auto& [key, record] : *table)
        {
            // Case counts here, unlike in the item info command, and an empty pattern matches
            // every record.
            if (record.nameText.find(pattern) != std::string::npos)
                matches.emplace_back(key, &record);
        }
    }
    std::vector<GmChatLine>& lines = command.result().lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back(GmChatLine{34, " "});
    lines.push_back(GmChatLine{34, FormatText("===='%s' \xBE\xC6\xC0\xCC\xC5\xDB \xB8\xF1\xB7\xCF %d\xB0\xB3====",
                                              pattern.c_str(), static_cast<int>(matches.size()))});
    for (const auto& [key, record] : matches)
    {
        // Splits the key into type and number: 0x1E05 is listed as 30 and 5. Records without a
        // name get no line.
        if (!record->nameText.empty())
            lines.push_back(GmChatLine{34, FormatText("%4d %4d %s", key >> 8, key & 0xFF, record->nameText.c_str())});
    }
    lines.push_back(GmChatLine{34, std::string(48, '=')});
    command.result().handled = false;
}

// Asks the server to roll a new random item's options. A refusal is shown and the line goes on
// as chat.
void GmNewRandomSimulate(GmCommand& command)
{
    static constexpr const char* kBadItem = "\xB7\xA3\xB4\xFD \xBE\xC6\xC0\xCC\xC5\xDB \xC1\xA4\xBA\xB8\xB0\xA1 "
                                            "\xC0\xDF \xB8\xF8 \x89\xE7\xBD\xC0\xB4\xCF\xB4\xD9. ";
    static constexpr const char* kNotRandom = "\xB7\xA3\xB4\xFD \xBE\xC6\xC0\xCC\xC5\xDB\xC0\xCC "
                                              "\xBE\xC6\xB4\xD5\xB4\xCF\xB4\xD9.";
    static constexpr const char* kNotNew = "\xBD\xC5\xB1\xD4 \xB7\xA3\xB4\xFD \xBE\xC6\xC0\xCC\xC5\xDB\xC0\xCC "
                                           "\xBE\xC6\xB4\xD5\xB4\xCF\xB4\xD9.";
    const std::string& line = command.line();
    std::size_t position = AfterCommandWord(line);
    std::int32_t kind = 0, number = 0, count = 0;
    // Holds the first reason for turning the command down. Null after the checks means that all of
    // them passed, so a refusal has a single exit and no packet is built before it.
    const char* refusal = nullptr;
    if (!ReadDecimalAt(line, position, kind) || !ReadDecimalAt(line, position, number) ||
        !ReadDecimalAt(line, position, count))
        refusal = kBadItem;
    else
    {
        // Type in the high byte, number in the low one: 30 and 5 give 0x1E05.
        const auto key = static_cast<std::uint16_t>(kind << 8 | (number & 0xFF));
        const ItemDefinitionMap* table = command.context().itemTable;
        // Without a table this is an empty iterator that must not be compared or read; the null
        // test on the next line comes first for that reason.
        const auto found = table != nullptr ? table->find(key) : ItemDefinitionMap::const_iterator{};
        if (table == nullptr || found == table->end())
            refusal = kBadItem;
        else if (!IsRandomItemDefinition(found->second))
            refusal = kNotRandom;
        else if (found->second.rawRecord.size() <= 93 || found->second.rawRecord[93] == 0)
            refusal = kNotNew;
    }
    if (refusal != nullptr)
    {
        command.result().lines.push_back(GmChatLine{41, refusal});
        command.result().handled = false;
        return;
    }
    WorldPacket packet{0xFA21, {}};
    // Type, number and count go out as three 32-bit values as they were typed, not as the packed
    // key used for the lookup.
    packet.appendU32(static_cast<std::uint32_t>(kind));
    packet.appendU32(static_cast<std::uint32_t>(number));
    packet.appendU32(static_cast<std::uint32_t>(count));
    const std::optional<std::string>& own = command.context().ownNameIfKnown;
    // The explicit length keeps the final zero byte of the substitute name, since a view made from
    // the literal alone would stop in front of it.
    AppendGmName(packet, own ? std::string_view(*own) : std::string_view("\xCE\x44\x91\x00", 4));
    command.result().packets.push_back(std::move(packet));
}

void GmItemInfo(GmCommand& command)
{
    const std::string name = QuotedArgument(command.arguments());
    if (const ItemDefinitionMap* table = command.context().itemTable)
    {
        for (const auto& [key, record] : *table)
        {
            // The whole name has to match, with ASCII case ignored, and the first match in table
            // order ends the search.
            if (SameTextIgnoringAsciiCase(record.nameText, name))
            {
                command.result().lines.push_back(GmChatLine{
                    34, "[" + name + "] " +
                            FormatItemReport(static_cast<std::uint8_t>(key >> 8), record, command.context().messages)});
                return;
            }
        }
    }
    // Reached both when no name matches and when there is no item table.
    command.postMessage(255);
}

void GmQuestOpenByName(GmCommand& command)
{
    // Opening uses 0xF809 with message 259 and closing 0xF80A with 260, whether the quest is given
    // by name or by id.
    QuestByName(command, 0xF809, 259);
}

void GmQuestOpen(GmCommand& command)
{
    QuestById(command, 0xF809, 259);
}

void GmQuestCloseByName(GmCommand& command)
{
    QuestByName(command, 0xF80A, 260);
}

void GmQuestClose(GmCommand& command)
{
    QuestById(command, 0xF80A, 260);
}

void GmQuestAddByName(GmCommand& command)
{
    // The flag is true for adding and false for removing; the helpers hand it on and do not
    // otherwise depend on it.
    CharacterQuestByName(command, true);
}

void GmQuestAdd(GmCommand& command)
{
    CharacterQuestById(command, true);
}

void GmQuestRemoveByName(GmCommand& command)
{
    CharacterQuestByName(command, false);
}

void GmQuestRemove(GmCommand& command)
{
    CharacterQuestById(command, false);
}

void GmRecallItem(GmCommand& command)
{
    std::size_t position = 0;
    const std::string character = NextWord(command.arguments(), position);
    const std::string itemName = command.quotedTextAfter(character);
    if (const std::map<std::uint16_t, std::string>* names = command.context().itemNames)
    {
        for (const auto& [key, name] : *names)
        {
            // The map is walked in key order, so when several items share a name the one with the
            // lowest key is used.
            if (!SameTextIgnoringAsciiCase(name, itemName))
                continue;
            command.echo3(297, character, {}, itemName);
            WorldPacket packet{0xF703, {}};
            AppendGmName(packet, character);
            // High byte first, so type comes before number: 0x1E05 goes out as 1E 05. AppendU16
            // would write the two the other way round.
            packet.payload.push_back(static_cast<std::uint8_t>(key >> 8));
            packet.payload.push_back(static_cast<std::uint8_t>(key & 0xFF));
            command.result().packets.push_back(std::move(packet));
            return;
        }
    }
    // No item has this name, or there is no name table: the typed name is passed to a notice and
    // no packet is queued.
    command.postNotice(itemName);
}

} // namespace native
