/*
 * Exercises pack reading end to end: a fixture writer builds packs in a temporary folder, and they
 * are opened through GameData or PackSetSource under a PackTrust. Results are compared with the
 * source bytes or with the exact error text, so rewording a message breaks these tests. Malformed
 * packs are edited between building and sealing, which lets them pass the digest and signature
 * checks and reach the check under test. The last tests cover concurrent readers and the name
 * helpers.
 */
#include "client/data/data_test_support.h"
#include "client/data/game_data.h"
#include "client/data/cooked_name.h"
#include "client/data/pack_source.h"
#include "platform/crypto.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/pack_writer.h"

#include <zstd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

namespace native
{
namespace
{

using namespace testing_support;
using fixtures::PackAsset;
using fixtures::PackOptions;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

// 16 MiB, well above the largest asset written here (300000 bytes), so the bound matters only in
// the test that passes its own.
constexpr std::uint64_t kBound = 16u * 1024 * 1024;

// Computes the same bytes on each call, so runs are repeatable; the cast keeps the low eight bits
// of each result.
fixtures::NamingKey MadeUpNamingKey()
{
    fixtures::NamingKey key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
    return key;
}

// Numbered("p", 0) gives "p0.kvpak". Table-driven tests use it so that each case gets its own
// file.
std::string Numbered(const char* stem, int n)
{
    std::string name(stem);
    name += std::to_string(n);
    name += ".kvpak";
    return name;
}

// Holds a signing key, a naming key and a trust that agree with each other, so a pack written with
// options() opens unless a test changes something. GoogleTest builds a new fixture object for each
// test, so edits to trust don't carry over.
class PackTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        trust.namingKey = naming;
        trust.verificationKey = key.publicKeyBlob();
    }

    PackOptions options(int format) const
    {
        PackOptions result;
        result.format = format;
        result.namingKey = naming;
        // Format 1 is unsigned. The result points at the fixture's key and must not outlive it.
        result.signer = format == 1 ? nullptr : &key;
        return result;
    }

    // Writes the pack; a format-1 pack is registered as a release object, its only proof.
    fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes, int format)
    {
        const fs::path path = dir / name;
        fixtures::WriteBytes(path, bytes);
        // The digest covers the bytes just written, so changing the file afterwards makes opening
        // fail with a digest mismatch.
        if (format == 1)
            trust.registerReleaseObjectDigest(path, platform::Sha256(bytes));
        return path;
    }
    fs::path write(const std::string& name, const std::vector<PackAsset>& assets, int format)
    {
        return write(name, fixtures::WritePackBytes(assets, options(format)), format);
    }

    platform::TestTempFolder dir;
    fixtures::TestSigningKey key;
    fixtures::NamingKey naming = MadeUpNamingKey();
    PackTrust trust;
};

// Covers a small file, an empty one and one of 70000 bytes, which is longer than a 65536-byte
// chunk. They are deliberately not in sorted order, which the list() check relies on.
std::vector<PackAsset> SampleAssets()
{
    return {
        {"tex\\a.dds", Bytes("texture a"), std::nullopt, "tex"},
        {"models\\Hero.3DC", Pattern(70000, 1), std::nullopt, "models"},
        {"empty.bin", {}, std::nullopt, ""},
    };
}

// The parameter is the pack format, 1 to 3.
class PackFormatTest : public PackTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(PackFormatTest, ReadsSizesAndFindsAssets)
{
    const int format = GetParam();
    const GameData data(write("a.kvpak", SampleAssets(), format).u16string(), kBound, trust);

