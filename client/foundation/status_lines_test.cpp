/*
 * Checks the periodic status lines and the display, screen-left and quit lines word for word
 * against a fixed input. Two helpers build a report and an input that points at it, and each test
 * then changes single fields; a change to the report therefore shows through the input already
 * made. StatusLineState carries what must survive between calls, such as the last status time and
 * the GPU sums, so the calls inside a test depend on their order. The last test does its logging
 * in a child process and reads the files back.
 */
#include "client/foundation/status_lines.h"

#include "client/foundation/child_process_for_tests.h"
#include "client/foundation/run_report.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Times here are in nanoseconds; the 64-bit type keeps products such as 100 * kSecond from
// overflowing an int.
constexpr std::int64_t kSecond = 1000000000;

// Fills the opcode rings with known frames so that the last five of each direction are fixed.
void FeedOpcodes()
{
    // False feeds the received list and true the sent one, giving in 0101 to 0105 and out 0201 to
    // 0205. Five per direction is as many as the world line prints, so opcodes logged earlier in
    // the same process cannot show in it.
    for (std::uint16_t opcode = 0x0101; opcode <= 0x0105; ++opcode)
    {
        LogSendBurst(false, opcode);
        LogSendBurst(true, static_cast<std::uint16_t>(opcode + 0x0100));
    }
}

RunReport BaseReport()
{
    RunReport report;
    report.render.adapter = "llvmpipe (LLVM 15.0.6, 256 bits)";
    report.render.driver_version = "22.3.6";
    report.render.width = 1280;
    report.render.height = 720;
    report.render.resize_count = 2;
    report.render.presented_frames = 600;
    // Differs from the map 2 that the heartbeat test reads from the world, so the text shows which
    // source was used.
    report.world.world_map = 1;
    return report;
}

// The input keeps only the address of the report, so the report must outlive it; passing a
// temporary would leave a dangling pointer.
StatusLinesInput BaseInput(const RunReport& report)
{
    StatusLinesInput input;
    input.report = &report;
    // 10.25 is exact in binary, so rounding to one decimal is a tie, and the expected texts have
    // 10.2; 7.96 below becomes 8.0.
    input.position[0] = 10.25f;
    input.position[1] = -3.0f;
    input.position[2] = 7.96f;
    input.openDialog = -1;
    input.inventoryOpen = true;
    input.mallState = 4;
    input.inWorld = true;
    input.frameLimit = 144;
    input.foreground = true;
    input.vsync = true;
    input.maxFrameLatency = 2;
    input.anisotropy = 8;
    input.textureSharpness = 1;
    input.msaaSamples = 4;
    input.modernSettings = {{"SSAO", 1}, {"BloomStrength", 40}};
    input.latestSample.frameMs = 16.66;
    input.latestSample.cpuUpdateMs = 1.04;
    input.latestSample.cpuPaceWaitMs = 9.0;
    input.latestSample.cpuFenceWaitMs = 0.2;
    input.latestSample.cpuRecordMs = 3.33;
    input.latestSample.cpuPresentMs = 0.5;
    return input;
}

TEST(StatusLines, WorldStatusComesEveryFiveSecondsAndWhenLeaving)
{
    StatusLineState state;
    RunReport report = BaseReport();
    StatusLinesInput input = BaseInput(report);
    // The early question (asked before the input is gathered) answers as the composition does.
    const auto compose = [&](std::int64_t now)
    {
        // Must be asked before composing: composing moves the state on, and the same question
        // afterwards would concern the next pair.
        const bool due = WorldStatusDue(state, input.leavingWorld, input.leavingSinceNs, now);
        std::optional<WorldStatusLines> lines = ComposeWorldStatus(state, input, now);
        EXPECT_EQ(due, lines.has_value()) << "at " << now;
        return lines;
    };
    const std::int64_t start = 100 * kSecond;
    const auto first = compose(start);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->forceDisplay);
    // 4.9 seconds is still too early, while exactly five seconds, asked next, is already due.
    EXPECT_FALSE(compose(start + 4900000000));
    const auto second = compose(start + 5 * kSecond);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->forceDisplay);

    // Beginning to leave the world forces the next pair within the five seconds.
    input.leavingWorld = true;
    // Leaving begins at 5.5 s, after the last pair at 5 s, so a pair is due at 5.7 s. At 6 s the
    // last pair is already later than the beginning of the leaving, and nothing more is forced.
    input.leavingSinceNs = start + 5500000000;
    EXPECT_TRUE(compose(start + 5700000000));
    EXPECT_FALSE(compose(start + 6 * kSecond)) << "only once per leaving";
}

