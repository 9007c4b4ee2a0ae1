#include "launcher/patch_control.h"

#include "launcher/game_clients.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/patch_run.h"
#include "launcher/patch_state_files.h"
#include "launcher/release_update.h"
#include "launcher/update_guards.h"
#include "shared/json_fields.h"
#include "shared/launcher_helpers.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace launcher
{
namespace
{

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::mutex& StaffCheckMutex()
{
    static std::mutex mutex;
    return mutex;
}

StaffCheck& InstalledStaffCheck()
{
    static StaffCheck check;
    return check;
}

StaffAnswer AskStaff(const PatchJob& job)
{
    return job.checkStaff ? job.checkStaff() : CheckStaff();
}

void Post(const PatchJob& job, const PageMessage& message)
{
    if (job.post)
    {
        job.post(message);
    }
}

PageMessage Message(std::string json, std::u16string status = {}, bool final = false)
{
    PageMessage message;
    message.json = std::move(json);
    message.status = std::move(status);
    message.final = final;
    return message;
}

const char* kRollbackIdle = "{\"type\":\"rollback\",\"error\":\"A patch can be rolled back when the launcher is idle.\"}";

// The auto-reset event the release step signals and the auto-update thread waits on.
struct AutoUpdateSignalState
{
    std::mutex mutex;
    std::condition_variable wake;
    bool signalled = false;
};

AutoUpdateSignalState& AutoUpdateSignal()
{
    static AutoUpdateSignalState state;
    return state;
}

// Waits up to ms for the event; true when it was signalled (and resets it).
bool WaitForAutoUpdateSignal(std::int64_t ms)
{
    AutoUpdateSignalState& signal = AutoUpdateSignal();
    std::unique_lock lock(signal.mutex);
    signal.wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return signal.signalled; });
    const bool was = signal.signalled;
    signal.signalled = false;
    return was;
}

// The release step of a finished run with a release channel: the game is brought to the
// channel's release by the release programs, or the update is left to the auto-update thread
// while the installed build is still accepted.
void RunReleaseStep(PatchResult& result, const PatchJob& job, PatchMode mode, bool& pending)
{
    if (PatchControls().stop.load() != 0)
    {
        result.ok = false;
        result.error = "Installation stopped.";
        return;
    }
    LauncherState& state = *job.settings;
    Post(job, Message("{\"type\":\"patch\",\"phase\":\"release\"}", u"Installing signed release"));
    const std::u16string address = ReadLauncherString(state, u"ReleaseChannel", u"");
    if (mode == PatchMode::Check && CheckInstalledBuildAccepted(state, address, nullptr))
    {
        if (!result.error.empty())
        {
            result.error += " ";
        }
        result.error += "A newer release is downloading in the background. It installs when the game is closed.";
        SignalAutoUpdate();
        pending = true;
    }
    else
    {
        const PhaseProgress progress = [&](std::string_view phase, std::uint64_t done, std::uint64_t total) {
            // The phase word goes in as the programs name it: "download" or "install".
            Post(job, Message("{\"type\":\"patch\",\"phase\":\"release\",\"step\":\"" + std::string(phase) +
                                  "\",\"done\":" + std::to_string(done) + ",\"total\":" + std::to_string(total) + "}",
                              u"Installing signed release"));
        };
        const SupervisorRun run = RunReleaseUpdate(state, address, mode == PatchMode::Repair, progress, false);
        result.ok = run.exitCode == 0;
        if (result.ok)
        {
            PatchControls().updatePending = 0;
        }
        else
        {
            result.error = SupervisorErrorText(run);
        }
    }
    result.version = static_cast<std::uint32_t>(ReadInstalledGeneration(job.gameFolder));
}

} // namespace

void SetStaffCheck(StaffCheck check)
{
    std::lock_guard lock(StaffCheckMutex());
    InstalledStaffCheck() = std::move(check);
}

StaffAnswer CheckStaff()
{
    StaffCheck check;
    {
        std::lock_guard lock(StaffCheckMutex());
        check = InstalledStaffCheck();
    }
    return check ? check() : StaffAnswer{};
}

bool StartPatch(const PatchJob& job, PatchMode mode, bool resume, bool startingGame)
{
    PatchControlState& controls = PatchControls();
    if (startingGame || controls.busy.exchange(1) == 1)
    {
        return false;
    }
    controls.readyToPlay = 0;
    controls.stop = 0;
    std::thread([job, mode, resume] { RunPatchWorker(job, mode, resume); }).detach();
    return true;
}

