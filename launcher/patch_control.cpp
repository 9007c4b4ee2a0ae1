/*
 * Runs one patch operation at a time on a detached thread, turns its progress and outcome into
 * JSON messages for the page, and keeps a second thread that stages releases in the background.
 * StartPatch claims operationBusy, the worker patches, ShowPatchResult adds the release step, and
 * PatchFinalMessageArrived gives the flag back once the final message is in. The two threads meet
 * through flags in LauncherState and through a signal that the release step raises. Finished
 * background work is left in updateWaiting, which TakeDeferredUpdate consumes.
 */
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

// Steady clock, so a change of the system time cannot make progress times jump. The value is no
// date.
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

// A check carried by the job wins over the process-wide one.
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

// The auto-reset event the release step signals and the auto-update worker waits on, and the
// close of the window, which ends the worker for good.
struct AutoUpdateSignalState
{
    std::mutex mutex;
    std::condition_variable wake;
    // Stays set until a wait takes it, so a signal raised while the worker is busy is kept, and
    // several of them merge into one wake.
    bool signalled = false;
    // Not reset by a wait: each later wait also reports the stop until the worker has been joined.
    bool stopping = false;
};

AutoUpdateSignalState& AutoUpdateSignal()
{
    static AutoUpdateSignalState state;
    return state;
}

enum class AutoUpdateWake
{
    Signalled,
    TimedOut,
    Stopping,
};

// Waits up to ms for the event (and resets it) or for the stop.
AutoUpdateWake WaitForAutoUpdateSignal(std::int64_t ms)
{
    AutoUpdateSignalState& signal = AutoUpdateSignal();
    std::unique_lock lock(signal.mutex);
    // The predicate covers spurious wakeups and a signal that was raised before the wait began.
    // With ms at 0 this just reads the current state.
    signal.wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return signal.signalled || signal.stopping; });
    // The stop is tested first, so it wins when both flags are set.
    if (signal.stopping)
    {
        return AutoUpdateWake::Stopping;
    }
    const bool was = signal.signalled;
    signal.signalled = false;
    return was ? AutoUpdateWake::Signalled : AutoUpdateWake::TimedOut;
}

bool AutoUpdateStopping()
{
    AutoUpdateSignalState& signal = AutoUpdateSignal();
    std::lock_guard lock(signal.mutex);
    return signal.stopping;
}

// The background update worker: joinable, so the process never ends while it still waits on
// the event (a detached one slept its 900 s inside exit(), which had to destroy that event).
// A worker still running when the process ends is stopped and joined here.
struct AutoUpdateWorker
{
    std::mutex mutex;
    std::thread thread;
    ~AutoUpdateWorker();
};

// Blocks until the worker has ended. The signal mutex is released before the join because the
// worker needs it to see the stop. The worker mutex is held throughout, so a concurrent
// StartAutoUpdateThread waits until the old thread is gone.
void StopAndJoinAutoUpdateWorker(AutoUpdateWorker& worker)
{
    AutoUpdateSignalState& signal = AutoUpdateSignal();
    {
        std::lock_guard lock(signal.mutex);
        signal.stopping = true;
    }
    signal.wake.notify_all();
    std::lock_guard lock(worker.mutex);
    if (worker.thread.joinable())
    {
        // A staging run under way is ended (it goes on from the store at the next start), and
        // so is one that starts before the worker has seen the stop.
        RefuseBackgroundSupervisorRuns(true);
        worker.thread.join();
        RefuseBackgroundSupervisorRuns(false);
    }
    // A later window run of the same process may start its own worker.
    std::lock_guard again(signal.mutex);
    // Cleared only after the join; earlier, the worker could miss the stop and wait on. A leftover
    // signal is dropped too, so the next worker does not start a pass because of it.
    signal.stopping = false;
    signal.signalled = false;
}

// Destroying a std::thread that is still joinable terminates the process, so the join has to come
// first.
AutoUpdateWorker::~AutoUpdateWorker()
{
    StopAndJoinAutoUpdateWorker(*this);
}

AutoUpdateWorker& TheAutoUpdateWorker()
{
    // The event is made first so that it outlives the worker at exit.
    AutoUpdateSignal();
    static AutoUpdateWorker worker;
    return worker;
}

