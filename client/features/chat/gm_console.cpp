/*
 * Turns a typed chat line into a GM command's effects. DispatchGmCommand walks an ordered table,
 * takes the first entry with an alias that begins the line, checks the authority level and hands
 * the rest of the line to that entry's handler through a GmCommand. The handlers here send nothing
 * themselves: they fill one shared GmCommandResult with packets, echo lines, chat lines, message
 * ids and at most one client action for the caller to carry out. Parsing helpers pull names,
 * numbers and quoted text from the arguments, and the Append helpers fix the byte layout of the
 * payloads.
 */
#include "client/features/chat/gm_console.h"

#include "client/features/chat/chat_commands.h"
#include "client/features/chat/gm_command_handlers.h"
#include "client/features/items/item_tooltip.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

namespace native
{
namespace
{

// Channel of the refusal that GmCheckLevel queues. postNotice, postMessage and several handlers
// write the same 31 as a literal, so changing this constant moves the refusal alone.
constexpr std::uint8_t kGmRefusalChannel = 31;
constexpr std::uint32_t kGmRefusalMessage = 254;

bool IsGmBlank(char c)
{
    // std::isspace is undefined for negative values other than EOF, and Korean text bytes are
    // negative where char is signed, so the cast has to stay.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Folds A to Z and leaves other bytes as they are, so the result does not depend on the locale as
// std::tolower would.
char GmLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Length is the number of leading bytes that must match and must not exceed the size of text. An
// offset of 0 means the arguments start right after the matched bytes; another value overrides
// that. Entry 38 matches 11 bytes with offset 10, so its handler receives arguments that still
// begin with the blank.
GmAlias GmTextAlias(std::string_view text, std::size_t length, bool caseInsensitive, std::size_t offset)
{
    return GmAlias{text, length, caseInsensitive, 0, offset};
}

// The word to match comes from the client's messages when the line is tested. A nonzero messageId
// is what marks this kind of alias for GmAlias::match, so id 0 cannot be used here.
GmAlias GmMessageAlias(std::uint32_t messageId)
{
    return GmAlias{{}, 0, false, messageId, 0};
}

// Low byte first: 0x0102 is written as 02 01.
void AppendGmU16(WorldPacket& packet, std::uint16_t value)
{
    packet.payload.push_back(static_cast<std::uint8_t>(value & 0xFF));
    packet.payload.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Named character, or the GM's own one when the arguments name nobody.
std::string SendNameOrSelf(GmCommand& command, std::uint16_t opcode, std::uint32_t messageId)
{
    std::size_t position = 0;
    std::string name = NextWord(command.arguments(), position);
    // The name is filled in before the echo and the packet are built, so both carry the GM's own
    // name when none was typed.
    if (name.empty())
        name = command.context().ownName;
    command.echo(messageId, name, {});
    WorldPacket packet{opcode, {}};
    AppendGmName(packet, name);
    command.result().packets.push_back(std::move(packet));
    return name;
}

// The chat's own option commands (the message 6605 channel, the chat colour) answer these lines;
// the console only gives them their place in the matching order.
void GmChatOption(GmCommand& command)
{
    // DispatchGmCommand sets handled to true before it calls the handler. Clearing it here reports
    // the line as not handled, while the table search has still stopped at this entry.
    command.result().handled = false;
}

void GmCharOn(GmCommand& command)
{
    command.sendBare(263, 0xFA01);
}

void GmWarning(GmCommand& command)
{
    std::size_t position = 0;
    const std::string name = NextWord(command.arguments(), position);
    // Relies on the name standing at the very start of the arguments, because quotedTextAfter
    // skips by the name's length instead of searching for it.
    const std::string text = command.quotedTextAfter(name);
    command.echo(270, name, {});
    WorldPacket packet{0xFA07, {}};
    AppendGmName(packet, name);
    // No check for empty text: a warning without quoted text still goes out, with a count of 1 and
    // a single zero byte as its text.
    AppendGmCountedText(packet, text);
    command.result().packets.push_back(std::move(packet));
}

void GmWatch(GmCommand& command)
{
    command.sendName(271, 0xFA08);
}

void GmChatWatchOff(GmCommand& command)
{
    // The arguments are not read. The name to stop watching is the one the caller kept in the
    // context, and with none kept there is neither echo nor packet.
    const std::string& watched = command.context().rememberedText;
    if (watched.empty())
        return;
    command.echo(273, watched, {});
    command.result().packets.push_back(WorldPacket{0xFA0C, {}});
    // Counterpart of GmChatWatch, which stores the new name in the same field; the empty string
    // reports that the watch has ended.
    command.result().watchedName = std::string();
}

void GmChatWatch(GmCommand& command)
{
    std::size_t position = 0;
    const std::string name = NextWord(command.arguments(), position);
    // Hands the name back to the caller, since nothing in this console keeps state between lines.
    // GmChatWatchOff later expects it in the context's rememberedText.
    command.result().watchedName = name;
    command.echo(272, name, {});
    WorldPacket packet{0xFA0B, {}};
    AppendGmName(packet, name);
    command.result().packets.push_back(std::move(packet));
}

void GmSilenceOff(GmCommand& command)
{
    command.sendName(275, 0xFA0E);
}

void GmSilence(GmCommand& command)
{
    // Takes an optional number in front of the name, as in "12 Bob"; without one the packet
    // carries 0.
    command.sendIdAndName(274, 0xFA0D);
}

void GmStopOn(GmCommand& command)
{
    command.sendIdAndName(276, 0xFA0F);
}

void GmStopOff(GmCommand& command)
{
    command.sendName(277, 0xFA10);
}

void GmQuery(GmCommand& command)
{
    command.sendName(278, 0xF901);
}

void GmCure(GmCommand& command)
{
    SendNameOrSelf(command, 0xF801, 282);
    // Besides the packet, asks this client for action 10. It is requested whichever character the
    // command names.
    command.setClientAction(10, 0, 0);
}

void GmBagsClear(GmCommand& command)
{
    SendNameOrSelf(command, 0xF802, 283);
}

void GmEquipmentClear(GmCommand& command)
{
    SendNameOrSelf(command, 0xF803, 284);
}

void GmPvpOn(GmCommand& command)
{
    command.sendBare(266, 0xFA16);
}

void GmPvpOff(GmCommand& command)
{
    command.sendBare(265, 0xFA17);
}

void GmKick(GmCommand& command)
{
    command.sendName(289, 0xF804);
}

// The position in this list is the byte sent in packet 0xF701: GROW is 0, MONEY is 2 and DEATH is
// 18. Reordering or inserting a word changes what existing commands set; a new word belongs at the
// end, with the array size raised.
constexpr std::array<std::string_view, 19> kGmValueKeywords = {
    "GROW", "LEVEL", "MONEY", "STATPOINT", "SKILLPOINT", "STR", "DEX", "REC", "INT", "LUC",
    "WIS",  "HG",    "VG",    "CG",        "OG",         "IG",  "EXP", "KILL", "DEATH"};

// Expects a name, a keyword and a number. "Bob money 500" matches MONEY without regard to case and
// sends index 2, the value 500 and the name field for Bob.
void GmSetValue(GmCommand& command)
{
    const std::string& arguments = command.arguments();
    std::size_t position = 0;
    const std::string name = NextWord(arguments, position);
    const std::string keyword = NextWord(arguments, position);
    std::int32_t value = 0;
    // A missing or unreadable number becomes 0 and the command still goes out, so "Bob level" asks
    // for level 0.
    if (!keyword.empty() && !ReadDecimalAt(arguments, position, value))
        value = 0;
    std::optional<std::uint8_t> index;
    for (std::size_t i = 0; i < kGmValueKeywords.size() && !index; ++i)
    {
        const std::string_view candidate = kGmValueKeywords[i];
        // The size test comes first because std::equal walks the candidate's length over the
        // keyword and would read past a shorter one. It also stops a mere beginning such as "STAT"
        // from matching STATPOINT.
        if (candidate.size() == keyword.size() &&
            std::equal(candidate.begin(), candidate.end(), keyword.begin(),
                       [](char a, char b) { return GmLowerAscii(a) == GmLowerAscii(b); }))
            index = static_cast<std::uint8_t>(i);
    }
    // The Korean word is compared byte for byte and shares index 2 with MONEY.
    if (!index && keyword == "\xB5\xB7") // the Korean word for money
        index = 2;
    if (!index)
    {
        // An unknown or missing keyword ends here with message 293; no packet is queued.
        command.postMessage(293);
        return;
    }
    command.echo3(294, name, keyword, {});
    WorldPacket packet{0xF701, {}};
    packet.payload.push_back(*index);
    packet.appendU32(static_cast<std::uint32_t>(value));
    AppendGmName(packet, name);
    command.result().packets.push_back(std::move(packet));
}

void GmMakeItemByName(GmCommand& command)
{
    const GmCommand::QuotedCount named = command.quotedTextAndCount();
    // The lookup goes from the item's name to a 16-bit code, the reverse of GmGetItem, which
    // starts from numbers and looks up the name.
    const GmCommandContext::ItemCode key = command.context().findItemCode(named.text);
    if (!key.found)
    {
        // Shows the text as it was typed, so the GM can see which name was not found.
        command.postNotice(named.text);
        return;
    }
    command.echo3(295, {}, named.text, {});
    // The code holds the kind in its high byte and the number in its low byte: 0x0A05 becomes kind
    // 10, number 5.
    command.sendItemRequest(static_cast<std::uint8_t>(key.code >> 8), static_cast<std::uint8_t>(key.code & 0xFF),
                            static_cast<std::uint8_t>(named.count));
}

void GmGetItem(GmCommand& command)
{
    const std::string& arguments = command.arguments();
    std::size_t position = 0;
    std::int32_t kind = 0, number = 0, count = 1;
    // The numbers are read in order, and reading stops at the first one that is missing. What was
    // not read keeps its starting value: 0 for kind and number, 1 for the count.
    if (ReadDecimalAt(arguments, position, kind) && ReadDecimalAt(arguments, position, number))
    {
        // A count that is absent, zero or negative is taken as 1.
        if (!ReadDecimalAt(arguments, position, count) || count <= 0)
            count = 1;
    }
    // Both numbers are cut to a byte before the lookup, so the name that is checked belongs to the
    // very bytes that are sent. A typed kind of 266 is looked up and requested as 10.
    const auto kindByte = static_cast<std::uint8_t>(kind);
    const auto numberByte = static_cast<std::uint8_t>(number);
    const std::map<std::uint16_t, std::string>* names = command.context().itemNames;
    if (names == nullptr)
        return;
    // Same packing as the item code in GmMakeItemByName: kind 10 and number 5 give 10 * 256 + 5 =
    // 2565.
    const auto found = names->find(static_cast<std::uint16_t>(kindByte << 8 | numberByte));
    // A code missing from the map ends the command silently; a code that is present with an empty
    // name gets message 461 instead.
    if (found == names->end())
        return;
    if (found->second.empty())
    {
        command.postMessage(461);
        return;
    }
    command.echo3(295, {}, found->second, {});
    command.sendItemRequest(kindByte, numberByte, static_cast<std::uint8_t>(count));
}

void GmServerOn(GmCommand& command)
{
    command.sendBare(326, 0xF706);
}

void GmServerOff(GmCommand& command)
{
    command.sendBare(327, 0xF707);
}

void GmShutdown(GmCommand& command)
{
    command.sendBare(328, 0xF708);
}

void GmCheckBuildVersion(GmCommand& command)
{
    char text[40];
    // The longest result is 16 characters of label, 8 hex digits and the ending zero, 25 bytes in
    // all, so 40 leaves room. The line is shown locally and no packet is queued.
    std::snprintf(text, sizeof text, "BuildVersion: 0x%X", static_cast<unsigned>(command.context().buildVersion));
    command.result().lines.push_back(GmChatLine{31, text});
}

void GmCharOff(GmCommand& command)
{
    command.sendBare(264, 0xFA02);
}

void GmAttackOn(GmCommand& command)
{
    command.sendBare(265, 0xFA05);
}

void GmAttackOff(GmCommand& command)
{
    command.sendBare(266, 0xFA06);
}

// The auction commands: the name as a 20-byte field and a zero byte, then (for the recall) the
// number after the name.
void AppendGmAuctionName(WorldPacket& packet, std::string_view name)
{
    // One byte longer than what is copied, so the last byte stays zero even for a name of 20 bytes
    // or more. AppendGmName has the same width but may fill all 21 bytes.
    std::array<std::uint8_t, 21> field{};
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 20), field.begin());
    packet.payload.insert(packet.payload.end(), field.begin(), field.end());
}

void GmAuctionRecall(GmCommand& command)
{
    std::size_t position = 0;
    const std::string name = NextWord(command.arguments(), position);
    std::int32_t number = 0;
    // The number is looked for after the name, at the position NextWord left behind. Without a
    // name or a number it is 0, and the packet is still sent.
    if (name.empty() || !ReadDecimalAt(command.arguments(), position, number))
        number = 0;
    command.addLine(31, 7140, {{"<p>", name}, {"<v>", std::to_string(number)}});
    WorldPacket packet{0xFA19, {}};
    AppendGmAuctionName(packet, name);
    // Writes the number as four bytes, low byte first: 258 goes out as 02 01 00 00. The cast to
    // unsigned makes the shift of a negative number well defined on every compiler.
    for (int shift = 0; shift < 32; shift += 8)
        packet.payload.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(number) >> shift));
    command.result().packets.push_back(std::move(packet));
}