void RunPatchWorker(const PatchJob& job, PatchMode mode, bool resume)
{
    PatchProgressPoster poster(NowMs());
    PatchJob run = job;
    PatchResult result;
    if (job.settings != nullptr)
    {
        LauncherState& state = *job.settings;
        if (ReadLauncherInt(state, u"DevSkipUpdates", 0) != 0 && AskStaff(job).staff)
        {
            result.ok = true;
            Post(job, ShowPatchResult(result, job, mode, true));
            return;
        }
        const int source = PatchListMode(state);
        if (source == 0)
        {
            result.ok = true;
            Post(job, ShowPatchResult(result, job, mode, false));
            return;
        }
        run.rollback = ReadRollbackPatchSetting(state);
        if (run.rollback != 0)
        {
            const StaffAnswer staff = AskStaff(job);
            if (!staff.staff && !staff.answered)
            {
                result.ok = false;
                result.error = "This PC is held on patch " + std::to_string(run.rollback) +
                               ". The website could not confirm a staff sign-in. Try again, or return to the latest "
                               "patch.";
                Post(job, ShowPatchResult(result, job, mode, false));
                return;
            }
            if (!staff.staff)
            {
                WriteLauncherString(state, u"RollbackPatch", std::nullopt);
                run.rollback = 0;
            }
        }
        run.channel = ReadUpdateChannelSetting(state);
        run.launcherOnly = source == 1;
    }
    const ProgressCallback progress = [&](const PatchProgress& event) {
        if (const std::optional<PageMessage> message = poster.next(event, NowMs()))
        {
            Post(job, *message);
        }
    };
    RunGamePatch(result, run.site, run.gameFolder, mode, run.channel, progress, &PatchControls().stop,
                 &State().transferControls, resume, run.rollback, run.launcherOnly);
    if (run.launcherOnly && !result.ok && result.stop == 0 && PatchControls().stop.load() == 0)
    {
        // A failed launcher check does not hold back the release step.
        const std::string error = result.error;
        result = PatchResult{};
        result.ok = true;
        result.error = "The launcher could not check for its own update: " + error;
    }
    Post(job, ShowPatchResult(result, run, mode, false));
}

PageMessage ShowPatchResult(const PatchResult& given, const PatchJob& job, PatchMode mode, bool developerSkip)
{
    if (given.self)
    {
        // The restart flow takes over; the run stays busy until it posts a final message.
        if (job.restart)
        {
            job.restart();
        }
        return Message("{\"type\":\"patch\",\"phase\":\"restart\"}", u"Restarting launcher");
    }
    PatchResult result = given;
    bool pending = false;
    if (result.ok && !result.available && !developerSkip && job.settings != nullptr &&
        ReadReleaseChannelSetting(*job.settings))
    {
        RunReleaseStep(result, job, mode, pending);
    }
    PatchResultFacts facts;
    facts.developerSkip = developerSkip;
    facts.pending = pending;
    facts.clientName = "missing";
    facts.rollbackSetting = job.settings != nullptr ? ReadRollbackPatchSetting(*job.settings) : job.rollback;
    facts.windowClosing = PatchControls().stop.load() != 0;
    if (job.describeClient)
    {
        job.describeClient(facts);
    }
    else
    {
        const ClientKind kind = DetectClientKind(job.gameFolder);
        facts.clientName = std::string(ClientKindName(static_cast<std::int32_t>(kind)));
        facts.clientPresent = kind != ClientKind::Missing;
    }
    PatchControls().readyToPlay = ResultReadyToPlay(result) ? 1 : 0;
    return PatchResultMessage(result, facts);
}

FinalMessageAction PatchFinalMessageArrived(const LauncherState* settings)
{
    PatchControlState& controls = PatchControls();
    controls.busy = 0;
    FinalMessageAction action;
    if (controls.closeAfterPatch.load() != 0)
    {
        action.closeWindow = true;
        return action;
    }
    action.deferredRun =
        settings != nullptr && controls.updatePending.load() != 0 && StageWhilePlayingEnabled(*settings);
    return action;
}

bool PatchWindowMayClose()
{
    PatchControlState& controls = PatchControls();
    if (controls.busy.load() == 0)
    {
        return true;
    }
    controls.closeAfterPatch = 1;
    controls.stop = 1;
    return false;
}