// The release step of a finished run with a release channel: the game is brought to the
// channel's release by the release programs, or the update is left to the auto-update thread
// while the installed build is still accepted.
void RunReleaseStep(PatchResult& result, const PatchJob& job, PatchMode mode, bool& pending)
{
    // The stop may have come after the patch itself succeeded, so an ok result is turned into a
    // stopped one before any release work begins.
    if (job.settings->stopRequested.load() != 0)
    {
        result.ok = false;
        result.error = "Installation stopped.";
        return;
    }
    LauncherState& state = *job.settings;
    Post(job, Message("{\"type\":\"patch\",\"phase\":\"release\"}", u"Installing signed release"));
    const std::u16string address = ReadLauncherString(state, u"ReleaseChannel", u"");
    // Only a Check may be put off; Apply and Repair run the release programs now, even if the
    // installed build is still accepted.
    if (mode == PatchMode::Check && CheckInstalledBuildAccepted(state, address, nullptr))
    {
        if (!result.error.empty())
        {
            result.error += " ";
        }
        // The result stays ok here and error carries a notice. It is appended, so an earlier
        // notice, such as a failed launcher check, is kept in front of it.
        result.error += "A newer release is downloading in the background. It installs when the game is closed.";
        // The worker holds a signalled pass back while operationBusy is set, so staging begins
        // after this operation has ended.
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
            // The release step has just succeeded, so an update staged earlier no longer waits for
            // a run of its own.
            state.updateWaiting.store(false);
        }
        else
        {
            result.error = SupervisorErrorText(run);
        }
    }
    // Read back from the game folder whether the step succeeded, failed or was put off, so the
    // result carries what is installed and not what was intended.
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
        // Copied under the lock but called outside it, so a slow check does not block
        // SetStaffCheck and a check that calls SetStaffCheck does not deadlock.
        std::lock_guard lock(StaffCheckMutex());
        check = InstalledStaffCheck();
    }
    return check ? check() : StaffAnswer{};
}

LauncherState& RunState(const PatchJob& job)
{
    return job.settings != nullptr ? *job.settings : State();
}

bool StartPatch(const PatchJob& job, PatchMode mode, bool resume)
{
    LauncherState& state = RunState(job);
    // The exchange claims the operation atomically: of two simultaneous callers only one reads
    // false and goes on. playBusy is tested first so that a refusal on its account leaves
    // operationBusy unclaimed.
    if (state.playBusy.load() || state.operationBusy.exchange(true))
    {
        return false;
    }
    state.installationReady.store(false);
    // Reset only after the claim. Done earlier, it could wipe out a stop meant for the operation
    // still running.
    state.stopRequested.store(0);
    state.statusText = u"Checking installation"; // the window's next message refreshes the tray
    // The job is captured by value because the detached thread outlives this call.
    std::thread([job, mode, resume] { RunPatchWorker(job, mode, resume); }).detach();
    return true;
}

// Thread body of an operation. Every path ends by posting the message from ShowPatchResult,
// including the early returns, because operationBusy stays claimed until a final message is
// handled.
void RunPatchWorker(const PatchJob& job, PatchMode mode, bool resume)
{
    PatchProgressPoster poster(NowMs());
    // A copy that takes the channel, rollback and launcherOnly values from the settings; without
    // settings the job's own values stand.
    PatchJob run = job;
    PatchResult result;
    if (job.settings != nullptr)
    {
        LauncherState& state = *job.settings;
        // The setting alone is not enough: it takes a confirmed staff sign-in, which is asked for
        // only when the setting is on.
        if (ReadLauncherInt(state, u"DevSkipUpdates", 0) != 0 && AskStaff(job).staff)
        {
            result.ok = true;
            Post(job, ShowPatchResult(result, job, mode, true));
            return;
        }
        const int source = PatchListMode(state);
        // Skips the patch run but not the release step: the result is ok and developerSkip is
        // false, so ShowPatchResult can still go on to it.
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
            // No answer is kept apart from a refusal. With a rollback to 120 and an unreachable
            // website, the run ends and the PC stays held on 120; with an answer that denies
            // staff, the setting is dropped and this run goes on with rollback 0.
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
    LauncherState& state = RunState(job);
    RunGamePatch(result, run.site, run.gameFolder, mode, run.channel, progress, &state.stopRequested,
                 &state.transferControls, resume, run.rollback, run.launcherOnly);
    // A run that was stopped keeps its result. Only a genuine failure is replaced, by a fresh ok
    // result with the old error as a notice, because ShowPatchResult enters the release step only
    // for ok results.
    if (run.launcherOnly && !result.ok && result.stop == 0 && state.stopRequested.load() == 0)
    {
        // A failed launcher check does not hold back the release step.
        const std::string error = result.error;
        result = PatchResult{};
        result.ok = true;
        result.error = "The launcher could not check for its own update: " + error;
    }
    Post(job, ShowPatchResult(result, run, mode, false));
}

// Turns a result into the message to post, without posting it. It may run the whole release step
// first and block that long, so it belongs on a worker thread.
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
    // Read again from the settings because the worker may have cleared the rollback since the job
    // was made.
    facts.rollbackSetting = job.settings != nullptr ? ReadRollbackPatchSetting(*job.settings) : job.rollback;
    LauncherState& state = RunState(job);
    // Read after the release step, so a stop requested during that step is seen as well.
    facts.windowClosing = state.stopRequested.load() != 0;
    if (job.describeClient)
    {
        job.describeClient(facts);
    }
    else
    {
        const ClientKind kind = DetectClientKind(job.gameFolder);
        state.clientKind.store(static_cast<std::int32_t>(kind));
        facts.clientName = std::string(ClientKindName(static_cast<std::int32_t>(kind)));
        facts.clientPresent = kind != ClientKind::Missing;
    }
    // Judged on the result as the release step left it. This replaces the false that StartPatch
    // stored.
    state.installationReady.store(ResultReadyToPlay(result));
    return PatchResultMessage(result, facts);
}

