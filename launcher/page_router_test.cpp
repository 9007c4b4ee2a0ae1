/*
 * Feeds PageRouter the JSON a page would send and checks three traces: the log of called actions
 * and window controls, the messages posted to the page, and the settings and state left behind.
 * The fixture prepares the folders, the state and the message receiver for each test. Its helper
 * builds a new router over the same state, so a test can use several in a row and each sees what
 * the earlier ones wrote. Tests that need a special answer from an action take the recording
 * actions and set that one themselves.
 */
#include "launcher/page_router.h"

#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/page_catalogue.h"
#include "shared/launcher_helpers.h"

#include "platform/folders.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace launcher
{
namespace
{

// A router over a portable launcher in a temporary folder, whose actions and window
// controls write what they were asked into one log.
class PageRouterTest : public ::testing::Test
{
  protected:
    // The environment and the executable path are set before the state is made and the settings
    // are loaded, so that what the loading looks up lies in the temporary folder and not among the
    // tester's own files.
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (temp_ / "data").c_str(), 1);
        // Removed so that a value from the tester's shell cannot reach the launcher code.
        unsetenv("LUMARIS_SETUP_SANDBOX");
        std::filesystem::create_directories(temp_ / "portable");
        platform::SetExecutablePathForTesting(temp_ / "portable" / "LumarisLauncher");
        state_ = std::make_unique<LauncherState>();
        LoadLauncherSettings(*state_);
        SetPageMessageReceiver([this](PageMessage message) { posted_.push_back(std::move(message)); });
    }
    void TearDown() override
    {
        // The receiver and the executable path are set for the whole process. The receiver writes
        // into posted_, so it has to be gone before the fixture is destroyed.
        SetPageMessageReceiver({});
        platform::SetExecutablePathForTesting(std::nullopt);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }

    // trayWorks is what hideToTray answers. The call is logged either way, so a test can tell a
    // failed attempt from none.
    WindowControls recordingWindow(bool trayWorks = true)
    {
        WindowControls window;
        window.minimize = [this] { log_.push_back("min"); };
        window.toggleMaximize = [this] { log_.push_back("max"); };
        window.showWindowMenu = [this](bool pointer) { log_.push_back(pointer ? "menu:1" : "menu:0"); };
        window.close = [this] { log_.push_back("close"); };
        window.beginDrag = [this] { log_.push_back("drag"); };
        window.hideToTray = [this, trayWorks] {
            log_.push_back("tray");
            return trayWorks;
        };
        window.sendWindowState = [this] { log_.push_back("state"); };
        window.runDeferredUpdate = [this] { log_.push_back("deferred"); };
        window.openExternalLink = [this](const std::string& url) { log_.push_back("open:" + url); };
        window.openFolder = [this](const std::filesystem::path&) { log_.push_back("folder"); };
        return window;
    }

    // Some actions are left unset on purpose of the tests below: without signOut the router
    // carries out the sign-out itself, and manageApps, readClientConfiguration,
    // writeClientSettings and crashReportStamp are added by the tests that need them.
    PageCommandActions recordingActions()
    {
        PageCommandActions actions;
        actions.signIn = [this](bool remember) { log_.push_back(remember ? "signin:1" : "signin:0"); };
        actions.submitTwoFactorCode = [this] { log_.push_back("code"); };
        // at() throws if "ux" is missing, so a case that shows the fields has to send it.
        actions.showSignInFields = [this](const PageFields& fields) { log_.push_back("fields:" + fields.at("ux")); };
        actions.hideSignInFields = [this] { log_.push_back("hide-fields"); };
        actions.revealPassword = [this](bool show) { log_.push_back(show ? "reveal:1" : "reveal:0"); };
        // The count is added only if the page sent one: "focus:user@3" against "focus:password".
        actions.focusSignInField = [this](std::string_view field, std::string_view seen)
        { log_.push_back("focus:" + std::string(field) + (seen.empty() ? "" : "@" + std::string(seen))); };
        actions.sendLogout = [this] { log_.push_back("logout"); };
        actions.deleteRememberedSession = [this] { log_.push_back("forget"); };
        actions.confirmBootstrapSlot = [this] { log_.push_back("confirm"); };
        actions.restartThroughBootstrap = [this](bool safe) { log_.push_back(safe ? "restart:safe" : "restart"); };
        actions.setupCommand = [this](const std::string& command, const PageFields&) { log_.push_back(command); };
        actions.saveDiagnostics = [this] { log_.push_back("diagnostics"); };
        actions.chooseFolder = [this](FolderChoice choice) {
            // Logs the number behind the enum value, so the expected "choose:0" to "choose:3" hold
            // those numbers fixed as well.
            log_.push_back("choose:" + std::to_string(static_cast<int>(choice)));
        };
        actions.startPatch = [this](PatchMode mode, bool resume) {
            // In the expected logs 0 is a check, 1 an apply and 2 a repair.
            log_.push_back("patch:" + std::to_string(static_cast<int>(mode)) + (resume ? ":resume" : ""));
        };
        actions.transferCommand = [this](const std::string& command, const PageFields&) { log_.push_back(command); };
        actions.listRollbackPatches = [this] { log_.push_back("rollback-list"); };
        actions.closeRunningGame = [this] { log_.push_back("close-game"); };
        actions.play = [this](std::int32_t slot) { log_.push_back("play:" + std::to_string(slot)); };
        // A fixed answer keeps the hello from falling back to RunsFromLauncherSlot, which would
        // depend on the program's location.
        actions.hello.fromLauncherSlot = [] { return false; };
        return actions;
    }

    // Each call gives a new router over the shared state and log. By default it is outside a
    // launcher slot and its tray works.
    PageRouter router(bool fromSlot = false, bool trayWorks = true)
    {
        return PageRouter(*state_, recordingWindow(trayWorks), recordingActions(), fromSlot);
    }

    // Leaves out the status and final members; tests that care about them look at posted_
    // directly.
    std::vector<std::string> postedJson() const
    {
        std::vector<std::string> json;
        for (const PageMessage& message : posted_)
        {
            json.push_back(message.json);
        }
        return json;
    }

    std::string ini(std::u16string_view key) { return Utf16ToUtf8(ReadLauncherString(*state_, key, u"<none>")); }

    // Declared first and so destroyed last: the folder still exists while the state is torn down.
    platform::TestTempFolder temp_;
    std::unique_ptr<LauncherState> state_;
    std::vector<std::string> log_;
    std::vector<PageMessage> posted_;
};

