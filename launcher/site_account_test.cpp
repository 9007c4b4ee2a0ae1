// The site sign-in against the test site: the password and code steps, the remembered
// session across a restart, the sign-out, and each site answer the page must be told about.

#include "launcher/site_account.h"

#include "launcher/account_test_support.h"
#include "launcher/memory_scan_test_support.h"
#include "launcher/launcher_entry.h"
#include "launcher/page_router.h"
#include "launcher/window_actions.h"
#include "shared/built_in_keys.h"
#include "shared/launcher_helpers.h"
#include "tools/test_site/site_answers.h"

#include "platform/protected_memory.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

// Declared by hand because POSIX leaves this declaration to the program. The memory test at the
// end copies it to build the environment of its child process.
extern char** environ;

namespace launcher
{
namespace
{

using testing::OpenSignInFields;
using testing::TypeTwoFactorCode;
using testing::WiredState;

// Gives each test its own folder, a test site and a launcher state wired to both. The account ada
// is staff and needs just a password; bo is not staff and also needs the code 123456, so the
// choice of name decides which path a sign-in takes.
class SiteAccountTest : public ::testing::Test
{
  protected:
    SiteAccountTest() : wired_(temp_.path(), site_.baseUrl())
    {
        test_site::Account ada = test_site::Account::WithPassword("secret pass");
        ada.staff = true;
        site_.addAccount("ada", ada);
        site_.addAccount("bo", test_site::Account::WithPassword("hunter2", "123456"));
    }
    ~SiteAccountTest() override
    {
        // The fields object is reached through a global function and outlives the fixture, so it
        // is torn down here to keep one test's text and focus out of the next.
        LauncherSignInFields().destroy();
    }

    LauncherState& state() { return *wired_.state; }

    // Types into the native fields, starts the password step and returns the page message that
    // came of it. For bo that is the two-factor message, not yet a finished sign-in.
    std::string signIn(const std::u16string& user, const std::u16string& password, bool remember)
    {
        OpenSignInFields(user, password);
        SignIn(state(), remember);
        return wired_.resultMessage();
    }

    // The order matters: wired_ is built from the folder and the site's address, so both must be
    // declared before it, and they are destroyed after it.
    platform::TestTempFolder temp_;
    test_site::TestSite site_;
    WiredState wired_;
};

TEST_F(SiteAccountTest, RememberedSessionSurvivesARestartAndSignOutForgetsIt)
{
    EXPECT_EQ(signIn(u"ada", u"secret pass", true), R"({"type":"auth","state":"signed-in","remembered":true})");
    // Copied so that the file, the restarted launcher and the site can be compared with it later,
    // when the states have changed.
    const std::string token = state().sessionToken;
    EXPECT_TRUE(site_.sessionValid(token));
    EXPECT_FALSE(LauncherSignInFields().active()); // the fields are hidden and emptied on success
    EXPECT_TRUE(LauncherSignInFields().fieldState(SignInField::Password).text.empty());

    // The login request carried the site headers and exactly the body the site expects.
    const auto logins = site_.requestsTo("/api/launcher/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].body, R"({"username":"ada","password":"secret pass","remember":true})");
    EXPECT_EQ(logins[0].headers.at("X-Launcher-Hwid"), state().deviceIdentity);
    // Written out as a literal, so this line has to be changed together with kLauncherVersion.
    EXPECT_EQ(logins[0].headers.at("X-Launcher-Version"), "1.0.20");
    // The launcher was signed out when this request was built, and the session header is then left
    // out rather than sent empty.
    EXPECT_EQ(logins[0].headers.count("X-Launcher-Session"), 0u);

    // The file holds the token protected, never in the clear.
    const std::filesystem::path file = SessionFilePath(state());
    // The test site's address is not the built-in one, so the hashed form of the name applies.
    // DefaultSiteUsesThePlainName covers the other form.
    EXPECT_EQ(file.filename().string(), "session-" + Sha256HexOfText(site_.baseUrl()) + ".bin");
    const std::string stored = ReadFileBytes(file);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.find(token), std::string::npos);
    // Only its owner can read it, in a folder only its owner can enter.
    namespace fs = std::filesystem;
    // The mask keeps just the permission bits. The file must come out as 0600 and its folder as
    // 0700, both compared exactly, so a missing owner right fails as well as an extra one.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    // A new launcher start reads it back and is signed in at the site.
    WiredState restarted(temp_.path(), site_.baseUrl());
    // Sharing the folder and the address is what makes this a restart: the new state has no token
    // until it reads the file the first one wrote.
    LoadRememberedSession(*restarted.state);
    EXPECT_EQ(restarted.state->sessionToken, token);
    EXPECT_TRUE(restarted.state->remembered);
    bool answered = false;
    EXPECT_TRUE(FetchAccountProfile(*restarted.state, answered));
    EXPECT_TRUE(answered);

    SignOut(*restarted.state);
    EXPECT_EQ(restarted.takeMessages().back(), R"({"type":"auth","state":"signed-out","remembered":false})");
    EXPECT_TRUE(restarted.state->sessionToken.empty());
    EXPECT_FALSE(std::filesystem::exists(file));
    // Ends as soon as the site has dropped the session and gives up after 200 rounds of 25 ms,
    // about five seconds.
    for (int i = 0; i < 200 && site_.sessionValid(token); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(25)); // the logout runs on its own worker
    }
    const auto logouts = site_.requestsTo("/api/launcher/logout");
    ASSERT_EQ(logouts.size(), 1u);
    // Shows that the request was built while the token still existed, although the launcher had
    // already forgotten it locally.
    EXPECT_EQ(logouts[0].headers.at("X-Launcher-Session"), token);
    EXPECT_FALSE(site_.sessionValid(token));

