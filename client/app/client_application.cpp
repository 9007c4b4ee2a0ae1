#include "client/app/client_application.h"

#include "client/app/client_window.h"
#include "client/app/frame_clock.h"
#include "client/app/frame_presenter.h"
#include "client/app/main_window.h"
#include "client/foundation/session_log.h"
#include "client/settings/d3d12_settings.h"
#include "client/settings/original_config.h"
#include "client/settings/player_settings_folder.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_scene.h"
#include "platform/waitable_timer.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

namespace native
{
namespace
{

constexpr std::uint32_t kMinimisedInputWaitMs = 50;

// The settings are range-checked when read; a negative value would show as 0.
std::uint32_t Unsigned(std::int32_t value)
{
    return static_cast<std::uint32_t>(std::max(value, 0));
}

// A run somebody watches: no report, probe or bound.
bool WantsWindowOnScreen(const LaunchOptions& options)
{
    return options.reportPath.empty() && !options.probeOnly && options.frameLimit == 0 &&
           options.secondsLimit == 0.0;
}

// A 32 x 32 arrow, white with a black outline, its tip at the hot spot (0, 0).
platform::CursorImage GeneratedArrow()
{
    constexpr int kSize = 32;
    platform::CursorImage image{kSize, kSize, 0, 0, std::vector<std::uint8_t>(kSize * kSize * 4, 0)};
    auto put = [&](int x, int y, std::uint8_t value)
    {
        std::uint8_t* pixel = &image.rgba[static_cast<std::size_t>((y * kSize + x) * 4)];
        pixel[0] = pixel[1] = pixel[2] = value;
        pixel[3] = 0xFF;
    };
    for (int y = 0; y < 20; ++y)
    {
        const int width = std::min(y, 12) + 1; // the triangle widens to the wings
        for (int x = 0; x < width; ++x)
        {
            const bool edge = x == 0 || x == width - 1 || y == 19;
            put(x, y, edge ? 0x00 : 0xFF);
        }
    }
    return image;
}

// A 32 x 32 solid square with a one-pixel dark border.
platform::CursorImage GeneratedIcon()
{
    constexpr int kSize = 32;
    platform::CursorImage image{kSize, kSize, 0, 0, std::vector<std::uint8_t>(kSize * kSize * 4, 0)};
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            const bool edge = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1;
            std::uint8_t* pixel = &image.rgba[static_cast<std::size_t>((y * kSize + x) * 4)];
            pixel[0] = edge ? 0x20 : 0x30;
            pixel[1] = edge ? 0x20 : 0x60;
            pixel[2] = edge ? 0x20 : 0xA0;
            pixel[3] = 0xFF;
        }
    }
    return image;
}

} // namespace

void RegisterClientWindowResources()
{
    platform::RegisterCursorResource(kClientCursorResource, GeneratedArrow());
    platform::RegisterIconResource(kClientIconResource, GeneratedIcon());
}

SplashState SplashStateAt(double x, bool ostrelArtwork)
{
    SplashState state;
    if (!ostrelArtwork)
    {
        state.active = x < 3.0;
        state.fade = static_cast<float>(std::clamp(std::min((3.0 - x) / 0.35, x / 0.35), 0.0, 1.0));
        state.finished = x >= 3.0;
        return state;
    }
    if (x < 4.001)
    {
        state.active = true;
        state.fade = static_cast<float>(std::clamp(std::min(4.001 - x, x), 0.0, 1.0));
        return state;
    }
    state.fade = static_cast<float>(std::min(x - 4.001, 1.0)); // the login fading in
    state.finished = x >= 5.001;
    return state;
}

// Pacing's view of the application: its clock, its flags, and the wait on the swap chain's
// latency object, the pacing timer and the window's input.
class ClientApplication::Pacing final : public PacingHost
{
  public:
    explicit Pacing(ClientApplication& app) : app_(app) {}

