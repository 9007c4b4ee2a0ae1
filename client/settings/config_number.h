#pragma once
// Base-10 integers in settings texts, read the way the C library's wcstol reads them with
// a 32-bit long: leading blanks and a sign allowed, reading stops at the first other
// character, values beyond the 32-bit range saturate.

#include <cstdint>
#include <string_view>

namespace native
{

struct ParsedInteger
{
    std::int32_t value = 0;
    bool anyDigits = false; // false: no number at all (value 0)
    bool whole = false;     // digits were found and nothing follows them
};

ParsedInteger ParseBase10(std::u16string_view text);

} // namespace native
