// LumarisSupervisor's command line end to end: fetch, its check and repair forms, and tidy,
// against the test update server.

#include "updater/supervisor_output.h"
#include "updater/supervisor_command.h"

#include "platform/process_spawn.h"
#include "updater/fetch_test_site.h"
#include "updater/install_state.h"
#include "updater/store_records.h"
#include "shared/launcher_helpers.h"

#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;
using fetch_test::Bytes;

// A carried build's game.exe that answers the runtime contract as a build of runtime would.
std::string SupervisorCommandStandInGame(const std::string& runtime)
{
    return "#!/bin/sh\n[ \"$1\" = --runtime-contract ] && printf '" + runtime + "\\n' > \"$2\"\n";
}

// Fixture that calls UpdaterMain in the test process and checks three things after each command:
// the exit code, the text collected by the site, and the files left in the store or the install.
// The helpers only build argument lists, so a test sees the same parsing and exit codes as the
// real command line.
class SupervisorTest : public ::testing::Test
{
  protected:
    // Takes the arguments by value because the program name is inserted in front of them, as
    // UpdaterMain expects in args[0]. An empty list therefore still reaches it with one element.
    int run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "LumarisSupervisor");
        updater::SupervisorOptions options;
        // The records are signed by the test site, so its keys have to be the ones the command
        // verifies with; otherwise each published release and channel would be refused.
        options.keys = site.keys;
        // Far shorter than the 30 second default, so the test that holds the store lock sees the
        // command give up after 300 ms.
        options.lockPatience = std::chrono::milliseconds(300);
        return updater::UpdaterMain(args, options);
    }
    // Puts the extra options after the complete regular command, so a test can add a flag such as
    // --check or deliberately leave an option without its value.
    int fetch(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{site.store().string(), "fetch", site.url(), "--install", site.install().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    int tidy() { return run({site.store().string(), "tidy", "--install", site.install().string()}); }
    // Returns the last count lines, for output whose earlier progress lines vary. The output is
    // expected to end in a newline, which is why the search runs count + 1 times: the first hit is
    // that final newline. For "a\nb\nc\n" and 2 the hits are at 5, 3 and 1, and the text from 2 on
    // is "b\nc\n". If the search runs out of newlines, as for "b\nc\n", the whole text comes back.
    std::string lastLines(std::string output, std::size_t count)
    {
        std::size_t at = output.size();
        for (std::size_t i = 0; i <= count && at != std::string::npos && at > 0; ++i)
        {
            at = output.rfind('\n', at - 1);
        }
        return at == std::string::npos ? output : output.substr(at + 1);
    }

    // GoogleTest builds a new fixture object for each test, so every test starts with its own site
    // object. As a base class member it is also ready before the members of a derived fixture are
    // initialized, which root in InstalledTest relies on.
    fetch_test::Site site;
};

// Separates the two kinds of failure: a command line that cannot be accepted gives 2, while a
// well-formed command that cannot be carried out gives 1 and an "error: " line.
TEST_F(SupervisorTest, UsageAndUnknownCommands)
{
    // With nothing after the program name the usage text is printed as well, but the exit code is
    // 2; only an explicit --help makes the same kind of text a success.
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(site.takeOutput(), updater::kCommandLineUsage);
    EXPECT_EQ(run({"--help"}), 0);
    const std::string usage = site.takeOutput();
    for (const char* form : {" fetch <channel url> --install ", " tidy --install ",
                             " install-launcher <folder with "
                             "LumarisLauncher, manifest.txt, manifest.sig>",
                             " verify | rollback | start | confirm"})
    {
        EXPECT_NE(usage.find(form), std::string::npos) << form;
    }
    EXPECT_EQ(usage.find(".exe"), std::string::npos);
    const fs::path root = site.folder / "root";
    // Verbs are matched with their case: "update" is a verb further down, "Update" is not. The
    // root did not exist before this call, so the folders checked next show that it is prepared
    // even when the verb turns out to be unknown.
    EXPECT_EQ(run({root.string(), "Update", "https://x/"}), 2);
    EXPECT_EQ(site.takeOutput(), "unknown command\n");
    EXPECT_TRUE(fs::is_directory(root / "Objects") && fs::is_directory(root / "Staging") &&
                fs::is_directory(root / "State"));
    // Whatever the command did with the lock, no lock file may stay behind in a root where no verb
    // ran.
    EXPECT_FALSE(fs::exists(root / "State" / "lock"));
    // Here the verb lacks its argument, which is a command line error. Below, the same verb with
    // an argument gets past parsing and fails with 1 because the root has no install.
    EXPECT_EQ(run({root.string(), "resolve"}), 2);
    // --limit needs a value and --fast is no option at all; both end as command line errors.
    EXPECT_EQ(fetch({"--limit"}), 2);
    EXPECT_EQ(fetch({"--fast"}), 2);
    // Drops the text of the three rejected commands, whose wording is not under test, so that the
    // next comparison sees only its own output.
    site.takeOutput();
    EXPECT_EQ(run({root.string(), "update", "http://example.com/live"}), 1);
    EXPECT_EQ(site.takeOutput(), "error: The channel must use HTTPS.\n");
    EXPECT_EQ(run({root.string(), "resolve", "x"}), 1);
    EXPECT_EQ(site.takeOutput(), "error: Nothing is installed.\n");
    EXPECT_EQ(run({root.string(), "repair", site.url()}), 1);
    EXPECT_EQ(site.takeOutput(), "error: Nothing is installed.\n");
}

// Follows one store through its life: filled by fetch, kept while the install still needs it,
// emptied once the install has the release. The install state is written by hand here, since no
// update runs, and each change to it alters what fetch and tidy may do.
TEST_F(SupervisorTest, FetchBringsTheReleaseThenReportsUpToDateAndTidies)
{
    const std::string id = site.publish({Bytes(30000, 1), Bytes(20000, 2)}, 5);
    // The check only reports. That it brings no objects shows in the next fetch, which still has
    // to download all 30000 + 20000 = 50000 bytes.
    EXPECT_EQ(fetch({"--check"}), 0);
    EXPECT_EQ(site.takeOutput(), "release " + id + "\ninstalled build not accepted\n");

    EXPECT_EQ(fetch(), 0);
    const std::string output = site.takeOutput();
    EXPECT_TRUE(output.find("progress ") != std::string::npos) << output;
    EXPECT_EQ(lastLines(output, 2), "fetched " + id + "\ndownloaded 50000\n");
    EXPECT_TRUE(fs::exists(site.store() / "Releases" / id / "release.body"));
    EXPECT_TRUE(fs::exists(site.store() / "State" / "channel.sig"));
    // Counts the entries of the folder: one file for each of the two published objects and no
    // partial downloads left among them.
    EXPECT_EQ(std::distance(fs::directory_iterator(site.store() / "Objects"), fs::directory_iterator()), 2);

    // Again: everything is in the store already.
    EXPECT_EQ(fetch(), 0);
    EXPECT_EQ(lastLines(site.takeOutput(), 2), "fetched " + id + "\ndownloaded 0\n");

    // The store holds a release the install has not taken: tidy keeps it.
    EXPECT_EQ(tidy(), 0);
    EXPECT_EQ(site.takeOutput(), "kept\n");

    // Once the install has taken it, fetch is up to date and empties the store, and so does tidy.
    fs::create_directories(site.install() / "State");
    updater::InstallState state;
    // Equal to the generation the channel was published with, so the channel is neither newer nor
    // older than what the install has seen.
    state.generation = 5;
    state.seen = id;
    state.active = id;
    updater::WriteInstallState(site.install(), state);
    // The active release is now the one in the store, so the store has served its purpose. With
    // the same store and no install state, the earlier tidy answered "kept".
    EXPECT_EQ(tidy(), 0);
    EXPECT_EQ(site.takeOutput(), "tidied\n");
    EXPECT_TRUE(fs::is_empty(site.store() / "Objects"));
    EXPECT_EQ(fetch(), 0);
    EXPECT_EQ(site.takeOutput(), "up to date\ndownloaded 0\n");
    // Marks the state a rollback leaves behind. The check then names the hold instead of the plain
    // "up to date", although release and generation are unchanged.
    state.held = true;
    updater::WriteInstallState(site.install(), state);
    EXPECT_EQ(fetch({"--check"}), 0);
    EXPECT_EQ(site.takeOutput(), "up to date (held after rollback)\n");
    // The install now claims to have seen generation 6 while the channel still offers 5. A channel
    // may not go backwards, so fetch fails instead of calling the install up to date.
    state.generation = 6;
    updater::WriteInstallState(site.install(), state);
    EXPECT_EQ(fetch(), 1);
    EXPECT_EQ(site.takeOutput(), "error: Refused an older channel generation.\n");
}

// A link where a release's folder goes (Releases, or Releases/<id>) is never written through:
// fetch and update refuse it as they refuse one at Objects or Staging.
TEST_F(SupervisorTest, ALinkWhereAReleaseFolderGoesIsRefused)
{
    const std::string id = site.publish({Bytes(3000, 4)}, 5);
    const fs::path outside = site.folder / "outside";
    fs::create_directories(outside);
    struct Case
    {
        fs::path root;
        std::vector<std::string> args;
    };
    // The same link is tried with both verbs that write release folders: fetch does so in the
    // download store and update in the install.
    const std::vector<Case> cases = {
        {site.store(), {site.store().string(), "fetch", site.url(), "--install", site.install().string()}},
        {site.install(), {site.install().string(), "update", site.url()}},
    };
    for (const Case& c : cases)
    {
        // The order matters: the first round puts the link at Releases itself, and only after it
        // has been removed can the second round create Releases as a real folder and put the link
        // one level deeper.
        for (const fs::path& at : {fs::path("Releases"), fs::path("Releases") / id})
        {
            fs::create_directories((c.root / at).parent_path());
            fs::create_symlink(outside, c.root / at);
            EXPECT_EQ(run(c.args), 1) << c.args[1] << " " << at;
            // Only the end is compared, because other lines may come before the error. The path in
            // the message is that of the link, not of the folder it points to.
            const std::string output = site.takeOutput();
            EXPECT_TRUE(output.ends_with("error: create_directories: " + (c.root / at).string() + " is a link\n"))
                << output;
            EXPECT_TRUE(fs::is_empty(outside)) << c.args[1] << " " << at;
            // Removes the link and not its target, so outside stays in place for the next round.
            fs::remove(c.root / at);
        }
    }
}

// Mirror 0 answers the object with an error and mirror 1 cuts every answer short, yet the object
// must arrive whole, without a byte being counted twice.
TEST_F(SupervisorTest, FetchSkipsAFailingMirrorAndResumesACutDownload)
{
    const std::string bytes = Bytes(100000, 3);
    const std::string id = site.publish({bytes});
    // Publishing content that is already there is used here to learn its object id, which the
    // faults, the requests and the store path are all named by.
    const std::string object = site.site.publishObject(bytes);
    // Publishes the channel again with mirror 1 as a source, so that fetch learns of a second
    // place to ask; the command line only gives it mirror 0. The lambda is called on the spot just
    // to fill in the spec.
    site.site.publishChannel(update_server::WriteChannelBody([&] {
        update_server::ChannelSpec spec;
        spec.release = id;
        spec.sources = std::vector<std::string>{site.url(1)};
        return spec;
    }()));
    // The server hands out what was last put on it, so the changed channel has to be uploaded
    // before fetch runs.
    site.server.putAll(site.site.files());
    // The number after @ is the mirror the fault applies to. The second fault ends an answer after
    // 40000 bytes, and it does so for each request, not just the first.
    site.server.addFault(update_server::ParseFault("status:503@0=objects/" + object));
    site.server.addFault(update_server::ParseFault("cut:40000@1=objects/" + object));
    EXPECT_EQ(fetch(), 0);
    EXPECT_EQ(lastLines(site.takeOutput(), 2), "fetched " + id + "\ndownloaded 100000\n");
    EXPECT_EQ(platform::ReadWholeFileText(site.store() / "Objects" / object), bytes);
    std::vector<std::string> onMirror1;
    for (const auto& request : site.server.requests())
    {
        if (request.mirror == 1 && request.path == "objects/" + object)
        {
            onMirror1.push_back(request.range);
        }
    }
    // Range ends are inclusive, so the first request asks for all 100000 bytes. Cut at 40000, it
    // is resumed at 40000, cut again and resumed at 80000, where the remaining 20000 bytes fit
    // under the cut.
    EXPECT_EQ(onMirror1, (std::vector<std::string>{"bytes=0-99999", "bytes=40000-99999", "bytes=80000-99999"}));
    // The pointer's mirrors are kept in the store, and the mirror that failed is remembered.
    EXPECT_EQ(platform::ReadWholeFileText(site.store() / "State" / "mirrors"), site.url(1) + "\n");
    // An absent file becomes an empty text, so the check below fails with a message instead of
    // throwing. Only the end of the line is compared, since what stands before the address is not
    // fixed here.
    const std::string failed = platform::ReadWholeFileText(site.store() / "State" / "sources").value_or("");
    std::string failedLine = " ";
    failedLine += site.url(0);
    failedLine += "\n";
    EXPECT_TRUE(failed.ends_with(failedLine)) << failed;
}

// Covers which installs a rollout reaches, and that the store and install folders given on the
// command line cannot trade places or be absent.
TEST_F(SupervisorTest, RolloutAndStoreRoles)
{
    const std::string id = site.publish({Bytes(1000, 4)});
    update_server::ChannelSpec spec;
    spec.release = id;
    // One above the generation the install state gets below. The release would thus be an ordinary
    // update if the rollout did not hold it back.
    spec.generation = 2;
    spec.rollout = std::make_pair(std::uint64_t{0}, std::string("salt"));
    site.site.publishChannel(update_server::WriteChannelBody(spec));
    site.server.putAll(site.site.files());
    fs::create_directories(site.install() / "State");
    updater::InstallState state;
    state.generation = 1;
    // Has the length of a real id but names no published release, so the install counts as having
    // something else active and is not simply up to date.
    state.seen = state.active = std::string(64, 'a');
    updater::WriteInstallState(site.install(), state);
    EXPECT_EQ(fetch(), 0);
    EXPECT_EQ(site.takeOutput(), "up to date (this release has not reached this install yet)\ndownloaded 0\n");

    // A damaged install state is a fresh install, which every rollout reaches.
    ASSERT_TRUE(platform::WriteFileAtomically(site.install() / "State" / "state", "broken"));
    EXPECT_EQ(fetch(), 0);
    EXPECT_EQ(lastLines(site.takeOutput(), 2), "fetched " + id + "\ndownloaded 1000\n");
    // ... and never lets tidy empty a store.
    EXPECT_EQ(tidy(), 0);
    // Nothing is printed, unlike the "kept" a readable state can give, and the exit code is still
    // 0. The state cannot prove that the install took the release, so the objects must stay.
    EXPECT_EQ(site.takeOutput(), "");
    EXPECT_FALSE(fs::is_empty(site.store() / "Objects"));

    // The install is passed as the store as well. Accepting it would let a command that fills and
    // empties a download store work on the installed objects.
    EXPECT_EQ(run({site.install().string(), "fetch", site.url(), "--install", site.install().string()}), 1);
    EXPECT_EQ(site.takeOutput(), "error: The download store is an install, not a store.\n");
    EXPECT_EQ(run({site.store().string(), "tidy", "--install", (site.folder / "none").string()}), 1);
    EXPECT_EQ(site.takeOutput(), "error: The install does not exist.\n");
}

// With --repair, fetch goes by the objects of the active release in the install, not by what is
// new on the channel, and puts the replacements into the store.
TEST_F(SupervisorTest, RepairFetchBringsDamagedObjects)
{
    const std::string good = Bytes(2000, 5);
    const std::string damaged = Bytes(3000, 6);
    const std::string id = site.publish({good, damaged});
    EXPECT_EQ(fetch({"--repair"}), 1);
    EXPECT_EQ(site.takeOutput(), "error: Nothing is installed.\n");

    // Writes the site out as files so that the signed release folder can be moved into the
    // install, which then holds a genuine release without an update having run.
    site.site.writeTo(site.folder / "site");
    fs::create_directories(site.install() / "Releases");
    fs::create_directories(site.install() / "Objects");
    fs::create_directories(site.install() / "State");
    fs::rename(site.folder / "site" / "releases" / id, site.install() / "Releases" / id);
    const std::string goodId = site.site.publishObject(good);
    const std::string damagedId = site.site.publishObject(damaged);
    ASSERT_TRUE(platform::WriteFileAtomically(site.install() / "Objects" / goodId, good));
    // The damage keeps the size of 3000 bytes, so it can only be found by reading the content.
    ASSERT_TRUE(platform::WriteFileAtomically(site.install() / "Objects" / damagedId, Bytes(3000, 7)));
    updater::InstallState state;
    state.generation = 1;
    state.seen = state.active = id;
    updater::WriteInstallState(site.install(), state);
    // Together with --repair, --check does not stop the download, as it does alone. Only the
    // damaged object of 3000 bytes is brought; the intact one of 2000 is not.
    EXPECT_EQ(fetch({"--repair", "--check"}), 0);
    EXPECT_EQ(lastLines(site.takeOutput(), 3), "fetched repair\ndamaged 1\ndownloaded 3000\n");
    EXPECT_EQ(platform::ReadWholeFileText(site.store() / "Objects" / damagedId), damaged);
}

// Takes verify through its outcomes in order: nothing installed, intact, damaged, and a stored
// release that fails its own check. Each step changes the install the previous one left.
TEST_F(SupervisorTest, VerifyReportsDamageAndRefreshesTheRecords)
{
    const fs::path root = site.install();
    // Having no release is not a failure. This first command also prepares the root, and the files
    // written below go into its Objects and State folders.
    EXPECT_EQ(run({root.string(), "verify"}), 0);
    EXPECT_EQ(site.takeOutput(), "no active release\n");

    const std::string first = Bytes(2000, 5);
    const std::string second = Bytes(3000, 6);
    const std::string id = site.publish({first, second});
    site.site.writeTo(site.folder / "site");
    fs::create_directories(root / "Releases");
    fs::rename(site.folder / "site" / "releases" / id, root / "Releases" / id);
    const std::string firstId = site.site.publishObject(first);
    const std::string secondId = site.site.publishObject(second);
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Objects" / firstId, first));
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Objects" / secondId, second));
    ASSERT_TRUE(platform::CreateFolders(root / "Runtime"));
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Runtime" / "game.exe", "game"));
    updater::InstallState state;
    state.generation = 1;
    state.seen = state.active = id;
    state.runtime = launcher::Sha256HexOfText("game"); // a build Setup installed
    updater::WriteInstallState(root, state);

    // Intact: one record per object in id order, whatever the records held before.
    ASSERT_TRUE(platform::WriteFileAtomically(root / "State" / "verified", std::string(64, 'a') + " 1 2 3\n"));
    // An extra argument does not make verify reject the command line.
    EXPECT_EQ(run({root.string(), "verify", "ignored"}), 0);
    EXPECT_EQ(site.takeOutput(), "verified " + id + "\n");
    const updater::VerifiedCache records = updater::ReadVerifiedCache(root);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records.contains(firstId) && records.contains(secondId));

    // A corrupted object (same size) and a missing game build: both named, no verified line,
    // exit code 3, and the damaged object's record goes.
    std::string bad = second;
    // Flips a single bit, so the size stays 3000 and only the content differs.
    bad[100] ^= 1;
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Objects" / secondId, bad));
    fs::remove(root / "Runtime" / "game.exe");
    EXPECT_EQ(run({root.string(), "verify"}), 3);
    EXPECT_EQ(site.takeOutput(), "damaged " + secondId + "\ndamaged runtime game.exe\n");
    EXPECT_EQ(updater::ReadVerifiedCache(root).size(), 1u);
    EXPECT_TRUE(updater::ReadVerifiedCache(root).contains(firstId));

    // A stored release that no longer verifies ends the verb with its error.
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Releases" / id / "release.body", "changed"));
    // Exit code 1 and not 3: the list of objects to check comes from the release record, so
    // without a valid record there is no damage to report, only an error.
    EXPECT_EQ(run({root.string(), "verify"}), 1);
    EXPECT_EQ(site.takeOutput(), "error: The stored release " + id + " does not verify.\n");
}

