/*
 * Reads and changes the game client's settings file by editing its text in place, so unrelated
 * lines and the encoding survive a save. One option table decides which keys are handled and which
 * values are valid: reading replaces an invalid value with its default, while writing refuses the
 * whole request. A change is loaded, edited in memory and saved only if the text differs. Folders
 * of the Remastered kind are passed on to the native settings functions. The display sizes on
 * offer are also listed here.
 */
#include "launcher/engine_port_settings.h"

#include "launcher/game_clients.h"
#include "launcher/native_client_settings.h"
#include "shared/launcher_helpers.h"

#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/webview/webview.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <set>
#include <system_error>

namespace launcher
{
namespace
{

// 8 MiB; a larger file is refused before a buffer is allocated for it.
constexpr std::uint64_t kMostBytes = 8388608;

// Folds only the letters A to Z, so the result does not depend on the locale and other bytes must
// match exactly.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
        {
            return false;
        }
    }
    return true;
}

// The back also loses CR and LF, so a line can be passed with its line end. The result points into
// the caller's text and is valid only as long as that text is unchanged.
std::string_view Trim(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
    {
        line.remove_prefix(1);
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
    {
        line.remove_suffix(1);
    }
    return line;
}

// Expects an even number of bytes, which load checks first; a last odd byte would be dropped.
std::string Utf16LeToUtf8(std::string_view bytes)
{
    std::u16string wide(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
    {
        // Without the unsigned casts a byte such as E9 would be sign-extended and spoil the upper
        // half of the unit.
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return Utf16ToUtf8(wide);
}

// Writes the low byte first whatever the computer's own order, and adds no byte order mark; save
// does that.
std::string Utf8ToUtf16Le(std::string_view text)
{
    const std::u16string wide = Utf8ToUtf16(text);
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    for (const char16_t c : wide)
    {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// Keys must match in exact case here, unlike names inside the file. The pointer goes into the
// static option table and stays valid.
const ClientOption* FindOption(std::string_view key)
{
    for (const ClientOption& option : ClientOptions())
    {
        if (option.key == key)
        {
            return &option;
        }
    }
    return nullptr;
}

// Fails when there is no settings path for this folder or the file cannot be used. A file that
// does not exist is a success with an empty document, and path is then where a save will create
// it.
bool LoadSettings(const std::filesystem::path& gameFolder, IniDocument& document, std::filesystem::path& path)
{
    path = EnginePortSettingsPath(gameFolder);
    return !path.empty() && document.load(path);
}

} // namespace

bool IniDocument::load(const std::filesystem::path& path)
{
    *this = IniDocument{};
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before the error code, which may be set for a missing file as well; a missing file is
    // a valid, empty document.
    if (status.type() == std::filesystem::file_type::not_found)
    {
        return true;
    }
    if (error)
    {
        return false;
    }
    exists_ = true;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    if (error || size > kMostBytes)
    {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(size, '\0');
    // An empty file passes, but one that became shorter after its size was taken fails here.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)))
    {
        return false;
    }
    // Both marks are remembered, because the text is kept as UTF-8 without a mark and save has to
    // restore the file's own form.
    utf16_ = bytes.size() > 1 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    utf8Mark_ = bytes.size() > 2 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (utf16_)
    {
        if (bytes.size() % 2 != 0)
        {
            return false;
        }
        text_ = Utf16LeToUtf8(std::string_view(bytes).substr(2));
    }
    else
    {
        text_ = utf8Mark_ ? bytes.substr(3) : std::move(bytes);
    }
    // Zero characters point to binary data or UTF-16 without a mark, and FE FF marks big-endian
    // UTF-16. Editing either as UTF-8 would damage the file, so both are refused.
    return text_.find('\0') == std::string::npos && !text_.starts_with("\xFE\xFF");
}

std::string IniDocument::value(std::string_view section, std::string_view key)
{
    return lookup(section, key, nullptr);
}

// Returns the old value and replaces it; an empty newValue removes the key.
std::string IniDocument::value(std::string_view section, std::string_view key, std::string_view newValue)
{
    return lookup(section, key, &newValue);
}

// Goes through every line, since a section or key may occur more than once; the last match is the
// value returned. When writing, all matches are erased and one new line goes after the last line
// of the last such section. Setting x to 3 in "[A]", "x=1", "y=2" gives "[A]", "y=2", "x=3".
std::string IniDocument::lookup(std::string_view section, std::string_view key, const std::string_view* newValue)
{
    std::string header(1, '[');
    header.append(section);
    header += ']';
    bool inside = false;
    bool seen = false;
    std::size_t insertAt = std::string::npos;
    std::string found;
    std::size_t at = 0;
    while (at < text_.size())
    {
        const std::size_t feed = text_.find('\n', at);
        const std::size_t end = feed == std::string::npos ? text_.size() : feed + 1;
        const std::string_view trimmed = Trim(std::string_view(text_).substr(at, end - at));
        if (!trimmed.empty() && trimmed.front() == '[')
        {
            inside = EqualNoCase(trimmed, header);
            if (inside)
            {
                seen = true;
                insertAt = end;
            }
        }
        else if (inside)
        {
            const std::size_t equals = trimmed.find('=');
            if (!trimmed.empty() && equals != std::string_view::npos)
            {
                std::string_view name = trimmed.substr(0, equals);
                while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                {
                    name.remove_suffix(1);
                }
                if (EqualNoCase(name, key))
                {
                    std::string_view rest = trimmed.substr(equals + 1);
                    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
                    {
                        rest.remove_prefix(1);
                    }
                    // Copied before the erase below, because rest points into text_.
                    found = std::string(rest);
                    if (newValue != nullptr)
                    {
                        text_.erase(at, end - at);
                        insertAt = at;
                        // The position stays as it is: after the erase the next line begins at the
                        // same offset, and moving on would skip part of it.
                        continue;
                    }
                }
            }
            insertAt = end;
        }
        at = end;
    }
    if (newValue != nullptr && !newValue->empty())
    {
        // Follows the file: CRLF if it is empty or has any CRLF, else LF.
        const std::string lineEnd =
            text_.empty() || (text_.size() > 1 && text_.find("\r\n") != std::string::npos) ? "\r\n" : "\n";
        const std::size_t point = seen ? insertAt : text_.size();
        std::string inserted;
        // A last line without a line end must be closed first, or the new text would be joined to
        // it.
        if (point != 0 && text_[point - 1] != '\n')
        {
            inserted += lineEnd;
        }
        if (!seen)
        {
            inserted += header + lineEnd;
        }
        inserted += std::string(key) + "=" + std::string(*newValue) + lineEnd;
        text_.insert(point, inserted);
    }
    return found;
}

bool IniDocument::save(const std::filesystem::path& path) const
{
    std::error_code error;
    // The file may not have existed when it was loaded, so its folder may be missing too.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
    {
        return false;
    }
    std::string bytes;
    if (utf16_)
    {
        bytes = "\xFF\xFE";
        bytes += Utf8ToUtf16Le(text_);
    }
    else
    {
        bytes = utf8Mark_ ? "\xEF\xBB\xBF" : "";
        bytes += text_;
    }
    return platform::WriteFileAtomically(path, std::string_view(bytes));
}

// Each row holds the key, default, minimum, maximum, whether fractions are allowed, and section.
// The row order is also the line order of the configuration texts. The table is built once, so
// pointers and references to its rows stay valid.
const std::vector<ClientOption>& ClientOptions()
{
    constexpr std::string_view kOptions = "Quillmere.Options";
    static const std::vector<ClientOption> options = {
        {"MusicVolume", "0.6", 0, 1, true, kOptions},
        {"AmbientVolume", "0.5", 0, 1, true, kOptions},
        {"EffectVolume", "0.8", 0, 1, true, kOptions},
        {"Sensitivity", "3", 0, 6, false, kOptions},
        {"ShowFps", "False", 0, 0, false, kOptions},
        {"InvertY", "False", 0, 0, false, kOptions},
        {"ShowNames", "True", 0, 0, false, kOptions},
        {"ShowMyName", "True", 0, 0, false, kOptions},
        {"ShowMonsterNames", "True", 0, 0, false, kOptions},
        {"HideDamage", "False", 0, 0, false, kOptions},
        {"WordBalloons", "True", 0, 0, false, kOptions},
        {"ScreenShake", "True", 0, 0, false, kOptions},
        {"RejectTrade", "False", 0, 0, false, kOptions},
        {"RejectParty", "False", 0, 0, false, kOptions},
        {"RejectDuel", "False", 0, 0, false, kOptions},
        {"WarningMessages", "True", 0, 0, false, kOptions},
        {"RepairMessage", "True", 0, 0, false, kOptions},
        {"NameScale", "100", 80, 150, false, kOptions},
        {"FrameRateLimit", "0", 0, 240, false, "/Script/Engine.GameUserSettings"},
    };
    return options;
}

// Switches take exactly "True" or "False"; other spellings found in a file are converted by
// ReadClientConfiguration before they get here.
bool ClientOption::accepts(std::string_view value) const
{
    if (isSwitch())
    {
        return value == "True" || value == "False";
    }
    // One decimal number in general notation, nothing before or after it.
    if (value.empty() || value.front() == '+' || value.front() == ' ')
    {
        return false;
    }
    double number = 0;
    // Parsing ignores the locale, so the decimal sign is always a point. "1e2" counts as 100, and
    // the check of end refuses text such as "50x".
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number,
                                              std::chars_format::general);
    // The finite check is needed because "nan" parses as a number and would pass both range
    // comparisons. "0.35" is fine for MusicVolume, but "3.5" is refused for Sensitivity, which
    // takes no fractions.
    if (error != std::errc{} || end != value.data() + value.size() || !std::isfinite(number) || number < minimum ||
        number > maximum || (!fractions && number != std::floor(number)))
    {
        return false;
    }
    if (key == "FrameRateLimit")
    {
        // Whole numbers of this size are exact in a double, so comparing with == is sound. 144
        // passes; 100 lies in the range but is refused.
        for (const double cap : {0.0, 30.0, 60.0, 90.0, 120.0, 144.0, 165.0, 240.0})
        {
            if (number == cap)
            {
                return true;
            }
        }
        return false;
    }
    return true;
}

// NameScale needs a value already in the file. FrameRateLimit needs both the expected file version
// and a valid current value, so a missing line hides it.
bool ClientOption::isOffered(IniDocument& document, std::string_view currentValue) const
{
    if (key == "NameScale")
    {
        return !currentValue.empty();
    }
    if (key == "FrameRateLimit")
    {
        return document.value("/Script/Engine.GameUserSettings", "Version") == "5" && accepts(currentValue);
    }
    return true;
}

// Gives an empty path for other client kinds and when the local application data folder is not
// found.
std::filesystem::path EnginePortSettingsPath(const std::filesystem::path& gameFolder)
{
    if (DetectClientKind(gameFolder) != ClientKind::Unreal)
    {
        return {};
    }
    const std::filesystem::path relative = "QuillmereClient/Saved/Config/Windows/GameUserSettings.ini";
    std::error_code error;
    // Either file marks a packaged game, whose settings lie under local application data;
    // otherwise they lie inside the game folder. With the error code passed, a failed check counts
    // as false instead of throwing.
    const bool packaged =
        std::filesystem::is_regular_file(gameFolder / "QuillmereClient/Binaries/Win64/QuillmereClient-Win64-Shipping.exe",
                                         error) ||
        std::filesystem::is_regular_file(gameFolder / "Engine/Build/InstalledProjectBuild.txt", error);
    if (!packaged)
    {
        return gameFolder / relative;
    }
    const std::optional<std::filesystem::path> local = platform::KnownFolderPath(platform::KnownFolder::LocalAppData, false);
    return local ? *local / relative : std::filesystem::path();
}

// The graphics line is not in the option table, so WriteUnrealClientSettings would refuse this
// text as it stands.
std::string DefaultClientConfiguration()
{
    std::string text = "graphicsApi=auto\n";
    for (const ClientOption& option : ClientOptions())
    {
        text += std::string(option.key) + "=" + std::string(option.defaultText) + "\n";
    }
    return text;
}

// An unsupported folder and an unreadable file both give empty text; only status, which may be
// null, tells them apart.
std::string ReadClientConfiguration(const std::filesystem::path& gameFolder, std::string* status)
{
    const ClientKind kind = DetectClientKind(gameFolder);
    if (status != nullptr)
    {
        *status = kind == ClientKind::Remastered ? "legacy" : "unsupported";
    }
    if (kind == ClientKind::Remastered)
    {
        return ReadNativeClientConfiguration(gameFolder);
    }
    if (kind != ClientKind::Unreal)
    {
        return {};
    }
    IniDocument document;
    std::filesystem::path path;
    if (!LoadSettings(gameFolder, document, path))
    {
        if (status != nullptr)
        {
            *status = "unreadable";
        }
        return {};
    }
    if (status != nullptr)
    {
        *status = document.exists() ? "ready" : "defaults";
    }
    std::string text;
    for (const ClientOption& option : ClientOptions())
    {
        std::string value = document.value(option.section, option.key);
        if (!option.isOffered(document, value))
        {
            continue;
        }
        if (option.isSwitch() && !value.empty())
        {
            // The file may spell switches as "true" or "1", but accepts knows only "True" and
            // "False"; without this step a valid setting would be shown as its default.
            if (EqualNoCase(value, "true") || value == "1")
            {
                value = "True";
            }
            else if (EqualNoCase(value, "false") || value == "0")
            {
                value = "False";
            }
        }
        // Only the text returned falls back; the file keeps its value. Sensitivity=9 is above the
        // maximum of 6 and is reported as 3.
        text += std::string(option.key) + "=" + (option.accepts(value) ? value : std::string(option.defaultText)) + "\n";
    }
    return text;
}

// With running set, returns what the file records as in use, or nothing if that cannot be read.
// Otherwise returns the preference, where all but an exact "dx11" counts as "auto".
std::string ReadUnrealGraphicsApi(const std::filesystem::path& gameFolder, bool running)
{
    IniDocument document;
    std::filesystem::path path;
    if (!LoadSettings(gameFolder, document, path))
    {
        return running ? std::string{} : std::string("auto");
    }
    if (running)
    {
        return document.value("Quillmere.Graphics", "Running");
    }
    return document.value("D3DRHIPreference", "PreferredRHI") == "dx11" ? "dx11" : "auto";
}

// All or nothing: lines are applied to the document in memory, and the first bad one returns
// before anything is saved. An empty graphicsApi leaves that setting alone, and it is the only
// value accepted for the Remastered kind.
bool WriteUnrealClientSettings(const std::filesystem::path& gameFolder, std::string_view data,
                               std::string_view graphicsApi)
{
    if (DetectClientKind(gameFolder) == ClientKind::Remastered)
    {
        return graphicsApi.empty() && WriteNativeClientSettings(gameFolder, data);
    }
    IniDocument document;
    std::filesystem::path path;
    if (!LoadSettings(gameFolder, document, path) ||
        (!graphicsApi.empty() && graphicsApi != "auto" && graphicsApi != "dx11"))
    {
        return false;
    }
    const std::string before = document.text();
    std::size_t at = 0;
    while (at < data.size())
    {
        const std::size_t feed = data.find('\n', at);
        const std::string_view line = data.substr(at, feed == std::string_view::npos ? std::string_view::npos : feed - at);
        // A final line feed is optional, but an empty line in between is refused. A CR is not
        // removed, so it becomes part of the value and fails the check.
        at = feed == std::string_view::npos ? data.size() : feed + 1;
        const std::size_t equals = line.find('=');
        if (line.empty() || equals == std::string_view::npos)
        {
            return false;
        }
        const ClientOption* option = FindOption(line.substr(0, equals));
        const std::string_view value = line.substr(equals + 1);
        if (option == nullptr || !option->accepts(value) ||
            !option->isOffered(document, document.value(option->section, option->key)))
        {
            return false;
        }
        document.value(option->section, option->key, value);
    }
    if (!graphicsApi.empty())
    {
        // "auto" is stored as no line at all: the empty value removes the key.
        document.value("D3DRHIPreference", "PreferredRHI", graphicsApi == "dx11" ? "dx11" : "");
    }
    // Unchanged text succeeds without touching the disk. Setting an equal value can still move its
    // line to the end of the section, and then the file is saved.
    return document.text() == before || document.save(path);
}

bool ApplyClientSettings(const std::filesystem::path& gameFolder, std::string_view data, std::string_view graphicsApi,
                         bool gameStarting)
{
    std::string_view request = graphicsApi;
    // A request equal to the stored choice is dropped. For a Remastered folder the read gives
    // "auto", so an "auto" request disappears here and does not make WriteUnrealClientSettings
    // refuse the other settings.
    if (request == ReadUnrealGraphicsApi(gameFolder, false))
    {
        request = {};
    }
    // Comes before the check of gameStarting, so a request that changes nothing succeeds even
    // while the game starts.
    if (data.empty() && request.empty())
    {
        return true;
    }
    if (gameStarting)
    {
        return false;
    }
    return WriteUnrealClientSettings(gameFolder, data, request);
}

// The set removes sizes that occur more than once and sorts by width, then height as numbers:
// 1920x1080 twice and 800x600 give "800x600,1920x1080".
std::string FormatDisplayModes(const std::vector<DisplayModeSize>& modes)
{
    std::set<std::pair<std::uint32_t, std::uint32_t>> sizes;
    for (const DisplayModeSize& mode : modes)
    {
        if (mode.bitsPerPixel == 32 && mode.width >= 800 && mode.height >= 600)
        {
            sizes.emplace(mode.width, mode.height);
        }
    }
    std::string text;
    for (const auto& [width, height] : sizes)
    {
        if (!text.empty())
        {
            text += ',';
        }
        text += std::to_string(width);
        text += 'x';
        text += std::to_string(height);
    }
    return text;
}

std::string ListDisplayModes()
{
    std::vector<DisplayModeSize> sizes;
    for (const platform::webview::DisplayMode& mode : platform::webview::PrimaryDisplayModes())
    {
        // Checked before the casts, since a negative number would turn into a huge unsigned one
        // and pass the minimum size in FormatDisplayModes.
        if (mode.width > 0 && mode.height > 0 && mode.bitsPerPixel > 0)
        {
            sizes.push_back(DisplayModeSize{static_cast<std::uint32_t>(mode.width),
                                            static_cast<std::uint32_t>(mode.height),
                                            static_cast<std::uint32_t>(mode.bitsPerPixel)});
        }
    }
    return FormatDisplayModes(sizes);
}

} // namespace launcher
