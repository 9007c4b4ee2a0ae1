/*
 * Parses INI-style text into sections of key and value strings and answers number lookups on them.
 * ParseIniText goes through the text line by line and stores trimmed strings; conversion to a
 * number happens only when intValue asks for it. highestIndexedKey finds how far a numbered series
 * of keys reaches, and IndexedKey builds the matching key names. A separate check tells by the
 * first non-blank byte whether data looks like a JSON object instead.
 */
#include "client/data/tables/ini_text.h"

#include <algorithm>

namespace native
{
namespace
{

bool IsLineBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsLineBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsLineBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// atol with a 32-bit long: blanks (space, tab to carriage return), an optional sign, digits;
// a value beyond the 32-bit range saturates at its limit.
std::int32_t ReadLong(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    // Capping at 2147483648 in each step keeps the 64-bit value from overflowing on long digit
    // runs. The cap is one above the positive limit so that -2147483648 can still be reached.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), 2147483648LL);
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, 2147483647LL));
}

} // namespace

bool LooksLikeJsonObject(std::span<const std::uint8_t> bytes)
{
    for (std::uint8_t byte : bytes)
    {
        if (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n')
            continue;
        return byte == '{';
    }
    return false;
}

// The pointer refers into this object, so it must not outlive it; null means the section does not
// exist.
const IniSections::Keys* IniSections::find(std::string_view section) const
{
    const auto found = sections.find(section);
    return found == sections.end() ? nullptr : &found->second;
}

// A missing section, a missing key and a value without leading digits give 0 alike, while "12abc"
// gives 12.
std::int32_t IniSections::intValue(std::string_view section, std::string_view key) const
{
    const Keys* keys = find(section);
    if (keys == nullptr)
        return 0;
    const auto found = keys->find(key);
    return found == keys->end() ? 0 : ReadLong(found->second);
}

std::int32_t IniSections::highestIndexedKey(std::string_view section, std::string_view prefix) const
{
    const Keys* keys = find(section);
    if (keys == nullptr)
        return 0;
    std::int64_t highest = 0;
    for (const auto& [key, value] : *keys)
    {
        // Taking the smaller size first avoids unsigned wrap-around for keys shorter than the
        // prefix. The limit of ten fits 2147483647, which has ten digits.
        const std::size_t extra = key.size() - std::min(key.size(), prefix.size());
        if (key.size() <= prefix.size() || extra > 10 || !key.starts_with(prefix))
            continue;
        const std::string_view digits = std::string_view(key).substr(prefix.size());
        // With the prefix "Item", "Item12" counts as 12, while "Item0", "Item07" and "Item1x" are
        // skipped. Gaps do not matter, as only the highest number is returned.
        if (digits.front() == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::int64_t n = 0;
        for (char c : digits)
            n = n * 10 + (c - '0');
        if (n < 2147483648LL)
            highest = std::max(highest, n);
    }
    return static_cast<std::int32_t>(highest);
}

IniSections ParseIniText(std::string_view text)
{
    IniSections result;
    std::string current;
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;

        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        // The name between the brackets is not trimmed. Keys before the first header go into the
        // section with the empty name.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
        {
            current = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        // Only the first equals sign splits, so "a=b=c" gives key "a" and value "b=c".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        // A repeated key keeps its last value, and a section header that appears again adds to the
        // earlier section. A section without keys is never stored.
        result.sections[current].insert_or_assign(std::string(Trim(line.substr(0, equals))),
                                                  std::string(Trim(line.substr(equals + 1))));
    }
    return result;
}

// Writes no leading zeros, the form highestIndexedKey recognises for numbers from 1 up.
std::string IndexedKey(std::string_view prefix, std::int32_t n)
{
    return std::string(prefix) + std::to_string(n);
}

} // namespace native
