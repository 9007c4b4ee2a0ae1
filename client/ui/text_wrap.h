#pragma once
// Breaks game texts with their own markup (braced colour and marker tags, real line breaks and
// the backslash-n escape) into lines no wider than a pixel width. Each line keeps its number so
// that empty lines show as gaps, and its visible text without markup; "{fn<n>}" marker tags
// record where in their line they stand.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// The width in pixels of a game text; an empty callback throws std::bad_function_call when used.
using TextMeasure = std::function<std::int32_t(std::string_view)>;

struct WrapOptions
{
    std::int32_t maxWidth = 0;
    bool keepLeadingSpaces = false;
};

struct WrappedLine
{
    std::int32_t lineNumber = 0;
    std::string text; // without markup
    bool operator==(const WrappedLine&) const = default;
};

struct WrapMarker
{
    std::int32_t lineNumber = 0;
    std::int32_t x = 0; // pixel offset within the line
    std::int32_t value = 0;
    bool operator==(const WrapMarker&) const = default;
};

struct WrappedText
{
    std::vector<WrappedLine> lines;
    std::vector<WrapMarker> markers;
    std::int32_t lineCount = 0; // empty lines included
};

WrappedText WrapTextLines(std::string_view text, const TextMeasure& measure, const WrapOptions& options);

// Appends the raw line's markers and its text without markup.
void AddWrappedLine(WrappedText& result, const TextMeasure& measure, std::int32_t lineNumber, std::string_view raw);

// Drops braced tags (a '{' as the very last byte stays; an unclosed one ends the text), line
// feeds, carriage returns and backslash-n escapes; other backslashes stay.
std::string StripTextTags(std::string_view text);

} // namespace native
