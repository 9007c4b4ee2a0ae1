/*
 * Checks the release registry against real install folders written to a temporary directory, and
 * against bodies and ActiveRelease values made by hand where no disk is needed. In the fixture,
 * sampleRecord stores objects, install writes, signs and activates a record, and verify reads it
 * back with the same key and layout. Most tests are tables of cases whose expected outcome is the
 * error text, "kind: message", with an empty string for success. Changing a message in the
 * registry therefore means changing it here.
 */
#include "client/data/release_registry.h"

#include "client/data/data_test_support.h"
#include "client/data/release_signature.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/install_writer.h"
#include "tools/fixtures/pack_writer.h"

namespace native::release_assets
{
namespace
{

namespace fs = std::filesystem;
using namespace testing_support;
using fixtures::ReleaseAssetRow;
using fixtures::ReleaseRecord;

// Shared by the sample asset and verify(), so an unchanged record fits. An error text below shows
// it in decimal, as 1558319552.
constexpr std::uint32_t kEpoch = 0x5CE211C0;

void WriteText(const fs::path& path, std::string_view text)
{
    fs::create_directories(path.parent_path());
    fixtures::WriteBytes(path, Bytes(text));
}

// googletest builds a new fixture for every test, so each one starts with its own folder and
// signing key.
class ReleaseRegistryTest : public ::testing::Test
{
  protected:
    const fs::path& root() const { return dir.path(); }

    // A record with one package of two objects and one asset in it.
    ReleaseRecord sampleRecord()
    {
        // Building the record also writes both objects into the install folder, which is what
        // makes their recorded hashes and sizes agree with the disk.
        ReleaseRecord record;
        record.packages = {{"client",
                            {fixtures::StoreInstallObject(root(), Bytes("first object")),
                             fixtures::StoreInstallObject(root(), Bytes("second object"))}}};
        record.assets = {{"Data/Item.txt", "sha256:ab", "text@1", "asset.item", kEpoch, "client"}};
        return record;
    }

    // Writes and activates the record; returns its id.
    std::string install(const std::string& body)
    {
        // The state is written last, from the id just produced. Calling install again in the same
        // test moves the active release to the new record.
        const std::string id = fixtures::WriteReleaseRecord(root(), body, key);
        fixtures::WriteInstallState(root(), id);
        return id;
    }
    // The text overload exists beside this one so that tests can edit a body in ways a
    // ReleaseRecord does not express and still have it signed.
    std::string install(const ReleaseRecord& record) { return install(fixtures::ReleaseBodyText(record)); }

    ActiveRelease verify() const { return VerifyRelease(root(), key.publicKeyHex(), kEpoch); }
    std::string verifyError() const
    {
        // Empty when verification succeeds, which lets accepted and refused cases share one table.
        return ErrorOf([&] { verify(); });
    }

