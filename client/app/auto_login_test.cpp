/*
 * Checks the scripted sign-in at three levels, from the protected account block up to the session
 * that acts on the screens. The credential tests run the environment reader in fresh processes and
 * compare what they print. The driver tests feed hand-built observations and made-up times to
 * AutoLoginStep, so limits of minutes are checked without waiting. The session tests put a
 * recording fake in place of the front end and compare its ordered call list, the run report, the
 * screen cover and the session log. The last test covers the environment variable that picks the
 * screen a scripted run stops on.
 */
#include "client/app/auto_login.h"
#include "client/app/scripted_capture.h"

#include "client/foundation/child_process_for_tests.h"
#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "platform/fs.h"
#include "platform/protected_memory.h"
#include "platform/test_fresh_process.h"
#include "platform/test_temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace native
{
namespace
{

// --- Reading the account ------------------------------------------------------------------

std::string EnvironBlock()
{
    // On Linux this file shows the memory block the process was started with. Unsetting a variable
    // only drops its pointer from the C library's list and leaves the bytes in that block, so text
    // missing here has really been overwritten.
    return platform::ReadWholeFileText("/proc/self/environ").value_or("<unreadable>");
}

// Compares raw bytes, so a UTF-16 text is found at any offset, odd ones included. An empty text
// would match at once; the caller passes texts from a successful reveal, which are non-empty.
bool BlockHolds(const AutoLoginCredentials& credentials, const std::u16string& text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return std::search(credentials.bytes.begin(), credentials.bytes.end(), bytes,
                       bytes + text.size() * sizeof(char16_t)) != credentials.bytes.end();
}

// Runs in a fresh process whose initial environment holds the test's variables; reports the
// outcome, then whether anything of the account is left in the environment.
const bool kCredentialsRole = platform::RegisterFreshProcessRole(
    "auto-login-credentials",
    []
    {
        // The returned string is the child's whole result: the outcome first, then the state of
        // the environment. The parent compares it literally, so a changed word here must change in
        // the expected strings too.
        std::string report;
        try
        {
            const auto credentials = ReadAutoLoginCredentials();
            RevealedCredentials revealed;
            if (RevealAutoLoginCredentials(*credentials, revealed))
            {
                const std::u16string account(revealed.account);
                const std::u16string password(revealed.password);
                report = "ok " + WideToUtf8(account) + " " + WideToUtf8(password);
                if (BlockHolds(*credentials, account) || BlockHolds(*credentials, password))
                {
                    report += " plain-in-memory";
                }
                WipeRevealedCredentials(revealed);
            }
            else
            {
                report = "not revealed";
            }
        }
        catch (const std::exception& error)
        {
            report = error.what();
        }
        // Read after the try block, so the removal is checked when the reader throws as well as
        // when it succeeds.
        const std::string block = EnvironBlock();
        // getenv asks the C library's live list, while the block search looks at the bytes of the
        // starting environment. The markers are searched for on their own as well, which catches a
        // value left behind after its name was erased.
        const bool gone =
            std::getenv("KORVAN_TEST_USER") == nullptr && std::getenv("KORVAN_TEST_PASSWORD") == nullptr &&
            block.find("KORVAN_TEST_USER") == std::string::npos &&
            block.find("KORVAN_TEST_PASSWORD") == std::string::npos &&
            block.find("pw-marker") == std::string::npos && block.find("user-marker") == std::string::npos;
        return report + (gone ? " | gone" : " | LEFT IN ENVIRONMENT");
    });

TEST(AutoLoginCredentials, ReadFromTheEnvironmentAndRemovedFromItInEveryCase)
{
    const std::string needs = "--auto-login needs KORVAN_TEST_USER and KORVAN_TEST_PASSWORD (1 to 32 "
                              "characters each) in the environment";
    // The marker has 9 characters, so 23 more give exactly 32, the longest password accepted. One
    // more makes 33, the shortest that is refused.
    const std::string pw32 = "pw-marker" + std::string(23, 'x');
    const std::string pw33 = pw32 + "y";
    // 32 characters of two UTF-8 bytes each are 32 UTF-16 units.
    std::string wideUser = "user-marker";
    // The marker's 11 characters and 21 two-byte ones give 32 UTF-16 units in 53 UTF-8 bytes. The
    // case passes only if the limit counts units and not bytes.
    for (int i = 0; i < 21; ++i)
    {
        wideUser += "\xC3\xA9";
    }
    struct Case
    {
        std::vector<std::string> environment;
        std::string expected;
    };
    // Both limits are tried from the accepting side, then a text that is too long, missing or
    // empty on either variable. The refusals share one message, which names the variables and the
    // limit but never the value that was given.
    const Case cases[] = {
        {{"KORVAN_TEST_USER=user-marker", "KORVAN_TEST_PASSWORD=" + pw32}, "ok user-marker " + pw32},
        {{"KORVAN_TEST_USER=" + wideUser, "KORVAN_TEST_PASSWORD=pw-marker"}, "ok " + wideUser + " pw-marker"},
        {{"KORVAN_TEST_USER=user-marker", "KORVAN_TEST_PASSWORD=" + pw33}, needs},
        {{"KORVAN_TEST_USER=user-marker"}, needs},
        {{"KORVAN_TEST_PASSWORD=pw-marker"}, needs},
        {{"KORVAN_TEST_USER=", "KORVAN_TEST_PASSWORD=pw-marker"}, needs},
        {{"KORVAN_TEST_USER=user-marker" + std::string(60, 'u'), "KORVAN_TEST_PASSWORD=pw-marker"}, needs},
    };
    for (const Case& c : cases)
    {
        // The variables have to be there when the process starts, because the starting block is
        // what the role inspects. Setting them later in this process would leave that block
        // unchanged and prove nothing.
        const auto child = platform::RunFreshProcess("auto-login-credentials", c.environment);
        EXPECT_EQ(child.exitCode, 0);
        EXPECT_EQ(child.output, c.expected + " | gone") << c.environment.back();
    }
}

TEST(AutoLoginCredentials, RevealNeedsTheProtectedFlagAndTwoTexts)
{
    AutoLoginCredentials plain;
    // One byte is enough for a one-letter text: the low byte of a little-endian UTF-16 unit is set
    // and the zeros after it end the string. The block therefore holds two valid texts, and the
    // clear flag at byte 144 is the one thing that can make the reveal refuse it.
    plain.bytes[0] = 'a';
    plain.bytes[kAutoLoginPasswordOffset] = 'b';
    RevealedCredentials revealed;
    EXPECT_FALSE(RevealAutoLoginCredentials(plain, revealed)) << "never protected";

    // Protected but with an empty password.
    AutoLoginCredentials emptyPassword;
    emptyPassword.bytes[0] = 'a';
    // Encrypts bytes 0 to 143, nine whole blocks of 16. The flag at byte 144 lies outside that
    // range, stays readable, and is set only after the encryption has succeeded.
    ASSERT_TRUE(platform::CryptProtectMemory(emptyPassword.bytes.data(), kAutoLoginBlockSize));
    emptyPassword.bytes[kAutoLoginBlockSize] = 1;
    EXPECT_FALSE(RevealAutoLoginCredentials(emptyPassword, revealed));
    // The account did decrypt to a real text here, so this checks that the output is cleared again
    // when the password turns out to be empty.
    EXPECT_EQ(revealed.account[0], u'\0') << "a failed reveal leaves nothing behind";

    WipeAutoLoginCredentials(emptyPassword);
    // Covers the whole array, flag included, so a wiped block also counts as never protected and a
    // later reveal is refused.
    EXPECT_TRUE(
        std::all_of(emptyPassword.bytes.begin(), emptyPassword.bytes.end(), [](auto b) { return b == 0; }));
}

// --- The driver's steps -------------------------------------------------------------------

AutoLoginObservation LoginReady()
{
    AutoLoginObservation o;
    o.loginReady = true;
    return o;
}

// No busy flag is set, so the driver is free to choose from these rows on the same step.
AutoLoginObservation ServerList(std::vector<AutoLoginServerEntry> servers)
{
    AutoLoginObservation o;
    o.serverScreen = true;
    o.servers = std::move(servers);
    return o;
}

// Slots marked here are live characters, because the deleted and mustRename arrays stay false
// until a test fills them in. The assignment compiles only while kRosterSlots is 5.
AutoLoginObservation Roster(std::array<bool, 5> occupied)
{
    AutoLoginObservation o;
    o.charScreen = true;
    o.occupied = occupied;
    return o;
}

AutoLoginObservation InWorld()
{
    AutoLoginObservation o;
    o.inWorld = true;
    return o;
}

// Starts a driver in the middle of the run, with its state time counted from the given moment. The
// empty message matters: a test that still finds it empty after a step knows that no transition
// took place.
AutoLoginDriver DriverIn(std::uint8_t state, AutoLoginOptions options = {}, double since = 0.0)
{
    AutoLoginDriver driver;
    driver.options = options;
    driver.enter(state, "", since);
    driver.changed = false;
    return driver;
}

TEST(AutoLoginStep, WalksFromLoginToTheWorldAndPlaysTheKeyScript)
{
    AutoLoginOptions options;
    options.autoWalk = true;
    AutoLoginDriver driver;
    driver.options = options;
    EXPECT_EQ(driver.message, "waiting for the login screen");
    EXPECT_TRUE(driver.changed);

    // A login screen that is ready but busy must not be submitted to; the same screen without the
    // busy flag gets the login one step later.
    AutoLoginObservation busy = LoginReady();
    busy.loginBusy = true;
    EXPECT_EQ(AutoLoginStep(driver, busy, 1.0).kind, kAutoLoginActionNone);
    EXPECT_EQ(AutoLoginStep(driver, LoginReady(), 2.0).kind, kAutoLoginActionLogin);
    EXPECT_EQ(AutoLoginStateName(driver.state), std::string("wait-servers"));
    EXPECT_EQ(driver.message, "login submitted; waiting for the server list");

    // The first row has status 2 and is passed over, so the choice is the row at index 1. The
    // action carries that row index, while the message names the server's id, 4.
    const AutoLoginAction server = AutoLoginStep(driver, ServerList({{1, 2}, {4, 0}, {5, 0}}), 3.0);
    EXPECT_EQ(server.kind, kAutoLoginActionChooseServer);
    EXPECT_EQ(server.index, 1);
    EXPECT_EQ(driver.message, "server 4 selected; waiting for character selection");

    // The lowest occupied slot wins over the later one. The action's index counts from 0 and the
    // message counts from 1, so index 2 reads as slot 3.
    const AutoLoginAction enter = AutoLoginStep(driver, Roster({false, false, true, true, false}), 4.0);
    EXPECT_EQ(enter.kind, kAutoLoginActionEnterWorld);
    EXPECT_EQ(enter.index, 2);
    EXPECT_EQ(driver.message, "slot 3: Enter World pressed; waiting for the world");

    EXPECT_EQ(AutoLoginStep(driver, InWorld(), 10.0).kind, kAutoLoginActionNone);
    EXPECT_EQ(AutoLoginStateName(driver.state), std::string("walk"));
    EXPECT_EQ(driver.message, "in the world; --auto-walk keys follow");

    // Key down when the walk time reaches a step's start, up when it reaches start + held.
    struct Expected
    {
        double at;
        std::uint8_t kind;
        std::uint8_t key;
        std::uint8_t scan;
    };
    // Times are absolute, and the walk state was entered at 10.0, so the first key goes down 3
    // seconds into the walk. Holds last 2.0, 0.6, 1.5, 0.6 and 1.0 seconds with 0.5 between them:
    // down at 13.0, up at 15.0, next down at 15.5. Rows just short of a time expect no action,
    // which pins the boundary. Kinds 4 and 5 are key down and key up.
    const Expected script[] = {
        {12.99, 0, 0, 0},      {13.0, 4, 0x57, 0x11}, {14.99, 0, 0, 0},      {15.0, 5, 0x57, 0x11},
        {15.5, 4, 0x41, 0x1E}, {16.1, 5, 0x41, 0x1E}, {16.6, 4, 0x57, 0x11}, {18.1, 5, 0x57, 0x11},
        {18.6, 4, 0x44, 0x20}, {19.2, 5, 0x44, 0x20}, {19.7, 4, 0x53, 0x1F}, {20.7, 5, 0x53, 0x1F},
    };
    for (const Expected& e : script)
    {
        const AutoLoginAction action = AutoLoginStep(driver, InWorld(), e.at);
        EXPECT_EQ(action.kind, e.kind) << e.at;
        EXPECT_EQ(action.virtualKey, e.key) << e.at;
        EXPECT_EQ(action.scanCode, e.scan) << e.at;
    }
    EXPECT_EQ(AutoLoginStep(driver, InWorld(), 21.0).kind, kAutoLoginActionNone);
    EXPECT_EQ(AutoLoginStateName(driver.state), std::string("done"));
    EXPECT_EQ(driver.message, "in the world; --auto-walk finished");
    EXPECT_EQ(AutoLoginStep(driver, LoginReady(), 22.0).kind, kAutoLoginActionNone) << "done is final";
}

TEST(AutoLoginStep, ServerChoiceAndItsRefusals)
{
    struct Case
    {
        bool given;
        std::uint8_t id;
        std::vector<AutoLoginServerEntry> servers;
        int index; // -1: failed
        std::string message;
    };
    // Only status 0 can be chosen. A server asked for by id is never replaced: server 3 with
    // status 2 fails although server 1 is free. With no id given, the first free row in list order
    // is taken, so {3, 2}, {1, 0} yields index 1. The status in the last failure text is the one
    // that was looked for, not one that was found.
    const Case cases[] = {
        {true, 3, {{1, 0}, {3, 2}}, -1, "server 3 is not available (status 2)"},
        {false, 0, {{3, 2}, {1, 0}}, 1, "server 1 selected; waiting for character selection"},
        {true, 9, {{1, 0}, {3, 0}}, -1, "server 9 is not listed"},
        {false, 0, {{1, 1}, {3, 2}}, -1, "no server is available (status 0)"},
        {true, 3, {{1, 0}, {3, 0}}, 1, "server 3 selected; waiting for character selection"},
    };
    for (const Case& c : cases)
    {
        AutoLoginOptions options;
        options.serverGiven = c.given;
        options.server = c.id;
        AutoLoginDriver driver = DriverIn(kAutoLoginWaitServers, options);
        const AutoLoginAction action = AutoLoginStep(driver, ServerList(c.servers), 1.0);
        // A refusal returns an action whose index is still the default -1, so one expected number
        // covers both chosen rows and failures.
        EXPECT_EQ(action.index, c.index) << c.message;
        EXPECT_EQ(driver.state, c.index < 0 ? kAutoLoginFailed : kAutoLoginWaitRoster) << c.message;
        EXPECT_EQ(driver.message, c.message);
    }
}

// A scripted run asked for a capture of the server list or the loading screen stops there.
TEST(AutoLoginStep, ScriptedStopsOnTheServerListAndTheLoadingScreen)
{
    // A run that stops on the server list waits for its rows, then chooses none of them.
    AutoLoginOptions stop;
    stop.autoRoster = true;
    stop.stopAtServers = true;
    AutoLoginDriver stopper = DriverIn(kAutoLoginWaitServers, stop);
    // An empty list means the rows are still on their way, so the run must neither stop nor fail
    // yet.
    EXPECT_EQ(AutoLoginStep(stopper, ServerList({}), 1.0).kind, kAutoLoginActionNone);
    EXPECT_EQ(stopper.state, kAutoLoginWaitServers);
    EXPECT_EQ(AutoLoginStep(stopper, ServerList({{1, 0}, {2, 0}}), 2.0).kind, kAutoLoginActionNone);
    EXPECT_EQ(stopper.state, kAutoLoginDone);
    EXPECT_EQ(stopper.message, "server list reached; the player picks a server");

    // One that stops on the loading screen waits for it after Enter World, and stops there.
    AutoLoginOptions loading;
    loading.stopAtLoading = true;
    AutoLoginDriver loader = DriverIn(kAutoLoginWaitWorld, loading);
    AutoLoginObservation requested;
    // Stands for the pending Enter World request. With nothing busy in this state the driver would
    // start counting towards a refusal instead of waiting for the loading screen.
    requested.charBusy = true;
    AutoLoginStep(loader, requested, 1.0);
    EXPECT_EQ(loader.state, kAutoLoginWaitWorld);
    AutoLoginObservation shown = requested;
    shown.worldLoading = true;
    AutoLoginStep(loader, shown, 2.0);
    EXPECT_EQ(loader.state, kAutoLoginDone);
    EXPECT_EQ(loader.message, "loading screen reached; the world loads behind it");
}

TEST(AutoLoginStep, SlotChoiceAndItsRefusals)
{
    struct Case
    {
        bool given;
        int slot;
        std::array<bool, 5> occupied;
        std::array<bool, 5> deleted;
        std::array<bool, 5> rename;
        double at; // seconds after the roster was first seen
        std::uint8_t state;
        std::string message;
    };
    const std::array<bool, 5> none{};
    // Deleted characters and ones that must be renamed are refused at once when their slot was
    // asked for. An empty slot gets 10 seconds, since the roster may still be filling: 9.99 waits
    // and 10.0 fails. Without a given slot the driver skips unusable ones, so with slot 1 deleted
    // and slot 2 awaiting a rename it enters with slot 3, and it allows the same 10 seconds when
    // none is usable.
    const Case cases[] = {
        {true,
         1,
         {true, true},
         {false, true},
         none,
         0.0,
         kAutoLoginFailed,
         "slot 2 holds a deleted character"},
        {true, 0, {true}, none, {true}, 0.0, kAutoLoginFailed, "slot 1 must be renamed first"},
        {true, 4, {true}, none, none, 9.99, kAutoLoginWaitRoster, ""},
        {true, 4, {true}, none, none, 10.0, kAutoLoginFailed, "slot 5 is empty"},
        {true,
         4,
         {false, false, false, false, true},
         none,
         none,
         0.0,
         kAutoLoginWaitWorld,
         "slot 5: Enter World pressed; waiting for the world"},
        {false,
         0,
         {true, true, true},
         {true},
         {false, true},
         0.0,
         kAutoLoginWaitWorld,
         "slot 3: Enter World pressed; waiting for the world"},
        {false, 0, {true}, {true}, none, 9.0, kAutoLoginWaitRoster, ""},
        {false, 0, {true}, {true}, none, 10.0, kAutoLoginFailed, "no live character on the roster"},
    };
    for (const Case& c : cases)
    {
        AutoLoginOptions options;
        options.slotGiven = c.given;
        options.slot = c.slot;
        AutoLoginDriver driver = DriverIn(kAutoLoginWaitRoster, options);
        AutoLoginObservation roster = Roster(c.occupied);
        roster.deleted = c.deleted;
        roster.mustRename = c.rename;
        // The grace time runs from the first sight of the roster, not from entering the state. The
        // busy step at 5.0 marks that moment, so the 9.99 case is decided at 14.99, well over 10
        // seconds into the state, and must still be waiting.
        if (c.at > 0.0)
        {
            AutoLoginObservation waiting = roster;
            waiting.charBusy = true; // the roster is seen, but nothing is decided yet
            AutoLoginStep(driver, waiting, 5.0);
        }
        AutoLoginStep(driver, roster, 5.0 + c.at);
        EXPECT_EQ(driver.state, c.state) << c.message << " at " << c.at;
        EXPECT_EQ(driver.message, c.message);
    }

    // A box on character selection fails only after the grace time; --auto-roster hands over.
    AutoLoginDriver boxed = DriverIn(kAutoLoginWaitRoster);
    AutoLoginObservation box = Roster({true});
    box.boxOpen = true;
    AutoLoginStep(boxed, box, 1.0);
    EXPECT_EQ(boxed.state, kAutoLoginWaitRoster);
    // The box was first seen at 1.0, so exactly 10 seconds have passed; like the slot limit, this
    // one fires on the boundary.
    AutoLoginStep(boxed, box, 11.0);
    EXPECT_EQ(boxed.message, "a box is open on character selection (see ui_message)");
    AutoLoginOptions roster;
    roster.autoRoster = true;
    AutoLoginDriver handOver = DriverIn(kAutoLoginWaitRoster, roster);
    // The slot holds a live character the driver could enter with, yet no action comes back: with
    // autoRoster the run ends here and the choice stays with the player.
    EXPECT_EQ(AutoLoginStep(handOver, Roster({true}), 1.0).kind, kAutoLoginActionNone);
    EXPECT_EQ(handOver.state, kAutoLoginDone);
    EXPECT_EQ(handOver.message, "character selection reached; the player picks a character");
    // Asked to, the run that stops on the roster opens character creation there, once.
    roster.openCreation = true;
    AutoLoginDriver create = DriverIn(kAutoLoginWaitRoster, roster);
    EXPECT_EQ(AutoLoginStep(create, Roster({true}), 1.0).kind, kAutoLoginActionCreate);
    EXPECT_EQ(create.message, "character selection reached; character creation opened");
    // The first step has already moved the driver to done, so the same roster cannot open the
    // screen a second time over the player's own actions.
    EXPECT_EQ(AutoLoginStep(create, Roster({true}), 2.0).kind, kAutoLoginActionNone);
    AutoLoginOptions options = roster;
    options.openCreation = false;
    options.openOptions = true;
    AutoLoginDriver opener = DriverIn(kAutoLoginWaitRoster, options);
    EXPECT_EQ(AutoLoginStep(opener, Roster({true}), 1.0).kind, kAutoLoginActionOptions);
    EXPECT_EQ(AutoLoginStep(opener, Roster({true}), 2.0).kind, kAutoLoginActionNone);

    // A new account's faction choice: --auto-roster hands it to the player; a run that enters
    // the world cannot pass it and fails once nothing is busy for the refusal time.
    AutoLoginObservation faction;
    faction.factionChoice = true;
    // These options still ask for character creation, yet the faction choice ends the run with its
    // own message, because there is no roster to create a character from.
    AutoLoginDriver chooser = DriverIn(kAutoLoginWaitRoster, roster);
    AutoLoginStep(chooser, faction, 1.0);
    EXPECT_EQ(chooser.state, kAutoLoginDone);
    EXPECT_EQ(chooser.message, "faction choice reached; the player picks a faction");
    AutoLoginDriver enterer = DriverIn(kAutoLoginWaitRoster);
    AutoLoginStep(enterer, faction, 1.0);
    // Four seconds after the first idle sighting at 1.0, past the 3 seconds a refusal has to hold.
    // A single sighting is not enough to fail the run.
    AutoLoginStep(enterer, faction, 5.0);
    EXPECT_EQ(enterer.state, kAutoLoginFailed);
}

TEST(AutoLoginStep, TimeLimitsAndRefusalTimers)
{
    // The overall limits are strict; the refusal timers fire at exactly 3 seconds.
    AutoLoginDriver login = DriverIn(kAutoLoginWaitLogin);
    AutoLoginStep(login, {}, 120.0);
    EXPECT_EQ(login.state, kAutoLoginWaitLogin);
    // A step at exactly 120 seconds still waits and the first one beyond it fails. The refusal
    // timers below differ: they fire on reaching their limit.
    AutoLoginStep(login, {}, 120.01);
    EXPECT_EQ(login.message, "the login screen did not become ready");

    AutoLoginDriver refused = DriverIn(kAutoLoginWaitServers);
    AutoLoginObservation busy;
    busy.loginBusy = true;
    AutoLoginStep(refused, busy, 500.0); // no overall limit while the login is busy
    AutoLoginStep(refused, {}, 501.0);
    AutoLoginStep(refused, busy, 503.5); // busy again: the timer starts over
    // The idle step at 501.0 started a timer that the busy step at 503.5 cleared, so counting
    // begins again here. At 506.99 it has held for 2.99 seconds, at 507.0 for exactly 3. Had the
    // first timer survived, the run would have failed at this step already.
    AutoLoginStep(refused, {}, 504.0);
    AutoLoginStep(refused, {}, 506.99);
    EXPECT_EQ(refused.state, kAutoLoginWaitServers);
    AutoLoginStep(refused, {}, 507.0);
    EXPECT_EQ(refused.message, "login refused or failed (see login_result_status and ui_message)");

    AutoLoginDriver noList = DriverIn(kAutoLoginWaitServers);
    // The list screen is up without rows, which is not a refusal, so no 3-second timer applies.
    // The limit of 60 seconds since entering the state decides, and it is strict as well.
    AutoLoginStep(noList, ServerList({}), 60.0);
    EXPECT_EQ(noList.state, kAutoLoginWaitServers);
    AutoLoginStep(noList, ServerList({}), 60.5);
    EXPECT_EQ(noList.message, "no server list arrived");
    // A list whose connection is gone (a frame cut short by the close) fails at once; the
    // observation says so only while no sign-in or selection step could still bring one.
    AutoLoginScreenState cut;
    // A shown list without rows counts as lost only while the login connection is closed and no
    // sign-in task runs. The steps below put each of the two back in turn, and either one is
    // enough to clear the flag.
    cut.serverListShown = true;
    EXPECT_TRUE(BuildAutoLoginObservation(cut, false).serverConnectionLost);
    cut.signInTaskRunning = true;
    EXPECT_FALSE(BuildAutoLoginObservation(cut, false).serverConnectionLost);
    cut.signInTaskRunning = false;
    cut.loginConnectionOpen = true;
    EXPECT_FALSE(BuildAutoLoginObservation(cut, false).serverConnectionLost);
    cut.loginConnectionOpen = false;
    AutoLoginDriver lost = DriverIn(kAutoLoginWaitServers);
    // One step suffices: neither the 3-second refusal time nor the 60-second limit is waited out
    // once the connection is known to be gone.
    AutoLoginStep(lost, BuildAutoLoginObservation(cut, false), 1.0);
    EXPECT_EQ(lost.message, "the server list connection was lost");

    AutoLoginDriver selection = DriverIn(kAutoLoginWaitRoster);
    AutoLoginStep(selection, {}, 1.0);
    AutoLoginStep(selection, {}, 4.0);
    EXPECT_EQ(selection.message, "server selection refused or failed (see character_error and ui_message)");

    AutoLoginDriver noRoster = DriverIn(kAutoLoginWaitRoster);
    AutoLoginObservation selecting;
    // Being busy holds off the refusal timer, which leaves the 120-second limit as the one that
    // ends the wait.
    selecting.serverBusy = true;
    AutoLoginStep(noRoster, selecting, 121.0);
    EXPECT_EQ(noRoster.message, "character selection did not open");

    AutoLoginDriver enter = DriverIn(kAutoLoginWaitWorld);
    AutoLoginStep(enter, {}, 1.0);
    AutoLoginStep(enter, {}, 4.0);
    EXPECT_EQ(enter.message, "Enter World refused or failed (see world_error and ui_message)");

    AutoLoginDriver slowWorld = DriverIn(kAutoLoginWaitWorld);
    AutoLoginObservation loading;
    // The busy flag again keeps the refusal timer out of the way, so the strict 300-second limit
    // for the world is what gets tested.
    loading.charBusy = true;
    AutoLoginStep(slowWorld, loading, 300.0);
    EXPECT_EQ(slowWorld.state, kAutoLoginWaitWorld);
    AutoLoginStep(slowWorld, loading, 300.5);
    EXPECT_EQ(slowWorld.message, "the world did not appear");
    EXPECT_EQ(AutoLoginStateName(slowWorld.state), std::string("failed"));
    // The states end at 6, so this is the first value without a name; it must give a printable
    // text rather than nothing.
    EXPECT_EQ(AutoLoginStateName(7), std::string("unknown"));
}

TEST(AutoLoginStep, WorldClosingDuringTheWalkReleasesTheKeyThenFails)
{
    AutoLoginOptions options;
    options.autoWalk = true;
    AutoLoginDriver driver = DriverIn(kAutoLoginWalk, options);
    EXPECT_EQ(AutoLoginStep(driver, InWorld(), 3.0).kind, kAutoLoginActionKeyDown);
    // A step returns one action, so losing the world with a key held takes two steps. The first
    // sends the key up and stays in the walk state, and the next one fails the run. Failing
    // straight away would leave the key pressed.
    const AutoLoginAction up = AutoLoginStep(driver, {}, 3.5);
    EXPECT_EQ(up.kind, kAutoLoginActionKeyUp);
    EXPECT_EQ(up.virtualKey, 0x57);
    EXPECT_EQ(driver.state, kAutoLoginWalk);
    AutoLoginStep(driver, {}, 3.6);
    EXPECT_EQ(driver.message, "the world closed during --auto-walk");
}

TEST(AutoLoginObservation, LoginReadyNeedsAnIdleLoginScreen)
{
    AutoLoginScreenState idle;
    idle.loginScreenShown = true;
    idle.mainWindowExists = true;
    idle.mainWindowEnabled = true;
    EXPECT_TRUE(BuildAutoLoginObservation(idle, true).loginReady);
    EXPECT_FALSE(BuildAutoLoginObservation(idle, false).loginReady);
    // Each flag is set alone on a fresh copy of the idle state, so each has to block the login by
    // itself. A new blocker in the screen state belongs in this list.
    for (bool AutoLoginScreenState::*blocker :
         {&AutoLoginScreenState::serverListShown, &AutoLoginScreenState::worldLoadingShown,
          &AutoLoginScreenState::loginBlockedForRun, &AutoLoginScreenState::signInTaskRunning})
    {
        AutoLoginScreenState blocked = idle;
        blocked.*blocker = true;
        EXPECT_FALSE(BuildAutoLoginObservation(blocked, true).loginReady);
    }
    // The list and roster flags can still be set while the world is up. The observation then
    // reports only the world, so the driver does not act on screens behind it.
    AutoLoginScreenState world = idle;
    world.serverListShown = true;
    world.characterScreenShown = true;
    world.rosterReady = true;
    world.worldUp = true;
    const AutoLoginObservation o = BuildAutoLoginObservation(world, true);
    EXPECT_FALSE(o.serverScreen);
    EXPECT_FALSE(o.charScreen);
    EXPECT_TRUE(o.inWorld);
}

// --- The application's part ---------------------------------------------------------------

class FakeFrontEnd : public AutoLoginFrontEnd
{
  public:
    AutoLoginScreenState screens;
    // Calls of different kinds share one list, so a test can check their order as well as their
    // content.
    std::vector<std::string> calls;
    int firstVisible = 0;
    int selectedSlot = -1;

    AutoLoginScreenState screenState() override { return screens; }
    // Only action 1, the login, is offered; a query for another code gets false, and the driver
    // would then never see the login screen as ready.
    bool isLoginActionAvailable(int action) override { return action == 1; }
    void applyDialogResult(int code) override { calls.push_back("dialog " + std::to_string(code)); }
    bool setAccountText(const char16_t* text) override
    {
        // The brackets make a cleared control visible as "account []", distinct from a call that
        // was never made.
        calls.push_back("account [" + WideToUtf8(text) + "]");
        return true;
    }
    bool setPasswordText(const char16_t* text) override
    {
        calls.push_back("password [" + WideToUtf8(text) + "]");
        return true;
    }
    void showLoginEditControls(bool shown) override
    {
        calls.push_back(shown ? "edits shown" : "edits hidden");
    }
    int firstVisibleServerRow() override { return firstVisible; }
    void selectServer(int index, int first) override
    {
        calls.push_back("server " + std::to_string(index) + " first " + std::to_string(first));
    }
    void releaseMouseCapture() override { calls.push_back("release capture"); }
    void selectCharacterSlot(int slot) override
    {
        calls.push_back("select slot " + std::to_string(slot));
        // An empty slot leaves the old selection standing, so the session can learn of a refused
        // selection only by asking for the selected slot afterwards.
        if (screens.occupied[static_cast<std::size_t>(slot)])
        {
            selectedSlot = slot;
        }
    }
    int selectedCharacterSlot() override { return selectedSlot; }
    void postKeyMessage(std::uint32_t message, std::uint32_t key, std::uint32_t lParam) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "post %04X %02X %08X", message, key, lParam);
        calls.push_back(text);
    }
};

