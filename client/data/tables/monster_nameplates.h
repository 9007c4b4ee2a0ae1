#pragma once
// The nameplate part of the monster table Monster\Monster.KData: each monster's name and
// three nameplate values, read tolerantly and given to a monster model when it is built.

#include "client/data/cooked/table_records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace native
{

class GameData;

// The nameplate rows of a monster table file (unwrapped here from its .KData envelope);
// row i belongs to monster index i. Tolerant: a damaged tail ends the rows early (and the
// session log says so). Otherwise "Truncated original monster nameplate table" and
// "Truncated original monster name field". Either way "Cannot convert the original monster
// name" and the envelope's errors are thrown. The unwrapped bytes are wiped afterwards.
std::vector<MonsterNameplateRow> ReadMonsterNameplates(std::span<const std::uint8_t> file, bool tolerant);

// The rows cached under "Monster.KData nameplates": the cooked table "mnpl" when present,
// else Monster\Monster.KData read tolerantly (its bytes wiped afterwards). Errors pass.
std::shared_ptr<const std::vector<MonsterNameplateRow>> LoadMonsterNameplates(const GameData& gameData);

// The nameplate a freshly built monster model takes: nothing when the model was not built;
// else the row of its index, or "Original monster nameplate identity differs from the loaded
// model" when the table has no such row or the model carries no monster identity. The
// model loader wraps this around its own build step.
std::optional<MonsterNameplateRow> NameplateForMonsterModel(const GameData& gameData,
                                                            std::uint16_t monsterIndex, bool modelBuilt,
                                                            bool carriesMonsterIdentity);

} // namespace native
