#pragma once
// The application's chat: the log, the speaker state used while one received record is applied,
// and the per-frame drain of the received chat. What it needs of the application comes through
// ChatContext, so the chat never reaches into the interface, renderer or application.

#include "client/data/tables/character_name_words.h"
#include "client/features/chat/chat_log.h"
#include "client/net/chat_frames.h"

#include <memory>

namespace native
{

class GameData;
struct WorldState;

// The result of the word filter on one text: kind 0 no match, 1 banned, 2 replaced, 4 name word.
using ChatFilterResult = WordFilterResult;

// The chat's word filter, read from the game data's filter.txt by its first user and kept for
// the run; an unreadable file is logged ("Original filter.txt unreadable: ...") and leaves the
// filter empty, and is not read again.
class ChatWordFilter
{
  public:
    explicit ChatWordFilter(std::shared_ptr<const GameData> gameData) : gameData_(std::move(gameData)) {}
    const WordFilter& filter();

  private:
    std::shared_ptr<const GameData> gameData_;
    std::optional<WordFilter> filter_;
};

// Nothing while the player options do not exist (useFilterOption null) or their banned-word
// option is off; otherwise the filter with replacing on and name words not reported.
std::optional<ChatFilterResult> ApplyChatWordFilter(ChatWordFilter& source, const bool* useFilterOption,
                                                    std::string_view text);

struct ChatContext
{
    WorldState* world = nullptr; // none before world entry
    const MessageTable* messages = nullptr;
    std::string ownName;
    bool ownLoaded = false;
    std::uint8_t ownFaction = 0;
    bool gmPlayer = false; // a GM's chat shows texts unfiltered and other factions ungarbled
    ChatMeasure measure;   // empty or 0 before the chat font exists
    // The chat word filter; empty or nothing while the player's filter option is off.
    std::function<std::optional<ChatFilterResult>(std::string_view)> filter;
    // The faction byte of a nearby player, where the world state knows it.
    std::function<std::optional<std::uint8_t>(std::uint32_t)> playerFaction;
    // The monster table's name of a monster type; nothing for a type outside the table.
    std::function<std::optional<std::string>(std::uint16_t)> monsterName;
    std::function<std::uint32_t()> tick; // milliseconds; the platform tick when empty
    std::function<void()> playNoticeSound; // UI sound 9 at full volume, where audio exists
};

struct ChatSpeakerTag
{
    std::string text;
    std::uint32_t colour = 0;
};

struct ChatQueuedMessage
{
    std::uint32_t number = 0;
    int channel = 31;
    std::string p;
    std::string i;
};

// The confirmation texts of the GM requests sent, oldest first; each result code takes one.
using GmPendingTexts = std::deque<std::string>;

struct GmFeedbackLine
{
    int channel = 0;
    std::string text;
    bool present = false;
};

// Code 0: the oldest pending text on channel 44; any other code drops the oldest pending text
// and gives the code's failure message on channel 45 (none when the table has no text for it).
GmFeedbackLine GmResultLine(GmPendingTexts& pending, std::uint16_t code, const MessageTable* messages);

class ChatState
{
public:
    ChatLog log;
    GmPendingTexts gmPendingTexts;
    bool gmForm = false; // set only while one received GM-form record is applied
    std::optional<ChatSpeakerTag> speakerTag;
};

// The one way lines enter the log; each message is also written to the session log.
void AddChatLine(ChatState& chat, const ChatContext& context, int channel, std::string_view text,
                 ChatLineStyle style = {});
void AddChatLineWithBody(ChatState& chat, const ChatContext& context, int channel, std::string_view line,
                         std::string_view body, bool outgoing);
void AddChatMessageText(ChatState& chat, const ChatContext& context, std::uint32_t number, int channel,
                        std::string_view placeholder, std::u16string_view value);
void AddChatMessageWithSubstitutions(ChatState& chat, const ChatContext& context, std::uint32_t number, int channel,
                                     const std::vector<std::pair<std::string, std::string>>& pairs);
void AddChatMessageRecord(ChatState& chat, const ChatContext& context, const ChatQueuedMessage& message);
std::string FormatChatMessage(const ChatContext& context, std::string_view name, std::string_view body,
                              std::uint32_t number);

// Drains the world state's chat queues into the log; nothing without a world.
void UpdateChatBox(ChatState& chat, const ChatContext& context);
void ApplyIncomingChat(ChatState& chat, const ChatContext& context, const ChatRecord& record);

} // namespace native
