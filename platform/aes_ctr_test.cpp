#include "platform/aes_ctr.h"

#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace platform
{
namespace
{

using CounterBlock = std::array<std::uint8_t, 16>;

// The rule spelled out a byte at a time: the first byte is the lowest, and a carry out of the
// last is dropped.
void StepLittleEndian(CounterBlock& counter)
{
    for (std::uint8_t& byte : counter)
    {
        if (++byte != 0)
            return;
    }
}

// in ^ AES(counter), AES(counter + 1), ... through the library's single blocks.
std::vector<std::uint8_t> ExpectedCtr(std::span<const std::uint8_t> key, CounterBlock counter,
                                      const std::vector<std::uint8_t>& in)
{
    AesKey aes(key);
    std::vector<std::uint8_t> out(in.size());
    for (std::size_t at = 0; at < in.size(); at += 16)
    {
        std::uint8_t stream[16];
        aes.encryptBlocks(counter.data(), stream, 16);
        for (std::size_t i = 0; i < 16; ++i)
            out[at + i] = static_cast<std::uint8_t>(in[at + i] ^ stream[i]);
        StepLittleEndian(counter);
    }
    return out;
}

TEST(LittleEndianAesCtr, MatchesThePublishedAes128BlockOnBothEngines)
{
    // The AES-128 example block: key 00..0f, block 00112233..ff.
    std::vector<std::uint8_t> key(16);
    std::iota(key.begin(), key.end(), 0);
    const CounterBlock start{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                             0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const std::vector<std::uint8_t> expected{0x69, 0xC4, 0xE0, 0xD8, 0x6A, 0x7B, 0x04, 0x30,
                                             0xD8, 0xCD, 0xB7, 0x80, 0x70, 0xB4, 0xC5, 0x5A};
    for (LittleEndianAesCtr::Engine engine : {LittleEndianAesCtr::Engine::Fastest, LittleEndianAesCtr::Engine::Library})
    {
        LittleEndianAesCtr ctr(key, engine);
        CounterBlock counter = start;
        std::vector<std::uint8_t> block(16, 0);
        ctr.applyBlocks(block.data(), block.data(), 1, counter);
        EXPECT_EQ(block, expected) << "fused " << ctr.fused();
        CounterBlock next = start;
        next[0] = 0x01;
        EXPECT_EQ(counter, next);
    }
    EXPECT_FALSE(LittleEndianAesCtr(key, LittleEndianAesCtr::Engine::Library).fused());
    EXPECT_THROW(LittleEndianAesCtr(std::span<const std::uint8_t>(key.data(), 15)), std::runtime_error);
}

TEST(LittleEndianAesCtr, EveryBlockIsTheCipherOfItsCounterAcrossCarriesAndTheWrap)
{
    std::vector<std::uint8_t> key(16);
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i * 29 + 3);
    CounterBlock lowHalfNearCarry{};
    lowHalfNearCarry.fill(0xFF);
    lowHalfNearCarry[0] = 0xFB; // the low 64 bits carry into the high half five blocks in
    for (std::size_t i = 8; i < 16; ++i)
        lowHalfNearCarry[i] = static_cast<std::uint8_t>(i);
    CounterBlock lowHalfCarryLater = lowHalfNearCarry;
    lowHalfCarryLater[0] = 0xD7; // forty blocks in: past two passes of the sixteen-block loop
    CounterBlock topNearWrap{};
    topNearWrap.fill(0xFF);
    topNearWrap[0] = 0xFD; // all 128 bits wrap to zero three blocks in
    CounterBlock mixed{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

    // Counts below, at and past the eight- and sixteen-block loops, and a long run.
    for (const CounterBlock& start :
         {CounterBlock{}, lowHalfNearCarry, lowHalfCarryLater, topNearWrap, mixed})
    {
        for (std::size_t blocks : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 25u, 33u, 300u})
        {
            std::vector<std::uint8_t> in(16 * blocks);
            for (std::size_t i = 0; i < in.size(); ++i)
                in[i] = static_cast<std::uint8_t>(i * 7 + blocks);
            const std::vector<std::uint8_t> expected = ExpectedCtr(key, start, in);
            CounterBlock expectedEnd = start;
            for (std::size_t i = 0; i < blocks; ++i)
                StepLittleEndian(expectedEnd);

            for (LittleEndianAesCtr::Engine engine :
                 {LittleEndianAesCtr::Engine::Fastest, LittleEndianAesCtr::Engine::Library})
            {
                SCOPED_TRACE(testing::Message() << "start " << int(start[0]) << " blocks " << blocks << " library "
                                                << (engine == LittleEndianAesCtr::Engine::Library));
                LittleEndianAesCtr ctr(key, engine);
                CounterBlock counter = start;
                std::vector<std::uint8_t> out(in.size(), 0xEE);
                ctr.applyBlocks(out.data(), in.data(), blocks, counter);
                EXPECT_EQ(out, expected);
                EXPECT_EQ(counter, expectedEnd);

                counter = start; // in place
                std::vector<std::uint8_t> same = in;
                ctr.applyBlocks(same.data(), same.data(), blocks, counter);
                EXPECT_EQ(same, expected);
            }
        }
    }
}

} // namespace
} // namespace platform
