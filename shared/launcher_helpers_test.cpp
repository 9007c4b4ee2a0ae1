/*
 * Compares the launcher helpers and the JSON quoting and reading functions with literal expected
 * results. The hashing, JSON, quoting and slot-path tests pass text straight in, while the folder,
 * protection and file tests share a fixture with a temporary folder. That fixture works through
 * process-wide settings, three environment variables and an executable path override, so it sets
 * them before a test and clears them afterwards.
 */
#include "shared/json_fields.h"
#include "shared/launcher_helpers.h"

#include "platform/folders.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace launcher
{
namespace
{

TEST(Sha256Text, OneShotAndIncrementalAgree)
{
    // Published digests pin the algorithm itself; comparing the hasher with the one-shot function
    // alone would also pass if both were wrong in the same way.
    EXPECT_EQ(Sha256HexOfText(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256HexOfText("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256Hasher hasher;
    hasher.open();
    // The same three bytes arrive in two pieces through two overloads, so the digest may not
    // depend on where the input is split.
    hasher.update("a", 1);
    hasher.update(std::string_view("bc"));
    EXPECT_EQ(hasher.finishHex(), Sha256HexOfText("abc"));
    hasher.close();
    EXPECT_TRUE(IsSha256Hex(Sha256HexOfText("x")));
    // The right length and value, but in capitals: digests are compared as text, so one spelling
    // is accepted.
    EXPECT_FALSE(IsSha256Hex("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"));
    EXPECT_FALSE(IsSha256Hex(std::string(63, 'a')));
}

TEST(JsonQuote, EscapesControlBytesAndKeepsUtf8)
{
    EXPECT_EQ(JsonQuote("a\"b\xC3\xA9"), "\"a\\\"b\xC3\xA9\"");
    EXPECT_EQ(JsonQuote(std::string("\x01\b\f\t\n\r\\/\x7F", 9)), "\"\\u0001\\u0008\\u000c\\t\\n\\r\\\\/\x7F\"");
}

TEST(ReadJsonFields, ReadsStringsAndRawValuesAndSkipsNesting)
{
    // The quoted brace inside x must not end the nested object, so skipping has to recognise
    // strings. The pair d83d, de00 joins into U+1F600, four bytes in UTF-8.
    const auto fields = ReadJsonFields(
        R"(  {"cmd":"patch","data":"a\nb","n":3,"b":true,"x":{"y":[1,"}"]},"q":"say \"hi\"","e":"\u00e9\ud83d\ude00"})");
    EXPECT_EQ(fields.at("cmd"), "patch");
    EXPECT_EQ(fields.at("data"), "a\nb");
    EXPECT_EQ(fields.at("n"), "3");
    EXPECT_EQ(fields.at("b"), "true");
    EXPECT_EQ(fields.count("x"), 0u);
    EXPECT_EQ(fields.at("q"), "say \"hi\"");
    EXPECT_EQ(fields.at("e"), "\xC3\xA9\xF0\x9F\x98\x80");

    // A malformed member ends the reading and keeps what came before it.
    for (const char* text : {R"({"a":"1","bad":"\u12G4","c":"2"})", R"({"a":"1","bad":"\ud800x","c":"2"})",
                             R"({"a":"1","bad":"\udc00","c":"2"})", R"({"a":"1" "c":"2"})"})
    {
        // In turn: a bad hex digit, a high surrogate without its low half, a lone low surrogate
        // and a missing comma. The member c is never reached.
        const auto partial = ReadJsonFields(text);
        EXPECT_EQ(partial.size(), 1u) << text;
        EXPECT_EQ(partial.at("a"), "1");
    }
    EXPECT_TRUE(ReadJsonFields(R"(["a"])").empty());
    EXPECT_TRUE(ReadJsonFields("").empty());
    // For a repeated key the last value wins.
    EXPECT_EQ(ReadJsonFields(R"({"k":1,"k":2})").at("k"), "2");
    // An unterminated string inside a skipped value stops the reading instead of looping.
    EXPECT_TRUE(ReadJsonFields(R"({"x":["abc)").empty());
}

TEST(QuoteArgument, FollowsTheCommandLineSplitterRules)
{
    // The final backslash is doubled, or the splitter would take it and the closing quote as a
    // literal quote. The one after the drive stays single.
    EXPECT_EQ(QuoteArgument(u"C:\\a b\\"), u"\"C:\\a b\\\\\"");
    EXPECT_EQ(QuoteArgument(u"a\"b"), u"\"a\\\"b\"");
    // Two backslashes before a quote become four, and a fifth escapes the quote itself.
    EXPECT_EQ(QuoteArgument(u"a\\\\\"b"), u"\"a\\\\\\\\\\\"b\"");
    EXPECT_EQ(QuoteArgument(u""), u"\"\"");
}

TEST(LauncherSlot, SlotLetterIsCaseSensitiveTheParentIsNot)
{
    EXPECT_TRUE(IsLauncherSlotExecutable("/opt/Lumaris/launcher/B/LumarisLauncher"));
    EXPECT_TRUE(IsLauncherSlotExecutable("/opt/Lumaris/Launcher/A/LumarisLauncher"));
    EXPECT_FALSE(IsLauncherSlotExecutable("/opt/Lumaris/Launcher/b/LumarisLauncher"));
    EXPECT_FALSE(IsLauncherSlotExecutable("/opt/Lumaris/Launchers/A/LumarisLauncher"));
    EXPECT_FALSE(IsLauncherSlotExecutable("/opt/Lumaris/LumarisLauncher"));
}

class ProductFolders : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", (temp_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
        // A value inherited from the calling shell would redirect the folders under test.
        unsetenv("LUMARIS_SETUP_SANDBOX");
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("LUMARIS_SETUP_SANDBOX");
        platform::SetExecutablePathForTesting(std::nullopt);
    }
    platform::TestTempFolder temp_;
};

TEST_F(ProductFolders, LegacyFoldersMoveOnceAndTheSandboxRedirects)
{
    std::filesystem::create_directories(temp_ / "data" / "Quillmere" / "Store");
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // folder is moved.
    std::ofstream(temp_ / "data" / "Quillmere" / "Store" / "kept") << "x";
    EXPECT_EQ(LocalProductFolder("Store"), temp_ / "data" / "Lumaris" / "Store");
    EXPECT_TRUE(std::filesystem::exists(temp_ / "data" / "Lumaris" / "Store" / "kept"));
    EXPECT_FALSE(std::filesystem::exists(temp_ / "data" / "Quillmere"));

    // Once the current folder exists a legacy folder stays where it is.
    std::filesystem::create_directories(temp_ / "config" / "Lumaris");
    // With both names present the current folder wins and nothing is merged.
    std::filesystem::create_directories(temp_ / "config" / "Quillmere");
    EXPECT_EQ(RoamingProductFolder("Config"), temp_ / "config" / "Lumaris" / "Config");
    EXPECT_TRUE(std::filesystem::exists(temp_ / "config" / "Quillmere"));

    std::filesystem::create_directories(temp_ / "data" / "QuillmereLauncher");
    // This path lies outside a launcher slot; the one set below, under Launcher/A, switches the
    // result to the product's Cache folder.
    platform::SetExecutablePathForTesting(temp_ / "portable" / "LumarisLauncher");
    EXPECT_EQ(LauncherDataFolder(), temp_ / "data" / "LumarisLauncher");
    platform::SetExecutablePathForTesting(temp_ / "root" / "Launcher" / "A" / "LumarisLauncher");
    EXPECT_EQ(LauncherDataFolder(), temp_ / "data" / "Lumaris" / "Cache");

    setenv("LUMARIS_SETUP_SANDBOX", (temp_ / "sandbox").c_str(), 1);
    EXPECT_EQ(LocalProductFolder("Store"), temp_ / "sandbox" / "Local" / "Lumaris" / "Store");
    EXPECT_EQ(RoamingProductFolder("Config"), temp_ / "sandbox" / "Roaming" / "Lumaris" / "Config");
    EXPECT_TRUE(std::filesystem::is_directory(temp_ / "sandbox" / "Local" / "Lumaris" / "Store"));
    // One character above the limit of 259, so the variable counts as not set.
    setenv("LUMARIS_SETUP_SANDBOX", std::string(260, 'x').c_str(), 1);
    EXPECT_TRUE(SetupSandboxRoot(u"Local").empty());
}

TEST_F(ProductFolders, ProtectionForTheUser)
{
    const std::string token(64, 'a');
    const std::string blob = ProtectForUser(token);
    // Checked first, since the search below would also find nothing in an empty blob.
    ASSERT_FALSE(blob.empty());
    EXPECT_EQ(blob.find(token), std::string::npos);
    EXPECT_EQ(UnprotectForUser(blob), token);
    EXPECT_EQ(UnprotectForUser(""), "");
    EXPECT_EQ(UnprotectForUser("not protected"), "");
}

TEST_F(ProductFolders, FilesAndSiblings)
{
    const std::filesystem::path file = temp_ / "file.bin";
    // The explicit length keeps the embedded zero byte, which a plain literal would end at.
    ASSERT_TRUE(WriteFileBytes(file, std::string("a\0b", 3)));
    EXPECT_EQ(ReadFileBytes(file), std::string("a\0b", 3));
    EXPECT_EQ(ReadFileBytes(temp_ / "none"), "");
    std::filesystem::create_symlink(file, temp_ / "link");
    EXPECT_FALSE(WriteFileBytes(temp_ / "link", "x"));
    // The refused write must also leave the link's target as it was.
    EXPECT_EQ(ReadFileBytes(file), std::string("a\0b", 3));

    std::ofstream(temp_ / "QuillmereLauncher") << "old";
    EXPECT_EQ(PreferExistingSibling(temp_ / "LumarisLauncher", u"QuillmereLauncher"), temp_ / "QuillmereLauncher");
    std::ofstream(temp_ / "LumarisLauncher") << "new";
    EXPECT_EQ(PreferExistingSibling(temp_ / "LumarisLauncher", u"QuillmereLauncher"), temp_ / "LumarisLauncher");
    // Neither name exists here, so the path comes back unchanged.
    EXPECT_EQ(PreferExistingSibling(temp_ / "Other", u"Missing"), temp_ / "Other");
}

} // namespace
} // namespace launcher
