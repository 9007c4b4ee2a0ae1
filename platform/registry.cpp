/*
 * Keeps registry values in one text file per hive. Reads, writes and deletions each take the
 * registry mutex and load the whole hive into a map; a read looks up its entry there, while a
 * change edits the map and writes the whole file back. Nothing is cached between calls. Errors
 * come back as return codes, and a hive that cannot be parsed stops a change before the save, so
 * the damaged file stays as it is. A key exists only through its values: there is no record of an
 * empty key.
 */
#include "platform/registry.h"

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/fs.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

namespace platform
{
namespace
{

// LoadHive refuses a file whose first line is not exactly this.
constexpr std::string_view kHeader = "KORVAN REGISTRY 1";

// Guards the hive files and the test folder. The mutex is not recursive, so the helpers that run
// with it held (LoadHive, SaveHive, RegistryHivePath) must not lock it themselves.
std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Empty means that the default folder is used.
std::optional<std::filesystem::path>& TestFolder()
{
    static std::optional<std::filesystem::path> folder;
    return folder;
}

const char* HiveName(RegistryHive hive)
{
    switch (hive)
    {
    case RegistryHive::CurrentUser:
        return "HKEY_CURRENT_USER";
    }
    // Reached only for a value outside the enum.
    return "HKEY_CURRENT_USER";
}

// Registry names compare without regard to ASCII case, as Windows compares them.
std::string Folded(std::u16string_view text)
{
    // Only the bytes A to Z change. In UTF-8 the bytes of a non-ASCII character are all 0x80 or
    // above, so they pass through, and names that differ in the case of an accented letter stay
    // different.
    std::string utf8 = Utf16ToUtf8(text);
    std::transform(utf8.begin(), utf8.end(), utf8.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return utf8;
}

// One stored value. dword tells which of number and text counts. key and name hold a readable
// spelling for the file, while the map is keyed by their folded forms.
struct Value
{
    bool dword = false;
    std::uint32_t number = 0;
    std::string text; // UTF-8
    std::string key;  // as written first
    std::string name;
};

using Hive = std::map<std::pair<std::string, std::string>, Value>;

// Writes backslash, tab, newline and carriage return as two-character escapes, so that stored text
// cannot break the tab-separated fields or the lines of the file. The key Apps\Sub is saved as
// Apps\\Sub.
std::string Escape(std::string_view text)
{
    std::string out;
    for (const char c : text)
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Undoes Escape. False for a backslash at the very end or before an unknown letter; out then holds
// just the part read so far.
bool Unescape(std::string_view text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            out += text[i];
            continue;
        }
        if (++i == text.size())
        {
            return false;
        }
        switch (text[i])
        {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// The views point into the caller's line and are valid only while it is unchanged. Empty fields
// are kept: two tabs in a row give an empty field between them, and a line without tabs gives one
// field.
std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string_view::npos ? line.size() - start : tab - start));
        if (tab == std::string_view::npos)
        {
            return fields;
        }
        start = tab + 1;
    }
}

// 0 with the hive (empty when the file is missing), or the error.
std::uint32_t LoadHive(RegistryHive hive, Hive& values)
{
    values.clear();
    const std::optional<std::filesystem::path> path = RegistryHivePath(hive);
    if (!path)
    {
        return kErrorPathNotFound;
    }
    std::error_code error;
    if (!std::filesystem::exists(*path, error))
    {
        // exists also returns false when the check itself fails; error is set then, which tells an
        // unreachable file from a missing one.
        return error ? kErrorAccessDenied : kErrorSuccess;
    }
    const std::optional<std::string> text = ReadWholeFileText(*path);
    if (!text)
    {
        return GetLastError() != 0 ? GetLastError() : kErrorAccessDenied;
    }
    std::istringstream lines(*text);
    std::string line;
    // A file of zero length has no first line and is refused here, unlike a missing file, which
    // counts as an empty hive.
    if (!std::getline(lines, line) || line != kHeader)
    {
        return kErrorBadFormat;
    }
    while (std::getline(lines, line))
    {
        if (line.empty())
        {
            continue;
        }
        const std::vector<std::string_view> fields = SplitTabs(line);
        Value value;
        // The fields are key, name, type and data. Splitting has to come before unescaping,
        // because tabs inside a text are still written as \t at this point.
        if (fields.size() != 4 || !Unescape(fields[0], value.key) || !Unescape(fields[1], value.name))
        {
            return kErrorBadFormat;
        }
        if (fields[2] == "dword")
        {
            value.dword = true;
            std::uint64_t number = 0;
            // Ten digits are enough for the largest DWORD, 4294967295, and cannot overflow the
            // 64-bit sum. 9999999999 gets past this check and is caught by the range check after
            // the loop.
            if (fields[3].empty() || fields[3].size() > 10)
            {
                return kErrorBadFormat;
            }
            for (const char c : fields[3])
            {
                if (c < '0' || c > '9')
                {
                    return kErrorBadFormat;
                }
                number = number * 10 + static_cast<std::uint64_t>(c - '0');
            }
            if (number > 0xFFFFFFFFu)
            {
                return kErrorBadFormat;
            }
            value.number = static_cast<std::uint32_t>(number);
        }
        else if (fields[2] == "sz")
        {
            if (!Unescape(fields[3], value.text))
            {
                return kErrorBadFormat;
            }
        }
        else
        {
            return kErrorBadFormat;
        }
        // Folded takes UTF-16, so the names from the file are converted back before they form the
        // map key. If two lines fold to the same pair, the later one wins.
        const std::u16string key = Utf8ToUtf16(value.key);
        const std::u16string name = Utf8ToUtf16(value.name);
        values[{Folded(key), Folded(name)}] = std::move(value);
    }
    return kErrorSuccess;
}

std::uint32_t SaveHive(RegistryHive hive, const Hive& values)
{
    const std::optional<std::filesystem::path> path = RegistryHivePath(hive);
    if (!path)
    {
        return kErrorPathNotFound;
    }
    std::error_code error;
    // A folder that is already there is no error, so this can run on every save.
    std::filesystem::create_directories(path->parent_path(), error);
    if (error)
    {
        return kErrorAccessDenied;
    }
    std::string text(kHeader);
    text += '\n';
    // The map is sorted by folded key and name, so the lines come out in that order whatever the
    // order of the writes.
    for (const auto& [id, value] : values)
    {
        text += Escape(value.key) + '\t' + Escape(value.name) + '\t';
        text += value.dword ? "dword\t" + std::to_string(value.number) : "sz\t" + Escape(value.text);
        text += '\n';
    }
    if (!WriteFileAtomically(*path, std::string_view(text)))
    {
        return GetLastError() != 0 ? GetLastError() : kErrorAccessDenied;
    }
    return kErrorSuccess;
}

// The pointer leads into values, so it must not outlive that map or the entry.
const Value* Find(const Hive& values, std::u16string_view key, std::u16string_view name)
{
    const auto found = values.find({Folded(key), Folded(name)});
    return found == values.end() ? nullptr : &found->second;
}

// Load, change and save happen under one lock; otherwise two threads writing different values
// could each save a hive without the other's change.
std::uint32_t Write(RegistryHive hive, std::u16string_view key, std::u16string_view name, Value value)
{
    std::lock_guard lock(RegistryMutex());
    Hive values;
    if (const std::uint32_t error = LoadHive(hive, values); error != 0)
    {
        return error;
    }
    value.key = Utf16ToUtf8(key);
    value.name = Utf16ToUtf8(name);
    // Replaces an existing entry whole, so its type and spelling change too: after a write to
    // SHOWPASSWORD the file shows that form, while ShowPassword still finds it.
    values[{Folded(key), Folded(name)}] = std::move(value);
    return SaveHive(hive, values);
}

} // namespace