    platform::TestTempFolder dir;
    fixtures::TestSigningKey key;
};

// Covers the three outcomes: parent folder, own "release" folder, and a path that does not exist.
TEST_F(ReleaseRegistryTest, FindsTheInstallRootBesideOrAboveTheClient)
{
    fs::create_directories(root() / "A" / "Runtime");
    // This client has both a "Runtime" name and a "release" folder inside, to show that the inner
    // folder is preferred.
    fs::create_directories(root() / "B" / "Runtime" / "release");
    fs::create_directories(root() / "C" / "bin");
    // The lowercase name shows that "Runtime" is matched without regard to case.
    fs::create_directories(root() / "D" / "runtime");

    EXPECT_EQ(FindInstallRoot(root() / "A" / "Runtime"), root() / "A");
    EXPECT_EQ(FindInstallRoot(root() / "D" / "runtime"), root() / "D");
    EXPECT_EQ(FindInstallRoot(root() / "B" / "Runtime"), root() / "B" / "Runtime" / "release");
    // Neither rule applies, so the path comes back although nothing is there.
    EXPECT_EQ(FindInstallRoot(root() / "C" / "bin"), root() / "C" / "bin" / "release");
    // No install there: the release is simply not present.
    EXPECT_FALSE(VerifyRelease(FindInstallRoot(root() / "C" / "bin"), key.publicKeyHex(), kEpoch).present);
}

TEST_F(ReleaseRegistryTest, VerifiesTheActiveReleaseAndReturnsItsRows)
{
    const ReleaseRecord record = sampleRecord();
    const std::string id = install(record);

    const ActiveRelease release = verify();
    ASSERT_TRUE(release.present);
    EXPECT_EQ(release.id, id);
    EXPECT_TRUE(release.providesWholeClient);
    ASSERT_EQ(release.assets.size(), 1u);
    EXPECT_EQ(release.assets[0].alias, "Data/Item.txt");
    EXPECT_EQ(release.assets[0].contentHash, "sha256:ab");
    EXPECT_EQ(release.assets[0].contract, "text@1");
    EXPECT_EQ(release.assets[0].id, "asset.item");
    EXPECT_EQ(release.assets[0].package, "client");
    EXPECT_EQ(release.assets[0].layoutEpoch, kEpoch);
    ASSERT_EQ(release.objects.size(), 2u);
    // The second object is compared so that a mix-up in row order would show.
    const auto& object = record.packages[0].objects[1];
    EXPECT_EQ(release.objects[1].package, "client");
    EXPECT_EQ(release.objects[1].path, fixtures::InstallObjectPath(root(), object.storedHash));
    std::vector<std::uint8_t> digest;
    // Skips the 7 characters of "sha256:" to reach the hex digits.
    ASSERT_TRUE(DecodeHexBytes(object.storedHash.substr(7), 32, digest));
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), release.objects[1].sha256.begin()));

    // The two objects are distinct, so the list holds both in row order with a single separator
    // between them.
    EXPECT_EQ(ComposeClientPackList(release),
              release.objects[0].path.u16string() + u";" + release.objects[1].path.u16string());
}

TEST_F(ReleaseRegistryTest, InstallNamesMatchWithoutRegardToCase)
{
    const std::string id = install(sampleRecord());
    // The exact name "releases" is gone after this, so the lookup has to find the folder by
    // scanning.
    fs::rename(root() / "releases", root() / "Releases");
    // With the folder out of the way, the regular file STATE written next is the entry that
    // matches "state", and the direct form of the state path is used.
    fs::rename(root() / "State", root() / "state-folder");
    WriteText(root() / "STATE", "generation=2\nactive=" + id + "\n");

    EXPECT_EQ(InstallStatePath(root()), root() / "STATE");
    EXPECT_EQ(verify().id, id);
}

TEST_F(ReleaseRegistryTest, JudgesTheInstallState)
{
    const std::string id = install(sampleRecord());
    std::string upper = id;
    // The digits stay the same and only the case of the hex letters changes, so a refusal comes
    // from the lowercase rule.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    struct Case
    {
        std::string state;
        std::string error;
    };
    // The first text fails because no newline precedes "active=", the third because the equals
    // sign is missing. The carriage return makes the value 65 characters long. The last two are
    // accepted: a final newline is optional, and the first active line wins over a later one.
    const std::vector<Case> cases = {
        {"active=" + id + "\n", "state: no readable install state"},
        {"", "state: no readable install state"},
        {"\nactive", "state: no readable install state"},
        {"generation=1\nactive=-\n", "state: no active release"},
        {"generation=1\nactive=" + id + "\r\n", "state: invalid active release identifier"},
        {"generation=1\nactive=" + upper + "\n", "state: invalid active release identifier"},
        {"generation=1\nactive=\n", "state: invalid active release identifier"},
        {"generation=1\nactive=" + id, ""},
        {"generation=1\nactive=" + id + "\nactive=-\n", ""},
    };
    for (const Case& c : cases)
    {
        // Only the state file is rewritten; the release it may name stays installed throughout, so
        // each outcome depends on the state text alone.
        WriteText(root() / "State" / "state", c.state);
        EXPECT_EQ(verifyError(), c.error) << c.state;
    }
}

