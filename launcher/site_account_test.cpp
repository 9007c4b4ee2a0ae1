// The site sign-in against the test site: the password and code steps, the remembered
// session across a restart, the sign-out, and each site answer the page must be told about.

#include "launcher/site_account.h"

#include "launcher/account_test_support.h"
#include "launcher/launcher_entry.h"
#include "launcher/page_router.h"
#include "launcher/window_actions.h"
#include "shared/built_in_keys.h"
#include "shared/launcher_helpers.h"
#include "tools/test_site/site_answers.h"

#include "platform/protected_memory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

extern char** environ;

namespace launcher
{
namespace
{

using testing::OpenSignInFields;
using testing::WiredState;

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
        LauncherSignInFields().destroy();
    }

    LauncherState& state() { return *wired_.state; }

    std::string signIn(const std::u16string& user, const std::u16string& password, bool remember)
    {
        OpenSignInFields(user, password);
        SignIn(state(), remember);
        return wired_.resultMessage();
    }

    platform::TestTempFolder temp_;
    test_site::TestSite site_;
    WiredState wired_;
};

TEST_F(SiteAccountTest, RememberedSessionSurvivesARestartAndSignOutForgetsIt)
{
    EXPECT_EQ(signIn(u"ada", u"secret pass", true), R"({"type":"auth","state":"signed-in","remembered":true})");
    const std::string token = state().sessionToken;
    EXPECT_TRUE(site_.sessionValid(token));
    EXPECT_FALSE(LauncherSignInFields().active()); // the fields are hidden and emptied on success
    EXPECT_TRUE(LauncherSignInFields().fieldState(SignInField::Password).text.empty());

    // The login request carried the site headers and exactly the body the site expects.
    const auto logins = site_.requestsTo("/api/launcher/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].body, R"({"username":"ada","password":"secret pass","remember":true})");
    EXPECT_EQ(logins[0].headers.at("X-Launcher-Hwid"), state().deviceIdentity);
    EXPECT_EQ(logins[0].headers.at("X-Launcher-Version"), "1.0.20");
    EXPECT_EQ(logins[0].headers.count("X-Launcher-Session"), 0u);

    // The file holds the token protected, never in the clear.
    const std::filesystem::path file = SessionFilePath(state());
    EXPECT_EQ(file.filename().string(), "session-" + Sha256HexOfText(site_.baseUrl()) + ".bin");
    const std::string stored = ReadFileBytes(file);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.find(token), std::string::npos);
    // Only its owner can read it, in a folder only its owner can enter.
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    // A new launcher start reads it back and is signed in at the site.
    WiredState restarted(temp_.path(), site_.baseUrl());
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
    for (int i = 0; i < 200 && site_.sessionValid(token); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(25)); // the logout runs on its own worker
    }
    const auto logouts = site_.requestsTo("/api/launcher/logout");
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].headers.at("X-Launcher-Session"), token);
    EXPECT_FALSE(site_.sessionValid(token));

    WiredState third(temp_.path(), site_.baseUrl());
    LoadRememberedSession(*third.state);
    EXPECT_TRUE(third.state->sessionToken.empty());
}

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
    EXPECT_TRUE(wrong.empty());
    EXPECT_EQ(wired_.resultMessage(),
              R"({"type":"auth","state":"error","step":"code","error":"code","message":"Wrong code."})");
    EXPECT_FALSE(state().pendingChallenge.empty());

    std::string right = "123456";
    SubmitTwoFactorCode(state(), right);
    EXPECT_EQ(wired_.resultMessage(), R"({"type":"auth","state":"signed-in","remembered":false})");
    EXPECT_NE(state().sessionToken, before);
    EXPECT_TRUE(state().pendingChallenge.empty());
    EXPECT_FALSE(std::filesystem::exists(SessionFilePath(state())));
}

TEST_F(SiteAccountTest, PasswordStepAnswers)
{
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
        EXPECT_EQ(signIn(u"ada", u"secret pass", true), c.expected) << c.status << " " << c.body.substr(0, 60);
        EXPECT_TRUE(state().sessionToken.empty());
        EXPECT_FALSE(state().signInBusy);
        EXPECT_FALSE(LauncherSignInFields().fieldState(SignInField::User).readOnly);
    }
    EXPECT_FALSE(std::filesystem::exists(SessionFilePath(state())));
}

