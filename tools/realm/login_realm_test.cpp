// The login session against the test realm on loopback: the scripted path to a server
// selection, the probe, and each fault the realm can produce.

#include "client/foundation/frame_events.h"
#include "client/net/login_probe.h"
#include "client/net/login_session.h"
#include "platform/clock.h"
#include "platform/test_temp_folder.h"
#include "tools/realm/own_address.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using native::AdmissionSetting;
using native::LoginNetworkError;
using native::LoginSession;

// The two accounts and four servers the tests share; a test changes its own copy before it starts
// a realm. An account reads name, password, status, id, detail, so bob gets status 3 even with the
// right password. A server reads id, availability, population, capacity, name, address and
// selection status: server 2 is marked unavailable by its second value, while 3 and 4 are listed
// as available and answer a selection with 252 and 251.
realm::TestRealmConfig BaseConfig()
{
    realm::TestRealmConfig config;
    config.lifetimeMs = 20000;
    config.accounts = {{"alice", "wonder", 0, 4242, 7}, {"bob", "builder", 3, 77, 0}};
    config.servers = {{1, 0, 120, 1000, "Ashfall", {127, 0, 0, 9}, 0},
                      {2, 1, 0, 1000, "Locked", {127, 0, 0, 10}, 0},
                      {3, 0, 5, 500, "Refusing", {127, 0, 0, 11}, 252},
                      {4, 0, 5, 500, "Busy", {127, 0, 0, 12}, 251}};
    return config;
}

// The greeting is handled inside this call, so a greeting fault throws from here and leaves no
// session. The last argument pins the realm's own modulus digest; with an empty list the same
// realm is refused.
LoginSession Connect(const realm::TestRealm& realm, std::uint32_t budgetMs = 5000,
                     AdmissionSetting admission = AdmissionSetting::SessionTicket)
{
    return native::CreateLoginSession(realm.address(), realm.port(), budgetMs, admission,
                                      {realm.modulusDigest()});
}

// The realm sends the list right after the login reply; polls never wait, so look until it
// is there (bounded).
std::vector<native::ServerListEntry> LoginRealmAwaitServerList(LoginSession& session)
{
    // The loop spins without sleeping, and running out of time becomes a runtime_error whose text
    // LoginRealmCapture can record.
    std::uint64_t end = platform::TickCount64() + 5000;
    while (platform::TickCount64() < end)
    {
        if (auto list = session.pollServerList())
            return *list;
    }
    throw std::runtime_error("no server list");
}

// The defaults carry meaning: "no failure" says nothing was thrown, and -1 in kind and code says
// no LoginNetworkError was caught. The fault table relies on this when it gives a text alone.
struct LoginRealmFailure
{
    std::string text = "no failure";
    int kind = -1;
    int code = -1;
};

// Runs f and turns its exception into values a test can compare. A LoginNetworkError fills all
// three fields, another runtime_error the text alone; an exception of another type passes through
// to the test.
template <typename F> LoginRealmFailure LoginRealmCapture(F&& f)
{
    LoginRealmFailure failure;
    try
    {
        f();
    }
    catch (const LoginNetworkError& e)
    {
        failure = {e.what(), e.kind(), e.winsockCode()};
    }
    catch (const std::runtime_error& e)
    {
        failure.text = e.what();
    }
    return failure;
}

// Walks the whole path in the order the session needs: the greeting inside Connect, the login, the
// wait for the list, then the selection.
TEST(LoginRealm, ScriptedLoginReachesTheServerListAndSelectsAServer)
{
    // Declared before the session, so it is destroyed after it and outlives the connection.
    realm::TestRealm realm(BaseConfig());
    LoginSession session = Connect(realm);
    native::LoginReply reply = session.login(native::MakeLoginCredentials(u"alice", u"wonder"), 5000);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.accountId, 4242u);
    EXPECT_EQ(reply.detail, 7);
    EXPECT_TRUE(session.loggedIn());
    EXPECT_TRUE(session.admissionKeyPresent());
    EXPECT_EQ(session.accountId(), 4242u);

    std::vector<native::ServerListEntry> list = LoginRealmAwaitServerList(session);
    // ASSERT rather than EXPECT, because the lines below index into the list and must not run on a
    // shorter one.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, "Ashfall");
    EXPECT_EQ(list[0].population, 120);
    EXPECT_EQ(list[0].capacity, 1000);
    EXPECT_EQ(list[1].availability, 1);

    native::ServerSelection selection = session.selectServer(1, 5000);
    EXPECT_EQ(selection.status, 0);
    EXPECT_EQ(selection.address, (platform::Ipv4Address{127, 0, 0, 9}));
    EXPECT_TRUE(session.serverSelected());
    EXPECT_EQ(session.selectedAddress(), (platform::Ipv4Address{127, 0, 0, 9}));
    EXPECT_TRUE(session.roundTripMicroseconds().has_value());
    // Comparing the whole vector also proves that nothing else was logged; waiting for the list
    // leaves no event.
    EXPECT_EQ(realm.events(), (std::vector<std::string>{"greeting-reply", "login alice", "select 1"}));
}

