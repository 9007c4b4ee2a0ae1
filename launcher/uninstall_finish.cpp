#include "launcher/uninstall_finish.h"

#include "launcher/install_survey.h"
#include "launcher/install_payload.h"
#include "launcher/install_places.h"
#include "launcher/install_registration.h"
#include "shared/launcher_helpers.h"

#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/process_wait.h"
#include "platform/single_instance.h"

#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace launcher::install
{
namespace
{

constexpr int kUninstallFinishAttempts = 20;
constexpr std::chrono::milliseconds kRetryPause{250};

bool Exists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

bool UninstallFinishIsRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

void RemoveFolderWithRetries(const std::filesystem::path& folder)
{
    for (int attempt = 0; attempt < kUninstallFinishAttempts; ++attempt)
    {
        if (!Exists(folder))
        {
            return;
        }
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (Exists(folder))
        {
            std::this_thread::sleep_for(kRetryPause);
        }
    }
}

void RemoveFileWithRetries(const std::filesystem::path& file)
{
    for (int attempt = 0; attempt < kUninstallFinishAttempts; ++attempt)
    {
        if (!Exists(file))
        {
            return;
        }
        std::error_code error;
        if (!std::filesystem::remove(file, error) || error)
        {
            std::this_thread::sleep_for(kRetryPause);
        }
    }
}

// The root is removed only when it is an installation: one the installed-apps list still
// names, one whose entry program is a launcher, or one whose launcher slot state verifies. A
// mistaken or hostile root on the command line then deletes nothing.
bool IsInstallationRoot(const std::filesystem::path& root)
{
    std::error_code error;
    if (!root.is_absolute() || !std::filesystem::is_directory(root, error))
    {
        return false;
    }
    for (const bool native : {false, true})
    {
        const std::u16string registered = ReadUserRegistryString(InstalledAppsKeyPath(native), u"InstallLocation");
        if (!registered.empty() && SameExistingPath(std::filesystem::path(registered), root))
        {
            return true;
        }
    }
    return ReadExecutableVersion(root / "LumarisLauncher").isLauncher || !ActiveLauncherPath(root).empty();
}

// The game folder named by launcher.ini still holds something (or cannot be read).
bool GameFolderInUse(const std::filesystem::path& ini)
{
    const std::u16string gameDir = platform::GetPrivateProfileString(u"Launcher", u"GameDir", u"", ini, 260);
    if (gameDir.empty())
    {
        return false;
    }
    const std::filesystem::path path(gameDir);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
    {
        return false;
    }
    if (std::filesystem::is_directory(status))
    {
        std::filesystem::directory_iterator entries(path, error);
        return error || entries != std::filesystem::directory_iterator();
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error || size != 0;
}

// A running program may unlink its own file here, so no helper process is needed; only the
// temporary finisher copy removes itself.
void RemoveOwnCopy()
{
    const std::filesystem::path own = ModulePath();
    const std::optional<std::filesystem::path> temp = platform::TempFolder();
    if (own.empty() || !temp || !SameExistingPath(own.parent_path(), *temp) ||
        !own.filename().string().starts_with("lumaris-remove-"))
    {
        return;
    }
    std::error_code error;
    std::filesystem::remove(own, error);
}

// What the installed launcher's own runs left in the user's folders: its page engine's data
// (the removal window's too), the lock files of its single-instance names, and the product
// folders once empty. In a setup sandbox also its desktop and menu folders once empty; the
// user's own desktop and menu folders are never removed.
void RemoveLauncherLeftovers()
{
    std::error_code error;
    // The launcher's own local folders (its page engine's data, its update candidates); the
    // store went with the programs. Then the product folders, each only when empty.
    for (const char* own : {"Cache", "Temp"})
    {
        const std::filesystem::path folder = LocalProductFolder(own);
        if (!folder.empty())
        {
            std::filesystem::remove_all(folder, error);
            std::filesystem::remove(folder.parent_path(), error);
        }
    }
    if (const std::filesystem::path config = RoamingProductFolder("Config"); !config.empty())
    {
        std::filesystem::remove(config, error);
        std::filesystem::remove(config.parent_path(), error);
    }
    // Only while no launcher or setup window of any installation holds the name.
    for (const char* name : {"Local\\LumarisSetup", "Global\\LumarisLauncher"})
    {
        platform::RemoveNamedMutexFiles(name);
    }
    if (!SetupSandboxRoot().empty())
    {
        for (const UserFolder folder : {UserFolder::Desktop, UserFolder::StartMenu})
        {
            std::filesystem::remove(KnownFolder(folder), error);
        }
    }
}

} // namespace

int FinishUninstall(const std::filesystem::path& root, std::uint32_t processId)
{
    platform::WaitForProcessExit(processId, 15000);
    if (!IsInstallationRoot(root))
    {
        return 1;
    }
    const bool bootstrapLayout =
        UninstallFinishIsRegularFile(root / "Launcher" / "State" / "slots") || UninstallFinishIsRegularFile(root / "Bootstrap" / "LumarisBootstrap");
    // The setup window's removal step normally took the registration already; a finish without
    // it (or after a removal that stopped half-way) still leaves no entry that names a program
    // about to go.
    RemoveRegistrationOf(root);
    if (bootstrapLayout)
    {
        RemoveFolderWithRetries(root / "Bootstrap");
        RemoveFolderWithRetries(root / "Launcher");
        std::error_code error;
        std::filesystem::remove(root / "install.pending", error);
        const std::filesystem::path store = LocalProductFolder("Store");
        if (!store.empty())
        {
            std::filesystem::remove_all(store, error);
        }
    }
    for (const char* name : {"LumarisLauncher", "LumarisLauncher.previous", "LumarisLauncher.installing",
                             "install.pending", "launcher-cache.txt"})
    {
        RemoveFileWithRetries(root / name);
    }
    // The settings go by one rule: unless the game folder they name still holds something.
    // The full installation keeps its settings in the user's configuration folder, not the root.
    std::vector<std::filesystem::path> settings{root / "launcher.ini"};
    if (bootstrapLayout)
    {
        settings.push_back(RoamingProductFolder("Config") / "launcher.ini");
    }
    for (const std::filesystem::path& ini : settings)
    {
        if (Exists(ini) && !GameFolderInUse(ini))
        {
            std::error_code error;
            std::filesystem::remove(ini, error);
            std::filesystem::remove(ini.parent_path(), error); // only when empty
        }
    }
    {
        // Each goes only when empty.
        std::error_code error;
        std::filesystem::remove(root, error);
        std::filesystem::remove(root.parent_path(), error);
    }
    if (bootstrapLayout)
    {
        RemoveLauncherLeftovers();
    }
    RemoveOwnCopy();
    const bool remains = Exists(LaunchTarget(root)) || (bootstrapLayout && Exists(root / "Launcher"));
    return remains ? 1 : 0;
}

int FinishUninstallCommand(std::u16string_view root, std::u16string_view processId)
{
    if (processId.empty() || processId.size() > 10)
    {
        return 1;
    }
    std::uint64_t id = 0;
    for (const char16_t c : processId)
    {
        if (c < u'0' || c > u'9')
        {
            return 1;
        }
        id = id * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    if (id == 0 || id > 0xFFFFFFFFull)
    {
        return 1;
    }
    return FinishUninstall(std::filesystem::path(root), static_cast<std::uint32_t>(id));
}

} // namespace launcher::install
