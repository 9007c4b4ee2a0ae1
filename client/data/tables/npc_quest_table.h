#pragma once
// The NPC and quest table NPC\NpcQuest.KData: the NPCs of 13 groups, the item-to-quest links
// and the quests. The file is read tolerantly: damage part way through keeps everything
// read before it and leaves a warning in the table instead of failing.

#include "client/data/cooked/table_records.h"

#include <cstdint>
#include <span>

namespace native
{

class GameData;

// A copy of the table cached under "NpcQuest.KData quests". Throws "file is missing", the
// envelope's errors and the cooked reader's errors; damage inside the file never throws
// (see loadWarning, which is also written to the session log).
NpcQuestData LoadNpcQuestData(const GameData& gameData);

// The plain file. Tolerant: an error stops parsing and sets loadWarning to
// "<error> in <phase> at byte <offset> (<n> NPCs, <m> quests kept)". Otherwise the error
// ("Truncated NpcQuest.KData", "NpcQuest.KData count exceeds its original limit",
// "Cannot decode NpcQuest.KData text") is thrown.
NpcQuestData ParseNpcQuestFile(std::span<const std::uint8_t> bytes, bool tolerant);

} // namespace native
