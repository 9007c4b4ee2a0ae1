#include "launcher/launcher_window.h"

#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/page_catalogue.h"
#include "launcher/patch_records.h"
#include "shared/launcher_helpers.h"
#include "tools/update_server/update_server.h"

#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"
#include "platform/webview/webview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace launcher
{
namespace
{

// A page that announces itself, answers hello through the router, fetches a proxied route,
// and holds an inline frame that tries to reach the native side on its own.
constexpr std::string_view kTestPage = R"HTML(<!doctype html>
<html><body style="margin:0;background:#2a6f97;color:#fff;font:32px sans-serif">
<p>Lumaris page host</p>
<iframe srcdoc="<script>parent.postMessage({lumarisPageMessage:{cmd:'play',slot:'1'}},'*');parent.document.title='frame ran';</script>"></iframe>
<script>
const post = (message) => chrome.webview.postMessage(message);
chrome.webview.addEventListener('message', (event) => {
  const message = event.data;
  if (message.type !== 'hello') return;
  post({ cmd: 'auth.code', code: message.gameDir });
  fetch('/api/launcher/feed')
    .then((answer) => answer.json())
    .then((feed) => post({ cmd: 'play', slot: feed.ok === true ? '5' : '4' }))
    .catch(() => post({ cmd: 'play', slot: '4' }));
  // 3 once the frame has had its try (0 when it never ran, which would prove nothing).
  setTimeout(() => post({ cmd: 'play', slot: document.title === 'frame ran' ? '3' : '0' }), 500);
});
post({ cmd: 'ready' });
</script></body></html>)HTML";

std::optional<PageResource> TestPage(std::string_view path)
{
    if (path != "index.html")
    {
        return std::nullopt;
    }
    return PageResource{"index.html", "text/html",
                        std::span(reinterpret_cast<const unsigned char*>(kTestPage.data()), kTestPage.size())};
}

// Runs under a display only (the suite has its own test entry under Xvfb).
TEST(LauncherWindowDisplay, PageSaysReadyGetsHelloAndReachesTheSite)
{
    if (std::getenv("DISPLAY") == nullptr || !platform::webview::Initialize())
    {
        GTEST_SKIP() << "no display";
    }
    platform::TestTempFolder temp;
    setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    std::filesystem::create_directories(temp / "portable");
    platform::SetExecutablePathForTesting(temp / "portable" / "LumarisLauncher");

    update_server::UpdateServer site;
    site.put("api/launcher/feed", R"({"ok":true})");
    std::string siteUrl = site.baseUrl();
    siteUrl.pop_back();

    LauncherState state;
    LoadLauncherSettings(state);
    state.siteArgument = Utf8ToUtf16(siteUrl);
    state.gameFolder = temp / "Game \"quoted\" ';</script>";
    state.safeMode = true; // software drawing under Xvfb

    std::vector<std::string> slots;
    std::string echoedFolder;
    std::string picture;
    bool timedOut = false;
    LauncherWindowOptions options;
    options.resources = TestPage;
    options.actions.submitTwoFactorCode = [&](const std::string& code) { echoedFolder = code; };
    platform::webview::PageWindow* window = nullptr;
    options.actions.play = [&](std::int32_t slot) {
        slots.push_back(std::to_string(slot));
        if (slot == 3)
        {
            window->snapshotPng([&, window](std::string png) {
                picture = std::move(png);
                if (const char* keep = std::getenv("KORVAN_KEEP_SNAPSHOT"))
                {
                    platform::WriteFileAtomically(keep, picture);
                }
                window->destroy();
            });
        }
    };
    options.started = [&](platform::webview::PageWindow& page) {
        window = &page;
        platform::webview::RunAfter(30000, [&] {
            timedOut = true;
            platform::webview::Quit(1);
        });
    };
    EXPECT_EQ(RunLauncherWindow(state, std::move(options)), 0);
    platform::SetExecutablePathForTesting(std::nullopt);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    ASSERT_FALSE(timedOut) << "the page never answered";
    EXPECT_TRUE(state.pageReady);
    // The frame's message never reached the router; the proxied feed did reach the page.
    EXPECT_EQ(slots, (std::vector<std::string>{"5", "3"}));
    EXPECT_EQ(echoedFolder, state.gameFolder.string());
    ASSERT_GT(picture.size(), 8u);
    EXPECT_EQ(picture.substr(1, 3), "PNG");
}

// The page asks to close while a patch runs: the window stays, says so in the tray's words,
// and closes when the run's final message arrives.
constexpr std::string_view kClosingPage = R"HTML(<!doctype html><html><body><script>
chrome.webview.addEventListener('message', (event) => {
  if (event.data.type === 'hello') chrome.webview.postMessage({ cmd: 'win.close' });
  if (event.data.type === 'patch') chrome.webview.postMessage({ cmd: 'play', slot: '1' });
});
chrome.webview.postMessage({ cmd: 'ready' });
</script></body></html>)HTML";

