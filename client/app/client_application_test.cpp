#include "client/app/client_application.h"

#include "client/app/client_window.h"
#include "client/app/frame_clock.h"
#include "client/app/frame_presenter.h"
#include "client/world/world_scene.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
bool g_destroyed = false;

class ScriptedWindow final : public ClientWindow
{
  public:
    bool pumpMessages() override { return ++g_pumps == g_quitAtPump; }
    bool minimised() const override { return false; }
    bool ownsForeground() const override { return true; }
    int inputDescriptor() const override { return -1; }
    void show() override {}
    void destroy() override { g_destroyed = true; }
};

std::unique_ptr<ClientWindow> MakeScriptedWindow()
{
    return std::make_unique<ScriptedWindow>();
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
        ClientApplication application(options_, report_, scene_, ClientPlatform{MakeScriptedWindow, nullptr});
        application.Run();
        EXPECT_EQ(report_.presented_frames, 2u);
        EXPECT_EQ(report_.frame_timing.count, 2u);
        EXPECT_EQ(report_.status, "success");
        EXPECT_FALSE(g_destroyed);
    }
    EXPECT_TRUE(g_destroyed);
}

TEST_F(Application, SecondsLimitCountsFromTheStartOfRun)
{
    options_.secondsLimit = 0.05; // 50 readings of the test clock
    ClientApplication application(options_, report_, scene_, ClientPlatform{MakeScriptedWindow, nullptr});
    application.Run();
    EXPECT_GT(report_.presented_frames, 0u);
    EXPECT_LT(report_.presented_frames, 50u);
    EXPECT_GE(report_.elapsed_seconds_including_setup, 0.05);
    // A seconds limit leaves the splash on; it had not finished within 50 ms.
    EXPECT_EQ(report_.startup_sequence_seconds, 0.0);
}

TEST_F(Application, PreviewsNeedTheOstrelArtwork)
{
    options_.serverPreview = true;
    ClientApplication application(options_, report_, scene_);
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
