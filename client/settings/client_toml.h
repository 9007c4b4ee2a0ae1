#pragma once
// What the game folder decides for a run: the login address (the hex-editable field of the
// executable, client.toml or game.ini), the admission mode of the character service, the
// game-data source and the world-load log path.

#include "client/settings/launch_options.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// Size of the executable's exported login-address text field.
inline constexpr std::size_t kLoginAddressFieldSize = 16;

// Where the [Network] and [Assets] keys come from.
struct ClientSettingsReader
{
    bool haveConfig = false; // settings files are read at all
    bool useToml = false;    // client.toml rather than game.ini
    std::filesystem::path gameIniPath;
    std::filesystem::path clientTomlPath;

    // Copies the key's text (or the default) into buffer, at most capacity - 1 characters
    // and a NUL; returns the number of characters copied.
    std::size_t read(std::u16string_view section, std::u16string_view key, std::u16string_view defaultText,
                     char16_t* buffer, std::size_t capacity) const;
};

// The copy of the data-source members that world entry and map transfers take.
struct DataSourceSettings
{
    std::u16string assetSource;
    std::u16string worldLoadLogPath;
    std::uint64_t maxAssetBytes = 0;
};

// Completes the options from the game folder. loginField is the executable's exported
// KorvanLoginIPv4 field. Throws std::runtime_error with fixed texts, or
// std::filesystem::filesystem_error when the existence of a file cannot be decided.
void LoadClientToml(LaunchOptions& options, const std::filesystem::path& gameFolder, bool readSettingsFiles,
                    std::span<const char, kLoginAddressFieldSize> loginField);

// [Assets] <key> as a path or a ";"-list of paths, backslashes read as folder separators; a
// relative first entry is joined to the game folder; each entry is lexically normal on its own.
std::u16string ReadAssetsPathSetting(const ClientSettingsReader& reader,
                                     const std::filesystem::path& gameFolder, std::u16string_view key);

// Accepts only a dotted numeric IPv4 address that names one server; throws otherwise.
void ParseLoginAddress(std::string_view address);

// The files of a data source: the source itself, or for a pack list ("first;second;...")
// every pack, later ones relative to the first one's folder unless absolute.
std::vector<std::filesystem::path> PackListPaths(std::u16string_view source);

DataSourceSettings CopyDataSourceSettings(const LaunchOptions& options);

} // namespace native
