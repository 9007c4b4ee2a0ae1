#pragma once
// The relics' capture notices and the map notices (0x2103, 0x2104, 0x2111) as chat lines.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace native
{

struct ChatContext;
class ChatState;
struct MonsterRecord;
struct WorldState;

// Takes the capture and map notices the receive worker queued and adds their chat lines: a
// capture names its relic by the monster table's entry of its index (`relics`, null before the
// table is read), a map notice is its message on channel 23. The number of notices taken.
std::size_t TakeRelicNotices(WorldState& state, const std::vector<MonsterRecord>* relics,
                             std::uint8_t ownFaction, ChatState& chat, const ChatContext& context);

} // namespace native
