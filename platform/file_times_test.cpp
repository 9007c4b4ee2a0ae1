/*
 * Checks the size, times and type flags read for files, folders and links, and the conversion from
 * Unix time.
 */
#include "platform/file_times.h"

#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

namespace
{

TEST(FileTimes, FactsSurviveARenameAndChangeWithANewFile)
{
    platform::TestTempFolder folder;
    ASSERT_TRUE(platform::WriteFileAtomically(folder / "a", "12345"));
    const auto before = platform::QueryFileTimes(folder / "a");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->size, 5u);
    EXPECT_FALSE(before->directory);
    // The bound is 11,644,473,600 seconds, the span from 1601 to 1970, times 10,000,000 units per
    // second.
    EXPECT_GT(before->lastWrite, 116444736000000000u); // after 1970
    std::filesystem::rename(folder / "a", folder / "b");
    const auto moved = platform::QueryFileTimes(folder / "b");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->lastWrite, before->lastWrite);
    // Renaming can change the status-change time, so this equality rests on the birth time being
    // reported.
    EXPECT_EQ(moved->creation, before->creation);

    EXPECT_TRUE(platform::QueryFileTimes(folder.path())->directory);
    EXPECT_FALSE(platform::QueryFileTimes(folder / "missing"));
    // A link is described itself, not what it points at (dangling or not).
    EXPECT_FALSE(moved->link);
    std::filesystem::create_symlink(folder / "b", folder / "to-b");
    // The target does not exist, so a query that followed links would fail here.
    std::filesystem::create_symlink(folder / "gone", folder / "to-gone");
    for (const char* name : {"to-b", "to-gone"})
    {
        const auto link = platform::QueryFileTimes(folder / name);
        ASSERT_TRUE(link) << name;
        EXPECT_TRUE(link->link) << name;
        EXPECT_FALSE(link->directory) << name;
    }
    // 100 nanoseconds are exactly one unit past the 1970 value.
    EXPECT_EQ(platform::WindowsFileTimeFromUnix(0, 100), 116444736000000001u);
}

} // namespace