// Shows that a nonzero selection status has two outcomes, and that choosing an unavailable server
// is an error instead of a status.
TEST(LoginRealm, SelectionStatusesAndUnavailableServers)
{
    realm::TestRealm realm(BaseConfig());
    LoginSession session = Connect(realm);
    session.login(native::MakeLoginCredentials(u"alice", u"wonder"), 5000);
    // The returned list is not needed here; the call makes sure it has arrived before a selection
    // is tried.
    LoginRealmAwaitServerList(session);

    native::ServerSelection refused = session.selectServer(3, 5000);
    EXPECT_EQ(refused.status, 252);
    EXPECT_FALSE(session.serverSelected()); // still logged in with its list: another try is allowed
    // 251 is nonzero like 252, yet it counts as a selection, so serverSelected() cannot be derived
    // from status == 0.
    native::ServerSelection busy = session.selectServer(4, 5000);
    EXPECT_EQ(busy.status, 251);
    EXPECT_TRUE(session.serverSelected());

    // A locked server cannot be chosen; that failure ends the session.
    LoginSession second = Connect(realm);
    second.login(native::MakeLoginCredentials(u"alice", u"wonder"), 5000);
    LoginRealmAwaitServerList(second);
    EXPECT_EQ(LoginRealmCapture([&] { second.selectServer(2, 5000); }).text,
              "The selected server is absent or unavailable");
    EXPECT_TRUE(second.failed());
    // The failed state is permanent: credentials that worked on this session a moment ago now get
    // the fixed error text.
    EXPECT_EQ(LoginRealmCapture([&] { second.login(native::MakeLoginCredentials(u"alice", u"wonder"), 5000); }).text,
              "Login session is no longer usable after a network/protocol failure");
}

// Three logins run over one connection. A refusal is an ordinary reply with a nonzero status, so
// it neither throws nor stops the session from trying again.
TEST(LoginRealm, RefusedAndInterimLoginReplies)
{
    realm::TestRealmConfig config = BaseConfig();
    config.faults = {{realm::FaultStage::Login, realm::FaultAction::Interim},
                     {realm::FaultStage::Login, realm::FaultAction::ExtraFrame}};
    realm::TestRealm realm(config);
    LoginSession session = Connect(realm, 5000, AdmissionSetting::OriginalClient);

    native::LoginReply refused = session.login(native::MakeLoginCredentials(u"bob", u"builder"), 5000);
    // The password is right; the 3 comes from bob's entry in BaseConfig.
    EXPECT_EQ(refused.status, 3);
    EXPECT_FALSE(session.loggedIn());
    // Stays 0 although bob's entry has id 77, because the login was refused.
    EXPECT_EQ(session.accountId(), 0u);
    native::LoginReply wrong = session.login(native::MakeLoginCredentials(u"alice", u"guess"), 5000);
    // 1 appears in no account entry: it is the realm's own answer to a wrong password.
    EXPECT_EQ(wrong.status, 1);

    // The interim status 16 and an unrelated frame come first; the real reply still wins.
    native::LoginReply accepted = session.login(native::MakeLoginCredentials(u"alice", u"wonder"), 5000);
    EXPECT_EQ(accepted.status, 0);
    EXPECT_TRUE(session.loggedIn());
    EXPECT_FALSE(session.admissionKeyPresent()); // never kept with the original-client admission
    EXPECT_EQ(LoginRealmAwaitServerList(session).size(), 4u);
}

