#include "launcher/launcher_window.h"

#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "shared/launcher_helpers.h"
#include "tools/update_server/update_server.h"

#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"
#include "platform/webview/webview.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

} // namespace
} // namespace launcher
