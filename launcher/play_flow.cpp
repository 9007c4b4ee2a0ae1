#include "launcher/play_flow.h"

#include "launcher/engine_port_settings.h"
#include "launcher/game_clients.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/release_update.h"
#include "launcher/sign_in_fields.h"
#include "launcher/site_account.h"
#include "platform/process_spawn.h"
#include "platform/process_wait.h"
#include "shared/json_fields.h"
#include "shared/launcher_helpers.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

namespace launcher
{
namespace
{

std::mutex runnerMutex;
ReleaseCommandRunner releaseRunner;

SupervisorRun RunReleaseCommand(LauncherState& state, const std::u16string& verb)
{
    ReleaseCommandRunner runner;
    {
        std::lock_guard lock(runnerMutex);
        runner = releaseRunner;
    }
    if (runner)
    {
        return runner(state, verb);
    }
    return RunSupervisor(state.gameFolder, {verb}, {});
}

void PlayFlowPost(LauncherState& state, std::string json)
{
    if (state.postToPage)
    {
        state.postToPage(std::move(json));
    }
}

void Notify(LauncherState& state, WindowNotice notice)
{
    if (state.notifyWindow)
    {
        state.notifyWindow(notice);
    }
}

std::string Flag(bool on)
{
    return on ? "true" : "false";
}

// A job that found play idle hands it back when it fails; one that found it busy leaves it.
void EndFailedJob(LauncherState& state, const PlayJob& job)
{
    if (!job.wasBusy)
    {
        state.playBusy = false;
    }
}

} // namespace

void SetReleaseCommandRunner(ReleaseCommandRunner runner)
{
    std::lock_guard lock(runnerMutex);
    releaseRunner = std::move(runner);
}

std::int32_t CloseOnPlayAction(bool closeOnPlay, bool confirmPending)
{
    if (!closeOnPlay)
    {
        return 0;
    }
    return confirmPending ? 2 : 1;
}

bool PlayGoesFirst(bool stageWhilePlaying, const SupervisorRun& check)
{
    return stageWhilePlaying && check.exitCode == 0 &&
           check.output.find("installed build accepted") != std::string::npos;
}

void CloseRunningGame(LauncherState& state)
{
    // Under the lock that the play worker takes to forget a game it has waited for, so only
    // the launcher's own running children are asked.
    const std::lock_guard<std::mutex> lock(state.stateMutex);
    for (const std::uint32_t processId : state.gameProcessIds)
    {
        platform::AskChildToClose(static_cast<int>(processId));
    }
}

void StartPlay(LauncherState& state, std::int32_t slot)
{
    if (state.clientKind == 0)
    {
        PlayFlowPost(state, R"({"type":"play","phase":"error","message":"The game client is missing. Check the game folder or repair the installation."})");
        return;
    }
    static constexpr const char* kNotReady =
        R"({"type":"play","phase":"error","message":"Sign in and finish the client check before playing."})";
    if (state.operationBusy || !state.installationReady)
    {
        PlayFlowPost(state, kNotReady);
        return;
    }
    auto job = std::make_shared<PlayJob>();
    {
        std::lock_guard lock(state.stateMutex);
        job->sessionToken = state.sessionToken;
    }
    if (job->sessionToken.empty())
    {
        PlayFlowPost(state, kNotReady);
        return;
    }
    job->slot = std::clamp(slot, 0, 5);
    job->wasBusy = state.playBusy.exchange(true);
    LauncherState* target = &state;
    try
    {
        std::thread([target, job] {
            RunPlay(*target, *job);
            WipeText(job->sessionToken);
        }).detach();
    }
    catch (const std::system_error&)
    {
        // No worker: the play never started, so it must not keep play busy.
        EndFailedJob(state, *job);
        WipeText(job->sessionToken);
        PlayFlowPost(state, "{\"type\":\"play\",\"phase\":\"error\",\"running\":" + Flag(job->wasBusy) +
                        ",\"message\":\"The game could not be started. Select Play again.\"}");
    }
}

void RunPlay(LauncherState& state, PlayJob& job)
{
    PlayFlowPost(state, R"({"type":"play","phase":"token"})");
    HttpRequest request;
    request.method = u"POST";
    request.url = SiteRouteUrl(state, u"/api/launcher/play");
    request.headers = AddSiteRequestHeaders(state);
    HttpResponse answer = HttpFetch(request);
    for (HttpHeader& header : request.headers)
    {
        WipeText(header.value);
    }

    bool same = false;
    {
        std::lock_guard lock(state.stateMutex);
        same = state.sessionToken == job.sessionToken;
    }
    if (!same)
    {
        WipeText(answer.body);
        EndFailedJob(state, job);
        PlayFlowPost(state, R"({"type":"play","phase":"error","message":"The signed-in account changed. Select Play again."})");
        return;
    }
    const std::size_t tab = answer.body.find('\t');
    if (answer.status != 200 || tab == std::string::npos)
    {
        const std::string fields = SiteErrorFields(answer);
        WipeText(answer.body);
        EndFailedJob(state, job);
        PlayFlowPost(state, "{\"type\":\"play\",\"phase\":\"error\",\"running\":" + Flag(job.wasBusy) +
                        ",\"status\":" + std::to_string(static_cast<std::int32_t>(answer.status)) + "," + fields + "}");
        return;
    }
    PlayRequest start;
    start.account = answer.body.substr(0, tab);
    start.secret = answer.body.substr(tab + 1);
    WipeText(answer.body);
    const bool multiClient = answer.multiClient || state.multiClientSession;
    if (job.wasBusy && !multiClient)
    {
        WipeText(start.secret);
        PlayFlowPost(state, R"({"type":"play","phase":"error","running":true,"message":"Lumaris is already running on this PC."})");
        return;
    }
    start.slot = job.slot;
    start.server = ReadLauncherInt(state, u"Server", -1);
    start.multiClient = multiClient;
    // The engine-port client's preferred graphics interface, as its settings file says now.
    start.graphicsApi = Utf8ToUtf16(ReadUnrealGraphicsApi(state.gameFolder, false));
    start.reportPath = ReadLauncherString(state, u"GameReport", u"");
    start.clipboard = state.putSecretOnClipboard;

    bool releaseStarted = false;
    if (!job.wasBusy && ReadReleaseChannelSetting(state))
    {
        const SupervisorRun run = RunReleaseCommand(state, u"start");
        releaseStarted = run.exitCode == 0;
        // The release to run is on the line that begins "start ", which follows the rollback's
        // own lines when the start rolled the release back.
        const std::size_t line = run.output.starts_with("start ") ? 0 : run.output.find("\nstart ");
        if (releaseStarted && line != std::string::npos)
        {
            const std::size_t begin = line == 0 ? 6 : line + 7;
            const std::size_t end = run.output.find_first_of("\r\n", begin);
            start.clientRelease =
                run.output.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        }
        // A release whose game build is damaged or missing must not be started at all: the
        // game would run files the release does not vouch for.
        if (!releaseStarted && run.output.find("damaged or missing") != std::string::npos)
        {
            WipeText(start.secret);
            EndFailedJob(state, job);
            PlayFlowPost(state, "{\"type\":\"play\",\"phase\":\"error\",\"running\":" + Flag(job.wasBusy) +
                            ",\"message\":" + JsonQuote(SupervisorErrorText(run)) + "}");
            return;
        }
    }

    std::string error;
    const std::optional<int> child = StartGameClient(state.gameFolder, state.clientKind, start, error);
    WipeText(start.secret);
    if (!child)
    {
        EndFailedJob(state, job);
        PlayFlowPost(state, "{\"type\":\"play\",\"phase\":\"error\",\"running\":" + Flag(job.wasBusy) +
                        ",\"message\":" + JsonQuote(error) + "}");
        return;
    }
    const int processId = *child;
    ++state.runningGames;
    {
        std::lock_guard lock(state.stateMutex);
        state.gameProcessIds.push_back(static_cast<std::uint32_t>(processId));
    }
    if (answer.multiClient)
    {
        state.multiClientSession = true;
    }
    if (releaseStarted)
    {
        state.releaseConfirmPending = true;
    }
    PlayFlowPost(state, "{\"type\":\"play\",\"phase\":\"running\",\"multiClient\":" + Flag(state.multiClientSession) + "}");
    Notify(state, kNoticeGameStarted);

    bool ended = false;
    int exitCode = 0;
    // An ended game keeps its process id until it is reaped: it leaves the list of running games
    // first, so a close request (CloseRunningGame) never reaches a process that took the id over.
    const auto forgetGame = [&state, processId] {
        std::lock_guard lock(state.stateMutex);
        std::erase(state.gameProcessIds, static_cast<std::uint32_t>(processId));
    };
    if (releaseStarted)
    {
        const platform::ProcessWaitResult waited =
            platform::WaitForProcessExit(static_cast<std::uint32_t>(processId), 60000);
        bool confirm = waited == platform::ProcessWaitResult::StillRunning;
        if (waited == platform::ProcessWaitResult::Ended)
        {
            forgetGame();
            exitCode = platform::WaitForChild(processId);
            ended = true;
            confirm = exitCode == 0;
        }
        if (confirm)
        {
            RunReleaseCommand(state, u"confirm");
        }
        state.releaseConfirmPending = false;
        Notify(state, kNoticeConfirmFinished);
    }
    if (!ended)
    {
        while (platform::WaitForProcessExit(static_cast<std::uint32_t>(processId), 60000) ==
               platform::ProcessWaitResult::StillRunning)
        {
        }
        forgetGame();
        exitCode = platform::WaitForChild(processId);
    }
    if (exitCode == -1)
    {
        exitCode = 0; // the exit code could not be read
    }
    const bool last = --state.runningGames == 0;
    if (last)
    {
        state.multiClientSession = false;
        state.playBusy = false;
    }
    // Whatever the worker needs of the state is read before the page hears of the exit: a
    // waiter on that message may let the state go once it has it.
    const bool deferredUpdate = last && state.updateWaiting && ReadLauncherInt(state, u"AutoUpdate", 1) != 0;
    PlayFlowPost(state, "{\"type\":\"play\",\"phase\":\"exited\",\"running\":" + Flag(!last) +
                    ",\"code\":" + std::to_string(static_cast<std::uint32_t>(exitCode)) + "}");
    if (deferredUpdate)
    {
        Notify(state, kNoticeDeferredUpdate);
    }
}

} // namespace launcher
