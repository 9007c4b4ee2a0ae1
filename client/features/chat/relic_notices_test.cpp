#include "client/features/chat/relic_notices.h"

#include "client/data/cooked/definition_records.h"
#include "client/features/chat/chat_state.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>

namespace native
{
namespace
{

// A capture names its relic from the monster table, a capture of an index the table lacks
// shows nothing, a map notice is its message on channel 23; every queued notice is taken.
TEST(RelicNotices, CapturesNameTheirRelicAndMapNoticesBecomeTheirMessage)
{
    std::shared_ptr<WorldState> state = MakeWorldState(7, PlayerStatus{}, AuthoritativeInventory{});
    const MessageTable messages{{463, u"<p> now belongs to your faction."}, {600, u"The portal has opened."}};
    ChatContext context;
    context.world = state.get();
    context.messages = &messages;
    context.tick = [] { return 100u; };
    MonsterRecord obelisk;
    obelisk.name = u"Southern Obelisk";
    const std::vector<MonsterRecord> relics{obelisk};
    {
        std::lock_guard lock(state->mutex);
        state->serverMapId = 10;
        state->relicEvents.push_back(RelicEvent{0, 0, 1});
        state->relicEvents.push_back(RelicEvent{7, 0, 1});
        state->invasionEvents.push_back(InvasionEvent{0x2111, 600, 0});
    }

    ChatState chat;
    EXPECT_EQ(TakeRelicNotices(*state, &relics, 0, chat, context), 3u);

    std::vector<std::pair<int, std::string>> lines;
    for (const auto* list : {&chat.log.systemLines(), &chat.log.chatLines()})
        for (const ChatLine& line : *list)
            lines.emplace_back(line.channel, line.text);
    const std::vector<std::pair<int, std::string>> expected{
        {22, "Southern Obelisk now belongs to your faction."}, {23, "The portal has opened."}};
    EXPECT_EQ(lines, expected);
    std::lock_guard lock(state->mutex);
    EXPECT_TRUE(state->relicEvents.empty());
    EXPECT_TRUE(state->invasionEvents.empty());
}

} // namespace
} // namespace native