// An install of two published releases, the second active, each on its own game build.
class InstalledTest : public SupervisorTest
{
  protected:
    // Builds by hand what two updates would leave: both release folders, their objects, two game
    // builds and a state that is not yet confirmed. A fatal assertion in here keeps the test body
    // from running.
    void SetUp() override
    {
        older = site.publish({Bytes(2000, 1), Bytes(1000, 2)});
        // Shares its first object with older, so three objects serve both releases: the 2000 byte
        // one is common, the 1000 byte one belongs to older alone and the 1500 byte one to newer
        // alone. Tests damage one or the other to hit a particular release.
        newer = site.publish({Bytes(2000, 1), Bytes(1500, 3)}, 2);
        site.site.writeTo(site.folder / "site");
        fs::create_directories(root / "Releases");
        // Has to come before the objects are written, since it creates the folder they go into.
        updater::PrepareRoot(root);
        for (const std::string& id : {older, newer})
        {
            fs::rename(site.folder / "site" / "releases" / id, root / "Releases" / id);
        }
        for (const std::string& bytes : {Bytes(2000, 1), Bytes(1000, 2), Bytes(1500, 3)})
        {
            ASSERT_TRUE(platform::WriteFileAtomically(root / "Objects" / site.site.publishObject(bytes), bytes));
        }
        // Runtime belongs to the active release and Runtime.previous to the one before. The
        // contents differ so that a test can tell from game.exe alone whether the folders were
        // swapped.
        for (const auto& [folder, build] : {std::pair{"Runtime", "new game"}, std::pair{"Runtime.previous", "old game"}})
        {
            ASSERT_TRUE(platform::CreateFolders(root / folder));
            ASSERT_TRUE(platform::WriteFileAtomically(root / folder / "game.exe", build));
            ASSERT_TRUE(platform::WriteFileAtomically(root / folder / "runtime.id", "client.runtime@3.1\n"));
        }
        updater::InstallState state;
        state.generation = 2;
        state.seen = state.active = newer;
        state.previous = older;
        // A build is identified by the hash of its game.exe. The release it came from is left
        // unset, which makes both of them builds that Setup installed.
        state.runtime = launcher::Sha256HexOfText("new game");
        state.previousRuntime = launcher::Sha256HexOfText("old game");
        // Unconfirmed, so that start counts its attempts and may roll back on its own.
        state.confirmed = false;
        updater::WriteInstallState(root, state);
    }
    std::string build(const char* folder)
    {
        return platform::ReadWholeFileText(root / folder / "game.exe").value_or("none");
    }
    // Gives an empty text when no journal exists, so comparing it with "" proves that a command
    // recorded nothing.
    std::string journal() { return platform::ReadWholeFileText(root / "State" / "journal.log").value_or(""); }