    std::int64_t now() override { return MonotonicNanoseconds(); }
    bool quitRequested() override { return app_.quitRequested_; }
    bool runLimitReached() override
    {
        const LaunchOptions& options = app_.options_;
        if (options.frameLimit != 0 && app_.report_.render.presented_frames >= options.frameLimit)
        {
            return true;
        }
        return options.secondsLimit > 0.0 &&
               static_cast<double>(now() - app_.runStart_) / 1e9 >= options.secondsLimit;
    }
    bool isForeground() override { return app_.isForeground(); }
    bool remoteSession() override { return app_.routing().remoteSession; }
    bool hasLatencyObject() override { return app_.presenter_->latencyDescriptor() >= 0; }
    void pumpMessages() override { app_.pumpMessages(); }
    bool ensurePacingTimer() override
    {
        if (!app_.pacingTimer_ && !app_.pacingTimerTried_)
        {
            // Only one kind of timer exists here; a timer that cannot be had is tolerated
            // and the wait falls back to short time-outs.
            app_.pacingTimerTried_ = true;
            if (std::optional<platform::WaitableTimer> timer = platform::WaitableTimer::Create(true))
            {
                app_.pacingTimer_ = std::make_unique<platform::WaitableTimer>(std::move(*timer));
            }
        }
        return app_.pacingTimer_ != nullptr;
    }
    bool armPacingTimer(std::int64_t due100ns) override
    {
        return app_.pacingTimer_ && app_.pacingTimer_->setRelative(due100ns);
    }
    PacingWaitOutcome wait(bool latencyObject, bool timer, std::uint32_t timeoutMs) override
    {
        std::vector<int> descriptors;
        if (latencyObject)
        {
            descriptors.push_back(app_.presenter_->latencyDescriptor());
        }
        if (timer)
        {
            descriptors.push_back(app_.pacingTimer_->fd());
        }
        const std::uint32_t result =
            platform::WaitForObjectsOrInput(descriptors, timeoutMs, app_.window_->inputDescriptor());
        if (result == platform::kWaitFailed)
        {
            return PacingWaitOutcome::Failed;
        }
        if (result == platform::kWaitObject0 + descriptors.size())
        {
            return PacingWaitOutcome::Input;
        }
        if (latencyObject && result == platform::kWaitObject0)
        {
            return PacingWaitOutcome::LatencySignalled;
        }
        if (timer && result == platform::kWaitObject0 + descriptors.size() - 1)
        {
            app_.pacingTimer_->reset();
        }
        return PacingWaitOutcome::TimerOrTimeout;
    }

  private:
    ClientApplication& app_;
};

ClientApplication::ClientApplication(const LaunchOptions& options, RunReport& report,
                                     const WorldScene& loginScene, ClientPlatform platform)
    : options_(options), report_(report), loginScene_(loginScene), platform_(std::move(platform)),
      ownRouting_(std::make_unique<WindowRouting>())
{
    // Without the authority the performance page closes and its edits are dropped.
    perfFeed_.discardOptionsEdits = [this]
    {
        if (overlaySources_.discardOptionsEdits)
        {
            overlaySources_.discardOptionsEdits();
        }
        overlaySources_.optionsOpen = false;
    };
}

void ClientApplication::setLoginSession(LoginConnection connection)
{
    loginSession_ = std::move(connection); // releases a connection already held
}

// The scripted sign-in's driver runs once the login screen it types into exists; until then
// the credentials are only held, protected, and wiped with the application.
void ClientApplication::setAutoLogin(std::unique_ptr<AutoLoginCredentials> credentials)
{
    autoLoginCredentials_ = std::move(credentials);
    report_.frontEnd.auto_login = true;
}

bool ClientApplication::isForeground() const
{
    return window_ && routing().active && !routing().sessionLocked && window_->ownsForeground();
}

bool ClientApplication::isMeasuringFrames() const
{
    return (overlaySources_.optionsOpen && overlaySources_.optionsPage == kPerformanceOptionsPage) ||
           perfRecorder_ != nullptr;
}

