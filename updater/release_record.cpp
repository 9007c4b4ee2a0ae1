/*
 * Obtains a release's record, proves that it is the release asked for and is signed, and decides
 * whether its requirements fit a game build. ReadRelease rebuilds the body from a transfer plan or
 * reads it whole, then checks its hash and signature before returning it. The runtime checks take
 * that body as plain text and search it for fixed key strings instead of parsing JSON. They
 * therefore need the compact spelling, with runtime and runtimes after requires. They do not look
 * at the signature, so a body should pass through ReadRelease first.
 */
#include "updater/release_record.h"

#include "shared/launcher_helpers.h"
#include "shared/patch_list.h"

#include "platform/fs.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace updater
{
namespace
{

constexpr std::size_t kNone = std::string_view::npos;
// These strings contain no blanks, so a record written with spaces after its colons would not
// match. The closing quote keeps kRuntime from matching the key "runtimes".
constexpr std::string_view kRequires = "\"requires\":[";
constexpr std::string_view kRuntime = "\"runtime\":{";
constexpr std::string_view kRuntimes = "\"runtimes\":[";

std::string Lower(std::string_view text)
{
    std::string out(text);
    // The parameter is unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Where a local store keeps a release's record. A store the supervisor fetched keeps it under
// Releases/<id>/ as an install does; on Windows that is the same folder as releases/<id>/, on a
// case-sensitive file system it is another one, so the fetched store's folder is taken when
// only it exists.
std::string LocalReleaseFolder(const Source& source, std::string_view releaseId)
{
    const std::string folder = "releases/" + std::string(releaseId) + "/";
    const std::string fetched = "Releases/" + std::string(releaseId) + "/";
    std::error_code ec;
    // The error_code overloads turn a failed query into false instead of an exception. If both
    // folders exist, or neither does, the releases/ spelling is used.
    if (!source.store.empty() && !std::filesystem::exists(source.store / folder, ec) &&
        std::filesystem::is_directory(source.store / fetched, ec))
    {
        return fetched;
    }
    return folder;
}

} // namespace

ReleaseRecord ReadRelease(const Source& source, std::string_view releaseId)
{
    return ReadRelease(source, releaseId, BuiltInRecordKeys());
}

ReleaseRecord ReadRelease(const Source& source, std::string_view releaseId, const RecordKeys& keys)
{
    const std::string folder = LocalReleaseFolder(source, releaseId);
    ReleaseRecord record;
    if (source.store.empty())
    {
        record.plan = FetchTransferPlan(source, releaseId, keys);
        record.body = AssembleReleaseBody(source, record.plan, releaseId);
    }
    // The body is still empty for a store source, or when the plan yielded none. Either way the
    // complete file is read; despite its name, ReadLocalStoreRecord serves network sources here
    // too.
    if (record.body.empty())
    {
        record.body = ReadLocalStoreRecord(source, "release.body", folder + "release.body");
    }
    record.signature = ReadLocalStoreRecord(source, "release.sig", folder + "release.sig");
    // The signature alone would accept any other signed release, so the hash ties the body to the
    // id. The comparison is exact text, letter case included, and also covers a body rebuilt from
    // deltas.
    if (launcher::Sha256HexOfText(record.body) != releaseId)
    {
        throw std::runtime_error("The channel points at a different release.");
    }
    if (!launcher::VerifyDetachedSignature(record.body, record.signature, keys.release))
    {
        throw std::runtime_error("The release is not signed by Lumaris.");
    }
    return record;
}

// Accepts 1 to 200 characters of the listed ASCII set, split at "/" into components that are
// neither empty nor end in a dot. That dot rule also refuses "." and "..". The name runtime.id is
// refused in any letter case because ReadRuntimeId reads the contract from that file.
bool IsValidRuntimeFileName(std::string_view name)
{
    if (name.empty() || name.size() > 200 || Lower(name) == "runtime.id")
    {
        return false;
    }
    if (name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-/") != kNone)
    {
        return false;
    }
    std::size_t start = 0;
    for (;;)
    {
        // For "bin//x.dll" the first slash is at 3 and start becomes 4; the next slash is at 4, so
        // the component is empty and the name is refused. For "bin/" the last substr starts at the
        // very end, which is allowed and gives an empty component.
        const std::size_t slash = name.find('/', start);
        const std::string_view component = name.substr(start, slash == kNone ? kNone : slash - start);
        if (component.empty() || component.back() == '.')
        {
            return false;
        }
        if (slash == kNone)
        {
            return true;
        }
        start = slash + 1;
    }
}

ReleaseRuntime ReadReleaseRuntime(std::string_view body)
{
    ReleaseRuntime runtime;
    const std::size_t requires_ = body.find(kRequires);
    const std::size_t at = requires_ == kNone ? kNone : body.find(kRuntime, requires_);
    if (at == kNone)
    {
        return runtime;
    }
    runtime.contract = ReadRecordString(body, "contract", at);
    // The first "]}" closes the file list and the runtime object, which keeps the loop from taking
    // a "path" key of a later part of the body.
    const std::size_t end = body.find("]}", at);
    std::vector<std::string> seen;
    bool hasGameExe = false;
    // An entry is found by its "path" key and its other fields are read from there on, so path has
    // to come first in each file object.
    for (std::size_t entry = body.find("\"path\":\"", at); entry != kNone && entry < end;)
    {
        RuntimeFile file;
        file.path = ReadRecordString(body, "path", entry);
        file.storedHash = ParseObjectId(ReadRecordString(body, "storedHash", entry));
        file.storedSize = ReadRecordNumber(body, "storedSize", entry);
        const std::string folded = Lower(file.path);
        // Names are compared in lower case, since "Game.EXE" and "game.exe" would be one file on a
        // case-insensitive file system.
        if (!IsValidRuntimeFileName(file.path) || std::find(seen.begin(), seen.end(), folded) != seen.end())
        {
            throw std::runtime_error("The game build in the release has a bad file name.");
        }
        seen.push_back(folded);
        if (file.path == "game.exe")
        {
            runtime.gameExeHash = file.storedHash;
            hasGameExe = true;
        }
        runtime.files.push_back(std::move(file));
        const std::size_t close = body.find('}', entry);
        if (close == kNone)
        {
            break;
        }
        entry = body.find("\"path\":\"", close);
    }
    // A runtime object with an empty file list also ends here. A returned record with no files
    // therefore means that the release carries no build, which CheckReleaseRuntime relies on.
    if (!hasGameExe)
    {
        throw std::runtime_error("The game build in the release has no game.exe.");
    }
    return runtime;
}

void CheckReleaseRuntime(std::string_view body, const std::filesystem::path& runtimeFolder)
{
    if (ReadRecordString(body, "format") != "lumaris.release/2")
    {
        throw std::runtime_error("Unsupported release format.");
    }
    const std::size_t requires_ = body.find(kRequires);
    if (requires_ == kNone)
    {
        throw std::runtime_error("A signed record has no requires.");
    }
    const ReleaseRuntime runtime = ReadReleaseRuntime(body);
    const bool carriesBuild = !runtime.files.empty();
    std::string contract;
    std::string hash;
    if (carriesBuild)
    {
        contract = runtime.contract;
        hash = runtime.gameExeHash;
    }
    else
    {
        // A missing runtime.id or game.exe leaves its string empty, and the matching comparison
        // below is skipped. The rules about the body itself still apply.
        contract = ReadRuntimeId(runtimeFolder);
        if (platform::QueryEntryKind(runtimeFolder / "game.exe") == platform::EntryKind::File)
        {
            hash = launcher::FileSha256Hex(runtimeFolder / "game.exe");
        }
    }

    const std::size_t listStart = requires_ + kRequires.size();
    const std::size_t listEnd = body.find(']', listStart);
    const std::size_t limit = listEnd == kNone ? body.size() : listEnd;
    bool namesRuntime = false;
    bool readsBuilds = false;
    for (std::size_t open = body.find('"', listStart); open != kNone && open < limit;)
    {
        const std::size_t close = body.find('"', open + 1);
        const std::string_view entry =
            body.substr(open + 1, close == kNone ? kNone : close - open - 1);
        if (entry.starts_with("client.runtime@"))
        {
            namesRuntime = true;
            if (!contract.empty() && RuntimeContractMajor(entry) != RuntimeContractMajor(contract))
            {
                throw std::runtime_error("The release needs game runtime " + std::string(entry) +
                                         (carriesBuild ? "; the game build it carries is " : "; this install has ") +
                                         contract + ".");
            }
        }
        else if (entry == "kvpak@3.0" || entry == "kvpak@4.0")
        {
            readsBuilds = true;
        }
        else if (!(entry.size() >= 8 && (entry.starts_with("kvpak@1.") || entry.starts_with("kvpak@2."))))
        {
            throw std::runtime_error("The release requires " + std::string(entry) +
                                     ", which this build does not support.");
        }
        if (close == kNone)
        {
            break;
        }
        // Starting after the closing quote makes the next quote found the opening one of the next
        // entry.
        open = body.find('"', close + 1);
    }
    if (!namesRuntime)
    {
        throw std::runtime_error("The release names no game runtime (client.runtime@N).");
    }
    if (carriesBuild && !readsBuilds)
    {
        throw std::runtime_error("Only a kvpak@3.0 or kvpak@4.0 release may carry a game build.");
    }
    const std::size_t runtimes = listEnd == kNone ? kNone : body.find(kRuntimes, listEnd);
    if (runtimes != kNone)
    {
        if (!hash.empty())
        {
            const std::size_t runtimesEnd = body.find(']', runtimes);
            // The prefix and both quotes make the match cover a whole entry. It must also lie
            // before the list's "]", since the same hash may occur later in the body.
            const std::size_t named = body.find("\"sha256:" + hash + "\"", runtimes);
            if (named == kNone || (runtimesEnd != kNone && named >= runtimesEnd))
            {
                throw std::runtime_error(
                    carriesBuild
                        ? "The game build the release carries is not one it names in runtimes. Nothing was changed."
                        : "The installed game runtime is not a build this release was verified with. Nothing was "
                          "changed.");
            }
        }
    }
    else if (readsBuilds)
    {
        throw std::runtime_error(
            "The release requires kvpak@3.0 or kvpak@4.0 but names no game runtime build that reads it.");
    }
}

std::string ReadRuntimeId(const std::filesystem::path& buildFolder)
{
    std::string text = platform::ReadWholeFileText(buildFolder / "runtime.id").value_or(std::string());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    {
        text.pop_back();
    }
    return text;
}

std::string RuntimeContractMajor(std::string_view contract)
{
    const std::size_t at = contract.find('@');
    if (at == kNone)
    {
        return {};
    }
    const std::size_t dot = contract.find('.', at);
    // The search for the dot starts at "@" because the name before it has a dot of its own.
    // Without a later dot, substr receives npos and keeps the whole text.
    return std::string(contract.substr(0, dot));
}

} // namespace updater
