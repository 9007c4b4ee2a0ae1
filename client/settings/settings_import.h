#pragma once
// The one-time move of existing settings into the player settings folder: a copy of the
// TOML files from the per-user local folder into a launcher-managed folder, or an import of
// an older CONFIG.INI into the TOML files.

#include <filesystem>
#include <string_view>

namespace native
{

// Returns the configuration path (target folder joined with game.toml) after any one-time
// import has run. An import that a previous run left unfinished is done again, and
// temporary files of saves whose process has ended are removed.
std::filesystem::path PreparePlayerSettingsFolder(const std::filesystem::path& targetFolder,
                                                  const std::filesystem::path& legacyFolder,
                                                  const std::filesystem::path& sourceFolder);

// The staged copy between folders, marked done by flat-settings.imported in the target.
void MigrateLegacySettings(const std::filesystem::path& targetFolder,
                           const std::filesystem::path& sourceFolder,
                           const std::filesystem::path& legacyFolder);

// Imports every section and key of the INI file into the files of the configuration path's
// folder through the checked save, then renames the INI to <name>.migrated. False when the
// INI file does not exist.
bool ImportConfigIni(const std::filesystem::path& iniPath, const std::filesystem::path& configPath);

// Moves staging/name to target/name without replacing an existing target.
void PublishMigratedFile(std::string_view name, const std::filesystem::path& stagingFolder,
                         const std::filesystem::path& targetFolder);

} // namespace native