WindowRouting& ClientApplication::routing()
{
    return mainWindow_ ? mainWindow_->routing : *ownRouting_;
}

const WindowRouting& ClientApplication::routing() const
{
    return mainWindow_ ? mainWindow_->routing : *ownRouting_;
}

void ClientApplication::createWindow()
{
    if (platform_.createWindowSystem)
    {
        windows_ = platform_.createWindowSystem();
    }
    else if (!platform_.createWindow && WantsWindowOnScreen(options_))
    {
        windows_ = platform::CreateSdlWindowSystem(); // nothing without a display
    }
    if (!windows_)
    {
        windows_ = platform::CreateHeadlessWindowSystem().system;
    }
    RegisterClientWindowResources();
    window_ = platform_.createWindow ? platform_.createWindow(*windows_, *this)
                                     : CreateRoutedWindow(*windows_, *this);
    mainWindow_ = window_->mainWindow();
}

void ClientApplication::requestQuit(const char* reason)
{
    quitRequested_ = true;
    if (quitLogged_)
    {
        return;
    }
    quitLogged_ = true;
    const bool network = !report_.login.network_error.empty();
    const bool world = !report_.world.world_error.empty();
    SessionLogPrintf("quit requested: %s%s%s%s%s", reason ? reason : "", network ? "; network: " : "",
                     report_.login.network_error.c_str(), world ? "; world: " : "",
                     report_.world.world_error.c_str());
}

// Alt+Enter. The options window and the saved display keys join this with the options code.
void ClientApplication::toggleFullscreenMode()
{
    if (!mainWindow_)
    {
        return;
    }
    std::string error;
    if (!mainWindow_->toggleFullscreenMode(optionsChoiceIsFullscreen(), error))
    {
        report_.frontEnd.character_error = error;
    }
}

// The interface viewport is the client area in interface units. The interface scale stays
// as it is until the DPI-aware scaling arrives with the options code.
void ClientApplication::updateUiViewport(int clientWidth, int clientHeight)
{
    WindowRouting& state = routing();
    if (!(state.uiScale > 0.0) || !std::isfinite(state.uiScale))
    {
        state.uiScale = 1.0;
    }
    state.viewportWidth = static_cast<std::int32_t>(std::lround(clientWidth / state.uiScale));
    state.viewportHeight = static_cast<std::int32_t>(std::lround(clientHeight / state.uiScale));
}

bool ClientApplication::call(InputCall which, const InputArgs& args)
{
    switch (which)
    {
    case InputCall::requestQuit:
        requestQuit(args.text);
        return true;
    case InputCall::toggleFullscreenMode:
        toggleFullscreenMode();
        return true;
    case InputCall::updateUiViewport:
        updateUiViewport(args.x, args.y);
        return true;
    case InputCall::ReleaseMouseCapture:
        if (windows_)
        {
            windows_->releaseCapture();
        }
        return true;
    default:
        // The front-end screens, the world and its windows are not part of this program yet.
        return false;
    }
}

ScreenState ClientApplication::state() const
{
    ScreenState screen;
    screen.ostrelArtwork = loginScene_.ostrelArtwork;
    screen.splashOrLoading = splashPending_;
    return screen;
}

std::int32_t ClientApplication::HitTestLoginScreen(int, int)
{
    return 0;
}

bool ClientApplication::HitTestCharacterModel(int, int)
{
    return false;
}

std::int32_t ClientApplication::HitTestServerRow(int, int)
{
    return -1;
}

UiRect ClientApplication::LoginFieldRect(int)
{
    return {};
}

void ClientApplication::setServerFirstVisible(std::uint64_t) {}

void ClientApplication::setHighlightedServerRow(std::int32_t) {}

bool ClientApplication::matchesKeyAction(std::size_t, std::uint8_t) const
{
    return false;
}

