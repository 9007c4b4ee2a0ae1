/*
 * Fills the launch options from the game folder and throws when a value cannot be used.
 * LoadClientToml first settles which settings file, if either, supplies the keys, and keeps that
 * choice in a ClientSettingsReader; the lookups after it go through that reader, which falls back
 * to a default and cuts the text to the caller's buffer. Path settings are normalised by
 * ReadAssetsPathSetting, and PackListPaths splits the result again for the existence check.
 * Options are written while the load proceeds, so a throw leaves the earlier ones already set.
 */
#include "client/settings/client_toml.h"

#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/settings/config_number.h"
#include "client/settings/player_settings.h"
#include "client/settings/player_settings_toml.h"
#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/ini.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#ifndef KORVAN_BUILTIN_LOGIN_ADDRESS
#error "KORVAN_BUILTIN_LOGIN_ADDRESS must be defined by the build"
#endif
#ifndef KORVAN_BUILTIN_ASSET_SOURCE
#error "KORVAN_BUILTIN_ASSET_SOURCE must be defined by the build"
#endif

namespace native
{
namespace
{

namespace fs = std::filesystem;

// Holds 31 characters and the NUL, one character more than a short value may have, so that
// overlong text still shows after read() has cut it.
constexpr std::size_t kShortValueBuffer = 32;
constexpr std::size_t kLongestShortValue = 30;
constexpr std::size_t kAssetPathBuffer = 32768;

// Any kind of directory entry counts; a missing entry or a missing parent means "no".
bool EntryExists(const fs::path& path)
{
    // The entry itself is examined and a link is not followed, so a link to nothing still counts
    // as existing.
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error)
    {
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        {
            return false;
        }
        // Other failures, such as a denied permission, are thrown: taking them for "no" would
        // quietly choose another settings file or data source.
        throw fs::filesystem_error("exists", path, error);
    }
    // Absence may also be reported through the status alone, without an error code.
    return status.type() != fs::file_type::not_found;
}

// Follows links, unlike EntryExists, and turns a failed query into false instead of an exception.
bool IsRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool IsDirectory(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// A single source may be a file or a folder, but in a list each entry must be a file. One ";" is
// enough to make it a list, so "data;" is refused when data is a folder. PackListPaths returns at
// least one path, which front() relies on.
bool AssetSourceExists(const std::u16string& source)
{
    const std::vector<fs::path> paths = PackListPaths(source);
    if (source.find(u';') == std::u16string::npos)
    {
        return IsRegularFile(paths.front()) || IsDirectory(paths.front());
    }
    return std::all_of(paths.begin(), paths.end(), IsRegularFile);
}

// The same bound as the settings reader's, which reads the keys.
constexpr std::uint64_t kClientTomlLimit = 4u << 20;

// A client.toml that cannot be read counts as an empty one; the player is told why in the
// session log, or every key would silently take its default.
void ReportIgnoredClientToml(const fs::path& file)
{
    // A folder named client.toml, or a link to nothing, passes EntryExists and ends here without a
    // log line.
    if (!IsRegularFile(file))
    {
        return;
    }
    const std::optional<std::string> bytes = platform::ReadRegularFileText(file, kClientTomlLimit);
    if (!bytes)
    {
        SessionLogPrintf("settings: %s could not be read and is ignored: %s", file.string().c_str(),
                         platform::Win32ErrorText(platform::GetLastError()).c_str());
        return;
    }
    try
    {
        // Parsed only to find the reason for a failure; the table is dropped and the settings are
        // looked up separately by the reader.
        const toml::table table = toml::parse(*bytes, file.string());
        // A document without keys gives an empty table in both readers and is no error. Only keys
        // that this parser sees and the settings reader does not are worth a line.
        if (!table.empty() && LoadSettingsTable(file).empty())
        {
            SessionLogPrintf("settings: %s could not be read as TOML and is ignored: a character in it "
                             "is refused by the settings reader",
                             file.string().c_str());
        }
    }
    catch (const toml::parse_error& error)
    {
        // The description is a string view with no promised NUL, so its length is passed as the
        // precision.
        SessionLogPrintf("settings: %s could not be read as TOML and is ignored: %.*s (line %u, column %u)",
                         file.string().c_str(), static_cast<int>(error.description().size()),
                         error.description().data(), static_cast<unsigned>(error.source().begin.line),
                         static_cast<unsigned>(error.source().begin.column));
    }
}

} // namespace

// Always returns at least one path, the first being kept even if it is empty. Later empty entries
// are skipped: "/g/a;;b" gives "/g/a" and "/g/b".
std::vector<fs::path> PackListPaths(std::u16string_view source)
{
    const std::size_t separator = source.find(u';');
    if (separator == std::u16string_view::npos)
    {
        return {fs::path(std::u16string(source))};
    }
    std::vector<fs::path> paths{fs::path(std::u16string(source.substr(0, separator)))};
    const fs::path folder = paths.front().parent_path();
    std::size_t start = separator + 1;
    // After a trailing ";" start equals the size; that pass finds an empty entry, adds nothing and
    // moves start past the end.
    while (start <= source.size())
    {
        std::size_t end = source.find(u';', start);
        if (end == std::u16string_view::npos)
        {
            end = source.size();
        }
        if (end > start)
        {
            const fs::path entry(std::u16string(source.substr(start, end - start)));
            paths.push_back(entry.is_absolute() ? entry : folder / entry);
        }
        start = end + 1;
    }
    return paths;
}

namespace
{

std::u16string ReadShortValue(const ClientSettingsReader& reader, std::u16string_view key,
                              std::u16string_view defaultText, const char* tooLong)
{
    char16_t buffer[kShortValueBuffer];
    const std::size_t length = reader.read(u"Network", key, defaultText, buffer, kShortValueBuffer);
    // Text of 40 characters arrives cut to 31 and is refused here; 30 characters pass whole.
    if (length > kLongestShortValue)
    {
        throw std::runtime_error(tooLong);
    }
    return std::u16string(buffer, length);
}

} // namespace

std::size_t ClientSettingsReader::read(std::u16string_view section, std::u16string_view key,
                                       std::u16string_view defaultText, char16_t* buffer,
                                       std::size_t capacity) const
{
    // There is no room even for the NUL, and capacity - 1 below would wrap around to a huge
    // number.
    if (capacity == 0)
    {
        return 0;
    }
    std::u16string text;
    // Tested before useToml, which is also true when neither file exists.
    if (!haveConfig)
    {
        text = defaultText;
    }
    else if (!useToml)
    {
        text = platform::GetPrivateProfileString(section, key, defaultText, gameIniPath, capacity);
    }
    else
    {
        // The default stands in only for a key without a value; a value that is present is
        // returned as it is, for the caller to judge.
        text = ReadTomlSettingText(clientTomlPath, section, key).value_or(std::u16string(defaultText));
    }
    const std::size_t length = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), length, buffer);
    buffer[length] = u'\0';
    return length;
}

