#include "client/settings/settings_import.h"

#include "client/settings/player_settings.h"
#include "platform/crypto.h"
#include "platform/fs_move.h"
#include "platform/ini.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace native
{
namespace
{

namespace fs = std::filesystem;

constexpr std::array<const char*, 4> kSettingsFiles = {"game.toml", "graphics.toml", "audio.toml",
                                                       "input.toml"};
constexpr const char* kMigrationMarker = "flat-settings.imported";

// Registry form of a fresh random GUID: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
std::string NewGuidText()
{
    std::array<std::uint8_t, 16> bytes{};
    if (!platform::RandomBytes(bytes))
    {
        throw std::runtime_error("Cannot create a settings migration transaction");
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    char text[39];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

void MakeWritable(const fs::path& file)
{
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

bool SameFolder(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    const fs::path left = fs::weakly_canonical(a, ec);
    if (ec)
    {
        return a.lexically_normal() == b.lexically_normal();
    }
    const fs::path right = fs::weakly_canonical(b, ec);
    if (ec)
    {
        return a.lexically_normal() == b.lexically_normal();
    }
    return left == right;
}

std::u16string TrimBlanks(std::u16string_view text)
{
    const auto first = text.find_first_not_of(u" \t");
    if (first == std::u16string_view::npos)
    {
        return {};
    }
    const auto last = text.find_last_not_of(u" \t");
    return std::u16string(text.substr(first, last - first + 1));
}

} // namespace

fs::path PreparePlayerSettingsFolder(const fs::path& targetFolder, const fs::path& legacyFolder,
                                     const fs::path& sourceFolder)
{
    const fs::path configPath = targetFolder / "game.toml";
    if (!sourceFolder.empty() && !SameFolder(sourceFolder, targetFolder))
    {
        MigrateLegacySettings(targetFolder, sourceFolder, legacyFolder);
        return configPath;
    }
    for (const char* name : kSettingsFiles)
    {
        if (fs::exists(fs::symlink_status(targetFolder / name)))
        {
            return configPath;
        }
    }
    if (!ImportConfigIni(targetFolder / "CONFIG.INI", configPath))
    {
        ImportConfigIni(legacyFolder / "CONFIG.INI", configPath);
    }
    return configPath;
}

bool ImportConfigIni(const fs::path& iniPath, const fs::path& configPath)
{
    if (!fs::exists(iniPath))
    {
        return false;
    }
    std::vector<OriginalConfigEdit> edits;
    for (const std::u16string& section : platform::GetPrivateProfileSectionNames(iniPath))
    {
        for (const auto& line : platform::GetPrivateProfileSection(section, iniPath))
        {
            const std::u16string key = TrimBlanks(line.first);
            std::u16string value = platform::GetPrivateProfileString(section, key, u"", iniPath, 512);
            edits.push_back(OriginalConfigEdit{section, key, std::move(value)});
        }
    }
    // The same checked save as every other write: a failed import changes no settings file
    // and leaves the INI in place, so the next start imports it again.
    SavePlayerSettings(configPath, edits);

    fs::path migrated = iniPath;
    migrated += ".migrated";
    std::error_code ignored;
    fs::rename(iniPath, migrated, ignored);
    return true;
}

void PublishMigratedFile(std::string_view name, const fs::path& stagingFolder, const fs::path& targetFolder)
{
    const fs::path staged = stagingFolder / name;
    if (!fs::is_regular_file(staged))
    {
        return;
    }
    const fs::path target = targetFolder / name;
    if (!platform::MoveFileWriteThrough(staged, target) && !fs::is_regular_file(target))
    {
        throw std::runtime_error("Cannot publish migrated player settings");
    }
}

void MigrateLegacySettings(const fs::path& targetFolder, const fs::path& sourceFolder,
                           const fs::path& legacyFolder)
{
    if (fs::is_regular_file(targetFolder / kMigrationMarker))
    {
        return;
    }
    const fs::path staging = targetFolder / (".settings-import-" + NewGuidText());
    if (!fs::create_directory(staging))
    {
        throw std::runtime_error("Settings migration staging directory already exists");
    }
    try
    {
        bool sourceHasSettings = false;
        for (const char* name : kSettingsFiles)
        {
            if (fs::is_regular_file(sourceFolder / name))
            {
                sourceHasSettings = true;
                if (!fs::is_regular_file(targetFolder / name))
                {
                    fs::copy_file(sourceFolder / name, staging / name, fs::copy_options::none);
                    MakeWritable(staging / name);
                }
            }
        }
        if (!sourceHasSettings)
        {
            for (const fs::path& folder : {targetFolder, sourceFolder, legacyFolder})
            {
                const fs::path ini = folder / "CONFIG.INI";
                if (fs::is_regular_file(ini))
                {
                    fs::copy_file(ini, staging / "CONFIG.INI", fs::copy_options::none);
                    MakeWritable(staging / "CONFIG.INI");
                    ImportConfigIni(staging / "CONFIG.INI", staging / "game.toml");
                    break;
                }
            }
        }
        for (const char* name : kSettingsFiles)
        {
            PublishMigratedFile(name, staging, targetFolder);
        }
        {
            std::ofstream marker(staging / kMigrationMarker, std::ios::binary);
            marker.close();
            if (marker.fail())
            {
                throw std::runtime_error("Cannot complete player settings migration");
            }
        }
        PublishMigratedFile(kMigrationMarker, staging, targetFolder);
    }
    catch (...)
    {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove_all(staging, ignored);
}

} // namespace native
