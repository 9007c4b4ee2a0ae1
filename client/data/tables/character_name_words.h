#pragma once
// The words new character names may not contain: the game's word list "filter.txt", in its
// original text form or as the cooked JSON document "quillmere.wordfilter" stored under the
// same name.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The chat's word filter from the same file: the sections give each word its kind bits (1 ban,
// 2 filter with a replacement, 4 character names only). Text-form words lose their spaces,
// tabs and line feeds, are lowered (ASCII) and kept at 1 to 80 bytes; a repeated word takes the
// later replacement and ORs its bits in. The cooked form reads the member "chat" ("longest",
// "words" of {"word", "replacement", "flags"}) as it stands.
struct WordFilterEntry
{
    std::string replacement;
    int kind = 0;
};

struct WordFilter
{
    std::unordered_map<std::string, WordFilterEntry> entries;
    int longest = 0; // the longest word in bytes the matcher tries
};

struct WordFilterResult
{
    std::string text;
    int kind = 0; // 0 no match, else 1, 2 or 4
};

inline constexpr std::size_t kWordFilterTextLimit = 259;

// Either form; a cooked document failing its header, or missing a member, or holding one of a
// wrong type, throws std::runtime_error "Cooked JSON quillmere.wordfilter...".
WordFilter LoadFilterText(std::span<const std::uint8_t> bytes);
// Scans the text (cut at a NUL and to 259 bytes) from the left, longest word first at each
// character; stops at the first match that reports a kind. A word with both the ban and the
// filter bit is a ban.
WordFilterResult ApplyWordFilter(const WordFilter& filter, std::string_view text, bool reportNameWords,
                                 bool replace);

// The first "filter.txt" the game data finds by its base name; no such file is an empty list.
// Throws "Original character-name filter has an invalid extent" for a file over the limit,
// and what the read and the reader throw.
std::vector<std::string> LoadCharacterNameFilter(const GameData& gameData);
// The same file as the chat's word filter; no such file is an empty filter.
WordFilter LoadWordFilter(const GameData& gameData);

} // namespace native
