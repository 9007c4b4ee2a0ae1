/*
 * Runs the user-scoped protection through the life of one key file: protect, open, tamper, loosen
 * the file's mode, then remove it. The steps share one blob and a temporary XDG_DATA_HOME, so
 * their order matters: the first protection has to create the key before its mode can be read, and
 * removing the key comes last because nothing can open the blob afterwards.
 */
#include "platform/user_protection.h"

#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace platform
{
namespace
{

TEST(UserProtection, RoundTripsUnderOneKeyFileAndRefusesTampering)
{
    TestTempFolder temp;
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    const std::string secret(64, 'f');
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size());
    const std::optional<std::vector<std::uint8_t>> blob = ProtectDataForUser(bytes);
    ASSERT_TRUE(blob);
    EXPECT_EQ(std::search(blob->begin(), blob->end(), secret.begin(), secret.end()), blob->end());
    const std::optional<std::vector<std::uint8_t>> plain = UnprotectDataForUser(*blob);
    ASSERT_TRUE(plain);
    EXPECT_EQ(std::string(plain->begin(), plain->end()), secret);
    // Each protection draws its own nonce.
    EXPECT_NE(ProtectDataForUser(bytes).value(), *blob);
    EXPECT_EQ(UnprotectDataForUser(ProtectDataForUser({}).value()).value().size(), 0u);

    const std::filesystem::path keyFile = temp / "data" / "user-protection.key";
    struct stat info{};
    ASSERT_EQ(stat(keyFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::vector<std::uint8_t> tampered = *blob;
    // One flipped bit must fail the whole blob, as GCM authenticates it; no partly decrypted text
    // may come back.
    tampered[tampered.size() / 2] ^= 1;
    EXPECT_FALSE(UnprotectDataForUser(tampered));
    EXPECT_FALSE(UnprotectDataForUser(std::span(*blob).first(10)));
    EXPECT_FALSE(UnprotectDataForUser({}));

    // A key file others may read is not trusted.
    chmod(keyFile.c_str(), 0644);
    // The same blob opened earlier, so only the changed mode can cause this refusal.
    EXPECT_FALSE(UnprotectDataForUser(*blob));
    chmod(keyFile.c_str(), 0600);
    // Another user's key (a new key file) cannot open the blob.
    std::filesystem::remove(keyFile);
    EXPECT_FALSE(UnprotectDataForUser(*blob));
    unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace platform
