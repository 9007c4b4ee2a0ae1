/*
 * Works out which stored objects an install lacks and fills, checks or empties its download store
 * to match. A fetch goes from channel pointer to generation check, rollout test and release body,
 * then drops the objects the install already has and prunes the store, checks space, downloads and
 * writes the release record. The status check takes the same path up to the release body but only
 * prints its answer. A repair starts from the install's own active release and reads no channel
 * pointer. The fetches prune before they measure space, because what they still need depends on
 * what the store keeps.
 */
#include "updater/fetch_release.h"

#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "updater/fetch_objects.h"
#include "updater/release_record.h"
#include "updater/store_layout.h"
#include "updater/supervisor_output.h"
#include "updater/verify_install.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>

namespace updater
{
namespace
{

// Only the status check and the release fetch go on with defaults. FetchRepair and TidyStore call
// ReadInstallState directly, because neither can do its work without a real state.
InstallState ReadStateOrDefault(const std::filesystem::path& install)
{
    try
    {
        return ReadInstallState(install);
    }
    catch (const std::exception&)
    {
        return InstallState{}; // a damaged state counts as a fresh install here
    }
}

bool CheckGeneration(const ChannelPointer& pointer, const InstallState& state)
{
    return CheckChannelGeneration(pointer, state.generation, state.seen);
}

// The source with the store's mirrors and the pointer's sources: the pointer read through it.
// With remember, the pointer's mirror list is kept in the store for the next run.
ChannelPointer ReadPointerWithMirrors(const std::filesystem::path& store, Source& source, std::string_view channel,
                                      const RecordKeys& keys, bool remember)
{
    // The stored mirrors must be in the source before the pointer is read through it. The
    // pointer's own list is applied afterwards, and since source is a reference, the caller's
    // later reads use it too.
    LoadMirrorList(store, source);
    ChannelPointer pointer = ReadChannelPointer(source, channel, keys, std::chrono::system_clock::now());
    ApplySourceList(store, source, pointer.sources, remember);
    return pointer;
}

// Returns an empty string when game.exe is not there as a plain file. Callers test for that before
// comparing, so a missing build is not taken for a different one.
std::string InstalledGameExeHash(const std::filesystem::path& install)
{
    const std::filesystem::path gameExe = install / "Runtime" / "game.exe";
    if (platform::QueryEntryKind(gameExe) != platform::EntryKind::File)
    {
        return {};
    }
    return HashFileWithRetry(gameExe);
}

} // namespace

bool ReleaseReachesInstall(const std::filesystem::path& root, const ChannelPointer& pointer,
                           const InstallState& state)
{
    // A release that is already active or seen skips the bucket test, so a lower percent or a new
    // salt cannot withdraw it from this install.
    if (pointer.percent >= 100 || state.active == "-" || pointer.release == state.active ||
        pointer.release == state.seen)
    {
        return true;
    }
    // Buckets count in hundredths of a percent: at percent 25 the limit is 2500, so bucket 2499
    // gets the release and bucket 2500 waits.
    return RolloutBucket(root, pointer.salt) < pointer.percent * 100;
}

std::vector<Object> ReleaseObjects(std::string_view body)
{
    std::vector<Object> objects = PackageObjects(body, "");
    std::set<std::string> listed;
    for (const Object& object : objects)
    {
        listed.insert(object.id);
    }
    for (const RuntimeFile& file : ReadReleaseRuntime(body).files)
    {
        // insert reports false for an id already listed, so a build file that shares its object
        // with a package or with another build file adds no second entry.
        if (listed.insert(file.storedHash).second)
        {
            objects.push_back({file.storedHash, file.storedSize});
        }
    }
    if (objects.empty())
    {
        throw std::runtime_error("The release has no objects.");
    }
    return objects;
}

int PrintReleaseStatus(const std::filesystem::path& store, Source source, const std::filesystem::path& install,
                       std::string_view channel, const RecordKeys& keys)
{
    // The source came in by value, so the mirrors added here end with this call, and remember is
    // false so that a check does not store the pointer's list.
    const ChannelPointer pointer = ReadPointerWithMirrors(store, source, channel, keys, false);
    const InstallState state = ReadStateOrDefault(install);
    if (CheckGeneration(pointer, state))
    {
        PrintOutput(std::string("up to date") + (state.held ? " (held after rollback)" : "") + "\n");
        return 0;
    }
    if (!ReleaseReachesInstall(store, pointer, state))
    {
        PrintOutput("up to date (this release has not reached this install yet)\n");
        return 0;
    }
    const ReleaseRecord release = ReadRelease(source, pointer.release, keys);
    CheckReleaseRuntime(release.body, install / "Runtime");
    const std::string installed = InstalledGameExeHash(install);
    bool accepted = false;
    if (!installed.empty())
    {
        const std::string_view body = release.body;
        // The accepted builds are found by exact text, so the body must have no space after these
        // colons. The search for runtimes starts at requires, which skips an earlier key of the
        // same name; if either is absent, the build is not accepted.
        const std::size_t requires_ = body.find("\"requires\":[");
        const std::size_t runtimes =
            requires_ == std::string_view::npos ? requires_ : body.find("\"runtimes\":[", requires_);
        if (runtimes != std::string_view::npos)
        {
            // The 12 is the length of "runtimes":[ with its quotes, so the search for the closing
            // bracket starts inside the list. A hash found beyond that bracket belongs to
            // something else and does not count.
            const std::size_t close = body.find(']', runtimes + 12);
            const std::size_t found = body.find("\"sha256:" + installed + "\"", runtimes);
            accepted = found != std::string_view::npos && found < close;
        }
    }
    PrintOutput("release " + pointer.release + "\ninstalled build " + (accepted ? "accepted" : "not accepted") +
                "\n");
    return 0;
}

int FetchRelease(const std::filesystem::path& store, const Source& given, const std::filesystem::path& install,
                 std::string_view channel, const RecordKeys& keys)
{
    CheckStoreAndInstall(store, install);
    Source source = given;
    AddLocalObjects(source, {install});
    const ChannelPointer pointer = ReadPointerWithMirrors(store, source, channel, keys, true);
    const InstallState state = ReadStateOrDefault(install);
    if (CheckGeneration(pointer, state))
    {
        // With no wanted objects and no release name this empties the store, as in TidyStore. The
        // rollout branch below leaves the store as it is.
        PruneStore(store, {}, "");
        PrintOutput(std::string("up to date") + (state.held ? " (held after rollback)" : "") + "\ndownloaded 0\n");
        return 0;
    }
    if (!ReleaseReachesInstall(store, pointer, state))
    {
        PrintOutput("up to date (this release has not reached this install yet)\ndownloaded 0\n");
        return 0;
    }
    const ReleaseRecord release = ReadRelease(source, pointer.release, keys);
    CheckReleaseRuntime(release.body, install / "Runtime");
    const ReleaseRuntime runtime = ReadReleaseRuntime(release.body);
    bool buildChanges = false;
    if (!runtime.files.empty())
    {
        const std::string installed = InstalledGameExeHash(install);
        // True only when a build is present and differs from the release's. A release without
        // build files, or an install without game.exe, adds nothing to the space needed.
        buildChanges = !installed.empty() && installed != runtime.gameExeHash;
    }
    std::vector<Object> downloads;
    std::set<std::string> wanted;
    std::uint64_t installNeed = 0;
    for (const Object& object : ReleaseObjects(release.body))
    {
        const std::optional<VerifiedCacheEntry> facts = QueryObjectFacts(install / "Objects" / object.id);
        // An object of another size counts as missing and is fetched again. Only the size is
        // compared here, so this loop does not hash the whole install.
        if (facts && facts->size == object.size)
        {
            continue;
        }
        downloads.push_back(object);
        wanted.insert(object.id);
        installNeed += object.size;
    }
    if (buildChanges)
    {
        for (const RuntimeFile& file : runtime.files)
        {
            // Build files need room on top of their objects. A 700-byte object the install lacks
            // adds 700 above and 700 again here, 1400 in all.
            installNeed += file.storedSize;
        }
    }
    if (!release.plan.stages.empty())
    {
        std::map<std::string, std::size_t> order;
        for (const PlanStage& stage : release.plan.stages)
        {
            for (const std::string& id : stage.objects)
            {
                // The rank is the number of ids seen so far, and a repeated id keeps its first
                // one: stages [a, b] and [b, c] give a 0, b 1 and c 2.
                order.try_emplace(id, order.size());
            }
        }
        std::stable_sort(downloads.begin(), downloads.end(), [&](const Object& a, const Object& b) {
            const auto rank = [&](const Object& object) {
                const auto found = order.find(object.id);
                // Objects in no stage share the rank after the last one, 3 in that example, so
                // they come at the end. The stable sort keeps them in body order.
                return found == order.end() ? order.size() : found->second;
            };
            return rank(a) < rank(b);
        });
    }
    // Pruning comes first so that the space it frees counts in the check, and so that
    // BytesStillNeeded looks at the store as the download will find it.
    PruneStore(store, wanted, pointer.release);
    CheckFreeSpace(store, BytesStillNeeded(store, downloads), install, installNeed);
    std::uint64_t downloaded = 0;
    if (!downloads.empty())
    {
        downloaded = FetchObjects(store, source, downloads, FetchMode::Store, &release.plan);
    }
    const std::filesystem::path folder = store / "Releases" / pointer.release;
    CreateFoldersUnder(store, std::filesystem::path("Releases") / pointer.release);
    // The record is written only after FetchObjects has returned, and the pointer after the
    // record. A download that throws therefore writes neither for this release.
    WriteFileAtomically(folder / "release.body", release.body);
    WriteFileAtomically(folder / "release.sig", release.signature);
    KeepChannelPointer(store, source, pointer.body, pointer.signature);
    PrintOutput("fetched " + pointer.release + "\ndownloaded " + std::to_string(downloaded) + "\n");
    return 0;
}

int FetchRepair(const std::filesystem::path& store, const Source& source, const std::filesystem::path& install,
                const RecordKeys& keys)
{
    CheckStoreAndInstall(store, install);
    const InstallState state = ReadInstallState(install);
    if (state.active == "-")
    {
        throw std::runtime_error("Nothing is installed.");
    }
    std::vector<Object> damaged = FindDamagedPackageObjects(install, state.active, keys, nullptr);
    std::set<std::string> ids;
    for (const Object& object : damaged)
    {
        ids.insert(object.id);
    }
    // A damaged game-build file is rewritten from the install's own copy of its object when
    // that copy is sound; only when it is not does the store have to bring the object.
    const std::vector<std::string> runtimeDamaged = DamagedRuntimeFiles(install, state, keys);
    if (!runtimeDamaged.empty() && state.runtimeFrom != "-")
    {
        const ReleaseRuntime build = ReadReleaseRuntime(ReadStoredRelease(install, state.runtimeFrom, keys));
        for (const std::string& path : runtimeDamaged)
        {
            // runtime.id names no object, and a build Setup installed has none to fetch.
            const auto file = std::find_if(build.files.begin(), build.files.end(),
                                           [&](const RuntimeFile& entry) { return entry.path == path; });
            // An object already in ids is skipped, so one shared by two damaged files, or by a
            // package and a file, is counted and fetched once.
            if (file == build.files.end() || ids.contains(file->storedHash) ||
                HashFileWithRetry(install / "Objects" / file->storedHash) == file->storedHash)
            {
                continue;
            }
            ids.insert(file->storedHash);
            damaged.push_back({file->storedHash, file->storedSize});
        }
    }
    std::uint64_t need = 0;
    for (const Object& object : damaged)
    {
        need += object.size;
    }
    // When nothing is damaged, ids is empty and this call empties the store.
    PruneStore(store, ids, "");
    CheckFreeSpace(store, BytesStillNeeded(store, damaged), install, need);
    std::uint64_t downloaded = 0;
    if (!damaged.empty())
    {
        downloaded = FetchObjects(store, source, damaged, FetchMode::Store, nullptr);
    }
    PrintOutput("fetched repair\ndamaged " + std::to_string(damaged.size()) + "\ndownloaded " +
                std::to_string(downloaded) + "\n");
    return 0;
}

int TidyStore(const std::filesystem::path& store, const std::filesystem::path& install)
{
    CheckStoreAndInstall(store, install);
    InstallState state;
    try
    {
        state = ReadInstallState(install);
    }
    catch (const std::exception&)
    {
        return 0; // a damaged install never causes a store to be emptied
    }
    std::error_code error;
    // The error_code form does not throw when Releases is missing: the iterator equals end, the
    // loop is skipped and the store is emptied.
    for (std::filesystem::directory_iterator it(store / "Releases", error), end; !error && it != end;
         it.increment(error))
    {
        // One entry with another name is enough to keep the whole store. The name is compared with
        // seen, not active, so a release the install has seen counts even if it is not the active
        // one.
        if (it->path().filename().string() != state.seen)
        {
            PrintOutput("kept\n");
            return 0;
        }
    }
    PruneStore(store, {}, "");
    PrintOutput("tidied\n");
    return 0;
}

} // namespace updater