bool ClientApplication::exitRequested() const
{
    if (quitRequested_)
    {
        return true;
    }
    if (options_.frameLimit != 0 && report_.render.presented_frames >= options_.frameLimit)
    {
        return true;
    }
    return options_.secondsLimit > 0.0 &&
           static_cast<double>(MonotonicNanoseconds() - runStart_) / 1e9 >= options_.secondsLimit;
}

void ClientApplication::pumpMessages()
{
    if (window_->pumpMessages())
    {
        quitRequested_ = true;
    }
}

void ClientApplication::pacePresentation()
{
    Pacing host(*this);
    pacer_.pace(host, caps_, options_.benchmark);
}

// The renderer settings in force. A settings file the strict readers refuse leaves the
// defaults, as the options window does.
void ClientApplication::loadGameOptions()
{
    configPath_ = PlayerSettingsFolder();
    try
    {
        renderer_ = ReadRendererSettings(configPath_);
    }
    catch (const std::exception&)
    {
        renderer_ = RendererSettings{};
    }
    try
    {
        sceneQuality_ = ReadSceneQualitySettings(configPath_);
    }
    catch (const std::exception&)
    {
        sceneQuality_ = SceneQualitySettings{};
    }
    caps_ = FrameCaps{renderer_.frameLimit, renderer_.backgroundFrameLimit, renderer_.remoteFrameLimit};
}

void ClientApplication::advanceSplash(std::int64_t now)
{
    const double x = static_cast<double>(now - splashStart_) / 1e9;
    if (!std::isfinite(x) || x < 0.0)
    {
        throw std::runtime_error("Invalid startup elapsed time");
    }
    if (!splashPending_)
    {
        return;
    }
    const SplashState splash = SplashStateAt(x, loginScene_.ostrelArtwork);
    if (!splash.active && report_.run.startup_splash_seconds == 0.0)
    {
        report_.run.startup_splash_seconds = x;
    }
    // The automation state machine ends the splash at once; it comes with --auto-login's
    // driver.
    if (splash.finished)
    {
        splashPending_ = false;
        loginRevealTime_ = now;
        report_.run.startup_sequence_seconds = x;
        // The login controls are enabled and focused here once the front-end screens exist.
    }
}

// The per-frame updates in their fixed order: the login screen, the scripted sign-in, the
// interface sounds, the world (with effects and world-bound windows), the world music, the
// chat box, the point-shop preview, the player menu, the union party window, the name
// labels, the status minibar, the display-mode countdown and the interface viewport. Each
// subsystem adds its call here as it arrives; none of them exists in this program yet.
void ClientApplication::runFrameUpdates() {}

void ClientApplication::writePerfCsvHeader()
{
    if (options_.perfCsvPath.empty())
    {
        return;
    }
    PerfPreambleInput input;
    input.adapter = report_.render.adapter;
    input.driverVersion = report_.render.driver_version;
    input.width = report_.render.width;
    input.height = report_.render.height;
    input.vsync = renderer_.vsync;
    input.allowTearing = renderer_.allowTearing;
    input.tearingSupported = tearingSupported_;
    input.frameLimit = renderer_.frameLimit;
    input.backgroundFrameLimit = renderer_.backgroundFrameLimit;
    input.remoteFrameLimit = renderer_.remoteFrameLimit;
    input.remoteSession = routing().remoteSession;
    input.maxFrameLatency = renderer_.maxFrameLatency;
    input.anisotropy = renderer_.anisotropy;
    input.textureSharpness = renderer_.textureSharpness;
    input.msaa = static_cast<unsigned>(sceneQuality_.msaa);
    input.renderScalePercent = sceneQuality_.renderScale;
    input.warmupSeconds = options_.perfWarmupSeconds;
    input.durationSeconds = options_.perfDurationSeconds;
    input.benchmarkPresentInterval0 = options_.benchmark;
    if (perfRecorder_)
    {
        std::unique_ptr<PerfRecorder> earlier = std::move(perfRecorder_);
        earlier->close();
    }
    perfRecorder_ = std::make_unique<PerfRecorder>(std::filesystem::path(options_.perfCsvPath),
                                                   options_.perfWarmupSeconds, options_.perfDurationSeconds,
                                                   BuildPerfSummaryPreamble(input));
}