std::u16string ReadAssetsPathSetting(const ClientSettingsReader& reader, const fs::path& gameFolder,
                                     std::u16string_view key)
{
    std::u16string buffer(kAssetPathBuffer, u'\0');
    const std::size_t length = reader.read(u"Assets", key, u"", buffer.data(), kAssetPathBuffer);
    // A full buffer cannot be told from text that was cut, so 32767 characters are refused and
    // 32766 is the longest accepted path.
    if (length >= kAssetPathBuffer - 1)
    {
        throw std::runtime_error("client.toml asset path is too long");
    }
    buffer.resize(length);
    // Settings files come from a system where a backslash separates folders; on this one it
    // would be part of a name.
    std::replace(buffer.begin(), buffer.end(), u'\\', u'/');
    // Each entry of a pack list is a path of its own: normalising the whole text would let a
    // ".." in a later entry eat the entries before it. Later relative entries stay relative;
    // they name files beside the first one.
    std::u16string normalised;
    std::size_t start = 0;
    for (bool first = true;; first = false)
    {
        std::size_t end = buffer.find(u';', start);
        const bool last = end == std::u16string::npos;
        if (last)
        {
            end = buffer.size();
        }
        fs::path entry(buffer.substr(start, end - start));
        // Empty text stays empty instead of becoming the game folder, since LoadClientToml takes
        // an empty result as "not set".
        if (first && !entry.empty() && !entry.is_absolute())
        {
            entry = gameFolder / entry;
        }
        // With the game folder /g, "packs/../packs/a;;b" becomes "/g/packs/a;;b": empty entries
        // keep their separators here and are dropped only by PackListPaths.
        normalised += entry.lexically_normal().u16string();
        if (last)
        {
            return normalised;
        }
        normalised += u';';
        start = end + 1;
    }
}

