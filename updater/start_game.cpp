#include "updater/start_game.h"

#include "updater/fetch_objects.h"
#include "updater/install_state.h"
#include "updater/rollback_release.h"
#include "updater/runtime_folders.h"
#include "updater/supervisor_output.h"

#include <stdexcept>

namespace updater
{

int PrepareGameStart(const std::filesystem::path& root, const RecordKeys& keys)
{
    InstallState state = ReadInstallState(root);
    if (state.active == "-")
    {
        throw std::runtime_error("Nothing is installed.");
    }
    SwitchRuntime(root, state);
    if (!state.confirmed)
    {
        if (state.attempts < 2 || state.previous == "-")
        {
            ++state.attempts; // counted before the game runs, so a start that takes the computer down counts
            WriteInstallState(root, state);
        }
        else
        {
            // A rollback that cannot be made (a damaged previous release, a game still running
            // on another build) refuses before it changes anything; the start goes on with the
            // active release, whose attempts stay as they are, so the next start tries again.
            try
            {
                RollBackRelease(root, "failed-start", keys);
            }
            catch (const std::exception&)
            {
            }
        }
    }
    state = ReadInstallState(root);
    if (state.runtime != "-" && HashFileWithRetry(root / "Runtime" / "game.exe") != state.runtime)
    {
        throw std::runtime_error("The game build of this release is damaged or missing. Run repair.");
    }
    PrintOutput("start " + state.active + "\n");
    return 0;
}

} // namespace updater