    EXPECT_EQ(data.read(u"tex\\a.dds"), Bytes("texture a"));
    // The pack holds models\Hero.3DC, so this passes only if lookup ignores letter case in both
    // folder and file name.
    EXPECT_EQ(data.read(u"MODELS\\hero.3dc"), Pattern(70000, 1));
    EXPECT_TRUE(data.read(u"empty.bin").empty());
    EXPECT_EQ(data.size(u"models\\Hero.3DC"), 70000u);
    EXPECT_TRUE(data.exists(u"TEX\\A.DDS"));
    EXPECT_FALSE(data.exists(u"tex\\b.dds"));
    // A path that climbs out with ".." counts as absent here; exists must not throw for it.
    EXPECT_FALSE(data.exists(u"..\\a.dds"));
    EXPECT_EQ(data.entryCount(), 3u);
    // The error text carries the upper-cased key of the name, not the caller's spelling.
    EXPECT_EQ(ErrorOf([&] { data.read(u"tex\\missing.dds"); }), "KVPAK asset not found: TEX\\MISSING.DDS");
    EXPECT_EQ(ErrorOf([&] { data.findByBaseName(u"tex\\a.dds"); }),
              "KVPAK basename lookup requires one relative filename");

    const std::vector<std::u16string> found = data.findByBaseName(u"A.DDS");
    ASSERT_EQ(found.size(), 1u);
    // Format 1 keeps names, so it answers with the stored spelling and a sorted list. The other
    // formats can't list names and answer with index paths.
    if (format == 1)
    {
        EXPECT_EQ(found[0], u"tex\\a.dds");
        EXPECT_THAT(data.list(), ElementsAre(u"empty.bin", u"models\\Hero.3DC", u"tex\\a.dds"));
    }
    else
    {
        // Unnamed packs answer with index paths that address the entry directly.
        EXPECT_TRUE(found[0].starts_with(u"~"));
        // The folder text comes from the pack, but the file name is echoed from the query: the
        // asset was written as a.dds and A.DDS comes back.
        EXPECT_TRUE(found[0].ends_with(u"\\tex\\A.DDS"));
        EXPECT_EQ(data.read(found[0]), Bytes("texture a"));
        // Keeps the "~number" part and replaces everything after it. The read still returns the
        // texture, which shows that only the number selects the entry.
        const std::u16string other = found[0].substr(0, found[0].find(u'\\')) + u"\\x.bin";
        EXPECT_EQ(data.read(other), Bytes("texture a"));
        EXPECT_EQ(ErrorOf([&] { data.list(); }),
                  "KVPAK002 keeps no file names; the tools read them from SetPackNameDirectory");
        // The pack has three entries, so 99 is out of range. An index path stays unchanged in the
        // message.
        EXPECT_EQ(ErrorOf([&] { data.read(u"~99\\a.dds"); }), "KVPAK asset not found: ~99\\a.dds");
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PackFormatTest, ::testing::Values(1, 2, 3));

// Opening alone must refuse each of these packs; no asset is read.
TEST_F(PackTest, ProofOfOriginIsRequired)
{
    const std::vector<PackAsset> assets = {{"a.bin", Bytes("a"), std::nullopt, ""}};
    fixtures::TestSigningKey otherKey;
    struct Case
    {
        const char* what;
        std::function<std::vector<std::uint8_t>()> make;
        bool installKey;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"wrong key id",
         [&]
         {
             // Signed with the right key but naming another id, so the id check has to catch it.
             auto o = options(2);
             o.keyId = trust.keyId() + 1;
             return fixtures::WritePackBytes(assets, o);
         },
         true, "KVPAK signed by another key"},
        {"signed by another key under our id",
         [&]
         {
             // The reverse case: the id matches, so only the signature itself can give the pack
             // away.
             auto o = options(3);
             o.signer = &otherKey;
             o.keyId = trust.keyId();
             return fixtures::WritePackBytes(assets, o);
         },
         true, "KVPAK header signature does not verify"},
        {"unsigned format", [&] { return fixtures::WritePackBytes(assets, options(1)); }, true,
         "KVPAK unsigned pack refused"},
        {"no key installed", [&] { return fixtures::WritePackBytes(assets, options(3)); }, false,
         "KVPAK pack refused: no verification key installed"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path path = dir / (Numbered("p", n++));
        // Written directly rather than with write(), which would register the format 1 pack and so
        // give it the proof this case must lack.
        fixtures::WriteBytes(path, c.make());
        // Set afresh in each pass, because the last case empties it.
        trust.verificationKey = c.installKey ? key.publicKeyBlob() : std::vector<std::uint8_t>{};
        EXPECT_EQ(ErrorOf([&] { GameData(path.u16string(), kBound, trust); }), c.error);
    }
}

TEST_F(PackTest, RegisteredReleaseObjectsOpenByTheirDigest)
{
    const std::vector<std::uint8_t> pack =
        fixtures::WritePackBytes({{"a.bin", Bytes("a"), std::nullopt, ""}}, options(1));
    const fs::path path = dir / "Release" / "obj.kvpak";
    fixtures::WriteBytes(path, pack);
    const fs::path sameButCase = dir / "release" / "obj.kvpak";
    // Where the file system ignores case this rewrites the same file with the same bytes, so the
    // checks below hold there too.
    fixtures::WriteBytes(sameButCase, pack);
    // The path goes through "x/..", though the test creates no folder x. Registration and opening
    // must therefore agree on a normalized path rather than on the raw text.
    trust.registerReleaseObjectDigest(dir / "Release" / "x" / ".." / "obj.kvpak", platform::Sha256(pack));

    EXPECT_EQ(GameData(path.u16string(), kBound, trust).read(u"A.BIN"), Bytes("a"));
    // Letter case matters for the registered path: the twin in "release" has no proof.
    EXPECT_EQ(ErrorOf([&] { GameData(sameButCase.u16string(), kBound, trust); }), "KVPAK unsigned pack refused");

    // One flipped bit gives a digest that can't match. Registering the same path again replaces
    // the earlier digest, and the failure is a mismatch, not the "unsigned" refusal.
    platform::Sha256Digest wrong = platform::Sha256(pack);
    wrong[0] ^= 1;
    trust.registerReleaseObjectDigest(path, wrong);
    EXPECT_EQ(ErrorOf([&] { GameData(path.u16string(), kBound, trust); }), "KVPAK release object digest mismatch");
}

// Every byte of a pack that the reader interprets is covered by a digest or the signature:
// flipping it makes opening or reading fail with the matching text. Only the reserved
// bytes after the index and after each chunk are skipped by design.
TEST_F(PackTest, AFlippedByteAnywhereIsDetected)
{
    // Which check fires first depends on the header field that was hit, so any of these texts is
    // accepted.
    const std::set<std::string> headerTexts = {
        "KVPAK unknown pack format", "KVPAK invalid header", "KVPAK reserved header bytes are not zero",
        "KVPAK signed by another key", "KVPAK header signature does not verify"};
    for (int format : {1, 2, 3})
    {
        SCOPED_TRACE(format);
        std::vector<PackAsset> assets = {{"big.bin", Pattern(70000, 7), std::nullopt, ""},
                                         {"small.txt", Bytes("small but raw"), std::nullopt, ""},
                                         {"alias.txt", Bytes("small but raw"), std::nullopt, ""}};
        const fixtures::PackImage image = fixtures::BuildPackImage(assets, options(format));
        const std::vector<std::uint8_t> good = fixtures::SealPack(image, format == 1 ? nullptr : &key);
        const std::size_t headerSize = format == 1 ? 128 : 192;
        // The layout is header, index, 16 reserved bytes, then data. For format 2, three 57-byte
        // entries put the data at 192 + 171 + 16 = 379.
        const std::size_t dataStart = headerSize + image.index.size() + 16;
        std::set<std::size_t> reserved;
        for (std::size_t i = 0; i < 16; ++i)
            reserved.insert(headerSize + image.index.size() + i);
        // Trailer positions count from the start of the data, so dataStart is added to get file
        // offsets.
        for (std::size_t trailer : image.chunkTrailers)
            for (std::size_t i = 0; i < 16; ++i)
                reserved.insert(dataStart + trailer + i);

        const fs::path path = dir / (Numbered("flip", format));
        fixtures::WriteBytes(path, good);
        if (format == 1)
            trust.registerReleaseObjectDigest(path, platform::Sha256(good));
        for (std::size_t at = 0; at < good.size(); ++at)
        {
            if (reserved.count(at) != 0)
                continue;
            // Raw data runs are long: sample them, always including the bytes next to a
            // chunk's reserved trailer.
            if (at >= dataStart && (at - dataStart) % 61 != 0 && reserved.count(at + 1) == 0 &&
                reserved.count(at - 1) == 0 && at + 1 != good.size())
                continue;
            // Overwrites one byte in place. Opening for both input and output keeps the rest of
            // the file, and the stream closes on return, so the reader that follows sees the
            // change.
            const auto poke = [&](std::uint8_t value)
            {
                std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                file.seekp(static_cast<std::streamoff>(at));
                file.put(static_cast<char>(value));
            };
            poke(good[at] ^ 0x01);
            const std::string error = ErrorOf(
                [&]
                {
                    // Opened anew for each flip, so nothing cached from an earlier pass can hide
                    // the damage. All three assets are read because a flip in the data may touch
                    // just one of them.
                    const GameData data(path.u16string(), kBound, trust);
                    for (const char16_t* name : {u"big.bin", u"small.txt", u"alias.txt"})
                        data.read(name);
                });
            // Restores the byte before the checks, so each pass starts from a good pack with
            // exactly one wrong byte.
            poke(good[at]);
            SCOPED_TRACE(at);
            // The expected text follows the region. Bytes 0 to 127 are the part shared by both
            // header sizes; 128 to 191 belong to the header in signed formats only. In the data,
            // format 2 is caught by the whole asset's digest, while format 3 fails earlier, on its
            // stored payload or on decompression.
            if (at < 128)
                EXPECT_TRUE(headerTexts.count(error) == 1 || error == "KVPAK release object digest mismatch")
                    << error;
            else if (format == 1)
                EXPECT_EQ(error, "KVPAK release object digest mismatch");
            else if (at < headerSize)
                EXPECT_EQ(error, "KVPAK header signature does not verify");
            else if (at < dataStart)
                EXPECT_EQ(error, "KVPAK index digest mismatch");
            else if (format == 2)
                EXPECT_EQ(error, "KVPAK asset digest mismatch");
            else
                EXPECT_TRUE(error == "KVPAK encoded payload digest mismatch" ||
                            error == "KVPAK invalid compressed frame" ||
                            error == "KVPAK chunk decompression failed")
                    << error;
        }
    }
}

TEST_F(PackTest, CookedTwinsAreFoundByTheirOriginalName)
{
    // The third field names the original that a twin was cooked from. The first two twins of "a"
    // belong to x.dds and b.dds, so a search for tex\a.dds must reject both by id and go on to
    // tex\a-3.ntex.
    const std::vector<PackAsset> assets = {
        {"tex\\a.ntex", Bytes("twin of x.dds"), std::string("x.dds"), "tex"},
        {"tex\\a-2.ntex", Bytes("twin of b.dds"), std::string("b.dds"), "tex"},
        {"tex\\a-3.ntex", Bytes("twin of a.dds"), std::string("a.dds"), "tex"},
        {"ui\\bar.tga.ntex", Bytes("appended twin"), std::nullopt, "ui"},
        {"world\\login3.nworld", Bytes("cooked world"), std::nullopt, "world"},
        {"sound\\hit.nsound", Bytes("cooked sound"), std::string("hit.wav"), "sound"},
    };
    const GameData data(write("twins.kvpak", assets, 3).u16string(), kBound, trust);
    EXPECT_TRUE(data.exists(u"tex\\a.dds"));
    EXPECT_EQ(data.read(u"tex\\a.dds"), Bytes("twin of a.dds"));
    // There is no ui\bar.ntex, so this is found through the appended name. The world file below is
    // found by its cooked name alone, without an id check.
    EXPECT_EQ(data.read(u"ui\\bar.tga"), Bytes("appended twin"));
    EXPECT_EQ(data.read(u"world\\login3.wld"), Bytes("cooked world"));
    // 12 is the length of "cooked sound": size reports the cooked asset, not the original.
    EXPECT_EQ(data.size(u"sound\\hit.wav"), 12u);
    EXPECT_FALSE(data.exists(u"tex\\c.dds"));
    EXPECT_FALSE(data.exists(u"sound\\other.wav"));

    // GameData hands out an entry that the caller owns, unlike PackSetSource, which returns a
    // plain pointer. Size 13 is the length of "twin of a.dds".
    const std::unique_ptr<KvpakEntry> twin = data.cookedTwin(u"tex\\a.dds");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->size, 13u);