TEST_F(ReleaseRegistryTest, RefusesATamperedBodyOrSignature)
{
    const std::string body = fixtures::ReleaseBodyText(sampleRecord());
    const std::string id = install(body);
    const fs::path folder = fixtures::ReleaseFolder(root(), id);
    // Every case expects this same text, since the registry does not say which part of the proof
    // failed.
    const std::string refusal = "release: " + id + " does not verify";
    fixtures::TestSigningKey otherKey;
    std::string tampered = body;
    // One letter changes case and the length stays equal, so only the digest can reveal the
    // difference.
    tampered[tampered.find("client\"")] = 'C';

    struct Case
    {
        const char* what;
        std::optional<std::string> body;      // nullopt: no body file
        std::optional<std::string> signature; // nullopt: no signature file
    };
    // The cases separate the two proofs. A changed body with a fresh, valid signature still fails
    // because it no longer hashes to the id, and an intact body fails when another key signed it.
    // The trailing space shows that the signature text is not trimmed.
    const std::vector<Case> cases = {
        {"one byte of the body changed", tampered, key.signBodyHex(Bytes(body))},
        {"the changed body signed again", tampered, key.signBodyHex(Bytes(tampered))},
        {"signed by another key", body, otherKey.signBodyHex(Bytes(body))},
        {"signature missing", body, std::nullopt},
        {"signature with a trailing space", body, key.signBodyHex(Bytes(body)) + " "},
        {"body missing", std::nullopt, key.signBodyHex(Bytes(body))},
        {"body empty", std::string(), key.signBodyHex(Bytes(""))},
    };
    for (const Case& c : cases)
    {
        // Both files are removed first, so that nullopt really means absent and nothing remains
        // from the case before.
        fs::remove(folder / "release.body");
        fs::remove(folder / "release.sig");
        if (c.body)
            WriteText(folder / "release.body", *c.body);
        if (c.signature)
            WriteText(folder / "release.sig", *c.signature);
        EXPECT_EQ(verifyError(), refusal) << c.what;
    }
}

// Needs no install folder, as the requirement check works on the body text alone.
TEST(ReleaseRequirements, JudgesFormatAndRequirementList)
{
    struct Case
    {
        std::string body;
        std::string error; // "" when accepted
        bool kvpak3 = false;
    };
    const auto body = [](std::string format, std::string list)
    { return "{\"format\":\"" + format + "\",\"requires\":[" + list + "]}"; };
    // Runtime 1.7 fits this 1.0 build because only the major version counts, while 10.0 must not
    // pass for sharing the first digit. In the last two bodies, one lacks the closing bracket, so
    // the list has no end, and the other lacks the closing quote, so the entry has none.
    const std::vector<Case> cases = {
        {body("quillmere.release/2", "\"client.runtime@1.7\",\"kvpak@2.1\""), ""},
        {body("lumaris.release/2", "\"client.runtime@1\",\"kvpak@3.0\""), "", true},
        {body("quillmere.release/3", "\"client.runtime@1.0\""),
         "compatibility: unsupported release format quillmere.release/3"},
        {"{\"requires\":[]}", "release: no format"},
        {body("quillmere.release/2", "\"client.runtime@2.0\""),
         "compatibility: the release needs game runtime client.runtime@2.0, this is client.runtime@1.0"},
        {body("quillmere.release/2", "\"client.runtime@10.0\""),
         "compatibility: the release needs game runtime client.runtime@10.0, this is client.runtime@1.0"},
        {body("quillmere.release/2", ""), "compatibility: the release names no game runtime"},
        {body("quillmere.release/2", "\"kvpak@1.0\""), "compatibility: the release names no game runtime"},
        {body("quillmere.release/2", "\"client.runtime@1.0\",\"kvpak@3.1\""),
         "compatibility: the release requires kvpak@3.1"},
        {"{\"format\":\"quillmere.release/2\"}", "release: no requires"},
        {"{\"format\":\"quillmere.release/2\",\"requires\":[\"client.runtime@1.0\"",
         "release: unterminated requires"},
        {"{\"format\":\"quillmere.release/2\",\"requires\":[\"client.runtime@1.0]",
         "release: unterminated requirement"},
    };
    for (const Case& c : cases)
    {
        // Starts false and stays so when the parse throws, which matches the default in the
        // refused cases.
        bool kvpak3 = false;
        EXPECT_EQ(ErrorOf([&] { kvpak3 = ParseReleaseRequirements(c.body); }), c.error) << c.body;
        EXPECT_EQ(kvpak3, c.kvpak3) << c.body;
    }
}

