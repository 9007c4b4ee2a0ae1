/*
 * Runs the release mount, the asset check and the tool forms against a small install written to a
 * temporary folder. The fixture signs its releases with a test key and hands the matching public
 * key to the code through the mount context. A test stores the pack object and the signed record,
 * makes that release active, then calls the code and compares the options, the exit code or the
 * record file. The executable path is overridden for each test, because the asset check finds the
 * install from it.
 */
#include "client/app/release_forms.h"
#include "client/app/release_mount.h"

#include "client/data/pack_trust.h"
#include "client/foundation/child_process_for_tests.h"
#include "client/foundation/session_log.h"
#include "platform/crypto.h"
#include "platform/folders.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/install_writer.h"
#include "tools/fixtures/pack_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace native
{
namespace
{

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The same stamp goes into the asset rows and into the mount context, so the releases written here
// match the layout asked for.
constexpr std::uint32_t kEpoch = 0x5CE211C0;

// A string literal passed here loses its closing zero, so the sizes and digests cover the visible
// text only.
std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// A file that cannot be opened reads as empty text; the tool form cases rely on that when no
// output was written.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fills the key by a fixed formula, so every run packs with the same one; the first bytes are
// 0x3C, 0x37 and 0x2A.
fixtures::NamingKey MadeUpNamingKey()
{
    fixtures::NamingKey key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(0x3C ^ (i * 11));
    return key;
}

// Returns empty text when nothing was thrown, so comparing with an expected message also fails if
// the action went through.
std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "";
}

// A managed install: Game/Runtime/game.exe beside Game/State, Game/releases and Game/objects,
// with the client's data in one KVPAK003 object.
class ReleaseInstallTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fs::create_directories(runtime());
        platform::SetExecutablePathForTesting(runtime() / "game.exe");
        // The packs are written with this naming key, so the trust that opens them has to carry it
        // too.
        context.packTrust.namingKey = naming;
    }
    void TearDown() override
    {
        // The override outlives the fixture object, so it is cleared before the temporary folder
        // goes away.
        platform::SetExecutablePathForTesting(std::nullopt);
    }

    fs::path root() const { return dir / "Game"; }
    fs::path runtime() const { return root() / "Runtime"; }

    // Builds the same content on each call from the item bytes, which lets a test make a damaged
    // copy of the stored object without reading it back.
    std::vector<std::uint8_t> clientPack() const
    {
        fixtures::PackOptions options;
        options.format = 3;
        options.namingKey = naming;
        return fixtures::WritePackBytes({{"data\\item.txt", item, std::nullopt, "data"},
                                         {"models\\Hero.nmesh", Bytes("mesh"), std::nullopt, "models"},
                                         {"tex\\a.ntex", Bytes("texture"), std::nullopt, "tex"}},
                                        options);
    }

    // Also stores the pack in the install and keeps its row in packObject, so objectPath() means
    // something only after this has run.
    fixtures::ReleaseRecord clientRecord()
    {
        fixtures::ReleaseRecord record;
        packObject = fixtures::StoreInstallObject(root(), clientPack());
        record.packages = {{"client", {packObject}}};
        // The aliases differ from the pack's names in case and slashes on purpose: data/Item.txt
        // here is data\item.txt in the pack, and the lookups must still meet.
        record.assets = {{"data/Item.txt", "sha256:c1", "text@1", "asset.item", kEpoch, "client"},
                         {"models/hero.nmesh", "sha256:c2", "mesh@1", "asset.hero", kEpoch, "client"},
                         {"tex/a.ntex", "sha256:c3", "texture@1", "asset.tex", kEpoch, "client"}};
        return record;
    }

    // The record is written first because its id is what the state file then names as active. A
    // second call makes its own release the active one.
    std::string install(const fixtures::ReleaseRecord& record)
    {
        const std::string id = fixtures::WriteReleaseRecord(root(), fixtures::ReleaseBodyText(record), key);
        fixtures::WriteInstallState(root(), id);
        return id;
    }

    fs::path objectPath() const { return fixtures::InstallObjectPath(root(), packObject.storedHash); }

    // Runs the check; returns the exit code and leaves the record in `record`.
    int check(std::u16string_view asset)
    {
        const fs::path output = dir / "record.txt";
        const int code = RunReleaseAssetCheck(output.u16string(), asset, context);
        record = ReadText(output);
        return code;
    }

    platform::TestTempFolder dir;
    fixtures::TestSigningKey key;
    fixtures::NamingKey naming = MadeUpNamingKey();
    char loginField[kLoginAddressFieldSize] = "127.0.0.1";
    // Built from the signing key and the login field, so both must stay declared above it; members
    // are initialised in the order of declaration.
    ReleaseMountContext context{key.publicKeyHex(), kEpoch,
                                std::span<const char, kLoginAddressFieldSize>(loginField), PackTrust()};
    // Separate from the context's trust: direct mounts fill this one, while the asset check works
    // on a copy of the other.
    PackTrust trust; // what a mount registers the release's objects in
    fixtures::ReleaseObjectRow packObject;
    std::vector<std::uint8_t> item = Bytes("sword;12;steel\n");
    std::string record;
};