    // A further start in the same folder finds no file, so the sign-out holds across restarts and
    // not just in the state that asked for it.
    WiredState third(temp_.path(), site_.baseUrl());
    LoadRememberedSession(*third.state);
    EXPECT_TRUE(third.state->sessionToken.empty());
}

// Follows one code step from the challenge through a wrong code to success, starting from a
// remembered session so that the fate of the old token and of its file can be seen at each stage.
TEST_F(SiteAccountTest, TwoFactorCodeStep)
{
    // A remembered file from before is dropped by a sign-in without remember.
    ASSERT_EQ(signIn(u"ada", u"secret pass", true), R"({"type":"auth","state":"signed-in","remembered":true})");
    ASSERT_TRUE(std::filesystem::exists(SessionFilePath(state())));
    const std::string before = state().sessionToken;

    EXPECT_EQ(signIn(u"bo", u"hunter2", false), R"({"type":"auth","state":"two-factor","message":"Enter the code."})");
    EXPECT_EQ(state().pendingChallenge.size(), 64u);
    EXPECT_EQ(state().sessionToken, before); // a sign-in under way leaves the old token

    std::string wrong = "000000";
    SubmitTwoFactorCode(state(), wrong);
    // The caller's own string is emptied by the call, so later submissions need a fresh one.
    EXPECT_TRUE(wrong.empty());
    EXPECT_EQ(wired_.resultMessage(),
              R"({"type":"auth","state":"error","step":"code","error":"code","message":"Wrong code."})");
    // A wrong code keeps the challenge, and the next submission below relies on it: the password
    // is not entered again.
    EXPECT_FALSE(state().pendingChallenge.empty());

    // The code as typed into the native code field, spaces around it dropped; the field keeps
    // nothing once the request left.
    TypeTwoFactorCode(u" 123456 ");
    SubmitTwoFactorCodeFromField(state());
    EXPECT_EQ(LauncherSignInFields().fieldState(SignInField::Code).text, u"");
    // Checked before resultMessage, while the request still counts as running. Handling the result
    // would end the busy state.
    EXPECT_TRUE(LauncherSignInFields().fieldState(SignInField::Code).readOnly);
    EXPECT_EQ(wired_.resultMessage(), R"({"type":"auth","state":"signed-in","remembered":false})");
    // Searches for the opening quote followed by a space, which would be in the body if the
    // leading space had been sent.
    EXPECT_EQ(site_.requestsTo("/api/launcher/login/two-factor").back().body.find("\" 123456"), std::string::npos);
    EXPECT_NE(state().sessionToken, before);
    EXPECT_TRUE(state().pendingChallenge.empty());
    // The code step had no remember argument here, so this also shows that the false given with
    // the password was carried over and removed ada's file.
    EXPECT_FALSE(std::filesystem::exists(SessionFilePath(state())));
}

// Scripts one site answer after another for the same correct password, so the expected message
// depends on the status and the body alone. The cases cover the general texts, the answers that
// must not blame the password, and malformed sessions and challenges.
TEST_F(SiteAccountTest, PasswordStepAnswers)
{
    // Both texts are longer than their limits: 1100 letters are to be cut to 1024, and 70 to 64.
    const std::string banned = R"({"error":"pc_banned","reason":")" + std::string(1100, 'r') + R"(","since":")" +
                               std::string(70, 's') + R"("})";
    struct Case
    {
        std::uint32_t status;
        std::string body;
        std::string expected;
    } cases[] = {
        {401, "{}", R"({"type":"auth","state":"error","field":"password","error":"session","message":"Your sign-in expired. Sign in again."})"},
        {422, R"({"error":"hwid"})", R"({"type":"auth","state":"error","error":"hwid","message":"This PC could not be identified. Contact support."})"},
        {422, R"({"error":"credentials"})", R"({"type":"auth","state":"error","field":"password","error":"credentials","message":"Check your username and password and try again."})"},
        {429, "{}", R"({"type":"auth","state":"error","error":"busy","message":"Too many attempts. Wait a moment before trying again."})"},
        {403, banned, R"({"type":"auth","state":"error","error":"pc_banned","message":"This PC is banned.","reason":")" +
                          std::string(1024, 'r') + R"(","since":")" + std::string(64, 's') + R"("})"},
        {403, R"({"error":"pc_banned"})", R"({"type":"auth","state":"error","error":"pc_banned","message":"This PC is banned.","reason":"","since":""})"},
        // A session of 63 digits or in capitals is no session.
        {200, R"({"session":")" + std::string(63, 'a') + R"("})", R"({"type":"auth","state":"error","error":"unavailable","message":"Could not complete the request. Please try again."})"},
        {200, R"({"session":")" + std::string(64, 'A') + R"("})", R"({"type":"auth","state":"error","error":"unavailable","message":"Could not complete the request. Please try again."})"},
        // A malformed challenge, or two_factor_required on a status other than 403, refuses.
        {403, R"({"error":"two_factor_required","challenge":")" + std::string(63, 'c') + R"("})", R"({"type":"auth","state":"error","error":"refused","message":"Access was refused. Check your account or contact support."})"},
        {422, R"({"error":"two_factor_required","challenge":")" + std::string(64, 'c') + R"("})", R"({"type":"auth","state":"error","field":"password","error":"credentials","message":"Check your username and password and try again."})"},
        {503, "", R"({"type":"auth","state":"error","error":"unavailable","message":"Could not complete the request. Please try again."})"},
    };
    for (const Case& c : cases)
    {
        site_.script("/api/launcher/login", {c.status, c.body});
        // Remember is on for each attempt, which gives the check after the loop its meaning: a
        // failed sign-in must not leave a session file behind.
        EXPECT_EQ(signIn(u"ada", u"secret pass", true), c.expected) << c.status << " " << c.body.substr(0, 60);
        EXPECT_TRUE(state().sessionToken.empty());
        // The launcher must be ready again after each failure. A busy flag left set would make the
        // next round's SignIn return without a message.
        EXPECT_FALSE(state().signInBusy);
        EXPECT_FALSE(LauncherSignInFields().fieldState(SignInField::User).readOnly);
    }
    EXPECT_FALSE(std::filesystem::exists(SessionFilePath(state())));
}

