#include "platform/seed.h"

#ifndef OPENSSL_SUPPRESS_DEPRECATED
#define OPENSSL_SUPPRESS_DEPRECATED
#endif
#include <openssl/seed.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace platform
{
namespace
{

// The published SEED example: key of zeros, plaintext 00 01 .. 0F. The schedule is taken
// from OpenSSL's own key setup, as bytes, so the word order of the image is checked too.
TEST(Seed, KnownAnswerThroughAScheduleImage)
{
    const unsigned char key[16] = {};
    SEED_KEY_SCHEDULE openssl{};
    SEED_set_key(key, &openssl);
    std::array<std::uint8_t, 128> image{};
    for (std::size_t i = 0; i < 32; ++i)
    {
        const std::uint32_t word = static_cast<std::uint32_t>(openssl.data[i]);
        for (std::size_t b = 0; b < 4; ++b)
        {
            image[4 * i + b] = static_cast<std::uint8_t>(word >> (8 * b));
        }
    }
    const SeedKeySchedule schedule = SeedKeyScheduleFromBytes(image);

    std::vector<std::uint8_t> plain(32);
    for (std::size_t i = 0; i < 16; ++i)
    {
        plain[i] = static_cast<std::uint8_t>(i);
        plain[16 + i] = static_cast<std::uint8_t>(i);
    }
    const std::uint8_t expected[16] = {0x5E, 0xBA, 0xC6, 0xE0, 0x05, 0x4E, 0x16, 0x68,
                                       0x19, 0xAF, 0xF1, 0xCC, 0x6D, 0x34, 0x6C, 0xDB};
    std::vector<std::uint8_t> cipher(32);
    SeedEncryptBlocks(schedule, plain.data(), cipher.data(), cipher.size());
    // ECB: equal blocks encipher alike.
    EXPECT_EQ(std::memcmp(cipher.data(), expected, 16), 0);
    EXPECT_EQ(std::memcmp(cipher.data() + 16, expected, 16), 0);

    SeedDecryptBlocks(schedule, cipher.data(), cipher.data(), cipher.size());
    EXPECT_EQ(cipher, plain);

    EXPECT_THROW(SeedDecryptBlocks(schedule, plain.data(), cipher.data(), 17), std::invalid_argument);
}

} // namespace
} // namespace platform