TEST_F(SiteAccountTest, CodeStepAnswers)
{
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
        ASSERT_EQ(signIn(u"bo", u"hunter2", false), R"({"type":"auth","state":"two-factor","message":"Enter the code."})");
        site_.script("/api/launcher/login/two-factor", {c.status, c.body});
        std::string code = "123456";
        SubmitTwoFactorCode(state(), code);
        EXPECT_EQ(wired_.resultMessage(), c.expected) << c.status << " " << c.body;
        EXPECT_EQ(!state().pendingChallenge.empty(), c.codeStepOpen) << c.status;
    }
}

TEST_F(SiteAccountTest, LocalRefusalsSendNothing)
{
    OpenSignInFields(u"", u"pw");
    SignIn(state(), false);
    OpenSignInFields(u"ada", u"");
    SignIn(state(), false);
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
    std::string longCode(21, '1');
    SubmitTwoFactorCode(state(), longCode);
    EXPECT_EQ(wired_.takeMessages().back(),
              R"({"type":"auth","state":"error","step":"code","error":"code","message":"Enter the code from your authenticator app or a recovery code."})");
    EXPECT_TRUE(site_.requestsTo("/api/launcher/login/two-factor").empty());

    // A result that arrives after a cancel is dropped without a word to the page.
    code = "123456";
    SubmitTwoFactorCode(state(), code);
    CancelCodeStep(state());
    ASSERT_TRUE(wired_.runWindowJob());
    EXPECT_TRUE(wired_.takeMessages().empty());
    EXPECT_TRUE(state().sessionToken.empty());
    code = "123456";
    SubmitTwoFactorCode(state(), code);
    EXPECT_EQ(wired_.takeMessages().back(),
              R"({"type":"auth","state":"error","field":"password","error":"challenge","message":"The code step timed out. Enter your password again."})");
}

