/*
 * Makes the previous release active again using only what the install holds. It first checks the
 * release's package objects and its game build, then journals the rollback, exchanges the active
 * and previous halves of the state, writes it and lets SwitchRuntime move the folders to match.
 */
#include "updater/rollback_release.h"

#include "updater/fetch_objects.h"
#include "updater/install_state.h"
#include "updater/release_record.h"
#include "updater/runtime_folders.h"
#include "updater/store_records.h"
#include "updater/supervisor_output.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace updater
{

int RollBackRelease(const std::filesystem::path& root, std::string_view reason, const RecordKeys& keys)
{
    InstallState state = ReadInstallState(root);
    if (state.previous == "-")
    {
        throw std::runtime_error("There is no previous release.");
    }
    SwitchRuntime(root, state); // an interrupted switch is finished before anything is judged
    if (!FindDamagedPackageObjects(root, state.previous, keys, nullptr).empty())
    {
        throw std::runtime_error(
            "The previous release is damaged. Run repair after a new release is available.");
    }
    std::filesystem::path buildFolder = root / "Runtime";
    // Equal builds mean that both releases run from Runtime and no folder will move, so a running
    // game is no obstacle.
    if (state.previousRuntime != state.runtime)
    {
        buildFolder = root / "Runtime.previous";
        if (HashFileWithRetry(buildFolder / "game.exe") != state.previousRuntime)
        {
            throw std::runtime_error(
                "The game build of the previous release is not in this install. Nothing was changed.");
        }
        // SwitchRuntime refuses a running game too, but by then the new state would already be
        // written.
        if (IsFileInUse(root / "Runtime" / "game.exe"))
        {
            throw std::runtime_error(
                "Close the game to roll back: the previous release runs on another game build. "
                "Nothing was changed.");
        }
    }
    CheckReleaseRuntime(ReadStoredRelease(root, state.previous, keys), buildFolder);

    // Journaled before the swap, while state.previous still names the release being returned to.
    AppendInstallJournal(root, "rollback " + std::string(reason) + " " + state.previous);
    // The three pairs must change together. With B active and A previous, A becomes active and B
    // previous, each keeping its own build, so a later rollback can return to B.
    std::swap(state.active, state.previous);
    std::swap(state.runtime, state.previousRuntime);
    std::swap(state.runtimeFrom, state.previousRuntimeFrom);
    state.held = true;
    state.confirmed = true;
    state.attempts = 0;
    // The state names the build before the folders move: an interruption is finished by the
    // next verb's switch.
    WriteInstallState(root, state);
    SwitchRuntime(root, state);
    PrintOutput("rolled back to " + state.active + "\ndownloaded 0\n");
    return 0;
}

} // namespace updater
