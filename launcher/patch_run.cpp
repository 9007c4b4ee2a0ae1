/*
 * Runs one game patch from start to finish. RunGamePatch waits for the last run's backup deletion,
 * builds a Run and calls perform, which recovers an interrupted swap, honours a saved pause,
 * fetches and checks the signed list, and may first fetch a new launcher. It then verifies the
 * listed files, gathers work and removals, prepares part files and downloads the missing pieces.
 * An ordinary installation is swapped in place, while a service-managed one is staged and handed
 * to the update service. Outcomes travel through the caller's PatchResult, and pause or cancel
 * through the PatchControl state word.
 */
#include "launcher/patch_run.h"

#include "launcher/launcher_files.h"
#include "launcher/patch_journal.h"
#include "launcher/patch_state_files.h"
#include "launcher/update_guards.h"
#include "launcher/update_pipe_client.h"
#include "shared/built_in_keys.h"
#include "shared/json_fields.h"
#include "shared/launcher_helpers.h"

#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "platform/http.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <system_error>

namespace launcher
{
namespace
{

constexpr std::string_view kPatchRunLinkMessage =
    "The update folder contains a link or an inaccessible path. Choose a regular folder or repair the installation "
    "with Setup.";

// Guards gTestKeys, which takes the place of the built-in keys while it holds a value.
std::mutex gKeysLock;
std::optional<std::string> gTestKeys;

// Folds A to Z and leaves other bytes as they are, so the multi-byte sequences of UTF-8 paths
// survive. It is used to compare list paths, where Data/A.pak and data/a.pak count as one file.
std::string PatchRunLowerAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

// Turns a list's UTF-8 path into one under the folder. The operator drops the folder when its
// right side is absolute, so callers put the result through a path check before they touch the
// file.
std::filesystem::path Below(const std::filesystem::path& folder, std::string_view relative)
{
    return folder / std::filesystem::path(Utf8ToUtf16(relative));
}




// The no-cache header asks caches on the way to check with the server first, as an old list paired
// with a new signature would not verify.
platform::HttpResponse Get(const std::string& url)
{
    platform::HttpRequest request;
    request.method = u"GET";
    request.url = Utf8ToUtf16(url);
    request.publicRequest = true;
    request.headers.push_back({u"Cache-Control", u"no-cache"});
    return platform::HttpFetch(request);
}

// The refusal of a list published for another channel. Where the list's channel reads like the
// configured one ("stable" for stable, "internal" for internal) the names alone would say the
// same thing twice, so the text says which channel names the configured channel accepts.
std::string PatchListChannelRefusal(const std::string& listChannel, const std::string& configured,
                                    const std::vector<std::string>& accepted)
{
    const std::string found = listChannel.empty() ? std::string("stable") : listChannel;
    const std::string wanted = configured.empty() ? std::string("stable") : configured;
    if (found != wanted)
    {
        return "The patch list is for the " + found + " channel, not " + wanted + ". Nothing was changed.";
    }
    std::string names;
    for (std::size_t i = 0; i < accepted.size(); ++i)
    {
        if (i > 0)
        {
            // Three accepted names would read "a, b or c"; the stable channel's two read "an empty
            // name or live".
            names += i + 1 == accepted.size() ? " or " : ", ";
        }
        names += accepted[i].empty() ? std::string("an empty name") : accepted[i];
    }
    return "The patch list names the channel " + listChannel + ", but the " + wanted + " channel expects " + names +
           ". Nothing was changed.";
}

bool Contains(std::string_view haystack, std::string_view needle)
{
    return haystack.find(needle) != std::string_view::npos;
}

// Whether the update service installs staged runs, asked before anything is downloaded: a
// service that serves the staged verbs refuses "apply" without a folder as needing one, an
// older one as a verb it does not run. The service's first line, or empty when it cannot be
// reached or does not serve them.
bool ServiceAcceptsStagedInstalls(std::string& refusal)
{
    int exitCode = -1;
    std::string output;
    if (!CallUpdateService("apply", {}, exitCode, output))
    {
        refusal.clear();
        return false;
    }
    if (exitCode == 2 && output == "error: apply needs one folder\n")
    {
        return true;
    }
    // An older service leaves the refusal empty, and the caller then prints kServiceUnavailable;
    // another answer keeps its first line without the line end.
    refusal = output.find("does not run apply") != std::string::npos
                  ? std::string()
                  : output.substr(0, output.find_first_of("\r\n"));
    return false;
}

constexpr std::string_view kServiceUnavailable = "it is not available (run Setup's Repair)";

// The backups of the last finished run, deleted on a thread of their own after the run
// returned. The next run waits for them before it starts, so that they never meet its own
// swap, and so does the process as it ends.
class LateBackupDeletion
{
  public:
    // Takes its arguments by value and moves them into the thread, because the run that owned them
    // is gone while the deletion still works.
    void start(std::filesystem::path game, std::vector<PatchWork> entries)
    {
        std::lock_guard lock(mutex_);
        // Assigning to a thread that is still joinable ends the process, so the one before is
        // joined first; a second start therefore waits for the first deletion.
        joinLocked();
        thread_ = std::thread([game = std::move(game), entries = std::move(entries)] { DeleteBackups(game, entries); });
    }
    void wait()
    {
        std::lock_guard lock(mutex_);
        joinLocked();
    }

