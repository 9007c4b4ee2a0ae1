// When a run ends by itself.

#include "client/app/run_limits.h"

#include "client/app/auto_login.h"
#include "client/app/frame_clock.h"
#include "client/app/scene_renderers.h"
#include "client/app/world_entry_flow.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/render/scene_renderer.h"
#include "client/settings/launch_options.h"
#include "client/ui/front_end_flow.h"

namespace native
{
namespace
{

// How much longer than its settle time a scripted run waits for the world's models.
constexpr double kSettleModelWaitSeconds = 60.0;

} // namespace

bool RunLimits::reached(std::int64_t now)
{
    if (links_.options.frameLimit != 0 && links_.report.render.presented_frames >= links_.options.frameLimit)
    {
        return true;
    }
    if (links_.options.settleSecondsLimit > 0.0 && settledAt_ != 0)
    {
        // A scripted run ends its settle time by the scene's animation clock, so that its last
        // frame (the capture) shows the same moment of the scene's animations however slowly
        // the frames came, and with the world's models in; a run whose clock stalls or whose
        // models keep arriving (actors walking into view) ends at most kSettleModelWaitSeconds
        // of wall time later.
        const double wall = static_cast<double>(now - settledAt_) / 1e9;
        if (wall >= links_.options.settleSecondsLimit + kSettleModelWaitSeconds)
            return true;
        double settled = wall;
        // The clock is the settled scene's: a renderer made since starts its own. A run that
        // stops on the loading screen counts the wall clock: the character screen's scene, still
        // the renderer's, is not drawn behind the loading screen, so its clock stands still until
        // the world has loaded and the picture would show the world.
        const std::optional<double> clock = sceneAnimationSeconds();
        const bool atLoadingScreen = links_.autoLogin && links_.autoLogin->driver() &&
                                     links_.autoLogin->driver()->options.stopAtLoading;
        // Nor is it drawn while the faction choice covers the window: its clock would never
        // reach the settle time, and the run would end only at the wall-clock bound.
        const bool atFactionChoice = links_.frontEnd && links_.frontEnd->factionScreenOpen;
        // Nor while a screen of its own stands in its place (the original look's character
        // creation): a clock that has not moved since the settle began has drawn no frame of the
        // scene, so the wall clock counts until it does.
        const bool sceneDrawn = clock && settledAnimation_ && *clock != *settledAnimation_;
        if (sceneDrawn && links_.scenes->sceneRenderer.get() == settledRenderer_ && !atLoadingScreen &&
            !atFactionChoice)
            settled = *clock - *settledAnimation_;
        if (settled >= links_.options.settleSecondsLimit)
        {
            const std::size_t building = worldModelBuildsRunning();
            if (building == 0)
            {
                settleCompleted_ = true;
                return true;
            }
            if (!settleWaitLogged_)
            {
                settleWaitLogged_ = true;
                SessionLogPrintf("settle: the run's end waits for %zu model build(s)", building);
            }
        }
    }
    if (links_.options.secondsLimit <= 0.0 ||
        static_cast<double>(now - links_.runStart) / 1e9 < links_.options.secondsLimit)
        return false;
    // A scripted run whose time limit came first ends early: its last frame is not the settled
    // picture it was asked for, which the report and the log say.
    if (links_.options.settleSecondsLimit > 0.0 && !settleCutLogged_)
    {
        settleCutLogged_ = true;
        if (settledAt_ == 0)
            SessionLogPrintf("settle: the run's %.0f s time limit came before it settled",
                             links_.options.secondsLimit);
        else
            SessionLogPrintf("settle: the run's %.0f s time limit came %.1f s (wall) into its %.1f s settle",
                             links_.options.secondsLimit, static_cast<double>(now - settledAt_) / 1e9,
                             links_.options.settleSecondsLimit);
    }
    return true;
}

std::size_t RunLimits::worldModelBuildsRunning() const
{
    if (!links_.world || !links_.world->inWorld())
        return 0;
    std::size_t running = links_.world->frame().models.running();
    if (links_.scenes)
        running += links_.scenes->playerBuildsRunning();
    return running;
}

std::optional<double> RunLimits::sceneAnimationSeconds() const
{
    if (!links_.scenes || !links_.scenes->sceneRenderer)
        return std::nullopt;
    return links_.scenes->sceneRenderer->frameState().animationSeconds;
}

void RunLimits::markSettled()
{
    settledAt_ = MonotonicNanoseconds();
    settledAnimation_ = sceneAnimationSeconds();
    settledRenderer_ = links_.scenes ? links_.scenes->sceneRenderer.get() : nullptr;
}

} // namespace native
