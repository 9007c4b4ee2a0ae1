// LumarisUpdateHelper's verbs run through its command entry on the local-store engine: an
// install from a store the supervisor fetched, then verify and confirm on it.

#include "updater/local_store_engine.h"

#include "platform/ipc.h"
#include "shared/launcher_helpers.h"
#include "updater/fetch_test_site.h"
#include "updater/install_state.h"
#include "updater/server_access.h"
#include "updater/supervisor_command.h"
#include "updater/update_helper.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using fetch_test::Bytes;

// Runs the helper and the supervisor inside the test process against one site. The helper's lines
// arrive in the string passed to helper(), the supervisor's through site.takeOutput(), so a test
// can tell which of the two received a line.
class LocalStoreEngineTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A verb that meets a held store lock gives up after 300 ms here, not after the default 30
        // seconds.
        updater::SetHelperEngine(updater::MakeLocalStoreEngine(site.keys, std::chrono::milliseconds(300)));
    }
    int helper(std::vector<std::string> args, std::string& out)
    {
        // Clearing first lets one string serve many runs, each compared on its own.
        out.clear();
        args.insert(args.begin(), "LumarisUpdateHelper");
        return updater::UpdateHelperMain(args, out);
    }
    int supervisor(std::vector<std::string> args)
    {
        args.insert(args.begin(), "LumarisSupervisor");
        updater::SupervisorOptions options;
        // The supervisor gets the same keys as the helper's engine, so each accepts the records
        // the other worked with.
        options.keys = site.keys;
        options.lockPatience = std::chrono::milliseconds(300);
        return updater::UpdaterMain(args, options);
    }

    fetch_test::Site site;
};

TEST_F(LocalStoreEngineTest, InstallsFromAStoreThenVerifiesAndConfirms)
{
    const std::string id = site.publish({Bytes(30000, 1), Bytes(20000, 2)}, 5);
    const fs::path install = site.install();
    ASSERT_EQ(supervisor({site.store().string(), "fetch", site.url(), "--install", install.string()}), 0);
    // The fetch's lines are dropped here, so that the later check for empty output sees only what
    // a helper run may have let through.
    site.takeOutput();

    std::string out;
    // An install without a release is no failure for verify: it answers with a line and code 0.
    EXPECT_EQ(helper({install.string(), "verify"}, out), 0);
    EXPECT_EQ(out, "no active release\n");

    EXPECT_EQ(helper({install.string(), "install", site.store().string()}, out), 0);
    EXPECT_NE(out.find("activated " + id + "\n"), std::string::npos) << out;
    // The lock must be gone once the verb ends, since the supervisor works on the same install
    // next.
    EXPECT_FALSE(fs::exists(updater::UpdaterStateFolder(install) / "lock"));
    // The lines went to the helper's answer only, and the supervisor's output is its own again.
    EXPECT_EQ(site.takeOutput(), "");
    EXPECT_EQ(supervisor({install.string(), "verify"}), 0);
    EXPECT_EQ(site.takeOutput(), "verified " + id + "\n");

    EXPECT_EQ(helper({install.string(), "verify"}, out), 0);
    EXPECT_EQ(out, "verified " + id + "\n");
    EXPECT_EQ(helper({install.string(), "install", site.store().string()}, out), 0);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the lines after it open.
    EXPECT_EQ(out.rfind("up to date\n", 0), 0u) << out;
    EXPECT_EQ(helper({install.string(), "confirm"}, out), 0);
    EXPECT_EQ(out, "confirmed " + id + "\n");
    // Read from the state file, because confirm prints its line whether or not it wrote anything.
    EXPECT_TRUE(updater::ReadInstallState(install).confirmed);

    // Failures keep the engine's sentences.
    EXPECT_EQ(helper({install.string(), "install", (site.folder / "none").string()}, out), 1);
    EXPECT_EQ(out, "error: The local store does not exist.\n");
    EXPECT_EQ(helper({install.string(), "resolve", "x"}, out), 1);
    EXPECT_EQ(out, "error: The active release has no asset x.\n");
    // Only one release has been installed, so there is none to go back to. The prefix alone is
    // checked, not the sentence.
    EXPECT_EQ(helper({install.string(), "rollback"}, out), 1);
    EXPECT_EQ(out.rfind("error: ", 0), 0u) << out;
}

