/*
 * Checks the envelope reader on plain, enciphered and damaged files, then the key file and the
 * checksum. Tests on the fixture share one made-up schedule, which is installed for the length of
 * each test and used by wrap() to encipher. The key file test stands outside the fixture, because
 * an installed schedule would keep the file from being read. The schedule and the executable path
 * are global settings, so a test that sets one must put it back.
 */
#include "client/data/tables/kdata_envelope.h"

#include "client/data/data_test_support.h"
#include "platform/folders.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/kdata_writer.h"
#include "tools/fixtures/pack_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace native
{
namespace
{

using testing_support::ErrorOf;
using testing_support::Pattern;

class KDataEnvelope : public ::testing::Test
{
  protected:
    // The schedule member is declared further down but is initialised before this body runs, as
    // data members are.
    KDataEnvelope() { SetKDataKeyScheduleForTesting(schedule); }
    ~KDataEnvelope() override { SetKDataKeyScheduleForTesting(std::nullopt); }

    std::vector<std::uint8_t> wrap(const std::vector<std::uint8_t>& table,
                                   const fixtures::KDataOptions& options = {})
    {
        return fixtures::WrapKDataEnciphered(table, schedule, options);
    }

    const platform::SeedKeySchedule schedule = fixtures::MadeUpKDataSchedule(7);
};

fixtures::KDataOptions Options(std::optional<std::uint32_t> crc, std::optional<std::uint32_t> plainLength,
                               std::size_t extraCipherBytes)
{
    fixtures::KDataOptions options;
    options.crc = crc;
    options.plainLength = plainLength;
    options.extraCipherBytes = extraCipherBytes;
    return options;
}

// A size under 40 gives only the start of the marker, which the reader must treat as a plain file.
// Bytes after the marker are zeros.
std::vector<std::uint8_t> WithMarker(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size, 0);
    std::copy_n(kKDataMarker.begin(), std::min(size, kKDataMarker.size()), bytes.begin());
    return bytes;
}

TEST_F(KDataEnvelope, PlainFilesComeBackUnchanged)
{
    std::vector<std::uint8_t> almostMarker = WithMarker(80);
    // Byte 39 is the last of the marker, so the comparison has to cover all 40 bytes.
    almostMarker[39] = 'X';
    for (const std::vector<std::uint8_t>& file :
         {std::vector<std::uint8_t>{}, WithMarker(39), almostMarker, Pattern(5000, 3)})
    {
        EXPECT_EQ(ReadKDataEnvelope(file), file);
    }
    const std::vector<std::uint8_t> largest = Pattern(kKDataMaxBytes, 1);
    EXPECT_EQ(ReadKDataEnvelope(largest).size(), kKDataMaxBytes);
    EXPECT_EQ(ErrorOf([] { ReadKDataEnvelope(Pattern(kKDataMaxBytes + 1, 1)); }), "KData exceeds 16 MiB");
}

TEST_F(KDataEnvelope, EncipheredTablesRoundTrip)
{
    // These lengths lie on and around the block size of 16, along with the empty table and a
    // longer one that ends in a part block (4099 = 256 * 16 + 3).
    for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 4099u})
    {
        const std::vector<std::uint8_t> table = Pattern(length, static_cast<std::uint32_t>(length));
        const std::vector<std::uint8_t> file = wrap(table);
        // The table does not show through the cipher.
        if (length >= 16)
        {
            EXPECT_FALSE(std::equal(table.begin(), table.begin() + 16, file.begin() + 64)) << length;
        }
        EXPECT_EQ(ReadKDataEnvelope(file), table) << length;
        // Ciphertext past the blocks the table needs is ignored.
        EXPECT_EQ(ReadKDataEnvelope(wrap(table, Options({}, {}, 40))), table) << length;
    }
    // The empty table with CRC 0 needs no block at all.
    EXPECT_TRUE(ReadKDataEnvelope(WithMarker(64)).empty());
}