TEST_F(SiteAccountTest, CodeStepAnswers)
{
    // The last member says whether the challenge must still be there afterwards. The two 429 cases
    // differ just in the error member: with "code" the site's own message is shown, without it the
    // launcher's fixed text is, and the step stays open in both.
    struct Case
    {
        std::uint32_t status;
        std::string body;
        std::string expected;
        bool codeStepOpen;
    } cases[] = {
        {401, R"({"error":"challenge"})", R"({"type":"auth","state":"error","field":"password","error":"challenge","message":"The code step timed out. Enter your password again."})", false},
        {429, R"({"error":"code","message":"Wait 15 minutes."})", R"({"type":"auth","state":"error","step":"code","error":"code","message":"Wait 15 minutes."})", true},
        {422, R"({"error":"code"})", R"({"type":"auth","state":"error","step":"code","error":"code","message":"Check the code and try again."})", true},
        {429, R"({"message":"Too Many Attempts."})", R"({"type":"auth","state":"error","step":"code","error":"busy","message":"Too many attempts. Wait a moment before trying again."})", true},
        {503, "", R"({"type":"auth","state":"error","step":"code","error":"unavailable","message":"Could not complete the request. Please try again."})", true},
        {403, R"({"error":"suspended","message":"m"})", R"({"type":"auth","state":"error","field":"password","error":"refused","message":"Access was refused. Check your account or contact support."})", false},
        {404, "", R"({"type":"auth","state":"error","field":"password","error":"unavailable","message":"Could not complete the request. Please try again."})", false},
    };
    for (const Case& c : cases)
    {
        // Each round starts with the password again, because some cases close the code step and
        // the next one needs a challenge to send.
        ASSERT_EQ(signIn(u"bo", u"hunter2", false), R"({"type":"auth","state":"two-factor","message":"Enter the code."})");
        site_.script("/api/launcher/login/two-factor", {c.status, c.body});
        // Created anew in each round, since the submission wipes it.
        std::string code = "123456";
        SubmitTwoFactorCode(state(), code);
        EXPECT_EQ(wired_.resultMessage(), c.expected) << c.status << " " << c.body;
        EXPECT_EQ(!state().pendingChallenge.empty(), c.codeStepOpen) << c.status;
    }
}

