/*
 * Checks an install against its recorded hashes and prints a line for each damaged part; it
 * repairs nothing. VerifyInstall covers the active release's package objects first, passes those
 * results to the verified cache, and then compares the Runtime folder with the build the state
 * names.
 */
#include "updater/verify_install.h"

#include "updater/fetch_objects.h"
#include "updater/install_state.h"
#include "updater/release_record.h"
#include "updater/runtime_folders.h"
#include "updater/supervisor_output.h"

#include <exception>

namespace updater
{

// Merges into the stored cache, so records of objects outside this check are kept. Damaged ids are
// erased last: an id in both lists ends up without a record and is not taken as verified later.
void UpdateVerifiedRecords(const std::filesystem::path& root, const VerifiedCache& fresh,
                           const std::vector<std::string>& damaged)
{
    try
    {
        VerifiedCache records = ReadVerifiedCache(root);
        for (const auto& [id, stamp] : fresh)
        {
            records[id] = stamp;
        }
        for (const std::string& id : damaged)
        {
            records.erase(id);
        }
        WriteVerifiedCache(root, records);
    }
    catch (const std::exception&)
    {
        // The records only spare later hashing: a stale or missing file costs time, not safety.
    }
}

std::vector<std::string> DamagedRuntimeFiles(const std::filesystem::path& root, const InstallState& state,
                                             const RecordKeys& keys)
{
    const std::filesystem::path runtime = root / "Runtime";
    std::vector<std::string> damaged;
    // No release describes Runtime here, so only game.exe can be compared; if its hash is
    // unrecorded too, the result is empty.
    if (state.runtimeFrom == "-")
    {
        if (state.runtime != "-" && HashFileWithRetry(runtime / "game.exe") != state.runtime)
        {
            damaged.emplace_back("game.exe");
        }
        return damaged;
    }
    const ReleaseRuntime build = ReadReleaseRuntime(ReadStoredRelease(root, state.runtimeFrom, keys));
    for (const RuntimeFile& file : build.files)
    {
        if (HashFileWithRetry(RuntimeFilePath(runtime, file.path)) != file.storedHash)
        {
            damaged.push_back(file.path);
        }
    }
    // The id is compared with the build's contract separately, because it is the game's own answer
    // and not a copied object.
    if (ReadRuntimeId(runtime) != build.contract)
    {
        damaged.emplace_back("runtime.id");
    }
    return damaged;
}

int VerifyInstall(const std::filesystem::path& root, const RecordKeys& keys)
{
    const InstallState state = ReadInstallState(root);
    if (state.active == "-")
    {
        PrintOutput("no active release\n");
        return 0;
    }
    VerifiedCache fresh;
    const std::vector<Object> damaged = FindDamagedPackageObjects(root, state.active, keys, &fresh);
    std::vector<std::string> damagedIds;
    for (const Object& object : damaged)
    {
        damagedIds.push_back(object.id);
    }
    // Done before the Runtime check, which may throw, so the finished object hashing is not lost.
    UpdateVerifiedRecords(root, fresh, damagedIds);
    for (const std::string& id : damagedIds)
    {
        PrintOutput("damaged " + id + "\n");
    }
    const std::vector<std::string> runtimeDamaged = DamagedRuntimeFiles(root, state, keys);
    for (const std::string& path : runtimeDamaged)
    {
        PrintOutput("damaged runtime " + path + "\n");
    }
    if (damagedIds.empty() && runtimeDamaged.empty())
    {
        PrintOutput("verified " + state.active + "\n");
        return 0;
    }
    return 3;
}

} // namespace updater