void GmAuctionSearch(GmCommand& command)
{
    std::size_t position = 0;
    const std::string name = NextWord(command.arguments(), position);
    command.addLine(31, 7141, {{"<p>", name}});
    WorldPacket packet{0xFA1A, {}};
    AppendGmAuctionName(packet, name);
    command.result().packets.push_back(std::move(packet));
}

void GmAutoCureOff(GmCommand& command)
{
    // Action 9 is a switch whose state travels in the flag, 0 here and 1 in GmAutoCureOn; its
    // value is not used and stays 0.
    command.setClientAction(9, 0, 0);
}

void GmAutoCureOn(GmCommand& command)
{
    command.setClientAction(9, 0, 1);
}

void GmBanCancel(GmCommand& command)
{
    command.sendName(292, 0xF806);
}

void GmBan(GmCommand& command)
{
    // The number comes before the name, as in "3 Bob". GmAccountBan reads the same form and
    // differs in its opcode.
    command.sendCountAndName(0xF805);
}

void GmAccountKick(GmCommand& command)
{
    // Shows message 289, as GmKick does; the opcode is what tells the two requests apart.
    command.sendName(289, 0xF709);
}

void GmAccountBanCancel(GmCommand& command)
{
    command.sendName(292, 0xF70B);
}

void GmAccountBan(GmCommand& command)
{
    command.sendCountAndName(0xF70A);
}

void GmCameraLimitOn(GmCommand& command)
{
    // Action 5 uses the flag as its state, like action 9, whereas the fog actions carry their
    // distance in the value.
    command.setClientAction(5, 0, 1);
}

void GmCameraLimitOff(GmCommand& command)
{
    command.setClientAction(5, 0, 0);
}

// The display commands that only change what this client shows.
void GmFogStart(GmCommand& command)
{
    // Text without a leading number counts as 0 and the action is still set.
    command.setClientAction(6, command.leadingNumber(), 0);
}

void GmFogEnd(GmCommand& command)
{
    command.setClientAction(7, command.leadingNumber(), 0);
}

// The level shown for the GM's own weapon while it stays equipped; a missing or negative number
// does nothing.
void GmItemLevel(GmCommand& command)
{
    std::size_t position = 0;
    std::int32_t level = 0;
    if (!ReadDecimalAt(command.arguments(), position, level) || level < 0)
        return;
    command.setClientAction(2, level, 0);
    // The placeholder "<p>" is filled with another client message, 5289, and "<v>" with the level.
    // A missing text for message 218 drops this line but not the action set above.
    command.addLine(34, 218, {{"<p>", ChatCommandWord(command.context().messages, 5289)},
                              {"<v>", std::to_string(level)}});
}