TEST_F(SiteAccountTest, LocalRefusalsSendNothing)
{
    // These refusals are posted by SignIn itself before a worker is started, so the calls can
    // follow one another and their messages are collected in one go below.
    OpenSignInFields(u"", u"pw");
    SignIn(state(), false);
    OpenSignInFields(u"ada", u"");
    SignIn(state(), false);
    // With the fields gone, reading them fails, which is a different refusal from finding them
    // empty.
    LauncherSignInFields().destroy();
    SignIn(state(), false);
    std::string code = "123456";
    SubmitTwoFactorCode(state(), code); // no challenge is open
    EXPECT_EQ(wired_.takeMessages(),
              (std::vector<std::string>{
                  R"({"type":"auth","state":"error","field":"user","message":"Enter your username."})",
                  R"({"type":"auth","state":"error","field":"password","message":"Enter your password."})",
                  R"({"type":"auth","state":"error","message":"The sign-in fields are unavailable. Open sign-in again."})",
                  R"({"type":"auth","state":"error","field":"password","error":"challenge","message":"The code step timed out. Enter your password again."})",
              }));

    ASSERT_EQ(signIn(u"bo", u"hunter2", false), R"({"type":"auth","state":"two-factor","message":"Enter the code."})");
    // One character over the limit of 20, so the launcher refuses it before a request is built.
    std::string longCode(21, '1');
    SubmitTwoFactorCode(state(), longCode);
    EXPECT_EQ(wired_.takeMessages().back(),
              R"({"type":"auth","state":"error","step":"code","error":"code","message":"Enter the code from your authenticator app or a recovery code."})");
    EXPECT_TRUE(site_.requestsTo("/api/launcher/login/two-factor").empty());

    // A result that arrives after a cancel is dropped without a word to the page.
    code = "123456";
    SubmitTwoFactorCode(state(), code);
    // Comes before the window job is run, so the result is handled with the generation from before
    // the cancel and has to be dropped.
    CancelCodeStep(state());
    // Asserted because the checks that follow would also hold if no result had arrived at all.
    ASSERT_TRUE(wired_.runWindowJob());
    EXPECT_TRUE(wired_.takeMessages().empty());
    EXPECT_TRUE(state().sessionToken.empty());
    code = "123456";
    // The cancel also wiped the challenge, so the same code is now refused locally and the
    // password is needed again.
    SubmitTwoFactorCode(state(), code);
    EXPECT_EQ(wired_.takeMessages().back(),
              R"({"type":"auth","state":"error","field":"password","error":"challenge","message":"The code step timed out. Enter your password again."})");
}

