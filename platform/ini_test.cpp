/*
 * Checks the profile reader against real files in a temporary folder. The fixture writes one
 * shared profile before each test, and the tests query it for strings, numbers, section names and
 * section lines; others swap in special files or write their own bytes to exercise the encodings.
 * Each query reads the disk again, so a test may replace the file between two calls.
 */
#include "platform/ini.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace platform
{
namespace
{

// Line ends are mixed: CRLF, LF and, around Audio, bare CR. Width occurs twice in the first
// section and VIDEO repeats Video, so a reader that took a later match would return 999 or 640
// instead of 1280.
constexpr std::string_view kProfile = "stray=before any section\r\n"
                                      "[Video]\r\n"
                                      "Width = 1280 \r\n"
                                      "Title=\"  quoted  \"\n"
                                      "Single='x'\n"
                                      "Lone=\"\n"
                                      "width=999\n"
                                      "; Comment=hidden\n"
                                      "Empty=\n"
                                      "NoEquals\n"
                                      "Number=42abc\n"
                                      "Negative=-17\n"
                                      "Hex=0x1F\n"
                                      "Text=abc\n"
                                      "Huge=99999999999\n"
                                      "HugeNegative=-99999999999\n"
                                      "[ Audio ]\r"
                                      "Volume=7\r"
                                      "[VIDEO]\n"
                                      "Width=640\n"
                                      "Later=only in the second section\n";

class Ini : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(WriteFileAtomically(file_, kProfile)); }
    // The default is a text that no entry holds, so a missing key can be told from an empty value.
    std::u16string get(std::u16string_view section, std::u16string_view key, std::size_t bufferSize = 0)
    {
        return GetPrivateProfileString(section, key, u"<default>", file_, bufferSize);
    }
    // Must be declared before file_, whose initializer uses it; members are initialised in
    // declaration order.
    TestTempFolder temp_;
    std::filesystem::path file_ = temp_ / "game.ini";
};

TEST_F(Ini, StringsFollowTheProfileRules)
{
    struct Case
    {
        std::u16string_view section;
        std::u16string_view key;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {u"Video", u"Width", u"1280"},  // trimmed, first key wins
        {u"vIdEo", u"WIDTH", u"1280"},  // case-insensitive
        {u"Video", u"Title", u"  quoted  "},
        {u"Video", u"Single", u"x"},
        {u"Video", u"Lone", u"\""},
        {u"Video", u"Empty", u""},
        {u"Video", u"; Comment", u"<default>"},
        {u"Video", u"NoEquals", u"<default>"},
        {u"Video", u"Later", u"<default>"}, // only the first matching section counts
        {u"Video", u"stray", u"<default>"},
        {u"Audio", u"Volume", u"7"},         // old Mac line ends, blanks around the name
        {u"Missing", u"Width", u"<default>"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(get(c.section, c.key), c.expected) << std::string(c.key.begin(), c.key.end());
    }
    EXPECT_EQ(GetPrivateProfileString(u"Video", u"Width", u"d", temp_ / "absent.ini"), u"d");
    // The buffer size counts the terminating NUL: 3 leaves two units, 1 leaves none, and 4 cuts
    // the default to three.
    EXPECT_EQ(get(u"Video", u"Width", 3), u"12");
    EXPECT_EQ(get(u"Video", u"Width", 1), u"");
    EXPECT_EQ(get(u"Video", u"Nope", 4), u"<de");
}

TEST_F(Ini, IntegersTakeTheLeadingNumber)
{
    struct Case
    {
        std::u16string_view key;
        std::int32_t expected;
    };
    // Text and Empty exist but have no leading digits and give 0, while Missing alone gives the
    // default -5. The two Huge values lie outside 32 bits and stop at the nearest limit.
    const Case cases[] = {
        {u"Width", 1280},        {u"Number", 42},       {u"Negative", -17},
        {u"Hex", 31},            {u"Text", 0},          {u"Empty", 0},
        {u"Missing", -5},        {u"Huge", INT32_MAX},  {u"HugeNegative", INT32_MIN},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetPrivateProfileInt(u"Video", c.key, -5, file_), c.expected)
            << std::string(c.key.begin(), c.key.end());
    }
}

// A FIFO under the profile's name (nobody writing it) and an endless device read as a
// missing profile: the defaults, at once.
TEST_F(Ini, OnlyRegularFilesAreRead)
{
    // mkfifo fails on an existing path, so the fixture's file has to go first.
    std::filesystem::remove(file_);
    ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
    EXPECT_EQ(GetPrivateProfileInt(u"Video", u"Width", -5, file_), -5);
    std::filesystem::remove(file_);
    // Reading through this link would never reach an end of file.
    std::filesystem::create_symlink("/dev/zero", file_);
    EXPECT_EQ(GetPrivateProfileInt(u"Video", u"Width", -5, file_), -5);
    EXPECT_TRUE(GetPrivateProfileSectionNames(file_).empty());
}

TEST_F(Ini, SectionNamesAndSectionLines)
{
    // Names keep their spelling and repeats in file order, though a lookup reaches only the first
    // of Video and VIDEO.
    EXPECT_EQ(GetPrivateProfileSectionNames(file_), (std::vector<std::u16string>{u"Video", u"Audio", u"VIDEO"}));
    const auto audio = GetPrivateProfileSection(u"audio", file_);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0], (std::pair<std::u16string, std::u16string>{u"Volume", u"7"}));
    EXPECT_TRUE(GetPrivateProfileSection(u"Missing", file_).empty());
    EXPECT_TRUE(GetPrivateProfileSectionNames(temp_ / "absent.ini").empty());
}

TEST_F(Ini, EncodingsAreDetected)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // Lengths are given because the bytes contain NULs, at which a plain C string would end. E9 00
    // is U+00E9, and 3D D8 00 DE is the surrogate pair 0xD83D 0xDE00 for U+1F600.
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("[\0S\0]\0\n\0K\0=\0\xE9\0\x3D\xD8\x00\xDE", 18);
    const Case cases[] = {
        {"utf8-bom", "\xEF\xBB\xBF[S]\nK=\xC3\xA9\xF0\x9F\x98\x80"},
        {"utf8", "[S]\nK=\xC3\xA9\xF0\x9F\x98\x80"},
        {"utf16le-bom", utf16},
    };
    for (const Case& c : cases)
    {
        const auto path = temp_ / c.name;
        ASSERT_TRUE(WriteFileAtomically(path, c.bytes));
        EXPECT_EQ(GetPrivateProfileString(u"S", u"K", u"", path), u"\u00E9\U0001F600") << c.name;
    }
    // Bytes that are not UTF-8 are read in the ANSI code page.
    const std::uint32_t previousAnsi = AnsiCodePage();
    SetAnsiCodePage(1252);
    const auto ansi = temp_ / "ansi";
    // 0xE9 followed by a blank is not a UTF-8 sequence, which forces the fallback; in code page
    // 1252 it is U+00E9, and 0x80 is U+20AC.
    ASSERT_TRUE(WriteFileAtomically(ansi, std::string_view("[S]\nK=caf\xE9 \x80")));
    EXPECT_EQ(GetPrivateProfileString(u"S", u"K", u"", ansi), u"caf\u00E9 \u20AC");
    // The code page belongs to the process, so the previous one is put back for other tests.
    SetAnsiCodePage(previousAnsi);

}

} // namespace
} // namespace platform
