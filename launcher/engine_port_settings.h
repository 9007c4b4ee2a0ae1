#pragma once
// The game settings the page's settings view shows and edits: the engine-port client's
// GameUserSettings.ini (edited in place by IniDocument, so everything else in the file stays
// as it was), the option table with its defaults and value rules, the graphics interface
// choice, and the native client's settings through the game's own settings files.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace launcher
{

// An INI-style text file edited one value at a time; other sections, keys, comments, blank
// lines, line order, encoding and line-end style are kept.
class IniDocument
{
  public:
    // False when the file cannot be used (unreadable, over 8 MiB, odd-length UTF-16, NUL bytes,
    // big-endian UTF-16). A missing file loads as empty.
    bool load(const std::filesystem::path& path);
    // The key's value in the section (the last line of it; empty when absent). With a new
    // value every line of the key in that section is removed and, unless the value is empty,
    // one line is added at the end of the section (the section is added when missing).
    std::string value(std::string_view section, std::string_view key);
    std::string value(std::string_view section, std::string_view key, std::string_view newValue);
    // Writes the text back in the file's own encoding, replacing the file whole.
    bool save(const std::filesystem::path& path) const;

    const std::string& text() const { return text_; }
    bool exists() const { return exists_; }

  private:
    std::string lookup(std::string_view section, std::string_view key, const std::string_view* newValue);

    std::string text_;
    bool exists_ = false;
    bool utf16_ = false;
    bool utf8Mark_ = false;
};

// One row of the engine-port option table.
struct ClientOption
{
    std::string_view key;
    std::string_view defaultText;
    double minimum;
    double maximum; // 0: a switch ("True" or "False")
    bool fractions;
    std::string_view section;

    bool isSwitch() const { return maximum == 0; }
    bool accepts(std::string_view value) const;
    bool isOffered(IniDocument& document, std::string_view currentValue) const;
};
const std::vector<ClientOption>& ClientOptions();

// The engine-port client's settings file; empty for another kind or when the user's local
// data folder is unknown.
std::filesystem::path EnginePortSettingsPath(const std::filesystem::path& gameFolder);

// "graphicsApi=auto" and every option with its default, one "key=value\n" line each.
std::string DefaultClientConfiguration();
// The configuration text for the page and its status ("legacy", "ready", "defaults",
// "unreadable", "unsupported").
std::string ReadClientConfiguration(const std::filesystem::path& gameFolder, std::string* status);
// Without running: "dx11" or "auto"; with running: the interface the client last ran with.
std::string ReadUnrealGraphicsApi(const std::filesystem::path& gameFolder, bool running);
// Stores the page's changed lines and graphics interface choice (empty: no change); true when
// stored or when nothing needed storing. Any invalid line stores nothing.
bool WriteUnrealClientSettings(const std::filesystem::path& gameFolder, std::string_view data,
                               std::string_view graphicsApi);
// The client step of config.set: refused while a game started by the launcher runs.
bool ApplyClientSettings(const std::filesystem::path& gameFolder, std::string_view data, std::string_view graphicsApi,
                         bool gameStarting);

// "WxH,WxH,..." of the display's 32-bit modes of at least 800x600, each size once, ordered by
// width then height.
struct DisplayModeSize
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 0;
};
std::string FormatDisplayModes(const std::vector<DisplayModeSize>& modes);
// The hello's "modes": FormatDisplayModes of the primary display's modes.
std::string ListDisplayModes();

} // namespace launcher
