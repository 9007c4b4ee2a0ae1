#pragma once
// The signed release record "lumaris.release/2": release.body names the release's assets,
// packages of content objects, what it requires of the game build, an optional game build of
// its own and the builds it was verified with; release.sig signs it. The release id is the
// SHA-256 of the body.

#include "updater/signed_fields.h"
#include "updater/transfer_plan.h"
#include "updater/update_sources.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace updater
{

struct ReleaseRecord
{
    std::string body;
    std::string signature;
    TransferPlan plan; // empty when the server offers none or the record came from a store
};

struct RuntimeFile
{
    std::string path; // UTF-8, "/" separated, relative to the Runtime folder
    std::string storedHash; // 64 hex digits
    std::uint64_t storedSize = 0;
};

struct ReleaseRuntime
{
    std::string contract;    // empty when the release carries no game build
    std::string gameExeHash; // storedHash of the entry "game.exe"
    std::vector<RuntimeFile> files;
};

// Fetches releases/<id>/release.body (rebuilt from the transfer plan's body deltas where one
// works) and release.sig, and checks that the body is the release asked for and is signed.
ReleaseRecord ReadRelease(const Source& source, std::string_view releaseId);
ReleaseRecord ReadRelease(const Source& source, std::string_view releaseId, const RecordKeys& keys);

// Throws unless the release can be installed over the game build in runtimeFolder (or over
// the build it carries itself).
void CheckReleaseRuntime(std::string_view body, const std::filesystem::path& runtimeFolder);
// The game build the release carries; throws on a malformed "runtime" object.
ReleaseRuntime ReadReleaseRuntime(std::string_view body);
bool IsValidRuntimeFileName(std::string_view name);

// runtime.id of a build folder without its trailing blanks, CR and LF; empty when missing.
std::string ReadRuntimeId(const std::filesystem::path& buildFolder);
// A runtime contract up to (not including) the first "." after its "@"; empty without "@".
std::string RuntimeContractMajor(std::string_view contract);

} // namespace updater
