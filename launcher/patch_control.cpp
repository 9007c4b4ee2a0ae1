#include "launcher/patch_control.h"

#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/patch_run.h"
#include "launcher/update_guards.h"
#include "shared/launcher_helpers.h"

#include <chrono>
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

} // namespace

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
    const ProgressCallback progress = [&](const PatchProgress& event) {
        if (const std::optional<PageMessage> message = poster.next(event, NowMs()); message && job.post)
        {
            job.post(*message);
        }
    };
    PatchResult result;
    RunGamePatch(result, job.site, job.gameFolder, mode, job.channel, progress, &PatchControls().stop,
                 &State().transferControls, resume, job.rollback, job.launcherOnly);
    const PageMessage message = ShowPatchResult(result, job, false);
    if (job.post)
    {
        job.post(message);
    }
}

PageMessage ShowPatchResult(const PatchResult& result, const PatchJob& job, bool developerSkip)
{
    if (result.self)
    {
        // The restart flow takes over; the run stays busy until it posts a final message.
        PageMessage restart;
        restart.json = "{\"type\":\"patch\",\"phase\":\"restart\"}";
        restart.status = u"Restarting launcher";
        return restart;
    }
    PatchResultFacts facts;
    facts.developerSkip = developerSkip;
    facts.clientName = "missing";
    facts.rollbackSetting = job.rollback;
    facts.windowClosing = PatchControls().stop.load() != 0;
    if (job.describeClient)
    {
        job.describeClient(facts);
    }
    PatchControls().readyToPlay = ResultReadyToPlay(result) ? 1 : 0;
    return PatchResultMessage(result, facts);
}

void PatchFinalMessageArrived()
{
    PatchControls().busy = 0;
}

void HandleTransferCommand(LauncherState& state, const PatchJob& job, const std::string& command,
                           const std::map<std::string, std::string>& fields, bool noPatch, bool patchListEnabled)
{
    const auto post = [&](const PageMessage& message) {
        if (job.post)
        {
            job.post(message);
        }
    };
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
        PageMessage message;
        if (ClearTransferHold(job.site, job.gameFolder, job.channel))
        {
            message.json = "{\"type\":\"patch\",\"phase\":\"cancelled\"}";
            message.status = u"Download cancelled";
        }
        else
        {
            message.json = "{\"type\":\"window.error\",\"message\":\"The saved pause could not be cleared. Check the "
                           "launcher data folder and retry.\"}";
        }
        post(message);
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
        post(TransferRateMessage(accepted, static_cast<std::uint32_t>(state.transferControls.limitKiB.load())));
    }
}

} // namespace launcher
