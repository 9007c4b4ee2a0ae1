#include "client/settings/player_settings_folder.h"

#include "client/foundation/settings_folders.h"
#include "client/settings/settings_import.h"
#include "platform/folders.h"

#include <stdexcept>

namespace native
{

std::filesystem::path PlayerSettingsFolder()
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
        return PreparePlayerSettingsFolder(target, executableFolder, localFolder);
    }
    std::filesystem::path target = SettingsFolderPath();
    if (target.empty())
    {
        target = executableFolder;
    }
    return PreparePlayerSettingsFolder(target, executableFolder, {});
}

} // namespace native