    const fs::path root = site.install();
    std::string older;
    std::string newer;
};

// Rolling back exchanges the two releases together with their builds, and nothing is downloaded
// because both are still on disk. A second rollback therefore undoes the first.
TEST_F(InstalledTest, RollbackReturnsToThePreviousReleaseAndItsBuildThenBackAgain)
{
    EXPECT_EQ(run({root.string(), "rollback"}), 0);
    EXPECT_EQ(site.takeOutput(), "rolled back to " + older + "\ndownloaded 0\n");
    updater::InstallState state = updater::ReadInstallState(root);
    EXPECT_EQ(state.active, older);
    EXPECT_EQ(state.previous, newer);
    EXPECT_EQ(state.runtime, launcher::Sha256HexOfText("old game"));
    EXPECT_TRUE(state.held && state.confirmed);
    EXPECT_EQ(state.attempts, 0);
    // The generation and the seen release do not move back with the active one. The install still
    // knows how far the channel had come and cannot be led to accept an older generation.
    EXPECT_EQ(state.generation, 2u);
    EXPECT_EQ(state.seen, newer);
    EXPECT_EQ(build("Runtime"), "old game");
    EXPECT_EQ(build("Runtime.previous"), "new game");
    // The folder used while the two builds change places must be gone once they have.
    EXPECT_FALSE(fs::exists(root / "Runtime.swap"));
    EXPECT_EQ(journal(), "rollback requested " + older + "\nruntime " + state.runtime + "\n");

    EXPECT_EQ(run({root.string(), "rollback"}), 0);
    EXPECT_EQ(site.takeOutput(), "rolled back to " + newer + "\ndownloaded 0\n");
    state = updater::ReadInstallState(root);
    EXPECT_EQ(state.active, newer);
    // Returning to the newest release by rollback does not lift the hold.
    EXPECT_TRUE(state.held);
    EXPECT_EQ(build("Runtime"), "new game");
    EXPECT_EQ(build("Runtime.previous"), "old game");
}