void GmGrantAuthority(GmCommand& command)
{
    const std::string& arguments = command.arguments();
    std::size_t position = 0;
    std::int32_t level = 0;
    // The level stands before the name. When no number can be read, the read position still points
    // at the first word, so "Bob" alone is taken as the name with level 0.
    if (!ReadDecimalAt(arguments, position, level))
        level = 0;
    const std::string name = NextWord(arguments, position);
    command.echo(329, name, std::to_string(level));
    WorldPacket packet{0xF601, {}};
    packet.payload.push_back(static_cast<std::uint8_t>(level));
    AppendGmName(packet, name);
    command.result().packets.push_back(std::move(packet));
}

void GmChatNotice(GmCommand& command)
{
    command.sendIdAndText(0xF907);
}

void GmChatNoticeOff(GmCommand& command)
{
    // A cancel reuses the opcode of the notice it ends, here that of GmChatNotice;
    // sendNoticeCancel supplies the empty content. The two flags must match the layout of that
    // notice, which is why the whisper and faction forms differ.
    command.sendNoticeCancel(0xF907, false, false);
}

void GmWhisperNoticeOff(GmCommand& command)
{
    command.sendNoticeCancel(0xF908, true, false);
}

void GmNoticeOff(GmCommand& command)
{
    command.sendNoticeCancel(0xF90B, false, false);
}

void GmMapNoticeOff(GmCommand& command)
{
    command.sendNoticeCancel(0xF909, false, false);
}

void GmFactionNoticeOff(GmCommand& command)
{
    command.sendNoticeCancel(0xF90A, false, true);
}

void GmMasterNotice(GmCommand& command)
{
    const std::string text = QuotedArgument(command.arguments());
    // An empty or missing text drops the command without echo or packet, as the other notice
    // commands do.
    if (text.empty())
        return;
    command.echo(257, {}, {});
    WorldPacket packet{0xF906, {}};
    AppendGmCountedText(packet, text);
    command.result().packets.push_back(std::move(packet));
}

// A notice's tail: an optional notice number (digits first), then the quoted text.
struct NumberedNoticeText
{
    std::uint16_t number = 0;
    std::string text;
};

// Splits 12 "hello" into number 12 and text hello. Without a leading digit the number stays 0 and
// the whole input is searched for the quoted text.
NumberedNoticeText NumberedNotice(std::string_view rest)
{
    NumberedNoticeText notice;
    std::size_t textStart = 0;
    // Looks at the very first byte, so callers must pass the text with the separator after their
    // own first word already removed; a leading blank would hide the number.
    if (!rest.empty() && rest.front() >= '0' && rest.front() <= '9')
    {
        // With no space after the digits the whole rest counts as the number and nothing is left
        // to hold a text. The min turns npos into a position that substr accepts.
        textStart = std::min(rest.find(' '), rest.size());
        std::size_t digits = 0;
        std::int32_t value = 0;
        ReadDecimalAt(rest.substr(0, textStart), digits, value);
        notice.number = static_cast<std::uint16_t>(value);
    }
    notice.text = QuotedArgument(rest.substr(textStart));
    return notice;
}

void GmWhisperNotice(GmCommand& command)
{
    const std::string& arguments = command.arguments();
    std::size_t position = 0;
    const std::string name = NextWord(arguments, position);
    if (name.empty())
        return;
    // Skips the name and one separator. For a name that ends the arguments the sum would be one
    // past the end, where substr throws, so it is limited to the size.
    const std::string_view rest = std::string_view(arguments).substr(std::min(name.size() + 1, arguments.size()));
    const auto [number, text] = NumberedNotice(rest);
    if (text.empty())
        return;
    command.echo(257, {}, {});
    WorldPacket packet{0xF908, {}};
    AppendGmName(packet, name);
    // The layout is name, number, counted text. sendNoticeCancel builds its named form to the same
    // pattern, so a change here needs one there.
    AppendGmU16(packet, number);
    AppendGmCountedText(packet, text);
    command.result().packets.push_back(std::move(packet));
}

void GmNotice(GmCommand& command)
{
    command.sendIdAndText(0xF90B);
}

void GmMapNotice(GmCommand& command)
{
    command.sendIdAndText(0xF909);
}

// Moves a character to a position on a map: the watch request that reports where the character
// stands, then the move itself with the position as floats and the map cut to 16 bits.
void GmCharacterMove(GmCommand& command)
{
    const GmNameAndPosition target = ParseNameAndPosition(command.arguments());
    command.echo(279, target.name, {});
    // This request is queued ahead of the move, and packets go into the list in the order they are
    // added, so swapping the blocks would swap the two requests.
    WorldPacket where{0xFA08, {}};
    AppendGmName(where, target.name);
    command.result().packets.push_back(std::move(where));
    command.echoWhereabouts(target);
    WorldPacket move{0xF905, {}};
    AppendGmName(move, target.name);
    float x = static_cast<float>(target.x);
    // The second typed number goes out as the z coordinate.
    float z = static_cast<float>(target.y);
    std::uint32_t bits = 0;
    // Copies the float's bit pattern instead of converting its value: a typed 100 is sent as
    // 0x42C80000. memcpy does this without breaking the aliasing rules.
    std::memcpy(&bits, &x, sizeof bits);
    move.appendU32(bits);
    std::memcpy(&bits, &z, sizeof bits);
    move.appendU32(bits);
    // The cut to 16 bits turns a map of -1 into 0xFFFF.
    AppendGmU16(move, static_cast<std::uint16_t>(target.map));
    command.result().packets.push_back(std::move(move));
}

// A notice to one faction: its word (light or dark), an optional notice number, the quoted text.
void GmFactionNotice(GmCommand& command)
{
    const std::string& arguments = command.arguments();
    std::size_t position = 0;
    const std::string word = NextWord(arguments, position);
    std::uint8_t faction = 0;
    // Byte-exact comparison with the Korean word; light is sent as 0 and dark as 1.
    if (word == "\xBA\xFB") // light
        faction = 0;
    else if (word == "\xBE\xEE\xB5\xD2") // dark
        faction = 1;
    else
    {
        // Another first word, or none, is answered with message 256 and nothing is sent.
        command.postMessage(256);
        return;
    }
    const std::string_view rest = std::string_view(arguments).substr(std::min(word.size() + 1, arguments.size()));
    const auto [number, text] = NumberedNotice(rest);
    if (text.empty())
        return;
    command.echo(257, {}, {});
    WorldPacket packet{0xF90A, {}};
    // The faction byte comes before the number. sendNoticeCancel writes one zero byte in this
    // place when its extraByte is set.
    packet.payload.push_back(faction);
    AppendGmU16(packet, number);
    AppendGmCountedText(packet, text);
    command.result().packets.push_back(std::move(packet));
}

void SendEventSwitch(GmCommand& command, bool on)
{
    const std::string text = QuotedArgument(command.arguments());
    if (text.empty())
        return;
    command.echo3(285, {}, text, {});
    // The cast is required: a conditional between two int literals chosen at run time would be a
    // narrowing conversion inside the braces.
    WorldPacket packet{static_cast<std::uint16_t>(on ? 0xF80D : 0xF80E), {}};
    // The quoted text is sent as a fixed 21-byte name field, not as counted text, so anything
    // longer is cut.
    AppendGmName(packet, text);
    command.result().packets.push_back(std::move(packet));
}

void SendEventRegistration(GmCommand& command, bool add)
{
    std::size_t position = 0;
    const std::string token = NextWord(command.arguments(), position);
    // Expects one plain word first and then the quoted text, which is found by skipping the word's
    // length and one separator.
    const std::string text = command.quotedTextAfter(token);
    command.echo3(add ? 287 : 288, token, text, {});
    WorldPacket packet{static_cast<std::uint16_t>(add ? 0xF80F : 0xF810), {}};
    AppendGmName(packet, token);
    // Two fixed fields of 21 bytes in a row, the word and then the text. Neither is checked for
    // being empty, so the packet goes out with zero bytes for a missing part.
    AppendGmName(packet, text);
    command.result().packets.push_back(std::move(packet));
}