TEST_F(SiteAccountTest, StaffIsTheParsedMemberAndRequestsWithoutAnAnswerAreTold)
{
    ASSERT_EQ(signIn(u"ada", u"secret pass", false), R"({"type":"auth","state":"signed-in","remembered":false})");
    // The second case has the text "staff":true inside a name, and the third has it in a nested
    // object; neither may count as the top-level member. The 401 shows that the status outweighs
    // the body, and the 500 is the one case without a verdict.
    const struct
    {
        std::uint32_t status;
        std::string body;
        bool staff;
        bool answered;
    } cases[] = {
        {200, R"({"staff":true})", true, true},
        {200, R"({"name":"\"staff\":true","staff":false})", false, true},
        {200, R"({"profile":{"staff":true}})", false, true},
        {401, R"({"staff":true})", false, true},
        {500, "", false, false},
    };
    for (const auto& c : cases)
    {
        site_.script("/api/launcher/me", {c.status, c.body});
        bool answered = false;
        EXPECT_EQ(FetchAccountProfile(state(), answered), c.staff) << c.body;
        EXPECT_EQ(answered, c.answered) << c.status;
    }
}

// Does without the fixture because it needs a state set to the built-in address. No request is
// sent, so no site has to be running.
TEST(SiteAccountFiles, DefaultSiteUsesThePlainName)
{
    platform::TestTempFolder temp;
    testing::WiredState wired(temp.path(), std::string(DefaultSiteAddress()));
    EXPECT_EQ(SessionFilePath(*wired.state).filename(), "session.bin");
    // Changing the address of the same state is enough to change the file name, since the path is
    // worked out anew at each call.
    wired.state->siteUrl = u"https://other.example";
    EXPECT_EQ(SessionFilePath(*wired.state).filename().string(),
              "session-" + Sha256HexOfText("https://other.example") + ".bin");

    // Foreign or damaged files leave the launcher signed out and the file alone.
    platform::CreateFolders(SessionFilePath(*wired.state).parent_path());
    // The first content is a well-formed token that was not protected, the second is protected but
    // one digit short, and the third is empty. Each has to fail on its own, so both the
    // unprotecting and the format check are exercised.
    for (const std::string& content : {std::string(64, 'a'), ProtectForUser(std::string(63, 'a')), std::string()})
    {
        ASSERT_TRUE(WriteFileBytes(SessionFilePath(*wired.state), content));
        LoadRememberedSession(*wired.state);
        EXPECT_TRUE(wired.state->sessionToken.empty());
        // Compares the bytes, which would show both a removal and a rewrite of the file.
        EXPECT_EQ(ReadFileBytes(SessionFilePath(*wired.state)), content);
    }
}

} // namespace
} // namespace launcher