bool FinishLauncherRestart(const PatchJob& job, const std::function<bool()>& installLauncherUpdate)
{
    if (PatchControls().closeAfterPatch.load() != 0 || (installLauncherUpdate && installLauncherUpdate()))
    {
        return true;
    }
    if (job.settings != nullptr && ReadReleaseChannelSetting(*job.settings))
    {
        // Keep this launcher: the game still gets its release step, then the final message.
        std::thread([job] {
            PatchResult kept;
            kept.ok = true;
            kept.error = "The launcher update could not be installed, so this launcher stays.";
            PatchJob plain = job;
            plain.restart = nullptr;
            Post(job, ShowPatchResult(kept, plain, PatchMode::Check, false));
        }).detach();
        return false;
    }
    Post(job, Message("{\"type\":\"patch\",\"phase\":\"error\",\"message\":\"The launcher could not replace itself. Close "
                      "it and start it again.\"}",
                      u"Launcher update needs attention", true));
    return false;
}

void HandleTransferCommand(LauncherState& state, const PatchJob& job, const std::string& command,
                           const PageFields& fields, bool noPatch, bool patchListEnabled)
{
    if (command == "patch.pause")
    {
        TryClaimBusyState(state.transferControls.state, kTransferPauseRequested);
    }
    else if (command == "patch.cancel")
    {
        if (PatchControls().busy.load() != 0)
        {
            TryClaimBusyState(state.transferControls.state, kTransferCancelRequested);
            return;
        }
        if (ClearTransferHold(job.site, job.gameFolder, job.channel))
        {
            Post(job, Message("{\"type\":\"patch\",\"phase\":\"cancelled\"}", u"Download cancelled"));
        }
        else
        {
            Post(job, Message("{\"type\":\"window.error\",\"message\":\"The saved pause could not be cleared. Check the "
                              "launcher data folder and retry.\"}"));
        }
    }
    else if (command == "patch.resume")
    {
        if (!noPatch && patchListEnabled)
        {
            StartPatch(job, PatchMode::Apply, true, false);
        }
    }
    else if (command == "patch.bandwidth")
    {
        const auto found = fields.find("kib");
        const std::string kib = found == fields.end() ? std::string{} : found->second;
        bool accepted = false;
        if (kib == "0" || kib == "256" || kib == "1024" || kib == "4096" || kib == "16384")
        {
            accepted = WriteLauncherString(state, u"DownloadLimitKiB", Utf8ToUtf16(kib)) &&
                       SetTransferLimit(state.transferControls, std::stoll(kib));
        }
        Post(job, TransferRateMessage(accepted, static_cast<std::uint32_t>(state.transferControls.limitKiB.load())));
    }
}

void HandlePatchCommand(const PatchJob& job, const PageFields& fields, bool noPatch, const GameActivity& games)
{
    const auto field = [&](const char* name) {
        const auto found = fields.find(name);
        return found == fields.end() ? std::string{} : found->second;
    };
    if (noPatch)
    {
        PatchControls().readyToPlay = 1;
        const bool present = DetectClientKind(job.gameFolder) != ClientKind::Missing;
        Post(job, Message("{\"type\":\"patch\",\"phase\":\"done\",\"version\":0,\"downloaded\":0,\"changed\":0}",
                          present ? u"Using local client" : u"Game client missing"));
        return;
    }
    const std::string mode = field("mode");
    const PatchMode chosen = mode == "check"    ? PatchMode::Check
                             : mode == "repair" ? PatchMode::Repair
                             : field("repair") == "true" ? PatchMode::Repair
                                                         : PatchMode::Apply;
    StartPatch(job, chosen, false, games.starting);
}

void HandleRollbackCommand(LauncherState& state, const PatchJob& job, const std::string& command,
                           const PageFields& fields, bool noPatch, const GameActivity& games)
{
    const auto found = fields.find("patch");
    const std::string patch = found == fields.end() ? std::string{} : found->second;
    const bool digits = !patch.empty() && patch.size() <= 9 &&
                        patch.find_first_not_of("0123456789") == std::string::npos;
    if (RunsFromLauncherSlot() || !PatchListEnabled(state) || noPatch ||
        (command != "rollback.list" && (PatchControls().busy.load() != 0 || games.starting)) ||
        (command == "rollback.apply" && !digits))
    {
        Post(job, Message(kRollbackIdle));
        return;
    }
    if (command == "rollback.list")
    {
        std::thread([job] { ListRollbackPatches(job); }).detach();
    }
    else if (command == "rollback.apply")
    {
        if (WriteLauncherString(state, u"RollbackPatch", Utf8ToUtf16(patch)))
        {
            StartPatch(job, PatchMode::Apply, false, games.starting);
        }
        else
        {
            Post(job, Message("{\"type\":\"rollback\",\"error\":\"The launcher could not save that choice. Check write "
                              "access to its folder.\"}"));
        }
    }
    else if (command == "rollback.clear")
    {
        WriteLauncherString(state, u"RollbackPatch", std::nullopt);
        StartPatch(job, PatchMode::Check, false, games.starting);
    }
}

