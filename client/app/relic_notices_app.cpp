// The relics' capture notices and the map notices (0x2103, 0x2104, 0x2111) as chat lines, each
// frame from the world tick.

#include "client/app/world_entry_flow.h"

#include "client/app/world_frame.h"
#include "client/data/cooked/definition_records.h"
#include "client/features/chat/chat_state.h"
#include "client/foundation/session_log.h"
#include "client/world/world_events.h"
#include "client/world/world_state.h"

#include <deque>
#include <mutex>

namespace native
{

void WorldEntryFlow::updateRelicNotices()
{
    std::deque<RelicEvent> captures;
    std::deque<InvasionEvent> notices;
    std::uint16_t map = 0;
    {
        std::lock_guard lock(worldState_->mutex);
        captures.swap(worldState_->relicEvents);
        notices.swap(worldState_->invasionEvents);
        map = worldState_->serverMapId;
    }
    relicNoticesTaken_ += captures.size() + notices.size();
    // The relic index is the monster table's: the obelisks and portals are monsters of the map,
    // and the notice names the relic by that entry's name.
    const std::shared_ptr<const std::vector<MonsterRecord>> relics = frame_ ? frame_->monsters : nullptr;
    for (const RelicEvent& capture : captures)
    {
        if (!relics || capture.value >= relics->size())
        {
            SessionLogPrintf("world: relic %u changed owner (%u to %u); no relic of that index", capture.value,
                             capture.a, capture.b);
            continue;
        }
        const auto message = ChooseRelicMessage({capture.a, capture.b}, ownFaction_, map);
        if (!message)
            continue;
        AddChatMessageText(chat_, chatContext(), message->first, message->second, "<p>",
                           (*relics)[capture.value].name);
    }
    for (const InvasionEvent& notice : notices)
        addChatLine(23, notice.value);
}

} // namespace native
