// Release records: fetching and checking them, and the checks against a game build.
#include "updater/fetch_test_site.h"

#include "updater/release_record.h"
#include "shared/launcher_helpers.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"
#include "tools/update_server/release_writer.h"
#include "tools/update_server/update_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace
{

using update_server::ReleaseSpec;

// Has the length and digits of a SHA-256 in hex, which is all the record reader asks of it; no
// file content stands behind it.
const std::string kGameHash(64, 'b');

ReleaseSpec CarryingBuild()
{
    ReleaseSpec spec;
    spec.requirements = {"client.runtime@3", "kvpak@3.0"};
    spec.runtimeContract = "client.runtime@3.1";
    spec.runtimeFiles = {{"game.exe", kGameHash, 10}, {"bin/x.dll", std::string(64, 'c'), 20}};
    spec.runtimes = std::vector<std::string>{kGameHash};
    return spec;
}

// Serves a published site from a local server. The site signs with its own keys, so the tests pass
// those to ReadRelease instead of using the overload with the built-in ones.
class ReleaseRecordTest : public ::testing::Test
{
  protected:
    ReleaseRecordTest() : server(update_server::UpdateServerConfig{1, 60000, {}})
    {
        keys.channel = site.channelKeyHex();
        keys.release = site.releaseKeyHex();
    }

    updater::Source network() const { return updater::CheckChannelUrl(platform::Utf8ToUtf16(server.baseUrl())); }

    update_server::SitePublisher site;
    update_server::UpdateServer server;
    updater::RecordKeys keys;
};

// Starts from a valid record, then replaces single files on the server so that one check after
// another fails. The steps share the server's state, so their order matters.
TEST_F(ReleaseRecordTest, ReadsAndVerifiesFromTheServerAndAStore)
{
    ReleaseSpec spec;
    spec.packages = {{"base", {{std::string(64, 'd'), 3}}}};
    const std::string body = update_server::WriteReleaseBody(spec);
    const std::string id = site.publishRelease(body);
    server.putAll(site.files());

    const updater::ReleaseRecord record = updater::ReadRelease(network(), id, keys);
    EXPECT_EQ(record.body, body);
    EXPECT_EQ(record.signature, site.files().at("releases/" + id + "/release.sig"));
    // With no plan there are no deltas to build from, so this read goes through the fallback that
    // fetches release.body whole.
    EXPECT_TRUE(record.plan.empty());

    platform::TestTempFolder root;
    platform::TestTempFolder store;
    site.writeTo(store.path());
    const updater::Source local = updater::OpenLocalStoreSource(root.path(), store.path());
    EXPECT_EQ(updater::ReadRelease(local, id, keys).body, body);
    // Neither spelling of the folder exists for this id, so LocalReleaseFolder settles on
    // releases/, and the message shows that path.
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadRelease(local, std::string(64, 'e'), keys); }),
              "The local store has no releases/" + std::string(64, 'e') + "/release.body.");

    // Another release's record under this id: refused before the signature is looked at.
    ReleaseSpec other = spec;
    // Naming a parent changes the body and with it the hash. The signature uploaded below is valid
    // for the new text, so the id comparison is the one check that can refuse it.
    other.parent = id;
    const std::string otherBody = update_server::WriteReleaseBody(other);
    server.put("releases/" + id + "/release.body", otherBody);
    server.put("releases/" + id + "/release.sig", site.signWithReleaseKey(otherBody));
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadRelease(network(), id, keys); }), "The channel points at a different release.");

    // The right body goes back first; otherwise the hash check would throw before the damaged
    // signature was examined.
    server.put("releases/" + id + "/release.body", body);
    server.put("releases/" + id + "/release.sig", update_server::FlipSignature(site.signWithReleaseKey(body)));
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadRelease(network(), id, keys); }), "The release is not signed by Lumaris.");
    // This signature is intact but made with the channel key, which shows that ReadRelease accepts
    // the release key alone.
    server.put("releases/" + id + "/release.sig", site.signWithChannelKey(body));
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadRelease(network(), id, keys); }), "The release is not signed by Lumaris.");

    // A missing signature file surfaces as the fetch error and is not turned into an empty
    // signature.
    server.remove("releases/" + id + "/release.sig");
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadRelease(network(), id, keys); }),
              "The update server does not have that file (404). The release may still be uploading: try again in a "
              "few minutes.");
}

