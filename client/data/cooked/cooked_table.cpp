/*
 * Builds the UTF-16 asset names of cooked tables and converts their UTF-8 text to UTF-16. The
 * conversion is a single strict pass: a malformed sequence raises an error at once, so callers get
 * the whole text or none of it.
 */
#include "client/data/cooked/cooked_table.h"

#include "client/data/cooked/cooked_container.h"

namespace native
{

std::u16string CookedTableName(std::string_view key)
{
    // Asset names keep their backslashes; a "/" here would miss a cooked table in a pack and
    // make the caller silently read the original file instead.
    std::u16string name = u"tables\\";
    for (const char c : key)
    {
        // Going through unsigned char keeps a byte above 0x7F from being sign-extended where char
        // is signed: 0xE9 becomes 0x00E9, not 0xFFE9.
        name.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    name.append(u".ntbl");
    return name;
}

std::u16string CookedMessageFileName()
{
    return u"strings\\sysmsg.nloc";
}

std::u16string CookedTextToWide(std::string_view utf8)
{
    std::u16string wide;
    // One to three UTF-8 bytes give one UTF-16 unit and four bytes give two, so the byte count is
    // always enough room.
    wide.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end)
    {
        const unsigned char lead = *p++;
        if (lead < 0x80)
        {
            wide.push_back(static_cast<char16_t>(lead));
            continue;
        }
        std::size_t trail = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            trail = 1;
            code = lead & 0x1F;
            minimum = 0x80;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            trail = 2;
            code = lead & 0x0F;
            minimum = 0x800;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            trail = 3;
            code = lead & 0x07;
            minimum = 0x10000;
        }
        else
        {
            RaiseCookedError("invalid UTF-8 text");
        }
        // Has to come before the loop, which reads trail bytes without looking at end.
        if (static_cast<std::size_t>(end - p) < trail)
        {
            RaiseCookedError("invalid UTF-8 text");
        }
        for (std::size_t i = 0; i < trail; ++i)
        {
            const unsigned char next = *p++;
            if ((next & 0xC0) != 0x80)
            {
                RaiseCookedError("invalid UTF-8 text");
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates (ED A0 80 gives
        // 0xD800) and values past Unicode (F4 90 80 80 gives 0x110000).
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        {
            RaiseCookedError("invalid UTF-8 text");
        }
        if (code >= 0x10000)
        {
            // For U+1F600 the remainder is 0xF600, which splits into the pair 0xD83D and 0xDE00.
            code -= 0x10000;
            wide.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        }
        else
        {
            wide.push_back(static_cast<char16_t>(code));
        }
    }
    return wide;
}

} // namespace native