TEST_F(KDataEnvelope, DamagedEncipheredFilesAreRefused)
{
    const std::vector<std::uint8_t> table = Pattern(100, 9);
    std::vector<std::uint8_t> flipped = wrap(table);
    // The cipher data starts at 64, so this changes byte 50 of it, in the fourth block.
    flipped[64 + 50] ^= 0x01;
    // The header claims 17 bytes, which need two blocks. A 16-byte cipher offers one; the extra
    // byte in the next case rounds up to two and gets past the length check.
    std::vector<std::uint8_t> oneBlockFor17 = wrap(Pattern(16, 2), Options({}, 17, 0));
    std::vector<std::uint8_t> oddCipherFor17 = wrap(Pattern(16, 2), Options({}, 17, 1));
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* text;
    } cases[] = {
        {"marker only", WithMarker(40), "Truncated character asset"},
        {"no length", WithMarker(44), "Truncated character asset"},
        {"no reserved bytes", WithMarker(48), "Truncated character asset"},
        {"one byte short of the header", WithMarker(63), "Truncated character asset"},
        {"17 plain bytes in one block", oneBlockFor17, "KData encrypted length does not match header"},
        // An incomplete second block passes the length check; its padding spoils the CRC.
        {"17 plain bytes in 17 cipher bytes", oddCipherFor17, "KData CRC32 verification failed"},
        {"one changed cipher byte", flipped, "KData CRC32 verification failed"},
        {"wrong CRC in the header", wrap(table, Options(0x12345678, {}, 0)),
         "KData CRC32 verification failed"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorOf([&] { ReadKDataEnvelope(c.file); }), c.text) << c.name;
    }
    // Another schedule deciphers to garbage, which the CRC catches.
    SetKDataKeyScheduleForTesting(fixtures::MadeUpKDataSchedule(8));
    // wrap() still enciphers with the fixture's own schedule, so only the reader uses the other
    // one.
    EXPECT_EQ(ErrorOf([&] { ReadKDataEnvelope(wrap(table)); }), "KData CRC32 verification failed");
}

TEST(KDataKeyFile, TheScheduleIsReadFromBesideTheExecutable)
{
    platform::TestTempFolder folder;
    platform::SetExecutablePathForTesting(folder / "game");
    const platform::SeedKeySchedule schedule = fixtures::MadeUpKDataSchedule(11);
    const std::vector<std::uint8_t> table = Pattern(64, 4);
    const std::vector<std::uint8_t> file = fixtures::WrapKDataEnciphered(table, schedule);

    EXPECT_EQ(ErrorOf([&] { ReadKDataEnvelope(file); }),
              "KData key file is missing: " + (folder / "kdata.key").string());
    // A plain file needs no key.
    EXPECT_EQ(ReadKDataEnvelope(table), table);

    const std::string text = fixtures::KDataKeyFileText(schedule);
    const auto writeKey = [&](const std::string& content) {
        fixtures::WriteBytes(folder / "kdata.key", std::vector<std::uint8_t>(content.begin(), content.end()));
    };
    // The key file is read again on each call, so writing it now is enough for the same file to
    // decipher.
    writeKey(text);
    EXPECT_EQ(ReadKDataEnvelope(file), table);

    std::string upper = text;
    // The length stays at 256, so only the capital letters can cause the refusal.
    upper[0] = 'A';
    upper[1] = 'B';
    // 254 and 258 digits break the length rule; "zz" keeps the length but is not hexadecimal.
    for (const std::string& bad :
         {upper, text.substr(0, 254), text + "00", std::string("zz") + text.substr(2)})
    {
        writeKey(bad);
        EXPECT_EQ(ErrorOf([&] { ReadKDataEnvelope(file); }),
                  "kdata.key must hold 256 lowercase hexadecimal digits");
    }
    platform::SetExecutablePathForTesting(std::nullopt);
}

TEST(KDataCrc, MatchesTheZlibCheckValue)
{
    const std::string check = "123456789";
    EXPECT_EQ(KDataCrc32(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
              0xCBF43926u);
    // This is why a header of zeros after the marker passes as an empty table.
    EXPECT_EQ(KDataCrc32({}), 0u);
}

} // namespace
} // namespace native