// Builds a block in the layout the reader produces. No terminators are copied: the texts rely on
// the zeroed array, so each may have at most 32 units. The account then ends at byte 63 with its
// NUL at 64, and the password starts at 66.
std::unique_ptr<AutoLoginCredentials> Protected(const std::u16string& account, const std::u16string& password)
{
    auto credentials = std::make_unique<AutoLoginCredentials>();
    std::copy(account.begin(), account.end(), reinterpret_cast<char16_t*>(credentials->bytes.data()));
    std::copy(password.begin(), password.end(),
              reinterpret_cast<char16_t*>(credentials->bytes.data() + kAutoLoginPasswordOffset));
    EXPECT_TRUE(platform::CryptProtectMemory(credentials->bytes.data(), kAutoLoginBlockSize));
    // Set last, because it states that the bytes before it are already encrypted.
    credentials->bytes[kAutoLoginBlockSize] = 1;
    return credentials;
}

TEST(AutoLoginSession, TypesTheAccountOnceAndReportsEachStage)
{
    FakeFrontEnd frontEnd;
    RunReport report;
    double now = 0.0;
    // The clock is captured by reference, so assigning to now moves time for the session.
    AutoLoginSession session(frontEnd, report, [&] { return now; });
    session.driveAutoLogin(); // no driver: nothing
    EXPECT_TRUE(frontEnd.calls.empty());

    EXPECT_FALSE(report.frontEnd.auto_login);
    session.setAutoLogin(Protected(u"alice", u"hunter2"), {});
    EXPECT_TRUE(report.frontEnd.auto_login);
    // The stage is reported as soon as the run is set up, before the first drive, so a run that
    // hangs early still shows where it stands.
    EXPECT_EQ(report.frontEnd.auto_login_stage, "wait-login");
    EXPECT_EQ(report.frontEnd.auto_login_detail, "waiting for the login screen");
    frontEnd.screens.loginScreenShown = true;
    frontEnd.screens.mainWindowExists = true;
    frontEnd.screens.mainWindowEnabled = true;
    now = 1.0;
    session.driveAutoLogin();
    // The order is the point: both texts are typed, dialog result 1 submits them, and only then
    // are the controls blanked. Blanking first would submit an empty login, and leaving it out
    // would keep the password in the control.
    EXPECT_EQ(frontEnd.calls, (std::vector<std::string>{"account [alice]", "password [hunter2]", "dialog 1",
                                                        "account []", "password []"}));
    EXPECT_EQ(report.frontEnd.auto_login_stage, "wait-servers");
    EXPECT_EQ(report.frontEnd.auto_login_detail, "login submitted; waiting for the server list");
    EXPECT_FALSE(session.holdsCredentials());

    // A second login action in the same run has nothing left to type.
    frontEnd.calls.clear();
    session.applyAutoLoginAction({kAutoLoginActionLogin, -1, 0, 0});
    EXPECT_TRUE(frontEnd.calls.empty());
}

