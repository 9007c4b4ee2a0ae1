/*
 * Runs OpenSSL's block-level SEED calls over a buffer, 16 bytes at a time, under a key schedule
 * the caller supplies already expanded. The schedule is rebuilt from its byte image into 32 words,
 * and an encrypt or decrypt call copies those words into OpenSSL's own struct before its loop.
 */
#include "platform/seed.h"

// The low-level SEED calls are deprecated in OpenSSL 3 but still exported; the block-wise
// form with an external key schedule has no EVP equivalent.
#ifndef OPENSSL_SUPPRESS_DEPRECATED
#define OPENSSL_SUPPRESS_DEPRECATED
#endif
#include <openssl/seed.h>

#include <stdexcept>

namespace platform
{
namespace
{

// ToOpenSsl copies word for word, so a build with wider SEED words stops here.
static_assert(sizeof(SEED_KEY_SCHEDULE) == 32 * sizeof(std::uint32_t), "SEED schedule of 32 words");

SEED_KEY_SCHEDULE ToOpenSsl(const SeedKeySchedule& schedule)
{
    SEED_KEY_SCHEDULE native{};
    for (std::size_t i = 0; i < schedule.size(); ++i)
    {
        native.data[i] = schedule[i];
    }
    return native;
}

} // namespace

SeedKeySchedule SeedKeyScheduleFromBytes(std::span<const std::uint8_t, 128> bytes)
{
    SeedKeySchedule schedule{};
    for (std::size_t i = 0; i < schedule.size(); ++i)
    {
        // Shifts give the same word on any host: bytes 01 02 03 04 become 0x04030201.
        schedule[i] = static_cast<std::uint32_t>(bytes[4 * i]) |
                      static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                      static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 |
                      static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
    }
    return schedule;
}

void SeedDecryptBlocks(const SeedKeySchedule& schedule, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t size)
{
    // Checked before the first block, so a refused size leaves out untouched; a size of 0 passes
    // and writes nothing.
    if (size % kSeedBlockSize != 0)
    {
        throw std::invalid_argument("SEED data is not a whole number of blocks");
    }
    const SEED_KEY_SCHEDULE native = ToOpenSsl(schedule);
    for (std::size_t offset = 0; offset < size; offset += kSeedBlockSize)
    {
        SEED_decrypt(in + offset, out + offset, &native);
    }
}

void SeedEncryptBlocks(const SeedKeySchedule& schedule, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t size)
{
    if (size % kSeedBlockSize != 0)
    {
        throw std::invalid_argument("SEED data is not a whole number of blocks");
    }
    const SEED_KEY_SCHEDULE native = ToOpenSsl(schedule);
    for (std::size_t offset = 0; offset < size; offset += kSeedBlockSize)
    {
        // Both directions share one schedule; SEED_decrypt takes its words in reverse.
        SEED_encrypt(in + offset, out + offset, &native);
    }
}

} // namespace platform