TEST_F(SiteAccountTest, StaffIsTheParsedMemberAndRequestsWithoutAnAnswerAreTold)
{
    ASSERT_EQ(signIn(u"ada", u"secret pass", false), R"({"type":"auth","state":"signed-in","remembered":false})");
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

TEST(SiteAccountFiles, DefaultSiteUsesThePlainName)
{
    platform::TestTempFolder temp;
    testing::WiredState wired(temp.path(), std::string(DefaultSiteAddress()));
    EXPECT_EQ(SessionFilePath(*wired.state).filename(), "session.bin");
    wired.state->siteUrl = u"https://other.example";
    EXPECT_EQ(SessionFilePath(*wired.state).filename().string(),
              "session-" + Sha256HexOfText("https://other.example") + ".bin");

    // Foreign or damaged files leave the launcher signed out and the file alone.
    platform::CreateFolders(SessionFilePath(*wired.state).parent_path());
    for (const std::string& content : {std::string(64, 'a'), ProtectForUser(std::string(63, 'a')), std::string()})
    {
        ASSERT_TRUE(WriteFileBytes(SessionFilePath(*wired.state), content));
        LoadRememberedSession(*wired.state);
        EXPECT_TRUE(wired.state->sessionToken.empty());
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
    const auto rollback = [&] {
        testing::WiredState console(temp_.path(), site_.baseUrl());
        std::string output;
        RunConsoleModes({u"--patch-headless", Utf8ToUtf16(site_.baseUrl()), (temp_ / "game").u16string(), u"apply",
                         u"stable", u"rollback-to=3"},
                        *console.state, [&](std::string_view text) { output += text; });
        return output;
    };
    EXPECT_NE(rollback().find("Rolling back a patch needs a staff account."), std::string::npos);
    ASSERT_EQ(signIn(u"bo", u"hunter2", true), R"({"type":"auth","state":"two-factor","message":"Enter the code."})");
    std::string code = "123456";
    SubmitTwoFactorCode(state(), code);
    ASSERT_EQ(wired_.resultMessage(), R"({"type":"auth","state":"signed-in","remembered":true})");
    EXPECT_NE(rollback().find("Rolling back a patch needs a staff account."), std::string::npos); // bo is no staff
    ASSERT_EQ(signIn(u"ada", u"secret pass", true), R"({"type":"auth","state":"signed-in","remembered":true})");
    const std::string staff = rollback();
    EXPECT_EQ(staff.find("Rolling back a patch needs a staff account."), std::string::npos) << staff;
    EXPECT_FALSE(site_.requestsTo("/api/launcher/me").empty());
}

// Secrets in the launcher's own memory after a sign-in with a two-factor code. The secrets
// are random markers that exist in the clear only while the launcher handles them: the test
// keeps them reversed, so that its own copies never match.
// True for a mapping of the address sanitizer's shadow: terabytes of its own bookkeeping of
// the program's memory, readable and never holding the program's bytes (reading them through
// would take hours). Without the sanitizer, nothing.
bool InSanitizerShadow([[maybe_unused]] std::uintptr_t start, [[maybe_unused]] std::uintptr_t end)
{
#if defined(__SANITIZE_ADDRESS__)
    std::size_t scale = 0;
    std::size_t offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    // The shadow of the whole user address space (47 bits on x86-64).
    const std::uintptr_t shadowEnd = offset + ((std::uintptr_t{1} << 47) >> scale);
    return start >= offset && end <= shadowEnd;
#else
    return false;
#endif
}

class OwnMemoryScan
{
  public:
    // needles: the byte strings to look for, each reversed.
    explicit OwnMemoryScan(std::vector<std::string> reversedNeedles) : needles_(std::move(reversedNeedles)) {}

    // How often each needle occurs in the process's writable memory.
    std::vector<std::size_t> count()
    {
        std::vector<std::size_t> found(needles_.size(), 0);
        constexpr std::size_t kChunk = 1 << 20;
        void* mapped = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
        {
            return found;
        }
        auto* buffer = static_cast<unsigned char*>(mapped);
        const auto own = reinterpret_cast<std::uintptr_t>(mapped);
        std::size_t longest = 0;
        for (const std::string& needle : needles_)
        {
            longest = std::max(longest, needle.size());
        }
        const int memory = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (memory >= 0 && std::getline(maps, line))
        {
            std::uintptr_t start = 0;
            std::uintptr_t end = 0;
            char perms[5] = {};
            if (std::sscanf(line.c_str(), "%zx-%zx %4s", &start, &end, perms) != 3 || perms[0] != 'r' ||
                perms[1] != 'w' || start == own || InSanitizerShadow(start, end))
            {
                continue;
            }
            // Chunks overlap by the longest needle, so that a match across a boundary counts once.
            for (std::uintptr_t at = start; at < end;)
            {
                const std::size_t want = std::min<std::size_t>(kChunk, end - at);
                const ssize_t got = pread(memory, buffer, want, static_cast<off_t>(at));
                if (got <= 0)
                {
                    break;
                }
                const std::size_t size = static_cast<std::size_t>(got);
                const std::size_t last = at + size >= end ? size : size - std::min(size, longest - 1);
                for (std::size_t n = 0; n < needles_.size(); ++n)
                {
                    found[n] += matches(buffer, size, last, needles_[n]);
                }
                if (at + size >= end || size <= longest)
                {
                    break;
                }
                at += size - (longest - 1);
            }
        }
        if (memory >= 0)
        {
            close(memory);
        }
        munmap(mapped, kChunk);
        return found;
    }

  private:
    // Matches that start before last.
    static std::size_t matches(const unsigned char* data, std::size_t size, std::size_t last, const std::string& reversed)
    {
        const std::size_t n = reversed.size();
        std::size_t hits = 0;
        for (std::size_t i = 0; i < last && i + n <= size; ++i)
        {
            std::size_t k = 0;
            while (k < n && data[i + k] == static_cast<unsigned char>(reversed[n - 1 - k]))
            {
                ++k;
            }
            hits += k == n ? 1 : 0;
        }
        return hits;
    }

    std::vector<std::string> needles_;
};

std::string Reversed(std::string text)
{
    std::reverse(text.begin(), text.end());
    return text;
}

// The UTF-16LE bytes of an ASCII text, reversed, made from the reversed text (so that the
// text never exists forward here).
std::string ReversedWideBytes(std::string_view reversedAscii)
{
    std::string out;
    for (const char c : reversedAscii)
    {
        out += '\0';
        out += c;
    }
    return out;
}

constexpr const char* kScanSiteVariable = "LUMARIS_MEMORY_SCAN_SITE";
constexpr const char* kScanResultVariable = "LUMARIS_MEMORY_SCAN_RESULT";

// The part that runs in a fresh copy of the test program: signs in with a random password,
// submits a random code through the page's message path, and counts what is left of both.
void SignInAndScanOwnMemory(const std::string& siteUrl, const std::filesystem::path& resultFile)
{
    std::random_device random;
    std::string reversedPassword;
    std::string reversedCode;
    for (int i = 0; i < 20; ++i)
    {
        reversedPassword += "0123456789abcdef"[random() % 16];
    }
    reversedPassword += "wP";
    for (int i = 0; i < 5; ++i)
    {
        reversedCode += static_cast<char>('0' + random() % 10);
    }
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
        platform::SecureZeroMemory(password.data(), password.size() * sizeof(char16_t));
    }
    SignIn(state, false);
    wired.runWindowJob();

    // The code arrives as the page's command, the way the page host hands it to the router.
    LauncherWindowOptions options = BindWindowActions(state);
    PageRouter router(state, {}, options.actions, false);
    {
        std::string command;
        command.reserve(64);
        command += R"({"cmd":"auth.code","code":")";
        for (auto it = reversedCode.rbegin(); it != reversedCode.rend(); ++it)
        {
            command += *it;
        }
        command += "\"}";
        router.onPageMessage(command);
        platform::SecureZeroMemory(command.data(), command.size());
    }
    wired.runWindowJob();
    const std::vector<std::string> messages = wired.takeMessages();

    OwnMemoryScan scan({reversedPassword, ReversedWideBytes(reversedPassword), reversedCode,
                        ReversedWideBytes(reversedCode), reversedControl});
    const std::vector<std::size_t> found = scan.count();
    std::ofstream result(resultFile);
    result << "password " << found[0] + found[1] << "\ncode " << found[2] + found[3] << "\ncontrol " << found[4]
           << "\nsigned-in " << (messages.empty() ? std::string() : messages.back()) << "\nsent "
           << Reversed(reversedPassword) << " " << Reversed(reversedCode) << "\n";
}