TEST_F(InstalledTest, RollbackRefusesBeforeChangingAnything)
{
    const std::string stateBefore = platform::ReadWholeFileText(root / "State" / "state").value();
    // Runs one rollback that must fail and compares state, build and journal with the untouched
    // install. Since each refusal leaves everything as it was, the cases can follow one another on
    // the same root.
    const auto refused = [&](const std::string& error) {
        EXPECT_EQ(run({root.string(), "rollback"}), 1);
        EXPECT_EQ(site.takeOutput(), "error: " + error + "\n");
        EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "state").value(), stateBefore);
        EXPECT_EQ(build("Runtime"), "new game");
        EXPECT_EQ(journal(), "");
    };
    {
        // The open handle plays the running game, so it has to outlive the command; the block ends
        // right after it so that the next cases run with the game closed.
        const platform::File game = platform::File::open(root / "Runtime" / "game.exe", platform::File::Access::Read,
                                                         platform::File::Disposition::OpenExisting);
        ASSERT_TRUE(platform::MarkExecutableInUse(game));
        refused("Close the game to roll back: the previous release runs on another game build. Nothing was changed.");
    }
    fs::rename(root / "Runtime.previous", root / "elsewhere");
    refused("The game build of the previous release is not in this install. Nothing was changed.");
    // Puts the build back, so that the next refusal can only come from the damaged object.
    fs::rename(root / "elsewhere", root / "Runtime.previous");
    // This object is used by older alone. The active release stays intact, and only the target of
    // the rollback is damaged, again without a change in size.
    const fs::path object = root / "Objects" / site.site.publishObject(Bytes(1000, 2));
    ASSERT_TRUE(platform::WriteFileAtomically(object, Bytes(1000, 4)));
    refused("The previous release is damaged. Run repair after a new release is available.");

    updater::InstallState state = updater::ReadInstallState(root);
    // A dash stands for no previous release. The state now differs from stateBefore, so this case
    // is checked directly and not through refused.
    state.previous = "-";
    updater::WriteInstallState(root, state);
    EXPECT_EQ(run({root.string(), "rollback"}), 1);
    EXPECT_EQ(site.takeOutput(), "error: There is no previous release.\n");
}

