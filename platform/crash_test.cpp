#include "platform/crash.h"

#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>

namespace
{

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
