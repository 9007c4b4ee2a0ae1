/*
 * Checks the performance overlay, the world debug display and a few fixed client texts against
 * literal strings and colours. Times are passed in as nanosecond counts, so no test waits on a
 * real clock: counters get a made-up series of ticks, and the line builders get a filled input
 * struct plus the current time. The lines objects carry state from one build to the next, such as
 * when the last build happened and how many packets had arrived by then, so the order of calls
 * inside a test matters. The tip and notice tests work on fixed data and need no time.
 */
#include "client/foundation/perf_overlay.h"

#include "client/foundation/client_notices.h"
#include "client/foundation/game_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace native
{
namespace
{

// Nanoseconds in a millisecond; 1000 * kMs is one second on the clock the tests pass in.
constexpr std::int64_t kMs = 1000000;

// Converts the UTF-16 results so that the expected texts can stay plain narrow literals.
std::string U8(const std::u16string& text)
{
    return WideToUtf8(text);
}

TEST(FpsCounter, RoundsAndRepublishesEveryHalfSecond)
{
    struct Case
    {
        double rate;
        const char* text;
    };
    // 59.5 goes up to 60 and 58.4 down to 58; a negative, NaN or infinite rate has to read as 0.
    for (const Case& c : {Case{59.5, "FPS 60"}, Case{58.4, "FPS 58"}, Case{-3.0, "FPS 0"},
                          Case{std::nan(""), "FPS 0"}, Case{INFINITY, "FPS 0"}, Case{0.49, "FPS 0"}})
    {
        EXPECT_EQ(U8(FormatFpsText(c.rate)), c.text) << c.rate;
    }

    FpsCounter counter;
    // The first tick only starts the period and is not counted as a frame, so the text stays
    // empty.
    counter.tick(1000 * kMs);
    EXPECT_TRUE(counter.text.empty());
    // Thirty ticks from 1032 ms to 1496 ms; the last is 4 ms short of the half second, so nothing
    // may be published yet.
    for (int frame = 2; frame <= 31; ++frame)
    {
        counter.tick(1000 * kMs + frame * 16 * kMs); // up to 496 ms
    }
    EXPECT_TRUE(counter.text.empty());
    // The 31st tick after the start lands exactly on 500 ms, which is enough to publish: 31 / 0.5
    // s = 62.
    counter.tick(1500 * kMs);
    EXPECT_DOUBLE_EQ(counter.rate, 62.0) << "31 frames since the start in 0.5 s";
    EXPECT_EQ(U8(counter.text), "FPS 62");
}

TEST(FrameTimeWindow, PublishesOnceASecondWithPercentilesOfTheStoredFrames)
{
    FrameTimeWindow window;
    std::int64_t now = 0;
    // Sets the starting point. A frame time is the gap between two calls, so this one adds no
    // frame and the 2000 calls below give a count of 2000.
    window.addFrame(now);
    // 2000 frames in one second: the first 1024 take 0.1 ms each, the rest are slower.
    for (int i = 0; i < 2000; ++i)
    {
        // The 976 slow frames share the remaining 897.6 ms: 897600000 / 976 gives 919672 ns, about
        // 0.92 ms each, and the integer division drops 128 ns in total.
        now += i < 1024 ? kMs / 10 : (1000 * kMs - 1024 * kMs / 10) / (2000 - 1024);
        if (i == 1998)
        {
            EXPECT_EQ(window.count, 0u) << "nothing published before the second is full";
        }
        // The last call passes exactly one second because the summed time ends 128 ns short of it,
        // and the window would not fill.
        window.addFrame(i == 1999 ? 1000 * kMs : now);
    }
    EXPECT_EQ(window.count, 2000u);
    // 1000 ms over 2000 frames. Count, mean, minimum and maximum cover the whole second, including
    // the frames beyond the first 1024.
    EXPECT_NEAR(window.mean, 0.5, 1e-9);
    EXPECT_NEAR(window.minimum, 0.1, 1e-9);
    EXPECT_GT(window.maximum, 0.9);
    EXPECT_NEAR(window.p50, 0.1, 1e-6);
    // Nearly half of the frames took about 0.92 ms, so a p99 over the full second would land
    // there. 0.1 shows that the percentiles use just the first 1024 frames.
    EXPECT_NEAR(window.p99, 0.1, 1e-6);
    // Publishing also empties the running totals, so the next second starts from zero.
    EXPECT_EQ(window.runningCount, 0u);
}

TEST(PerfOverlayLines, TextsInAndOutOfTheWorld)
{
    PerfOverlayInput in;
    in.frameCount = 120;
    in.frameMean = 8.0;
    in.frameMinimum = 6.5;
    in.frameMaximum = 12.25;
    in.frameP50 = 7.9;
    in.frameP95 = 10.0;
    in.frameP99 = 12.0;
    // Longer than its line allows: the expected text keeps the first 34 characters and ends at
    // "goes".
    in.adapter = u"A very long adapter name that goes on and on";
    in.driverVersion = u"22.3.6";
    in.videoMemoryUsed = 512ull * 1048576;
    in.videoMemoryBudget = 2048ull * 1048576;
    in.width = 1280;
    in.height = 720;
    in.renderScale = 90;
    in.msaaSamples = 4;
    in.vsync = true;
    in.queueDepth = 2;
    in.frameLimit = 144;
    in.anisotropy = 16;
    in.textureSharpness = 1;
    in.inWorld = true;
    in.map = 3;
    // 1.25 is exact in binary, a true tie at one decimal, and is expected as 1.2 rather than 1.3.
    in.x = 1.25f;
    in.y = 2.0f;
    in.z = -3.5f;
    in.nearbyEntities = 42;
    in.movementPackets = 7;
    in.keepAlivePackets = 2;
    in.debugLayer = true;
    in.debugMessages = 5;
    in.gpuMs = 4.5;
    in.cpuRecordMs = 1.0;
    in.cpuFenceWaitMs = 0.5;
    in.cpuPaceWaitMs = 2.0;
    in.iaPrimitives = 2500000;
    // Two invocations for each of the 1280 * 720 = 921600 pixels, which gives the "PS 2.0/px"
    // below.
    in.psInvocations = 1843200;
    in.terrainBlocksDrawn = 12;
    in.terrainBlocksTotal = 64;

    PerfOverlayLines lines;
    // Lines that were never built are due at once, even at time 0.
    EXPECT_TRUE(lines.refreshDue(0));
    // The FPS line comes from the mean frame time, 1000 / 8.0 = 125.0, and not from the 120 frames
    // counted.
    BuildPerfOverlayLines(lines, in, 1000 * kMs);
    const char* expected[] = {"FPS 125.0 (120 frames in 1 s)",
                              "Frame ms avg 8.00 min 6.50 max 12.25",
                              "GPU A very long adapter name that goes",
                              "Driver 22.3.6",
                              "VRAM 512 / 2048 MB (25%)",
                              "Resolution 1280x720 scale 90%",
                              "MSAA 4x in use",
                              "VSync on tearing off queue 2",
                              "Frame limit 144 FPS",
                              "Anisotropy 16x mip bias -0.5",
                              "Map 3",
                              "Position 1.2 2.0 -3.5",
                              "Entities nearby 42",
                              "Packets move 7 keepalive 2",
                              "D3D12 debug layer messages 5",
                              "Frame ms p50 7.90 p95 10.00 p99 12.00",
                              "GPU 4.50 ms CPU rec 1.00 fence 0.50 pace 2.00",
                              "Prims 2.50M PS 2.0/px terrain 12/64"};
    for (std::size_t i = 0; i < 18; ++i)
    {
        EXPECT_EQ(U8(lines.lines[i]), expected[i]) << i;
    }
    // The next refresh is due 250 ms after the build at 1000 ms, with the limit itself included.
    EXPECT_FALSE(lines.refreshDue(1249 * kMs));
    EXPECT_TRUE(lines.refreshDue(1250 * kMs));

    // Near-empty input goes through the same lines object, so each text from the first build has
    // to be replaced. Zero means, budgets and sizes must give a placeholder or 0.0 and not the
    // result of a division by zero.
    PerfOverlayInput idle;
    idle.frameMean = 0.0;
    BuildPerfOverlayLines(lines, idle, 2000 * kMs);
    const char* idleExpected[] = {"FPS measuring...",
                                  "Frame ms avg 0.00 min 0.00 max 0.00",
                                  "GPU ",
                                  "Driver ",
                                  "VRAM unavailable",
                                  "Resolution 0x0 scale 100%",
                                  "MSAA off",
                                  "VSync off tearing off queue 0",
                                  "Frame limit none",
                                  "Anisotropy 0x mip bias -0.0",
                                  "Map - (not in the world)",
                                  "Position -",
                                  "Entities -",
                                  "Packets -",
                                  "D3D12 debug layer off (--debug)",
                                  "Frame ms p50 0.00 p95 0.00 p99 0.00",
                                  "GPU ms n/a CPU rec 0.00 fence 0.00 pace 0.00",
                                  "Prims 0.00M PS 0.0/px terrain 0/0"};
    for (std::size_t i = 0; i < 18; ++i)
    {
        EXPECT_EQ(U8(lines.lines[i]), idleExpected[i]) << i;
    }
}

TEST(WorldDebugLines, LinesRowsColoursAndPacketRate)
{
    WorldDebugInput in;
    in.frameMean = 16.0;
    // One microsecond below the step to 81 ms, so the ping still reads 80 ms and stays green;
    // ColourBands takes up at 80500.
    in.pingMicros = 80499;
    in.x = 100.5f;
    in.y = 2.25f;
    in.z = -7.0f;
    in.map = 12;
    in.mapName = u"Harbour";
    in.targetName = u"Grey Wolf";
    in.targetId = 77;
    in.targetDistance = 4.25;
    in.monsters = 3;
    in.npcs = 2;
    in.players = 1;
    in.packetsReceived = 100;
    in.characterId = 501;
    in.authority = 2;

    WorldDebugLines lines;
    // The first build only supplies the packet count and time that the second one measures
    // against: 50 more packets in 0.5 s make 100/s.
    BuildWorldDebugLines(lines, in, 1000 * kMs);
    in.packetsReceived = 150;
    BuildWorldDebugLines(lines, in, 1500 * kMs);
    // A mean of 16.0 ms is 62.5 FPS, shown as 63. The distance 4.25 is a tie at one decimal and
    // shows as 4.2.
    const char* expected[] = {"FPS: 63",
                              "Pos x:100.500 y:2.250 z:-7.000, Map:12",
                              "Ping: 80 ms",
                              "Map name: Harbour",
                              "Target: Grey Wolf 77, Dist: 4.2",
                              "Nearby: Mobs 3, NPCs 2, Players 1",
                              "Packets in: 100/s",
                              "Char ID: 501, Authority: 2"};
    for (std::size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(U8(lines.lines[i]), expected[i]) << i;
    }
    struct Row
    {
        const char* label;
        const char* value;
        std::uint32_t colour;
    };
    // The same values as label and value pairs with a colour. The order matters, since the checks
    // further down pick rows by index: 0 is FPS, 1 ping, 4 the target and 6 the packets.
    const Row rows[] = {{"FPS", "63", kDebugGreen},
                        {"Ping", "80 ms", kDebugGreen},
                        {"Map", "Harbour  #12", kDebugWhite},
                        {"Position", "100.5, 2.2, -7.0", kDebugWhite},
                        {"Target", "Grey Wolf 77  \xC2\xB7  4.2 m", kDebugWhite},
                        {"Nearby", "3 mobs  \xC2\xB7  2 NPCs  \xC2\xB7  1 players", kDebugWhite},
                        {"Packets", "100 / s in", kDebugWhite},
                        {"Character", "ID 501  \xC2\xB7  authority 2", kDebugWhite}};
    for (std::size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(U8(lines.rows[i].label), rows[i].label) << i;
        EXPECT_EQ(U8(lines.rows[i].value), rows[i].value) << i;
        EXPECT_EQ(lines.rows[i].colour, rows[i].colour) << i;
    }

    // A new connection's counter starts over: no negative rate.
    WorldDebugInput other;
    other.packetsReceived = 3;
    // The count falls from 150 to 3, and the rate has to stop at 0. Fields left at their defaults
    // must turn into "n/a", "-" or "none", in grey for ping and target.
    BuildWorldDebugLines(lines, other, 2000 * kMs);
    EXPECT_EQ(U8(lines.rows[6].value), "0 / s in");
    EXPECT_EQ(U8(lines.lines[0]), "FPS: 0");
    EXPECT_EQ(lines.rows[0].colour, kDebugRed);
    EXPECT_EQ(U8(lines.lines[2]), "Ping: n/a");
    EXPECT_EQ(lines.rows[1].colour, kDebugGrey);
    EXPECT_EQ(U8(lines.lines[3]), "Map name: -");
    EXPECT_EQ(U8(lines.lines[4]), "Target: none");
    EXPECT_EQ(U8(lines.rows[4].value), "none");
    EXPECT_EQ(lines.rows[4].colour, kDebugGrey);
}

// Pins the colour limits from both sides. FPS is red at 29.4, amber at 30 and 59.4, and green at
// 60.
TEST(WorldDebugLines, ColourBands)
{
    struct Case
    {
        double frameMean;
        std::uint32_t pingMicros;
        std::uint32_t fpsColour;
        std::uint32_t pingColour;
        const char* ping;
    };
    // Ping colour changes together with the rounded number: 80500 us reads 81 ms and is amber,
    // 150499 us reads 150 ms and is still amber, 150500 us reads 151 ms and is red. A ping of 1 us
    // reads "0 ms", which differs from the "n/a" of an unset ping.
    const Case cases[] = {
        {1000.0 / 29.4, 80500, kDebugRed, kDebugAmber, "81 ms"},
        {1000.0 / 30.0, 150499, kDebugAmber, kDebugAmber, "150 ms"},
        {1000.0 / 59.4, 150500, kDebugAmber, kDebugRed, "151 ms"},
        {1000.0 / 60.0, 1, kDebugGreen, kDebugGreen, "0 ms"},
    };
    for (const Case& c : cases)
    {
        WorldDebugLines lines;
        WorldDebugInput in;
        in.frameMean = c.frameMean;
        in.pingMicros = c.pingMicros;
        BuildWorldDebugLines(lines, in, 0);
        EXPECT_EQ(lines.rows[0].colour, c.fpsColour) << c.frameMean;
        EXPECT_EQ(lines.rows[1].colour, c.pingColour) << c.pingMicros;
        EXPECT_EQ(U8(lines.rows[1].value), c.ping);
    }
}

TEST(FormatOverlayLine, KeepsAtMost127UnitsAndWholeSurrogatePairs)
{
    std::u16string out;
    const std::wstring longText(300, L'x');
    FormatOverlayLine(out, L"%ls", longText.c_str());
    EXPECT_EQ(out.size(), 127u);
    // The emoji needs two UTF-16 units, so the text has 128 and the limit of 127 falls between
    // them. Keeping the first half alone would leave invalid UTF-16, hence 126 units in the
    // result.
    const std::wstring pairs = std::wstring(126, L'a') + L"\U0001F600";
    FormatOverlayLine(out, L"%ls", pairs.c_str());
    EXPECT_EQ(out, std::u16string(126, u'a')) << "a pair cut in half is dropped";
}

TEST(LoadingTips, RotationAvoidsTheLastFourAndPrefersTheCategory)
{
    const auto tips = LoadingTips();
    ASSERT_EQ(tips.size(), 8u);
    EXPECT_EQ(tips[0].text, u"Ctrl+Space opens Universal Search for items, monsters, NPCs and maps.");
    EXPECT_EQ(tips[7].category, 1);

    for (const auto& [category, allowed] :
         {std::pair<std::uint8_t, std::set<std::size_t>>{0, {4, 5}}, {1, {6, 7}}})
    {
        for (std::uint32_t random = 0; random < 6; ++random)
        {
            // The history is full with tips 0 to 3 and its next write goes to slot 0. Of the
            // remaining tips 4 to 7, category 0 may give 4 or 5 and category 1 may give 6 or 7.
            LoadingTipHistory history{{0, 1, 2, 3}, 4, 0};
            const LoadingTip* tip = PickLoadingTip(history, tips, category, random);
            ASSERT_NE(tip, nullptr);
            const auto index = static_cast<std::size_t>(tip - tips.data());
            EXPECT_TRUE(allowed.count(index)) << index;
            // The pick replaces the entry in slot 0 and the write position moves on to 1.
            EXPECT_EQ(history.recent[0], index);
            EXPECT_EQ(history.next, 1u);
        }
    }

    // A long run never repeats one of the previous four.
    LoadingTipHistory history;
    std::vector<std::size_t> picked;
    for (std::uint32_t i = 0; i < 40; ++i)
    {
        // The multiplier is odd and unsigned arithmetic wraps, so the 40 random inputs are all
        // different.
        picked.push_back(
            static_cast<std::size_t>(PickLoadingTip(history, tips, 0, i * 2654435761u) - tips.data()));
        // The second condition keeps the index below from wrapping while fewer than five tips have
        // been picked.
        for (std::size_t back = 1; back <= 4 && back < picked.size(); ++back)
        {
            EXPECT_NE(picked.back(), picked[picked.size() - 1 - back]) << i;
        }
    }
    EXPECT_EQ(history.valid, 4u);
    LoadingTipHistory empty;
    // With no tips to choose from the result is null, so callers have to check it.
    EXPECT_EQ(PickLoadingTip(empty, {}, 0, 1), nullptr);
}

TEST(ClientNotices, FixedTextsPasswordMaskAndIconPlace)
{
    const std::string_view notice = DefaultLoadingNoticeText();
    EXPECT_EQ(notice.size(), 694u);
    EXPECT_EQ(notice.substr(0, 29), "Welcome to the test server.\r\n");
    // 28 characters are the line feed plus the 27 of the sentence, so the notice ends without a
    // line break.
    EXPECT_EQ(notice.substr(notice.size() - 28), "\nWelcome to the test server.");

    const std::string_view release = ReleaseNoticeText();
    EXPECT_EQ(release.size(), 747u);
    // The step past each match is needed, as find would otherwise return the same position
    // forever.
    for (std::size_t at = 0; (at = release.find('\n', at)) != std::string_view::npos; ++at)
    {
        // An ASSERT, because a line feed at position 0 would make the index below wrap; it leaves
        // the test first.
        ASSERT_GT(at, 0u);
        EXPECT_EQ(release[at - 1], '\r') << "line breaks are CR LF";
    }
    std::size_t opened = 0;
    std::size_t closed = 0;
    // "{c" does not occur inside "{/c}", so the two loops count opening and closing tags
    // separately.
    for (std::size_t at = 0; (at = release.find("{c", at)) != std::string_view::npos; ++at)
    {
        ++opened;
    }
    for (std::size_t at = 0; (at = release.find("{/c}", at)) != std::string_view::npos; ++at)
    {
        ++closed;
    }
    EXPECT_EQ(opened, closed);

    // One asterisk for each of the seven characters; the flag set to true shows the text itself.
    EXPECT_EQ(MaskedPasswordText(u"hunter2", false), u"*******");
    EXPECT_EQ(MaskedPasswordText(u"hunter2", true), u"hunter2");
    EXPECT_EQ(MaskedPasswordText(u"", false), u"");

    const NoticeIconRectangle rect = NoticeIconRect(1280, 720);
    EXPECT_EQ(rect.x, 638);
    EXPECT_EQ(rect.y, 540);
    EXPECT_EQ(rect.width, 33);
    EXPECT_EQ(rect.height, 33);
}

} // namespace
} // namespace native
