#pragma once
// The game's message table: message id to UTF-16 text, from the cooked "strings\sysmsg.nloc" when
// the game data holds it, else from the original "sysmsg-uni.txt" (UTF-16 text, one
// `<id> "<text>"` line per message).

#include "client/data/cooked/cooked_messages.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace native
{

class GameData;

inline constexpr std::size_t kMessageTableMaxBytes = 16777216;

// The cooked table when present (its errors propagate, no fallback), else the text file.
MessageTable LoadMessageTable(const GameData& gameData);

// The bytes of "sysmsg-uni.txt"; throws "sysmsg-uni.txt Not Found!!! (data\sysmsg-uni.txt)"
// when the game data lacks it.
std::vector<std::uint8_t> ReadMessageTableFile(const GameData& gameData);

// Lines that are not messages are skipped; a repeated id keeps the last text.
MessageTable ParseMessageTableText(std::span<const std::uint8_t> bytes);

// The stored text, or "GetMsg Error <id>" for an id the table lacks.
std::u16string LookupMessageText(const MessageTable& table, std::uint32_t id);

} // namespace native