TEST(AutoLoginSession, ServerRowsScrollIntoViewAndEnterWorldNeedsTheSlot)
{
    FakeFrontEnd frontEnd;
    RunReport report;
    AutoLoginSession session(frontEnd, report, [] { return 0.0; });
    struct Case
    {
        int first;
        int index;
        int expectedFirst;
    };
    // The list shows 13 rows. Row 12 is the last one visible from 0, so nothing scrolls; row 13
    // needs 13 - 12 = 1 on top and row 20 needs 8. A row above the view becomes the top row (2),
    // and row 9 already lies within rows 5 to 17.
    for (const Case& c : {Case{0, 12, 0}, Case{0, 13, 1}, Case{0, 20, 8}, Case{5, 2, 2}, Case{5, 9, 5}})
    {
        frontEnd.calls.clear();
        frontEnd.firstVisible = c.first;
        session.applyAutoLoginAction({kAutoLoginActionChooseServer, c.index, 0, 0});
        const std::string where = std::to_string(c.index) + " first " + std::to_string(c.expectedFirst);
        EXPECT_EQ(frontEnd.calls, (std::vector<std::string>{"server " + where, "dialog 4"}));
        EXPECT_EQ(report.frontEnd.server_last_selected, c.index);
        EXPECT_EQ(report.frontEnd.server_first_visible, static_cast<std::uint64_t>(c.expectedFirst));
    }

    frontEnd.screens.occupied = {false, true};
    // Enter World is sent only when the slot really became selected and no box is open. Slot index
    // 0 is empty, so the fake refuses to select it; the last case has a good slot behind an open
    // box.
    for (const auto& [slot, box, expected] :
         {std::tuple{1, false, true}, {0, false, false}, {1, true, false}})
    {
        frontEnd.calls.clear();
        // Without this reset, the selection made by an earlier case would carry over and could
        // satisfy the check in a later one.
        frontEnd.selectedSlot = -1;
        frontEnd.screens.characterBoxOpen = box;
        session.applyAutoLoginAction({kAutoLoginActionEnterWorld, slot, 0, 0});
        EXPECT_EQ(frontEnd.calls.back() == "dialog 6", expected) << slot << box;
        EXPECT_EQ(frontEnd.calls.front(), "release capture");
    }

    frontEnd.calls.clear();
    session.applyAutoLoginAction({kAutoLoginActionKeyDown, -1, 0x57, 0x11});
    session.applyAutoLoginAction({kAutoLoginActionKeyUp, -1, 0x57, 0x11});
    // The last number is the Windows key message's lParam: repeat count 1 in the low word and the
    // scan code from bit 16, so 0x11 gives 00110001. Key up also sets bits 30 and 31, the key was
    // down and is being released, which adds C0000000.
    EXPECT_EQ(frontEnd.calls, (std::vector<std::string>{"post 0100 57 00110001", "post 0101 57 C0110001"}));
}

