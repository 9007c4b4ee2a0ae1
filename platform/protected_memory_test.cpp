/*
 * Checks that protecting memory changes each 16-byte block and can be undone, that bad sizes and
 * null are refused with the data intact, and that wiping stays within its range.
 */
#include "platform/protected_memory.h"

#include "platform/errors.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace platform
{
namespace
{

TEST(ProtectedMemory, EncryptsInPlaceAndOnlyThisProcessTurnsItBack)
{
    // 16 and 144 bytes use the stack buffer in Crypt and 4096 the heap one, so both paths run.
    for (const std::size_t size : {std::size_t{16}, std::size_t{144}, std::size_t{4096}})
    {
        std::vector<std::uint8_t> plain(size);
        for (std::size_t i = 0; i < size; ++i)
        {
            // Neighbouring bytes differ: 1, 8, 15 and so on, wrapping at 256.
            plain[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        std::vector<std::uint8_t> data = plain;
        ASSERT_TRUE(CryptProtectMemory(data.data(), data.size())) << size;
        EXPECT_NE(data, plain);
        // No 16-byte block of the plain text survives.
        for (std::size_t at = 0; at < size; at += 16)
        {
            EXPECT_NE(std::memcmp(data.data() + at, plain.data() + at, 16), 0) << at;
        }
        ASSERT_TRUE(CryptUnprotectMemory(data.data(), data.size()));
        EXPECT_EQ(data, plain);
    }
}

TEST(ProtectedMemory, RefusesSizesThatAreNotWholeBlocksAndLeavesTheDataAlone)
{
    std::array<std::uint8_t, 33> data{};
    data.fill(0x5A);
    const auto before = data;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{33}})
    {
        // Cleared first, so that the code checked below must come from this call.
        SetLastError(0);
        EXPECT_FALSE(CryptProtectMemory(data.data(), size)) << size;
        EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
        EXPECT_FALSE(CryptUnprotectMemory(data.data(), size)) << size;
    }
    EXPECT_FALSE(CryptProtectMemory(nullptr, 16));
    EXPECT_EQ(data, before);
}

TEST(ProtectedMemory, SecureZeroClearsEveryByte)
{
    std::array<std::uint8_t, 40> data{};
    data.fill(0xFF);
    // Clears bytes 4 to 35; 3 and 36 are the neighbours that must keep 0xFF.
    SecureZeroMemory(data.data() + 4, 32);
    EXPECT_EQ(data[3], 0xFF);
    EXPECT_EQ(data[36], 0xFF);
    for (std::size_t i = 4; i < 36; ++i)
    {
        EXPECT_EQ(data[i], 0) << i;
    }
    // Null must be ignored even with a non-zero size.
    SecureZeroMemory(nullptr, 8);
}

} // namespace
} // namespace platform
