/*
 * Chooses the chat line for a kill report and decodes the report's frame. ReadKillReport yields
 * two ids and a kind; the names and party flags must be added before PartyEventNotice can test its
 * rows from the top, where the first match wins and no match gives no line.
 */
#include "client/world/party_event_notice.h"

#include "client/world/world_payloads.h"

namespace native
{

std::optional<PartyEventLine> PartyEventNotice(const PartyEvent& event)
{
    const bool actorIsOwn = event.actorId == event.ownId;
    const std::string& actor = event.actorName;
    switch (event.kind)
    {
    case 1:
    {
        if (!event.otherName)
            return std::nullopt;
        const std::string& other = *event.otherName;
        // This test has to come before the party test: with own id 7, actor 20 and other 7 give
        // message 8 even when otherInParty is set.
        if (event.otherId == event.ownId)
            return actorIsOwn ? PartyEventLine{1, {}, {}} : PartyEventLine{8, {}, actor};
        if (event.otherInParty)
            return event.actorInParty ? PartyEventLine{2, actor, {}} : PartyEventLine{4, other, actor};
        if (actorIsOwn)
            return PartyEventLine{9, {}, other};
        if (event.actorInParty)
            return PartyEventLine{10, actor, other};
        return std::nullopt;
    }
    case 2:
        if (!event.otherName)
            return std::nullopt;
        if (actorIsOwn)
            return PartyEventLine{9, {}, *event.otherName};
        if (event.actorInParty)
            return PartyEventLine{10, actor, *event.otherName};
        return std::nullopt;
    case 3:
    case 100:
        if (actorIsOwn)
            return PartyEventLine{1, {}, {}};
        if (event.actorInParty)
            return PartyEventLine{2, actor, {}};
        return std::nullopt;
    default: return std::nullopt;
    }
}

KillReport ReadKillReport(const WorldPacket& packet)
{
    return {PayloadU32At(packet.payload, 0), PayloadByteAt(packet.payload, 4), PayloadU32At(packet.payload, 5)};
}

} // namespace native
