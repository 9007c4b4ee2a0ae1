/*
 * Reads, sets and removes environment variables with Windows-style results, over the C library's
 * UTF-8 environment. Names first pass through CopyName, which supplies the terminated string that
 * getenv, setenv and unsetenv need. Reading converts the value to UTF-16 in two passes, one to
 * count and one to write. Removal also erases the bytes, both in the string the C library held and
 * in the block the kernel filled at exec, which is located through /proc/self/stat.
 */
#include "platform/environment.h"

#include "platform/errors.h"
#include "platform/protected_memory.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace platform
{
namespace
{

// Counts the terminator, so the longest accepted name has 255 bytes.
constexpr std::size_t kMaxName = 256;

// Copies the name into a NUL-terminated buffer; false for names the C library refuses.
bool CopyName(std::string_view name, char (&out)[kMaxName])
{
    // An embedded NUL would cut the name short and select another variable, and '=' would blur
    // where the name ends.
    if (name.empty() || name.size() >= kMaxName || name.find('=') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
    {
        return false;
    }
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = '\0';
    return true;
}

// Decodes one UTF-8 character starting at text; advances text. Malformed input gives U+FFFD
// for one byte.
char32_t EnvironmentDecodeUtf8(const unsigned char*& text)
{
    // The caller must not be at the terminator, because a zero byte would be decoded as a
    // character and stepped over.
    const unsigned char lead = *text;
    if (lead < 0x80)
    {
        ++text;
        return lead;
    }
    int extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        ++text;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i)
    {
        // The terminating NUL is not a continuation byte, so a sequence cut off by the end of the
        // string stops here without reading past it.
        if ((text[i] & 0xC0) != 0x80)
        {
            ++text;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (text[i] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values beyond Unicode. C0 80 decodes to 0, below the
    // minimum 0x80, so it gives U+FFFD, and the 80 is then read as a malformed character of its
    // own.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    {
        ++text;
        return 0xFFFD;
    }
    text += extra + 1;
    return value;
}

// The start and end of the environment block the kernel set up at exec, from fields 50 and
// 51 of /proc/self/stat. False when they cannot be read.
bool InitialEnvironmentBlock(std::uintptr_t& start, std::uintptr_t& end)
{
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    char text[4096];
    std::size_t length = 0;
    ssize_t got;
    // A read may return only part of the text, so it repeats until the end, an error or a full
    // buffer, keeping one byte for the terminator.
    while (length < sizeof text - 1 && (got = read(fd, text + length, sizeof text - 1 - length)) > 0)
    {
        length += static_cast<std::size_t>(got);
    }
    close(fd);
    text[length] = '\0';
    // The command name (field 2) is in parentheses and may hold spaces or parentheses itself.
    const char* cursor = std::strrchr(text, ')');
    if (cursor == nullptr)
    {
        return false;
    }
    ++cursor;
    // Indexed by the field numbers themselves, so entries 0 to 3 stay unused.
    unsigned long long fields[52] = {};
    for (int field = 3; field <= 51; ++field)
    {
        char* after = nullptr;
        while (*cursor == ' ')
        {
            ++cursor;
        }
        if (field == 3)
        {
            // The state is a letter.
            if (*cursor == '\0')
            {
                return false;
            }
            ++cursor;
            continue;
        }
        // Some of the fields passed over can be negative. strtoull accepts a minus sign, so they
        // do not stop the walk.
        fields[field] = std::strtoull(cursor, &after, 10);
        if (after == cursor)
        {
            return false;
        }
        cursor = after;
    }
    start = static_cast<std::uintptr_t>(fields[50]);
    end = static_cast<std::uintptr_t>(fields[51]);
    return start != 0 && end > start;
}

void WipeInitialEntries(const char* name, std::size_t nameLength)
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    if (!InitialEnvironmentBlock(start, end))
    {
        return;
    }
    char* entry = reinterpret_cast<char*>(start);
    char* const limit = reinterpret_cast<char*>(end);
    while (entry < limit)
    {
        char* stop = static_cast<char*>(std::memchr(entry, '\0', static_cast<std::size_t>(limit - entry)));
        if (stop == nullptr)
        {
            stop = limit;
        }
        const auto entryLength = static_cast<std::size_t>(stop - entry);
        // The length test comes first so that entry[nameLength] lies inside the entry. The '='
        // test keeps the name PATH from matching an entry such as PATHS=x.
        if (entryLength > nameLength && std::memcmp(entry, name, nameLength) == 0 && entry[nameLength] == '=')
        {
            // Clears the name along with the value. The loop goes on afterwards, because the block
            // may hold the same name more than once.
            SecureZeroMemory(entry, entryLength);
        }
        // Without a terminator stop equals limit, so this step ends the loop.
        entry = stop + 1;
    }
}

} // namespace

std::uint32_t GetEnvironmentVariableW(std::string_view name, char16_t* buffer, std::uint32_t size)
{
    char cname[kMaxName];
    const char* value = CopyName(name, cname) ? std::getenv(cname) : nullptr;
    if (value == nullptr)
    {
        SetLastError(kErrorEnvvarNotFound);
        return 0;
    }
    std::uint64_t needed = 0;
    for (auto* cursor = reinterpret_cast<const unsigned char*>(value); *cursor != 0;)
    {
        // Characters from 0x10000 up take two UTF-16 units, the others one, U+FFFD for malformed
        // bytes included.
        needed += EnvironmentDecodeUtf8(cursor) >= 0x10000 ? 2 : 1;
    }
    if (buffer == nullptr || needed + 1 > size)
    {
        SetLastError(kErrorInsufficientBuffer);
        // The size returned here includes the terminator, while the count returned on success
        // leaves it out. A two-unit value thus reports 3 for a small buffer and 2 once written.
        return needed + 1 > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(needed + 1);
    }
    std::uint32_t units = 0;
    for (auto* cursor = reinterpret_cast<const unsigned char*>(value); *cursor != 0;)
    {
        const char32_t c = EnvironmentDecodeUtf8(cursor);
        if (c >= 0x10000)
        {
            // U+1F600 leaves 0xF600 after the subtraction, whose upper bits give D83D and lower
            // ten bits DE00.
            buffer[units++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            buffer[units++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
        {
            buffer[units++] = static_cast<char16_t>(c);
        }
    }
    buffer[units] = u'\0';
    // An empty value also returns 0, so clearing the error lets a caller tell it from a missing
    // variable.
    SetLastError(kErrorSuccess);
    return units;
}

bool SetEnvironmentVariable(std::string_view name, std::string_view value)
{
    char cname[kMaxName];
    if (!CopyName(name, cname))
    {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    // A string_view need not end in NUL, so setenv gets a terminated copy.
    const std::string text(value);
    if (setenv(cname, text.c_str(), 1) != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool EnvironmentVariableIsSet(std::string_view name)
{
    char cname[kMaxName];
    // A variable with an empty value counts as set, and a refused name as not set. The last error
    // is left alone.
    return CopyName(name, cname) && std::getenv(cname) != nullptr;
}

bool RemoveEnvironmentVariable(std::string_view name)
{
    char cname[kMaxName];
    if (!CopyName(name, cname))
    {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    char* value = std::getenv(cname);
    // The pointer and length are taken before unsetenv, since the name can no longer be looked up
    // afterwards.
    const std::size_t valueLength = value != nullptr ? std::strlen(value) : 0;
    if (unsetenv(cname) != 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    // The string is no longer referenced by the environment; the C library keeps strings made
    // by setenv alive, so its bytes would otherwise stay in memory.
    if (value != nullptr)
    {
        SecureZeroMemory(value, valueLength);
    }
    // A value replaced through setenv leaves the original entry in the kernel's block, so that is
    // searched too. If the string just cleared lay in that block, its entry is now "NAME=" and
    // still matches, so the name goes as well.
    WipeInitialEntries(cname, name.size());
    return true;
}

} // namespace platform
