/*
 * Brings the release named by the channel into an install and makes it the active one.
 * UpdateInstall settles where to fetch from and whether there is anything to do, fetches the
 * objects, probes the new release, and only then writes the install state and switches Runtime. A
 * throw before that write leaves the recorded active release as it was. StageRuntimeNext lays out
 * a game build as a whole folder beside the running one, ready for the switch.
 */
#include "updater/update_install.h"

#include "platform/fs.h"
#include "updater/channel_pointer.h"
#include "updater/fetch_objects.h"
#include "updater/fetch_release.h"
#include "updater/install_state.h"
#include "updater/release_record.h"
#include "updater/runtime_folders.h"
#include "updater/runtime_probe.h"
#include "updater/store_layout.h"
#include "updater/store_records.h"
#include "updater/supervisor_output.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>

namespace updater
{
namespace
{

// An install without Runtime/game.exe gives an empty string, which UpdateInstall takes to mean
// that there is no build to replace.
std::string CurrentGameExeHash(const std::filesystem::path& root)
{
    const std::filesystem::path gameExe = root / "Runtime" / "game.exe";
    return platform::QueryEntryKind(gameExe) == platform::EntryKind::File ? HashFileWithRetry(gameExe)
                                                                          : std::string();
}

// The entries are listed first and removed afterwards, because removing files during a directory
// iteration leaves open which entries the iterator still returns. An entry that cannot be removed
// is passed over.
void EmptyStaging(const std::filesystem::path& root)
{
    const std::filesystem::path staging = root / "Staging";
    std::vector<std::filesystem::path> entries;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(staging))
    {
        if (entry.path().filename() != "Quarantine")
        {
            entries.push_back(entry.path());
        }
    }
    for (const std::filesystem::path& entry : entries)
    {
        std::error_code ignored;
        std::filesystem::remove_all(entry, ignored);
    }
}

// What the files of a build folder must hash to: the files of the build a release carries
// (this one, or the one the install state says Runtime came from), else only game.exe as the
// state records it. Only top-level files: the checked game runs with nothing else.
BuildFileHashes KnownBuildFiles(const std::filesystem::path& root, const InstallState& state,
                                const ReleaseRuntime* carried, const RecordKeys& keys)
{
    BuildFileHashes known;
    ReleaseRuntime build;
    if (carried != nullptr)
    {
        build = *carried;
    }
    else if (state.runtimeFrom != "-")
    {
        try
        {
            build = ReadReleaseRuntime(ReadStoredRelease(root, state.runtimeFrom, keys));
        }
        catch (const std::exception&)
        {
            build = ReleaseRuntime{}; // the state's own record of game.exe below still holds
        }
    }
    for (const RuntimeFile& file : build.files)
    {
        if (file.path.find('/') == std::string::npos)
        {
            known.files[file.path] = file.storedHash;
        }
    }
    // True only when a release supplied the list; with game.exe alone, or nothing at all, the list
    // must not count as complete.
    known.listsEveryFile = !build.files.empty();
    // The state's hash takes the place of the stored release's one for game.exe. A carried build
    // keeps its own.
    if (carried == nullptr && state.runtime != "-")
    {
        known.files["game.exe"] = state.runtime;
    }
    return known;
}

} // namespace

// Each file is hashed again after it is written, and an existing Runtime.next is dropped only once
// all of them match, so a missing object or a bad copy leaves that folder in place.
void StageRuntimeNext(const std::filesystem::path& root, const ReleaseRuntime& build)
{
    // A leftover build that a program still runs from is not pulled away under it.
    if (IsFileInUse(root / "Runtime.next" / "game.exe"))
    {
        throw std::runtime_error("Cannot clear Runtime.next (a file in it is in use).");
    }
    const std::filesystem::path work = root / "Staging" / "Runtime.build";
    std::error_code ignored;
    // Files left by an interrupted run would otherwise be moved into Runtime.next with the new
    // build.
    std::filesystem::remove_all(work, ignored);
    for (const RuntimeFile& file : build.files)
    {
        const std::filesystem::path target = RuntimeFilePath(work, file.path);
        CreateFoldersUnder(root, target.parent_path().lexically_relative(root));
        const std::optional<std::string> bytes =
            platform::ReadWholeFileText(root / "Objects" / file.storedHash);
        if (!bytes)
        {
            throw std::runtime_error("Cannot read " + (root / "Objects" / file.storedHash).string());
        }
        WriteFileAtomically(target, *bytes);
        if (HashFileWithRetry(target) != file.storedHash)
        {
            throw std::runtime_error("The game build file " + file.path +
                                     " did not keep its verified bytes.");
        }
    }
    DropRuntimeFolder(root, root / "Runtime.next");
    RenameWriteThrough(work, root / "Runtime.next");
}