// Has to be called for the final message of each operation; until operationBusy is cleared here,
// StartPatch refuses new runs.
FinalMessageAction PatchFinalMessageArrived(LauncherState& state)
{
    state.operationBusy.store(false);
    FinalMessageAction action;
    // A pending close wins over a waiting update, which stays marked in updateWaiting.
    if (state.closePending)
    {
        action.closeWindow = true;
        return action;
    }
    action.deferredRun = state.updateWaiting.load() && StageWhilePlayingEnabled(state);
    return action;
}

bool TakeDeferredUpdate(LauncherState& state)
{
    // The exchange comes last, so the waiting mark is consumed only when nothing is busy and
    // otherwise survives for a later try.
    return !state.playBusy.load() && !state.operationBusy.load() && state.updateWaiting.exchange(false);
}

// Returns true when this launcher is on its way out, by a pending close or an installed update,
// and false when it stays. With a close pending the installer is not called.
bool FinishLauncherRestart(const PatchJob& job, const std::function<bool()>& installLauncherUpdate)
{
    if (RunState(job).closePending || (installLauncherUpdate && installLauncherUpdate()))
    {
        return true;
    }
    if (job.settings != nullptr && ReadReleaseChannelSetting(*job.settings))
    {
        // Keep this launcher: the game still gets its release step, then the final message.
        std::thread([job] {
            // Done on a thread of its own because the release step blocks until the release
            // programs end.
            PatchResult kept;
            kept.ok = true;
            kept.error = "The launcher update could not be installed, so this launcher stays.";
            PatchJob plain = job;
            // Without the callback this run cannot enter the restart flow again.
            plain.restart = nullptr;
            Post(job, ShowPatchResult(kept, plain, PatchMode::Check, false));
        }).detach();
        return false;
    }
    // Marked final because no further step follows that could end the operation.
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
        // A running operation is asked to cancel through transferControls, which RunGamePatch was
        // given. With nothing running there is only the saved hold to clear, and the outcome is
        // posted from here.
        if (RunState(job).operationBusy.load())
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
            StartPatch(job, PatchMode::Apply, true);
        }
    }
    else if (command == "patch.bandwidth")
    {
        const auto found = fields.find("kib");
        const std::string kib = found == fields.end() ? std::string{} : found->second;
        bool accepted = false;
        // Compared as text against the five accepted limits, so 512 or an empty value is refused
        // and std::stoll below only sees valid numbers.
        if (kib == "0" || kib == "256" || kib == "1024" || kib == "4096" || kib == "16384")
        {
            // The setting is saved first; if that fails, the limit of the running transfer is left
            // alone.
            accepted = WriteLauncherString(state, u"DownloadLimitKiB", Utf8ToUtf16(kib)) &&
                       SetTransferLimit(state.transferControls, std::stoll(kib));
        }
        // Sent on refusal too, with the limit now in force, so the page can go back to the real
        // value.
        Post(job, TransferRateMessage(accepted, static_cast<std::uint32_t>(state.transferControls.limitKiB.load())));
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
    // The index is embedded as one quoted JSON string, not as an object, so the receiver has to
    // parse it a second time.
    Post(job, Message("{\"type\":\"rollback\",\"list\":" + JsonQuote(FetchHistoryIndex(job.site, channel)) + "}"));
}

