/*
 * Groups decimal digits with commas in one left-to-right pass.
 */
#include "client/foundation/grouped_number.h"

namespace native
{

std::u16string FormatGroupedNumber(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::u16string out;
    for (std::size_t i = 0; i < digits.size(); ++i)
    {
        // Counts the digits still to come: in 12340, i = 2 leaves three, giving 12,340. The i != 0
        // test keeps 450000 from starting with a comma.
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out.push_back(u',');
        out.push_back(static_cast<char16_t>(digits[i]));
    }
    return out;
}

} // namespace native
