/*
 * Checks the rules of logical content paths and two kinds of content source, one over a loose
 * folder and one over a pack file. The source tests first write their input into a temporary
 * folder, then open it and compare names, listing, lookups and reads. Refusals are compared by
 * their full error text, so a reworded message fails here too.
 */
#include "client/data/content_source.h"
#include "client/data/data_test_support.h"
#include "client/data/pack_trust.h"
#include "platform/crypto.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/pack_writer.h"

#include <algorithm>

namespace native
{
namespace
{

using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
namespace fs = std::filesystem;

TEST(ContentSources, LogicalPaths)
{
    EXPECT_EQ(LogicalPathToFilePath("a/b.txt"), fs::path("a") / "b.txt");
    EXPECT_EQ(LogicalPathToFilePath("Worlds/x.nworld"), fs::path("Worlds") / "x.nworld");
    // The message repeats the path as given, so the empty path at the end yields the bare prefix.
    for (const char* bad : {"/a", "a//b", "a/", "a/./b", "a/../b", "a\\b", "c:x", ""})
    {
        EXPECT_EQ(ErrorOf([&] { LogicalPathToFilePath(bad); }),
                  std::string("invalid logical content path: ") + bad);
    }
    EXPECT_EQ(FilePathToLogicalPath(fs::path("sub") / "file.bin"), "sub/file.bin");
}

TEST(ContentSources, LooseDevelopmentFolder)
{
    platform::TestTempFolder dir;
    fixtures::WriteBytes(dir / "dev" / "sub" / "file.bin", Bytes("12345"));
    fixtures::WriteBytes(dir / "dev" / "top.txt", Bytes("123456"));
    // The limit is 5 bytes: "12345" just fits, while "123456" is one byte over. The larger file is
    // still listed and is refused when it is read.
    const auto source = OpenLooseDevSource(dir / "dev", 5);
    EXPECT_STREQ(source->kindName(), "LOOSE-DEV");
    EXPECT_EQ(source->describe(), "dev");
    EXPECT_THAT(source->list(), UnorderedElementsAre("sub/file.bin", "top.txt"));
    EXPECT_EQ(source->read("sub/file.bin"), Bytes("12345"));
    EXPECT_TRUE(source->exists("sub/file.bin"));
    // A folder is not an entry, so it counts as absent here and read reports it as missing.
    EXPECT_FALSE(source->exists("sub"));
    EXPECT_FALSE(source->exists("nothing"));
    EXPECT_EQ(ErrorOf([&] { source->exists("a/../b"); }), "invalid logical content path: a/../b");
    EXPECT_EQ(ErrorOf([&] { source->read("top.txt"); }), "loose development content too large: top.txt");
    EXPECT_EQ(ErrorOf([&] { source->read("sub"); }), "loose development content has no sub");
    // The message names the last path component, which keeps the changing temporary path out of
    // the expected text.
    EXPECT_EQ(ErrorOf([&] { OpenLooseDevSource(dir / "absent", 5); }),
              "loose development world folder is missing: absent");
}

TEST(ContentSources, OnePack)
{
    platform::TestTempFolder dir;
    fixtures::TestSigningKey key;
    fixtures::NamingKey naming{};
    naming.fill(0x3C);
    PackTrust trust;
    trust.namingKey = naming;
    trust.verificationKey = key.publicKeyBlob();
    fixtures::PackOptions options;
    options.format = 3;
    options.namingKey = naming;
    options.signer = &key;
    fixtures::WriteBytes(dir / "worlds.kvpak",
                         fixtures::WritePackBytes({{"Worlds\\x.nworld", Bytes("world")}}, options));

    const auto source = OpenPackSource(dir / "worlds.kvpak", 100, trust);
    EXPECT_STREQ(source->kindName(), "KVPAK");
    EXPECT_EQ(source->describe(), "worlds.kvpak");
    // The entry was stored as "Worlds\x.nworld"; case and slash direction do not matter for the
    // lookup.
    EXPECT_TRUE(source->exists("worlds/X.nworld"));
    EXPECT_EQ(source->read("Worlds/x.nworld"), Bytes("world"));
    EXPECT_EQ(ErrorOf([&] { source->read("Worlds/y.nworld"); }),
              "package worlds.kvpak has no entry Worlds/y.nworld");
    EXPECT_EQ(ErrorOf([&] { source->exists("a//b"); }), "invalid logical content path: a//b");
    // A format-3 pack keeps no names to list.
    EXPECT_EQ(ErrorOf([&] { source->list(); }),
              "KVPAK002 keeps no file names; the tools read them from SetPackNameDirectory");

    options.format = 1;
    options.signer = nullptr;
    const auto named = fixtures::WritePackBytes({{"Worlds\\x.nworld", Bytes("world")}}, options);
    fixtures::WriteBytes(dir / "named.kvpak", named);
    // This pack has no signer, so the trust is given the digest of the very bytes written above
    // before the pack is opened.
    trust.registerReleaseObjectDigest(dir / "named.kvpak", platform::Sha256(named));
    EXPECT_THAT(OpenPackSource(dir / "named.kvpak", 100, trust)->list(), ElementsAre("Worlds/x.nworld"));
}

} // namespace
} // namespace native