  private:
    // Expects mutex_ to be held. After a join the thread is no longer joinable, so waiting again,
    // or with nothing started, returns at once.
    void joinLocked()
    {
        if (thread_.joinable())
        {
            thread_.join();
        }
    }

    std::mutex mutex_;
    std::thread thread_;
};

LateBackupDeletion& LateDeletion()
{
    // Never destroyed: the process's end waits for the thread from an exit handler instead, so
    // that it never outlives what it uses.
    static LateBackupDeletion* const late = [] {
        auto* made = new LateBackupDeletion;
        std::atexit([] { LateDeletion().wait(); });
        return made;
    }();
    return *late;
}

void DeleteBackupsLater(const std::filesystem::path& game, std::vector<PatchWork> entries)
{
    if (!entries.empty())
    {
        LateDeletion().start(game, std::move(entries));
    }
}

// Runs its action when the scope ends.
struct AtScopeEnd
{
    std::function<void()> action;
    ~AtScopeEnd()
    {
        if (action)
        {
            action();
        }
    }
};

// The state of one run, shared by its steps. It refers to the caller's result, progress, stop and
// control, so it must not outlive the call that made it, while site, game and channel are its own
// copies. The bool steps return false once fail has stored the message, and perform then just
// returns.
struct Run
{
    Run(PatchResult& result_, std::string site_, std::filesystem::path game_, PatchMode mode_, std::string channel_,
        const ProgressCallback& progress_, const StopFlag* stop_, PatchControl* control_, bool resume_,
        std::int32_t rollback_, bool launcherOnly_)
        : result(result_), site(std::move(site_)), game(std::move(game_)), mode(mode_), channel(std::move(channel_)),
          progress(progress_), stop(stop_), control(control_), resume(resume_), rollback(rollback_),
          launcherOnly(launcherOnly_)
    {
    }

    PatchResult& result;
    std::string site;
    std::filesystem::path game;
    PatchMode mode;
    std::string channel;
    const ProgressCallback& progress;
    const StopFlag* stop;
    PatchControl* control;
    bool resume;
    std::int32_t rollback;
    bool launcherOnly;

    std::string listAddress;
    PatchList list;
    // The list exactly as received. The signature covers these bytes, so this text, not a
    // rewritten form of the parsed list, is what gets saved.
    std::string listText;
    std::string signature;
    // True when the update service installs the files: parts then go under staging instead of
    // beside their targets, and stageInstall takes the place of the swap.
    bool staged = false;
    std::filesystem::path stagingRoot;
    std::filesystem::path staging;
    // The last progress sent. The download stream is given a pointer to it, so report stores it
    // even when there is no callback.
    PatchProgress event;

    bool stopped() const { return stop != nullptr && stop->load() != 0; }

    void report(const std::string& phase, const std::string& file = {}, std::int32_t index = 0, std::int32_t count = 0,
                std::uint64_t done = 0, std::uint64_t total = 0)
    {
        event = PatchProgress{phase, file, index, count, done, total};
        if (progress)
        {
            progress(event);
        }
    }

    // Returns false so that a step can end with "return fail(...)". Only the message and ok are
    // set; fields filled earlier stay.
    bool fail(std::string message)
    {
        result.error = std::move(message);
        result.ok = false;
        return false;
    }

    std::filesystem::path partPathOf(const std::string& relative, const std::filesystem::path& target) const
    {
        return staged ? Below(staging / "launcher" / "files", relative) : WithSuffix(target, ".lumaris-part");
    }

    // Asked again before pieces are prepared and before they are downloaded, as a folder may have
    // become a link in between.
    bool partPathSafe(const std::filesystem::path& part) const
    {
        return staged ? IsSafeUpdatePath(stagingRoot, part) : IsSafeUpdatePath(game, part);
    }