// The flag is set under the mutex so that a worker about to sleep cannot miss it. With no worker
// running, it stays set for the next one, unless a stop clears it.
void SignalAutoUpdate()
{
    AutoUpdateSignalState& signal = AutoUpdateSignal();
    {
        std::lock_guard lock(signal.mutex);
        signal.signalled = true;
    }
    signal.wake.notify_all();
}

// Returns false when a condition rules the pass out and true once staging was tried, even if it
// failed. The settings pointer must not be null.
bool RunAutoUpdatePass(const AutoUpdateContext& context)
{
    LauncherState& state = *context.settings;
    // Evaluated anew at each use, because a game may start or end while the staging run is under
    // way.
    const auto gameBusy = [&state] { return state.runningGames.load() > 0 || state.playBusy.load(); };
    if (AutoUpdateStopping() || (context.setupOrExiting && context.setupOrExiting()) ||
        ReadLauncherInt(state, u"AutoUpdate", 1) == 0 ||
        !ReadReleaseChannelSetting(state) || !RunsFromLauncherSlot() || state.operationBusy.load() ||
        (gameBusy() && ReadLauncherInt(state, u"StageWhilePlaying", 0) == 0))
    {
        return false;
    }
    // The limit is converted from units of 1024 bytes: 500 becomes 512000 and a negative setting
    // becomes 0. It is widened to 64 bits before the multiplication, so large settings do not
    // overflow.
    const SupervisorRun run = StageReleaseInBackground(
        state.gameFolder, ReadLauncherString(state, u"ReleaseChannel", u""),
        ReadLauncherString(state, u"ReleaseChannelName", u""),
        static_cast<std::uint64_t>(std::max(0, ReadLauncherInt(state, u"StageLimitKBps", 0))) * 1024);
    // Exit code 0 alone does not count as a new update; the output must also report something
    // fetched.
    if (run.exitCode == 0 && run.output.find("fetched ") != std::string::npos)
    {
        state.updateWaiting.store(true);
        if (StageWhilePlayingEnabled(state))
        {
            // While a game runs or starts, the page is only told that the update is ready;
            // otherwise the deferred run is requested at once.
            if (gameBusy())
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
    AutoUpdateWorker& worker = TheAutoUpdateWorker();
    std::lock_guard lock(worker.mutex);
    if (worker.thread.joinable())
    {
        return; // one worker at a time
    }
    // The worker keeps using context.settings, so that state must live until StopAutoUpdateThread
    // has returned.
    worker.thread = std::thread([context = std::move(context)] {
        // The first pass comes after 180000 ms, three minutes, when a build is installed, and at
        // once when the generation reads 0.
        std::int64_t wait = ReadInstalledGeneration(context.settings->gameFolder) != 0 ? 180000 : 0;
        while (true)
        {
            AutoUpdateWake wake = WaitForAutoUpdateSignal(wait);
            // A signalled pass waits for the running operation to end, or for the close.
            while (wake == AutoUpdateWake::Signalled && context.settings->operationBusy.load())
            {
                // Polls every 250 ms. A further signal taken here is not lost, since the pass it
                // asks for is already due. A timed-out wake skips this loop, and RunAutoUpdatePass
                // then declines by itself if an operation is running.
                if (WaitForAutoUpdateSignal(250) == AutoUpdateWake::Stopping)
                {
                    wake = AutoUpdateWake::Stopping;
                }
            }
            if (wake == AutoUpdateWake::Stopping)
            {
                return;
            }
            // Later passes are 900000 ms, fifteen minutes, apart unless a signal comes sooner.
            wait = 900000;
            RunAutoUpdatePass(context);
        }
    });
}

// Must not be called from the worker's own callbacks, since a thread cannot join itself. Without a
// running worker it only resets the signal.
void StopAutoUpdateThread()
{
    StopAndJoinAutoUpdateWorker(TheAutoUpdateWorker());
}

} // namespace launcher