// What the engine reads of a caller's store with the service's rights must be the caller's
// own plain file, and a copy that does not verify is not kept: a store whose objects are
// sparse files of the listed size would otherwise fill the install's disk with root's files.
TEST_F(LocalStoreEngineTest, AStoreFileThatIsNotTheCallersOwnOrNotRightLeavesNothing)
{
    const std::string bytes = Bytes(30000, 3);
    const std::string id = site.publish({bytes}, 5);
    // Objects are stored under the SHA-256 of their content, which gives the file name in the
    // store and the name in the messages.
    const std::string object = launcher::Sha256HexOfText(bytes);
    const fs::path install = site.install();
    ASSERT_EQ(supervisor({site.store().string(), "fetch", site.url(), "--install", install.string()}), 0);
    site.takeOutput();
    const fs::path stored = site.store() / "Objects" / object;
    const fs::path record = updater::UpdaterStateFolder(site.store()) / "channel.body";
    const bool root = platform::CurrentUserId() == 0;
    const std::string noObject = "error: The local store has no object " + object + ".\n";
    const std::string noRecord =
        "error: The local store has no " + record.lexically_relative(site.store()).generic_string() + ".\n";
    // Each case spoils one store file and names the answer expected. A file that is not the
    // caller's own plain file is reported as absent, while one that can be read but holds other
    // bytes fails verification. The changes run later, inside the loop, so that each meets a
    // restored store.
    const struct
    {
        const char* what;
        fs::path file;
        std::function<void()> make;
        std::string answer;
    } cases[] = {
        {"same size, other bytes", stored,
         [&] { ASSERT_TRUE(platform::WriteFileAtomically(stored, std::string(bytes.size(), '\0'))); },
         "error: The local store's object " + object + " failed verification and was deleted.\n"},
        {"object with a second name", stored, [&] { fs::create_hard_link(stored, site.folder / "second"); },
         noObject},
        {"record with a second name", record, [&] { fs::create_hard_link(record, site.folder / "second"); },
         noRecord},
        {"object of another user", stored, [&] { ASSERT_EQ(chown(stored.c_str(), 65534, 65534), 0); },
         noObject},
        {"record of another user", record, [&] { ASSERT_EQ(chown(record.c_str(), 65534, 65534), 0); },
         noRecord},
    };
    for (const auto& c : cases)
    {
        // The case's text decides this, so a new case that changes the owner has to end in the
        // same words.
        if (!root && std::string(c.what).ends_with("another user"))
        {
            continue; // giving a file away needs root
        }
        // Read before the change, because the file is rebuilt from these bytes afterwards.
        const std::string kept = *platform::ReadWholeFileText(c.file);
        c.make();
        // The second run must give the same answer, which shows that the first left nothing behind
        // that a later install would pick up.
        for (int run = 0; run < 2; ++run)
        {
            std::string out;
            EXPECT_EQ(helper({install.string(), "install", site.store().string()}, out), 1) << c.what;
            EXPECT_EQ(out, c.answer) << c.what;
        }
        // Holds when the quarantine folder is missing as well as when it is empty.
        EXPECT_FALSE(fs::exists(install / "Staging" / "Quarantine") &&
                     !fs::is_empty(install / "Staging" / "Quarantine"))
            << c.what;
        EXPECT_FALSE(fs::exists(install / "Staging" / (object + ".partial"))) << c.what;
        EXPECT_FALSE(fs::exists(install / "Objects" / object)) << c.what;
        // Removing a file that does not exist is no error, so this also serves the cases that made
        // no second name. The spoiled file is removed before it is written again, so the next case
        // starts from a new file with one name and the test's own user as owner.
        fs::remove(site.folder / "second");
        fs::remove(c.file);
        ASSERT_TRUE(platform::WriteFileAtomically(c.file, kept));
    }
    std::string out;
    // With every file restored the same install succeeds, so the refusals came from the spoiled
    // files and did not harm the install.
    EXPECT_EQ(helper({install.string(), "install", site.store().string()}, out), 0);
    EXPECT_NE(out.find("activated " + id + "\n"), std::string::npos) << out;
}