TEST(ReleaseMembers, ReadsStringsAndNumbersByTheirExactBytes)
{
    // Irregular on purpose: blanks before a number, a number with a letter behind it, a missing
    // value, a repeated key, a space before a string, and a string that never closes.
    const std::string body =
        "{\"a\":\"one\",\"n\": \t42x,\"z\":,\"a\":\"two\",\"spaced\": \"no\",\"last\":\"open";
    EXPECT_EQ(ReadReleaseString(body, "a", 0), "one");
    // Position 2 lies just inside the first "a" key, so the search moves on to the second one.
    EXPECT_EQ(ReadReleaseString(body, "a", 2), "two");
    // No closing quote follows, so the rest of the body is the value.
    EXPECT_EQ(ReadReleaseString(body, "last", 0), "open");
    EXPECT_EQ(ReadReleaseNumber(body, "n", 0), 42u);
    EXPECT_EQ(ReadReleaseNumber(body, "z", 0), 0u);
    // The space after the colon keeps the string pattern from matching, so the member counts as
    // absent.
    EXPECT_EQ(ErrorOf([&] { ReadReleaseString(body, "spaced", 0); }), "release: no spaced");
    EXPECT_EQ(ErrorOf([&] { ReadReleaseString(body, "a", body.size() + 5); }), "release: no a");
    // Position 20 is past the only "n" member, which starts at 11; the search does not wrap round.
    EXPECT_EQ(ErrorOf([&] { ReadReleaseNumber(body, "n", 20); }), "release: no n");
}

