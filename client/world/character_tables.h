#pragma once
// The original tables that tie character meshes, textures and clips together: ALT action tables
// (per action number the ANI clip and what follows its end), ITM item part tables (plain "ITM",
// "IT2" and "pandaIT2"), MLT body-part tables ("ML2") and MON model catalogs ("MO2" to "MO4").
// Each has a cooked twin ("NCHR") that gives the same records. A part table entry keeps its
// blend mode in `scalar` (the mode's value as f32) and its part value in `value` (-1 for MLT);
// an ITM swing-trail colour is stored with its bytes 0 and 2 exchanged and byte 3 cleared.

#include "client/data/cooked/character_asset_records.h"

#include <cstdint>
#include <span>
#include <vector>

namespace native
{

inline constexpr std::uint32_t kMaxCharacterActions = 4096;
inline constexpr std::uint32_t kMaxPartTableNames = 65536;
inline constexpr std::uint32_t kMaxPartTableEntries = 100000;
inline constexpr std::uint32_t kMaxCatalogParts = 10;

// Throws std::runtime_error: the reading rules' own texts, "Unsupported character table
// signature", "Nonfinite or excessive character asset scalar", or the cooked reader's.
std::vector<CharacterActionEntry> ReadActionTable(std::span<const std::uint8_t> bytes);

// One action checked for playing: it lies inside the table ("Character action outside ALT
// table"), names an ".ani" clip in any letter case ("Selected character action has no original
// ANI reference") and holds, loops or continues with an action of the table ("Unsupported ALT
// completion metadata: action <a>, mode <m>, next <n>").
CharacterActionEntry SelectCharacterAction(std::span<const std::uint8_t> bytes, std::uint32_t action);

// An action table read once, for callers that select many actions of it (the character's action
// graph): `select` applies SelectCharacterAction's checks and texts to the kept entries.
class ParsedActionTable
{
  public:
    // Throws ReadActionTable's texts.
    explicit ParsedActionTable(std::span<const std::uint8_t> bytes) : entries_(ReadActionTable(bytes)) {}
    CharacterActionEntry select(std::uint32_t action) const;
    std::size_t size() const { return entries_.size(); }

  private:
    std::vector<CharacterActionEntry> entries_;
};

// An ITM file. Throws the reading rules' texts, "Unsupported ITM entry <i>: mesh <m>/<meshes>,
// texture <t>/<textures>", "Unsupported trailing character asset bytes", or the cooked reader's.
ModelEntryTable ReadItemPartTable(std::span<const std::uint8_t> bytes);

// An MLT file. Throws the reading rules' texts, "Unsupported MLT reference or alpha mode",
// "Unsupported trailing character asset bytes", or the cooked reader's.
ModelEntryTable ReadModelPartTable(std::span<const std::uint8_t> bytes);

// A MON file. Its names are read leniently: one that is no plain printable file name reads as
// empty. Throws the reading rules' texts or the cooked reader's.
std::vector<MonsterModelRecord> ReadModelCatalog(std::span<const std::uint8_t> bytes);

} // namespace native
