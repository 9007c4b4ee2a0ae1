/*
 * Turns the bytes of a .KData file into the plain table. A file without the marker is copied as it
 * is; one with it is deciphered, cut to the length in its header and checked against the CRC
 * there. The key schedule is fetched anew for each enciphered table that is not empty, from the
 * one installed for tests or else from the key file. A mutex guards the installed schedule, which
 * is shared between calls.
 */
#include "client/data/tables/kdata_envelope.h"

#include "platform/crypto.h"
#include "platform/folders.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

constexpr std::size_t kBlock = platform::kSeedBlockSize;

std::mutex gTestScheduleMutex;
std::optional<platform::SeedKeySchedule> gTestSchedule;

std::uint32_t ReadU32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Capital letters give -1 as well, so a key file written in upper case is refused.
int LowerHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::uint32_t KDataCrc32(std::span<const std::uint8_t> bytes)
{
    return platform::Crc32(bytes);
}

platform::SeedKeySchedule ParseKDataKeySchedule(std::string_view text)
{
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
    {
        text.remove_suffix(1);
    }
    std::array<std::uint8_t, 128> image{};
    if (text.size() != 2 * image.size())
    {
        throw std::runtime_error("kdata.key must hold 256 lowercase hexadecimal digits");
    }
    for (std::size_t i = 0; i < image.size(); ++i)
    {
        const int high = LowerHexDigit(text[2 * i]);
        const int low = LowerHexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
        {
            throw std::runtime_error("kdata.key must hold 256 lowercase hexadecimal digits");
        }
        image[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return platform::SeedKeyScheduleFromBytes(image);
}

platform::SeedKeySchedule KDataKeySchedule()
{
    {
        // The lock covers only the copy of the schedule and is released before the key file is
        // read.
        std::lock_guard lock(gTestScheduleMutex);
        if (gTestSchedule)
        {
            return *gTestSchedule;
        }
    }
    const std::optional<std::filesystem::path> executable = platform::ExecutablePath();
    // With no known executable path the bare name is used, which resolves against the working
    // directory.
    const std::filesystem::path keyFile =
        executable ? executable->parent_path() / kKDataKeyFileName : std::filesystem::path(kKDataKeyFileName);
    std::ifstream stream(keyFile, std::ios::binary);
    if (!stream)
    {
        throw std::runtime_error("KData key file is missing: " + keyFile.string());
    }
    // A little more than the digits and a line end, so an oversized file is refused unread.
    std::string text(600, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(stream.gcount()));
    return ParseKDataKeySchedule(text);
}

void SetKDataKeyScheduleForTesting(std::optional<platform::SeedKeySchedule> schedule)
{
    std::lock_guard lock(gTestScheduleMutex);
    gTestSchedule = std::move(schedule);
}

std::vector<std::uint8_t> ReadKDataEnvelope(std::span<const std::uint8_t> file)
{
    if (file.size() > kKDataMaxBytes)
    {
        throw std::runtime_error("KData exceeds 16 MiB");
    }
    if (file.size() < kKDataMarker.size() ||
        std::memcmp(file.data(), kKDataMarker.data(), kKDataMarker.size()) != 0)
    {
        return std::vector<std::uint8_t>(file.begin(), file.end());
    }
    if (file.size() < kKDataHeaderSize)
    {
        throw std::runtime_error("Truncated character asset");
    }
    // The marker fills bytes 0 to 39, so the CRC and the plain length follow at 40 and 44,
    // little-endian. Bytes 48 to 63 are not read.
    const std::uint32_t expectedCrc = ReadU32(file.data() + 40);
    const std::size_t plainLength = ReadU32(file.data() + 44);
    const std::size_t cipherLength = file.size() - kKDataHeaderSize;
    // Both counts round up to whole blocks: 17 bytes need (17 + 15) / 16 = 2.
    const std::size_t offeredBlocks = (cipherLength + kBlock - 1) / kBlock;
    const std::size_t neededBlocks = (plainLength + kBlock - 1) / kBlock;
    // This check also keeps a false length in the header from causing a huge allocation, as the
    // buffer below can't exceed the cipher data rounded up to a block.
    if (neededBlocks > offeredBlocks)
    {
        throw std::runtime_error("KData encrypted length does not match header");
    }
    // One copy of the blocks the plain table needs (an incomplete last block padded with
    // zeros), deciphered in place and handed over as it is.
    std::vector<std::uint8_t> plain(neededBlocks * kBlock, 0);
    const std::size_t copied = std::min(plain.size(), cipherLength);
    std::copy_n(file.data() + kKDataHeaderSize, copied, plain.data());
    // An empty table needs no key, so the key file is not touched for it.
    if (!plain.empty())
    {
        platform::SeedDecryptBlocks(KDataKeySchedule(), plain.data(), plain.data(), plain.size());
    }
    // The padding must go before the check, because the CRC covers just the plain length.
    plain.resize(plainLength);
    // A wrong key is caught here as well, since what it deciphers does not match the CRC.
    if (KDataCrc32(plain) != expectedCrc)
    {
        throw std::runtime_error("KData CRC32 verification failed");
    }
    return plain;
}

} // namespace native
