#pragma once
// What a submitted chat line is: a player command, a line for the channel its prefix names, a
// whisper, a text only a GM command can take, or plain chat. Nothing here sends anything: the
// routines fill a SlashCommandResult with the requests to queue, the message-table lines to show
// and the client effects, and the submit carries them out. Texts are game text, compared as bytes.

#include "client/data/cooked/cooked_messages.h"
#include "client/data/tables/character_name_words.h"
#include "client/features/chat/chat_state.h"
#include "client/net/frames.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

enum class ChatChannel : std::uint8_t
{
    Normal = 0,
    Whisper = 1,
    Party = 2,
    Guild = 3,
    Trade = 4,
    Area = 5,
};

// The input line's channel; a typed prefix changes it for the following inputs.
struct ChatChannelState
{
    ChatChannel channel = ChatChannel::Normal;
    std::string whisperTarget;
    std::int32_t colourIndex = 0; // above 0 colours outgoing chat
    std::uint64_t lastTradeTime = 0;
    bool lastTradeTimeSet = false;
};

struct ChatCommandContext
{
    bool gmPlayer = false;
    std::uint64_t now = 0; // milliseconds
    bool busy = false;
    bool busy2 = false;
    std::uint8_t authority = 255;
    std::string ownName;
    std::optional<std::uint32_t> selectedPlayer;
    bool inParty = false;
    bool inUnionParty = false;
    std::uint32_t unionRole = 0;
    std::uint32_t unionCount = 0;
    const MessageTable* messages = nullptr;
};

struct ChatClientAction
{
    std::uint8_t kind = 0; // 0 set the game time, 1 the world-frame flag (value != 3)
    std::uint32_t value = 0;
};

struct SlashCommandResult
{
    std::vector<WorldPacket> packets;
    std::vector<ChatQueuedMessage> messages;
    bool gmCandidate = false;
    std::vector<ChatClientAction> actions;

    void addMessage(std::uint32_t number, int channel, std::string p = {});
    void sendChat(const ChatChannelState& state, const ChatCommandContext& context, std::string_view text);
};

struct ChatInputCheck
{
    bool proceed = true;
    std::string text;
    std::optional<std::string> notice;
};

struct ChatColourChoice
{
    std::int32_t colour = 0;
    std::uint32_t message = 0;
};

// The text the input line opens with for the state's channel.
std::string ChatChannelPrefix(const ChatChannelState& state);
SlashCommandResult RunChatSlashCommand(std::string_view text, ChatChannelState& state,
                                       const ChatCommandContext& context);
bool RunPlayerCommand(std::string_view input, const ChatCommandContext& context, ChatChannelState& state,
                      SlashCommandResult& result);
bool RunChatOptionCommand(std::string_view input, ChatChannelState& state, const ChatCommandContext& context,
                          SlashCommandResult& result);
// A GM's slash text that neither the fast-movement command nor a GM command took.
SlashCommandResult RunChatFallbackCommand(std::string_view text, ChatChannelState& state,
                                          const ChatCommandContext& context);
ChatInputCheck ChatFilterDecision(std::string_view text, const WordFilterResult& check, bool allowReplace);
ChatColourChoice ChatColourSelection(std::int32_t n);
std::string CommandTextWithNul(std::string_view input, std::string_view word);

// Word and number helpers shared by the player and GM commands; white space is what the C
// locale's isspace accepts.
std::string NextWord(std::string_view text, std::size_t& position);
std::string SecondWord(std::string_view text);
std::string TextAfterFirstWord(std::string_view text);
struct ParsedDecimal
{
    std::int32_t value = 0;
    bool ok = false;
};
ParsedDecimal ParseDecimal(std::string_view text);
bool StartsWithText(std::string_view text, std::string_view word);
// The table's text as game text; empty when the number is missing.
std::string ChatCommandWord(const MessageTable* messages, std::uint32_t number);
bool StartsWithMessageText(std::string_view text, const MessageTable* messages, std::uint32_t number);
std::string QuotedText(std::string_view text);
WorldPacket BuildPacket0506(std::uint8_t value);
// A request whose payload is a 21-byte name field: the first 21 bytes, NUL padded.
WorldPacket BuildNamedRequest(std::uint16_t opcode, std::string_view name);

} // namespace native
