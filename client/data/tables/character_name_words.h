#pragma once
// The words new character names may not contain: the game's word list "filter.txt", in its
// original text form or as the cooked JSON document "quillmere.wordfilter" stored under the
// same name.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace native
{

class GameData;

// The largest word list accepted (16 MiB).
inline constexpr std::uint64_t kCharacterNameWordListLimit = 16ull * 1024 * 1024;

// The words in file order, duplicates kept, game text (code page 949 where non-ASCII). The
// text form never fails: only non-empty lines after the first section marker count, with
// "//" comments and every space, tab, CR and LF taken out, ASCII letters in lower case and at
// most 1023 bytes each. The cooked form throws std::runtime_error ("Cooked JSON ...").
std::vector<std::string> ReadCharacterNameWordList(std::span<const std::uint8_t> bytes);

// The first "filter.txt" the game data finds by its base name; no such file is an empty list.
// Throws "Original character-name filter has an invalid extent" for a file over the limit,
// and what the read and the reader throw.
std::vector<std::string> LoadCharacterNameFilter(const GameData& gameData);

} // namespace native