TEST_F(ReleaseRegistryTest, RefusesRowsThatDoNotFit)
{
    const ReleaseRecord base = sampleRecord();
    const std::string firstHash = base.packages[0].objects[0].storedHash;
    const fs::path firstPath = fixtures::InstallObjectPath(root(), firstHash);
    // Both extra objects are stored up front, so their files exist with the right sizes and the
    // cases that use them get as far as the header check.
    const auto kvpak3Object = fixtures::StoreInstallObject(root(), Bytes("KVPAK003 and more"));
    const auto shortObject = fixtures::StoreInstallObject(root(), Bytes("KVPAK"));

    struct Case
    {
        const char* what;
        std::function<void(ReleaseRecord&)> change;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"other layout", [](ReleaseRecord& r) { r.assets[0].layoutEpoch = 7; },
         "compatibility: asset.item was cooked for layout 7, this build reads 1558319552"},
        {"epoch beyond 32 bits keeps its low bits",
         [](ReleaseRecord& r) { r.assets[0].layoutEpoch = kEpoch + (1ull << 32); }, ""},
        {"asset of a package without objects", [](ReleaseRecord& r) { r.assets[0].package = "extra"; },
         "release: asset.item names package extra, which the release does not compose"},
        {"assets but no packages", [](ReleaseRecord& r) { r.packages.clear(); },
         "release: asset.item names package client, which the release does not compose"},
        {"bad stored hash", [](ReleaseRecord& r) { r.packages[0].objects[0].storedHash = "sha256:AB"; },
         "release: bad stored hash"},
        {"capital stored hash",
         [&](ReleaseRecord& r)
         {
             std::string upper = firstHash;
             std::transform(upper.begin() + 7, upper.end(), upper.begin() + 7, ::toupper);
             r.packages[0].objects[0].storedHash = upper;
         },
         "release: bad stored hash"},
        {"other size", [](ReleaseRecord& r) { r.packages[0].objects[0].storedSize += 1; },
         "object: object " + firstHash + " of package client is missing or damaged"},
        {"KVPAK003 without kvpak@3.0",
         [&](ReleaseRecord& r)
         {
             r.requirements = {"client.runtime@1.0", "kvpak@2.0"};
             r.packages[0].objects.push_back(kvpak3Object);
         },
         "compatibility: KVPAK003 object requires kvpak@3.0"},
        {"KVPAK003 with kvpak@3.0", [&](ReleaseRecord& r) { r.packages[0].objects.push_back(kvpak3Object); },
         ""},
        {"object shorter than a header",
         [&](ReleaseRecord& r)
         {
             r.requirements = {"client.runtime@1.0"};
             r.packages[0].objects.push_back(shortObject);
         },
         "object: cannot read object " + shortObject.storedHash},
    };
    for (const Case& c : cases)
    {
        // Each case changes a fresh copy, so no change carries over to the next.
        ReleaseRecord record = base;
        c.change(record);
        install(record);
        EXPECT_EQ(verifyError(), c.error) << c.what;
    }

    // Deleting the object comes after the table, because the cases above need the file. A missing
    // file gives the same message as a wrong size.
    install(base);
    fs::remove(firstPath);
    EXPECT_EQ(verifyError(), "object: object " + firstHash + " of package client is missing or damaged");
}

TEST_F(ReleaseRegistryTest, ReadsOnlyTheRowsBeforeTheirEndMarkers)
{
    const ReleaseRecord record = sampleRecord();
    std::string body = fixtures::ReleaseBodyText(record);
    // An asset after "evidence" and a package after "parent" are not rows.
    const std::string lateAsset =
        "{\"alias\":\"late\",\"contentHash\":\"x\",\"contract\":\"x\",\"id\":\"late\","
        "\"layoutEpoch\":1,\"package\":\"client\"}";
    const std::string latePackage =
        "{\"name\":\"late\",\"objects\":[{\"storedHash\":\"sha256:" + std::string(64, '0') +
        "\",\"storedSize\":1}]}";
    // Both added rows would make verification fail if they were read: the asset has layout 1 and
    // the package names an object that was never stored. Success therefore shows that they were
    // passed over.
    body.insert(body.find("\"packages\""), "\"more\":[" + lateAsset + "],");
    // Inserts ahead of the last two characters, so the brackets that close the body stay at its
    // end.
    body.insert(body.size() - 2, ",\"after\":[" + latePackage + "]");
    install(body);
    const ActiveRelease release = verify();
    EXPECT_EQ(release.assets.size(), 1u);
    EXPECT_EQ(release.objects.size(), 2u);

    // An asset that names the package after "parent" finds no objects.
    std::string naming = body;
    // 18 is the length of the text being replaced. The first match is the sample asset's own
    // member, which comes before the inserted one.
    naming.replace(naming.find("\"package\":\"client\""), 18, "\"package\":\"late\"");
    install(naming);
    EXPECT_EQ(verifyError(), "release: asset.item names package late, which the release does not compose");

    // A row that lacks a member borrows the next row's, else fails with the member's name.
    std::string lacking = fixtures::ReleaseBodyText(record);
    // Removes 20 characters, the member with its comma. The body holds a single asset row, so
    // there is no later "contract" to find.
    lacking.replace(lacking.find("\"contract\":\"text@1\","), 20, "");
    install(lacking);
    EXPECT_EQ(verifyError(), "release: no contract");
}

