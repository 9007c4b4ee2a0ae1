/*
 * Turns the chat that the network worker queued in the world state into log lines and speech
 * bubbles. UpdateChatBox swaps the queues out under the world mutex, releases it, and applies
 * them; received records pass through ApplyIncomingChat, and every line ends in AddChatLine, which
 * filters, tags and stores it. The GM flag and speaker tag travel between those steps as fields of
 * ChatState, so they must be set before a record is applied and the flag cleared after it. The
 * same update then expires announcements, runs the GM cooldown timer and ages the bubbles, all on
 * clocks that ChatContext can replace.
 */
#include "client/features/chat/chat_state.h"

#include "client/world/fast_move.h"

#include "client/features/chat/chat_commands.h"

#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/net/world_packets.h"
#include "client/world/world_state.h"
#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>

namespace native
{
namespace
{

// The tick is cut to 32 bits and wraps after about 49.7 days, so two of its values may only be
// compared through their unsigned difference.
std::uint32_t ChatNow(const ChatContext& context)
{
    return context.tick ? context.tick() : static_cast<std::uint32_t>(platform::TickCount64());
}

// Must not run backwards: AgeSpeechBubbles subtracts two of these values unsigned, and a step back
// would become a huge elapsed time.
std::uint64_t ChatNanos(const ChatContext& context)
{
    if (context.nanos)
    {
        return context.nanos();
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Fills the record at fixed byte offsets. Quality is stored low byte first, so 0x1234 becomes 0x34
// at 4 and 0x12 at 5. At most 20 craft bytes are copied, ending at byte 31; whatever is not
// written stays zero.
ChatLinkRecord ChatLinkRecordOf(const ItemLink& link)
{
    ChatLinkRecord record;
    record.visibleText = link.displayText;
    record.item[0] = link.type;
    record.item[1] = link.typeId;
    record.item[4] = static_cast<std::uint8_t>(link.quality);
    record.item[5] = static_cast<std::uint8_t>(link.quality >> 8);
    std::copy(link.gems.begin(), link.gems.end(), record.item.begin() + 6);
    std::copy_n(link.craft.begin(), std::min<std::size_t>(link.craft.size(), 20), record.item.begin() + 12);
    return record;
}

// The speaker as resolved so far. Without a sender id only the record's own name is there, known
// stays false and the text is therefore not garbled.
struct IncomingSpeaker
{
    std::string name;
    std::optional<std::uint8_t> faction;
    bool known = false;
};

// The label and channel of a received record's line, by its kind.
struct IncomingChannel
{
    int channel = 0;
    // Null for kinds 6 and 8, whose lines come from a message template; such a label must not
    // reach FormatChannelLine, which would build a string view from a null pointer.
    const char* label = nullptr;
};

// Kind 9 never gets here, as ApplyIncomingChat handles it first. The GM form changes the channel
// of kind 0 only.
std::optional<IncomingChannel> IncomingChannelOf(const ChatRecord& record)
{
    switch (record.kind)
    {
    case 0: return IncomingChannel{record.gmForm ? 41 : 34, "Normal"};
    case 1: return IncomingChannel{36, "Whisper"};
    case 2: return IncomingChannel{38, "Trade"};
    case 3: return IncomingChannel{37, "Guild"};
    case 4: return IncomingChannel{35, "Party"};
    case 5: return IncomingChannel{39, "Yell"};
    case 6: return IncomingChannel{48, nullptr};
    case 7: return IncomingChannel{49, "Area"};
    case 8: return IncomingChannel{50, nullptr};
    default: return std::nullopt;
    }
}

// The failure message of a GM result code (the request's opcode), 2029 for any other code.
std::uint32_t GmFailureMessage(std::uint16_t code)
{
    struct Row
    {
        std::uint16_t first, last;
        std::uint32_t message;
    };
    // Both ends of a range are included and no two ranges overlap, so the order of rows does not
    // matter. 0xFA0A lies in 0xFA09 to 0xFA0A and gives 2016; 0xFA03 lies in a gap and gives 2029.
    static constexpr Row kRows[] = {
        {0xFA01, 0xFA01, 2010}, {0xFA02, 0xFA02, 2011}, {0xFA05, 0xFA05, 2012}, {0xFA06, 0xFA06, 2013},
        {0xFA07, 0xFA07, 2014}, {0xFA08, 0xFA08, 2015}, {0xFA09, 0xFA0A, 2016}, {0xFA0B, 0xFA0B, 2017},
        {0xFA0C, 0xFA0C, 2018}, {0xFA0D, 0xFA0E, 2019}, {0xFA0F, 0xFA10, 2020}, {0xF901, 0xF901, 2021},
        {0xF904, 0xF905, 2022}, {0xF906, 0xF90B, 2023}, {0xF801, 0xF801, 2024}, {0xF802, 0xF803, 2025},
        {0xF804, 0xF806, 2026}, {0xF809, 0xF80C, 2027}, {0xF80D, 0xF810, 2028}, {0xF702, 0xF702, 2030},
        {0xF703, 0xF703, 2031}, {0xF704, 0xF704, 2032}, {0xF705, 0xF705, 2033}, {0xF706, 0xF708, 2034},
        {0xF709, 0xF70B, 2035}, {0xF70C, 0xF70C, 2036}, {0xF70D, 0xF70E, 2037}, {0xF601, 0xF602, 2038}};
    for (const Row& row : kRows)
    {
        if (code >= row.first && code <= row.last)
        {
            return row.message;
        }
    }
    return 2029;
}

} // namespace

// The oldest text is taken before the code is looked at, because results are matched to requests
// by order alone. Keeping it on a failure would pair every later result with the wrong request.
GmFeedbackLine GmResultLine(GmPendingTexts& pending, std::uint16_t code, const MessageTable* messages)
{
    std::optional<std::string> oldest;
    if (!pending.empty())
    {
        // Moved out first, since pop_front destroys the element.
        oldest = std::move(pending.front());
        pending.pop_front();
    }
    if (code == 0)
    {
        // A success with nothing pending gives a line with present false, which the caller skips.
        return oldest ? GmFeedbackLine{44, std::move(*oldest), true} : GmFeedbackLine{};
    }
    if (messages != nullptr)
    {
        // Looks in the table directly instead of through FindMessageText, so a missing text gives
        // no line rather than an error text.
        if (auto found = messages->find(GmFailureMessage(code)); found != messages->end() && !found->second.empty())
        {
            return {45, WideToGameText(found->second), true};
        }
    }
    return {};
}

const WordFilter& ChatWordFilter::filter()
{
    if (!filter_)
    {
        // Created before the load, so a throw leaves an empty filter in place and the next call
        // does not enter this branch again.
        filter_.emplace();
        try
        {
            if (gameData_)
            {
                *filter_ = LoadWordFilter(*gameData_);
            }
        }
        catch (const std::runtime_error& failure)
        {
            SessionLogPrintf("Original filter.txt unreadable: %s", failure.what());
        }
    }
    return *filter_;
}

std::optional<ChatFilterResult> ApplyChatWordFilter(ChatWordFilter& source, const bool* useFilterOption,
                                                    std::string_view text)
{
    // The option is read through the pointer on every call, so a change applies from the next text
    // on.
    if (useFilterOption == nullptr || !*useFilterOption)
    {
        return std::nullopt;
    }
    return ApplyWordFilter(source.filter(), text, false, true);
}

void AddChatLine(ChatState& chat, const ChatContext& context, int channel, std::string_view text, ChatLineStyle style)
{
    if (text.empty())
    {
        return;
    }
    // The announcement gets the text as passed in; the filter and the GM prefix below affect only
    // the log line, which is added as well.
    if (IsChatAnnouncementChannel(channel))
    {
        chat.log.pushAnnouncement(channel, text, ChatNow(context));
    }
    std::string message(text);
    if (!context.gmPlayer && context.filter)
    {
        const std::optional<ChatFilterResult> filtered = context.filter(text);
        // Only kind 2 swaps in the filter's text; every other kind leaves the message as it was.
        if (filtered && filtered->kind == 2)
        {
            message = filtered->text;
            // The body colour must still start after the head, whose words may have changed.
            if (style.bodyColour != 0)
            {
                // Filters the head alone to learn its new length: if a 14-byte head grows to 16,
                // the body colour starts at 16. The clamp covers a head length beyond the text.
                const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(style.headLength, text.size()));
                const std::optional<ChatFilterResult> headOnly = context.filter(text.substr(0, head));
                if (headOnly && headOnly->kind == 2)
                {
                    style.headLength = headOnly->text.size();
                }
            }
        }
    }
    // Both conditions count: the drain clears gmForm after each record but leaves speakerTag set,
    // so the tag alone may belong to an earlier speaker.
    if (chat.gmForm && chat.speakerTag)
    {
        const std::string prefix = BracketTag(chat.speakerTag->text);
        style.headLength += prefix.size();
        // Tag colour 0 means none and takes the default. Any other gets full alpha, so 0x0000FF00
        // becomes 0xFF00FF00.
        const std::uint32_t colour =
            chat.speakerTag->colour == 0 ? kChatGmPrefixColour : (chat.speakerTag->colour | 0xFF000000u);
        message = prefix + message;
        chat.log.addTaggedText(channel, message, style, prefix.size(), colour, context.measure);
    }
    else if (chat.gmForm)
    {
        // The prefix goes in front of the head, so the head grows with it: 14 bytes plus the 5 of
        // "[GM] " makes 19.
        style.headLength += kChatGmPrefix.size();
        message = std::string(kChatGmPrefix) + message;
        chat.log.addGmText(channel, message, style, context.measure);
    }
    else
    {
        chat.log.addText(channel, message, style, context.measure);
    }
    SessionLogPrintf("chat: [%d] %s", channel, message.c_str());
}

void AddChatLineWithBody(ChatState& chat, const ChatContext& context, int channel, std::string_view line,
                         std::string_view body, bool outgoing)
{
    // With an empty body, or one not found in the line, the head spans the whole line and nothing
    // is left for the body colour. For "[Normal]Ana : hi" and "hi" the head is 14.
    std::size_t head = line.size();
    if (!body.empty())
    {
        if (const std::size_t at = line.find(body); at != std::string_view::npos)
        {
            head = at;
        }
    }
    AddChatLine(chat, context, channel, line, {head, ChatBodyColour(channel, outgoing)});
}

// With an empty placeholder the value goes in front of the message text instead of into it.
void AddChatMessageText(ChatState& chat, const ChatContext& context, std::uint32_t number, int channel,
                        std::string_view placeholder, std::u16string_view value)
{
    const std::string text = FindMessageText(context.messages, number);
    const std::string wide = WideToGameText(value);
    AddChatLine(chat, context, channel, placeholder.empty() ? wide + text : ReplaceFirst(text, placeholder, wide));
}

void AddChatMessageWithSubstitutions(ChatState& chat, const ChatContext& context, std::uint32_t number, int channel,
                                     const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string text = FindMessageText(context.messages, number);
    for (const auto& [placeholder, value] : pairs)
    {
        // Works on the result of the previous pair, so giving the same placeholder twice fills its
        // first and then its second occurrence.
        text = ReplaceFirst(text, placeholder, value);
    }
    AddChatLine(chat, context, channel, text);
}

void AddChatMessageRecord(ChatState& chat, const ChatContext& context, const ChatQueuedMessage& message)
{
    std::string text = ReplaceFirst(FindMessageText(context.messages, message.number), "<p>", message.p);
    // The two fields differ when empty: an empty p still replaces its mark, while an empty i
    // leaves any <i> in the text.
    if (!message.i.empty())
    {
        text = ReplaceFirst(text, "<i>", message.i);
    }
    AddChatLine(chat, context, message.channel, text);
}

std::string FormatChatMessage(const ChatContext& context, std::string_view name, std::string_view body,
                              std::uint32_t number)
{
    return ReplaceFirst(ReplaceFirst(FindMessageText(context.messages, number), "<p>", name), "<b>", body);
}

// Resolves the speaker, then stores item links, garbles, checks the filter, raises the bubble and
// adds the line, in that order. Links are parsed before garbling because the garbled text no
// longer holds them, and the bubble comes after it so that it shows the same garbled words as the
// line.
void ApplyIncomingChat(ChatState& chat, const ChatContext& context, const ChatRecord& record)
{
    WorldState* world = context.world;
    if (record.kind == 9)
    {
        // Speech of a nearby world entity: the name comes from the nearby monster list.
        std::optional<std::uint16_t> type;
        if (world != nullptr)
        {
            std::lock_guard lock(world->mutex);
            if (const NearbyEntity* monster = world->nearbyEntities.find(kEntityMonster, record.senderId))
            {
                // The type is copied because the entity pointer may only be used under the lock;
                // the name lookup runs after it is released.
                type = monster->type;
            }
        }
        const std::optional<std::string> name = type && context.monsterName ? context.monsterName(*type) : std::nullopt;
        if (!name)
        {
            return;
        }
        const std::string text =
            record.messageNumber != 0 ? FindMessageText(context.messages, record.messageNumber) : record.text;
        // The special colour is for highlighted speech that brings its own text. Head length 0
        // makes it cover the whole line.
        const bool plainHighlight = record.highlight && record.messageNumber == 0;
        AddChatLine(chat, context, record.highlight ? 48 : 40, *name + " : " + text,
                    {0, plainHighlight ? 0xFFFF80FFu : 0u});
        return;
    }
    IncomingSpeaker speaker{record.senderName, std::nullopt, false};
    if (record.senderId != 0)
    {
        const bool own = world != nullptr && record.senderId == world->ownCharacterId;
        if (own)
        {
            // Until the own character is loaded, the record's sender name stands and the speaker
            // stays unknown.
            if (context.ownLoaded)
            {
                speaker = {context.ownName, context.ownFaction, true};
            }
        }
        else
        {
            std::optional<std::string> name;
            if (world != nullptr)
            {
                std::lock_guard lock(world->mutex);
                // Name and faction are read under one lock, so both describe the same moment.
                name = NearbyCharacterName(world->nearbyCharacters, record.senderId);
                if (const auto found = world->nearbyCharacters.characters.find(record.senderId);
                    found != world->nearbyCharacters.characters.end())
                {
                    speaker.faction = found->second.faction;
                }
            }
            if (!name)
            {
                return; // a speaker out of view says nothing here
            }
            // Cut to 21 bytes, the same length LookupSpeakerGmTag uses when it compares names.
            speaker.name = name->substr(0, 21);
            speaker.known = true;
        }
    }
    if (record.outgoing && context.ownLoaded)
    {
        speaker.name = context.ownName;
    }
    std::string text = record.text;
    for (const ItemLink& link : ParseItemLinks(text))
    {
        chat.links.push_back(ChatLinkRecordOf(link));
        if (chat.links.size() > kChatLinkRecordLimit)
        {
            chat.links.pop_front();
        }
    }
    const bool speech = record.kind == 0 || record.kind == 5;
    // Only kinds 0 and 5 are garbled, and only when the speaker's faction is known and differs.
    // GM-form speech, and anything a GM player reads, stays legible.
    if (speech && !record.gmForm && speaker.known && speaker.faction && *speaker.faction != context.ownFaction &&
        !context.gmPlayer)
    {
        text = GarbleChatText(text);
    }
    bool filterHit = false;
    if (record.kind == 0 && !record.gmForm && record.senderId != 0 && context.filter)
    {
        const std::optional<ChatFilterResult> check = context.filter(text);
        // Any hit, not just a replacement, keeps the bubble away. The log line is still added, and
        // AddChatLine runs the filter on it again.
        filterHit = check && check->kind != 0;
    }
    if (speech && record.senderId != 0 && !filterHit)
    {
        chat.bubbles.say(record.senderId, text);
        SessionLogPrintf("chat: speech bubble over %u", record.senderId);
    }
    const std::optional<IncomingChannel> channel = IncomingChannelOf(record);
    if (!channel)
    {
        return;
    }
    std::string line;
    if (record.kind == 6)
    {
        // Kinds 6 and 8 fill a message template, where <p> takes the name and <b> the text. They
        // are split off here because they have no label.
        line = FormatChatMessage(context, speaker.name, text, 481);
    }
    else if (record.kind == 8)
    {
        line = FormatChatMessage(context, speaker.name, text, 6606);
    }
    else
    {
        line = FormatChannelLine(channel->label, speaker.name, text);
    }
    AddChatLineWithBody(chat, context, channel->channel, line, text, record.outgoing);
}

void PostFastModeNotices(ChatState& chat, const ChatContext& context)
{
    if (context.world == nullptr)
        return;
    std::vector<SpeedModeReply> notices;
    {
        std::lock_guard lock(context.world->mutex);
        // Swapping with an empty list takes everything and clears the queue in one step; the lines
        // are then added without holding the lock.
        notices.swap(context.world->speedModeReplies);
    }
    for (const SpeedModeReply& notice : notices)
        AddChatLine(chat, context, 31, FastMoveStatusText(FastMoveStatus{notice.level, notice.on}));
}

namespace
{

// What the worker queued since the last frame.
struct DrainedChat
{
    std::deque<ChatRecord> records;
    // A count only, since refusals carry no text of their own: each becomes one line of message
    // 331.
    std::uint32_t refusals = 0;
    std::deque<GmServerMessage> serverMessages;
    std::deque<std::uint16_t> resultCodes;
    std::deque<std::uint8_t> authority;
    std::deque<WorldPacket> characterReports;
};

// The worker's queued chat in its order: server messages, character reports, chat records,
// refusals, GM results and authority changes.
void ApplyDrainedChat(ChatState& chat, const ChatContext& context, const DrainedChat& drained)
{
    for (const GmServerMessage& message : drained.serverMessages)
    {
        if (message.sound && context.playNoticeSound)
        {
            context.playNoticeSound();
        }
        // Number 0 means the server sent the finished text; otherwise the table's text is filled
        // with its two values.
        if (message.messageNumber == 0)
        {
            AddChatLine(chat, context, message.channel, message.rawText);
        }
        else
        {
            AddChatMessageWithSubstitutions(chat, context, message.messageNumber, message.channel,
                                            {{"<b>", message.bText}, {"<v>", message.vText}});
        }
    }
    for (const WorldPacket& report : drained.characterReports)
    {
        const GmReportMessageLookup labels = [&](std::uint32_t id) { return FindMessageText(context.messages, id); };
        for (const std::string& line :
             FormatGmCharacterReport(report, labels, context.gmReportItem, ExtendedProtocolFlag() != 0))
        {
            AddChatLine(chat, context, 43, line);
        }
    }
    for (const ChatRecord& record : drained.records)
    {
        // AddChatLine reads both fields, so they are set before the record is applied. Clearing
        // the flag afterwards keeps the GM prefix off the refusals, results and notices that
        // follow.
        chat.gmForm = record.gmForm;
        chat.speakerTag = LookupSpeakerGmTag(context, record);
        ApplyIncomingChat(chat, context, record);
        chat.gmForm = false;
    }
    for (std::uint32_t i = 0; i < drained.refusals; ++i)
    {
        AddChatMessageRecord(chat, context, {331, 31, {}, {}});
    }
    // GmResultLine runs for every code, so the pending texts stay in step. With "A" and "B"
    // pending, 0xFFFF and then 0 drop "A" unseen and show "B" on channel 44.
    for (std::uint16_t code : drained.resultCodes)
    {
        // 0xFFFF takes its pending text without showing it.
        if (GmFeedbackLine line = GmResultLine(chat.gmPendingTexts, code, context.messages); line.present && code != 0xFFFF)
        {
            AddChatLine(chat, context, line.channel, line.text);
        }
    }
    // Each change adds the same line, so only the number of entries matters here.
    for (std::size_t i = 0; i < drained.authority.size(); ++i)
    {
        // The worker has already kept the new level in the world state.
        AddChatMessageRecord(chat, context, {342, 43, {}, {}});
    }
}

} // namespace

void UpdateChatBox(ChatState& chat, const ChatContext& context)
{
    // Without a world the steps at the end are skipped too, so announcements and bubbles do not
    // age.
    if (context.world == nullptr)
    {
        return;
    }
    // What the worker queued, taken in one short lock; most frames have nothing queued and make
    // no lists.
    std::optional<DrainedChat> drained;
    {
        WorldState& world = *context.world;
        std::lock_guard lock(world.mutex);
        // Every queue taken below has to be tested here as well; one left out would wait until
        // another queue had something in it.
        if (!world.gmServerMessages.empty() || !world.chatMessages.empty() || world.chatNoticeCount != 0 ||
            !world.gmResults.empty() || !world.authorityUpdates.empty() || !world.gmQueryPackets.empty())
        {
            DrainedChat& taken = drained.emplace();
            taken.serverMessages.swap(world.gmServerMessages);
            taken.records.swap(world.chatMessages);
            taken.refusals = std::exchange(world.chatNoticeCount, 0u);
            taken.resultCodes.swap(world.gmResults);
            taken.authority.swap(world.authorityUpdates);
            taken.characterReports.swap(world.gmQueryPackets);
        }
    }
    // Runs with the mutex released, because the functions it calls lock it again for their own
    // lookups.
    if (drained)
        ApplyDrainedChat(chat, context, *drained);
    if (context.checkItemTimers)
    {
        context.checkItemTimers();
    }
    // From here on the work is done every frame, whether or not anything was queued.
    chat.log.pruneAnnouncements(ChatNow(context));
    TickGmCooldownReset(chat, context);
    AgeSpeechBubbles(chat, context);
}

std::optional<ChatSpeakerTag> LookupSpeakerGmTag(const ChatContext& context, const ChatRecord& record)
{
    WorldState* world = context.world;
    if (!record.gmForm || world == nullptr)
    {
        return std::nullopt;
    }
    // Copies the text and colour, so the result stays valid after the lock is released.
    auto tagOf = [](const std::optional<PlayerGmTag>& tag) -> std::optional<ChatSpeakerTag>
    {
        return tag ? std::optional<ChatSpeakerTag>(ChatSpeakerTag{tag->text, tag->colour}) : std::nullopt;
    };
    std::lock_guard lock(world->mutex);
    // The name comparison asks for a loaded character and a non-empty sender name, otherwise two
    // empty names would count as a match.
    const bool own = record.outgoing || record.senderId == world->ownCharacterId ||
                     (context.ownLoaded && !record.senderName.empty() && record.senderName == context.ownName);
    if (own)
    {
        return tagOf(world->ownGmTag);
    }
    const auto& players = world->nearbyCharacters.characters;
    // A sender id decides alone: if it is not nearby or has no tag, the search by name below is
    // not tried.
    if (record.senderId != 0)
    {
        const auto found = players.find(record.senderId);
        return found == players.end() ? std::nullopt : tagOf(found->second.gmTag);
    }
    for (const auto& [id, player] : players)
    {
        if (player.gmTag && player.name.substr(0, 21) == record.senderName)
        {
            return tagOf(player.gmTag);
        }
    }
    return std::nullopt;
}

void TickGmCooldownReset(ChatState& chat, const ChatContext& context)
{
    if (!chat.gmCooldownReset || !context.gmPlayer || context.world == nullptr || !context.ownLoaded)
    {
        return;
    }
    const std::uint32_t now = ChatNow(context);
    // The first pass only starts the timer, so the first request follows more than 100 ms after
    // the mode is seen on.
    if (!chat.gmCooldownTimer)
    {
        chat.gmCooldownTimer = now;
    }
    // The unsigned difference survives the tick's wrap: from 0xFFFFFFF0 to 0x60 it is 0x70, or 112
    // ms, and the request is sent. Exactly 100 ms still waits.
    if (static_cast<std::uint32_t>(now - *chat.gmCooldownTimer) <= 100)
    {
        return;
    }
    {
        std::lock_guard lock(context.world->mutex);
        context.world->outgoingPackets.push_back(BuildNamedRequest(0xF801, context.ownName));
    }
    // Set to now rather than moved on by 100, so a long stall is followed by one request and not a
    // burst.
    chat.gmCooldownTimer = now;
    if (context.resetSkillCooldowns)
    {
        context.resetSkillCooldowns();
    }
}

void AgeSpeechBubbles(ChatState& chat, const ChatContext& context)
{
    const std::uint64_t now = ChatNanos(context);
    // Zero on the first call. The division is done in double before narrowing to float, so
    // 16000000 ns gives 0.016 s.
    const float elapsed =
        chat.lastBubbleAge ? static_cast<float>(static_cast<double>(now - *chat.lastBubbleAge) / 1e9) : 0.0f;
    // Stored even while word balloons are off, so switching them on does not age the bubbles by
    // the whole time in between.
    chat.lastBubbleAge = now;
    if (context.world != nullptr)
    {
        // The ids are collected first, so that forget does not change the bubbles while they are
        // being walked.
        std::vector<std::uint32_t> gone;
        {
            std::lock_guard lock(context.world->mutex);
            for (const auto& [id, bubble] : chat.bubbles.bubbles())
            {
                // The own character is exempt, as its bubble must not depend on the list of nearby
                // characters.
                if (id != context.world->ownCharacterId && !context.world->nearbyCharacters.characters.contains(id))
                {
                    gone.push_back(id);
                }
            }
        }
        for (std::uint32_t id : gone)
        {
            chat.bubbles.forget(id);
        }
    }
    // A missing option counts as on. When it is off, bubbles keep their age, but those of departed
    // speakers are still removed above.
    if (context.wordBalloons.value_or(true))
    {
        chat.bubbles.age(elapsed);
    }
}

} // namespace native