// The helper's build has no way to the update server: its engine runs here with the
// server access taken away, as the helper program is linked.
class WithoutServerAccess
{
  public:
    // The current access is saved by the initialiser, before the body replaces it with an empty
    // one. The destructor puts it back even when a test leaves early.
    WithoutServerAccess() : saved_(updater::CurrentServerAccess()) { updater::InstallServerAccess({}); }
    ~WithoutServerAccess() { updater::InstallServerAccess(saved_); }
    WithoutServerAccess(const WithoutServerAccess&) = delete;
    WithoutServerAccess& operator=(const WithoutServerAccess&) = delete;

  private:
    updater::ServerAccess saved_;
};

TEST_F(LocalStoreEngineTest, TheHelperReadsNoMirrorsWhereTheSupervisorChecksThem)
{
    // A store whose signed pointer lists a plain-HTTP mirror.
    const std::string object = Bytes(3000, 7);
    update_server::ReleaseSpec spec;
    spec.packages = {{"base", {{site.site.publishObject(object), object.size()}}}};
    const std::string id = site.site.publishRelease(update_server::WriteReleaseBody(spec));
    update_server::ChannelSpec channel;
    channel.release = id;
    channel.sources = std::vector<std::string>{"http://mirror.example/live/"};
    site.site.publishChannel(update_server::WriteChannelBody(channel));
    const fs::path published = site.folder / "published";
    const fs::path store = site.folder / "usb";
    site.site.writeTo(published);
    // The store is laid out by hand from the published files: the release and object move into
    // Releases and Objects, the signed channel into State. Both folders lie under site.folder, as
    // a rename cannot cross file systems.
    updater::PrepareRoot(store);
    fs::create_directories(store / "Releases");
    fs::rename(published / "releases" / id, store / "Releases" / id);
    fs::rename(published / "objects" / launcher::Sha256HexOfText(object), store / "Objects" / launcher::Sha256HexOfText(object));
    fs::rename(published / "channel.body", store / "State" / "channel.body");
    fs::rename(published / "channel.sig", store / "State" / "channel.sig");
    const fs::path install = site.install();

    // This has to run while server access is still in place, because the mirror address is checked
    // only then.
    EXPECT_EQ(supervisor({install.string(), "install", store.string()}), 1);
    EXPECT_EQ(site.takeOutput(), "error: The channel must use HTTPS.\n");

    // Lasts to the end of the test, so everything below runs without server access.
    const WithoutServerAccess helperBuild;
    std::string out;
    // The store and install are the ones the supervisor just refused; only the missing server
    // access differs. Success therefore shows that the mirror list was not examined.
    EXPECT_EQ(helper({install.string(), "install", store.string()}, out), 0);
    EXPECT_NE(out.find("activated " + id + "\n"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(updater::UpdaterStateFolder(install) / "mirrors"));
    EXPECT_FALSE(fs::exists(updater::UpdaterStateFolder(install) / "sources"));
    // Anything that would reach the server fails with the helper's own sentence.
    EXPECT_EQ(fetch_test::ErrorOf([] {
                  updater::ReadLocalStoreRecord(updater::CheckChannelUrl(u"https://example.com/"), "channel.body",
                                                "channel.body");
              }),
              "This build installs only from a local store.");
}

TEST(UpdateHelperProgram, LinksNoHttpClientDeltaInterfaceOrNameResolution)
{
    // The built program is searched as raw bytes, since libraries and functions it imports leave
    // their names in the file. The search runs over zero bytes too, so it covers the whole image.
    const std::optional<std::string> image = platform::ReadWholeFileText(LUMARIS_UPDATE_HELPER);
    // Stops the test when the file cannot be read, as the loop below uses the content without
    // asking again.
    ASSERT_TRUE(image.has_value());
    for (const char* name : {"libcurl", "curl_easy_perform", "ZSTD_", "getaddrinfo", "setpriority"})
    {
        EXPECT_EQ(image->find(name), std::string::npos) << name;
    }
}

} // namespace
