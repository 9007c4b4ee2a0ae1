/*
 * Chooses the folder that holds the player's settings, then hands it on for preparation. The
 * executable's folder is found first because both kinds of install pass it on as the legacy place;
 * the target comes next, with a fallback when it is empty. A folder that cannot be located is
 * thrown even when importFailure is given, since only the preparation step runs under a handler.
 */
#include "client/settings/player_settings_folder.h"

#include "client/foundation/settings_folders.h"
#include "client/settings/settings_import.h"
#include "platform/folders.h"

#include <stdexcept>

namespace native
{

namespace
{

std::filesystem::path Prepare(const std::filesystem::path& target, const std::filesystem::path& legacy,
                              const std::filesystem::path& source, std::string* importFailure)
{
    try
    {
        return PreparePlayerSettingsFolder(target, legacy, source);
    }
    catch (const std::exception& error)
    {
        if (importFailure == nullptr)
        {
            throw;
        }
        *importFailure = error.what();
        // The failed call returned no path, so the configuration path is rebuilt here from the
        // target folder.
        return target / "game.toml";
    }
}

} // namespace

std::filesystem::path PlayerSettingsFolder(std::string* importFailure)
{
    const auto executable = platform::ExecutablePath();
    if (!executable || executable->empty() || executable->u16string().size() > 32767)
    {
        throw std::runtime_error("Cannot locate the client's own settings");
    }
    const std::filesystem::path executableFolder = executable->parent_path();
    if (IsLauncherManagedInstall())
    {
        const std::filesystem::path localFolder = LocalServiceFolderPath();
        std::filesystem::path target = SettingsFolderPath();
        if (target.empty())
        {
            target = localFolder;
        }
        if (target.empty())
        {
            throw std::runtime_error("Cannot locate a per-user folder for player settings");
        }
        return Prepare(target, executableFolder, localFolder, importFailure);
    }
    std::filesystem::path target = SettingsFolderPath();
    if (target.empty())
    {
        target = executableFolder;
    }
    // After the fallback above, target and legacy are the same folder, so the preparation has to
    // accept equal paths.
    return Prepare(target, executableFolder, {}, importFailure);
}

} // namespace native
