#pragma once
// The message texts' placeholders ("<i>" an item name, "<b>" a number, "<v>" a value), filled
// from left to right. The request queue itself is the world state's (QueueWorldPacket).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace native
{

// The first occurrence of `pattern` at or after `start`; none when fewer than its length of
// characters remain there. An empty pattern is found at `start`.
std::optional<std::size_t> FindWideText(std::u16string_view text, std::u16string_view pattern, std::size_t start);

// Every occurrence of `placeholder` replaced by `value`; the search goes on after the inserted
// value, so a value holding the placeholder is inserted once and never expanded again.
std::u16string ReplaceAllPlaceholdersWide(std::u16string text, std::u16string_view placeholder,
                                          std::u16string_view value);

} // namespace native