TEST(SiteAccountMemory, NoSecretStaysInMemoryAfterATwoFactorSignIn)
{
    if (const char* site = std::getenv(kScanSiteVariable))
    {
        SignInAndScanOwnMemory(site, std::getenv(kScanResultVariable));
        return;
    }
    // The site runs in this process and the sign-in in a fresh copy of the test program: only
    // the launcher's own handling of the secrets is in the memory that is scanned.
    test_site::TestSite site;
    const std::string challenge(64, 'c');
    site.script("/api/launcher/login", test_site::ScriptedAnswer(403, test_site::TwoFactorAnswer(challenge)));
    site.script("/api/launcher/login/two-factor",
                test_site::ScriptedAnswer(200, test_site::SessionAnswer(std::string(64, 'e'))));
    platform::TestTempFolder temp;
    const std::filesystem::path resultFile = temp / "scan.txt";

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        environment.emplace_back(*entry);
    }
    environment.push_back(std::string(kScanSiteVariable) + "=" + site.baseUrl());
    environment.push_back(std::string(kScanResultVariable) + "=" + resultFile.string());
    std::vector<char*> envp;
    for (std::string& entry : environment)
    {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=SiteAccountMemory.NoSecretStaysInMemoryAfterATwoFactorSignIn";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::map<std::string, std::string> result;
    std::ifstream in(resultFile);
    std::string key;
    std::string value;
    while (in >> key && std::getline(in, value))
    {
        result[key] = value.substr(1);
    }
    ASSERT_EQ(result["control"], "1") << "the scan did not see what it must see";
    EXPECT_EQ(result["signed-in"], R"({"type":"auth","state":"signed-in","remembered":false})");
    // The secrets went to the site ...
    const std::string sent = result["sent"];
    const std::string password = sent.substr(0, sent.find(' '));
    const std::string code = sent.substr(sent.find(' ') + 1);
    ASSERT_EQ(site.requestsTo("/api/launcher/login").size(), 1u);
    EXPECT_NE(site.requestsTo("/api/launcher/login")[0].body.find(password), std::string::npos);
    EXPECT_NE(site.requestsTo("/api/launcher/login/two-factor")[0].body.find(code), std::string::npos);
    // ... and nothing of them is left in the launcher's memory.
    EXPECT_EQ(result["password"], "0");
    EXPECT_EQ(result["code"], "0");
}

} // namespace
} // namespace launcher
