/*
 * Drives the update pipe server over a real local socket, and checks its connection table, its
 * service unit and the helper's command line directly. The fixture lays out an install, points the
 * process-wide server state at it and runs the server on its own thread. Most tests use a fake
 * helper that echoes its arguments, so an expected answer shows which folder and verb the server
 * passed to its child. Settings are changed before the server starts, and results written by other
 * threads are read after those threads are joined. Tests that need a second user run a probe
 * program under another id and are skipped without root.
 */
#include "updater/supervisor_output.h"
#include "updater/pipe_server.h"

#include "platform/ipc.h"
#include "platform/process_spawn.h"
#include "platform/service.h"
#include "platform/test_temp_folder.h"
#include "updater/fetch_test_site.h"
#include "updater/supervisor_command.h"
#include "updater/update_helper.h"
#include "updater/update_service.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "shared/launcher_helpers.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

using updater::ServerState;

// Sends one request as the server's client does and reads the answer to its end.
std::string Ask(const std::filesystem::path& socket, std::string_view request)
{
    std::optional<platform::LocalStream> stream = platform::ConnectLocalPipe(socket);
    if (!stream)
    {
        // A failed connection becomes an ordinary answer text, so the caller's comparison fails
        // with the reason in its output.
        return "no connection";
    }
    stream->writeAll(request, 0);
    // A request such as "verify" carries neither a length nor a line end, so the end of the stream
    // is what shows the server that it is complete.
    stream->shutdownSending();
    // The answer may hold up to 1 << 20 = 1048576 bytes. The wait has no bound of its own, so a
    // test whose request might stall uses AskWithin.
    return stream->readToEnd(1 << 20, 0).value_or("read failed");
}

// Ask with a bound on the wait for the answer, for requests that must not stall the server.
std::string AskWithin(const std::filesystem::path& socket, std::string_view request)
{
    std::optional<platform::LocalStream> stream = platform::ConnectLocalPipe(socket);
    if (!stream)
    {
        return "no connection";
    }
    stream->writeAll(request, 0);
    stream->shutdownSending();
    // An empty answer and "no answer" mean different things: the first is a connection closed
    // without a byte, the second a read that failed or ran out of time.
    return stream->readToEnd(1 << 20, 30000).value_or("no answer");
}

// Gone, or ended and waiting only to be reaped by whoever took it over.
bool ProcessEnded(int processId)
{
    const std::optional<std::string> stat =
        platform::ReadWholeFileText("/proc/" + std::to_string(processId) + "/stat");
    // Without a stat file there is no process of this id left, not even one waiting to be reaped.
    if (!stat)
    {
        return true;
    }
    // The line reads "id (name) state ...", and the name may itself hold spaces and brackets, so
    // the last ")" is the one that ends it. In "42 (a) b) Z" that is index 8, and the state letter
    // stands at index 10.
    const std::size_t close = stat->rfind(')');
    // A line cut short counts as still running, so a polling caller simply looks again.
    return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

// Waits until the server listens: its socket appears under its name only then.
void WaitForPipe(const std::filesystem::path& socket)
{
    // Gives up after 2000 steps of 5 ms, about 10 seconds, without reporting it; a server that
    // never came up then shows as "no connection" in the next Ask.
    for (int i = 0; i < 2000 && !std::filesystem::exists(socket); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Holds one server and its folders for one test. temp_ is declared first because root_ and store_
// are built from it, and members are initialized in the order of their declaration. Nothing is
// started in SetUp, so a test can still change settings_ before it calls start().
class PipeServer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root_ / "Game");
        std::filesystem::create_directories(root_ / "Launcher");
        std::filesystem::create_directories(store_);
        // The served install is process-wide state and not part of settings_, so it has to be set
        // anew for the folder of this test.
        ServerState().servedInstallRoot = root_;
        ServerState().stopRequested = false;
        settings_.socketPath = temp_ / "LumarisUpdate.sock";
        settings_.helperProgram = LUMARIS_FAKE_HELPER;
        // Well below the default of 10000, so that a test waiting for a silent client to be closed
        // ends soon.
        settings_.requestTimeoutMilliseconds = 1500;
    }

    // Runs also when a failed assertion leaves the test early; without the join, destroying a
    // running server_ would terminate the whole test program.
    void TearDown() override { stop(); }

    // The server thread uses settings_ of this object, so they may change only before start() or
    // after stop(). A second start() needs a stop() in between: assigning to a std::thread that is
    // still joinable terminates the program.
    void start()
    {
        server_ = std::thread([this] { result_ = updater::ServeUpdatePipe(settings_); });
        WaitForPipe(settings_.socketPath);
    }

    // May be called more than once: after the first join the thread is no longer joinable, so the
    // call from TearDown then only clears the flag. result_ may be read once this has returned,
    // since the join makes the server thread's write visible.
    void stop()
    {
        if (server_.joinable())
        {
            updater::UpdateServiceControlStop();
            server_.join();
        }
        // Cleared only after the join, since clearing it earlier could hide the stop from the
        // running server. Left set, it would meet the next server started in this process.
        ServerState().stopRequested = false;
    }

    std::string ask(std::string_view request) { return Ask(settings_.socketPath, request); }

    platform::TestTempFolder temp_;
    std::filesystem::path root_ = temp_ / "Install";
    std::filesystem::path store_ = temp_ / "Store";
    updater::PipeServerSettings settings_;
    std::thread server_;
    // ServeUpdatePipe returns 0 or 1, so -99 shows that it has not returned yet.
    int result_ = -99;
};

