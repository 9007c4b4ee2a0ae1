/*
 * Carries out the setup window's commands and the launcher's own folder changes. Setup commands
 * are dropped while no mode is set or a job is running, and results go back as JSON through the
 * context's post callback. An install runs on a detached thread with its own copy of the context;
 * it reports each step, starts the installed launcher and finally clears the shared busy flag.
 * Folders picked beforehand are kept as overrides in the context and feed both the job and the
 * facts shown to the window. The folder commands instead write a launcher setting and restart.
 */
#include "launcher/setup_commands.h"

#include "launcher/game_clients.h"
#include "launcher/install_console.h"
#include "launcher/install_folders.h"
#include "launcher/install_payload.h"
#include "launcher/launcher_settings.h"
#include "launcher/install_places.h"
#include "launcher/install_registration.h"
#include "launcher/install_transaction.h"
#include "launcher/launcher_state.h"
#include "shared/json_fields.h"
#include "shared/launcher_helpers.h"

#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/process_spawn.h"
#include "platform/process_wait.h"
#include "platform/registry.h"

#include <thread>

namespace launcher::install
{
namespace
{

std::string SetupError(std::string_view code, std::string_view message)
{
    return "{\"type\":\"setup\",\"step\":\"error\",\"code\":" + JsonQuote(code) + ",\"message\":" + JsonQuote(message) +
           "}";
}

void SetupCommandsPost(const SetupContext& context, const std::string& json)
{
    // Without a callback the message is dropped, so a job can also run with no window attached.
    if (context.post)
    {
        context.post(json);
    }
}

void Close(const SetupContext& context)
{
    if (context.closeWindow)
    {
        context.closeWindow();
    }
}

// The installation root of the running launcher: two folders above a slot's executable,
// else the executable's own folder.
std::filesystem::path OwnRoot()
{
    // For root/Launcher/A/LumarisLauncher the module folder is root/Launcher/A, and two steps up
    // give root.
    const std::filesystem::path folder = ModuleFolder();
    return RunsFromLauncherSlot() ? folder.parent_path().parent_path() : folder;
}

} // namespace

// One flag shared by the window's commands and the job thread. It is set when setup.begin is
// accepted and cleared as the last act of RunSetupJob.
std::atomic<bool>& SetupBusy()
{
    static std::atomic<bool> busy{false};
    return busy;
}

void OnSetupCommand(SetupContext& context, std::string_view command,
                    const std::map<std::string, std::string>& fields)
{
    // A running job silences setup.cancel too, so the window cannot be closed through this
    // function halfway through an installation.
    if (context.mode.empty() || SetupBusy().load())
    {
        return;
    }
    // A missing field reads as empty text, which gives the defaults below: the desktop shortcut is
    // on unless "false" is sent, and startup is off unless "true" is sent.
    const auto field = [&](const char* name) {
        const auto found = fields.find(name);
        return found == fields.end() ? std::string{} : found->second;
    };
    if (command == "setup.cancel")
    {
        Close(context);
    }
    else if (command == "setup.choose")
    {
        ChooseSetupFolder(context, fields);
    }
    else if (command == "setup.begin")
    {
        // The mode is tested first so that an uninstall window never sets the flag, as no job
        // would follow to clear it. The exchange tests and sets in one step, so two begin commands
        // cannot both start a job.
        if (context.mode == "uninstall" || SetupBusy().exchange(true))
        {
            return;
        }
        SetupJob job;
        job.desktop = field("desktop") != "false";
        job.startup = field("startup") == "true";
        // The page's choice counts only where the native edition is on offer. Otherwise the
        // edition already found in the facts stands, whatever the field says.
        job.native = NativeInstallOffered(context) ? field("native") == "true" : context.facts.native;
        // Empty when no override was set for the chosen edition.
        job.folder = job.native ? context.nativeDirOverride : context.gameDirOverride;
        if (context.launcher != nullptr)
        {
            job.site = context.launcher->siteArgument;
            job.channel = NativeChannelAddress(*context.launcher, context.siteAddress);
            job.channelName = context.launcher->nativeChannelName;
        }
        // The job and context are copied, so later changes to the window's context do not reach
        // the thread. The copy still holds the same launcher pointer, which RunSetupJob reads, so
        // that object must outlive the job.
        std::thread([job, context] { RunSetupJob(job, context); }).detach();
    }
    else if (command == "setup.remove")
    {
        if (context.mode != "uninstall")
        {
            return;
        }
        // Checked before anything is removed, so a refusal leaves the shortcuts and the
        // registration complete.
        if (LauncherIsRunning())
        {
            SetupCommandsPost(context, SetupError("running", "Lumaris is open. Close it (check the system tray), then try again."));
            return;
        }
        std::string failure;
        // This step drops the registration and leaves the program files alone; setup.finish starts
        // the process that follows.
        SetupCommandsPost(context, RemoveRegistration(failure) ? "{\"type\":\"setup\",\"step\":\"removed\",\"percent\":100}"
                                                  : SetupError("access", failure));
    }
    else if (command == "setup.finish")
    {
        if (context.mode != "uninstall")
        {
            return;
        }
        // Started before the window closes, because it copies the running executable and passes on
        // this process's id.
        StartUninstallFinisher();
        Close(context);
    }
}

void RunSetupJob(const SetupJob& job, const SetupContext& context)
{
    std::string code;
    std::string message;
    const bool installed = InstallLauncher(
        job,
        [&](std::string_view step, std::int32_t percent) {
            // Step names are the transaction's own lowercase words: copied as they are.
            SetupCommandsPost(context, "{\"type\":\"setup\",\"step\":\"" + std::string(step) +
                              "\",\"percent\":" + std::to_string(percent) + "}");
            // The pause happens inside the installer's callback, so it holds up the installation
            // itself after each reported step.
            std::this_thread::sleep_for(context.stepPause);
        },
        code, message);
    if (installed)
    {
        SetupCommandsPost(context, "{\"type\":\"setup\",\"step\":\"starting\",\"percent\":100}");
        // Inspected again because the facts in the context were gathered before the installation.
        const InstallationFacts facts = InspectInstallation(job.native);
        std::vector<std::string> arguments;
        if (context.launcher != nullptr && !context.launcher->siteArgument.empty())
        {
            arguments.push_back("--site=" + Utf16ToUtf8(context.launcher->siteArgument));
        }
        // Only state 1 is started. Any other state, or a failed spawn, is reported as installed
        // but not started, and the window stays open.
        if (facts.state == 1 && StartInstalledLauncher(facts.folder, arguments))
        {
            Close(context);
        }
        else
        {
            SetupCommandsPost(context, SetupError("start", "Lumaris is installed, but it did not start. Open it from your desktop's applications menu."));
        }
    }
    else
    {
        SetupCommandsPost(context, SetupError(code, message));
    }
    // Both outcomes reach this line after their last message, so a new setup.begin is accepted
    // only then, including a retry after a failure.
    SetupBusy().exchange(false);
}

bool NativeInstallOffered(const SetupContext& context)
{
    return context.mode == "install" && HasFullPayload();
}

// Once an edition is in place its folder is fixed. The native edition goes by its installation
// state, the other by whether launcher.ini exists.
bool FolderChoiceAllowed(const SetupContext& context, bool native)
{
    if (context.mode != "install")
    {
        return false;
    }
    if (native)
    {
        return InspectInstallation(true).state == 0;
    }
    std::error_code error;
    const std::filesystem::file_status ini =
        std::filesystem::status(InspectInstallation(false).folder / "launcher.ini", error);
    // A status that cannot be read counts like a missing file, so only a launcher.ini that is seen
    // to exist rules out the choice.
    return error || ini.type() == std::filesystem::file_type::not_found;
}

std::filesystem::path SetupNativeFolder(const SetupContext& context)
{
    return !context.nativeDirOverride.empty() ? std::filesystem::path(context.nativeDirOverride)
                                              : InspectInstallation(true).folder;
}

// The override names the game folder itself, whereas the default is derived: an installation in
// X/Launcher gives X/Game.
std::filesystem::path SetupUnrealGameFolder(const SetupContext& context)
{
    return !context.gameDirOverride.empty() ? std::filesystem::path(context.gameDirOverride)
                                            : InspectInstallation(false).folder.parent_path() / "Game";
}

HelloSetupFacts SetupHelloFacts(const SetupContext& context)
{
    const InstallationFacts native = InspectInstallation(true);
    const InstallationFacts port = InspectInstallation(false);
    const bool nativeSelected = context.facts.native;
    const std::filesystem::path nativeFolder = SetupNativeFolder(context);
    const std::filesystem::path portGameFolder = SetupUnrealGameFolder(context);
    HelloSetupFacts facts;
    facts.setupDir = context.facts.folder.string();
    // The native folder is an installation root, so "Game" is appended; the other edition's path
    // already is the game folder.
    facts.setupGameDir = (nativeSelected ? nativeFolder / "Game" : portGameFolder).string();
    facts.setupCanChoose = FolderChoiceAllowed(context, nativeSelected);
    // With state 0 there is no installed version, and the field is sent empty.
    facts.setupInstalled = Utf16ToUtf8(context.facts.state != 0 ? context.facts.versionText : std::u16string());
    facts.setupVersion = Utf16ToUtf8(OwnVersionText());
    facts.setupNative = nativeSelected;
    facts.setupNativeOffer = NativeInstallOffered(context);
    facts.setupNativeDir = nativeFolder.string();
    facts.setupUnrealGameDir = portGameFolder.string();
    facts.setupCanChooseNative = FolderChoiceAllowed(context, true);
    facts.setupCanChooseUnreal = FolderChoiceAllowed(context, false);
    facts.setupUnrealDir = port.state != 0 ? port.folder.string() : std::string();
    facts.setupNativeInstalled = native.state != 0;
    facts.setupUnrealInstalled = port.state != 0;
    return facts;
}

void ChooseSetupFolder(SetupContext& context, const std::map<std::string, std::string>& fields)
{
    const auto found = fields.find("native");
    // The same rule as in setup.begin, so the folder is stored for the edition that the job will
    // install.
    const bool native =
        NativeInstallOffered(context) ? found != fields.end() && found->second == "true" : context.facts.native;
    if (!FolderChoiceAllowed(context, native) || !context.pickFolder)
    {
        return;
    }
    const std::optional<std::filesystem::path> picked =
        context.pickFolder(u"Choose where the game will be installed", u"Use this folder");
    if (!picked)
    {
        return;
    }
    std::string failure;
    const std::filesystem::path folder = ValidateInstallFolder(*picked, failure);
    // The write test runs only on a folder that passed validation, which keeps the validator's own
    // reason from being overwritten.
    if (!folder.empty() && !FolderAcceptsWrites(folder))
    {
        failure = "The launcher has no permission to write to that folder. Choose another.";
    }
    // A refused folder leaves the earlier override untouched.
    if (failure.empty())
    {
        (native ? context.nativeDirOverride : context.gameDirOverride) = folder.u16string();
    }
    // The reply is sent for both outcomes. After a refusal it carries the folder still in force
    // together with the reason; after success the message is empty.
    const std::filesystem::path shown = native ? SetupNativeFolder(context) : SetupUnrealGameFolder(context);
    SetupCommandsPost(context, std::string("{\"type\":\"setup\",\"step\":\"game\",\"native\":") + (native ? "true" : "false") +
                      ",\"dir\":" + JsonQuote(shown.string()) + ",\"message\":" + JsonQuote(failure) + "}");
}

namespace
{

void PostWindowError(const FolderCommandContext& context, std::string_view message)
{
    if (context.post)
    {
        context.post("{\"type\":\"window.error\",\"message\":" + JsonQuote(message) + "}");
    }
}

// A missing callback counts as busy, so the folder commands refuse when they cannot tell.
bool Idle(const FolderCommandContext& context)
{
    return context.idle && context.idle();
}

bool IsDriveRoot(const std::filesystem::path& path)
{
    // "/" equals its own root path and matches; "/games" has the root "/" and does not.
    return path == path.root_path();
}

std::optional<std::filesystem::path> Pick(const FolderCommandContext& context, std::u16string_view title,
                                          std::u16string_view button)
{
    // A missing picker looks the same as a cancelled dialog.
    return context.pickFolder ? context.pickFolder(title, button) : std::nullopt;
}

// Writes the key and restarts, or says the launcher could not switch.
void StoreAndRestart(const FolderCommandContext& context, std::u16string_view key, const std::filesystem::path& folder)
{
    // Idleness is tested again because work may have begun while the dialog was open. The key is
    // written before the restart so that the next launcher reads the new folder.
    if (Idle(context) && WriteLauncherString(*context.launcher, key, folder.u16string()) && context.restart &&
        context.restart())
    {
        return;
    }
    PostWindowError(context, "The launcher could not switch folders. Finish active operations and check write access.");
}

} // namespace

void ChooseInstallFolder(const FolderCommandContext& context)
{
    const LauncherState& state = *context.launcher;
    // Needs the patch list to be enabled, while LocateGameFolder needs it disabled, so at most one
    // of the two goes ahead for a given state.
    if (RunsFromLauncherSlot() || !PatchListEnabled(state) || state.noPatch || !Idle(context))
    {
        PostWindowError(context, "The game folder can be changed while the launcher is idle.");
        return;
    }
    // An existing client changes only the dialog's wording; the checks that follow are the same.
    const bool hasClient = DetectClientKind(state.gameFolder) != ClientKind::Missing;
    const std::optional<std::filesystem::path> picked =
        hasClient ? Pick(context, u"Choose the new game folder", u"Use this folder")
                  : Pick(context, u"Choose where to install Lumaris", u"Install here");
    // Cancelling, or picking the current folder again, ends quietly without a restart.
    if (!picked || SameExistingPath(*picked, state.gameFolder))
    {
        return;
    }
    std::string failure;
    const std::filesystem::path folder = ValidateInstallFolder(*picked, failure);
    if (folder.empty())
    {
        PostWindowError(context, failure);
        return;
    }
    if (!FolderAcceptsWrites(folder))
    {
        PostWindowError(context, "The launcher has no permission to write to that folder. Choose another.");
        return;
    }
    StoreAndRestart(context, u"GameDir", folder);
}

void LocateGameFolder(const FolderCommandContext& context)
{
    const LauncherState& state = *context.launcher;
    if (RunsFromLauncherSlot() || PatchListEnabled(state) || !Idle(context))
    {
        PostWindowError(context, "A local game folder can be changed when the standalone launcher is idle.");
        return;
    }
    const std::optional<std::filesystem::path> picked =
        Pick(context, u"Choose the game folder and restart Lumaris", u"Use folder and restart");
    if (!picked)
    {
        return;
    }
    // The folder must already hold a client here, unlike in ChooseInstallFolder, which accepts an
    // empty one. A drive root is refused even if it holds a client.
    if (IsDriveRoot(*picked) || DetectClientKind(*picked) == ClientKind::Missing)
    {
        PostWindowError(context, "Choose a folder containing a packaged Lumaris Unreal or legacy game client.");
        return;
    }
    // The new path goes to the setting already in use: LegacyDir when one is configured, otherwise
    // GameDir.
    StoreAndRestart(context, state.legacyDirConfigured ? u"LegacyDir" : u"GameDir", *picked);
}

// With pick false no dialog opens, and the setting is written with no value in place of a folder.
void ChooseLegacyClient(const FolderCommandContext& context, bool pick)
{
    if (RunsFromLauncherSlot() || !Idle(context))
    {
        PostWindowError(context, "The game client can be changed when the launcher is idle.");
        return;
    }
    std::optional<std::filesystem::path> folder;
    if (pick)
    {
        folder = Pick(context, u"Choose the legacy client folder", u"Use this client");
        if (!folder)
        {
            return;
        }
        const ClientKind kind = DetectClientKind(*folder);
        if (IsDriveRoot(*folder) || (kind != ClientKind::Remastered && kind != ClientKind::Classic))
        {
            PostWindowError(context, "That folder has no legacy client. Choose the folder that holds its game.exe.");
            return;
        }
    }
    // The view points into a temporary string that lives until this statement ends, so it must not
    // be moved into a variable of its own beforehand.
    const bool written = WriteLauncherString(*context.launcher, u"LegacyDir",
                                             folder ? std::optional<std::u16string_view>(folder->u16string())
                                                    : std::nullopt);
    if (!written || !context.restart || !context.restart())
    {
        PostWindowError(context, "The launcher could not save that choice. Check write access to its folder.");
    }
}

// Setup is for an executable that belongs to no installation, such as one in a download folder. A
// slot, a launcher.ini, a game client, the default install folder or the registered folder each
// make it run as the launcher. An installation registered elsewhere does not prevent setup.
bool ShouldRunAsSetup()
{
    if (RunsFromLauncherSlot())
    {
        return false;
    }
    const std::filesystem::path folder = ModuleFolder();
    std::error_code error;
    if (std::filesystem::exists(folder / "launcher.ini", error) || DetectClientKind(folder) != ClientKind::Missing ||
        SameExistingPath(folder, DefaultInstallFolder(false)))
    {
        return false;
    }
    const InstallationFacts facts = InspectInstallation(false);
    return !(facts.state != 0 && SameExistingPath(facts.folder, folder));
}

bool StartInstalledLauncher(const std::filesystem::path& folder, const std::vector<std::string>& arguments)
{
    const std::filesystem::path program = LaunchTarget(folder);
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::SpawnOptions options;
    options.workingFolder = folder;
    options.nullStandardInput = true;
    const std::optional<int> child = platform::SpawnProcess(program, argv, options);
    if (!child)
    {
        return false;
    }
    // The started launcher shows itself by taking the single-instance name (a bootstrap ends
    // once it has started the launcher).
    for (int i = 0; i < 100; ++i)
    {
        if (platform::WaitForProcessExit(static_cast<std::uint32_t>(*child), 100) ==
                platform::ProcessWaitResult::Ended ||
            LauncherIsRunning())
        {
            break;
        }
    }
    return true;
}

bool IsInstalledLauncher()
{
    const InstallationFacts facts = InspectInstallation(RunsFromLauncherSlot());
    // Being registered is not enough: the registered folder must be the one this executable runs
    // from, so a second copy elsewhere gets false.
    return facts.state != 0 && SameExistingPath(OwnRoot(), facts.folder);
}

bool RemoveRegistration(std::string& failure)
{
    const bool native = RunsFromLauncherSlot();
    const InstallationFacts facts = InspectInstallation(native);
    // Shortcuts are matched against the folder of the program they start, so one that leads to
    // another copy is kept.
    const std::filesystem::path entryFolder = LaunchTarget(facts.folder).parent_path();
    for (const std::filesystem::path& shortcut :
         {DesktopShortcut(native), EarlierDesktopShortcut(native), StartMenuShortcut(native)})
    {
        if (!shortcut.empty() && ShortcutPointsInto(shortcut, entryFolder))
        {
            std::error_code ignored;
            std::filesystem::remove(shortcut, ignored);
        }
    }
    SetStartWithWindows(false, native);
    const std::uint32_t removed =
        platform::RegistryDeleteKey(platform::RegistryHive::CurrentUser, InstalledAppsKeyPath(native));
    // A key that is already missing counts as removed, which lets the removal be repeated after an
    // earlier attempt.
    if (removed != 0 && removed != platform::kErrorFileNotFound)
    {
        failure = "The entry in the installed-apps list could not be removed. Try again.";
        return false;
    }
    return true;
}

// The finisher runs from a copy in the temporary folder, so its executable is not inside the
// installation. It receives the installation root and this process's id.
bool StartUninstallFinisher()
{
    const std::optional<std::filesystem::path> temporary = platform::TempFolder();
    if (!temporary || temporary->empty())
    {
        return false;
    }
    const std::string pid = std::to_string(platform::CurrentProcessId());
    // The process id keeps the names of concurrent runs apart: id 4321 gives lumaris-remove-4321.
    // A leftover from an earlier process with the same id is overwritten.
    const std::filesystem::path copy = *temporary / ("lumaris-remove-" + pid);
    std::error_code error;
    std::filesystem::copy_file(ModulePath(), copy, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
    {
        return false;
    }
    platform::SpawnOptions options;
    // Keeps the child's current folder out of the installation too.
    options.workingFolder = *temporary;
    options.nullStandardInput = true;
    return platform::SpawnProcess(copy, {copy.string(), "--uninstall-finish", OwnRoot().string(), pid}, options)
        .has_value();
}

} // namespace launcher::install