void ListRollbackPatches(const PatchJob& job)
{
    const StaffAnswer staff = AskStaff(job);
    if (!staff.staff)
    {
        Post(job, Message(staff.answered
                              ? "{\"type\":\"rollback\",\"error\":\"Rolling back a patch needs a staff account.\"}"
                              : "{\"type\":\"rollback\",\"error\":\"The website could not confirm a staff sign-in.\"}"));
        return;
    }
    const std::string channel = job.settings != nullptr ? ReadUpdateChannelSetting(*job.settings) : job.channel;
    Post(job, Message("{\"type\":\"rollback\",\"list\":" + JsonQuote(FetchHistoryIndex(job.site, channel)) + "}"));
}

void HandleDevSkipCommand(LauncherState& state, const PatchJob& job, const PageFields& fields,
                          const GameActivity& games)
{
    const auto found = fields.find("enabled");
    const bool enable = found != fields.end() && found->second == "true";
    if (PatchControls().busy.load() == 0 && !games.starting &&
        WriteLauncherString(state, u"DevSkipUpdates", enable ? std::optional<std::u16string_view>(u"1") : std::nullopt))
    {
        PatchControls().readyToPlay = 0;
        return;
    }
    Post(job, Message("{\"type\":\"window.error\",\"message\":\"The launcher could not save that choice. Try again when "
                      "it is idle.\"}"));
}

void HandleUpdateRestartCommand(const PageFields& fields, const GameActivity& games,
                                const std::function<void()>& postDeferredRun, const std::function<void()>& closeGames)
{
    if (PatchControls().updatePending.load() == 0)
    {
        return;
    }
    if (games.running < 1)
    {
        if (postDeferredRun)
        {
            postDeferredRun();
        }
        return;
    }
    const auto found = fields.find("confirmed");
    if (found != fields.end() && found->second == "true" && closeGames)
    {
        // The play job posts the deferred run when the last game has ended.
        closeGames();
    }
}

bool HandleDeferredRun(const PatchJob& job, const GameActivity& games)
{
    PatchControlState& controls = PatchControls();
    if (games.starting || controls.busy.load() != 0 || controls.updatePending.exchange(0) != 1)
    {
        return false;
    }
    return StartPatch(job, PatchMode::Apply, false, false);
}

void SignalAutoUpdate()
{
    AutoUpdateSignalState& signal = AutoUpdateSignal();
    {
        std::lock_guard lock(signal.mutex);
        signal.signalled = true;
    }
    signal.wake.notify_all();
}

bool RunAutoUpdatePass(const AutoUpdateContext& context)
{
    LauncherState& state = *context.settings;
    const GameActivity games = context.games ? context.games() : GameActivity{};
    const bool gameBusy = games.running > 0 || games.starting;
    if ((context.setupOrExiting && context.setupOrExiting()) || ReadLauncherInt(state, u"AutoUpdate", 1) == 0 ||
        !ReadReleaseChannelSetting(state) || !RunsFromLauncherSlot() || PatchControls().busy.load() != 0 ||
        (gameBusy && ReadLauncherInt(state, u"StageWhilePlaying", 0) == 0))
    {
        return false;
    }
    const SupervisorRun run = StageReleaseInBackground(
        state.gameFolder, ReadLauncherString(state, u"ReleaseChannel", u""),
        ReadLauncherString(state, u"ReleaseChannelName", u""),
        static_cast<std::uint64_t>(std::max(0, ReadLauncherInt(state, u"StageLimitKBps", 0))) * 1024);
    if (run.exitCode == 0 && run.output.find("fetched ") != std::string::npos)
    {
        PatchControls().updatePending = 1;
        if (StageWhilePlayingEnabled(state))
        {
            const GameActivity now = context.games ? context.games() : GameActivity{};
            if (now.running > 0 || now.starting)
            {
                if (context.post)
                {
                    context.post(Message("{\"type\":\"update\",\"phase\":\"ready\"}", u"Update ready"));
                }
            }
            else if (context.postDeferredRun)
            {
                context.postDeferredRun();
            }
        }
    }
    return true;
}

void StartAutoUpdateThread(AutoUpdateContext context)
{
    static std::once_flag started;
    std::call_once(started, [&] {
        std::thread([context = std::move(context)] {
            std::int64_t wait = ReadInstalledGeneration(context.settings->gameFolder) != 0 ? 180000 : 0;
            while (true)
            {
                if (WaitForAutoUpdateSignal(wait))
                {
                    while (PatchControls().busy.load() != 0)
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(250));
                    }
                }
                wait = 900000;
                RunAutoUpdatePass(context);
            }
        }).detach();
    });
}

} // namespace launcher