void GmEventOn(GmCommand& command)
{
    SendEventSwitch(command, true);
}

void GmEventOff(GmCommand& command)
{
    SendEventSwitch(command, false);
}

void GmEventAdd(GmCommand& command)
{
    SendEventRegistration(command, true);
}

void GmEventRemove(GmCommand& command)
{
    SendEventRegistration(command, false);
}

void GmRevokeAuthority(GmCommand& command)
{
    command.sendName(330, 0xF602);
}

void GmRawCommand(GmCommand& command)
{
    WorldPacket packet{0xF603, {}};
    // Forwards the arguments unparsed and adds no echo, so this console shows nothing for the
    // line.
    AppendGmCountedText(packet, command.arguments());
    command.result().packets.push_back(std::move(packet));
}

// Pairs aliases with the level that GmCheckLevel tests and with a handler. Aliases with a trailing
// blank need a separator to be typed, so "/kick" alone does not match; those without one match as
// plain beginnings, so "/cure" also accepts text that follows directly.
std::vector<GmCommandEntry> BuildGmCommandTable()
{
    // Order matters, because the first match wins. "/cwatch off" must stand before "/cwatch ",
    // "/chatcolor off" before "/chatcolor" and "/mera t" before "/mera ", or the shorter text
    // would take the line and treat the rest as arguments. The same holds for Korean words that
    // begin a longer one. In entry 38 the literal is split before "2" because a hex escape would
    // otherwise swallow that digit.
    return {
        {{GmTextAlias("/\xC5\xF5\xB8\xED\xBC\xB3\xC1\xA4", 9, false, 0), GmTextAlias("/char on", 8, false, 0)}, 5, GmCharOn}, // 1
        {{GmTextAlias("/mobkillarea ", 13, false, 0)}, 5, GmKillArea}, // 2
        {{GmMessageAlias(6605)}, 255, GmChatOption}, // 3
        {{GmTextAlias("/\xB8\xF7\xC1\xA4\xBA\xB8", 7, false, 0)}, 255, GmMonsterState}, // 4
        {{GmTextAlias("/CheckBuildVersion", 18, false, 0)}, 255, GmCheckBuildVersion}, // 5
        {{GmTextAlias("/\xC5\xF5\xB8\xED\xC7\xD8\xC1\xA6", 9, false, 0), GmTextAlias("/char off", 9, false, 0)}, 5, GmCharOff}, // 6
        {{GmTextAlias("/\xB0\xF8\xB0\xDD\xBC\xB3\xC1\xA4", 9, false, 0), GmTextAlias("/attack on", 10, false, 0)}, 5, GmAttackOn}, // 7
        {{GmTextAlias("/\xB0\xF8\xB0\xDD\xC7\xD8\xC1\xA6", 9, false, 0), GmTextAlias("/attack off", 11, false, 0)}, 5, GmAttackOff}, // 8
        {{GmTextAlias("/effectpos", 10, false, 0)}, 5, GmEffectPosition}, // 9
        {{GmTextAlias("/\xC0\xCC\xB5\xBF ", 6, false, 0), GmTextAlias("/amove ", 7, false, 0)}, 5, GmMoveToCharacter}, // 10
        {{GmTextAlias("/\xC1\xB8\xC0\xCC\xB5\xBF ", 8, false, 0), GmTextAlias("/bmove ", 7, false, 0)}, 5, GmMoveToPosition}, // 11
        {{GmTextAlias("/\xB8\xCA\xC0\xCC\xB5\xBF", 7, false, 0), GmTextAlias("/cmove", 6, false, 0)}, 5, GmMoveToMap}, // 12
        {{GmTextAlias("/itemlv", 7, false, 0)}, 5, GmItemLevel}, // 13
        {{GmTextAlias("/\xC1\xF8\xBF\xB5\xBC\xD2\xC8\xAF", 9, false, 0), GmTextAlias("/xcall", 6, false, 0)}, 5, GmCallFaction}, // 14
        {{GmTextAlias("/tacticszone", 12, false, 0)}, 5, GmTacticsZone}, // 15
        {{GmTextAlias("/fogstart ", 9, false, 0)}, 5, GmFogStart}, // 16
        {{GmTextAlias("/fogend ", 7, false, 0)}, 5, GmFogEnd}, // 17
        {{GmTextAlias("/itemlist ", 9, false, 0)}, 5, GmItemList}, // 18
        {{GmTextAlias("/\xB1\xE6\xC1\xB8\xC0\xCC\xB5\xBF ", 10, false, 0), GmTextAlias("/gmove ", 7, false, 0)}, 5, GmGuildMove}, // 19
        {{GmTextAlias("/\xB0\xE6\xB0\xED ", 6, false, 0), GmTextAlias("/warning ", 9, false, 0)}, 5, GmWarning}, // 20
        {{GmTextAlias("/\xB0\xA8\xBD\xC3 ", 6, false, 0), GmTextAlias("/watch ", 7, false, 0)}, 5, GmWatch}, // 21
        {{GmTextAlias("/\xB4\xEB\xC8\xAD\xB0\xA8\xBD\xC3\xC7\xD8\xC1\xA6 ", 14, false, 0), GmTextAlias("/cwatch off", 11, false, 0)}, 5, GmChatWatchOff}, // 22
        {{GmTextAlias("/\xB4\xEB\xC8\xAD\xB0\xA8\xBD\xC3 ", 10, false, 0), GmTextAlias("/cwatch ", 8, false, 0)}, 5, GmChatWatch}, // 23
        {{GmTextAlias("/\xC3\xA4\xB1\xDD\xC7\xD8\xC1\xA6 ", 10, false, 0), GmTextAlias("/silence off", 12, false, 0)}, 5, GmSilenceOff}, // 24
        {{GmTextAlias("/\xC3\xA4\xB1\xDD ", 6, false, 0), GmTextAlias("/silence ", 9, false, 0)}, 5, GmSilence}, // 25
        {{GmTextAlias("/\xC0\xCC\xB5\xBF\xB1\xDD\xC1\xF6 ", 10, false, 0), GmTextAlias("/stopon ", 8, false, 0)}, 5, GmStopOn}, // 26
        {{GmTextAlias("/\xC0\xCC\xB5\xBF\xB1\xDD\xC1\xF6\xC7\xD8\xC1\xA6 ", 14, false, 0), GmTextAlias("/stopoff ", 9, false, 0)}, 5, GmStopOff}, // 27
        {{GmTextAlias("/newrandsimulate", 16, true, 0)}, 255, GmNewRandomSimulate}, // 28
        {{GmTextAlias("/\xC1\xB6\xC8\xB8 ", 6, false, 0), GmTextAlias("/quiry ", 7, false, 0)}, 4, GmQuery}, // 29
        {{GmTextAlias("/\xC4\xB3\xB8\xAF\xC0\xCC\xB5\xBF ", 10, false, 0), GmTextAlias("/asummon ", 9, false, 0)}, 4, GmSummonCharacter}, // 30
        {{GmTextAlias("/\xC4\xB3\xB8\xAF\xC1\xB8\xC0\xCC\xB5\xBF ", 12, false, 0), GmTextAlias("/bsummon ", 9, false, 0)}, 4, GmCharacterMove}, // 31
        {{GmTextAlias("/\xC6\xC4\xC6\xBC\xC0\xCC\xB5\xBF ", 10, false, 0), GmTextAlias("/partysummon ", 13, false, 0)}, 4, GmSummonParty}, // 32
        {{GmTextAlias("/\xBE\xC6\xC0\xCC\xC5\xDB\xBA\xB8\xB1\xE2 ", 12, false, 0), GmTextAlias("/item ", 6, false, 0)}, 4, GmItemInfo}, // 33
        {{GmTextAlias("/\xB8\xF7\xBA\xB8\xB1\xE2 ", 8, false, 0)}, 4, GmMonsterInfoByName}, // 34
        {{GmTextAlias("/mob ", 5, false, 0)}, 4, GmMonsterInfoByKind}, // 35
        {{GmTextAlias("/\xB1\xE6\xBF\xF8\xB5\xEE\xB1\xDE ", 10, false, 0)}, 4, GmGuildGradeTokens}, // 36
        {{GmTextAlias("/guildgrade ", 12, false, 0)}, 4, GmGuildGradeQuoted}, // 37
        {{GmTextAlias("/\xB1\xE6\xBF\xF8\xB5\xEE\xB1\xDE" "2 ", 11, false, 10)}, 4, GmGuildGradeByIdTokens}, // 38
        {{GmTextAlias("/guildgrade2 ", 13, false, 0)}, 4, GmGuildGradeByIdQuoted}, // 39
        {{GmTextAlias("/\xB1\xE6\xB5\xE5\xBC\xF8\xC0\xA7 ", 10, false, 0), GmTextAlias("/guildrank ", 11, false, 0)}, 4, GmGuildRank}, // 40
        {{GmTextAlias("/\xB1\xE6\xB5\xE5\xC6\xF7\xC0\xCE\xC6\xAE ", 12, false, 0), GmTextAlias("/guildpoint ", 12, false, 0)}, 4, GmGuildPoints}, // 41
        {{GmTextAlias("/\xC3\xAA\xB0\xF8\xC1\xF6\xC7\xD8\xC1\xA6", 11, false, 0)}, 4, GmChatNoticeOff}, // 42
        {{GmTextAlias("/\xB1\xD3\xB0\xF8\xC1\xF6\xC7\xD8\xC1\xA6", 11, false, 0)}, 4, GmWhisperNoticeOff}, // 43
        {{GmTextAlias("/\xB0\xF8\xC1\xF6\xC7\xD8\xC1\xA6", 9, false, 0)}, 4, GmNoticeOff}, // 44
        {{GmTextAlias("/\xB8\xCA\xB0\xF8\xC1\xF6\xC7\xD8\xC1\xA6", 11, false, 0)}, 4, GmMapNoticeOff}, // 45
        {{GmTextAlias("/\xC1\xBE\xC1\xB7\xB0\xF8\xC1\xF6\xC7\xD8\xC1\xA6", 13, false, 0)}, 4, GmFactionNoticeOff}, // 46
        {{GmTextAlias("/\xBF\xEE\xBF\xB5\xC0\xDA\xB0\xF8\xC1\xF6 ", 12, false, 0), GmTextAlias("/gmnotice ", 10, false, 0)}, 4, GmMasterNotice}, // 47
        {{GmTextAlias("/\xC3\xAA\xB0\xF8\xC1\xF6 ", 8, false, 0), GmTextAlias("/cnotice ", 9, false, 0)}, 4, GmChatNotice}, // 48
        {{GmTextAlias("/\xB1\xD3\xB0\xF8\xC1\xF6 ", 8, false, 0), GmTextAlias("/wnotice ", 9, false, 0)}, 4, GmWhisperNotice}, // 49
        {{GmTextAlias("/\xB0\xF8\xC1\xF6 ", 6, false, 0), GmTextAlias("/notice ", 8, false, 0)}, 4, GmNotice}, // 50
        {{GmTextAlias("/\xB8\xCA\xB0\xF8\xC1\xF6 ", 8, false, 0), GmTextAlias("/znotice ", 9, false, 0)}, 4, GmMapNotice}, // 51
        {{GmTextAlias("/\xC1\xBE\xC1\xB7\xB0\xF8\xC1\xF6 ", 10, false, 0), GmTextAlias("/bnotice ", 9, false, 0)}, 4, GmFactionNotice}, // 52
        {{GmTextAlias("/\xB0\xE6\xB8\xC5\xC8\xB8\xBC\xF6 ", 10, false, 0), GmTextAlias("/auctionrecall ", 15, false, 0)}, 4, GmAuctionRecall}, // 53
        {{GmTextAlias("/\xB0\xE6\xB8\xC5\xB0\xCB\xBB\xF6 ", 10, false, 0), GmTextAlias("/auctionsearch ", 15, false, 0)}, 4, GmAuctionSearch}, // 54
        {{GmTextAlias("/\xC4\xA1\xB7\xE1", 5, false, 0), GmTextAlias("/cure", 5, false, 0)}, 3, GmCure}, // 55
        {{GmTextAlias("/\xC0\xDA\xB5\xBF\xC4\xA1\xB7\xE1\xC7\xD8\xC1\xA6", 13, false, 0), GmTextAlias("/noautocure", 11, false, 0)}, 255, GmAutoCureOff}, // 56
        {{GmTextAlias("/\xC0\xDA\xB5\xBF\xC4\xA1\xB7\xE1", 9, false, 0), GmTextAlias("/autocure", 9, false, 0)}, 255, GmAutoCureOn}, // 57
        {{GmTextAlias("/\xC0\xCE\xBA\xA5\xC3\xBB\xBC\xD2", 9, false, 0), GmTextAlias("/iclear", 7, false, 0)}, 3, GmBagsClear}, // 58
        {{GmTextAlias("/\xC0\xE5\xC2\xF8\xC3\xBB\xBC\xD2", 9, false, 0), GmTextAlias("/eclear", 7, false, 0)}, 3, GmEquipmentClear}, // 59
        {{GmTextAlias("/\xC4\xF9\xBD\xBA\xC6\xAE\xBF\xC0\xC7\xC2 ", 12, false, 0)}, 3, GmQuestOpenByName}, // 60
        {{GmTextAlias("/queston ", 9, false, 0)}, 3, GmQuestOpen}, // 61
        {{GmTextAlias("/\xC4\xF9\xBD\xBA\xC6\xAE\xB4\xD9\xBF\xEE ", 12, false, 0)}, 3, GmQuestCloseByName}, // 62
        {{GmTextAlias("/questoff ", 10, false, 0)}, 3, GmQuestClose}, // 63
        {{GmTextAlias("/\xC4\xF9\xBD\xBA\xC6\xAE\xC3\xDF\xB0\xA1 ", 12, false, 0)}, 3, GmQuestAddByName}, // 64
        {{GmTextAlias("/questadd ", 10, false, 0)}, 3, GmQuestAdd}, // 65
        {{GmTextAlias("/pvpon", 6, false, 0)}, 255, GmPvpOn}, // 66
        {{GmTextAlias("/pvpoff", 7, false, 0)}, 255, GmPvpOff}, // 67
        {{GmTextAlias("/\xC4\xF9\xBD\xBA\xC6\xAE\xBB\xE8\xC1\xA6 ", 12, false, 0)}, 3, GmQuestRemoveByName}, // 68
        {{GmTextAlias("/questrem ", 10, false, 0)}, 3, GmQuestRemove}, // 69
        {{GmTextAlias("/\xC0\xCC\xBA\xA5\xC6\xAE\xBD\xC3\xC0\xDB ", 12, false, 0), GmTextAlias("/event on ", 10, false, 0)}, 3, GmEventOn}, // 70
        {{GmTextAlias("/\xC0\xCC\xBA\xA5\xC6\xAE\xC1\xBE\xB7\xE1 ", 12, false, 0), GmTextAlias("/event off ", 11, false, 0)}, 3, GmEventOff}, // 71
        {{GmTextAlias("/\xC0\xCC\xBA\xA5\xC6\xAE\xC3\xDF\xB0\xA1 ", 12, false, 0), GmTextAlias("/eventadd ", 10, false, 0)}, 3, GmEventAdd}, // 72
        {{GmTextAlias("/\xC0\xCC\xBA\xA5\xC6\xAE\xBB\xE8\xC1\xA6 ", 12, false, 0), GmTextAlias("/eventrem ", 10, false, 0)}, 3, GmEventRemove}, // 73
        {{GmTextAlias("/\xC5\xB1 ", 4, false, 0), GmTextAlias("/kick ", 6, false, 0)}, 3, GmKick}, // 74
        {{GmTextAlias("/\xB9\xEA\xC3\xEB\xBC\xD2 ", 8, false, 0), GmTextAlias("/bancan ", 8, false, 0)}, 3, GmBanCancel}, // 75
        {{GmTextAlias("/\xB9\xEA ", 4, false, 0), GmTextAlias("/ban ", 5, false, 0)}, 3, GmBan}, // 76
        {{GmTextAlias("/\xBC\xC2\xC6\xC3 ", 6, false, 0), GmTextAlias("/set ", 5, false, 0)}, 2, GmSetValue}, // 77
        {{GmTextAlias("/\xBB\xFD\xBC\xBA ", 6, false, 0), GmTextAlias("/imake ", 7, false, 0)}, 2, GmMakeItemByName}, // 78
        {{GmTextAlias("/\xB8\xAE\xC4\xDD\xBE\xC6\xC0\xCC\xC5\xDB ", 12, false, 0), GmTextAlias("/recallitem ", 12, false, 0)}, 2, GmRecallItem}, // 79
        {{GmTextAlias("/onekillon", 10, false, 0)}, 2, GmOneKillOn}, // 80
        {{GmTextAlias("/onekilloff", 11, false, 0)}, 2, GmOneKillOff}, // 81
        {{GmTextAlias("/\xBE\xC6\xC0\xCC\xC5\xDB ", 8, false, 0), GmTextAlias("/getitem ", 9, false, 0)}, 2, GmGetItem}, // 82
        {{GmTextAlias("/mmake ", 7, false, 0)}, 2, GmSpawnByKind}, // 83
        {{GmTextAlias("/\xB8\xF7\xBB\xFD\xBC\xBA ", 8, false, 0)}, 2, GmSpawnByName}, // 84
        {{GmTextAlias("/\xB8\xF7\xBB\xE8\xC1\xA6 t", 9, false, 0), GmTextAlias("/mera t", 7, false, 0)}, 2, GmRemoveTarget}, // 85
        {{GmTextAlias("/\xB8\xF7\xBB\xE8\xC1\xA6 ", 8, false, 0)}, 2, GmRemoveByName}, // 86
        {{GmTextAlias("/mera ", 6, false, 0)}, 2, GmRemoveByKind}, // 87
        {{GmTextAlias("/mmakeall ", 10, false, 0)}, 255, GmSpawnAllByKind}, // 88
        {{GmTextAlias("/\xB8\xF7\xBB\xFD\xBC\xBA\xC0\xFC\xC3\xBC ", 12, false, 0)}, 2, GmSpawnAllByName}, // 89
        {{GmTextAlias("/NPC\xBB\xFD\xBC\xBA ", 9, true, 0)}, 2, GmNpcCreateByName}, // 90
        {{GmTextAlias("/nmake ", 7, false, 0)}, 2, GmNpcCreate}, // 91
        {{GmTextAlias("/NPC\xBB\xE8\xC1\xA6 ", 9, true, 0)}, 2, GmNpcRemoveByName}, // 92
        {{GmTextAlias("/nera ", 6, false, 0)}, 2, GmNpcRemove}, // 93
        {{GmTextAlias("/\xC0\xAF\xC0\xFA\xC5\xB1 ", 8, false, 0), GmTextAlias("/akick ", 7, false, 0)}, 2, GmAccountKick}, // 94
        {{GmTextAlias("/\xC0\xAF\xC0\xFA\xB9\xEA\xC3\xEB\xBC\xD2 ", 12, false, 0), GmTextAlias("/abancan ", 9, false, 0)}, 2, GmAccountBanCancel}, // 95
        {{GmTextAlias("/\xC0\xAF\xC0\xFA\xB9\xEA ", 8, false, 0), GmTextAlias("/aban ", 6, false, 0)}, 2, GmAccountBan}, // 96
        {{GmTextAlias("/\xBC\xAD\xB9\xF6\xC1\xA6\xC7\xD1\xC3\xEB\xBC\xD2", 13, false, 0), GmTextAlias("/server on", 10, false, 0)}, 2, GmServerOn}, // 97
        {{GmTextAlias("/\xBC\xAD\xB9\xF6\xC1\xA6\xC7\xD1", 9, false, 0), GmTextAlias("/server off", 11, false, 0)}, 2, GmServerOff}, // 98
        {{GmTextAlias("/\xBC\xAD\xB9\xF6\xB4\xD9\xBF\xEE", 9, false, 0), GmTextAlias("/shutdown", 9, false, 0)}, 2, GmShutdown}, // 99
        {{GmTextAlias("/chatcolor off", 14, true, 0), GmMessageAlias(6608)}, 255, GmChatOption}, // 100
        {{GmTextAlias("/chatcolor", 10, true, 0), GmMessageAlias(6607)}, 255, GmChatOption}, // 101
        {{GmTextAlias("/camlimit on", 12, true, 0)}, 255, GmCameraLimitOn}, // 102
        {{GmTextAlias("/camlimit off", 13, true, 0)}, 255, GmCameraLimitOff}, // 103
        {{GmTextAlias("/\xB1\xC7\xC7\xD1\xBA\xCE\xBF\xA9 ", 10, false, 0), GmTextAlias("/apower ", 8, false, 0)}, 1, GmGrantAuthority}, // 104
        {{GmTextAlias("/\xB1\xC7\xC7\xD1\xC3\xEB\xBC\xD2 ", 10, false, 0), GmTextAlias("/apowercan ", 11, false, 0)}, 1, GmRevokeAuthority}, // 105
        {{GmTextAlias("/\xB8\xED\xB7\xC9\xBE\xEE ", 8, false, 0), GmTextAlias("/cmd ", 5, false, 0)}, 1, GmRawCommand}, // 106

    };
}

} // namespace