std::uint32_t RegistryDeleteKey(RegistryHive hive, std::u16string_view key)
{
    std::lock_guard lock(RegistryMutex());
    Hive values;
    if (const std::uint32_t error = LoadHive(hive, values); error != 0)
    {
        return error;
    }
    const std::string folded = Folded(key);
    // The added backslash limits the prefix match to real subkeys: apps\lumaris takes
    // apps\lumaris\sub with it but not apps\lumaris native.
    const std::string below = folded + "\\";
    const std::size_t before = values.size();
    std::erase_if(values, [&](const auto& entry) {
        const std::string& valueKey = entry.first.first;
        return valueKey == folded || valueKey.starts_with(below);
    });
    // No entry removed means that there was no such key, and the file is left unwritten.
    if (values.size() == before)
    {
        return kErrorFileNotFound;
    }
    return SaveHive(hive, values);
}

std::optional<std::filesystem::path> RegistryHivePath(RegistryHive hive)
{
    std::optional<std::filesystem::path> folder = TestFolder();
    if (!folder)
    {
        const std::optional<std::filesystem::path> config =
            KnownFolderPath(KnownFolder::RoamingAppData, false);
        if (!config)
        {
            return std::nullopt;
        }
        folder = *config / "korvan-registry";
    }
    return *folder / (std::string(HiveName(hive)) + ".reg");
}

void SetRegistryFolderForTesting(std::optional<std::filesystem::path> folder)
{
    std::lock_guard lock(RegistryMutex());
    TestFolder() = std::move(folder);
}

// value is assigned only on success, so a failed read leaves the caller's number as it was.
std::uint32_t RegistryReadDword(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                                std::uint32_t& value)
{
    std::lock_guard lock(RegistryMutex());
    Hive values;
    if (const std::uint32_t error = LoadHive(hive, values); error != 0)
    {
        return error;
    }
    const Value* found = Find(values, key, name);
    if (!found)
    {
        return kErrorFileNotFound;
    }
    if (!found->dword)
    {
        return kErrorUnsupportedType;
    }
    value = found->number;
    return kErrorSuccess;
}

std::uint32_t RegistryReadString(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                                 std::size_t bufferUnits, std::u16string& value)
{
    std::lock_guard lock(RegistryMutex());
    Hive values;
    if (const std::uint32_t error = LoadHive(hive, values); error != 0)
    {
        return error;
    }
    const Value* found = Find(values, key, name);
    if (!found)
    {
        return kErrorFileNotFound;
    }
    if (found->dword)
    {
        return kErrorUnsupportedType;
    }
    std::u16string text = Utf8ToUtf16(found->text);
    // The terminator counts: a text of 11 units needs a bufferUnits of at least 12.
    if (text.size() + 1 > bufferUnits)
    {
        return kErrorMoreData;
    }
    value = std::move(text);
    return kErrorSuccess;
}

std::uint32_t RegistryWriteDword(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                                 std::uint32_t value)
{
    Value entry;
    entry.dword = true;
    entry.number = value;
    return Write(hive, key, name, std::move(entry));
}

std::uint32_t RegistryWriteString(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                                  std::u16string_view value)
{
    // dword keeps its default of false, which marks the entry as a string.
    Value entry;
    entry.text = Utf16ToUtf8(value);
    return Write(hive, key, name, std::move(entry));
}

} // namespace platform