// An unconfirmed release gets two starts. The third finds attempts at 2, rolls back first and then
// starts the older release in the same command, so the caller still gets a release to run.
TEST_F(InstalledTest, StartCountsUnconfirmedStartsAndRollsBackAtTheThird)
{
    for (int attempts = 1; attempts <= 2; ++attempts)
    {
        EXPECT_EQ(run({root.string(), "start"}), 0);
        EXPECT_EQ(site.takeOutput(), "start " + newer + "\n");
        EXPECT_EQ(updater::ReadInstallState(root).attempts, attempts);
    }
    EXPECT_EQ(run({root.string(), "start"}), 0);
    EXPECT_EQ(site.takeOutput(), "rolled back to " + older + "\ndownloaded 0\nstart " + older + "\n");
    const updater::InstallState state = updater::ReadInstallState(root);
    EXPECT_TRUE(state.held && state.confirmed);
    // The rollback resets the count and marks the older release confirmed, so later starts of it
    // are not counted and cannot trigger another rollback.
    EXPECT_EQ(state.attempts, 0);
    EXPECT_EQ(build("Runtime"), "old game");
    EXPECT_EQ(journal(), "rollback failed-start " + older + "\nruntime " + state.runtime + "\n");

    // Confirmed: nothing is counted or written.
    const std::string text = platform::ReadWholeFileText(root / "State" / "state").value();
    EXPECT_EQ(run({root.string(), "start"}), 0);
    EXPECT_EQ(site.takeOutput(), "start " + older + "\n");
    EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "state").value(), text);

    // A damaged build stops the start.
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Runtime" / "game.exe", "changed"));
    EXPECT_EQ(run({root.string(), "start"}), 1);
    EXPECT_EQ(site.takeOutput(), "error: The game build of this release is damaged or missing. Run repair.\n");
}