// Tests whether the line begins with this alias and returns the index at which the arguments
// start, or nullopt.
std::optional<std::size_t> GmAlias::match(std::string_view line, const GmCommandContext& context) const
{
    if (messageId != 0)
    {
        const std::string word = ChatCommandWord(context.messages, messageId);
        // An empty word would match every line, so a message without text must be rejected here.
        if (word.empty() || line.size() < word.size() || line.substr(0, word.size()) != word)
            return std::nullopt;
        return word.size();
    }
    // A line shorter than the alias cannot match. Checking this first also guarantees that the
    // returned length lies within the line.
    if (line.size() < length)
        return std::nullopt;
    const std::string_view head = line.substr(0, length);
    const std::string_view want = text.substr(0, length);
    // The folding applies to both sides and to ASCII letters alone; Korean bytes outside that
    // range must match exactly.
    const bool same = caseInsensitive ? std::equal(head.begin(), head.end(), want.begin(),
                                                   [](char a, char b) { return GmLowerAscii(a) == GmLowerAscii(b); })
                                      : head == want;
    if (!same)
        return std::nullopt;
    return argumentOffset != 0 ? argumentOffset : length;
}

const std::vector<GmCommandEntry>& GmCommandTable()
{
    // Built once on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<GmCommandEntry> table = BuildGmCommandTable(); // thread-safe first use
    return table;
}

