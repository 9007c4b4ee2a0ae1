// The repair fetch for the game build an install runs on: which damaged build files make the
// store bring their objects, against the test update server.

#include "updater/fetch_release.h"

#include "updater/fetch_test_site.h"
#include "updater/install_state.h"
#include "shared/launcher_helpers.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

namespace fs = std::filesystem;
using fetch_test::Bytes;

// Each case builds an install whose 2000-byte package object is sound, so the damage count and the
// bytes downloaded can come only from the 700-byte library.
TEST(FetchRepairTest, DamagedBuildFilesBringTheirObjectsUnlessTheInstallHoldsASoundCopy)
{
    const std::string game = "carried game";
    const std::string package = Bytes(2000, 1);
    const std::string library = Bytes(700, 9);
    struct Case
    {
        const char* name;
        std::optional<std::string> runtimeLibrary; // Runtime/data/x.dll; none: missing
        // The copy is filed under the library's id whatever its bytes are, so a corrupt copy has
        // the right name and only its hash gives it away.
        std::optional<std::string> objectCopy;     // the install's Objects/<library id>; none: missing
        const char* runtimeId;
        bool libraryInPackage; // the package lists the library's object too
        const char* expected;
        bool stored; // the store holds the library's object afterwards
    };
    // The corrupt variants are also 700 bytes long, so a test of size alone would miss them. In
    // the contract case runtime.id is wrong, but it is no entry of the build and has no object to
    // fetch. In the last case the library is missing both as a package object and as a build file,
    // yet it must count once: damaged 1 and 700 bytes, not 2 and 1400.
    const Case cases[] = {
        {"intact build", library, std::nullopt, "client.runtime@3.2\n", false,
         "fetched repair\ndamaged 0\ndownloaded 0\n", false},
        {"missing file, no copy", std::nullopt, std::nullopt, "client.runtime@3.2\n", false,
         "fetched repair\ndamaged 1\ndownloaded 700\n", true},
        {"corrupt file, corrupt copy", Bytes(700, 10), Bytes(700, 11), "client.runtime@3.2\n", false,
         "fetched repair\ndamaged 1\ndownloaded 700\n", true},
        {"corrupt file, sound copy", Bytes(700, 10), library, "client.runtime@3.2\n", false,
         "fetched repair\ndamaged 0\ndownloaded 0\n", false},
        {"wrong contract only", library, std::nullopt, "client.runtime@3.1\n", false,
         "fetched repair\ndamaged 0\ndownloaded 0\n", false},
        {"object also a damaged package object", std::nullopt, std::nullopt, "client.runtime@3.2\n", true,
         "fetched repair\ndamaged 1\ndownloaded 700\n", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new site for each case starts with an empty store, so an object fetched by one case
        // cannot satisfy the next.
        fetch_test::Site site;
        const fs::path root = site.install();
        const std::string libraryId = site.site.publishObject(library);
        update_server::ReleaseSpec spec;
        spec.packages = {{"base", {{site.site.publishObject(package), package.size()}}}};
        if (c.libraryInPackage)
        {
            spec.packages[0].objects.push_back({libraryId, library.size()});
        }
        spec.runtimeContract = "client.runtime@3.2";
        spec.runtimeFiles = {{"game.exe", site.site.publishObject(game), game.size()},
                             {"data/x.dll", libraryId, library.size()}};
        const std::string id = site.site.publishRelease(update_server::WriteReleaseBody(spec));
        // No channel is published, because the repair fetch finds its release through the install
        // state and needs only the objects from the server.
        site.server.putAll(site.site.files());
        site.site.writeTo(site.folder / "site");
        updater::PrepareRoot(root);
        fs::create_directories(root / "Releases");
        // The install gets its release record by moving the published folder into place. Releases
        // has to exist first, since a rename does not create parent folders.
        fs::rename(site.folder / "site" / "releases" / id, root / "Releases" / id);
        // Publishing the same bytes again is just a way to get their id for the file name.
        ASSERT_TRUE(platform::WriteFileAtomically(root / "Objects" / site.site.publishObject(package), package));
        if (c.objectCopy)
        {
            ASSERT_TRUE(platform::WriteFileAtomically(root / "Objects" / libraryId, *c.objectCopy));
        }
        ASSERT_TRUE(platform::CreateFolders(root / "Runtime" / "data"));
        ASSERT_TRUE(platform::WriteFileAtomically(root / "Runtime" / "game.exe", game));
        ASSERT_TRUE(platform::WriteFileAtomically(root / "Runtime" / "runtime.id", c.runtimeId));
        if (c.runtimeLibrary)
        {
            ASSERT_TRUE(platform::WriteFileAtomically(root / "Runtime" / "data" / "x.dll", *c.runtimeLibrary));
        }
        updater::InstallState state;
        state.generation = 1;
        // runtimeFrom names the release whose body lists the build files. Without it FetchRepair
        // would skip them, as the next test shows.
        state.seen = state.active = state.runtimeFrom = id;
        state.runtime = launcher::Sha256HexOfText(game);
        updater::WriteInstallState(root, state);

        EXPECT_EQ(updater::FetchRepair(site.store(), site.source(), root, site.keys), 0);
        const std::string output = site.takeOutput();
        // Only the end of the output is compared, so text printed earlier in the fetch does not
        // matter.
        EXPECT_TRUE(output.ends_with(c.expected)) << output;
        // Reads the store itself rather than trusting the printed counts: the library must be
        // there byte for byte, or not be there at all.
        EXPECT_EQ(platform::ReadWholeFileText(site.store() / "Objects" / libraryId),
                  c.stored ? std::optional<std::string>(library) : std::nullopt);
    }
}

TEST(FetchRepairTest, ABuildSetupInstalledHasNothingToFetch)
{
    // Setup's build came from no release, so no object can mend it: the repair fetch brings
    // nothing for it and leaves the refusal to the repair itself.
    fetch_test::Site site;
    const fs::path root = site.install();
    const std::string id = site.publish({Bytes(2000, 1)});
    site.site.writeTo(site.folder / "site");
    updater::PrepareRoot(root);
    fs::create_directories(root / "Releases");
    fs::rename(site.folder / "site" / "releases" / id, root / "Releases" / id);
    // The only package object is put in place whole, so any damage counted would have to come from
    // the build.
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Objects" / site.site.publishObject(Bytes(2000, 1)),
                                              Bytes(2000, 1)));
    updater::InstallState state;
    state.generation = 1;
    // runtimeFrom keeps its default here, unlike in the test above, so the missing game.exe leads
    // to no lookup in the release and the count stays 0.
    state.seen = state.active = id;
    state.runtime = launcher::Sha256HexOfText("setup game"); // Runtime/game.exe is missing
    updater::WriteInstallState(root, state);

    EXPECT_EQ(updater::FetchRepair(site.store(), site.source(), root, site.keys), 0);
    EXPECT_TRUE(site.takeOutput().ends_with("fetched repair\ndamaged 0\ndownloaded 0\n"));
}

} // namespace