// The launcher's test site hands our game a one-time code in place of the password: the code
// admits its own account once; another account's code, a used one and an unlisted one do not.
TEST(LoginRealm, AOneTimeCodeAdmitsItsAccountOnce)
{
    platform::TestTempFolder temp;
    realm::TestRealmConfig config = BaseConfig();
    config.oneTimeCodesFile = temp / "codes.txt";
    // Each line holds an account, a tab and a code. The second ends in \r\n, so alice's accepted
    // code also shows that the carriage return is not taken as part of it. The unnamed stream is
    // destroyed at the end of the statement, which puts the text in the file before the realm
    // starts.
    std::ofstream(config.oneTimeCodesFile) << "bob\t0123456789abcdef\nalice\t89abcdef01234567\r\n";
    realm::TestRealm realm(config);
    // Each call opens a new session, so what is remembered about used codes must live in the
    // realm. The order of the calls below matters: the "used" case needs the accepted login just
    // before it.
    const auto status = [&](const char16_t* account, const char16_t* code) {
        LoginSession session = Connect(realm);
        return session.login(native::MakeLoginCredentials(account, code), 5000).status;
    };
    EXPECT_EQ(status(u"alice", u"0123456789abcdef"), 1) << "bob's code";
    EXPECT_EQ(status(u"alice", u"89abcdef01234567"), 0);
    EXPECT_EQ(status(u"alice", u"89abcdef01234567"), 1) << "used";
    EXPECT_EQ(status(u"alice", u"ffffffffffffffff"), 1) << "not listed";
    EXPECT_EQ(status(u"alice", u"wonder"), 0) << "the password still admits";
    // Append mode keeps the earlier lines. The realm is already running, so the next login
    // succeeds only if it looks at the file again.
    std::ofstream(config.oneTimeCodesFile, std::ios::app) << "alice\tfedcba9876543210\n";
    EXPECT_EQ(status(u"alice", u"fedcba9876543210"), 0) << "a code issued while the realm runs";
}

// The list's size follows the announced count, not the servers behind it: one server remains after
// the resize, three are announced, and entries 1 and 2 arrive with id 0 and no name.
TEST(LoginRealm, AShortServerListYieldsEmptyEntries)
{
    realm::TestRealmConfig config = BaseConfig();
    config.servers.resize(1);
    config.announcedServerCount = 3;
    realm::TestRealm realm(config);
    LoginSession session = Connect(realm);
    session.login(native::MakeLoginCredentials(u"alice", u"wonder"), 5000);
    std::vector<native::ServerListEntry> list = LoginRealmAwaitServerList(session);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Ashfall");
    for (std::size_t i : {1u, 2u})
    {
        EXPECT_EQ(list[i].id, 0);
        EXPECT_TRUE(list[i].name.empty());
    }
}

// Accounts read name:password:status:id:detail, servers id:availability:name:address:select
// status, and faults stage:action. An account's detail may be left out and is then 0.
TEST(TestRealmCommandLine, ParsesAccountsServersAndFaults)
{
    realm::RealmAccount account = realm::ParseRealmAccount("carol:secret:3:99");
    EXPECT_EQ(account.name, "carol");
    EXPECT_EQ(account.password, "secret");
    EXPECT_EQ(account.status, 3);
    EXPECT_EQ(account.accountId, 99u);
    EXPECT_EQ(account.detail, 0);
    EXPECT_EQ(realm::ParseRealmAccount("dan:pw:0:1:200").detail, 200);
    realm::RealmServer server = realm::ParseRealmServer("5:1:North:127.0.0.5:252");
    EXPECT_EQ(server.id, 5);
    EXPECT_EQ(server.availability, 1);
    EXPECT_EQ(server.name, "North");
    EXPECT_EQ(server.address, (platform::Ipv4Address{127, 0, 0, 5}));
    EXPECT_EQ(server.selectStatus, 252);
    realm::RealmFault fault = realm::ParseRealmFault("select:close-mid-frame");
    EXPECT_EQ(fault.stage, realm::FaultStage::Select);
    EXPECT_EQ(fault.action, realm::FaultAction::CloseMidFrame);

    // In turn: no password, an empty name, 300 as status, 300 as detail, and one field too many.
    // Streaming the input into the message tells which one failed.
    for (const char* bad : {"carol", ":x", "carol:secret:300", "carol:secret:1:2:300", "carol:secret:1:2:3:4"})
        EXPECT_THROW(realm::ParseRealmAccount(bad), std::invalid_argument) << bad;
    // In turn: no address, an address that is not IPv4, id 256, and a select status that is not a
    // number.
    for (const char* bad : {"1:0:name", "1:0:name:host", "256:0:n:127.0.0.1", "1:0:n:127.0.0.1:x"})
        EXPECT_THROW(realm::ParseRealmServer(bad), std::invalid_argument) << bad;
    // In turn: no action, an unknown stage, an unknown action.
    for (const char* bad : {"login", "lobby:close", "login:explode"})
        EXPECT_THROW(realm::ParseRealmFault(bad), std::invalid_argument) << bad;
    realm::TestRealmConfig outside = BaseConfig();
    outside.address = "192.0.2.1";
    // Construction alone must throw for an address outside loopback. The braces matter: with
    // parentheses the statement would declare a new variable named outside instead of building a
    // realm from the config.
    EXPECT_THROW(realm::TestRealm{outside}, std::runtime_error);
}

