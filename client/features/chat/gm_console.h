#pragma once
// The GM console: the one table of GM commands, the matching of a typed line against it, the
// authority check and the handlers. A handler never sends or prints: it fills a GmCommandResult
// that the chat submit carries out (requests queued, lines shown, echo lines kept until the
// server confirms the request). Texts are game text, compared as bytes.

#include "client/features/chat/actor_labels.h"
#include "client/features/chat/command_helpers.h"
#include "client/net/frames.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

struct GmMessageLine
{
    std::uint32_t messageId = 0;
    std::uint8_t channel = 31;
    std::string first;  // replaces the first "<p>"
    std::string second; // replaces the first "<i>" when not empty
};

struct GmChatLine
{
    std::uint8_t channel = 0;
    std::string text;
};

struct GmCommandResult
{
    bool handled = false; // a command matched; the line then is not chat
    std::vector<WorldPacket> packets;
    std::vector<GmMessageLine> messageLines;
    std::vector<GmChatLine> lines;
    std::vector<std::string> echoLines; // shown one per confirming result code
    std::optional<std::string> watchedName;
    std::optional<GmClientAction> clientAction;
};

// The level check: authority 10 or below passes every command (the server decides), otherwise
// the authority must not exceed the command's level byte. A refusal adds message 254.
bool GmCheckLevel(const GmCommandContext& context, std::uint8_t level, GmCommandResult& result);

struct GmAlias
{
    std::string_view text;
    std::size_t length = 0;
    bool caseInsensitive = false;
    std::uint32_t messageId = 0; // nonzero: the alias is that message's text, compared exactly
    std::size_t argumentOffset = 0; // 0: right behind the alias

    // Where the arguments begin in the line, or nothing when the line does not start with it.
    std::optional<std::size_t> match(std::string_view line, const GmCommandContext& context) const;
};

class GmCommand;
using GmCommandHandler = void (*)(GmCommand&);

struct GmCommandEntry
{
    std::vector<GmAlias> aliases;
    std::uint8_t level = 255;
    // Empty: after the level check the line goes on as ordinary input.
    GmCommandHandler handler = nullptr;
};

// The 106 commands in matching order: the first entry with a matching alias wins.
const std::vector<GmCommandEntry>& GmCommandTable();

GmCommandResult DispatchGmCommand(std::string_view line, const GmCommandContext& context);

// The message's text with each pair's placeholder replaced once, first occurrence; nothing when
// the table has no text for the id.
std::optional<std::string> FormatGmMessage(const GmCommandContext& context, std::uint32_t messageId,
                                           const std::vector<std::pair<std::string, std::string>>& pairs);
// The object particle behind a name: "을" after a final consonant, else "를" (game text).
std::string KoreanParticleFor(const GmCommandContext& context, std::string_view name);

// Skips white space from position and reads a decimal number as strtol does (optional sign);
// false when no digit follows, the position then stays behind the white space.
bool ReadDecimalAt(std::string_view text, std::size_t& position, std::int32_t& value);

struct GmNameAndPosition
{
    std::string name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t map = -1;
};
GmNameAndPosition ParseNameAndPosition(std::string_view text);

// A request field of 21 bytes: the first 21 bytes of the name, zero padded, not terminated when full.
void AppendGmName(WorldPacket& packet, std::string_view name);
// One byte (length + 1) mod 256, then that many bytes of the text followed by one zero byte.
void AppendGmCountedText(WorldPacket& packet, std::string_view text);

// What a handler is given, with the readers and output operations the handlers share.
class GmCommand
{
public:
    GmCommand(std::string arguments, const GmCommandContext& context, GmCommandResult& result, std::string line);

    const std::string& arguments() const { return arguments_; }
    const GmCommandContext& context() const { return context_; }
    GmCommandResult& result() { return result_; }
    const std::string& line() const { return line_; }

    std::int32_t leadingNumber() const;
    struct QuotedCount
    {
        std::string text;
        std::int32_t count = 1;
    };
    QuotedCount quotedTextAndCount() const;
    std::string textArgument() const;
    std::string quotedTextAfter(std::string_view token) const;
    std::size_t leadingId(std::uint16_t& id) const;

    void addLine(std::uint8_t channel, std::uint32_t messageId,
                 const std::vector<std::pair<std::string, std::string>>& pairs);
    void echo(std::uint32_t messageId, std::string_view p, std::string_view v);
    void echo3(std::uint32_t messageId, std::string_view p, std::string_view b, std::string_view i);
    void echoWhereabouts(const GmNameAndPosition& record);
    void postNotice(std::string_view text);
    void postMessage(std::uint32_t messageId);
    void setClientAction(std::uint8_t type, std::int32_t value, std::uint8_t flag);

    void sendName(std::uint32_t messageId, std::uint16_t opcode);
    void sendCountAndName(std::uint16_t opcode);
    void sendItemRequest(std::uint8_t kind, std::uint8_t number, std::uint8_t count);
    void sendWordAndByte(std::uint16_t opcode, std::uint32_t messageId, std::string_view text, std::uint16_t word,
                         std::uint8_t byte);
    void sendNpcCommand(std::uint8_t kind, std::string_view npcName, std::uint8_t map, std::uint16_t npcId,
                        std::uint8_t count);
    void sendIdAndName(std::uint32_t messageId, std::uint16_t opcode);
    void sendIdAndText(std::uint16_t opcode);
    void sendBare(std::uint32_t messageId, std::uint16_t opcode);
    void sendNameAndWord(bool on, std::string_view name, std::string_view text, std::uint16_t word);
    void sendWord(std::uint16_t opcode, std::uint32_t messageId, std::string_view text, std::uint16_t word);
    // Takes a notice down: "dump" as the name when named, else one zero byte when extra; then
    // three zero bytes (notice 0, empty text).
    void sendNoticeCancel(std::uint16_t opcode, bool named, bool extraByte);

private:
    std::string arguments_;
    const GmCommandContext& context_;
    GmCommandResult& result_;
    std::string line_;
};

} // namespace native
