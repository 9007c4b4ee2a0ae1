/*
 * Checks the profile writer by comparing the files it leaves and by reading entries back through
 * the reader. The cases cover editing in place, keeping UTF-16, refusing arguments that would
 * break the line structure, and parallel writers, each in its own temporary folder.
 */
#include "platform/ini_write.h"

#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/ini.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <thread>

namespace platform
{
namespace
{

std::string IniWriteText(const std::filesystem::path& file)
{
    return ReadWholeFileText(file).value_or("<missing>");
}

TEST(WritePrivateProfileString, SetsReplacesAndRemovesKeysInPlace)
{
    TestTempFolder temp;
    const std::filesystem::path file = temp / "launcher.ini";
    // The file does not exist yet, so this call creates it, with LF as the line end.
    ASSERT_TRUE(WritePrivateProfileString(u"Launcher", u"Server", u"3", file));
    EXPECT_EQ(IniWriteText(file), "[Launcher]\nServer=3\n");

    ASSERT_TRUE(WriteFileAtomically(file, std::string_view("; kept\r\n[Other]\r\nServer=9\r\n[launcher]\r\n"
                                                           "server = 3\r\nSite=x\r\n\r\n[Last]\r\nA=1\r\n")));
    // The existing line "server = 3" is replaced where it stands and takes the caller's spelling.
    // The new key then goes above the blank line, not below it, and removing Absent changes
    // nothing yet succeeds.
    ASSERT_TRUE(WritePrivateProfileString(u"Launcher", u"Server", u"255", file));
    ASSERT_TRUE(WritePrivateProfileString(u"LAUNCHER", u"CloseOnPlay", u"1", file));
    ASSERT_TRUE(WritePrivateProfileString(u"Launcher", u"Site", std::nullopt, file));
    ASSERT_TRUE(WritePrivateProfileString(u"Launcher", u"Absent", std::nullopt, file));
    ASSERT_TRUE(WritePrivateProfileString(u"New", u"K", u"v", file));
    EXPECT_EQ(IniWriteText(file), "; kept\r\n[Other]\r\nServer=9\r\n[launcher]\r\nServer=255\r\nCloseOnPlay=1\r\n\r\n"
                          "[Last]\r\nA=1\r\n[New]\r\nK=v\r\n");
    EXPECT_EQ(GetPrivateProfileInt(u"Launcher", u"Server", -1, file), 255);
    EXPECT_EQ(GetPrivateProfileString(u"Launcher", u"Site", u"default", file), u"default");
    EXPECT_FALSE(std::filesystem::exists(temp / "launcher.ini.tmp"));
}

TEST(WritePrivateProfileString, KeepsUtf16FilesAndRefusesValuesThatWouldAddEntries)
{
    TestTempFolder temp;
    const std::filesystem::path file = temp / "wide.ini";
    const std::vector<std::uint8_t> wide = {0xFF, 0xFE, '[', 0, 'S', 0, ']', 0, '\n', 0};
    ASSERT_TRUE(WriteFileAtomically(file, wide));
    ASSERT_TRUE(WritePrivateProfileString(u"S", u"Name", u"\u00e9", file));
    // The mark and the low-byte-first units are kept; U+00E9 is written as E9 00, not as UTF-8.
    const std::vector<std::uint8_t> expected = {0xFF, 0xFE, '[', 0, 'S', 0, ']', 0, '\n', 0, 'N', 0, 'a', 0,
                                                'm',  0,    'e', 0, '=', 0, 0xE9, 0, '\n', 0};
    EXPECT_EQ(ReadWholeFile(file).value(), expected);

    // In turn: a line break in the value, an equals sign in the key, a bracket in the section name
    // and an empty key.
    for (auto [section, key, value] : {std::tuple{u"S", u"K", u"a\nEvil=1"}, std::tuple{u"S", u"K=x", u"1"},
                                       std::tuple{u"S]", u"K", u"1"}, std::tuple{u"S", u"", u"1"}})
    {
        EXPECT_FALSE(WritePrivateProfileString(section, key, std::u16string_view(value), file));
        EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    }
    EXPECT_EQ(ReadWholeFile(file).value(), expected);
}

TEST(WritePrivateProfileString, WritersInParallelLoseNoChange)
{
    TestTempFolder temp;
    const std::filesystem::path file = temp / "launcher.ini";
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
    {
        // t is captured by value because the loop goes on changing it while the thread runs.
        writers.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i)
            {
                std::u16string key = u"Kxx";
                // Keys run from Ka0 to Kh9, so no two writes share one.
                key[1] = static_cast<char16_t>(u'a' + t);
                key[2] = static_cast<char16_t>(u'0' + i);
                EXPECT_TRUE(WritePrivateProfileString(u"Launcher", key, u"1", file));
            }
        });
    }
    for (std::thread& writer : writers)
    {
        writer.join();
    }
    // 8 threads with 10 keys each make 80 entries; a lost update would leave fewer.
    EXPECT_EQ(GetPrivateProfileSection(u"Launcher", file).size(), 80u);
}

} // namespace
} // namespace platform
