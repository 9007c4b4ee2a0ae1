#pragma once
// The kill status table (ranks by kill count, per country), the cash shop products and the
// tactics zones. Each comes from its cooked table when the game data has one, else from
// the older game's file.

#include "client/data/cooked/table_records.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace native
{

class GameData;

// Cached per game data under "KillStatus.KData". Throws "file is missing", the envelope's
// errors, the parse errors below and the cooked reader's errors; nothing is cached then.
std::shared_ptr<const KillStatusTable> LoadKillStatusTable(const GameData& gameData);

// The plain kill status file: both countries start with the all-zero level 0. Throws
// "Truncated KillStatus.KData" and the record-limit texts.
KillStatusTable ParseKillStatusFile(std::span<const std::uint8_t> bytes);

// The kill count of the country's highest rank (0 for a country above 1).
std::uint32_t KillStatusFinalThreshold(const KillStatusTable& table, std::uint32_t country);

// How far `kills` has come towards the country's highest rank, from 0 to 1. A final
// threshold of 0 (a table without ranks) gives 0 instead of a division by zero.
double KillStatusProgress(const KillStatusTable& table, std::uint32_t country, std::uint32_t kills);

// Not cached. A missing or damaged Cash.KData reads as an empty table (and the session
// log says why); a malformed cooked table throws.
CashTable LoadCashTable(const GameData& gameData);

// The guild house table the world keeps: the cooked "gild" table's bytes when the game data
// holds it, else the raw bytes of Npc\GuildHouse.KData, else nothing. A malformed cooked
// table throws (the original file is then not read); so does a failed read.
std::vector<std::uint8_t> LoadGuildHouseBytes(const GameData& gameData);

// The plain cash file. Throws "Truncated Cash.KData".
CashTable ParseCashFile(std::span<const std::uint8_t> bytes);

// The zones of a TacticsZone.zon file (its cooked form when it begins with "NZON").
// Throws "Truncated TacticsZone.zon" and the cooked reader's errors.
std::vector<TacticsZone> ReadTacticsZones(std::span<const std::uint8_t> bytes);

} // namespace native
