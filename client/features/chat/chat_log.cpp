/*
 * Keeps the chat history and turns its lines into coloured pieces for display. Text added to the
 * log is wrapped to a width, stored as one ChatLine per piece in either the system or the chat
 * list, trimmed from the front and marked with a new change stamp. Colour codes stay inside the
 * stored text and are decoded only when ChatLineSegments is asked for a line. Because wrapping
 * drops no bytes, a running offset can tell which part of each piece belongs to the message's
 * head. Announcements live in a separate queue that is limited by count and age.
 */
#include "client/features/chat/chat_log.h"

#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/world/change_stamp.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <set>

namespace native
{
namespace
{

// The position is the colour number used in the codes: "<<005c03" picks entry 3, 0xFF00FF40.
// Reordering the entries would recolour existing text.
constexpr std::array<std::uint32_t, 10> kChatColourTable = {0xFFFFFFFF, 0xFF80FFFF, 0xFF0080FF, 0xFF00FF40,
                                                            0xFFFFFF00, 0xFFFF8000, 0xFFC8C8FF, 0xFFFF00FF,
                                                            0xFF8000FF, 0xFFFF80FF};

void TrimChatList(ChatLog::Lines& lines)
{
    while (lines.size() > kChatLogLineLimit)
    {
        lines.pop_front();
    }
}

// The caller must make sure that at + count lies inside the text, as the index is not checked. On
// failure value holds the digits read so far, so it counts only when true is returned.
bool ChatDigitsAt(std::string_view text, std::size_t at, std::size_t count, std::uint32_t& value)
{
    value = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const char c = text[at + i];
        if (c < '0' || c > '9')
        {
            return false;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return true;
}

} // namespace

std::vector<std::string> WrapChatText(std::string_view text, const ChatMeasure& measure)
{
    std::vector<std::string> lines;
    std::size_t start = 0, end = 0;
    while (end < text.size())
    {
        // At least one byte per step, or a reported length of 0 would loop forever.
        const std::size_t step = std::max<std::size_t>(1, GameTextCharLength(static_cast<std::uint8_t>(text[end])));
        // A two-byte character cut off at the end of the text must not carry the position past it.
        const std::size_t next = std::min(text.size(), end + step);
        const int width = measure ? measure(text.substr(start, next - start)) : 0;
        // Lines fill up greedily and may break inside a word: with room for two letters "abcde"
        // gives "ab", "cd", "e". The second condition accepts the very first character even if it
        // is too wide, which avoids an empty first line.
        if (width <= kChatWrapWidth || start == end)
        {
            end = next;
        }
        else
        {
            lines.emplace_back(text.substr(start, end - start));
            start = end;
            end = next;
        }
    }
    if (start < text.size())
    {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

bool IsChatSystemChannel(int channel)
{
    return (channel >= 15 && channel <= 25) || (channel >= 28 && channel <= 31);
}

bool IsChatAnnouncementChannel(int channel)
{
    // This differs from the system set: 48 and 50 are announced but stored in the chat list, while
    // 31 is a system channel that is not announced.
    return (channel >= 23 && channel <= 25) || (channel >= 28 && channel <= 30) || channel == 48 || channel == 50;
}

std::uint32_t ChatBodyColour(int channel, bool outgoing)
{
    switch (channel)
    {
    case 34:
    case 41: return 0xFFBEBEBE;
    case 35: return 0xFF96EA88;
    case 36: return outgoing ? 0xFFFE9D9D : 0xFFFFB4B4;
    case 37: return 0xFFF6B6F1;
    case 38: return 0xFFFEFBC3;
    case 49: return 0xFFA9E3E5;
    case 50: return 0xFFFD922A;
    // 0 means no body colour; addLine then leaves the line without a head and body split.
    default: return 0;
    }
}

std::uint32_t AnnouncementColour(std::uint8_t highlight)
{
    return highlight != 0 ? 0xFFFF80FF : 0xFFFFFFFF;
}

std::uint32_t ChatColourOfIndex(std::uint32_t index)
{
    return index < kChatColourTable.size() ? kChatColourTable[index] : 0xFF000000;
}

ChatLog::Lines& ChatLog::listFor(int channel)
{
    return IsChatSystemChannel(channel) ? system_ : chat_;
}

// offset counts the message's bytes already stored and is shared by all its pieces. With a head of
// 10 bytes and pieces of 6, the head lengths come out as 6, 4 and 0. Only the revision of the list
// that changed is renewed.
void ChatLog::addLine(int channel, std::string_view text, std::uint64_t& offset, const ChatLineStyle& style)
{
    Lines& list = listFor(channel);
    ChatLine line;
    line.channel = channel;
    line.text = std::string(text);
    if (style.bodyColour != 0)
    {
        line.bodyColour = style.bodyColour;
        // The comparison comes first because the unsigned subtraction would wrap once the head has
        // been passed.
        line.headLength = offset >= style.headLength ? 0 : std::min<std::uint64_t>(text.size(), style.headLength - offset);
    }
    offset += text.size();
    list.push_back(std::move(line));
    TrimChatList(list);
    (&list == &system_ ? systemRevision_ : chatRevision_) = NextChangeStamp();
}

std::pair<ChatLog::Lines*, std::size_t> ChatLog::addWrapped(int channel, std::string_view text,
                                                            const ChatLineStyle& style, const ChatMeasure& measure)
{
    std::uint64_t offset = 0;
    const std::vector<std::string> lines = WrapChatText(text, measure);
    for (const std::string& line : lines)
    {
        addLine(channel, line, offset, style);
    }
    Lines& list = listFor(channel);
    // Trimming removes from the front, so the new lines are the last ones in the list. A message
    // longer than the whole list has fewer left than it was wrapped into, and an empty text has
    // none.
    return {&list, std::min(lines.size(), list.size())};
}

void ChatLog::addText(int channel, std::string_view text, const ChatLineStyle& style, const ChatMeasure& measure)
{
    addWrapped(channel, text, style, measure);
}

void ChatLog::addTaggedText(int channel, std::string_view text, const ChatLineStyle& style, std::size_t prefixLength,
                            std::uint32_t prefixColour, const ChatMeasure& measure)
{
    // Wrapped once more just for the full count, which shows below whether trimming took the
    // message's first line.
    const std::vector<std::string> pieces = WrapChatText(text, measure);
    auto [list, added] = addWrapped(channel, text, style, measure);
    const std::size_t first = list->size() - added;
    for (std::size_t i = first; i < list->size(); ++i)
    {
        ChatLine& line = (*list)[i];
        line.gmLine = true;
        line.prefixColour = prefixColour;
        // Only the message's own first line carries the prefix, even when trimming dropped it.
        const bool firstOfMessage = i == first && added == pieces.size();
        // Clamped to the first line; a prefix longer than that is not continued on the second.
        line.prefixLength = firstOfMessage ? std::min(line.text.size(), prefixLength) : 0;
    }
}

void ChatLog::addGmText(int channel, std::string_view text, const ChatLineStyle& style, const ChatMeasure& measure)
{
    auto [list, added] = addWrapped(channel, text, style, measure);
    for (std::size_t i = list->size() - added; i < list->size(); ++i)
    {
        (*list)[i].gmLine = true;
    }
}

void ChatLog::pushAnnouncement(int channel, std::string_view text, std::uint32_t tick)
{
    // The channel survives only as this mark. AnnouncementColour treats 1 and 50 alike, as
    // anything but 0 gives the highlight colour.
    const std::uint8_t highlight = channel == 48 ? 1 : (channel == 50 ? 50 : 0);
    announcements_.push_back({std::string(text), tick, highlight});
    while (announcements_.size() > kChatAnnouncementLimit)
    {
        announcements_.pop_front();
    }
}

void ChatLog::pruneAnnouncements(std::uint32_t now)
{
    // Unsigned subtraction keeps the age right when the tick counter wraps: 0x00000100 -
    // 0xFFFFFF00 gives 0x200, or 512. An entry exactly as old as the lifetime stays.
    std::erase_if(announcements_, [now](const ChatAnnouncement& entry)
                  { return static_cast<std::uint32_t>(now - entry.timeStamp) > kChatAnnouncementLifetimeMs; });
}

std::string ReplaceFirst(std::string_view text, std::string_view find, std::string_view replacement)
{
    // An empty search text is found at 0, so the replacement then goes in front of the text.
    const std::size_t at = text.find(find);
    if (at == std::string_view::npos)
    {
        return std::string(text);
    }
    std::string result(text.substr(0, at));
    result += replacement;
    result += text.substr(at + find.size());
    return result;
}

std::string FindMessageText(const MessageTable* table, std::uint32_t number)
{
    if (table != nullptr)
    {
        if (auto found = table->find(number); found != table->end())
        {
            return WideToGameText(found->second);
        }
    }
    // Without a table the caller gets the same error text, but nothing is logged or remembered.
    if (table != nullptr)
    {
        // Named once per id in the session log: the table the game data carries lacks a text the
        // game asks for, and the player sees the error text in its place.
        static std::mutex mutex;
        static std::set<std::uint32_t> named;
        std::lock_guard<std::mutex> lock(mutex);
        if (named.insert(number).second)
            SessionLogPrintf("messages: the message table has no text %u", number);
    }
    return "GetMsg Error " + std::to_string(number);
}

std::string ChatColourCode(std::string_view text, std::uint32_t colourIndex)
{
    char code[32];
    // The widths are minimums, while SplitColourCodes reads exactly three and two digits, so text
    // must stay below 1000 bytes and the index below 100.
    std::snprintf(code, sizeof code, "<<%03zuc%02u", text.size(), colourIndex);
    return code + std::string(text);
}

std::vector<ChatSegment> SplitColourCodes(std::string_view text, bool applyColours)
{
    const std::size_t at = text.find("<<");
    std::uint32_t length = 0, colour = 0;
    // The size check must come first, as it covers the eight bytes read after it: "<<", three
    // length digits, 'c' and two colour digits. Only the first "<<" is tried; if it is not a valid
    // code, the whole text stays plain.
    const bool valid = at != std::string_view::npos && text.size() - at >= 8 && ChatDigitsAt(text, at + 2, 3, length) &&
                       length >= 1 && text[at + 5] == 'c' && ChatDigitsAt(text, at + 6, 2, colour);
    if (!valid)
    {
        return {ChatSegment{std::string(text), 0, false}};
    }
    std::vector<ChatSegment> segments;
    if (at > 0)
    {
        segments.push_back({std::string(text.substr(0, at)), 0, false});
    }
    const std::size_t body = at + 8;
    // Wrapping can cut a coloured text short, so the stated length may reach past the end of this
    // line.
    const std::size_t count = std::min<std::size_t>(length, text.size() - body);
    // "Me : <<005c03hello!" becomes "Me : ", "hello" in colour 3 and "!". With applyColours off
    // the code is still removed, but the piece counts as uncoloured.
    segments.push_back({std::string(text.substr(body, count)), applyColours ? ChatColourOfIndex(colour) : 0, applyColours});
    if (body + count < text.size())
    {
        segments.push_back({std::string(text.substr(body + count)), 0, false});
    }
    return segments;
}

std::vector<ChatSegment> ChatLineSegments(const ChatLine& line, std::uint64_t start, bool applyColours)
{
    const std::string_view text = line.text;
    start = std::min<std::uint64_t>(start, text.size());
    // Without a body colour the whole line is head. Otherwise a start beyond the head moves the
    // head's end along: head 4 and start 6 give 6, an empty head.
    const std::uint64_t headEnd =
        line.bodyColour != 0 ? std::min<std::uint64_t>(text.size(), std::max(start, line.headLength)) : text.size();
    std::vector<ChatSegment> segments = SplitColourCodes(text.substr(start, headEnd - start), applyColours);
    if (headEnd == text.size())
    {
        return segments;
    }
    // SplitColourCodes returns one empty piece for empty text, which must not precede the body.
    if (start == headEnd)
    {
        segments.clear();
    }
    for (ChatSegment& piece : SplitColourCodes(text.substr(headEnd), applyColours))
    {
        // A colour code inside the body wins; the body colour fills only the pieces that have
        // none.
        if (!piece.hasColour)
        {
            piece.colour = line.bodyColour;
            piece.hasColour = true;
        }
        segments.push_back(std::move(piece));
    }
    return segments;
}

std::string ChatLinePlainText(const ChatLog::Lines& lines, std::size_t index)
{
    std::string text;
    if (index < lines.size())
    {
        // Passing false removes the codes without colouring; an index past the end gives an empty
        // string.
        for (const ChatSegment& piece : ChatLineSegments(lines[index], 0, false))
        {
            text += piece.text;
        }
    }
    return text;
}

std::string GarbleChatText(std::string_view text)
{
    // One '~' per byte, so a two-byte character becomes two, up to 258 in all.
    return std::string(std::min<std::size_t>(text.size(), 258), '~');
}

std::string FormatChannelLine(std::string_view label, std::string_view name, std::string_view text)
{
    std::string line = "[";
    line += label;
    line += "]";
    line += name;
    line += " : ";
    line += text;
    return line;
}

std::string BracketTag(std::string_view tag)
{
    std::string bracketed;
    bracketed.reserve(tag.size() + 3);
    bracketed += '[';
    bracketed += tag;
    bracketed += "] ";
    return bracketed;
}

} // namespace native