// Sends each form of request and compares the whole answer: the child's exit code on the first
// line, then its output. Requests turned down for their verb or folder are answered in the same
// shape, with code 2 and an error line.
TEST_F(PipeServer, AnswersEachRequestForm)
{
    start();
    const std::string game = (root_ / "Game").string();
    const std::string launcher = (root_ / "Launcher").string();
    // The expected code is 3, which shows that a child's nonzero exit code reaches the caller
    // unchanged.
    const std::string verify = "3\nargs: " + game + "|verify\ndone\n";
    // The link leads to a folder that is accepted under its own path, so its refusal below can
    // only come from its being a link.
    std::filesystem::create_symlink(store_, temp_ / "link");
    launcher::WriteFileBytes(temp_ / "file", "x");
    std::filesystem::create_directories(temp_ / "shared");
    // Write permission for others is what gets this folder refused below, although it exists and
    // belongs to the caller.
    std::filesystem::permissions(temp_ / "shared", std::filesystem::perms::all);
    const std::string badFolder = "2\nerror: the folder must be an existing absolute path\n";
    // Line ends and an empty folder part after "verify" make no difference, but "install" with an
    // empty folder is refused. Verbs are case-sensitive: "Install" is turned down where "install"
    // runs. The verb also picks the sub-folder the child works on: Launcher for install-launcher,
    // Game/Runtime for apply and Game for the other verbs that run here.
    const struct
    {
        std::string request;
        std::string answer;
    } cases[] = {
        {"verify", verify},
        {"verify\n", verify},
        {"verify\r\n\r\n", verify},
        {"verify\t", verify},
        {"install\t" + store_.string() + "\n",
         "0\nargs: " + game + "|install|" + store_.string() + " (passed)\ndone\n"},
        {"install-launcher\t" + store_.string(),
         "0\nargs: " + launcher + "|install-launcher|" + store_.string() + " (passed)\ndone\n"},
        {"repair-from\t" + store_.string(), "0\nargs: " + game + "|repair-from|" + store_.string() +
                                                " (passed)\ncaller " + std::to_string(geteuid()) + ":" +
                                                std::to_string(getegid()) + "\ndone\n"},
        {"apply\t" + store_.string(),
         "0\nargs: " + game + "/Runtime|apply|" + store_.string() + " (passed)\ndone\n"},
        {"apply", "2\nerror: apply needs one folder\n"},
        {"repair\t" + (temp_ / "shared").string(),
         "2\nerror: the staged folder must be the caller's own and writable by no one else\n"},
        {"install\t\n", "2\nerror: install needs one folder\n"},
        {"rollback\t" + store_.string(), "2\nerror: rollback takes no folder\n"},
        {"resolve\t" + store_.string(), "2\nerror: the helper does not run resolve\n"},
        {"Install\t" + store_.string(), "2\nerror: the helper does not run Install\n"},
        {"install\tStore", badFolder},
        {"install\t" + (temp_ / "missing").string(), badFolder},
        {"install\t" + (temp_ / "file").string(), badFolder},
        {"install\t" + (temp_ / "a\"b").string(), badFolder},
        {"install\t" + (temp_ / "link").string(), badFolder},
        {"", ""},
        {std::string(4096, 'v'), "2\nerror: the request is longer than 4095 bytes\n"},
        {std::string(300000, 'v'), "2\nerror: the request is longer than 4095 bytes\n"},
    };
    // The two long requests lie on either side of what a reader might take in one go: 4096 bytes
    // is one over the limit, while 300000 is far over it but still below kMaxDrainedBytes, so the
    // client can finish sending and still read its answer.
    for (const auto& c : cases)
    {
        // The label is cut to 80 characters so that a failure does not print a request of 300000
        // bytes.
        EXPECT_EQ(ask(c.request), c.answer) << c.request.substr(0, 80);
    }
    // An answer larger than one read arrives whole.
    EXPECT_EQ(ask("start").size(), std::string("0\nargs: " + game + "|start\n").size() + 6001 + 5);
}

// A client that says nothing must neither hold up another client's request nor stay connected for
// good.
TEST_F(PipeServer, IdleClientTimesOutWhileAnotherIsServed)
{
    start();
    // This client neither sends nor ends its sending side, so only the server's request limit of
    // 1500 ms closes it. The read at the end allows 10000, so the server's limit comes first, and
    // "" (closed without a byte) can be told from a timeout on this side.
    std::optional<platform::LocalStream> idle = platform::ConnectLocalPipe(settings_.socketPath);
    ASSERT_TRUE(idle);
    EXPECT_EQ(ask("confirm"), "0\nargs: " + (root_ / "Game").string() + "|confirm\ndone\n");
    // The silent client is closed without an answer once its time is up.
    EXPECT_EQ(idle->readToEnd(1024, 10000).value_or("timed out on the client"), "");
}

