#pragma once
// The monster definitions of Monster\Monster.KData and the NPC actors of NPC\NpcQuest.KData as
// the model side reads them: which model a monster or an NPC uses and how fast it moves. A
// cooked table ("mons", "nact") is read first; without one the original file. The loaders
// turn every failure into an empty table (the session log says why), so a damaged table
// leaves the monsters and NPCs with their stand-ins instead of ending the world.

#include "client/data/cooked/definition_records.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace native
{

class GameData;

inline constexpr const char* kNpcActorTableFile = "NPC\\NpcQuest.KData";

// The monsters of one Monster.KData file (its envelope removed here) in file order. Throws
// "Character asset exceeds 32 MiB", "Truncated character asset", "Cannot convert a
// Monster.KData name" and the envelope's errors; strict also "Monster.KData record count
// exceeds its data" and "Truncated Monster.KData record", where lenient keeps the records
// before a short tail.
std::vector<MonsterRecord> ParseMonsterTable(std::span<const std::uint8_t> bytes, bool lenient);

// The NPC actors of the thirteen NPC tables at the start of an NpcQuest.KData file, keyed by
// (table << 16) | position. Throws "Character asset exceeds 32 MiB" and the envelope's errors;
// strict also "Truncated character asset", the count/extent text and "Cannot decode the
// original NPC name", where lenient stops at the failing table and keeps what was read.
NpcActorMap ParseNpcActorTables(std::span<const std::uint8_t> bytes, bool lenient);

// The cooked table "mons", else Monster\Monster.KData read leniently; empty when neither is
// there or either fails.
std::vector<MonsterRecord> LoadMonsterDefinitions(const GameData& gameData);

// The cooked table "nact", else the file (kNpcActorTableFile) read leniently; empty when
// neither is there or either fails.
NpcActorMap LoadNpcActorDefinitions(const GameData& gameData, const char* file);

// The monster definitions shared under "Monster.KData definitions", made on first use.
std::shared_ptr<const std::vector<MonsterRecord>> SharedMonsterDefinitions(const GameData& gameData);

// A copy of the shared monster definitions, for callers that keep their own.
std::vector<MonsterRecord> CopyMonsterDefinitions(const GameData& gameData);

// The NPC actors shared under "NpcQuest.KData actors", made on first use.
std::shared_ptr<const NpcActorMap> SharedNpcActorDefinitions(const GameData& gameData);

} // namespace native
