/*
 * Checks the NWORLD reader from two sides: whole files built by the fixtures are read back, and
 * single sections are read from hand-made bytes. A whole-file test takes the section list of a
 * sample world, changes one property and hands the list to Write, which lays the file out afresh
 * with hashes to match unless a case asks for a wrong one. The reader therefore gets as far as the
 * check under test instead of stopping at an earlier one. Outcomes are compared as exact error
 * texts, so the tests also pin which check wins when two would fail.
 */
#include "client/world/nworld_file.h"

#include "client/world/world_test_support.h"
#include "tools/fixtures/little_endian.h"
#include "tools/fixtures/nworld_writers.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace native
{
namespace
{

using NworldFileBytes = std::vector<std::uint8_t>;
using fixtures::NworldSectionSpec;
using world_test::ErrorText;

// The original world as its own reader returns it, which is what a compiler starts from.
WorldFile ReadBack(const WorldFile& world)
{
    return ReadWorldDescription(fixtures::WriteWorldFile(world), true).world;
}

fixtures::WorldCompileOptions ForMap(std::uint16_t map)
{
    fixtures::WorldCompileOptions options;
    options.map = map;
    return options;
}

// Gives each caller its own list to edit before Write. The map is 4 here and in HeaderOfMap4, so
// sections and header agree unless a test changes one of them.
std::vector<NworldSectionSpec> DungeonSections()
{
    return fixtures::CompileWorldSections(ReadBack(fixtures::SampleDungeonWorld()), ForMap(4));
}

fixtures::NworldHeaderSpec HeaderOfMap4()
{
    fixtures::NworldHeaderSpec header;
    header.map = 4;
    return header;
}

// The writer derives the directory and the hashes from the sections as they are now, so a change
// to a section's bytes must come before this call. Bytes patched into the finished file need
// SealNworldFile instead.
NworldFileBytes Write(const std::vector<NworldSectionSpec>& sections,
            const fixtures::NworldHeaderSpec& header = HeaderOfMap4())
{
    return fixtures::WriteNworldFile(header, sections);
}

// Without an offset the writer chooses the place of the section. Tests pass one only where the
// position matters, as for overlapping or touching sections. In flags, 1 marks the section as
// required and 0 as optional.
NworldSectionSpec Spec(const std::string& tag, std::uint16_t version, std::uint16_t flags, NworldFileBytes bytes = {},
                       std::optional<std::uint64_t> offset = std::nullopt)
{
    NworldSectionSpec section;
    section.tag = tag;
    section.version = version;
    section.flags = flags;
    section.bytes = std::move(bytes);
    section.offset = offset;
    return section;
}

// The result refers into the vector, so it must not be held across a push_back, which may move the
// elements. Passing it straight to push_back, as the duplicate tests do, is allowed by the
// standard library.
NworldSectionSpec& Section(std::vector<NworldSectionSpec>& sections, const std::string& tag)
{
    for (NworldSectionSpec& section : sections)
        if (section.tag == tag)
            return section;
    // A mistyped tag stops the test here. Otherwise the case would go on with an unchanged file
    // and test nothing.
    throw std::logic_error("no section " + tag);
}

// Gives the message of the reader's exception, or an empty string if the file is accepted, so
// accepted and refused files can be compared in the same way.
std::string ReadError(const NworldFileBytes& file)
{
    return ErrorText([&] { (void)ReadNworldFile(file); });
}

TEST(NworldFileTest, ACompiledWorldReadsBackAsTheOriginalDescription)
{
    // One area has values and the other has none and a negative coordinate, so the round trip
    // covers the sign and the empty list as well.
    const std::vector<ServerMapArea> areas = {{10, 20, 5, 6, {1, 2, 3}}, {-4, 0, 1, 1, {}}};
    for (const WorldFile& original :
         {ReadBack(fixtures::SampleFieldWorld()), ReadBack(fixtures::SampleDungeonWorld())})
    {
        // Map 9 differs from the 4 used elsewhere in these tests, and the result is checked in two
        // places: on the file and on the world inside it.
        fixtures::WorldCompileOptions options = ForMap(9);
        options.areas = areas;
        options.openContractErrors = 2;
        options.mobj = NworldFileBytes{1, 2, 3};
        const NworldFile file = ReadNworldFile(fixtures::CompileWorld(original, options));
        EXPECT_EQ(file.map, 9);
        EXPECT_EQ(file.world.map, 9);
        EXPECT_EQ(file.world.description.world, original);
        // The end of the terrain and the file size describe the layout of the original world file,
        // so a description read from a compiled file leaves both at 0.
        EXPECT_EQ(file.world.description.terrainEndOffset, 0u);
        EXPECT_EQ(file.world.description.fileSize, 0u);
        EXPECT_EQ(file.world.serverMapAreas, areas);
        EXPECT_EQ(file.world.worldName, "compiled world");
        EXPECT_EQ(file.compileReport.openContractErrors, 2u);
        // A field also stores its patch summaries.
        EXPECT_EQ(file.sections.size(), original.isField ? 9u : 8u);
        EXPECT_EQ(file.minorVersion, original.isField ? 1 : 0);
        EXPECT_EQ(file.world.fieldPatches.has_value(), original.isField);
        // MOBJ is not decoded: its three bytes come back as they were given, stored under the tag
        // together with the section version, 2.
        EXPECT_EQ(file.keptSections.at(NworldTag("MOBJ")), (NworldFileBytes{1, 2, 3}));
        EXPECT_EQ(file.keptVersions.at(NworldTag("MOBJ")), 2);
        EXPECT_FALSE(file.keptSections.contains(NworldTag("MTER")));
        // A side of 513 is the field's sample grid, 513 x 513 = 263,169 samples. The dungeon has
        // no grid and reports 0.
        EXPECT_EQ(file.world.surface.side, original.isField ? 513u : 0u);
    }
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, not the
// calling test. The size checks come before the loops and the memcmp, which would otherwise read
// past the end of the shorter list.
void ExpectSamePatches(const std::vector<FieldPatchSummary>& a, const std::vector<FieldPatchSummary>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t p = 0; p < a.size(); ++p)
    {
        EXPECT_EQ(a[p].low, b[p].low);
        EXPECT_EQ(a[p].high, b[p].high);
        EXPECT_EQ(a[p].layerMasks, b[p].layerMasks);
        ASSERT_EQ(a[p].groupSpheres.size(), b[p].groupSpheres.size());
        // Comparing bytes demands bit-for-bit equal floats: 0.0 and -0.0 would count as different,
        // where a comparison by value would let them pass.
        EXPECT_EQ(0, std::memcmp(a[p].groupSpheres.data(), b[p].groupSpheres.data(),
                                 a[p].groupSpheres.size() * sizeof(BoundingSphere)));
    }
}

TEST(NworldFileTest, AFieldStoresItsPatchSummariesAndAnOlderFileLeavesThemToTheBuild)
{
    const WorldFile field = ReadBack(fixtures::SampleFieldWorld());
    // Worked out directly from the field, this is the reference against which the summaries read
    // from the file are held. It is optional, so the test must stop if it has no value before it
    // is dereferenced.
    const std::optional<std::vector<FieldPatchSummary>> summaries = fixtures::SummarizeStoredField(field);
    ASSERT_TRUE(summaries);
    ASSERT_EQ(summaries->size(), 1u);
    // The sample's layers differ across the patch, so the masks are not all alike.
    EXPECT_NE(std::count(summaries->front().layerMasks.begin(), summaries->front().layerMasks.end(),
                         summaries->front().layerMasks.front()),
              1024);
    const NworldFile stored = ReadNworldFile(fixtures::CompileWorld(field, ForMap(4)));
    ASSERT_TRUE(stored.world.fieldPatches);
    ExpectSamePatches(*stored.world.fieldPatches, *summaries);

    // Minor version 0, and a later version of the section, leave them to the scene build.
    fixtures::WorldCompileOptions older = ForMap(4);
    // Switching the stored blocks off also brings the minor version down from 1 to 0, and the file
    // still reads without error, only with no patches.
    older.storeFieldBlocks = false;
    const NworldFile plain = ReadNworldFile(fixtures::CompileWorld(field, older));
    EXPECT_EQ(plain.minorVersion, 0);
    EXPECT_FALSE(plain.world.fieldPatches);
    std::vector<NworldSectionSpec> later = fixtures::CompileWorldSections(field, ForMap(4));
    // Version 2 of FBLK is dropped without an error, unlike a later version of LPLC or LMON, which
    // makes the reader refuse the whole file.
    Section(later, "FBLK").version = 2;
    EXPECT_FALSE(ReadNworldFile(Write(later)).world.fieldPatches);
}

TEST(NworldFileTest, HeaderChecksInTheirOrder)
{
    const NworldFileBytes good = Write(DungeonSections());
    // Overwrites bytes of the finished file in place. Values must fit inside it, since std::copy
    // does not grow the vector. Sealing is the default because a stale checksum would hide the
    // later checks. It is turned off where the checksum itself, or its rank against the version
    // check, is being tested.
    const auto patched = [&](std::size_t at, std::vector<std::uint8_t> values, bool seal = true)
    {
        NworldFileBytes file = good;
        std::copy(values.begin(), values.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
        if (seal)
            fixtures::SealNworldFile(file);
        return file;
    };
    // Changes the header before the file is written, so its checksum covers the altered fields and
    // the reader goes on to judge their values.
    const auto withHeader = [&](const std::function<void(fixtures::NworldHeaderSpec&)>& change)
    {
        fixtures::NworldHeaderSpec header = HeaderOfMap4();
        change(header);
        return Write(DungeonSections(), header);
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first file has 191 bytes, one short of the 192-byte header. In the patched ones, offset
    // 8 holds the major version, 92 the section count and 96 the directory offset, all
    // little-endian. Bytes 1, 1, 0, 0 at 92 thus give 1 + 256 = 257 sections, and a count of 255
    // would need 192 + 255 x 72 = 18,552 bytes for header and directory.
    const std::vector<std::pair<NworldFileBytes, std::string>> cases = {
        {NworldFileBytes(good.begin(), good.begin() + 191), "NWORLD: file size out of range"},
        {patched(6, {'\n', '\r'}), "NWORLD: not an NWORLD file"},
        {withHeader(
             [](auto& h)
             {
                 h.majorVersion = 2;
                 h.minorVersion = 3;
             }),
         "NWORLD: unsupported format version 2.3"},
        {withHeader(
             [](auto& h)
             {
                 h.requiredMinorVersion = 2;
                 h.minorVersion = 5;
             }),
         "NWORLD: unsupported format version 1.5"},
        {withHeader([](auto& h) { h.headerSize = 191; }), "NWORLD: unexpected header size"},
        // A wrong checksum loses to an unsupported version.
        {patched(8, {2, 0}, false), "NWORLD: unsupported format version 2.0"},
        {patched(170, {1}, false), "NWORLD: header checksum mismatch"},
        {withHeader([](auto& h) { h.requiredFeatures = 4; }), "NWORLD: requires unsupported features"},
        {withHeader([](auto& h) { h.coordinateSystem = 2; }), "NWORLD: unsupported coordinate system"},
        {withHeader([&](auto& h) { h.boundsMax[1] = nan; }), "NWORLD: header: non-finite number"},
        {patched(92, {1, 1, 0, 0}), "NWORLD: section directory out of range"}, // 257 sections
        {patched(96, {208}), "NWORLD: section directory out of range"},        // directory at 208
        {patched(92, {255}), "NWORLD: section directory out of range"},        // more than the file holds
        {patched(good.size() - 1, {0xEE}, false), "NWORLD: content hash mismatch (corrupt file)"},
    };
    // The message alone identifies the case when one fails, so each input must lead to exactly its
    // own text.
    for (const auto& [file, expected] : cases)
        EXPECT_EQ(ReadError(file), expected);

    // Accepted: a later minor version with required minor 1, both feature bits, any second mask.
    const NworldFile file = ReadNworldFile(withHeader(
        [](auto& h)
        {
            // Compatibility hangs on the required minor version, not on the file's own: 7 with a
            // required 1 is read, while 5 with a required 2 was refused above.
            h.minorVersion = 7;
            h.requiredMinorVersion = 1;
            // The value 3 sets the two lowest bits, both of which the reader accepts. The refused
            // value 4 is the next bit up. The second mask is only reported, so even all ones
            // passes.
            h.requiredFeatures = 3;
            h.secondFeatures = ~0ull;
            h.opaque64 = 99;
        }));
    EXPECT_EQ(file.minorVersion, 7);
    EXPECT_EQ(file.secondFeatures, ~0ull);
    EXPECT_EQ(file.opaque64, 99u);
}

// A field world is large enough that its body and its sections are hashed side by side: the
// failures still come in the reader's order, the body's first.
TEST(NworldFileTest, ALargeWorldKeepsTheOrderOfItsHashChecks)
{
    std::vector<NworldSectionSpec> sections =
        fixtures::CompileWorldSections(ReadBack(fixtures::SampleFieldWorld()), ForMap(4));
    // The writer stores a false hash for LENV but computes the content hash over the finished
    // file, so only the section's own check fails.
    Section(sections, "LENV").wrongHash = true;
    const NworldFileBytes wrongLenv = Write(sections);
    // Guards the premise of the test: a sample that shrank to 524,288 bytes or less would no
    // longer count as a large file here.
    ASSERT_GT(wrongLenv.size(), 512u * 1024);
    EXPECT_EQ(ReadError(wrongLenv), "NWORLD: section LENV hash mismatch");

    NworldFileBytes alsoCorrupt = wrongLenv;
    // One flipped bit in the middle, with no new seal, breaks the content hash while the false
    // LENV hash is still in place. With both faults present, the content hash must be the one
    // reported.
    alsoCorrupt[alsoCorrupt.size() / 2] ^= 0x40;
    EXPECT_EQ(ReadError(alsoCorrupt), "NWORLD: content hash mismatch (corrupt file)");

    // A section whose range leaves the file is named as such; nothing past the end is hashed.
    Section(sections, "LENV").wrongHash = false;
    NworldFileBytes beyond = Write(sections);
    const std::size_t last = sections.size() - 1;
    // Directory entries are 72 bytes each and start at 192. Bytes 16 to 23 of the last entry
    // belong to the stored range, and filling them with 0x7F gives a value far beyond any file
    // size. The file is then sealed again, or the hash checks would answer before the range check.
    for (std::size_t at = 192 + last * 72 + 16; at < 192 + last * 72 + 24; ++at)
        beyond[at] = 0x7F;
    fixtures::SealNworldFile(beyond);
    EXPECT_EQ(ReadError(beyond), "NWORLD: section " + sections[last].tag + " out of range");

    // Sections that claim more bytes than the body holds overlap; they are refused as such.
    std::vector<NworldSectionSpec> doubled = DungeonSections();
    // Both sections cover 8,192 to 73,728, so 131,072 bytes are claimed where 65,536 are stored.
    // Their contents are the same, which keeps both section hashes right although they share the
    // space, and leaves the overlap as the only failure.
    doubled.push_back(Spec("XTRA", 1, 0, NworldFileBytes(64 * 1024, 7), 8192));
    doubled.push_back(Spec("YTRA", 1, 0, NworldFileBytes(64 * 1024, 7), 8192));
    EXPECT_EQ(ReadError(Write(doubled)), "NWORLD: overlapping sections");
}

// A large field's samples and surface ids are taken while its GSRF is hashed; a GSRF whose
// counts or length then do not hold reads, or fails, as the section reader alone has it.
TEST(NworldFileTest, ALargeFieldSurfaceReadsAsTheSectionReaderHasIt)
{
    const WorldFile original = ReadBack(fixtures::SampleFieldWorld());
    std::vector<NworldSectionSpec> sections = fixtures::CompileWorldSections(original, ForMap(4));
    const NworldFileBytes gsrf = Section(sections, "GSRF").bytes;
    const std::size_t samples = original.heights.size();
    // Spells out the layout that the offsets below rely on: 24 bytes up to the end of the sample
    // count, 2 bytes per sample, a 4-byte id count, and 1 byte per id. The sample count sits at 20
    // and the id count at 24 + 2 x samples.
    ASSERT_EQ(gsrf.size(), 24 + 2 * samples + 4 + samples);
    // Works on a copy of the list and writes the whole file again, so the hashes match the altered
    // GSRF and only its counts or length can be refused.
    const auto withSurface = [&](NworldFileBytes bytes)
    {
        std::vector<NworldSectionSpec> changed = sections;
        Section(changed, "GSRF").bytes = std::move(bytes);
        return Write(changed);
    };
    // Stores the lowest byte first, as the format does: 0x7FFFFFFF becomes FF FF FF 7F.
    const auto putU32 = [](NworldFileBytes& bytes, std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    const auto sampleCount = [&](std::uint32_t count)
    {
        NworldFileBytes bytes = gsrf;
        putU32(bytes, 20, count);
        return bytes;
    };
    // Cuts the section right after the id count, which is then set to 0. Surface ids are optional,
    // so this reads with all its heights and an empty material list.
    NworldFileBytes noIds(gsrf.begin(), gsrf.begin() + static_cast<std::ptrdiff_t>(24 + 2 * samples + 4));
    putU32(noIds, noIds.size() - 4, 0);
    NworldFileBytes trailing = gsrf;
    trailing.push_back(0);
    NworldFileBytes fewerIds = gsrf;
    const std::uint32_t fewer = static_cast<std::uint32_t>(samples - 1);
    // Count and length are lowered together, so the section is complete in itself. What remains to
    // be refused is the mismatch with the number of samples.
    putU32(fewerIds, 24 + 2 * samples, fewer);
    fewerIds.pop_back();

    const NworldFile whole = ReadNworldFile(withSurface(gsrf));
    EXPECT_EQ(whole.world.description.world.heights, original.heights);
    EXPECT_EQ(whole.world.description.world.materials, original.materials);
    const NworldFile withoutIds = ReadNworldFile(withSurface(noIds));
    EXPECT_EQ(withoutIds.world.description.world.heights, original.heights);
    EXPECT_TRUE(withoutIds.world.description.world.materials.empty());
    EXPECT_EQ(ReadError(withSurface(trailing)), "NWORLD: GSRF: trailing bytes");
    EXPECT_EQ(ReadError(withSurface(fewerIds)), "NWORLD: GSRF: surface id count does not match the samples");
    EXPECT_EQ(ReadError(withSurface(sampleCount(static_cast<std::uint32_t>(samples - 1)))),
              "NWORLD: GSRF: sample count does not match the side");
    // A count of 0x7FFFFFFF needs about 4 GB of samples. It is refused as out of range, before the
    // comparison with the side that catches a count that is short by one.
    EXPECT_EQ(ReadError(withSurface(sampleCount(0x7FFFFFFF))), "NWORLD: GSRF: count out of range");
}

TEST(NworldFileTest, AnEmptyDirectoryLacksMeta)
{
    // With no sections the file is just the header, 192 bytes, the smallest size that passes the
    // size check. The first complaint is then about the first required section.
    NworldFileBytes file = fixtures::WriteNworldFile({}, {});
    ASSERT_EQ(file.size(), 192u);
    EXPECT_EQ(ReadError(file), "NWORLD: missing required section META");
}

TEST(NworldFileTest, DirectoryEntries)
{
    const auto error = [](const std::function<void(std::vector<NworldSectionSpec>&)>& change)
    {
        std::vector<NworldSectionSpec> sections = DungeonSections();
        change(sections);
        return ReadError(Write(sections));
    };
    // 8,200 is a multiple of 8 but not of 16. The next case uses 192 + 5 x 72 - 8 = 544, which is
    // a multiple of 16 but lies inside the directory, since five entries already reach to 552.
    EXPECT_EQ(error([](auto& s) { Section(s, "LTRN").offset = 8192 + 8; }),
              "NWORLD: section LTRN out of range");
    EXPECT_EQ(error([](auto& s) { Section(s, "LTRN").offset = 192 + 5 * 72 - 8; }),
              "NWORLD: section LTRN out of range");
    EXPECT_EQ(error([](auto& s) { Section(s, "GSRF").wrongHash = true; }),
              "NWORLD: section GSRF hash mismatch");
    EXPECT_EQ(error([](auto& s) { s.push_back(Section(s, "META")); }), "NWORLD: duplicate section META");
    // The copy of META is both a duplicate and wrongly hashed. The hash is reported, so it is
    // checked before the tags are compared for duplicates.
    EXPECT_EQ(error(
                  [](auto& s)
                  {
                      s.push_back(Section(s, "META"));
                      s.back().wrongHash = true;
                  }),
              "NWORLD: section META hash mismatch");
    // A codec this reader lacks: skipped unless the file marks the section required.
    EXPECT_EQ(error([](auto& s) { Section(s, "META").codec = 1, Section(s, "META").flags = 0; }),
              "NWORLD: missing required section META");
    EXPECT_EQ(error([](auto& s) { Section(s, "META").codec = 1; }),
              "NWORLD: section META uses an unsupported codec");
    // The codec is left alone here. A decoded size that differs from the stored size is enough for
    // the section to count as encoded in a way the reader does not support.
    EXPECT_EQ(error([](auto& s) { Section(s, "CMPT").decodedSize = 1000; }),
              "NWORLD: section CMPT uses an unsupported codec");
    // The second section lies within the first, 8,192 to 8,200 inside 8,192 to 8,208. Both are
    // filled with the same byte, so their hashes still hold and the overlap check is reached.
    EXPECT_EQ(error(
                  [](auto& s)
                  {
                      s.push_back(Spec("XTRA", 1, 0, NworldFileBytes(16, 1), 8192));
                      s.push_back(Spec("YTRA", 1, 0, NworldFileBytes(8, 1), 8192));
                  }),
              "NWORLD: overlapping sections");
    EXPECT_EQ(error([](auto& s) { s.push_back(Spec("XTRA", 1, 1)); }),
              "NWORLD: unknown required section XTRA");
    // The length is passed explicitly to make the tag exactly four characters. Its first one is
    // unprintable and appears as a question mark in the message.
    EXPECT_EQ(error([](auto& s) { s.push_back(Spec(std::string("\x01TAG", 4), 1, 1)); }),
              "NWORLD: unknown required section ?TAG");
    EXPECT_EQ(error([](auto& s) { Section(s, "LPLC").version = 2; }),
              "NWORLD: unsupported version of section LPLC");
    // Flag 0 does not excuse a later LMON version. The reader knows this tag and refuses a version
    // it cannot decode, whereas an unknown tag is skipped.
    EXPECT_EQ(error(
                  [](auto& s) {
                      s.push_back(Spec("LMON", 2, 0, {0, 0, 0, 0}));
                  }),
              "NWORLD: unsupported version of section LMON");
    EXPECT_EQ(error([](auto& s) { std::erase_if(s, [](auto& x) { return x.tag == "CMPT"; }); }),
              "NWORLD: missing required section CMPT");
    EXPECT_EQ(error([](auto& s) { Section(s, "CMPT").bytes.push_back(0); }), "NWORLD: CMPT: trailing bytes");
    EXPECT_EQ(error([](auto& s) { Section(s, "LTRN").bytes.pop_back(); }), "NWORLD: LTRN: truncated");

    // Kind and surface must agree.
    EXPECT_EQ(error([](auto& s) { Section(s, "LTRN").bytes[0] = 1; }),
              "NWORLD: GSRF: a field world has no gameplay surface");
    EXPECT_EQ(error(
                  [](auto& s)
                  {
                      NworldSurface surface;
                      surface.extent = 2;
                      surface.side = 2;
                      surface.samples = {1, 2, 3, 4};
                      Section(s, "GSRF").bytes = fixtures::WriteGsrfSection(surface);
                  }),
              "NWORLD: GSRF: a dungeon world has a heightfield");
}

TEST(NworldFileTest, AcceptedSectionsTouchingEmptyUnknownAndDroppedVersions)
{
    // Each added section is optional, so none may stop the reader. All stay in the list of
    // sections, in directory order, but none of their bytes are kept.
    std::vector<NworldSectionSpec> sections = DungeonSections();
    // Two empty unknown sections at one offset; an unknown optional section; a MOBJ and an
    // MTER of versions this reader does not know.
    const std::uint64_t free = 65536;
    sections.push_back(Spec("EMP1", 1, 0, {}, free));
    sections.push_back(Spec("EMP2", 1, 0, {}, free));
    sections.push_back(Spec("MOBJ", 3, 0, {9}));
    sections.push_back(Spec("MTER", 2, 0, {9}));
    const NworldFile file = ReadNworldFile(Write(sections));
    EXPECT_EQ(file.sections.size(), sections.size());
    EXPECT_TRUE(file.keptSections.empty());
    EXPECT_TRUE(file.world.serverMapAreas.empty());
    EXPECT_EQ(file.sections.back().tag, NworldTag("MTER"));

    // Sections that end where the next starts do not overlap.
    std::vector<NworldSectionSpec> touching = DungeonSections();
    // The first ends at 65,536 + 16 = 65,552, the exact start of the second. Ranges are half open,
    // so a shared boundary is no overlap.
    touching.push_back(Spec("AAAA", 1, 0, NworldFileBytes(16, 1), 65536));
    touching.push_back(Spec("BBBB", 1, 0, NworldFileBytes(16, 2), 65552));
    EXPECT_EQ(ReadNworldFile(Write(touching)).sections.size(), touching.size());
}

// The section readers over hand-made bytes.
struct SectionCase
{
    std::string name;
    // Fills an empty buffer with the bare section contents. No header, directory or hash is
    // involved, so a case can hold bytes that the section writers would not produce.
    std::function<void(fixtures::LittleEndianOut&)> write;
    std::string expected; // "" when accepted
};

// Strings are a 32-bit length followed by the characters, with no terminator: "castle.DG" is 9, 0,
// 0, 0 and then nine bytes.
void PutString(fixtures::LittleEndianOut& out, const std::string& text)
{
    out.u32(static_cast<std::uint32_t>(text.size()));
    out.raw(text);
}

// Each case gets a new buffer and a new reader, but whatever the read callback fills belongs to
// the caller and carries over to the next case unless the callback resets it. The tag becomes part
// of the expected message.
void RunCases(const std::string& tag, const std::function<void(FieldReader&)>& read,
              const std::vector<SectionCase>& cases)
{
    for (const SectionCase& c : cases)
    {
        fixtures::LittleEndianOut out;
        c.write(out);
        FieldReader in(out.bytes, tag);
        EXPECT_EQ(ErrorText([&] { read(in); }), c.expected) << tag << ": " << c.name;
    }
}

TEST(NworldSectionsTest, GameplaySurface)
{
    const auto gsrf =
        [](std::uint32_t extent, std::uint32_t side, float spacing, std::uint32_t samples, std::uint32_t ids)
    {
        // Captures by value because the returned function runs later, when the parameters of the
        // outer call are gone.
        return [=](fixtures::LittleEndianOut& out)
        {
            out.u32(extent);
            out.u32(side);
            out.f32(spacing);
            out.f32(0.02f);
            out.f32(-200);
            out.u32(samples);
            out.zeros(std::size_t{samples} * 2);
            out.u32(ids);
            out.zeros(ids);
        };
    };
    // An empty surface and a 2 x 2 grid are both accepted with this one world, so the section
    // reader does not judge whether the surface suits the kind of world. The consistency rule is
    // (side - 1) x spacing = extent: 8,192 x 0.25 = 2,048 passes, while 1,024 x 2.0005 = 2,048.512
    // is too far off.
    NworldWorld world;
    RunCases("GSRF", [&](FieldReader& in) { ReadGsrfSection(in, world); },
             {
                 {"dungeon", gsrf(0, 0, 0, 0, 0), ""},
                 {"dungeon with a sample", gsrf(0, 0, 0, 1, 0),
                  "NWORLD: GSRF: sample count does not match the side"},
                 {"side 0 with an extent", gsrf(2, 0, 2, 0, 0),
                  "NWORLD: GSRF: inconsistent extent, side and spacing"},
                 {"side 1", gsrf(2, 1, 2, 1, 0), "NWORLD: GSRF: inconsistent extent, side and spacing"},
                 // The largest grid passes the consistency test (and then lacks its samples).
                 {"side 8193", gsrf(2048, 8193, 0.25f, 0, 0),
                  "NWORLD: GSRF: sample count does not match the side"},
                 {"side 8194", gsrf(2048, 8194, 0.25f, 0, 0),
                  "NWORLD: GSRF: inconsistent extent, side and spacing"},
                 {"off by 0.512", gsrf(2048, 1025, 2.0005f, 0, 0),
                  "NWORLD: GSRF: inconsistent extent, side and spacing"},
                 {"zero spacing", gsrf(2, 2, 0, 4, 0), "NWORLD: GSRF: inconsistent extent, side and spacing"},
                 {"no ids", gsrf(2, 2, 2, 4, 0), ""},
                 {"one id for four", gsrf(2, 2, 2, 4, 1),
                  "NWORLD: GSRF: surface id count does not match the samples"},
                 {"ids", gsrf(2, 2, 2, 4, 4), ""},
                 {"more samples than bytes",
                  [&](auto& out)
                  {
                      gsrf(2, 2, 2, 0, 0)(out);
                      // Drops both counts and keeps the 20 bytes before them. The count of 4
                      // written next promises 8 bytes of samples, and nothing follows it.
                      out.bytes.resize(20);
                      out.u32(4);
                  },
                  "NWORLD: GSRF: count out of range"},
                 {"trailing",
                  [&](auto& out)
                  {
                      gsrf(2, 2, 2, 4, 4)(out);
                      out.u8(0);
                  },
                  "NWORLD: GSRF: trailing bytes"},
             });
}

TEST(NworldSectionsTest, StoredPatchSummaries)
{
    const WorldFile field = ReadBack(fixtures::SampleFieldWorld());
    const NworldFileBytes good = fixtures::WriteFblkSection(1, *fixtures::SummarizeStoredField(field));
    // The patches start after two 4-byte fields, the patches per row and the flags. A patch opens
    // with its box, six floats in 24 bytes, and the group spheres follow, each with its radius 12
    // bytes in.
    constexpr std::size_t kPatch = 8;
    const auto changed = [&](std::size_t at, std::uint32_t value)
    {
        return [&good, at, value](fixtures::LittleEndianOut& out)
        {
            out.bytes = good;
            for (int i = 0; i < 4; ++i)
                out.bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        };
    };
    // The summaries are checked against the world as it stands, so its kind and surface must be
    // filled in first. Here (513 - 1) x 2 = 1,024, the grid for which the sample's single patch
    // was worked out.
    NworldWorld world;
    world.description.world.isField = true;
    world.surface.extent = 1024;
    world.surface.side = 513;
    const auto read = [&](FieldReader& in) { ReadFblkSection(in, world); };
    RunCases("FBLK", read,
             {
                 {"as written", [&](auto& out) { out.bytes = good; }, ""},
                 {"two patches a row", changed(0, 2), "NWORLD: FBLK: patches do not match the field"},
                 {"flags", changed(4, 1), "NWORLD: FBLK: unknown flags"},
                 {"a box inside out", changed(kPatch, std::bit_cast<std::uint32_t>(1e9f)),
                  "NWORLD: FBLK: invalid patch box"},
                 {"a non-finite box", changed(kPatch + 16, 0x7FC00000u), "NWORLD: FBLK: non-finite number"},
                 {"a negative radius", changed(kPatch + 24 + 12, std::bit_cast<std::uint32_t>(-1.0f)),
                  "NWORLD: FBLK: invalid group sphere"},
                 {"truncated",
                  [&](auto& out)
                  {
                      out.bytes = good;
                      out.bytes.pop_back();
                  },
                  "NWORLD: FBLK: truncated"},
                 {"trailing",
                  [&](auto& out)
                  {
                      out.bytes = good;
                      out.u8(0);
                  },
                  "NWORLD: FBLK: trailing bytes"},
             });
    // The summaries belong to the field they were worked out for.
    world.surface = {};
    world.description.world.isField = false;
    RunCases("FBLK", read,
             {{"a dungeon", [&](auto& out) { out.bytes = good; },
               "NWORLD: FBLK: patches do not match the field"}});
}

TEST(NworldSectionsTest, TerrainLayout)
{
    // A slot is a string, a float and a string. The stated and the written number of slots are
    // equal in these cases, so 256 slots are refused for the limit of 255 and not for lack of
    // bytes.
    const auto ltrn = [](std::uint8_t kind, std::uint32_t slots, std::uint32_t written)
    {
        return [=](fixtures::LittleEndianOut& out)
        {
            out.u8(kind);
            PutString(out, "castle.DG");
            out.u32(slots);
            for (std::uint32_t i = 0; i < written; ++i)
            {
                PutString(out, "t");
                out.f32(1);
                PutString(out, "");
            }
            PutString(out, "final");
        };
    };
    NworldWorld world;
    RunCases("LTRN", [&](FieldReader& in) { ReadLtrnSection(in, world); },
             {
                 {"kind 2", ltrn(2, 0, 0), "NWORLD: LTRN: invalid layout kind"},
                 {"255 slots", ltrn(1, 255, 255), ""},
                 {"256 slots", ltrn(1, 256, 256), "NWORLD: LTRN: count out of range"},
             });
}

TEST(NworldSectionsTest, PlacementsWithinTheBudget)
{
    // Seven groups follow one another, each with a name list and then its rows of 40 bytes: a
    // 4-byte name index and 36 zero bytes. Groups beyond the given counts are empty. The default
    // bad index is larger than any row number used, so no row is altered.
    const auto lplc = [](std::vector<std::uint32_t> counts, std::uint32_t badIndexAt = ~0u)
    {
        return [=](fixtures::LittleEndianOut& out)
        {
            for (std::size_t group = 0; group < 7; ++group)
            {
                const std::uint32_t count = group < counts.size() ? counts[group] : 0;
                out.u32(count == 0 ? 0 : 1);
                if (count != 0)
                    PutString(out, "m.QMOD");
                out.u32(count);
                for (std::uint32_t i = 0; i < count; ++i)
                {
                    // A group with rows has a single name, so 0 is the only valid index and 1 is
                    // the first invalid one.
                    out.u32(i == badIndexAt ? 1 : 0);
                    out.zeros(36);
                }
            }
        };
    };
    NworldWorld world;
    RunCases("LPLC",
             [&](FieldReader& in)
             {
                 world = {};
                 ReadLplcSection(in, world);
             },
             {
                 {"100,000 in two groups", lplc({60'000, 40'000}), ""},
                 {"one more", lplc({60'000, 40'001}), "NWORLD: LPLC: placement budget exceeded"},
                 {"index equal to the name count", lplc({3}, 2),
                  "NWORLD: LPLC: placement references a missing name"},
                 {"empty groups", lplc({}), ""},
             });
    // Looks at what the last case left behind, so the case with empty groups must stay at the end
    // of the list.
    EXPECT_EQ(world.description.world.placements[0].rows.size(), 0u);
}

// LENV holding one named box and a stated portal count, the rest empty.
std::function<void(fixtures::LittleEndianOut&)> Lenv(std::uint8_t boxFlag, const std::string& boxName,
                                                     std::uint32_t portals)
{
    // Fields are written in the order in which the reader takes them, with a zero count standing
    // for each empty list. A missing or extra field would shift all that follows and make the
    // cases fail for another reason.
    return [=](fixtures::LittleEndianOut& out)
    {
        out.zeros(4 * 3);   // MANI names, rows, objects
        PutString(out, ""); // auxiliary reference
        out.zeros(4 * 6);   // effects, music names, zones, sound names, ambient sounds, sound zones
        out.u32(portals);
        for (std::uint32_t i = 0; i < portals; ++i)
            out.zeros(44);
        out.u32(1);
        out.zeros(28);
        PutString(out, boxName);
        // A value other than zero, so the check after the cases can tell that the box was read
        // from the right place among the zeros.
        out.u32(7);
        out.u8(boxFlag);
        out.u32(0); // NPCs
        for (int i = 0; i < 3; ++i)
            PutString(out, "sky");
        out.zeros(11 * 4);
    };
}

TEST(NworldSectionsTest, EnvironmentMetaMonstersAndReport)
{
    WorldEnvironment environment;
    RunCases("LENV",
             [&](FieldReader& in)
             {
                 environment = {};
                 ReadLenvSection(in, environment);
             },
             {
                 {"named box flag 2", Lenv(2, "box", 0), "NWORLD: LENV: invalid named-box flag"},
                 {"256 portals", Lenv(1, "box", 256), "NWORLD: LENV: count out of range"},
                 {"empty name, flag 0", Lenv(0, "", 255), ""},
             });
    // These values come from the last case, the accepted one. It shows that 255 portals is the
    // limit and that a named box may have an empty name.
    EXPECT_EQ(environment.portals.size(), 255u);
    ASSERT_EQ(environment.namedBoxes.size(), 1u);
    EXPECT_EQ(environment.namedBoxes[0].value, 7);

    // An area is 16 bytes, a value count and the values. All 1,025 values are really written in
    // the refused case, so the limit of 1,024 is what stops it.
    const auto lmon = [](std::uint32_t areas, std::uint32_t values)
    {
        return [=](fixtures::LittleEndianOut& out)
        {
            out.u32(areas);
            for (std::uint32_t a = 0; a < areas; ++a)
            {
                out.zeros(16);
                out.u32(values);
                out.zeros(std::size_t{values} * 4);
            }
        };
    };
    NworldWorld world;
    RunCases("LMON", [&](FieldReader& in) { ReadLmonSection(in, world); },
             {
                 {"no areas", lmon(0, 0), ""},
                 {"1,024 values", lmon(1, 1024), ""},
                 {"1,025 values", lmon(1, 1025), "NWORLD: LMON: count out of range"},
             });

    // A region is a name and four floats, of which the first and third bound one axis and the
    // second and fourth the other. In {0, 5, 1, 5} the second axis runs from 5 to 5, so the region
    // is empty.
    const auto meta = [](std::uint32_t references, std::vector<std::array<float, 4>> regions)
    {
        return [=](fixtures::LittleEndianOut& out)
        {
            PutString(out, "world");
            out.u32(references);
            for (std::uint32_t i = 0; i < references; ++i)
            {
                PutString(out, "ref");
                PutString(out, "hash");
                out.u32(1);
                out.u32(0);
            }
            out.u32(static_cast<std::uint32_t>(regions.size()));
            for (const auto& region : regions)
            {
                PutString(out, "region");
                for (const float v : region)
                    out.f32(v);
            }
        };
    };
    RunCases("META",
             [&](FieldReader& in)
             {
                 world = {};
                 ReadMetaSection(in, world);
             },
             {
                 {"empty lists", meta(0, {}), ""},
                 {"a region", meta(1, {{0, 0, 1, 1}}), ""},
                 {"flat first", meta(0, {{0, 0, 0, 1}}), "NWORLD: META: empty modern region"},
                 {"flat second", meta(0, {{0, 5, 1, 5}}), "NWORLD: META: empty modern region"},
                 {"1,025 references", meta(1025, {}), "NWORLD: META: count out of range"},
             });

    NworldCompileReport report;
    fixtures::LittleEndianOut cmpt;
    NworldCompileReport written;
    // The numbers differ from one another, so a field read from the place of another would show up
    // in the comparison.
    written.firstValue = 1;
    written.firstText = "a";
    written.openContractErrors = 3;
    written.lastValue = 4;
    cmpt.bytes = fixtures::WriteCmptSection(written);
    FieldReader in(cmpt.bytes, "CMPT");
    ReadCmptSection(in, report);
    EXPECT_EQ(report.openContractErrors, 3u);
    EXPECT_EQ(report.firstText, "a");
    EXPECT_EQ(report.lastValue, 4u);
}

} // namespace
} // namespace native