// One caller holding its share of connections (silent ones here) gets no more: its next
// connection takes the place of its oldest silent one, while another caller is still served.
TEST_F(PipeServer, OneCallerCannotTakeEveryConnection)
{
    if (platform::CurrentUserId() != 0)
    {
        GTEST_SKIP() << "another user's client needs root";
    }
    // With a share of 2, the two silent connections below use it up, and the third connection of
    // the same user has to trade.
    settings_.maxConnectionsPerCaller = 2;
    // Long enough that the silent connections are still open when the request comes; had they
    // timed out by themselves, there would be nothing left to push out.
    settings_.requestTimeoutMilliseconds = 5000;
    settings_.allowedUsers.insert(65534);
    // The other user needs search permission on the temp folder to reach the socket inside it.
    std::filesystem::permissions(temp_.path(), std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    start();
    const auto probe = [&](const std::string& request)
    {
        std::string out;
        bool failed = false;
        platform::RunAndCapture(LUMARIS_PIPE_PROBE,
                                {LUMARIS_PIPE_PROBE, settings_.socketPath.string(), "65534", request}, out,
                                failed);
        return out;
    };
    std::string firstEnd;
    std::string secondEnd;
    // The probe returns only when its connection has ended, so each silent client needs a thread
    // of its own.
    std::thread first([&] { firstEnd = probe("--silent"); });
    // The first connection must be counted before the second is made; otherwise it would be open
    // which of them is the oldest and has to go.
    for (int i = 0; i < 2000 && ServerState().activeConnections < 1; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::thread second([&] { secondEnd = probe("--silent"); });
    for (int i = 0; i < 2000 && ServerState().activeConnections < 2; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(ServerState().activeConnections, 2);
    const std::string confirm = "0\nargs: " + (root_ / "Game").string() + "|confirm\ndone\n";
    EXPECT_EQ(probe("confirm"), confirm);
    first.join(); // pushed out for the request
    EXPECT_EQ(firstEnd, "closed\n");
    // This request comes from the test process itself, which is root here and so a different
    // caller with a share of its own.
    EXPECT_EQ(AskWithin(settings_.socketPath, "confirm"), confirm);
    stop();
    second.join();
}

// Silent connections of three allowed callers fill every connection; still, a caller holding
// fewer, root and a caller with none open are each answered, each pushing out the oldest
// silent connection of the caller holding the most.
TEST_F(PipeServer, SilentCallersCannotLockOthersOut)
{
    if (platform::CurrentUserId() != 0)
    {
        GTEST_SKIP() << "other users' clients need root";
    }
    settings_.requestTimeoutMilliseconds = 5000; // longer than the steps below take
    // The limits stay at their defaults, 8 connections in all and 3 per caller, and the
    // connections opened below are chosen to match them.
    settings_.allowedUsers = {1, 2, 3, 4, 65534};
    std::filesystem::permissions(temp_.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    start();
    const auto probe = [&](const std::string& user, const std::string& request)
    {
        std::string out;
        bool failed = false;
        platform::RunAndCapture(LUMARIS_PIPE_PROBE,
                                {LUMARIS_PIPE_PROBE, settings_.socketPath.string(), user, request}, out,
                                failed);
        return out;
    };
    std::vector<std::thread> silent;
    // Sized beforehand for the 8 connections of the first round and the 2 added later, so the
    // vector never moves its strings while probe threads write to them.
    std::vector<std::string> ends(10);
    // Another silent connection, once the server holds open - 1 (those just answered gone).
    const auto hold = [&](const std::string& user, int open)
    {
        for (int i = 0; i < 2000 && ServerState().activeConnections != open - 1; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The slot is taken before the thread is added and captured by value, as is the user: both
        // belong to this call, while the thread runs on after it returns.
        const std::size_t slot = silent.size();
        silent.emplace_back([&, user, slot] { ends[slot] = probe(user, "--silent"); });
        for (int i = 0; i < 2000 && ServerState().activeConnections != open; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(ServerState().activeConnections, open) << user;
    };
    int open = 0;
    // Fills all 8 connections in a known order of age: users 65534 and 1 hold three each, user 2
    // holds two.
    for (const char* user : {"65534", "65534", "65534", "1", "1", "1", "2", "2"})
    {
        hold(user, ++open);
    }
    const std::string confirm = "0\nargs: " + (root_ / "Game").string() + "|confirm\ndone\n";
    // User 2 holds two, fewer than the three of 65534 and of 1, so a silent connection of one of
    // those gives way. Once the answer is sent 7 connections remain, and the next hold brings them
    // back to 8.
    EXPECT_EQ(probe("2", "confirm"), confirm) << "a caller holding fewer";
    hold("3", 8);
    EXPECT_EQ(AskWithin(settings_.socketPath, "confirm"), confirm) << "root";
    hold("3", 8);
    // By now four users hold two silent connections each, and user 4 holds none, so one of those
    // eight goes.
    EXPECT_EQ(probe("4", "confirm"), confirm) << "a caller with none open";
    // What stays silent is closed when its time is up.
    stop();
    for (std::thread& thread : silent)
    {
        thread.join();
    }
    // A client that was pushed out and one that ran out of time see the same thing, a connection
    // closed without an answer. A slot no probe had written to would be empty and fail here.
    for (const std::string& end : ends)
    {
        EXPECT_EQ(end, "closed\n");
    }
}

// The rules by which a full table gives way, without sockets: who is refused and whom a new
// connection pushes out. No caller is refused while a caller holding as many or more waits
// silent.
TEST(ConnectionTable, GivesWayOnlyWithSilentConnections)
{
    // Four connections in all, two per caller. Each descriptor is -1 as no sockets are involved,
    // so a push-out is seen through requestArrived returning false.
    updater::ConnectionTable table(4, 2);
    const auto a1 = table.admit(10, -1);
    const auto a2 = table.admit(10, -1);
    const auto b1 = table.admit(11, -1);
    const auto b2 = table.admit(11, -1);
    ASSERT_TRUE(a1 && a2 && b1 && b2);
    // From here on both connections of caller 10 are running requests, which never give way; only
    // those of caller 11 are still silent.
    EXPECT_TRUE(table.requestArrived(a1));
    EXPECT_TRUE(table.requestArrived(a2));
    EXPECT_EQ(table.admit(10, -1), nullptr) << "at its own limit with nothing silent";
    const auto b3 = table.admit(11, -1);
    ASSERT_TRUE(b3) << "at its own limit, trading its oldest silent one";
    EXPECT_FALSE(table.requestArrived(b1));
    // An entry that was pushed out is still released by its holder, as a connection's reader does
    // once it finds that it must go.
    table.release(b1);
    // Caller 11 holds two connections, b2 and b3, both silent, and caller 12 holds none, so b2,
    // the older one, makes room.
    const auto c1 = table.admit(12, -1);
    ASSERT_TRUE(c1) << "full, a caller with none open";
    EXPECT_FALSE(table.requestArrived(b2));
    table.release(b2);
    // a1 a2 running (10), b3 silent (11), c1 silent (12): nobody holds more than 12.
    const auto c2 = table.admit(12, -1);
    ASSERT_TRUE(c2) << "full, nobody holding more: trading its own silent one";
    EXPECT_FALSE(table.requestArrived(c1));
    table.release(c1);
    EXPECT_TRUE(table.requestArrived(c2));
    // The table holds a1, a2, b3 and c2. Caller 12 has only the running c2, and caller 11 also
    // holds one, the silent b3, so b3 goes.
    const auto c3 = table.admit(12, -1);
    ASSERT_TRUE(c3) << "full, nothing of its own silent: one of a caller holding as many goes";
    EXPECT_FALSE(table.requestArrived(b3));
    table.release(b3);
    // a1 a2 running (10), c2 running and c3 silent (12).
    const auto r1 = table.admit(0, -1);
    ASSERT_TRUE(r1) << "root pushes out a silent connection of a caller holding more";
    EXPECT_FALSE(table.requestArrived(c3));
    table.release(c3);
    EXPECT_TRUE(table.requestArrived(r1));
    // All four places are taken by running requests (a1, a2, c2, r1), so nothing can give way and
    // d1 becomes a fifth entry.
    const auto d1 = table.admit(13, -1);
    ASSERT_TRUE(d1) << "a caller with none open, past the limit";
    EXPECT_TRUE(table.requestArrived(d1));
    EXPECT_EQ(table.admit(13, -1), nullptr) << "full, nothing silent";
    EXPECT_TRUE(table.admit(0, -1)) << "root, with nothing silent, past the limit";
    // The six are a1, a2, c2, r1, d1 and the last one of root. That one's returned pointer was
    // dropped at once, but the table keeps a shared pointer of its own until release.
    EXPECT_EQ(table.count(), 6u);

    // A caller holding fewer is never pushed out for one holding more.
    updater::ConnectionTable small(3, 3);
    const auto n1 = small.admit(20, -1);
    const auto n2 = small.admit(20, -1);
    // Three entries fill this table while caller 20, with two, is still below its own limit of 3.
    // The refusal below therefore comes from the full table and not from the caller's share.
    ASSERT_TRUE(n1 && n2 && small.admit(21, -1));
    EXPECT_TRUE(small.requestArrived(n1));
    EXPECT_TRUE(small.requestArrived(n2));
    EXPECT_EQ(small.admit(20, -1), nullptr) << "full, only a caller holding fewer waits silent";
}

// A child that never ends (and leaves a process of its own holding its output) is ended with
// its process group when its time is up; meanwhile, and afterwards, other requests are served.
TEST_F(PipeServer, AChildThatNeverEndsIsStoppedAndOthersAreServedMeanwhile)
{
    settings_.childTimeLimitSeconds = 1;
    start();
    // While this file exists the fake helper's "start" does not end, and it records the id of the
    // process it leaves behind in hang.pid; "confirm" is not affected.
    ASSERT_TRUE(platform::WriteFileAtomically(root_ / "Game" / "hang", ""));
    std::atomic<bool> stalledAnswered{false};
    std::string stalled;
    std::thread client([&] {
        stalled = AskWithin(settings_.socketPath, "start");
        // Set only after the answer is stored. The flag is atomic because the test reads it while
        // this thread runs; the string itself is read only after the join.
        stalledAnswered = true;
    });
    // hang.pid shows that the child is really running, so the "confirm" below is sent while the
    // other request is stalled.
    for (int i = 0; i < 2000 && !std::filesystem::exists(root_ / "Game" / "hang.pid"); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(std::filesystem::exists(root_ / "Game" / "hang.pid"));
    const std::string confirm = "0\nargs: " + (root_ / "Game").string() + "|confirm\ndone\n";
    EXPECT_EQ(AskWithin(settings_.socketPath, "confirm"), confirm);
    EXPECT_FALSE(stalledAnswered) << "the other request waited for the stalled one";
    client.join();
    EXPECT_EQ(stalled, "1\nerror: The update service stopped a request that took longer than 1 seconds.\n");
    // A file that cannot be read gives 0, which the next check turns into a failure instead of
    // polling a meaningless process id.
    const int left = std::stoi(platform::ReadWholeFileText(root_ / "Game" / "hang.pid").value_or("0"));
    ASSERT_GT(left, 0);
    bool ended = false;
    // The left-over process may take a moment to disappear after the answer has come, so its end
    // is polled for. The assignment inside the condition keeps the last result for the check
    // below.
    for (int i = 0; i < 2000 && !(ended = ProcessEnded(left)); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(ended) << "the stopped request left process " << left << " running";
    std::filesystem::remove(root_ / "Game" / "hang");
    EXPECT_EQ(AskWithin(settings_.socketPath, "confirm"), confirm);
}

// The real helper reading a caller's store: a FIFO, a link (to a file only the service may
// read, small or large) and a huge file where a signed record belongs are each refused at
// once, with an answer that tells nothing about a link's target, and the service answers the
// next request.
TEST_F(PipeServer, AStoreCannotStallOrMisleadTheService)
{
    settings_.helperProgram = LUMARIS_UPDATE_HELPER;
    // Longer than the 30 seconds AskWithin waits, so a helper stuck on one of these files would
    // show as "no answer" and not as a request stopped by its time limit.
    settings_.childTimeLimitSeconds = 60;
    start();
    const std::filesystem::path record = store_ / "State" / "channel.body";
    std::filesystem::create_directories(store_ / "State");
    const std::filesystem::path secretSmall = temp_ / "secret-small";
    const std::filesystem::path secretLarge = temp_ / "secret-large";
    ASSERT_TRUE(platform::WriteFileAtomically(secretSmall, "secret"));
    ASSERT_TRUE(platform::WriteFileAtomically(secretLarge, std::string(200000, 's')));
    std::filesystem::permissions(secretSmall, std::filesystem::perms::owner_read);
    std::filesystem::permissions(secretLarge, std::filesystem::perms::owner_read);
    // The FIFO and the links get the same words as a record that does not exist, so the answer
    // does not reveal whether a link's target exists or how large it is.
    const std::string missing = "1\nerror: The local store has no State/channel.body.\n";
    const struct
    {
        const char* what;
        // Run inside the loop, after State has been emptied, so each case starts from a fresh
        // folder.
        std::function<void()> make;
        std::string answer;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(mkfifo(record.c_str(), 0600), 0); }, missing},
        {"link to a small file", [&] { std::filesystem::create_symlink(secretSmall, record); }, missing},
        {"link to a large file", [&] { std::filesystem::create_symlink(secretLarge, record); }, missing},
        {"link as the folder", [&] {
             // Here State itself is the link, and the secret file is renamed so that
             // State/channel.body leads to a real file through it. This uses up secretSmall, so
             // the case must come after the one that links to that file.
             std::filesystem::remove_all(store_ / "State");
             std::filesystem::create_symlink(temp_.path(), store_ / "State");
             std::filesystem::rename(secretSmall, temp_ / "channel.body");
         }, missing},
        {"huge file", [&] {
             platform::File file = platform::File::open(record, platform::File::Access::Write,
                                                        platform::File::Disposition::CreateAlways);
             ASSERT_TRUE(file.valid());
             // Sets the size to 1 << 34 bytes, 16 GiB, without writing any data. It is a regular
             // file under the right name, so it gets past the refusal the others meet and is
             // turned down for its content.
             ASSERT_TRUE(file.truncate(std::uint64_t{1} << 34));
         }, "1\nerror: The local store's State/channel.body is not a signed record.\n"},
    };
    for (const auto& c : cases)
    {
        std::filesystem::remove_all(store_ / "State"); // a link goes as itself
        std::filesystem::create_directories(store_ / "State");
        c.make();
        EXPECT_EQ(AskWithin(settings_.socketPath, "install\t" + store_.string()), c.answer) << c.what;
        EXPECT_EQ(AskWithin(settings_.socketPath, "confirm"), "0\nconfirmed -\n") << c.what;
    }
}

// Another user's genuine store whose objects were replaced by sparse files of their listed
// sizes, asked to install through the service again and again: each copy that fails its
// check is deleted, so the install's disk holds nothing of them afterwards (no quarantine, no
// staging file); with the genuine objects back, the same caller's install goes through.
TEST_F(PipeServer, ACallersStoreCannotFillTheInstallsDisk)
{
    if (platform::CurrentUserId() != 0)
    {
        GTEST_SKIP() << "another user's client needs root";
    }
    constexpr unsigned kCaller = 65534;
    fetch_test::Site site;
    std::vector<std::string> objects;
    for (std::uint32_t seed = 40; seed < 43; ++seed)
    {
        // Different seeds give three different objects. At 400000 bytes each, even one copy left
        // behind would exceed the 65536 bytes allowed at the end.
        objects.push_back(fetch_test::Bytes(400000, seed));
    }
    const std::string id = site.publish(objects);
    updater::SupervisorOptions options;
    options.keys = site.keys;
    // A real fetch fills the store, so its records are genuine and the objects replaced below are
    // the only thing wrong with it.
    ASSERT_EQ(updater::UpdaterMain({"LumarisSupervisor", site.store().string(), "fetch", site.url(),
                                    "--install", site.install().string()},
                                   options),
              0);
    site.takeOutput();
    // Any of the three objects may be the first to fail, so the refusal for each is accepted. As a
    // set it takes the second putObjects call without growing.
    std::set<std::string> refusals;
    // lchown changes a link itself and not the file it leads to, which suits a walk over the whole
    // store.
    const auto giveAway = [&](const std::filesystem::path& path)
    { ASSERT_EQ(lchown(path.c_str(), kCaller, kCaller), 0) << path; };
    const auto putObjects = [&](bool genuine)
    {
        for (const std::string& bytes : objects)
        {
            const std::string object = launcher::Sha256HexOfText(bytes);
            const std::filesystem::path path = site.store() / "Objects" / object;
            platform::File file = platform::File::open(path, platform::File::Access::Write,
                                                       platform::File::Disposition::CreateAlways);
            ASSERT_TRUE(file.valid());
            // Truncating the emptied file gives it the listed size but only zero bytes, so the
            // size matches and the hash in its name does not.
            ASSERT_TRUE(genuine ? file.write(bytes) : file.truncate(bytes.size()));
            giveAway(path);
            refusals.insert("1\nerror: The local store's object " + object +
                            " failed verification and was deleted.\n");
        }
    };
    putObjects(false);
    // The walk below yields only what lies inside the store, so the store folder is handed over
    // separately. The service accepts a folder only if it is the caller's own.
    giveAway(site.store());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(site.store()))
    {
        giveAway(entry.path());
    }
    // Two separate folders have to let the other user through: one holds the store, the other the
    // socket.
    for (const std::filesystem::path& folder : {site.folder.path(), temp_.path()})
    {
        std::filesystem::permissions(folder, std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
    }
    // Set before the server starts, so that the helper, run as its child, finds the test site's
    // keys in its environment.
    setenv("LUMARIS_TEST_CHANNEL_KEY", site.keys.channel.c_str(), 1);
    setenv("LUMARIS_TEST_RELEASE_KEY", site.keys.release.c_str(), 1);
    settings_.helperProgram = LUMARIS_KEYED_HELPER;
    settings_.childTimeLimitSeconds = 120;
    settings_.allowedUsers.insert(kCaller);
    start();
    const auto install = [&]
    {
        std::string out;
        bool failed = false;
        platform::RunAndCapture(LUMARIS_PIPE_PROBE,
                                {LUMARIS_PIPE_PROBE, settings_.socketPath.string(), std::to_string(kCaller),
                                 "install\t" + site.store().string()},
                                out, failed);
        return out;
    };
    // Everything the install holds in files, in bytes.
    const auto held = [&]
    {
        std::uint64_t bytes = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ / "Game"))
        {
            // is_regular_file follows links, so links are ruled out separately; otherwise the size
            // of a target would be counted as held here.
            bytes += entry.is_regular_file() && !entry.is_symlink() ? entry.file_size() : 0;
        }
        return bytes;
    };
    // The false objects stay in the caller's store, so each run meets them again; copies that were
    // kept would add up over the four runs.
    for (int run = 0; run < 4; ++run)
    {
        const std::string answer = install();
        EXPECT_EQ(refusals.count(answer), 1u) << answer;
    }
    EXPECT_LT(held(), 65536u) << "the install keeps copies of the caller's objects";
    const std::filesystem::path quarantine = root_ / "Game" / "Staging" / "Quarantine";
    EXPECT_TRUE(!std::filesystem::exists(quarantine) || std::filesystem::is_empty(quarantine));

    putObjects(true);
    const std::string answer = install();
    // rfind with position 0 matches only at the very start, so this checks that the exit code is
    // 0.
    EXPECT_EQ(answer.rfind("0\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("activated " + id + "\n"), std::string::npos) << answer;
    stop();
    unsetenv("LUMARIS_TEST_CHANNEL_KEY");
    unsetenv("LUMARIS_TEST_RELEASE_KEY");
}

// Checks each rule that lets a caller in by itself, first on CallerAllowed alone and then through
// a running server.
TEST_F(PipeServer, CallerThatIsNotAllowedIsRefused)
{
    platform::PeerIdentity stranger{1, 54321, 54321};
    EXPECT_FALSE(updater::CallerAllowed(settings_, stranger));
    settings_.allowedUsers.insert(54321);
    EXPECT_TRUE(updater::CallerAllowed(settings_, stranger));
    // The user entry is removed before the group is set, so that the next result rests on the
    // group alone.
    settings_.allowedUsers.clear();
    settings_.allowedGroup = 54321;
    EXPECT_TRUE(updater::CallerAllowed(settings_, stranger));
    settings_.allowedGroup.reset();
    // Both lists are empty again, so only the rule for the server's own user can let this caller
    // in.
    EXPECT_TRUE(updater::CallerAllowed(settings_, {1, platform::CurrentUserId(), 0}));

    if (platform::CurrentUserId() != 0)
    {
        GTEST_SKIP() << "another user's client needs root";
    }
    constexpr const char* kNobody = "65534";
    start();
    const auto probe = [&](const char* user, const std::string& request)
    {
        std::string out;
        bool failed = false;
        platform::RunAndCapture(LUMARIS_PIPE_PROBE,
                                {LUMARIS_PIPE_PROBE, settings_.socketPath.string(), user, request}, out,
                                failed);
        return out;
    };
    EXPECT_EQ(probe("-", "confirm"), "0\nargs: " + (root_ / "Game").string() + "|confirm\ndone\n");
    // A refused caller gets no bytes at all, not even an error line.
    EXPECT_EQ(probe(kNobody, "confirm"), "");
    stop();

    // An allowed caller still gets only folders it may open itself.
    settings_.allowedUsers.insert(65534);
    // Only the owner may open the store now, while the temp folder stays passable so that the
    // other user can still reach the socket.
    std::filesystem::permissions(store_, std::filesystem::perms::owner_all);
    std::filesystem::permissions(temp_.path(),
                                 std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    start();
    EXPECT_EQ(probe(kNobody, "install\t" + store_.string()),
              "2\nerror: the folder must be an existing absolute path\n");
    // The same folder is accepted for the probe run with "-", so the refusal above came from the
    // caller's rights and not from the folder.
    EXPECT_EQ(probe("-", "install\t" + store_.string()).substr(0, 2), "0\n");
}

// The second server must give up with 1 and leave the first one undisturbed, which then still ends
// with 0. The call runs on the test's own thread, so it has to return by itself.
TEST_F(PipeServer, SecondServerOfTheSameNameFails)
{
    start();
    EXPECT_EQ(updater::ServeUpdatePipe(settings_), 1);
    stop();
    EXPECT_EQ(result_, 0);
}

// Runs the whole service with a short idle limit and follows its reported state from running to
// stopped.
TEST_F(PipeServer, ServiceStopsWhenIdleAndReportsItsStates)
{
    // Set before the service thread starts, because changing the environment while another thread
    // reads it is not safe.
    setenv("LUMARIS_SERVICE_DIR", temp_.path().c_str(), 1);
    updater::ServiceTimings timings;
    timings.idleLimitMilliseconds = 300;
    timings.idleCheckMilliseconds = 20;
    std::thread service([&] { updater::UpdateServiceMain(settings_, timings); });
    WaitForPipe(settings_.socketPath);
    const std::optional<platform::ServiceStatus> running = platform::QueryServiceStatus("LumarisUpdate");
    ASSERT_TRUE(running);
    EXPECT_EQ(running->state, platform::ServiceState::Running);
    // A request in flight keeps it up; it stops on its own afterwards.
    EXPECT_EQ(ask("rollback").substr(0, 2), "0\n");
    // Nothing asks the service to stop, so this join returns only because the idle limit of 300 ms
    // ends it.
    service.join();
    EXPECT_EQ(platform::QueryServiceStatus("LumarisUpdate")->state, platform::ServiceState::Stopped);
    EXPECT_FALSE(std::filesystem::exists(settings_.socketPath));
    ServerState().stopRequested = false;
    unsetenv("LUMARIS_SERVICE_DIR");
}

// The unit's stop waits for the request under way: its stop timeout outlasts the request limit.
TEST(UpdateServiceUnit, StopTimeoutOutlastsTheRequestLimit)
{
    const std::string unit = platform::ReadWholeFileText(LUMARIS_SERVICE_UNIT).value_or("");
    const auto value = [&](const std::string& key)
    {
        // The leading line break makes a key match only at the start of a line. In
        // "[Service]\nTimeoutStopSec=90\n" the match is at 9 and the key has 15 characters, so the
        // value starts at 25 and is 27 - 9 - 1 - 15 = 2 long. On a last line without a line break
        // the length is huge and substr stops at the end of the text.
        const std::size_t at = unit.find("\n" + key);
        return at == std::string::npos
                   ? std::string()
                   : unit.substr(at + 1 + key.size(), unit.find('\n', at + 1) - at - 1 - key.size());
    };
    const std::string stop = value("TimeoutStopSec=");
    const std::string limit = value("Environment=LUMARIS_UPDATE_REQUEST_SECONDS=");
    ASSERT_FALSE(stop.empty() || limit.empty()) << unit;
    // stoul stops at the first character that is not a digit, so a value with a unit such as
    // "2min" would be compared as 2; only plain seconds are let through.
    ASSERT_EQ(stop.find_first_not_of("0123456789"), std::string::npos) << "whole seconds: " << stop;
    EXPECT_GT(std::stoul(stop), std::stoul(limit));
}

// A stop that arrives during a request is reported at once as pending, but the client still gets
// its full answer before the service counts as stopped.
TEST_F(PipeServer, StopDuringARequestAnswersItFirst)
{
    setenv("LUMARIS_SERVICE_DIR", temp_.path().c_str(), 1);
    std::thread service([&] { updater::UpdateServiceMain(settings_, updater::ServiceTimings{}); });
    WaitForPipe(settings_.socketPath);
    std::string answer;
    std::thread client([&] { answer = ask("rollback"); });
    // The stop may only be requested once the client is connected; any earlier and there would be
    // no request under way for it to wait for.
    while (ServerState().activeConnections == 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    updater::UpdateServiceControlStop();
    EXPECT_EQ(platform::QueryServiceStatus("LumarisUpdate")->state, platform::ServiceState::StopPending);
    client.join();
    service.join();
    EXPECT_EQ(answer, "0\nargs: " + (root_ / "Game").string() + "|rollback\ndone\n");
    EXPECT_EQ(platform::QueryServiceStatus("LumarisUpdate")->state, platform::ServiceState::Stopped);
    ServerState().stopRequested = false;
    unsetenv("LUMARIS_SERVICE_DIR");
}

// The helper program itself serving a console pipe.
TEST_F(PipeServer, HelperProgramServesItsPipe)
{
    setenv("LUMARIS_SERVICE_DIR", temp_.path().c_str(), 1);
    std::string out;
    bool failed = false;
    EXPECT_EQ(platform::RunAndCapture(LUMARIS_UPDATE_HELPER,
                                      {LUMARIS_UPDATE_HELPER, "--service", root_.string()}, out, failed),
              1);
    EXPECT_EQ(out, "");
    // "Install" is a relative path, which is refused with code 2 before anything is served.
    EXPECT_EQ(platform::RunAndCapture(LUMARIS_UPDATE_HELPER, {LUMARIS_UPDATE_HELPER, "--serve", "Install"},
                                      out, failed),
              2);
    EXPECT_EQ(out, "error: the install folder must be absolute and hold Game and Launcher\n");

    platform::SpawnOptions options;
    options.nullStandardInput = true;
    // Spawned without waiting, since "--serve" goes on running until it is told to end. It takes
    // no socket path, so the test looks for it at the default pipe path of its name.
    const std::optional<int> helper = platform::SpawnProcess(
        LUMARIS_UPDATE_HELPER, {LUMARIS_UPDATE_HELPER, "--serve", root_.string()}, options);
    ASSERT_TRUE(helper);
    const std::filesystem::path socket = platform::LocalPipePath("LumarisUpdate");
    WaitForPipe(socket);
    // The child is the helper itself, run against the install's Launcher folder.
    EXPECT_EQ(Ask(socket, "install-launcher\t" + store_.string() + "\n"),
              "1\nerror: The launcher is not signed by Lumaris.\n");
    EXPECT_EQ(Ask(socket, "rollback\n"),
              "1\nerror: There is no previous release.\n");
    kill(*helper, SIGTERM);
    // Waits for the helper to be gone before the test's folders are removed, and reaps it.
    platform::WaitForChild(*helper);
    unsetenv("LUMARIS_SERVICE_DIR");
}

// Calls the helper's entry point inside the test process. Usage errors and unknown commands return
// 2, asking for help returns 0, and a verb that ran and failed returns 1.
TEST(UpdateHelperCommandLine, UsageAndUnknownCommands)
{
    platform::TestTempFolder temp;
    std::string out;
    EXPECT_EQ(updater::UpdateHelperMain({"helper"}, out), 2);
    // The supervisor's line, unchanged: the helper refuses its network forms as unknown commands.
    EXPECT_EQ(out, updater::kCommandLineUsage);
    out.clear();
    EXPECT_EQ(updater::UpdateHelperMain({"helper", "--serve"}, out), 2);
    EXPECT_EQ(out, updater::kCommandLineUsage);
    // Its own verbs and switches, not the supervisor's network ones.
    out.clear();
    EXPECT_EQ(updater::UpdateHelperMain({"helper", "--help"}, out), 0);
    for (const char* form :
         {"install <local store>", "repair-from", "verify", "rollback", "start", "confirm", "resolve",
          "install-launcher", "--serve <install root>", "--service <install root>"})
    {
        EXPECT_NE(out.find(form), std::string::npos) << form;
    }
    EXPECT_EQ(out.find(" fetch "), std::string::npos);
    EXPECT_EQ(out.find("<channel url>"), std::string::npos);
    // Besides the network verbs, a "--channel" without its value and a misspelt switch must be
    // refused as a whole, rather than run as an install with the rest ignored.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"helper", (temp / "r").string(), "update", "https://x/"},
          {"helper", (temp / "r").string(), "fetch", "https://x/"},
          {"helper", (temp / "r").string(), "install", "s", "--channel"},
          {"helper", (temp / "r").string(), "install", "s", "--chanel", "x"}})
    {
        out.clear();
        EXPECT_EQ(updater::UpdateHelperMain(args, out), 2);
        EXPECT_EQ(out, "unknown command\n");
    }
    // Even the refused commands above have laid out the folders of an install under the given
    // root, in contrast to install-launcher below.
    EXPECT_TRUE(std::filesystem::is_directory(temp / "r" / "Objects"));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "r" / "Staging"));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "r" / "State"));
    // install-launcher creates nothing under the launcher root before its verb runs.
    out.clear();
    EXPECT_EQ(updater::UpdateHelperMain(
                  {"helper", (temp / "L").string(), "install-launcher", (temp / "none").string()}, out),
              1);
    EXPECT_EQ(out, "error: The launcher is not signed by Lumaris.\n");
    EXPECT_FALSE(std::filesystem::exists(temp / "L"));
}

} // namespace
