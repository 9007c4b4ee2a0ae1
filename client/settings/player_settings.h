#pragma once
// The player's settings: four TOML files in one per-user folder, each section of the older
// CONFIG.INI shape stored as a table of string values. The launcher writes the same files
// with the same rules, so the layout here is a format both programs share.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// One settings change; an absent value removes the key.
struct OriginalConfigEdit
{
    std::u16string section;
    std::u16string key;
    std::optional<std::u16string> value;
};

// First line of every settings file.
inline constexpr std::string_view kPlayerSettingsHeader =
    "# Quillmere player settings (docs/settings-toml.md). Values are the client's own option strings.";

// Settings names compare without regard to ASCII letter case, as the older game's profile
// functions did.
bool SettingsNameEquals(std::u16string_view a, std::u16string_view b);

// The TOML file that holds a section, in the folder of the configuration path.
std::filesystem::path SettingsFileForSection(const std::filesystem::path& configPath,
                                             std::u16string_view section);

// A value as text (strings as they are, integers and whole floats in decimal, booleans as 1
// or 0); nothing for a missing file, section, key or a value of another kind.
std::optional<std::u16string> ReadTomlSettingText(const std::filesystem::path& file,
                                                  std::u16string_view section, std::u16string_view key);

// Names of the top-level tables in table order.
std::vector<std::u16string> ListSettingsSections(const std::filesystem::path& file);

// The complete new content of a file after the edits (nothing is written).
std::string WritePlayerSettingsToml(const std::filesystem::path& file,
                                    const std::vector<OriginalConfigEdit>& edits);

// Saves the edits into every affected file through a checked transaction: each new file is
// written beside its target, flushed and read back before any target is replaced, and the
// targets are replaced together, so that after a failure every file holds either its old or
// its new content. A target that no longer parses is kept as <name>.damaged first.
void SavePlayerSettings(const std::filesystem::path& configPath,
                        const std::vector<OriginalConfigEdit>& edits);

// Test seam: called before each verified file of a save is renamed over its target; a false
// answer fails that rename as access denied, and a test may end a forked process from here
// to stand for a kill between renames. Null restores plain renames.
using SettingsPublishHook = bool (*)(const std::filesystem::path& target);
void SetSettingsPublishHookForTesting(SettingsPublishHook hook);

} // namespace native
