// The device identity: placeholders left out, values normalised before hashing, the parts
// joined in their order, and the SMBIOS walk over damaged tables.

#include "launcher/device_identity.h"

#include "shared/launcher_helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace launcher
{
namespace
{

// Covers filler texts, repeated-digit patterns, a value that is too short, and values with nothing
// but blanks or dashes.
TEST(DeviceIdentity, Placeholders)
{
    for (const char* placeholder : {"To be filled by O.E.M.", " Default string ", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
                                    "00000000-0000-0000-0000-000000000000", "03000200-0400-0500-0006-000700080009",
                                    "0000-0000", "FFFFFFFF", "ABC", "  ", "", "none", "- -"})
    {
        EXPECT_TRUE(IsPlaceholderIdentityValue(placeholder)) << placeholder;
        // The two functions have to agree: a value refused as a placeholder must give no hash
        // either, or a filler text shared by many computers would pass as an identifier.
        EXPECT_EQ(HashIdentityPart("board", placeholder), "") << placeholder;
    }
    // "ABC" is refused above and "AB-12" accepted here, so the two together pin how short a real
    // value may be.
    for (const char* real : {"AB-12", "WD-WCC4N1234567", "4C4C4544-0042-3510-8052-B4C04F4A4E32"})
    {
        EXPECT_FALSE(IsPlaceholderIdentityValue(real)) << real;
    }
}

TEST(DeviceIdentity, HashesNormaliseAndNameTheirKind)
{
    EXPECT_EQ(HashIdentityPart("disk", "WD-1"), Sha256HexOfText("lumaris-hwid-v1|disk|WD-1"));
    EXPECT_EQ(HashIdentityPart("disk", "  wd-wcc4n1234567 \t"), HashIdentityPart("disk", "WD-WCC4N1234567"));
    // The kind is part of the hashed text, so the same raw value found in two sources gives two
    // unrelated hashes.
    EXPECT_NE(HashIdentityPart("board", "WD-1"), HashIdentityPart("disk", "WD-1"));
    // The explicit length 6 is needed because the literal starts with a zero byte, which would
    // otherwise end the string at once. The inner space has to stay.
    EXPECT_EQ(TrimIdentityValue(std::string("\0 x y\x01", 6)), "x y");

    IdentitySources sources;
    EXPECT_EQ(JoinIdentityParts(sources), "");
    EXPECT_EQ(IdentityPartCount(""), 0);
    sources.machine = "6f1ed002ab5595859014ebf0951522d9";
    const std::string machineOnly = JoinIdentityParts(sources);
    EXPECT_EQ(machineOnly, "m=" + HashIdentityPart("machine", "6F1ED002AB5595859014EBF0951522D9"));
    EXPECT_EQ(IdentityPartCount(machineOnly), 1);
    sources.board = "4C4C4544-0042-3510-8052-B4C04F4A4E32";
    sources.disk = "WD-1";
    sources.serial = "Default string"; // left out
    const std::string three = JoinIdentityParts(sources);
    EXPECT_EQ(three, machineOnly + ";b=" + HashIdentityPart("board", sources.board) + ";d=" +
                         HashIdentityPart("disk", "WD-1"));
    EXPECT_EQ(IdentityPartCount(three), 3);
    sources.serial = "MB-12345";
    // Each part is a letter, "=" and 64 hex digits, 66 characters; four of them make 264, and the
    // three ";" between them bring it to 267.
    EXPECT_EQ(JoinIdentityParts(sources).size(), 267u);
}

// A raw table: the 8-byte header with the declared length, then the structures.
std::vector<std::uint8_t> RawTable(const std::vector<std::uint8_t>& structures, std::uint32_t declared)
{
    std::vector<std::uint8_t> raw(8, 0);
    for (int i = 0; i < 4; ++i)
    {
        // Lowest byte first: a declared length of 30 becomes 1E 00 00 00 at offsets 4 to 7.
        raw[4 + i] = static_cast<std::uint8_t>(declared >> (8 * i));
    }
    raw.insert(raw.end(), structures.begin(), structures.end());
    return raw;
}

// A type 1 structure of 27 bytes with the UUID bytes 10 to 1F at offset 8. It has no strings, so
// two zero bytes close it, which makes 29 bytes.
std::vector<std::uint8_t> SystemStructure()
{
    std::vector<std::uint8_t> s(27, 0);
    s[0] = 1;
    s[1] = 27;
    for (int i = 0; i < 16; ++i)
    {
        s[8 + i] = static_cast<std::uint8_t>(0x10 + i);
    }
    s.push_back(0);
    s.push_back(0);
    return s;
}

// A type 2 structure whose byte 7 is the number of the serial's string. String numbers count from
// 1, so 3 picks "MB-12345"; a further zero byte ends the string list.
std::vector<std::uint8_t> BoardStructure(std::uint8_t serialNumber)
{
    std::vector<std::uint8_t> s{2, 8, 0, 0, 1, 2, 3, serialNumber};
    for (const char* text : {"Maker", "Board", "MB-12345"})
    {
        s.insert(s.end(), text, text + std::char_traits<char>::length(text));
        s.push_back(0);
    }
    s.push_back(0);
    return s;
}

TEST(DeviceIdentity, SmbiosTables)
{
    std::vector<std::uint8_t> structures = SystemStructure();
    const std::vector<std::uint8_t> board = BoardStructure(3);
    structures.insert(structures.end(), board.begin(), board.end());
    structures.insert(structures.end(), {127, 4, 0, 0, 0, 0});
    const auto raw = RawTable(structures, static_cast<std::uint32_t>(structures.size()));
    const SmbiosIdentity read = ParseRawSmbios(raw.data(), raw.size());
    // The first three UUID fields are stored lowest byte first, so 10 11 12 13 reads as 13121110,
    // while the last eight bytes keep their order.
    EXPECT_EQ(read.systemUuid, "13121110-1514-1716-1819-1A1B1C1D1E1F");
    EXPECT_EQ(read.baseboardSerial, "MB-12345");

    // A declared length past the buffer is read only to the buffer's end; a cut table keeps
    // what it had; a missing string number gives nothing.
    const auto overlong = RawTable(structures, 100000);
    EXPECT_EQ(ParseRawSmbios(overlong.data(), overlong.size()).baseboardSerial, "MB-12345");
    // The system structure takes 29 bytes, so a length of 30 leaves one byte of the board
    // structure. The buffer still holds the rest, which must not be read.
    const auto cut = RawTable(structures, 30);
    EXPECT_EQ(ParseRawSmbios(cut.data(), cut.size()).baseboardSerial, "");
    const std::vector<std::uint8_t> missing = BoardStructure(7);
    const auto noString = RawTable(missing, static_cast<std::uint32_t>(missing.size()));
    EXPECT_EQ(ParseRawSmbios(noString.data(), noString.size()).baseboardSerial, "");
    // Seven bytes cannot hold the 8-byte header.
    EXPECT_EQ(ParseRawSmbios(raw.data(), 7).systemUuid, "");
}

TEST(DeviceIdentity, ThisComputerGivesAtMostFourParts)
{
    // The result depends on the computer running the test, so only the upper bound and
    // repeatability are checked; an empty identity passes too.
    const std::string identity = ComputeDeviceIdentity();
    EXPECT_LE(IdentityPartCount(identity), 4);
    EXPECT_EQ(identity, ComputeDeviceIdentity());
}

} // namespace
} // namespace launcher
