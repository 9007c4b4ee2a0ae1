#include "client/settings/player_settings_toml.h"

#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/fs_move.h"
#include "platform/process.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace native
{
namespace
{

namespace fs = std::filesystem;

char16_t FoldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string PlayerSettingsWiden(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// The TOML library's whitespace test is undefined for most code points of U+00A1-U+0499,
// U+2C5E-U+3057 and U+FB26-U+FF1F: it reaches a point marked unreachable. It runs only where
// whitespace may stand (between tokens, in bare values, after a backslash in a multi-line basic
// string), where such a code point never belongs in a valid file, so a file holding one there
// is refused as not TOML before the library sees it.
bool BreaksWhitespaceTest(char32_t c)
{
    if (c <= 0xA0 || c >= 0xFEFF || c == 0x3000)
        return false;
    const std::uint32_t block = (static_cast<std::uint32_t>(c) - 0xA0) / 0x3FA;
    return block == 0 || block == 11 || block == 63;
}

// The code point starting at text[i] (0 for a byte that starts none) and its length.
char32_t DecodeUtf8At(std::string_view text, std::size_t i, std::size_t& length)
{
    const auto byte = static_cast<unsigned char>(text[i]);
    length = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    if (byte < 0x80 || byte < 0xC0 || i + length > text.size())
    {
        length = 1;
        return byte < 0x80 ? byte : 0;
    }
    char32_t c = byte & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return c;
}

bool ReachesBrokenWhitespaceTest(std::string_view text)
{
    enum class In
    {
        Code,
        Comment,
        Basic,
        Literal,
        MultiBasic,
        MultiLiteral,
    };
    // In a multi-line basic string: right after a backslash, or skipping the whitespace after a
    // line-ending backslash.
    enum class Escape
    {
        None,
        Next,
        Skipping,
    };
    In in = In::Code;
    Escape escape = Escape::None;
    char previous = '\n'; // the last character of the code outside strings; a newline at a line start
    for (std::size_t i = 0; i < text.size();)
    {
        const std::string_view rest = text.substr(i);
        std::size_t length = 1;
        const char32_t c = DecodeUtf8At(text, i, length);
        switch (in)
        {
        case In::Code:
            // A quote opens a string only where a key or a value starts; inside a bare token the
            // parser reads on through it, testing each character for whitespace.
            if (c == '#')
                in = In::Comment;
            else if ((c == '"' || c == '\'') &&
                     std::string_view("\n=[,{.").find(previous) != std::string_view::npos)
            {
                const bool triple = rest.starts_with(c == '"' ? "\"\"\"" : "\'\'\'");
                in = c == '"' ? (triple ? In::MultiBasic : In::Basic)
                              : (triple ? In::MultiLiteral : In::Literal);
                length = triple ? 3 : 1;
                previous = '"';
            }
            else if (BreaksWhitespaceTest(c))
                return true;
            else if (c == '\n')
                previous = '\n';
            else if (c != ' ' && c != '\t' && c != '\r')
                previous = c < 0x80 ? static_cast<char>(c) : 'x';
            break;
        case In::Comment:
            if (c == '\n')
                in = In::Code, previous = '\n';
            break;
        case In::Basic:
            if (c == '\\')
                length = std::min<std::size_t>(2, rest.size());
            else if (c == '"' || c == '\n')
                in = In::Code;
            break;
        case In::Literal:
            if (c == '\'' || c == '\n')
                in = In::Code;
            break;
        case In::MultiBasic:
        {
            const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            if (escape != Escape::None && BreaksWhitespaceTest(c))
                return true;
            if (escape == Escape::Next)
            {
                escape = blank ? Escape::Skipping : Escape::None; // the escaped character itself
                break;
            }
            if (escape == Escape::Skipping)
            {
                if (blank)
                    break;
                escape = Escape::None;
            }
            if (c == '\\')
                escape = Escape::Next;
            else if (rest.starts_with("\"\"\""))
                in = In::Code, length = 3;
            break;
        }
        case In::MultiLiteral:
            if (rest.starts_with("'''"))
                in = In::Code, length = 3;
            break;
        }
        i += length;
    }
    return false;
}

// Far above any settings file the game or the launcher writes.
constexpr std::uint64_t kSettingsFileLimit = 4u << 20;

// A settings file as found on disk.
struct LoadedSettings
{
    toml::table table;
    bool damaged = false; // a regular file that cannot be read or is not TOML
};

LoadedSettings LoadSettingsFile(const fs::path& file)
{
    LoadedSettings loaded;
    if (!fs::exists(file))
    {
        return loaded;
    }
    if (!fs::is_regular_file(file))
    {
        return loaded;
    }
    // A settings file that cannot be read is kept aside like one that does not parse: the
    // next save would otherwise replace it with that save's keys alone. The read is bounded
    // and checks the type again on the open file, so a file swapped for a FIFO or device
    // neither blocks nor grows without end.
    const std::optional<std::string> bytes = platform::ReadRegularFileText(file, kSettingsFileLimit);
    if (!bytes)
    {
        loaded.damaged = true;
        return loaded;
    }
    const std::string& text = *bytes;
    if (ReachesBrokenWhitespaceTest(text))
    {
        loaded.damaged = true;
        return loaded;
    }
    try
    {
        loaded.table = toml::parse(text, file.string());
    }
    catch (const toml::parse_error&)
    {
        loaded.damaged = true;
    }
    return loaded;
}

std::optional<std::u16string> NodeText(const toml::node& node)
{
    if (const auto* text = node.as_string())
    {
        return Utf8ToWideText(text->get());
    }
    if (const auto* integer = node.as_integer())
    {
        return PlayerSettingsWiden(std::to_string(integer->get()));
    }
    if (const auto* number = node.as_floating_point())
    {
        const double value = number->get();
        // Only a float that is exactly a 64-bit integer reads as that integer.
        if (std::isfinite(value) && value >= -9223372036854775808.0 && value < 9223372036854775808.0 &&
            std::trunc(value) == value)
        {
            return PlayerSettingsWiden(std::to_string(static_cast<std::int64_t>(value)));
        }
        return std::nullopt;
    }
    if (const auto* flag = node.as_boolean())
    {
        return std::u16string(flag->get() ? u"1" : u"0");
    }
    return std::nullopt;
}

std::string RenderSettings(toml::table table, const std::vector<OriginalConfigEdit>& edits)
{
    for (const OriginalConfigEdit& edit : edits)
    {
        const std::string sectionName =
            FindSettingsKey(table, edit.section).value_or(WideToUtf8(edit.section));
        toml::node* existing = table.get(sectionName);
        if (existing == nullptr || !existing->is_table())
        {
            // A hand-edited plain value under a section's name gives way to the section.
            table.insert_or_assign(sectionName, toml::table{});
        }
        toml::table& section = *table.get_as<toml::table>(sectionName);
        const std::string keyName = FindSettingsKey(section, edit.key).value_or(WideToUtf8(edit.key));
        if (edit.value)
        {
            section.insert_or_assign(keyName, WideToUtf8(*edit.value));
        }
        else
        {
            section.erase(keyName);
        }
    }
    std::ostringstream out;
    out << kPlayerSettingsHeader << '\n' << table << '\n';
    return out.str();
}

std::system_error LastWindowsError(const char* text)
{
    return std::system_error(static_cast<int>(platform::GetLastError()), platform::Win32Category(), text);
}

fs::path WithSuffix(const fs::path& path, const std::string& suffix)
{
    fs::path result = path;
    result += suffix;
    return result;
}

// One file of a save: its new content sits verified in temp until it is published.
struct PreparedFile
{
    fs::path target;
    fs::path temp;
    fs::path backup;     // the old target, hard-linked or copied aside while publishing
    bool hadOld = false; // the target existed before it was replaced
    bool damaged = false;
    bool published = false;
};

void RemoveQuietly(const fs::path& path)
{
    std::error_code ignored;
    if (!path.empty())
    {
        fs::remove(path, ignored);
    }
}

// Keeps the previous target reachable under backup without disturbing it.
bool MakeBackup(PreparedFile& file)
{
    std::error_code ec;
    if (!fs::exists(file.target, ec))
    {
        if (ec)
        {
            platform::SetLastErrorFromErrno(ec.value());
            return false;
        }
        file.hadOld = false;
        return true;
    }
    file.hadOld = true;
    file.backup = WithSuffix(file.temp, ".previous");
    fs::create_hard_link(file.target, file.backup, ec);
    if (!ec)
    {
        return true;
    }
    ec.clear();
    fs::copy_file(file.target, file.backup, fs::copy_options::none, ec);
    if (ec)
    {
        platform::SetLastErrorFromErrno(ec.value());
        return false;
    }
    return true;
}

SettingsPublishHook publishHook = nullptr;

bool Publish(const PreparedFile& file)
{
    if (publishHook != nullptr && !publishHook(file.target))
    {
        platform::SetLastError(platform::kErrorAccessDenied);
        return false;
    }
    return platform::ReplaceFileWriteThrough(file.temp, file.target);
}

void RollBack(std::vector<PreparedFile>& files)
{
    for (auto it = files.rbegin(); it != files.rend(); ++it)
    {
        if (it->published)
        {
            if (it->hadOld)
            {
                platform::ReplaceFileWriteThrough(it->backup, it->target);
            }
            else
            {
                RemoveQuietly(it->target);
            }
            it->published = false;
        }
        RemoveQuietly(it->backup);
    }
}

// Moves the damaged file's old content to a free "<name>.damaged" name.
void KeepDamagedAside(const PreparedFile& file)
{
    const std::string name = file.target.filename().string();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string aside =
            attempt == 0 ? name + ".damaged" : name + "." + std::to_string(attempt) + ".damaged";
        const fs::path asidePath = file.target.parent_path() / aside;
        if (platform::MoveFileWriteThrough(file.backup, asidePath))
        {
            LogPrintf("player settings: %s could not be read as TOML; kept as %s",
                      file.target.string().c_str(), asidePath.string().c_str());
            return;
        }
        std::error_code ec;
        if (!fs::exists(asidePath, ec))
        {
            break;
        }
    }
    LogPrintf("player settings: %s could not be read as TOML; its old content is kept as %s",
              file.target.string().c_str(), file.backup.string().c_str());
}

} // namespace

void SetSettingsPublishHookForTesting(SettingsPublishHook hook)
{
    publishHook = hook;
}

bool SettingsNameEquals(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
        {
            return false;
        }
    }
    return true;
}

