/*
 * Tests the layers that cooked data passes on its way in: the container header, payload
 * verification, table lookup in a file source, text conversion and the header of cooked JSON.
 * Small tables and hand-built FlatBuffers payloads are wrapped in a container, damaged in one
 * chosen place and given to a real reader. Error texts are compared in full, which ties down the
 * order of the checks as well as their wording. MapSource stands in for a file source and logs its
 * reads, so lookups can be checked without files.
 */
#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_json.h"
#include "client/data/cooked/cooked_messages.h"
#include "client/data/cooked/cooked_messages_generated.h"
#include "client/data/cooked/cooked_small_tables.h"
#include "client/data/cooked/cooked_small_tables_generated.h"
#include "client/data/cooked/cooked_table.h"
#include "client/data/cooked/cooked_test_support.h"
#include "client/data/cooked/cooked_verify.h"
#include "tools/cooked/cooked_writer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace native
{
namespace
{

using cooked_writer::CookedHeaderFields;
using cooked_writer::WrapCookedPayload;
using testing_support::ErrorText;

// The default header yields a container that the reader accepts; tests pass their own fields to
// spoil the version or the stamp.
std::vector<std::uint8_t> GuildHouse(std::vector<std::uint8_t> payload, const CookedHeaderFields& header = {})
{
    cooked::CookedGuildHouseT table;
    table.bytes = std::move(payload);
    return cooked_writer::WriteCookedGuildHouse(table, {header, {}});
}

TEST(CookedContainerTest, HeaderChecksRunInOrderWithTheirTexts)
{
    const std::vector<std::uint8_t> good = GuildHouse({1, 2, 3});
    ASSERT_EQ(ReadCookedGuildHouse(good), (std::vector<std::uint8_t>{1, 2, 3}));

    // Changes a copy, so good stays intact for the cases that follow.
    auto withByte = [&](std::size_t offset, std::uint8_t value)
    {
        std::vector<std::uint8_t> bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    // Adding one always gives a different stamp, since unsigned arithmetic wraps at the maximum.
    const std::uint32_t otherStamp = CookedReleaseStamp() + 1;
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"15 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 15), "NTBL signature missing"},
        {"other tag", withByte(0, 'X'), "NTBL signature missing"},
        {"version 0", GuildHouse({1}, {0, 1, std::nullopt}), "NTBL version not supported"},
        {"required reader 2", GuildHouse({1}, {1, 2, std::nullopt}), "NTBL version not supported"},
        {"other table id", withByte(11, 'X'), "NTBL holds a different table"},
        {"stamp off by one", GuildHouse({1}, {1, 1, otherStamp}),
         "NTBL was cooked for a different client release (recook the pack with this build)"},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 16),
         "NTBL payload failed verification"},
        {"truncated payload", std::vector<std::uint8_t>(good.begin(), good.end() - 4),
         "NTBL payload failed verification"},
    };
    // The last two cases have a valid header, so they get through CheckCookedHeader and fail only
    // when the payload is verified.
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorText([&] { ReadCookedGuildHouse(c.bytes); }), c.text) << c.name;
    }
    // A newer container that this reader can still read.
    EXPECT_EQ(ReadCookedGuildHouse(GuildHouse({9}, {7, 1, std::nullopt})), std::vector<std::uint8_t>{9});
}

TEST(CookedContainerTest, StampIsCheckedBeforeThePayload)
{
    const std::vector<std::uint8_t> garbage(40, 0xEE);
    // Stamp and payload are both wrong here, so the text shows which check ran first. Flipping the
    // top bit also proves that the highest byte of the stamp is compared.
    const std::vector<std::uint8_t> bytes =
        WrapCookedPayload("NTBL", "GILD", garbage, {1, 1, CookedReleaseStamp() ^ 0x80000000u});
    EXPECT_EQ(ErrorText([&] { ReadCookedGuildHouse(bytes); }),
              "NTBL was cooked for a different client release (recook the pack with this build)");
    // With the default header the same garbage gets as far as the payload check.
    EXPECT_EQ(ErrorText([&] { ReadCookedGuildHouse(WrapCookedPayload("NTBL", "GILD", garbage)); }),
              "NTBL payload failed verification");
}

TEST(CookedContainerTest, ATagOrTableIdIsItsBytesInFileOrder)
{
    // 'I' is 0x49 and comes first in the file, so it is the lowest byte; 'M' is 0x4D and becomes
    // the highest.
    EXPECT_EQ(CookedFourCc("ITEM"), 0x4D455449u);
    const std::vector<std::uint8_t> bytes = GuildHouse({});
    // The table id takes bytes 8 to 11, so "GILD" begins at 8 and ends at 11.
    EXPECT_EQ(bytes[8], 'G');
    EXPECT_EQ(bytes[11], 'D');
}

