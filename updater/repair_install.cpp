/*
 * Repairs the active release in two passes. The first checks its package objects and fetches the
 * damaged ones again; the second finds damaged files of the game build and rewrites them from
 * their objects. Both passes work from the one install state read at the start. An interrupted
 * folder switch is finished first, so that a build still waiting under another folder name is
 * moved in before its files are judged. Failures leave as exceptions, so the closing lines are
 * printed only after both passes succeed.
 */
#include "updater/repair_install.h"

#include "platform/fs.h"
#include "updater/fetch_objects.h"
#include "updater/install_state.h"
#include "updater/release_record.h"
#include "updater/runtime_folders.h"
#include "updater/store_layout.h"
#include "updater/store_records.h"
#include "updater/supervisor_output.h"
#include "updater/verify_install.h"

#include <stdexcept>
#include <string>

namespace updater
{

int RepairInstall(const std::filesystem::path& root, const Source& source, const RecordKeys& keys)
{
    const InstallState state = ReadInstallState(root);
    if (state.active == "-")
    {
        throw std::runtime_error("Nothing is installed.");
    }
    SwitchRuntime(root, state);
    VerifiedCache fresh;
    const std::vector<Object> damaged = FindDamagedPackageObjects(root, state.active, keys, &fresh);
    std::vector<std::string> damagedIds;
    for (const Object& object : damaged)
    {
        damagedIds.push_back(object.id);
    }
    UpdateVerifiedRecords(root, fresh, damagedIds);
    for (const std::string& id : damagedIds)
    {
        AppendInstallJournal(root, "repair " + id);
    }
    std::uint64_t downloaded = 0;
    if (!damaged.empty())
    {
        downloaded = FetchObjects(root, source, damaged, FetchMode::Recheck, nullptr);
    }

    const std::vector<std::string> runtimeDamaged = DamagedRuntimeFiles(root, state, keys);
    if (!runtimeDamaged.empty())
    {
        if (state.runtimeFrom == "-")
        {
            throw std::runtime_error(
                "The game build Setup installed is damaged. Run Setup again to repair it.");
        }
        // The file list and hashes come from the release named by runtimeFrom, which need not be
        // the active one.
        const ReleaseRuntime build = ReadReleaseRuntime(ReadStoredRelease(root, state.runtimeFrom, keys));
        const std::filesystem::path runtime = root / "Runtime";
        for (const std::string& path : runtimeDamaged)
        {
            // Asked again for each file, because the game may be started between two rewrites.
            // Files rewritten before that stay repaired.
            if (IsFileInUse(runtime / "game.exe"))
            {
                throw std::runtime_error("Close the game to repair its files.");
            }
            AppendInstallJournal(root, "repair runtime " + path);
            const std::filesystem::path target = RuntimeFilePath(runtime, path);
            CreateFoldersUnder(root, target.parent_path().lexically_relative(root)); // throws, naming the folder
            // This file has no object behind it: its content is the contract and a newline, so
            // nothing is fetched for it.
            if (path == "runtime.id")
            {
                WriteFileAtomically(target, build.contract + "\n");
                continue;
            }
            const RuntimeFile* file = nullptr;
            for (const RuntimeFile& candidate : build.files)
            {
                file = candidate.path == path ? &candidate : file;
            }
            downloaded += FetchObjects(root, source, {Object{file->storedHash, file->storedSize}},
                                       FetchMode::Recheck, nullptr);
            const std::optional<std::string> bytes =
                platform::ReadWholeFileText(root / "Objects" / file->storedHash);
            if (!bytes)
            {
                throw std::runtime_error("Cannot read " + (root / "Objects" / file->storedHash).string());
            }
            WriteFileAtomically(target, *bytes);
            // The file is read back from disk, so a write that did not take effect stops the
            // repair here.
            if (HashFileWithRetry(target) != file->storedHash)
            {
                throw std::runtime_error("The game build file " + path + " did not keep its verified bytes.");
            }
        }
    }
    PrintOutput("repaired\ndownloaded " + std::to_string(downloaded) + "\n");
    return 0;
}

} // namespace updater
