/*
 * Checks the modular arithmetic against small numbers worked by hand, then against a generated key
 * pair whose two exponents must undo each other. The small cases also pin the byte order, the
 * padding and the failure statuses.
 */
#include "platform/bignum.h"

#include <gtest/gtest.h>

namespace platform
{
namespace
{

TEST(BigNumber, ModExpOfLittleEndianNumbers)
{
    // 4^13 mod 497 = 445
    std::vector<std::uint8_t> out(2);
    // The modulus bytes F1 01 are 0x01F1 = 497, low byte first.
    ASSERT_EQ(ModExpLittleEndian(std::vector<std::uint8_t>{4}, std::vector<std::uint8_t>{13},
                                 std::vector<std::uint8_t>{0xF1, 0x01}, out),
              BigNumberStatus::Ok);
    // 0x01BD is 256 + 189 = 445.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xBD, 0x01}));
    // A base above the modulus is reduced first: 501 = 4 mod 497.
    ASSERT_EQ(ModExpLittleEndian(std::vector<std::uint8_t>{0xF5, 0x01}, std::vector<std::uint8_t>{13},
                                 std::vector<std::uint8_t>{0xF1, 0x01}, out),
              BigNumberStatus::Ok);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xBD, 0x01}));
    // An even modulus, or a result that does not fit, is a failure.
    EXPECT_EQ(ModExpLittleEndian(std::vector<std::uint8_t>{4}, std::vector<std::uint8_t>{13},
                                 std::vector<std::uint8_t>{0xF0, 0x01}, out),
              BigNumberStatus::OperationFailed);
    // 445 needs nine bits, so one byte cannot hold it.
    std::vector<std::uint8_t> tooSmall(1);
    EXPECT_EQ(ModExpLittleEndian(std::vector<std::uint8_t>{4}, std::vector<std::uint8_t>{13},
                                 std::vector<std::uint8_t>{0xF1, 0x01}, tooSmall),
              BigNumberStatus::OperationFailed);
}

TEST(BigNumber, BitLengthOfLittleEndianNumbers)
{
    // High zero bytes must not count, while a low zero byte below a set one does: {0x00, 0x80} has
    // 16 bits.
    const std::pair<std::vector<std::uint8_t>, std::size_t> cases[] = {
        {{}, 0}, {{0, 0}, 0}, {{1}, 1}, {{0xFF, 0x00}, 8}, {{0x00, 0x80}, 16}, {{0x12, 0x03, 0x00}, 10}};
    for (const auto& [number, bits] : cases)
    {
        EXPECT_EQ(LittleEndianBitLength(number), bits);
    }
}

TEST(BigNumber, GeneratedKeyPairInvertsItself)
{
    std::optional<ModExpKeyPair> key = GenerateModExpKeyPair(512, 65537);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->modulus.size(), 64u);
    EXPECT_EQ(LittleEndianBitLength(key->modulus), 512u);
    std::vector<std::uint8_t> message(64, 0x3C);
    // The top byte is the last one. At 0x01 it keeps the message below the modulus, whose highest
    // bit is set; a larger message would come back reduced and not compare equal.
    message[63] = 0x01;
    std::vector<std::uint8_t> sealed(64), opened(64);
    ASSERT_EQ(ModExpLittleEndian(message, key->publicExponent, key->modulus, sealed), BigNumberStatus::Ok);
    ASSERT_EQ(ModExpLittleEndian(sealed, key->privateExponent, key->modulus, opened), BigNumberStatus::Ok);
    EXPECT_EQ(opened, message);
    // Four is even and so cannot be inverted modulo phi.
    EXPECT_FALSE(GenerateModExpKeyPair(512, 4).has_value());
}

} // namespace
} // namespace platform
