#pragma once
// Cooked twins of the original character files, written from the records the original readers
// return: what a cooking tool makes of an ALT, ANI, 3DC, 3DO, ITM, MLT or MON file. A part
// table entry's blend mode travels in `scalar` and its part value in `value`; a swing-trail
// colour is written as the original reader hands it on (bytes 0 and 2 exchanged). Reading a twin
// back gives the record it was written from.

#include "client/data/cooked/character_asset_records.h"

#include <cstdint>
#include <vector>

namespace native::cooked_writer
{

std::vector<std::uint8_t> WriteCookedActionTwin(const std::vector<CharacterActionEntry>& actions);
std::vector<std::uint8_t> WriteCookedAnimationTwin(const CharacterAnimation& clip);
// isAttachment: a 3DO item attachment rather than a 3DC mesh.
std::vector<std::uint8_t> WriteCookedMeshTwin(const SkinnedMeshRecord& mesh, bool isAttachment);
// isItemTable: an ITM table rather than an MLT table.
std::vector<std::uint8_t> WriteCookedPartTableTwin(const ModelEntryTable& table, bool isItemTable);
std::vector<std::uint8_t> WriteCookedCatalogTwin(const std::vector<MonsterModelRecord>& records);

} // namespace native::cooked_writer