// Works from left to right, one part at a time, checking a part's form before its range, so the
// first faulty part decides which text is thrown.
void ParseLoginAddress(std::string_view address)
{
    std::size_t position = 0;
    for (int part = 0; part < 4; ++part)
    {
        const std::size_t start = position;
        unsigned value = 0;
        // Stopping after three digits keeps value at 999 or less, so it cannot overflow however
        // long the input is.
        while (position < address.size() && address[position] >= '0' && address[position] <= '9' &&
               position - start < 3)
        {
            value = value * 10 + static_cast<unsigned>(address[position] - '0');
            ++position;
        }
        const std::size_t length = position - start;
        const bool digitFollows =
            position < address.size() && address[position] >= '0' && address[position] <= '9';
        // A fourth digit, as in "1234", is refused here and not left to the dot check. A lone "0"
        // is a valid part, while "01" is not.
        if (length == 0 || digitFollows || (length > 1 && address[start] == '0'))
        {
            throw std::runtime_error("LoginAddress must be a numeric IPv4 address");
        }
        if (value > 255)
        {
            throw std::runtime_error("LoginAddress IPv4 octet exceeds 255");
        }
        // The first three parts must be followed by a dot and the fourth by the end of the text,
        // so "1.2.3.4.5" and a trailing blank both fail.
        if (part < 3)
        {
            if (position >= address.size() || address[position] != '.')
            {
                throw std::runtime_error("LoginAddress must be a numeric IPv4 address");
            }
            ++position;
        }
        else if (position != address.size())
        {
            throw std::runtime_error("LoginAddress must be a numeric IPv4 address");
        }
    }
    // Comparing text is enough: with leading zeros refused, each address has just one accepted
    // spelling.
    if (address == "0.0.0.0" || address == "255.255.255.255")
    {
        throw std::runtime_error("LoginAddress must identify a server, not an unspecified/broadcast address");
    }
}

