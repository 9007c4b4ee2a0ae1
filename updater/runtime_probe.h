#pragma once
// The two runs of a game build before its release becomes active: the runtime contract (the
// build's game.exe names the runtime it implements) and the release asset check (the game
// that will run the release reads one of its assets from a miniature install). Each runs the
// very bytes it checked, as a job that ends when the wait is over, and never with more rights
// than the one who asked for the update.

#include "platform/process_job.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace updater
{

struct ReleaseRuntime;

// 120 s for the contract, 600 s for the asset check; tests shorten them.
void SetProbeLimitsForTests(std::chrono::milliseconds contract, std::chrono::milliseconds assets);

// Who the game runs as. A process with root rights that works for a pipe caller (the update
// service names the caller to its child as LUMARIS_UPDATE_CALLER "<user id>:<group id>") runs it
// as that caller; otherwise nothing: the game runs with this process's own rights, which are
// the caller's.
std::optional<platform::JobUser> ProbeUser();

// Runtime.next assembled from root/Objects and its game.exe run with --runtime-contract; its
// answer (runtime.id) must be the build's runtime. Throws "The game build the release carries
// does not claim runtime <runtime>. Nothing was changed." (Runtime.next removed) and the
// staging sentences. Returns the Runtime.next path.
std::filesystem::path PrepareRuntimeNext(const std::filesystem::path& root, const ReleaseRuntime& build);

// What the top-level files of a build folder must hash to (64 hex digits, by name). A build a
// release carried lists every file; a build Setup installed is known by its game.exe alone.
struct BuildFileHashes
{
    std::map<std::string, std::string> files;
    bool listsEveryFile = false;
};

// When the release names a "runtimeProbe" asset and runtimeFolder holds game.exe: lays out
// Staging/Probe (the release's objects linked, its record, a state naming it, game.exe and the
// .dll files of runtimeFolder copied and checked against `known`: a listed file that differs,
// or a library a full list does not name, is left out) and runs the copied game
// with --release-asset-check. Throws "<The installed game runtime | The game build the release
// carries> cannot read this release (<answer>). Nothing was changed." when the game fails.
void ProbeReleaseAssets(const std::filesystem::path& root, std::string_view releaseId, std::string_view body,
                        const std::filesystem::path& runtimeFolder, const BuildFileHashes& known);

} // namespace updater