TEST(StatusLines, WorldAndFrameHeartbeatTexts)
{
    FeedOpcodes();
    StatusLineState state;
    RunReport report = BaseReport();
    StatusLinesInput input = BaseInput(report);
    input.mapTransferRunning = true;
    input.readWorldState = []
    {
        WorldStatusCounts counts;
        counts.map = 2;
        counts.players = 3;
        // The three zeros count as monsters and the kinds 5 and 1 as npcs, which gives "monsters 3
        // npcs 2".
        for (const int kind : {0, 0, 5, 0, 1})
        {
            CountNearbyEntity(counts, kind);
        }
        return counts;
    };
    const auto first = ComposeWorldStatus(state, input, 100 * kSecond);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->world,
              "map 2 pos 10.2 -3.0 8.0 state world map-transfer map-pending (loaded 1) players 3 "
              "monsters 3 npcs 2 in [0101 0102 0103 0104 0105] out [0201 0202 0203 0204 0205] dialog -1 "
              "inventory 1 mall 4 frames 600");
    // The first status has no earlier frame count to measure against and no GPU sums, so both read
    // n/a.
    EXPECT_EQ(first->frame,
              "heartbeat frame fps n/a last 16.7 ms update 1.0 pace 9.0 fence 0.2 record 3.3 present 0.5 "
              "gpu n/a client 1280x720 display 0 resizes 2 limit 144 vsync 1 active 1");

    // Five seconds and 300 frames later, with GPU times gathered; a leaving, windowless state.
    state.gpuSums = {50.0, 20.0, 4};
    // 300 more frames than at the first status, over 5 seconds, make the expected 60.0 fps.
    report.render.presented_frames = 900;
    // With no world reader the map falls back to the report's 1 and the player count to 0.
    input.readWorldState = nullptr;
    input.mapTransferRunning = false;
    input.leavingWorld = true;
    input.displayModeIndex = 2;
    input.exclusiveFullscreen = true;
    input.foreground = false;
    input.backgroundFrameLimit = 30;
    const auto second = ComposeWorldStatus(state, input, 105 * kSecond);
    ASSERT_TRUE(second);
    // 55 characters end just after the first letter of "monsters", which also proves that no
    // map-transfer or map-pending text is left in between.
    EXPECT_EQ(second->world.substr(0, 55), "map 1 pos 10.2 -3.0 8.0 state world leaving players 0 m");
    // The GPU figures come from the sums set above: 50.0 over 4 samples is 12.5 on average, with
    // 20.0 the largest. In the background the limit is 30 instead of 144, and mode index 2 with
    // exclusive full screen prints as display 12.
    EXPECT_EQ(second->frame,
              "heartbeat frame fps 60.0 last 16.7 ms update 1.0 pace 9.0 fence 0.2 record 3.3 present "
              "0.5 gpu 12.5 avg 20.0 max client 1280x720 display 12 resizes 2 limit 30 vsync 1 active 0");
    EXPECT_EQ(state.gpuSums.count, 0u) << "the sums start over after each heartbeat";

    // No frame presented since the last status.
    const auto third = ComposeWorldStatus(state, input, 110 * kSecond);
    ASSERT_TRUE(third);
    // The frame count is still 900, so the rate is 0.0, and the stage times give way to n/a
    // although the latest sample still holds values.
    EXPECT_NE(third->frame.find("heartbeat frame fps 0.0 stages n/a gpu n/a client"), std::string::npos)
        << third->frame;
}