// With no source given, the release's one pack becomes the whole source, and client.toml still
// fills in the login address and the log path.
TEST_F(ReleaseInstallTest, MountsAWholeClientReleaseAndLogsIt)
{
    const std::string id = install(clientRecord());
    platform::TestTempFolder logFolder;
    // In a child process: the session log opens once per process.
    const ChildResult child = RunInChild(
        [&]
        {
            OpenSessionLog(logFolder.path());
            LaunchOptions options;
            const release_assets::ActiveRelease release = MountActiveRelease(options, runtime(), context, trust);
            // client.toml completed the options around the release's own pack list.
            const bool ok = release.present && release.id == id &&
                            options.assetSource == objectPath().u16string() &&
                            !options.loginAddress.empty() &&
                            options.worldLoadLogPath == (runtime() / "world-load.log").u16string();
            // The child answers in text, so its conditions are folded into one word for the parent
            // to compare.
            return std::string(ok ? "mounted" : "wrong mount");
        });
    ASSERT_EQ(child.output, "mounted");
    // Takes the first entry of the folder, which works because the log has a temporary folder to
    // itself.
    const auto log = fs::directory_iterator(logFolder.path())->path();
    // One object is the single pack; the three aliases are the three asset rows of clientRecord().
    EXPECT_THAT(ReadText(log), HasSubstr("release assets: release " + id + " mounted, 1 objects, 3 aliases"));
}

TEST_F(ReleaseInstallTest, MountsOverTheConfiguredPacksOrRefusesOtherSources)
{
    fixtures::ReleaseRecord record = clientRecord();
    // Providing nothing means the release no longer counts as a whole client, so it has to be
    // mounted over some other source.
    record.provides = {};
    install(record);
    const std::string refusal = "vfs: release objects mount over KVPAK packs only";

    // A source chosen before the mount gets the release's objects after it.
    LaunchOptions given;
    given.assetSource = u"base.kvpak";
    MountActiveRelease(given, runtime(), context, trust);
    // The base pack comes first and the release's object last, joined by a semicolon.
    EXPECT_EQ(given.assetSource, u"base.kvpak;" + objectPath().u16string());

    // Otherwise client.toml's default source is used: the original archive or a data folder.
    fixtures::WriteBytes(runtime() / "data.kvh", Bytes("KVH"));
    LaunchOptions archive;
    EXPECT_EQ(ErrorOf([&] { MountActiveRelease(archive, runtime(), context, trust); }), refusal);
    // The archive has to go before the data folder is made, so that the second refusal really is
    // about the folder.
    fs::remove(runtime() / "data.kvh");
    fs::create_directories(runtime() / "data");
    LaunchOptions folder;
    EXPECT_EQ(ErrorOf([&] { MountActiveRelease(folder, runtime(), context, trust); }), refusal);

    // A release that provides the whole client is not mounted over a given source either.
    install(clientRecord());
    // Here the record keeps its default of providing the whole client, but the given source stops
    // the mount from composing its own pack list.
    LaunchOptions whole;
    whole.assetSource = u"given.kvpak";
    MountActiveRelease(whole, runtime(), context, trust);
    EXPECT_EQ(whole.assetSource, u"given.kvpak;" + objectPath().u16string());
}

