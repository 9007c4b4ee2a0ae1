// The routing of a submitted chat line and the player's slash commands. Most command words are
// message-table texts, so they follow the game data's language; the few written here are
// English and Korean (code page 949 bytes), compared as bytes like every comparison here.

#include "client/features/chat/chat_commands.h"

#include "client/foundation/game_text.h"
#include "client/net/chat_frames.h"

#include <algorithm>
#include <climits>

namespace native
{
namespace
{

bool IsChatCommandSpace(char c)
{
    switch (static_cast<unsigned char>(c))
    {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r': return true;
    default: return false;
    }
}

// True for an empty text as well. Only the space byte counts, so a line holding just a tab is not
// blank here, although the word helpers treat a tab as white space.
bool IsBlankOnlyChatText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

char LowerAsciiCommandByte(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// An empty word matches nothing. A command word missing from the message table comes back empty,
// and without this test it would match every input.
bool StartsWithTextAnyCase(std::string_view text, std::string_view word)
{
    if (word.empty() || text.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (LowerAsciiCommandByte(text[i]) != LowerAsciiCommandByte(word[i]))
            return false;
    return true;
}

// The text after a command word and one separator byte; empty when nothing follows.
std::string_view TextAfterCommandWord(std::string_view input, std::size_t wordLength)
{
    // The byte after the word is skipped without being looked at: for "/y hello" and a word length
    // of 2 the result starts at index 3, "hello". The result is a view into the input, so it is
    // valid only as long as the input's bytes are.
    return input.size() > wordLength + 1 ? input.substr(wordLength + 1) : std::string_view{};
}

// "/초대" and "/참여" in code page 949.
constexpr std::string_view kPartyInviteKorean = "/\xC3\xCA\xB4\xEB";
constexpr std::string_view kPartyJoinKorean = "/\xC2\xFC\xBF\xA9";

constexpr std::uint16_t kTownReturnRequest = 0x0556;
constexpr std::uint16_t kYellChannelRequest = 0x1201;
constexpr std::uint16_t kPlayerInfoRequest = 0x0D05;
constexpr std::uint16_t kPartyLeaveRequest = 0x0B05;
constexpr std::uint16_t kPartyInviteRequest = 0x0B09;
constexpr std::uint16_t kPartyJoinRequest = 0x0B11;
constexpr std::uint16_t kUnionPartyInviteRequest = 0x0B18;
constexpr std::uint16_t kUnionCountRequest = 0xF204;
constexpr int kCommandFeedbackChannel = 22;
constexpr int kCommandRefusalChannel = 31;

void RunPartyInviteCommand(std::string_view input, const ChatCommandContext& context, SlashCommandResult& result)
{
    std::string name = SecondWord(input);
    if (name.empty())
    {
        // With no second word the name is the first word of the line, command text included, so
        // the request is still queued.
        std::size_t position = 0;
        name = NextWord(input, position);
    }
    // Outside a union party the plain invite goes out. Inside one, role 2 is turned down with
    // 6540, and a role below 2 is turned down with 6539 when the count is exactly 30. Both
    // refusals return early, so message 203 is added only after a request has been queued.
    if (!context.inUnionParty)
        result.packets.push_back(BuildNamedRequest(kPartyInviteRequest, name));
    else if (context.unionRole == 2)
    {
        result.addMessage(6540, kCommandFeedbackChannel);
        return;
    }
    else if (context.unionCount == 30 && context.unionRole < 2)
    {
        result.addMessage(6539, kCommandFeedbackChannel);
        return;
    }
    else
        result.packets.push_back(BuildNamedRequest(kUnionPartyInviteRequest, name));
    result.addMessage(203, kCommandFeedbackChannel, name);
}

void SendYellCommand(std::string_view input, std::string_view word, const ChatChannelState& state,
                     SlashCommandResult& result)
{
    // Copied into a string because the colouring step replaces the body. Unlike sendChat, nothing
    // here drops a blank body, and the state's channel is neither read nor changed.
    std::string body(TextAfterCommandWord(input, word.size()));
    if (state.colourIndex > 0)
        body = ChatColourCode(body, static_cast<std::uint32_t>(state.colourIndex));
    result.packets.push_back(BuildChatPacket(5, body, false));
}

// The whole line must equal the emote's text; trailing bytes make it no match. Message numbers
// 5114 to 5123 map in order to values 116 to 125, so 5117 (i = 3) queues 119. While busy nothing
// is queued, but the result is still true so that the word is not handled as chat.
bool RunEmoteCommand(std::string_view input, const ChatCommandContext& context, SlashCommandResult& result)
{
    for (std::uint32_t i = 0; i < 10; ++i)
    {
        const std::string word = ChatCommandWord(context.messages, 5114 + i);
        if (!word.empty() && input == word)
        {
            if (!context.busy)
                result.packets.push_back(BuildPacket0506(static_cast<std::uint8_t>(116 + i)));
            return true;
        }
    }
    return false;
}

} // namespace

void SlashCommandResult::addMessage(std::uint32_t number, int channel, std::string p)
{
    messages.push_back(ChatQueuedMessage{number, channel, std::move(p), {}});
}

// Queues the text for the channel already in the state, so a caller that switches channel must set
// it before calling. The blank test runs on the typed text, before any colouring, and a blank line
// queues nothing.
void SlashCommandResult::sendChat(const ChatChannelState& state, const ChatCommandContext& context,
                                  std::string_view text)
{
    if (IsBlankOnlyChatText(text))
        return;
    std::string body(text);
    if (state.colourIndex > 0)
        body = ChatColourCode(body, static_cast<std::uint32_t>(state.colourIndex));
    // The packet's channel numbers are not the enum's values: Party is 2 in the enum but 4 in the
    // packet, Trade is 4 but 2, and Area is 5 but 7. Casting the enum instead would send lines to
    // the wrong channel.
    switch (state.channel)
    {
    case ChatChannel::Normal: packets.push_back(BuildChatPacket(0, body, context.gmPlayer)); break;
    case ChatChannel::Whisper:
        packets.push_back(BuildWhisperPacket(state.whisperTarget, body, context.gmPlayer));
        break;
    case ChatChannel::Party: packets.push_back(BuildChatPacket(4, body, context.gmPlayer)); break;
    case ChatChannel::Guild: packets.push_back(BuildChatPacket(3, body, context.gmPlayer)); break;
    case ChatChannel::Trade: packets.push_back(BuildChatPacket(2, body, context.gmPlayer)); break;
    case ChatChannel::Area: packets.push_back(BuildChatPacket(7, body, context.gmPlayer)); break;
    }
}

// Each prefix ends in a space because RunChatSlashCommand recognises a channel by its first two
// bytes. A line opened with the prefix therefore selects the same channel again; "! Bob " also
// gives back the target Bob.
std::string ChatChannelPrefix(const ChatChannelState& state)
{
    switch (state.channel)
    {
    case ChatChannel::Whisper: return state.whisperTarget.empty() ? "! " : "! " + state.whisperTarget + " ";
    case ChatChannel::Party: return "@ ";
    case ChatChannel::Guild: return "# ";
    case ChatChannel::Trade: return "$ ";
    case ChatChannel::Area: return "~ ";
    default: return {};
    }
}

// Player commands are tried first, on the whole line, then the channel prefixes, then slash texts,
// and what remains is Normal chat. The same result object runs through all the steps, so a message
// added by a player command that then returned false is still in it at the end.
SlashCommandResult RunChatSlashCommand(std::string_view text, ChatChannelState& state,
                                       const ChatCommandContext& context)
{
    SlashCommandResult result;
    if (text.empty() || RunPlayerCommand(text, context, state, result))
        return result;
    const std::string_view head = text.substr(0, 2);
    const std::string_view rest = text.size() > 2 ? text.substr(2) : std::string_view{};
    if (head == "@ " || head == "# " || head == "~ ")
    {
        // The channel is set before sendChat, which reads it. It stays changed even when the rest
        // is blank, so typing only the prefix switches channel without sending.
        state.channel = head == "@ " ? ChatChannel::Party : head == "# " ? ChatChannel::Guild : ChatChannel::Area;
        result.sendChat(state, context, rest);
        return result;
    }
    if (head == "$ ")
    {
        // One Trade line per five seconds; the time is taken even for an empty line.
        if (state.lastTradeTimeSet && context.now - state.lastTradeTime <= 5000)
            return result;
        // Reached for the first Trade line or once more than 5000 ms have passed: a gap of 5000 is
        // still refused, 5001 passes. A refused line has already returned, so it changes neither
        // the stored time nor the channel, and repeated tries do not lengthen the wait.
        state.lastTradeTime = context.now;
        state.lastTradeTimeSet = true;
        state.channel = ChatChannel::Trade;
        result.sendChat(state, context, rest);
        return result;
    }
    if (head == "! ")
    {
        std::size_t position = 2;
        const std::string name = NextWord(text, position);
        // The 3 covers the "! " prefix and one separator after the name. For "! Bob hello" the
        // body starts at 3 + 3 = 6, the "h". With no text past that point the body is empty.
        const std::size_t bodyStart = 3 + name.size();
        std::string body(text.size() > bodyStart ? text.substr(bodyStart) : std::string_view{});
        // Target and channel are stored before the blank test, so "! Bob" alone picks the whisper
        // target without sending anything.
        state.whisperTarget = name;
        state.channel = ChatChannel::Whisper;
        if (!IsBlankOnlyChatText(body))
        {
            if (state.colourIndex > 0)
                body = ChatColourCode(body, static_cast<std::uint32_t>(state.colourIndex));
            result.packets.push_back(BuildWhisperPacket(name, body, context.gmPlayer));
        }
        return result;
    }
    if (text.front() == '/')
    {
        // A slash text is never chat: a player command, a GM command or nothing.
        if (!RunChatOptionCommand(text, state, context, result) && context.gmPlayer)
            result.gmCandidate = true;
        return result;
    }
    // A line without a prefix resets the channel to Normal, whatever it was before. A channel
    // lasts from line to line only if the next line again starts with its prefix.
    state.channel = ChatChannel::Normal;
    result.sendChat(state, context, text);
    return result;
}

// Returns true when the line has been taken, even if a busy flag or a missing value meant nothing
// was queued; false lets the caller go on with its own tests. Most words are matched as prefixes,
// so the first match in this order wins, and a new word that begins with an earlier one would
// never be reached.
bool RunPlayerCommand(std::string_view input, const ChatCommandContext& context, ChatChannelState& state,
                      SlashCommandResult& result)
{
    const MessageTable* messages = context.messages;
    if (StartsWithMessageText(input, messages, 5076) || input.substr(0, 5) == "/town")
    {
        if (!context.busy && !context.busy2)
        {
            result.packets.push_back(WorldPacket{kTownReturnRequest, {}});
            result.addMessage(251, kCommandFeedbackChannel);
        }
        return true;
    }
    if (const std::string word = ChatCommandWord(messages, 5077); StartsWithTextAnyCase(input, word))
    {
        // The payload is a 16-bit count, low byte first, followed by that many bytes with the
        // closing NUL included: "hello" gives 06 00 and six bytes. The command word alone gives a
        // count of 0 and no text. The cap at 0xFFFF keeps the count equal to the number of bytes
        // copied.
        const std::string bytes = CommandTextWithNul(input, word);
        WorldPacket packet{kYellChannelRequest, {}};
        const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 0xFFFF));
        packet.payload.push_back(static_cast<std::uint8_t>(count & 0xFF));
        packet.payload.push_back(static_cast<std::uint8_t>(count >> 8));
        packet.payload.insert(packet.payload.end(), bytes.begin(), bytes.begin() + count);
        result.packets.push_back(std::move(packet));
        result.addMessage(252, kCommandFeedbackChannel);
        return true;
    }
    // Emotes need an exact match, so testing them ahead of the prefix commands below keeps an
    // emote whose text begins with one of those words from being taken as that command.
    if (RunEmoteCommand(input, context, result))
        return true;
    if (const std::string word = ChatCommandWord(messages, 5078); StartsWithText(input, word))
    {
        SendYellCommand(input, word, state, result);
        return true;
    }
    if (StartsWithMessageText(input, messages, 5079) || StartsWithText(input, kPartyInviteKorean) ||
        StartsWithText(input, "/party"))
    {
        RunPartyInviteCommand(input, context, result);
        return true;
    }
    if (StartsWithMessageText(input, messages, 6543) || StartsWithText(input, kPartyJoinKorean) ||
        StartsWithText(input, "/join"))
    {
        // Membership of either kind of party stops the request. With no name typed, SecondWord is
        // empty and the name field goes out as 21 zero bytes.
        if (context.inParty || context.inUnionParty)
            result.addMessage(6537, kCommandFeedbackChannel);
        else
            result.packets.push_back(BuildNamedRequest(kPartyJoinRequest, SecondWord(input)));
        return true;
    }
    if (StartsWithMessageText(input, messages, 5080))
    {
        // 0xFFFFFFFF counts as no selection, like an empty optional; the command is then taken
        // without a request. The id is written low byte first, so 0x01020304 becomes 04 03 02 01.
        if (context.selectedPlayer && *context.selectedPlayer != 0xFFFFFFFFu)
        {
            WorldPacket packet{kPlayerInfoRequest, {}};
            for (int shift = 0; shift < 32; shift += 8)
                packet.payload.push_back(static_cast<std::uint8_t>(*context.selectedPlayer >> shift));
            result.packets.push_back(std::move(packet));
        }
        return true;
    }
    // This exact text is taken with no effect, which keeps it from going out as chat.
    if (const std::string word = ChatCommandWord(messages, 5335); !word.empty() && input == word)
        return true;
    if (input.substr(0, 5) == "/time")
    {
        // A lower authority number means more rights, and the context's default of 255 is refused.
        // "/time 12" parses " 12" and queues the value 12; without digits the command is taken but
        // no action is queued.
        if (context.authority <= 5)
        {
            const ParsedDecimal value = ParseDecimal(TextAfterFirstWord(input));
            if (value.ok)
                result.actions.push_back(ChatClientAction{0, static_cast<std::uint32_t>(value.value)});
            return true;
        }
        // There is no return here: the refusal is recorded and the line goes on through the
        // remaining tests. If none takes it, the function returns false and a GM's line can still
        // become a GM command candidate.
        result.addMessage(254, kCommandRefusalChannel, context.ownName);
    }
    constexpr std::pair<std::string_view, std::uint32_t> kFrameWords[] = {{"/wire", 2}, {"/point", 1}, {"/basic", 3}};
    for (const auto& [word, value] : kFrameWords)
    {
        if (!StartsWithText(input, word))
            continue;
        // Same limit as for "/time", and the refusal below likewise lets the line go on to the
        // later tests.
        if (context.authority <= 5)
        {
            result.actions.push_back(ChatClientAction{1, value});
            return true;
        }
        result.addMessage(254, kCommandRefusalChannel, context.ownName);
    }
    if (StartsWithMessageText(input, messages, 5081))
    {
        result.packets.push_back(WorldPacket{kPartyLeaveRequest, {}});
        return true;
    }
    return false;
}

// Tried only for slash texts that RunPlayerCommand left over. False means the line was not taken,
// which for a GM makes it a GM command candidate.
bool RunChatOptionCommand(std::string_view input, ChatChannelState& state, const ChatCommandContext& context,
                          SlashCommandResult& result)
{
    if (const std::string word = ChatCommandWord(context.messages, 6605); StartsWithText(input, word))
    {
        // Roles of 2 and above are treated as if the word were unknown, with no message of its
        // own.
        if (context.unionRole >= 2)
            return false;
        // Text inside quotes is preferred; without it, everything after the word and one separator
        // is used. An empty text sends nothing but still counts as taken.
        const std::string_view after = input.substr(word.size());
        std::string text = QuotedText(after);
        if (text.empty())
            text = std::string(TextAfterCommandWord(input, word.size()));
        if (!text.empty())
            result.packets.push_back(BuildChatPacket(8, text, false));
        return true;
    }
    // The optional separates "no colour command" from a colour command with nothing after it,
    // which must still run and choose 0.
    std::optional<std::string_view> argument;
    // 10 is the length of "/chatcolor"; the two must change together.
    if (StartsWithTextAnyCase(input, "/chatcolor"))
        argument = input.substr(10);
    else if (const std::string word = ChatCommandWord(context.messages, 6607); StartsWithText(input, word))
        argument = input.substr(word.size());
    if (argument)
    {
        // Missing digits count as 0, which turns colouring off with message 484.
        const ParsedDecimal n = ParseDecimal(*argument);
        const ChatColourChoice choice = ChatColourSelection(n.ok ? n.value : 0);
        state.colourIndex = choice.colour;
        if (choice.message != 0)
            result.addMessage(choice.message, kCommandFeedbackChannel);
        return true;
    }
    if (StartsWithMessageText(input, context.messages, 6608))
    {
        state.colourIndex = 0;
        result.addMessage(484, kCommandFeedbackChannel);
        return true;
    }
    return false;
}

// Comparisons here are exact and case-sensitive, so trailing text leads to refusal 253. The two
// shot words go out as Normal chat with their slash, and they leave the channel set to Normal.
SlashCommandResult RunChatFallbackCommand(std::string_view text, ChatChannelState& state,
                                          const ChatCommandContext& context)
{
    SlashCommandResult result;
    if (text == "/UQCOUNT")
        result.packets.push_back(WorldPacket{kUnionCountRequest, {}});
    else if (text == "/oneshot" || text == "/noshot")
    {
        state.channel = ChatChannel::Normal;
        result.sendChat(state, context, text);
    }
    else
        result.addMessage(253, kCommandRefusalChannel);
    return result;
}

// Kind 0 passes the text unchanged. Kind 1 stops it and hands back the filter's text as a notice.
// Kind 2 passes, using the filter's text only if replacing is allowed and the typed text
// otherwise. An unknown kind stops the line without a notice.
ChatInputCheck ChatFilterDecision(std::string_view text, const WordFilterResult& check, bool allowReplace)
{
    ChatInputCheck decision{true, std::string(text), std::nullopt};
    switch (check.kind)
    {
    case 0: break;
    case 1:
        decision.proceed = false;
        decision.notice = check.text;
        break;
    case 2:
        if (allowReplace)
            decision.text = check.text;
        break;
    default: decision.proceed = false; break;
    }
    return decision;
}

// Maps the typed number to a colour index: 1 stays 1, 2 to 8 become 3 to 9, and 0 or anything
// above 8 becomes 0. A negative number is kept with message 0, which the caller takes as nothing
// to show; since the senders colour only above 0, it also leaves chat uncoloured.
ChatColourChoice ChatColourSelection(std::int32_t n)
{
    if (n < 0)
        return {n, 0};
    if (n == 1)
        return {1, 483};
    if (n >= 2 && n <= 8)
        return {n + 1, 483};
    return {0, 484};
}

// An input no longer than the word gives an empty string without a NUL, while the word plus one
// separator gives a single NUL. For "/w hi" and "/w" the result is "hi" and a NUL, three bytes.
std::string CommandTextWithNul(std::string_view input, std::string_view word)
{
    if (input.size() <= word.size())
        return {};
    std::string text(input.substr(std::min(input.size(), word.size() + 1)));
    text.push_back('\0');
    return text;
}

// Leaves position just past the word, on the separator, so repeated calls walk the line: from 0 in
// "  ab cd" it returns "ab" and sets position to 4. At the end of the text it returns an empty
// string.
std::string NextWord(std::string_view text, std::size_t& position)
{
    while (position < text.size() && IsChatCommandSpace(text[position]))
        ++position;
    const std::size_t start = position;
    while (position < text.size() && !IsChatCommandSpace(text[position]))
        ++position;
    // The limits keep substr from throwing when the caller passes a position beyond the end; the
    // result is then empty.
    return std::string(text.substr(std::min(start, text.size()), position - std::min(start, position)));
}

// The separator stays at the front of the result, " 12" for "/time 12". Both users, SecondWord and
// ParseDecimal, skip leading white space themselves.
std::string TextAfterFirstWord(std::string_view text)
{
    std::size_t position = 0;
    NextWord(text, position);
    return std::string(text.substr(position));
}

std::string SecondWord(std::string_view text)
{
    const std::string rest = TextAfterFirstWord(text);
    std::size_t position = 0;
    return NextWord(rest, position);
}

// Reads optional white space, one sign and then digits, stopping at the first other byte, so
// "12abc" gives 12. ok becomes true only once a digit is seen; "-" alone leaves it false with
// value 0.
ParsedDecimal ParseDecimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsChatCommandSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    ParsedDecimal parsed;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        parsed.ok = true;
        // Capping at every step keeps a long run of digits from overflowing the 64-bit value. The
        // cap is one above INT_MAX so that a negative number can still reach INT_MIN; the clamp
        // below brings a positive one back to INT_MAX.
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{INT_MAX} + 1);
    }
    value = negative ? -value : value;
    parsed.value = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
    return parsed;
}