bool GmCheckLevel(const GmCommandContext& context, std::uint8_t level, GmCommandResult& result)
{
    // A lower number means more authority. 3 passes a level 5 entry, and so does 10, because
    // values up to 10 pass at every level; 11 is refused at level 5 but passes at 255.
    if (context.authority <= level || context.authority <= 10)
        return true;
    // The refusal is queued as a message id for the caller to show, not formatted here.
    result.messageLines.push_back(GmMessageLine{kGmRefusalMessage, kGmRefusalChannel, {}, {}});
    return false;
}

// Returns a result with handled still at its default when no alias matches, so the caller can tell
// a GM command from ordinary chat.
GmCommandResult DispatchGmCommand(std::string_view line, const GmCommandContext& context)
{
    GmCommandResult result;
    for (const GmCommandEntry& entry : GmCommandTable())
    {
        std::optional<std::size_t> offset;
        for (const GmAlias& alias : entry.aliases)
        {
            // The assignment inside the condition is intended: it keeps the argument position of
            // the alias that matched.
            if ((offset = alias.match(line, context)))
                break;
        }
        if (!offset)
            continue;
        // Set before the level check, so a refused command still counts as handled. It also has to
        // come before the handler runs, because GmChatOption clears it.
        result.handled = true;
        if (!GmCheckLevel(context, entry.level, result))
            return result;
        if (entry.handler == nullptr)
        {
            // An entry without a handler ends the search but reports the line as not handled.
            result.handled = false;
            return result;
        }
        // An alias that covers the whole line leaves no arguments; they are then an empty string,
        // which the parsing helpers accept.
        std::string arguments(*offset < line.size() ? line.substr(*offset) : std::string_view{});
        GmCommand command(std::move(arguments), context, result, std::string(line));
        entry.handler(command);
        return result;
    }
    return result;
}