TEST_F(InstalledTest, AFailedAutomaticRollbackLetsTheActiveReleaseStart)
{
    updater::InstallState state = updater::ReadInstallState(root);
    // As after two unconfirmed starts: the next one attempts the rollback.
    state.attempts = 2;
    updater::WriteInstallState(root, state);
    // Damages the object only older uses, so the rollback must be refused while the active release
    // can still run.
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Objects" / site.site.publishObject(Bytes(1000, 2)), "bad"));
    for (int i = 0; i < 2; ++i) // tried again at every start, never reported
    {
        EXPECT_EQ(run({root.string(), "start"}), 0);
        EXPECT_EQ(site.takeOutput(), "start " + newer + "\n");
        // The count stays at 2 when the rollback fails, which is why the next start tries it
        // again.
        EXPECT_EQ(updater::ReadInstallState(root).attempts, 2);
        EXPECT_EQ(build("Runtime"), "new game");
        EXPECT_EQ(journal(), "");
    }

    // Nothing to return to: every start is counted.
    state.previous = "-";
    // Well past the limit, but with no previous release there is nothing to roll back to. The
    // start goes ahead and the count moves from 5 to 6.
    state.attempts = 5;
    updater::WriteInstallState(root, state);
    EXPECT_EQ(run({root.string(), "start"}), 0);
    EXPECT_EQ(site.takeOutput(), "start " + newer + "\n");
    EXPECT_EQ(updater::ReadInstallState(root).attempts, 6);

    // A default state has no active release, so it reads as an empty install even though the files
    // are all there.
    updater::WriteInstallState(root, updater::InstallState{});
    EXPECT_EQ(run({root.string(), "start"}), 1);
    EXPECT_EQ(site.takeOutput(), "error: Nothing is installed.\n");
}

