/*
 * Works out what is installed, where, and in which state, from the registry, the files on disk and
 * the version of the running program. InspectInstallation is the centre: it picks the folder,
 * finds the launcher to read a version from, and then rules out one state after another, so the
 * order of its tests decides the result. Nothing is remembered between calls, and a caller that
 * changes files or registry values has to inspect again.
 */
#include "launcher/install_survey.h"

#include "launcher/install_payload.h"
#include "launcher/install_places.h"
#include "shared/launcher_helpers.h"
#include "shared/launcher_slots.h"

#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/ini_write.h"
#include "platform/single_instance.h"

#include <system_error>

namespace launcher::install
{
namespace
{

bool InstallSurveyIsRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool InstallSurveyIsFolder(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

} // namespace

std::filesystem::path LaunchTarget(const std::filesystem::path& folder)
{
    const std::filesystem::path bootstrap = folder / "Bootstrap" / "LumarisBootstrap";
    return InstallSurveyIsRegularFile(bootstrap) ? bootstrap : folder / "LumarisLauncher";
}

std::filesystem::path ActiveLauncherPath(const std::filesystem::path& folder)
{
    try
    {
        const std::filesystem::path launcherFolder = folder / "Launcher";
        const LauncherSlots slots = ReadLauncherSlots(launcherFolder);
        const std::filesystem::path executable = LauncherExecutableName(launcherFolder, slots.active);
        const std::string hash = FileSha256Hex(executable);
        // An empty hash means the file could not be read; without the first test it would match a
        // slot state that holds no hash.
        if (!hash.empty() && hash == slots.activeSha256)
        {
            return executable;
        }
    }
    catch (const std::exception&)
    {
        // A missing or damaged state makes the installation not present or in need of repair.
    }
    return {};
}

InstallationFacts InspectInstallation(bool native)
{
    InstallationFacts facts;
    facts.native = native;
    const std::u16string registered = ReadUserRegistryString(InstalledAppsKeyPath(native), u"InstallLocation");
    const std::filesystem::path registeredPath(registered);
    // A registered folder that is gone gives way to the default one. The SameExistingPath test
    // below then fails, so the result is a repair and not a current installation.
    facts.folder = !registered.empty() && InstallSurveyIsFolder(registeredPath) ? registeredPath : DefaultInstallFolder(native);

    const std::filesystem::path target = native ? ActiveLauncherPath(facts.folder) : LaunchTarget(facts.folder);
    // A native installation is present when its bootstrap is, while its version comes from the
    // active slot's launcher. The other kind uses one file for both questions.
    const bool present = native ? InstallSurveyIsRegularFile(facts.folder / "Bootstrap" / "LumarisBootstrap")
                                : InstallSurveyIsRegularFile(target);
    const ExecutableVersion installed =
        !target.empty() && InstallSurveyIsRegularFile(target) ? ReadExecutableVersion(target) : ExecutableVersion{};
    facts.versionText = installed.text;

    if (registered.empty() && !present)
    {
        facts.state = 0;
        return facts;
    }
    if (!present || !installed.isLauncher || registered.empty() || !SameExistingPath(registeredPath, facts.folder))
    {
        facts.state = 3;
        return facts;
    }
    std::error_code error;
    if (std::filesystem::exists(facts.folder / "install.pending", error) ||
        (native && !InstalledPayloadPresent(facts.folder)))
    {
        facts.state = 3;
        return facts;
    }
    const ExecutableVersion own = ReadExecutableVersion(ModulePath());
    if (!native)
    {
        facts.state = installed.number < own.number ? 2 : 1;
        return facts;
    }
    facts.state = 1;
    // Files are compared only when this program carries the full payload and is not older. With
    // differing files, installed 1.0.20 is an update (2) for a 1.0.21 Setup and a repair (3) for a
    // 1.0.20 one; an installed 1.0.21 stays current for a 1.0.20 Setup.
    if (HasFullPayload() && installed.number <= own.number && !InstalledPayloadMatches(facts.folder))
    {
        facts.state = installed.number < own.number ? 2 : 3;
    }
    return facts;
}

bool LauncherIsRunning()
{
    // Creating the name is the test itself, so a free name is taken for a moment, until probe goes
    // out of scope at the return.
    const platform::NamedMutex probe = platform::CreateNamedMutex("Global\\LumarisLauncher");
    return probe.lastError() == platform::kErrorAlreadyExists;
}

void SetLauncherIniIfAbsent(const std::filesystem::path& ini, std::u16string_view key, std::u16string_view value)
{
    if (value.empty())
    {
        return;
    }
    if (!platform::GetPrivateProfileString(u"Launcher", key, u"", ini).empty())
    {
        return;
    }
    platform::WritePrivateProfileString(u"Launcher", key, value, ini);
}

} // namespace launcher::install
