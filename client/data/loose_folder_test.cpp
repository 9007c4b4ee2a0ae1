/*
 * Checks loose-folder game data on real files: each test writes a small tree in a temporary
 * folder, opens it through GameData or an AssetSource, and compares what comes back. Name
 * resolution, the base-name index and the per-folder name lists are covered separately, because
 * each reads the disk at a different moment. Several tests therefore depend on their order of
 * steps: a file written after the first ask is meant to be seen by one way of asking and missed by
 * another.
 */
#include "client/data/data_test_support.h"
#include "client/data/game_data.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/pack_writer.h"

#include <algorithm>

namespace native
{
namespace
{

using namespace testing_support;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

class LooseFolderTest : public ::testing::Test
{
  protected:
    // The sizes and places matter to the tests: readme.txt and ui/a.DDS hold exactly 10 bytes, to
    // sit on a read bound of 10, and secret.txt lies beside the data folder, where only a name
    // that climbs out could reach it.
    void SetUp() override
    {
        fixtures::WriteBytes(dir / "data" / "Tex" / "A.dds", Bytes("upper"));
        fixtures::WriteBytes(dir / "data" / "ui" / "a.DDS", Bytes("ui texture"));
        fixtures::WriteBytes(dir / "data" / "readme.txt", Bytes("0123456789"));
        fixtures::WriteBytes(dir / "secret.txt", Bytes("outside"));
        fs::create_directories(dir / "data" / "empty");
    }
    std::u16string source() const { return (dir / "data").u16string(); }

