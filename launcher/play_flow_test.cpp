// Play against the test site with a stub game that records how it was started: the grant
// handed over, the release verbs around a first game, the refusals before any request, and
// the site's and the supervisor's failures.

#include "launcher/play_flow.h"

#include "launcher/account_test_support.h"
#include "launcher/diagnostics_export.h"
#include "launcher/engine_port_settings.h"
#include "launcher/game_clients.h"
#include "launcher/site_account.h"
#include "platform/fs.h"
#include "shared/launcher_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace launcher
{
namespace
{

class PlayFlowTest : public ::testing::Test
{
  protected:
    PlayFlowTest() : wired_(temp_.path(), site_.baseUrl())
    {
        site_.addAccount("ada", test_site::Account::WithPassword("pw"));
        platform::CreateFolders(game());
        // The stub game records its arguments and the sign-in handed to it, then ends with the
        // code in exit-code, once the file "go" exists (made at once unless a test holds it).
        std::ofstream(game() / "game.exe")
            << "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\nenv > env.txt\n"
               "[ \"$1\" = --platform-login ] && cat > grant.txt\n"
               "while [ ! -e go ]; do sleep 0.02; done\nexit $(cat exit-code 2>/dev/null || echo 0)\n";
        std::filesystem::permissions(game() / "game.exe", std::filesystem::perms::owner_all);
        std::ofstream(game() / "client.toml") << "\n";
        std::ofstream(game() / "go") << "";
        state().gameFolder = game();
        state().clientKind = 2;
        state().installationReady = true;
        signInAs("ada");
    }
    ~PlayFlowTest() override
    {
        SetReleaseCommandRunner({});
        LauncherSignInFields().destroy();
    }

    LauncherState& state() { return *wired_.state; }
    std::filesystem::path game() const { return temp_ / "game"; }

    void signInAs(const std::string& user)
    {
        testing::OpenSignInFields(std::u16string(user.begin(), user.end()), u"pw");
        SignIn(state(), false);
        ASSERT_EQ(wired_.resultMessage(), R"({"type":"auth","state":"signed-in","remembered":false})");
    }

    std::vector<std::string> playToTheEnd(std::int32_t slot = 0)
    {
        StartPlay(state(), slot);
        return wired_.waitForMessage("\"phase\":\"exited\"");
    }

    platform::TestTempFolder temp_;
    test_site::TestSite site_;
    testing::WiredState wired_;
};

TEST_F(PlayFlowTest, StartsTheGameWithItsGrantAndReportsEachPhase)
{
    std::ofstream(game() / "exit-code") << "3";
    const std::vector<std::string> messages = playToTheEnd(2);
    EXPECT_EQ(messages, (std::vector<std::string>{R"({"type":"play","phase":"token"})",
                                                  R"({"type":"play","phase":"running","multiClient":false})",
                                                  R"({"type":"play","phase":"exited","running":false,"code":3})"}));
    const auto plays = site_.requestsTo("/api/launcher/play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].headers.at("X-Launcher-Session"), state().sessionToken);
    EXPECT_EQ(ReadFileBytes(game() / "args.txt"), "--platform-login\n");
    const std::string grant = ReadFileBytes(game() / "grant.txt");
    EXPECT_TRUE(grant.starts_with("lumaris.grant/1 ")) << grant;
    EXPECT_FALSE(state().playBusy);
    EXPECT_EQ(state().runningGames, 0);
    EXPECT_TRUE(state().gameProcessIds.empty());
    EXPECT_EQ(wired_.notices(), std::vector<int>{kNoticeGameStarted});
}

// A site that answers our own game with a one-time code (a password to the game, not a grant):
// the game, found under its own name, is started in the auto-login form with the account and
// that code in its environment, the code the site listed for the test realm.
TEST_F(PlayFlowTest, OurOwnGameSignsInWithTheSitesOneTimeCode)
{
    site_.issueGameCodesTo(temp_ / "codes.txt");
    std::filesystem::rename(game() / "game.exe", game() / "game");
    ASSERT_EQ(DetectClientKind(game()), ClientKind::Remastered);
    playToTheEnd();
    EXPECT_EQ(ReadFileBytes(game() / "args.txt"), "--auto-login\n--auto-roster\n");
    const std::string listed = ReadFileBytes(temp_ / "codes.txt");
    ASSERT_EQ(listed.size(), 4u + 16u + 1u) << listed;
    ASSERT_TRUE(listed.starts_with("ada\t")) << listed;
    const std::string code = listed.substr(4, 16);
    EXPECT_EQ(code.find_first_not_of("0123456789abcdef"), std::string::npos) << code;
    const std::string environment = ReadFileBytes(game() / "env.txt");
    EXPECT_NE(environment.find("\nKORVAN_TEST_USER=ada\n"), std::string::npos);
    EXPECT_NE(environment.find("\nKORVAN_TEST_PASSWORD=" + code + "\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(game() / "grant.txt"));
    EXPECT_EQ(std::filesystem::status(temp_ / "codes.txt").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The next Play gets a code of its own.
    StartPlay(state(), 0);
    wired_.waitForMessage("\"phase\":\"exited\"", 2);
    const std::string both = ReadFileBytes(temp_ / "codes.txt");
    ASSERT_EQ(both.size(), 2 * listed.size()) << both;
    EXPECT_NE(both.substr(listed.size() + 4, 16), code);
}

// The engine-port client is started with "-dx11" exactly when its settings prefer Direct3D 11,
// as read at the press of Play.
TEST_F(PlayFlowTest, TheEnginePortClientGetsTheGraphicsInterfaceItsSettingsPrefer)
{
    site_.issueGameCodesTo(temp_ / "codes.txt");
    std::filesystem::rename(game() / "game.exe", game() / "QuillmereClient.exe");
    platform::CreateFolders(game() / "QuillmereClient/Binaries/Win64");
    std::ofstream(game() / "QuillmereClient/Binaries/Win64/QuillmereClient.exe") << "x";
    ASSERT_EQ(DetectClientKind(game()), ClientKind::Unreal);
    state().clientKind = static_cast<std::int32_t>(ClientKind::Unreal);

    ASSERT_TRUE(ApplyClientSettings(game(), "", "dx11", false));
    playToTheEnd();
    EXPECT_EQ(ReadFileBytes(game() / "args.txt"), "--auto-login\n--auto-roster\n-dx11\n");

    ASSERT_TRUE(ApplyClientSettings(game(), "", "auto", false));
    StartPlay(state(), 0);
    wired_.waitForMessage("\"phase\":\"exited\"", 2);
    EXPECT_EQ(ReadFileBytes(game() / "args.txt"), "--auto-login\n--auto-roster\n");
}

// The older game's own client (a game.exe with nothing of ours beside it) gets the site's
// one-time code on the window's clipboard and "start game" on its command line; a clipboard
// that refuses the code starts nothing.
TEST_F(PlayFlowTest, TheClassicClientFindsItsCodeOnTheWindowsClipboard)
{
    site_.issueGameCodesTo(temp_ / "codes.txt");
    std::filesystem::remove(game() / "client.toml");
    ASSERT_EQ(DetectClientKind(game()), ClientKind::Classic);
    state().clientKind = static_cast<std::int32_t>(ClientKind::Classic);
    std::u16string clipboard;
    bool accepts = true;
    state().putSecretOnClipboard = [&](std::u16string_view text) {
        clipboard = std::u16string(text);
        return accepts;
    };

    playToTheEnd();
    EXPECT_EQ(ReadFileBytes(game() / "args.txt"), "start\ngame\n");
    const std::string listed = ReadFileBytes(temp_ / "codes.txt");
    ASSERT_EQ(listed.size(), 4u + 16u + 1u) << listed;
    EXPECT_EQ(Utf16ToUtf8(clipboard), listed.substr(4, 16));
    EXPECT_EQ(ReadFileBytes(game() / "env.txt").find("KORVAN_TEST_PASSWORD"), std::string::npos);

    accepts = false;
    std::filesystem::remove(game() / "args.txt");
    StartPlay(state(), 0);
    const std::vector<std::string> messages = wired_.waitForMessage("\"phase\":\"error\"", 1);
    EXPECT_NE(messages.back().find("The one-time code could not be copied to the clipboard. Try again."),
              std::string::npos)
        << messages.back();
    EXPECT_FALSE(std::filesystem::exists(game() / "args.txt"));
}

TEST_F(PlayFlowTest, RefusesBeforeAskingTheSite)
{
    const std::string notReady =
        R"({"type":"play","phase":"error","message":"Sign in and finish the client check before playing."})";
    const struct
    {
        std::int32_t kind;
        bool busy;
        bool ready;
        bool signedIn;
        std::string expected;
    } cases[] = {
        {0, false, true, true,
         R"({"type":"play","phase":"error","message":"The game client is missing. Check the game folder or repair the installation."})"},
        {2, true, true, true, notReady},
        {2, false, false, true, notReady},
        {2, false, true, false, notReady},
    };
    const std::string token = state().sessionToken;
    for (const auto& c : cases)
    {
        state().clientKind = c.kind;
        state().operationBusy = c.busy;
        state().installationReady = c.ready;
        state().sessionToken = c.signedIn ? token : std::string();
        StartPlay(state(), 0);
        EXPECT_EQ(wired_.takeMessages(), std::vector<std::string>{c.expected});
        EXPECT_FALSE(state().playBusy);
    }
    EXPECT_TRUE(site_.requestsTo("/api/launcher/play").empty());
}

TEST_F(PlayFlowTest, SiteRefusalsAndAnAccountChangeStartNoGame)
{
    const struct
    {
        std::uint32_t status;
        std::string body;
        std::string expected;
    } cases[] = {
        {401, R"({"error":"session"})",
         R"({"type":"play","phase":"error","running":false,"status":401,"error":"session","message":"Your sign-in expired. Sign in again."})"},
        {200, "ada lumaris.grant/1 x",
         R"({"type":"play","phase":"error","running":false,"status":200,"error":"unavailable","message":"Could not complete the request. Please try again."})"},
    };
    for (const auto& c : cases)
    {
        site_.script("/api/launcher/play", {c.status, c.body});
        StartPlay(state(), 0);
        const auto messages = wired_.waitForMessage("\"status\"");
        EXPECT_EQ(messages.back(), c.expected);
        wired_.takeMessages();
        EXPECT_FALSE(state().playBusy);
    }

    site_.script("/api/launcher/play", {200, "ada\tlumaris.grant/1 0123456789abcdef", "", 300});
    StartPlay(state(), 0);
    wired_.waitForMessage("\"token\"");
    {
        std::lock_guard lock(state().stateMutex);
        state().sessionToken = Sha256HexOfText("someone else");
    }
    EXPECT_EQ(wired_.waitForMessage("changed").back(),
              R"({"type":"play","phase":"error","message":"The signed-in account changed. Select Play again."})");
    EXPECT_FALSE(std::filesystem::exists(game() / "args.txt"));
    EXPECT_FALSE(state().playBusy);
}

TEST_F(PlayFlowTest, ReleaseStartAndConfirmWrapAFirstGame)
{
    std::ofstream(state().iniPath) << "[Launcher]\r\nReleaseChannel=https://updates.example/stable\r\n";
    std::ofstream(game() / "runtime.id") << "r\n";
    std::mutex mutex;
    std::vector<std::u16string> verbs;
    SupervisorRun startAnswer{0, "start release-7\n"};
    SetReleaseCommandRunner([&](LauncherState&, const std::u16string& verb) {
        std::lock_guard lock(mutex);
        verbs.push_back(verb);
        return verb == u"start" ? startAnswer : SupervisorRun{0, "confirmed release-7\n"};
    });
    playToTheEnd();
    EXPECT_EQ(ReadFileBytes(game() / "args.txt"), "--platform-login\n--client-release\nrelease-7\n");
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(verbs, (std::vector<std::u16string>{u"start", u"confirm"}));
    }
    EXPECT_EQ(wired_.notices(), (std::vector<int>{kNoticeGameStarted, kNoticeConfirmFinished}));
    EXPECT_FALSE(state().releaseConfirmPending);

    // A crash within the first minute is not confirmed.
    wired_.takeMessages();
    std::ofstream(game() / "exit-code") << "1";
    {
        std::lock_guard lock(mutex);
        verbs.clear();
    }
    playToTheEnd();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(verbs, std::vector<std::u16string>{u"start"});
    }

    // A release whose game build is damaged or missing is never started.
    wired_.takeMessages();
    std::filesystem::remove(game() / "args.txt");
    startAnswer = {1, "error: The game build of this release is damaged or missing. Run repair.\n"};
    StartPlay(state(), 0);
    EXPECT_EQ(wired_.waitForMessage("damaged").back(),
              R"({"type":"play","phase":"error","running":false,"message":"The game build of this release is damaged or missing. Run repair."})");
    EXPECT_FALSE(std::filesystem::exists(game() / "args.txt"));
    EXPECT_FALSE(state().playBusy);

    // Any other failed start still plays, without a client release.
    wired_.takeMessages();
    std::filesystem::remove(game() / "exit-code");
    startAnswer = {-1, ""};
    playToTheEnd();
    EXPECT_EQ(ReadFileBytes(game() / "args.txt"), "--platform-login\n");

    // A start that rolled the release back names the release it returned to after its own lines.
    wired_.takeMessages();
    startAnswer = {0, "rolled back to release-6\r\ndownloaded 0\r\nstart release-6\r\n"};
    playToTheEnd();
    EXPECT_EQ(ReadFileBytes(game() / "args.txt"), "--platform-login\n--client-release\nrelease-6\n");
}

TEST_F(PlayFlowTest, ASecondPlayNeedsMultiClient)
{
    std::filesystem::remove(game() / "go");
    StartPlay(state(), 0);
    wired_.waitForMessage("\"running\"");
    BuildDiagnosticsText(state()); // read while a game runs
    EXPECT_NE(BuildDiagnosticsText(state()).find("\r\nGame running yes\r\n"), std::string::npos);

    StartPlay(state(), 0);
    EXPECT_EQ(wired_.waitForMessage("already").back(),
              R"({"type":"play","phase":"error","running":true,"message":"Lumaris is already running on this PC."})");
    EXPECT_TRUE(state().playBusy);

    // With the site's multi-client answer a second game starts; the first to end says another runs.
    site_.script("/api/launcher/play", {200, "ada\tlumaris.grant/1 0123456789abcdef", "X-Multi-Client: 1\r\n"});
    wired_.takeMessages();
    StartPlay(state(), 0);
    EXPECT_EQ(wired_.waitForMessage("\"running\",").back(), R"({"type":"play","phase":"running","multiClient":true})");
    EXPECT_EQ(state().runningGames, 2);
    wired_.takeMessages();
    std::ofstream(game() / "go") << "";
    // The two games end together; whichever ends first says that another still runs.
    auto messages = wired_.waitForMessage("\"exited\"", 2);
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{R"({"type":"play","phase":"exited","running":false,"code":0})",
                                                  R"({"type":"play","phase":"exited","running":true,"code":0})"}));
    EXPECT_FALSE(state().playBusy);
    EXPECT_FALSE(state().multiClientSession);
    EXPECT_NE(BuildDiagnosticsText(state()).find("\r\nGame running no\r\n"), std::string::npos);
}

TEST_F(PlayFlowTest, DeferredUpdateFollowsTheLastGameUnlessAutoUpdateIsOff)
{
    // The worker's body on the test's thread, so every notice it gives is in when it returns.
    const auto play = [&] {
        PlayJob job;
        job.sessionToken = state().sessionToken;
        job.wasBusy = state().playBusy.exchange(true);
        RunPlay(state(), job);
    };
    state().updateWaiting = true;
    play();
    EXPECT_EQ(wired_.notices(), (std::vector<int>{kNoticeGameStarted, kNoticeDeferredUpdate}));
    std::ofstream(state().iniPath) << "[Launcher]\r\nAutoUpdate=0\r\n";
    play();
    EXPECT_EQ(wired_.notices(), (std::vector<int>{kNoticeGameStarted, kNoticeDeferredUpdate, kNoticeGameStarted}));
}

} // namespace
} // namespace launcher
