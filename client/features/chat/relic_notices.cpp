// The relics' capture notices and the map notices (0x2103, 0x2104, 0x2111) as chat lines, each
// frame from the world tick.

#include "client/features/chat/relic_notices.h"

#include "client/data/cooked/definition_records.h"
#include "client/features/chat/chat_state.h"
#include "client/foundation/session_log.h"
#include "client/world/world_events.h"
#include "client/world/world_state.h"

#include <deque>
#include <mutex>

namespace native
{

std::size_t TakeRelicNotices(WorldState& state, const std::vector<MonsterRecord>* relics,
                             std::uint8_t ownFaction, ChatState& chat, const ChatContext& context)
{
    std::deque<RelicEvent> captures;
    std::deque<InvasionEvent> notices;
    std::uint16_t map = 0;
    {
        std::lock_guard lock(state.mutex);
        captures.swap(state.relicEvents);
        notices.swap(state.invasionEvents);
        map = state.serverMapId;
    }
    // The relic index is the monster table's: the obelisks and portals are monsters of the map,
    // and the notice names the relic by that entry's name.
    for (const RelicEvent& capture : captures)
    {
        if (!relics || capture.value >= relics->size())
        {
            SessionLogPrintf("world: relic %u changed owner (%u to %u); no relic of that index", capture.value,
                             capture.a, capture.b);
            continue;
        }
        const auto message = ChooseRelicMessage({capture.a, capture.b}, ownFaction, map);
        if (!message)
            continue;
        AddChatMessageText(chat, context, message->first, message->second, "<p>",
                           (*relics)[capture.value].name);
    }
    for (const InvasionEvent& notice : notices)
        AddChatMessageText(chat, context, notice.value, 23, {}, {});
    return captures.size() + notices.size();
}

} // namespace native
