#include "platform/crash.h"

#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>

namespace
{

long long SecondsOf(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second)
{
    tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = static_cast<int>(month) - 1;
    parts.tm_mday = static_cast<int>(day);
    parts.tm_hour = static_cast<int>(hour);
    parts.tm_min = static_cast<int>(minute);
    parts.tm_sec = static_cast<int>(second);
    return static_cast<long long>(timegm(&parts));
}

TEST(CrashFacilities, LocalTimeAgreesWithTheSystemsLocalTime)
{
    platform::PrepareCrashFacilities();
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const platform::CrashTime crash = platform::CrashLocalTime();
    const long long expected =
        SecondsOf(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                  static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                  static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec));
    const long long got =
        SecondsOf(crash.year, crash.month, crash.day, crash.hour, crash.minute, crash.second);
    EXPECT_GE(got, expected);
    EXPECT_LE(got, expected + 1);
    EXPECT_LT(crash.milliseconds, 1000);
}

int LocalFunction()
{
    return 7;
}

TEST(CrashFacilities, ModulesOfAddresses)
{
    std::uint64_t base = 0;
    char name[260];
    ASSERT_TRUE(
        platform::ModuleOfAddress(reinterpret_cast<std::uint64_t>(&LocalFunction), base, name, sizeof name));
    EXPECT_STREQ(name, "platform_tests");
    EXPECT_LT(base, reinterpret_cast<std::uint64_t>(&LocalFunction));
    ASSERT_TRUE(
        platform::ModuleOfAddress(reinterpret_cast<std::uint64_t>(&std::fopen), base, name, sizeof name));
    EXPECT_STREQ(name, "libc.so.6");
    // Truncated to the buffer.
    char shortName[5];
    ASSERT_TRUE(platform::ModuleOfAddress(reinterpret_cast<std::uint64_t>(&LocalFunction), base, shortName,
                                          sizeof shortName));
    EXPECT_STREQ(shortName, "plat");
    // Stack memory and unmapped addresses belong to no module.
    int onTheStack = 0;
    EXPECT_FALSE(
        platform::ModuleOfAddress(reinterpret_cast<std::uint64_t>(&onTheStack), base, name, sizeof name));
    EXPECT_FALSE(platform::ModuleOfAddress(16, base, name, sizeof name));
}

TEST(CrashFacilities, BuildIdOfTheExecutable)
{
    platform::ImageFacts facts;
    ASSERT_TRUE(platform::ReadExecutableImageFacts(facts));
    EXPECT_EQ(facts.buildIdLength, 20u);
    EXPECT_EQ(facts.timestamp, 0u);
}

TEST(CrashFacilities, FolderProbe)
{
    platform::TestTempFolder folder;
    EXPECT_TRUE(platform::ProbeWritableFolder(folder.path().c_str()));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_FALSE(platform::ProbeWritableFolder((folder / "missing").c_str()));
    EXPECT_FALSE(platform::ProbeWritableFolder(""));
    std::uint32_t error = 0;
    const int fd = platform::CrashCreateNewFile((folder / "one").c_str(), error);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(platform::CrashWriteAll(fd, "abc", 3));
    platform::CrashCloseFile(fd);
    EXPECT_EQ(platform::CrashCreateNewFile((folder / "one").c_str(), error), -1);
    EXPECT_EQ(error, 80u); // ERROR_FILE_EXISTS
}

} // namespace