    platform::TestTempFolder dir;
};

TEST_F(LooseFolderTest, ReadsSizesAndFindsFilesWhateverTheCase)
{
    const GameData data(source(), 10);
    EXPECT_EQ(data.read(u"tex\\a.dds"), Bytes("upper"));
    EXPECT_EQ(data.read(u"TEX/A.DDS"), Bytes("upper"));
    EXPECT_EQ(data.size(u"UI\\a.dds"), 10u);
    EXPECT_TRUE(data.exists(u"Readme.TXT"));
    // The folder resolves, but only a regular file counts as existing.
    EXPECT_FALSE(data.exists(u"empty"));
    EXPECT_FALSE(data.exists(u"missing.txt"));
    EXPECT_EQ(ErrorOf([&] { data.size(u"empty"); }), "Loose data file not found: empty");
    // Both base names fold to "a.dds", and such ties come back in listing order, which puts Tex
    // before ui.
    EXPECT_THAT(data.findByBaseName(u"A.DDS"), ElementsAre(u"Tex\\A.dds", u"ui\\a.DDS"));
    EXPECT_TRUE(data.findByBaseName(u"").empty());
    EXPECT_EQ(ErrorOf([&] { data.findByBaseName(u"tex\\a.dds"); }),
              "Loose data basename lookup requires one relative filename");
    // The listing compares bytes without folding case, so 'T' (0x54) comes before 'r' (0x72) and
    // 'u' (0x75). The empty folder adds no entry.
    EXPECT_THAT(data.list(), ElementsAre(u"Tex\\A.dds", u"readme.txt", u"ui\\a.DDS"));
    EXPECT_EQ(data.entryCount(), 3u);
}

TEST_F(LooseFolderTest, NamesThatClimbOutOrCarryStreamsAreRefused)
{
    const GameData data(source(), 100);
    // A refused name is simply absent to exists, while read raises the validation error, so a
    // caller may probe with any spelling.
    for (const char16_t* name :
         {u"..\\secret.txt", u"C:\\x", u"\\x", u"a:b", u"a\\b\\", u"tex\\a?.dds", u"tex/../../secret.txt"})
        EXPECT_FALSE(data.exists(name)) << std::string(name, name + std::char_traits<char16_t>::length(name));
    EXPECT_EQ(ErrorOf([&] { data.read(u"..\\secret.txt"); }), "Invalid asset path component");
    EXPECT_EQ(ErrorOf([&] { data.read(u"/etc/passwd"); }),
              "Asset name must be a relative path without streams");
}

TEST_F(LooseFolderTest, TheReadBoundIsInclusive)
{
    // The whole file is one range of 10 bytes: 10 > 10 is false and passes, while the bound of 9
    // below fails on 10 > 9.
    EXPECT_EQ(GameData(source(), 10).read(u"readme.txt").size(), 10u);
    EXPECT_EQ(ErrorOf([&] { GameData(source(), 9).read(u"readme.txt"); }),
              "Loose data requested range exceeds bounds");
    EXPECT_EQ(ErrorOf([&] { GameData(source(), 0); }), "Loose data invalid read bound");
    // One more than kMaxReadBound, the smallest value refused at the upper end.
    EXPECT_EQ(ErrorOf([&] { GameData(source(), 268435457); }), "Loose data invalid read bound");
}

TEST_F(LooseFolderTest, TheListingIsTakenOnce)
{
    const GameData data(source(), 100);
    EXPECT_EQ(data.entryCount(), 3u);
    // Written after entryCount has fixed the listing. read still finds it, since it resolves names
    // through the folders' entries and the disk, but the count and the base-name lookup both rest
    // on the listing.
    fixtures::WriteBytes(dir / "data" / "late.txt", Bytes("late"));
    EXPECT_EQ(data.read(u"late.txt"), Bytes("late"));
    EXPECT_EQ(data.entryCount(), 3u);
    EXPECT_TRUE(data.findByBaseName(u"late.txt").empty());
}

TEST_F(LooseFolderTest, TheListingIsInPathOrderAndHoldsRegularFilesOnly)
{
    // Element by element a folder's names come before the longer names sharing its start, which
    // plain text order of the spelled-out names would put after them ('-' and '.' sort before '/').
    // A name outside ASCII (UTF-8 on the disk) is listed in UTF-16 too.
    for (const char* name : {"Order/a.txt", "Order/a-b.txt", "Order/a/b.txt", "Order/\xc3\xa9t\xc3\xa9.txt"})
        fixtures::WriteBytes(dir / "data" / name, Bytes(name));
    // The regular-file test follows links, so link.txt is listed as the file it points to and
    // dangling.txt, which has no target, is left out. The walk does not descend through
    // folder-link, so b.txt appears once only.
    fs::create_symlink("a.txt", dir / "data" / "Order" / "link.txt");
    fs::create_symlink("gone.txt", dir / "data" / "Order" / "dangling.txt");
    fs::create_directory_symlink("a", dir / "data" / "Order" / "folder-link");
    const GameData data(source(), 100);
    // The separator ranks as 0, below '-' (0x2d) and '.' (0x2e), which gives a\b, a-b, a.txt.
    // Bytes compare unsigned, so the 0xc3 that starts the accented name comes after 'l'.
    EXPECT_THAT(data.list(),
                ElementsAre(u"Order\\a\\b.txt", u"Order\\a-b.txt", u"Order\\a.txt", u"Order\\link.txt",
                            u"Order\\\u00e9t\u00e9.txt", u"Tex\\A.dds", u"readme.txt", u"ui\\a.DDS"));
    // Only the ASCII extension is folded; the accented letters have to match as they are.
    EXPECT_THAT(data.findByBaseName(u"\u00e9t\u00e9.TXT"), ElementsAre(u"Order\\\u00e9t\u00e9.txt"));
}

TEST_F(LooseFolderTest, TheExactSpellingWinsElseTheFirstInNameOrder)
{
    // Three names one folder holds that differ in case alone: "AB.txt" < "Ab.txt" < "ab.txt".
    for (const char* name : {"AB.txt", "Ab.txt", "ab.txt"})
        fixtures::WriteBytes(dir / "data" / "Mix" / name, Bytes(name));
    const GameData data(source(), 100);
    EXPECT_EQ(data.read(u"Mix\\ab.txt"), Bytes("ab.txt"));
    EXPECT_EQ(data.read(u"mix\\Ab.txt"), Bytes("Ab.txt"));
    // No entry is spelled aB.TXT, so the folded map answers, and it kept the first of the three in
    // name order.
    EXPECT_EQ(data.read(u"MIX\\aB.TXT"), Bytes("AB.txt"));

    // A folder and a file added after the folders were read are found by their exact names;
    // nothing is found below a name that is not there.
    fixtures::WriteBytes(dir / "data" / "Later" / "new.txt", Bytes("new"));
    // The reads above already stored the root's entries without Later, so this goes through the
    // one disk check made for a name the stored entries lack. That check takes the spelling as
    // given, with no folding.
    EXPECT_EQ(data.read(u"Later\\new.txt"), Bytes("new"));
    EXPECT_FALSE(data.exists(u"Gone\\new.txt"));
    // A file in the middle of a name has no entries to read, so the lookup ends in a path that
    // does not exist instead of an error.
    EXPECT_FALSE(data.exists(u"readme.txt\\inside"));
    // The message repeats the name as it was asked, "mix", not the folder's own spelling "Mix".
    EXPECT_EQ(ErrorOf([&] { data.size(u"mix\\none.txt"); }), "Loose data file not found: mix\\none.txt");
}

TEST_F(LooseFolderTest, TheFormOfTheConfiguredSourceDecidesItsKind)
{
    // A folder whose name ends in .kvh is still a folder.
    fixtures::WriteBytes(dir / "looks.kvh" / "f.txt", Bytes("f"));
    EXPECT_EQ(OpenGameData((dir / "looks.kvh").u16string(), 100, PackTrust())->read(u"f.txt"), Bytes("f"));

    // A failed open leaves nothing behind; the next open tries again.
    const std::u16string later = (dir / "later").u16string();
    EXPECT_NE(ErrorOf([&] { OpenGameData(later, 100, PackTrust()); }), "");
    fs::create_directories(dir / "later");
    EXPECT_EQ(OpenGameData(later, 100, PackTrust())->entryCount(), 0u);
}

TEST_F(LooseFolderTest, ALaterSourceSuppliesTheNamesItHolds)
{
    fixtures::WriteBytes(dir / "base" / "a.txt", Bytes("base a"));
    fixtures::WriteBytes(dir / "base" / "b.txt", Bytes("base b"));
    fixtures::WriteBytes(dir / "mod" / "a.txt", Bytes("mod a"));
    fixtures::WriteBytes(dir / "mod" / "sub" / "b.txt", Bytes("mod sub b"));
    AssetSources sources;
    const auto base = OpenLooseFolderSource(dir / "base", 100);
    const auto mod = OpenLooseFolderSource(dir / "mod", 100);
    sources.add(base);
    sources.add(mod);
    const GameData data(std::move(sources));

    EXPECT_EQ(data.supplier(u"a.txt"), mod.get());
    EXPECT_EQ(data.supplier(u"b.txt"), base.get());
    EXPECT_EQ(data.supplier(u"c.txt"), nullptr);
    // A name that fails validation has no supplier, the same answer as for a name that no source
    // holds.
    EXPECT_EQ(data.supplier(u"..\\a.txt"), nullptr);
    EXPECT_EQ(data.read(u"a.txt"), Bytes("mod a"));
    EXPECT_EQ(data.read(u"b.txt"), Bytes("base b"));
    EXPECT_EQ(data.size(u"b.txt"), 6u);
    EXPECT_TRUE(data.exists(u"b.txt"));
    // A name no source holds is refused by the source registered last.
    EXPECT_EQ(ErrorOf([&] { data.read(u"c.txt"); }), "Loose data file not found: c.txt");
    // Every name once, the latest source's first.
    EXPECT_THAT(data.list(), ElementsAre(u"a.txt", u"sub\\b.txt", u"b.txt"));
    // Names are merged by whole relative path, so mod's sub\b.txt does not hide base's b.txt,
    // though their base names are equal.
    EXPECT_THAT(data.findByBaseName(u"B.TXT"), ElementsAre(u"sub\\b.txt", u"b.txt"));
    EXPECT_EQ(data.entryCount(), 3u);

    EXPECT_EQ(ErrorOf([] { GameData(AssetSources()).read(u"a.txt"); }), "No game data source registered");
}

// A folder's names come from the disk at each ask, however the folder is spelled, and from
// every source; one source that cannot list its names leaves the caller to ask name by name.
TEST_F(LooseFolderTest, AFoldersNamesAreReadAtEachAskFromEverySource)
{
    fixtures::WriteBytes(dir / "mod" / "Tex" / "b.dds", Bytes("mod b"));
    fixtures::WriteBytes(dir / "mod" / "Tex" / "A.dds", Bytes("mod a"));
    // Directory iteration has no set order, so the names are sorted before comparing. value_or
    // lets a missing list fail the expectation without throwing.
    const auto sorted = [](std::optional<std::vector<std::u16string>> names)
    {
        EXPECT_TRUE(names.has_value());
        std::vector<std::u16string> list = names.value_or(std::vector<std::u16string>{});
        std::sort(list.begin(), list.end());
        return list;
    };
    const GameData single(source(), 100);
    EXPECT_THAT(sorted(single.namesInFolder(u"TEX")), ElementsAre(u"A.dds"));
    // A folder that is not there gives an empty list, which differs from the missing value that an
    // unlistable source causes below.
    EXPECT_THAT(sorted(single.namesInFolder(u"missing")), ElementsAre());
    fixtures::WriteBytes(dir / "data" / "Tex" / "late.dds", Bytes("late"));
    EXPECT_THAT(sorted(single.namesInFolder(u"tex")), ElementsAre(u"A.dds", u"late.dds"));

    AssetSources sources;
    sources.add(OpenLooseFolderSource(dir / "data", 100));
    sources.add(OpenLooseFolderSource(dir / "mod", 100));
    const GameData both(std::move(sources));
    // A.dds is held by both sources and is reported once.
    EXPECT_THAT(sorted(both.namesInFolder(u"tex")), ElementsAre(u"A.dds", u"b.dds", u"late.dds"));

    // Implements the other calls but leaves namesInFolder to the base class, so it stands for a
    // source that cannot list a folder.
    struct Unlisted final : AssetSource
    {
        std::vector<std::uint8_t> read(std::u16string_view) const override { return {}; }
        bool exists(std::u16string_view) const override { return false; }
        std::uint64_t size(std::u16string_view) const override { return 0; }
        std::vector<std::u16string> findByBaseName(std::u16string_view) const override { return {}; }
        std::uint64_t entryCount() const override { return 0; }
        std::vector<std::u16string> list() const override { return {}; }
    };
    AssetSources withUnlisted;
    withUnlisted.add(OpenLooseFolderSource(dir / "data", 100));
    withUnlisted.add(std::make_shared<Unlisted>());
    EXPECT_FALSE(GameData(std::move(withUnlisted)).namesInFolder(u"tex"));

    // Only direct children count, with either separator: sub\c.dds lies deeper, texa.dds merely
    // shares the letters, and d.dds is in no folder.
    EXPECT_THAT(
        FileNamesInFolder({u"Tex\\A.dds", u"tex/b.dds", u"tex\\sub\\c.dds", u"texa.dds", u"d.dds"}, u"TEX"),
        ElementsAre(u"A.dds", u"b.dds"));
}

} // namespace
} // namespace native