TEST(CookedContainerTest, HasTagNeedsAWholeHeader)
{
    std::vector<std::uint8_t> bytes = {'N', 'Z', 'O', 'N'};
    // One byte short of a header: the tag itself is present, yet the answer must be false.
    bytes.resize(15);
    EXPECT_FALSE(CookedBlob::hasTag(bytes, "NZON"));
    bytes.resize(16);
    EXPECT_TRUE(CookedBlob::hasTag(bytes, "NZON"));
    EXPECT_FALSE(CookedBlob::hasTag(bytes, "NEMB"));
    EXPECT_FALSE(CookedBlob::hasTag({}, "NZON"));
}

// Builds a message table by hand so that the test can damage the finished buffer.
std::vector<std::uint8_t> MessagePayload(const std::string& text)
{
    flatbuffers::FlatBufferBuilder fbb;
    const auto message = cooked::CreateCookedMessage(fbb, 5, fbb.CreateString(text));
    fbb.Finish(cooked::CreateCookedMessages(fbb, fbb.CreateVector(&message, 1)));
    // The builder owns its buffer and frees it on return, so the bytes are copied out.
    return std::vector<std::uint8_t>(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}

TEST(CookedContainerTest, AStringWithoutItsTerminatorFailsVerification)
{
    std::vector<std::uint8_t> payload = MessagePayload("abcd");
    EXPECT_EQ(ReadCookedMessages(WrapCookedPayload("NLOC", "SMSG", payload)).at(5), u"abcd");

    // The length 5 takes the terminator into the search, so the match ends on the NUL that follows
    // the text.
    const std::string needle("abcd\0", 5);
    auto at = std::search(payload.begin(), payload.end(), needle.begin(), needle.end());
    ASSERT_NE(at, payload.end());
    // Overwrites the terminator only. The stored length and the four characters stay valid, so
    // nothing else can cause the failure.
    at[4] = 'x';
    EXPECT_EQ(ErrorText([&] { ReadCookedMessages(WrapCookedPayload("NLOC", "SMSG", payload)); }),
              "NTBL payload failed verification");
}

// Every element of the vector points at one shared message table; the verifier still counts
// each visit as a table.
std::vector<std::uint8_t> MessagesVisitingTables(std::size_t count)
{
    flatbuffers::FlatBufferBuilder fbb;
    const auto message = cooked::CreateCookedMessage(fbb, 1);
    // Repeating one offset keeps the buffer small: each further element costs four bytes, not a
    // table of its own.
    const std::vector<flatbuffers::Offset<cooked::CookedMessage>> offsets(count, message);
    fbb.Finish(cooked::CreateCookedMessages(fbb, fbb.CreateVector(offsets)));
    return WrapCookedPayload("NLOC", "SMSG", std::span(fbb.GetBufferPointer(), fbb.GetSize()));
}

TEST(CookedContainerTest, VerificationStopsAfterAMillionTables)
{
    // The root table counts too.
    const std::vector<std::uint8_t> atLimit = MessagesVisitingTables(999999);
    // 999999 visits and the root make exactly 1000000 tables, which is still accepted.
    EXPECT_NE(VerifyCookedHeader<cooked::CookedMessages>(atLimit, CookedFourCc("SMSG"), "NLOC"), nullptr);
    // One element more makes 1000001 tables with the root, the first count that is refused.
    const std::vector<std::uint8_t> overLimit = MessagesVisitingTables(1000000);
    EXPECT_EQ(
        ErrorText([&]
                  { VerifyCookedHeader<cooked::CookedMessages>(overLimit, CookedFourCc("SMSG"), "NLOC"); }),
        "NTBL payload failed verification");
}

TEST(CookedContainerTest, ReadersAcceptBuffersAtAnyAddress)
{
    const std::vector<std::uint8_t> bytes = GuildHouse({4, 5, 6});
    std::vector<std::uint8_t> shifted(bytes.size() + 1);
    // Starting one byte into the vector moves the container off its natural alignment, so a reader
    // that relied on aligned input would be exposed.
    std::copy(bytes.begin(), bytes.end(), shifted.begin() + 1);
    EXPECT_EQ(ReadCookedGuildHouse(std::span(shifted).subspan(1)), (std::vector<std::uint8_t>{4, 5, 6}));
}

// An in-memory source with the exists and read calls that the table loaders use.
struct MapSource
{
    // std::less<> lets find take a string view without building a std::u16string first.
    std::map<std::u16string, std::vector<std::uint8_t>, std::less<>> files;
    // Mutable because read is const but still has to log the name.
    mutable std::vector<std::u16string> reads;

    bool exists(std::u16string_view name) const { return files.find(name) != files.end(); }
    std::vector<std::uint8_t> read(std::u16string_view name) const
    {
        reads.emplace_back(name);
        if (name == u"tables\\bad!.ntbl")
        {
            throw std::runtime_error("KVPAK digest mismatch");
        }
        // The name must be present, as the result of find is used directly; callers ask exists
        // first.
        return files.find(name)->second;
    }
};

TEST(CookedTableTest, TablesAreFoundUnderTheirBackslashNames)
{
    MapSource source;
    source.files[u"tables\\item.ntbl"] = {1, 2};
    // Stored with a forward slash on purpose: the lookup for "skil" must not find it.
    source.files[u"tables/skil.ntbl"] = {3};
    source.files[u"strings\\sysmsg.nloc"] = {4};
    source.files[u"tables\\bad!.ntbl"] = {};

    EXPECT_EQ(LoadCookedTable(source, "item"), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(LoadCookedTable(source, "skil"), std::nullopt);
    EXPECT_EQ(LoadCookedTable(source, "mons"), std::nullopt);
    EXPECT_EQ(LoadCookedMessageFile(source), std::vector<std::uint8_t>{4});
    // Only the two files that were found appear here, so "skil" and "mons" were turned down
    // without a read.
    EXPECT_EQ(source.reads, (std::vector<std::u16string>{u"tables\\item.ntbl", u"strings\\sysmsg.nloc"}));
    // A file that is absent gives nullopt, but an error raised while reading passes through with
    // its text unchanged.
    EXPECT_EQ(ErrorText([&] { LoadCookedTable(source, "bad!"); }), "KVPAK digest mismatch");
}

TEST(CookedTableTest, CookedTextIsStrictUtf8)
{
    EXPECT_EQ(CookedTextToWide(""), u"");
    // Covers sequences of one to four bytes; the last character needs a surrogate pair in UTF-16.
    EXPECT_EQ(CookedTextToWide("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"A\u00E9\u20AC\U0001F600");
    // These break UTF-8 in different ways: a wrong or absent continuation byte, overlong forms, an
    // encoded surrogate, a value above U+10FFFF and bytes that cannot start a sequence.
    for (const char* bad : {"\xC3\x28", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xE2\x82", "\x80", "\xFF"})
    {
        EXPECT_EQ(ErrorText([&] { CookedTextToWide(bad); }), "NTBL invalid UTF-8 text") << bad;
    }
}

TEST(CookedJsonTest, HeaderNamesFormatAndVersionOne)
{
    const std::string format = "quillmere.worldmap";
    const nlohmann::json document =
        CheckCookedJsonHeader(R"({"format":"quillmere.worldmap","version":1,"maps":[3]})", format);
    EXPECT_EQ(document["maps"][0], 3);
    // The version is compared as a number, so 1.0 counts as 1.
    EXPECT_NO_THROW(CheckCookedJsonHeader(R"({"format":"quillmere.worldmap","version":1.0})", format));

    const std::string notIt =
        "Cooked JSON quillmere.worldmap: Cooked JSON is not quillmere.worldmap version 1";
    // These all parse as JSON but have the wrong shape, format or version, so they share one text.
    const struct
    {
        const char* text;
        std::string expected;
    } refused[] = {
        {R"([{"format":"quillmere.worldmap","version":1}])", notIt},
        {R"({"version":1})", notIt},
        {R"({"format":"quillmere.worldmap","version":2})", notIt},
        {R"({"format":"quillmere.worldmap"})", notIt},
        {R"({"format":"quillmere.pru","version":1})", notIt},
    };
    for (const auto& c : refused)
    {
        EXPECT_EQ(ErrorText([&] { CheckCookedJsonHeader(c.text, format); }), c.expected) << c.text;
    }
    // Syntax errors, comments and members of the wrong type carry the parser's own text.
    for (const char* text :
         {R"({"format":)", "// note\n{\"format\":\"quillmere.worldmap\",\"version\":1}",
          R"({"format":7,"version":1})", R"({"format":"quillmere.worldmap","version":true})",
          R"({"format":"quillmere.worldmap","version":"1"})"})
    {
        const std::string error = ErrorText([&] { CheckCookedJsonHeader(text, format); });
        EXPECT_TRUE(error.starts_with("Cooked JSON quillmere.worldmap: ")) << text << " -> " << error;
        // The prefix is the same for both kinds of failure, so this check is what tells a parser
        // error from a refused header.
        EXPECT_NE(error, notIt) << text;
    }
}

} // namespace
} // namespace native