fs::path SettingsFileForSection(const fs::path& configPath, std::u16string_view section)
{
    const char* name = "game.toml";
    if (SettingsNameEquals(section, u"VIDEO") || SettingsNameEquals(section, u"D3D12"))
    {
        name = "graphics.toml";
    }
    else if (SettingsNameEquals(section, u"SOUND"))
    {
        name = "audio.toml";
    }
    else if (SettingsNameEquals(section, u"OPTION"))
    {
        name = "input.toml";
    }
    return configPath.parent_path() / name;
}

toml::table LoadSettingsTable(const fs::path& file)
{
    return LoadSettingsFile(file).table;
}

std::optional<std::string> FindSettingsKey(const toml::table& table, std::u16string_view name)
{
    for (auto&& [key, node] : table)
    {
        if (SettingsNameEquals(Utf8ToWideText(key.str()), name))
        {
            return std::string(key.str());
        }
    }
    return std::nullopt;
}

std::optional<std::u16string> ReadTomlSettingText(const fs::path& file, std::u16string_view section,
                                                  std::u16string_view key)
{
    const toml::table table = LoadSettingsTable(file);
    const auto sectionName = FindSettingsKey(table, section);
    if (!sectionName)
    {
        return std::nullopt;
    }
    const toml::table* sectionTable = table.get_as<toml::table>(*sectionName);
    if (sectionTable == nullptr)
    {
        return std::nullopt;
    }
    const auto keyName = FindSettingsKey(*sectionTable, key);
    if (!keyName)
    {
        return std::nullopt;
    }
    return NodeText(*sectionTable->get(*keyName));
}