TEST(AutoLoginSession, FailureWipesTheAccountAndUncoversTheLoginScreen)
{
    FakeFrontEnd frontEnd;
    RunReport report;
    double now = 0.0;
    AutoLoginSession session(frontEnd, report, [&] { return now; });
    ScreenCover cover;
    session.coverLoginDuringAutoLogin(cover);
    EXPECT_FALSE(cover.on) << "no driver, no cover";

    session.setAutoLogin(Protected(u"alice", u"pw"), {});
    session.coverLoginDuringAutoLogin(cover);
    EXPECT_TRUE(cover.on);
    EXPECT_EQ(cover.opacity, 1.0f);
    ScreenCover again;
    session.coverLoginDuringAutoLogin(again);
    EXPECT_EQ(frontEnd.calls, (std::vector<std::string>{"edits hidden"})) << "switched only on a change";

    session.driveAutoLogin(); // the start time is taken here
    // One second past the strict 120-second limit, counted from the first drive at 0.0. The
    // account was never typed in this run, so the failure itself has to drop it.
    now = 121.0;
    session.driveAutoLogin();
    EXPECT_EQ(report.frontEnd.auto_login_stage, "failed");
    EXPECT_EQ(report.frontEnd.auto_login_detail, "the login screen did not become ready");
    EXPECT_FALSE(session.holdsCredentials());
    ScreenCover afterFailure;
    session.coverLoginDuringAutoLogin(afterFailure);
    EXPECT_FALSE(afterFailure.on);
    EXPECT_EQ(frontEnd.calls.back(), "edits shown");
}