TEST(ReleaseRuntimeCheck, RequirementsAgainstTheInstalledBuild)
{
    platform::TestTempFolder runtime;
    // The line ending must be trimmed: the first case below expects the contract to be followed
    // directly by the sentence's full stop. No game.exe is written, so no build hash is compared
    // in this test.
    ASSERT_TRUE(platform::WriteFileAtomically(runtime / "runtime.id", "client.runtime@3.4\r\n"));
    const auto body = [](std::vector<std::string> requirements) {
        ReleaseSpec spec;
        spec.requirements = std::move(requirements);
        return update_server::WriteReleaseBody(spec);
    };
    // The installed contract is 3.4. A requirement of plain 3 and one of 3.2 both pass, since
    // minor versions are not compared.
    EXPECT_NO_THROW(updater::CheckReleaseRuntime(body({"client.runtime@3", "kvpak@2.1"}), runtime.path()));
    EXPECT_NO_THROW(updater::CheckReleaseRuntime(body({"client.runtime@3.2"}), runtime.path()));

    struct Case
    {
        std::vector<std::string> requirements;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {{"client.runtime@4.0"}, "The release needs game runtime client.runtime@4.0; this install has "
                                 "client.runtime@3.4."},
        {{"client.runtime@3", "kvpak@3.1"}, "The release requires kvpak@3.1, which this build does not support."},
        {{"client.runtime@3", "kvpak@2"}, "The release requires kvpak@2, which this build does not support."},
        {{"kvpak@2.0"}, "The release names no game runtime (client.runtime@N)."},
        {{}, "The release names no game runtime (client.runtime@N)."},
        {{"client.runtime@3", "kvpak@4.0"},
         "The release requires kvpak@3.0 or kvpak@4.0 but names no game runtime build that reads it."},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckReleaseRuntime(body(c.requirements), runtime.path()); }), c.sentence);
    }

    ReleaseSpec spec;
    // The value "lumaris.release/20" begins with the supported format, so it shows that the whole
    // string is compared and not a prefix. The format is checked first, so the missing
    // requirements do not matter here.
    for (const char* format : {"lumaris.release/1", "lumaris.release/20", "quillmere.release/2"})
    {
        spec.format = format;
        EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckReleaseRuntime(update_server::WriteReleaseBody(spec), runtime.path()); }),
                  "Unsupported release format.");
    }
    // Written by hand because WriteReleaseBody emits a requires list even when it is empty.
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckReleaseRuntime(R"({"format":"lumaris.release/2"})", runtime.path()); }),
              "A signed record has no requires.");
    // This sentence comes from ReadRecordString, which throws for an absent key before the format
    // can be compared.
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckReleaseRuntime("{}", runtime.path()); }), "A signed record has no format.");
}

TEST(ReleaseRuntimeCheck, RuntimesNameTheBuild)
{
    platform::TestTempFolder runtime;
    ReleaseSpec spec;
    spec.requirements = {"client.runtime@3", "kvpak@3.0"};
    // Neither runtime.id nor game.exe: nothing to compare, but "runtimes" is still required.
    spec.runtimes = std::vector<std::string>{std::string(64, 'f')};
    EXPECT_NO_THROW(updater::CheckReleaseRuntime(update_server::WriteReleaseBody(spec), runtime.path()));

    // The folder now has a hash to compare, and the list names only another one. There is still no
    // runtime.id, so the contract comparison stays skipped.
    ASSERT_TRUE(platform::WriteFileAtomically(runtime / "game.exe", "installed game"));
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckReleaseRuntime(update_server::WriteReleaseBody(spec), runtime.path()); }),
              "The installed game runtime is not a build this release was verified with. Nothing was changed.");
    // The matching hash is added as the second entry, which shows that any position in the list
    // will do.
    spec.runtimes->push_back(launcher::Sha256HexOfText("installed game"));
    EXPECT_NO_THROW(updater::CheckReleaseRuntime(update_server::WriteReleaseBody(spec), runtime.path()));

    // A carried build is compared, not the installed one.
    ReleaseSpec carrying = CarryingBuild();
    // The folder still holds the installed game.exe, whose hash is not in this list. Passing
    // therefore depends on the carried hash being used.
    EXPECT_NO_THROW(updater::CheckReleaseRuntime(update_server::WriteReleaseBody(carrying), runtime.path()));
    carrying.runtimes = std::vector<std::string>{std::string(64, 'f')};
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckReleaseRuntime(update_server::WriteReleaseBody(carrying), runtime.path()); }),
              "The game build the release carries is not one it names in runtimes. Nothing was changed.");
    carrying = CarryingBuild();
    // Only the major version differs, 4 against the required 3. The message quotes the requirement
    // as written and the carried contract in full.
    carrying.runtimeContract = "client.runtime@4.0";
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckReleaseRuntime(update_server::WriteReleaseBody(carrying), runtime.path()); }),
              "The release needs game runtime client.runtime@3; the game build it carries is client.runtime@4.0.");
    carrying = CarryingBuild();
    carrying.requirements = {"client.runtime@3", "kvpak@2.0"};
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckReleaseRuntime(update_server::WriteReleaseBody(carrying), runtime.path()); }),
              "Only a kvpak@3.0 or kvpak@4.0 release may carry a game build.");
}

