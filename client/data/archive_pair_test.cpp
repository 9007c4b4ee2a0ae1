/*
 * Checks archive reading end to end: fixture trees are written as index and payload files, opened
 * through GameData and compared by content, count or exact error text. The parameterized tests run
 * once for each offset layout, so an expectation in them must hold for both. A plain test at the
 * end covers the path and hash helpers without touching the disk.
 */
#include "client/data/archive_pair.h"
#include "client/data/data_test_support.h"
#include "client/data/game_data.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/archive_writer.h"
#include "tools/fixtures/pack_writer.h"

namespace native
{
namespace
{

using namespace testing_support;
using fixtures::ArchiveFolder;
using fixtures::ArchiveLayout;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

// Five files in all, which the entry counts below rely on. Icon.dds occurs in two folders for the
// base name lookup, empty.bin has no bytes, and A holds only a subfolder.
ArchiveFolder SampleTree()
{
    ArchiveFolder root;
    root.files = {{"top.txt", Bytes("top")}};
    ArchiveFolder interface {
        "Interface", {{"Icon.dds", Bytes("icon")}, {"empty.bin", {}}}, {}
    };
    ArchiveFolder b{"B", {{"c.txt", Bytes("c")}, {"Icon.dds", Bytes("other icon")}}, {}};
    ArchiveFolder a{"A", {}, {b}};
    root.children = {interface, a};
    return root;
}

class ArchivePairTest : public ::testing::TestWithParam<ArchiveLayout>
{
  protected:
    // Writes both files but returns the index path. Different stems let one test keep several
    // archives in the same folder.
    fs::path write(const ArchiveFolder& root, const std::string& stem = "data")
    {
        fixtures::WriteArchivePair(dir / stem, root, GetParam());
        return dir / (stem + ".kvh");
    }
    platform::TestTempFolder dir;
};

TEST_P(ArchivePairTest, ReadsSizesAndFindsFiles)
{
    write(SampleTree());
    for (const char* file : {"data.kvh", "data.kvf", "DATA.KVF"})
    {
        SCOPED_TRACE(file);
        // Opening puts a lower-case extension on the given path, so where file names are
        // case-sensitive the pair must exist as DATA.kvh and DATA.kvf, though the test asks for
        // DATA.KVF.
        if (std::string(file) == "DATA.KVF")
            fs::copy_file(dir / "data.kvf", dir / "DATA.kvf"),
                fs::copy_file(dir / "data.kvh", dir / "DATA.kvh");
        const GameData data((dir / file).u16string(), 100);
        EXPECT_EQ(data.read(u"interface\\icon.DDS"), Bytes("icon"));
        EXPECT_EQ(data.read(u"A\\B\\c.txt"), Bytes("c"));
        EXPECT_EQ(data.read(u"top.txt"), Bytes("top"));
        EXPECT_TRUE(data.read(u"Interface\\empty.bin").empty());
        EXPECT_EQ(data.size(u"a\\b\\icon.dds"), 10u);
        EXPECT_TRUE(data.exists(u"INTERFACE\\ICON.DDS"));
        EXPECT_FALSE(data.exists(u"Interface\\nothing.dds"));
        // The message carries the lookup key, hence the capitals.
        EXPECT_EQ(ErrorOf([&] { data.read(u"interface\\nothing.dds"); }),
                  "KVH/KVF asset not found: INTERFACE\\NOTHING.DDS");
        EXPECT_EQ(data.entryCount(), 5u);
        // Sorted by path component, so "A" comes before "Interface".
        EXPECT_THAT(data.findByBaseName(u"icon.dds"), ElementsAre(u"A\\B\\Icon.dds", u"Interface\\Icon.dds"));
        EXPECT_TRUE(data.findByBaseName(u"none.dds").empty());
        EXPECT_EQ(ErrorOf([&] { data.findByBaseName(u"a\\icon.dds"); }),
                  "KVH/KVF basename lookup requires one relative filename");
        EXPECT_EQ(data.list().size(), 5u);
    }
}

// The last two steps of the hash add 98 * 33 + 97 for "ba" and 99 * 33 + 64 for "c@", both 3331,
// and the same ".dds" follows. Only the name in the entry key tells the two apart.
TEST_P(ArchivePairTest, NamesWhoseHashesCollideStayApart)
{
    // "ba" and "c@" reach the same 32-bit name hash; each name must still find its own file.
    ASSERT_EQ(ArchiveNameHash("ba.dds"), ArchiveNameHash("c@.dds"));
    ArchiveFolder root;
    root.children = {{"tex", {{"ba.dds", Bytes("first")}, {"c@.dds", Bytes("second")}}, {}}};
    const GameData data(write(root).u16string(), 100);
    EXPECT_EQ(data.read(u"tex\\ba.dds"), Bytes("first"));
    EXPECT_EQ(data.read(u"tex\\C@.dds"), Bytes("second"));
    EXPECT_EQ(data.entryCount(), 2u);
}

TEST_P(ArchivePairTest, RepeatedFoldersAndUnsafeNames)
{
    // "dup" and "DUP" share one folder key, so the second listing drops old.txt. Of its three
    // files "bad." fails for the trailing dot and "a\b" for the backslash, which leaves one entry.
    ArchiveFolder root;
    root.children = {
        {"dup", {{"old.txt", Bytes("old")}}, {}},
        {"DUP", {{"new.txt", Bytes("new")}, {"bad.", Bytes("skipped")}, {"a\\b", Bytes("skipped")}}, {}},
    };
    const GameData data(write(root).u16string(), 100);
    EXPECT_FALSE(data.exists(u"dup\\old.txt"));
    EXPECT_EQ(data.read(u"dup\\new.txt"), Bytes("new"));
    EXPECT_EQ(data.entryCount(), 1u);

    // A skipped record's extent is still checked.
    root.children[1].files[1].offset = 1000;
    // files[1] is "bad.", a record that would be left out of the index anyway; its offset of 1000
    // must still make opening fail.
    EXPECT_EQ(ErrorOf([&] { GameData(write(root, "bad").u16string(), 100); }), "KVH extent outside KVF data");
}

TEST_P(ArchivePairTest, DepthAndBounds)
{
    const auto nested = [](int depth)
    {
        ArchiveFolder root;
        ArchiveFolder* at = &root;
        for (int i = 0; i < depth; ++i)
        {
            at->children.push_back({"d", {}, {}});
            // Each children list receives a single element, so this pointer is not invalidated by
            // a later push_back.
            at = &at->children.back();
        }
        at->files = {{"deep.bin", Bytes("deep")}};
        return root;
    };
    // 31 folders and the file name make 32 components, the most that KvpakCheckEntryName accepts.
    EXPECT_EQ(GameData(write(nested(31), "d31").u16string(), 100)
                  .read(u"d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d"
                        u"\\d\\d\\d\\deep.bin"),
              Bytes("deep"));
    // 32 levels still parse; the file there has a name of 33 components, which no lookup
    // can form, so it is not indexed.
    EXPECT_EQ(GameData(write(nested(32), "d32").u16string(), 100).entryCount(), 0u);
    // The root has depth 0, so the 33rd nested folder is the first to exceed the limit of 32.
    EXPECT_EQ(ErrorOf([&] { GameData(write(nested(33), "d33").u16string(), 100); }),
              "KVH directory depth/count exceeds supported bounds");

    const fs::path sample = write(SampleTree());
    // The file has 10 bytes and the limit is 9. Opening succeeds; the read is what fails.
    EXPECT_EQ(ErrorOf([&] { GameData(sample.u16string(), 9).read(u"a\\b\\icon.dds"); }),
              "KVH/KVF requested range exceeds bounds");
    EXPECT_EQ(ErrorOf([&] { GameData(sample.u16string(), 0); }), "KVH/KVF invalid read bound");
    fs::remove(dir / "data.kvf");
    EXPECT_EQ(ErrorOf([&] { GameData(sample.u16string(), 100); }), "Asset archive cannot open input file");
}

// Cuts the index at many points while the payload stays whole, so extents remain valid. A cut
// inside a number gives the truncation error, and one inside a name leaves fewer bytes than its
// stored length. Any cut must fail, since the parser needs the index up to the last child count.
TEST_P(ArchivePairTest, TruncatedIndexes)
{
    const fixtures::ArchivePairImage image = fixtures::BuildArchivePair(SampleTree(), GetParam());
    const std::size_t start = GetParam() == ArchiveLayout::LongOffsets ? 51 : 8;
    for (std::size_t cut = start + 2; cut < image.index.size(); cut += 3)
    {
        SCOPED_TRACE(cut);
        if (GetParam() == ArchiveLayout::LongOffsets && cut <= 50)
            continue; // so short an index would be read in the other layout
        std::vector<std::uint8_t> index(image.index.begin(), image.index.begin() + static_cast<long>(cut));
        fixtures::WriteBytes(dir / "cut.kvh", index);
        fixtures::WriteBytes(dir / "cut.kvf", image.payload);
        const std::string error = ErrorOf([&] { GameData((dir / "cut.kvh").u16string(), 100); });
        EXPECT_TRUE(error == "KVH index is truncated" || error == "KVH invalid filename length") << error;
    }
    // Seven bytes are one short of the smallest index accepted. The empty payload file must exist,
    // because both files are opened before the index size is checked.
    fixtures::WriteBytes(dir / "tiny.kvh", Bytes("1234567"));
    fixtures::WriteBytes(dir / "tiny.kvf", Bytes(""));
    EXPECT_EQ(ErrorOf([&] { GameData((dir / "tiny.kvh").u16string(), 100); }),
              "KVH index exceeds supported bounds");
}

INSTANTIATE_TEST_SUITE_P(Layouts, ArchivePairTest,
                         ::testing::Values(ArchiveLayout::LongOffsets, ArchiveLayout::ShortOffsets));

// ".kvh" fails because its only dot is the first character, and the empty name hashes to the
// starting value 5381.
TEST(ArchivePair, PathsOfThePair)
{
    EXPECT_TRUE(IsArchivePairPath(u"C:\\game\\data.kvh"));
    EXPECT_TRUE(IsArchivePairPath(u"data.KVF"));
    EXPECT_FALSE(IsArchivePairPath(u".kvh"));
    EXPECT_FALSE(IsArchivePairPath(u"data.kvpak"));
    EXPECT_EQ(ArchiveNameHash("A"), ArchiveNameHash("a"));
    EXPECT_EQ(ArchiveNameHash(""), 5381u);
}

} // namespace
} // namespace native
