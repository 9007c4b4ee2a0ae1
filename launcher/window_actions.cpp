#include "launcher/window_actions.h"

#include "launcher/crash_upload.h"
#include "launcher/diagnostics_export.h"
#include "launcher/engine_port_settings.h"
#include "launcher/install_registration.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/page_catalogue.h"
#include "launcher/page_engine_runtime.h"
#include "launcher/patch_control.h"
#include "launcher/patch_records.h"
#include "launcher/play_flow.h"
#include "launcher/setup_commands.h"
#include "launcher/sign_in_fields.h"
#include "launcher/site_account.h"
#include "shared/launcher_helpers.h"

#include "platform/clock.h"
#include "platform/notice_window.h"
#include "platform/process.h"
#include "platform/webview/dialogs.h"
#include "platform/webview/webview.h"

#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

namespace launcher
{
namespace
{

std::optional<std::filesystem::path> PickFolder(std::u16string_view title, std::u16string_view button)
{
    return platform::webview::PickFolder(Utf16ToUtf8(title), Utf16ToUtf8(button));
}

SaveDialogOutcome ChooseDiagnosticsFile()
{
    using Outcome = platform::webview::SaveFileChoice::Outcome;
    const platform::webview::SaveFileChoice choice = platform::webview::ChooseSaveFile(
        "Save Lumaris diagnostics", "Lumaris-diagnostics.txt", "Text report", "*.txt");
    SaveDialogOutcome outcome;
    outcome.kind = choice.outcome == Outcome::Chosen      ? SaveDialogOutcome::Kind::Chosen
                   : choice.outcome == Outcome::Cancelled ? SaveDialogOutcome::Kind::Cancelled
                                                          : SaveDialogOutcome::Kind::Failed;
    outcome.path = choice.path;
    return outcome;
}

// The folder commands' idea of idle: no run, no game start or game, no sign-in, not closing.
bool FoldersIdle(const LauncherState& state)
{
    return !OperationBusy(state) && !state.playBusy.load() && state.runningGames.load() < 1 &&
           !state.signInBusy.load() && !state.exiting.load();
}

// A restart for a new folder keeps the safe mode this run has; the window closes behind it.
bool RestartForFolders(LauncherState& state)
{
    if (RestartThroughBootstrap(LauncherRestartRequest(state, state.safeMode), false) != RestartOutcome::Started)
    {
        return false;
    }
    state.exiting = true;
    PostWindowRequest(WindowRequest::Close);
    return true;
}

} // namespace

// A patch run of the window: its messages go to the page, its settings come from the state.
PatchJob WindowPatchJob(LauncherState& state)
{
    PatchJob job;
    job.site = Utf16ToUtf8(state.siteUrl);
    job.gameFolder = state.gameFolder;
    job.settings = &state;
    job.post = [](const PageMessage& message) { PostToPage(message.json, message.status, message.final); };
    // The launcher updated itself: the window swaps the new launcher in (or closes, when it was
    // closing anyway); the run stays busy until then.
    job.restart = [] { PostWindowRequest(WindowRequest::UpdateWaitingToSwap); };
    return job;
}

RestartRequest LauncherRestartRequest(const LauncherState& state, bool safe)
{
    RestartRequest request;
    request.runningExecutable = ModulePath();
    request.runsFromSlot = RunsFromLauncherSlot();
    request.processId = platform::CurrentProcessId();
    request.siteOverride = state.siteArgument;
    request.devTools = state.devTools;
    request.noPatch = state.noPatch;
    request.safe = safe;
    return request;
}

LauncherWindowOptions BindWindowActions(LauncherState& state)
{
    LauncherWindowOptions options;
    PageCommandActions& actions = options.actions;
    actions.signIn = [&state](bool remember) { SignIn(state, remember); };
    actions.submitTwoFactorCode = [&state] { SubmitTwoFactorCodeFromField(state); };
    actions.showSignInFields = ShowSignInFields;
    actions.hideSignInFields = HideSignInFields;
    actions.revealPassword = RevealSignInPassword;
    actions.focusSignInField = FocusSignInField;
    actions.signOut = [&state] { SignOut(state); };
    actions.play = [&state](std::int32_t slot) { StartPlay(state, slot); };
    actions.closeRunningGame = [&state] { CloseRunningGame(state); };
    actions.startPatch = [&state](PatchMode mode, bool resume) { StartPatch(WindowPatchJob(state), mode, resume); };
    actions.transferCommand = [&state](const std::string& command, const PageFields& fields) {
        HandleTransferCommand(state, WindowPatchJob(state), command, fields, state.noPatch, PatchListEnabled(state));
    };
    // The list asks the site; the window thread never waits for it.
    actions.listRollbackPatches = [&state] {
        try
        {
            std::thread([job = WindowPatchJob(state)] { ListRollbackPatches(job); }).detach();
        }
        catch (const std::system_error&)
        {
            // No thread, no list: the page keeps waiting as for a site that does not answer.
        }
    };

    // The setup context lives as long as the window: a folder chosen by the page stays chosen.
    // Its site is taken at the first command, once the window has settled its address.
    // The hello of a setup run, which comes first, shows the same context the commands use.
    auto setup = std::make_shared<install::SetupContext>();
    const auto prepareSetup = [&state, setup] {
        if (setup->launcher == nullptr)
        {
            setup->mode = state.setupMode;
            setup->launcher = &state;
            // The layout the setup decision inspected.
            setup->facts = install::InspectInstallation(state.setupSlotLayout);
            setup->nativeDirOverride = state.nativeDir;
            setup->post = [](const std::string& json) { PostToPage(json); };
            setup->closeWindow = [&state] {
                state.exiting = true;
                PostWindowRequest(WindowRequest::Close);
            };
            setup->pickFolder = PickFolder;
        }
    };
    actions.setupCommand = [&state, setup, prepareSetup](const std::string& command, const PageFields& fields) {
        prepareSetup();
        setup->siteAddress = state.siteUrl;
        install::OnSetupCommand(*setup, command, fields);
    };
    actions.hello.setupFacts = [setup, prepareSetup] {
        prepareSetup();
        return install::SetupHelloFacts(*setup);
    };
    actions.chooseFolder = [&state](FolderChoice choice) {
        install::FolderCommandContext context;
        context.launcher = &state;
        context.idle = [&state] { return FoldersIdle(state); };
        context.pickFolder = PickFolder;
        context.post = [](const std::string& json) { PostToPage(json); };
        context.restart = [&state] { return RestartForFolders(state); };
        switch (choice)
        {
        case FolderChoice::LocateGame:
            install::LocateGameFolder(context);
            break;
        case FolderChoice::ChooseInstall:
            install::ChooseInstallFolder(context);
            break;
        case FolderChoice::UseLegacyClient:
            install::ChooseLegacyClient(context, true);
            break;
        case FolderChoice::UseCurrentClient:
            install::ChooseLegacyClient(context, false);
            break;
        }
    };
    actions.readClientConfiguration = [&state] {
        ClientConfiguration configuration;
        configuration.data = ReadClientConfiguration(state.gameFolder, &configuration.status);
        configuration.defaults = DefaultClientConfiguration();
        return configuration;
    };
    actions.readGraphicsApi = [&state] { return ReadUnrealGraphicsApi(state.gameFolder, false); };
    actions.writeClientSettings = [&state](std::string_view data, std::string_view graphicsApi) {
        return ApplyClientSettings(state.gameFolder, data, graphicsApi, state.playBusy.load());
    };
    actions.isInstalledLauncher = [] { return install::IsInstalledLauncher(); };
    actions.hello.isInstalledLauncher = actions.isInstalledLauncher;
    // The hello's facts from their own sources, read afresh for every hello.
    actions.hello.installationId = [&state] {
        // The installation's digest is the pause file's without a channel.
        return StagingKey(Utf16ToUtf8(state.siteUrl), state.gameFolder, "");
    };
    actions.hello.startWithWindows = [] { return install::StartWithWindowsEnabled(RunsFromLauncherSlot()); };
    actions.setStartWithWindows = [](bool on) { return install::SetStartWithWindows(on, RunsFromLauncherSlot()); };
    actions.hello.graphicsApi = [&state] { return ReadUnrealGraphicsApi(state.gameFolder, false); };
    actions.hello.graphicsRunning = [&state] { return ReadUnrealGraphicsApi(state.gameFolder, true); };
    actions.hello.displayModes = [] { return ListDisplayModes(); };
    actions.crashReportStamp = [] { return Utf16ToUtf8(FormatCrashReportName(platform::GetLocalTime())); };
    actions.saveDiagnostics = [&state] { SaveDiagnostics(state, ChooseDiagnosticsFile); };
    options.siteHeaders = [&state](platform::HttpRequest& request) {
        for (HttpHeader& header : AddSiteRequestHeaders(state))
            request.headers.push_back(std::move(header));
    };
    options.siteErrors = [](const platform::HttpResponse& answer) { return SiteErrorFields(answer); };
    return options;
}

PageEngineFailureSteps PageEngineFailureStepsFor(const LauncherState& state)
{
    PageEngineFailureSteps steps;
    steps.installRuntime = [] { return InstallPageEngineRuntime(); };
    steps.restart = [&state] {
        return RestartThroughBootstrap(LauncherRestartRequest(state, state.safeMode), false) ==
               RestartOutcome::Started;
    };
    steps.showBox = [](std::u16string_view caption, std::u16string_view text) {
        return platform::ShowSystemMessageBox(caption, text, platform::SystemMessageBoxIcon::Error);
    };
    steps.log = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); };
    return steps;
}

void StartWindowServices(LauncherState& state)
{
    AutoUpdateContext context;
    context.settings = &state;
    context.setupOrExiting = [&state] { return !state.setupMode.empty() || state.exiting.load(); };
    context.post = [](const PageMessage& message) { PostToPage(message.json, message.status, message.final); };
    context.postDeferredRun = [] { PostWindowRequest(WindowRequest::DeferredUpdate); };
    StartAutoUpdateThread(std::move(context));
}

} // namespace launcher
