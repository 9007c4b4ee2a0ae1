#pragma once
// Who is told about a kill report (0x0504: {u32 actor, u8 kind, u32 other}): the chat line on
// channel 17 when the player or a party member is involved, else nothing.

#include "client/net/frames.h"

#include <cstdint>
#include <optional>
#include <string>

namespace native
{

inline constexpr std::uint8_t kPartyEventChatChannel = 17;

struct PartyEvent
{
    std::uint8_t kind = 0; // 1, 2, 3 or 100 give notices
    std::uint32_t ownId = 0;
    std::uint32_t actorId = 0;
    std::uint32_t otherId = 0;
    std::string actorName; // game text; empty when the actor is not known
    std::optional<std::string> otherName;
    bool actorInParty = false;
    bool otherInParty = false;
};

struct PartyEventLine
{
    std::int32_t messageId = 0;
    std::string p; // "<p>"
    std::string t; // "<t>"
    bool operator==(const PartyEventLine&) const = default;
};

std::optional<PartyEventLine> PartyEventNotice(const PartyEvent& event);

// The three fields of a kill report; missing bytes read as zero.
struct KillReport
{
    std::uint32_t actorId = 0;
    std::uint8_t kind = 0;
    std::uint32_t otherId = 0;
};
KillReport ReadKillReport(const WorldPacket& packet);

} // namespace native
