#include "shared/content_chunking.h"

#include "shared/launcher_helpers.h"

#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace launcher
{
namespace
{

// The top 8 bits of successive states of the 64-bit LCG (6364136223846793005,
// 1442695040888963407) started from state 1.
std::string PseudoRandomBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint64_t state = 1;
    for (char& byte : bytes)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        byte = static_cast<char>(state >> 56);
    }
    return bytes;
}

std::filesystem::path Write(const platform::TestTempFolder& temp, const char* name, const std::string& bytes)
{
    const std::filesystem::path path = temp / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void ExpectWellFormed(const std::vector<ChunkPiece>& pieces, const std::string& bytes, const CdcParameters& parameters)
{
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i)
    {
        EXPECT_EQ(pieces[i].offset, offset);
        EXPECT_LE(pieces[i].size, parameters.maximum);
        if (i + 1 < pieces.size())
        {
            EXPECT_GE(pieces[i].size, parameters.minimum + 1);
        }
        EXPECT_EQ(pieces[i].hash, PieceHash16(std::string_view(bytes).substr(offset, pieces[i].size)));
        offset += pieces[i].size;
    }
    EXPECT_EQ(offset, bytes.size());
}

TEST(GearTable, IsSplitMix64FromStateZero)
{
    EXPECT_EQ(kGearTable[0], 0xe220a8397b1dcdafull);
    EXPECT_EQ(kGearTable[1], 0x6e789e6aa1b965f4ull);
    EXPECT_EQ(kGearTable[2], 0x06c45d188009454full);
    EXPECT_EQ(kGearTable[128], 0x9899202fd20f0841ull);
    EXPECT_EQ(kGearTable[255], 0x5a5832bb47bcf19eull);
}

TEST(ChunkFileFastCdc, CutsBoundedPiecesThatSurviveAnInsertion)
{
    platform::TestTempFolder temp;
    const CdcParameters parameters;
    const std::string bytes = PseudoRandomBytes(24u << 20);
    std::vector<ChunkPiece> first;
    std::string hash;
    ASSERT_TRUE(ChunkFileFastCdc(Write(temp, "first", bytes), parameters, first, nullptr, &hash));
    EXPECT_EQ(hash, Sha256HexOfText(bytes));
    ExpectWellFormed(first, bytes, parameters);

    std::string inserted = bytes;
    inserted.insert(9437184, "inserted bytes");
    std::vector<ChunkPiece> second;
    ASSERT_TRUE(ChunkFileFastCdc(Write(temp, "second", inserted), parameters, second));
    ExpectWellFormed(second, inserted, parameters);
    EXPECT_GE(second.size(), 8u);
    std::set<std::string> known;
    for (const ChunkPiece& piece : first)
    {
        known.insert(PieceKey(piece));
    }
    std::size_t absent = 0;
    for (const ChunkPiece& piece : second)
    {
        absent += known.count(PieceKey(piece)) == 0 ? 1 : 0;
    }
    EXPECT_LE(absent, 2u);
}

TEST(ChunkFileFastCdc, SmallEmptyMissingAndStoppedFiles)
{
    platform::TestTempFolder temp;
    const CdcParameters parameters{4096, 8192, 65536};
    std::vector<ChunkPiece> pieces;
    std::string hash = "untouched";

    ASSERT_TRUE(ChunkFileFastCdc(Write(temp, "empty", ""), parameters, pieces, nullptr, &hash));
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(hash, Sha256HexOfText(""));
    EXPECT_EQ(FormatChunkList(pieces), "");

    const std::string small = PseudoRandomBytes(4096);
    ASSERT_TRUE(ChunkFileFastCdc(Write(temp, "small", small), parameters, pieces));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].size, 4096u);

    const std::string two = PseudoRandomBytes(300);
    const std::vector<ChunkPiece> listed = {{0, 100, PieceHash16(std::string_view(two).substr(0, 100))},
                                            {100, 200, PieceHash16(std::string_view(two).substr(100))}};
    EXPECT_EQ(FormatChunkList(listed), listed[0].hash + ":100," + listed[1].hash + ":200");

    hash = "untouched";
    EXPECT_FALSE(ChunkFileFastCdc(temp / "missing", parameters, pieces, nullptr, &hash));
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(hash, "untouched");

    const std::atomic<std::uint8_t> stop{1};
    EXPECT_FALSE(ChunkFileFastCdc(Write(temp, "stopped", small), parameters, pieces, &stop, &hash));
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(hash, "untouched");
}

} // namespace
} // namespace launcher