// Only world frames are measured. The GPU, map and terrain figures join the sample with the
// renderer and the world session.
void ClientApplication::recordPerfSample()
{
    if (!perfRecorder_ || !worldEntered_)
    {
        return;
    }
    const std::int64_t now = MonotonicNanoseconds();
    if (perfStart_ == 0)
    {
        perfStart_ = now;
    }
    perfSample_.frame = report_.render.presented_frames - 1;
    perfSample_.frameMs = framePeriodMs_;
    perfSample_.cpuUpdateMs = updateMs_;
    perfSample_.cpuPaceWaitMs = paceWaitMs_;
    perfSample_.width = report_.render.width;
    perfSample_.height = report_.render.height;
    perfSample_.frameLimit = EffectiveFrameCap(caps_, isForeground(), routing().remoteSession);
    if (!perfRecorder_->addFrame(perfSample_, static_cast<double>(now - perfStart_) / 1e9))
    {
        std::unique_ptr<PerfRecorder> finished = std::move(perfRecorder_);
        finished->close();
    }
}

void ClientApplication::setAuthorityLevel(std::uint8_t level)
{
    authorityLevel_ = level;
    authority_ = AuthorityFlag(level);
}

void ClientApplication::feedPerfOverlay()
{
    PerfFeedInput& input = perfFeed_;
    const OverlaySources& sources = overlaySources_;
    input.optionsOpen = sources.optionsOpen;
    input.optionsPage = sources.optionsPage;
    input.authority = authority_;
    input.overlayOn = sources.perfOverlayOn;
    if (presenter_)
    {
        presenter_->describePerfFeed(input);
    }
    // The GPU layer has no video-memory query, so the overlay shows the figures as unavailable.
    input.renderWidth = report_.render.width;
    input.renderHeight = report_.render.height;
    input.sceneQualitySettings.emplace(Unsigned(sceneQuality_.msaa), Unsigned(sceneQuality_.renderScale));
    input.vsync = renderer_.vsync;
    input.allowTearing = renderer_.allowTearing;
    input.tearingSupported = tearingSupported_;
    input.maxFrameLatency = Unsigned(renderer_.maxFrameLatency);
    input.frameLimit = Unsigned(renderer_.frameLimit);
    input.anisotropy = Unsigned(renderer_.anisotropy);
    input.textureSharpness = Unsigned(renderer_.textureSharpness);
    input.worldEntered = worldEntered_;
    input.world = sources.world;
    input.playerPosition = sources.playerPosition;
    input.paceWaitMs = paceWaitMs_;
    // The terrain cell counts join with the world renderer.
    FeedPerfOverlay(overlays_, input, MonotonicNanoseconds());
}

void ClientApplication::feedWorldOverlay(UiFrameSnapshot& snapshot)
{
    WorldFeedInput& input = worldFeed_;
    const OverlaySources& sources = overlaySources_;
    input.worldEntered = worldEntered_;
    input.authority = authority_;
    input.overlayOn = sources.worldOverlayOn;
    input.world = sources.world;
    input.playerPosition = sources.playerPosition;
    input.authorityLevel = authorityLevel_;
    input.statusValue = sources.statusValue;
    input.statusEntries = sources.statusEntries;
    // Map names come from the message table, which arrives with the world's data; until then
    // the map shows by its id alone.
    FeedWorldOverlay(overlays_, input, MonotonicNanoseconds(), snapshot);
}

FrameTimeStats ClientApplication::gpuFrameTimes() const
{
    return presenter_ ? presenter_->gpuFrameTimes() : FrameTimeStats{};
}