void LoadClientToml(LaunchOptions& options, const fs::path& gameFolder, bool readSettingsFiles,
                    std::span<const char, kLoginAddressFieldSize> loginField)
{
    ClientSettingsReader reader;
    reader.clientTomlPath = gameFolder / "client.toml";
    reader.gameIniPath = gameFolder / "game.ini";
    const bool tomlExists = EntryExists(reader.clientTomlPath);
    const bool iniExists = EntryExists(reader.gameIniPath);
    reader.haveConfig = readSettingsFiles && (tomlExists || iniExists);
    // client.toml wins when both files exist, and the two are never merged: a key missing from it
    // takes its default, not the value in game.ini.
    reader.useToml = tomlExists || !iniExists;
    if (reader.haveConfig && reader.useToml)
    {
        ReportIgnoredClientToml(reader.clientTomlPath);
    }

    options.worldLoadLogPath = (gameFolder / "world-load.log").u16string();

    const std::size_t fieldLength = std::string_view(loginField.data(), loginField.size()).find('\0');
    if (fieldLength == std::string_view::npos)
    {
        throw std::runtime_error(
            "Hex-edited KorvanLoginIPv4 must be NUL-terminated within its 16-byte field");
    }
    std::string_view defaultAddress(loginField.data(), fieldLength);
    if (!reader.haveConfig && defaultAddress == "127.0.0.1")
    {
        defaultAddress = KORVAN_BUILTIN_LOGIN_ADDRESS;
    }
    std::u16string widened;
    for (char c : defaultAddress)
    {
        // Going through unsigned char keeps a byte of 0x80 or above from being sign-extended; it
        // becomes one character that ParseLoginAddress then refuses.
        widened.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }

    options.loginAddress =
        WideToUtf8(ReadShortValue(reader, u"LoginAddress", widened, "client.toml LoginAddress is too long"));
    ParseLoginAddress(options.loginAddress);

    const char* admissionError = "client.toml [Network] Admission must be SessionTicket or OriginalClient";
    // The default depends on whether a settings file is in use, so merely adding an empty
    // client.toml switches the mode from SessionTicket to OriginalClient.
    const std::u16string admission = ReadShortValue(
        reader, u"Admission", reader.haveConfig ? u"OriginalClient" : u"SessionTicket", admissionError);
    if (admission != u"SessionTicket" && admission != u"OriginalClient")
    {
        throw std::runtime_error(admissionError);
    }
    options.originalClientAdmission = admission == u"OriginalClient";

    const char* lookError = "client.toml [Interface] Look must be Original or Modern";
    char16_t look[kShortValueBuffer];
    // No length check is needed: overlong text is cut to 31 characters, which can equal neither
    // name.
    const std::u16string_view lookText(
        look, reader.read(u"Interface", u"Look", u"Original", look, kShortValueBuffer));
    if (lookText != u"Original" && lookText != u"Modern")
    {
        throw std::runtime_error(lookError);
    }
    options.modernLook = lookText == u"Modern";

    char16_t glyphs[kShortValueBuffer];
    const std::u16string_view glyphsText(
        glyphs, reader.read(u"Interface", u"GlyphCacheLimit", u"8192", glyphs, kShortValueBuffer));
    const ParsedInteger glyphLimit = ParseBase10(glyphsText);
    // Must come before the cast below, where -4 would turn into 18446744073709551612.
    if (!glyphLimit.whole || glyphLimit.value <= 0)
    {
        throw std::runtime_error("client.toml [Interface] GlyphCacheLimit must be a positive whole number");
    }
    options.glyphCacheLimit = static_cast<std::uint64_t>(glyphLimit.value);

    char16_t billing[512];
    const std::u16string_view billingText(billing, reader.read(u"Shop", u"BillingPage", u"", billing, 512));
    options.billingPageAddress = WideToUtf8(std::u16string(billingText));

    // Read also under a mounted release: the folder stands beside whatever supplies the packs.
    options.developmentWorldFolder = ReadAssetsPathSetting(reader, gameFolder, u"DevelopmentWorlds");

    // Whatever the caller has put in assetSource is kept as it is; [Assets] Pack is neither read
    // nor checked.
    if (!options.assetSource.empty())
    {
        return; // the mounted release supplies the packs
    }
    std::u16string source = ReadAssetsPathSetting(reader, gameFolder, u"Pack");
    // Without a Pack setting the order is data.kvh, then the data folder, then the source fixed by
    // the build, which is taken from the game folder if relative.
    if (source.empty())
    {
        const fs::path archive = gameFolder / "data.kvh";
        const fs::path folder = gameFolder / "data";
        if (EntryExists(archive))
        {
            source = archive.u16string();
        }
        else if (IsDirectory(folder))
        {
            source = folder.u16string();
        }
        else
        {
            fs::path fallback(KORVAN_BUILTIN_ASSET_SOURCE);
            if (fallback.is_relative())
            {
                fallback = gameFolder / fallback;
            }
            source = fallback.lexically_normal().u16string();
        }
    }
    if (!AssetSourceExists(source))
    {
        throw std::runtime_error(
            "Asset source is missing: " + WideToUtf8(source) +
            ". Place data.kvh and data.kvf (or the data folder) beside the game program, or set "
            "[Assets] Pack in client.toml.");
    }
    // Assigned only after the check, so a missing source leaves assetSource empty.
    options.assetSource = source;
}

// The result has its own strings and does not follow later changes to the options. The values are
// matched by position, so reordering the struct's members would swap the two paths without a
// compile error.
DataSourceSettings CopyDataSourceSettings(const LaunchOptions& options)
{
    return DataSourceSettings{options.assetSource, options.worldLoadLogPath, options.maxAssetBytes};
}

} // namespace native