// Fetches the message text and puts the values in. Returns nullopt when the message has no text,
// and callers then leave the line out.
std::optional<std::string> FormatGmMessage(const GmCommandContext& context, std::uint32_t messageId,
                                           const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string text = ChatCommandWord(context.messages, messageId);
    if (text.empty())
        return std::nullopt;
    for (const auto& [placeholder, value] : pairs)
    {
        // Searching for an empty string succeeds at position 0, which would insert the value at
        // the front of the text.
        if (placeholder.empty())
            continue;
        // Replaces the first occurrence for each pair, in the order given and on the text as
        // already changed. A placeholder that the message does not contain is skipped.
        const std::size_t at = text.find(placeholder);
        if (at != std::string::npos)
            text.replace(at, placeholder.size(), value);
    }
    return text;
}

// Picks the Korean object particle that follows a name: one form after a final consonant, the
// other after a vowel.
std::string KoreanParticleFor(const GmCommandContext& context, std::string_view name)
{
    static constexpr std::string_view kAfterConsonant = "\xC0\xBB"; // 을
    static constexpr std::string_view kAfterVowel = "\xB8\xA6";     // 를
    // The callback is optional and is asked about names of two bytes or more. A negative answer is
    // not final; the last character is still tested below.
    if (name.size() > 1 && context.endsWithFinalConsonant && context.endsWithFinalConsonant(name))
        return std::string(kAfterConsonant);
    if (name.empty())
        return std::string(kAfterVowel);
    const char last = GmLowerAscii(name.back());
    // These digits and letters end in a consonant when read aloud in Korean. "Kim" ends in m and
    // takes the consonant form, "Bob" ends in b and takes the vowel form.
    return std::string(std::string_view("013678lmnr").find(last) != std::string_view::npos ? kAfterConsonant
                                                                                          : kAfterVowel);
}

// Reads a signed decimal number after optional blanks. On "  -12 x" from position 0 it gives -12
// and moves the position to 5. On failure the value is untouched, which lets callers preset a
// default, but the blanks stay skipped.
bool ReadDecimalAt(std::string_view text, std::size_t& position, std::int32_t& value)
{
    while (position < text.size() && IsGmBlank(text[position]))
        ++position;
    // The sign is read through a separate index, so a sign without a digit after it is not
    // consumed.
    std::size_t at = position;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
        return false;
    long long magnitude = 0;
    bool overflow = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    {
        const int digit = text[at] - '0';
        // Tested before multiplying, since signed overflow is undefined. After an overflow the
        // loop goes on, so the position still ends up behind the last digit.
        if (overflow || magnitude > (LLONG_MAX - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    // strtol saturates at the range of long; what is kept is that number's low 32 bits
    const long long read = overflow ? (negative ? LLONG_MIN : LLONG_MAX) : (negative ? -magnitude : magnitude);
    // 4294967297 is kept as 1. A number too large for 64 bits saturates first, so it ends as -1,
    // or as 0 when it is negative.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned long long>(read)));
    position = at;
    return true;
}

GmNameAndPosition ParseNameAndPosition(std::string_view text)
{
    GmNameAndPosition record;
    std::size_t position = 0;
    record.name = NextWord(text, position);
    // Each number is read only if the one before it was found, so a later value cannot slide into
    // an earlier field. Missing fields keep the record's defaults, and the map may be left out.
    if (!record.name.empty() && ReadDecimalAt(text, position, record.x) && ReadDecimalAt(text, position, record.y))
        ReadDecimalAt(text, position, record.map);
    return record;
}

// Adds a field of exactly 21 bytes whatever the input: "Bob" is followed by 18 zero bytes, and a
// longer name is cut. The fields that follow in a packet depend on this fixed width.
void AppendGmName(WorldPacket& packet, std::string_view name)
{
    std::array<std::uint8_t, 21> field{};
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), field.size()), field.begin());
    packet.payload.insert(packet.payload.end(), field.begin(), field.end());
}

