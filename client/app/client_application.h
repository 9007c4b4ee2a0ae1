#pragma once
// The one object that holds the running game client: the run's options and report, the
// login scene, the window and renderer, the login connection, the main loop with its
// pacing, and the two halves of the orderly shutdown.

#include "client/app/frame_pacing.h"
#include "client/app/login_connection.h"
#include "client/foundation/auto_login.h"
#include "client/foundation/perf_recorder.h"
#include "client/foundation/run_report.h"
#include "client/settings/d3d12_settings.h"
#include "client/settings/launch_options.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform
{
class WaitableTimer;
}

namespace native
{

class ClientWindow;
class FramePresenter;
struct WorldScene;

// The splash's state x seconds after it began, for the older or the Ostrel artwork.
struct SplashState
{
    bool active = false;
    bool finished = false;
    float fade = 0.0f;
};
SplashState SplashStateAt(double seconds, bool ostrelArtwork);

// Where Run gets its window and renderer. The defaults are headless.
struct ClientPlatform
{
    std::unique_ptr<ClientWindow> (*createWindow)() = nullptr;
    std::unique_ptr<FramePresenter> (*createPresenter)() = nullptr;
};

class ClientApplication
{
  public:
    // The report and the scene are borrowed for the life of the object.
    ClientApplication(const LaunchOptions& options, RunReport& report, const WorldScene& loginScene,
                      ClientPlatform platform = {});
    ~ClientApplication();
    ClientApplication(const ClientApplication&) = delete;
    ClientApplication& operator=(const ClientApplication&) = delete;

    // Takes the connection; one already held is released first.
    void setLoginSession(LoginConnection connection);

    // Takes the --auto-login credentials; the application holds them until it ends.
    void setAutoLogin(std::unique_ptr<AutoLoginCredentials> credentials);

    // Start-up, the main loop and the first half of the shutdown. Called once.
    void Run();

    bool isForeground() const;
    void pacePresentation();

    // The CPU figures of the last drawn frame, in milliseconds.
    double framePeriodMs() const { return framePeriodMs_; }
    double updateMs() const { return updateMs_; }
    double paceWaitMs() const { return paceWaitMs_; }

  private:
    class Pacing;

    bool exitRequested() const;
    void pumpMessages();
    void advanceSplash(std::int64_t now);
    void runFrameUpdates();
    void loadGameOptions();
    void shutdownAfterLoop();
    void writePerfCsvHeader();
    void recordPerfSample();

    LaunchOptions options_;
    RunReport& report_;
    const WorldScene& loginScene_;
    ClientPlatform platform_;

    LoginConnection loginSession_;
    std::filesystem::path configPath_;
    FrameCaps caps_;
    RendererSettings renderer_;
    SceneQualitySettings sceneQuality_;
    std::unique_ptr<AutoLoginCredentials> autoLoginCredentials_;

    // --perf-csv: the recorder, its first sample's time and the sample of the last frame.
    std::unique_ptr<PerfRecorder> perfRecorder_;
    std::int64_t perfStart_ = 0;
    PerfFrameSample perfSample_;
    bool worldEntered_ = false;
    bool tearingSupported_ = false;

    std::unique_ptr<ClientWindow> window_;
    std::unique_ptr<FramePresenter> presenter_;

    bool quitRequested_ = false;
    bool active_ = true;
    bool sessionLocked_ = false;
    bool sessionDisconnected_ = false;
    bool remoteSession_ = false;
    bool shuttingDown_ = false;
    bool runStarted_ = false;
    bool splashPending_ = false;
    std::int64_t runStart_ = 0;
    std::int64_t splashStart_ = 0;
    std::int64_t loginRevealTime_ = 0;
    FramePacer pacer_;
    std::unique_ptr<platform::WaitableTimer> pacingTimer_;
    bool pacingTimerTried_ = false;
    double framePeriodMs_ = 0.0;
    double updateMs_ = 0.0;
    double paceWaitMs_ = 0.0;
    std::int64_t lastFrameEnd_ = 0;
};

} // namespace native
