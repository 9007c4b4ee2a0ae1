/*
 * Checks the failure path of the page engine with recorded steps in place of real repairs,
 * restarts and boxes. One test calls ReportPageEngineFailure and PageEngineFailureText directly;
 * the other goes through CheckPageEngine with the library path pointed at a missing file in a
 * temporary folder. They share process-wide state, the repair variable and the library override,
 * so each test sets what it needs first and clears it at the end.
 */
#include "launcher/page_engine_runtime.h"

#include "platform/environment.h"
#include "platform/test_temp_folder.h"
#include "platform/webview/webview.h"

#include <gtest/gtest.h>

namespace launcher
{
namespace
{

// Stands in for the launcher's steps: the three flags are the answers the steps give, the counters
// and strings record what was called. The default is a failed repair with a box that shows.
struct RecordedSteps
{
    bool installs = false;
    bool restarts = true;
    bool boxShown = true;
    int installCalls = 0;
    int restartCalls = 0;
    std::u16string caption;
    std::u16string box;
    std::string logged;

    // The functions capture this, so the struct has to outlive every use of the returned steps.
    PageEngineFailureSteps steps()
    {
        PageEngineFailureSteps steps;
        steps.installRuntime = [this] { ++installCalls; return installs; };
        steps.restart = [this] { ++restartCalls; return restarts; };
        steps.showBox = [this](std::u16string_view title, std::u16string_view text) {
            caption = title;
            box = text;
            return boxShown;
        };
        steps.log = [this](std::string_view text) { logged += text; };
        return steps;
    }
};

TEST(PageEngineRuntime, ARepairOncePerChainThenTheBoxNamesThePackage)
{
    platform::RemoveEnvironmentVariable(kPageEngineRepairedVariable);
    // A repair that puts the engine in place restarts the launcher, which takes over.
    RecordedSteps repaired;
    repaired.installs = true;
    EXPECT_EQ(ReportPageEngineFailure(kPageEngineNotInstalled, "gone", repaired.steps()), 0);
    EXPECT_EQ(repaired.restartCalls, 1);
    EXPECT_TRUE(repaired.box.empty());
    // It has to stay set here: the next case relies on it to play the restarted launcher.
    EXPECT_TRUE(platform::EnvironmentVariableIsSet(kPageEngineRepairedVariable));

    // The restarted launcher (the variable inherited) does not try again: it says what to do.
    RecordedSteps again;
    // The repair would succeed if asked, so zero calls below prove that the variable alone stops
    // it.
    again.installs = true;
    EXPECT_EQ(ReportPageEngineFailure(kPageEngineNotInstalled, "still gone", again.steps()), 1);
    EXPECT_EQ(again.installCalls, 0);
    EXPECT_EQ(again.caption, u"Lumaris");
    EXPECT_EQ(again.box, u"The page engine is not installed (still gone).\n\nThe launcher needs the WebKitGTK 4.1 page "
                         u"engine. Install the package libwebkit2gtk-4.1-0 of your system and start the launcher "
                         u"again.");
    // The log is only the fallback; a box that was shown leaves it empty.
    EXPECT_EQ(again.logged, "");

    // Without a display the box cannot be shown: the same text goes to standard error.
    platform::RemoveEnvironmentVariable(kPageEngineRepairedVariable);
    RecordedSteps headless;
    headless.boxShown = false;
    EXPECT_EQ(ReportPageEngineFailure(kPageEngineNotStarted, "no display", headless.steps()), 1);
    EXPECT_EQ(headless.installCalls, 1) << "nothing installed, so no restart";
    EXPECT_EQ(headless.restartCalls, 0);
    EXPECT_TRUE(headless.logged.starts_with("The page engine could not start (no display).\n\n")) << headless.logged;
    EXPECT_NE(headless.logged.find("libwebkit2gtk-4.1-0"), std::string::npos);

    // A long reason is cut, never the package's name; nothing is installed from here.
    const std::string text = PageEngineFailureText(kPageEngineNoWindow, std::string(900, 'r'));
    EXPECT_EQ(text.size(), 511u);
    EXPECT_NE(text.find("libwebkit2gtk-4.1-0"), std::string::npos);
    EXPECT_FALSE(InstallPageEngineRuntime());
    platform::RemoveEnvironmentVariable(kPageEngineRepairedVariable);
}

TEST(PageEngineRuntime, AHiddenEngineLibraryShowsTheMessage)
{
    platform::TestTempFolder temp;
    platform::webview::SetPageEngineLibraryForTesting((temp / "libwebkit2gtk-4.1.so.0").string());
    // With the variable set, the repair is skipped and the missing library leads straight to the
    // box.
    platform::SetEnvironmentVariable(kPageEngineRepairedVariable, "1");
    RecordedSteps hidden;
    const std::optional<int> code = CheckPageEngine(hidden.steps());
    // Restored before the assertion, because a failing ASSERT_TRUE leaves the test at once and
    // would carry the hidden library into later tests.
    platform::webview::SetPageEngineLibraryForTesting(std::nullopt);
    platform::RemoveEnvironmentVariable(kPageEngineRepairedVariable);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1);
    EXPECT_TRUE(hidden.box.starts_with(u"The page engine is not installed ("));
    EXPECT_NE(hidden.box.find(u"libwebkit2gtk-4.1.so.0"), std::u16string::npos) << "the loader's reason names the library";
    EXPECT_NE(hidden.box.find(u"Install the package libwebkit2gtk-4.1-0"), std::u16string::npos);
    // Nothing of the engine answers while it is missing.
    platform::webview::SetPageEngineLibraryForTesting((temp / "libwebkit2gtk-4.1.so.0").string());
    EXPECT_FALSE(platform::webview::Initialize());
    EXPECT_FALSE(platform::webview::TellRunningInstance(temp / "none.sock", 1));
    platform::webview::SetPageEngineLibraryForTesting(std::nullopt);
}

} // namespace
} // namespace launcher