    void perform();
    bool fetchList();
    bool launcherStep(bool& ended);
    bool stageInstall(const std::vector<PatchWork>& work);
};

// Fills list, listText and signature, or fails. The text is verified before it is parsed, so
// nothing in an unsigned list is acted on.
bool Run::fetchList()
{
    // The signature travels beside the list; it is looked at only once the list arrived.
    std::future<platform::HttpResponse> pendingSig =
        std::async(std::launch::async, [address = listAddress + "/manifest.sig"] { return Get(address); });
    const platform::HttpResponse manifest = Get(listAddress + "/manifest.txt");
    if (rollback > 0 && (manifest.status == 403 || manifest.status == 404))
    {
        return fail("Patch " + std::to_string(rollback) + " is no longer kept for rollback. Return to the latest patch.");
    }
    if (manifest.status == 404)
    {
        // Without a list nothing can say what is current: not success, and nothing changed.
        return fail("The patch server publishes no patch list for this channel. Nothing was changed.");
    }
    if (manifest.status == 0)
    {
        return fail("Cannot reach the patch server (" + manifest.error + ").");
    }
    if (manifest.status != 200)
    {
        return fail("The patch server answered " + std::to_string(manifest.status) + ".");
    }
    // The early returns above skip this get, but a future from std::async waits in its destructor,
    // so a failed list fetch still lasts until the signature request ends.
    const platform::HttpResponse sig = pendingSig.get();
    if (sig.status != 200 || !VerifyDetachedSignature(manifest.body, sig.body, PatchListKeys()))
    {
        return fail("The patch list is not signed by Lumaris. Nothing was changed.");
    }
    listText = manifest.body;
    signature = sig.body;
    std::string message;
    if (!ParsePatchList(listText, list, message))
    {
        list = PatchList{};
        return fail(message);
    }
    return true;
}

// Downloads the launcher named by the list, checks its hash and saves it with the list and
// signature. False means failed; true with ended set means the run is finished with result.self;
// true without it means the download was discarded and perform goes on.
bool Run::launcherStep(bool& ended)
{
    ended = false;
    report("self", {}, 0, 0, 0, list.launcherSize);
    const std::u16string url = Utf8ToUtf16(listAddress) + u"/files/" + platform::UrlEncodePath(list.launcherName);
    std::string received;
    // Pieces are asked for in order: with a chunk size of 4 and a launcher of 10 the lengths are
    // 4, 4 and 2. A stop in between leaves the text short, and the hash comparison below then
    // fails the run.
    for (std::uint64_t offset = 0; offset < list.launcherSize && !stopped();)
    {
        const std::uint64_t length = std::min(list.chunkSize, list.launcherSize - offset);
        std::string bytes;
        std::string error;
        if (!FetchPiece(url, offset, length, {}, bytes, error))
        {
            return fail(error);
        }
        received += bytes;
        offset += length;
        report("self", {}, 0, 0, received.size(), list.launcherSize);
    }
    std::filesystem::path executable;
    std::filesystem::path listPath;
    std::filesystem::path signaturePath;
    std::filesystem::path base;
    if (RunsFromLauncherSlot())
    {
        // CandidateFolder may return an empty path, whose parent is empty too; the base test below
        // refuses it before a bare relative name is written to.
        const std::filesystem::path folder = CandidateFolder();
        base = folder.parent_path();
        executable = folder / "LumarisLauncher"; // the name the update helper installs from
        listPath = folder / "manifest.txt";
        signaturePath = folder / "manifest.sig";
    }
    else
    {
        const std::filesystem::path self = ModulePath();
        base = self.parent_path();
        executable = WithSuffix(self, ".new");
        listPath = WithSuffix(self, ".new.manifest");
        signaturePath = WithSuffix(self, ".new.sig");
    }
    if (base.empty() || !IsSafeUpdatePath(base, executable) || !IsSafeUpdatePath(base, listPath) ||
        !IsSafeUpdatePath(base, signaturePath))
    {
        return fail(std::string(kPatchRunLinkMessage));
    }
    // The hash is compared before the first write, and the executable is written last, so a failed
    // write of the list or signature does not leave this download in place without them.
    if (Sha256HexOfText(received) != list.launcherSha256 || !WriteFileInPlace(listPath, listText) ||
        !WriteFileInPlace(signaturePath, signature) || !WriteFileInPlace(executable, received))
    {
        return fail("The launcher update could not be saved.");
    }
    // File versions of executables are not read on this platform, so only the marker of
    // release-channel support can make a launcher-only run discard the download.
    if (launcherOnly && !Contains(received, "LumarisLauncher runs release-channel installs") &&
        !Contains(received, "QuillmereLauncher runs release-channel installs"))
    {
        Remove(executable);
        Remove(listPath);
        Remove(signaturePath);
        return true;
    }
    result.ok = true;
    result.self = true;
    ended = true;
    return true;
}

// Hands the downloaded parts to the update service and tidies the staging folder once it has
// succeeded. On a failure the staged files stay where they are.
bool Run::stageInstall(const std::vector<PatchWork>& work)
{
    const std::int32_t installed = UpdateStateVersion(game);
    // With no file to replace, the service is passed over only if the recorded version is not
    // behind the list; an older record still leads to a call.
    if (work.empty() && installed >= list.version)
    {
        result.ok = true;
        return true;
    }
    report("install");
    const std::filesystem::path manifestPath = staging / "launcher" / "manifest.txt";
    const std::filesystem::path signaturePath = staging / "launcher" / "manifest.sig";
    const bool written = IsSafeUpdatePath(stagingRoot, manifestPath) && IsSafeUpdatePath(stagingRoot, signaturePath) &&
                         WriteFileInPlace(manifestPath, listText) && WriteFileInPlace(signaturePath, signature);
    // With list version 42, an installation recorded as 42 asks for repair and one recorded as 41
    // for apply.
    const std::string verb = installed == list.version ? "repair" : "apply";
    int exitCode = -1;
    std::string output;
    // The service reads the staged files with its own rights, from a folder that must be the
    // player's and that nobody else may change meanwhile.
    const bool called =
        written && GrantServiceAccess(staging) && CallUpdateService(verb, staging, exitCode, output);
    if (!called || exitCode != 0)
    {
        const std::string firstLine = output.substr(0, output.find_first_of("\r\n"));
        return fail("The Lumaris update service did not install the update: " +
                    (firstLine.empty() ? std::string(kServiceUnavailable) : firstLine));
    }
    const std::filesystem::path files = staging / "launcher" / "files";
    std::vector<std::filesystem::path> folders;
    for (const PatchFile& file : list.files)
    {
        if (IsProtectedPath(file.path))
        {
            continue;
        }
        const std::filesystem::path stagedFile = Below(files, file.path);
        if (IsSafeUpdatePath(stagingRoot, stagedFile))
        {
            Remove(stagedFile);
        }
        for (std::filesystem::path parent = stagedFile.parent_path(); parent != files && parent.has_relative_path();
             parent = parent.parent_path())
        {
            if (std::find(folders.begin(), folders.end(), parent) == folders.end())
            {
                folders.push_back(parent);
            }
        }
    }
    for (const std::filesystem::path& path : {manifestPath, signaturePath})
    {
        if (IsSafeUpdatePath(stagingRoot, path))
        {
            Remove(path);
        }
    }
    for (const std::filesystem::path& folder : folders)
    {
        Remove(folder);
    }
    result.ok = true;
    return true;
}

// Takes the steps in a fixed order, and most of them can end the run. Tests come before what they
// guard: recovery before game files are read, the list's channel and fence before its contents are
// used, service and disk space before the download. The result's ok becomes true only where a path
// completes, so another return reports a failure or a stop.
void Run::perform()
{
    report("manifest");
    std::string serverPath;
    std::vector<std::string> accepted;
    if (!LauncherChannelPath(channel, serverPath, accepted))
    {
        fail("launcher.ini names an unknown update channel (" + channel + "): use stable, beta or internal.");
        return;
    }
    // For the beta channel and rollback 41 the site is followed by /launcher/beta/history/41.
    listAddress = site + serverPath + (rollback > 0 ? "/history/" + std::to_string(rollback) : std::string{});
    const std::filesystem::path journal = game / "launcher-apply.txt";
    const std::filesystem::path installedPath = game / "launcher-installed.txt";
    if (!IsSafeUpdatePath(game, journal) || !IsSafeUpdatePath(game, game / "launcher-cache.txt") ||
        !IsSafeUpdatePath(game, installedPath))
    {
        fail(std::string(kPatchRunLinkMessage));
        return;
    }
    bool recovered = false;
    // Recovery comes before the saved pause and in each mode, check included, because verification
    // must not judge the files of a half-finished swap.
    if (Exists(journal))
    {
        report("recovery");
        recovered = true;
        std::string message;
        if (!RecoverInterruptedApply(game, message))
        {
            fail(message.empty() ? "The last update could not be recovered. Close the game, check access to the "
                                   "installation folder and retry."
                                 : message);
            return;
        }
    }
    const std::filesystem::path hold = TransferHoldPath(site, game, channel);
    if (!IsSafeUpdatePath(hold.parent_path(), hold))
    {
        fail(std::string(kPatchRunLinkMessage));
        return;
    }
    const std::string held = ReadFileBytes(hold);
    if (held == "apply" || held == "repair")
    {
        result.mode = held;
        if (!resume)
        {
            // Without resume a saved pause ends the run here in whatever mode, before the network
            // is used, and is reported as paused with its mode word.
            result.stop = kTransferPauseRequested;
            result.ok = false;
            return;
        }
        mode = held == "repair" ? PatchMode::Repair : PatchMode::Apply;
        // Cleared before the work goes on and then looked for again, as a hold that stays would
        // make the next ordinary run stop as paused.
        Remove(hold);
        if (Exists(hold))
        {
            fail("The saved pause could not be cleared. Check access to the launcher data folder and retry.");
            return;
        }
    }
    else if (resume)
    {
        fail("No paused download remains for this installation. Check for updates again.");
        return;
    }
    if (recovered)
    {
        report("manifest");
    }
    if (!fetchList())
    {
        return;
    }
    // The accepted names may include an empty one: a list without a channel name passes for stable
    // and is refused for beta.
    if (std::find(accepted.begin(), accepted.end(), list.channel) == accepted.end())
    {
        fail(PatchListChannelRefusal(list.channel, channel, accepted));
        return;
    }
    staged = ServiceManagedInstall(game);
    if (rollback > 0)
    {
        if (staged)
        {
            fail("A Setup installation cannot be rolled back from the launcher.");
            return;
        }
        // The address names the patch, but the signature only proves who made the list, so the
        // version inside must match as well.
        if (list.version != rollback)
        {
            fail("The kept patch list is not patch " + std::to_string(rollback) + ". Nothing was changed.");
            return;
        }
    }
    else
    {
        // The fence is only consulted here; it is raised once the install it guards completed.
        std::string message;
        if (!CheckPatchListFence(game, list.version, channel, false, &message))
        {
            fail(message);
            return;
        }
    }
    result.version = list.version;
    result.release = list.release;
    result.notes = list.notes;
    const std::string runningSha = list.launcherSha256.empty() ? std::string{} : FileSha256Hex(ModulePath());
    if (staged)
    {
        stagingRoot = LocalProductFolder("Store");
        staging = stagingRoot / "patch" / StagingKey(site, game, channel);
        // A staged run does not download the launcher here and only flags that the running one
        // differs. When the running program gave no hash the flag stays off.
        result.setup = !list.launcherSha256.empty() && !runningSha.empty() && runningSha != list.launcherSha256;
    }
    // This comes before the game files, so a newly saved launcher ends the run and the files wait
    // for the next one.
    if (rollback <= 0 && !staged && !list.launcherSha256.empty() && runningSha != list.launcherSha256)
    {
        bool ended = false;
        if (!launcherStep(ended) || ended)
        {
            return;
        }
    }
    if (launcherOnly)
    {
        result = PatchResult{};
        result.ok = true;
        return;
    }
    const bool checkOnly = mode == PatchMode::Check;
    if (staged && !checkOnly)
    {
        const std::filesystem::path files = staging / "launcher" / "files";
        if (stagingRoot.empty() || !IsSafeUpdatePath(stagingRoot, files) ||
            !IsSafeUpdatePath(stagingRoot, staging / "launcher" / "manifest.txt") ||
            !IsSafeUpdatePath(stagingRoot, staging / "launcher" / "manifest.sig"))
        {
            fail(std::string(kPatchRunLinkMessage));
            return;
        }
        platform::CreateFolders(files);
    }

    // Verification. The pass tests each folder once and each file with one call; a file that
    // is to be read (and perhaps replaced) is tested in full first.
    VerifyCache cache = LoadVerifyCache(game);
    // The installed list names the pieces of each file the cache says holds that list's
    // version: such a file need not be read to be found changed, nor to find its pieces.
    PatchList installed;
    std::string ignored;
    const std::string installedText = ReadFileBytes(installedPath);
    const bool installedParsed = !installedText.empty() && ParsePatchList(installedText, installed, ignored);
    // Pieces of two versions can be matched only when both were cut alike: both name pieces and
    // their lists share the three cdc sizes, or neither does and the chunk size is equal. Chunks
    // of 4 in one list and 8 in the other make the old version of no use here.
    const auto sameCut = [&](const PatchFile& old, const PatchFile& now) {
        return old.pieces.empty() == now.pieces.empty() &&
               (old.pieces.empty() ? installed.chunkSize == list.chunkSize
                                   : installed.cdcMinimum == list.cdcMinimum && installed.cdcAverage == list.cdcAverage &&
                                         installed.cdcMaximum == list.cdcMaximum);
    };
    // The keys are views into installed.files, so installed must not change while this map is in
    // use. A repair leaves it empty, as it does not rely on the cache.
    std::unordered_map<std::string_view, const PatchFile*> installedFiles;
    if (installedParsed && mode != PatchMode::Repair)
    {
        installedFiles.reserve(installed.files.size());
        for (const PatchFile& old : installed.files)
        {
            installedFiles.emplace(old.path, &old);
        }
    }
    UpdateTargetPass pass(game);
    // The changed files' installed pieces are indexed beside the pass, ready for the part files
    // (not for a file with a part file already, which may need no index at all).
    std::optional<LocalPieceIndexer> indexer;
    if (!checkOnly)
    {
        indexer.emplace(list);
    }
    std::vector<PatchWork> work;
    const std::int32_t count = static_cast<std::int32_t>(list.files.size());
    for (std::int32_t position = 0; position < count; ++position)
    {
        const PatchFile& file = list.files[static_cast<std::size_t>(position)];
        if (stopped())
        {
            result.ok = false;
            return;
        }
        // A protected path is passed over even when the signed list names it, so it is neither
        // verified nor replaced.
        if (IsProtectedPath(file.path))
        {
            continue;
        }
        const std::filesystem::path target = Below(game, file.path);
        UpdateCompanions companions;
        std::optional<platform::FileTimes> times;
        if (!pass.check(target, companions, times))
        {
            fail(std::string(kPatchRunLinkMessage));
            return;
        }
        report("verify", file.path, position + 1, count, static_cast<std::uint64_t>(position),
               static_cast<std::uint64_t>(count));
        // A backup still beside its file is a leftover by now, because an interrupted swap was
        // recovered above and the last run's deletion was waited for.
        if (companions.backup)
        {
            Remove(OldCompanionPath(target));
        }
        // Taken before the file is read, so a change while it is read is not hidden by the cache.
        const std::string cacheLine = VerifyCacheLine(file.size, times, file.sha256);
        // A keep file is good as long as it exists, whatever it holds. A repair passes the cache
        // by, so it reads files that a cached line would have vouched for.
        bool good = (file.keep && Exists(target)) ||
                    (mode != PatchMode::Repair && CacheSaysCurrent(cache, file.path, cacheLine));
        std::vector<std::string> blocksRead;
        // The installed version's pieces, when the cache says the file holds it.
        std::optional<std::vector<ChunkPiece>> installedPieces;
        if (!good && !installedFiles.empty())
        {
            const auto old = installedFiles.find(file.path);
            // The old line is built from the file's present times with the old size and hash, so
            // it matches only when the cache recorded the old version for the file as it stands.
            if (old != installedFiles.end() && !old->second->keep && old->second->sha256 != file.sha256 &&
                sameCut(*old->second, file) &&
                CacheSaysCurrent(cache, file.path, VerifyCacheLine(old->second->size, times, old->second->sha256)))
            {
                installedPieces = PiecesOf(*old->second, installed.chunkSize);
            }
        }
        if (!good)
        {
            UpdateCompanions now;
            if (!IsSafeUpdateTarget(game, target, &now))
            {
                fail(std::string(kPatchRunLinkMessage));
                return;
            }
            if (now.backup)
            {
                Remove(OldCompanionPath(target));
            }
            companions = now;
            // The blocks read here need not be read again when the file's pieces are looked for.
            good = !installedPieces &&
                   LocalFileIsCurrent(target, file, list.chunkSize, stop, file.pieces.empty() ? &blocksRead : nullptr);
        }
        // A stop may have cut the reading short, so it is tested before the value of good is
        // believed.
        if (stopped())
        {
            result.ok = false;
            return;
        }
        if (good)
        {
            cache.entries[file.path] = cacheLine;
            if (!checkOnly && !staged && companions.part)
            {
                Remove(WithSuffix(target, ".lumaris-part"));
            }
            continue;
        }
        PatchWork entry;
        entry.hasFile = true;
        entry.file = file;
        entry.target = target;
        entry.part = partPathOf(file.path, target);
        entry.relativePath = file.path;
        entry.leadingBlocks = std::move(blocksRead);
        entry.installedPieces = std::move(installedPieces);
        if (!partPathSafe(entry.part))
        {
            fail(std::string(kPatchRunLinkMessage));
            return;
        }
        if (indexer && !companions.part && !entry.installedPieces)
        {
            indexer->add(entry);
        }
        work.push_back(std::move(entry));
    }
    // The pass tests each folder once, so a folder exchanged for a link during the long reading
    // shows only here.
    if (!pass.foldersStillSafe())
    {
        fail(std::string(kPatchRunLinkMessage));
        return;
    }
    SaveVerifyCache(cache);

    // What the installed list named and the new one does not.
    std::vector<PatchWork> removals;
    if (!staged && installedParsed)
    {
        std::set<std::string> named;
        for (const PatchFile& file : list.files)
        {
            named.insert(PatchRunLowerAscii(file.path));
        }
        for (const PatchFile& file : installed.files)
        {
            // The comparison ignores ASCII case: when Data/A.pak is listed anew as data/a.pak, the
            // old entry must not remove what may be the same file. Keep files and protected paths
            // stay too.
            if (file.keep || IsProtectedPath(file.path) || named.count(PatchRunLowerAscii(file.path)) != 0)
            {
                continue;
            }
            const std::filesystem::path target = Below(game, file.path);
            if (!IsSafeUpdateTarget(game, target))
            {
                fail(std::string(kPatchRunLinkMessage));
                return;
            }
            if (Exists(target))
            {
                // hasFile stays false and part empty, which marks the entry as a removal.
                PatchWork entry;
                entry.target = target;
                entry.relativePath = file.path;
                removals.push_back(std::move(entry));
            }
        }
    }

    if (checkOnly)
    {
        result.files = static_cast<std::uint32_t>(work.size());
        result.remove = static_cast<std::uint32_t>(removals.size());
        // The estimate counts the pieces that the installed list does not name for the same file.
        // With pieces of 4, 4 and 2 where only the last is new, 2 is added. It goes by the lists
        // alone, so the real download may differ.
        for (const PatchWork& entry : work)
        {
            std::set<std::string> have;
            if (installedParsed)
            {
                for (const PatchFile& old : installed.files)
                {
                    if (PatchRunLowerAscii(old.path) == PatchRunLowerAscii(entry.file.path) && sameCut(old, entry.file))
                    {
                        for (const ChunkPiece& piece : PiecesOf(old, installed.chunkSize))
                        {
                            have.insert(PieceKey(piece));
                        }
                    }
                }
            }
            for (const ChunkPiece& piece : PiecesOf(entry.file, list.chunkSize))
            {
                if (have.count(PieceKey(piece)) == 0)
                {
                    result.bytes += piece.size;
                }
            }
        }
        result.available = !work.empty() || !removals.empty();
        if (!result.available && !staged)
        {
            // Nothing differs from the new list, so it becomes the installed one even in a check,
            // and the next removals are reckoned from it.
            WriteFileInPlace(installedPath, listText);
        }
        result.ok = true;
        return;
    }

    if (staged && (!work.empty() || UpdateStateVersion(game) < list.version))
    {
        // Nothing is downloaded for an install the service would not take; an installation
        // that is already current needs no service at all.
        std::string refusal;
        if (!ServiceAcceptsStagedInstalls(refusal))
        {
            fail("The Lumaris update service did not install the update: " +
                 (refusal.empty() ? std::string(kServiceUnavailable) : refusal));
            return;
        }
    }
    if (!work.empty() || !removals.empty() || staged)
    {
        std::string message;
        if (!CheckFreeDiskSpace(staged ? stagingRoot : game, work, message))
        {
            fail(message);
            return;
        }
    }
    std::uint64_t missingBytes = 0;
    const std::int32_t workCount = static_cast<std::int32_t>(work.size());
    for (std::int32_t position = 0; position < workCount; ++position)
    {
        PatchWork& entry = work[static_cast<std::size_t>(position)];
        report("verify", entry.relativePath, position + 1, workCount, static_cast<std::uint64_t>(position),
               static_cast<std::uint64_t>(workCount));
        if (!partPathSafe(entry.part))
        {
            fail(std::string(kPatchRunLinkMessage));
            return;
        }
        // Local bytes are used first, and entry.missing then names what has to be fetched; its sum
        // becomes the total of the download.
        if (!PrepareFromLocalPieces(list, entry, result, stop, indexer ? &*indexer : nullptr))
        {
            result.ok = false;
            return;
        }
        for (const ChunkPiece& piece : entry.missing)
        {
            missingBytes += piece.size;
        }
    }

    report("download", {}, 0, 0, 0, missingBytes);
    // The fence's next value is written and flushed while the files travel, to be put in place
    // by the swap's last sync; a value never placed goes when the run ends.
    const bool raisesFence = !staged && rollback <= 0;
    AtScopeEnd dropStagedFence{raisesFence ? std::function<void()>([&] { DropStagedPatchListFence(game, channel); })
                                           : std::function<void()>()};
    // Declared after the guard, so it is destroyed first: its destructor waits for the staging to
    // end, and only then does dropStagedFence delete the value. The other order could delete too
    // early and leave a staged fence behind.
    std::future<bool> fenceStaged;
    if (raisesFence)
    {
        fenceStaged =
            std::async(std::launch::async, [&] { return StagePatchListFence(game, list.version, channel); });
    }
    DownloadStream stream;
    stream.stop = stop;
    // With nothing to fetch the state word stays idle, so TryClaimBusyState refuses a pause that
    // no transfer could act on.
    stream.control = missingBytes > 0 ? control : nullptr;
    stream.result = &result;
    stream.event = &event;
    stream.callback = progress;
    stream.lastProgressNs = SteadyNowNs();
    if (stream.control != nullptr)
    {
        stream.control->state = kTransferDownloading;
    }
    bool linked = false;
    const bool downloadsOk = DownloadWorkFiles(
        listAddress, work, stream,
        [&](const PatchWork& entry) {
            if (partPathSafe(entry.part))
            {
                return true;
            }
            linked = true;
            return false;
        },
        result.changed);
    if (linked)
    {
        if (stream.control != nullptr)
        {
            stream.control->state.exchange(kTransferIdle);
        }
        fail(std::string(kPatchRunLinkMessage));
        return;
    }
    // Reading and resetting in one step leaves no gap: a request made before it is seen in word,
    // and one made after it finds the state idle and is refused. A separate load and store could
    // lose a request.
    const std::int32_t word = stream.control != nullptr ? stream.control->state.exchange(kTransferIdle) : kTransferIdle;
    // The request is looked at before downloadsOk, so a pause claimed as the last piece arrives
    // still holds the install back.
    if (word == kTransferPauseRequested || word == kTransferCancelRequested)
    {
        result.stop = word;
        result.error.clear();
        result.ok = false;
        if (word == kTransferCancelRequested)
        {
            return;
        }
        // The hold file keeps only a mode word, not which patch was being rolled back to, so a
        // paused rollback ends as a cancel.
        if (rollback > 0)
        {
            result.stop = kTransferCancelRequested;
            return;
        }
        result.mode = mode == PatchMode::Repair ? "repair" : "apply";
        if (!IsSafeUpdatePath(hold.parent_path(), hold) || !WriteFileInPlace(hold, result.mode))
        {
            // Without a saved hold a later resume would find nothing, so this is reported as a
            // failure and not as a pause.
            result.stop = 0;
            fail("Download stopped. The pause could not be saved in the launcher data folder. Verified pieces can be "
                 "reused.");
        }
        return;
    }
    if (stopped() || !downloadsOk)
    {
        result.ok = false;
        return;
    }
    if (staged)
    {
        stageInstall(work);
        return;
    }
    // The removed files' backups are deleted beside the writes that follow the swap; nothing
    // would find them later, as the next installed list no longer names those files.
    std::vector<PatchWork> entries;
    std::future<void> cleaning;
    bool fencePlaced = false;
    if (!work.empty() || !removals.empty())
    {
        report("install");
        entries = work;
        entries.insert(entries.end(), removals.begin(), removals.end());
        std::string message;
        // Handed to the swap. The get waits for the staging and empties the future, which is why
        // valid is asked again before the wait further down. fencePlaced stays false when staging
        // or placing failed, and the fence is then raised after the swap.
        const auto placeFence = [&] {
            fencePlaced = fenceStaged.valid() && fenceStaged.get() &&
                          PlaceStagedPatchListFence(game, list.version, channel, nullptr);
        };
        if (!ApplyPreparedFiles(game, entries, message, progress, true,
                                raisesFence ? std::function<void()>(placeFence) : std::function<void()>()))
        {
            fail(message);
            return;
        }
        if (!removals.empty())
        {
            // Works on removals by reference. cleaning is declared after removals, so its
            // destructor waits before that list goes away, also on an early return.
            cleaning = std::async(std::launch::async, [&] { DeleteBackups(game, removals); });
        }
        result.removed = static_cast<std::uint32_t>(removals.size());
        for (const PatchWork& entry : work)
        {
            cache.entries[entry.relativePath] = VerifyCacheLine(entry.file.size, entry.target, entry.file.sha256);
        }
        for (const PatchWork& entry : removals)
        {
            cache.entries.erase(entry.relativePath);
        }
        SaveVerifyCache(cache);
    }
    // The installed list follows the swap, whose journal is gone for good by now. A fence not
    // placed with the swap is raised here, beside it.
    std::future<bool> listed =
        std::async(std::launch::async, [&] { return WriteFileInPlace(installedPath, listText); });
    if (rollback <= 0 && !fencePlaced)
    {
        if (fenceStaged.valid())
        {
            fenceStaged.wait();
        }
        std::string message;
        // The true asks for the fence to be raised, where the earlier call with false only
        // consulted it.
        if (!CheckPatchListFence(game, list.version, channel, true, &message))
        {
            listed.wait();
            fail(message);
            return;
        }
    }
    const bool listWritten = listed.get();
    if (cleaning.valid())
    {
        cleaning.wait();
    }
    // The swap, the installed list and the fence are lasting: the run's result is final. The
    // replaced files' backups are deleted after the run returns; one left by a crash is deleted
    // by the next run's pass, which meets it beside its listed file.
    DeleteBackupsLater(game, std::move(work));
    if (!listWritten)
    {
        // The files are in, but without their list the next run would remove against the list
        // before: the run is not a success until the list is written (a run that finds nothing
        // to do writes it).
        fail("The update was installed, but launcher-installed.txt could not be written. Check access "
             "to the game folder and check for updates again.");
        return;
    }
    result.ok = true;
}

} // namespace

// Returns a copy made under the lock, so a test that changes the keys does not disturb a check
// already running.
std::string PatchListKeys()
{
    std::lock_guard lock(gKeysLock);
    return gTestKeys ? *gTestKeys : std::string(BuiltInPatchListKeys());
}

void SetPatchListKeysForTesting(std::optional<std::string> keys)
{
    std::lock_guard lock(gKeysLock);
    gTestKeys = std::move(keys);
}

void WaitForPatchRunCleanup()
{
    LateDeletion().wait();
}

// Gives the folder for a new launcher, or an empty path when the program does not run from its
// slot or has no Temp folder. The folder is created only if its path passes the check, but the
// name is returned either way, so launcherStep tests its paths again before writing.
std::filesystem::path CandidateFolder()
{
    if (!RunsFromLauncherSlot())
    {
        return {};
    }
    const std::filesystem::path temp = LocalProductFolder("Temp");
    if (temp.empty())
    {
        return {};
    }
    const std::filesystem::path folder = temp / "launcher-candidate";
    if (IsSafeUpdatePath(temp, folder))
    {
        platform::CreateFolders(folder);
    }
    return folder;
}

// Fills result in place and clears nothing first, so the caller passes a fresh one: counts such as
// bytes are added to. It blocks until the run ends, save for the deletion of the replaced files'
// backups.
void RunGamePatch(PatchResult& result, std::string_view siteAddress, const std::filesystem::path& gameFolder,
                  PatchMode mode, std::string_view channel, const ProgressCallback& progress, const StopFlag* stop,
                  PatchControl* control, bool resume, std::int32_t rollback, bool launcherOnly)
{
    // The last run's backups are gone before this run looks at the folder.
    WaitForPatchRunCleanup();
    Run run(result, std::string(siteAddress), gameFolder, mode, std::string(channel), progress, stop, control, resume,
            rollback, launcherOnly);
    run.perform();
}

// Writes the result as one line of key=value pairs. A dash stands for an empty mode or release and
// for no stop; a paused repair shows stop=paused mode=repair. Notes are quoted because they may
// hold spaces or line breaks, and the error comes last as it is unquoted text with spaces in it.
std::string FormatHeadlessResult(const PatchResult& result)
{
    const auto flag = [](bool value) { return value ? "1" : "0"; };
    return std::string("result ok=") + flag(result.ok) + " version=" + std::to_string(result.version) +
           " downloaded=" + std::to_string(result.downloaded) + " reused=" + std::to_string(result.reused) +
           " changed=" + std::to_string(result.changed) + " removed=" + std::to_string(result.removed) +
           " available=" + flag(result.available) + " files=" + std::to_string(result.files) +
           " remove=" + std::to_string(result.remove) + " bytes=" + std::to_string(result.bytes) +
           " setup=" + flag(result.setup) + " stop=" +
           (result.stop == kTransferPauseRequested   ? "paused"
            : result.stop == kTransferCancelRequested ? "cancelled"
                                                      : "-") +
           " mode=" + (result.mode.empty() ? std::string("-") : result.mode) + " self=" + flag(result.self) +
           " release=" + (result.release.empty() ? std::string("-") : result.release) +
           " notes=" + JsonQuote(result.notes) + " error=" + result.error + "\n";
}

} // namespace launcher