// Objects can be fetched again by their id, but these game builds came from Setup and no release
// carries their files, so repair can only report them.
TEST_F(InstalledTest, RepairFetchesDamagedObjectsButCannotMendASetupBuild)
{
    // With nothing damaged, repair succeeds, downloads nothing and leaves no journal entry.
    EXPECT_EQ(run({root.string(), "repair", site.url()}), 0);
    EXPECT_EQ(site.takeOutput(), "repaired\ndownloaded 0\n");
    EXPECT_EQ(journal(), "");
    EXPECT_EQ(run({root.string(), "repair-from", (site.folder / "none").string()}), 1);
    EXPECT_EQ(site.takeOutput(), "error: The local store does not exist.\n");

    const std::string id = site.site.publishObject(Bytes(1500, 3));
    // The 1500 byte object belongs to the active release, which is the one repair looks after. Its
    // size is kept, so the damage shows in the content only.
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Objects" / id, Bytes(1500, 4)));
    EXPECT_EQ(run({root.string(), "repair", site.url()}), 0);
    EXPECT_EQ(lastLines(site.takeOutput(), 2), "repaired\ndownloaded 1500\n");
    EXPECT_EQ(platform::ReadWholeFileText(root / "Objects" / id), Bytes(1500, 3));
    EXPECT_EQ(journal(), "repair " + id + "\n");
    EXPECT_EQ(run({root.string(), "verify"}), 0);
    EXPECT_EQ(site.takeOutput(), "verified " + newer + "\n");

    ASSERT_TRUE(platform::WriteFileAtomically(root / "Runtime" / "game.exe", "changed"));
    EXPECT_EQ(run({root.string(), "repair", site.url()}), 1);
    EXPECT_EQ(site.takeOutput(), "error: The game build Setup installed is damaged. Run Setup again to repair it.\n");
}

// A build that a release carries can be mended file by file, because the release lists each file
// with its object id and size.
TEST_F(InstalledTest, RepairRewritesDamagedFilesOfACarriedBuild)
{
    const std::string game = "carried game";
    const std::string library = Bytes(700, 9);
    update_server::ReleaseSpec spec;
    spec.packages = {{"base", {{site.site.publishObject(Bytes(2000, 1)), 2000}}}};
    spec.runtimeContract = "client.runtime@3.2";
    spec.runtimeFiles = {{"game.exe", site.site.publishObject(game), game.size()},
                         {"data/x.dll", site.site.publishObject(library), library.size()}};
    const std::string carrier = site.site.publishRelease(update_server::WriteReleaseBody(spec));
    site.server.putAll(site.site.files());
    // A second folder is used because the release folders in the first have already been moved
    // into the install.
    site.site.writeTo(site.folder / "site2");
    fs::rename(site.folder / "site2" / "releases" / carrier, root / "Releases" / carrier);
    fs::remove_all(root / "Runtime");
    ASSERT_TRUE(platform::CreateFolders(root / "Runtime"));
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Runtime" / "game.exe", game));
    // Together with the library that was never written, this makes two faults: the id names
    // contract 3.1 while the release states 3.2.
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Runtime" / "runtime.id", "client.runtime@3.1\n"));
    updater::InstallState state = updater::ReadInstallState(root);
    state.active = carrier;
    state.runtime = launcher::Sha256HexOfText(game);
    // Links the build to the release that lists its files; without it the build would count as one
    // from Setup and could not be mended.
    state.runtimeFrom = carrier;
    updater::WriteInstallState(root, state);

    EXPECT_EQ(run({root.string(), "verify"}), 3);
    EXPECT_EQ(site.takeOutput(), "damaged runtime data/x.dll\ndamaged runtime runtime.id\n");
    EXPECT_EQ(run({root.string(), "repair", site.url()}), 0);
    // Only the 700 byte library is downloaded. The runtime.id text follows from the contract
    // stated in the release, so rewriting it costs no download.
    EXPECT_EQ(lastLines(site.takeOutput(), 2), "repaired\ndownloaded 700\n");
    EXPECT_EQ(platform::ReadWholeFileText(root / "Runtime" / "data" / "x.dll"), library);
    EXPECT_EQ(platform::ReadWholeFileText(root / "Runtime" / "runtime.id"), "client.runtime@3.2\n");
    EXPECT_EQ(journal(), "repair runtime data/x.dll\nrepair runtime runtime.id\n");
    EXPECT_EQ(updater::ReadInstallState(root).runtimeFrom, carrier);
    EXPECT_EQ(run({root.string(), "verify"}), 0);
    EXPECT_EQ(site.takeOutput(), "verified " + carrier + "\n");
}