void ClientApplication::Run()
{
    runStart_ = MonotonicNanoseconds();
    runStarted_ = true;

    // Window, device and swap chain; the renderer loads the game options on creation.
    createWindow();
    loadGameOptions();
    PresenterSetup setup;
    setup.warp = options_.warp;
    setup.debugLayer = options_.debugLayer;
    setup.benchmark = options_.benchmark;
    setup.verifyPreview = options_.verifyPreview;
    setup.loginScene = options_.liveLoginScene;
    setup.capturePath = options_.capturePath;
    setup.settings = renderer_;
    setup.width = report_.render.width;
    setup.height = report_.render.height;
    setup.nativeWindow = window_->nativeSurface();
    setup.pumpMessages = [this] { pumpMessages(); };
    setup.measuringFrames = [this] { return isMeasuringFrames(); };
    setup.recordScene = platform_.recordScene;
    setup.frameInterface = [this](UiFrameSnapshot& snapshot)
    {
        feedPerfOverlay();
        feedWorldOverlay(snapshot);
    };
    presenter_ = platform_.createPresenter ? platform_.createPresenter(setup, report_)
                                           : CreateRendererPresenter(setup, report_);
    tearingSupported_ = presenter_->tearingSupported();
    // The renderer's entry in the window menu; the window procedure answers its command.
    if (mainWindow_)
    {
        platform::WindowSystem& windows = mainWindow_->windows();
        if (!windows.appendSystemMenuSeparator(mainWindow_->handle()) ||
            !windows.appendSystemMenuItem(mainWindow_->handle(), kRendererSettingsCommand,
                                          u"D3D12 renderer settings..."))
        {
            throw std::runtime_error("Cannot add D3D12 renderer settings to the window menu");
        }
    }

    report_.frontEnd.login_interface_profile = loginScene_.ostrelArtwork ? "ostrel" : "varrow";
    if (options_.loadingPreviewMap && !loginScene_.ostrelArtwork)
    {
        throw std::runtime_error("Offline loading preview requires the Ostrel artwork profile");
    }
    if (options_.serverPreview && !loginScene_.ostrelArtwork)
    {
        throw std::runtime_error("Offline server-screen preview requires the Ostrel artwork profile");
    }

    window_->show();
    try
    {
        loadGameOptions();
    }
    catch (const std::exception& error)
    {
        report_.frontEnd.character_error = std::string("Display mode not restored: ") + error.what();
    }

    const bool preview =
        options_.selectPreview || options_.serverPreview || options_.loadingPreviewMap.has_value();
    splashPending_ = options_.liveLoginScene && !preview && options_.frameLimit == 0;
    splashStart_ = MonotonicNanoseconds();

    report_.run.status = "running";
    SessionLogPrintf("startup: window shown (%.0f ms in Run)",
                     static_cast<double>(MonotonicNanoseconds() - runStart_) / 1e6);
    writePerfCsvHeader();

    while (!exitRequested())
    {
        const std::int64_t t0 = MonotonicNanoseconds();
        pumpMessages();
        advanceSplash(MonotonicNanoseconds());
        if (exitRequested())
        {
            break;
        }
        runFrameUpdates();
        if (window_->minimised() || routing().sessionDisconnected)
        {
            // Only a pause before the next pass: a failed wait costs nothing but the pause.
            platform::WaitForObjectsOrInput({}, kMinimisedInputWaitMs, window_->inputDescriptor());
            continue;
        }
        if (routing().resizePending)
        {
            routing().resizePending = false;
            presenter_->requestResize(routing().pendingClientWidth, routing().pendingClientHeight);
            presenter_->applyPendingResize(report_);
        }
        const std::int64_t t1 = MonotonicNanoseconds();
        pacePresentation();
        const std::int64_t t2 = MonotonicNanoseconds();
        updateMs_ = static_cast<double>(t1 - t0) / 1e6;
        paceWaitMs_ = static_cast<double>(t2 - t1) / 1e6;
        framePeriodMs_ = lastFrameEnd_ != 0 ? static_cast<double>(t2 - lastFrameEnd_) / 1e6 : 0.0;
        lastFrameEnd_ = t2;
        if (exitRequested())
        {
            break;
        }
        presenter_->renderFrame(report_);
        const std::int64_t t3 = MonotonicNanoseconds();
        AddFrameTimingSample(report_.run.frame_timing, static_cast<double>(t3 - t1) / 1e6);
        recordPerfSample();
    }
    shutdownAfterLoop();
}