// With no release present only client.toml has a say. The data folder that was refused under a
// release is accepted here, since nothing has to be mounted over it.
TEST_F(ReleaseInstallTest, WithoutAnInstallTheSourceIsClientTomls)
{
    fs::create_directories(runtime() / "data");
    LaunchOptions options;
    EXPECT_FALSE(MountActiveRelease(options, runtime(), context, trust).present);
    EXPECT_EQ(options.assetSource, (runtime() / "data").u16string());
}

TEST_F(ReleaseInstallTest, AssetCheckWritesTheVerifiedRecord)
{
    const std::string id = install(clientRecord());
    // The expected digest is taken from the item's plain bytes, not from the pack, so it also
    // proves that the asset was unpacked correctly.
    const std::string digest = platform::HexLower(platform::Sha256(item));
    EXPECT_EQ(check(u"data/item.txt"), 0);
    EXPECT_EQ(record, "alias data/Item.txt\nasset asset.item\npackage client\nrelease " + id +
                          "\ncontent sha256:c1\nread sha256:" + digest + " " + std::to_string(item.size()) +
                          "\nstate verified\n");

    // An original model is found by its cooked name and read through its cooked twin.
    EXPECT_EQ(check(u"models\\Hero.3DC"), 0);
    // The request names a .3DC file that neither the pack nor the release lists; the row comes
    // from the cooked name, whatever the case of its letters.
    EXPECT_THAT(record, StartsWith("alias models/hero.nmesh\nasset asset.hero\n"));
}

// The failures are stacked on one install without repair. Each new fault is met at an earlier
// stage than the one before, so it hides the older ones: first the pack reader, then the object
// check, then the release's signature.
TEST_F(ReleaseInstallTest, AssetCheckReportsEveryFailureInItsRecord)
{
    const std::string id = install(clientRecord());
    EXPECT_EQ(check(u"data/none.txt"), 1);
    EXPECT_EQ(record, "error registry: data\\none.txt is not in the active release\n");
    // A texture is not looked up under its cooked name.
    EXPECT_EQ(check(u"tex/a.dds"), 1);
    EXPECT_EQ(record, "error registry: tex\\a.dds is not in the active release\n");

    // Damaged: the object keeps its size, so only the pack reader's digest check sees it.
    std::vector<std::uint8_t> damaged = clientPack();
    // Flipping the bits of the last byte always changes it, and the length stays the same.
    damaged.back() ^= 0xFF;
    fixtures::WriteBytes(objectPath(), damaged);
    EXPECT_EQ(check(u"data/item.txt"), 1);
    EXPECT_EQ(record, "error KVPAK release object digest mismatch\n");

    // With the object gone the mount itself fails, and the message names the object by its stored
    // hash instead of coming from the pack reader.
    fs::remove(objectPath());
    EXPECT_EQ(check(u"data/item.txt"), 1);
    EXPECT_EQ(record,
              "error object: object " + packObject.storedHash + " of package client is missing or damaged\n");

    // A body changed after signing.
    const fs::path body = fixtures::ReleaseFolder(root(), id) / "release.body";
    std::string text = ReadText(body);
    // One letter is swapped for another, so the body keeps its length and form and only the
    // signature can tell.
    text[text.find("asset.item")] = 'A';
    fixtures::WriteBytes(body, Bytes(text));
    EXPECT_EQ(check(u"data/item.txt"), 1);
    // The object is still missing at this point, so getting this message shows that the release is
    // verified before its objects are looked for.
    EXPECT_EQ(record, "error release: " + id + " does not verify\n");
}