int UpdateInstall(const std::filesystem::path& root, const Source& given, std::string_view channel,
                  const RecordKeys& keys)
{
    Source source = given;
    const bool network = !source.url.empty();
    if (network)
    {
        AddLocalObjects(source, {root});
        // The remembered mirrors are needed to read the pointer; once it is read, its own list
        // replaces them.
        LoadMirrorList(root, source);
    }
    const ChannelPointer pointer =
        ReadChannelPointer(source, channel, keys, std::chrono::system_clock::now());
    if (network)
    {
        ApplySourceList(root, source, pointer.sources, true);
    }
    InstallState state = ReadInstallState(root);
    // An update writes the state before it switches the folders, so a run that stopped between the
    // two left a switch that is taken up here.
    SwitchRuntime(root, state);
    if (CheckChannelGeneration(pointer, state.generation, state.seen))
    {
        KeepChannelPointer(root, source, pointer.body, pointer.signature);
        PrintOutput(std::string("up to date") + (state.held ? " (held after rollback)" : "") +
                    "\ndownloaded 0\n");
        return 0;
    }
    if (network && !ReleaseReachesInstall(root, pointer, state))
    {
        PrintOutput("up to date (this release has not reached this install yet)\ndownloaded 0\n");
        return 0;
    }
    const ReleaseRecord release = ReadRelease(source, pointer.release, keys);
    CheckReleaseRuntime(release.body, root / "Runtime");
    const ReleaseRuntime build = ReadReleaseRuntime(release.body);
    const std::string current = CurrentGameExeHash(root);
    // A release without build files leaves Runtime alone. carries is also true when the same build
    // is already in place; only a different game.exe hash sets buildChanges and causes staging.
    const bool carries = !build.files.empty() && !current.empty();
    const bool buildChanges = carries && current != build.gameExeHash;

    const std::vector<Object> objects = ReleaseObjects(release.body);
    std::uint64_t needed = 0;
    for (const Object& object : objects)
    {
        const std::optional<VerifiedCacheEntry> facts = QueryObjectFacts(root / "Objects" / object.id);
        // An object that is absent or has another size counts in full: with three 100-byte
        // objects, one of them present, 200 bytes are needed.
        needed += !facts || facts->size != object.size ? object.size : 0;
    }
    if (buildChanges)
    {
        // The staged build is a second copy beside Objects, so its files count as well.
        for (const RuntimeFile& file : build.files)
        {
            needed += file.storedSize;
        }
    }
    CheckFreeSpace(root, 0, root, needed);

    const std::string generation = std::to_string(pointer.generation);
    AppendInstallJournal(root, "update " + generation + " " + pointer.release);
    const bool recheck = !state.confirmed && state.attempts > 0; // the active release never proved itself
    const std::uint64_t downloaded =
        FetchObjects(root, source, objects, recheck ? FetchMode::Recheck : FetchMode::TrustCache,
                     release.plan.empty() ? nullptr : &release.plan);

    const std::filesystem::path folder = root / "Releases" / pointer.release;
    CreateFoldersUnder(root, std::filesystem::path("Releases") / pointer.release);
    WriteFileAtomically(folder / "release.body", release.body);
    WriteFileAtomically(folder / "release.sig", release.signature);
    std::filesystem::path probeFolder = root / "Runtime";
    if (buildChanges)
    {
        probeFolder = PrepareRuntimeNext(root, build);
    }
    try
    {
        ProbeReleaseAssets(root, pointer.release, release.body, probeFolder,
                           KnownBuildFiles(root, state, carries ? &build : nullptr, keys));
    }
    catch (const std::exception&)
    {
        // Only a staged folder may be deleted; without a build change probeFolder is the live
        // Runtime.
        if (buildChanges)
        {
            std::error_code ignored;
            std::filesystem::remove_all(probeFolder, ignored);
        }
        throw;
    }
    if (buildChanges)
    {
        if (IsFileInUse(root / "Runtime" / "game.exe"))
        {
            throw std::runtime_error(
                "Close the game to install this update: it brings a new game build. Nothing was changed.");
        }
    }

    AppendInstallJournal(root, "activate " + generation + " " + pointer.release);
    // When the state records no build yet, the hash measured above stands in, so previousRuntime
    // can name the replaced build.
    const std::string old = state.runtime == "-" && carries ? current : state.runtime;
    // The old values move to the previous fields before being overwritten; in the other order the
    // new release would become its own predecessor.
    state.previous = state.active;
    state.seen = state.active = pointer.release;
    state.generation = pointer.generation;
    state.held = false;
    state.confirmed = false;
    state.attempts = 0;
    state.previousRuntime = old;
    state.previousRuntimeFrom = state.runtimeFrom;
    state.runtime = old;
    if (carries)
    {
        // This also runs when game.exe is unchanged: the build then counts as coming from this
        // release.
        state.runtime = build.gameExeHash;
        state.runtimeFrom = pointer.release;
    }
    WriteInstallState(root, state);
    AppendInstallJournal(root, "activated " + generation + " " + pointer.release);
    KeepChannelPointer(root, source, pointer.body, pointer.signature);
    SwitchRuntime(root, state);
    EmptyStaging(root);
    // Collection comes after the state is written and switched, so it judges content by the new
    // active and previous releases.
    const std::size_t collected = CollectUnneededContent(root, state, keys);
    PrintOutput("activated " + pointer.release + "\ndownloaded " + std::to_string(downloaded) +
                "\ncollected " + std::to_string(collected) + "\n");
    return 0;
}

} // namespace updater
