/*
 * Parses a base-10 integer from UTF-16 text in one left-to-right pass: blanks, an optional sign,
 * digits, then a clamp to the 32-bit range and a test whether the text was used up.
 */
#include "client/settings/config_number.h"

#include <limits>

namespace native
{

ParsedInteger ParseBase10(std::u16string_view text)
{
    ParsedInteger result;
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == u' ' || (text[pos] >= u'\t' && text[pos] <= u'\r')))
    {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
    {
        negative = text[pos] == u'-';
        ++pos;
    }
    std::int64_t magnitude = 0;
    // One above the 32-bit maximum, so -2147483648 still fits. Holding magnitude here after each
    // digit keeps the 64-bit arithmetic from overflowing, however long the run of digits.
    const std::int64_t cap = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9')
    {
        result.anyDigits = true;
        magnitude = magnitude * 10 + (text[pos] - u'0');
        if (magnitude > cap)
        {
            magnitude = cap;
        }
        ++pos;
    }
    if (!result.anyDigits)
    {
        return result;
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max())
    {
        value = std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min())
    {
        value = std::numeric_limits<std::int32_t>::min();
    }
    result.value = static_cast<std::int32_t>(value);
    // Trailing blanks count as leftovers: "60 " gives value 60 with whole false.
    result.whole = pos == text.size();
    return result;
}

} // namespace native