TEST(LauncherWindowDisplay, ClosingWaitsForTheRunningOperation)
{
    if (std::getenv("DISPLAY") == nullptr || !platform::webview::Initialize())
    {
        GTEST_SKIP() << "no display";
    }
    platform::TestTempFolder temp;
    setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    std::filesystem::create_directories(temp / "portable");
    platform::SetExecutablePathForTesting(temp / "portable" / "LumarisLauncher");
    LauncherState state;
    LoadLauncherSettings(state);
    state.safeMode = true;
    state.operationBusy = true;

    bool timedOut = false;
    bool finalSent = false;
    std::function<void()> poll;
    LauncherWindowOptions options;
    options.resources = [](std::string_view path) -> std::optional<PageResource> {
        if (path != "index.html")
        {
            return std::nullopt;
        }
        return PageResource{"index.html", "text/html",
                            std::span(reinterpret_cast<const unsigned char*>(kClosingPage.data()), kClosingPage.size())};
    };
    // Commands after the close request are ignored: a "play" would mean the router still ran.
    options.actions.play = [&](std::int32_t) { ADD_FAILURE() << "a command ran while closing"; };
    options.started = [&](platform::webview::PageWindow&) {
        platform::webview::RunAfter(30000, [&] {
            timedOut = true;
            platform::webview::Quit(1);
        });
        // Poll until the close request has been taken, then end the operation.
        poll = [&] {
            if (!state.closePending)
            {
                platform::webview::RunAfter(50, poll);
                return;
            }
            EXPECT_EQ(CurrentStatusText(state, true), u"Closing after the installation operation finishes");
            finalSent = true;
            PostToPage(PatchCancelledMessage(), u"Download cancelled", true);
        };
        platform::webview::RunAfter(50, poll);
    };
    EXPECT_EQ(RunLauncherWindow(state, std::move(options)), 0);
    platform::SetExecutablePathForTesting(std::nullopt);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(finalSent);
    EXPECT_EQ(state.stopRequested.load(), 1);
    EXPECT_FALSE(state.operationBusy);
}

// A later start asks for the library: the running window comes forward and its page is told.
constexpr std::string_view kViewPage = R"HTML(<!doctype html><html><body><script>
chrome.webview.addEventListener('message', (event) => {
  if (event.data.type === 'hello') chrome.webview.postMessage({ cmd: 'play', slot: '2' });
  if (event.data.type === 'navigate') chrome.webview.postMessage({ cmd: 'auth.code', code: event.data.view });
});
chrome.webview.postMessage({ cmd: 'ready' });
</script></body></html>)HTML";

TEST(LauncherWindowDisplay, ALaterStartBringsTheWindowToItsView)
{
    if (std::getenv("DISPLAY") == nullptr || !platform::webview::Initialize())
    {
        GTEST_SKIP() << "no display";
    }
    platform::TestTempFolder temp;
    setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    std::filesystem::create_directories(temp / "portable");
    platform::SetExecutablePathForTesting(temp / "portable" / "LumarisLauncher");
    LauncherState state;
    LoadLauncherSettings(state);
    state.safeMode = true;

    const std::filesystem::path door = temp / "launcher.sock";
    bool timedOut = false;
    std::string view;
    std::thread laterStart;
    platform::webview::PageWindow* window = nullptr;
    LauncherWindowOptions options;
    options.instanceSocket = door;
    options.resources = [](std::string_view path) -> std::optional<PageResource> {
        if (path != "index.html")
        {
            return std::nullopt;
        }
        return PageResource{"index.html", "text/html",
                            std::span(reinterpret_cast<const unsigned char*>(kViewPage.data()), kViewPage.size())};
    };
    options.actions.play = [&](std::int32_t) {
        window->hide();
        laterStart = std::thread([&] { EXPECT_TRUE(platform::webview::TellRunningInstance(door, 7)); });
    };
    options.actions.submitTwoFactorCode = [&](const std::string& code) {
        view = code;
        EXPECT_TRUE(window->visible());
        window->destroy();
    };
    options.started = [&](platform::webview::PageWindow& page) {
        window = &page;
        platform::webview::RunAfter(30000, [&] {
            timedOut = true;
            platform::webview::Quit(1);
        });
    };
    EXPECT_EQ(RunLauncherWindow(state, std::move(options)), 0);
    if (laterStart.joinable())
    {
        laterStart.join();
    }
    platform::SetExecutablePathForTesting(std::nullopt);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(view, "library");
    EXPECT_EQ(state.initialView, 7);
    // The window is gone, and so is its door.
    EXPECT_FALSE(std::filesystem::exists(door));
    EXPECT_FALSE(platform::webview::TellRunningInstance(door, 1));
}

TEST(LauncherWindowStatus, StatusTextFollowsWhatRunsAndTheTooltipIsCut)
{
    LauncherState state;
    state.statusText = u"Downloading update";
    EXPECT_EQ(CurrentStatusText(state, true), u"Downloading update");
    state.runningGames = 1;
    state.playBusy = true;
    EXPECT_EQ(CurrentStatusText(state, true), u"Downloading update");
    EXPECT_EQ(CurrentStatusText(state, false), u"Game running");
    state.runningGames = 0;
    EXPECT_EQ(CurrentStatusText(state, false), u"Starting game");
    state.closePending = true;
    EXPECT_EQ(CurrentStatusText(state, true), u"Closing after the installation operation finishes");

    EXPECT_EQ(TrayTooltip(u"Game running"), u"Lumaris \u2022 Game running");
    const std::u16string tip = TrayTooltip(std::u16string(200, u'x'));
    EXPECT_EQ(tip.size(), 127u);
    EXPECT_TRUE(tip.starts_with(u"Lumaris \u2022 x"));
}

} // namespace
} // namespace launcher
