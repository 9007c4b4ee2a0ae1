#include "launcher/launcher_window.h"
#include "launcher/memory_scan_test_support.h"

#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/page_catalogue.h"
#include "launcher/patch_control.h"
#include "launcher/patch_records.h"
#include "launcher/sign_in_fields.h"
#include "launcher/window_actions.h"
#include "shared/launcher_helpers.h"
#include "tools/test_site/test_site.h"
#include "tools/update_server/update_server.h"

#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/process_spawn.h"
#include "platform/process_wait.h"
#include "platform/protected_memory.h"
#include "platform/test_temp_folder.h"
#include "platform/webview/webview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace launcher
{
namespace
{

using testing::MemoryScan;
using testing::Reversed;
using testing::ReversedWideBytes;

// A page that announces itself, answers hello through the router and fetches a proxied route.
// It holds an inline frame from the start and adds another later (as injected markup would):
// each tries to reach the native side, through the bridge object and as a message to the page.
constexpr std::string_view kTestPage = R"HTML(<!doctype html>
<html><body style="margin:0;background:#2a6f97;color:#fff;font:32px sans-serif">
<p>Lumaris page host</p>
<iframe srcdoc="<script>parent.document.title='frame ran';try{parent.chrome.webview.postMessage({cmd:'play',slot:'7'})}catch(e){}parent.postMessage({lumarisPageMessage:{cmd:'play',slot:'1'}},'*');</script>"></iframe>
<script>
const bridge = chrome.webview;
const post = (message) => bridge.postMessage(message);
bridge.addEventListener('message', (event) => {
  const message = event.data;
  if (message.type !== 'hello') return;
  post({ cmd: 'setup.echo', text: message.gameDir });
  fetch('/api/launcher/feed')
    .then((answer) => answer.json())
    .then((feed) => post({ cmd: 'play', slot: feed.ok === true ? '5' : '4' }))
    .catch(() => post({ cmd: 'play', slot: '4' }));
  document.body.insertAdjacentHTML('beforeend',
    '<iframe srcdoc="<script>parent.document.title=&quot;frame ran&quot;;parent.chrome.webview.postMessage({cmd:&quot;play&quot;,slot:&quot;8&quot;})</scr' + 'ipt>"></iframe>');
  // 3 when no frame ran and the bridge is no longer a global; 0 when a frame ran; 6 when the
  // global stayed.
  setTimeout(() => post({ cmd: 'play',
    slot: document.title === 'frame ran' ? '0' : (window.chrome && window.chrome.webview ? '6' : '3') }), 500);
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
// The test's timers on the window loop, cancelled when the test ends: a timer left set fires in
// a later test's loop, and its work holds this test's locals by reference.
class TestTimers
{
public:
    TestTimers() = default;
    TestTimers(const TestTimers&) = delete;
    TestTimers& operator=(const TestTimers&) = delete;
    ~TestTimers()
    {
        for (const platform::webview::TimerId timer : timers_)
        {
            platform::webview::CancelTimer(timer);
        }
    }

    void after(std::uint32_t milliseconds, std::function<void()> work)
    {
        timers_.push_back(platform::webview::RunAfter(milliseconds, std::move(work)));
    }

private:
    std::vector<platform::webview::TimerId> timers_;
};

TEST(LauncherWindowDisplay, PageSaysReadyGetsHelloAndReachesTheSite)
{
    TestTimers timers;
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
    options.actions.setupCommand = [&](const std::string&, const PageFields& fields) {
        echoedFolder = fields.at("text");
    };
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
        timers.after(30000, [&] {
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
    // No frame ran or reached the router, the bridge left the page's globals once taken, and
    // the proxied feed did reach the page.
    EXPECT_EQ(slots, (std::vector<std::string>{"5", "3"}));
    EXPECT_EQ(echoedFolder, state.gameFolder.string());
    ASSERT_GT(picture.size(), 8u);
    EXPECT_EQ(picture.substr(1, 3), "PNG");
}

// The page's own content policy and a site file the site calls a script: the file must not
// run as the page's script. The page's two scripts are its own files; the second reports.
std::string PagePolicyMeta()
{
    const std::optional<PageResource> index = FindPageResource("index.html");
    const std::string html(reinterpret_cast<const char*>(index->bytes.data()), index->bytes.size());
    const std::size_t start = html.find("<meta http-equiv=\"Content-Security-Policy\"");
    return html.substr(start, html.find('>', start) + 1 - start);
}

TEST(LauncherWindowDisplay, SiteFilesNeverRunAsThePagesScript)
{
    TestTimers timers;
    if (std::getenv("DISPLAY") == nullptr || !platform::webview::Initialize())
    {
        GTEST_SKIP() << "no display";
    }
    platform::TestTempFolder temp;
    setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    std::filesystem::create_directories(temp / "portable");
    platform::SetExecutablePathForTesting(temp / "portable" / "LumarisLauncher");
    test_site::TestSite site;
    for (const char* path : {"/assets/game/ui/run.js", "/assets/game/ui/module.js"})
    {
        test_site::ScriptedAnswer script(200, "window.siteScriptRan = (window.siteScriptRan || 0) + 1;");
        script.contentType = "text/javascript";
        site.script(path, script);
    }
    LauncherState state;
    LoadLauncherSettings(state);
    state.siteArgument = Utf8ToUtf16(site.baseUrl());
    state.safeMode = true;

    static std::string index;
    index = "<!doctype html><html><head>" + PagePolicyMeta() +
            "<script src=\"/assets/game/ui/run.js\"></script><script type=\"module\" src=\"/assets/game/ui/module.js\"></script>"
            "<script type=\"module\" src=\"report.js\"></script></head><body>report</body></html>";
    static constexpr std::string_view kReport = R"JS(
await new Promise((resolve) => setTimeout(resolve, 200));
chrome.webview.postMessage({ cmd: 'play', slot: String(1 + (window.siteScriptRan || 0)) });
)JS";
    std::vector<std::int32_t> slots;
    bool timedOut = false;
    platform::webview::PageWindow* window = nullptr;
    LauncherWindowOptions options;
    options.resources = [](std::string_view path) -> std::optional<PageResource> {
        const std::string_view text = path == "index.html" ? std::string_view(index) : path == "report.js" ? kReport : "";
        if (text.empty())
        {
            return std::nullopt;
        }
        return PageResource{path == "index.html" ? "index.html" : "report.js",
                            path == "index.html" ? "text/html" : "text/javascript",
                            std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size())};
    };
    options.actions.play = [&](std::int32_t slot) {
        slots.push_back(slot);
        window->destroy();
    };
    options.started = [&](platform::webview::PageWindow& page) {
        window = &page;
        timers.after(30000, [&] {
            timedOut = true;
            platform::webview::Quit(1);
        });
    };
    EXPECT_EQ(RunLauncherWindow(state, std::move(options)), 0);
    platform::SetExecutablePathForTesting(std::nullopt);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    ASSERT_FALSE(timedOut) << "the page's own script never reported";
    // Neither site file ran (the policy may keep the page from even asking for them).
    EXPECT_EQ(slots, (std::vector<std::int32_t>{1}));
}

// The page hands the hello's display modes back and the window closes.
constexpr std::string_view kModesPage = R"HTML(<!doctype html><html><body><script>
const webview = chrome.webview;
webview.addEventListener('message', (event) => {
  if (event.data.type === 'hello') webview.postMessage({ cmd: 'setup.echo', text: event.data.modes });
});
webview.postMessage({ cmd: 'ready' });
</script></body></html>)HTML";

TEST(LauncherWindowDisplay, HelloOffersTheModesOfThePrimaryDisplay)
{
    TestTimers timers;
    namespace webview = platform::webview;
    if (std::getenv("DISPLAY") == nullptr || !webview::Initialize())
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

    bool timedOut = false;
    std::optional<std::string> modes;
    webview::PageWindow* window = nullptr;
    LauncherWindowOptions options = BindWindowActions(state); // the hello's own sources
    options.resources = [](std::string_view path) -> std::optional<PageResource> {
        if (path != "index.html")
        {
            return std::nullopt;
        }
        return PageResource{"index.html", "text/html",
                            std::span(reinterpret_cast<const unsigned char*>(kModesPage.data()), kModesPage.size())};
    };
    options.actions.setupCommand = [&](const std::string&, const PageFields& fields) {
        modes = fields.at("text");
        window->destroy();
    };
    options.started = [&](webview::PageWindow& page) {
        window = &page;
        timers.after(30000, [&] {
            timedOut = true;
            webview::Quit(1);
        });
    };
    EXPECT_EQ(RunLauncherWindow(state, std::move(options)), 0);
    platform::SetExecutablePathForTesting(std::nullopt);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    ASSERT_FALSE(timedOut);
    ASSERT_TRUE(modes.has_value());
    // The display runs in one of its modes: the primary monitor's size, as GDK sees it, is offered
    // (the test display is 1280x1024 at depth 24, a 32-bit pixel).
    std::string current;
    for (const webview::Monitor& monitor : webview::Monitors())
    {
        if (monitor.primary)
        {
            current = std::to_string(monitor.bounds.right - monitor.bounds.left) + "x" +
                      std::to_string(monitor.bounds.bottom - monitor.bounds.top);
        }
    }
    ASSERT_FALSE(current.empty());
    std::vector<std::string> offered;
    std::stringstream list(*modes);
    for (std::string mode; std::getline(list, mode, ',');)
    {
        offered.push_back(mode);
    }
    EXPECT_NE(std::find(offered.begin(), offered.end(), current), offered.end()) << *modes << " lacks " << current;
}

// The page hands on the patch messages it gets; the test ends the window at the final one.
constexpr std::string_view kPatchEchoPage = R"HTML(<!doctype html><html><body><script>
const webview = chrome.webview;
webview.addEventListener('message', (event) => {
  const m = event.data;
  if (m.type === 'hello') webview.postMessage({ cmd: 'play', slot: '1' });
  if (m.type === 'patch') webview.postMessage({ cmd: 'setup.echo', text: m.phase + ':' + (m.message || '') });
});
webview.postMessage({ cmd: 'ready' });
</script></body></html>)HTML";

// A patch run that updated the launcher itself ends in the window's swap: the page is told the
// launcher restarts, and when no new launcher can be swapped in (none was staged here), that it
// could not replace itself, as the run's final message.
TEST(LauncherWindowDisplay, ASelfUpdateEndsInTheWindowsSwap)
{
    TestTimers timers;
    namespace webview = platform::webview;
    if (std::getenv("DISPLAY") == nullptr || !webview::Initialize())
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

    bool timedOut = false;
    std::vector<std::string> phases;
    std::thread run;
    webview::PageWindow* window = nullptr;
    LauncherWindowOptions options = BindWindowActions(state);
    options.resources = [](std::string_view path) -> std::optional<PageResource> {
        if (path != "index.html")
        {
            return std::nullopt;
        }
        return PageResource{"index.html", "text/html",
                            std::span(reinterpret_cast<const unsigned char*>(kPatchEchoPage.data()), kPatchEchoPage.size())};
    };
    options.actions.play = [&](std::int32_t) {
        // The end of a patch run, on its own thread as the run's worker reports it.
        state.operationBusy = true;
        run = std::thread([&state] {
            PatchResult result;
            result.ok = true;
            result.self = true;
            const PatchJob job = WindowPatchJob(state);
            job.post(ShowPatchResult(result, job, PatchMode::Apply, false));
        });
    };
    options.actions.setupCommand = [&](const std::string&, const PageFields& fields) {
        phases.push_back(fields.at("text"));
        if (phases.back().starts_with("error:"))
        {
            window->destroy();
        }
    };
    options.started = [&](webview::PageWindow& page) {
        window = &page;
        timers.after(30000, [&] {
            timedOut = true;
            webview::Quit(1);
        });
    };
    EXPECT_EQ(RunLauncherWindow(state, std::move(options)), 0);
    if (run.joinable())
    {
        run.join();
    }
    platform::SetExecutablePathForTesting(std::nullopt);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    EXPECT_FALSE(timedOut) << "the window never tried the swap";
    EXPECT_EQ(phases, (std::vector<std::string>{
                          "restart:", "error:The launcher could not replace itself. Close it and start it again."}));
    EXPECT_FALSE(state.operationBusy.load());
}

// The page asks to close while a patch runs: the window stays, says so in the tray's words,
// and closes when the run's final message arrives.
constexpr std::string_view kClosingPage = R"HTML(<!doctype html><html><body><script>
const webview = chrome.webview; // the page takes the bridge once, as the real page does
webview.addEventListener('message', (event) => {
  if (event.data.type === 'hello') webview.postMessage({ cmd: 'win.close' });
  if (event.data.type === 'patch') webview.postMessage({ cmd: 'play', slot: '1' });
});
webview.postMessage({ cmd: 'ready' });
</script></body></html>)HTML";

TEST(LauncherWindowDisplay, ClosingWaitsForTheRunningOperation)
{
    TestTimers timers;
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
        timers.after(30000, [&] {
            timedOut = true;
            platform::webview::Quit(1);
        });
        // Poll until the close request has been taken, then end the operation.
        poll = [&] {
            if (!state.closePending)
            {
                timers.after(50, poll);
                return;
            }
            EXPECT_EQ(CurrentStatusText(state, true), u"Closing after the installation operation finishes");
            finalSent = true;
            PostToPage(PatchCancelledMessage(), u"Download cancelled", true);
        };
        timers.after(50, poll);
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
const webview = chrome.webview; // the page takes the bridge once, as the real page does
webview.addEventListener('message', (event) => {
  if (event.data.type === 'hello') webview.postMessage({ cmd: 'play', slot: '2' });
  if (event.data.type === 'navigate') webview.postMessage({ cmd: 'setup.echo', text: event.data.view });
});
webview.postMessage({ cmd: 'ready' });
</script></body></html>)HTML";

TEST(LauncherWindowDisplay, ALaterStartBringsTheWindowToItsView)
{
    TestTimers timers;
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
    options.actions.setupCommand = [&](const std::string&, const PageFields& fields) {
        view = fields.at("text");
        EXPECT_TRUE(window->visible());
        window->destroy();
    };
    options.started = [&](platform::webview::PageWindow& page) {
        window = &page;
        timers.after(30000, [&] {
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

// The page's sign-in view: it lays out the two boxes and asks for the user field; the test
// types as the keyboard would and the page submits on Enter. Slots tell the test where it is.
constexpr std::string_view kSignInPage = R"HTML(<!doctype html><html><body style="margin:0"><script>
const webview = chrome.webview; // the page takes the bridge once, as the real page does
const post = (message) => webview.postMessage(message);
webview.addEventListener('message', (event) => {
  const m = event.data;
  if (m.type === 'hello') {
    post({ cmd: 'auth.fields', visible: '1', vw: String(innerWidth), vh: String(innerHeight),
           ux: '100', uy: '80', uw: '240', uh: '30', px: '100', py: '140', pw: '240', ph: '16' });
    post({ cmd: 'auth.focus', field: 'user' });
  }
  if (m.type === 'auth.field.focus' && m.field === 'user') post({ cmd: 'play', slot: '1' });
  if (m.type === 'auth.field.focus' && m.field === 'password') {
    post({ cmd: 'play', slot: '2' });
    post({ cmd: 'auth.reveal', show: 'true' });
  }
  if (m.type === 'auth.revealed') {
    post({ cmd: 'play', slot: m.on ? '3' : '4' });
    if (m.on) post({ cmd: 'auth.reveal', show: 'false' });
  }
  if (m.type === 'auth.submit') post({ cmd: 'auth.signin', remember: 'false' });
  if (m.type === 'auth') post({ cmd: 'play', slot: m.state === 'signed-in' ? '5' : '9' });
});
post({ cmd: 'ready' });
</script></body></html>)HTML";

TEST(LauncherWindowDisplay, SignInFieldsAreTypedIntoAndWipedAfterTheSignIn)
{
    TestTimers timers;
    namespace webview = platform::webview;
    if (std::getenv("DISPLAY") == nullptr || !webview::Initialize())
    {
        GTEST_SKIP() << "no display";
    }
    platform::TestTempFolder temp;
    setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    std::filesystem::create_directories(temp / "portable");
    platform::SetExecutablePathForTesting(temp / "portable" / "LumarisLauncher");
    test_site::TestSite site;
    site.addAccount("ada", test_site::Account::WithPassword("s3cret pass"));
    LauncherState state;
    LoadLauncherSettings(state);
    state.siteArgument = Utf8ToUtf16(site.baseUrl());
    state.deviceIdentity = "m=" + std::string(64, 'a');
    state.safeMode = true;

    bool timedOut = false;
    std::vector<std::int32_t> slots;
    std::vector<webview::TextFieldProbe> typed;  // as the password was revealed
    std::vector<webview::TextFieldProbe> signedIn;
    std::vector<webview::Rect> laidOut;
    std::function<void()> pressEnterOnceLaidOut;
    webview::PageWindow* window = nullptr;
    LauncherWindowOptions options = BindWindowActions(state);
    options.resources = [](std::string_view path) -> std::optional<PageResource> {
        if (path != "index.html")
        {
            return std::nullopt;
        }
        return PageResource{"index.html", "text/html",
                            std::span(reinterpret_cast<const unsigned char*>(kSignInPage.data()), kSignInPage.size())};
    };
    options.actions.play = [&](std::int32_t slot) {
        slots.push_back(slot);
        if (slot == 1)
        {
            // The page's request to focus the field it already has can come after the first
            // key (it makes a round trip through the page): it must not take that key back.
            EXPECT_TRUE(webview::TypeIntoFocusedFieldForTesting("a"));
            LauncherSignInFields().focus(SignInField::User);
            const std::vector<webview::TextFieldProbe> refocused = webview::TextFieldsForTesting();
            ASSERT_FALSE(refocused.empty());
            EXPECT_EQ(refocused[0].text, "a");
            EXPECT_FALSE(refocused[0].selected) << "the next key would replace the typed one";
            EXPECT_TRUE(webview::TypeIntoFocusedFieldForTesting("da"));
            // Tab moves on to the password field.
            EXPECT_TRUE(webview::PressKeyInFocusedFieldForTesting(webview::TextFieldKey::Tab, false));
        }
        else if (slot == 2)
        {
            EXPECT_TRUE(webview::TypeIntoFocusedFieldForTesting("s3cret pass"));
        }
        else if (slot == 3)
        {
            typed = webview::TextFieldsForTesting();
        }
        else if (slot == 4)
        {
            // The overlay lays the placed fields out at its next frame, which the page's quick
            // answers may outrun: the sign-in waits until GTK allocated both fields where the
            // launcher asked for them (bounded by the test's time-out).
            pressEnterOnceLaidOut = [&] {
                const std::vector<webview::TextFieldProbe> fields = webview::TextFieldsForTesting();
                const auto asked = [](SignInField which) {
                    const FieldState& field = LauncherSignInFields().fieldState(which);
                    return webview::Rect{field.x, field.y, field.x + field.width, field.y + field.height};
                };
                if (fields.size() != 2 || !fields[0].placed || !fields[1].placed ||
                    fields[0].frame != asked(SignInField::User) || fields[1].frame != asked(SignInField::Password))
                {
                    timers.after(10, pressEnterOnceLaidOut);
                    return;
                }
                laidOut = {fields[0].frame, fields[1].frame};
                EXPECT_TRUE(webview::PressKeyInFocusedFieldForTesting(webview::TextFieldKey::Enter, false));
            };
            pressEnterOnceLaidOut();
        }
        else
        {
            signedIn = webview::TextFieldsForTesting();
            window->destroy();
        }
    };
    options.started = [&](webview::PageWindow& page) {
        window = &page;
        timers.after(30000, [&] {
            timedOut = true;
            webview::Quit(1);
        });
    };
    EXPECT_EQ(RunLauncherWindow(state, std::move(options)), 0);
    platform::SetExecutablePathForTesting(std::nullopt);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    ASSERT_FALSE(timedOut) << "the sign-in never finished";
    EXPECT_EQ(slots, (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    // The fields lay at the page's boxes: 22 pixels high, centred in a taller box, the box's
    // own height in a shorter one; the password was readable only while revealed.
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(laidOut, (std::vector<webview::Rect>{{100, 84, 340, 106}, {100, 140, 340, 156}}));
    EXPECT_EQ(typed[0].text, "ada");
    EXPECT_EQ(typed[1].text, "s3cret pass");
    EXPECT_TRUE(typed[1].focused);
    EXPECT_FALSE(typed[1].masked);
    // The typed texts reached the site, and the fields hold nothing afterwards.
    const std::vector<test_site::SiteRequest> logins = site.requestsTo("/api/launcher/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].body, R"({"username":"ada","password":"s3cret pass","remember":false})");
    ASSERT_EQ(signedIn.size(), 2u);
    for (const webview::TextFieldProbe& field : signedIn)
    {
        EXPECT_FALSE(field.visible);
        EXPECT_EQ(field.text, "");
        EXPECT_FALSE(field.readOnly);
    }
    EXPECT_TRUE(signedIn[1].masked);
    EXPECT_FALSE(state.sessionToken.empty());
    EXPECT_FALSE(LauncherSignInFields().active());
}

// The window's close ends the process, with the background update worker started as the
// program starts it. The program's run is a copy of this test binary running the test below.
constexpr const char* kClosingFolderVariable = "LUMARIS_TEST_CLOSING_FOLDER";
constexpr std::string_view kCloseAtOncePage = R"HTML(<!doctype html><html><body><script>
const webview = chrome.webview; // the page takes the bridge once, as the real page does
webview.addEventListener('message', (event) => {
  if (event.data.type === 'hello') webview.postMessage({ cmd: 'win.close' });
});
webview.postMessage({ cmd: 'ready' });
</script></body></html>)HTML";

TEST(LauncherWindowDisplay, ClosingProgramRun)
{
    const char* folder = std::getenv(kClosingFolderVariable);
    if (folder == nullptr || std::getenv("DISPLAY") == nullptr || !platform::webview::Initialize())
    {
        GTEST_SKIP() << "the program run of ClosingTheWindowEndsTheProcess";
    }
    const std::filesystem::path temp(folder);
    setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    std::filesystem::create_directories(temp / "portable");
    platform::SetExecutablePathForTesting(temp / "portable" / "LumarisLauncher");
    LauncherState& state = State();
    LoadLauncherSettings(state);
    state.safeMode = true;
    LauncherWindowOptions options;
    options.resources = [](std::string_view path) -> std::optional<PageResource> {
        if (path != "index.html")
        {
            return std::nullopt;
        }
        return PageResource{"index.html", "text/html",
                            std::span(reinterpret_cast<const unsigned char*>(kCloseAtOncePage.data()),
                                      kCloseAtOncePage.size())};
    };
    options.started = [&state](platform::webview::PageWindow&) { StartWindowServices(state); };
    const int code = RunLauncherWindow(state, std::move(options));
    platform::WriteFileAtomically(temp / "closed", std::to_string(code));
    // As the program ends: exit() with everything the window run started.
    std::exit(code);
}

TEST(LauncherWindowDisplay, ClosingTheWindowEndsTheProcess)
{
    if (std::getenv("DISPLAY") == nullptr || std::getenv(kClosingFolderVariable) != nullptr ||
        !platform::webview::Initialize())
    {
        GTEST_SKIP() << "no display";
    }
    platform::TestTempFolder temp;
    // The program run's own test report stays out of this one's.
    const platform::File log =
        platform::File::open(temp / "program.log", platform::File::Access::Write, platform::File::Disposition::CreateAlways);
    ASSERT_TRUE(log.valid());
    platform::SpawnOptions spawn;
    spawn.environment = {std::string(kClosingFolderVariable) + "=" + temp.path().string()};
    spawn.nullStandardInput = true;
    spawn.standardOutput = log.nativeHandle();
    spawn.errorToOutput = true;
    const std::optional<int> child =
        platform::SpawnProcess("/proc/self/exe",
                               {"lumaris_launcher_tests", "--gtest_filter=LauncherWindowDisplay.ClosingProgramRun"},
                               spawn);
    ASSERT_TRUE(child);
    // The window opens, its page closes it, and the process ends at once (a worker left waiting
    // kept it for up to 15 minutes).
    const platform::ProcessWaitResult ended = platform::WaitForProcessExit(static_cast<std::uint32_t>(*child), 30000);
    if (ended != platform::ProcessWaitResult::Ended)
    {
        platform::KillChild(*child);
    }
    EXPECT_EQ(platform::WaitForChild(*child), 0);
    EXPECT_EQ(ended, platform::ProcessWaitResult::Ended);
    EXPECT_EQ(platform::ReadWholeFileText(temp / "closed").value_or("<never closed>"), "0")
        << platform::ReadWholeFileText(temp / "program.log").value_or("");
}

#ifdef LUMARIS_STATUS_WATCHER
// The page hides the launcher in the tray once it has its hello; a refusal would play slot 1.
constexpr const char* kTrayFolderVariable = "LUMARIS_TEST_TRAY_FOLDER";
constexpr std::string_view kTrayPage = R"HTML(<!doctype html><html><body><script>
const webview = chrome.webview; // the page takes the bridge once, as the real page does
webview.addEventListener('message', (event) => {
  if (event.data.type === 'hello') webview.postMessage({ cmd: 'win.tray' });
  if (event.data.type === 'tray.error') webview.postMessage({ cmd: 'play', slot: '1' });
});
webview.postMessage({ cmd: 'ready' });
</script></body></html>)HTML";

bool WaitForFileText(const std::filesystem::path& file, std::string_view text, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 20)
    {
        if (platform::ReadWholeFileText(file).value_or("").find(text) != std::string::npos)
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Runs in a process of its own on the private bus of TrayIconGoesAndTheWindowComesBackWithItsHost.
TEST(LauncherWindowDisplay, TrayProgramRun)
{
    TestTimers timers;
    const char* folder = std::getenv(kTrayFolderVariable);
    if (folder == nullptr || std::getenv("DISPLAY") == nullptr || !platform::webview::Initialize())
    {
        GTEST_SKIP() << "the program run of TrayIconGoesAndTheWindowComesBackWithItsHost";
    }
    const std::filesystem::path temp(folder);
    const std::filesystem::path report = temp / "watcher.txt";
    const std::optional<int> watcher =
        platform::SpawnProcess(LUMARIS_STATUS_WATCHER, {"lumaris_status_watcher", report.string()}, {});
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(WaitForFileText(report, "ready", 10000));
    setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    std::filesystem::create_directories(temp / "portable");
    platform::SetExecutablePathForTesting(temp / "portable" / "LumarisLauncher");
    LauncherState state;
    LoadLauncherSettings(state);
    state.safeMode = true;

    std::string outcome = "timed out";
    bool hostGone = false;
    std::function<void()> poll;
    LauncherWindowOptions options;
    options.resources = [](std::string_view path) -> std::optional<PageResource> {
        if (path != "index.html")
        {
            return std::nullopt;
        }
        return PageResource{"index.html", "text/html",
                            std::span(reinterpret_cast<const unsigned char*>(kTrayPage.data()), kTrayPage.size())};
    };
    options.actions.play = [&](std::int32_t) {
        outcome = "the tray refused the icon";
        platform::webview::Quit(1);
    };
    options.started = [&](platform::webview::PageWindow& page) {
        timers.after(30000, [&] { platform::webview::Quit(1); });
        poll = [&] {
            if (!hostGone)
            {
                // In the tray: the window hidden and the icon registered with the host. Then the
                // panel ends.
                if (state.trayIconShown && !page.visible() &&
                    platform::ReadWholeFileText(report).value_or("").find("item ") != std::string::npos)
                {
                    hostGone = true;
                    platform::EndChild(*watcher);
                }
            }
            else if (!state.trayIconShown && page.visible())
            {
                outcome = "back";
                platform::webview::Quit(0);
                return;
            }
            timers.after(20, poll);
        };
        timers.after(20, poll);
    };
    const int code = RunLauncherWindow(state, std::move(options));
    if (!hostGone)
    {
        platform::EndChild(*watcher);
    }
    platform::WriteFileAtomically(temp / "outcome", outcome);
    std::exit(code);
}

// The launcher sits in the tray when the desktop's panel ends (its tray host leaves the session
// bus): the window comes back by itself rather than stay hidden with no icon to reach it by.
TEST(LauncherWindowDisplay, TrayIconGoesAndTheWindowComesBackWithItsHost)
{
    const std::filesystem::path busDaemon = "/usr/bin/dbus-daemon";
    if (std::getenv("DISPLAY") == nullptr || std::getenv(kTrayFolderVariable) != nullptr ||
        !std::filesystem::exists(busDaemon) || !platform::webview::Initialize())
    {
        GTEST_SKIP() << "no display or no session bus daemon";
    }
    platform::TestTempFolder temp;
    const std::string address = "unix:path=" + (temp / "bus").string();
    const std::optional<int> bus = platform::SpawnProcess(
        busDaemon, {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}, {});
    ASSERT_TRUE(bus);
    for (int waited = 0; waited < 10000 && !std::filesystem::exists(temp / "bus"); waited += 20)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const platform::File log =
        platform::File::open(temp / "program.log", platform::File::Access::Write, platform::File::Disposition::CreateAlways);
    ASSERT_TRUE(log.valid());
    platform::SpawnOptions spawn;
    // The program's session bus is the private one. The toolkit's accessibility bridge and the
    // file system's volume monitors stay off it: they share state under the user's home with
    // every other session on the machine.
    spawn.environment = {std::string(kTrayFolderVariable) + "=" + temp.path().string(),
                         "DBUS_SESSION_BUS_ADDRESS=" + address, "NO_AT_BRIDGE=1", "GIO_USE_VFS=local",
                         "GIO_USE_VOLUME_MONITOR=unix", "GSETTINGS_BACKEND=memory"};
    spawn.nullStandardInput = true;
    spawn.standardOutput = log.nativeHandle();
    spawn.errorToOutput = true;
    const std::optional<int> child = platform::SpawnProcess(
        "/proc/self/exe", {"lumaris_launcher_tests", "--gtest_filter=LauncherWindowDisplay.TrayProgramRun"}, spawn);
    ASSERT_TRUE(child);
    const platform::ProcessWaitResult ended = platform::WaitForProcessExit(static_cast<std::uint32_t>(*child), 60000);
    if (ended != platform::ProcessWaitResult::Ended)
    {
        platform::KillChild(*child);
    }
    const int code = platform::WaitForChild(*child);
    platform::EndChild(*bus);
    const std::string programLog = platform::ReadWholeFileText(temp / "program.log").value_or("");
    EXPECT_EQ(platform::ReadWholeFileText(temp / "outcome").value_or("<no outcome>"), "back") << programLog;
    EXPECT_EQ(code, 0) << programLog;
    EXPECT_NE(platform::ReadWholeFileText(temp / "watcher.txt").value_or("").find("item "), std::string::npos);
}
#endif

// The launcher's own page against the test site: the player types the account into the
// native fields and presses Enter; the page confirms the account, asks for the installation
// check and shows the Realm home with the site's feed and the roster.
TEST(LauncherWindowDisplay, OwnPageSignsInAtTheTestSiteAndShowsTheRealmHome)
{
    TestTimers timers;
    namespace webview = platform::webview;
    if (std::getenv("DISPLAY") == nullptr || !webview::Initialize())
    {
        GTEST_SKIP() << "no display";
    }
    platform::TestTempFolder temp;
    setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    std::filesystem::create_directories(temp / "portable");
    platform::SetExecutablePathForTesting(temp / "portable" / "LumarisLauncher");
    test_site::TestSite site;
    test_site::Account aurelia = test_site::Account::WithPassword("lantern pass");
    aurelia.displayName = "Aurelia";
    site.addAccount("aurelia", aurelia);
    LauncherState state;
    LoadLauncherSettings(state);
    state.siteArgument = Utf8ToUtf16(site.baseUrl());
    state.deviceIdentity = "m=" + std::string(64, 'a');
    state.safeMode = true;

    bool timedOut = false;
    bool typed = false;
    std::vector<PatchMode> patches;
    std::string picture;
    webview::PageWindow* window = nullptr;
    std::function<void()> drive;
    LauncherWindowOptions options = BindWindowActions(state);
    options.actions.startPatch = [&](PatchMode mode, bool) { patches.push_back(mode); };
    const auto answered = [&](const std::string& path) { return !site.requestsTo(path).empty(); };
    options.started = [&](webview::PageWindow& page) {
        window = &page;
        timers.after(60000, [&] {
            timedOut = true;
            webview::Quit(1);
        });
        drive = [&] {
            if (!typed)
            {
                const std::vector<webview::TextFieldProbe> fields = webview::TextFieldsForTesting();
                if (fields.size() == 2 && fields[0].visible && fields[0].focused)
                {
                    typed = true;
                    EXPECT_TRUE(webview::TypeIntoFocusedFieldForTesting("aurelia"));
                    EXPECT_TRUE(webview::PressKeyInFocusedFieldForTesting(webview::TextFieldKey::Tab, false));
                    EXPECT_TRUE(webview::TypeIntoFocusedFieldForTesting("lantern pass"));
                    EXPECT_TRUE(webview::PressKeyInFocusedFieldForTesting(webview::TextFieldKey::Enter, false));
                }
            }
            else if (!patches.empty() && answered("/api/launcher/roster") && answered("/api/launcher/feed"))
            {
                window->snapshotPng([&](std::string png) {
                    picture = std::move(png);
                    if (const char* keep = std::getenv("KORVAN_KEEP_REALM_SNAPSHOT"))
                    {
                        platform::WriteFileAtomically(keep, picture);
                    }
                    window->destroy();
                });
                return;
            }
            timers.after(50, drive);
        };
        timers.after(50, drive);
    };
    EXPECT_EQ(RunLauncherWindow(state, std::move(options)), 0);
    platform::SetExecutablePathForTesting(std::nullopt);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    ASSERT_FALSE(timedOut) << "the page never reached the Realm home (typed: " << typed << ")";
    EXPECT_FALSE(state.sessionToken.empty());
    // The account was confirmed with the session (the page welcomes only an account with a
    // display name) and the page went on to the installation check and the roster.
    const std::vector<test_site::SiteRequest> profiles = site.requestsTo("/api/launcher/me");
    ASSERT_FALSE(profiles.empty());
    EXPECT_EQ(profiles[0].headers.at("X-Launcher-Session"), state.sessionToken);
    EXPECT_EQ(patches.front(), PatchMode::Check);
    EXPECT_EQ(site.requestsTo("/api/launcher/roster")[0].headers.at("X-Launcher-Session"), state.sessionToken);
    // The public feed went without the account's headers.
    EXPECT_EQ(site.requestsTo("/api/launcher/feed")[0].headers.count("X-Launcher-Session"), 0u);
    EXPECT_EQ(picture.substr(1, 3), "PNG");
}

// The two-factor code typed through the launcher's own page, at the test site: afterwards
// neither the launcher nor its web processes hold it anywhere in their memory. The launcher
// runs in a copy of this test program (the site, which must keep the code, stays here).
// Its value: the site, the result file, the folder, the code reversed and the control, by tabs.
constexpr const char* kCodeScanVariable = "LUMARIS_TEST_CODE_SCAN";

// The processes below pid (children, theirs, ...), from each process's parent in /proc.
std::vector<pid_t> DescendantsOf(pid_t pid)
{
    std::vector<std::pair<pid_t, pid_t>> parents; // (process, parent)
    if (DIR* proc = opendir("/proc"))
    {
        while (const dirent* entry = readdir(proc))
        {
            const pid_t id = static_cast<pid_t>(std::atoi(entry->d_name));
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string line;
            if (id <= 0 || !std::getline(stat, line) || line.rfind(')') == std::string::npos)
            {
                continue;
            }
            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            std::istringstream rest(line.substr(line.rfind(')') + 1));
            std::string state;
            pid_t parent = 0;
            rest >> state >> parent;
            parents.emplace_back(id, parent);
        }
        closedir(proc);
    }
    std::vector<pid_t> found{pid};
    for (std::size_t at = 0; at < found.size(); ++at)
    {
        for (const auto& [id, parent] : parents)
        {
            if (parent == found[at])
            {
                found.push_back(id);
            }
        }
    }
    found.erase(found.begin());
    return found;
}

TEST(LauncherWindowDisplay, CodeScanProgramRun)
{
    TestTimers timers;
    namespace webview = platform::webview;
    const char* spec = std::getenv(kCodeScanVariable);
    if (spec == nullptr || std::getenv("DISPLAY") == nullptr || !webview::Initialize())
    {
        GTEST_SKIP() << "the program run of TheCodeLeavesNoCopyInTheLauncherOrItsWebProcesses";
    }
    std::vector<std::string> parts;
    std::istringstream split(spec);
    for (std::string part; std::getline(split, part, '\t');)
    {
        parts.push_back(part);
    }
    ASSERT_EQ(parts.size(), 5u);
    const std::string& siteUrl = parts[0];
    const std::filesystem::path resultFile = parts[1];
    const std::filesystem::path temp = parts[2];
    const std::string reversedCode = parts[3];
    const std::string reversedControl = Reversed(parts[4]);
    setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    std::filesystem::create_directories(temp / "portable");
    platform::SetExecutablePathForTesting(temp / "portable" / "LumarisLauncher");
    LauncherState state;
    LoadLauncherSettings(state);
    state.siteArgument = Utf8ToUtf16(siteUrl);
    state.deviceIdentity = "m=" + std::string(64, 'a');
    state.safeMode = true;

    int step = 0;
    bool checked = false;
    std::string result = "timed-out\n";
    webview::PageWindow* window = nullptr;
    std::function<void()> drive;
    LauncherWindowOptions options = BindWindowActions(state); // the launcher's own page
    options.actions.startPatch = [&](PatchMode, bool) { checked = true; };
    options.started = [&](webview::PageWindow& page) {
        window = &page;
        timers.after(60000, [&] { webview::Quit(1); });
        drive = [&] {
            const std::vector<webview::TextFieldProbe> fields = webview::TextFieldsForTesting();
            if (step == 0 && fields.size() == 2 && fields[0].visible && fields[0].focused)
            {
                step = 1;
                EXPECT_TRUE(webview::TypeIntoFocusedFieldForTesting("aurelia"));
                EXPECT_TRUE(webview::PressKeyInFocusedFieldForTesting(webview::TextFieldKey::Tab, false));
                EXPECT_TRUE(webview::TypeIntoFocusedFieldForTesting("lantern pass"));
                EXPECT_TRUE(webview::PressKeyInFocusedFieldForTesting(webview::TextFieldKey::Enter, false));
            }
            else if (step == 1 && fields.size() == 3 && fields[2].visible && fields[2].focused)
            {
                // The page asked for the code field at its code step: the code is typed there.
                step = 2;
                std::string code(reversedCode.rbegin(), reversedCode.rend());
                EXPECT_TRUE(webview::TypeIntoFocusedFieldForTesting(code));
                platform::SecureZeroMemory(code.data(), code.size());
                EXPECT_TRUE(webview::PressKeyInFocusedFieldForTesting(webview::TextFieldKey::Enter, false));
            }
            else if (step == 2 && checked && !state.sessionToken.empty())
            {
                // Signed in, and the page went on to its installation check.
                step = 3;
                MemoryScan scan({reversedCode, ReversedWideBytes(reversedCode), reversedControl,
                                 ReversedWideBytes(reversedControl)});
                const std::vector<std::size_t> own = scan.count(getpid());
                std::ostringstream out;
                out << "launcher " << own[0] + own[1] << "\n";
                std::size_t control = 0;
                for (const pid_t child : DescendantsOf(getpid()))
                {
                    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
                    std::string name;
                    std::getline(comm, name);
                    if (name.find("WebProces") == std::string::npos)
                    {
                        continue;
                    }
                    const std::vector<std::size_t> found = scan.count(child);
                    out << "web " << found[0] + found[1] << "\n";
                    control += found[2] + found[3];
                }
                out << "control " << control << "\n";
                result = out.str();
                platform::WriteFileAtomically(resultFile, result);
                window->destroy();
                return;
            }
            timers.after(50, drive);
        };
        timers.after(50, drive);
    };
    RunLauncherWindow(state, std::move(options));
    if (step < 3)
    {
        platform::WriteFileAtomically(resultFile, result + "step " + std::to_string(step) + "\n");
    }
    std::exit(0);
}

TEST(LauncherWindowDisplay, TheCodeLeavesNoCopyInTheLauncherOrItsWebProcesses)
{
    if (std::getenv("DISPLAY") == nullptr || std::getenv(kCodeScanVariable) != nullptr ||
        !platform::webview::Initialize())
    {
        GTEST_SKIP() << "no display";
    }
    // A fresh code and a fresh display name (the control: the page shows it, so the web
    // process's scan must find it).
    std::random_device random;
    std::string code;
    for (int i = 0; i < 6; ++i)
    {
        code += static_cast<char>('0' + random() % 10);
    }
    code += "-";
    for (int i = 0; i < 5; ++i)
    {
        code += static_cast<char>('a' + random() % 26);
    }
    std::string control = "Aurelia";
    for (int i = 0; i < 12; ++i)
    {
        control += static_cast<char>('a' + random() % 26);
    }
    test_site::TestSite site(120000);
    test_site::Account aurelia = test_site::Account::WithPassword("lantern pass", code);
    aurelia.displayName = control;
    site.addAccount("aurelia", aurelia);

    platform::TestTempFolder temp;
    const platform::File log = platform::File::open(temp / "program.log", platform::File::Access::Write,
                                                    platform::File::Disposition::CreateAlways);
    ASSERT_TRUE(log.valid());
    platform::SpawnOptions spawn;
    spawn.environment = {std::string(kCodeScanVariable) + "=" + site.baseUrl() + "\t" + (temp / "scan.txt").string() +
                         "\t" + temp.path().string() + "\t" + Reversed(code) + "\t" + Reversed(control)};
    spawn.nullStandardInput = true;
    spawn.standardOutput = log.nativeHandle();
    spawn.errorToOutput = true;
    const std::optional<int> child = platform::SpawnProcess(
        "/proc/self/exe",
        {"lumaris_launcher_tests", "--gtest_filter=LauncherWindowDisplay.CodeScanProgramRun"}, spawn);
    ASSERT_TRUE(child);
    const platform::ProcessWaitResult ended = platform::WaitForProcessExit(static_cast<std::uint32_t>(*child), 90000);
    if (ended != platform::ProcessWaitResult::Ended)
    {
        platform::KillChild(*child);
    }
    const int status = platform::WaitForChild(*child);
    const std::string result = platform::ReadWholeFileText(temp / "scan.txt").value_or("<no result>") +
                               "(the program run ended with " + std::to_string(status) + ")\n";
    std::string programLog = platform::ReadWholeFileText(temp / "program.log").value_or("");
    for (const test_site::SiteRequest& request : site.requests())
    {
        programLog += "site: " + request.method + " " + request.path + "\n";
    }
    // The code went to the site through the real page's code step ...
    const std::vector<test_site::SiteRequest> codes = site.requestsTo("/api/launcher/login/two-factor");
    ASSERT_EQ(codes.size(), 1u) << result << programLog;
    EXPECT_NE(codes[0].body.find("\"code\":\"" + code + "\""), std::string::npos);
    // ... the scan saw the web process (it found the page's display name there) ...
    ASSERT_NE(result.find("\nweb "), std::string::npos) << result << programLog;
    EXPECT_EQ(result.find("control 0\n"), std::string::npos) << result;
    // ... and no copy of the code is left in the launcher or in any web process.
    EXPECT_NE(result.find("launcher 0\n"), std::string::npos) << result;
    std::istringstream lines(result);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.starts_with("web "))
        {
            EXPECT_EQ(line, "web 0") << result;
        }
    }
}

// A cancelled timer never runs, in this loop or a later one; cancelling one already fired is
// no error.
TEST(LauncherWindowDisplay, ACancelledTimerNeverRuns)
{
    if (std::getenv("DISPLAY") == nullptr || !platform::webview::Initialize())
    {
        GTEST_SKIP() << "no display";
    }
    int ran = 0;
    const platform::webview::TimerId fired = platform::webview::RunAfter(1, [&] { ++ran; });
    const platform::webview::TimerId cancelled = platform::webview::RunAfter(20, [&] { ran += 10; });
    EXPECT_NE(cancelled, 0u);
    platform::webview::CancelTimer(cancelled);
    platform::webview::RunAfter(60, [] { platform::webview::Quit(3); });
    EXPECT_EQ(platform::webview::RunLoop(), 3);
    platform::webview::CancelTimer(fired);
    platform::webview::CancelTimer(0);
    EXPECT_EQ(ran, 1);
}

// The classic client's one-time code on the desktop's clipboard: offered as text, and marked
// for clipboard histories as a secret not to keep.
TEST(LauncherWindowDisplay, TheOneTimeCodeGoesOnTheClipboardMarkedAsASecret)
{
    if (std::getenv("DISPLAY") == nullptr || !platform::webview::Initialize())
    {
        GTEST_SKIP() << "no display";
    }
    bool placed = false;
    std::optional<std::string> text;
    std::optional<std::string> hint;
    platform::webview::PostToWindowThread([&] {
        placed = platform::webview::SetSecretClipboardText("3f9a0c2e7b1d4a68");
        text = platform::webview::ClipboardBytesForTesting("UTF8_STRING");
        hint = platform::webview::ClipboardBytesForTesting("x-kde-passwordManagerHint");
        platform::webview::Quit(4);
    });
    EXPECT_EQ(platform::webview::RunLoop(), 4);
    EXPECT_TRUE(placed);
    EXPECT_EQ(text, "3f9a0c2e7b1d4a68");
    EXPECT_EQ(hint, "secret");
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
