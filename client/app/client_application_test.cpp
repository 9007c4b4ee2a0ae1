#include "client/app/client_application.h"

#include "client/app/client_window.h"
#include "client/app/frame_clock.h"
#include "client/app/frame_presenter.h"
#include "client/app/login_connection.h"
#include "client/app/main_window.h"
#include "client/app/player_settings_start.h"
#include "client/app/startup_splash.h"
#include "client/app/world_entry_flow.h"
#include "client/foundation/session_log.h"
#include "client/render/front_end_draw_state.h"
#include "client/render/front_end_overlays.h"
#include "client/render/front_end_screen_hooks.h"
#include "client/render/scene_frame_targets.h"
#include "client/settings/character_option_state.h"
#include "client/settings/player_settings.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/world_scene.h"
#include "platform/close_request.h"
#include "platform/net_socket.h"
#include "platform/test_temp_folder.h"
#include "platform/window.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/world_side_writers.h"
#include "tools/fixtures/world_writers.h"
#include "tools/realm/own_address.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace native
{
namespace
{

TEST(Splash, StateAlongBothArtworkGenerations)
{
    const struct
    {
        double x;
        bool ostrel;
        bool active;
        bool finished;
        float fade;
    } cases[] = {
        {0.0, false, true, false, 0.0f},  {0.175, false, true, false, 0.5f},
        {1.5, false, true, false, 1.0f},  {2.825, false, true, false, 0.5f},
        {3.0, false, false, true, 0.0f},  {0.5, true, true, false, 0.5f},
        {4.0, true, true, false, 0.001f}, {4.501, true, false, false, 0.5f},
        {5.001, true, false, true, 1.0f},
    };
    for (const auto& c : cases)
    {
        const SplashState state = SplashStateAt(c.x, c.ostrel);
        EXPECT_EQ(state.active, c.active) << c.x << " " << c.ostrel;
        EXPECT_EQ(state.finished, c.finished) << c.x << " " << c.ostrel;
        EXPECT_NEAR(state.fade, c.fade, 1e-4) << c.x << " " << c.ostrel;
    }
}

// Every reading of the test clock moves it 1 ms on.
std::int64_t g_clock = 0;
std::int64_t SteppingClock()
{
    return g_clock += 1'000'000;
}

int g_pumps = 0;
int g_quitAtPump = 0;
int g_terminateAtPump = 0; // raises SIGTERM at this pump
bool g_destroyed = false;

class ScriptedWindow final : public ClientWindow
{
  public:
    bool pumpMessages() override
    {
        ++g_pumps;
        if (g_pumps == g_terminateAtPump)
        {
            std::raise(SIGTERM);
        }
        return g_pumps == g_quitAtPump;
    }
    bool minimised() const override { return false; }
    bool ownsForeground() const override { return true; }
    int inputDescriptor() const override { return -1; }
    void show() override {}
    void destroy() override { g_destroyed = true; }
};

std::unique_ptr<ClientWindow> MakeScriptedWindow(platform::WindowSystem&, InputHost&)
{
    return std::make_unique<ScriptedWindow>();
}

// The scripted window over the given renderer (the headless one unless told otherwise).
ClientPlatform ScriptedPlatform(PresenterFactory presenter = HeadlessPresenterFactory())
{
    ClientPlatform platform;
    platform.createWindow = MakeScriptedWindow;
    platform.createPresenter = std::move(presenter);
    return platform;
}

// Player settings of the run land in a temporary folder.
class Application : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, temp_.path().c_str(), 1);
        }
        g_clock = 0;
        g_pumps = 0;
        g_quitAtPump = 0;
        g_terminateAtPump = 0;
        g_destroyed = false;
        SetMonotonicSourceForTesting(SteppingClock);
        options_.benchmark = true; // no pacing waits on the real timer
    }
    void TearDown() override
    {
        SetMonotonicSourceForTesting(nullptr);
        for (const auto& [name, value] : saved_)
        {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

    platform::TestTempFolder temp_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    LaunchOptions options_;
    RunReport report_;
    WorldScene scene_;
};

TEST_F(Application, QuitFromTheMessagePumpEndsTheLoopBeforeTheNextFrame)
{
    g_quitAtPump = 3;
    {
        ClientApplication application(options_, report_, scene_, ScriptedPlatform());
        application.Run();
        EXPECT_EQ(report_.render.presented_frames, 2u);
        EXPECT_EQ(report_.run.frame_timing.count, 2u);
        EXPECT_EQ(report_.run.status, "success");
        EXPECT_FALSE(g_destroyed);
    }
    EXPECT_TRUE(g_destroyed);
}

// SIGTERM (as SIGINT and SIGHUP) is a close request: the loop ends before the next frame and
// the normal shutdown runs to its end.
TEST_F(Application, TerminationSignalClosesTheGameTheNormalWay)
{
    ASSERT_TRUE(platform::InstallCloseRequestSignals());
    g_terminateAtPump = 4;
    options_.frameLimit = 50;
    {
        ClientApplication application(options_, report_, scene_, ScriptedPlatform());
        application.Run();
        EXPECT_EQ(report_.render.presented_frames, 3u);
        EXPECT_EQ(report_.run.status, "success");
    }
    EXPECT_TRUE(g_destroyed);
    EXPECT_EQ(platform::PendingCloseRequest(), SIGTERM);
    platform::RemoveCloseRequestSignals();
}

// A settings import that fails (its one rename refused here) does not stop the game: it runs
// on default settings, says why, and the import stays pending for the next start.
TEST_F(Application, AFailedSettingsImportStartsTheGameWithDefaults)
{
    const std::filesystem::path settings = temp_.path() / "Quillmere";
    std::filesystem::create_directories(settings);
    std::ofstream(settings / "CONFIG.INI") << "[VIDEO]\nGAMMA=3\n";
    static int renames;
    renames = 0;
    SetSettingsPublishHookForTesting([](const std::filesystem::path&) { return ++renames > 1; });
    const PlayerSettingsStart start = StartPlayerSettings();
    EXPECT_EQ(start.configPath, settings / "game.toml");
    EXPECT_EQ(start.notice, "The player settings could not be imported (Cannot publish original client "
                            "configuration: Access is denied.); the game starts with default settings and "
                            "imports them again at the next start.");

    renames = 0;
    g_quitAtPump = 3;
    {
        ClientApplication application(options_, report_, scene_, ScriptedPlatform());
        application.Run();
        EXPECT_EQ(report_.run.status, "success");
    }
    SetSettingsPublishHookForTesting(nullptr);
    EXPECT_TRUE(std::filesystem::exists(settings / "CONFIG.INI"));
    EXPECT_TRUE(std::filesystem::exists(settings / "settings-import.pending"));
}

TEST_F(Application, SecondsLimitCountsFromTheStartOfRun)
{
    options_.secondsLimit = 0.05; // 50 readings of the test clock
    ClientApplication application(options_, report_, scene_, ScriptedPlatform());
    application.Run();
    EXPECT_GT(report_.render.presented_frames, 0u);
    EXPECT_LT(report_.render.presented_frames, 50u);
    EXPECT_GE(report_.run.elapsed_seconds_including_setup, 0.05);
    // A seconds limit leaves the splash on; it had not finished within 50 ms.
    EXPECT_EQ(report_.run.startup_sequence_seconds, 0.0);
}

// A real frame loop on the software adapter: the scene recorder colours the frame and covers it
// with depth, and --capture writes the frame drawn after the loop.
TEST_F(Application, FramesGoThroughTheClientRendererAndTheCaptureHoldsTheLastOne)
{
    options_.warp = true;
    options_.debugLayer = true;
    options_.frameLimit = 6;
    options_.verifyPreview = true;
    const std::filesystem::path capture = temp_.path() / "frame.bmp";
    options_.capturePath = capture.u16string();
    report_.render.width = 64;
    report_.render.height = 48;
    ClientPlatform setup = ScriptedPlatform(nullptr);
    setup.recordScene = [](platform::gpu::CommandList& list, std::uint32_t, std::uint32_t, std::uint32_t,
                           SceneFrameTargets& targets, const UiFrameSnapshot&)
    {
        list.clearRenderTargetView(targets.outputTarget, {0.25f, 0.5f, 0.75f, 1.0f});
        list.clearDepthStencilView(targets.depthView, 0.5f);
    };
    ClientApplication application(options_, report_, scene_, std::move(setup));
    application.setAuthorityLevel(1);
    application.overlaySources().optionsOpen = true;
    application.overlaySources().optionsPage = kPerformanceOptionsPage;
    application.overlaySources().perfOverlayOn = true;
    application.Run();

    EXPECT_EQ(report_.run.status, "success");
    EXPECT_EQ(report_.render.presented_frames, 7u); // the six of the loop and the capture frame
    EXPECT_NE(report_.render.adapter.find("llvmpipe"), std::string::npos) << report_.render.adapter;
    EXPECT_TRUE(report_.render.debug_layer_enabled);
    EXPECT_EQ(report_.render.debug_error_count, 0u);
    EXPECT_TRUE(report_.render.preview_raster_verified);
    EXPECT_EQ(report_.render.preview_nonbackground_pixels, 64u * 48u);
    EXPECT_EQ(report_.render.login_depth_verified_geometry_pixels, 64u * 48u);
    // Three frames in flight: a slot's GPU time is read when the slot comes round again.
    const FrameTimeStats gpu = application.gpuFrameTimes();
    EXPECT_GE(gpu.count, 3u);
    EXPECT_GT(gpu.total, 0.0);
    EXPECT_GE(gpu.maximum * gpu.count, gpu.total);
    // The performance overlay shows the renderer's adapter and debug queue.
    const PerfOverlayLines& lines = application.overlayFeeds().perfLines;
    ASSERT_TRUE(lines.built);
    EXPECT_TRUE(lines.lines[2].starts_with(u"GPU llvmpipe"));
    EXPECT_TRUE(lines.lines[14].starts_with(u"D3D12 debug layer messages "));

    std::ifstream in(capture, std::ios::binary);
    const std::vector<std::uint8_t> bitmap((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    ASSERT_EQ(bitmap.size(), 54u + 64u * 48u * 4u);
    EXPECT_EQ(bitmap[0], 'B');
    EXPECT_EQ(bitmap[1], 'M');
    // The clear colour shows through the ramp of the default GAMMA step, which lifts every level.
    const GammaRamp ramp = BuildGammaRamp(GammaFactor(2));
    const auto shown = [&](int level) { return (ramp.entries[level] * 255 + 32767) / 65535; };
    for (std::size_t at = 54; at < bitmap.size(); at += 4)
    {
        ASSERT_NEAR(bitmap[at], shown(191), 1) << at; // blue
        ASSERT_NEAR(bitmap[at + 1], shown(128), 1) << at;
        ASSERT_NEAR(bitmap[at + 2], shown(64), 1) << at;
        ASSERT_EQ(bitmap[at + 3], 255) << at;
    }
}

// A presenter that notes, for every frame, whether the application measures it.
class MeasuringPresenter final : public FramePresenter
{
  public:
    MeasuringPresenter(const PresenterSetup& setup, std::vector<bool>& measured)
        : setup_(setup), measured_(measured)
    {
    }
    void renderFrame(RunReport& report) override
    {
        measured_.push_back(setup_.measuringFrames && setup_.measuringFrames());
        report.render.presented_frames += 1;
    }
    void drainGpuQueue() override {}
    int latencyDescriptor() const override { return -1; }

  private:
    PresenterSetup setup_;
    std::vector<bool>& measured_;
};

// Frames are measured (with the GPU's pipeline statistics) on the options window's
// performance page and while a perf recorder is attached.
TEST_F(Application, FramesAreMeasuredOnThePerformancePageOrWithARecorder)
{
    const struct
    {
        bool optionsOpen;
        std::int32_t page;
        bool perfCsv;
        bool measured;
    } cases[] = {
        {false, kPerformanceOptionsPage, false, false},
        {true, kPerformanceOptionsPage, false, true},
        {true, 3, false, false},
        {false, 0, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.optionsOpen << " " << c.page << " " << c.perfCsv);
        LaunchOptions options = options_;
        options.frameLimit = 2;
        if (c.perfCsv)
        {
            options.perfCsvPath = (temp_.path() / "measured.csv").u16string();
        }
        RunReport report;
        std::vector<bool> measured;
        ClientApplication application(
            options, report, scene_,
            ScriptedPlatform([&measured](const PresenterSetup& setup, RunReport&)
                             { return std::make_unique<MeasuringPresenter>(setup, measured); }));
        application.setAuthorityLevel(1);
        application.overlaySources().optionsOpen = c.optionsOpen;
        application.overlaySources().optionsPage = c.page;
        EXPECT_EQ(application.isMeasuringFrames(), c.optionsOpen && c.page == kPerformanceOptionsPage);
        application.Run();
        EXPECT_EQ(measured, std::vector<bool>(2, c.measured));
    }
}

// Every presented frame feeds the overlays once; the performance lines are built only on the
// options window's performance page with the authority, and without it the page is closed once.
TEST_F(Application, DiagnosticOverlaysAreFedOnEveryFrame)
{
    const struct
    {
        std::optional<std::uint8_t> authorityLevel; // none: no login accepted
        std::int32_t page;
        bool built;
        bool pageStaysOpen;
    } cases[] = {
        {10, kPerformanceOptionsPage, true, true},
        {0, kPerformanceOptionsPage, true, true},
        {11, kPerformanceOptionsPage, false, false},
        {std::nullopt, kPerformanceOptionsPage, false, false},
        {10, 3, false, true},
    };
    options_.frameLimit = 4;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << (c.authorityLevel ? int{*c.authorityLevel} : -1) << " " << c.page);
        RunReport report;
        report.render.width = 64;
        report.render.height = 48;
        ClientApplication application(options_, report, scene_, ScriptedPlatform());
        if (c.authorityLevel)
        {
            application.setAuthorityLevel(*c.authorityLevel);
        }
        OverlaySources& sources = application.overlaySources();
        sources.optionsOpen = true;
        sources.optionsPage = c.page;
        sources.perfOverlayOn = true;
        WorldOverlayState world;
        sources.world = &world;
        sources.worldOverlayOn = true;
        int discarded = 0;
        sources.discardOptionsEdits = [&discarded] { ++discarded; };
        application.Run();

        const OverlayFeedState& feeds = application.overlayFeeds();
        // The sampler's first frame opens its window; every later one adds its frame time.
        ASSERT_EQ(report.render.presented_frames, 4u);
        EXPECT_EQ(feeds.sampler.runningCount, 3u);
        EXPECT_EQ(feeds.perfLines.built, c.built);
        EXPECT_EQ(sources.optionsOpen, c.pageStaysOpen);
        EXPECT_EQ(discarded, c.pageStaysOpen ? 0 : 1);
        if (c.built)
        {
            EXPECT_EQ(feeds.perfLines.lines[5], u"Resolution 64x48 scale 100%");
            EXPECT_EQ(feeds.perfLines.lines[10], u"Map - (not in the world)");
        }
        // Outside the world the world overlay adds nothing.
        EXPECT_FALSE(feeds.worldLines.built);
    }
}

// The frame's interface snapshot as the application builds it, and the message table it reads
// from the game data for its notices.
TEST_F(Application, BuildsTheInterfaceSnapshotAndReadsTheMessageTable)
{
    ClientApplication application(options_, report_, scene_, ScriptedPlatform());
    EXPECT_EQ("GetMsg Error 10022", application.messageText(10022));
    EXPECT_EQ(u"GetMsg Error 10022", MessageMapText(application.frontEnd().messages(), 10022));
    application.setGameData(test::MakeGameData(
        {{u"sysmsg-uni.txt", fixtures::WriteMessageTableText({{10022, "Wrong password"}})}}));
    EXPECT_EQ("Wrong password", application.messageText(10022));
    EXPECT_EQ(u"Wrong password", MessageMapText(application.frontEnd().messages(), 10022));
    application.setGameData(test::MakeGameData({}));
    EXPECT_EQ("GetMsg Error 10022", application.messageText(10022)); // no table: as before

    EXPECT_THROW(application.showClientMessage(u""), std::runtime_error);
    EXPECT_EQ(0, application.frontEnd().characterBox);
    application.showClientMessage(u"Cannot reach the server");
    application.frontEnd().inputs.id.setText(u"player");
    application.frontEnd().inputs.password.setText(u"secret");
    application.frontEnd().inputs.focus = LoginFocus::Password;
    UiFrameSnapshot snapshot;
    application.buildInterfaceSnapshot(snapshot);
    EXPECT_EQ(6, snapshot.dialogKind);
    EXPECT_EQ(u"Cannot reach the server", snapshot.dialogMessage);
    EXPECT_EQ("Cannot reach the server", report_.run.ui_message);
    EXPECT_EQ(u"player", snapshot.loginIdText);
    EXPECT_EQ(6u, snapshot.passwordLength);
    EXPECT_TRUE(snapshot.passwordText.empty());
    EXPECT_EQ(1, snapshot.focusedLoginField);
    EXPECT_EQ(144, snapshot.displaySettings.frameLimit);
    EXPECT_FALSE(snapshot.inWorld);
    EXPECT_FALSE(snapshot.splashVisible);
    EXPECT_EQ(0xFF00FF00u, snapshot.monsterLevelColour(0, 0));
}

// A window that another window has pushed into the background.
class BackgroundWindow final : public ClientWindow
{
  public:
    bool pumpMessages() override { return false; }
    bool minimised() const override { return false; }
    bool ownsForeground() const override { return false; }
    int inputDescriptor() const override { return -1; }
    void show() override {}
    void destroy() override {}
};

// The text caret blinks every half second in the foreground and stays off in the background,
// in the login fields and in the character-name field alike.
TEST_F(Application, TheCaretBlinksOnlyInTheForeground)
{
    options_.frameLimit = 2; // a bounded run has no splash
    for (const bool foreground : {true, false})
    {
        g_clock = 0;
        ClientPlatform setup = ScriptedPlatform();
        if (!foreground)
        {
            setup.createWindow = [](platform::WindowSystem&, InputHost&)
            { return std::make_unique<BackgroundWindow>(); };
        }
        ClientApplication application(options_, report_, scene_, std::move(setup));
        application.Run();
        ASSERT_EQ(application.isForeground(), foreground);
        std::vector<bool> shown;
        for (const std::int64_t at : {0LL, 600'000'000LL, 1'100'000'000LL})
        {
            g_clock = at; // the first half of a second, then the second half, then the first again
            UiFrameSnapshot snapshot;
            application.buildInterfaceSnapshot(snapshot);
            application.fillFrontEndSnapshot(snapshot);
            EXPECT_EQ(snapshot.caretVisible, application.frontEndDrawState().caretVisible);
            shown.push_back(application.frontEndDrawState().caretVisible);
        }
        const std::vector<bool> expected =
            foreground ? std::vector<bool>{true, false, true} : std::vector<bool>{false, false, false};
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(Application, PreviewsNeedTheOstrelArtwork)
{
    options_.serverPreview = true;
    ClientPlatform headless;
    headless.createPresenter = HeadlessPresenterFactory();
    ClientApplication application(options_, report_, scene_, std::move(headless));
    try
    {
        application.Run();
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Offline server-screen preview requires the Ostrel artwork profile");
    }
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// Input injected into the headless window system before the given frame is presented.
std::map<std::uint64_t, std::vector<platform::InputEvent>> g_inputBeforeFrame;
platform::HeadlessBackend* g_backend = nullptr;

// The client renderer, with the scripted input queued after each frame it presents.
class InjectingPresenter final : public FramePresenter
{
  public:
    explicit InjectingPresenter(std::unique_ptr<FramePresenter> renderer) : renderer_(std::move(renderer)) {}
    void renderFrame(RunReport& report) override
    {
        renderer_->renderFrame(report);
        const auto due = g_inputBeforeFrame.find(report.render.presented_frames);
        if (due != g_inputBeforeFrame.end())
        {
            for (const platform::InputEvent& event : due->second)
            {
                g_backend->pending.push_back(event);
            }
        }
    }
    void drainGpuQueue() override { renderer_->drainGpuQueue(); }
    int latencyDescriptor() const override { return renderer_->latencyDescriptor(); }
    void requestResize(std::uint32_t width, std::uint32_t height) override
    {
        renderer_->requestResize(width, height);
    }
    void applyPendingResize(RunReport& report) override { renderer_->applyPendingResize(report); }

  private:
    std::unique_ptr<FramePresenter> renderer_;
};

std::unique_ptr<FramePresenter> MakeInjectingPresenter(const PresenterSetup& setup, RunReport& report)
{
    return std::make_unique<InjectingPresenter>(CreateRendererPresenter(setup, report));
}

TEST_F(Application, InjectedInputReachesTheApplicationThroughTheRoutedWindow)
{
    options_.frameLimit = 10; // a close that went nowhere shows as ten frames, not a hang
    options_.warp = true;
    // Alt+Enter either fits the window to the 1920 x 1080 monitor or, when the system
    // will not make the window that small, fails and leaves it windowed.
    for (const int minimumClientWidth : {0, 2000})
    {
        SCOPED_TRACE(minimumClientWidth);
        RunReport report;
        MainWindow* main = nullptr;
        ClientPlatform setup;
        setup.createWindowSystem = [minimumClientWidth]
        {
            platform::HeadlessWindows windows = platform::CreateHeadlessWindowSystem();
            g_backend = windows.backend;
            g_backend->minimumClientWidth = minimumClientWidth;
            return std::move(windows.system);
        };
        // The routed window, with Alt+Enter queued after frame 1 and a close after frame 2.
        setup.createWindow = [&main](platform::WindowSystem& windows, InputHost& host)
        {
            std::unique_ptr<ClientWindow> window = CreateRoutedWindow(windows, host);
            main = window->mainWindow();
            platform::InputEvent e;
            e.window = main->handle();
            auto key = [e](std::uint32_t vk, std::uint8_t scan, bool down) mutable
            {
                e.kind = platform::InputEvent::Kind::Key;
                e.virtualKey = vk;
                e.scanCode = scan;
                e.down = down;
                return e;
            };
            g_inputBeforeFrame.clear();
            g_inputBeforeFrame[1] = {key(platform::VK_MENU, 0x38, true), key(platform::VK_RETURN, 0x1C, true),
                                     key(platform::VK_RETURN, 0x1C, false),
                                     key(platform::VK_MENU, 0x38, false)};
            e.kind = platform::InputEvent::Kind::Close;
            g_inputBeforeFrame[2] = {e};
            return window;
        };
        setup.createPresenter = MakeInjectingPresenter;

        ClientApplication application(options_, report, scene_, std::move(setup));
        application.Run();

        // The close request ended the loop before a third frame.
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(report.render.presented_frames, 2u);
        // Either way the window's client area changed, and the second frame was drawn at its
        // new size (the interface scale is 1).
        EXPECT_EQ(report.render.resize_count, 1u);
        EXPECT_EQ(static_cast<std::int32_t>(report.render.width), main->routing.viewportWidth);
        EXPECT_EQ(static_cast<std::int32_t>(report.render.height), main->routing.viewportHeight);
        EXPECT_EQ(report.run.status, "success");
        if (minimumClientWidth == 0)
        {
            // The fitted window's new size reached the interface viewport.
            EXPECT_EQ(main->currentDisplay.mode, WindowMode::BorderlessFullscreen);
            EXPECT_EQ(main->routing.viewportWidth, 1920);
            EXPECT_EQ(main->routing.viewportHeight, 1080);
            EXPECT_EQ(report.frontEnd.character_error, "");
        }
        else
        {
            EXPECT_EQ(main->currentDisplay.mode, WindowMode::Windowed);
            EXPECT_EQ(report.frontEnd.character_error,
                      "Display mode change failed at cover monitor; Win32=0");
        }
    }
}

// A live start's splash covers the login screen for seconds; the per-frame updates run under
// it, so Alt+Tab away from an exclusive full screen leaves it and minimises the game at once.
TEST_F(Application, AltTabDuringTheSplashLeavesExclusiveFullscreen)
{
    options_.secondsLimit = 0.2; // a seconds limit leaves the splash on
    MainWindow* main = nullptr;
    platform::WindowSystem* system = nullptr;
    ClientPlatform setup;
    setup.createWindowSystem = []
    {
        platform::HeadlessWindows windows = platform::CreateHeadlessWindowSystem();
        g_backend = windows.backend;
        g_backend->modeLists = {{u"\\\\.\\DISPLAY1", {{1920, 1080, 60, 1}}}};
        return std::move(windows.system);
    };
    setup.createWindow = [&](platform::WindowSystem& windows, InputHost& host)
    {
        std::unique_ptr<ClientWindow> window = CreateRoutedWindow(windows, host);
        main = window->mainWindow();
        system = &windows;
        EXPECT_TRUE(
            windows.enterExclusiveFullscreen(main->handle(), u"\\\\.\\DISPLAY1", {1920, 1080, 60, 1}));
        main->currentDisplay.mode = WindowMode::Fullscreen;
        platform::InputEvent away;
        away.kind = platform::InputEvent::Kind::FocusLost;
        away.window = main->handle();
        g_inputBeforeFrame.clear();
        g_inputBeforeFrame[1] = {away};
        return window;
    };
    setup.createPresenter = [](const PresenterSetup& presenter,
                               RunReport& report) -> std::unique_ptr<FramePresenter>
    { return std::make_unique<InjectingPresenter>(HeadlessPresenterFactory()(presenter, report)); };

    ClientApplication application(options_, report_, scene_, std::move(setup));
    application.Run();

    ASSERT_NE(main, nullptr);
    EXPECT_EQ(report_.run.startup_sequence_seconds, 0.0); // the splash never ended
    EXPECT_FALSE(system->isExclusiveFullscreen(main->handle()));
    EXPECT_TRUE(main->routing.minimised);
}

// A test clock slow enough that the realm's real-time answers arrive within the sign-in's
// limits: 10 microseconds a reading.
std::int64_t g_fineClock = 0;
std::int64_t FineClock()
{
    return g_fineClock += 10'000;
}

// The window of the scripted sign-in's run: it ends the loop once the driver has finished
// (unless told to wait for the application to end it), or after 20 real seconds.
class SignInWindow final : public ClientWindow
{
  public:
    explicit SignInWindow(const RunReport& report, bool endsWithDriver = true)
        : report_(report), endsWithDriver_(endsWithDriver)
    {
    }
    bool pumpMessages() override
    {
        const std::string& stage = report_.frontEnd.auto_login_stage;
        return (endsWithDriver_ && (stage == "done" || stage == "failed")) ||
               std::chrono::steady_clock::now() > end_;
    }
    bool timedOut() const { return std::chrono::steady_clock::now() > end_; }
    bool minimised() const override { return false; }
    bool ownsForeground() const override { return true; }
    int inputDescriptor() const override { return -1; }
    void show() override {}
    void destroy() override {}

  private:
    const RunReport& report_;
    bool endsWithDriver_;
    std::chrono::steady_clock::time_point end_ = std::chrono::steady_clock::now() + std::chrono::seconds(20);
};

// --auto-login against the test realm on the service's own ports: the driver types into the
// login entries, presses OK, chooses the server and reaches the character screen through the
// front end's steps.
TEST_F(Application, AutoLoginReachesTheCharacterScreenThroughTheScreens)
{
    if (!LoginKeyPinned())
    {
        GTEST_SKIP() << "the build does not pin the test realm's login key";
    }
    realm::TestRealmConfig config;
    config.address = realm::OwnLoopbackAddress();
    config.port = kLoginServicePort;
    config.characterPort = kCharacterServicePort;
    config.keyFile = KORVAN_TEST_REALM_KEY_FILE;
    config.accounts = {{"driver", "made-up-pass", 0, 9, 20}};
    config.servers = {{4, 0, 1, 100, "Ashfall", *platform::ParseNumericIpv4(config.address), 0}};
    config.characters = {realm::ParseRealmCharacter("1:201:Bryn:0:1:3")};
    realm::TestRealm realm(config);

    SetMonotonicSourceForTesting(FineClock);
    options_.loginAddress = config.address;
    options_.autoLogin = true;
    options_.autoRoster = true;
    options_.reportPath = (temp_.path() / "report.json").u16string();
    setenv("KORVAN_TEST_USER", "driver", 1);
    setenv("KORVAN_TEST_PASSWORD", "made-up-pass", 1);
    std::unique_ptr<AutoLoginCredentials> credentials = ReadAutoLoginCredentials();
    EXPECT_EQ(std::getenv("KORVAN_TEST_USER"), nullptr);

    ClientPlatform platform = ScriptedPlatform();
    platform.createWindow = [this](platform::WindowSystem&, InputHost&)
    { return std::make_unique<SignInWindow>(report_); };
    ClientApplication application(options_, report_, scene_, std::move(platform));
    application.setLoginSession(LoginConnection::Open(options_.loginAddress, false));
    application.setAutoLogin(std::move(credentials));
    application.Run();

    EXPECT_EQ(report_.frontEnd.auto_login_stage, "done") << report_.frontEnd.auto_login_detail;
    EXPECT_TRUE(realm.waitForEvent("login driver", 1000));
    EXPECT_TRUE(realm.waitForEvent("select 4", 1000));
    EXPECT_TRUE(report_.login.login_result_received);
    EXPECT_TRUE(report_.login.character_roster_received);
    EXPECT_EQ(report_.login.occupied_character_slots, 1u);
    EXPECT_EQ(report_.frontEnd.server_last_selected, 0);
    const FrontEnd& frontEnd = application.frontEnd();
    EXPECT_TRUE(frontEnd.characterScreenActive);
    EXPECT_EQ(frontEnd.selectedSlot, 1);
    // The scripted account is never saved as the login ID, and the typed texts are gone.
    EXPECT_TRUE(frontEnd.inputs.id.text().empty());
    EXPECT_TRUE(frontEnd.inputs.password.text().empty());
    EXPECT_EQ(application.authority(), false);

    // The frame's snapshot shows the character screen, and a password only as its length.
    application.frontEnd().inputs.password.setText(u"abc");
    UiFrameSnapshot snapshot;
    application.fillFrontEndSnapshot(snapshot);
    EXPECT_TRUE(snapshot.characterSelectionShown);
    EXPECT_FALSE(snapshot.loginScreenShown);
    EXPECT_TRUE(snapshot.rosterReady);
    EXPECT_EQ(snapshot.focusSlot, 1);
    EXPECT_EQ(snapshot.loginFields.password, u"***");

    // A failure notice over the roster greys its buttons, Back (the last one drawn) too.
    application.frontEnd().showClientMessage(u"Data Receving Error");
    application.fillFrontEndSnapshot(snapshot);
    EXPECT_TRUE(snapshot.failureNoticeShown);
    EXPECT_FALSE(snapshot.screenChangePending);
    FrontEndScreenHooks screens;
    const std::vector<OverlayQuad> quads = BuildOstrelCharacterSelectionQuads(
        {}, snapshot, {false, true, false, false, false}, screens, 1280, 720, 0);
    ASSERT_FALSE(quads.empty());
    EXPECT_EQ(quads.back().uvTransform[3], 0.75f);
}

// A scripted sign-in the login service refuses ends the run at once, and the run ends failed
// (it used to go on for ever and then report success).
TEST_F(Application, FailedScriptedSignInEndsTheRunAsAFailure)
{
    if (!LoginKeyPinned())
    {
        GTEST_SKIP() << "the build does not pin the test realm's login key";
    }
    realm::TestRealmConfig config;
    config.address = realm::OwnLoopbackAddress();
    config.port = kLoginServicePort;
    config.characterPort = kCharacterServicePort;
    config.keyFile = KORVAN_TEST_REALM_KEY_FILE;
    config.accounts = {{"driver", "made-up-pass", 0, 9, 20}};
    config.servers = {{4, 0, 1, 100, "Ashfall", *platform::ParseNumericIpv4(config.address), 0}};
    realm::TestRealm realm(config);

    SetMonotonicSourceForTesting(FineClock);
    options_.loginAddress = config.address;
    options_.autoLogin = true;
    options_.autoRoster = true;
    options_.reportPath = (temp_.path() / "report.json").u16string();
    setenv("KORVAN_TEST_USER", "driver", 1);
    setenv("KORVAN_TEST_PASSWORD", "not-the-pass", 1);
    std::unique_ptr<AutoLoginCredentials> credentials = ReadAutoLoginCredentials();

    ClientPlatform platform = ScriptedPlatform();
    SignInWindow* window = nullptr;
    platform.createWindow = [this, &window](platform::WindowSystem&, InputHost&)
    {
        auto made = std::make_unique<SignInWindow>(report_, false);
        window = made.get();
        return made;
    };
    ClientApplication application(options_, report_, scene_, std::move(platform));
    application.setLoginSession(LoginConnection::Open(options_.loginAddress, false));
    application.setAutoLogin(std::move(credentials));
    try
    {
        application.Run();
        ADD_FAILURE() << "the run ended as a success";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(std::string(error.what()),
                  "The scripted sign-in failed: login refused or failed (see login_result_status and ui_message)");
    }
    EXPECT_EQ(report_.frontEnd.auto_login_stage, "failed");
    EXPECT_NE(report_.run.status, "success");
    // The application ended the loop, not the window's own bound.
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->timedOut());
}

// Without --auto-roster the driver presses Enter World: the loading screen comes up, the
// character's map (written by the fixture writers) loads, the world is entered and the run
// report carries the world's fields.
TEST_F(Application, AutoLoginEntersTheWorldOfTheTestRealm)
{
    if (!LoginKeyPinned())
    {
        GTEST_SKIP() << "the build does not pin the test realm's login key";
    }
    realm::TestRealmConfig config;
    config.address = realm::OwnLoopbackAddress();
    config.port = kLoginServicePort;
    config.characterPort = kCharacterServicePort;
    config.keyFile = KORVAN_TEST_REALM_KEY_FILE;
    config.accounts = {{"driver", "made-up-pass", 0, 9, 20}};
    config.servers = {{4, 0, 1, 100, "Ashfall", *platform::ParseNumericIpv4(config.address), 0}};
    config.characters = {realm::ParseRealmCharacter("1:201:Bryn:0:1:3")};
    realm::TestRealm realm(config);

    SetMonotonicSourceForTesting(FineClock);
    options_.loginAddress = config.address;
    options_.autoLogin = true;
    options_.reportPath = (temp_.path() / "report.json").u16string();
    setenv("KORVAN_TEST_USER", "driver", 1);
    setenv("KORVAN_TEST_PASSWORD", "made-up-pass", 1);
    std::unique_ptr<AutoLoginCredentials> credentials = ReadAutoLoginCredentials();

    ClientPlatform platform = ScriptedPlatform();
    platform.createWindow = [this](platform::WindowSystem&, InputHost&)
    { return std::make_unique<SignInWindow>(report_); };
    ClientApplication application(options_, report_, scene_, std::move(platform));
    // The character's map and the character screen's background.
    std::map<std::u16string, std::vector<std::uint8_t>> files =
        fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\3.wld");
    files.merge(fixtures::SampleSceneAssets(fixtures::SampleFieldWorld(), u"world\\select_A.wld"));
    application.setGameData(test::MakeGameData(std::move(files)));
    application.setLoginSession(LoginConnection::Open(options_.loginAddress, false));
    application.setAutoLogin(std::move(credentials));
    application.Run();

    EXPECT_EQ(report_.frontEnd.auto_login_stage, "done") << report_.frontEnd.auto_login_detail;
    EXPECT_TRUE(realm.waitForEvent("enter 201", 1000));
    EXPECT_TRUE(realm.waitForEvent("world-ready", 1000));
    const WorldSection& world = report_.world;
    EXPECT_TRUE(world.world_entered) << world.world_error;
    EXPECT_EQ(world.world_map, 3);
    EXPECT_EQ(world.world_source, "world\\3.wld");
    EXPECT_GT(world.world_collision_triangles, 0u);
    EXPECT_GT(world.world_cpu_load_seconds, 0.0);
    // The shutdown sends the quick slots back before it ends the world session, and takes the
    // session's last state into the report.
    EXPECT_TRUE(realm.waitForEvent("quick-slot-save", 1000));
    EXPECT_FALSE(application.world()->inWorld());
    EXPECT_TRUE(report_.inventory.inventory_matches_entry);
}

// Keys typed into the routed window land in the login entries; Tab moves to the password and
// Enter logs in, and the test realm on the service's port sees that account.
TEST_F(Application, TypedKeysReachTheLoginEntriesAndTheRealmSeesTheLogin)
{
    if (!LoginKeyPinned())
    {
        GTEST_SKIP() << "the build does not pin the test realm's login key";
    }
    realm::TestRealmConfig config;
    config.address = realm::OwnLoopbackAddress();
    config.port = kLoginServicePort;
    config.keyFile = KORVAN_TEST_REALM_KEY_FILE;
    config.accounts = {{"typist", "pw-typed", 0, 5, 0}};
    realm::TestRealm realm(config);

    options_.frameLimit = 4;
    options_.warp = true;
    options_.loginAddress = config.address;
    ClientPlatform setup;
    setup.createWindowSystem = []
    {
        platform::HeadlessWindows windows = platform::CreateHeadlessWindowSystem();
        g_backend = windows.backend;
        return std::move(windows.system);
    };
    setup.createWindow = [](platform::WindowSystem& windows, InputHost& host)
    {
        std::unique_ptr<ClientWindow> window = CreateRoutedWindow(windows, host);
        std::vector<platform::InputEvent> typed;
        auto key = [&](std::uint32_t vk, std::uint8_t scan, std::u16string text)
        {
            platform::InputEvent e;
            e.window = window->mainWindow()->handle();
            e.kind = platform::InputEvent::Kind::Key;
            e.virtualKey = vk;
            e.scanCode = scan;
            e.down = true;
            e.text = text;
            typed.push_back(e);
            e.down = false;
            e.text.clear();
            typed.push_back(e);
        };
        for (const char c : std::string("typistx"))
        {
            key(static_cast<std::uint32_t>(c - 'a' + 'A'), 0x10, std::u16string(1, static_cast<char16_t>(c)));
        }
        key(platform::VK_BACK, 0x0E, u"");
        key(platform::VK_TAB, 0x0F, u"");
        for (const char c : std::string("pw-typed"))
        {
            key(c == '-' ? 0xBD : static_cast<std::uint32_t>(c - 'a' + 'A'), 0x10,
                std::u16string(1, static_cast<char16_t>(c)));
        }
        key(platform::VK_RETURN, 0x1C, u"");
        g_inputBeforeFrame.clear();
        g_inputBeforeFrame[1] = typed;
        return window;
    };
    setup.createPresenter = MakeInjectingPresenter;
    {
        ClientApplication application(options_, report_, scene_, std::move(setup));
        application.setLoginSession(LoginConnection::Open(options_.loginAddress, false));
        application.Run();
        EXPECT_TRUE(report_.login.local_login_attempted);
        // The entries were read and the password copy went with the step.
        EXPECT_EQ(application.frontEnd().inputs.id.text(), u"typist");
    }
    EXPECT_TRUE(realm.waitForEvent("login typist", 5000));
    EXPECT_EQ(report_.run.status, "success");
}

} // namespace
} // namespace native