TEST(ReleasePackList, AppendsEachObjectOnceAtItsLastPlace)
{
    ActiveRelease release;
    release.present = true;
    release.id = "r1";
    // Path a appears in the first and last rows, so its first place is dropped and the result is
    // b, then a, even though the packages differ.
    release.objects = {{"p", "/s/objects/a", {}}, {"p", "/s/objects/b", {}}, {"q", "/s/objects/a", {}}};
    EXPECT_EQ(AppendReleaseObjects(u"", release), u"/s/objects/b;/s/objects/a");
    EXPECT_EQ(AppendReleaseObjects(u"base.kvpak", release), u"base.kvpak;/s/objects/b;/s/objects/a");

    // The objects are present but the flag is not; further down the flag is set and the objects
    // are gone. Either lack gives the same refusal.
    EXPECT_EQ(ErrorOf([&] { ComposeClientPackList(release); }),
              "vfs: release r1 does not hold the whole client");
    release.providesWholeClient = true;
    EXPECT_EQ(ComposeClientPackList(release), u"/s/objects/b;/s/objects/a");
    release.objects.clear();
    EXPECT_EQ(ErrorOf([&] { ComposeClientPackList(release); }),
              "vfs: release r1 does not hold the whole client");
}

TEST(ReleasePackList, MountsOverKvpakPackListsOnly)
{
    platform::TestTempFolder dir;
    // A folder with a pack's extension passes the name check, so only the directory test can
    // refuse it.
    fs::create_directories(dir / "folder.kvpak");
    ActiveRelease release;
    release.objects = {{"p", "/s/objects/a", {}}};
    const std::string refusal = "vfs: release objects mount over KVPAK packs only";
    struct Case
    {
        std::u16string configured;
        std::string error;
    };
    // Only the last dot counts, which is why "base.kvpak.old" is refused, and a name that is
    // nothing but ".kvpak" has no extension. The first case shows that a backslash and capitals
    // are accepted.
    const std::vector<Case> cases = {
        {u"Data\\Base.KVPAK;extra.kvpak", ""},
        {u"base.kvpak", ""},
        {u"data.kvh", refusal},
        {u"", refusal},
        {u".kvpak", refusal},
        {u"base.kvpak.old", refusal},
        {(dir / "folder.kvpak").u16string(), refusal},
        // A list is never one file: its length is not a file name's.
        {u"base.kvpak;" + std::u16string(300, u'b') + u".kvpak", ""},
    };
    for (const Case& c : cases)
    {
        std::u16string result;
        EXPECT_EQ(ErrorOf([&] { result = MountReleaseObjects(c.configured, release); }), c.error);
        if (c.error.empty())
        {
            // The configured text is kept exactly as written, capitals and backslashes included;
            // lowering applies only to the extension check.
            EXPECT_EQ(result, c.configured + u";/s/objects/a");
        }
    }
}

TEST(ReleaseAssets, FindsAnAliasWhateverItsSeparatorsAndCase)
{
    ActiveRelease release;
    // The empty texts are the contract and content hash, which the lookup does not use.
    release.assets = {{"a1", "Data/Items/Sword.NTEX", "p", "", "", 0},
                      {"a2", "data/other.txt", "p", "", "", 0}};
    // Row and query differ in both separator and case here, so both sides have to be folded to
    // match.
    EXPECT_EQ(FindReleaseAsset(release, u"data\\items\\sword.ntex")->id, "a1");
    EXPECT_EQ(FindReleaseAsset(release, u"DATA/OTHER.TXT")->id, "a2");
    EXPECT_FALSE(FindReleaseAsset(release, u"data\\items\\sword.dds"));
    // A folder that leads to an asset is not a match, because the whole alias is compared.
    EXPECT_FALSE(FindReleaseAsset(release, u"data\\items"));
}

} // namespace
} // namespace native::release_assets
