#pragma once
// The small world messages that tell the player something without being chat: answers to
// invitations, the game clock, a countdown, event texts and a list of named values. The
// receive worker queues them whole; the world update decodes them with these readers.

#include "client/net/frames.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

struct GameTime
{
    std::uint32_t seconds = 0;
    std::uint8_t season = 0;       // seconds / 84 days, cut to a byte
    std::uint8_t week = 0;         // 0-11 within the season
    std::uint8_t day = 0;          // 0-6
    std::uint8_t block = 0;        // four-hour block within the week, 0-41
    std::uint16_t blockSeconds = 0; // 0-14399
};

struct PromptAnswerNotice
{
    std::uint32_t characterId = 0;
    bool refused = false;
};

struct EntityNameNotice
{
    std::uint32_t entityId = 0;
    std::string name; // at most 31 bytes
};

struct EventNotice
{
    std::string text;
    std::optional<int> messageNumber;
    std::optional<int> value;
};

struct NamedValueEntry
{
    std::string name;
    std::string text; // at most 50 bytes
    std::uint32_t value = 0;
};

bool IsWorldNoticeOpcode(const WorldPacket& packet);
GameTime SplitGameTime(std::uint32_t seconds);
WorldPacket BuildPromptAnswer(bool accepted);
PromptAnswerNotice ReadPromptAnswer(const WorldPacket& packet);
EntityNameNotice ReadEntityNameNotice(const WorldPacket& packet);
// "MM : SS", each at least two digits.
std::string FormatMinutesSeconds(std::uint32_t seconds);
// Updates the entries whose names the 0xB106 records carry (at most 64 records); returns how
// many updates were made.
std::size_t ApplyNamedValueList(std::vector<NamedValueEntry>& entries, const WorldPacket& packet);
EventNotice ReadEventNotice(const WorldPacket& packet);
// The next token between '-' characters; nothing at the end of the text.
std::optional<std::string> NextDashToken(std::string_view text, std::size_t& position);

} // namespace native