    // A bare-name lookup falls back to the appended texture twin and names the original.
    const std::vector<std::u16string> found = data.findByBaseName(u"bar.tga");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].ends_with(u"\\ui\\bar.tga")) << std::string(found[0].begin(), found[0].end());
}

TEST_F(PackTest, LaterPacksReplaceEarlierEntries)
{
    write("a.kvpak",
          {{"x.bin", Bytes("first"), std::nullopt, ""}, {"only-a.bin", Bytes("a"), std::nullopt, ""}}, 3);
    // The name differs from the first pack's x.bin only in case, and the format differs too; it
    // must still replace that entry.
    write("sub/b.kvpak", {{"X.BIN", Bytes("second"), std::nullopt, ""}}, 2);
    // The second item is relative to the folder of the first; empty items are skipped.
    const GameData data((dir / "a.kvpak").u16string() + u";;sub/b.kvpak", kBound, trust);
    EXPECT_EQ(data.read(u"x.bin"), Bytes("second"));
    EXPECT_EQ(data.read(u"only-a.bin"), Bytes("a"));
    // Three entries were written, but the two spellings of x.bin count as one.
    EXPECT_EQ(data.entryCount(), 2u);
    EXPECT_EQ(data.findByBaseName(u"x.bin").size(), 1u);
    // A list of nothing but empty items is an error, not an empty pack set.
    EXPECT_EQ(ErrorOf([&] { GameData(u";;", kBound, trust); }), "KVPAK no pack named");

    // A list longer than any file name is still a list.
    const std::u16string longList = (dir / "a.kvpak").u16string() + std::u16string(300, u';') + u"sub/b.kvpak";
    // The 300 separators yield only empty items, so sub/b.kvpak is still the later pack and its
    // x.bin wins.
    EXPECT_EQ(GameData(longList, kBound, trust).read(u"x.bin"), Bytes("second"));
}

