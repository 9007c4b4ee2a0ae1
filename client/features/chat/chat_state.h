#pragma once
// The application's chat: the log, the speaker state used while one received record is applied,
// and the per-frame drain of the received chat. What it needs of the application comes through
// ChatContext, so the chat never reaches into the interface, renderer or application.

#include "client/data/tables/character_name_words.h"
#include "client/features/chat/chat_log.h"
#include "client/features/chat/item_links.h"
#include "client/features/chat/speech_bubbles.h"
#include "client/net/chat_frames.h"
#include "client/net/gm_frames.h"

#include <array>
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
    // The monster table's name of a monster type; nothing for a type outside the table.
    std::function<std::optional<std::string>(std::uint16_t)> monsterName;
    std::function<std::uint32_t()> tick; // milliseconds; the platform tick when empty
    std::function<void()> playNoticeSound; // UI sound 9 at full volume, where audio exists
    std::function<std::uint64_t()> nanos; // a monotonic clock; the steady clock when empty
    // The "Word balloons" option; nothing while the player options do not exist.
    std::optional<bool> wordBalloons;
    std::function<std::optional<std::array<float, 3>>()> ownPosition;
    std::function<void()> resetSkillCooldowns; // every remaining skill cooldown to 0
    std::function<void()> checkItemTimers;     // the item timers' expiry notices, once a frame
    // The item table's name, maximum durability and grade of an item, for the GM's character
    // report; empty or nothing without the table.
    GmReportItemLookup gmReportItem;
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

// A received item link: its visible '[Name]' and the item data the tooltip shows (the first 48
// bytes of the game's item record: type, type id, quality at 4, gems at 6, craft text at 12).
struct ChatLinkRecord
{
    std::string visibleText;
    std::array<std::uint8_t, 48> item{};
};
inline constexpr std::size_t kChatLinkRecordLimit = 100;

class ChatState
{
public:
    ChatLog log;
    GmPendingTexts gmPendingTexts;
    std::string gmWatchedName; // the character whose chat a GM watches; empty for none
    bool gmForm = false; // set only while one received GM-form record is applied
    std::optional<ChatSpeakerTag> speakerTag;
    SpeechBubbles bubbles;
    std::deque<ChatLinkRecord> links; // newest at the back, at most 100
    // The GM's cooldown-reset mode and the time of its last request.
    bool gmCooldownReset = false;
    std::optional<std::uint32_t> gmCooldownTimer;
    bool gmTacticsZoneView = false; // a GM's view of the map's tactics zones
    std::optional<std::uint64_t> lastBubbleAge; // nanoseconds of the previous ageing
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
// The GM tag of a GM-form record's speaker: the own tag, or the nearby speaker's by id or name.
std::optional<ChatSpeakerTag> LookupSpeakerGmTag(const ChatContext& context, const ChatRecord& record);
// While the GM's cooldown-reset mode is on: at most every 100 ms the 0xF801 request with the own
// name, and the skill cooldowns cleared.
void TickGmCooldownReset(ChatState& chat, const ChatContext& context);
// The server's answers to the fast-movement switch, each as its line on channel 31.
void PostFastModeNotices(ChatState& chat, const ChatContext& context);
// Forgets the bubbles of speakers no longer near and ages the rest by the time since the last call.
void AgeSpeechBubbles(ChatState& chat, const ChatContext& context);

} // namespace native