// Runs a whole update that brings both content and a new game build, then checks how a later
// update behaves before and after a rollback.
TEST_F(InstalledTest, UpdateActivatesTheNewReleaseAndItsBuild)
{
    const std::string game = SupervisorCommandStandInGame("client.runtime@3.2");
    update_server::ReleaseSpec spec;
    // The 2000 byte object is already in the install, so only the 900 byte one and the new
    // game.exe have to be downloaded.
    spec.packages = {{"base", {{site.site.publishObject(Bytes(2000, 1)), 2000}, {site.site.publishObject(Bytes(900, 8)), 900}}}};
    spec.runtimeContract = "client.runtime@3.2";
    spec.runtimeFiles = {{"game.exe", site.site.publishObject(game), game.size()}};
    spec.requirements = {"client.runtime@3", "kvpak@3.0"};
    // Lists the builds this release accepts by hash. The installed "new game" is not among them,
    // so the carried build has to be put in place.
    spec.runtimes = std::vector<std::string>{launcher::Sha256HexOfText(game)};
    const std::string third = site.site.publishRelease(update_server::WriteReleaseBody(spec));
    update_server::ChannelSpec channel;
    channel.release = third;
    channel.generation = 3;
    site.site.publishChannel(update_server::WriteChannelBody(channel));
    site.server.putAll(site.site.files());
    // Two folders in Staging with different fates: Quarantine must survive the update, while any
    // other leftover is cleared away.
    fs::create_directories(root / "Staging" / "Quarantine");
    fs::create_directories(root / "Staging" / "leftover");

    EXPECT_EQ(run({root.string(), "update", site.url()}), 0);
    // newer moves into the previous place, so older drops out of the install, and no remaining
    // release uses its 1000 byte object.
    EXPECT_EQ(lastLines(site.takeOutput(), 3),
              "activated " + third + "\ndownloaded " + std::to_string(900 + game.size()) + "\ncollected 1\n");
    const updater::InstallState state = updater::ReadInstallState(root);
    EXPECT_EQ(state.active, third);
    EXPECT_EQ(state.previous, newer);
    EXPECT_EQ(state.generation, 3u);
    EXPECT_FALSE(state.confirmed);
    EXPECT_EQ(state.runtime, launcher::Sha256HexOfText(game));
    EXPECT_EQ(state.runtimeFrom, third);
    EXPECT_EQ(state.previousRuntime, launcher::Sha256HexOfText("new game"));
    EXPECT_EQ(build("Runtime"), game);
    EXPECT_EQ(platform::ReadWholeFileText(root / "Runtime" / "runtime.id"), "client.runtime@3.2\n");
    EXPECT_EQ(build("Runtime.previous"), "new game");
    EXPECT_FALSE(fs::exists(root / "Runtime.next"));
    EXPECT_FALSE(fs::exists(root / "Staging" / "leftover"));
    EXPECT_TRUE(fs::exists(root / "Staging" / "Quarantine"));
    // Entries may follow these, so only the beginning is compared. The order matters: the
    // activation is announced before it is recorded as done, and the change of build comes last.
    EXPECT_TRUE(journal().starts_with("update 3 " + third + "\nactivate 3 " + third + "\nactivated 3 " + third +
                                      "\nruntime " + state.runtime + "\n"))
        << journal();
    EXPECT_EQ(run({root.string(), "verify"}), 0);
    EXPECT_EQ(site.takeOutput(), "verified " + third + "\n");

    EXPECT_EQ(run({root.string(), "update", site.url()}), 0);
    EXPECT_EQ(site.takeOutput(), "up to date\ndownloaded 0\n");
    EXPECT_EQ(run({root.string(), "rollback"}), 0);
    site.takeOutput();
    EXPECT_EQ(build("Runtime"), "new game");
    // The channel still offers the release that was just rolled back. The hold keeps update from
    // putting it straight back.
    EXPECT_EQ(run({root.string(), "update", site.url()}), 0);
    EXPECT_EQ(site.takeOutput(), "up to date (held after rollback)\ndownloaded 0\n");
}

// A new build cannot replace one that is running. The update must then leave state and build alone
// but keep what it has downloaded for the next try.
TEST_F(InstalledTest, UpdateWithANewBuildWaitsForTheGameToClose)
{
    const std::string game = SupervisorCommandStandInGame("client.runtime@3.2");
    update_server::ReleaseSpec spec;
    spec.packages = {{"base", {{site.site.publishObject(Bytes(2000, 1)), 2000}}}};
    spec.runtimeContract = "client.runtime@3.2";
    spec.runtimeFiles = {{"game.exe", site.site.publishObject(game), game.size()}};
    spec.requirements = {"client.runtime@3", "kvpak@3.0"};
    spec.runtimes = std::vector<std::string>{launcher::Sha256HexOfText(game)};
    const std::string third = site.site.publishRelease(update_server::WriteReleaseBody(spec));
    update_server::ChannelSpec channel;
    channel.release = third;
    channel.generation = 3;
    site.site.publishChannel(update_server::WriteChannelBody(channel));
    site.server.putAll(site.site.files());
    const std::string before = platform::ReadWholeFileText(root / "State" / "state").value();
    {
        // Holds the game open for the length of the block; the second update runs after it has
        // been released.
        const platform::File running = platform::File::open(root / "Runtime" / "game.exe", platform::File::Access::Read,
                                                            platform::File::Disposition::OpenExisting);
        ASSERT_TRUE(platform::MarkExecutableInUse(running));
        EXPECT_EQ(run({root.string(), "update", site.url()}), 1);
        EXPECT_EQ(lastLines(site.takeOutput(), 1),
                  "error: Close the game to install this update: it brings a new game build. Nothing was changed.\n");
        EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "state").value(), before);
        EXPECT_EQ(build("Runtime"), "new game");
    }
    // Once the game has closed, nothing already brought in is downloaded again.
    EXPECT_EQ(run({root.string(), "update", site.url()}), 0);
    EXPECT_EQ(lastLines(site.takeOutput(), 3), "activated " + third + "\ndownloaded 0\ncollected 1\n");
    EXPECT_EQ(build("Runtime"), game);
}

TEST_F(SupervisorTest, ASecondCommandOnTheStoreWaitsForTheLock)
{
    // The lock is kept under the root, so its folders have to exist before the lock is taken
    // directly and not through a command.
    updater::PrepareRoot(site.store());
    // The result has to stay in scope, since it owns the lock. While it lives, tidy waits its 300
    // ms and then fails with 1 without doing anything, even though both run in the same process.
    auto held = updater::LockStore(site.store(), "fetch");
    EXPECT_EQ(tidy(), 1);
    EXPECT_EQ(site.takeOutput(),
              "error: Another update of this install is still running. Try again when it has finished.\n");
}

} // namespace