TEST_F(ReleaseInstallTest, AssetCheckWithoutAnInstall)
{
    // The game's own data beside it: a client that is simply not a managed install.
    fs::create_directories(runtime() / "data");
    // No state file at all gives 2, which the tools can tell from an error.
    EXPECT_EQ(check(u"data/item.txt"), 2);
    EXPECT_EQ(record, "no install\n");

    // Now there is a state file, but it names no release. That is a broken install and not a
    // missing one, so the answer is 1.
    fixtures::WriteInstallState(root(), "-");
    EXPECT_EQ(check(u"data/item.txt"), 1);
    EXPECT_EQ(record, "error state: no active release\n");
}

TEST_F(ReleaseInstallTest, ToolFormsAreMatchedExactly)
{
    install(clientRecord());
    const std::u16string output = (dir / "out.txt").u16string();
    struct Case
    {
        // The cases cover one argument too few, one too many, wrong case, a form that is not in
        // first place and an empty command line.
        std::vector<std::u16string> arguments;
        std::optional<int> result;
        std::string written; // the output file afterwards ("" when none)
    };
    const std::vector<Case> cases = {
        {{u"--runtime-contract", output}, 0, "client.runtime@1.0\n"},
        {{u"--release-asset-check", output, u"data/item.txt"}, 0, "alias data/Item.txt\n"},
        {{u"--release-asset-check", output}, std::nullopt, ""},
        {{u"--release-asset-check", output, u"data/item.txt", u"x"}, std::nullopt, ""},
        {{u"--runtime-contract", output, u"x"}, std::nullopt, ""},
        {{u"--Runtime-Contract", output}, std::nullopt, ""},
        {{u"--probe-only", u"--runtime-contract", output}, std::nullopt, ""},
        {{}, std::nullopt, ""},
    };
    for (const Case& c : cases)
    {
        // Removes what the case before wrote, so a file found afterwards comes from this case.
        fs::remove(output);
        EXPECT_EQ(RunReleaseToolForm(c.arguments, context), c.result) << c.arguments.size();
        EXPECT_THAT(ReadText(output), StartsWith(c.written));
        // Every text starts with the empty one, so for the unmatched cases this is the check that
        // shows nothing was written.
        EXPECT_EQ(fs::exists(output), !c.written.empty());
    }
}

TEST_F(ReleaseInstallTest, ToolFormsFailWhenTheirFileCannotBeWritten)
{
    install(clientRecord());
    fs::create_directories(dir / "a-folder");
    // One path has no parent folder and the other is itself a folder, so neither can be opened as
    // a file.
    const std::vector<std::u16string> outputs = {(dir / "missing" / "out.txt").u16string(),
                                                 (dir / "a-folder").u16string()};
    for (const std::u16string& output : outputs)
    {
        const std::vector<std::u16string> contract = {u"--runtime-contract", output};
        const std::vector<std::u16string> check = {u"--release-asset-check", output, u"data/item.txt"};
        EXPECT_EQ(RunReleaseToolForm(contract, context), 1);
        EXPECT_EQ(RunReleaseToolForm(check, context), 1);
        // Without the install the check would answer 2 if its record could be written; the failed
        // output must win and give 1.
        fs::remove_all(dir / "Game");
        EXPECT_EQ(RunReleaseToolForm(check, context), 1) << "no install is no answer either";
        // Puts the install back for the next output path.
        install(clientRecord());
    }
    // This device opens normally and fails when data reaches it, so it tests the state after
    // closing, which the paths above never get to. Systems without it skip the step.
    if (fs::exists("/dev/full"))
    {
        EXPECT_EQ(WriteRuntimeContract(u"/dev/full"), 1);
        EXPECT_EQ(RunReleaseToolForm(
                      std::vector<std::u16string>{u"--release-asset-check", u"/dev/full", u"data/item.txt"},
                      context),
                  1);
    }
}

} // namespace
} // namespace native
