#pragma once
// When a run ends by itself: its frame limit, its time limit, and a scripted run's settle time,
// counted by the settled scene's animation clock and waiting for the world's models.

#include <cstdint>
#include <memory>
#include <optional>

namespace native
{

class ApplicationScenes;
class AutoLoginSession;
class FrontEnd;
class SceneRenderer;
class WorldEntryFlow;
struct LaunchOptions;
struct RunReport;

// What the limits read of the client; each part held by a pointer may still be empty.
struct RunLimitLinks
{
    const LaunchOptions& options;
    const RunReport& report;
    const std::unique_ptr<AutoLoginSession>& autoLogin;
    const std::unique_ptr<FrontEnd>& frontEnd;
    const std::unique_ptr<ApplicationScenes>& scenes;
    const std::unique_ptr<WorldEntryFlow>& world;
    const std::int64_t& runStart; // when Run began
};

class RunLimits
{
  public:
    explicit RunLimits(RunLimitLinks links) : links_(links) {}

    // The run's frame, time or world-time limit has been reached at now.
    bool reached(std::int64_t now);
    // Marks the moment the scripted run settled: its wall time and the scene's animation clock.
    void markSettled();
    // A change of map during the settle starts it again on the new map.
    void restartSettle() { settledAt_ = 0; }
    bool settled() const { return settledAt_ != 0; }
    // When it settled (0: not yet).
    std::int64_t settledAt() const { return settledAt_; }
    // The scripted run ended at the end of its settle time.
    bool settleCompleted() const { return settleCompleted_; }

  private:
    // The world's monster, NPC and player models still being assembled (0 off the world).
    std::size_t worldModelBuildsRunning() const;
    // The shown scene renderer's animation clock (none without one): it advances at most 0.1 s a
    // frame, so on a slow machine it runs behind the wall clock.
    std::optional<double> sceneAnimationSeconds() const;

    RunLimitLinks links_;
    std::int64_t settledAt_ = 0; // when the scripted sign-in reached its screen or the world (0: not yet)
    std::optional<double> settledAnimation_;         // the scene's animation clock at that moment
    const SceneRenderer* settledRenderer_ = nullptr; // whose clock that is
    bool settleWaitLogged_ = false;                  // the settled run's end waits for the world's models
    bool settleCompleted_ = false;
    bool settleCutLogged_ = false; // its time limit ended it before that
};

} // namespace native
