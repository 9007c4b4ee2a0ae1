/*
 * Splits a marked-up text into numbered lines by measured width. WrapTextLines walks the raw bytes
 * and measures the visible characters alone, then hands each raw slice to AddWrappedLine, which
 * records the slice's markers and stores its text through StripTextTags. The line number also
 * advances for empty lines, which get no entry in the result.
 */
#include "client/ui/text_wrap.h"

#include "client/foundation/game_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace native
{

namespace
{

bool IsEscape(std::string_view text, std::size_t p)
{
    return text[p] == '\\' && p + 1 < text.size() && text[p + 1] == 'n';
}

// What atol reads: leading blanks, an optional sign, digits; clamped to 32 bits.
std::int32_t ReadNumber(std::string_view text)
{
    // strtol needs a terminating NUL, which a view does not promise.
    const std::string copy(text);
    errno = 0;
    const long value = std::strtol(copy.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

} // namespace

std::string StripTextTags(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t p = 0; p < text.size(); ++p)
    {
        const char c = text[p];
        if (c == '{' && p + 1 < text.size())
        {
            const std::size_t close = text.find('}', p + 1);
            if (close == std::string_view::npos)
                break;
            p = close;
        }
        else if (c == '\n' || c == '\r')
            continue;
        else if (IsEscape(text, p))
            ++p;
        else
            out.push_back(c);
    }
    return out;
}

void AddWrappedLine(WrappedText& result, const TextMeasure& measure, std::int32_t lineNumber, std::string_view raw)
{
    if (raw.size() > 2)
    {
        // Tag values of 5 and above leave no marker; negative ones do. In "ab{fn2}cd" the marker's
        // x is the width of "ab"; a tag at the start gets 0 without a call to measure.
        for (std::size_t k = raw.find("{fn"); k != std::string_view::npos; k = raw.find("{fn", k + 1))
        {
            const std::int32_t value = ReadNumber(raw.substr(k + 3));
            if (value >= 5)
                continue;
            const std::string before = StripTextTags(raw.substr(0, k));
            result.markers.push_back({lineNumber, before.empty() ? 0 : measure(before), value});
        }
    }
    result.lines.push_back({lineNumber, StripTextTags(raw)});
}

WrappedText WrapTextLines(std::string_view text, const TextMeasure& measure, const WrapOptions& options)
{
    WrappedText result;
    const std::size_t n = text.size();
    std::size_t q = 0;
    std::int32_t line = 0;
    bool haveSpace = false;
    std::size_t spaceOffset = 0;
    std::int32_t spaceLine = 0;
    std::string measured;

    while (q < n && text[q] != '\0')
    {
        if (!options.keepLeadingSpaces && text[q] == ' ')
        {
            ++q;
            continue;
        }
        measured.clear();
        std::size_t i = 0;
        bool lineDone = false;
        while (!lineDone)
        {
            const std::size_t p = q + i;
            const char c = text[p];
            // For an escape just the backslash is stepped over here; the end check below finds it
            // at next - 1 and skips the 'n' as well.
            if (IsEscape(text, p) || c == '\n' || c == '\r')
                ++i;
            else if (c == '{' && p + 1 < n)
            {
                const std::size_t close = text.find('}', p + 1);
                i = (close == std::string_view::npos ? n : close + 1) - q;
            }
            else
            {
                const std::size_t start = i;
                if (c == ' ')
                {
                    haveSpace = true;
                    spaceOffset = i;
                    spaceLine = line;
                }
                // The bytes of a multi-byte character are taken together, so that a break cannot
                // split it.
                const std::size_t length = GameTextCharLength(static_cast<std::uint8_t>(c));
                std::size_t taken = 1;
                while (taken < length && p + taken < n && text[p + taken] != '\0')
                    ++taken;
                measured.append(text.substr(p, taken));
                i += taken;
                if (measure(measured) >= options.maxWidth)
                {
                    // A single character wider than the line stays on a line of its own.
                    const std::size_t breakOffset = measured.size() == taken ? i : start;
                    // The remembered space may belong to an earlier line, hence the line test. One
                    // at offset 0 is refused because a cut of 0 would not advance q. "AB CDEFG" at
                    // 10 pixels a byte and width 60 overflows on 'E' and is cut at 2.
                    const std::size_t cut = haveSpace && spaceLine == line && spaceOffset > 0 ? spaceOffset : breakOffset;
                    AddWrappedLine(result, measure, line, text.substr(q, cut));
                    q += cut;
                    ++line;
                    break;
                }
            }

            const std::size_t next = q + i;
            if (next >= n || text[next] == '\0')
            {
                AddWrappedLine(result, measure, line, text.substr(q, next - q));
                ++line;
                q = n;
                lineDone = true;
            }
            else if (IsEscape(text, next - 1) || text[next - 1] == '\n' || text[next - 1] == '\r')
            {
                const bool escape = text[next - 1] == '\\';
                // i is 1 when the break is the line's first byte: the line is empty and just uses
                // up its number.
                if (i != 1)
                    AddWrappedLine(result, measure, line, text.substr(q, i - 1));
                ++line;
                q += i + (escape ? 1 : 0);
                lineDone = true;
            }
        }
    }
    result.lineCount = line;
    return result;
}

} // namespace native