TEST_F(PackTest, RangeReadsGoThroughTheChunkCache)
{
    // 131172 bytes: two full chunks of 65536 and a last one of 100.
    const std::vector<std::uint8_t> big = Pattern(2 * 65536 + 100, 3);
    write("r.kvpak", {{"big.bin", big, std::nullopt, ""}}, 3);
    const PackSetSource source((dir / "r.kvpak").u16string(), kBound, trust);
    // A reference obtained from source, which must stay alive while slice is used.
    const KvpakEntry& entry = source.entryFor(u"big.bin");
    const auto slice = [&](std::uint64_t offset, std::uint64_t length)
    { return KvpakReadRange(source.packs(), entry, offset, length); };
    // The first range takes 6 bytes on each side of the first chunk boundary. Next come a short
    // start, exactly the second chunk, the whole short last chunk, and 72 + 100 bytes across the
    // last boundary. The full read runs twice, since a repeat must give the same bytes.
    for (auto [offset, length] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{{65530, 12},
                                                                                      {0, 5},
                                                                                      {65536, 65536},
                                                                                      {131072, 100},
                                                                                      {131000, 172},
                                                                                      {0, big.size()},
                                                                                      {0, big.size()}})
    {
        SCOPED_TRACE(offset);
        EXPECT_EQ(slice(offset, length),
                  std::vector<std::uint8_t>(big.begin() + static_cast<long>(offset),
                                            big.begin() + static_cast<long>(offset + length)));
    }
    // Starts on the last byte and asks for two, so it ends one byte past the asset.
    EXPECT_EQ(ErrorOf([&] { slice(big.size() - 1, 2); }), "KVPAK requested range exceeds bounds");
}

