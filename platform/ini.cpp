/*
 * Reads Windows-style profile files and answers lookups by section and key. Each public query
 * loads the file afresh: LoadProfile reads the bytes, DecodeProfile turns them into UTF-16, and
 * the text becomes a list of sections with their entries. FindSection and FindValue then take the
 * first match without regard to case, and the public functions add defaults, truncation or number
 * parsing. Nothing is cached, so the next query sees a change on disk. The last three functions
 * lend the decoding, name comparison and trimming to the writer, so that both sides agree.
 */
#include "platform/ini.h"

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/ini_write.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unicode/uchar.h>

namespace platform
{
namespace
{

// Strict UTF-8 decoding; nullopt when the bytes are not UTF-8 (then the file is ANSI).
std::optional<std::u16string> IniDecodeUtf8(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size())
    {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        char32_t cp;
        std::size_t extra;
        if (lead < 0x80)
        {
            out.push_back(lead);
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 could only start overlong forms, so the two-byte range begins at 0xC2. For
        // C3 A9, cp starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            cp = lead & 0x1F;
            extra = 1;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            cp = lead & 0x0F;
            extra = 2;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            cp = lead & 0x07;
            extra = 3;
        }
        else
        {
            return std::nullopt;
        }
        // i + extra is the index of the sequence's last byte; a sequence cut off by the end of the
        // input is rejected before it is read.
        if (i + extra >= bytes.size())
        {
            return std::nullopt;
        }
        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
            {
                return std::nullopt;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
        {
            return std::nullopt;
        }
        if (cp >= 0x10000)
        {
            // U+1F600 leaves 0xF600 here, whose upper ten bits 0x3D give 0xD83D and lower ten bits
            // 0x200 give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        else
        {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return out;
}

// Bytes that are not UTF-8 are text of the process's ANSI code page.
std::u16string DecodeAnsi(std::string_view bytes)
{
    return MultiByteToWideChar(kCpAcp, 0, bytes);
}

// Byte order marks are tested before the contents and are left out of the returned text. Without a
// mark, strict UTF-8 is tried before the ANSI code page, because ANSI decoding has no such strict
// check to tell the two apart. Empty input gives empty text.
std::u16string DecodeProfile(const std::vector<std::uint8_t>& raw)
{
    const std::string_view bytes(reinterpret_cast<const char*>(raw.data()), raw.size());
    if (bytes.size() >= 2 && raw[0] == 0xFF && raw[1] == 0xFE)
    {
        std::u16string out;
        out.reserve(bytes.size() / 2);
        // Units are low byte first, so E9 00 becomes 0x00E9. The i + 1 bound leaves out a single
        // byte left over at the end.
        for (std::size_t i = 2; i + 1 < raw.size(); i += 2)
        {
            out.push_back(static_cast<char16_t>(raw[i] | (raw[i + 1] << 8)));
        }
        return out;
    }
    if (bytes.size() >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF)
    {
        if (std::optional<std::u16string> text = IniDecodeUtf8(bytes.substr(3)))
        {
            return *text;
        }
        // The mark alone does not settle the encoding: if the rest fails the strict decoding, it
        // is read as ANSI text.
        return DecodeAnsi(bytes.substr(3));
    }
    if (std::optional<std::u16string> text = IniDecodeUtf8(bytes))
    {
        return *text;
    }
    return DecodeAnsi(bytes);
}

// Strips one pair only, and only when both ends carry the same quote. The length check keeps a
// value of a single quote character from matching itself. The result is a view into the caller's
// text.
std::u16string_view Unquote(std::u16string_view value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
    {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Simple case folding maps one code point to one, so the units can be compared pairwise once the
// lengths agree. Surrogate halves have no folding and must be equal.
bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (a[i] != b[i] && u_foldCase(a[i], U_FOLD_CASE_DEFAULT) != u_foldCase(b[i], U_FOLD_CASE_DEFAULT))
        {
            return false;
        }
    }
    return true;
}

constexpr std::uint64_t kProfileFileLimit = 16u << 20;

struct Entry
{
    std::u16string key;
    std::u16string value;
};

struct Section
{
    std::u16string name;
    std::vector<Entry> entries;
};

// Parses a profile into its sections in file order. Lines before the first section,
// comment lines (';') and lines without '=' carry no entries.
std::optional<std::vector<Section>> LoadProfile(const std::filesystem::path& file)
{
    // Profiles are small local files: a FIFO or device under a profile's name must neither
    // block the reader nor be read without end, so only a bounded regular file is read.
    std::optional<std::vector<std::uint8_t>> raw = ReadRegularFile(file, kProfileFileLimit);
    if (!raw)
    {
        return std::nullopt;
    }
    const std::u16string text = DecodeProfile(*raw);
    std::vector<Section> sections;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        // Either character ends a line, which also covers files with bare CR. A CRLF pair just
        // produces an empty line in between, and that is skipped below.
        std::size_t end = text.find_first_of(u"\r\n", pos);
        if (end == std::u16string::npos)
        {
            end = text.size();
        }
        const std::u16string_view line = TrimProfileBlanks(std::u16string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == u';')
        {
            continue;
        }
        // Headers are recognised before the search for '=', so [a=b] opens a section named a=b.
        // Text after the ] is ignored, and without a ] the rest of the line is the name.
        if (line.front() == u'[')
        {
            std::u16string_view name = line.substr(1);
            const std::size_t close = name.find(u']');
            if (close != std::u16string_view::npos)
            {
                name = name.substr(0, close);
            }
            sections.push_back(Section{std::u16string(TrimProfileBlanks(name)), {}});
            continue;
        }
        const std::size_t equals = line.find(u'=');
        if (sections.empty() || equals == std::u16string_view::npos)
        {
            continue;
        }
        // Only the first '=' splits, so a=b=c has the value b=c. Trimming comes before unquoting,
        // which lets quotes protect the blanks inside them. The strings are copies because line
        // points into text, which dies with this call.
        sections.back().entries.push_back(Entry{std::u16string(TrimProfileBlanks(line.substr(0, equals))),
                                                std::u16string(Unquote(TrimProfileBlanks(line.substr(equals + 1))))});
    }
    return sections;
}

// The pointer refers into sections and is valid only while that vector lives unchanged.
const Section* FindSection(const std::vector<Section>& sections, std::u16string_view name)
{
    for (const Section& section : sections)
    {
        if (EqualNoCase(section.name, name))
        {
            return &section;
        }
    }
    return nullptr;
}

std::optional<std::u16string> FindValue(std::u16string_view section, std::u16string_view key,
                                        const std::filesystem::path& file)
{
    std::optional<std::vector<Section>> sections = LoadProfile(file);
    if (!sections)
    {
        return std::nullopt;
    }
    const Section* found = FindSection(*sections, TrimProfileBlanks(section));
    if (found == nullptr)
    {
        return std::nullopt;
    }
    const std::u16string_view wanted = TrimProfileBlanks(key);
    // A key missing here is not looked for in later sections of the same name.
    for (const Entry& entry : found->entries)
    {
        if (EqualNoCase(entry.key, wanted))
        {
            return entry.value;
        }
    }
    return std::nullopt;
}

} // namespace

std::u16string GetPrivateProfileString(std::u16string_view section, std::u16string_view key,
                                       std::u16string_view defaultValue, const std::filesystem::path& file,
                                       std::size_t bufferSize)
{
    std::u16string result = FindValue(section, key, file).value_or(std::u16string(defaultValue));
    // Zero is tested first because bufferSize - 1 would wrap around. A size of 3 cuts 1280 to 12,
    // and 1 leaves an empty string; a default is cut the same way.
    if (bufferSize != 0 && result.size() > bufferSize - 1)
    {
        result.resize(bufferSize - 1);
    }
    return result;
}

std::int32_t GetPrivateProfileInt(std::u16string_view section, std::u16string_view key, std::int32_t defaultValue,
                                  const std::filesystem::path& file)
{
    const std::optional<std::u16string> value = FindValue(section, key, file);
    if (!value)
    {
        return defaultValue;
    }
    std::u16string_view digits = *value;
    bool negative = false;
    if (!digits.empty() && (digits.front() == u'-' || digits.front() == u'+'))
    {
        negative = digits.front() == u'-';
        digits.remove_prefix(1);
    }
    unsigned base = 10;
    // More than two characters are required, so a bare 0x stays decimal and stops at the x with 0.
    // The sign is already gone, so -0x10 reads as -16.
    if (digits.size() > 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X'))
    {
        base = 16;
        digits.remove_prefix(2);
    }
    // Out-of-range numbers saturate instead of wrapping into a value of the other sign.
    constexpr std::uint64_t kLimit = std::uint64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::uint64_t magnitude = 0;
    for (char16_t c : digits)
    {
        unsigned digit;
        if (c >= u'0' && c <= u'9')
        {
            digit = c - u'0';
        }
        else if (base == 16 && c >= u'a' && c <= u'f')
        {
            digit = c - u'a' + 10;
        }
        else if (base == 16 && c >= u'A' && c <= u'F')
        {
            digit = c - u'A' + 10;
        }
        else
        {
            // Leaves the digit loop, so 42abc yields 42 and a value without digits yields 0.
            break;
        }
        magnitude = magnitude * base + digit;
        // Clamping at 2147483648 after each digit keeps the next product far below the 64-bit
        // limit, however many digits follow.
        if (magnitude > kLimit)
        {
            magnitude = kLimit;
        }
    }
    if (negative)
    {
        // The clamp is one more than the largest positive result, so it negates to exactly the
        // 32-bit minimum.
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    }
    return static_cast<std::int32_t>(std::min<std::uint64_t>(magnitude, kLimit - 1));
}

// A file that cannot be loaded gives an empty list, the same as one without sections. Repeated
// names are kept.
std::vector<std::u16string> GetPrivateProfileSectionNames(const std::filesystem::path& file)
{
    std::vector<std::u16string> names;
    if (std::optional<std::vector<Section>> sections = LoadProfile(file))
    {
        for (const Section& section : *sections)
        {
            names.push_back(section.name);
        }
    }
    return names;
}

std::vector<std::pair<std::u16string, std::u16string>> GetPrivateProfileSection(std::u16string_view section,
                                                                                const std::filesystem::path& file)
{
    std::vector<std::pair<std::u16string, std::u16string>> lines;
    std::optional<std::vector<Section>> sections = LoadProfile(file);
    if (!sections)
    {
        return lines;
    }
    if (const Section* found = FindSection(*sections, TrimProfileBlanks(section)))
    {
        for (const Entry& entry : found->entries)
        {
            lines.emplace_back(entry.key, entry.value);
        }
    }
    return lines;
}

// For the writer beside this reader (ini_write.cpp): the same decoding and name rule.
std::u16string DecodeProfileBytes(const std::vector<std::uint8_t>& raw)
{
    return DecodeProfile(raw);
}

bool ProfileNamesEqual(std::u16string_view a, std::u16string_view b)
{
    return EqualNoCase(a, b);
}

// Returns a view into the caller's storage, empty when the text is all blanks. Line breaks do not
// count as blanks, so they remain for the writer's line break check to refuse.
std::u16string_view TrimProfileBlanks(std::u16string_view text)
{
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\0'; };
    while (!text.empty() && blank(text.front()))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back()))
    {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace platform