// An empty word never matches, which is what switches off a command whose table text is missing.
bool StartsWithText(std::string_view text, std::string_view word)
{
    return !word.empty() && text.size() >= word.size() && text.substr(0, word.size()) == word;
}

// A null table gives an empty word too, so without messages only the commands written in the code
// can match.
std::string ChatCommandWord(const MessageTable* messages, std::uint32_t number)
{
    if (!messages)
        return {};
    const auto found = messages->find(number);
    return found == messages->end() ? std::string{} : WideToGameText(found->second);
}

bool StartsWithMessageText(std::string_view text, const MessageTable* messages, std::uint32_t number)
{
    return StartsWithText(text, ChatCommandWord(messages, number));
}

// Returns what stands between the first quote and the next single one; a doubled quote inside
// stands for one quote, so "a ""b"" c" gives a "b" c. Without a closing quote the text runs to the
// end. No quote, or one as the last byte, gives an empty string.
std::string QuotedText(std::string_view text)
{
    const std::size_t open = text.find('"');
    if (open == std::string_view::npos || open + 1 >= text.size())
        return {};
    std::string quoted;
    for (std::size_t i = open + 1; i < text.size(); ++i)
    {
        if (text[i] != '"')
        {
            quoted.push_back(text[i]);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '"')
        {
            quoted.push_back('"');
            ++i;
            continue;
        }
        break;
    }
    return quoted;
}

WorldPacket BuildPacket0506(std::uint8_t value)
{
    return WorldPacket{0x0506, {value}};
}

WorldPacket BuildNamedRequest(std::uint16_t opcode, std::string_view name)
{
    WorldPacket packet{opcode, std::vector<std::uint8_t>(21, 0)};
    // The copy is bounded by the field, since the payload has exactly 21 bytes. A name of 21 bytes
    // or more fills it and leaves no NUL at the end.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 21), packet.payload.begin());
    return packet;
}

} // namespace native