// An asset of 1000 bytes reads with a bound of 1000 and fails with 999. A bound of 0 is refused on
// opening, before any read.
TEST_F(PackTest, TheReadBoundIsInclusive)
{
    const fs::path path = write("bound.kvpak", {{"a.bin", Pattern(1000, 2), std::nullopt, ""}}, 3);
    EXPECT_EQ(GameData(path.u16string(), 1000, trust).read(u"a.bin").size(), 1000u);
    EXPECT_EQ(ErrorOf([&] { GameData(path.u16string(), 999, trust).read(u"a.bin"); }),
              "KVPAK requested range exceeds bounds");
    EXPECT_EQ(ErrorOf([&] { GameData(path.u16string(), 0, trust); }), "KVPAK invalid read bound");
}

TEST_F(PackTest, CompressedChunksMustBeExactlyOneFrame)
{
    // One full chunk of 65536 bytes plus a chunk of 10; the cases replace only the first.
    const std::vector<std::uint8_t> bytes = Pattern(65536 + 10, 5);
    const auto compress = [](std::span<const std::uint8_t> raw)
    {
        // ZSTD_compressBound gives the worst-case size, so the output always fits; the vector is
        // then cut to the length actually written.
        std::vector<std::uint8_t> out(ZSTD_compressBound(raw.size()));
        out.resize(ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 3));
        return out;
    };
    struct Case
    {
        const char* what;
        std::function<std::optional<fixtures::StoredChunk>(std::span<const std::uint8_t>)> store;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"content size one short",
         [&](auto raw) {
             // A valid frame, but it declares 65535 bytes where the chunk needs 65536.
             return fixtures::StoredChunk{compress(raw.first(raw.size() - 1)), true};
         },
         "KVPAK invalid compressed frame"},
        {"two frames",
         [&](auto raw)
         {
             // Two frames of 32768 bytes each add up to the right total, so a check of the decoded
             // length alone would let them through.
             auto first = compress(raw.first(raw.size() / 2));
             const auto second = compress(raw.subspan(raw.size() / 2));
             first.insert(first.end(), second.begin(), second.end());
             return fixtures::StoredChunk{first, true};
         },
         "KVPAK invalid compressed frame"},
        {"not a frame",
         [&](auto) {
             return fixtures::StoredChunk{Bytes("this is not zstd"), true};
         },
         "KVPAK invalid compressed frame"},
        {"flag set on a raw chunk",
         [&](auto raw) {
             // The stored length equals the raw length, which contradicts the compressed flag. The
             // next case is the opposite: shorter than raw, yet not flagged.
             return fixtures::StoredChunk{{raw.begin(), raw.end()}, true};
         },
         "KVPAK invalid chunk extent"},
        {"flag clear on a short chunk",
         [&](auto raw) {
             return fixtures::StoredChunk{compress(raw), false};
         },
         "KVPAK invalid chunk extent"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PackOptions o = options(3);
        // Returning nullopt leaves a chunk to the writer's normal handling. The lambda refers to
        // c, which lives until the pack is written later in the same pass.
        o.storeChunk = [&](std::size_t, std::size_t chunk, std::span<const std::uint8_t> raw)
        { return chunk == 0 ? c.store(raw) : std::nullopt; };
        const fs::path path = write(Numbered("f", n++), fixtures::WritePackBytes({{"a.bin", bytes}}, o), 3);
        EXPECT_EQ(ErrorOf([&] { GameData(path.u16string(), kBound, trust).read(u"a.bin"); }), c.error);
    }
}

