#pragma once
// The chat log and its message texts. Every line the chat box shows enters through AddChatLine,
// which filters, prefixes, wraps and stores one message; the log keeps the wrapped display lines
// in a system list and a conversation list, plus the short list of centre-screen announcements.
// Texts are game text (the game code page or UTF-8). Main thread only.

#include "client/data/cooked/cooked_messages.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native
{

inline constexpr std::size_t kChatLogLineLimit = 100;
inline constexpr std::size_t kChatAnnouncementLimit = 5;
inline constexpr std::uint32_t kChatAnnouncementLifetimeMs = 10000;
inline constexpr int kChatWrapWidth = 324;
inline constexpr std::string_view kChatGmPrefix = "[GM] ";
inline constexpr std::uint32_t kChatGmPrefixColour = 0xFFFFBE28;

struct ChatLine
{
    int channel = 0;
    std::string text; // colour codes included
    bool gmLine = false;
    std::size_t prefixLength = 0;
    std::uint32_t prefixColour = 0;
    std::uint64_t headLength = 0;
    std::uint32_t bodyColour = 0; // 0: the whole line in the channel colour
};

struct ChatLineStyle
{
    std::uint64_t headLength = 0; // counted over the whole message
    std::uint32_t bodyColour = 0;
};

struct ChatAnnouncement
{
    std::string text;
    std::uint32_t timeStamp = 0; // low 32 bits of the millisecond tick
    std::uint8_t highlight = 0;
};

struct ChatSegment
{
    std::string text;
    std::uint32_t colour = 0;
    bool hasColour = false;
};

// The width of a text in interface pixels; 0 for every text until the chat font exists.
using ChatMeasure = std::function<int(std::string_view)>;

std::vector<std::string> WrapChatText(std::string_view text, const ChatMeasure& measure);

class ChatLog
{
public:
    using Lines = std::deque<ChatLine>;

    const Lines& systemLines() const { return system_; }
    const Lines& chatLines() const { return chat_; }
    const std::deque<ChatAnnouncement>& announcements() const { return announcements_; }
    // A stamp of the system and the conversation list: it changes with every line added to the
    // list, to one no list of any log had before (0: no line was ever added).
    std::uint64_t systemRevision() const { return systemRevision_; }
    std::uint64_t chatRevision() const { return chatRevision_; }

    void addLine(int channel, std::string_view text, std::uint64_t& offset, const ChatLineStyle& style);
    void addText(int channel, std::string_view text, const ChatLineStyle& style, const ChatMeasure& measure);
    // Every line a gm line in the prefix colour; the first line's prefix length is given.
    void addTaggedText(int channel, std::string_view text, const ChatLineStyle& style, std::size_t prefixLength,
                       std::uint32_t prefixColour, const ChatMeasure& measure);
    void addGmText(int channel, std::string_view text, const ChatLineStyle& style, const ChatMeasure& measure);
    void pushAnnouncement(int channel, std::string_view text, std::uint32_t tick);
    void pruneAnnouncements(std::uint32_t now);

private:
    Lines& listFor(int channel);
    // Adds the wrapped lines of one message; returns how many were added to which list.
    std::pair<Lines*, std::size_t> addWrapped(int channel, std::string_view text, const ChatLineStyle& style,
                                              const ChatMeasure& measure);

    Lines system_;
    Lines chat_;
    std::uint64_t systemRevision_ = 0;
    std::uint64_t chatRevision_ = 0;
    std::deque<ChatAnnouncement> announcements_;
};

bool IsChatSystemChannel(int channel);
bool IsChatAnnouncementChannel(int channel);
std::uint32_t ChatBodyColour(int channel, bool outgoing);
std::uint32_t AnnouncementColour(std::uint8_t highlight);
std::uint32_t ChatColourOfIndex(std::uint32_t index);

std::string ReplaceFirst(std::string_view text, std::string_view find, std::string_view replacement);
// The table's text, or "GetMsg Error <number>" when the number is missing (or there is no table).
std::string FindMessageText(const MessageTable* table, std::uint32_t number);
std::string ChatColourCode(std::string_view text, std::uint32_t colourIndex);
std::vector<ChatSegment> SplitColourCodes(std::string_view text, bool applyColours);
std::vector<ChatSegment> ChatLineSegments(const ChatLine& line, std::uint64_t start, bool applyColours);
std::string ChatLinePlainText(const ChatLog::Lines& lines, std::size_t index);
std::string GarbleChatText(std::string_view text);
// "[" + label + "]" + name + " : " + text.
std::string FormatChannelLine(std::string_view label, std::string_view name, std::string_view text);
std::string BracketTag(std::string_view tag);

} // namespace native