namespace launcher
{
namespace
{

// The console patch mode's rollback asks the site whether the remembered session is staff.
TEST_F(SiteAccountTest, ConsoleRollbackNeedsAConfirmedStaffAccount)
{
    // Each call builds a new state on the fixture's folder, as a separate console run would. What
    // carries over from the sign-ins below is therefore the remembered file, not the token in the
    // fixture's state.
    const auto rollback = [&] {
        testing::WiredState console(temp_.path(), site_.baseUrl());
        std::string output;
        RunConsoleModes({u"--patch-headless", Utf8ToUtf16(site_.baseUrl()), (temp_ / "game").u16string(), u"apply",
                         u"stable", u"rollback-to=3"},
                        *console.state, [&](std::string_view text) { output += text; });
        return output;
    };
    // No one has signed in yet, so there is no session file and the rollback must be refused.
    EXPECT_NE(rollback().find("Rolling back a patch needs a staff account."), std::string::npos);
    ASSERT_EQ(signIn(u"bo", u"hunter2", true), R"({"type":"auth","state":"two-factor","message":"Enter the code."})");
    std::string code = "123456";
    SubmitTwoFactorCode(state(), code);
    ASSERT_EQ(wired_.resultMessage(), R"({"type":"auth","state":"signed-in","remembered":true})");
    EXPECT_NE(rollback().find("Rolling back a patch needs a staff account."), std::string::npos); // bo is no staff
    // Signing in over bo's session replaces the token in the same file, so the next rollback runs
    // as ada.
    ASSERT_EQ(signIn(u"ada", u"secret pass", true), R"({"type":"auth","state":"signed-in","remembered":true})");
    const std::string staff = rollback();
    // Shows that the staff check let the rollback through. Whether the rollback itself then
    // succeeded is not tested here; the output is printed on failure.
    EXPECT_EQ(staff.find("Rolling back a patch needs a staff account."), std::string::npos) << staff;
    EXPECT_FALSE(site_.requestsTo("/api/launcher/me").empty());
}

// Secrets in the launcher's own memory after a sign-in with a two-factor code (the scan:
// memory_scan_test_support.h).
using testing::MemoryScan;
using testing::Reversed;
using testing::ReversedWideBytes;

// The parent sets both variables for its child. Finding the first one set is how the test knows
// that it is the child.
constexpr const char* kScanSiteVariable = "LUMARIS_MEMORY_SCAN_SITE";
constexpr const char* kScanResultVariable = "LUMARIS_MEMORY_SCAN_RESULT";

// The part that runs in a fresh copy of the test program: signs in with a random password,
// submits a random code through the page's message path, and counts what is left of both.
void SignInAndScanOwnMemory(const std::string& siteUrl, const std::filesystem::path& resultFile)
{
    // The secrets are built and kept in reverse, and the scan also receives them in reverse, so
    // this function's own strings are not counted as leftovers.
    std::random_device random;
    std::string reversedPassword;
    std::string reversedCode;
    for (int i = 0; i < 20; ++i)
    {
        reversedPassword += "0123456789abcdef"[random() % 16];
    }
    // Read forwards, the password is "Pw" followed by 20 random hex digits, which makes a chance
    // match elsewhere in memory very unlikely.
    reversedPassword += "wP";
    for (int i = 0; i < 5; ++i)
    {
        reversedCode += static_cast<char>('0' + random() % 10);
    }
    // Read forwards, the code is five letters, a hyphen and five digits. These 11 characters fit
    // the limit of 20 and are all ASCII, so they reach the site unchanged.
    reversedCode += '-';
    for (int i = 0; i < 5; ++i)
    {
        reversedCode += static_cast<char>('a' + random() % 26);
    }
    // A third marker stays in memory on purpose: the scan must find it.
    std::string control = "Ctl";
    for (int i = 0; i < 20; ++i)
    {
        control += "0123456789abcdef"[random() % 16];
    }
    // The forward text in control lives until the function ends, so the scan has one copy to find;
    // this reversed form is what it is told to look for.
    const std::string reversedControl = Reversed(control);

    platform::TestTempFolder temp;
    testing::WiredState wired(temp.path(), siteUrl);
    LauncherState& state = *wired.state;
    {
        std::u16string password;
        for (auto it = reversedPassword.rbegin(); it != reversedPassword.rend(); ++it)
        {
            password += static_cast<char16_t>(*it);
        }
        testing::OpenSignInFields(u"ada", password);
        // The size is in bytes: 22 characters of two bytes make 44. Without this the test's own
        // forward copy could be counted against the launcher.
        platform::SecureZeroMemory(password.data(), password.size() * sizeof(char16_t));
    }
    SignIn(state, false);
    // Handles the password answer and so stores the challenge. Without it the launcher would still
    // be busy, and the code below would be dropped.
    wired.runWindowJob();

    // The code is typed into the native code field; the page's command only says "submit",
    // handed to the router the way the page host hands it.
    LauncherWindowOptions options = BindWindowActions(state);
    PageRouter router(state, {}, options.actions, false);
    {
        std::u16string code;
        for (auto it = reversedCode.rbegin(); it != reversedCode.rend(); ++it)
        {
            code += static_cast<char16_t>(*it);
        }
        TypeTwoFactorCode(code);
        platform::SecureZeroMemory(code.data(), code.size() * sizeof(char16_t));
        std::string command = R"({"cmd":"auth.code"})";
        router.onPageMessage(command);
    }
    // Handles the answer to the code, so that the sign-in is finished before its messages are
    // taken and the memory is scanned.
    wired.runWindowJob();
    const std::vector<std::string> messages = wired.takeMessages();

    // Each secret is looked for in its narrow and its wide form, because the fields hold UTF-16
    // while the request body is UTF-8. The counts come back in this order: 0 and 1 belong to the
    // password, 2 and 3 to the code, and 4 to the control.
    MemoryScan scan({reversedPassword, ReversedWideBytes(reversedPassword), reversedCode,
                        ReversedWideBytes(reversedCode), reversedControl});
    const std::vector<std::size_t> found = scan.count(getpid());
    std::ofstream result(resultFile);
    // The secrets are turned forwards here, after the count, so writing them out can't affect it.
    // Each line is a key, a space and the value, which is the form the parent reads.
    result << "password " << found[0] + found[1] << "\ncode " << found[2] + found[3] << "\ncontrol " << found[4]
           << "\nsigned-in " << (messages.empty() ? std::string() : messages.back()) << "\nsent "
           << Reversed(reversedPassword) << " " << Reversed(reversedCode) << "\n";
}

TEST(SiteAccountMemory, NoSecretStaysInMemoryAfterATwoFactorSignIn)
{
    // The same test body serves both processes. The child leaves here, before it would start a
    // site and a child of its own.
    if (const char* site = std::getenv(kScanSiteVariable))
    {
        SignInAndScanOwnMemory(site, std::getenv(kScanResultVariable));
        return;
    }
    // The site runs in this process and the sign-in in a fresh copy of the test program: only
    // the launcher's own handling of the secrets is in the memory that is scanned.
    test_site::TestSite site;
    // The answers are scripted because the password and the code are random, so no account could
    // be set up for them. The challenge and the session each need 64 lower-case hex digits to be
    // accepted.
    const std::string challenge(64, 'c');
    site.script("/api/launcher/login", test_site::ScriptedAnswer(403, test_site::TwoFactorAnswer(challenge)));
    site.script("/api/launcher/login/two-factor",
                test_site::ScriptedAnswer(200, test_site::SessionAnswer(std::string(64, 'e'))));
    platform::TestTempFolder temp;
    const std::filesystem::path resultFile = temp / "scan.txt";

    std::vector<std::string> environment;
    // posix_spawn takes a complete environment, so the parent's entries are copied first and the
    // two variables are added to them.
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        environment.emplace_back(*entry);
    }
    environment.push_back(std::string(kScanSiteVariable) + "=" + site.baseUrl());
    environment.push_back(std::string(kScanResultVariable) + "=" + resultFile.string());
    // Built after the last addition to environment: these pointers lead into its strings, and a
    // growing vector could move them. The list has to end with a null pointer.
    std::vector<char*> envp;
    for (std::string& entry : environment)
    {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // On Linux this path names the running executable, so the child is the same build. The filter
    // limits it to this one test.
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=SiteAccountMemory.NoSecretStaysInMemoryAfterATwoFactorSignIn";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    waitpid(child, &status, 0);
    // A crash or a failed check in the child ends here, before a missing or partial result file
    // could be taken for an answer.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::map<std::string, std::string> result;
    std::ifstream in(resultFile);
    std::string key;
    std::string value;
    while (in >> key && std::getline(in, value))
    {
        // The key ends at the first space, and getline keeps that space at the front of the value,
        // so one character is dropped. The rest may hold spaces, as the "sent" line does.
        result[key] = value.substr(1);
    }
    // Comes before the counts of the secrets, because zero means nothing from a scan that can't
    // find a text known to be there.
    ASSERT_EQ(result["control"], "1") << "the scan did not see what it must see";
    EXPECT_EQ(result["signed-in"], R"({"type":"auth","state":"signed-in","remembered":false})");
    // The secrets went to the site ...
    const std::string sent = result["sent"];
    // Neither secret contains a space, so the first one separates them.
    const std::string password = sent.substr(0, sent.find(' '));
    const std::string code = sent.substr(sent.find(' ') + 1);
    ASSERT_EQ(site.requestsTo("/api/launcher/login").size(), 1u);
    // Finding the random password in the request shows that it really passed through the launcher;
    // a secret that was never used would leave no trace either.
    EXPECT_NE(site.requestsTo("/api/launcher/login")[0].body.find(password), std::string::npos);
    EXPECT_NE(site.requestsTo("/api/launcher/login/two-factor")[0].body.find(code), std::string::npos);
    // ... and nothing of them is left in the launcher's memory.
    EXPECT_EQ(result["password"], "0");
    EXPECT_EQ(result["code"], "0");
}

} // namespace
} // namespace launcher
