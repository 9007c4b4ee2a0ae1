/*
 * Carries out a release verb by running the supervisor and, from a launcher slot, a second program
 * that installs what the supervisor put in the store. RunSupervisor holds that order: fetch,
 * install, one store repair if an object is missing, then tidy. RunReleaseUpdate wraps it with the
 * configured channel, an optional repair and the report, while CheckInstalledBuildAccepted only
 * asks about the installed build. Outcomes travel as SupervisorRun values, and decisions rest on
 * exit codes and phrases in the output, so those phrases must match what the programs print.
 */
#include "launcher/release_update.h"

#include "launcher/launcher_entry.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/release_reports.h"
#include "shared/launcher_helpers.h"

#include <chrono>
#include <thread>

namespace launcher
{
namespace
{

SupervisorRun RunInStore(const std::vector<std::u16string>& list, const PhaseProgress& progress)
{
    const SupervisorProgress download = [&](std::uint64_t done, std::uint64_t total) {
        if (progress)
        {
            progress("download", done, total);
        }
    };
    return RunSupervisorProcess(SupervisorFolder() / "LumarisSupervisor", LocalProductFolder("Store").u16string(), list,
                                progress ? download : SupervisorProgress(), false);
}

bool ReleaseUpdateContains(const SupervisorRun& run, std::string_view text)
{
    return run.output.find(text) != std::string::npos;
}

} // namespace

SupervisorRun RunSupervisor(const std::filesystem::path& gameFolder, const std::vector<std::u16string>& list,
                            const PhaseProgress& progress)
{
    const std::filesystem::path root = ReleaseInstallRoot(gameFolder);
    // Outside a slot there is no separate store step: the supervisor beside the launcher gets the
    // caller's verb unchanged and works on the install root itself.
    if (!RunsFromLauncherSlot())
    {
        const SupervisorProgress download = [&](std::uint64_t done, std::uint64_t total) {
            if (progress)
            {
                progress("download", done, total);
            }
        };
        return RunSupervisorProcess(ModuleFolder() / "LumarisSupervisor", root.u16string(), list, download, false);
    }
    const std::filesystem::path helper = SupervisorFolder() / "LumarisUpdateHelper";
    const bool update = !list.empty() && list[0] == u"update";
    const bool repair = !list.empty() && list[0] == u"repair";
    // This test also guards list[1] below, which is read without a further size check.
    if (list.size() < 2 || (!update && !repair))
    {
        return RunLocalVerb(list, helper, root, progress);
    }
    StopBackgroundSupervisor();
    RefreshSupervisorProgramsOnce();
    const std::u16string store = LocalProductFolder("Store").u16string();
    // For example {update, A, --channel, beta} becomes {fetch, A, --install, root, --channel,
    // beta}, while a repair becomes {fetch, A, --install, root, --repair} and drops its further
    // options.
    std::vector<std::u16string> fetch{u"fetch", list[1], u"--install", root.u16string()};
    if (update)
    {
        fetch.insert(fetch.end(), list.begin() + 2, list.end());
    }
    else
    {
        fetch.emplace_back(u"--repair");
    }
    SupervisorRun r1 = RunInStore(fetch, progress);
    bool retried = false;
    if (r1.exitCode == 2)
    {
        // A supervisor that does not take the fetch form gets the caller's own verb.
        r1 = RunInStore(list, progress);
        retried = true;
    }
    // Being up to date ends an update here, but a repair goes on, since its purpose is to mend
    // files already installed. After the fallback verb the install step runs whatever the output
    // says.
    if (r1.exitCode != 0 || (update && !retried && ReleaseUpdateContains(r1, "up to date")))
    {
        return r1;
    }
    const std::vector<std::u16string> installList{update ? u"install" : u"repair-from", store};
    SupervisorRun r3 = RunLocalVerb(installList, helper, root, progress);
    if (!retried)
    {
        if (update && r3.exitCode != 0 && ReleaseUpdateContains(r3, "The local store has no object"))
        {
            // The first four words are the fetch without the caller's options. Once the store and
            // the install are repaired, the original fetch and install run once more; if a step
            // before that fails, r3 keeps the first install's failure.
            std::vector<std::u16string> repairFetch(fetch.begin(), fetch.begin() + 4);
            repairFetch.emplace_back(u"--repair");
            if (RunInStore(repairFetch, progress).exitCode == 0 &&
                RunLocalVerb({u"repair-from", store}, helper, root, progress).exitCode == 0)
            {
                r1 = RunInStore(fetch, progress);
                if (r1.exitCode == 0)
                {
                    r3 = RunLocalVerb(installList, helper, root, progress);
                }
            }
        }
        if (r3.exitCode == 0)
        {
            // Runs after a successful install, and its own result is ignored, so failed tidying
            // does not turn a good update into a failure.
            RunInStore({u"tidy", u"--install", root.u16string()}, nullptr);
        }
    }
    return SupervisorRun{r3.exitCode, r1.output + r3.output};
}

SupervisorRun RunReleaseUpdate(const LauncherState& state, const std::u16string& address, bool repairAfter,
                               const PhaseProgress& progress, bool waitForReport)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::u16string> list{u"update", address};
    const std::u16string channelName = ReadLauncherString(state, u"ReleaseChannelName", u"");
    if (!channelName.empty())
    {
        list.insert(list.end(), {u"--channel", channelName});
    }
    // A successful repair or a failed one replaces this result below, so the caller and the report
    // then see the repair's outcome.
    SupervisorRun result = RunSupervisor(state.gameFolder, list, progress);
    if (repairAfter && result.exitCode == 0)
    {
        result = RunSupervisor(state.gameFolder, {u"repair", address}, progress);
    }
    const std::u16string endpoint = ReadLauncherString(state, u"ReleaseReports", u"");
    if (!endpoint.empty())
    {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const std::string report =
            ReportReleaseEvent(result, kLauncherVersion, ReadInstalledGeneration(state.gameFolder),
                               static_cast<std::uint64_t>(elapsed), ReadMachineFacts());
        // The strings are captured by value because a detached sender can outlive this call. One
        // of join or detach must follow, as destroying a joinable std::thread ends the process.
        std::thread sender([endpoint, report] { SendReleaseReport(endpoint, report); });
        waitForReport ? sender.join() : sender.detach();
    }
    return result;
}

bool CheckInstalledBuildAccepted(const LauncherState& state, const std::u16string& address, std::string* output)
{
    // Generation 0 counts as nothing installed. When inactive, no program runs, the answer is
    // false and output is still overwritten with an empty string.
    const bool active = StageWhilePlayingEnabled(state) && ReadInstalledGeneration(state.gameFolder) != 0;
    SupervisorRun run;
    if (active)
    {
        StopBackgroundSupervisor();
        run = RunReleaseCheck(state.gameFolder, address, ReadLauncherString(state, u"ReleaseChannelName", u""));
    }
    if (output != nullptr)
    {
        *output = !active              ? std::string{}
                  : run.exitCode != 0 ? "error: " + SupervisorErrorText(run) + "\n"
                                      : run.output;
    }
    // A zero exit code alone is not enough; the phrase must be there too.
    return active && run.exitCode == 0 && run.output.find("installed build accepted") != std::string::npos;
}

} // namespace launcher
