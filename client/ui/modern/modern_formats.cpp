/*
 * Turns plain numbers into the interface's short texts, building digits as narrow characters and
 * widening them at the end.
 */
#include "client/ui/modern/modern_canvas.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace native
{

namespace
{

std::u16string FormatsWiden(const std::string& text)
{
    // Copies char by char, which is right for ASCII only.
    return std::u16string(text.begin(), text.end());
}

} // namespace

std::u16string FormatRemainingMs(std::uint32_t milliseconds)
{
    // Rounds up, so 1 ms shows as 00:01; widened first because adding 999 could wrap 32 bits.
    const std::uint64_t seconds = (std::uint64_t(milliseconds) + 999) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u", static_cast<unsigned>(seconds / 60),
                  static_cast<unsigned>(seconds % 60));
    return FormatsWiden(text);
}

std::u16string FormatTenfoldThousands(std::uint32_t value)
{
    // The tenfold is an appended digit, so it cannot overflow.
    std::string digits = std::to_string(value);
    if (value != 0)
        digits += '0';
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i)
    {
        // For 9990 the comma comes at i = 1, with three digits left.
        if (i != 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return FormatsWiden(grouped);
}

std::u16string FormatExperienceText(std::uint32_t current, std::uint32_t levelStart, std::uint32_t levelEnd)
{
    const std::uint32_t span = levelEnd > levelStart ? levelEnd - levelStart : 0;
    // An end below the start leaves the progress clamped to the end, so it cannot underflow.
    const std::uint32_t clamped = std::min(std::max(current, levelStart), levelEnd);
    const std::uint32_t progress = clamped >= levelStart ? clamped - levelStart : 0;
    return u"Exp " + FormatTenfoldThousands(progress) + u" / " + FormatTenfoldThousands(span);
}

} // namespace native
