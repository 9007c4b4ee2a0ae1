/*
 * Translates between the game's TOML settings files and the "SECTION.KEY=value" lines of the
 * launcher's page. Reading lists the keys of each section, keeps those in the fixed key table and
 * prints them under the table's spelling. Writing checks every line against the same table first
 * and hands the edits to the game's save routine only when all of them passed. Both directions
 * find the files through NativeSettingsPath, so they agree on the folder for a given install
 * layout. The renderer's failure record lies in that folder too and is reset after a save that
 * asks for it.
 */
#include "launcher/native_client_settings.h"

#include "shared/launcher_helpers.h"

#include "client/settings/player_settings.h"
#include "platform/folders.h"
#include "platform/fs.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace launcher
{
namespace
{

// Folds only the ASCII letters, whatever the locale. The size test must come first, because
// std::equal is given no end for b and would read past a shorter one.
bool NativeClientSettingsEqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// 1 to 16 characters: digits only, or one of the level and switch words.
bool ValidSettingValue(std::string_view value)
{
    if (value.empty() || value.size() > 16)
    {
        return false;
    }
    if (value == "TRUE" || value == "FALSE" || value == "LOW" || value == "MIDDLE" || value == "HIGH")
    {
        return true;
    }
    // No sign, point, space or carriage return gets through: "1920" passes, "-1" and "40\r" do
    // not. The size limit above also stops a run of 17 digits.
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True for a folder named Runtime in any letter case that has no "release" entry. symlink_status
// does not follow links, so even a dangling link of that name counts as an entry, while a status
// that cannot be read counts as none. A path ending in a separator has an empty file name and is
// not a runtime folder.
bool IsRuntimeLayout(const std::filesystem::path& gameFolder)
{
    std::error_code error;
    const bool release = std::filesystem::exists(std::filesystem::symlink_status(gameFolder / "release", error));
    return NativeClientSettingsEqualNoCase(gameFolder.filename().string(), "Runtime") && !release;
}

} // namespace

const std::vector<std::string_view>& NativeClientKeys()
{
    // This table is both the filter for reading and the list of names accepted for writing, so a
    // setting missing here is neither shown nor stored. The views point at string literals and
    // stay valid for the life of the program.
    static const std::vector<std::string_view> keys = {
        "D3D12.RENDER_API",   "SOUND.DANGER_DETECT", "SOUND.VOICE_CHAR",  "SOUND.VOICE_NPC",
        "SOUND.VOL_BGM",      "SOUND.VOL_EFFECT",    "SOUND.VOL_WORLD",   "USER.HIDE_DAMAGE",
        "USER.INV_MOUSE",     "USER.MONSTER_NAME",   "USER.MOUSE_SENSITIVITY", "USER.MY_NAME",
        "USER.REJECT_FIGHT",  "USER.REJECT_PARTY",   "USER.REJECT_TRADE", "USER.SCREEN_SWING",
        "USER.TALK_BALLOON",  "USER.USER_NAME",      "USER.USE_FILTER",   "VIDEO.CLOAK",
        "VIDEO.FULLSCREEN",   "VIDEO.GAMMA",         "VIDEO.GLOW_LEVEL",  "VIDEO.HELMET",
        "VIDEO.RANGE",        "VIDEO.SHADOW",        "VIDEO.SIZE_X",      "VIDEO.SIZE_Y",
        "VIDEO.TEXTURE",      "VIDEO.WATER",         "VIDEO.WEAPONEFF",
    };
    return keys;
}

std::filesystem::path NativeSettingsPath(const std::filesystem::path& gameFolder)
{
    // The game keeps its player settings under its own product folder name; the launcher
    // must read and write the very files the game uses.
    const bool runtime = IsRuntimeLayout(gameFolder);
    const std::optional<std::filesystem::path> base = platform::KnownFolderPath(
        runtime ? platform::KnownFolder::RoamingAppData : platform::KnownFolder::LocalAppData, false);
    // Without a per-user folder the settings file is expected beside the game itself.
    if (!base)
    {
        return gameFolder / "game.toml";
    }
    const std::filesystem::path folder = *base / "Quillmere";
    return (runtime ? folder / "Config" : folder) / "game.toml";
}

// Works in two passes: a light line scan collects the key names of the section, then the TOML
// reader fetches each value. The scan never interprets values, so quoting and number forms are
// left to that reader.
std::vector<std::pair<std::u16string, std::u16string>> ListSectionValues(const std::filesystem::path& file,
                                                                         std::u16string_view section)
{
    std::vector<std::pair<std::u16string, std::u16string>> values;
    try
    {
        // Section and key names as the file writes them; a missing or unparsable file has none.
        const std::optional<std::string> text = platform::ReadWholeFileText(file);
        if (!text)
        {
            return values;
        }
        std::vector<std::u16string> keys;
        bool inside = false;
        std::size_t at = 0;
        while (at < text->size())
        {
            const std::size_t feed = text->find('\n', at);
            std::string_view line(text->data() + at, (feed == std::string::npos ? text->size() : feed) - at);
            at = feed == std::string::npos ? text->size() : feed + 1;
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            {
                line.remove_prefix(1);
            }
            if (line.starts_with('['))
            {
                const std::size_t close = line.find(']');
                // For "[VIDEO]" the bracket closes at 6, and the 5 characters from 1 give "VIDEO".
                // A header without a closing bracket ends the current section, so the keys below
                // it are not credited to the previous one.
                inside = close != std::string_view::npos &&
                         native::SettingsNameEquals(Utf8ToUtf16(line.substr(1, close - 1)), section);
                continue;
            }
            const std::size_t equals = line.find('=');
            // Keys above the first header, or under another section, are skipped together with
            // comments and lines without an equals sign.
            if (!inside || line.empty() || line.front() == '#' || equals == std::string_view::npos)
            {
                continue;
            }
            std::string_view key = line.substr(0, equals);
            while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            {
                key.remove_suffix(1);
            }
            if (key.size() >= 2 && key.front() == '"' && key.back() == '"')
            {
                key = key.substr(1, key.size() - 2);
            }
            keys.push_back(Utf8ToUtf16(key));
        }
        std::sort(keys.begin(), keys.end());
        // std::unique removes only neighbours, so the sort must come first. It also gives the
        // ascending order the callers receive.
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (const std::u16string& key : keys)
        {
            if (const std::optional<std::u16string> value = native::ReadTomlSettingText(file, section, key))
            {
                values.emplace_back(key, *value);
            }
        }
    }
    catch (const std::exception&)
    {
        // An exception part way through drops the values already read, so the caller gets the full
        // list or an empty one.
        values.clear();
    }
    return values;
}

// The output follows the section order below and then the sorted keys, not the order of the key
// table. The render API is handled apart from the loop because it needs a default and depends on
// the game build.
std::string ReadNativeClientConfiguration(const std::filesystem::path& gameFolder)
{
    const std::filesystem::path configPath = NativeSettingsPath(gameFolder);
    std::string text;
    for (const std::u16string_view section : {u"VIDEO", u"USER", u"SOUND"})
    {
        const std::filesystem::path file = native::SettingsFileForSection(configPath, section);
        for (const auto& [key, value] : ListSectionValues(file, section))
        {
            const std::string name = Utf16ToUtf8(section) + "." + Utf16ToUtf8(key);
            for (const std::string_view known : NativeClientKeys())
            {
                if (NativeClientSettingsEqualNoCase(known, name))
                {
                    text += std::string(known) + "=" + Utf16ToUtf8(value) + "\n";
                    break;
                }
            }
        }
    }
    if (BuildReadsRenderApi(gameFolder))
    {
        // A build that reads the setting gets a line even when no file holds it; "0" is then
        // reported.
        std::u16string api = u"0";
        const std::filesystem::path graphics = native::SettingsFileForSection(configPath, u"D3D12");
        for (const auto& [key, value] : ListSectionValues(graphics, u"D3D12"))
        {
            if (NativeClientSettingsEqualNoCase(Utf16ToUtf8(key), "RENDER_API"))
            {
                api = value;
            }
        }
        text += "D3D12.RENDER_API=" + Utf16ToUtf8(api) + "\n";
    }
    return text;
}

// Names must match the table exactly, including case, unlike when reading. A trailing line feed is
// accepted, but an empty line between others has no equals sign and refuses the whole request.
bool WriteNativeClientSettings(const std::filesystem::path& gameFolder, std::string_view data)
{
    std::vector<native::OriginalConfigEdit> edits;
    bool reset = false;
    std::size_t at = 0;
    while (at < data.size())
    {
        const std::size_t feed = data.find('\n', at);
        const std::string_view line = data.substr(at, feed == std::string_view::npos ? std::string_view::npos : feed - at);
        at = feed == std::string_view::npos ? data.size() : feed + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
        {
            return false;
        }
        const std::string_view name = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        const auto& keys = NativeClientKeys();
        if (std::find(keys.begin(), keys.end(), name) == keys.end() || !ValidSettingValue(value))
        {
            return false;
        }
        if (name == "D3D12.RENDER_API")
        {
            if (value != "0" && value != "1" && value != "2")
            {
                return false;
            }
            // Sticky across lines: one "0" or "2" asks for the reset, and a later "1" does not
            // take it back.
            reset = reset || value != "1";
        }
        // Each name in the table contains a dot, so find succeeds here: "VIDEO.SIZE_X" splits into
        // "VIDEO" and "SIZE_X".
        const std::size_t dot = name.find('.');
        edits.push_back({Utf8ToUtf16(name.substr(0, dot)), Utf8ToUtf16(name.substr(dot + 1)), Utf8ToUtf16(value)});
    }
    const std::filesystem::path configPath = NativeSettingsPath(gameFolder);
    std::error_code error;
    std::filesystem::create_directories(configPath.parent_path(), error);
    if (error)
    {
        return false;
    }
    try
    {
        native::SavePlayerSettings(configPath, edits);
    }
    catch (const std::exception&)
    {
        return false;
    }
    // Runs only after the save succeeded, so a refused or failed save leaves the failure record as
    // it was.
    return !reset || ResetRendererFailures(configPath.parent_path());
}

bool BuildReadsRenderApi(const std::filesystem::path& gameFolder)
{
    const std::optional<std::string> bytes = platform::ReadWholeFileText(gameFolder / "game.exe");
    // Ten UTF-16LE characters make 20 bytes. The length is given because the constructor would
    // otherwise stop at the first zero byte.
    static const std::string needle("R\0E\0N\0D\0E\0R\0_\0A\0P\0I\0", 20);
    return bytes && !bytes->empty() && bytes->find(needle) != std::string::npos;
}

// Rebuilds the text line by line, changing the two failure lines and keeping the others. With
// "d3d12_failures=2" and "last_failure=removed", the result holds "d3d12_failures=0" and
// "last_failure=". A missing file reads as empty text, records nothing and is not created.
bool ResetRendererFailures(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / "renderer_state.txt";
    const std::string text = platform::ReadWholeFileText(file).value_or(std::string());
    std::string out;
    bool recorded = false;
    std::size_t at = 0;
    while (at < text.size())
    {
        const std::size_t feed = text.find('\n', at);
        std::string line = text.substr(at, feed == std::string::npos ? std::string::npos : feed - at);
        at = feed == std::string::npos ? text.size() : feed + 1;
        if (line.ends_with('\r'))
        {
            line.pop_back();
        }
        if (line.starts_with("d3d12_failures="))
        {
            // Must look at the line before the next statement overwrites it.
            recorded = line != "d3d12_failures=0";
            line = "d3d12_failures=0";
        }
        else if (line.starts_with("last_failure="))
        {
            line = "last_failure=";
        }
        out += line + "\n";
    }
    if (!recorded)
    {
        return true;
    }
    std::filesystem::path staged = file;
    staged += ".new";
    // The new text is complete under the staged name before it replaces the record, and a failed
    // staged write skips the replacement.
    return platform::WriteFileAtomically(staged, std::string_view(out)) && platform::ReplaceFileWriteThrough(staged, file);
}

} // namespace launcher