TEST(StatusLines, FrameCapInForce)
{
    struct Case
    {
        bool foreground;
        int foregroundCap;
        int backgroundCap;
        bool remote;
        int remoteCap;
        int expected;
    };
    // The results fit the smallest cap in force, where 0 means no cap. The background cap counts
    // only without the foreground and the remote cap only in a remote session: the first case has
    // 144, 30 and 60 and gives 30, while the third ignores both 30 and 60 and gives 144.
    for (const Case& c : {Case{false, 144, 30, true, 60, 30}, Case{false, 144, 0, true, 60, 60},
                          Case{true, 144, 30, false, 60, 144}, Case{true, 0, 30, false, 0, 0},
                          Case{false, 0, 30, false, 0, 30}, Case{true, 0, 0, true, 60, 60}})
    {
        EXPECT_EQ(FrameCapInForce(c.foreground, c.foregroundCap, c.backgroundCap, c.remote, c.remoteCap),
                  c.expected)
            << c.foreground << " " << c.foregroundCap << " " << c.backgroundCap << " " << c.remote << " "
            << c.remoteCap;
    }
}

TEST(StatusLines, CounterToNanosecondsNeverOverflows)
{
    EXPECT_EQ(CounterToNanoseconds(123456789, 10000000), 12345678900);
    // At 24 MHz the 12 counts beyond the whole seconds are 500 ns, so the remainder has to be
    // converted as well.
    EXPECT_EQ(CounterToNanoseconds(24000000LL * 100000 + 12, 24000000), 100000 * kSecond + 500);
    // A week of a 3 GHz counter: counts * 10^9 alone would overflow 64 bits.
    const std::int64_t week = 7LL * 24 * 3600;
    // Three counts at 3 GHz are exactly 1 ns, so the last digit shows that precision is kept even
    // after 604800 seconds.
    EXPECT_EQ(CounterToNanoseconds(3000000000LL * week + 3, 3000000000LL), week * kSecond + 1);
}

TEST(StatusLines, DisplayTextAndItsChanges)
{
    RunReport report = BaseReport();
    StatusLinesInput input = BaseInput(report);
    input.monitor = MonitorMode{2560, 1440, 144};
    input.lightingMode = 4;
    input.sceneQuality = SceneQualityStatus{4, 90};
    // Filled by position in the order the text prints them, from resolution to weaponeff.
    // Neighbouring values differ, so two swapped neighbours would change the text.
    input.characterOptions = CharacterOptionsStatus{3, 1, 2, 50, 1, 4, true, false, true, false, true};
    // The names of the modern settings appear in lower case, and the adapter is quoted because it
    // contains spaces.
    EXPECT_EQ(
        BuildDisplayStatusText(input),
        "adapter \"llvmpipe (LLVM 15.0.6, 256 bits)\" driver 22.3.6 monitor 2560x1440@144 client 1280x720 "
        "display_mode windowed exclusive 0 frame_limit 144 background_frame_limit 0 remote_frame_limit 0 "
        "remote 0 "
        "vsync 1 allow_tearing 0 tearing_supported 0 max_frame_latency 2 anisotropy 8 texture_sharpness 1 "
        "reduced_motion 0 msaa 4 render_scale 100 msaa_used 4 scale_used 90 lighting modern raytracing 0 "
        "ssao 1 "
        "bloomstrength 40 resolution 3 color 1 glow_level 2 gamma 50 texture 1 range 4 shadow 1 water 0 "
        "cloak 1 "
        "helmet 0 weaponeff 1 ui_scale 100 nameplate_style 1 nameplate_scale 100 show_fps 0");

    StatusLinesInput modern = BaseInput(report);
    modern.sceneQuality = SceneQualityStatus{4, 90};
    // The modern scene's own figures win over the scene quality set above: 1 sample and scale 75
    // are reported as used, not 4 and 90.
    modern.modernScene = ModernSceneStatus{true, 75, true};
    const std::string modernText = BuildDisplayStatusText(modern);
    EXPECT_NE(modernText.find(" monitor n/a client"), std::string::npos);
    EXPECT_NE(modernText.find(" msaa_used 1 scale_used 75 lighting original raytracing 1"),
              std::string::npos);

    StatusLineState state;
    // The line is written when its text differs from the last one written or when the final
    // argument forces it; the vsync change below therefore needs no forcing.
    EXPECT_TRUE(LogDisplayStatus(state, input, false));
    EXPECT_FALSE(LogDisplayStatus(state, input, false));
    EXPECT_TRUE(LogDisplayStatus(state, input, true));
    input.vsync = false;
    EXPECT_TRUE(LogDisplayStatus(state, input, false));

    report.render.adapter.assign(1000, 'a');
    // The adapter name alone is longer than this, so the whole text is cut at 899 characters.
    EXPECT_EQ(BuildDisplayStatusText(input).size(), 899u);
}