std::vector<std::u16string> ListSettingsSections(const fs::path& file)
{
    std::vector<std::u16string> names;
    const toml::table table = LoadSettingsTable(file);
    for (auto&& [key, node] : table)
    {
        if (node.is_table())
        {
            names.push_back(Utf8ToWideText(key.str()));
        }
    }
    return names;
}

std::string WritePlayerSettingsToml(const fs::path& file, const std::vector<OriginalConfigEdit>& edits)
{
    return RenderSettings(LoadSettingsTable(file), edits);
}

void SavePlayerSettings(const fs::path& configPath, const std::vector<OriginalConfigEdit>& edits)
{
    // Grouped by target file; std::map keeps the files in ascending path order.
    std::map<fs::path, std::vector<OriginalConfigEdit>> byFile;
    for (const OriginalConfigEdit& edit : edits)
    {
        byFile[SettingsFileForSection(configPath, edit.section)].push_back(edit);
    }

    std::vector<PreparedFile> prepared;
    prepared.reserve(byFile.size());
    auto discardPrepared = [&prepared]
    {
        for (PreparedFile& file : prepared)
        {
            RemoveQuietly(file.temp);
        }
    };

    // Phase one: every new file is written and read back before any target changes.
    try
    {
        for (const auto& [target, fileEdits] : byFile)
        {
            LoadedSettings loaded = LoadSettingsFile(target);
            const std::string content = RenderSettings(std::move(loaded.table), fileEdits);

            const fs::path temp =
                WithSuffix(target, ".client-saving-" + std::to_string(platform::CurrentProcessId()) + "-" +
                                       std::to_string(platform::TickCount64()));
            platform::File out = platform::File::open(temp, platform::File::Access::Write,
                                                      platform::File::Disposition::CreateNew);
            if (!out.valid())
            {
                throw LastWindowsError("Cannot create original client configuration transaction");
            }
            if (!out.write(content) || !out.flush())
            {
                const std::uint32_t code = platform::GetLastError();
                out.close();
                throw std::system_error(static_cast<int>(code), platform::Win32Category(),
                                        "Cannot write original client configuration");
            }
            out.close();

            for (const OriginalConfigEdit& edit : fileEdits)
            {
                if (ReadTomlSettingText(temp, edit.section, edit.key) != edit.value)
                {
                    throw std::runtime_error("Original client configuration persistence verification failed");
                }
            }
            prepared.push_back(PreparedFile{target, temp, {}, false, loaded.damaged, false});
        }
    }
    catch (...)
    {
        // The failing file's temporary file stays for inspection; the finished ones are ours
        // and would only be clutter.
        discardPrepared();
        throw;
    }

    // Phase two: publish all, or put back the ones already published.
    for (PreparedFile& file : prepared)
    {
        if (!MakeBackup(file) || !Publish(file))
        {
            const std::uint32_t code = platform::GetLastError();
            RollBack(prepared);
            discardPrepared();
            throw std::system_error(static_cast<int>(code), platform::Win32Category(),
                                    "Cannot publish original client configuration");
        }
        file.published = true;
    }
    for (PreparedFile& file : prepared)
    {
        if (file.damaged && !file.backup.empty())
        {
            KeepDamagedAside(file);
        }
        else
        {
            RemoveQuietly(file.backup);
        }
    }
}

} // namespace native