// A world the run entered and then lost with an error ends the run failed; leaving it without
// one (the player's own way out) does not, nor does the loading screen of a change of map.
TEST(AutoLoginSession, AWorldLostAfterEntryFailsTheRun)
{
    for (const bool withError : {true, false})
    {
        FakeFrontEnd frontEnd;
        RunReport report;
        double now = 0.0;
        AutoLoginSession session(frontEnd, report, [&] { return now; });
        session.setAutoLogin(Protected(u"alice", u"pw"), {});
        // The driver object itself is not const, only the accessor's view of it, so the cast is
        // legal. It skips the login and roster steps, which this test does not need.
        AutoLoginDriver& driver = const_cast<AutoLoginDriver&>(*session.driver());
        driver.enter(kAutoLoginWaitWorld, "waiting for the world", now);
        frontEnd.screens.worldUp = true;
        session.driveAutoLogin();
        ASSERT_EQ(report.frontEnd.auto_login_stage, "done");
        ASSERT_TRUE(driver.worldReached);

        frontEnd.screens.worldUp = false;
        frontEnd.screens.worldLoadingShown = true;
        // The error is already in the report while the loading screen is up, and the run must stay
        // done: a loading screen may mean a change of map, so the verdict waits until it is gone.
        report.world.world_error = withError ? "World frame 0x1111 rejected: bad" : "";
        session.driveAutoLogin();
        EXPECT_EQ(report.frontEnd.auto_login_stage, "done");

        frontEnd.screens.worldLoadingShown = false;
        frontEnd.screens.loginScreenShown = true;
        // The driver is in its final done state by now, so the session has to notice the loss
        // itself, from the missing world, the earlier arrival and the error text in the report.
        session.driveAutoLogin();
        if (withError)
        {
            EXPECT_EQ(report.frontEnd.auto_login_stage, "failed");
            EXPECT_EQ(report.frontEnd.auto_login_detail,
                      "the world was lost after entry: World frame 0x1111 rejected: bad");
        }
        else
        {
            EXPECT_EQ(report.frontEnd.auto_login_stage, "done");
        }
    }
}