// The count includes an ending zero: "hello" is written as 6, the five letters and a 0. Empty text
// gives 1 and a 0. The count is one byte, so this form holds for texts of up to 254 bytes.
void AppendGmCountedText(WorldPacket& packet, std::string_view text)
{
    const auto count = static_cast<std::uint8_t>((text.size() + 1) & 0xFF);
    packet.payload.push_back(count);
    for (std::size_t i = 0; i < count; ++i)
        packet.payload.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

// The context and the result belong to the caller of the handler and must outlive this object. The
// arguments and the line are the command's own strings.
GmCommand::GmCommand(std::string arguments, const GmCommandContext& context, GmCommandResult& result,
                     std::string line)
    : arguments_(std::move(arguments)), context_(context), result_(result), line_(std::move(line))
{
}

// An absent number cannot be told from a typed 0. Handlers that need the difference, such as
// GmItemLevel, call ReadDecimalAt themselves.
std::int32_t GmCommand::leadingNumber() const
{
    std::size_t position = 0;
    std::int32_t value = 0;
    return ReadDecimalAt(arguments_, position, value) ? value : 0;
}

GmCommand::QuotedCount GmCommand::quotedTextAndCount() const
{
    QuotedCount quoted;
    std::size_t end = 0;
    // QuotedArgument reports through end where reading goes on, and the count is taken from there.
    // Without a number the count is 1, but a typed 0 or negative number is passed on as it is.
    quoted.text = QuotedArgument(arguments_, &end);
    std::int32_t count = 0;
    quoted.count = ReadDecimalAt(arguments_, end, count) ? count : 1;
    return quoted;
}

std::string GmCommand::textArgument() const
{
    // A single quote mark anywhere switches to the quoted form; otherwise the whole arguments are
    // used, blanks included.
    return arguments_.find('"') != std::string::npos ? QuotedArgument(arguments_) : arguments_;
}

// The token must be the word at the start of the arguments, followed by one separator: for "Bob"
// the search starts at index 4. The limit keeps substr from throwing when nothing follows.
std::string GmCommand::quotedTextAfter(std::string_view token) const
{
    const std::size_t skip = std::min(token.size() + 1, arguments_.size());
    return QuotedArgument(std::string_view(arguments_).substr(skip));
}

// Reads a number at the very start and returns the index of the space behind it, so "12 Bob" gives
// 12 and 2. Without a leading digit it returns 0 and leaves id alone, so callers must preset id.
std::size_t GmCommand::leadingId(std::uint16_t& id) const
{
    if (arguments_.empty() || arguments_.front() < '0' || arguments_.front() > '9')
        return 0;
    std::size_t space = arguments_.find(' ');
    // Without a space the whole text is taken as the number's word, and the returned index equals
    // the size, which leaves nothing for a name or text.
    if (space == std::string::npos)
        space = arguments_.size();
    std::size_t position = 0;
    std::int32_t value = 0;
    ReadDecimalAt(std::string_view(arguments_).substr(0, space), position, value);
    id = static_cast<std::uint16_t>(value);
    return space;
}

// For lines that need a channel of their own; echo and echo3 add text to echoLines without one.
void GmCommand::addLine(std::uint8_t channel, std::uint32_t messageId,
                        const std::vector<std::pair<std::string, std::string>>& pairs)
{
    if (std::optional<std::string> text = FormatGmMessage(context_, messageId, pairs))
        result_.lines.push_back(GmChatLine{channel, std::move(*text)});
}

// Fills "<p>" and "<v>". An empty argument removes its placeholder from the text. If the message
// has no text the line is dropped, but the callers queue their packets all the same.
void GmCommand::echo(std::uint32_t messageId, std::string_view p, std::string_view v)
{
    if (std::optional<std::string> text = FormatGmMessage(context_, messageId, {{"<p>", std::string(p)},
                                                                                {"<v>", std::string(v)}}))
        result_.echoLines.push_back(std::move(*text));
}

// Same as echo for messages that use "<p>", "<b>" and "<i>"; passing the wrong one of the two
// would leave placeholders visible.
void GmCommand::echo3(std::uint32_t messageId, std::string_view p, std::string_view b, std::string_view i)
{
    if (std::optional<std::string> text = FormatGmMessage(
            context_, messageId, {{"<p>", std::string(p)}, {"<b>", std::string(b)}, {"<i>", std::string(i)}}))
        result_.echoLines.push_back(std::move(*text));
}

// Builds the line by hand because the particle depends on the name. Message 281 supplies the
// ending, and without it no line is added.
void GmCommand::echoWhereabouts(const GmNameAndPosition& record)
{
    const std::string tail = ChatCommandWord(context_.messages, 281);
    if (tail.empty())
        return;
    const std::string particle = KoreanParticleFor(context_, record.name);
    // A map of -1 stands for no map and picks the short form, such as [10, 20]; map 3 gives [map3,
    // 10, 20].
    if (record.map == -1)
        result_.echoLines.push_back(
            FormatText("[%s]%s [%d, %d]%s", record.name.c_str(), particle.c_str(), record.x, record.y, tail.c_str()));
    else
        result_.echoLines.push_back(FormatText("[%s]%s [map%d, %d, %d]%s", record.name.c_str(), particle.c_str(),
                                               record.map, record.x, record.y, tail.c_str()));
}

// Queues id 296 together with the text. The message is not looked up here; like postMessage, this
// leaves the wording to the caller.
void GmCommand::postNotice(std::string_view text)
{
    result_.messageLines.push_back(GmMessageLine{296, 31, {}, std::string(text)});
}

void GmCommand::postMessage(std::uint32_t messageId)
{
    result_.messageLines.push_back(GmMessageLine{messageId, 31, {}, {}});
}

void GmCommand::setClientAction(std::uint8_t type, std::int32_t value, std::uint8_t flag)
{
    // A result holds one action, so a second call replaces the first. The struct takes the flag
    // before the value, the opposite of this method's parameters.
    result_.clientAction = GmClientAction{type, flag, value};
}

void GmCommand::sendName(std::uint32_t messageId, std::uint16_t opcode)
{
    std::size_t position = 0;
    const std::string name = NextWord(arguments_, position);
    echo(messageId, name, {});
    WorldPacket packet{opcode, {}};
    AppendGmName(packet, name);
    result_.packets.push_back(std::move(packet));
}

void GmCommand::sendCountAndName(std::uint16_t opcode)
{
    std::size_t position = 0;
    std::int32_t count = 0;
    if (!ReadDecimalAt(arguments_, position, count))
        count = 0;
    const std::string name = NextWord(arguments_, position);
    const auto n = static_cast<std::uint16_t>(count);
    // Decided on the 16-bit number that is sent, not on the typed one, so the echo agrees with the
    // packet. 0 shows message 290 and another number 291; a typed 65536 is cut to 0 and counts as
    // 0.
    echo(n == 0 ? 290 : 291, name, std::to_string(n));
    WorldPacket packet{opcode, {}};
    AppendGmU16(packet, n);
    AppendGmName(packet, name);
    result_.packets.push_back(std::move(packet));
}

void GmCommand::sendItemRequest(std::uint8_t kind, std::uint8_t number, std::uint8_t count)
{
    // Payload of three bytes: kind, number and count. Names were resolved before this point, so
    // callers must pass the split item code.
    result_.packets.push_back(WorldPacket{0xF702, {kind, number, count}});
}

void GmCommand::sendWordAndByte(std::uint16_t opcode, std::uint32_t messageId, std::string_view text,
                                std::uint16_t word, std::uint8_t byte)
{
    // The text appears in the echo alone; the packet identifies its subject by the 16-bit word.
    echo3(messageId, {}, text, {});
    WorldPacket packet{opcode, {}};
    AppendGmU16(packet, word);
    packet.payload.push_back(byte);
    result_.packets.push_back(std::move(packet));
}

void GmCommand::sendNpcCommand(std::uint8_t kind, std::string_view npcName, std::uint8_t map, std::uint16_t npcId,
                               std::uint8_t count)
{
    // The kind selects both the message and the opcode: 0 gives 295 and 0xF70C, 1 gives 299 and
    // 0xF70D. The two series must stay in step.
    echo3(295 + 4u * kind, {}, npcName, {});
    WorldPacket packet{static_cast<std::uint16_t>(0xF70C + kind), {}};
    packet.payload.push_back(map);
    AppendGmU16(packet, npcId);
    packet.payload.push_back(count);
    result_.packets.push_back(std::move(packet));
}

void GmCommand::sendIdAndName(std::uint32_t messageId, std::uint16_t opcode)
{
    std::uint16_t id = 0;
    // The position is 0 when there is no number, so NextWord then reads the name from the start
    // and the packet carries id 0.
    std::size_t position = leadingId(id);
    const std::string name = NextWord(arguments_, position);
    echo(messageId, name, {});
    WorldPacket packet{opcode, {}};
    AppendGmU16(packet, id);
    AppendGmName(packet, name);
    result_.packets.push_back(std::move(packet));
}

void GmCommand::sendIdAndText(std::uint16_t opcode)
{
    std::uint16_t id = 0;
    const std::size_t position = leadingId(id);
    // leadingId returns at most the size of the arguments, so this substr cannot throw.
    const std::string text = QuotedArgument(std::string_view(arguments_).substr(position));
    // Tested before the echo, so a notice without text leaves no trace in the result.
    if (text.empty())
        return;
    echo(257, {}, {});
    WorldPacket packet{opcode, {}};
    AppendGmU16(packet, id);
    AppendGmCountedText(packet, text);
    result_.packets.push_back(std::move(packet));
}

void GmCommand::sendBare(std::uint32_t messageId, std::uint16_t opcode)
{
    echo(messageId, {}, {});
    result_.packets.push_back(WorldPacket{opcode, {}});
}

void GmCommand::sendNameAndWord(bool on, std::string_view name, std::string_view text, std::uint16_t word)
{
    // The on switch picks the message here and the opcode below, and both must change together.
    // The name goes into the packet, while text is for the echo alone.
    echo3(on ? 261 : 262, name, text, {});
    WorldPacket packet{static_cast<std::uint16_t>(on ? 0xF80B : 0xF80C), {}};
    AppendGmName(packet, name);
    AppendGmU16(packet, word);
    result_.packets.push_back(std::move(packet));
}

void GmCommand::sendWord(std::uint16_t opcode, std::uint32_t messageId, std::string_view text, std::uint16_t word)
{
    echo3(messageId, {}, text, {});
    WorldPacket packet{opcode, {}};
    AppendGmU16(packet, word);
    result_.packets.push_back(std::move(packet));
}

// Ends a notice by sending its own opcode with empty content. The part in front has to match the
// notice: a name field for the whisper form, one byte for the faction form, nothing for the
// others.
void GmCommand::sendNoticeCancel(std::uint16_t opcode, bool named, bool extraByte)
{
    echo(2000, {}, {});
    WorldPacket packet{opcode, {}};
    if (named)
        AppendGmName(packet, "dump");
    else if (extraByte)
        packet.payload.push_back(0);
    // Three zero bytes stand for the 16-bit notice number and a text count of 0. Even an empty
    // text written by AppendGmCountedText has a count of 1, so the 0 differs from an ordinary
    // short notice.
    packet.payload.insert(packet.payload.end(), 3, 0);
    result_.packets.push_back(std::move(packet));
}

} // namespace native