void ClientApplication::shutdownAfterLoop()
{
    SessionLogPrintf("shutdown: main loop ended");
    if (perfRecorder_)
    {
        std::unique_ptr<PerfRecorder> recorder = std::move(perfRecorder_);
        recorder->close();
    }
    presenter_->drainGpuQueue();
    // The final capture frame: the picture --capture writes is the frame drawn after the loop.
    if (!options_.capturePath.empty() && presenter_->hasPresentedFrame() && !window_->minimised() &&
        !routing().sessionDisconnected)
    {
        presenter_->releasePreviewReadbacks();
        presenter_->renderFrame(report_);
        presenter_->drainGpuQueue();
    }
    shuttingDown_ = true;
    presenter_->readUiSnapshotRegions(report_);
    // The scene renderers' visibility counters join the report here once they exist.
    OriginalConfigBatch batch(configPath_);
    // No world session can exist yet, so there is none to stop.
    SessionLogPrintf("shutdown: device drained, world stopped");
    // The login choices and the world window positions are written into the batch here by
    // their screens.
    if (options_.verifyPreview)
    {
        presenter_->verifyPreviewReadback(report_, true);
    }
    const std::int64_t commitStart = MonotonicNanoseconds();
    const std::size_t keys = batch.commit();
    SessionLogPrintf("shutdown: settings saved (%zu keys, commit %.0f ms)", keys,
                     static_cast<double>(MonotonicNanoseconds() - commitStart) / 1e6);
    presenter_->recordDebugLayerMessages(report_);
    if (report_.render.debug_error_count != 0 || report_.render.debug_messages_discarded != 0)
    {
        throw std::runtime_error("D3D12 debug errors or diagnostic overflow; see debug_messages and counts");
    }
    report_.run.status = "success";
    report_.run.elapsed_seconds_including_setup =
        static_cast<double>(MonotonicNanoseconds() - runStart_) / 1e9;
}

ClientApplication::~ClientApplication()
{
    SessionLogPrintf("shutdown: ClientApplication destructor");
    // The world session's stop flag and the background tasks are joined here once they exist.
    SessionLogPrintf("shutdown: workers stopped");
    bool drainFailed = false;
    if (!shuttingDown_ && presenter_)
    {
        try
        {
            presenter_->drainGpuQueue();
        }
        catch (...)
        {
            drainFailed = true;
        }
    }
    if (presenter_)
    {
        try
        {
            presenter_->recordDebugLayerMessages(report_);
        }
        catch (...)
        {
            // The report keeps what it had.
        }
        // The GPU objects go before the window they present on. After a failed drain on a
        // device that is still alive the GPU may yet use them: they are abandoned, not freed.
        if (drainFailed && !presenter_->deviceRemoved())
        {
            static_cast<void>(presenter_.release());
        }
        presenter_.reset();
    }
    pacingTimer_.reset();
    SessionLogPrintf("shutdown: device drained");
    if (window_)
    {
        window_->destroy();
        window_.reset();
    }
    SessionLogPrintf("shutdown: window destroyed");
    loginSession_.release();
    if (autoLoginCredentials_)
    {
        WipeAutoLoginCredentials(*autoLoginCredentials_);
    }
    SessionLogPrintf("shutdown: destructor body done, members follow");
}

} // namespace native
