// The resolve verb through the supervisor's and the helper's command lines.

#include "updater/resolve_asset.h"

#include "updater/fetch_test_site.h"
#include "updater/install_state.h"
#include "updater/local_store_engine.h"
#include "updater/supervisor_command.h"
#include "updater/update_helper.h"

#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;
using fetch_test::Bytes;

// Builds a store holding one release by hand, without running an update: three objects, a stored
// release record and an install state naming it. Asset "a" uses all three objects through package
// "main", and asset "b" uses package "empty", which has none.
class ResolveTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        updater::PrepareRoot(root);
        for (int i = 0; i < 3; ++i)
        {
            objects.push_back(Bytes(100 + i, 40 + i));
            ids.push_back(site.site.publishObject(objects.back()));
            ASSERT_TRUE(platform::WriteFileAtomically(root / "Objects" / ids.back(), objects.back()));
        }
        update_server::ReleaseSpec spec;
        // "b" is the id of one asset and the alias of another; "late" stands only after the
        // assets' region.
        spec.assets = "[{\"alias\":\"b\",\"contentHash\":\"sha256:" + std::string(64, 'c') +
                      "\",\"id\":\"a\",\"package\":\"main\"},{\"alias\":\"B2\",\"contentHash\":\"sha256:" +
                      std::string(64, 'd') + "\",\"id\":\"b\",\"package\":\"empty\"}]";
        // The sizes 100, 101 and 102 match the objects made above, and their order is the order in
        // which the object lines are expected.
        spec.packages = {{"main", {{ids[0], 100}, {ids[1], 101}, {ids[2], 102}}}, {"empty", {}}};
        std::string body = update_server::WriteReleaseBody(spec);
        // Inserted before the body's closing brace, and before publishing, so the extra id is part
        // of the published release.
        body.insert(body.size() - 1, ",\"x\":{\"id\":\"late\"}");
        release = site.site.publishRelease(body);
        site.site.writeTo(site.folder / "site");
        fs::create_directories(root / "Releases");
        // The published record is moved into the store's own folder, where resolve reads the
        // active release.
        fs::rename(site.folder / "site" / "releases" / release, root / "Releases" / release);
        updater::InstallState state;
        state.active = state.seen = release;
        updater::WriteInstallState(root, state);
    }
    // Runs the verb through the whole command line, so an exception shows up as exit code 1 and an
    // "error: " line instead of reaching the test.
    int run(const std::string& name)
    {
        updater::SupervisorOptions options;
        options.keys = site.keys;
        return updater::UpdaterMain({"LumarisSupervisor", root.string(), "resolve", name}, options);
    }
    // The lines expected for package "main". They are the same for an intact and a damaged
    // package, since every object is named either way.
    std::string objectLines()
    {
        std::string lines;
        for (const std::string& id : ids)
        {
            lines += "object " + (root / "Objects" / id).string() + "\n";
        }
        return lines;
    }

    fetch_test::Site site;
    // Members are initialized in the order they are declared, so site must stay above root, which
    // calls it.
    const fs::path root = site.install();
    std::vector<std::string> objects;
    std::vector<std::string> ids;
    std::string release;
};

TEST_F(ResolveTest, NamesTheAssetItsPackageAndWhetherItsObjectsAreIntact)
{
    const std::string head = "asset a\nalias b\npackage main\nrelease " + release + "\ncontent sha256:" +
                             std::string(64, 'c') + "\n";
    EXPECT_EQ(run("a"), 0);
    EXPECT_EQ(site.takeOutput(), head + objectLines() + "state verified\n");
    // An id wins over another asset's alias; a package without objects is intact.
    EXPECT_EQ(run("b"), 0);
    EXPECT_EQ(site.takeOutput(), "asset b\nalias B2\npackage empty\nrelease " + release + "\ncontent sha256:" +
                                     std::string(64, 'd') + "\nstate verified\n");
    // "B2" is no asset's id, so this lookup succeeds only through the alias.
    EXPECT_EQ(run("B2"), 0);
    EXPECT_TRUE(site.takeOutput().starts_with("asset b\n"));

    // The second of three objects missing: all three named, damaged, exit code 3; the lock of
    // another command does not stop it.
    fs::remove(root / "Objects" / ids[1]);
    // The lock is held until the test ends, so the later runs must also work beside it.
    const auto held = updater::LockStore(root, "update");
    EXPECT_EQ(run("a"), 3);
    EXPECT_EQ(site.takeOutput(), head + objectLines() + "state damaged\n");

    // The id is in the body but after the assets' region, so it must be refused like an unknown
    // name, with 1 and not the 3 used for damage.
    EXPECT_EQ(run("late"), 1);
    EXPECT_EQ(site.takeOutput(), "error: The active release has no asset late.\n");
    // A default install state names no active release, which is refused before any record is read.
    updater::WriteInstallState(root, updater::InstallState{});
    EXPECT_EQ(run("a"), 1);
    EXPECT_EQ(site.takeOutput(), "error: Nothing is installed.\n");
}

// The helper must give the same text and exit codes as the supervisor, here returned in a string.
// The engine is set first because the helper resolves through it.
TEST_F(ResolveTest, TheHelperResolvesAsTheSupervisorDoes)
{
    updater::SetHelperEngine(updater::MakeLocalStoreEngine(site.keys, std::chrono::milliseconds(300)));
    std::string out;
    EXPECT_EQ(updater::UpdateHelperMain({"LumarisUpdateHelper", root.string(), "resolve", "b"}, out), 0);
    EXPECT_EQ(out, "asset b\nalias B2\npackage empty\nrelease " + release + "\ncontent sha256:" +
                       std::string(64, 'd') + "\nstate verified\n");
    // Emptied so that the second comparison sees only the error line.
    out.clear();
    EXPECT_EQ(updater::UpdateHelperMain({"LumarisUpdateHelper", root.string(), "resolve", "none"}, out), 1);
    EXPECT_EQ(out, "error: The active release has no asset none.\n");
}

} // namespace
