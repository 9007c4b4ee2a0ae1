#pragma once
// The launcher's small JSON pieces: quoting a text as a JSON string, and reading the
// top-level fields of one object into key -> text (strings decoded, numbers and words as
// their raw text, nested objects and arrays skipped).

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace launcher
{

std::string JsonQuote(std::string_view text);

std::map<std::string, std::string> ReadJsonFields(std::string_view text);

// One JSON string starting at position (a double quote): the decoded UTF-8 text and the
// position after the closing quote. False for a malformed string.
bool ReadJsonString(std::string_view text, std::size_t& position, std::string& decoded);
// Four hexadecimal digits (either case) at position.
bool ReadJsonHex4(std::string_view text, std::size_t position, unsigned& value);
// Moves position past one nested object or array.
void SkipJsonValue(std::string_view text, std::size_t& position);

} // namespace launcher
