/*
 * Exercises the registry calls through real hive files in a temporary folder: round trips of both
 * types, lookups without case, deletion of a key with its subkeys, and refusal of a damaged file.
 * The fixture redirects the registry before each test and restores the default after it, so the
 * user's own hive is not used.
 */
#include "platform/registry.h"

#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

namespace platform
{
namespace
{

// GoogleTest builds a new fixture for each test. TearDown runs before folder_ is destroyed, so the
// registry no longer points at the folder by then.
class Registry : public ::testing::Test
{
  protected:
    void SetUp() override { SetRegistryFolderForTesting(folder_.path()); }
    void TearDown() override { SetRegistryFolderForTesting(std::nullopt); }
    TestTempFolder folder_;
};

constexpr std::u16string_view kKey = u"Software\\Korvan\\NativeClient\\Login";

TEST_F(Registry, ValuesRoundTripAcrossKeysAndTypes)
{
    // 7 is a marker that the failed read below must leave in place.
    std::uint32_t number = 7;
    std::u16string text = u"unchanged";
    EXPECT_EQ(RegistryReadDword(RegistryHive::CurrentUser, kKey, u"ShowPassword", number),
              kErrorFileNotFound);
    EXPECT_EQ(number, 7u);

    ASSERT_EQ(RegistryWriteDword(RegistryHive::CurrentUser, kKey, u"ShowPassword", 1), 0u);
    // The tab and the backslash have to survive escaping in the file, and the accented letter the
    // trip through UTF-8.
    ASSERT_EQ(RegistryWriteString(RegistryHive::CurrentUser, kKey, u"UserId", u"tab\there\\ \u00e9"), 0u);
    // The same value name under another key; its 9 must outlast the later overwrite under kKey.
    ASSERT_EQ(RegistryWriteDword(RegistryHive::CurrentUser, u"Other", u"ShowPassword", 9), 0u);

    // Names compare without case, as on Windows.
    EXPECT_EQ(RegistryReadDword(RegistryHive::CurrentUser, u"software\\KORVAN\\nativeclient\\login",
                                u"showpassword", number),
              0u);
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(RegistryReadString(RegistryHive::CurrentUser, kKey, u"UserId", 33, text), 0u);
    EXPECT_EQ(text, u"tab\there\\ \u00e9");
    // Type restrictions and the caller's buffer.
    EXPECT_EQ(RegistryReadDword(RegistryHive::CurrentUser, kKey, u"UserId", number), kErrorUnsupportedType);
    EXPECT_EQ(RegistryReadString(RegistryHive::CurrentUser, kKey, u"ShowPassword", 33, text),
              kErrorUnsupportedType);
    // The text has 11 units and needs 12 with its terminator, so 10 is too few.
    EXPECT_EQ(RegistryReadString(RegistryHive::CurrentUser, kKey, u"UserId", 10, text), kErrorMoreData);

    // Another spelling of the same name must replace the 1 stored above, not add a second value.
    ASSERT_EQ(RegistryWriteDword(RegistryHive::CurrentUser, kKey, u"SHOWPASSWORD", 0), 0u);
    EXPECT_EQ(RegistryReadDword(RegistryHive::CurrentUser, kKey, u"ShowPassword", number), 0u);
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(RegistryReadDword(RegistryHive::CurrentUser, u"Other", u"ShowPassword", number), 0u);
    EXPECT_EQ(number, 9u);
}

TEST_F(Registry, DeletingAKeyTakesItsSubkeysAndNothingElse)
{
    ASSERT_EQ(RegistryWriteDword(RegistryHive::CurrentUser, u"Apps\\Lumaris", u"A", 1), 0u);
    ASSERT_EQ(RegistryWriteDword(RegistryHive::CurrentUser, u"Apps\\Lumaris\\Sub", u"B", 2), 0u);
    // Shares the prefix Apps\Lumaris but has no backslash after it, so it is a sibling and must
    // stay.
    ASSERT_EQ(RegistryWriteDword(RegistryHive::CurrentUser, u"Apps\\Lumaris Native", u"C", 3), 0u);
    EXPECT_EQ(RegistryDeleteKey(RegistryHive::CurrentUser, u"apps\\LUMARIS"), 0u);
    std::uint32_t number = 0;
    EXPECT_EQ(RegistryReadDword(RegistryHive::CurrentUser, u"Apps\\Lumaris", u"A", number), kErrorFileNotFound);
    EXPECT_EQ(RegistryReadDword(RegistryHive::CurrentUser, u"Apps\\Lumaris\\Sub", u"B", number), kErrorFileNotFound);
    EXPECT_EQ(RegistryReadDword(RegistryHive::CurrentUser, u"Apps\\Lumaris Native", u"C", number), 0u);
    // The first deletion left neither the key nor anything below it, so there is nothing to match.
    EXPECT_EQ(RegistryDeleteKey(RegistryHive::CurrentUser, u"Apps\\Lumaris"), kErrorFileNotFound);
}

TEST_F(Registry, DamagedHiveIsReportedAndNotOverwritten)
{
    const std::filesystem::path hive = *RegistryHivePath(RegistryHive::CurrentUser);
    // The first line is not the expected header, so loading this file fails at once.
    ASSERT_TRUE(WriteFileAtomically(hive, std::string_view("not a hive\n")));
    std::uint32_t number = 0;
    EXPECT_EQ(RegistryReadDword(RegistryHive::CurrentUser, kKey, u"SaveId", number), kErrorBadFormat);
    // A write loads the hive first and stops at its error. Without that, the save would replace
    // the damaged file with one holding just the new value.
    EXPECT_EQ(RegistryWriteDword(RegistryHive::CurrentUser, kKey, u"SaveId", 1), kErrorBadFormat);
    EXPECT_EQ(*ReadWholeFileText(hive), "not a hive\n");
}

} // namespace
} // namespace platform