TEST(ReleaseRuntimeCheck, ReadsTheCarriedBuild)
{
    const updater::ReleaseRuntime runtime = updater::ReadReleaseRuntime(update_server::WriteReleaseBody(CarryingBuild()));
    EXPECT_EQ(runtime.contract, "client.runtime@3.1");
    EXPECT_EQ(runtime.gameExeHash, kGameHash);
    ASSERT_EQ(runtime.files.size(), 2u);
    EXPECT_EQ(runtime.files[1].path, "bin/x.dll");
    EXPECT_EQ(runtime.files[1].storedSize, 20u);

    // A release without a runtime object is valid and gives an empty result, not an error.
    EXPECT_TRUE(updater::ReadReleaseRuntime(update_server::WriteReleaseBody(ReleaseSpec{})).files.empty());

    ReleaseSpec duplicate = CarryingBuild();
    // Spelled differently from the existing "game.exe" but equal once lowered, so it counts as a
    // duplicate. Its characters are all allowed, so the duplicate rule is what refuses it.
    duplicate.runtimeFiles.push_back({"Game.EXE", kGameHash, 10});
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadReleaseRuntime(update_server::WriteReleaseBody(duplicate)); }),
              "The game build in the release has a bad file name.");
    ReleaseSpec noGame = CarryingBuild();
    // "Game.exe" is a valid name, yet the entry that supplies gameExeHash must be spelled exactly
    // "game.exe".
    noGame.runtimeFiles = {{"Game.exe", kGameHash, 10}};
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadReleaseRuntime(update_server::WriteReleaseBody(noGame)); }),
              "The game build in the release has no game.exe.");
    ReleaseSpec badHash = CarryingBuild();
    // The writer passes the text through as given, and ParseObjectId rejects it on reading.
    badHash.runtimeFiles[0].hash = "xyz";
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadReleaseRuntime(update_server::WriteReleaseBody(badHash)); }),
              "A signed record has a bad hash.");
}

TEST(ReleaseRuntimeCheck, RuntimeFileNames)
{
    // The last name has exactly 200 characters, the longest accepted; the list below has its
    // counterpart with 201.
    for (const std::string& good : {std::string("bin/x.dll"), std::string("licenses/OPENSSL-LICENSE.txt"),
                                    std::string("game.exe"), std::string(200, 'a')})
    {
        EXPECT_TRUE(updater::IsValidRuntimeFileName(good)) << good;
    }
    // Covers empty components at the start, middle and end, components ending in a dot, the
    // reserved name in another letter case, and characters outside the set such as the backslash
    // and the blank.
    for (const std::string& bad : {std::string("bin//x.dll"), std::string("bin/"), std::string("a./b"),
                                   std::string("."), std::string("Runtime.ID"), std::string(201, 'a'),
                                   std::string("bin\\x.dll"), std::string("a b"), std::string(""),
                                   std::string("/x"), std::string("../x")})
    {
        EXPECT_FALSE(updater::IsValidRuntimeFileName(bad)) << bad;
    }
    // The cut is at the first dot after "@", so the dot inside "client.runtime" is kept and ".2.1"
    // is dropped. Text without "@" gives an empty result, not the text itself.
    EXPECT_EQ(updater::RuntimeContractMajor("client.runtime@3.2.1"), "client.runtime@3");
    EXPECT_EQ(updater::RuntimeContractMajor("client.runtime@3"), "client.runtime@3");
    EXPECT_EQ(updater::RuntimeContractMajor("client.runtime"), "");
}

} // namespace
