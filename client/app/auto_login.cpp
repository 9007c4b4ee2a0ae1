/*
 * Signs an account in without a player and takes it through the server list and character
 * selection into the world, with a short scripted walk if asked. The credentials come from the
 * environment, are kept encrypted, and are decrypted only for the moment they are typed. Each
 * drive call turns the front end's screen state into an observation, lets a state machine answer
 * with at most one action, and then performs that action. The state machine touches no screen
 * itself and judges success by what later observations show. Credentials and options have to be
 * set before driving does anything, and reaching a final state drops the credentials.
 */
#include "client/app/auto_login.h"

#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "platform/environment.h"
#include "platform/protected_memory.h"

#include <cstring>
#include <memory>
#include <stdexcept>

namespace native
{

namespace
{

// Stored in the byte just behind the encrypted block. Wiping clears it too, which is how a wiped
// block is told from a usable one.
constexpr std::uint8_t kProtectedFlag = 1;
// Holds more than the 32 characters accepted, so a somewhat longer value is recognised by its
// length and refused, not cut to fit.
constexpr std::uint32_t kEnvironmentBufferUnits = 64;

// One key press of the walk. Start is in seconds since the walk state was entered, not since the
// previous step, and held is how long the key stays down.
struct WalkStep
{
    double start;
    double held;
    std::uint8_t key;
    std::uint8_t scanCode;
};

// The steps must be in order of start and must not overlap, because the driver holds one key at a
// time. The first ends at 3.0 + 2.0 = 5.0, before the second starts at 5.5; the last ends at 10.7.
constexpr WalkStep kWalkScript[] = {
    {3.0, 2.0, 0x57, 0x11}, // W
    {5.5, 0.6, 0x41, 0x1E}, // A
    {6.6, 1.5, 0x57, 0x11}, // W
    {8.6, 0.6, 0x44, 0x20}, // D
    {9.7, 1.0, 0x53, 0x1F}, // S
};
constexpr std::uint64_t kWalkSteps = sizeof kWalkScript / sizeof kWalkScript[0];

// Limits in seconds, counted from the moment the state in question was entered.
constexpr double kLoginScreenLimit = 120.0;
constexpr double kServerListLimit = 60.0;
constexpr double kRosterLimit = 120.0;
constexpr double kWorldLimit = 300.0;
// How long a screen must stay idle without the expected result before the request counts as
// refused.
constexpr double kRefusalSeconds = 3.0;
// Counted from the first sight of the roster. Until it has passed, an open box or an empty slot is
// waited out and not taken as a failure.
constexpr double kRosterGraceSeconds = 10.0;

// Zeroes a stack buffer however the enclosing step ends.
struct WipeOnExit
{
    void* data;
    std::size_t size;
    ~WipeOnExit() { platform::SecureZeroMemory(data, size); }
};

// Slots count from 0 in the code and from 1 in messages, so slot 0 reads "slot 1".
std::string SlotText(int slot)
{
    return "slot " + std::to_string(slot + 1);
}

} // namespace

// Wiping here covers every way the object can go, including an exception that destroys its owner.
AutoLoginCredentials::~AutoLoginCredentials()
{
    WipeAutoLoginCredentials(*this);
}

// Takes the account and password out of the environment and returns them encrypted. Throws when
// either is missing, empty or too long, or when the encryption fails, so a returned object can be
// used as it is.
std::unique_ptr<AutoLoginCredentials> ReadAutoLoginCredentials()
{
    char16_t user[kEnvironmentBufferUnits];
    char16_t password[kEnvironmentBufferUnits];
    // Both guards stand before the first read, so the plain copies are zeroed on the throwing
    // paths as well as on the normal return.
    WipeOnExit wipeUser{user, sizeof user};
    WipeOnExit wipePassword{password, sizeof password};
    const std::uint32_t userLength =
        platform::GetEnvironmentVariableW("KORVAN_TEST_USER", user, kEnvironmentBufferUnits);
    const std::uint32_t passwordLength =
        platform::GetEnvironmentVariableW("KORVAN_TEST_PASSWORD", password, kEnvironmentBufferUnits);
    // Removed before the lengths are checked, so refused values leave the environment too, and
    // processes started later do not inherit them.
    platform::RemoveEnvironmentVariable("KORVAN_TEST_USER");
    platform::RemoveEnvironmentVariable("KORVAN_TEST_PASSWORD");

    // One unit less than the text field, which leaves room for the terminator.
    constexpr std::uint32_t maxLength = kAutoLoginTextUnits - 1;
    if (userLength < 1 || userLength > maxLength || passwordLength < 1 || passwordLength > maxLength)
    {
        throw std::runtime_error(
            "--auto-login needs KORVAN_TEST_USER and KORVAN_TEST_PASSWORD (1 to 32 characters "
            "each) in the environment");
    }
    auto credentials = std::make_unique<AutoLoginCredentials>();
    // The lengths are in UTF-16 units and memcpy counts bytes, hence the factor. The account
    // starts at byte 0 and the password at its fixed offset in the same block.
    std::memcpy(credentials->bytes.data(), user, userLength * sizeof(char16_t));
    std::memcpy(credentials->bytes.data() + kAutoLoginPasswordOffset, password,
                passwordLength * sizeof(char16_t));
    // Encrypts in place, so after a failure the block may still hold plain text and is wiped
    // before the throw.
    if (!platform::CryptProtectMemory(credentials->bytes.data(), kAutoLoginBlockSize))
    {
        WipeAutoLoginCredentials(*credentials);
        throw std::runtime_error("Cannot protect the --auto-login credentials in memory");
    }
    // Set last, once the block really is encrypted; RevealAutoLoginCredentials() refuses a block
    // without it.
    credentials->bytes[kAutoLoginBlockSize] = kProtectedFlag;
    return credentials;
}

// Clears the whole array, the flag byte included, so a later reveal returns false and does not
// decrypt zeroes.
void WipeAutoLoginCredentials(AutoLoginCredentials& credentials)
{
    platform::SecureZeroMemory(credentials.bytes.data(), credentials.bytes.size());
}

// Decrypts a local copy, so the stored block stays encrypted throughout. Returns false for a wiped
// block, a failed decryption or an empty account or password. On true the caller holds plain text
// and must wipe it with WipeRevealedCredentials().
bool RevealAutoLoginCredentials(const AutoLoginCredentials& credentials, RevealedCredentials& revealed)
{
    if (credentials.bytes[kAutoLoginBlockSize] != kProtectedFlag)
    {
        return false;
    }
    alignas(16) std::uint8_t copy[kAutoLoginBlockSize];
    WipeOnExit wipeCopy{copy, sizeof copy};
    std::memcpy(copy, credentials.bytes.data(), sizeof copy);
    if (!platform::CryptUnprotectMemory(copy, sizeof copy))
    {
        return false;
    }
    std::memcpy(revealed.account, copy, sizeof revealed.account);
    std::memcpy(revealed.password, copy + kAutoLoginPasswordOffset, sizeof revealed.password);
    // The last unit is forced to zero, so both texts end inside their arrays whatever the block
    // held.
    revealed.account[kAutoLoginTextUnits - 1] = u'\0';
    revealed.password[kAutoLoginTextUnits - 1] = u'\0';
    if (revealed.account[0] == u'\0' || revealed.password[0] == u'\0')
    {
        // One of the two may still hold text when the other is empty, so both are wiped before the
        // refusal.
        WipeRevealedCredentials(revealed);
        return false;
    }
    return true;
}

void WipeRevealedCredentials(RevealedCredentials& revealed)
{
    platform::SecureZeroMemory(&revealed, sizeof revealed);
}

// These names go into the run report and the log as the stage. A number outside the known states
// gives "unknown".
const char* AutoLoginStateName(std::uint8_t state)
{
    switch (state)
    {
    case kAutoLoginWaitLogin:
        return "wait-login";
    case kAutoLoginWaitServers:
        return "wait-servers";
    case kAutoLoginWaitRoster:
        return "wait-roster";
    case kAutoLoginWaitWorld:
        return "wait-world";
    case kAutoLoginWalk:
        return "walk";
    case kAutoLoginDone:
        return "done";
    case kAutoLoginFailed:
        return "failed";
    default:
        return "unknown";
    }
}

bool IsFinalAutoLoginState(std::uint8_t state)
{
    return state == kAutoLoginDone || state == kAutoLoginFailed;
}

// State changes in the step function go through here, so the time limits start anew with each
// state. A value of -1 marks a timer that is not running, which relies on the clock never being
// negative. The changed flag makes the session report and log the new state once.
void AutoLoginDriver::enter(std::uint8_t newState, std::string newMessage, double now)
{
    state = newState;
    message = std::move(newMessage);
    stateStart = now;
    rosterSeen = -1.0;
    refusalStart = -1.0;
    changed = true;
}

void AutoLoginDriver::fail(std::string reason, double now)
{
    enter(kAutoLoginFailed, std::move(reason), now);
}

// Tells whether a condition has held without a break for kRefusalSeconds. If it first holds at
// 40.0, the answer is false at 42.9 and true at 43.0; one call with false in between starts the
// count over. This bridges the short idle gaps between a request ending and the next screen
// appearing.
bool AutoLoginDriver::refusalHeld(bool condition, double now)
{
    if (!condition)
    {
        refusalStart = -1.0;
        return false;
    }
    if (refusalStart < 0.0)
    {
        refusalStart = now;
    }
    return now - refusalStart >= kRefusalSeconds;
}

// Reduces the raw screen flags to the questions the state machine asks. Several flags can be set
// at once while screens change, so the later screen wins: a shown character screen hides the
// server list, and a world that is up hides both.
AutoLoginObservation BuildAutoLoginObservation(const AutoLoginScreenState& s, bool loginActionAvailable)
{
    AutoLoginObservation o;
    o.loginReady = s.loginScreenShown && !s.serverListShown && !s.characterScreenShown && !s.worldUp &&
                   !s.worldLoadingShown && s.mainWindowExists && s.mainWindowEnabled &&
                   !s.loginBlockedForRun && !s.signInTaskRunning && loginActionAvailable;
    o.loginBusy = s.loginProgressBoxOpen || s.loginBlockedForRun || s.signInTaskRunning;
    o.serverScreen = s.serverListShown && !s.characterScreenShown && !s.worldUp;
    o.serverBusy = s.serverSelectionBoxOpen;
    o.servers = s.servers;
    // The screen counts only once its roster is ready, so the slots are not judged before they are
    // filled.
    o.charScreen = s.characterScreenShown && s.rosterReady && !s.worldUp;
    // A loading screen counts as busy, which keeps a long load from being taken for a refused
    // Enter World.
    o.charBusy = s.characterRequestRunning || s.worldLoadingShown;
    o.occupied = s.occupied;
    o.deleted = s.deleted;
    o.mustRename = s.mustRename;
    o.boxOpen = s.characterBoxOpen;
    o.inWorld = s.worldUp;
    o.worldLoading = s.worldLoadingShown && !s.worldUp;
    o.factionChoice = s.factionChoiceShown && !s.worldUp;
    // An empty list with its connection closed and no box, sign-in or block pending, so nothing is
    // left that could still fill it.
    o.serverConnectionLost = o.serverScreen && s.servers.empty() && !s.loginConnectionOpen &&
                             !s.serverSelectionBoxOpen && !s.signInTaskRunning && !s.loginBlockedForRun;
    return o;
}

// Takes one step and returns at most one action. The new state is entered before its action is
// carried out, so the caller must perform the action, and the following calls then look for its
// effect.
AutoLoginAction AutoLoginStep(AutoLoginDriver& driver, const AutoLoginObservation& o, double now)
{
    AutoLoginAction none;
    // The first call starts the clock, so time spent before driving began does not count against
    // the login limit.
    if (driver.stateStart < 0.0)
    {
        driver.stateStart = now;
    }
    const double d = now - driver.stateStart;
    switch (driver.state)
    {
    case kAutoLoginWaitLogin:
        if (o.loginReady && !o.loginBusy)
        {
            driver.enter(kAutoLoginWaitServers, "login submitted; waiting for the server list", now);
            AutoLoginAction login;
            login.kind = kAutoLoginActionLogin;
            return login;
        }
        if (d > kLoginScreenLimit)
        {
            driver.fail("the login screen did not become ready", now);
        }
        return none;

    case kAutoLoginWaitServers:
    {
        if (!o.serverScreen)
        {
            // While the login is busy the refusal count is reset on each call, so only three idle
            // seconds without a server list make a failure.
            if (driver.refusalHeld(!o.loginBusy, now))
            {
                driver.fail("login refused or failed (see login_result_status and ui_message)", now);
            }
            return none;
        }
        // The expected screen is there, so a count begun before it appeared is dropped.
        driver.refusalHeld(false, now);
        if (o.serverBusy)
        {
            return none;
        }
        if (o.servers.empty())
        {
            // A list that can no longer come is not waited for.
            if (o.serverConnectionLost)
                driver.fail("the server list connection was lost", now);
            else if (d > kServerListLimit)
            {
                driver.fail("no server list arrived", now);
            }
            return none;
        }
        if (driver.options.autoRoster && driver.options.stopAtServers)
        {
            driver.enter(kAutoLoginDone, "server list reached; the player picks a server", now);
            return none;
        }
        int found = -1;
        for (std::size_t i = 0; i < o.servers.size(); ++i)
        {
            // A server that was asked for is matched by its id whatever its status; otherwise the
            // first one with status 0 is taken. With ids 1 and 2 at status 1 and 0, the free
            // choice is index 1.
            const bool match = driver.options.serverGiven ? o.servers[i].id == driver.options.server
                                                          : o.servers[i].status == 0;
            if (match)
            {
                found = static_cast<int>(i);
                break;
            }
        }
        if (found < 0)
        {
            driver.fail(driver.options.serverGiven
                            ? "server " + std::to_string(driver.options.server) + " is not listed"
                            : std::string("no server is available (status 0)"),
                        now);
            return none;
        }
        const AutoLoginServerEntry& entry = o.servers[static_cast<std::size_t>(found)];
        // Only a server that was asked for can fail here, since the free choice already required
        // status 0. Checking it apart gives a message that tells an unavailable server from an
        // unlisted one.
        if (entry.status != 0)
        {
            driver.fail("server " + std::to_string(entry.id) + " is not available (status " +
                            std::to_string(entry.status) + ")",
                        now);
            return none;
        }
        driver.enter(kAutoLoginWaitRoster,
                     "server " + std::to_string(entry.id) + " selected; waiting for character selection",
                     now);
        AutoLoginAction choose;
        choose.kind = kAutoLoginActionChooseServer;
        // The position in the list, not the server's id, because the list is selected by row.
        choose.index = found;
        return choose;
    }

    case kAutoLoginWaitRoster:
    {
        // A new account chooses its faction before its roster: with --auto-roster that choice
        // is the player's as the roster would be.
        if (!o.charScreen && o.factionChoice && driver.options.autoRoster && !o.charBusy)
        {
            driver.enter(kAutoLoginDone, "faction choice reached; the player picks a faction", now);
            return none;
        }
        if (!o.charScreen)
        {
            if (driver.refusalHeld(!o.serverBusy, now))
            {
                driver.fail("server selection refused or failed (see character_error and ui_message)", now);
            }
            else if (d > kRosterLimit)
            {
                driver.fail("character selection did not open", now);
            }
            return none;
        }
        driver.refusalHeld(false, now);
        if (driver.rosterSeen < 0.0)
        {
            // Set once and kept for the rest of this state. A roster first seen at 50.0 has had
            // its grace from 60.0 on.
            driver.rosterSeen = now;
        }
        const bool waited = now - driver.rosterSeen >= kRosterGraceSeconds;
        // A running request is waited for before anything on the roster is judged.
        if (o.charBusy)
        {
            return none;
        }
        if (o.boxOpen)
        {
            // The grace runs from the first sight of the roster, not from the opening of the box,
            // so a box that opens after ten seconds fails at once.
            if (waited)
            {
                driver.fail("a box is open on character selection (see ui_message)", now);
            }
            return none;
        }
        // Creation is tested before the options, so it wins when both are asked for. The state is
        // final already, yet the action returned with it is still performed.
        if (driver.options.autoRoster && driver.options.openCreation)
        {
            driver.enter(kAutoLoginDone, "character selection reached; character creation opened", now);
            AutoLoginAction create;
            create.kind = kAutoLoginActionCreate;
            return create;
        }
        if (driver.options.autoRoster && driver.options.openOptions)
        {
            driver.enter(kAutoLoginDone, "character selection reached; the Character Options opened", now);
            AutoLoginAction options;
            options.kind = kAutoLoginActionOptions;
            return options;
        }
        if (driver.options.autoRoster)
        {
            driver.enter(kAutoLoginDone, "character selection reached; the player picks a character", now);
            return none;
        }
        int chosen = -1;
        if (driver.options.slotGiven)
        {
            const int s = driver.options.slot;
            // Checked before the slot is used as an index into the roster arrays; waiting could
            // not help, so it fails without the grace.
            if (s < 0 || static_cast<std::size_t>(s) >= kRosterSlots)
            {
                driver.fail(SlotText(s) + " is empty", now);
                return none;
            }
            const auto slot = static_cast<std::size_t>(s);
            // An empty slot may still fill during the grace, while a deleted character or one that
            // must be renamed fails at once.
            if (!o.occupied[slot])
            {
                if (waited)
                {
                    driver.fail(SlotText(s) + " is empty", now);
                }
                return none;
            }
            if (o.deleted[slot])
            {
                driver.fail(SlotText(s) + " holds a deleted character", now);
                return none;
            }
            if (o.mustRename[slot])
            {
                driver.fail(SlotText(s) + " must be renamed first", now);
                return none;
            }
            chosen = s;
        }
        else
        {
            // Takes the lowest slot whose character is neither deleted nor waiting for a new name.
            for (std::size_t slot = 0; slot < kRosterSlots; ++slot)
            {
                if (o.occupied[slot] && !o.deleted[slot] && !o.mustRename[slot])
                {
                    chosen = static_cast<int>(slot);
                    break;
                }
            }
            if (chosen < 0)
            {
                if (waited)
                {
                    driver.fail("no live character on the roster", now);
                }
                return none;
            }
        }
        driver.enter(kAutoLoginWaitWorld, SlotText(chosen) + ": Enter World pressed; waiting for the world",
                     now);
        AutoLoginAction enterWorld;
        enterWorld.kind = kAutoLoginActionEnterWorld;
        enterWorld.index = chosen;
        return enterWorld;
    }

    // The order matters: a world that is up wins over everything else, then the loading stop, then
    // a refusal. Since loading counts as busy, a stuck load is ended by the 300-second limit and
    // not by the refusal count.
    case kAutoLoginWaitWorld:
        if (o.inWorld)
        {
            // Lets driveAutoLogin() notice later that the world was lost, even though the state is
            // final by then.
            driver.worldReached = true;
            if (driver.options.autoWalk)
            {
                driver.enter(kAutoLoginWalk, "in the world; --auto-walk keys follow", now);
            }
            else
            {
                driver.enter(kAutoLoginDone, "in the world; automation finished", now);
            }
        }
        else if (driver.options.stopAtLoading && o.worldLoading)
        {
            // Leaves worldReached unset, so a world that fails after this point is not followed up
            // by driveAutoLogin().
            driver.enter(kAutoLoginDone, "loading screen reached; the world loads behind it", now);
        }
        else if (driver.refusalHeld(!o.charBusy, now))
        {
            driver.fail("Enter World refused or failed (see world_error and ui_message)", now);
        }
        else if (d > kWorldLimit)
        {
            driver.fail("the world did not appear", now);
        }
        return none;

    // Presses and releases the scripted keys in turn, one action per call. Times count from
    // entering this state, so a late press does not move its release: W is due at 3.0 and released
    // from 5.0 on, even if it went down at 3.4.
    case kAutoLoginWalk:
    {
        if (driver.keyHeld)
        {
            const WalkStep& step = kWalkScript[driver.walkStep];
            // Closing the world ends the hold early. The key goes up first and the failure follows
            // on the next call, so no key is left down.
            if (o.inWorld && d < step.start + step.held)
            {
                return none;
            }
            driver.keyHeld = false;
            ++driver.walkStep;
            AutoLoginAction up;
            up.kind = kAutoLoginActionKeyUp;
            up.virtualKey = step.key;
            up.scanCode = step.scanCode;
            return up;
        }
        if (!o.inWorld)
        {
            driver.fail("the world closed during --auto-walk", now);
            return none;
        }
        if (driver.walkStep >= kWalkSteps)
        {
            driver.enter(kAutoLoginDone, "in the world; --auto-walk finished", now);
            return none;
        }
        const WalkStep& next = kWalkScript[driver.walkStep];
        if (d < next.start)
        {
            return none;
        }
        driver.keyHeld = true;
        AutoLoginAction down;
        down.kind = kAutoLoginActionKeyDown;
        down.virtualKey = next.key;
        down.scanCode = next.scanCode;
        return down;
    }

    default:
        return none;
    }
}

AutoLoginSession::AutoLoginSession(AutoLoginFrontEnd& frontEnd, RunReport& report,
                                   std::function<double()> secondsSinceStart)
    : frontEnd_(frontEnd), report_(report), secondsSinceStart_(std::move(secondsSinceStart))
{
}

// Takes ownership of the credentials and starts a fresh driver, so a second call begins the
// sign-in again from the start. The old credentials are wiped first.
void AutoLoginSession::setAutoLogin(std::unique_ptr<AutoLoginCredentials> credentials,
                                    const AutoLoginOptions& options)
{
    dropCredentials();
    credentials_ = std::move(credentials);
    driver_ = std::make_unique<AutoLoginDriver>();
    driver_->options = options;
    report_.frontEnd.auto_login = true;
    reportStage();
}

// Performs one step of the sign-in and has to be called repeatedly. Without a driver, or in a
// final state, it does nothing, except that a finished run which reached the world is still
// watched for losing it.
void AutoLoginSession::driveAutoLogin()
{
    if (driver_ && driver_->state == kAutoLoginDone && driver_->worldReached)
    {
        // A world that the run entered and then lost (its session ended with an error) ends the
        // run failed: a bounded run that waits on at the login screen must not read as a success.
        const AutoLoginScreenState screen = frontEnd_.screenState();
        // A world that closed without an error text is not counted as lost, so leaving it normally
        // keeps the run a success.
        if (!screen.worldUp && !screen.worldLoadingShown && !report_.world.world_error.empty())
        {
            driver_->fail("the world was lost after entry: " + report_.world.world_error,
                          secondsSinceStart_());
            // The change is reported right here, so the flag is cleared by hand; the failed state
            // returns early on the next call.
            driver_->changed = false;
            reportStage();
            LogPrintf("auto-login %s: %s", AutoLoginStateName(driver_->state), driver_->message.c_str());
        }
        return;
    }
    if (!driver_ || IsFinalAutoLoginState(driver_->state))
    {
        return;
    }
    const double now = secondsSinceStart_();
    const AutoLoginObservation observation = BuildAutoLoginObservation(
        frontEnd_.screenState(), frontEnd_.isLoginActionAvailable(kAutoLoginActionLogin));
    const AutoLoginAction action = AutoLoginStep(*driver_, observation, now);
    applyAutoLoginAction(action);
    if (driver_->changed)
    {
        driver_->changed = false;
        reportStage();
        LogPrintf("auto-login %s: %s", AutoLoginStateName(driver_->state), driver_->message.c_str());
    }
    // Also covers runs that end before the login is typed, such as a login screen that never
    // became ready.
    if (IsFinalAutoLoginState(driver_->state))
    {
        dropCredentials();
    }
}

void AutoLoginSession::applyAutoLoginAction(const AutoLoginAction& action)
{
    switch (action.kind)
    {
    case kAutoLoginActionLogin:
    {
        // The plain copies live on the heap, not on this thread's stack: a crash dump carries
        // the faulting thread's stack bytes and must never carry the account.
        const auto revealedCopy = std::make_unique<RevealedCredentials>();
        RevealedCredentials& revealed = *revealedCopy;
        // Declared after the heap copy and so destroyed before it, which zeroes the memory while
        // it is still owned.
        struct WipeRevealed
        {
            RevealedCredentials& revealed;
            ~WipeRevealed() { WipeRevealedCredentials(revealed); }
        } wipeRevealed{revealed};
        // Has to come before dropCredentials(), which wipes the block this decrypts.
        const bool shown = credentials_ && RevealAutoLoginCredentials(*credentials_, revealed);
        // The first login consumes the account: a second attempt in this run is never typed.
        dropCredentials();
        if (shown)
        {
            const bool accountSet = frontEnd_.setAccountText(revealed.account);
            const bool passwordSet = frontEnd_.setPasswordText(revealed.password);
            // The login is submitted only with both texts in place. The fields are emptied
            // afterwards in either case, so a text that went in alone does not stay there.
            if (accountSet && passwordSet)
            {
                frontEnd_.applyDialogResult(1);
            }
            frontEnd_.setAccountText(u"");
            frontEnd_.setPasswordText(u"");
        }
        break;
    }
    case kAutoLoginActionChooseServer:
    {
        // Scrolls no further than needed to bring the row into view. In a list of 10 rows starting
        // at row 0, index 12 moves the first row to 12 - 9 = 3; an index above the first row
        // becomes the first row itself.
        int first = frontEnd_.firstVisibleServerRow();
        if (action.index > first + (kServerListRows - 1))
        {
            first = action.index - (kServerListRows - 1);
        }
        else if (action.index < first)
        {
            first = action.index;
        }
        frontEnd_.selectServer(action.index, first);
        report_.frontEnd.server_last_selected = action.index;
        report_.frontEnd.server_first_visible = static_cast<std::uint64_t>(first);
        frontEnd_.applyDialogResult(4);
        break;
    }
    case kAutoLoginActionEnterWorld:
        frontEnd_.releaseMouseCapture();
        frontEnd_.selectCharacterSlot(action.index);
        // Selecting may not take, or may open a box. Enter is then not pressed, and the driver
        // fails after its refusal time because nothing became busy.
        if (frontEnd_.selectedCharacterSlot() == action.index && !frontEnd_.screenState().characterBoxOpen)
        {
            frontEnd_.applyDialogResult(6);
        }
        break;
    case kAutoLoginActionCreate:
        frontEnd_.releaseMouseCapture();
        frontEnd_.applyDialogResult(19); // the Create button
        break;
    case kAutoLoginActionOptions:
        frontEnd_.releaseMouseCapture();
        frontEnd_.applyDialogResult(20); // the Options button
        break;
    case kAutoLoginActionKeyDown:
        // The value follows the Windows key message layout: the repeat count 1 in the low bits and
        // the scan code from bit 16. For W, 0x11 gives 0x00110001.
        frontEnd_.postKeyMessage(kWmKeyDown, action.virtualKey,
                                 static_cast<std::uint32_t>(action.scanCode) << 16 | 1u);
        break;
    case kAutoLoginActionKeyUp:
        // A release also sets bits 30 and 31, for a key that was down and is now going up, so W
        // gives 0xC0110001.
        frontEnd_.postKeyMessage(kWmKeyUp, action.virtualKey,
                                 static_cast<std::uint32_t>(action.scanCode) << 16 | 0xC0000001u);
        break;
    default:
        break;
    }
}

// Hides the login and server screens while the automation works through them. The cover is only
// ever switched on here, never off, so one set elsewhere is left as it is.
void AutoLoginSession::coverLoginDuringAutoLogin(ScreenCover& cover)
{
    bool coverNow = false;
    // A sign-in that failed, or that stopped where the player takes over, shows the screen.
    if (driver_ && driver_->state != kAutoLoginFailed && driver_->state != kAutoLoginDone)
    {
        const AutoLoginScreenState screens = frontEnd_.screenState();
        coverNow = !screens.characterScreenShown && !screens.worldUp && !screens.worldLoadingShown;
    }
    if (coverNow)
    {
        cover.on = true;
        cover.opacity = 1.0f;
    }
    // The edit controls are switched only when the covering changes, not on each call.
    if (coverNow != covered_)
    {
        covered_ = coverNow;
        frontEnd_.showLoginEditControls(!coverNow);
    }
}

// Needs a driver, so it is called only after setAutoLogin() has made one.
void AutoLoginSession::reportStage()
{
    report_.frontEnd.auto_login_stage = AutoLoginStateName(driver_->state);
    report_.frontEnd.auto_login_detail = driver_->message;
}

// Can be called again at no cost: after the first time the pointer is empty and nothing happens.
void AutoLoginSession::dropCredentials()
{
    if (credentials_)
    {
        WipeAutoLoginCredentials(*credentials_);
        credentials_.reset();
    }
}

} // namespace native