// A run that stops on the server list hands it to the player: the cover comes off it.
TEST(AutoLoginSession, AStopOnTheServerListUncoversIt)
{
    FakeFrontEnd frontEnd;
    RunReport report;
    double now = 0.0;
    AutoLoginSession session(frontEnd, report, [&] { return now; });
    AutoLoginOptions options;
    options.autoRoster = true;
    options.stopAtServers = true;
    session.setAutoLogin(Protected(u"alice", u"pw"), options);
    frontEnd.screens.loginScreenShown = true;
    frontEnd.screens.mainWindowExists = true;
    frontEnd.screens.mainWindowEnabled = true;
    // Submits the login, so the driver is already waiting for servers when the list appears.
    session.driveAutoLogin();
    frontEnd.screens.serverListShown = true;
    ScreenCover waiting;
    session.coverLoginDuringAutoLogin(waiting);
    EXPECT_TRUE(waiting.on) << "covered until the rows are in";
    frontEnd.screens.servers = {{1, 0}, {2, 0}};
    now = 1.0;
    session.driveAutoLogin();
    EXPECT_EQ(report.frontEnd.auto_login_stage, "done");
    ScreenCover stopped;
    session.coverLoginDuringAutoLogin(stopped);
    EXPECT_FALSE(stopped.on);
    EXPECT_EQ(frontEnd.calls.back(), "edits shown");
}