TEST(StatusLines, ScreenLeftAndQuitTexts)
{
    // The screen-left line lists sixteen opcodes per direction, so all sixteen are refilled to
    // push out what other tests logged.
    for (int i = 0; i < 16; ++i)
    {
        LogSendBurst(true, static_cast<std::uint16_t>(0x0300 + i));
        LogSendBurst(false, static_cast<std::uint16_t>(0x0400 + i));
    }
    RunReport report = BaseReport();
    StatusLinesInput input = BaseInput(report);
    input.inWorld = false;
    EXPECT_EQ(BuildScreenLeftLine(input), "screen: character screen left for login");
    input.returningToCharacterList = true;
    EXPECT_EQ(BuildScreenLeftLine(input), "screen: character screen left for character selection");
    // Only leaving the world adds the world error and the opcodes; the character screen gives just
    // its destination.
    input.inWorld = true;
    EXPECT_EQ(
        BuildScreenLeftLine(input),
        "world left for character selection: world error none; sent 0300 0301 0302 0303 0304 0305 0306 0307 "
        "0308 "
        "0309 030A 030B 030C 030D 030E 030F; received 0400 0401 0402 0403 0404 0405 0406 0407 0408 0409 040A "
        "040B 040C 040D 040E 040F");

    EXPECT_EQ(BuildQuitLine(input, nullptr), "quit requested: ?");
    report.world.world_error = "map 9 failed";
    EXPECT_EQ(BuildQuitLine(input, "WM_CLOSE"), "quit requested: WM_CLOSE; world error: map 9 failed");
    // The network error is placed before the world error, although it was set later.
    report.login.network_error = "recv failed; Winsock=10054";
    EXPECT_EQ(
        BuildQuitLine(input, "WM_QUIT"),
        "quit requested: WM_QUIT; network error: recv failed; Winsock=10054; world error: map 9 failed");
}

TEST(StatusLines, LinesReachTheSessionLogAndQuitIsLoggedOnce)
{
    platform::TestTempFolder temp;
    // The session log is opened only in the child, which leaves this process's logging alone. The
    // returned string comes back as the child's output.
    const ChildResult child = RunInChild(
        [&]
        {
            OpenSessionLog(temp.path());
            StatusLineState state;
            const RunReport report = BaseReport();
            const StatusLinesInput input = BaseInput(report);
            LogWorldStatus(state, input, 100 * kSecond);
            LogWorldStatus(state, input, 101 * kSecond);
            RequestQuit(state, input, "WM_CLOSE");
            // The first request has already set quitRequested, so this second reason must not
            // reach the log.
            RequestQuit(state, input, "WM_DESTROY");
            return std::string(state.quitRequested ? "quit" : "running");
        });
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "quit");
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
    {
        // A file that cannot be read adds no text, and the assertions below then print whatever
        // was gathered.
        log += platform::ReadWholeFileText(entry.path()).value_or("");
    }
    // The composed world text starts at "map", so logging puts "heartbeat" before it, whereas the
    // frame text brings the word itself.
    const auto heartbeat = log.find("] heartbeat map 1 pos 10.2 -3.0 8.0 state world players 0");
    const auto frame = log.find("] heartbeat frame fps n/a last 16.7 ms");
    // The child never calls LogDisplayStatus directly, so this line has to come out of the status
    // or quit calls.
    const auto graphics = log.find("] graphics adapter \"llvmpipe");
    const auto quit = log.find("] quit requested: WM_CLOSE\r\n");
    ASSERT_NE(heartbeat, std::string::npos) << log;
    ASSERT_NE(frame, std::string::npos) << log;
    ASSERT_NE(graphics, std::string::npos) << log;
    ASSERT_NE(quit, std::string::npos) << log;
    EXPECT_LT(heartbeat, frame);
    EXPECT_LT(frame, graphics);
    EXPECT_EQ(log.find("heartbeat map", frame), std::string::npos) << "the second call was not due";
    EXPECT_EQ(log.find("WM_DESTROY"), std::string::npos);
}

} // namespace
} // namespace native