// The whole log is compared for each row, so an action too many fails just like a missing one.
// None of these commands may post to the page, which is checked once after the loop.
TEST_F(PageRouterTest, CommandsReachTheirActionsWithTheirFields)
{
    struct Case
    {
        const char* json;
        std::vector<std::string> log;
    };
    // The near misses carry the rules: "TRUE" is not true, a "visible" of "true" is not "1",
    // command names are case-sensitive, and text that is not JSON yields no command. For "slot", 9
    // and -3 show the two ends of the clamp and "2x" the leading number.
    const std::vector<Case> cases = {
        {R"({"cmd":"win.menu","pointer":true})", {"menu:1"}},
        {R"({"cmd":"win.menu","pointer":"true"})", {"menu:1"}},
        {R"({"cmd":"win.menu","pointer":"TRUE"})", {"menu:0"}},
        {R"({"cmd":"win.min"})", {"min"}},
        {R"({"cmd":"win.max"})", {"max"}},
        {R"({"cmd":"win.close"})", {"close"}},
        {R"({"cmd":"win.drag"})", {"drag"}},
        {R"({"cmd":"win.restart"})", {"restart"}},
        {R"({"cmd":"win.restartSafe"})", {"restart:safe"}},
        {R"({"cmd":"auth.signin","remember":true})", {"signin:1"}},
        {R"({"cmd":"auth.signin"})", {"signin:0"}},
        // The code comes from the native field; one the page sends is never used.
        {R"({"cmd":"auth.code","code":"123456"})", {"code"}},
        {R"({"cmd":"auth.fields","visible":"1","ux":"40"})", {"fields:40"}},
        {R"({"cmd":"auth.fields","visible":"true","ux":"40"})", {"hide-fields"}},
        {R"({"cmd":"auth.reveal","show":"true"})", {"reveal:1"}},
        {R"({"cmd":"auth.focus","field":"password"})", {"focus:password"}},
        {R"({"cmd":"auth.focus","field":"code"})", {"focus:code"}},
        {R"({"cmd":"auth.focus","field":"user","seen":"3"})", {"focus:user@3"}},
        {R"({"cmd":"auth.focus","field":"email"})", {}},
        {R"({"cmd":"setup.begin","desktop":"false"})", {"setup.begin"}},
        {R"({"cmd":"setup.anything"})", {"setup.anything"}},
        {R"({"cmd":"open","url":"https://example.invalid/x"})", {"open:https://example.invalid/x"}},
        {R"({"cmd":"diagnostics.save"})", {"diagnostics"}},
        {R"({"cmd":"installation.locate"})", {"choose:0"}},
        {R"({"cmd":"installation.choose"})", {"choose:1"}},
        {R"({"cmd":"client.legacy"})", {"choose:2"}},
        {R"({"cmd":"client.current"})", {"choose:3"}},
        {R"({"cmd":"patch"})", {"patch:1"}},
        {R"({"cmd":"patch","mode":"check"})", {"patch:0"}},
        {R"({"cmd":"patch","mode":"apply","repair":"true"})", {"patch:2"}},
        {R"({"cmd":"patch","mode":"repair"})", {"patch:2"}},
        {R"({"cmd":"patch.pause"})", {"patch.pause"}},
        {R"({"cmd":"patch.bandwidth","kib":"512"})", {"patch.bandwidth"}},
        {R"({"cmd":"play","slot":"9"})", {"play:5"}},
        {R"({"cmd":"play","slot":"-3"})", {"play:0"}},
        {R"({"cmd":"play","slot":"abc"})", {"play:0"}},
        {R"({"cmd":"play","slot":"2x"})", {"play:2"}},
        {R"({"cmd":"folder"})", {"folder"}},
        {R"({"cmd":"WIN.MIN"})", {}},
        {R"({"cmd":"no.such.command"})", {}},
        {R"({"cmd":"win.manageApps"})", {}},
        {R"(not json)", {}},
    };
    for (const Case& c : cases)
    {
        // The log belongs to the fixture, not to the router, so a new router alone would not empty
        // it.
        log_.clear();
        router().onPageCommand(c.json);
        EXPECT_EQ(log_, c.log) << c.json;
    }
    EXPECT_TRUE(posted_.empty());
}

// The commands cover the different ways in which the router tests for an action: through Call, and
// by the separate checks of "win.tray" and "config.get". Calling an empty std::function would
// throw, so getting through the loop is part of the test.
TEST_F(PageRouterTest, ACommandWithoutItsActionIsIgnored)
{
    PageRouter bare(*state_, WindowControls{}, PageCommandActions{}, false);
    for (const char* json : {R"({"cmd":"auth.signin"})", R"({"cmd":"play","slot":"1"})", R"({"cmd":"win.tray"})",
                             R"({"cmd":"config.get"})", R"({"cmd":"setup.begin"})", R"({"cmd":"win.min"})"})
    {
        bare.onPageCommand(json);
    }
    EXPECT_TRUE(posted_.empty());
    // Had the flag been set without an icon, later "win.tray" commands would be dropped.
    EXPECT_FALSE(state_->trayIconShown);
}

TEST_F(PageRouterTest, NothingIsHandledOnceTheLauncherIsClosing)
{
    for (const bool exiting : {false, true})
    {
        // One flag at a time, so that each is shown to be enough without the other.
        state_->closePending = !exiting;
        state_->exiting = exiting;
        log_.clear();
        PageRouter r = router();
        // "session.clear" and "setup.cancel" are dropped as well, although they only end
        // something. "ready" is in the list because it would otherwise set pageReady and post a
        // hello.
        for (const char* json : {R"({"cmd":"ready"})", R"({"cmd":"win.close"})", R"({"cmd":"patch"})",
                                 R"({"cmd":"setup.cancel"})", R"({"cmd":"session.clear"})"})
        {
            r.onPageCommand(json);
        }
        EXPECT_TRUE(log_.empty());
        EXPECT_TRUE(posted_.empty());
        EXPECT_FALSE(state_->pageReady);
    }
}

TEST_F(PageRouterTest, ReadyAnswersHelloAndTheWindowStateEveryTime)
{
    PageRouter r = router();
    r.onPageCommand(R"({"cmd":"ready"})");
    // Plays the part of a page that has loaded a second time and needs everything again.
    r.onPageCommand(R"({"cmd":"ready"})");
    EXPECT_TRUE(state_->pageReady);
    ASSERT_EQ(posted_.size(), 2u);
    for (const PageMessage& message : posted_)
    {
        // Only the beginning is compared, since the rest of the hello depends on settings and the
        // file system.
        EXPECT_TRUE(message.json.starts_with(R"({"type":"hello","version":"1.0.20",)")) << message.json;
        EXPECT_TRUE(message.status.empty());
        EXPECT_FALSE(message.final);
    }
    // The hello goes to posted_ and leaves no log entry, so each round logs just the window state
    // and then the slot confirmation.
    EXPECT_EQ(log_, (std::vector<std::string>{"state", "confirm", "state", "confirm"}));
}

TEST_F(PageRouterTest, TrayIsAskedOnceAndAFailureIsReported)
{
    PageRouter r = router();
    r.onPageCommand(R"({"cmd":"win.tray"})");
    // Dropped by the branch condition, because the first request has set trayIconShown; the log
    // below therefore holds a single "tray".
    r.onPageCommand(R"({"cmd":"win.tray"})");
    EXPECT_TRUE(state_->trayIconShown);
    EXPECT_EQ(log_, std::vector<std::string>{"tray"});
    EXPECT_TRUE(posted_.empty());

    // Put back by hand so that the next request gets as far as hideToTray, which now answers
    // false.
    state_->trayIconShown = false;
    router(false, false).onPageCommand(R"({"cmd":"win.tray"})");
    EXPECT_FALSE(state_->trayIconShown);
    EXPECT_EQ(postedJson(), std::vector<std::string>{
                                R"({"type":"tray.error","message":"The desktop session could not show Lumaris in the system tray."})"});
}

TEST_F(PageRouterTest, SignOutDropsTheSessionAndTellsThePage)
{
    // Fills in a held session and a half-finished sign-in together, as signing out has to end
    // both.
    state_->sessionToken = std::string(64, 'a');
    state_->remembered = true;
    state_->pendingChallenge = "challenge";
    state_->signInBusy = true;
    const std::uint32_t generation = state_->signInGeneration;
    PageRouter r = router();
    r.onPageCommand(R"({"cmd":"session.clear"})");
    EXPECT_TRUE(state_->sessionToken.empty());
    EXPECT_FALSE(state_->remembered);
    EXPECT_TRUE(state_->pendingChallenge.empty());
    EXPECT_FALSE(state_->signInBusy);
    EXPECT_EQ(state_->signInGeneration, generation + 1);
    // "logout" has to come before "forget": the logout is asked for only while the token is still
    // held.
    EXPECT_EQ(log_, (std::vector<std::string>{"hide-fields", "logout", "forget"}));
    EXPECT_EQ(postedJson(), std::vector<std::string>{R"({"type":"auth","state":"signed-out","remembered":false})"});

    // Without a session there is nothing to log out of at the site.
    log_.clear();
    r.onPageCommand(R"({"cmd":"session.clear"})");
    EXPECT_EQ(log_, (std::vector<std::string>{"hide-fields", "forget"}));
}

TEST_F(PageRouterTest, CodeCancelEndsTheSignInButKeepsTheFields)
{
    state_->pendingChallenge = "challenge";
    state_->signInBusy = true;
    router().onPageCommand(R"({"cmd":"auth.code.cancel"})");
    EXPECT_TRUE(state_->pendingChallenge.empty());
    EXPECT_FALSE(state_->signInBusy);
    // The count starts at 0 in a new state, so a single cancel makes it 1.
    EXPECT_EQ(state_->signInGeneration, 1u);
    // An empty log shows that hide-fields was not called, so the player can go on with the fields
    // as they are.
    EXPECT_TRUE(log_.empty());

    // While a sign-in is under way the password stays as it is.
    state_->signInBusy = true;
    router().onPageCommand(R"({"cmd":"auth.reveal","show":"true"})");
    EXPECT_TRUE(log_.empty());
}

TEST_F(PageRouterTest, ConfigSetChecksAndWritesItsValues)
{
    struct Case
    {
        const char* json;
        bool ok;
        const char* server;
    };
    // The rows share one settings file, so their order matters: the three refused values must
    // leave the "007" of the second row in place. It is stored as sent, not as 7. "256" fails on
    // its value, "1234" on its length, and "-2" because "-1" is the one negative value allowed.
    const std::vector<Case> cases = {
        {R"({"cmd":"config.set","server":"-1"})", true, "-1"},
        {R"({"cmd":"config.set","server":"007"})", true, "007"},
        {R"({"cmd":"config.set","server":"256"})", false, "007"},
        {R"({"cmd":"config.set","server":"1234"})", false, "007"},
        {R"({"cmd":"config.set","server":"-2"})", false, "007"},
    };
    for (const Case& c : cases)
    {
        posted_.clear();
        router().onPageCommand(c.json);
        EXPECT_EQ(postedJson(), std::vector<std::string>{ConfigSavedMessage(c.ok)}) << c.json;
        EXPECT_EQ(ini(u"Server"), c.server) << c.json;
    }

    posted_.clear();
    // closeOnPlay is sent as a JSON true and autoUpdate as text, and both are understood. "x" is
    // no error: it is stored as off, like any text but "true".
    router().onPageCommand(R"({"cmd":"config.set","closeOnPlay":true,"autoUpdate":"false","stageWhilePlaying":"x"})");
    EXPECT_EQ(postedJson(), std::vector<std::string>{ConfigSavedMessage(true)});
    EXPECT_EQ(ini(u"CloseOnPlay"), "1");
    EXPECT_EQ(ini(u"AutoUpdate"), "0");
    EXPECT_EQ(ini(u"StageWhilePlaying"), "0");
}

TEST_F(PageRouterTest, ConfigSetChangesTheChannelOnlyWhenAllowed)
{
    state_->installationReady = true;
    // The key stays unset in all three rows, but for different reasons: "stable" equals the
    // current setting, "internal" is refused by name, and "nightly" is no channel the launcher
    // accepts.
    const std::vector<std::pair<const char*, bool>> cases = {
        {R"({"cmd":"config.set","channel":"stable"})", true},   // the current one: nothing written
        {R"({"cmd":"config.set","channel":"internal"})", false},
        {R"({"cmd":"config.set","channel":"nightly"})", false},
    };
    for (const auto& [json, ok] : cases)
    {
        posted_.clear();
        router().onPageCommand(json);
        EXPECT_EQ(postedJson(), std::vector<std::string>{ConfigSavedMessage(ok)}) << json;
        EXPECT_EQ(ini(u"Channel"), "<none>") << json;
    }
    // Neither a repeated nor a refused channel may cost the installation its readiness.
    EXPECT_TRUE(state_->installationReady);

    // The same "beta" request is sent busy and then idle, so the running operation is the only
    // possible reason for the first refusal.
    state_->operationBusy = true;
    posted_.clear();
    router().onPageCommand(R"({"cmd":"config.set","channel":"beta"})");
    EXPECT_EQ(postedJson(), std::vector<std::string>{ConfigSavedMessage(false)});
    state_->operationBusy = false;

    posted_.clear();
    router().onPageCommand(R"({"cmd":"config.set","channel":"beta"})");
    EXPECT_EQ(postedJson(), std::vector<std::string>{ConfigSavedMessage(true)});
    EXPECT_EQ(ini(u"Channel"), "beta");
    // A channel that really changed withdraws the readiness set at the start of the test.
    EXPECT_FALSE(state_->installationReady);
}

TEST_F(PageRouterTest, ConfigSetWritesTheClientSettingsOnlyForAChange)
{
    PageCommandActions actions = recordingActions();
    // With "vulkan" as the stored interface, the first message below changes nothing, the second
    // asks for another interface, and the third brings new data while playBusy is set.
    actions.readGraphicsApi = [] { return std::string("vulkan"); };
    actions.writeClientSettings = [this](std::string_view data, std::string_view api) {
        log_.push_back("client:" + std::string(data) + ":" + std::string(api));
        return true;
    };
    PageRouter r(*state_, recordingWindow(), actions, false);
    r.onPageCommand(R"({"cmd":"config.set","graphicsApi":"vulkan"})");
    r.onPageCommand(R"({"cmd":"config.set","graphicsApi":"d3d12"})");
    state_->playBusy = true;
    r.onPageCommand(R"({"cmd":"config.set","data":"x=1","graphicsApi":"vulkan"})");
    // Only the second message gets to the writer; the gap between the two colons is the data it
    // did not send. The first still answers ok, since having nothing to write is no failure.
    EXPECT_EQ(log_, std::vector<std::string>{"client::d3d12"});
    EXPECT_EQ(postedJson(),
              (std::vector<std::string>{ConfigSavedMessage(true), ConfigSavedMessage(true), ConfigSavedMessage(false)}));
}

TEST_F(PageRouterTest, CrashReportsNeedAStampBeforeTheyAreSwitchedOn)
{
    // The recording actions have no crashReportStamp, so switching on fails and the flag is not
    // written either.
    router().onPageCommand(R"({"cmd":"config.set","crashReports":"true"})");
    EXPECT_EQ(postedJson(), std::vector<std::string>{ConfigSavedMessage(false)});
    EXPECT_EQ(ini(u"SendCrashReports"), "<none>");

    posted_.clear();
    PageCommandActions actions = recordingActions();
    actions.crashReportStamp = [] { return std::string("20261213T120000"); };
    // The same message again, now with a stamp to store; the stamp and the switch must both end up
    // in the settings.
    PageRouter(*state_, recordingWindow(), actions, false).onPageCommand(R"({"cmd":"config.set","crashReports":"true"})");
    EXPECT_EQ(postedJson(), std::vector<std::string>{ConfigSavedMessage(true)});
    EXPECT_EQ(ini(u"CrashReportSent"), "20261213T120000");
    EXPECT_EQ(ini(u"SendCrashReports"), "1");
}

TEST_F(PageRouterTest, PatchingOffAnswersAtOnce)
{
    state_->noPatch = true;
    // clientKind still has its initial value here and must be taken as missing; setting it to 1
    // before the second request changes the status text. Even a repair starts no run while
    // patching is off.
    router().onPageCommand(R"({"cmd":"patch","mode":"repair"})");
    state_->clientKind = 1;
    router().onPageCommand(R"({"cmd":"patch"})");
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(state_->installationReady);
    ASSERT_EQ(posted_.size(), 2u);
    // Phase "done" with zero counts tells the page that the run is over although none took place.
    EXPECT_EQ(posted_[0].json, R"({"type":"patch","phase":"done","version":0,"downloaded":0,"changed":0})");
    EXPECT_EQ(posted_[0].status, u"Game client missing");
    EXPECT_EQ(posted_[1].status, u"Using local client");
}

TEST_F(PageRouterTest, RollbackIsRefusedUnlessIdleAndValid)
{
    const std::string refused = RollbackErrorMessage(kRollbackWhenIdle);
    // Ten digits are one too many, and the next request fails on its letter.
    router().onPageCommand(R"({"cmd":"rollback.apply","patch":"1234567890"})");
    router().onPageCommand(R"({"cmd":"rollback.apply","patch":"12a"})");
    state_->operationBusy = true;
    router().onPageCommand(R"({"cmd":"rollback.apply","patch":"12"})");
    router().onPageCommand(R"({"cmd":"rollback.clear"})");
    router().onPageCommand(R"({"cmd":"rollback.list"})"); // listing is allowed while a patch runs
    // From a launcher slot even listing is refused, although it changes nothing.
    router(true).onPageCommand(R"({"cmd":"rollback.list"})");
    state_->noPatch = true;
    router().onPageCommand(R"({"cmd":"rollback.list"})");
    state_->noPatch = false;
    // Six of the seven requests are refused: two bad numbers, applying and clearing while busy,
    // and listing from a slot and with patching off. The one listing left over makes the single
    // log entry.
    EXPECT_EQ(postedJson(), std::vector<std::string>(6, refused));
    EXPECT_EQ(log_, std::vector<std::string>{"rollback-list"});
    EXPECT_EQ(ini(u"RollbackPatch"), "<none>");

    state_->operationBusy = false;
    posted_.clear();
    log_.clear();
    // Nine digits are the longest number accepted.
    router().onPageCommand(R"({"cmd":"rollback.apply","patch":"123456789"})");
    EXPECT_EQ(ini(u"RollbackPatch"), "123456789");
    router().onPageCommand(R"({"cmd":"rollback.clear"})");
    EXPECT_EQ(ini(u"RollbackPatch"), "<none>");
    // Applying starts a run with mode 1, clearing one with mode 0. Neither posts anything itself,
    // as the run speaks for them.
    EXPECT_EQ(log_, (std::vector<std::string>{"patch:1", "patch:0"}));
    EXPECT_TRUE(posted_.empty());
}

TEST_F(PageRouterTest, DevSkipIsSavedOnlyWhenIdle)
{
    state_->installationReady = true;
    // playBusy by itself is enough to make the router busy. The refused change must leave both the
    // key and the readiness as they were.
    state_->playBusy = true;
    router().onPageCommand(R"({"cmd":"devskip.set","enabled":"true"})");
    EXPECT_EQ(postedJson(), std::vector<std::string>{WindowErrorMessage(kDevSkipNotSaved)});
    EXPECT_EQ(ini(u"DevSkipUpdates"), "<none>");
    EXPECT_TRUE(state_->installationReady);

    state_->playBusy = false;
    posted_.clear();
    router().onPageCommand(R"({"cmd":"devskip.set","enabled":"true"})");
    EXPECT_EQ(ini(u"DevSkipUpdates"), "1");
    // Switching off takes the key out, so it reads as absent and not as "0".
    router().onPageCommand(R"({"cmd":"devskip.set","enabled":"false"})");
    EXPECT_EQ(ini(u"DevSkipUpdates"), "<none>");
    EXPECT_TRUE(posted_.empty());
    EXPECT_FALSE(state_->installationReady);
}

TEST_F(PageRouterTest, UpdateRestartWaitsForAStagedUpdateAndTheGame)
{
    // Nothing is waiting yet, so even a confirmed request has no effect.
    router().onPageCommand(R"({"cmd":"update.restart","confirmed":"true"})");
    EXPECT_TRUE(log_.empty());
    state_->updateWaiting = true;
    router().onPageCommand(R"({"cmd":"update.restart"})");
    state_->runningGames = 1;
    // With a game running, the unconfirmed request leaves no trace; only the confirmed one after
    // it asks for the game to be closed. "deferred" comes from the earlier request, sent while no
    // game ran.
    router().onPageCommand(R"({"cmd":"update.restart"})");
    router().onPageCommand(R"({"cmd":"update.restart","confirmed":"true"})");
    EXPECT_EQ(log_, (std::vector<std::string>{"deferred", "close-game"}));
}

TEST_F(PageRouterTest, ManageAppsOnlyFromASlotAndItsFailureIsShown)
{
    PageCommandActions actions = recordingActions();
    // The action fails for both routers, so the silence of the first is owed to the slot flag
    // alone.
    actions.manageApps = [] { return false; };
    PageRouter(*state_, recordingWindow(), actions, false).onPageCommand(R"({"cmd":"win.manageApps"})");
    EXPECT_TRUE(posted_.empty());
    PageRouter(*state_, recordingWindow(), actions, true).onPageCommand(R"({"cmd":"win.manageApps"})");
    EXPECT_EQ(postedJson(), std::vector<std::string>{WindowErrorMessage(kManageAppsFailed)});
}

TEST_F(PageRouterTest, ConfigGetSendsDefaultsOnlyForAUsableConfiguration)
{
    // "damaged" stands for a status other than "ready" and "defaults". Both rounds supply the same
    // defaults text, so its absence from the second message is the router's doing.
    for (const char* status : {"ready", "damaged"})
    {
        PageCommandActions actions = recordingActions();
        actions.readClientConfiguration = [status] { return ClientConfiguration{"a=\"1\"", status, "a=0"}; };
        // Kind 2 is what gives "remastered" as the client name in the expected messages.
        state_->clientKind = 2;
        PageRouter(*state_, recordingWindow(), actions, false).onPageCommand(R"({"cmd":"config.get"})");
    }
    EXPECT_EQ(postedJson(),
              (std::vector<std::string>{
                  R"({"type":"config","data":"a=\"1\"","status":"ready","defaults":"a=0","client":"remastered"})",
                  R"({"type":"config","data":"a=\"1\"","status":"damaged","defaults":"","client":"remastered"})"}));
}

} // namespace
} // namespace launcher