TEST(AutoLoginSession, StagesAreLoggedAndTheAccountNeverIs)
{
    platform::TestTempFolder temp;
    // The session log is opened in a child process, which keeps it out of the other tests, and the
    // parent reads the files once the child has exited. The lambda's return value comes back as
    // the child's output.
    const ChildResult child = RunInChild(
        [&]
        {
            OpenSessionLog(temp.path());
            FakeFrontEnd frontEnd;
            RunReport report;
            double now = 0.0;
            AutoLoginSession session(frontEnd, report, [&] { return now; });
            session.setAutoLogin(Protected(u"alice-account", u"hunter2-secret"), {});
            frontEnd.screens.loginScreenShown = true;
            frontEnd.screens.mainWindowExists = true;
            frontEnd.screens.mainWindowEnabled = true;
            session.driveAutoLogin();
            // The login was refused: no server list, nothing busy, for three seconds.
            frontEnd.screens = {};
            // The steps at 1, 2, 3 and 4 seconds see nothing busy, so the refusal timer starts at
            // 1.0 and fires on the last pass. Whole seconds are exact in a double, so the pass at
            // 4.0 is certain to run.
            for (now = 1.0; now <= 4.0; now += 1.0)
            {
                session.driveAutoLogin();
            }
            return report.frontEnd.auto_login_stage;
        });
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "failed");
    std::string log;
    // Reads whatever files the log left in the folder, so the search for the account does not
    // depend on a file name.
    for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
    {
        log += platform::ReadWholeFileText(entry.path()).value_or("");
    }
    EXPECT_NE(log.find("] auto-login wait-servers: login submitted; waiting for the server list\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find("] auto-login failed: login refused or failed (see login_result_status and ui_message)\r\n"),
        std::string::npos)
        << log;
    // A fragment of the password is searched for, so a partly masked or shortened copy in the log
    // would be found too.
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    EXPECT_EQ(log.find("alice-account"), std::string::npos);
}