// Gives each case a fresh realm with one fault, then compares the error and the session's state. A
// timeout leaves the session usable, while a closed connection or a malformed frame marks it
// failed.
TEST(LoginRealm, EachFaultGivesItsFailure)
{
    using realm::FaultAction;
    using realm::FaultStage;
    const std::string truncated = "Truncated login stream frame";
    // budgetMs applies to the step that meets the fault. Silence gets 150 so that the wait for the
    // timeout stays short; the others end by themselves and keep 5000. sessionFailed is not
    // checked for greeting faults, which leave no session.
    struct Case
    {
        FaultStage stage;
        FaultAction action;
        std::uint32_t budgetMs;
        LoginRealmFailure expected;
        bool sessionFailed;
    };
    // A case with only a text expects kind and code to stay -1, which means a plain runtime_error
    // and no LoginNetworkError.
    const Case cases[] = {
        {FaultStage::Greeting, FaultAction::Silence, 150, {"Login network operation timed out", 4, 0}, false},
        {FaultStage::Greeting,
         FaultAction::Close,
         5000,
         {"Login peer closed before the expected frame", 2, 0},
         false},
        {FaultStage::Greeting, FaultAction::CloseMidFrame, 5000, {truncated}, false},
        {FaultStage::Greeting,
         FaultAction::BadLength,
         5000,
         {"Login frame length is outside 4..16384"},
         false},
        {FaultStage::Greeting,
         FaultAction::WrongOpcode,
         5000,
         {"Expected original A101 login greeting"},
         false},
        {FaultStage::Login, FaultAction::Silence, 150, {"Login network operation timed out", 4, 0}, false},
        {FaultStage::Login,
         FaultAction::Close,
         5000,
         {"Login peer closed before the expected frame", 2, 0},
         true},
        {FaultStage::Login, FaultAction::CloseMidFrame, 5000, {truncated}, true},
        {FaultStage::Login, FaultAction::BadLength, 5000, {"Login frame length is outside 4..16384"}, true},
        {FaultStage::Select, FaultAction::CloseMidFrame, 5000, {truncated}, true},
        {FaultStage::Select, FaultAction::Silence, 150, {"Login network operation timed out", 4, 0}, false},
    };
    for (const Case& c : cases)
    {
        // Packs both enum values into one label for failure messages: stage value 1 with action
        // value 2 would show as 102.
        SCOPED_TRACE(static_cast<int>(c.stage) * 100 + static_cast<int>(c.action));
        realm::TestRealmConfig config = BaseConfig();
        config.faults = {{c.stage, c.action}};
        realm::TestRealm realm(config);
        if (c.stage == FaultStage::Greeting)
        {
            LoginRealmFailure failure = LoginRealmCapture([&] { Connect(realm, c.budgetMs); });
            EXPECT_EQ(failure.text, c.expected.text);
            EXPECT_EQ(failure.kind, c.expected.kind);
            EXPECT_EQ(failure.code, c.expected.code);
            continue;
        }
        // The fault comes after the greeting here, so connecting keeps the default budget.
        LoginSession session = Connect(realm);
        LoginRealmFailure failure = LoginRealmCapture(
            [&]
            {
                // Only a login fault shortens this budget. In a select case the login has to
                // succeed first, and 150 ms could cut it off.
                session.login(native::MakeLoginCredentials(u"alice", u"wonder"),
                              c.stage == FaultStage::Login ? c.budgetMs : 5000);
                LoginRealmAwaitServerList(session);
                // Reached only in the select cases; a login fault has already thrown above.
                session.selectServer(1, c.budgetMs);
            });
        EXPECT_EQ(failure.text, c.expected.text);
        EXPECT_EQ(failure.kind, c.expected.kind);
        EXPECT_EQ(failure.code, c.expected.code);
        EXPECT_EQ(session.failed(), c.sessionFailed);
    }
}

TEST(LoginRealm, ConnectionFailuresAreConnectionKind)
{
    // Nothing listens on this loopback address and port: the connection is refused.
    const realm::HeldLoopbackPort nobody(native::kLoginServicePort);
    // The empty digest list plays no part, since the connection fails before a greeting could be
    // checked.
    LoginRealmFailure refused = LoginRealmCapture(
        [&nobody]
        {
            native::CreateLoginSession(nobody.address(), native::kLoginServicePort, 5000,
                                       AdmissionSetting::SessionTicket, {});
        });
    EXPECT_EQ(refused.kind, LoginNetworkError::kConnection);
    // 10061 is Winsock's code for a refused connection, and the message must end with the same
    // number.
    EXPECT_EQ(refused.code, 10061);
    EXPECT_TRUE(refused.text.ends_with("; Winsock=10061")) << refused.text;
    EXPECT_EQ(platform::WsaActiveCount(), 0); // the failed creation released what it started
}

