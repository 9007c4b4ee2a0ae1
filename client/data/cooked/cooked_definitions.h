#pragma once
// Readers of the cooked item, monster and NPC actor tables.

#include "client/data/cooked/definition_records.h"

#include <cstdint>
#include <span>
#include <vector>

namespace native
{

// NTBL "ITEM": items keyed by their 16-bit key.
ItemDefinitionMap ReadCookedItems(std::span<const std::uint8_t> bytes);

// NTBL "MONS": monsters in table order.
std::vector<MonsterRecord> ReadCookedMonsters(std::span<const std::uint8_t> bytes);

// NTBL "NACT": NPC actors keyed by their 32-bit key.
NpcActorMap ReadCookedNpcActors(std::span<const std::uint8_t> bytes);

// The names the definition loaders know these readers by.
inline ItemDefinitionMap ReadCookedItemTable(std::span<const std::uint8_t> bytes)
{
    return ReadCookedItems(bytes);
}
inline std::vector<MonsterRecord> ReadCookedMonsterTable(std::span<const std::uint8_t> bytes)
{
    return ReadCookedMonsters(bytes);
}
inline NpcActorMap ReadCookedNpcActorTable(std::span<const std::uint8_t> bytes)
{
    return ReadCookedNpcActors(bytes);
}

} // namespace native