// Only "creation", "options", "servers" and "loading" are screens the scripted sign-in opens;
// the variable goes either way.
TEST(ScriptedCreation, TakesOnlyTheScreensItStopsOn)
{
    // Clears a value inherited from the shell that runs the tests, which would otherwise decide
    // the default case.
    unsetenv("KORVAN_TEST_SCREEN");
    EXPECT_EQ(TakeScriptedScreen(), ScriptedScreen::Roster);
    setenv("KORVAN_TEST_SCREEN", "creation", 1);
    EXPECT_EQ(TakeScriptedScreen(), ScriptedScreen::Creation);
    EXPECT_EQ(std::getenv("KORVAN_TEST_SCREEN"), nullptr);
    setenv("KORVAN_TEST_SCREEN", "options", 1);
    EXPECT_EQ(TakeScriptedScreen(), ScriptedScreen::Options);
    setenv("KORVAN_TEST_SCREEN", "servers", 1);
    EXPECT_EQ(TakeScriptedScreen(), ScriptedScreen::Servers);
    setenv("KORVAN_TEST_SCREEN", "loading", 1);
    EXPECT_EQ(TakeScriptedScreen(), ScriptedScreen::Loading);
    // Roster is the result when the variable is absent, but its name is not an accepted value:
    // spelling it out throws like an unknown word.
    setenv("KORVAN_TEST_SCREEN", "roster", 1);
    EXPECT_THROW(TakeScriptedScreen(), std::runtime_error);
    EXPECT_EQ(std::getenv("KORVAN_TEST_SCREEN"), nullptr);
}

} // namespace
} // namespace native