TEST_F(PackTest, MalformedIndexesAreRefused)
{
    // Writes the low width bytes of value in little-endian order, without a bounds check. For
    // example, 1 << 32 at offset 16 with width 8 sets byte 20 to 1 and the other seven to 0.
    const auto le = [](std::uint8_t* bytes, std::size_t at, std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    const std::vector<PackAsset> two = {{"a.bin", Bytes("aa"), std::nullopt, ""},
                                        {"b.bin", Bytes("bb"), std::nullopt, ""}};
    struct Case
    {
        const char* what;
        int format;
        std::vector<PackAsset> assets;
        // Null when the assets are already malformed as given and the built image needs no edit.
        std::function<void(fixtures::PackImage&)> edit;
        const char* error;
    };
    // The edits use fixed offsets. Format 2 entries take 57 bytes, so rotating by 57 swaps the
    // two, and cutting the index to 100 leaves 43 bytes of the second. Format 3 adds a 4-byte
    // payload ordinal at offset 57, making 61; the second ordinal is then at 118 and the payload
    // count at 122, right after both entries. A change to either entry layout means changing these
    // numbers.
    const std::vector<Case> cases = {
        {"unordered ids", 2, two,
         [](auto& image) { std::rotate(image.index.begin(), image.index.begin() + 57, image.index.end()); },
         "KVPAK duplicate or unordered entry"},
        {"entry too large", 2, two, [&](auto& image) { le(image.index.data(), 16, 1ull << 32, 8); },
         "KVPAK unsupported entry size"},
        {"entry runs past the file", 2, two, [](auto& image) { image.data.resize(image.data.size() - 1); },
         "KVPAK entry outside file"},
        {"trailing data", 2, two, [](auto& image) { image.data.push_back(0); },
         "KVPAK trailing data or extent mismatch"},
        {"entry cut short", 2, two, [](auto& image) { image.index.resize(100); }, "KVPAK truncated entry"},
        {"unsafe folder text",
         2,
         {{"a.bin", Bytes("a"), std::nullopt, "x\\..\\y"}},
         nullptr,
         "KVPAK unsafe entry name"},
        {"payload index too short", 3, two, [&](auto& image) { le(image.header.data(), 96, 4, 4); },
         "KVPAK truncated payload index"},
        {"payload ordinal out of range", 3, two, [&](auto& image) { le(image.index.data(), 57, 5, 4); },
         "KVPAK invalid payload ordinal"},
        {"alias of another size",
         3,
         {{"a.bin", Bytes("aa")}, {"b.bin", Bytes("b")}},
         [&](auto& image)
         {
             // Points both entries at payload 0 although their assets are 2 and 1 bytes long.
             le(image.index.data(), 57, 0, 4);
             le(image.index.data(), 61 + 57, 0, 4);
         },
         "KVPAK inconsistent payload alias"},
        {"payload count too large", 3, two, [&](auto& image) { le(image.index.data(), 122, 3, 4); },
         "KVPAK invalid payload count"},
        {"name too long", 1, {{std::string(241, 'n'), Bytes("a")}}, nullptr, "KVPAK invalid entry extent"},
        {"file under a file",
         1,
         {{"a", Bytes("a")}, {"A\\b", Bytes("b")}},
         nullptr,
         "KVPAK file/directory collision"},
        {"reserved device name", 1, {{"aux.txt", Bytes("a")}}, nullptr, "KVPAK reserved entry name"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fixtures::PackImage image = fixtures::BuildPackImage(c.assets, options(c.format));
        if (c.edit)
            c.edit(image);
        // Sealing comes after the edit; otherwise the index digest would fail first and hide the
        // intended error.
        const auto bytes = fixtures::SealPack(image, c.format == 1 ? nullptr : &key);
        const fs::path path = write(Numbered("m", n++), bytes, c.format);
        // Only opens the pack: index faults must show up before any asset is read.
        EXPECT_EQ(ErrorOf([&] { GameData(path.u16string(), kBound, trust); }), c.error);
    }
}

TEST_F(PackTest, ConcurrentReadersGetWholeAssets)
{
    const std::vector<std::uint8_t> big = Pattern(300000, 9);
    // 300000 bytes take five chunks, so a mix-up between readers would show in the large asset.
    const fs::path path = write("c.kvpak", {{"big.bin", big}, {"small.bin", Bytes("small")}}, 3);
    const std::shared_ptr<GameData> data = OpenGameData(path.u16string(), kBound, trust);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
    {
        // The threads share one GameData and compare against big, which nobody modifies.
        // Mismatches go to an atomic counter that is checked after the joins. An exception leaving
        // a thread would end the whole test program.
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 10; ++i)
                {
                    if (data->read(u"big.bin") != big || data->read(u"small.bin") != Bytes("small"))
                        ++wrong;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Partial reads of different chunks race for the one cached chunk while whole reads decode
// beside them: every reader still gets exactly its bytes.
TEST_F(PackTest, ConcurrentRangeReadsShareTheChunkCache)
{
    // Four full chunks and a short one of 777 bytes, 262921 in all.
    const std::vector<std::uint8_t> big = Pattern(4 * 65536 + 777, 11);
    write("cr.kvpak", {{"big.bin", big, std::nullopt, ""}}, 3);
    const PackSetSource source((dir / "cr.kvpak").u16string(), kBound, trust);
    const KvpakEntry& entry = source.entryFor(u"big.bin");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // t is captured by value because the loop changes it while earlier threads are still
        // running.
        threads.emplace_back(
            [&, t]
            {
                for (std::uint64_t i = 0; i < 40; ++i)
                {
                    // The modulus keeps offset + 300 within the asset: the largest offset is
                    // 262620. Steps of 65536 move to another chunk, and t * 1013 keeps the threads
                    // at different offsets. Thread 3 reads to the end instead; its first range
                    // starts at 3039 and is 259882 bytes long.
                    const std::uint64_t offset = (i * 65536 + static_cast<std::uint64_t>(t) * 1013) % (big.size() - 300);
                    const std::uint64_t length = t == 3 ? big.size() - offset : 300;
                    const std::vector<std::uint8_t> expected(big.begin() + static_cast<long>(offset),
                                                             big.begin() + static_cast<long>(offset + length));
                    if (KvpakReadRange(source.packs(), entry, offset, length) != expected)
                        ++wrong;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Eleven digits are accepted, a value beyond 32 bits, and twelve are not; a missing or mixed
// number is no index path either. The twin number goes before the extension, but in a.b\c the dot
// belongs to the folder, so "-2" is added at the end.
TEST(PackNames, IndexPathsAndNumberedTwins)
{
    EXPECT_EQ(ParseKvpakIndexPath(u"~17\\a.dds"), 17u);
    EXPECT_EQ(ParseKvpakIndexPath(u"~99999999999\\a"), 99999999999u);
    EXPECT_EQ(ParseKvpakIndexPath(u"~999999999999\\a.dds"), std::nullopt);
    EXPECT_EQ(ParseKvpakIndexPath(u"~\\a.dds"), std::nullopt);
    EXPECT_EQ(ParseKvpakIndexPath(u"~12a\\b"), std::nullopt);
    EXPECT_EQ(NumberedTwinPath(u"tex\\a.ntex", 3), u"tex\\a-3.ntex");
    EXPECT_EQ(NumberedTwinPath(u"a.b\\c", 2), u"a.b\\c-2");
}

TEST(PackNames, NoNamingKeyNoPackSet)
{
    PackTrust trust;
    // Cleared explicitly, so the test doesn't depend on what a new PackTrust starts with. This
    // test never creates x.kvpak, so the missing key must be reported before the file is looked
    // for.
    trust.namingKey.reset();
    EXPECT_EQ(ErrorOf([&] { KvpakPackSet(u"x.kvpak", 100, trust); }), "KVPAK naming key is not configured");
    // A key of the wrong length gives no value; 64 hex digits are accepted.
    EXPECT_EQ(PackNamingKeyFromHex("00"), std::nullopt);
    EXPECT_TRUE(PackNamingKeyFromHex(std::string(64, 'a')).has_value());
}

} // namespace
} // namespace native