// Two separate causes lead to the same message: a greeting with mode 0, and an empty list of
// digests.
TEST(LoginRealm, UnpinnedAndModeZeroRealmsAreRefused)
{
    realm::TestRealmConfig config = BaseConfig();
    // Connect still passes this realm's correct digest, so the mode alone causes the refusal.
    config.greetingMode = 0;
    realm::TestRealm modeZero(config);
    EXPECT_EQ(LoginRealmCapture([&] { Connect(modeZero); }).text, "The login server's identity could not be verified.");

    realm::TestRealm realm(BaseConfig());
    EXPECT_EQ(LoginRealmCapture(
                  [&] {
                      native::CreateLoginSession(realm.address(), realm.port(), 5000,
                                                 AdmissionSetting::SessionTicket, {});
                  })
                  .text,
              "The login server's identity could not be verified.");
}

// The probe reports problems in its result instead of throwing, so both halves read status and
// error directly.
TEST(LoginProbe, ReportsTheGreetingOnTheLoginPort)
{
    realm::TestRealmConfig config = BaseConfig();
    // The first probe is given no port and uses the fixed login port, so the realm needs an
    // address that no other test process shares.
    config.address = realm::OwnLoopbackAddress();
    config.port = native::kLoginServicePort;
    realm::TestRealm realm(config);
    native::LoginProbeReport report = native::RunLoginProbe(config.address);
    EXPECT_EQ(report.status, "success");
    EXPECT_TRUE(report.greetingReceived);
    EXPECT_EQ(report.greetingMetadata, (std::array<std::uint8_t, 3>{1, 64, 128}));
    EXPECT_TRUE(report.error.empty());
    EXPECT_TRUE(realm.events().empty()); // nothing was sent

    realm::TestRealmConfig broken = BaseConfig();
    broken.faults = {{realm::FaultStage::Greeting, realm::FaultAction::CloseMidFrame}};
    realm::TestRealm brokenRealm(broken);
    // This realm keeps its configured defaults, so the probe must be told the address and the
    // port.
    native::LoginProbeReport failed = native::RunLoginProbe(brokenRealm.address(), brokenRealm.port());
    EXPECT_EQ(failed.status, "error");
    EXPECT_FALSE(failed.greetingReceived);
    EXPECT_EQ(failed.error, "Truncated login stream frame");
}

// One reported frame, with sent true for those leaving the client. The defaulted comparison lets
// the test check the whole sequence at once.
struct Event
{
    bool sent;
    std::uint16_t opcode;
    std::size_t length;
    bool operator==(const Event&) const = default;
};
// Held by Listen for each append and by the test while it compares, so a report cannot change
// g_seen during the comparison.
std::mutex g_mutex;
std::vector<Event> g_seen;
void Listen(bool sent, std::uint16_t opcode, std::size_t length)
{
    std::lock_guard lock(g_mutex);
    g_seen.push_back({sent, opcode, length});
}

TEST(LoginRealm, FrameEventListenerSeesEveryFrameOfALogin)
{
    realm::TestRealm realm(BaseConfig());
    // Done before the listener is installed, so it needs no lock.
    g_seen.clear();
    native::SetFrameEventListener(&Listen);
    {
        LoginSession session = Connect(realm);
        session.login(native::MakeLoginCredentials(u"alice", u"wonder"), 5000);
        LoginRealmAwaitServerList(session);
        session.selectServer(1, 5000);
    }
    // The listener is global, so it is removed before the comparison and does not record the
    // frames of later tests. The session has already ended with the block above.
    native::SetFrameEventListener(nullptr);
    std::lock_guard lock(g_mutex);
    // In order: greeting, its reply, login, login reply, server list, selection, answer. The list
    // takes one byte plus 38 for each of the four servers, 153 in all, so adding a server to
    // BaseConfig changes that length.
    EXPECT_EQ(g_seen, (std::vector<Event>{{false, 0xA101, 195},
                                          {true, 0xA101, 129},
                                          {true, 0xA102, 48},
                                          {false, 0xA102, 54},
                                          {false, 0xA201, 1 + 4 * 38},
                                          {true, 0xA202, 5},
                                          {false, 0xA202, 5}}));
}

} // namespace
