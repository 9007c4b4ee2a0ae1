/*
 * Pins down what the command line accepts, what it refuses and the exact sentence of each listed
 * refusal. Most tests pass a literal argument list to ParseCommandLine and read the resulting
 * options, including the isLiveRun and needsLauncher answers that depend on them. Refusals go
 * through ParseError, which turns an exception into its text so that a table can hold arguments
 * beside messages. The last tests call the number conversions and the help text directly. The
 * tests share no state and can run in any order.
 */
#include "client/settings/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace native
{
namespace
{

using Args = std::vector<std::u16string>;

// Gives one string for both outcomes. A list that is accepted by mistake yields "(accepted)", so
// the failed comparison shows what happened instead of ending in an uncaught exception.
std::string ParseError(const Args& arguments)
{
    try
    {
        ParseCommandLine(arguments);
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "(accepted)";
}

TEST(CommandLine, EmptyListGivesDefaultsOfALiveRunThatNeedsTheLauncher)
{
    // Even an empty list goes through ApplyRules, which is where the asset path checked next is
    // filled in.
    const LaunchOptions options = ParseCommandLine({});
    EXPECT_EQ(options.assetPath, u"world\\login3.wld");
    // 16 * 1024 * 1024, the 16 MiB that the help text names as the default.
    EXPECT_EQ(options.maxAssetBytes, 16777216u);
    EXPECT_EQ(options.perfWarmupSeconds, 20.0);
    EXPECT_EQ(options.perfDurationSeconds, 60.0);
    EXPECT_FALSE(options.selectPreview);
    EXPECT_TRUE(options.isLiveRun());
    EXPECT_TRUE(options.needsLauncher());
}

// One long list covers many switches at once, so it has to satisfy the rules between them:
// --floor-frames comes with --benchmark, --capture with --verify-preview, and the two perf times
// with --perf-csv. The values 10000 and 268435456 are the largest ones allowed.
TEST(CommandLine, SwitchesFillTheirMembers)
{
    const LaunchOptions options = ParseCommandLine({u"--warp",
                                                    u"--benchmark",
                                                    u"--floor-frames",
                                                    u"10000",
                                                    u"--debug",
                                                    u"--frames",
                                                    u"7",
                                                    u"--seconds",
                                                    u"2.5",
                                                    u"--report",
                                                    u"--debug",
                                                    u"--verify-preview",
                                                    u"--capture",
                                                    u"out.bmp",
                                                    u"--max-asset-bytes",
                                                    u"268435456",
                                                    u"--report",
                                                    u"r.json",
                                                    u"--perf-csv",
                                                    u"p.csv",
                                                    u"--perf-warmup",
                                                    u"0",
                                                    u"--perf-duration",
                                                    u"1e1",
                                                    u"--login-scene"});
    EXPECT_TRUE(options.warp);
    EXPECT_TRUE(options.benchmark);
    EXPECT_EQ(options.floorFrames, 10000u);
    // Comes from the separate --debug near the start of the list; the second one is consumed as
    // the value of the first --report.
    EXPECT_TRUE(options.debugLayer);
    EXPECT_EQ(options.frameLimit, 7u);
    EXPECT_EQ(options.secondsLimit, 2.5);
    EXPECT_EQ(options.reportPath, u"r.json"); // the later value wins
    EXPECT_EQ(options.capturePath, u"out.bmp");
    EXPECT_EQ(options.maxAssetBytes, 268435456u);
    EXPECT_EQ(options.perfCsvPath, u"p.csv");
    // Zero is allowed for the warm-up only; the refusal table holds the matching case where a
    // duration of 0 fails.
    EXPECT_EQ(options.perfWarmupSeconds, 0.0);
    // "1e1" shows that seconds may be written with an exponent, unlike the integer switches, which
    // take digits only.
    EXPECT_EQ(options.perfDurationSeconds, 10.0);
    // The frame and second limits are enough for this; LiveRunPredicate shows that either one
    // alone ends a live run.
    EXPECT_FALSE(options.isLiveRun());

    // A value is taken whatever it looks like.
    EXPECT_EQ(ParseCommandLine({u"--report", u"--debug"}).reportPath, u"--debug");
    // Here --debug stands only in the value's place, so the flag must stay off.
    EXPECT_FALSE(ParseCommandLine({u"--report", u"--debug"}).debugLayer);
    EXPECT_EQ(ParseCommandLine({u"--probe-login", u"127.0.0.1"}).probeLoginHost, "127.0.0.1");
    // Both ends of the 16-bit range are valid maps. The next number, 65536, is among the refusals.
    EXPECT_EQ(ParseCommandLine({u"--loading-preview", u"65535"}).loadingPreviewMap, 65535);
    EXPECT_EQ(ParseCommandLine({u"--loading-preview", u"0"}).loadingPreviewMap, 0);
}

TEST(CommandLine, AutoLoginSlotAndServer)
{
    // The argument after --auto-login begins with two dashes, so it is parsed as the next switch
    // and no slot is set.
    LaunchOptions options = ParseCommandLine({u"--auto-login", u"--auto-server", u"3"});
    EXPECT_TRUE(options.autoLogin);
    EXPECT_FALSE(options.autoLoginSlot.has_value());
    EXPECT_EQ(options.autoServer, 3);
    EXPECT_TRUE(options.isLiveRun());
    // A live run that does not need the launcher, in contrast to the empty list, where both
    // answers are true.
    EXPECT_FALSE(options.needsLauncher());

    // The third slot is stored as 2, because slots count from zero inside the options.
    EXPECT_EQ(ParseCommandLine({u"--auto-login", u"3"}).autoLoginSlot, 2);
    EXPECT_FALSE(ParseCommandLine({u"--auto-login"}).autoLoginSlot.has_value());
    // Leading zeros pass as long as the text has at most three characters.
    EXPECT_EQ(ParseCommandLine({u"--auto-login", u"--auto-server", u"007"}).autoServer, 7);
    EXPECT_EQ(ParseCommandLine({u"--auto-login", u"--auto-server", u"0"}).autoServer, 0);
    // A scripted world run records its world frame timings.
    EXPECT_EQ(ParseCommandLine({u"--auto-login", u"--perf-csv", u"p.csv"}).perfCsvPath, u"p.csv");
    // --auto-roster is accepted here because neither a slot nor --auto-walk is given with it.
    options = ParseCommandLine({u"--auto-login", u"--auto-roster", u"--multi-client"});
    EXPECT_TRUE(options.autoRoster);
    EXPECT_TRUE(options.multiClient);
    // A slot and a walk go together; it is only --auto-roster that excludes them.
    EXPECT_TRUE(ParseCommandLine({u"--auto-login", u"2", u"--auto-walk"}).autoWalk);
}

// Letter case must affect neither the check of the asset name nor the preview flag derived from
// it.
TEST(CommandLine, SelectBackgroundIsAcceptedInAnyCaseAndIsNotLive)
{
    const LaunchOptions options = ParseCommandLine({u"--asset", u"WORLD\\SELECT_B.WLD"});
    EXPECT_TRUE(options.selectPreview);
    EXPECT_FALSE(options.isLiveRun());
    // The login world stays a live run when it is named explicitly and in other case, so giving
    // --asset does not by itself make a run offline.
    EXPECT_TRUE(ParseCommandLine({u"--asset", u"World\\Login3.wld"}).isLiveRun());
}

TEST(CommandLine, LiveRunPredicate)
{
    // Each entry holds a single switch, with its value if it takes one, so a failure points to
    // that switch and not to a combination.
    const std::vector<Args> notLive = {{u"--help"},
                                       {u"-h"},
                                       {u"--version"},
                                       {u"--frames", u"1"},
                                       {u"--seconds", u"1"},
                                       {u"--probe-only"},
                                       {u"--probe-login", u"127.0.0.1"},
                                       {u"--server-preview"},
                                       {u"--loading-preview", u"3"},
                                       {u"--asset", u"world\\select_A.wld"}};
    for (std::size_t i = 0; i < notLive.size(); ++i)
    {
        // The index is added to the message because the expectation is the same for every entry
        // and would not tell which one failed.
        EXPECT_FALSE(ParseCommandLine(notLive[i]).isLiveRun()) << "case " << i;
    }
    // These change how a run draws, reports or starts but leave it live, and they do not replace
    // the launcher.
    const std::vector<Args> live = {{u"--warp"},           {u"--debug"},
                                    {u"--benchmark"},      {u"--report", u"r.json"},
                                    {u"--verify-preview"}, {u"--max-asset-bytes", u"5"},
                                    {u"--multi-client"}};
    for (const Args& arguments : live)
    {
        const LaunchOptions options = ParseCommandLine(arguments);
        EXPECT_TRUE(options.isLiveRun());
        EXPECT_TRUE(options.needsLauncher());
    }
}

// One row of the refusal table: the arguments, and the whole message they must produce rather than
// a part of it.
struct Refusal
{
    Args arguments;
    std::string text;
};

TEST(CommandLine, RefusalsCarryTheirTexts)
{
    // Rows often sit on the edge of a rule, one step past the last accepted value: 10001 floor
    // frames, 268435457 bytes, map 65536, server 256. A message with "--name: " in front comes
    // from a conversion wrapped by ForSwitch, while one without the colon comes from a check in
    // the parser or its rules. In the row with --Warp before --auto-login, the unknown option
    // comes first and its name is still withheld.
    const std::vector<Refusal> cases = {
        {{u"--frames", u"0"}, "--frames: Integer must be greater than zero"},
        {{u"--frames", u"+5"}, "--frames: Expected a positive decimal integer"},
        {{u"--frames", u"5x"}, "--frames: Expected a positive decimal integer"},
        {{u"--frames", u""}, "--frames: Expected a positive decimal integer"},
        {{u"--frames", u"18446744073709551616"}, "--frames: stoull argument out of range"},
        {{u"--frames"}, "Missing value for --frames"},
        {{u"--benchmark", u"--floor-frames", u"10001"}, "--floor-frames must be 1 to 10000"},
        {{u"--benchmark", u"--floor-frames", u"0"}, "--floor-frames: Integer must be greater than zero"},
        {{u"--floor-frames", u"5"}, "--floor-frames requires --benchmark"},
        {{u"--seconds", u"abc"}, "--seconds: invalid stod argument"},
        {{u"--seconds", u"5s"}, "--seconds must be finite and positive"},
        {{u"--seconds", u"0"}, "--seconds must be finite and positive"},
        {{u"--seconds", u"-1"}, "--seconds must be finite and positive"},
        {{u"--seconds", u"inf"}, "--seconds must be finite and positive"},
        {{u"--seconds", u"nan"}, "--seconds must be finite and positive"},
        {{u"--seconds", u"1e999"}, "--seconds: stod argument out of range"},
        {{u"--perf-csv", u"p.csv", u"--perf-duration", u"0"},
         "--perf-duration must be finite seconds (duration above zero)"},
        {{u"--perf-csv", u"p.csv", u"--perf-warmup", u"-1"},
         "--perf-warmup must be finite seconds (duration above zero)"},
        {{u"--perf-warmup", u"5"}, "--perf-warmup and --perf-duration require --perf-csv"},
        {{u"--report", u"--perf-duration"}, "--perf-warmup and --perf-duration require --perf-csv"},
        {{u"--perf-csv", u"p.csv", u"--probe-only"},
         "--perf-csv measures rendered frames; it cannot combine with probes"},
        {{u"--auto-login", u"6"}, "--auto-login slot must be 1 to 5"},
        {{u"--auto-login", u"12"}, "--auto-login slot must be 1 to 5"},
        {{u"--auto-login", u"x"}, "--auto-login slot must be 1 to 5"},
        {{u"--auto-login", u""}, "--auto-login slot must be 1 to 5"},
        {{u"--auto-login", u"--auto-server", u"256"}, "--auto-server requires a server ID from 0 to 255"},
        {{u"--auto-login", u"--auto-server", u"0001"}, "--auto-server requires a server ID from 0 to 255"},
        {{u"--auto-roster"}, "--auto-server, --auto-walk and --auto-roster require --auto-login"},
        {{u"--auto-server", u"1"}, "--auto-server, --auto-walk and --auto-roster require --auto-login"},
        {{u"--auto-walk"}, "--auto-server, --auto-walk and --auto-roster require --auto-login"},
        {{u"--auto-login", u"--auto-roster", u"--auto-walk"},
         "--auto-roster stops on character selection; it cannot take a slot or --auto-walk"},
        {{u"--auto-login", u"2", u"--auto-roster"},
         "--auto-roster stops on character selection; it cannot take a slot or --auto-walk"},
        {{u"--auto-login", u"--probe-only"},
         "--auto-login drives the live login screen; it cannot combine with "
         "probes, offline previews or --verify-preview"},
        {{u"--loading-preview", u"65536"}, "--loading-preview map ID exceeds 65535"},
        {{u"--loading-preview", u"-1"}, "--loading-preview requires a decimal map ID"},
        {{u"--loading-preview", u"99999999999999999999"}, "--loading-preview: stoull argument out of range"},
        {{u"--server-preview", u"--probe-only"},
         "--server-preview is an offline login-scene diagnostic only"},
        {{u"--loading-preview", u"1", u"--server-preview"},
         "--loading-preview is an offline login-scene diagnostic only"},
        {{u"--max-asset-bytes", u"268435457"}, "Asset bound exceeds hard ceiling of 256 MiB"},
        {{u"--max-asset-bytes", u"0"}, "--max-asset-bytes: Integer must be greater than zero"},
        {{u"--perf-csv", u"p.csv", u"--perf-warmup", u"x"}, "--perf-warmup: invalid stod argument"},
        {{u"--asset", u"world\\other.wld"},
         "--asset supports login3.wld and the two original select_A/select_B.wld background previews only"},
        {{u"--verify-preview", u"--probe-only"},
         "--verify-preview requires a rendered login scene, not --probe-only"},
        {{u"--capture", u"x.bmp"}, "--capture requires --verify-preview; destination must not exist"},
        {{u"--probe-login", u"127.0.0.1", u"--warp"},
         "--probe-login is a receive-only network diagnostic; cannot combine with asset/render modes"},
        {{u"--Warp"}, "Unknown option: --Warp"},
        {{u"--warp=1"}, "Unknown option: --warp=1"},
        {{u"--Warp", u"--auto-login"}, "Unknown option (not shown: --auto-login runs never echo arguments)"},
        {{u"--release-asset-check", u"a"}, "Unknown option: --release-asset-check"},
    };
    for (const Refusal& refusal : cases)
    {
        // Compares the full text, so rewording a message in the parser means changing its row here
        // too.
        EXPECT_EQ(ParseError(refusal.arguments), refusal.text) << refusal.text;
    }
}

// The exception types are part of the contract: ForSwitch catches by type and throws the same type
// again with the switch's name added.
TEST(CommandLine, NumberConversionsThrowTheStandardExceptionTypes)
{
    EXPECT_THROW(ParseFiniteNumber(u"abc"), std::invalid_argument);
    // Overflow to minus infinity counts as well, since the range test accepts an infinity of
    // either sign.
    EXPECT_THROW(ParseFiniteNumber(u"-1e999"), std::out_of_range);
    EXPECT_THROW(ParsePositiveInteger(u"99999999999999999999"), std::out_of_range);
    // The largest 64-bit value must pass; the refusal table holds the number one above it.
    EXPECT_EQ(ParsePositiveInteger(u"18446744073709551615"), 18446744073709551615ull);
    // Lies below the smallest normal double, about 2.2e-308, where strtod may report ERANGE. The
    // range test also asks for an infinite result, so the small value is kept.
    EXPECT_EQ(ParseFiniteNumber(u"1e-310"), 1e-310); // a denormal is a value
    EXPECT_EQ(ParseFiniteNumber(u"0"), 0.0);
    // The accented letter becomes a byte that strtod cannot use, so one of two characters is read
    // and the result is empty instead of an exception.
    EXPECT_FALSE(ParseFiniteNumber(u"1\u00e9").has_value());
    // An empty text has no wrong character in it, so it needs its own refusal.
    EXPECT_FALSE(IsDecimalDigits(u""));
    EXPECT_FALSE(IsDecimalDigits(u"\u0661")); // a non-ASCII digit is not decimal here
}

TEST(CommandLine, HelpTextNamesEverySwitchInLinuxTerms)
{
    const std::u16string_view text = CommandLineHelpText();
    EXPECT_TRUE(
        text.starts_with(u"Korvan, the game client for Quillmere (Linux x64, drawn with Vulkan).\n\n"));
    // Lines end in a line feed alone, so a carriage return anywhere in the text is a mistake.
    for (char16_t c : text)
    {
        EXPECT_NE(c, u'\r');
    }
    // Each switch the parser takes, and the two forms start-up answers before it.
    const char16_t* const switches[] = {u"--warp",
                                        u"--benchmark",
                                        u"--floor-frames",
                                        u"--debug",
                                        u"--help",
                                        u"-h",
                                        u"--version",
                                        u"--frames",
                                        u"--seconds",
                                        u"--report",
                                        u"--capture",
                                        u"--asset",
                                        u"--probe-only",
                                        u"--probe-login",
                                        u"--verify-preview",
                                        u"--login-scene",
                                        u"--server-preview",
                                        u"--loading-preview",
                                        u"--perf-csv",
                                        u"--perf-warmup",
                                        u"--perf-duration",
                                        u"--max-asset-bytes",
                                        u"--auto-login",
                                        u"--auto-server",
                                        u"--auto-roster",
                                        u"--auto-walk",
                                        u"--multi-client",
                                        u"--release-asset-check",
                                        u"--runtime-contract"};
    // The renderer settings are named where the game shows them: Alt+Space reaches the window
    // menu's entry on the character screen only (in the world Alt opens no menu).
    EXPECT_NE(text.find(u"Renderer settings: the renderer page of the Options window; on the character screen "
                        u"Alt+Space\n(the window menu's entry) opens it too."),
              std::u16string_view::npos);
    // A switch added to the parser has to be added to this list by hand; the loop finds names
    // missing from the help text, not names missing from the list.
    for (const char16_t* name : switches)
    {
        // Copies the name character by character into a narrow string for the failure message,
        // which is enough because the names are plain ASCII.
        EXPECT_NE(text.find(name), std::u16string_view::npos)
            << std::string(name, name + std::char_traits<char16_t>::length(name));
    }
    // What the program is and where it runs, not the system it was first written for.
    for (std::u16string_view foreign : {u"Direct3D", u"D3D12", u"game.exe", u"Double-click", u"Windows"})
    {
        EXPECT_EQ(text.find(foreign), std::u16string_view::npos);
    }
}

} // namespace
} // namespace native
