#pragma once
// Reader of the cooked NPC and quest table.

#include "client/data/cooked/table_records.h"

#include <cstdint>
#include <span>

namespace native
{

// NTBL "NPCQ": NPCs, item-quest links, quests and the table's text.
NpcQuestData ReadCookedNpcQuests(std::span<const std::uint8_t> bytes);

} // namespace native
